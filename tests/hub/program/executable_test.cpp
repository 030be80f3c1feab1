// The real Tarvo started as a process, in a folder of its own, with no display.
#include "core/library/so/windows.h"
#include "hub/windows/program.h"
#include "support/gui_wait.h"
#include "support/hub/erp_fixture.h"
#include "support/hub/oskelt_simulator.h"
#include "support/hub/tarvo_install.h"
#include "support/servers.h"
#include "support/sqlite_database.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Settings of a hub whose ERP is an empty SQLite file in the folder and whose platform
// is off: a start needs no server.
TarvoInstall::Settings sqliteHub(const TarvoInstall& ATarvo)
{
    const QString erp = ATarvo.filePath(QStringLiteral("erp.db"));
    {
        SqliteDatabase file(erp);
    }
    TarvoInstall::Settings settings;
    settings.Database = erp;
    return settings;
}

// Settings of a hub whose Oskelt integration is on, over a SQLite ERP, the simulator and a Redis server.
TarvoInstall::Settings oskeltHub(const ErpDatabase& AErp, const OskeltSimulator& ASimulator, const ServerInfo& ARedis)
{
    TarvoInstall::Settings settings;
    settings.Database = AErp.database();
    settings.OskeltEnabled = true;
    settings.Company = QString::fromStdString(ASimulator.config().companyId);
    settings.ErpId = QString::fromStdString(ASimulator.config().erpId);
    settings.Token = QString::fromStdString(ASimulator.config().token);
    settings.BaseUrl = ASimulator.baseUrl();
    settings.RedisHost = ARedis.host;
    settings.RedisPort = ARedis.port;
    settings.RedisPassword = ARedis.password;
    return settings;
}

QStringList lines(const QString& AText)
{
    QStringList result = AText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& line : result)
        line.remove(QRegularExpression(QStringLiteral("^\\d{23} ")));
    return result;
}

// A hub on a SQLite ERP whose dictionary holds one record sent with the hash "abc".
void configureWithSentRecord(TarvoInstall& ATarvo)
{
    ATarvo.configure(sqliteHub(ATarvo));
    SqliteDatabase hub(ATarvo.hubPath());
    hub.exec(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash) values "
                            "(1, 'produtos', 'P1', '100', 'abc')"));
}

} // namespace

