#include "hub/controller/sync.h"

#include "../model/hub_file.h"
#include "core/library/files/utils.h"
#include "core/library/settings/system_settings.h"
#include "core/library/system/system.h"
#include "core/runtime/exception.h"
#include "core/runtime/secrets.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "hub/lib/redis.h"
#include "support/gui_wait.h"
#include "support/hub/fake_platform.h"
#include "support/redis_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kStars = QString(80, QLatin1Char('*'));

QString readFile(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

// The hub file with a settings row pointing at a SQLite ERP file, the logs in the same
// folder, and platforms made by the test.
class Sync : public ::testing::Test
{
protected:
    struct Platform
    {
        QString name;
        bool enabled = true;
    };

    void SetUp() override
    {
        FFactories = TSync::PlatformFactories();
        TModelUtils::CreateStructure(nullptr);
        SecondProcess hub(FHub.path());
        hub.exec("insert into config (username, password, os_authent, server, database, port, type_database, "
                 "sync_interval, log) values ('SYSDBA', ?, 0, '', ?, 0, 2, 15, 1)",
            { TModelUtils::CryptConfig(QStringLiteral("senha-do-erp")), FHub.filePath(QStringLiteral("erp.db")) });
        TSync::setLogFolder(folder());
        TUserMessages::setShowProc([this](const TUserMessage& AMessage) {
            FMessages << AMessage.Caption + QStringLiteral("|") + AMessage.Text + QStringLiteral("|")
                    + QString::number(AMessage.Icon);
            return 1;
        });
        setPlatforms({ { QStringLiteral("Oskelt") } });
    }
    void TearDown() override
    {
        TSync::releaseInstance();
        TSync::setPlatformFactories(FFactories);
        TOskelt::setChainDefault({});
        TSystemSettings::Reload();
        TSecrets::Clear();
        TSync::setLogFolder(QString());
        TUserMessages::setShowProc(nullptr);
    }

    void setPlatforms(const QList<Platform>& APlatforms)
    {
        QList<TPlatformFactory> factories;
        for (const Platform& platform : APlatforms) {
            factories << [this, platform](TLibConnection* AConfig, TLibConnection* AConnection, TControlerSync) {
                auto fake
                    = TIntegrationController::New<TFakePlatform>(AConfig, AConnection, platform.name, platform.enabled);
                FPlatforms[platform.name] = fake;
                return std::shared_ptr<IIntegration>(fake);
            };
        }
        TSync::setPlatformFactories(factories);
    }

    // The orchestrator, prepared, with its events recorded.
    TSync* sync()
    {
        TSync* sync = TSync::getInstance();
        sync->Prepare();
        sync->OnSyncStarted = [this] { FEvents << QStringLiteral("started"); };
        sync->OnSyncFinished = [this, sync] {
            FEvents << QStringLiteral("finished");
            FErrorsAtFinish = sync->getErrors();
        };
        sync->BeforeSyncPlatform = [this](const QString& AName) { FEvents << QStringLiteral("before ") + AName; };
        sync->AfterSyncPlatform = [this, sync](const QString& AName, const TSyncOrders& AOrders) {
            QString orders;
            for (const auto& [name, count] : AOrders)
                orders += QStringLiteral(" %1=%2").arg(name).arg(count);
            FEvents << QStringLiteral("after ") + AName + orders;
            FRunIDs << sync->getSyncID();
        };
        sync->OnSyncErrorPlatform = [this, sync](const QString& AName, const QString& AErrors) {
            FEvents << QStringLiteral("error ") + AName;
            FReportedErrors << AErrors;
            FRunIDs << sync->getSyncID();
        };
        return sync;
    }

    TFakePlatform& platform(const QString& AName = QStringLiteral("Oskelt")) { return *FPlatforms.at(AName); }
    QString folder() const { return QFileInfo(FHub.path()).absolutePath(); }
    QString syncLog() const { return readFile(TSync::SyncLogFileName()); }
    QString errorLog() const { return readFile(TSync::ErrorLogFileName()); }

    HubFile FHub;
    FixedClock FClock { QDateTime(QDate(2025, 1, 2), QTime(10, 0)) };
    QList<TPlatformFactory> FFactories;
    std::map<QString, std::shared_ptr<TFakePlatform>> FPlatforms;
    QStringList FEvents;
    QStringList FMessages;
    QStringList FReportedErrors;
    QStringList FRunIDs;
    QString FErrorsAtFinish;
};

} // namespace

