/*
 * Implements the scheduler command: Run parses the words into switches, hands them to one verb and
 * turns a raised TError into an error line and exit code 1. The tasks live in a JSON store under a
 * flock; each verb that needs them builds a TStore, which takes the lock, loads the tasks and
 * first replays any journal an interrupted command left. Verbs that change what a back-end holds
 * edit TStore::Tasks and call Commit, which writes a journal of the touched entries, brings each
 * one's units or crontab line in step through Sync, saves the store and drops the journal, undoing
 * the entries if anything fails. /Run and /End never call Commit: they start or stop the run and
 * call Save. The schedule helpers outside the anonymous namespace (NextRun, RunChecks, StartDateOf
 * and the rest) have external linkage, and the shell tests of RunChecks count days and months the
 * same way RunsOn and InMonth do.
 */
#include "core/tools/schtasks/schtasks.h"

#include "core/tools/schtasks/cron_backend.h"
#include "core/tools/schtasks/systemd_backend.h"

#include "core/runtime/datetime.h"
#include "core/runtime/json.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/runtime/whole_file.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Schtasks {

namespace {

// Every unit name UnitName builds starts with this prefix, and TEntry compares entries by those
// names, so two task names that escape alike share one unit.
const QString kUnitPrefix = QStringLiteral("tarvo-task-");
// A task name's length, in characters; and the longest unit name (without its ".timer"
// or ".service") that the escaped name keeps whole, as it always has.
const qsizetype kMaxNameLength = 200;
// The limit for the escaped name in UnitName: a longer one keeps its readable start and ends in
// "_h" plus 16 hex digits, an 18-character tail reserved within it.
const qsizetype kMaxUnitName = 200;
// Shown by /Query for a value that does not apply or is unknown, such as an invalid date, no last
// run, or the start of an event task.
const QString kNotAvailable = QStringLiteral("N/D");
// Raised by every verb whose /TN names no stored task, through IndexOfNamed, and directly by
// /Delete.
const QString kMissingTask = QStringLiteral("O sistema não pode encontrar o arquivo especificado.");
// Monday first, matching QDate's dayOfWeek (Monday is 1), so index dayOfWeek() - 1 turns a date
// into its word, and WeekDays, RunsOn and the /D check share one spelling.
const QStringList kDayWords = { QStringLiteral("MON"), QStringLiteral("TUE"), QStringLiteral("WED"),
    QStringLiteral("THU"), QStringLiteral("FRI"), QStringLiteral("SAT"), QStringLiteral("SUN") };
// Index month() - 1 gives a date's word; MonthNumber goes back from a word to 1..12, giving 0 for
// a word not in the list.
const QStringList kMonthWords = { QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
    QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"), QStringLiteral("JUL"), QStringLiteral("AUG"),
    QStringLiteral("SEP"), QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC") };
// The /SC words Create accepts; ONIDLE and ONEVENT pass this lookup only to be refused with their
// own messages.
const QStringList kSchedules = { QStringLiteral("MINUTE"), QStringLiteral("HOURLY"), QStringLiteral("DAILY"),
    QStringLiteral("WEEKLY"), QStringLiteral("MONTHLY"), QStringLiteral("ONCE"), QStringLiteral("ONSTART"),
    QStringLiteral("ONLOGON"), QStringLiteral("ONIDLE"), QStringLiteral("ONEVENT") };
// The display variables a task started outside the session needs to open its window.
const QStringList kSessionVariables
    = { QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY") };

// TClock's current time with its milliseconds cut, so Created, LastRun and the now of NextRun are
// whole seconds and a moment at 10:00:00.7 compares as 10:00:00.
QDateTime Now()
{
    QDateTime now = TClock::instance().now();
    return now.addMSecs(-now.time().msec());
}

// Formats with FormatDateTime's day-first pattern for /Query; an invalid time, as with no last run
// or no next run, shows as kNotAvailable.
QString DateTimeText(const QDateTime& AValue)
{
    return AValue.isValid() ? FormatDateTime(QStringLiteral("dd/mm/yyyy hh:mm:ss"), AValue) : kNotAvailable;
}

// The login name of the real user id from the password database, or USER when the id has no entry;
// it becomes a new task's author and is what /U and /RU must match, in any letter case.
QString UserName()
{
    if (const passwd* entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Started by the session rather than by the clock.
bool IsEvent(const TTask& t)
{
    return t.Schedule == QLatin1String("ONSTART") || t.Schedule == QLatin1String("ONLOGON");
}

// True for C0 control characters and DEL; /TR text and the session variables are checked with it
// because each must fit on one unit or crontab line.
bool HasControl(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// A name is shown by /Query and in lists: besides control characters, nothing that
// breaks its line (U+0085, U+2028, U+2029) or turns the text around it (the
// bidirectional marks, embeddings, overrides and isolates).
bool HasControlInName(const QString& AText)
{
    for (QChar c : AText) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph || u == 0x061C || u == 0x200E || u == 0x200F
            || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

// ---- where things are ------------------------------------------------------------

QString Variable(const char* AName)
{
    // qEnvironmentVariable gives an empty string both for an unset and an empty variable, so every
    // setting read through here treats an empty value as absent.
    return qEnvironmentVariable(AName);
}

// Chooses the back-end of a new task, in order: a redirected systemd folder, a redirected crontab,
// the TARVO_SCHTASKS_BACKEND variable, a reachable user service manager, then any crontab program;
// empty when none is found, which Create refuses. Only Create asks, so a stored task keeps the
// back-end it was created on.
QString DetectBackend()
{
    // A redirected back-end wins, so that nothing reaches the user's own.
    if (SystemdRedirected())
        return QStringLiteral("systemd");
    if (CrontabRedirected())
        return QStringLiteral("cron");
    const QString chosen = Variable("TARVO_SCHTASKS_BACKEND");
    // Any other value of the variable, misspelled or empty, is ignored rather than refused, and
    // detection goes on.
    if (chosen == QLatin1String("systemd") || chosen == QLatin1String("cron"))
        return chosen;
    const QString runtime = Variable("XDG_RUNTIME_DIR");
    // The systemd/private entry under XDG_RUNTIME_DIR is taken as the sign of a running user
    // service manager; with it and systemctl on the PATH, systemd is used.
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/systemd/private"))
        && !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty())
        return QStringLiteral("systemd");
    if (!QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        return QStringLiteral("cron");
    return QString();
}

// ---- the store -------------------------------------------------------------------

QString DateText(const QDate& AValue)
{
    // ISO yyyy-MM-dd in the store; an invalid date is written as an empty string, which FromJson
    // parses back to an invalid date.
    return AValue.isValid() ? AValue.toString(Qt::ISODate) : QString();
}

QString TimeText(const QTime& AValue)
{
    // Seconds included, in the same format FromJson reads with, so a stored time comes back
    // unchanged.
    return AValue.isValid() ? AValue.toString(QStringLiteral("HH:mm:ss")) : QString();
}

TJSON StringList(const QStringList& AList)
{
    TJSON list = TJSON::array();
    for (const QString& item : AList)
        list.push_back(LibJson::str(item));
    return list;
}

// Anything but an array, a missing key included, reads as an empty list, and each item is taken
// through scalarText rather than refused for its type.
QStringList StringList(const TJSON& AList)
{
    QStringList list;
    if (AList.is_array())
        for (const TJSON& item : AList)
            list << LibJson::scalarText(item);
    return list;
}

// Writes every TTask field under its own key; FromJson reads the same keys, so a field added to
// one needs adding to the other. Dates and times go as text through DateText and TimeText, and an
// invalid last run as an empty string.
TJSON ToJson(const TTask& t)
{
    TJSON j = TJSON::object();
    j["name"] = LibJson::str(t.Name);
    j["command"] = LibJson::str(t.Command);
    j["program"] = LibJson::str(t.Program);
    j["arguments"] = StringList(t.Arguments);
    j["work_folder"] = LibJson::str(t.WorkFolder);
    j["schedule"] = LibJson::str(t.Schedule);
    j["modifier"] = t.Modifier;
    j["days"] = StringList(t.Days);
    j["months"] = StringList(t.Months);
    j["start_date"] = LibJson::str(DateText(t.StartDate));
    j["start_time"] = LibJson::str(TimeText(t.StartTime));
    j["end_date"] = LibJson::str(DateText(t.EndDate));
    j["end_time"] = LibJson::str(TimeText(t.EndTime));
    j["interval"] = t.Interval;
    j["duration"] = t.Duration;
    j["kill_at_end"] = t.KillAtEnd;
    j["delete_at_end"] = t.DeleteAtEnd;
    j["delay_seconds"] = t.DelaySeconds;
    j["highest"] = t.Highest;
    j["enabled"] = t.Enabled;
    j["author"] = LibJson::str(t.Author);
    j["backend"] = LibJson::str(t.Backend);
    j["environment"] = StringList(t.Environment);
    j["created"] = LibJson::str(t.Created.toString(Qt::ISODate));
    j["last_run"] = LibJson::str(t.LastRun.isValid() ? t.LastRun.toString(Qt::ISODate) : QString());
    j["last_result"] = t.LastResult;
    j["pid"] = t.Pid;
    j["pid_start"] = t.PidStart;
    return j;
}

TTask FromJson(const TJSON& j)
{
    // Lenient readers: a missing key, a number that does not convert or a non-boolean flag falls
    // back to the default given, so one odd field never stops the store from loading.
    auto text = [&j](const char* key) { return j.contains(key) ? LibJson::scalarText(j[key]) : QString(); };
    auto number = [&j](const char* key, qint64 fallback) {
        return j.contains(key) ? LibJson::toInt64(j[key]).value_or(fallback) : fallback;
    };
    auto flag = [&j](const char* key, bool fallback) {
        return j.contains(key) && j[key].is_boolean() ? j[key].get<bool>() : fallback;
    };
    TTask t;
    t.Name = text("name");
    t.Command = text("command");
    t.Program = text("program");
    t.Arguments = StringList(j.value("arguments", TJSON::array()));
    t.WorkFolder = text("work_folder");
    t.Schedule = text("schedule");
    // A record without a modifier runs every single period.
    t.Modifier = int(number("modifier", 1));
    t.Days = StringList(j.value("days", TJSON::array()));
    t.Months = StringList(j.value("months", TJSON::array()));
    t.StartDate = QDate::fromString(text("start_date"), Qt::ISODate);
    t.StartTime = QTime::fromString(text("start_time"), QStringLiteral("HH:mm:ss"));
    t.EndDate = QDate::fromString(text("end_date"), Qt::ISODate);
    t.EndTime = QTime::fromString(text("end_time"), QStringLiteral("HH:mm:ss"));
    t.Interval = int(number("interval", 0));
    t.Duration = int(number("duration", 0));
    t.KillAtEnd = flag("kill_at_end", false);
    t.DeleteAtEnd = flag("delete_at_end", false);
    t.DelaySeconds = int(number("delay_seconds", 0));
    t.Highest = flag("highest", false);
    // A record without the flag counts as enabled.
    t.Enabled = flag("enabled", true);
    t.Author = text("author");
    t.Backend = text("backend");
    t.Environment = StringList(j.value("environment", TJSON::array()));
    t.Created = QDateTime::fromString(text("created"), Qt::ISODate);
    t.LastRun = QDateTime::fromString(text("last_run"), Qt::ISODate);
    // The result a task shows in /Query when none is stored; /Run sets it to 0.
    t.LastResult = int(number("last_result", 267011));
    // Pid and PidStart together identify a process started by /Run; 0 in either means none, as
    // Running reads them.
    t.Pid = number("pid", 0);
    t.PidStart = number("pid_start", 0);
    return t;
}

// ---- runs started by /Run --------------------------------------------------------

// The start of a process in clock ticks since boot (0 when it does not exist): a pid
// with another start time belongs to another process.
qint64 ProcessStart(qint64 APid)
{
    if (APid <= 0)
        return 0;
    // Any failure to open the file, such as a pid that has gone, gives 0.
    QFile file(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The command name inside the parentheses can itself hold spaces or ')', so the last ')' marks
    // its end and only the text after it is split.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // After the command's closing parenthesis: state is field 3, start time field 22.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the split fields[0] is field 3 (state), so field 22 is index 19; a zombie (state Z)
    // has already exited and counts as gone.
    if (fields.size() < 20 || fields[0] == "Z")
        return 0;
    return fields[19].toLongLong();
}

// A task is running when its service is active, for a task the service manager handles, or when
// its stored /Run pid still has the recorded start time, so a pid the system has given to another
// process is not taken for the run.
bool Running(const TTask& ATask)
{
    if (Systemd::UsesSystemctl(ATask)) {
        QString state;
        // Only the printed state counts; Systemctl's own success or failure is not looked at.
        Systemd::Systemctl(
            { QStringLiteral("is-active"), TSchtasks::UnitName(ATask.Name) + QStringLiteral(".service") }, &state);
        if (Trim(state) == QLatin1String("active"))
            return true;
    }
    // A PidStart of 0, left by /End or by a /Run through the service manager, never counts, even
    // when the pid exists.
    return ATask.Pid > 0 && ProcessStart(ATask.Pid) == ATask.PidStart && ATask.PidStart != 0;
}

// ---- schedules -------------------------------------------------------------------

bool InMonth(const TTask& t, const QDate& ADate)
{
    // With /M, only the listed months count; otherwise every Modifier-th month from the start's
    // month. Example: a start in November with /MO 3 gives months 0, 3, 6 and 9 from it, so
    // November, February, May and August.
    if (!t.Months.isEmpty())
        return t.Months.contains(kMonthWords.at(ADate.month() - 1));
    const QDate start = StartDateOf(t);
    const int months = (ADate.year() - start.year()) * 12 + ADate.month() - start.month();
    return months >= 0 && months % qMax(1, t.Modifier) == 0;
}

// Whether a calendar task runs on ADate, counting periods from StartDateOf as RunChecks does in
// the shell; NextRun is its caller. MINUTE, HOURLY and the event schedules answer false, since
// NextRun deals with them first.
bool RunsOn(const TTask& t, const QDate& ADate)
{
    const QDate start = StartDateOf(t);
    if (ADate < start || (t.EndDate.isValid() && ADate > t.EndDate))
        return false;
    if (t.Schedule == QLatin1String("DAILY"))
        return start.daysTo(ADate) % qMax(1, t.Modifier) == 0;
    if (t.Schedule == QLatin1String("WEEKLY")) {
        // Both dates go back to their Monday so weeks count whole: a start on Wednesday the 3rd
        // has Monday the 1st as week 0, and with /MO 2 the week of Monday the 15th, 14 days on and
        // so week 2, runs.
        const QDate startWeek = start.addDays(1 - start.dayOfWeek());
        const QDate week = ADate.addDays(1 - ADate.dayOfWeek());
        return WeekDays(t).contains(kDayWords.at(ADate.dayOfWeek() - 1))
            && (startWeek.daysTo(week) / 7) % qMax(1, t.Modifier) == 0;
    }
    if (t.Schedule == QLatin1String("MONTHLY"))
        return InMonth(t, ADate) && MonthDays(t).contains(QString::number(ADate.day()));
    if (t.Schedule == QLatin1String("ONCE"))
        return ADate == start;
    return false;
}

// ---- back-ends -------------------------------------------------------------------

// Makes the task run (units or crontab line); warnings of the service manager go to
// AWarnings, failures raise.
void Install(const TTask& t, QStringList& AWarnings)
{
    // Any back-end other than "cron", an empty one included, is handled by systemd; Uninstall
    // chooses the same way.
    if (t.Backend == QLatin1String("cron"))
        Cron::Install(t);
    else
        Systemd::Install(t, AWarnings);
}

void Uninstall(const TTask& t)
{
    if (t.Backend == QLatin1String("cron"))
        Cron::Uninstall(t);
    else
        Systemd::Uninstall(t);
}

// The units or the crontab line of a task name on one back-end.
struct TEntry
{
    // The task name with its leading backslash; only the unit name it gives is compared.
    QString Name;
    QString Backend;

    // Names are compared by the unit (and crontab marker) they give.
    bool Is(const QString& AName, const QString& ABackend) const
    {
        // UnitName keeps letter case, so names that differ only in case are different entries,
        // although IndexOf treats them as one task.
        return ABackend == Backend && TSchtasks::UnitName(AName) == TSchtasks::UnitName(Name);
    }
};

// Brings an entry in step with ATasks: the units or line of the task that owns it,
// or none. Doing it again changes nothing, so an interrupted one is simply repeated.
void Sync(const TEntry& AEntry, const QList<TTask>& ATasks, QStringList& AWarnings)
{
    // The first task that gives the entry's unit on the same back-end wins.
    for (const TTask& t : ATasks)
        if (AEntry.Is(t.Name, t.Backend)) {
            Install(t, AWarnings);
            return;
        }
    // No task owns the entry: a task holding only its name and back-end is what Uninstall receives
    // here.
    TTask gone;
    gone.Name = AEntry.Name;
    gone.Backend = AEntry.Backend;
    Uninstall(gone);
}

// ---- the store's lock and file ---------------------------------------------------

// How long a command waits for another one's lock, trying again at a steady pace: a
// crowd of commands through the real crontab all get their turn.
constexpr int kLockWaitMs = 60000;
// With the 60-second wait, about 1200 tries at most, fewer since each try also takes time.
constexpr int kLockRetryMs = 50;
// A lock file that cannot be opened at all (unreadable, a broken link) is none of ours
// once it is this old, and is removed.
constexpr int kUnopenableLockAgeSeconds = 5;

// Callers save errno before calling anything that could change it, as the lock's constructor does
// before lstat and close.
QString SystemError(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

// The store's lock: an exclusive flock on "tasks.lock". The system lets it go when its
// holder ends, however it ends, so whatever the file holds (empty, another host's or
// an older command's text) only a live holder is waited for.
class TStoreLock
{
public:
    // Loops until it holds the lock or the minute is up: open or create the file, try a
    // non-blocking flock, and on success make sure the open file is still the one the path names.
    // An open handle is kept across waits, so a busy lock is retried without reopening; a failure
    // that neither waiting nor removing an old unopenable file can cure raises at once.
    explicit TStoreLock(const QString& AFolder)
    {
        // The store folder is made owner-only if it is new, before the lock file inside it is
        // created.
        EnsureFolder(AFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString name = AFolder + QStringLiteral("/tasks.lock");
        const QByteArray path = QFile::encodeName(name);
        QDeadlineTimer deadline(kLockWaitMs);
        int handle = -1;
        for (;;) {
            if (handle < 0)
                handle = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (handle < 0) {
                const int error = errno;
                struct stat file;
                // When even lstat fails the trouble lies in the folder, not the lock file, and the
                // open's error is reported against the folder.
                if (::lstat(path.constData(), &file) != 0)
                    Fail(QStringLiteral("Não foi possível gravar na pasta do repositório de tarefas %1: %2")
                             .arg(AFolder, SystemError(error)));
                // Only errors an unreadable, foreign or dangling lock file can cause are waited
                // out or cleared; any other raises.
                if (error != EACCES && error != EPERM && error != ELOOP && error != ENOENT)
                    Fail(QStringLiteral("Não foi possível abrir o bloqueio %1: %2").arg(name, SystemError(error)));
                // A lock file younger than kUnopenableLockAgeSeconds is left alone and waited for;
                // an older one is unlinked and the loop tries again at once, without sleeping.
                if (::time(nullptr) - file.st_mtime >= kUnopenableLockAgeSeconds) {
                    // ENOENT means another command removed it first, which serves as well.
                    if (::unlink(path.constData()) != 0 && errno != ENOENT)
                        Fail(QStringLiteral("Não foi possível remover o bloqueio abandonado %1: %2")
                                 .arg(name, SystemError(errno)));
                    continue;
                }
            } else if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
                // The file may have been removed or replaced since it was opened: only
                // the one the name leads to locks anything.
                struct stat held;
                struct stat named;
                // A lock on a file that was unlinked or replaced since it was opened excludes
                // nobody, so a mismatch of device or inode drops the handle and opens the name
                // again.
                if (::fstat(handle, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
                    && held.st_ino == named.st_ino) {
                    FHandle = handle;
                    return;
                }
                ::close(handle);
                handle = -1;
                continue;
            } else if (errno != EWOULDBLOCK) {
                const int error = errno;
                ::close(handle);
                Fail(QStringLiteral("Não foi possível bloquear o repositório de tarefas %1: %2")
                         .arg(name, SystemError(error)));
            }
            // The handle is closed by hand because a constructor that throws runs no destructor
            // for its own object.
            if (deadline.hasExpired()) {
                if (handle >= 0)
                    ::close(handle);
                Fail(QStringLiteral("O repositório de tarefas está em uso por outro comando."));
            }
            QThread::msleep(kLockRetryMs);
        }
    }
    // Closing the descriptor releases the flock; a constructed lock always holds a valid handle,
    // as the constructor either stores one or raises.
    ~TStoreLock() { ::close(FHandle); }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    int FHandle = -1;
};

// The store file, read and written under a lock so that two commands at once never
// lose each other's change. The store says what the back-end holds: a verb that
// changes both writes a journal of the entries it touches first, so that a command
// ended midway leaves them to be brought in step by the next one.
class TStore
{
public:
    // FLock is built from FFolder, which is declared before it and so set first; the lock is held
    // from here until the store is destroyed, across every read and write of the verb, and is
    // released even when the body below raises, as built members are destroyed.
    explicit TStore(QStringList& AWarnings)
        : FFolder(TSchtasks::StoreFolder())
        , FLock(FFolder)
    {
        Load();
        // FLoaded keeps the tasks as read, so Commit can bring entries back to them if it fails.
        FLoaded = Tasks;
        if (!QFileInfo::exists(JournalName()))
            return;
        // A journal left by an interrupted command is replayed against the tasks just loaded,
        // before any verb sees them; if a Sync raises, the journal stays for the next command.
        for (const TEntry& entry : ReadJournal())
            Sync(entry, Tasks, AWarnings);
        QFile::remove(JournalName());
    }

    QString FileName() const { return FFolder + QStringLiteral("/tasks.json"); }

    // For what the back-end does not hold (the runs of /Run and /End).
    void Save()
    {
        TJSON tasks = TJSON::array();
        for (const TTask& task : Tasks)
            tasks.push_back(ToJson(task));
        TJSON document = TJSON::object();
        document["format"] = "tarvo-schtasks";
        document["version"] = 1;
        document["tasks"] = std::move(tasks);
        // Written whole with owner-only permissions; Load checks only that "tasks" is a list of
        // objects, not the format or version.
        WriteFile(FileName(), LibJson::toUtf8(document, 4), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Saves Tasks with the entries AEntries brought in step with them, in that order
    // (a new task's before the one it replaces). When either fails, the entries go back
    // to the tasks as loaded and the store stays as it was; what cannot go back now is
    // left in the journal.
    void Commit(const QList<TEntry>& AEntries, QStringList& AWarnings)
    {
        QList<TEntry> entries;
        // Entries that give the same unit on the same back-end are kept once, the first of them,
        // so no unit is synced twice in one commit.
        for (const TEntry& entry : AEntries)
            if (std::none_of(entries.begin(), entries.end(),
                    [&entry](const TEntry& e) { return e.Is(entry.Name, entry.Backend); }))
                entries << entry;
        // Written before the back-end is touched: if the command dies from here on, the next
        // TStore finds the journal and syncs these entries with whatever store file is on disk,
        // the old one before Save and the new one after.
        WriteJournal(entries);
        try {
            for (const TEntry& entry : entries)
                Sync(entry, Tasks, AWarnings);
            // The store is saved only after every entry is in step, so a failed Sync never leaves
            // a store describing units that were not written.
            Save();
        } catch (...) {
            try {
                QStringList ignored;
                // The undo runs in reverse order against FLoaded, its warnings dropped; the
                // journal is removed only if every undo succeeds, and the first error is rethrown
                // either way.
                for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
                    Sync(*entry, FLoaded, ignored);
                QFile::remove(JournalName());
            } catch (...) {
            }
            throw;
        }
        QFile::remove(JournalName());
    }

    // The task of that name (any letter case), or -1.
    qsizetype IndexOf(const QString& AName) const
    {
        for (qsizetype i = 0; i < Tasks.size(); ++i)
            if (Tasks[i].Name.compare(AName, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // The tasks a verb reads and edits before Commit or Save; they keep the store's order, and
    // /Query sorts its own copy.
    QList<TTask> Tasks;

private:
    QString JournalName() const { return FFolder + QStringLiteral("/tasks.journal"); }

    // A document of the expected shape, its list of records at AList; anything else is
    // refused before a byte of it is used or rewritten.
    TJSON ReadDocument(const QString& AFile, const char* AList, const QString& ADamaged) const
    {
        QFile file(AFile);
        if (!file.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("Não foi possível ler %1: %2").arg(AFile, file.errorString()));
        // The file is decoded as UTF-8, and the check below refuses a discarded parse result as
        // well as a document of the wrong shape.
        TJSON document = LibJson::tryParse(QString::fromUtf8(file.readAll()));
        // Every record must be an object; what is inside each is read leniently later by FromJson
        // or ReadJournal.
        const bool records = !document.is_discarded() && document.is_object() && document.contains(AList)
            && document[AList].is_array()
            && std::all_of(
                document[AList].begin(), document[AList].end(), [](const TJSON& record) { return record.is_object(); });
        if (!records)
            Fail(ADamaged.arg(AFile));
        return document[AList];
    }

    void Load()
    {
        // No file means no tasks yet; a file that cannot be read or is damaged raises, before any
        // verb writes anything.
        if (!QFileInfo::exists(FileName()))
            return;
        for (const TJSON& task :
            ReadDocument(FileName(), "tasks", QStringLiteral("O repositório de tarefas %1 está danificado.")))
            Tasks << FromJson(task);
    }

    // An entry names only a task and back-end; what it should hold is decided at replay from the
    // tasks then loaded.
    QList<TEntry> ReadJournal() const
    {
        QList<TEntry> entries;
        for (const TJSON& entry : ReadDocument(
                 JournalName(), "entries", QStringLiteral("O diário do repositório de tarefas %1 está danificado.")))
            entries << TEntry { LibJson::scalarText(entry.value("name", TJSON())),
                LibJson::scalarText(entry.value("backend", TJSON())) };
        return entries;
    }

    void WriteJournal(const QList<TEntry>& AEntries)
    {
        TJSON entries = TJSON::array();
        for (const TEntry& entry : AEntries)
            entries.push_back({ { "name", LibJson::str(entry.Name) }, { "backend", LibJson::str(entry.Backend) } });
        TJSON document = TJSON::object();
        document["format"] = "tarvo-schtasks-journal";
        document["entries"] = std::move(entries);
        WriteFile(JournalName(), LibJson::toUtf8(document, 4), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QString FFolder;
    TStoreLock FLock;
    QList<TTask> FLoaded;
};

// ---- the command line ------------------------------------------------------------

struct TSwitches
{
    // The verb upper-cased without its slash or dash; QUERY for an empty command line and empty
    // for a bare /?.
    QString Verb;
    // Switch names, upper-cased without their slash, with the word that followed each.
    QMap<QString, QString> Values;
    QSet<QString> Flags;
    bool Help = false;

    // A switch counts as given whether it took a value or not, which is also how Parse refuses a
    // repeated one.
    bool Has(const QString& AName) const { return Values.contains(AName) || Flags.contains(AName); }
    QString Value(const QString& AName) const { return Values.value(AName); }
};

struct TVerbSwitches
{
    QStringList Values;
    QStringList Flags;
};

// The switches each verb accepts: /S, /U, /P, /TN and /HRESULT for every verb, the update set for
// /Create and /Change, and a few more per verb; /End takes only the common ones. Accepted here
// does not mean supported: ApplyUpdate and Create refuse several with their own messages.
TVerbSwitches SwitchesOf(const QString& AVerb)
{
    TVerbSwitches s;
    s.Values = { QStringLiteral("S"), QStringLiteral("U"), QStringLiteral("P"), QStringLiteral("TN") };
    s.Flags = { QStringLiteral("HRESULT") };
    const QStringList update = { QStringLiteral("TR"), QStringLiteral("ST"), QStringLiteral("SD"), QStringLiteral("ED"),
        QStringLiteral("ET"), QStringLiteral("RI"), QStringLiteral("DU"), QStringLiteral("RL"), QStringLiteral("DELAY"),
        QStringLiteral("RU"), QStringLiteral("RP") };
    const QStringList updateFlags = { QStringLiteral("K"), QStringLiteral("Z"), QStringLiteral("IT") };
    if (AVerb == QLatin1String("CREATE")) {
        s.Values << update << QStringLiteral("SC") << QStringLiteral("MO") << QStringLiteral("D") << QStringLiteral("M")
                 << QStringLiteral("I") << QStringLiteral("XML") << QStringLiteral("EC");
        s.Flags << updateFlags << QStringLiteral("F") << QStringLiteral("NP") << QStringLiteral("V1");
    } else if (AVerb == QLatin1String("CHANGE")) {
        s.Values << update;
        s.Flags << updateFlags << QStringLiteral("ENABLE") << QStringLiteral("DISABLE");
    } else if (AVerb == QLatin1String("QUERY")) {
        s.Values << QStringLiteral("FO");
        s.Flags << QStringLiteral("NH") << QStringLiteral("V");
    } else if (AVerb == QLatin1String("RUN")) {
        s.Flags << QStringLiteral("I");
    } else if (AVerb == QLatin1String("DELETE")) {
        s.Flags << QStringLiteral("F");
    }
    return s;
}

// A single "/" or "-" is an ordinary word, and a dash works like a slash, so "-tn" and "/TN" are
// the same switch.
bool IsSwitch(const QString& AWord)
{
    return AWord.size() > 1 && (AWord.startsWith(QLatin1Char('/')) || AWord.startsWith(QLatin1Char('-')));
}

// No words at all mean QUERY. The first word must be a verb switch; each later one must belong to
// that verb, may appear once, and takes the next word as its value when it has one, even a word
// starting with a slash. /? after the verb asks for that verb's help, but the other words must
// still parse.
TSwitches Parse(const QStringList& AArguments)
{
    TSwitches result;
    QStringList words = AArguments;
    if (words.isEmpty()) {
        result.Verb = QStringLiteral("QUERY");
        return result;
    }
    const QString first = words.takeFirst();
    // A first word that is not a switch gives an empty verb, which the list below refuses.
    const QString verb = IsSwitch(first) ? UpperCase(first.mid(1)) : QString();
    if (verb == QLatin1String("?")) {
        result.Help = true;
        return result;
    }
    static const QStringList verbs = { QStringLiteral("CREATE"), QStringLiteral("QUERY"), QStringLiteral("RUN"),
        QStringLiteral("END"), QStringLiteral("CHANGE"), QStringLiteral("DELETE") };
    if (!verbs.contains(verb))
        Fail(QStringLiteral("Argumento ou opção inválida - '%1'.").arg(first));
    result.Verb = verb;
    const TVerbSwitches allowed = SwitchesOf(verb);
    while (!words.isEmpty()) {
        const QString word = words.takeFirst();
        // A word that is not a switch gets an empty name, which no verb allows, so a stray word is
        // refused here.
        const QString name = IsSwitch(word) ? UpperCase(word.mid(1)) : QString();
        if (name == QLatin1String("?")) {
            result.Help = true;
            continue;
        }
        if (result.Has(name))
            Fail(QStringLiteral("A opção '%1' foi repetida.").arg(word));
        if (allowed.Values.contains(name)) {
            if (words.isEmpty())
                Fail(QStringLiteral("Falta o valor da opção '%1'.").arg(word));
            // The value is taken as it stands; trimming and checking happen where each switch is
            // used.
            result.Values.insert(name, words.takeFirst());
        } else if (allowed.Flags.contains(name)) {
            result.Flags.insert(name);
        } else {
            Fail(QStringLiteral("Argumento ou opção inválida - '%1'.").arg(word));
        }
    }
    return result;
}

// The stored form of a /TN name: trimmed, checked, with a leading backslash added when it has
// none. Backslashes inside make folders (see FolderOf), so "Backups\Daily" becomes
// "\Backups\Daily", while a bare "\" or a name ending in one is refused.
QString TaskNameOf(const QString& AValue)
{
    QString name = Trim(AValue);
    if (name.isEmpty() || name == QLatin1String("\\") || name.endsWith(QLatin1Char('\\')) || HasControlInName(name))
        Fail(QStringLiteral("Nome de tarefa inválido."));
    for (QChar c : QStringLiteral("/:*?\"<>|"))
        if (name.contains(c))
            Fail(QStringLiteral("Nome de tarefa inválido."));
    if (!name.startsWith(QLatin1Char('\\')))
        name.prepend(QLatin1Char('\\'));
    // The name as the user reads it; the unit's name stays short by its own rule.
    if (name.size() - 1 > kMaxNameLength)
        Fail(QStringLiteral("Nome de tarefa longo demais."));
    return name;
}

// The name without its leading backslash, as messages show it.
QString ShownName(const QString& AName)
{
    return AName.startsWith(QLatin1Char('\\')) ? AName.mid(1) : AName;
}

void CheckComputerAndUser(const TSwitches& s)
{
    const QString system = Trim(s.Value(QStringLiteral("S")));
    if (!system.isEmpty()
        && !QStringList { QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("."),
            QSysInfo::machineHostName() }
                .contains(system, Qt::CaseInsensitive))
        Fail(QStringLiteral("Tarefas de outro computador não são suportadas neste sistema."));
    // A user's timers and crontab run as that user: no other account can be named.
    for (const QString& key : { QStringLiteral("U"), QStringLiteral("RU") }) {
        const QString user = Trim(s.Value(key));
        if (!user.isEmpty() && user.compare(UserName(), Qt::CaseInsensitive) != 0)
            Fail(QStringLiteral("Somente tarefas do próprio usuário (%1) são suportadas neste sistema.")
                     .arg(UserName()));
    }
}

// Range inclusive; a value that is not a whole number after trimming, such as "1.5" or an empty
// one, raises with the switch's name.
int IntegerOf(const QString& ASwitch, const QString& AValue, int AMin, int AMax)
{
    bool ok = false;
    const int value = Trim(AValue).toInt(&ok);
    if (!ok || value < AMin || value > AMax)
        Fail(QStringLiteral("Valor inválido para a opção /%1.").arg(ASwitch));
    return value;
}

// The date as TryStrToDate reads it, only its date part kept; a text it cannot read raises with
// the switch's name.
QDate DateOf(const QString& ASwitch, const QString& AValue)
{
    TDateTime value;
    if (!TryStrToDate(Trim(AValue), value))
        Fail(QStringLiteral("Valor inválido para a opção /%1: use dd/mm/aaaa.").arg(ASwitch));
    return value.toQDate();
}

// H:mm or H:mm:ss; seconds are dropped because schedules start on a whole minute, so "7:05:30"
// gives 07:05.
QTime TimeOf(const QString& ASwitch, const QString& AValue)
{
    const QString text = Trim(AValue);
    QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime::fromString(text, QStringLiteral("H:mm:ss"));
    if (!time.isValid())
        Fail(QStringLiteral("Valor inválido para a opção /%1: use hh:mm.").arg(ASwitch));
    return QTime(time.hour(), time.minute());
}

// "a:b" as a * AScale + b, for /DU (hours and minutes) and /DELAY (minutes and seconds).
int PairOf(const QString& ASwitch, const QString& AValue, int AScale)
{
    const QStringList parts = Trim(AValue).split(QLatin1Char(':'));
    bool ok1 = false;
    bool ok2 = false;
    const int first = parts.size() == 2 ? parts[0].toInt(&ok1) : 0;
    const int second = parts.size() == 2 ? parts[1].toInt(&ok2) : 0;
    // The second part must stay below AScale and the first at most 9999: /DELAY 2:30 with a scale
    // of 60 gives 150 seconds, while "2:60" or "2" alone is refused.
    if (!ok1 || !ok2 || first < 0 || second < 0 || second >= AScale || first > 9999)
        Fail(QStringLiteral("Valor inválido para a opção /%1.").arg(ASwitch));
    return first * AScale + second;
}

// "*" gives every word of AWords in its order; otherwise a comma list, upper-cased and trimmed,
// each word checked and a repeat dropped, so "mon, fri,MON" gives MON, FRI.
QStringList WordsOf(const QString& ASwitch, const QString& AValue, const QStringList& AWords)
{
    const QString text = UpperCase(Trim(AValue));
    if (text == QLatin1String("*"))
        return AWords;
    QStringList words;
    for (const QString& word : text.split(QLatin1Char(','))) {
        const QString w = Trim(word);
        if (!AWords.contains(w))
            Fail(QStringLiteral("Valor inválido para a opção /%1.").arg(ASwitch));
        if (!words.contains(w))
            words << w;
    }
    return words;
}

// The words of a /TR command line: blanks part them and double quotes group them, three
// in a row standing for one quote; "" is an empty word. A quote left open is refused:
// where its word ends would be a guess.
QStringList CommandWords(const QString& ACommand)
{
    QStringList words;
    QString word;
    bool started = false;
    bool quoted = false;
    int quotes = 0;
    // Quotes are taken in runs, and a run's effect is settled at the next other character: one
    // quote toggles quoting, two leave it as it was but still start a word, so "" is an empty
    // word, and three add one literal quote. Example: a "b c" d gives three words, a, b c and d.
    for (QChar c : ACommand) {
        if (c == QLatin1Char('"')) {
            started = true;
            if (++quotes == 3) {
                quotes = 0;
                word += c;
            }
            continue;
        }
        if (quotes == 1)
            quoted = !quoted;
        quotes = 0;
        // Blanks split words only outside quotes, and a word is kept only once something started
        // it, so runs of blanks give no empty words.
        if (!quoted && c.isSpace()) {
            if (started)
                words << word;
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    // A single quote at the very end is settled here, so a text ending in its closing quote counts
    // as closed.
    if (quotes == 1)
        quoted = !quoted;
    if (quoted)
        Fail(QStringLiteral("Valor inválido para a opção /TR: há aspas sem fechamento."));
    if (started)
        words << word;
    return words;
}

// The program and arguments of a /TR text. A text that names an existing file is
// that program (its path may hold blanks, a last one too); any other is a command line
// whose words quotes group, with no shell. No path with a control character is taken:
// neither a unit nor a crontab line could hold it.
void SetCommand(TTask& t, const QString& AValue)
{
    // The untrimmed text is kept when it names an existing file as it stands, so a path ending in
    // blanks still works; otherwise it is trimmed and split into words.
    const QString command = QFileInfo(AValue).isFile() ? AValue : Trim(AValue);
    if (command.isEmpty() || HasControl(command))
        Fail(QStringLiteral("Valor inválido para a opção /TR."));
    QStringList words;
    if (QFileInfo(command).isFile())
        words << command;
    else
        words = CommandWords(command);
    if (words.isEmpty())
        Fail(QStringLiteral("Valor inválido para a opção /TR."));
    const QString given = words.takeFirst();
    // A first word with a slash is a path, read against this command's current folder when
    // relative; a bare name is looked up on the PATH.
    const QString program = given.contains(QLatin1Char('/')) ? given : QStandardPaths::findExecutable(given);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable())
        Fail(QStringLiteral("O programa da opção /TR não foi encontrado ou não é executável: %1").arg(given));
    t.Command = command;
    // The program is stored absolute and the run starts in its own folder, not the caller's;
    // Command keeps the text as given, for /Query to show.
    t.Program = info.absoluteFilePath();
    t.Arguments = words;
    t.WorkFolder = info.absolutePath();
}

// The periods within a day that the timer and cron repeat exactly, the same from any
// start: a number of minutes that divides an hour, or of hours that divides a day.
// (Every n days, weeks or months is kept by a check of the run.)
void CheckPeriod(const TTask& t)
{
    if (t.Schedule != QLatin1String("MINUTE") && t.Schedule != QLatin1String("HOURLY"))
        return;
    const int period = PeriodMinutes(t);
    // Examples: MINUTE /MO 45 is refused, as 60 % 45 is 15; MINUTE /MO 120 is two hours, which
    // divide a day, and is kept; HOURLY /MO 5 is refused because 24 % 5 is 4.
    if ((period < 60 && 60 % period != 0) || (period >= 60 && (period % 60 != 0 || 24 % (period / 60) != 0)))
        Fail(QStringLiteral("Um intervalo de %1 minuto(s) não é suportado neste sistema: use minutos que dividam "
                            "a hora (1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30) ou horas que dividam o dia (1, 2, 3, "
                            "4, 6, 8, 12).")
                 .arg(period));
}

// The switches that /Create and /Change share.
void ApplyUpdate(TTask& t, const TSwitches& s)
{
    // The session starts such a task: there is no start to set, and no run checks an end.
    if (IsEvent(t) && (s.Has(QStringLiteral("SD")) || s.Has(QStringLiteral("ST")) || s.Has(QStringLiteral("ED"))))
        Fail(QStringLiteral("As opções /SD, /ST e /ED não se aplicam ao agendamento %1.").arg(t.Schedule));
    if (s.Has(QStringLiteral("TR")))
        SetCommand(t, s.Value(QStringLiteral("TR")));
    // /Change may give any of these alone; what it leaves out keeps the stored value.
    if (s.Has(QStringLiteral("SD")))
        t.StartDate = DateOf(QStringLiteral("SD"), s.Value(QStringLiteral("SD")));
    if (s.Has(QStringLiteral("ST")))
        t.StartTime = TimeOf(QStringLiteral("ST"), s.Value(QStringLiteral("ST")));
    if (s.Has(QStringLiteral("ED")))
        t.EndDate = DateOf(QStringLiteral("ED"), s.Value(QStringLiteral("ED")));
    // A repetition within the day, its end and the end of the task at that end have
    // no form in the user's timers or crontab that /Query could show truly.
    for (const QString& name :
        { QStringLiteral("ET"), QStringLiteral("RI"), QStringLiteral("DU"), QStringLiteral("K") })
        if (s.Has(name))
            Fail(QStringLiteral("A opção /%1 (repetição da tarefa ao longo do dia) não é suportada neste sistema.")
                     .arg(name));
    if (s.Has(QStringLiteral("Z")))
        Fail(QStringLiteral("A opção /Z (excluir a tarefa após a última execução) não é suportada neste sistema."));
    if (s.Has(QStringLiteral("DELAY")))
        t.DelaySeconds = PairOf(QStringLiteral("DELAY"), s.Value(QStringLiteral("DELAY")), 60);
    if (s.Has(QStringLiteral("RL"))) {
        const QString level = UpperCase(Trim(s.Value(QStringLiteral("RL"))));
        if (level != QLatin1String("HIGHEST") && level != QLatin1String("LIMITED"))
            Fail(QStringLiteral("Valor inválido para a opção /RL."));
        // Only the level is stored: LIMITED clears the flag, and a task without /RL keeps its
        // stored value.
        t.Highest = level == QLatin1String("HIGHEST");
    }
    // Also a task an older command wrote with a period its back-end cannot keep.
    CheckPeriod(t);
    // Checked on the result, so a /Change of /ED alone is compared with the stored start.
    if (t.EndDate.isValid() && t.EndDate < StartDateOf(t))
        Fail(QStringLiteral("A data de término é anterior à data de início."));
    // Only event tasks may carry a delay; every other schedule must keep 0.
    if (t.DelaySeconds > 0 && t.Schedule != QLatin1String("ONSTART") && t.Schedule != QLatin1String("ONLOGON"))
        Fail(QStringLiteral("A opção /DELAY só se aplica aos agendamentos ONSTART e ONLOGON."));
}

// The variables of kSessionVariables that this command's environment holds, as NAME=value, taken
// when the task is created; empty values and any holding a control character are left out.
QStringList SessionEnvironment()
{
    QStringList variables;
    for (const QString& name : kSessionVariables) {
        const QString value = qEnvironmentVariable(name.toLatin1().constData());
        if (!value.isEmpty() && !HasControl(value))
            variables << name + QLatin1Char('=') + value;
    }
    return variables;
}

// The checks of the verbs that name one task: the computer, the user and /TN.
void RequireTaskName(const TSwitches& s)
{
    CheckComputerAndUser(s);
    if (!s.Has(QStringLiteral("TN")))
        Fail(QStringLiteral("A opção /TN é obrigatória."));
}

// The stored task that /TN names; the missing-task error when there is none.
qsizetype IndexOfNamed(const TStore& AStore, const TSwitches& s)
{
    // /TN goes through TaskNameOf first, so "x" and "\X" name the same stored task.
    const qsizetype index = AStore.IndexOf(TaskNameOf(s.Value(QStringLiteral("TN"))));
    if (index < 0)
        Fail(kMissingTask);
    return index;
}

// Checks every switch before the store is locked, so wrong input neither waits for nor repairs the
// store. A new task starts from now, to the minute, unless it is an event task, then takes
// ApplyUpdate's switches, the author, the session's display variables and a freshly detected
// back-end. Under the lock, a task already holding the name in any letter case needs /F and is
// replaced.
QString Create(const TSwitches& s, QStringList& AWarnings)
{
    CheckComputerAndUser(s);
    if (s.Has(QStringLiteral("XML")) || s.Has(QStringLiteral("EC")))
        Fail(QStringLiteral("Tarefas descritas em XML ou por eventos não são suportadas neste sistema."));
    if (!s.Has(QStringLiteral("TN")) || !s.Has(QStringLiteral("TR")) || !s.Has(QStringLiteral("SC")))
        Fail(QStringLiteral("As opções /SC /TN e /TR são obrigatórias."));
    TTask t;
    t.Name = TaskNameOf(s.Value(QStringLiteral("TN")));
    t.Schedule = UpperCase(Trim(s.Value(QStringLiteral("SC"))));
    if (!kSchedules.contains(t.Schedule))
        Fail(QStringLiteral("Valor inválido para a opção /SC."));
    if (t.Schedule == QLatin1String("ONIDLE"))
        Fail(QStringLiteral("O agendamento ONIDLE (computador ocioso) não tem equivalente neste sistema."));
    if (t.Schedule == QLatin1String("ONEVENT"))
        Fail(QStringLiteral("O agendamento ONEVENT (log de eventos do Windows) não tem equivalente neste sistema."));

    // The /MO range per schedule; ONCE and the event schedules take no /MO, and CheckPeriod
    // narrows MINUTE's range further.
    static const QMap<QString, int> maxModifier
        = { { QStringLiteral("MINUTE"), 1439 }, { QStringLiteral("HOURLY"), 23 }, { QStringLiteral("DAILY"), 365 },
              { QStringLiteral("WEEKLY"), 52 }, { QStringLiteral("MONTHLY"), 12 } };
    if (s.Has(QStringLiteral("MO"))) {
        if (!maxModifier.contains(t.Schedule))
            Fail(QStringLiteral("A opção /MO não se aplica ao agendamento %1.").arg(t.Schedule));
        t.Modifier = IntegerOf(QStringLiteral("MO"), s.Value(QStringLiteral("MO")), 1, maxModifier.value(t.Schedule));
    }
    if (s.Has(QStringLiteral("D"))) {
        if (t.Schedule == QLatin1String("WEEKLY")) {
            t.Days = WordsOf(QStringLiteral("D"), s.Value(QStringLiteral("D")), kDayWords);
        } else if (t.Schedule == QLatin1String("MONTHLY")) {
            // MONTHLY days are the texts "1" to "31", so "01" or "32" is refused and "*" gives all
            // 31.
            QStringList all;
            for (int day = 1; day <= 31; ++day)
                all << QString::number(day);
            QStringList days;
            for (QString day : WordsOf(QStringLiteral("D"), s.Value(QStringLiteral("D")), all))
                days << day;
            t.Days = days;
        } else {
            Fail(QStringLiteral("A opção /D só se aplica aos agendamentos WEEKLY e MONTHLY."));
        }
    }
    if (s.Has(QStringLiteral("M"))) {
        if (t.Schedule != QLatin1String("MONTHLY"))
            Fail(QStringLiteral("A opção /M só se aplica ao agendamento MONTHLY."));
        t.Months = WordsOf(QStringLiteral("M"), s.Value(QStringLiteral("M")), kMonthWords);
    }
    if (s.Has(QStringLiteral("I")))
        Fail(QStringLiteral("A opção /I (minutos de ociosidade) não tem equivalente neste sistema."));
    const bool event = IsEvent(t);
    // ONCE needs an explicit time; other schedules fall back to the current minute.
    if (t.Schedule == QLatin1String("ONCE") && !s.Has(QStringLiteral("ST")))
        Fail(QStringLiteral("O agendamento ONCE exige a opção /ST."));

    const QDateTime now = Now();
    t.Created = now;
    // Event tasks keep invalid start fields, which /Query shows as not available.
    if (!event) {
        t.StartDate = now.date();
        t.StartTime = QTime(now.time().hour(), now.time().minute());
    }
    ApplyUpdate(t, s);
    t.Author = UserName();
    t.Environment = SessionEnvironment();
    t.Backend = DetectBackend();
    if (t.Backend.isEmpty())
        Fail(QStringLiteral("Não há agendador disponível neste sistema (systemd do usuário ou crontab)."));

    TStore store(AWarnings);
    // The new task's entry comes first so Commit installs it before the old one's is removed; when
    // only the letter case differs, the two units differ and both are synced.
    QList<TEntry> entries { { t.Name, t.Backend } };
    const qsizetype existing = store.IndexOf(t.Name);
    if (existing >= 0) {
        if (!s.Has(QStringLiteral("F")))
            Fail(
                QStringLiteral("A tarefa agendada \"%1\" já existe. Use /F para substituí-la.").arg(ShownName(t.Name)));
        // The replaced task's name and back-end, which may differ from the new task's.
        entries << TEntry { store.Tasks[existing].Name, store.Tasks[existing].Backend };
        store.Tasks.removeAt(existing);
    }
    store.Tasks << t;
    store.Commit(entries, AWarnings);
    return QStringLiteral("ÊXITO: a tarefa agendada \"%1\" foi criada com êxito.").arg(ShownName(t.Name));
}

// Needs at least one switch that changes something; the stored task is edited as a copy, written
// back and committed under its own name and back-end. Its schedule cannot change here, and /ENABLE
// or /DISABLE only sets Enabled before Commit installs the task again.
QString Change(const TSwitches& s, QStringList& AWarnings)
{
    RequireTaskName(s);
    if (s.Has(QStringLiteral("ENABLE")) && s.Has(QStringLiteral("DISABLE")))
        Fail(QStringLiteral("As opções /ENABLE e /DISABLE não podem ser usadas juntas."));
    static const QStringList changes = { QStringLiteral("TR"), QStringLiteral("ST"), QStringLiteral("SD"),
        QStringLiteral("ED"), QStringLiteral("ET"), QStringLiteral("RI"), QStringLiteral("DU"), QStringLiteral("K"),
        QStringLiteral("Z"), QStringLiteral("RL"), QStringLiteral("DELAY"), QStringLiteral("ENABLE"),
        QStringLiteral("DISABLE"), QStringLiteral("RU"), QStringLiteral("RP"), QStringLiteral("IT") };
    if (std::none_of(changes.begin(), changes.end(), [&s](const QString& name) { return s.Has(name); }))
        Fail(QStringLiteral("Nenhuma alteração foi informada."));
    TStore store(AWarnings);
    const qsizetype index = IndexOfNamed(store, s);
    TTask t = store.Tasks[index];
    ApplyUpdate(t, s);
    if (s.Has(QStringLiteral("ENABLE")))
        t.Enabled = true;
    if (s.Has(QStringLiteral("DISABLE")))
        t.Enabled = false;
    store.Tasks[index] = t;
    store.Commit({ { t.Name, t.Backend } }, AWarnings);
    return QStringLiteral("ÊXITO: os parâmetros da tarefa agendada \"%1\" foram alterados.").arg(ShownName(t.Name));
}

// /Delete always needs /F. /TN * after trimming removes every task; the entries are taken from the
// tasks before they leave the list, so Commit can uninstall them or, on failure, put them back
// from FLoaded.
QString Delete(const TSwitches& s, QStringList& AWarnings)
{
    RequireTaskName(s);
    if (!s.Has(QStringLiteral("F")))
        Fail(QStringLiteral("Confirme a exclusão com a opção /F."));
    TStore store(AWarnings);
    // Tested before TaskNameOf, which would refuse "*".
    const bool all = Trim(s.Value(QStringLiteral("TN"))) == QLatin1String("*");
    const QString name = all ? QString() : TaskNameOf(s.Value(QStringLiteral("TN")));
    const qsizetype index = all ? -1 : store.IndexOf(name);
    if (!all && index < 0)
        Fail(kMissingTask);
    const QList<TTask> removed = all ? store.Tasks : QList<TTask> { store.Tasks[index] };
    QList<TEntry> entries;
    for (const TTask& task : removed)
        entries << TEntry { task.Name, task.Backend };
    if (all)
        store.Tasks.clear();
    else
        store.Tasks.removeAt(index);
    store.Commit(entries, AWarnings);
    if (all)
        return QStringLiteral("ÊXITO: todas as tarefas agendadas foram excluídas.");
    return QStringLiteral("ÊXITO: a tarefa agendada \"%1\" foi excluída com êxito.").arg(ShownName(removed[0].Name));
}

// Starts a run now without touching the schedule. A task the service manager handles is started as
// its service without waiting and afterwards tracked by is-active alone; any other is spawned
// detached and remembered by pid and start time. Either way only the store's run fields are saved,
// not the back-end.
QString RunNow(const TSwitches& s, QStringList& AWarnings)
{
    RequireTaskName(s);
    TStore store(AWarnings);
    const qsizetype index = IndexOfNamed(store, s);
    TTask& t = store.Tasks[index];
    // A run already going is an answer, not an error.
    if (Running(t))
        return QStringLiteral("INFORMAÇÕES: a tarefa agendada \"%1\" já está em execução.").arg(ShownName(t.Name));
    if (Systemd::UsesSystemctl(t)) {
        if (!Systemd::Systemctl({ QStringLiteral("start"), QStringLiteral("--no-block"),
                TSchtasks::UnitName(t.Name) + QStringLiteral(".service") }))
            Fail(QStringLiteral("O gerenciador de serviços do usuário não iniciou a tarefa."));
        t.Pid = 0;
        t.PidStart = 0;
    } else {
        // Apart from this command's streams (all three on /dev/null, in a session of its
        // own): a caller reading our answer to its end is not kept waiting by the run,
        // and the run never writes into a pipe that caller has closed.
        QProcess process;
        process.setProgram(t.Program);
        process.setArguments(t.Arguments);
        process.setWorkingDirectory(t.WorkFolder);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        // No shell takes part: the arguments reach the program word for word.
        if (!process.startDetached(&pid))
            Fail(QStringLiteral("Não foi possível iniciar %1.").arg(t.Program));
        t.Pid = pid;
        // Read at once: if the program has already exited, PidStart is 0 and Running treats the
        // run as over.
        t.PidStart = ProcessStart(pid);
    }
    t.LastRun = Now();
    t.LastResult = 0;
    store.Save();
    return QStringLiteral("ÊXITO: tentativa de executar a tarefa agendada \"%1\".").arg(ShownName(t.Name));
}

// Stops the service when the task has one, then sends SIGTERM to a /Run process only if its pid
// still has the recorded start time, so a reused pid is never signalled. The pid is forgotten
// either way and only the store is saved.
QString End(const TSwitches& s, QStringList& AWarnings)
{
    RequireTaskName(s);
    TStore store(AWarnings);
    const qsizetype index = IndexOfNamed(store, s);
    TTask& t = store.Tasks[index];
    if (!Running(t))
        Fail(QStringLiteral("A tarefa agendada \"%1\" não está em execução.").arg(ShownName(t.Name)));
    if (Systemd::UsesSystemctl(t))
        Systemd::Systemctl({ QStringLiteral("stop"), TSchtasks::UnitName(t.Name) + QStringLiteral(".service") });
    if (t.Pid > 0 && ProcessStart(t.Pid) == t.PidStart)
        ::kill(pid_t(t.Pid), SIGTERM);
    t.Pid = 0;
    t.PidStart = 0;
    store.Save();
    return QStringLiteral("ÊXITO: a tarefa agendada \"%1\" foi encerrada com êxito.").arg(ShownName(t.Name));
}

// ---- /Query ----------------------------------------------------------------------

QString StatusOf(const TTask& t)
{
    // A running task shows as running even when disabled.
    if (Running(t))
        return QStringLiteral("Em execução");
    return t.Enabled ? QStringLiteral("Pronto") : QStringLiteral("Desabilitado");
}

QString ScheduleTypeText(const TTask& t)
{
    static const QMap<QString, QString> names = { { QStringLiteral("MINUTE"), QStringLiteral("Por minuto") },
        { QStringLiteral("HOURLY"), QStringLiteral("Por hora") }, { QStringLiteral("DAILY"), QStringLiteral("Diária") },
        { QStringLiteral("WEEKLY"), QStringLiteral("Semanal") },
        { QStringLiteral("MONTHLY"), QStringLiteral("Mensal") }, { QStringLiteral("ONCE"), QStringLiteral("Uma vez") },
        { QStringLiteral("ONSTART"), QStringLiteral("Na inicialização do sistema") },
        { QStringLiteral("ONLOGON"), QStringLiteral("No logon") } };
    // A schedule without a name here shows as its stored word.
    return names.value(t.Schedule, t.Schedule);
}

// The back-end's own form of the times, the cron fields or the timer lines joined by spaces, so a
// table row or CSV line stays on one line.
QString ScheduleText(const TTask& t)
{
    if (t.Backend == QLatin1String("cron"))
        return QStringLiteral("crontab: ") + Cron::Times(t);
    QStringList lines = Systemd::TimerLines(t);
    return QStringLiteral("systemd: ") + lines.join(QLatin1Char(' '));
}

QString MinutesText(int AMinutes)
{
    // 150 minutes gives 2 hours and 30 minutes.
    return QStringLiteral("%1 hora(s) %2 minuto(s)").arg(AMinutes / 60).arg(AMinutes % 60);
}

QString RepeatEvery(const TTask& t)
{
    // MINUTE and HOURLY show their period, so HOURLY /MO 2 shows 2 hours 0 minutes; the others
    // show Interval when it is above 0.
    if (t.Schedule == QLatin1String("MINUTE") || t.Schedule == QLatin1String("HOURLY"))
        return MinutesText(PeriodMinutes(t));
    return t.Interval > 0 ? MinutesText(t.Interval) : QStringLiteral("Desabilitado");
}

// The order here must match VerboseValues; the short form takes indices 1 to 3, the name, next run
// and status.
QStringList VerboseColumns()
{
    return { QStringLiteral("Nome do host"), QStringLiteral("Nome da tarefa"), QStringLiteral("Próxima execução"),
        QStringLiteral("Status"), QStringLiteral("Modo de logon"), QStringLiteral("Última execução"),
        QStringLiteral("Último resultado"), QStringLiteral("Autor"), QStringLiteral("Tarefa a ser executada"),
        QStringLiteral("Iniciar em"), QStringLiteral("Comentário"), QStringLiteral("Estado da tarefa agendada"),
        QStringLiteral("Tempo ocioso"), QStringLiteral("Gerenciamento de energia"),
        QStringLiteral("Executar como usuário"), QStringLiteral("Excluir tarefa se não for reagendada"),
        QStringLiteral("Parar a tarefa se executada por X horas e X minutos"), QStringLiteral("Agendamento"),
        QStringLiteral("Tipo de agendamento"), QStringLiteral("Hora de início"), QStringLiteral("Data de início"),
        QStringLiteral("Data de término"), QStringLiteral("Dias"), QStringLiteral("Meses"),
        QStringLiteral("Repetir: a cada"), QStringLiteral("Repetir: até: hora"),
        QStringLiteral("Repetir: até: duração"), QStringLiteral("Repetir: parar se ainda estiver em execução") };
}

// One value per column of VerboseColumns, in the same order. Event tasks show no start time, start
// date or end date; columns with no counterpart here show fixed text, and the author fills both
// the author and the run-as column.
QStringList VerboseValues(const TTask& t, const QDateTime& ANow)
{
    const bool event = IsEvent(t);
    auto dateText = [](const QDate& d) {
        return d.isValid() ? FormatDateTime(QStringLiteral("dd/mm/yyyy"), QDateTime(d, QTime(0, 0))) : kNotAvailable;
    };
    auto timeText
        = [](const QTime& tm) { return tm.isValid() ? tm.toString(QStringLiteral("HH:mm:ss")) : kNotAvailable; };
    // A WEEKLY task on all seven days shows one phrase instead of the list.
    const bool everyDay = t.Schedule == QLatin1String("WEEKLY") && WeekDays(t).size() == 7;
    QString days = kNotAvailable;
    if (t.Schedule == QLatin1String("WEEKLY"))
        days = everyDay ? QStringLiteral("Todos os dias") : WeekDays(t).join(QStringLiteral(", "));
    else if (t.Schedule == QLatin1String("MONTHLY"))
        days = MonthDays(t).join(QStringLiteral(", "));
    QString months = kNotAvailable;
    if (t.Schedule == QLatin1String("MONTHLY"))
        months = t.Months.isEmpty() ? QStringLiteral("A cada %1 mês(es)").arg(t.Modifier)
                                    : t.Months.join(QStringLiteral(", "));
    return { QSysInfo::machineHostName(), t.Name, DateTimeText(TSchtasks::NextRun(t, ANow)), StatusOf(t),
        QStringLiteral("Somente interativo"), DateTimeText(t.LastRun), QString::number(t.LastResult), t.Author,
        t.Command, t.WorkFolder, kNotAvailable,
        t.Enabled ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado"), QStringLiteral("Desabilitado"),
        kNotAvailable, t.Author, t.DeleteAtEnd ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado"),
        t.KillAtEnd && t.Duration > 0 ? MinutesText(t.Duration) : QStringLiteral("Desabilitado"), ScheduleText(t),
        ScheduleTypeText(t), event ? kNotAvailable : timeText(StartTimeOf(t)),
        event ? kNotAvailable : dateText(StartDateOf(t)), event ? kNotAvailable : dateText(t.EndDate), days, months,
        RepeatEvery(t), timeText(t.EndTime), t.Duration > 0 ? MinutesText(t.Duration) : QStringLiteral("Desabilitado"),
        t.KillAtEnd ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado") };
}

// Each field quoted, with inner quotes doubled: a"b becomes "a""b". The loop works on a copy of
// each field, so the caller's list stays as it was.
QString CsvLine(const QStringList& AFields)
{
    QStringList quoted;
    for (QString field : AFields)
        quoted << QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

// The part before the last backslash: "\A\B" gives "\A", and a name whose only backslash leads
// gives the root "\".
QString FolderOf(const QString& AName)
{
    const qsizetype last = AName.lastIndexOf(QLatin1Char('\\'));
    return last <= 0 ? QStringLiteral("\\") : AName.left(last);
}

// Lists every task, or the one /TN names, sorted by name in any letter case; a journal is replayed
// even for this read, its warnings dropped. CSV is an optional header and one line per task; TABLE
// and LIST open a block with a blank line and a folder line whenever the folder differs from the
// previous task's.
QString Query(const TSwitches& s)
{
    CheckComputerAndUser(s);
    const QString format
        = s.Has(QStringLiteral("FO")) ? UpperCase(Trim(s.Value(QStringLiteral("FO")))) : QStringLiteral("TABLE");
    if (format != QLatin1String("TABLE") && format != QLatin1String("LIST") && format != QLatin1String("CSV"))
        Fail(QStringLiteral("Valor inválido para a opção /FO."));
    const bool noHeader = s.Has(QStringLiteral("NH"));
    // /NH with TABLE drops only the header rows; the folder lines remain.
    if (noHeader && format == QLatin1String("LIST"))
        Fail(QStringLiteral("A opção /NH só se aplica aos formatos TABLE e CSV."));
    const bool verbose = s.Has(QStringLiteral("V"));

    // The answer is the rows alone (a CSV reader takes every line for one): the warnings
    // of a repair are not shown here.
    QStringList repairWarnings;
    TStore store(repairWarnings);
    QList<TTask> tasks = store.Tasks;
    if (s.Has(QStringLiteral("TN")))
        tasks = { store.Tasks[IndexOfNamed(store, s)] };
    // Reached only without /TN, since a missing named task raises.
    if (tasks.isEmpty())
        return QStringLiteral("INFORMAÇÕES: Não há tarefas agendadas disponíveis no nível de acesso atual.");
    std::sort(tasks.begin(), tasks.end(),
        [](const TTask& a, const TTask& b) { return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0; });

    const QDateTime now = Now();
    const QStringList allColumns = VerboseColumns();
    // The short form: task name, next run and status.
    auto columnsOf = [&](const QStringList& all) { return verbose ? all : QStringList { all[1], all[2], all[3] }; };
    const QStringList columns = columnsOf(allColumns);
    QStringList lines;
    if (format == QLatin1String("CSV")) {
        if (!noHeader)
            lines << CsvLine(columns);
        for (const TTask& t : tasks)
            lines << CsvLine(columnsOf(VerboseValues(t, now)));
        return lines.join(QLatin1Char('\n'));
    }
    QString folder;
    for (const TTask& t : tasks) {
        QStringList values = columnsOf(VerboseValues(t, now));
        const QString taskFolder = FolderOf(t.Name);
        if (lines.isEmpty() || taskFolder != folder) {
            lines << QString() << QStringLiteral("Pasta: ") + taskFolder;
            folder = taskFolder;
            if (format == QLatin1String("TABLE") && !noHeader) {
                QStringList header;
                QStringList rule;
                for (qsizetype i = 0; i < columns.size(); ++i) {
                    // Header cells are cut to width so the rule lines up; values below are padded
                    // but not cut, so a long value pushes the later cells right.
                    const int width = i == 0 ? 40 : 22;
                    header << columns[i].leftJustified(width, QLatin1Char(' '), true);
                    rule << QString(width, QLatin1Char('='));
                }
                lines << TrimRight(header.join(QLatin1Char(' '))) << rule.join(QLatin1Char(' '));
            }
        }
        if (format == QLatin1String("LIST")) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                lines << (columns[i] + QStringLiteral(": ")).leftJustified(38) + values[i];
            lines << QString();
            continue;
        }
        // The table names a task within its folder.
        if (!verbose)
            values[0] = t.Name.mid(taskFolder == QLatin1String("\\") ? 1 : taskFolder.size() + 1);
        QStringList cells;
        for (qsizetype i = 0; i < values.size(); ++i)
            cells << values[i].leftJustified(i == 0 ? 40 : 22);
        lines << TrimRight(cells.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- help ------------------------------------------------------------------------

QString HelpText(const QString& AVerb)
{
    // The verb's usage text; an empty or other verb, as from a bare /?, gets the list of verbs.
    if (AVerb == QLatin1String("CREATE"))
        return QStringLiteral(
            "SCHTASKS /Create [/S sistema [/U usuário [/P senha]]] /SC agenda [/MO modificador] [/D dias]\n"
            "    [/M meses] [/ST hora] [/SD data] [/ED data] [/DELAY atraso] [/RL nível] [/F] [/NP] [/HRESULT]\n"
            "    /TN nome /TR tarefa\n\n"
            "Cria uma tarefa agendada do usuário. Agendas: MINUTE (minutos que dividem a hora: 1 2 3 4 5 6\n"
            "10 12 15 20 30; ou horas que dividem o dia) HOURLY (1 2 3 4 6 8 12) DAILY (1-365) WEEKLY (1-52;\n"
            "/D MON..SUN ou *) MONTHLY (1-12; /D 1..31 e /M JAN..DEC ou *) ONCE ONSTART ONLOGON. Datas em\n"
            "dd/mm/aaaa e horas em hh:mm. A tarefa é executada pelo temporizador do systemd do usuário ou pela\n"
            "crontab; /F substitui uma tarefa existente. Sem equivalente neste sistema: /ET /RI /DU /K /Z /I,\n"
            "ONIDLE e ONEVENT.");
    if (AVerb == QLatin1String("QUERY"))
        return QStringLiteral(
            "SCHTASKS /Query [/S sistema [/U usuário [/P senha]]] [/FO formato] [/NH] [/V] [/TN nome]\n\n"
            "Mostra as tarefas agendadas. Formatos: TABLE (padrão) LIST CSV; /NH omite o cabeçalho\n"
            "(TABLE e CSV); /V mostra todas as colunas.");
    if (AVerb == QLatin1String("RUN"))
        return QStringLiteral("SCHTASKS /Run [/S sistema [/U usuário [/P senha]]] [/I] /TN nome\n\n"
                              "Executa a tarefa agendada agora.");
    if (AVerb == QLatin1String("END"))
        return QStringLiteral("SCHTASKS /End [/S sistema [/U usuário [/P senha]]] /TN nome\n\n"
                              "Encerra a execução da tarefa iniciada por /Run ou pelo agendador.");
    if (AVerb == QLatin1String("CHANGE"))
        return QStringLiteral(
            "SCHTASKS /Change [/S sistema [/U usuário [/P senha]]] /TN nome [/TR tarefa] [/ST hora] [/SD data]\n"
            "    [/ED data] [/DELAY atraso] [/RL nível] [/ENABLE | /DISABLE]\n\n"
            "Altera as propriedades de uma tarefa agendada.");
    if (AVerb == QLatin1String("DELETE"))
        return QStringLiteral("SCHTASKS /Delete [/S sistema [/U usuário [/P senha]]] /TN nome /F\n\n"
                              "Exclui a tarefa agendada (/TN * exclui todas); /F confirma a exclusão.");
    return QStringLiteral("SCHTASKS /parâmetro [argumentos]\n\n"
                          "Agenda programas para execução periódica ou em um horário determinado, por meio dos\n"
                          "temporizadores do systemd do usuário ou da crontab.\n\n"
                          "Lista de parâmetros:\n"
                          "    /Create         Cria uma tarefa agendada.\n"
                          "    /Delete         Exclui uma tarefa agendada.\n"
                          "    /Query          Mostra as tarefas agendadas.\n"
                          "    /Change         Altera as propriedades de uma tarefa agendada.\n"
                          "    /Run            Executa a tarefa agendada agora.\n"
                          "    /End            Encerra a execução da tarefa agendada.\n"
                          "    /?              Mostra esta ajuda.\n\n"
                          "Veja SCHTASKS /parâmetro /? para a ajuda de cada um.");
}

} // namespace

// ---- TSchtasks -------------------------------------------------------------------

int TSchtasks::Run(const QStringList& AArguments, QString& AOutput)
{
    // Parses, then answers help or runs one verb; the answer is followed by any warnings the verb
    // gathered, one per line, and always ends in a newline. Messages raised through Fail already
    // carry the error prefix, and any other standard exception gets it here. The result is 0 on
    // success and 1 on an error.
    try {
        const TSwitches s = Parse(AArguments);
        if (s.Help) {
            AOutput = HelpText(s.Verb);
            return 0;
        }
        QStringList warnings;
        QString answer;
        if (s.Verb == QLatin1String("CREATE"))
            answer = Create(s, warnings);
        else if (s.Verb == QLatin1String("QUERY"))
            answer = Query(s);
        else if (s.Verb == QLatin1String("RUN"))
            answer = RunNow(s, warnings);
        else if (s.Verb == QLatin1String("END"))
            answer = End(s, warnings);
        else if (s.Verb == QLatin1String("CHANGE"))
            answer = Change(s, warnings);
        else
            answer = Delete(s, warnings);
        AOutput = (QStringList { answer } + warnings).join(QLatin1Char('\n')) + QLatin1Char('\n');
        return 0;
    } catch (const TError& error) {
        AOutput = error.Message + QLatin1Char('\n');
        return 1;
    } catch (const std::exception& error) {
        AOutput = QStringLiteral("ERRO: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n');
        return 1;
    }
}

// TARVO_SCHTASKS_STORE moves the store, its lock and its journal anywhere; otherwise they live in
// tarvo-schtasks under the user's config folder.
QString TSchtasks::StoreFolder()
{
    const QString folder = Variable("TARVO_SCHTASKS_STORE");
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tarvo-schtasks");
}

// Where the user's units go unless TARVO_SCHTASKS_SYSTEMD_DIR says otherwise; setting that
// variable also makes DetectBackend choose systemd.
QString TSchtasks::SystemdFolder()
{
    const QString folder = Variable("TARVO_SCHTASKS_SYSTEMD_DIR");
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
}

// Empty unless TARVO_SCHTASKS_CRONTAB is set; setting it also makes DetectBackend choose cron when
// systemd is not redirected.
QString TSchtasks::CrontabFile()
{
    return Variable("TARVO_SCHTASKS_CRONTAB");
}

// Escapes the name, without its leading backslash, into unit-safe characters: ASCII letters,
// digits and dots stay, each backslash becomes a dash, and anything else becomes an underscore and
// four lowercase hex digits. Example: "\Backup\Daily run" gives tarvo-task-Backup-Daily_0020run.
QString TSchtasks::UnitName(const QString& ATaskName)
{
    QString name = kUnitPrefix;
    const QString bare = ATaskName.startsWith(QLatin1Char('\\')) ? ATaskName.mid(1) : ATaskName;
    const QString hashMark = QStringLiteral("_h");
    const qsizetype hashLength = hashMark.size() + 16;
    qsizetype readable = -1; // where the readable start of a long name ends
    for (QChar c : bare) {
        const qsizetype before = name.size();
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.')
            name += c;
        else if (u == '\\')
            name += QLatin1Char('-');
        else
            name += QStringLiteral("_%1").arg(u, 4, 16, QLatin1Char('0'));
        // readable is the length before the first character that takes the name past 182, that is
        // 200 less the 18-character tail, so the cut never splits an escape.
        if (readable < 0 && name.size() > kMaxUnitName - hashLength)
            readable = before;
    }
    if (name.size() <= kMaxUnitName)
        return name;
    // Past the limit: the readable start and a hash of the whole name, far within the
    // service manager's 255 bytes. No short name escapes to "_h", so none meets it.
    return name.left(readable) + hashMark
        + QString::fromLatin1(QCryptographicHash::hash(bare.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// The next start after ANow, or an invalid time for a disabled or event task, one past its end, or
// one never due again. Calendar schedules walk day by day through RunsOn at the task's start time.
QDateTime TSchtasks::NextRun(const TTask& ATask, const QDateTime& ANow)
{
    const TTask& t = ATask;
    if (!t.Enabled)
        return QDateTime();
    const QTime time = StartTimeOf(t);
    const QDate start = StartDateOf(t);
    auto beforeEnd
        = [&t](const QDateTime& at) { return !t.EndDate.isValid() || at.date() <= t.EndDate ? at : QDateTime(); };
    if (t.Schedule == QLatin1String("MINUTE") || t.Schedule == QLatin1String("HOURLY")) {
        const QDateTime first(start, time);
        if (first > ANow)
            return beforeEnd(first);
        const qint64 period = qint64(PeriodMinutes(t)) * 60;
        // Whole periods from the first start, and a start exactly at ANow counts as past. Example:
        // first 10:00, every 15 minutes, now 10:31:20: 1880 / 900 + 1 = 3 steps, so 10:45.
        const qint64 steps = first.secsTo(ANow) / period + 1;
        return beforeEnd(first.addSecs(steps * period));
    }
    if (t.Schedule == QLatin1String("ONSTART") || t.Schedule == QLatin1String("ONLOGON"))
        return QDateTime();
    // Day by day from the later of today and the start: long enough for every period.
    QDate day = qMax(start, ANow.date());
    // Up to 2 * 366 * 12 + 31 = 8815 days are tried before giving up.
    for (int i = 0; i < 2 * 366 * 12 + 31; ++i, day = day.addDays(1)) {
        if (t.EndDate.isValid() && day > t.EndDate)
            break;
        const QDateTime at(day, time);
        if (at > ANow && RunsOn(t, day))
            return at;
        // A ONCE task can match only its start day, so the walk ends after it.
        if (t.Schedule == QLatin1String("ONCE") && day >= start)
            break;
    }
    return QDateTime();
}

// ---- shared by the command and its back-ends --------------------------------------

void Fail(const QString& AMessage)
{
    // Each failure carries the ERRO prefix; Run catches the TError, prints its message and returns
    // 1.
    throw TError { QStringLiteral("ERRO: ") + AMessage };
}

// RunProgramBytes with the output decoded as UTF-8, when asked for.
bool RunProgram(
    const QString& AProgram, const QStringList& AArguments, QString* AOutput, const QByteArray& AInput, QString* AError)
{
    QByteArray output;
    const bool done = RunProgramBytes(AProgram, AArguments, AOutput ? &output : nullptr, AInput, AError);
    if (AOutput)
        *AOutput = QString::fromUtf8(output);
    return done;
}

// Runs a helper with LC_ALL=C, writing AInput when it is not null and closing the input either way
// so the helper never waits for more. With AError, standard error is kept apart and returned, even
// on success; without it, it is merged into the output. Success is a normal exit with code 0,
// within 10 seconds to start and 30 to finish; a late helper is killed.
bool RunProgramBytes(const QString& AProgram, const QStringList& AArguments, QByteArray* AOutput,
    const QByteArray& AInput, QString* AError)
{
    QProcess process;
    process.setProgram(AProgram);
    process.setArguments(AArguments);
    // Helpers answer in English, the form their messages are recognised in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(AError ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(10000)) {
        if (AError)
            *AError = QStringLiteral("%1: %2").arg(AProgram, process.errorString());
        return false;
    }
    if (!AInput.isNull())
        process.write(AInput);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        if (AError)
            *AError = QStringLiteral("%1 não terminou a tempo.").arg(AProgram);
        return false;
    }
    if (AOutput)
        *AOutput = process.readAllStandardOutput();
    if (AError)
        *AError = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit) {
        if (AError)
            *AError = QStringLiteral("%1 terminou de forma anormal.").arg(AProgram);
        return false;
    }
    return process.exitCode() == 0;
}

void WriteFile(const QString& AFile, const QByteArray& AContent, QFileDevice::Permissions APermissions)
{
    QString error;
    if (!WriteFileWhole(AFile, AContent, error, APermissions))
        Fail(QStringLiteral("Não foi possível gravar %1: %2").arg(QDir::toNativeSeparators(AFile), error));
}

// Permissions are set only on a folder it creates, at its last level; an existing folder keeps its
// own.
void EnsureFolder(const QString& AFolder, QFileDevice::Permissions APermissions)
{
    if (!QDir(AFolder).exists()) {
        if (!QDir().mkpath(AFolder))
            Fail(QStringLiteral("Não foi possível criar a pasta %1.").arg(AFolder));
        QFile::setPermissions(AFolder, APermissions);
    }
}

bool SystemdRedirected()
{
    return !Variable("TARVO_SCHTASKS_SYSTEMD_DIR").isEmpty();
}

bool CrontabRedirected()
{
    return !Variable("TARVO_SCHTASKS_CRONTAB").isEmpty();
}

// Midnight when no start time is stored, as for event tasks.
QTime StartTimeOf(const TTask& t)
{
    return t.StartTime.isValid() ? t.StartTime : QTime(0, 0);
}

QDate StartDateOf(const TTask& t)
{
    // With no start date, the creation day; only a record with neither falls back to today.
    return t.StartDate.isValid() ? t.StartDate : (t.Created.isValid() ? t.Created.date() : QDate::currentDate());
}

int PeriodMinutes(const TTask& t)
{
    // HOURLY /MO 3 gives 180 minutes; MINUTE's modifier already counts minutes.
    return t.Schedule == QLatin1String("HOURLY") ? t.Modifier * 60 : t.Modifier;
}

QStringList WeekDays(const TTask& t)
{
    if (!t.Days.isEmpty())
        return t.Days;
    // Without /D, the weekday of the start date alone.
    return { kDayWords.at(StartDateOf(t).dayOfWeek() - 1) };
}

QStringList MonthDays(const TTask& t)
{
    // Without /D, the first of the month.
    return t.Days.isEmpty() ? QStringList { QStringLiteral("1") } : t.Days;
}

int MonthNumber(const QString& AWord)
{
    return int(kMonthWords.indexOf(AWord)) + 1;
}

namespace {

// Sets the shell's d to today (yyyymmdd) and y to its year counted from March.
const QString kToday = QStringLiteral("d=$(date +%Y%m%d) && y=$((d / 10000 - (d / 100 % 100 <= 2))) && ");
// The number of that day as DayNumber counts it.
const QString kDayNumber
    = QStringLiteral("y * 365 + y / 4 - y / 100 + y / 400 + (153 * ((d / 100 % 100 + 9) % 12) + 2) / 5 + d % 100");

// Days from a fixed origin (civil calendar, March-based years), the shell's way.
qint64 DayNumber(const QDate& ADate)
{
    // The same arithmetic as kDayNumber, so a difference in the shell equals one here: January and
    // February count as months 10 and 11 of the year before. For a March day the month term is
    // (153 * 0 + 2) / 5 = 0; for a January day it is (153 * 10 + 2) / 5 = 306.
    const qint64 y = ADate.year() - (ADate.month() <= 2 ? 1 : 0);
    return y * 365 + y / 4 - y / 100 + y / 400 + (153 * ((ADate.month() + 9) % 12) + 2) / 5 + ADate.day();
}

} // namespace

// Shell tests that a run must pass before the program starts, for what the timer or cron line
// cannot say itself: a first start still ahead, a last day, and every n days, weeks or months
// counted from the start. Event tasks get none.
QStringList RunChecks(const TTask& t)
{
    if (IsEvent(t))
        return {};
    QStringList checks;
    // The calendar repeats from any day: a first start still ahead when the task was
    // written (a later start date or time) is kept by the run itself.
    const QDateTime first(StartDateOf(t), StartTimeOf(t));
    if (!t.Created.isValid() || first > t.Created)
        checks << QStringLiteral("test \"$(date +%Y%m%d%H%M)\" -ge ") + first.toString(QStringLiteral("yyyyMMddHHmm"));
    // Neither the calendar nor cron ends on a day (cron has no year: ONCE ends on its day too).
    const QDate last = t.Schedule == QLatin1String("ONCE") ? StartDateOf(t) : t.EndDate;
    if (last.isValid())
        checks << QStringLiteral("test \"$(date +%Y%m%d)\" -le ") + last.toString(QStringLiteral("yyyyMMdd"));
    // Every n days, weeks or months (the calendar restarts them each month or year): the
    // timer fires every day or month, and the run goes on in the right ones only,
    // counted from the start as /Query counts them.
    const QDate start = StartDateOf(t);
    // DAILY /MO 3: today's day number less the start's must divide by 3; /MO 1 needs no test.
    if (t.Schedule == QLatin1String("DAILY") && t.Modifier > 1)
        checks << kToday
                + QStringLiteral("test $(((%1 - %2) % %3)) -eq 0")
                      .arg(kDayNumber)
                      .arg(DayNumber(start))
                      .arg(t.Modifier);
    // Counted in whole weeks from the Monday of the start's week, as RunsOn counts them.
    if (t.Schedule == QLatin1String("WEEKLY") && t.Modifier > 1)
        checks << kToday
                + QStringLiteral("test $(((%1 - %2) / 7 % %3)) -eq 0")
                      .arg(kDayNumber)
                      .arg(DayNumber(start.addDays(1 - start.dayOfWeek())))
                      .arg(t.Modifier);
    // Only without /M and with a /MO not dividing 12, so only /MO 5, 7, 8, 9, 10 or 11 gets this
    // test: with /MO 5 from a June start, the months since the start, counted as year * 12 +
    // month, must divide by 5.
    if (t.Schedule == QLatin1String("MONTHLY") && t.Months.isEmpty() && 12 % t.Modifier != 0)
        checks << kToday
                + QStringLiteral("test $(((d / 10000 * 12 + d / 100 % 100 - %1) % %2)) -eq 0")
                      .arg(start.year() * 12 + start.month())
                      .arg(t.Modifier);
    return checks;
}

} // namespace Schtasks