TEST(TarvoExecutable, CommandsEndWithTheirCodeAndTheirBoxesGoToTheirStreams)
{
    TarvoInstall tarvo;
    configureWithSentRecord(tarvo);
    // No desktop session: Qt is given no runtime folder.
    QProcessEnvironment environment = tarvo.environment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString more = QStringLiteral(
        "\n\nPara mais informações, utilize um dos comandos abaixo: \nTarvo /?\nTarvo /help\nTarvo /ajuda\n");
    const struct
    {
        QStringList args;
        int code;
        QString out;
        QString err;
    } cases[] = {
        // Warnings and errors on standard error, and nothing but Tarvo's own words there.
        { { "-foo" }, 2, "", "Parâmetro inválido: O parâmetro \"-foo\" não foi implementado no sincronizador." + more },
        // A box that only informs is the command's output, its caption written once.
        { { "/?" }, 0,
            "Parâmetros disponíveis:\n\n/sync -all - Sincroniza todas as plataformas\n\n/sync -<Plataforma> - "
            "sincroniza a plataforma desejada\nEx.: /sync -oskelt\n\n-config - Abre a tela de configuração do Tarvo\n",
            "" },
        { { "-clear", "HASH" }, 0,
            "Hashs deletados com sucesso!: A próxima sincronização irá enviar todos os registros novamente.\n", "" },
        // No one could answer the form here.
        { { "-config" }, 1, "",
            "Configuração do Tarvo: A tela de configuração do Tarvo não pode ser aberta sem uma sessão gráfica.\n"
            "Execute \"Tarvo -config\" em uma sessão gráfica para configurar o Tarvo.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TarvoInstall::Result result = tarvo.run(c.args, environment);
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.Code, c.code) << result.Err.toStdString();
        EXPECT_EQ(result.Out, c.out);
        EXPECT_EQ(result.Err, c.err);
    }
    // The exception log holds the failures only.
    const QString log = tarvo.errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("O parâmetro \"-foo\" não foi implementado"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sem uma sessão gráfica")));
    EXPECT_FALSE(log.contains(QStringLiteral("Parâmetros disponíveis")) || log.contains(QStringLiteral("Hashs")));
    SqliteDatabase hub(tarvo.hubPath());
    EXPECT_EQ(hub.rows(QStringLiteral("select id_erp, hash from dict")), QStringList { "P1|" });
    // A command line never looks for the scheduled task, and runs nothing.
    EXPECT_FALSE(QFileInfo::exists(tarvo.taskStore()));
    EXPECT_TRUE(tarvo.syncLog().isEmpty());
}

TEST(TarvoExecutable, ACommandThatFailsReportsItReleasesEverythingAndEndsWithOne)
{
    TarvoInstall tarvo;
    configureWithSentRecord(tarvo);
    {
        SqliteDatabase hub(tarvo.hubPath());
        hub.exec(QStringLiteral("create trigger recusa before update on dict begin "
                                "select raise(abort, 'dict recusou a alteração'); end"));
    }
    const TarvoInstall::Result result = tarvo.run({ "-clear", "hash" });
    EXPECT_FALSE(result.Crashed);
    EXPECT_EQ(result.Code, 1);
    EXPECT_TRUE(result.Err.contains(QStringLiteral("dict recusou a alteração"))) << result.Err.toStdString();
    EXPECT_TRUE(tarvo.errorLog().contains(QStringLiteral("dict recusou a alteração")));
    // No box said that it went well.
    EXPECT_EQ(result.Out, QString());
    // Every connection was given back: the hub file is closed, its log folded in.
    EXPECT_FALSE(QFileInfo::exists(tarvo.hubPath() + QStringLiteral("-wal")));
    SqliteDatabase hub(tarvo.hubPath());
    EXPECT_EQ(hub.rows(QStringLiteral("select hash from dict")), QStringList { "abc" });
}

TEST(TarvoExecutable, SecretsAreMaskedOnTheTerminalAndInTheExceptionLog)
{
    TarvoInstall tarvo;
    TarvoInstall::Settings settings = sqliteHub(tarvo);
    settings.Password = QStringLiteral("senha-QZ11-erp");
    settings.ApiKey = QStringLiteral("chave-QZ12-api");
    tarvo.configure(settings);
    {
        SqliteDatabase hub(tarvo.hubPath());
        hub.exec(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash) values "
                                "(1, 'produtos', 'P1', '100', 'abc')"));
        hub.exec(QStringLiteral("create trigger recusa before update on dict begin select "
                                "raise(abort, 'recusado: Password=abc QZ02pw; chave-QZ12-api'); end"));
    }
    const struct
    {
        QStringList args;
        int code;
        QString masked;
    } cases[] = {
        // Boxes no one can see, which echo the parameter: on standard error.
        { { "-x Password=abc QZ02pw" }, 2, "\"-x Password=********\" não foi implementado" },
        { { "-xsenha-QZ11-erpy" }, 2, "\"-x********y\" não foi implementado" },
        // The echo is cut across the password: masked first, it leaves none of it.
        { { QString(TTarvoProgram::EchoLimit - 4, QLatin1Char('z')) + "senha-QZ11-erp" }, 2, "zzzz****... (cortado: " },
        // A command that fails: its error on standard error.
        { { "-clear", "hash" }, 1, "recusado: Password=********; ********" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').left(40).toStdString());
        const TarvoInstall::Result result = tarvo.run(c.args);
        EXPECT_EQ(result.Code, c.code) << result.Err.toStdString();
        for (const QString& text : { result.Err, tarvo.errorLog() }) {
            EXPECT_TRUE(text.contains(c.masked)) << text.right(600).toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("QZ"))) << text.right(600).toStdString();
        }
    }
}

