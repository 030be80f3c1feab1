#include "hub/windows/program.h"

#include "core/library/classes/singleton.h"
#include "core/library/database/connection.h"
#include "core/library/so/windows.h"
#include "core/library/so/windows_taskscheduler.h"
#include "core/library/strings/strings.h"
#include "core/library/thread/thread.h"
#include "core/library/visual/application.h"
#include "core/runtime/locale.h"
#include "core/runtime/secrets.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "hub/controller/sync.h"
#include "hub/forms/config.h"
#include "hub/model/utils.h"
#include "hub/windows/main.h"
#include "hub/windows/quit_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cerrno>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A text as a terminal shows it: its secrets masked, its lines ended by line feeds.
QString TerminalText(const QString& AText)
{
    return TSecrets::Mask(AText).replace(sLineBreak, QStringLiteral("\n"));
}

// A box as one text for a terminal; a caption that the text repeats as its first line
// (the help's) is written once.
QString ConsoleText(const QString& ACaption, const QString& AText)
{
    const QString text = TerminalText(AText);
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    return first == ACaption || first == ACaption + QLatin1Char(':') ? text : ACaption + QStringLiteral(": ") + text;
}

// A block in the exception log, also before the orchestrator exists (a start that fails as it
// is built); false when it could not be written.
bool WriteErrorLog(const QString& AText)
{
    try {
        if (TSync::hasInstance())
            TSync::getInstance()->AddErrorLog(AText);
        else
            TSync::AddStartErrorLog(AText);
        return true;
    } catch (...) {
        QTextStream(stderr) << "O log de exceções não pôde ser gravado." << Qt::endl;
        return false;
    }
}

// What a box no one can see would have said: on standard error and in the exception log.
void WriteToLogs(const QString& ACaption, const QString& AText)
{
    QTextStream(stderr) << ConsoleText(ACaption, AText) << Qt::endl;
    WriteErrorLog(ACaption + sLineBreak + sLineBreak + AText);
}

// What a command or a start raised, as the run-time reports an error: in the exception
// log (a command line's exceptions are kept there) and in a box, which without a display
// is standard error. "/sync" shows no box.
void ReportFailure(const QString& AMessage, bool ABox)
{
    const bool logged = WriteErrorLog(AMessage);
    if (ABox && !TTarvoProgram::Unattended()) {
        try {
            Show(AMessage, QGuiApplication::applicationDisplayName(), 16);
            return;
        } catch (...) {
        }
    }
    if (TTarvoProgram::Unattended() || !logged)
        QTextStream(stderr) << TerminalText(AMessage) << Qt::endl;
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
    // An unknown key is only named in the orchestrator's box.
    const bool result = sync->Sync(known ? key : TTarvoProgram::EchoParameter(key));
    if (!known)
        return TTarvoProgram::ExitUsage;
    return result ? TTarvoProgram::ExitOk : TTarvoProgram::ExitFailed;
}

int RunClear(const QString& AFirst, const QString& ASecond)
{
    if (ASecond.isEmpty()) {
        Show(QStringLiteral("O parâmetro \"") + TTarvoProgram::EchoParameter(AFirst)
                + QStringLiteral("\" necessita de um complemento.") + kClearComplements,
            QStringLiteral("Parâmetro incompleto"), 16);
        return TTarvoProgram::ExitUsage;
    }
    if (!SameText(ASecond, QStringLiteral("HASH"))) {
        Show(QStringLiteral("O parâmetro \"") + TTarvoProgram::EchoParameter(AFirst + QLatin1Char(' ') + ASecond)
                + QStringLiteral("\" não foi implementado no sincronizador.") + kClearComplements,
            kInvalidParameter, 16);
        return TTarvoProgram::ExitUsage;
    }
    TModelUtils::DatabaseConnectionConfig()->ExecuteSQL(QStringLiteral("Update dict Set hash = ''"));
    Show(QStringLiteral("A próxima sincronização irá enviar todos os registros novamente."),
        QStringLiteral("Hashs deletados com sucesso!"), 64);
    return TTarvoProgram::ExitOk;
}

