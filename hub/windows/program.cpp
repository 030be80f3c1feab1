#include "hub/windows/program.h"

#include "core/library/classes/singleton.h"
#include "core/library/database/connection.h"
#include "core/library/so/windows.h"
#include "core/library/so/windows_taskscheduler.h"
#include "core/library/strings/strings.h"
#include "core/library/thread/thread.h"
#include "core/library/visual/application.h"
#include "core/runtime/locale.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "hub/controller/sync.h"
#include "hub/forms/config.h"
#include "hub/model/utils.h"
#include "hub/windows/main.h"
#include "hub/windows/quit_signals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>

namespace {

const QString kMoreInformation = QStringLiteral(
    "\r\n\r\nPara mais informações, utilize um dos comandos abaixo: \r\nTarvo /?\r\nTarvo /help\r\nTarvo /ajuda");
const QString kClearComplements = QStringLiteral(
    "\r\n\r\nComplementos disponíveis para -clear:\r\n\r\nhash - Limpa os hashs e força uma sincronização completa."
    "\r\nEx.: -clear hash");
const QString kInvalidParameter = QStringLiteral("Parâmetro inválido");
const QString kTaskName = QStringLiteral("Tarvo");
constexpr qint16 kTaskEveryMinutes = 15;

// Set when the configuration form was asked for where no one could answer it.
bool gConfigUnavailable = false;

int Show(const QString& AText, const QString& ACaption, int AIcon)
{
    return TUserMessages::Show(AText, ACaption, 0, AIcon);
}

// What a box no one can see would have said: on standard error, and in the exception
// log once the orchestrator exists to write it.
void WriteToLogs(const QString& ACaption, const QString& AText)
{
    QTextStream err(stderr);
    err << ACaption << ": " << QString(AText).replace(sLineBreak, QStringLiteral("\n")) << Qt::endl;
    if (!TSync::hasInstance())
        return;
    try {
        TSync::getInstance()->AddErrorLog(ACaption + sLineBreak + sLineBreak + AText);
    } catch (...) {
        err << "O log de exceções não pôde ser gravado." << Qt::endl;
    }
}

// The configuration form where no one can answer it: what happened goes to the logs and
// the form counts as not confirmed.
bool ConfigUnavailable(bool AFailed)
{
    gConfigUnavailable = true;
    QString text = QStringLiteral("A tela de configuração do Tarvo não pode ser aberta sem uma sessão gráfica.");
    if (AFailed) {
        // The settings store asks while it builds the ERP connection object, which it has
        // kept already: its failure says why.
        text = QStringLiteral("Não foi possível conectar ao banco de dados do ERP:") + sLineBreak
            + TModelUtils::DatabaseConnection()->ErrorConnection() + sLineBreak + sLineBreak + text;
    }
    Show(text + sLineBreak + QStringLiteral("Execute \"Tarvo -config\" em uma sessão gráfica para configurar o Tarvo."),
        QStringLiteral("Configuração do Tarvo"), 16);
    return false;
}

void ReleaseAll()
{
    // The orchestrator first (it gives back its connections), then the settings store's
    // connection objects, then every pooled connection: all while the application exists.
    TSingleton::ReleaseAll();
    TModelUtils::Finalize();
    TLibDatabaseConnection::Shutdown();
}

int RunSync(const QString& APlatform)
{
    TSync* sync = TSync::getInstance();
    if (APlatform.isEmpty()) {
        Show(QStringLiteral("A plataforma a ser sincronizada não foi informada nos parâmetros!\r\n\r\n"
                            "Plataformas habilitadas:\r\n")
                + sync->getPlatformsStr() + kMoreInformation,
            QStringLiteral("Plataforma não informada"), 16);
        return TTarvoProgram::ExitUsage;
    }
    if (!APlatform.startsWith(QLatin1Char('-'))) {
        Show(QStringLiteral("Parâmetro de plataforma informado incorretamente.") + kMoreInformation, kInvalidParameter,
            16);
        return TTarvoProgram::ExitUsage;
    }
    const QString key = APlatform.mid(1);
    const QString lowered = TLibStr::LetrasAcentuadasParaMinusculas(key);
    const bool known = lowered == QLatin1String("all") || sync->isAvailablePlatform(lowered);
    // Another Tarvo process running the same platform is waited for, within a bound.
    sync->setLockWaitMs(TSync::CommandLineLockWaitMs);
    const bool result = sync->Sync(key);
    if (!known)
        return TTarvoProgram::ExitUsage;
    return result ? TTarvoProgram::ExitOk : TTarvoProgram::ExitFailed;
}

int RunClear(const QString& AFirst, const QString& ASecond)
{
    if (ASecond.isEmpty()) {
        Show(QStringLiteral("O parâmetro \"") + AFirst + QStringLiteral("\" necessita de um complemento.")
                + kClearComplements,
            QStringLiteral("Parâmetro incompleto"), 16);
        return TTarvoProgram::ExitUsage;
    }
    if (!SameText(ASecond, QStringLiteral("HASH"))) {
        Show(QStringLiteral("O parâmetro \"") + AFirst + QLatin1Char(' ') + ASecond
                + QStringLiteral("\" não foi implementado no sincronizador.") + kClearComplements,
            kInvalidParameter, 16);
        return TTarvoProgram::ExitUsage;
    }
    TModelUtils::DatabaseConnectionConfig()->ExecuteSQL(QStringLiteral("Update dict Set hash = ''"));
    Show(QStringLiteral("A próxima sincronização irá enviar todos os registros novamente."),
        QStringLiteral("Hashs deletados com sucesso!"), 64);
    return TTarvoProgram::ExitOk;
}

} // namespace

