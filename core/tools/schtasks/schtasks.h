#pragma once

#include <QDate>
#include <QDateTime>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

// The project's own "schtasks" command: the part of the Windows scheduler command
// line that the task-scheduler builders send (/Create, /Query, /Run, /End, /Change,
// /Delete, /?), over a task store of its own. So that a created task really runs,
// it also writes a systemd user timer and service for it, or a crontab line where
// the user has no systemd manager.
//
// Where things are (the variables let tests use temporary folders and keep the
// user's own timers and crontab out of reach):
//   TARVO_SCHTASKS_STORE       folder of the task store ("tasks.json", with its lock
//                              "tasks.lock" and the journal "tasks.journal" of a
//                              verb under way); default <user config folder>/tarvo-schtasks
//   TARVO_SCHTASKS_SYSTEMD_DIR folder the timer and service units are written to;
//                              when set, systemd is the back-end and systemctl is
//                              never called (no daemon-reload, start or stop)
//   TARVO_SCHTASKS_CRONTAB     a file that stands for the user's crontab; when set
//                              (and no systemd folder is), cron is the back-end and
//                              the crontab program is never called
//   TARVO_SCHTASKS_BACKEND     "systemd" or "cron": that back-end, with the real
//                              systemctl or crontab, when neither is redirected
// Without them the back-end is the user's systemd manager when it runs, else cron
// when the crontab program exists; with neither a task cannot be created.
//
// Answers start with "ÊXITO:", "INFORMAÇÕES:" or "ERRO:"; the exit code is 0, or 1
// after an error. The answers of /Query never hold a comma or a double quote outside
// the CSV rows, so a caller reading CSV sees an error as no task at all.
namespace Schtasks {

// One scheduled task as the store keeps it.
struct TTask
{
    QString Name; // with its leading "\" ("\Tarvo")
    QString Command; // the /TR text as given
    QString Program; // the program the command starts
    QStringList Arguments;
    QString WorkFolder; // the program's folder
    QString Schedule; // MINUTE, HOURLY, DAILY, WEEKLY, MONTHLY, ONCE, ONSTART, ONLOGON
    int Modifier = 1;
    QStringList Days; // WEEKLY: MON..SUN; MONTHLY: 1..31; empty: the default
    QStringList Months; // JAN..DEC; empty: every month
    QDate StartDate;
    QTime StartTime;
    QDate EndDate;
    // /ET, /RI, /DU, /K and /Z are refused; these keep what an older store holds.
    QTime EndTime;
    int Interval = 0; // /RI, minutes
    int Duration = 0; // /DU, minutes
    bool KillAtEnd = false; // /K
    bool DeleteAtEnd = false; // /Z
    int DelaySeconds = 0; // /DELAY
    bool Highest = false; // /RL HIGHEST: kept and shown; a user's task has no higher level here
    bool Enabled = true;
    QString Author;
    QString Backend; // "systemd" or "cron"
    QStringList Environment; // display variables of the session that created the task
    QDateTime Created;
    QDateTime LastRun;
    int LastResult = 267011; // the scheduler's "has not yet run"
    qint64 Pid = 0; // a run started by /Run, with its start in clock ticks
    qint64 PidStart = 0;
};

class TSchtasks
{
public:
    // Runs one command line (without the program name); the answer goes to AOutput.
    static int Run(const QStringList& AArguments, QString& AOutput);

    static QString StoreFolder();
    static QString SystemdFolder();
    static QString CrontabFile();

    // The unit name of a task: "tarvo-task-" and its name, "\" as "-" and every
    // other character but letters, digits and "." as "_" and four hex digits. Past 200
    // characters, its first ones and "_h" with 16 hex digits of a hash of the name.
    static QString UnitName(const QString& ATaskName);
    // The next start of the program after ANow, as the back-end runs it; invalid when
    // there is none (disabled, past its end, started by an event).
    static QDateTime NextRun(const TTask& ATask, const QDateTime& ANow);
};

// ---- shared by the command and its back-ends --------------------------------------

// An error that ends the command with its message ("ERRO: ..." and exit code 1).
struct TError
{
    QString Message;
};

[[noreturn]] void Fail(const QString& AMessage);

// Writes a whole file in one step (a temporary file renamed over it).
void WriteFile(const QString& AFile, const QByteArray& AContent, QFileDevice::Permissions APermissions);
void EnsureFolder(const QString& AFolder, QFileDevice::Permissions APermissions);

// Runs a helper program with its arguments (no shell); true when it ended with 0.
// With AError, standard error is kept apart from AOutput (and says why a program
// could not start); without it the two are read together.
bool RunProgram(const QString& AProgram, const QStringList& AArguments, QString* AOutput = nullptr,
    const QByteArray& AInput = QByteArray(), QString* AError = nullptr);
// The same, with the output as the program wrote it.
bool RunProgramBytes(const QString& AProgram, const QStringList& AArguments, QByteArray* AOutput,
    const QByteArray& AInput = QByteArray(), QString* AError = nullptr);

bool SystemdRedirected();
bool CrontabRedirected();

QTime StartTimeOf(const TTask& ATask);
QDate StartDateOf(const TTask& ATask);
// The period of a MINUTE or HOURLY schedule, in minutes.
int PeriodMinutes(const TTask& ATask);
// WEEKLY: MON..SUN; MONTHLY: the days of the month.
QStringList WeekDays(const TTask& ATask);
QStringList MonthDays(const TTask& ATask);
// 1..12 for JAN..DEC.
int MonthNumber(const QString& AWord);

// The checks a run makes before it starts the program, as sh commands (each ends the
// run when it fails): a first start still ahead when the task was written, and the
// last day. Empty when the timer or the cron line alone keeps the schedule.
QStringList RunChecks(const TTask& ATask);

} // namespace Schtasks