TEST_F(Sync, KeysAreComparedLowerCasedAndAnUnknownOneIsShownInABox)
{
    setPlatforms({ { QStringLiteral("Oskelt") }, { QStringLiteral("Outra Plataforma") },
        { QStringLiteral("Desligada"), false } });
    TSync* s = sync();
    EXPECT_EQ(s->getPlatformsStr(), QStringLiteral("oskelt\r\noutra_plataforma"));
    EXPECT_TRUE(s->isAvailablePlatform(QStringLiteral("outra_plataforma")));
    EXPECT_FALSE(s->isAvailablePlatform(QStringLiteral("Oskelt")));
    EXPECT_FALSE(s->isAvailablePlatform(QStringLiteral("desligada")));

    const QString unknown = QStringLiteral("Plataforma não implementada ou desabilitada no Tarvo|A plataforma \"%1\" "
                                           "não foi implementada ou está desabilitada no sincronizador.\r\n\r\n"
                                           "Plataformas habilitadas:\r\noskelt\r\noutra_plataforma|16");
    struct Case
    {
        QString key;
        int oskelt;
        int other;
        QString message;
    };
    const Case cases[] = {
        { "ALL", 1, 1, {} },
        { "All", 1, 1, {} },
        { "Oskelt", 1, 0, {} },
        { "OUTRA_PLATAFORMA", 0, 1, {} },
        { "", 0, 0, unknown.arg(QString()) },
        { "xyz", 0, 0, unknown.arg(QStringLiteral("Xyz")) },
        { "outra plataforma", 0, 0, unknown.arg(QStringLiteral("Outra plataforma")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const int oskelt = platform().Runs;
        const int other = platform(QStringLiteral("Outra Plataforma")).Runs;
        FMessages.clear();
        FEvents.clear();
        EXPECT_TRUE(s->Sync(c.key));
        EXPECT_EQ(platform().Runs - oskelt, c.oskelt);
        EXPECT_EQ(platform(QStringLiteral("Outra Plataforma")).Runs - other, c.other);
        EXPECT_EQ(FMessages, c.message.isEmpty() ? QStringList() : QStringList { c.message });
        EXPECT_EQ(FEvents.first(), QStringLiteral("started"));
        EXPECT_EQ(FEvents.last(), QStringLiteral("finished"));
        EXPECT_FALSE(s->Synchronizing());
    }
    EXPECT_EQ(platform(QStringLiteral("Desligada")).Runs, 0);
}

TEST_F(Sync, WithNoPlatformRegisteredAllFailsQuietlyAndTheBoxSaysSo)
{
    setPlatforms({ { QStringLiteral("Oskelt"), false } });
    TSync* s = sync();
    EXPECT_FALSE(s->Sync(QStringLiteral("all")));
    EXPECT_EQ(FEvents, QStringList({ "started", "finished" }));
    EXPECT_EQ(syncLog(), QStringLiteral("<missing>"));
    EXPECT_EQ(s->getPlatformsStr(), QStringLiteral("Não há plataformas habilitadas"));
    EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages[0].endsWith(QStringLiteral("Plataformas habilitadas:\r\nNão há plataformas habilitadas|16")));
}

TEST_F(Sync, EventsComeInOrderAndAFailureEndsARunOfAll)
{
    setPlatforms({ { QStringLiteral("Oskelt") }, { QStringLiteral("Segunda") } });
    TSync* s = sync();
    struct Case
    {
        const char* name;
        std::function<void(TFakePlatform&)> first;
        bool result;
        QStringList events;
        QString errors; // the start of getErrors
        int finishes;
    };
    const Case cases[] = {
        { "success", [](TFakePlatform& p) { p.SetOrders(3); }, true,
            { "started", "before Oskelt", "after Oskelt Oskelt=3", "before Segunda", "after Segunda Oskelt=3",
                "finished" },
            {}, 1 },
        { "platform errors", [](TFakePlatform& p) { p.AddError("recusado"); }, false,
            { "started", "before Oskelt", "error Oskelt", "finished" },
            "Exceção da plataforma (Oskelt):\r\n\r\nrecusado", 0 },
        { "standard exception", [](TFakePlatform&) { throw std::runtime_error("estourou"); }, false,
            { "started", "before Oskelt", "error Oskelt", "finished" }, "Exceção do Tarvo:\r\n\r\nestourou", 0 },
        { "base exception",
            [](TFakePlatform& p) {
                p.SetOrders(2);
                throw Exception("caiu");
            },
            false, { "started", "before Oskelt", "error Oskelt", "finished" }, "Exceção do Tarvo:\r\n\r\ncaiu", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FEvents.clear();
        const int finishes = platform().Finishes;
        platform().OnSync = c.first;
        EXPECT_EQ(s->Sync(QStringLiteral("all")), c.result);
        EXPECT_EQ(FEvents, c.events);
        EXPECT_TRUE(s->getErrors().startsWith(c.errors)) << s->getErrors().toStdString();
        EXPECT_EQ(s->getErrors().isEmpty(), c.errors.isEmpty());
        EXPECT_EQ(FErrorsAtFinish, s->getErrors());
        EXPECT_EQ(platform().Finishes - finishes, c.finishes);
        EXPECT_EQ(s->getCurrentPlatform(), c.result ? QStringLiteral("Segunda") : QStringLiteral("Oskelt"));
    }
    // The orders of a run that raised are not counted.
    EXPECT_EQ(s->getOrdersStr(), QString());

    // Anything else passes on to the caller, after the run has been closed.
    FEvents.clear();
    platform().OnSync = [](TFakePlatform&) { throw 42; };
    EXPECT_THROW(s->Sync(QStringLiteral("oskelt")), int);
    EXPECT_EQ(FEvents, QStringList({ "started", "before Oskelt", "finished" }));
    EXPECT_FALSE(s->Synchronizing());
}

TEST_F(Sync, OrdersOfTheRunAreListedPerPlatform)
{
    setPlatforms({ { QStringLiteral("Oskelt") }, { QStringLiteral("Segunda") }, { QStringLiteral("Terceira") } });
    TSync* s = sync();
    platform().OnSync = [](TFakePlatform& p) { p.SetOrders(3); };
    platform(QStringLiteral("Terceira")).OnSync = [](TFakePlatform& p) { p.SetOrders(12); };
    EXPECT_TRUE(s->Sync(QStringLiteral("all")));
    EXPECT_EQ(s->getOrdersStr(), QStringLiteral("3 pedidos da Oskelt\r\n12 pedidos da Terceira"));
    EXPECT_TRUE(s->Sync(QStringLiteral("segunda")));
    EXPECT_EQ(s->getOrdersStr(), QString());
}

TEST_F(Sync, TheLogsHoldTheLinesAndBlocksOfEachRun)
{
    TSync* s = sync();
    EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
    FClock.advance(1000);
    platform().OnSync = [](TFakePlatform& p) {
        p.AddError("Produto 1: 500 Internal Server Error");
        p.AddError("  segunda linha\nterceira linha  ");
    };
    EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
    FClock.advance(1000);
    platform().OnSync = [](TFakePlatform&) { throw Exception("Falha no banco"); };
    EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
    ASSERT_EQ(FRunIDs.size(), 3);

    const QString& a = FRunIDs[0];
    const QString& b = FRunIDs[1];
    const QString& c = FRunIDs[2];
    EXPECT_EQ(syncLog(),
        a + " Oskelt - Sincronização iniciada em 02/01/2025 10:00:00\r\n" + a
            + " Oskelt - Sincronização finalizada em 02/01/2025 10:00:00\r\n" + b
            + " Oskelt - Sincronização iniciada em 02/01/2025 10:00:01\r\n" + c
            + " Oskelt - Sincronização iniciada em 02/01/2025 10:00:02\r\n" + c
            + " Oskelt - Sincronização não finalizada\r\n");
    const QString build = TLibFilesUtils::Build();
    EXPECT_EQ(errorLog(),
        "\r\n" + b + "\r\n02/01/2025 10:00:01\r\n\r\nBuild.....: " + build
            + "\r\nPlataforma: Oskelt\r\n\r\nExceção da plataforma (Oskelt):\r\n\r\nProduto 1: 500 Internal Server "
              "Error\r\n\r\n"
            + QString(50, '-') + "\r\n\r\n  segunda linha\r\nterceira linha\r\n\r\n" + kStars + "\r\n" + "\r\n" + c
            + "\r\n02/01/2025 10:00:02\r\n\r\nBuild.....: " + build
            + "\r\nPlataforma: Oskelt\r\n\r\nExceção do Tarvo:\r\n\r\nFalha no banco\r\n\r\n" + kStars + "\r\n");

    // Outside a run (the command line) the block names the last run and platform.
    s->AddErrorLog(QStringLiteral("  fora de uma sincronização\r\n"));
    EXPECT_TRUE(errorLog().endsWith("\r\n" + c + "\r\n02/01/2025 10:00:02\r\n\r\nBuild.....: " + build
        + "\r\nPlataforma: Oskelt\r\n\r\nfora de uma sincronização\r\n\r\n" + kStars + "\r\n"));
}

TEST_F(Sync, WithoutTheRunLogOnlyTheExceptionLogIsWritten)
{
    SecondProcess(FHub.path()).exec("update config set log = 0");
    TSync* s = sync();
    platform().OnSync = [](TFakePlatform& p) { p.AddError("recusado"); };
    EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_FALSE(QFileInfo::exists(TSync::SyncLogFileName()));
    EXPECT_TRUE(errorLog().contains(QStringLiteral("recusado")));
}

TEST_F(Sync, SecretsAreMaskedWholeInTheLogsTheReportsAndTheBoxes)
{
    // A four-digit ERP password: masked where it stands as a value, never in a date.
    SecondProcess(FHub.path()).exec("update config set password = ?", { TModelUtils::CryptConfig("2025") });
    TOskelt::CreateStru();
    SecondProcess(FHub.path())
        .exec("update oskelt set token = ?", { TOskelt::CryptToken(QStringLiteral("tk9Xa7Qm2Lp4")) });
    TSystemSettings::Override("Redis", "Password", QStringLiteral("senha-do-redis"));
    TSystemSettings::Override("Oskelt", "ApiKey", QStringLiteral("chave-da-api-77"));
    TSync* s = sync();
    // An answer quoted by its first 200 characters, the token across the 200th.
    const QString answer
        = QString(196, QLatin1Char('x')) + QStringLiteral("tk9Xa7Qm2Lp4") + QString(50, QLatin1Char('y'));
    // Each secret where the program may meet it, and what must stand there instead: the
    // masked form itself, so a secret never written cannot pass for a masked one.
    struct Case
    {
        const char* secret;
        QString text;
        QString masked;
    };
    const Case cases[] = {
        { "the ERP password in a connection string", "Server=erp;User_Name=SYSDBA;Password=senha-do-erp;Database=x",
            "User_Name=SYSDBA;Password=********;Database=x" },
        { "a password with a blank", "Server=erp;Password=abc QZ02pw;Database=x",
            "Server=erp;Password=********;Database=x" },
        { "the short password beside a date", "Pedido de 02/01/2025 recusado: Password=2025;Server=erp",
            "Pedido de 02/01/2025 recusado: Password=********;Server=erp" },
        { "the ERP password in an ODBC string", "UID=sa;PWD={senha;do-erp};ClientCharset=UTF-8",
            "UID=sa;PWD={********};ClientCharset=UTF-8" },
        { "an ODBC password holding a brace", "UID=sa;PWD={ab}}QZ05pw};ClientCharset=UTF-8",
            "UID=sa;PWD={********};ClientCharset=UTF-8" },
        { "the Redis password in the settings", "[Redis] Password = senha-do-redis", "[Redis] Password = ********" },
        { "the Redis password on its own", "AUTH senha-do-redis falhou", "AUTH ******** falhou" },
        { "the Redis password in a URL", "redis://:senha-do-redis@127.0.0.1:6379/0",
            "redis://:********@127.0.0.1:6379/0" },
        { "a URL's password holding a slash", "redis://:ab/QZ03pw@127.0.0.1:6379/0",
            "redis://:********@127.0.0.1:6379/0" },
        { "a URL's password holding an at sign", "redis://:ab@QZ04pw@127.0.0.1:6379/0",
            "redis://:********@127.0.0.1:6379/0" },
        { "a client secret", "grant_type=client_credentials&client_secret=QZ06pw-x&scope=pedidos",
            "&client_secret=********&scope=pedidos" },
        { "an access token in a query", "GET /v2/pedidos?access_token=QZ07pw&page=2",
            "/v2/pedidos?access_token=********&page=2" },
        { "a JSON password key joined by _", "{\"db_password\": \"ab QZ08pw\", \"db_host\": \"erp\"}",
            "{\"db_password\": \"********\", \"db_host\": \"erp\"}" },
        { "the token in an Authorization header", "Authorization: Bearer tk9Xa7Qm2Lp4",
            "Authorization: Bearer ********" },
        { "the token quoted back in a 500 answer",
            "500 - Internal Server Error\r\n{\"erro\":\"Token tk9Xa7Qm2Lp4 recusado\"}",
            "{\"erro\":\"Token ******** recusado\"}" },
        { "the token inside a word", "sessão xtk9Xa7Qm2Lp4y expirada", "sessão x********y expirada" },
        { "the token at the cut of a quoted answer",
            QStringLiteral("A resposta começa com: ") + QuotedStart(answer.toUtf8()),
            QString(196, QLatin1Char('x')) + QStringLiteral("****… (258 bytes ao todo)") },
        { "the token as a JSON value", "{\"token\": \"tk9Xa7Qm2Lp4\", \"id\": 7}",
            "{\"token\": \"********\", \"id\": 7}" },
        { "a Basic credential", "Authorization: Basic dXN1YXJpbzpzZW5oYQ== (HTTP Basic authentication)",
            "Authorization: Basic ******** (HTTP Basic authentication)" },
        { "the API key in its header", "x-api-key: chave-da-api-77\r\nx-id-empresa: 12",
            "x-api-key: ********\r\nx-id-empresa: 12" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secret);
        FReportedErrors.clear();
        FMessages.clear();
        platform().OnSync = [&c](TFakePlatform& p) { p.AddError(c.text); };
        EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
        s->AddSyncLog(c.text);
        TUserMessages::Show(c.text, QStringLiteral("Tarvo"), 0, 16);
        for (const QString& text :
            { errorLog(), syncLog(), s->getErrors(), FReportedErrors.value(0), FMessages.value(0) }) {
            EXPECT_TRUE(text.contains(c.masked)) << text.toStdString();
            for (const char* secret : { "senha", "tk9", "chave-da-api", "QZ0" })
                EXPECT_FALSE(text.contains(QLatin1String(secret))) << text.toStdString();
        }
    }
}

// A password that is also a year, a word of the logs or a digit run of a run id leaves
// every other text whole: only where it stands as a value is it masked.
TEST_F(Sync, APasswordEqualToOrdinaryTextChangesNothingElse)
{
    for (const QString& password : { QStringLiteral("2025"), QStringLiteral("Tarvo"), QStringLiteral("Oskelt"),
             QStringLiteral("finalizada"), QStringLiteral("02012025") }) {
        SCOPED_TRACE(password.toStdString());
        SecondProcess(FHub.path()).exec("update config set password = ?", { TModelUtils::CryptConfig(password) });
        QFile::remove(TSync::SyncLogFileName());
        QFile::remove(TSync::ErrorLogFileName());
        TSync* s = sync();
        EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
        platform().OnSync = [&password](TFakePlatform&) {
            throw Exception(QStringLiteral("Sem conexão: Password=") + password + QStringLiteral(";Server=erp"));
        };
        EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
        ASSERT_EQ(FRunIDs.size(), 2);

        const QString runLog = FRunIDs[0]
            + QStringLiteral(" Oskelt - Sincronização iniciada em 02/01/2025 10:00:00\r\n") + FRunIDs[0]
            + QStringLiteral(" Oskelt - Sincronização finalizada em 02/01/2025 10:00:00\r\n") + FRunIDs[1]
            + QStringLiteral(" Oskelt - Sincronização iniciada em 02/01/2025 10:00:00\r\n") + FRunIDs[1]
            + QStringLiteral(" Oskelt - Sincronização não finalizada\r\n");
        EXPECT_EQ(syncLog(), runLog);
        const QString block = QStringLiteral("\r\n") + FRunIDs[1] + QStringLiteral("\r\n02/01/2025 10:00:00\r\n\r\n")
            + QStringLiteral("Build.....: ") + TLibSystem::Build() + QStringLiteral("\r\nPlataforma: Oskelt\r\n\r\n")
            + QStringLiteral("Exceção do Tarvo:\r\n\r\nSem conexão: Password=********;Server=erp\r\n\r\n") + kStars
            + QStringLiteral("\r\n");
        EXPECT_EQ(errorLog(), block);
        EXPECT_EQ(s->getErrors(), QStringLiteral("Exceção do Tarvo:\r\n\r\nSem conexão: Password=********;Server=erp"));
        TSync::releaseInstance();
        FRunIDs.clear();
    }
}

TEST_F(Sync, TheErrorTextOfOneBlockIsCutAndTheBlockStaysWhole)
{
    TOskelt::CreateStru();
    SecondProcess(FHub.path())
        .exec("update oskelt set token = ?", { TOskelt::CryptToken(QStringLiteral("token-da-plataforma")) });
    TSync* s = sync();
    const qint64 limit = TSync::ErrorLogTextMaxBytes;
    const QString block = QStringLiteral("\r\n\r\n") + kStars + QStringLiteral("\r\n");
    struct Case
    {
        const char* name;
        QString error;
        // What the block keeps of it, and the bytes it leaves out (-1: nothing is cut).
        QString kept;
        qint64 left;
    };
    const QString fill(limit - 10, QLatin1Char('x'));
    for (const Case& c :
        { Case { "at the limit", QString(limit, QLatin1Char('x')), QString(limit, QLatin1Char('x')), -1 },
            Case { "a byte over", QString(limit + 1, QLatin1Char('x')), QString(limit, QLatin1Char('x')), 1 },
            // Two-byte characters: the one across the limit goes whole.
            Case { "across a character", fill + QString(6, QChar(0xe9)), fill + QString(5, QChar(0xe9)), 2 },
            Case { "across a line break", QString(limit - 1, QLatin1Char('x')) + QStringLiteral("\r\nfim"),
                QString(limit - 1, QLatin1Char('x')), 5 },
            // Masked before it is cut: no piece of the token is left at the end.
            Case { "across a secret",
                fill + QStringLiteral("\"token-da-plataforma\"") + QString(1000000, QLatin1Char('y')),
                fill + QStringLiteral("\"********\""), 1000000 } }) {
        SCOPED_TRACE(c.name);
        QFile::remove(TSync::ErrorLogFileName());
        s->AddErrorLog(c.error);
        const QString log = errorLog();
        const QString expected = c.left < 0 ? c.kept
                                            : c.kept + QStringLiteral("\r\n[... texto cortado: mais ")
                + QString::number(c.left) + QStringLiteral(" bytes não registrados ...]");
        EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n\r\n") + expected + block)) << log.right(200).toStdString();
        EXPECT_LT(QFileInfo(TSync::ErrorLogFileName()).size(), limit + 1024);
        EXPECT_FALSE(log.contains(QStringLiteral("token-da")));
    }
}

TEST_F(Sync, RunIDsHaveTwentyThreeDigitsAroundTheRunsStart)
{
    setPlatforms({ { QStringLiteral("Oskelt") }, { QStringLiteral("Segunda") } });
    TSync* s = sync();
    platform().OnSync = [this](TFakePlatform&) { FClock.advance(1234); };
    EXPECT_TRUE(s->Sync(QStringLiteral("all")));
    ASSERT_EQ(FRunIDs.size(), 2);
    const QRegularExpression form(QStringLiteral("^0[0-9]{2}([0-9]{17})0[0-9]{2}$"));
    const QStringList times = { "02012025100000000", "02012025100001234" };
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch match = form.match(FRunIDs[i]);
        ASSERT_TRUE(match.hasMatch()) << FRunIDs[i].toStdString();
        EXPECT_EQ(match.captured(1), times[i]);
    }
    EXPECT_EQ(s->getSyncID(), FRunIDs[1]);
}

TEST_F(Sync, TheIntervalComesFromTheSettingsWithinItsRange)
{
    struct Case
    {
        int stored;
        quint32 ms;
    };
    for (const Case& c : { Case { 15, 900000u }, Case { 1, 60000u }, Case { 0, 60000u }, Case { 60, 3540000u } }) {
        SCOPED_TRACE(c.stored);
        SecondProcess(FHub.path()).exec("update config set sync_interval = ?", { c.stored });
        TSync* s = sync();
        EXPECT_EQ(s->getSyncIntervalInMilliSeconds(), c.ms);
        TSync::releaseInstance();
    }
}

TEST_F(Sync, ARunAskedForDuringARunWaitsForItsEnd)
{
    TSync* s = sync();
    int nested = 0;
    s->OnSyncErrorPlatform = [&](const QString&, const QString&) {
        FEvents << QStringLiteral("error");
        // A Redis message served by the error box's event loop.
        if (nested++ == 0) {
            EXPECT_TRUE(s->Sync(QStringLiteral("Oskelt")));
        }
        EXPECT_TRUE(s->Synchronizing());
        EXPECT_TRUE(s->getErrors().contains(nested == 1 ? QStringLiteral("primeira") : QStringLiteral("segunda")));
    };
    s->OnSyncFinished = [&] {
        FEvents << QStringLiteral("finished");
        FErrorsAtFinish += s->getErrors() + QStringLiteral("|");
    };
    int runs = 0;
    platform().OnSync = [&](TFakePlatform& p) {
        ++runs;
        if (runs == 1)
            p.AddError(QStringLiteral("primeira"));
        else
            p.AddError(QStringLiteral("segunda"));
    };
    EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_EQ(runs, 2);
    // The asked-for run came after the first had ended, as a run of its own.
    EXPECT_EQ(FEvents,
        QStringList(
            { "started", "before Oskelt", "error", "finished", "started", "before Oskelt", "error", "finished" }));
    EXPECT_TRUE(FErrorsAtFinish.startsWith(QStringLiteral("Exceção da plataforma (Oskelt):\r\n\r\nprimeira")));
    EXPECT_TRUE(FErrorsAtFinish.contains(QStringLiteral("|Exceção da plataforma (Oskelt):\r\n\r\nsegunda")));
    EXPECT_EQ(errorLog().count(kStars), 2);
}

TEST_F(Sync, RequestsForOneKeyCollapseIntoOneLaterRun)
{
    TSync* s = sync();
    QStringList runs;
    platform().OnSync = [&](TFakePlatform&) {
        runs << QStringLiteral("oskelt");
        if (runs.size() == 1) {
            s->Sync(QStringLiteral("oskelt"));
            s->Sync(QStringLiteral("OSKELT"));
            s->Sync(QStringLiteral("all"));
        }
    };
    EXPECT_TRUE(s->Sync(QStringLiteral("all")));
    EXPECT_EQ(runs.size(), 3);
}

TEST_F(Sync, AKeptRequestIsManualWhenAnyRequesterWasAndEachCallerReadsItsOwnResult)
{
    TSync* s = sync();
    struct Case
    {
        const char* name;
        bool firstFails; // the caller's run fails, the kept runs succeed; or the other way round
    };
    for (const Case& c : { Case { "the caller's run failed", true }, Case { "a kept run failed", false } }) {
        SCOPED_TRACE(c.name);
        QStringList runs;
        platform().OnSync = [&](TFakePlatform& p) {
            runs << (s->ManualSync() ? QStringLiteral("manual") : QStringLiteral("automática"));
            const bool first = runs.size() == 1;
            if (first) {
                // A timer tick and a tray click for one key, and a tick for all, served inside the run.
                s->Sync(QStringLiteral("oskelt"));
                s->setManualSync(true);
                s->Sync(QStringLiteral("oskelt"));
                s->setManualSync(false);
                s->Sync(QStringLiteral("all"));
            }
            if (first == c.firstFails)
                p.AddError(QStringLiteral("falhou"));
        };
        EXPECT_EQ(s->Sync(QStringLiteral("oskelt")), !c.firstFails);
        EXPECT_EQ(runs, QStringList({ "automática", "manual", "automática" }));
        EXPECT_FALSE(s->ManualSync());
        EXPECT_EQ(s->getErrors().contains(QStringLiteral("falhou")), c.firstFails) << s->getErrors().toStdString();
    }
}

TEST_F(Sync, TheLockIsFreeBeforeAnyEventThatMayWaitForAPerson)
{
    TSync* s = sync();
    // Whether another process could take the lock now: flock locks of two opens of the
    // file exclude each other in one process too.
    const auto lockFree = [] {
        const int fd = ::open(QFile::encodeName(TSync::LockFileName(QStringLiteral("oskelt"))).constData(), O_RDWR);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    };
    QStringList seen;
    platform().OnSync = [&](TFakePlatform& p) {
        seen << QStringLiteral("run %1").arg(lockFree() ? "free" : "held");
        if (p.Runs == 1)
            p.AddError(QStringLiteral("falhou"));
    };
    s->OnSyncErrorPlatform
        = [&](const QString&, const QString&) { seen << QStringLiteral("error %1").arg(lockFree() ? "free" : "held"); };
    s->AfterSyncPlatform = [&](const QString&, const TSyncOrders&) {
        seen << QStringLiteral("after %1").arg(lockFree() ? "free" : "held");
    };
    EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_EQ(seen, QStringList({ "run held", "error free", "run held", "after free" }));
}

namespace {

QString probePath()
{
    return QStringLiteral(TARVO_BINARY_DIR "/tests/sync_probe");
}

// Starts the probe and waits for its first line.
QString startProbe(QProcess& AProcess, const QString& AFolder, qint64 AWaitMs)
{
    AProcess.start(probePath(), { AFolder, QString::number(AWaitMs) });
    if (!AProcess.waitForStarted(10000))
        return QStringLiteral("not started");
    for (int i = 0; i < 300 && !AProcess.canReadLine(); ++i)
        AProcess.waitForReadyRead(100);
    return QString::fromUtf8(AProcess.readLine()).trimmed();
}

// Whether the process has the file open.
bool holdsFile(qint64 APid, const QString& AFileName)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(APid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == AFileName)
            return true;
    }
    return false;
}

} // namespace