QStringList TTarvoProgram::Parameters(const QStringList& AArguments)
{
    return { AArguments.value(0), AArguments.value(1) };
}

QString TTarvoProgram::SingleInstanceKey(const QString& AExecutable)
{
    QString key = AExecutable;
    key.remove(QLatin1Char('\\'));
    key.remove(QLatin1Char(':'));
    key.remove(QStringLiteral(".exe"), Qt::CaseSensitive);
    return key;
}

bool TTarvoProgram::DevelopmentMachine()
{
    for (const char* name : { "QOVA_AMBIENTE", "NORVANE_AMBIENTE" }) {
        if (TLibStr::LetrasAcentuadasParaMaiusculas(qEnvironmentVariable(name)) == QLatin1String("DESENVOLVIMENTO"))
            return true;
    }
    return false;
}

void TTarvoProgram::CheckScheduledTask(const QString& AExecutable)
{
    try {
        if (TLibSOWindowsTaskScheduler::TaskExists(kTaskName))
            return;
        std::shared_ptr<ITaskCreate> task = TLibSOWindowsTaskScheduler::CreateTask();
        task->Scheduling(LibSOWindowsTaskSchedulerEnum::csMINUTE, kTaskEveryMinutes);
        task->Executable(AExecutable);
        task->Level(LibSOWindowsTaskSchedulerEnum::tclHisghest);
        task->TaskName(kTaskName);
        task->Execute(true);
    } catch (...) {
        // The task only keeps the hub running: its absence is never reported.
    }
}

bool TTarvoProgram::IsLockedDatabase(const QString& AMessage)
{
    return LowerCase(AMessage).contains(QLatin1String("database is locked"));
}

QString TTarvoProgram::LockedDatabaseText(const QString& AExecutable)
{
    return QStringLiteral(
               "O banco de configurações está bloqueado.\r\n\r\nVerifique se o Tarvo já está sendo executado "
               "em segundo plano.\r\nNão é permitido abrir 2 instâncias do mesmo Tarvo ao mesmo tempo.\r\n\r\n")
        + AExecutable;
}

QString TTarvoProgram::HelpText()
{
    return QStringLiteral("Parâmetros disponíveis:\r\n\r\n/sync -all - Sincroniza todas as plataformas\r\n\r\n"
                          "/sync -<Plataforma> - sincroniza a plataforma desejada\r\nEx.: /sync -oskelt\r\n\r\n"
                          "-config - Abre a tela de configuração do Tarvo");
}

bool TTarvoProgram::Unattended()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void TTarvoProgram::InstallUnattendedMessages()
{
    TUserMessages::setShowProc([](const TUserMessage& AMessage) {
        WriteToLogs(AMessage.Caption, AMessage.Text);
        return AMessage.DefaultButton;
    });
}

