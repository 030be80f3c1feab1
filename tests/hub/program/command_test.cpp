#include "hub/windows/program.h"

#include "core/library/so/windows_taskscheduler.h"
#include "core/runtime/exception.h"
#include "support/user_messages.h"
#include "support/windows/scripted_hub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kMore = QStringLiteral(
    "\r\n\r\nPara mais informações, utilize um dos comandos abaixo: \r\nTarvo /?\r\nTarvo /help\r\nTarvo /ajuda");
const QString kClear = QStringLiteral(
    "\r\n\r\nComplementos disponíveis para -clear:\r\n\r\nhash - Limpa os hashs e força uma sincronização completa."
    "\r\nEx.: -clear hash");

// The command line run in this process over a scripted hub, its boxes recorded.
class CommandLine : public ::testing::Test
{
protected:
    explicit CommandLine(const QList<ScriptedPlatform>& APlatforms = { { QStringLiteral("Oskelt") } })
        : FHub(APlatforms)
    {
        FHub.sync();
    }

    int run(const QStringList& AParams) { return TTarvoProgram::RunCommandLine(AParams); }
    // The one box shown since the last look, as caption | text | icon.
    QString box()
    {
        QStringList shown;
        for (const TUserMessage& message : FMessages.Shown())
            shown << message.Caption + QStringLiteral(" | ") + message.Text + QStringLiteral(" | ")
                    + QString::number(message.Icon);
        FMessages.Clear();
        return shown.join(QStringLiteral("\n"));
    }

    ScriptedHub FHub;
    RecordedMessages FMessages;
};

class CommandLineWithoutPlatforms : public CommandLine
{
protected:
    CommandLineWithoutPlatforms()
        : CommandLine({ { QStringLiteral("Oskelt"), false } })
    {
    }
};

} // namespace

TEST_F(CommandLine, EachCommandShowsItsBoxAndEndsWithItsCode)
{
    const QString help = QStringLiteral(
        "Parâmetros disponíveis | Parâmetros disponíveis:\r\n\r\n/sync -all - Sincroniza todas as plataformas\r\n\r\n"
        "/sync -<Plataforma> - sincroniza a plataforma desejada\r\nEx.: /sync -oskelt\r\n\r\n"
        "-config - Abre a tela de configuração do Tarvo | 64");
    const struct
    {
        QStringList params;
        int code;
        QString box;
    } cases[] = {
        { { "/HELP" }, 0, help },
        { { "/ajuda", "ignorado" }, 0, help },
        { { "/?" }, 0, help },
        { { "/sync" }, 2,
            "Plataforma não informada | A plataforma a ser sincronizada não foi informada nos parâmetros!\r\n\r\n"
            "Plataformas habilitadas:\r\noskelt"
                + kMore + " | 16" },
        { { "/sync", "oskelt" }, 2,
            "Parâmetro inválido | Parâmetro de plataforma informado incorretamente." + kMore + " | 16" },
        { { "-clear" }, 2,
            "Parâmetro incompleto | O parâmetro \"-clear\" necessita de um complemento." + kClear + " | 16" },
        { { "-Clear", "tudo" }, 2,
            "Parâmetro inválido | O parâmetro \"-Clear tudo\" não foi implementado no sincronizador." + kClear
                + " | 16" },
        { { "-foo", "bar" }, 2,
            "Parâmetro inválido | O parâmetro \"-foo\" não foi implementado no sincronizador." + kMore + " | 16" },
        { { "/sync", "-" }, 2,
            "Plataforma não implementada ou desabilitada no Tarvo | A plataforma \"\" não foi implementada ou está "
            "desabilitada no sincronizador.\r\n\r\nPlataformas habilitadas:\r\noskelt | 16" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.join(' ').toStdString());
        EXPECT_EQ(run(c.params), c.code);
        EXPECT_EQ(box(), c.box);
    }
    // None of them ran a platform.
    EXPECT_EQ(FHub.platform().Runs, 0);
}

