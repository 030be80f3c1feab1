// The other program on a hub file, for the tests of the hub database shared by Tarvo and
// Kelmo: it opens the file through its own settings store, as Kelmo does.
//   hub_file_probe <hub file> read <id_erp>                 prints "id_platform=<value>"
//   hub_file_probe <hub file> write <id_erp> <id_platform>  adds a dictionary row
//   hub_file_probe <hub file> journal                       prints "journal_mode=<mode>"
// Exit code 0 on success; 1 with the error on stderr otherwise.
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "hub/model/utils.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int run(const QStringList& AArgs)
{
    if (AArgs.size() < 3)
        throw Exception(QStringLiteral("usage: hub_file_probe <hub file> read|write|journal ..."));
    TModelUtils::setDatabaseConfig(AArgs.at(1));
    TLibDatabaseConnection* hub = TModelUtils::DatabaseConnectionConfig();
    TLibConnection* connection = hub->Connected();
    if (!connection->Connected())
        throw Exception(hub->ErrorConnection());
    const QString action = AArgs.at(2);
    QString output;
    try {
        if (action == QLatin1String("read") && AArgs.size() == 4) {
            const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(connection,
                QStringLiteral(
                    "select id_platform from dict where platform = 1 and entity = 'produtos' and id_erp = ?"),
                { AArgs.at(3) });
            output = QStringLiteral("id_platform=") + (row ? LibJson::scalarText(row->begin().value()) : QString());
        } else if (action == QLatin1String("write") && AArgs.size() == 5) {
            TLibDataSetUtils::ExecuteSQL(connection,
                QStringLiteral("insert into dict (platform, entity, id_erp, id_platform) values (1, 'produtos', ?, ?)"),
                { AArgs.at(3), AArgs.at(4) });
            output = QStringLiteral("written");
        } else if (action == QLatin1String("journal")) {
            const std::optional<TJSON> row
                = TLibDataSetUtils::SelectToJSONObject(connection, QStringLiteral("PRAGMA journal_mode"));
            output = QStringLiteral("journal_mode=") + (row ? LibJson::scalarText(row->begin().value()) : QString());
        } else {
            throw Exception(QStringLiteral("unknown action: ") + AArgs.mid(2).join(' '));
        }
    } catch (...) {
        hub->Disconnected(connection);
        throw;
    }
    hub->Disconnected(connection);
    std::printf("%s\n", qUtf8Printable(output));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int result = 1;
    try {
        result = run(app.arguments());
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(e.message()));
    }
    TModelUtils::Finalize();
    TLibDatabaseConnection::Shutdown();
    return result;
}
