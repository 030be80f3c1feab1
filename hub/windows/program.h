#pragma once

#include <QString>
#include <QStringList>

// Tarvo's program: the order of a start, the command line, the single-instance guard,
// the scheduled task and the window mode. main runs Main; the tests drive its steps.
//
// Exit codes: 0 on every normal end (a second instance, a cancelled configuration form
// at start, a command carried out), 1 for a failed start, a failed "/sync" or any command
// that raised, 2 for a command line that names no command or a bad complement.
class TTarvoProgram
{
public:
    TTarvoProgram() = delete;

    static constexpr int ExitOk = 0;
    static constexpr int ExitFailed = 1;
    static constexpr int ExitUsage = 2;

    // The whole program, from the first line of main to the release order.
    static int Main(int argc, char** argv);

    // The first step of every start: the orchestrator created (hub database, ERP connection,
    // with the configuration form when that fails) and prepared. AStarted tells whether the
    // start goes on; the result is the exit code otherwise: 0 after a cancelled form, 1 for a
    // failure, whose box (the locked hub database's, or the failure's message) is shown.
    static int StartOrchestrator(const QString& AExecutable, bool& AStarted);

    // The command line, once the orchestrator is prepared: the first parameter selects the
    // command (any letter case), the second is its complement; boxes go through
    // TUserMessages. A "/sync" run waits for another process's run of a platform.
    static int RunCommandLine(const QStringList& AParams);

    // The first two parameters of a command line (empty when missing).
    static QStringList Parameters(const QStringList& AArguments);
    // The guard's key: the executable's full path less every "\" and ":" and every ".exe".
    static QString SingleInstanceKey(const QString& AExecutable);
    // QOVA_AMBIENTE or NORVANE_AMBIENTE says "DESENVOLVIMENTO" (any letter case).
    static bool DevelopmentMachine();
    // Creates the scheduled task "Tarvo" (every 15 minutes, highest level, this executable)
    // when it is missing; an existing task is left alone and every failure is ignored.
    static void CheckScheduledTask(const QString& AExecutable);
    // A message that says the hub database is locked by another process.
    static bool IsLockedDatabase(const QString& AMessage);
    // The locked-database box's text.
    static QString LockedDatabaseText(const QString& AExecutable);
    static QString HelpText();
    // A parameter as a box quotes it: control characters (a terminal's escape sequences,
    // line breaks that would forge a log block) written as escapes, and a long one cut
    // after EchoLimit characters with a mark that says so.
    static constexpr qsizetype EchoLimit = 200;
    static QString EchoParameter(const QString& AParameter);
    // Names the runtime folder Qt would otherwise take with a warning (no desktop session).
    static void UseRuntimeFolder();

    // Nobody can answer a box (Qt's offscreen or minimal platform): a box that only informs
    // is written to standard output, any other to the exception log and to standard error,
    // and its default answer taken.
    static bool Unattended();
    static void InstallUnattendedMessages();
};