int RunCommand(const QString& AFirst, const QString& ASecond)
{
    const auto is = [&AFirst](const char* ACommand) { return SameText(AFirst, QLatin1String(ACommand)); };
    if (is("/HELP") || is("/AJUDA") || is("/?")) {
        Show(TTarvoProgram::HelpText(), QStringLiteral("Parâmetros disponíveis"), 64);
        return TTarvoProgram::ExitOk;
    }
    if (is("/SYNC"))
        return RunSync(ASecond);
    if (is("-CONFIG")) {
        gConfigUnavailable = false;
        TModelUtils::OpenConfig(false);
        return gConfigUnavailable ? TTarvoProgram::ExitFailed : TTarvoProgram::ExitOk;
    }
    if (is("-CLEAR"))
        return RunClear(AFirst, ASecond);
    Show(QStringLiteral("O parâmetro \"") + TTarvoProgram::EchoParameter(AFirst)
            + QStringLiteral("\" não foi implementado no sincronizador.") + kMoreInformation,
        kInvalidParameter, 16);
    return TTarvoProgram::ExitUsage;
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
        // A box that only informs is no failure: it is the command's output.
        if (AMessage.Icon == 64)
            QTextStream(stdout) << ConsoleText(AMessage.Caption, AMessage.Text) << Qt::endl;
        else
            WriteToLogs(AMessage.Caption, AMessage.Text);
        return AMessage.DefaultButton;
    });
}

int TTarvoProgram::RunCommandLine(const QStringList& AParams)
{
    const QString first = AParams.value(0);
    try {
        return RunCommand(first, AParams.value(1));
    } catch (...) {
        ReportFailure(TLibThread::MessageOf(std::current_exception()), !SameText(first, QStringLiteral("/SYNC")));
        return ExitFailed;
    }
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

QString TTarvoProgram::EchoParameter(const QString& AParameter)
{
    // Masked before the cut, so that no piece of a secret stays at the cut.
    const QString parameter = TSecrets::Mask(AParameter);
    QString echo;
    qsizetype i = 0;
    while (i < parameter.size()) {
        const QChar c = parameter.at(i);
        qsizetype length = 1;
        QString piece;
        if (c == QLatin1Char('\r'))
            piece = QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            piece = QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            piece = QStringLiteral("\\t");
        else if (c.isHighSurrogate() && i + 1 < parameter.size() && parameter.at(i + 1).isLowSurrogate())
            piece = parameter.mid(i, length = 2);
        else if (c.unicode() < 0x100 && c.category() == QChar::Other_Control)
            piece = QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Other_Surrogate || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            piece = QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
        else
            piece = c;
        if (echo.size() + piece.size() > EchoLimit)
            break;
        echo += piece;
        i += length;
    }
    if (i < parameter.size())
        echo += QStringLiteral("... (cortado: %1 caracteres)").arg(AParameter.size());
    return echo;
}

void TTarvoProgram::UseRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // Without a desktop session Qt takes this folder itself, with a warning on standard
    // error at every start; the same folder set beforehand keeps Tarvo's output its own.
    const passwd* user = ::getpwuid(::geteuid());
    if (!user)
        return;
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
}

int TTarvoProgram::Main(int argc, char** argv)
{
    EnsureUtf8Locale();
    UseRuntimeFolder();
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
    int code = ExitFailed;
    try {
        bool started = false;
        code = StartOrchestrator(executable, started);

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
    } catch (...) {
        // What no step handled ends the program with the error report, never a crash.
        ReportFailure(TLibThread::MessageOf(std::current_exception()), true);
        code = ExitFailed;
    }

    TLibApplication::SetMainForm(nullptr);
    form.reset();
    ReleaseAll();
    quitSignals.reset();
    TLibApplication::SetExceptionLogger(nullptr);
    return code;
}