TEST_F(CommandLine, AFailureInAnyBranchEndsWithOneInTheExceptionLog)
{
    // What fails: the box a branch shows, the configuration form, the hub database's update.
    const auto failingBoxes = [] {
        TUserMessages::setShowProc([](const TUserMessage& AMessage) -> int {
            throw Exception(QStringLiteral("Caixa recusada: ") + AMessage.Caption);
        });
    };
    const struct
    {
        QStringList params;
        std::function<void()> breakIt;
        QString logged;
    } cases[] = {
        { { "/?" }, failingBoxes, "Caixa recusada: Parâmetros disponíveis" },
        { { "/sync" }, failingBoxes, "Caixa recusada: Plataforma não informada" },
        { { "-clear" }, failingBoxes, "Caixa recusada: Parâmetro incompleto" },
        { { "-foo" }, failingBoxes, "Caixa recusada: Parâmetro inválido" },
        { { "-config" },
            [] {
                TModelUtils::setOpenConfigProc(
                    [](bool) -> bool { throw Exception(QStringLiteral("Formulário não pôde ser montado")); });
            },
            "Formulário não pôde ser montado" },
        { { "-clear", "hash" },
            [this] {
                SqliteDatabase hub(FHub.sandbox().path());
                hub.exec(QStringLiteral("create trigger recusa before update on dict begin "
                                        "select raise(abort, 'dict recusou a alteração'); end"));
                hub.exec(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash) values "
                                        "(1, 'produtos', 'P1', '100', 'abc')"));
            },
            "dict recusou a alteração" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.join(' ').toStdString());
        QStringList shown;
        TUserMessages::setShowProc([&shown](const TUserMessage& AMessage) { return shown << AMessage.Caption, 1; });
        c.breakIt();
        EXPECT_EQ(run(c.params), 1);
        EXPECT_TRUE(FHub.errorLog().contains(c.logged)) << FHub.errorLog().toStdString();
        // No box said that it went well (without a display the report is no box either).
        EXPECT_EQ(shown, QStringList());
        TModelUtils::setOpenConfigProc(nullptr);
    }
    // The update that failed changed nothing.
    SqliteDatabase hub(FHub.sandbox().path());
    EXPECT_EQ(hub.rows(QStringLiteral("select hash from dict")), QStringList { "abc" });
}

