// The README demo's helper: sets up a hub folder for Tarvo and reports what its runs did.
//   tarvo_demo setup <folder> <erp.db> <base url> <redis host> <redis port> <redis password> <token> <company> <erp id>
//       writes <folder>/Tarvo.ini (the platform's address, the Redis server; an existing file keeps its other keys)
//       and the hub database's settings rows: the SQLite ERP <erp.db>, a 15-minute interval, the run log on, the
//       Oskelt integration enabled with the token (enciphered, as the configuration form stores it) and the two ids
//   tarvo_demo wait <host:port>...
//       waits until every address accepts a connection (10 s at most), for servers started a moment before
//   tarvo_demo cancelled <erp.db>
//       prints the ids of the ERP's cancelled orders, comma-separated (the platform must know them as imported)
//   tarvo_demo report <folder> <erp.db> <platform summary.json> [--require]
//       prints what the platform holds, what the hub's dictionary keeps and the orders in the ERP; with --require
//       it fails when no product was published or no order imported
#include "core/library/classes/singleton.h"
#include "core/library/database/connection.h"
#include "core/library/settings/system_settings.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/model/utils.h"
#include "support/hub/erp_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

void print(const QString& AText)
{
    std::printf("%s\n", AText.toUtf8().constData());
}

void pointAtFolder(const QString& AFolder)
{
    TSystemSettings::SetFolder(AFolder);
    TSystemSettings::Reload();
    TModelUtils::setDatabaseConfig(QDir(AFolder).filePath(QStringLiteral("Tarvo.db")));
}

int setup(const QStringList& A)
{
    const QString folder = QDir(A[0]).absolutePath();
    pointAtFolder(folder);
    TSystemSettings::Override(QStringLiteral("Oskelt"), QStringLiteral("BaseUrl"), A[2]);
    TSystemSettings::Override(QStringLiteral("Redis"), QStringLiteral("Host"), A[3]);
    TSystemSettings::Override(QStringLiteral("Redis"), QStringLiteral("Port"), A[4]);
    TSystemSettings::Override(QStringLiteral("Redis"), QStringLiteral("Password"), A[5]);
    TSystemSettings::WriteDefaultsIfMissing();
    // A file that was there keeps its own keys: the values given here replace its old ones.
    TSystemSettings::WriteValues({ { QStringLiteral("Oskelt/BaseUrl"), A[2] }, { QStringLiteral("Redis/Host"), A[3] },
        { QStringLiteral("Redis/Port"), A[4] }, { QStringLiteral("Redis/Password"), A[5] } });

    TModelUtils::CreateStructure(nullptr);
    {
        ErpDatabase erp(QDir(A[1]).absolutePath());
        erp.pointHubAt();
    }
    TOskelt::CreateStru();
    TModelUtils::DatabaseConnectionConfig()->ExecuteSQL(
        QStringLiteral("update oskelt set enabled = 1, manager = 0, id_erp = ?, id_empresa = ?, token = ?"),
        { A[8], A[7], TOskelt::CryptToken(A[6]) });
    print(QStringLiteral("Hub em %1: Tarvo.ini e Tarvo.db configurados (ERP SQLite %2, plataforma %3, Redis %4:%5)")
              .arg(folder, QDir(A[1]).absolutePath(), A[2], A[3], A[4]));
    return 0;
}

int wait(const QStringList& AAddresses)
{
    QDeadlineTimer deadline(10000);
    for (const QString& address : AAddresses) {
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        const QString host = address.left(colon);
        const quint16 port = address.mid(colon + 1).toUShort();
        if (colon <= 0 || port == 0) {
            std::fprintf(stderr, "Endereço inválido: %s (use host:porta)\n", address.toUtf8().constData());
            return 2;
        }
        for (;;) {
            QTcpSocket socket;
            socket.connectToHost(host, port);
            if (socket.waitForConnected(std::max<qint64>(1, std::min<qint64>(1000, deadline.remainingTime()))))
                break;
            if (deadline.hasExpired()) {
                std::fprintf(stderr, "Nada atende em %s: %s\n", address.toUtf8().constData(),
                    socket.errorString().toUtf8().constData());
                return 1;
            }
            QThread::msleep(50);
        }
    }
    return 0;
}

int count(const QSqlDatabase& ADb, const QString& ASql)
{
    QSqlQuery query(ADb);
    return query.exec(ASql) && query.next() ? query.value(0).toInt() : -1;
}

