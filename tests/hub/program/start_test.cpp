// The first step of every start of Tarvo, in process: the orchestrator created and
// prepared, a cancelled configuration form, a failure.
#include "hub/windows/program.h"

#include "core/runtime/exception.h"
#include "support/user_messages.h"
#include "support/windows/scripted_hub.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// A hub whose ERP connection fails (a Firebird file that is not there) and whose one
// platform is made by the test.
class StartOfTarvo : public ::testing::Test
{
protected:
    StartOfTarvo()
    {
        SqliteDatabase hub(FHub.sandbox().path());
        hub.exec(QStringLiteral("update config set type_database = 1, server = '', database = ?"),
            { FHub.sandbox().filePath(QStringLiteral("nao-existe.fdb")) });
        // Kept so the destructor can put the real factories back; otherwise later tests in the
        // same process would get this counting factory.
        FFactories = TSync::PlatformFactories();
        // The only platform factory counts each preparation in FPrepared and throws FRaise when a
        // test sets it; it returns no integration, so the start's later steps have nothing to
        // synchronise.
        TSync::setPlatformFactories({ [this](TLibConnection*, TLibConnection*, TControlerSync) {
            ++FPrepared;
            if (!FRaise.isEmpty())
                throw Exception(FRaise);
            return std::shared_ptr<IIntegration>();
        } });
    }
    ~StartOfTarvo() override
    {
        // Dropping the instance, the factories and the form hook leaves no state shared with the
        // next test.
        TSync::releaseInstance();
        TSync::setPlatformFactories(FFactories);
        TModelUtils::setOpenConfigProc(nullptr);
    }

    ScriptedHub FHub;
    RecordedMessages FMessages;
    QList<TPlatformFactory> FFactories;
    int FPrepared = 0;
    QString FRaise;
};

} // namespace

TEST_F(StartOfTarvo, ACancelledFormEndsTheStartAtOnceWithZero)
{
    QList<bool> forms;
    // The comma expression records the flag the form was opened with and then returns false, a
    // cancelled form.
    TModelUtils::setOpenConfigProc([&](bool AFailed) { return forms << AFailed, false; });
    bool started = true;
    EXPECT_EQ(TTarvoProgram::StartOrchestrator(QStringLiteral("/opt/tarvo/Tarvo"), started), 0);
    EXPECT_FALSE(started);
    // One form, opened with the failure flag set, since the configured Firebird file is missing.
    EXPECT_EQ(forms, QList<bool> { true });
    // Nothing ran against the settings known to fail.
    EXPECT_EQ(FPrepared, 0);
    EXPECT_TRUE(FMessages.Shown().isEmpty());
}

TEST_F(StartOfTarvo, AConfirmedFormLetsTheStartGoOn)
{
    TModelUtils::setOpenConfigProc([](bool) { return true; });
    bool started = false;
    EXPECT_EQ(TTarvoProgram::StartOrchestrator(QStringLiteral("/opt/tarvo/Tarvo"), started), 0);
    EXPECT_TRUE(started);
    // With the form confirmed, the factory runs exactly once.
    EXPECT_EQ(FPrepared, 1);
}

TEST_F(StartOfTarvo, AFailureEndsTheStartWithItsBoxAndOne)
{
    TModelUtils::setOpenConfigProc([](bool) { return true; });
    const struct
    {
        QString raised;
        QString caption;
        QString text;
    } cases[] = {
        { QStringLiteral("O servidor Redis não respondeu"), QGuiApplication::applicationDisplayName(),
            QStringLiteral("O servidor Redis não respondeu") },
        { QStringLiteral("Falha: Database Is Locked"), QStringLiteral("Tarvo em execução."),
            QStringLiteral("O banco de configurações está bloqueado.\r\n\r\nVerifique se o Tarvo já está sendo "
                           "executado em segundo plano.\r\nNão é permitido abrir 2 instâncias do mesmo Tarvo ao mesmo "
                           "tempo.\r\n\r\n/opt/tarvo/Tarvo") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raised.toStdString());
        // Released each time so StartOrchestrator builds the instance again and the factory runs,
        // and throws, anew.
        TSync::releaseInstance();
        FRaise = c.raised;
        FMessages.Clear();
        bool started = true;
        // The raised text picks the box: a message with "Database Is Locked" gets the
        // running-instance caption, a fixed text and the executable path passed in, while any
        // other message is shown as it is under the application's display name.
        EXPECT_EQ(TTarvoProgram::StartOrchestrator(QStringLiteral("/opt/tarvo/Tarvo"), started), 1);
        EXPECT_FALSE(started);
        ASSERT_EQ(FMessages.Shown().size(), 1);
        EXPECT_EQ(FMessages.Shown()[0].Caption, c.caption);
        EXPECT_EQ(FMessages.Shown()[0].Text, c.text);
        EXPECT_EQ(FMessages.Shown()[0].Icon, 16);
    }
}