TEST(TarvoProgram, AParameterIsEchoedWithItsControlCharactersEscapedAndCut)
{
    const QString longest = QString(TTarvoProgram::EchoLimit, QLatin1Char('a'));
    const struct
    {
        QString given;
        QString echo;
    } cases[] = {
        { "-foo", "-foo" },
        { "C:\\Tarvo\\ação", "C:\\Tarvo\\ação" },
        { "-x\x1b[31mvermelho\x1b[0m", "-x\\x1B[31mvermelho\\x1B[0m" },
        { "-x\r\n***\r\nPlataforma: falsa\t", "-x\\r\\n***\\r\\nPlataforma: falsa\\t" },
        { QStringLiteral("-x") + QChar(0) + QChar(0x7F) + QChar(0x85) + QChar(0x202E) + QChar(0x2028),
            "-x\\x00\\x7F\\x85\\u202E\\u2028" },
        { QStringLiteral("-x😀"), QStringLiteral("-x😀") },
        { QString(QChar(0xD800)) + "x", "\\uD800x" },
        { longest, longest },
        { longest + "b", longest + "... (cortado: 201 caracteres)" },
        // An escape or a character of two halves is never cut in the middle.
        { QString(TTarvoProgram::EchoLimit - 1, QLatin1Char('a')) + "\r",
            QString(TTarvoProgram::EchoLimit - 1, QLatin1Char('a')) + "... (cortado: 200 caracteres)" },
        { QString(TTarvoProgram::EchoLimit - 1, QLatin1Char('a')) + QStringLiteral("😀"),
            QString(TTarvoProgram::EchoLimit - 1, QLatin1Char('a')) + "... (cortado: 201 caracteres)" },
        { QString(120000, QLatin1Char('z')),
            QString(TTarvoProgram::EchoLimit, QLatin1Char('z')) + "... (cortado: 120000 caracteres)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.left(40).toStdString());
        EXPECT_EQ(TTarvoProgram::EchoParameter(c.given), c.echo);
    }
}

TEST_F(CommandLine, BoxesQuoteParametersEscaped)
{
    const QString hostile = QStringLiteral("-foo\x1b]0;x\x07\r\n") + QString(5000, QLatin1Char('y'));
    const QString echo = QStringLiteral("-foo\\x1B]0;x\\x07\\r\\n")
        + QString(TTarvoProgram::EchoLimit - 20, QLatin1Char('y')) + QStringLiteral("... (cortado: 5012 caracteres)");
    EXPECT_EQ(run({ hostile }), 2);
    EXPECT_EQ(box(),
        "Parâmetro inválido | O parâmetro \"" + echo + "\" não foi implementado no sincronizador." + kMore + " | 16");
    EXPECT_EQ(run({ hostile, "hash" }), 2);
    EXPECT_TRUE(box().contains("Parâmetro inválido | O parâmetro \"" + echo));
    EXPECT_EQ(run({ "-clear", "\x1b[2J" }), 2);
    EXPECT_TRUE(box().contains(QStringLiteral("O parâmetro \"-clear \\x1B[2J\" não foi implementado")));
    // The orchestrator names an unknown platform as the command line was echoed.
    EXPECT_EQ(run({ "/sync", "-os\x1bkelt" }), 2);
    const QString shown = box();
    EXPECT_TRUE(shown.contains(QStringLiteral("A plataforma \"Os\\x1bkelt\" não foi implementada")))
        << shown.toStdString();
    EXPECT_EQ(FHub.platform().Runs, 0);
}

TEST_F(CommandLine, SyncRunsTheNamedPlatformWaitingForAnotherProcess)
{
    QList<qint64> waits;
    FHub.platform().OnSync = [&](TFakePlatform&) { waits << FHub.sync()->LockWaitMs(); };
    EXPECT_EQ(run({ "/Sync", "-ALL" }), 0);
    EXPECT_EQ(run({ "/sync", "-Oskelt" }), 0);
    EXPECT_EQ(FHub.platform().Runs, 2);
    EXPECT_EQ(waits, (QList<qint64> { TSync::CommandLineLockWaitMs, TSync::CommandLineLockWaitMs }));
    EXPECT_EQ(box(), QString());

    // A run with errors fails; its errors are in the exception log, never in a box.
    FHub.platform().OnSync = [](TFakePlatform& p) { p.AddError(QStringLiteral("Produto P1 recusado")); };
    EXPECT_EQ(run({ "/sync", "-all" }), 1);
    EXPECT_EQ(box(), QString());
    EXPECT_TRUE(FHub.errorLog().contains(QStringLiteral("Produto P1 recusado")));

    // What the branch raises goes to the exception log alone.
    FHub.sync()->OnSyncStarted = [] { throw Exception(QStringLiteral("Falha ao iniciar a sincronização")); };
    EXPECT_EQ(run({ "/sync", "-all" }), 1);
    EXPECT_EQ(box(), QString());
    EXPECT_TRUE(FHub.errorLog().contains(QStringLiteral("Falha ao iniciar a sincronização")));
    FHub.sync()->OnSyncStarted = nullptr;
}

TEST_F(CommandLineWithoutPlatforms, SyncOfAllWithNothingEnabledFails)
{
    EXPECT_EQ(run({ "/sync" }), 2);
    EXPECT_TRUE(box().contains(QStringLiteral("Plataformas habilitadas:\r\nNão há plataformas habilitadas")));
    EXPECT_EQ(run({ "/sync", "-all" }), 1);
}

TEST_F(CommandLine, ClearHashEmptiesEveryHashAndKeepsTheRows)
{
    SqliteDatabase hub(FHub.sandbox().path());
    hub.exec(QStringLiteral("insert into dict (platform, entity, id_erp, id_platform, hash) values "
                            "(1, 'produtos', 'P1', '100', 'abc'), (1, 'formas_pagto', 'F1', '200', 'def')"));
    EXPECT_EQ(run({ "-CLEAR", "HaSh" }), 0);
    EXPECT_EQ(box(),
        QStringLiteral("Hashs deletados com sucesso! | A próxima sincronização irá enviar todos os registros "
                       "novamente. | 64"));
    EXPECT_EQ(hub.rows(QStringLiteral("select entity, id_erp, id_platform, hash from dict order by id_erp")),
        (QStringList { "formas_pagto|F1|200|", "produtos|P1|100|" }));
}

TEST_F(CommandLine, ConfigOpensTheFormOfTheSettingsStore)
{
    QList<bool> opened;
    TModelUtils::setOpenConfigProc([&](bool AFailed) { return opened << AFailed, true; });
    EXPECT_EQ(run({ "-Config" }), 0);
    EXPECT_EQ(opened, QList<bool> { false });
    TModelUtils::setOpenConfigProc(nullptr);
}

TEST(TarvoProgram, StartHelpers)
{
    EXPECT_EQ(TTarvoProgram::Parameters({ "/sync", "-all", "ignorado" }), (QStringList { "/sync", "-all" }));
    EXPECT_EQ(TTarvoProgram::Parameters({}), (QStringList { "", "" }));

    EXPECT_EQ(TTarvoProgram::SingleInstanceKey(QStringLiteral("C:\\Apps\\Tarvo.exe")), QStringLiteral("CAppsTarvo"));
    EXPECT_EQ(
        TTarvoProgram::SingleInstanceKey(QStringLiteral("/opt/a.exe/Tarvo.EXE")), QStringLiteral("/opt/a/Tarvo.EXE"));
    EXPECT_EQ(TTarvoProgram::SingleInstanceKey(QStringLiteral("/opt/tarvo/Tarvo")), QStringLiteral("/opt/tarvo/Tarvo"));

    EXPECT_TRUE(TTarvoProgram::IsLockedDatabase(QStringLiteral("Erro: Database Is LOCKED (5)")));
    EXPECT_FALSE(TTarvoProgram::IsLockedDatabase(QStringLiteral("unable to open database file")));
    EXPECT_TRUE(TTarvoProgram::LockedDatabaseText(QStringLiteral("/opt/tarvo/Tarvo"))
                    .endsWith(QStringLiteral("ao mesmo tempo.\r\n\r\n/opt/tarvo/Tarvo")));

    const struct
    {
        const char* qova;
        const char* norvane;
        bool development;
    } cases[] = {
        { nullptr, nullptr, false },
        { "desenvolvimento", nullptr, true },
        { nullptr, "Desenvolvimento", true },
        { "PRODUCAO", "producao", false },
        { "DESENVOLVIMENTO ", nullptr, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.qova ? c.qova : "-") + "/" + (c.norvane ? c.norvane : "-"));
        c.qova ? qputenv("QOVA_AMBIENTE", c.qova) : qunsetenv("QOVA_AMBIENTE");
        c.norvane ? qputenv("NORVANE_AMBIENTE", c.norvane) : qunsetenv("NORVANE_AMBIENTE");
        EXPECT_EQ(TTarvoProgram::DevelopmentMachine(), c.development);
    }
    qunsetenv("QOVA_AMBIENTE");
    qunsetenv("NORVANE_AMBIENTE");
}