int report(const QStringList& A, bool ARequire)
{
    TJSON platform = TJSON::object();
    QFile summary(A[2]);
    if (summary.open(QIODevice::ReadOnly))
        platform = TJSON::parse(summary.readAll().toStdString(), nullptr, false);
    const auto number = [&platform](const char* AKey) {
        return platform.is_object() && platform.contains(AKey) && platform[AKey].is_number_integer()
            ? platform[AKey].get<int>()
            : -1;
    };

    int imported = -1;
    int items = -1;
    int dictProducts = -1;
    int dictMethods = -1;
    int dictCancelled = -1;
    {
        QSqlDatabase erp = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo_erp"));
        erp.setDatabaseName(A[1]);
        if (erp.open()) {
            imported = count(erp, QStringLiteral("select count(*) from kvt_pedidos"));
            items = count(erp, QStringLiteral("select count(*) from kvt_pedidos_produtos"));
        }
        QSqlDatabase hub = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo_hub"));
        hub.setDatabaseName(QDir(A[0]).filePath(QStringLiteral("Tarvo.db")));
        if (hub.open()) {
            const QString dict = QStringLiteral("select count(*) from dict where entity = '%1'");
            dictProducts = count(hub, dict.arg(QStringLiteral("produtos")));
            dictMethods = count(hub, dict.arg(QStringLiteral("formas_pagto")));
            dictCancelled = count(hub, dict.arg(QStringLiteral("pedidos_cancelados")));
        }
        erp.close();
        hub.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo_erp"));
    QSqlDatabase::removeDatabase(QStringLiteral("demo_hub"));

    print(QStringLiteral("  Plataforma Oskelt: %1 produtos publicados, %2 formas de pagamento, %3 pedidos cancelados "
                         "informados, %4 pedidos ainda pendentes")
              .arg(number("products"))
              .arg(number("payment_methods"))
              .arg(number("cancelled_orders"))
              .arg(number("pending_orders")));
    print(QStringLiteral("  Requisições recebidas pela plataforma até agora: %1 (%2 de escrita)")
              .arg(number("requests"))
              .arg(number("writes")));
    print(QStringLiteral("  Dicionário do hub (dict): %1 produtos, %2 formas de pagamento, %3 pedidos cancelados")
              .arg(dictProducts)
              .arg(dictMethods)
              .arg(dictCancelled));
    print(QStringLiteral("  ERP: %1 pedidos importados em kvt_pedidos, %2 itens em kvt_pedidos_produtos")
              .arg(imported)
              .arg(items));
    if (ARequire && (number("products") <= 0 || imported <= 0)) {
        std::fprintf(stderr, "Nada foi publicado ou importado.\n");
        return 1;
    }
    return 0;
}

int cancelled(const QString& AErp)
{
    QStringList ids;
    {
        QSqlDatabase erp = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo_erp"));
        erp.setDatabaseName(AErp);
        QSqlQuery query(erp);
        if (erp.open() && query.exec(QStringLiteral("select id_pedido from kvt_pedidos_cancelados")))
            while (query.next())
                ids << query.value(0).toString();
        query = QSqlQuery();
        erp.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo_erp"));
    print(ids.join(QLatin1Char(',')));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    args = args.mid(1);
    int result = 2;
    try {
        if (command == QLatin1String("setup") && args.size() == 9)
            result = setup(args);
        else if (command == QLatin1String("wait") && !args.isEmpty())
            result = wait(args);
        else if (command == QLatin1String("cancelled") && args.size() == 1)
            result = cancelled(args[0]);
        else if (command == QLatin1String("report") && (args.size() == 3 || args.size() == 4))
            result = report(args.mid(0, 3), args.value(3) == QLatin1String("--require"));
        else
            std::fprintf(stderr,
                "usage: %s setup <folder> <erp.db> <base url> <redis host> <redis port> <redis password> <token> "
                "<company> <erp id>\n       %s wait <host:port>...\n       %s cancelled <erp.db>\n       %s report "
                "<folder> <erp.db> <summary.json> [--require]\n",
                argv[0], argv[0], argv[0], argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
    }
    TSingleton::ReleaseAll();
    TModelUtils::Finalize();
    TLibDatabaseConnection::Shutdown();
    return result;
}