TEST(TarvoExecutable, ParametersAreEchoedEscapedAndCut)
{
    TarvoInstall tarvo;
    tarvo.configure(sqliteHub(tarvo));
    // A terminal's escape sequence, and line breaks that would forge a block of the log.
    const TarvoInstall::Result forged
        = tarvo.run({ QStringLiteral("-foo\x1b[31m\r\n") + QString(80, QLatin1Char('*')) + "\r\nPlataforma: falsa" });
    EXPECT_EQ(forged.Code, 2);
    const QString echo
        = QStringLiteral("-foo\\x1B[31m\\r\\n") + QString(80, QLatin1Char('*')) + "\\r\\nPlataforma: falsa";
    for (const QString& text : { forged.Err, tarvo.errorLog() }) {
        EXPECT_TRUE(text.contains(QStringLiteral("O parâmetro \"") + echo + QStringLiteral("\" não foi implementado")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QChar(0x1B)));
        EXPECT_FALSE(text.contains(QStringLiteral("\nPlataforma: falsa")));
    }

    const qsizetype before = tarvo.errorLog().size();
    const TarvoInstall::Result longest = tarvo.run({ QString(120000, QLatin1Char('z')) });
    EXPECT_EQ(longest.Code, 2);
    const QString block = tarvo.errorLog().mid(before);
    EXPECT_TRUE(block.contains(
        QString(TTarvoProgram::EchoLimit, QLatin1Char('z')) + QStringLiteral("... (cortado: 120000 caracteres)\"")))
        << block.left(1000).toStdString();
    EXPECT_LT(block.size(), 2000);
    EXPECT_LT(longest.Err.size(), 2000);
}

TEST(TarvoExecutable, ALockedHubDatabaseEndsTheStartWithItsBoxAfterOneWait)
{
    TarvoInstall tarvo;
    TarvoInstall::Settings settings = sqliteHub(tarvo);
    constexpr int kWaitMs = 3000;
    settings.LockTimeoutSeconds = QString::number(kWaitMs / 1000);
    tarvo.configure(settings);
    SqliteDatabase holder(tarvo.hubPath());
    holder.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    holder.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    holder.exec(QStringLiteral("update config set log = log"));

    QElapsedTimer elapsed;
    elapsed.start();
    const TarvoInstall::Result result = tarvo.run({ "/sync", "-all" }, 60000);
    const qint64 waited = elapsed.elapsed();
    holder.exec(QStringLiteral("ROLLBACK"));
    EXPECT_FALSE(result.Crashed);
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err,
        QStringLiteral("Tarvo em execução.: O banco de configurações está bloqueado.\n\nVerifique se o Tarvo já está "
                       "sendo executado em segundo plano.\nNão é permitido abrir 2 instâncias do mesmo Tarvo ao mesmo "
                       "tempo.\n\n")
            + tarvo.executable() + QStringLiteral("\n"));
    // The settings' wait, once: not again at each statement of the start.
    EXPECT_GE(waited, kWaitMs - 200);
    EXPECT_LT(waited, 2 * kWaitMs + 1500);
}

TEST(TarvoExecutable, ASecondWindowModeInstanceEndsSilentlyAndACopyElsewhereRunsBeside)
{
    TarvoInstall tarvo;
    tarvo.configure(sqliteHub(tarvo));
    std::unique_ptr<QProcess> first = tarvo.start({});
    // The scheduled task is looked for after the guard: once it is there, the first holds it.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(tarvo.taskStore()); }, 30000))
        << first->readAllStandardError().toStdString();
    EXPECT_TRUE(tarvo.read(QStringLiteral("tarefas/tasks.json")).contains(tarvo.executable()));

    for (const QStringList& args : { QStringList(), QStringList { "-CONFIG" } }) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TarvoInstall::Result second = tarvo.run(args, 30000);
        EXPECT_EQ(second.Code, 0);
        EXPECT_FALSE(second.Crashed);
        EXPECT_FALSE(second.Err.contains(QStringLiteral("configuração"))) << second.Err.toStdString();
    }
    EXPECT_EQ(first->state(), QProcess::Running);

    TarvoInstall copy;
    copy.configure(sqliteHub(copy));
    std::unique_ptr<QProcess> beside = copy.start({});
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(copy.taskStore()); }, 30000));
    EXPECT_EQ(beside->state(), QProcess::Running);

    for (QProcess* process : { beside.get(), first.get() }) {
        process->terminate();
        const TarvoInstall::Result end = TarvoInstall::finish(*process, 30000);
        EXPECT_EQ(end.Code, 0) << end.Err.toStdString();
        EXPECT_FALSE(end.Crashed);
    }
}

