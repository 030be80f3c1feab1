#include "core/tools/schtasks/systemd_backend.h"

#include "core/library/strings/strings.h"
#include "core/runtime/text.h"

#include <QFile>

namespace Schtasks::Systemd {

namespace {

QString SystemdDay(const QString& AWord)
{
    return AWord.left(1) + LowerCase(AWord.mid(1));
}

// A word of ExecStart= or Environment=: double quotes with C escapes; "%" starts a
// specifier and, in ExecStart's arguments, "$" a variable: both are written twice.
// The program word expands no variable, so its "$" stays single.
QString UnitWord(const QString& AValue, bool AExpandsVariables)
{
    QString word = QStringLiteral("\"");
    for (QChar c : AValue) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            word += QLatin1Char('\\');
        else if (c == QLatin1Char('%') || (AExpandsVariables && c == QLatin1Char('$')))
            word += c;
        word += c;
    }
    return word + QLatin1Char('"');
}

// Text taken as it stands but for the specifiers.
QString UnitText(const QString& AValue)
{
    QString text = AValue;
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// The service manager refuses a program path holding quotes or a backslash ("Executable
// name contains special characters"), though a file may well be named so.
bool SafeProgramWord(const QString& AProgram)
{
    for (QChar c : AProgram)
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return false;
    return true;
}

QString TimerFile(const TTask& t)
{
    return TSchtasks::SystemdFolder() + QLatin1Char('/') + TSchtasks::UnitName(t.Name) + QStringLiteral(".timer");
}

QString ServiceFile(const TTask& t)
{
    return TSchtasks::SystemdFolder() + QLatin1Char('/') + TSchtasks::UnitName(t.Name) + QStringLiteral(".service");
}

QString WantsLink(const TTask& t)
{
    return TSchtasks::SystemdFolder() + QStringLiteral("/timers.target.wants/") + TSchtasks::UnitName(t.Name)
        + QStringLiteral(".timer");
}

} // namespace

QStringList TimerLines(const TTask& t)
{
    const QTime time = StartTimeOf(t);
    const QString clock = TLibStr::StrZero(time.hour(), 2) + QLatin1Char(':') + TLibStr::StrZero(time.minute(), 2)
        + QStringLiteral(":00");
    // Only periods that divide an hour, or whole hours that divide a day, are accepted:
    // the calendar then repeats them exactly from the start time.
    if (t.Schedule == QLatin1String("MINUTE") || t.Schedule == QLatin1String("HOURLY")) {
        const int period = PeriodMinutes(t);
        if (period < 60)
            return { QStringLiteral("OnCalendar=*-*-* *:%1/%2:00")
                         .arg(TLibStr::StrZero(time.minute() % period, 2))
                         .arg(period) };
        const int hours = period / 60;
        const QString hour = hours == 1
            ? QStringLiteral("*")
            : QStringLiteral("%1/%2").arg(TLibStr::StrZero(time.hour() % hours, 2)).arg(hours);
        return { QStringLiteral("OnCalendar=*-*-* %1:%2:00").arg(hour, TLibStr::StrZero(time.minute(), 2)) };
    }
    if (t.Schedule == QLatin1String("DAILY"))
        return { QStringLiteral("OnCalendar=*-*-* ") + clock };
    if (t.Schedule == QLatin1String("WEEKLY")) {
        QStringList days;
        for (const QString& day : WeekDays(t))
            days << SystemdDay(day);
        return { QStringLiteral("OnCalendar=%1 *-*-* %2").arg(days.join(QLatin1Char(',')), clock) };
    }
    if (t.Schedule == QLatin1String("MONTHLY")) {
        QString months = QStringLiteral("*");
        if (!t.Months.isEmpty()) {
            QStringList numbers;
            for (const QString& month : t.Months)
                numbers << TLibStr::StrZero(MonthNumber(month), 2);
            months = numbers.join(QLatin1Char(','));
        } else if (t.Modifier > 1 && 12 % t.Modifier == 0) {
            // Every n months from the start's month, n dividing 12: the same months each year
            // (any other n is every month, and the run checks which).
            months = QStringLiteral("%1/%2")
                         .arg(TLibStr::StrZero((StartDateOf(t).month() - 1) % t.Modifier + 1, 2))
                         .arg(t.Modifier);
        }
        QStringList days;
        for (const QString& day : MonthDays(t))
            days << TLibStr::StrZero(day.toInt(), 2);
        return { QStringLiteral("OnCalendar=*-%1-%2 %3").arg(months, days.join(QLatin1Char(',')), clock) };
    }
    if (t.Schedule == QLatin1String("ONCE"))
        return { QStringLiteral("OnCalendar=%1 %2").arg(StartDateOf(t).toString(Qt::ISODate), clock) };
    // ONSTART and ONLOGON: a user's timers start with the user's session.
    return { QStringLiteral("OnStartupSec=%1s").arg(qMax(1, t.DelaySeconds)) };
}

QString TimerUnit(const TTask& ATask)
{
    QStringList lines { QStringLiteral("[Unit]"), QStringLiteral("Description=Tarefa agendada ") + UnitText(ATask.Name),
        QString(), QStringLiteral("[Timer]") };
    lines << TimerLines(ATask);
    lines << QStringLiteral("AccuracySec=1s")
          << QStringLiteral("Unit=") + TSchtasks::UnitName(ATask.Name) + QStringLiteral(".service") << QString()
          << QStringLiteral("[Install]") << QStringLiteral("WantedBy=timers.target");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString ServiceUnit(const TTask& ATask)
{
    QStringList command;
    if (SafeProgramWord(ATask.Program))
        command << UnitWord(ATask.Program, false);
    else
        // The shell starts it by a path given as an argument, where any character is allowed.
        command << QStringLiteral("/bin/sh -c") << UnitWord(QStringLiteral("exec \"$0\" \"$@\""), true)
                << UnitWord(ATask.Program, true);
    for (const QString& argument : ATask.Arguments)
        command << UnitWord(argument, true);
    // The folder is taken as written but for specifiers; a "/" after it keeps a last
    // backslash from joining the next line and a last blank from being trimmed, and
    // the manager drops it again.
    QString folder = UnitText(ATask.WorkFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QStringList lines { QStringLiteral("[Unit]"), QStringLiteral("Description=Tarefa agendada ") + UnitText(ATask.Name),
        QString(), QStringLiteral("[Service]"), QStringLiteral("Type=simple"),
        QStringLiteral("WorkingDirectory=") + folder };
    const QStringList checks = RunChecks(ATask);
    if (!checks.isEmpty())
        lines << QStringLiteral("ExecCondition=/bin/sh -c ") + UnitWord(checks.join(QStringLiteral(" && ")), true);
    lines << QStringLiteral("ExecStart=") + command.join(QLatin1Char(' '));
    for (const QString& variable : ATask.Environment)
        lines << QStringLiteral("Environment=") + UnitWord(variable, false);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool UsesSystemctl(const TTask& ATask)
{
    return ATask.Backend == QLatin1String("systemd") && !SystemdRedirected();
}

bool Systemctl(const QStringList& AArguments, QString* AOutput)
{
    return RunProgram(QStringLiteral("systemctl"), QStringList { QStringLiteral("--user") } + AArguments, AOutput);
}

void Install(const TTask& t, QStringList& AWarnings)
{
    const QString folder = TSchtasks::SystemdFolder();
    EnsureFolder(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto mode
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    WriteFile(ServiceFile(t), ServiceUnit(t).toUtf8(), mode);
    WriteFile(TimerFile(t), TimerUnit(t).toUtf8(), mode);
    // Enabling a user timer is this link; starting it now is the manager's.
    QFile::remove(WantsLink(t));
    if (t.Enabled) {
        EnsureFolder(folder + QStringLiteral("/timers.target.wants"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!QFile::link(TimerFile(t), WantsLink(t)))
            Fail(QStringLiteral("Não foi possível habilitar o temporizador %1.").arg(WantsLink(t)));
    }
    if (!SystemdRedirected()) {
        const QString timer = TSchtasks::UnitName(t.Name) + QStringLiteral(".timer");
        if (!Systemctl({ QStringLiteral("daemon-reload") })
            || !Systemctl({ t.Enabled ? QStringLiteral("restart") : QStringLiteral("stop"), timer }))
            AWarnings << QStringLiteral("AVISO: O gerenciador de serviços do usuário não confirmou o temporizador %1.")
                             .arg(timer);
    }
}

void Uninstall(const TTask& t)
{
    const QString unit = TSchtasks::UnitName(t.Name);
    if (!SystemdRedirected())
        Systemctl({ QStringLiteral("stop"), unit + QStringLiteral(".timer"), unit + QStringLiteral(".service") });
    QFile::remove(WantsLink(t));
    QFile::remove(TimerFile(t));
    QFile::remove(ServiceFile(t));
    if (!SystemdRedirected())
        Systemctl({ QStringLiteral("daemon-reload") });
}

} // namespace Schtasks::Systemd