TEST_F(Sync, AnotherProcessRunningThePlatformMakesTheWindowSkipAndTheCommandLineWait)
{
    ASSERT_TRUE(QFileInfo::exists(probePath())) << "build the sync_probe tool first";
    TSync* s = sync();
    QProcess holder;
    ASSERT_EQ(startProbe(holder, folder(), 0), QStringLiteral("started"));

    // The window's tick: skipped, said in the run log and to whoever asks, not a failure.
    EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_EQ(platform().Runs, 0);
    EXPECT_EQ(FEvents, QStringList({ "started", "before Oskelt", "after Oskelt", "finished" }));
    const QString skipped = QStringLiteral(
        " Oskelt - Sincronização não iniciada: outro processo do Tarvo está sincronizando esta plataforma");
    EXPECT_TRUE(syncLog().endsWith(skipped + QStringLiteral("\r\n")));
    EXPECT_EQ(s->getSkipped(), QStringList({ "Oskelt" }));
    EXPECT_EQ(s->SkippedText(),
        QStringLiteral("A sincronização não foi feita: outro processo do Tarvo está sincronizando a plataforma "
                       "Oskelt.\r\n\r\nTente de novo quando ele terminar."));
    EXPECT_EQ(errorLog(), QStringLiteral("<missing>"));

    // The command line waits within its bound (the test clock lets the time pass at once).
    s->setLockWaitMs(TSync::CommandLineLockWaitMs);
    EXPECT_FALSE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_EQ(platform().Runs, 0);
    EXPECT_TRUE(s->getErrors().contains(QStringLiteral("há mais de 600 segundos")));
    EXPECT_TRUE(errorLog().contains(TSync::LockFileName(QStringLiteral("oskelt"))));
    EXPECT_GE(FClock.msecsSinceStart(), TSync::CommandLineLockWaitMs);

    // With the run log off the skip is noted in the exception log.
    TSync::releaseInstance();
    SecondProcess(FHub.path()).exec("update config set log = 0");
    s = sync();
    EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_TRUE(
        errorLog().contains(QStringLiteral("Plataforma: Oskelt\r\n\r\n") + skipped.mid(1) + QStringLiteral(".\r\n")))
        << errorLog().toStdString();

    // A holder that dies frees the lock.
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(s->Sync(QStringLiteral("oskelt")));
    EXPECT_EQ(platform().Runs, 1);
}