// Window mode with no tray host, its ERP an embedded Firebird database (whose client
// installs its own handlers for these signals): the signal ends the loop, main releases
// everything, and the hub file is left closed and whole.
class TarvoSignals : public ::testing::TestWithParam<int>
{
};

TEST_P(TarvoSignals, EndTheWindowModeCleanly)
{
    TarvoInstall tarvo;
    TarvoInstall::Settings settings;
    settings.TypeDatabase = 1;
    settings.Database = TestServers::firebirdDatabase(tarvo.filePath(QStringLiteral("ERP.FDB")));
    settings.User = QStringLiteral("SYSDBA");
    tarvo.configure(settings);

    std::unique_ptr<QProcess> process = tarvo.start({});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(tarvo.taskStore()); }, 30000))
        << process->readAllStandardError().toStdString();
    // The window is up once its first run has been and the loop runs; a signal before
    // that is served as soon as the loop starts.
    ::kill(pid_t(process->processId()), GetParam());
    const TarvoInstall::Result end = TarvoInstall::finish(*process, 30000);
    EXPECT_FALSE(end.Crashed);
    EXPECT_EQ(end.Code, 0) << end.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tarvo.hubPath() + QStringLiteral("-wal")));
    SqliteDatabase hub(tarvo.hubPath());
    EXPECT_EQ(hub.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_TRUE(tarvo.errorLog().isEmpty()) << tarvo.errorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, TarvoSignals, ::testing::Values(SIGTERM, SIGINT),
    [](const auto& AInfo) { return AInfo.param == SIGTERM ? std::string("SIGTERM") : std::string("SIGINT"); });

// "/sync -all" as a script runs it: the platform simulator, a Redis server, a SQLite ERP
// of generated products; the real 200 ms pause between records.
TEST(TarvoExecutable, SyncAllPublishesAndImportsThenASecondRunSendsNothing)
{
    const QString company = TestServers::uniqueName(QStringLiteral("emp"));
    OskeltSimulator::Config config;
    config.token = "tok-programa";
    config.companyId = company.toStdString();
    config.erpId = "erp-5";
    OskeltSimulator simulator(config);
    simulator.start();
    const ServerInfo redis = TestServers::redis();

    TarvoInstall tarvo;
    ErpDatabase erp(tarvo.filePath(QStringLiteral("erp.db")));
    erp.generate(12, 2, 1);
    const std::string cancelled = ErpGenerator::cancelledOrder(0).id_pedido.toStdString();
    simulator.addSynchronisedOrder(cancelled, OskeltSimulator::sampleOrder(cancelled));
    simulator.addOrder("8001", OskeltSimulator::sampleOrder("8001"));
    simulator.addOrder("8002", OskeltSimulator::sampleOrder("8002"));

    tarvo.configure(oskeltHub(erp, simulator, redis));

    const TarvoInstall::Result first = tarvo.run({ "/sync", "-all" }, 120000);
    EXPECT_FALSE(first.Crashed);
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString() << tarvo.errorLog().toStdString();
    EXPECT_EQ(simulator.products().size(), 12u);
    EXPECT_EQ(simulator.paymentMethods().size(), 2u);
    EXPECT_EQ(simulator.cancelledOrders().size(), 1u);
    EXPECT_TRUE(simulator.pendingOrders().empty());
    EXPECT_EQ(erp.count(QStringLiteral("kvt_pedidos")), 2);
    EXPECT_EQ(erp.count(QStringLiteral("kvt_pedidos_produtos")), 4);
    const QStringList log = lines(tarvo.syncLog());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("Oskelt - Sincronização iniciada em ")))
        << log.first().toStdString();
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Oskelt - Sincronização finalizada em ")))
        << log.last().toStdString();
    EXPECT_TRUE(tarvo.errorLog().isEmpty()) << tarvo.errorLog().toStdString();
    // Neither the token nor the passwords reach the logs or the output.
    for (const QString& text : { tarvo.syncLog(), first.Out, first.Err })
        EXPECT_FALSE(text.contains(QStringLiteral("tok-programa")) || text.contains(redis.password));

    simulator.clearLog();
    const TarvoInstall::Result second = tarvo.run({ "/sync", "-all" }, 120000);
    ASSERT_EQ(second.Code, 0) << second.Err.toStdString();
    for (const OskeltSimulator::Request& request : simulator.requests())
        EXPECT_EQ(request.method, "GET") << request.method << " " << request.target;
    EXPECT_EQ(erp.count(QStringLiteral("kvt_pedidos")), 2);
}

