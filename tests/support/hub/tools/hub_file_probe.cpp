// The other program on a hub file, for the tests of the hub database shared by Tarvo and
// Kelmo: it opens the file through its own settings store, as Kelmo does.
//   hub_file_probe <hub file> read <id_erp>                 prints "id_platform=<value>"
//   hub_file_probe <hub file> write <id_erp> <id_platform>  adds a dictionary row
//   hub_file_probe <hub file> journal                       prints "journal_mode=<mode>"
//   hub_file_probe <hub file> hammer <count> <prefix>       adds <count> rows one by one, each
//                                                           read back, prints "written <count>"
//   hub_file_probe <hub file> dict <count> <rounds> <tag>   records ids id0.. as sent, <rounds>
//                                                           times, through the integration
//                                                           controller; prints "recorded"
// Exit code 0 on success; 1 with the error on stderr otherwise.
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "hub/model/dict.h"
#include "hub/model/utils.h"
#include "support/hub/fake_platform.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Records ids id0 .. id<count - 1> as sent to the platform, as a writer does after each
// call: the new row, then its hash.
void RecordIds(TLibConnection* AConnection, int ACount, int ARounds, const QString& ATag)
{
    QSqlDatabase records = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("records"));
    records.setDatabaseName(QStringLiteral(":memory:"));
    records.open();
    {
        TLibDataSet record(nullptr, records);
        record.AddSQL(QStringLiteral("select '") + ATag + QStringLiteral("' as v"));
        record.Open();
        auto platform = TIntegrationController::New<TFakePlatform>(AConnection, nullptr, QStringLiteral("Sonda"), true);
        for (int round = 0; round < ARounds; ++round) {
            for (int i = 0; i < ACount; ++i) {
                TDict dict;
                dict.entity = QStringLiteral("produtos");
                dict.id_erp = QStringLiteral("id") + QString::number(i);
                dict.id_platform = ATag + QString::number(i);
                dict.setDataSet(&record);
                platform->InsertDict(dict);
                platform->UpdateDict(dict);
            }
        }
    }
    records.close();
    records = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("records"));
}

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
        } else if (action == QLatin1String("hammer") && AArgs.size() == 5) {
            const int count = AArgs.at(3).toInt();
            for (int i = 0; i < count; ++i) {
                const QString id = AArgs.at(4) + QString::number(i);
                TLibDataSetUtils::ExecuteSQL(connection,
                    QStringLiteral(
                        "insert into dict (platform, entity, id_erp, id_platform) values (1, 'produtos', ?, ?)"),
                    { id, QStringLiteral("p-") + id });
                if (!TLibDataSetUtils::SelectToJSONObject(
                        connection, QStringLiteral("select id_platform from dict where id_erp = ?"), { id }))
                    throw Exception(QStringLiteral("row not found: ") + id);
            }
            output = QStringLiteral("written %1").arg(count);
        } else if (action == QLatin1String("dict") && AArgs.size() == 6) {
            RecordIds(connection, AArgs.at(3).toInt(), AArgs.at(4).toInt(), AArgs.at(5));
            output = QStringLiteral("recorded");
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