TEST_F(Sync, ACommandLineRunStartsOnlyOnceTheOtherProcessHasFinished)
{
    ASSERT_TRUE(QFileInfo::exists(probePath())) << "build the sync_probe tool first";
    const QString lockFile = TSync::LockFileName(QStringLiteral("oskelt"));
    QProcess holder;
    ASSERT_EQ(startProbe(holder, folder(), 0), QStringLiteral("started"));
    QProcess waiter;
    waiter.start(probePath(), { folder(), QString::number(TSync::CommandLineLockWaitMs) });
    ASSERT_TRUE(waiter.waitForStarted(10000));
    // The waiter has reached the lock (its file is open) while the holder still runs.
    ASSERT_TRUE(WaitFor([&] { return holdsFile(waiter.processId(), lockFile); }, 20000));
    // Whatever the waiter wrote so far is read now: it has not started, and the run log
    // holds the holder's start alone.
    waiter.waitForReadyRead(0);
    EXPECT_FALSE(waiter.canReadLine()) << waiter.peek(200).toStdString();
    EXPECT_EQ(syncLog().count(QStringLiteral(" iniciada em ")), 1);

    holder.write("\n");
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(holder.readAll()).trimmed(), QStringLiteral("result 1"));
    ASSERT_TRUE(WaitFor([&] { return waiter.canReadLine(); }, 20000));
    EXPECT_EQ(QString::fromUtf8(waiter.readLine()).trimmed(), QStringLiteral("started"));
    waiter.closeWriteChannel();
    ASSERT_TRUE(waiter.waitForFinished(10000));
    EXPECT_EQ(waiter.exitCode(), 0);

    // One run after the other, never the two at once.
    QStringList events;
    for (const QString& line : syncLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        events << line.section(QLatin1Char(' '), 4, 4);
    EXPECT_EQ(events, QStringList({ "iniciada", "finalizada", "iniciada", "finalizada" }));
}

