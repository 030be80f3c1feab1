#include "core/tools/schtasks/cron_backend.h"

#include "core/runtime/text.h"

#include <QFile>

namespace Schtasks::Cron {

namespace {

const QString kMarker = QStringLiteral("# tarvo-schtasks ");
// The longest command cron runs whole (MAX_COMMAND of its source, 1,000 bytes), taken
// for the whole line.
const qsizetype kMaxLine = 1000;

// A word for sh in a cron line: in single quotes (a "'" closes them, is escaped and
// reopens them), each "%" outside them as "\%", which cron turns back into "%" (a bare
// one ends the command). The "'" before it keeps a backslash of the value from
// pairing with cron's.
QString Word(const QString& AValue)
{
    QString word = QStringLiteral("'");
    for (QChar c : AValue) {
        if (c == QLatin1Char('\''))
            word += QStringLiteral("'\\''");
        else if (c == QLatin1Char('%'))
            word += QStringLiteral("'\\%'");
        else
            word += c;
    }
    return word + QLatin1Char('\'');
}

// Fixed shell text, with no value in it: only its "%" need cron's escape.
QString Text(QString AText)
{
    return AText.replace(QLatin1Char('%'), QStringLiteral("\\%"));
}

// The crontab as it is, bytes and all: a line of the user's need not be UTF-8.
QByteArray Read()
{
    if (CrontabRedirected()) {
        QFile file(TSchtasks::CrontabFile());
        if (!file.exists())
            return QByteArray();
        if (!file.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("Não foi possível ler a crontab: %1").arg(file.errorString()));
        return file.readAll();
    }
    QByteArray output;
    QString error;
    if (RunProgramBytes(QStringLiteral("crontab"), { QStringLiteral("-l") }, &output, QByteArray(), &error))
        return output;
    // "crontab -l" also fails when the user has none yet: only that is an empty crontab.
    // Any other failure must not be taken for one, or writing would wipe the user's lines.
    if (error.contains(QLatin1String("no crontab for")))
        return QByteArray();
    Fail(QStringLiteral("Não foi possível ler a crontab do usuário, que não foi alterada: %1").arg(Trim(error)));
}

// The whole crontab in one step.
void Write(const QByteArray& AContent)
{
    if (CrontabRedirected()) {
        WriteFile(TSchtasks::CrontabFile(), AContent, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return;
    }
    // Handed over as a whole file: through a pipe, a command killed halfway would leave
    // crontab the start of the table to install as if it were all of it.
    const QString file = TSchtasks::StoreFolder() + QStringLiteral("/crontab.new");
    WriteFile(file, AContent, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    const bool done = RunProgramBytes(QStringLiteral("crontab"), { file }, nullptr, QByteArray(), &error);
    QFile::remove(file);
    if (!done)
        Fail(QStringLiteral("Não foi possível gravar a crontab do usuário: %1").arg(Trim(error)));
}

// The crontab without the task's line, every other byte as it was.
QByteArray Without(const QByteArray& AContent, const TTask& t)
{
    const QByteArray marker = (kMarker + TSchtasks::UnitName(t.Name)).toUtf8();
    QList<QByteArray> kept;
    for (const QByteArray& line : AContent.split('\n'))
        if (!line.endsWith(marker))
            kept << line;
    return kept.join('\n');
}

} // namespace

QString Times(const TTask& t)
{
    const QTime time = StartTimeOf(t);
    const QString minute = QString::number(time.minute());
    const QString hour = QString::number(time.hour());
    // Only periods that divide an hour, or whole hours that divide a day, are accepted.
    if (t.Schedule == QLatin1String("MINUTE") || t.Schedule == QLatin1String("HOURLY")) {
        const int period = PeriodMinutes(t);
        if (period < 60)
            return QStringLiteral("%1-59/%2 * * * *").arg(time.minute() % period).arg(period);
        const int hours = period / 60;
        return QStringLiteral("%1 %2-23/%3 * * *").arg(minute).arg(time.hour() % hours).arg(hours);
    }
    if (t.Schedule == QLatin1String("DAILY"))
        return QStringLiteral("%1 %2 * * *").arg(minute, hour);
    if (t.Schedule == QLatin1String("WEEKLY"))
        return QStringLiteral("%1 %2 * * %3").arg(minute, hour, LowerCase(WeekDays(t).join(QLatin1Char(','))));
    if (t.Schedule == QLatin1String("MONTHLY")) {
        QString months = QStringLiteral("*");
        if (!t.Months.isEmpty()) {
            QStringList numbers;
            for (const QString& month : t.Months)
                numbers << QString::number(MonthNumber(month));
            months = numbers.join(QLatin1Char(','));
        } else if (t.Modifier > 1 && 12 % t.Modifier == 0) {
            months = QStringLiteral("%1-12/%2").arg((StartDateOf(t).month() - 1) % t.Modifier + 1).arg(t.Modifier);
        }
        return QStringLiteral("%1 %2 %3 %4 *").arg(minute, hour, MonthDays(t).join(QLatin1Char(',')), months);
    }
    if (t.Schedule == QLatin1String("ONCE")) {
        // Cron has no year: the run's check keeps the one day.
        const QDate date = StartDateOf(t);
        return QStringLiteral("%1 %2 %3 %4 *").arg(minute, hour).arg(date.day()).arg(date.month());
    }
    return QStringLiteral("@reboot");
}

QString Line(const TTask& t)
{
    QString command;
    for (const QString& check : RunChecks(t))
        command += Text(check) + QStringLiteral(" && ");
    command += QStringLiteral("cd ") + Word(t.WorkFolder) + QStringLiteral(" && ");
    if (t.DelaySeconds > 0)
        command += QStringLiteral("sleep %1 && ").arg(t.DelaySeconds);
    for (const QString& variable : t.Environment) {
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        command += variable.left(equals) + QLatin1Char('=') + Word(variable.mid(equals + 1)) + QLatin1Char(' ');
    }
    command += QStringLiteral("exec ") + Word(t.Program);
    for (const QString& argument : t.Arguments)
        command += QLatin1Char(' ') + Word(argument);
    return Times(t) + QLatin1Char(' ') + command + QLatin1Char(' ') + kMarker + TSchtasks::UnitName(t.Name);
}

void Install(const TTask& t)
{
    // Cron has no log-on: its only event is its own start, at boot.
    if (t.Schedule == QLatin1String("ONLOGON"))
        Fail(QStringLiteral("O agendamento ONLOGON não é suportado pela crontab, que só inicia tarefas na "
                            "inicialização do sistema (use ONSTART)."));
    const QByteArray line = Line(t).toUtf8();
    // Cron cuts a command past this length and runs what is left.
    if (line.size() > kMaxLine)
        Fail(QStringLiteral("A linha da tarefa na crontab teria %1 bytes; a crontab não executa linhas com mais de "
                            "%2 bytes.")
                 .arg(line.size())
                 .arg(kMaxLine));
    QByteArray content = Without(Read(), t);
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += (t.Enabled ? QByteArray() : QByteArray("#")) + line + '\n';
    Write(content);
}

void Uninstall(const TTask& t)
{
    const QByteArray content = Read();
    const QByteArray kept = Without(content, t);
    if (kept != content)
        Write(kept);
}

} // namespace Schtasks::Cron