TEST(TarvoProgram, TheScheduledTaskIsCreatedOnceAndFailuresAreSilent)
{
    QTemporaryDir folder;
    qputenv("TARVO_SCHTASKS_STORE", folder.filePath(QStringLiteral("store")).toUtf8());
    qputenv("TARVO_SCHTASKS_SYSTEMD_DIR", folder.filePath(QStringLiteral("units")).toUtf8());
    qunsetenv("TARVO_SCHTASKS_CRONTAB");
    TLibSOWindowsTaskScheduler::SetProgram(QStringLiteral(TARVO_BINARY_DIR "/schtasks"));
    const auto store = [&] {
        QFile file(folder.filePath(QStringLiteral("store/tasks.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The scheduler checks that the program exists: this test's own stands in for Tarvo.
    const QString program = QCoreApplication::applicationFilePath();
    TTarvoProgram::CheckScheduledTask(program);
    const TJSON tasks = TJSON::parse(store().toStdString(), nullptr, false);
    const TJSON* task = nullptr;
    const auto find = [&](const TJSON& AValue, auto&& ASelf) -> void {
        if (AValue.is_object() && AValue.contains("program"))
            task = &AValue;
        else if (AValue.is_structured())
            for (const TJSON& item : AValue)
                ASelf(item, ASelf);
    };
    find(tasks, find);
    ASSERT_NE(task, nullptr) << tasks.dump();
    EXPECT_EQ(LibJson::scalarText((*task)["program"]), program);
    EXPECT_EQ(LibJson::scalarText((*task)["schedule"]), QStringLiteral("MINUTE"));
    EXPECT_EQ((*task)["modifier"].get<int>(), 15);
    EXPECT_TRUE((*task)["highest"].get<bool>());
    EXPECT_TRUE((*task)["arguments"].empty());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("units"))));

    // An existing task is never changed.
    const QByteArray before = store();
    TTarvoProgram::CheckScheduledTask(QStringLiteral(TARVO_EXECUTABLE));
    EXPECT_EQ(store(), before);

    // A scheduler that cannot run is not reported.
    TLibSOWindowsTaskScheduler::SetProgram(folder.filePath(QStringLiteral("nada/schtasks")));
    EXPECT_NO_THROW(TTarvoProgram::CheckScheduledTask(QStringLiteral("/opt/tarvo/Tarvo")));

    TLibSOWindowsTaskScheduler::SetProgram(QString());
    qunsetenv("TARVO_SCHTASKS_STORE");
    qunsetenv("TARVO_SCHTASKS_SYSTEMD_DIR");
}