TEST_F(Sync, TheOskeltIntegrationIsRegisteredOnlyWhenEnabledAndItsChannelStartsItsRun)
{
    TSync::setPlatformFactories(FFactories);
    TOskelt::CreateStru();
    EXPECT_EQ(sync()->getPlatformsStr(), QStringLiteral("Não há plataformas habilitadas"));
    TSync::releaseInstance();

    const ServerInfo server = TestServers::redis();
    TSystemSettings::Override("Redis", "Host", server.host);
    TSystemSettings::Override("Redis", "Port", QString::number(server.port));
    TSystemSettings::Override("Redis", "Password", server.password);
    const QString company = TestServers::uniqueName(QStringLiteral("emp"));
    SecondProcess(FHub.path()).exec("update oskelt set enabled = 1, id_empresa = ?", { company });
    int products = 0;
    TOskeltChain chain;
    chain.Produtos = [&](IIntegration&) { return ++products, 0; };
    TOskelt::setChainDefault(chain);

    TSync* s = sync();
    EXPECT_EQ(s->getPlatformsStr(), QStringLiteral("oskelt"));
    ASSERT_TRUE(WaitRedisSubscribers(server, TOskelt::Channel(company), 1));
    TLibRedis(server.host, server.password, quint16(server.port), QString())
        .Publish(TOskelt::Channel(company), QStringLiteral("sincronizar"));
    EXPECT_TRUE(WaitFor([&] { return FEvents.contains(QStringLiteral("finished")); }));
    EXPECT_EQ(products, 1);
    EXPECT_EQ(FEvents, QStringList({ "started", "before Oskelt", "after Oskelt", "finished" }));
    EXPECT_TRUE(syncLog().contains(QStringLiteral("Oskelt - Sincronização finalizada em")));

    // A failure that leaves the run itself (its run log cannot be written) is kept in the
    // exception log, as a run's own failures are.
    ASSERT_TRUE(QFile::remove(TSync::SyncLogFileName()));
    ASSERT_TRUE(QDir().mkpath(TSync::SyncLogFileName()));
    TLibRedis(server.host, server.password, quint16(server.port), QString())
        .Publish(TOskelt::Channel(company), QStringLiteral("de novo"));
    EXPECT_TRUE(WaitFor([&] { return errorLog().contains(QStringLiteral("Não foi possível abrir o arquivo de log")); }))
        << errorLog().toStdString();
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Exceção do Tarvo na sincronização pedida pelo canal ")
        + TOskelt::Channel(company) + QStringLiteral(" do Redis:\r\n\r\n")));
    EXPECT_EQ(products, 1);
}