int TTarvoProgram::RunCommandLine(const QStringList& AParams)
{
    const QString first = AParams.value(0);
    const QString second = AParams.value(1);
    const auto is = [&first](const char* ACommand) { return SameText(first, QLatin1String(ACommand)); };

    if (is("/HELP") || is("/AJUDA") || is("/?")) {
        Show(HelpText(), QStringLiteral("Parâmetros disponíveis"), 64);
        return ExitOk;
    }
    if (is("/SYNC")) {
        try {
            return RunSync(second);
        } catch (...) {
            const QString message = TLibThread::MessageOf(std::current_exception());
            try {
                TSync::getInstance()->AddErrorLog(message);
            } catch (...) {
                QTextStream(stderr) << message << Qt::endl;
            }
            return ExitFailed;
        }
    }
    if (is("-CONFIG")) {
        gConfigUnavailable = false;
        TModelUtils::OpenConfig(false);
        return gConfigUnavailable ? ExitFailed : ExitOk;
    }
    if (is("-CLEAR"))
        return RunClear(first, second);
    Show(QStringLiteral("O parâmetro \"") + first + QStringLiteral("\" não foi implementado no sincronizador.")
            + kMoreInformation,
        kInvalidParameter, 16);
    return ExitUsage;
}

int TTarvoProgram::StartOrchestrator(const QString& AExecutable, bool& AStarted)
{
    AStarted = false;
    gConfigUnavailable = false;
    try {
        TSync* sync = TSync::getInstance();
        // The form was cancelled: the program ends here, before anything runs against
        // settings known to fail.
        if (TModelUtils::ConfigCancelled())
            return gConfigUnavailable ? ExitFailed : ExitOk;
        sync->Prepare();
        AStarted = true;
        return ExitOk;
    } catch (...) {
        const QString message = TLibThread::MessageOf(std::current_exception());
        if (IsLockedDatabase(message))
            Show(LockedDatabaseText(AExecutable), QStringLiteral("Tarvo em execução."), 16);
        else
            Show(message, QGuiApplication::applicationDisplayName(), 16);
        return ExitFailed;
    }
}

int TTarvoProgram::Main(int argc, char** argv)
{
    EnsureUtf8Locale();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QStringList params = Parameters(arguments);
    const QString first = params[0];
    const bool commandLine = !first.isEmpty();
    // Without a display the desktop platform cannot start: such a run has no one in front
    // of it and runs on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TLibApplication app(argc, argv);
    // The window hides into the tray: closing a box while it is hidden must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString executable = QCoreApplication::applicationFilePath();
    const bool unattended = Unattended();
    if (unattended) {
        InstallUnattendedMessages();
        TModelUtils::setOpenConfigProc(ConfigUnavailable);
    } else {
        TfrmConfig::Register();
    }
    if (unattended || commandLine)
        TLibApplication::SetExceptionLogger(
            [](const QString& AClassName, const QString& AMessage) { WriteToLogs(AClassName, AMessage); });

    std::unique_ptr<TQuitSignals> quitSignals;
    std::unique_ptr<TfrmMain> form;
    bool started = false;
    int code = StartOrchestrator(executable, started);

    const bool guarded = first.isEmpty() || SameText(first, QStringLiteral("-config"));
    if (started && guarded && !TLibSOWindows::FirstInstance(SingleInstanceKey(executable)))
        started = false;
    if (started) {
        // After the ERP connection is open: the Firebird client installs its own handlers
        // for these signals at its first attach.
        if (guarded)
            quitSignals = std::make_unique<TQuitSignals>();
        if (commandLine) {
            code = RunCommandLine(params);
        } else {
            if (!DevelopmentMachine())
                CheckScheduledTask(executable);
            QGuiApplication::setApplicationDisplayName(QStringLiteral("Norvane Tarvo"));
            form = std::make_unique<TfrmMain>();
            form->setUnattended(unattended);
            TLibApplication::SetMainForm(form.get());
            app.exec();
        }
    }

    TLibApplication::SetMainForm(nullptr);
    form.reset();
    ReleaseAll();
    quitSignals.reset();
    TLibApplication::SetExceptionLogger(nullptr);
    return code;
}