// Integer ids past the signed 64-bit range from a platform of the test's own: the order list's are asked for and
// stored by their digits, a product's id is kept in the dictionary by its digits, and an integer the JSON library
// cannot read exactly is that entry's error.
TEST(TarvoExecutable, IntegerIdsAreUsedByTheirExactDigits)
{
    OskeltSimulator::Config config;
    config.token = "tok-ids";
    config.companyId = TestServers::uniqueName(QStringLiteral("emp")).toStdString();
    OskeltSimulator simulator(config);
    simulator.start();
    const ServerInfo redis = TestServers::redis();
    TarvoInstall tarvo;
    ErpDatabase erp(tarvo.filePath(QStringLiteral("erp.db")));
    erp.generate(2);
    tarvo.configure(oskeltHub(erp, simulator, redis));

    const std::string unsignedMax = "18446744073709551615";
    const std::string signedPast = "9223372036854775808";
    for (const std::string& id : { unsignedMax, signedPast, std::string("8003") })
        simulator.addOrder(id, OskeltSimulator::sampleOrder(id));
    std::mutex mutex;
    std::string list = "{\"pedidos\": [" + unsignedMax + ", " + signedPast + "]}";
    std::vector<std::string> productIds { unsignedMax, signedPast };
    simulator.setHook([&](const OskeltSimulator::Request& r) -> std::optional<OskeltSimulator::Reply> {
        const std::lock_guard<std::mutex> lock(mutex);
        OskeltSimulator::Reply reply;
        if (r.method == "GET" && r.path == "/v2/pedido")
            reply.body = list;
        else if (r.method == "POST" && r.path == "/v2/produto" && !productIds.empty()) {
            reply.body = "{\"id_produto\": " + productIds.front() + "}";
            productIds.erase(productIds.begin());
        } else
            return std::nullopt;
        return reply;
    });
    auto requests = [&simulator] {
        QStringList out;
        for (const OskeltSimulator::Request& r : simulator.requests())
            out << QString::fromStdString(r.method + ' ' + r.target);
        return out;
    };

    const TarvoInstall::Result first = tarvo.run({ "/sync", "-all" }, 60000);
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString() << tarvo.errorLog().toStdString();
    for (const std::string& id : { unsignedMax, signedPast }) {
        EXPECT_TRUE(requests().contains(QString::fromStdString("GET /v2/pedido/" + id))) << id;
        EXPECT_TRUE(requests().contains(QString::fromStdString("PUT /v2/pedido/" + id + "/sincronizado"))) << id;
    }
    EXPECT_EQ(erp.rows(QStringLiteral("select id_pedido from kvt_pedidos order by id_pedido")),
        (QStringList { "18446744073709551615", "9223372036854775808" }));
    {
        SqliteDatabase hub(tarvo.hubPath());
        EXPECT_EQ(hub.rows(QStringLiteral("select id_platform from dict where entity = 'produtos' order by 1")),
            (QStringList { "18446744073709551615", "9223372036854775808" }));
    }

    {
        const std::lock_guard<std::mutex> lock(mutex);
        list = R"({"pedidos": [18446744073709551616, "8003"]})";
    }
    simulator.clearLog();
    const TarvoInstall::Result second = tarvo.run({ "/sync", "-all" }, 60000);
    EXPECT_EQ(second.Code, 1) << "a refused entry stops the chain as a refused download does";
    EXPECT_EQ(
        requests(), (QStringList { "GET /v2/pedido", "GET /v2/pedido/8003", "PUT /v2/pedido/8003/sincronizado" }));
    EXPECT_TRUE(tarvo.errorLog().contains(QStringLiteral("O item 1 da lista de pedidos não é um id de pedido")))
        << tarvo.errorLog().toStdString();
    EXPECT_EQ(erp.count(QStringLiteral("kvt_pedidos")), 3);
}
