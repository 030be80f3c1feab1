#include "core/library/so/windows_taskscheduler.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/tools/schtasks/cron_backend.h"
#include "core/tools/schtasks/schtasks.h"
#include "core/tools/schtasks/systemd_backend.h"
#include "support/fixed_clock.h"
#include "support/gui_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <random>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

using Schtasks::TSchtasks;
using Schtasks::TTask;

namespace {

QString ReadText(const QString& AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteScript(const QString& AFile, const QString& ABody)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + ABody + "\n").toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Every folder of the command in a temporary one; the wrapper runs the built command.
class SchtasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        qputenv("TARVO_SCHTASKS_STORE", Path("store").toUtf8());
        qputenv("TARVO_SCHTASKS_SYSTEMD_DIR", Path("units").toUtf8());
        qunsetenv("TARVO_SCHTASKS_CRONTAB");
        TLibSOWindowsTaskScheduler::SetProgram(QStringLiteral(TARVO_BINARY_DIR "/schtasks"));
    }
    void TearDown() override
    {
        TLibSOWindowsTaskScheduler::SetProgram(QString());
        qunsetenv("TARVO_SCHTASKS_STORE");
        qunsetenv("TARVO_SCHTASKS_SYSTEMD_DIR");
        qunsetenv("TARVO_SCHTASKS_CRONTAB");
    }
    void UseCron()
    {
        qunsetenv("TARVO_SCHTASKS_SYSTEMD_DIR");
        qputenv("TARVO_SCHTASKS_CRONTAB", Path("crontab").toUtf8());
    }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // Runs the command in this process: the answer, and the exit code in ACode.
    static QString Run(const QStringList& AArguments, int* ACode = nullptr)
    {
        QString output;
        const int code = TSchtasks::Run(AArguments, output);
        if (ACode)
            *ACode = code;
        return output;
    }
    // Runs the built command, as the library and a user do.
    static QString Exec(const QStringList& AArguments, int* ACode = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(TARVO_BINARY_DIR "/schtasks"), AArguments);
        const bool ended = process.waitForFinished(30000);
        if (ACode)
            *ACode = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The command line of the built command run as a process of its own. When the tests
    // run as root, for whom nothing is read-only, it runs as "nobody", the folder given
    // over to it first.
    QStringList Command(const QStringList& AArguments)
    {
        if (::geteuid() != 0)
            return QStringList { QStringLiteral(TARVO_BINARY_DIR "/schtasks") } + AArguments;
        const QStringList command = QStringList { NobodysCopy() } + AArguments;
        ::lchown(QFile::encodeName(FDir.path()).constData(), kNobody, kNobody);
        for (QDirIterator entry(FDir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                 QDirIterator::Subdirectories);
             entry.hasNext();)
            ::lchown(QFile::encodeName(entry.next()).constData(), kNobody, kNobody);
        return QStringList { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--" } + command;
    }
    void Start(QProcess& AProcess, const QStringList& AArguments)
    {
        const QStringList command = Command(AArguments);
        AProcess.start(command[0], command.mid(1));
        ASSERT_TRUE(AProcess.waitForStarted(10000));
    }
    // Runs the built command: its answer, and the exit code in ACode.
    QString RunProcess(const QStringList& AArguments, int* ACode = nullptr)
    {
        QProcess process;
        Start(process, AArguments);
        EXPECT_TRUE(process.waitForFinished(120000)) << qPrintable(AArguments.join(' '));
        if (ACode)
            *ACode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The built command where "nobody" can run it: the build folder may lie in a folder
    // only root enters (a clone in root's home).
    static QString NobodysCopy()
    {
        static QTemporaryDir folder;
        static const QString copy = [] {
            const QString file = folder.filePath(QStringLiteral("schtasks"));
            QFile::copy(QStringLiteral(TARVO_BINARY_DIR "/schtasks"), file);
            QFile(folder.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
            return file;
        }();
        return copy;
    }

    static constexpr uid_t kNobody = 65534;
    QTemporaryDir FDir;
};

TTask Task(const QString& ASchedule, int AModifier, QTime AStart = QTime(14, 7))
{
    TTask t;
    t.Name = QStringLiteral("\\T");
    t.Schedule = ASchedule;
    t.Modifier = AModifier;
    t.StartDate = QDate(2025, 3, 5); // a Wednesday
    t.StartTime = AStart;
    return t;
}

QString TimerLines(const TTask& ATask)
{
    QStringList lines;
    for (const QString& line : Schtasks::Systemd::TimerUnit(ATask).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("On")))
            lines << line;
    return lines.join(QLatin1Char('|'));
}

} // namespace

TEST_F(SchtasksTest, TheHubsTaskIsCreatedOnceWithItsTimerAndRemovedWithIt)
{
    using Scheduler = TLibSOWindowsTaskScheduler;
    const QString executable = QCoreApplication::applicationFilePath();
    EXPECT_FALSE(Scheduler::TaskExists(QStringLiteral("Tarvo")));

    auto create = [&] {
        return Scheduler::CreateTask()
            ->Scheduling(csMINUTE, 15)
            ->Executable(executable)
            ->Level(tclHisghest)
            ->TaskName(QStringLiteral("Tarvo"))
            ->Execute(true);
    };
    EXPECT_TRUE(create().startsWith(QStringLiteral("ÊXITO:")));
    EXPECT_EQ(Scheduler::LastCommand(),
        QStringLiteral("SCHTASKS /Create /TN \\Tarvo /RL HIGHEST /TR %1 /SC MINUTE /MO 15").arg(executable));
    EXPECT_TRUE(Scheduler::TaskExists(QStringLiteral("Tarvo")));
    EXPECT_TRUE(Scheduler::TaskExists(QStringLiteral("tarvo")));

    const QString service = ReadText(Path("units/tarvo-task-Tarvo.service"));
    EXPECT_TRUE(service.contains(QStringLiteral("\nExecStart=\"%1\"\n").arg(executable)));
    EXPECT_TRUE(service.contains(QStringLiteral("\nWorkingDirectory=%1/\n").arg(QFileInfo(executable).absolutePath())));
    const QString timer = ReadText(Path("units/tarvo-task-Tarvo.timer"));
    EXPECT_TRUE(timer.contains(QRegularExpression(QStringLiteral("\nOnCalendar=\\*-\\*-\\* \\*:[01][0-9]/15:00\n"))))
        << qPrintable(timer);
    EXPECT_TRUE(timer.contains(QStringLiteral("\nUnit=tarvo-task-Tarvo.service\n")));
    EXPECT_EQ(QFileInfo(Path("units/timers.target.wants/tarvo-task-Tarvo.timer")).symLinkTarget(),
        Path("units/tarvo-task-Tarvo.timer"));

    // The query the hub reads: one row, its columns where the wrapper looks for them.
    const TJSON rows
        = LibJson::parse(Scheduler::QueryTask()->View(tqvJSON)->TaskName(QStringLiteral("Tarvo"))->Execute(true));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "\\Tarvo");
    EXPECT_EQ(rows[0]["task"], LibJson::str(executable));
    EXPECT_EQ(rows[0]["status"], "Pronto");
    EXPECT_EQ(rows[0]["type_schedule"], "Por minuto");

    try {
        create();
        FAIL() << "a second create must raise";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ERRO: A tarefa agendada \"Tarvo\" já existe")));
    }

    EXPECT_TRUE(
        Scheduler::DeleteTask()->TaskName(QStringLiteral("Tarvo"))->Execute(true).startsWith(QStringLiteral("ÊXITO:")));
    EXPECT_FALSE(Scheduler::TaskExists(QStringLiteral("Tarvo")));
    EXPECT_TRUE(QDir(Path("units")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path("units/timers.target.wants/tarvo-task-Tarvo.timer")));
    EXPECT_THROW(Scheduler::DeleteTask()->TaskName(QStringLiteral("Tarvo"))->Execute(true), Exception);
}

TEST_F(SchtasksTest, RunStartsTheTaskOnceAndEndStopsIt)
{
    using Scheduler = TLibSOWindowsTaskScheduler;
    WriteScript(Path("once.sh"), QStringLiteral("echo executou >> ran.txt"));
    WriteScript(Path("long.sh"), QStringLiteral("exec sleep 60"));
    for (const char* name : { "once", "long" })
        ASSERT_TRUE(Scheduler::CreateTask()
                        ->Scheduling(csDAILY, 1)
                        ->Executable(Path(QString::fromLatin1(name) + ".sh"))
                        ->TaskName(QString::fromLatin1(name))
                        ->Execute(true)
                        .startsWith(QStringLiteral("ÊXITO:")));

    Scheduler::RunTask()->TaskName(QStringLiteral("once"))->Execute(true);
    // It runs in its own folder, once.
    ASSERT_TRUE(WaitFor([&] { return ReadText(Path("ran.txt")) == QLatin1String("executou\n"); }));

    EXPECT_THROW(Scheduler::EndTask()->TaskName(QStringLiteral("long"))->Execute(true), Exception);
    Scheduler::RunTask()->TaskName(QStringLiteral("long"))->Execute(true);
    auto status = [] {
        const TJSON rows
            = LibJson::parse(Scheduler::QueryTask()->View(tqvJSON)->TaskName(QStringLiteral("long"))->Execute(true));
        return LibJson::scalarText(rows[0]["status"]);
    };
    EXPECT_EQ(status(), QStringLiteral("Em execução"));
    EXPECT_TRUE(
        Scheduler::EndTask()->TaskName(QStringLiteral("long"))->Execute(true).startsWith(QStringLiteral("ÊXITO:")));
    EXPECT_EQ(status(), QStringLiteral("Pronto"));
}

TEST_F(SchtasksTest, RefusedCommandsSayWhyAndChangeNothing)
{
    const QString program = QCoreApplication::applicationFilePath();
    ASSERT_EQ(Exec({ "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY" }),
        QStringLiteral("ÊXITO: a tarefa agendada \"A\" foi criada com êxito.\n"));
    ASSERT_TRUE(Exec({ "/Create", "/TN", "E", "/TR", program, "/SC", "ONSTART" }).startsWith("ÊXITO:"));
    const QString store = ReadText(Path("store/tasks.json"));
    const struct
    {
        QStringList arguments;
        const char* message;
    } cases[] = {
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "MINUTE", "/MO", "0" }, "Valor inválido para a opção /MO." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "HOURLY", "/MO", "24" }, "Valor inválido para a opção /MO." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "DAILY", "/D", "*" },
            "A opção /D só se aplica aos agendamentos WEEKLY e MONTHLY." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "ONCE" }, "O agendamento ONCE exige a opção /ST." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "WEEKLY", "/D", "MON,XYZ" },
            "Valor inválido para a opção /D." },
        { { "/Create", "/TN", "B", "/TR", "/nao/existe", "/SC", "DAILY" },
            "O programa da opção /TR não foi encontrado ou não é executável: /nao/existe" },
        { { "/Create", "/TN", "B|C", "/TR", program, "/SC", "DAILY" }, "Nome de tarefa inválido." },
        // A name breaks no line and turns no text around where it is shown.
        { { "/Create", "/TN", "B\u0085C", "/TR", program, "/SC", "DAILY" }, "Nome de tarefa inválido." },
        { { "/Create", "/TN", "B\u2028C", "/TR", program, "/SC", "DAILY" }, "Nome de tarefa inválido." },
        { { "/Create", "/TN", "B\u202EC", "/TR", program, "/SC", "DAILY" }, "Nome de tarefa inválido." },
        { { "/Create", "/TN", QString(201, QChar(0xE7)), "/TR", program, "/SC", "DAILY" },
            "Nome de tarefa longo demais." },
        { { "/Create", "/TN", "B", "/TR", '"' + program + "\" \"a b", "/SC", "DAILY" },
            "Valor inválido para a opção /TR: há aspas sem fechamento." },
        // A task the session starts has no start, and no run would check an end.
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "ONSTART", "/ED", "01/01/2030" },
            "As opções /SD, /ST e /ED não se aplicam ao agendamento ONSTART." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "ONLOGON", "/ED", "01/01/2030" },
            "As opções /SD, /ST e /ED não se aplicam ao agendamento ONLOGON." },
        { { "/Change", "/TN", "E", "/ST", "10:00" },
            "As opções /SD, /ST e /ED não se aplicam ao agendamento ONSTART." },
        { { "/Change", "/TN", "E", "/SD", "01/01/2030" },
            "As opções /SD, /ST e /ED não se aplicam ao agendamento ONSTART." },
        { { "/Create", "/TN", "B", "/SC", "DAILY" }, "As opções /SC /TN e /TR são obrigatórias." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "DAILY", "/S", "outro-servidor" },
            "Tarefas de outro computador não são suportadas neste sistema." },
        { { "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY", "/ST", "25:00" },
            "Valor inválido para a opção /ST: use hh:mm." },
        { { "/Delete", "/TN", "A" }, "Confirme a exclusão com a opção /F." },
        { { "/Change", "/TN", "A" }, "Nenhuma alteração foi informada." },
        { { "/Query", "/FO", "LIST", "/NH" }, "A opção /NH só se aplica aos formatos TABLE e CSV." },
        { { "/Query", "/XYZ" }, "Argumento ou opção inválida - '/XYZ'." },
        { { "/Query", "/TN" }, "Falta o valor da opção '/TN'." },
        { { "/Query", "/TN", "Z" }, "O sistema não pode encontrar o arquivo especificado." },
        { { "/Run", "/TN", "Z" }, "O sistema não pode encontrar o arquivo especificado." },
    };
    for (const auto& c : cases) {
        int code = 0;
        EXPECT_EQ(Exec(c.arguments, &code), QStringLiteral("ERRO: %1\n").arg(QString::fromUtf8(c.message)))
            << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(code, 1);
    }
    EXPECT_EQ(ReadText(Path("store/tasks.json")), store);
    EXPECT_EQ(QDir(Path("units")).entryList(QDir::Files).size(), 4);

    // Answers of a query hold no comma or quote outside the rows: a CSV reader sees no task.
    for (const QStringList& query : { QStringList { "/Query", "/TN", "Z", "/FO", "CSV", "/NH", "/V" },
             QStringList { "/Query", "/FO", "CSV", "/XYZ" } }) {
        const QString answer = Run(query);
        EXPECT_FALSE(answer.contains(',') || answer.contains('"')) << qPrintable(answer);
    }
}

// Names up to 200 characters as given; the unit's file name stays valid and short, and
// every name accepted before keeps its unit.
TEST(SchtasksUnits, UnitNameKeepsShortNamesAndHashesLongOnes)
{
    EXPECT_EQ(TSchtasks::UnitName("\\Tarvo"), "tarvo-task-Tarvo");
    EXPECT_EQ(TSchtasks::UnitName("\\Pasta\\Cópia 2"), "tarvo-task-Pasta-C_00f3pia_00202");
    EXPECT_EQ(TSchtasks::UnitName("\\" + QString(189, 'a')), "tarvo-task-" + QString(189, 'a'));

    const QString a = TSchtasks::UnitName("\\" + QString(190, 'a'));
    EXPECT_TRUE(QRegularExpression("^tarvo-task-a{171}_h[0-9a-f]{16}$").match(a).hasMatch()) << qPrintable(a);
    // An escape is never cut, and names that differ only past the readable start differ.
    const QString accented = QString(150, QChar(0xE9));
    const QString b = TSchtasks::UnitName("\\" + accented + "x");
    EXPECT_TRUE(QRegularExpression("^tarvo-task-(_00e9){34}_h[0-9a-f]{16}$").match(b).hasMatch()) << qPrintable(b);
    EXPECT_NE(b, TSchtasks::UnitName("\\" + accented + "y"));
}

TEST(SchtasksUnits, TimerOfEverySchedule)
{
    TTask weekly = Task(QStringLiteral("WEEKLY"), 1);
    weekly.Days = QStringList { "MON", "WED" };
    TTask monthly = Task(QStringLiteral("MONTHLY"), 3);
    monthly.Days = QStringList { "15" };
    TTask november = Task(QStringLiteral("MONTHLY"), 3);
    november.StartDate = QDate(2025, 11, 5);
    TTask months = Task(QStringLiteral("MONTHLY"), 1);
    months.Months = QStringList { "JAN", "JUL" };
    TTask logon = Task(QStringLiteral("ONLOGON"), 1, QTime());
    logon.DelaySeconds = 90;
    const struct
    {
        TTask task;
        const char* lines;
    } cases[] = {
        { Task(QStringLiteral("MINUTE"), 15), "OnCalendar=*-*-* *:07/15:00" },
        { Task(QStringLiteral("MINUTE"), 1), "OnCalendar=*-*-* *:00/1:00" },
        { Task(QStringLiteral("MINUTE"), 120, QTime(13, 30)), "OnCalendar=*-*-* 01/2:30:00" },
        { Task(QStringLiteral("HOURLY"), 1, QTime(13, 30)), "OnCalendar=*-*-* *:30:00" },
        { Task(QStringLiteral("DAILY"), 1), "OnCalendar=*-*-* 14:07:00" },
        { weekly, "OnCalendar=Mon,Wed *-*-* 14:07:00" },
        { Task(QStringLiteral("WEEKLY"), 1), "OnCalendar=Wed *-*-* 14:07:00" },
        { monthly, "OnCalendar=*-03/3-15 14:07:00" },
        // Every third month from November: February, May, August, November, every year.
        { november, "OnCalendar=*-02/3-01 14:07:00" },
        { months, "OnCalendar=*-01,07-01 14:07:00" },
        { Task(QStringLiteral("ONCE"), 1), "OnCalendar=2025-03-05 14:07:00" },
        { logon, "OnStartupSec=90s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimerLines(c.task), QString::fromLatin1(c.lines)) << qPrintable(c.task.Schedule);
}

TEST(SchtasksUnits, NextRunOfEverySchedule)
{
    const QDateTime now(QDate(2025, 3, 10), QTime(15, 0)); // a Monday
    TTask disabled = Task(QStringLiteral("DAILY"), 1);
    disabled.Enabled = false;
    TTask ended = Task(QStringLiteral("DAILY"), 1);
    ended.EndDate = QDate(2025, 3, 10);
    TTask weekly = Task(QStringLiteral("WEEKLY"), 1);
    weekly.Days = QStringList { "MON", "FRI" };
    TTask day31 = Task(QStringLiteral("MONTHLY"), 1);
    day31.Days = QStringList { "31" };
    TTask future = Task(QStringLiteral("MINUTE"), 15);
    future.StartDate = QDate(2025, 4, 1);
    const struct
    {
        TTask task;
        QDateTime expected;
    } cases[] = {
        { Task(QStringLiteral("MINUTE"), 15), QDateTime(QDate(2025, 3, 10), QTime(15, 7)) },
        { Task(QStringLiteral("HOURLY"), 2), QDateTime(QDate(2025, 3, 10), QTime(16, 7)) },
        { future, QDateTime(QDate(2025, 4, 1), QTime(14, 7)) },
        { Task(QStringLiteral("DAILY"), 1), QDateTime(QDate(2025, 3, 11), QTime(14, 7)) },
        { Task(QStringLiteral("DAILY"), 1, QTime(16, 0)), QDateTime(QDate(2025, 3, 10), QTime(16, 0)) },
        { weekly, QDateTime(QDate(2025, 3, 14), QTime(14, 7)) },
        { day31, QDateTime(QDate(2025, 3, 31), QTime(14, 7)) },
        { Task(QStringLiteral("ONCE"), 1), QDateTime() },
        { Task(QStringLiteral("ONLOGON"), 1), QDateTime() },
        { disabled, QDateTime() },
        { ended, QDateTime() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSchtasks::NextRun(c.task, now), c.expected) << qPrintable(c.task.Schedule);

    TTask april = day31;
    EXPECT_EQ(TSchtasks::NextRun(april, QDateTime(QDate(2025, 3, 31), QTime(15, 0))),
        QDateTime(QDate(2025, 5, 31), QTime(14, 7)));
}

TEST_F(SchtasksTest, LongNamesWithAccentsAndBlanksAreKeptWithValidUnits)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    ASSERT_FALSE(analyze.isEmpty()) << "systemd-analyze (Debian package systemd) is needed";
    const QString program = QCoreApplication::applicationFilePath();
    const QString sentence = "Sincronização diária dos pedidos, dos preços e dos estoques da farmácia com a nova "
                             "plataforma, às três horas";
    const QStringList names
        = { "Relatório à tarde é ótimo, não é. Ação", sentence, "Pasta\\" + QString(194, QChar(0xE7)) };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        int code = -1;
        const QString answer = Exec({ "/Create", "/TN", name, "/TR", program, "/SC", "DAILY" }, &code);
        ASSERT_EQ(code, 0) << qPrintable(answer);
        const QString unit = Path("units/" + TSchtasks::UnitName("\\" + name));
        QProcess verify;
        verify.start(analyze, { "verify", unit + ".service", unit + ".timer" });
        ASSERT_TRUE(verify.waitForFinished(15000));
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();
        const QString row = Exec({ "/Query", "/TN", name, "/FO", "CSV", "/NH" });
        EXPECT_TRUE(row.startsWith("\"\\" + name + "\",")) << qPrintable(row);
    }
    EXPECT_EQ(QDir(Path("units")).entryList(QDir::Files).size(), 6);
    for (const QString& name : names)
        EXPECT_TRUE(Exec({ "/Delete", "/TN", name, "/F" }).startsWith("ÊXITO:"));
    EXPECT_TRUE(QDir(Path("units")).entryList(QDir::Files).isEmpty());
}

// ---- hostile paths ----------------------------------------------------------------

namespace {

// "%%" as "%" (another specifier is an error) and, where variables are expanded,
// "$$" as "$" (a single one would be a variable): a null text when either is left.
QString Unspecify(const QString& AWord, bool AExpandsVariables)
{
    QString out;
    for (qsizetype i = 0; i < AWord.size(); ++i) {
        const QChar c = AWord[i];
        if (c == '%' || (AExpandsVariables && c == '$')) {
            if (i + 1 >= AWord.size() || AWord[i + 1] != c)
                return QString();
            ++i;
        }
        out += c;
    }
    return out.isNull() ? QStringLiteral("") : out;
}

// A unit file as the service manager reads it: a line ending in "\" goes on in the next
// one, blanks around keys and values are dropped, the last value of a key counts.
QMap<QString, QString> UnitValues(const QString& AText)
{
    QMap<QString, QString> values;
    QString pending;
    for (const QString& raw : AText.split('\n')) {
        if (raw.endsWith('\\')) {
            pending += raw.chopped(1) + ' ';
            continue;
        }
        const QString line = (pending + raw).trimmed();
        pending.clear();
        const qsizetype equals = line.indexOf('=');
        if (line.isEmpty() || line.startsWith('[') || line.startsWith('#') || equals < 0)
            continue;
        values[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
    }
    return values;
}

// ExecStart's words as the manager splits them: quotes group, backslash escapes; then
// the specifiers and, in the arguments, the variables.
QStringList ExecWords(const QString& AValue)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const QChar c = AValue[i];
        if (quote.isNull() && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\' && i + 1 < AValue.size()) {
            const QChar next = AValue[++i];
            word += next == 'n' ? QChar('\n') : next;
        } else if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else if (quote.isNull() && (c == '"' || c == '\'')) {
            quote = c;
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    for (qsizetype i = 0; i < words.size(); ++i)
        words[i] = Unspecify(words[i], i > 0);
    return words;
}

// What cron makes of a line's command: "\%" is "%"; a bare "%" ends the command (the
// rest is its standard input).
QString CronCommand(const QString& ALine, QString* AInput)
{
    // Past the five time fields (or the one "@" word).
    QString rest = ALine;
    const int fields = rest.startsWith('@') ? 1 : 5;
    for (int i = 0; i < fields; ++i)
        rest = rest.mid(rest.indexOf(' ')).trimmed();
    QString command;
    bool escaped = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (escaped) {
            if (c == '%')
                command.chop(1);
            command += c;
            escaped = false;
            continue;
        }
        if (c == '%') {
            *AInput = rest.mid(i + 1);
            return command;
        }
        escaped = c == '\\';
        command += c;
    }
    AInput->clear();
    return command;
}

// A program that writes its folder and its arguments to the file OUT names.
const char* kRecorder = "{ pwd -P; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$OUT\"";

QString Recorded(const QString& AFolder, const QStringList& AArguments)
{
    QString text = QFileInfo(AFolder).canonicalFilePath() + '\n';
    for (const QString& argument : AArguments)
        text += '[' + argument + "]\n";
    return text;
}

// Runs a program with OUT set and returns what it recorded.
QString RunRecording(
    const QString& AProgram, const QStringList& AArguments, const QString& AFolder, const QString& ARecord)
{
    QFile::remove(ARecord);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OUT", ARecord);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(AFolder);
    process.start(AProgram, AArguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return ReadText(ARecord);
}

struct THostileCase
{
    QString folder; // below the test's folder
    QString program;
    QString arguments; // after the quoted path in /TR
    QStringList expected; // the arguments the program receives
};

const QList<THostileCase>& HostileCases()
{
    static const QList<THostileCase> cases = {
        { "plain", "run", R"( "a b" 50% $HOME c\d x\%y 'q')", { "a b", "50%", "$HOME", "c\\d", "x\\%y", "'q'" } },
        { "vazio", "run", R"( "" x "" """)", { "", "x", "", "\"" } },
        { "com espaço", "meu programa", "", {} },
        { "acentuação çã", "relatório", "", {} },
        { "dólar $HOME", "run$1", "", {} },
        { "cem 100%", "50%d", "", {} },
        { "aspa'simples", "it's", "", {} },
        { "aspa\"dupla", "say\"hi\"", "", {} },
        { "barra\\invertida", "a\\b", "", {} },
        { "termina\\", "x\\%y", "", {} },
        { "termina em branco ", "prog ", "", {} },
        { "linha\nnova", "run", "", {} },
    };
    return cases;
}

} // namespace

class SchtasksHostilePaths : public SchtasksTest
{
protected:
    // The program of a case, made; its /TR text.
    QString Make(int AIndex)
    {
        const THostileCase& c = HostileCases()[AIndex];
        const QString folder = Path(QStringLiteral("p%1/").arg(AIndex) + c.folder);
        EXPECT_TRUE(QDir().mkpath(folder));
        WriteScript(folder + '/' + c.program, QString::fromLatin1(kRecorder));
        const QString program = folder + '/' + c.program;
        return c.arguments.isEmpty() ? program : '"' + program + '"' + c.arguments;
    }
    QString Folder(int AIndex) const
    {
        return Path(QStringLiteral("p%1/").arg(AIndex) + HostileCases()[AIndex].folder);
    }
    static bool Refusable(const THostileCase& c) { return c.folder.contains('\n'); }
};

TEST_F(SchtasksHostilePaths, EveryUnitStartsExactlyTheProgramInItsFolderOrIsRefused)
{
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    ASSERT_FALSE(analyze.isEmpty()) << "systemd-analyze (Debian package systemd) is needed";
    for (int i = 0; i < HostileCases().size(); ++i) {
        const THostileCase& c = HostileCases()[i];
        SCOPED_TRACE(c.folder.toStdString() + " / " + c.program.toStdString());
        const QString name = QStringLiteral("T%1").arg(i);
        int code = -1;
        const QString answer = Exec({ "/Create", "/TN", name, "/TR", Make(i), "/SC", "DAILY" }, &code);
        const QString service = Path("units/tarvo-task-" + name + ".service");
        if (Refusable(c)) {
            EXPECT_TRUE(answer.startsWith("ERRO: ")) << qPrintable(answer);
            EXPECT_EQ(code, 1);
            EXPECT_FALSE(QFileInfo::exists(service));
            EXPECT_TRUE(Exec({ "/Query", "/TN", name }).startsWith("ERRO: "));
            continue;
        }
        ASSERT_EQ(code, 0) << qPrintable(answer);

        QProcess verify;
        verify.start(analyze, { "verify", service, Path("units/tarvo-task-" + name + ".timer") });
        ASSERT_TRUE(verify.waitForFinished(15000));
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();

        const QMap<QString, QString> values = UnitValues(ReadText(service));
        QString folder = Unspecify(values.value("WorkingDirectory"), false);
        if (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1); // the manager drops a last "/"
        EXPECT_EQ(folder, Folder(i));
        QStringList words = ExecWords(values.value("ExecStart"));
        // A null word is a specifier or variable left: an empty one is an empty argument.
        ASSERT_FALSE(
            words.isEmpty() || std::any_of(words.begin(), words.end(), [](const QString& w) { return w.isNull(); }));
        const QString program = words.takeFirst();
        // The program itself, or a shell that starts the path it is given.
        const QString path = Folder(i) + '/' + c.program;
        EXPECT_TRUE(program == path || (program == "/bin/sh" && words.value(2) == path)) << qPrintable(program);
        EXPECT_EQ(RunRecording(program, words, folder, Path("record")), Recorded(Folder(i), c.expected));
    }
}

TEST_F(SchtasksHostilePaths, EveryCronLineStartsExactlyTheProgramInItsFolderOrIsRefused)
{
    UseCron();
    for (int i = 0; i < HostileCases().size(); ++i) {
        const THostileCase& c = HostileCases()[i];
        SCOPED_TRACE(c.folder.toStdString() + " / " + c.program.toStdString());
        const QString name = QStringLiteral("T%1").arg(i);
        const QString before = ReadText(Path("crontab"));
        int code = -1;
        const QString answer = Exec({ "/Create", "/TN", name, "/TR", Make(i), "/SC", "DAILY" }, &code);
        if (Refusable(c)) {
            EXPECT_TRUE(answer.startsWith("ERRO: ")) << qPrintable(answer);
            EXPECT_EQ(code, 1);
            EXPECT_EQ(ReadText(Path("crontab")), before);
            continue;
        }
        ASSERT_EQ(code, 0) << qPrintable(answer);
        const QStringList lines = ReadText(Path("crontab")).split('\n');
        const auto line = std::find_if(lines.begin(), lines.end(),
            [&](const QString& l) { return l.endsWith("tarvo-schtasks " + TSchtasks::UnitName("\\" + name)); });
        ASSERT_NE(line, lines.end());
        QString input;
        const QString command = CronCommand(*line, &input);
        EXPECT_EQ(input, QString());
        EXPECT_EQ(
            RunRecording("/bin/sh", { "-c", command }, Path("."), Path("record")), Recorded(Folder(i), c.expected));
    }
}

// ---- the user's crontab -----------------------------------------------------------

namespace {

// Lines of the user's own, with what cron and editors leave: comments, variables, "%",
// Latin-1 bytes (not UTF-8), a CR LF line, a blank line at the end.
const QByteArray kForeign = "SHELL=/bin/sh\nMAILTO=ana\n# cópia às 3h, 100% \\%\n# caf\xe9\n"
                            "0 3 * * * tar czf /tmp/b-$(date +\\%F).tgz ~ # manual\n"
                            "0 4 * * * /home/ana/relat\xf3rio.sh\nX=1\r\n\n";

} // namespace

// The real crontab program's road, with a fake "crontab" first in PATH.
class SchtasksCrontabProgram : public SchtasksTest
{
protected:
    void SetUp() override
    {
        SchtasksTest::SetUp();
        qunsetenv("TARVO_SCHTASKS_SYSTEMD_DIR");
        qputenv("TARVO_SCHTASKS_BACKEND", "cron");
        ASSERT_TRUE(QDir().mkpath(Path("bin")));
        // -l: a failure when asked to, "no crontab" when there is none, else the table
        // (with a warning on standard error, which is not part of it); a file: the new table.
        // FAKE_CRON_DELAY: the time the real program takes.
        WriteScript(Path("bin/crontab"), QStringLiteral(R"(cd "$FAKE_CRON" || exit 9
[ -z "$FAKE_CRON_DELAY" ] || sleep "$FAKE_CRON_DELAY"
case "$1" in
-l) [ -e fail-read ] && { echo "crontab: cannot open /var/spool/cron: Permission denied" >&2; exit 1; }
    [ -e tab ] || { echo "no crontab for ana" >&2; exit 1; }
    echo "crontab: aviso" >&2; cat tab ;;
-*) exit 2 ;;
*) [ -e fail-write ] && { echo "crontab: disk full" >&2; exit 1; }
   cp "$1" tab ;;
esac)"));
        FPath = qgetenv("PATH");
        qputenv("PATH", Path("bin").toUtf8() + ':' + FPath);
        qputenv("FAKE_CRON", FDir.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("PATH", FPath);
        qunsetenv("FAKE_CRON");
        qunsetenv("FAKE_CRON_DELAY");
        qunsetenv("TARVO_SCHTASKS_BACKEND");
        SchtasksTest::TearDown();
    }
    void WriteTab(const QByteArray& AContent)
    {
        QFile file(Path("tab"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AContent);
    }
    QByteArray Tab() const
    {
        QFile file(Path("tab"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    void Touch(const char* AName) { QFile(Path(AName)).open(QIODevice::WriteOnly); }

    QByteArray FPath;
};

TEST_F(SchtasksCrontabProgram, AFailedReadOrWriteLeavesTheCrontabAndTheStoreAsTheyWere)
{
    const QString program = QCoreApplication::applicationFilePath();
    WriteTab(kForeign);
    Touch("fail-read");
    int code = 0;
    const QString answer = Run({ "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY" }, &code);
    EXPECT_TRUE(answer.startsWith("ERRO: ") && answer.contains("Permission denied")) << qPrintable(answer);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Tab(), kForeign);
    EXPECT_FALSE(QFileInfo::exists(Path("store/tasks.json")));

    QFile::remove(Path("fail-read"));
    Touch("fail-write");
    EXPECT_TRUE(Run({ "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY" }, &code).startsWith("ERRO: "));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Tab(), kForeign);
    EXPECT_FALSE(QFileInfo::exists(Path("store/tasks.json")));

    // A user without a crontab yet gets one with the task's line alone.
    QFile::remove(Path("fail-write"));
    QFile::remove(Path("tab"));
    EXPECT_TRUE(Run({ "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY" }, &code).startsWith("ÊXITO:"));
    const QList<QByteArray> lines = Tab().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("# tarvo-schtasks tarvo-task-A"));

    // Deleting it when the crontab cannot be read keeps the task.
    Touch("fail-read");
    EXPECT_TRUE(Run({ "/Delete", "/TN", "A", "/F" }, &code).startsWith("ERRO: "));
    EXPECT_EQ(code, 1);
    QFile::remove(Path("fail-read"));
    EXPECT_FALSE(Run({ "/Query", "/TN", "A" }).startsWith("ERRO"));
    EXPECT_EQ(Tab().split('\n').size(), 2);
}

TEST_F(SchtasksCrontabProgram, ForeignLinesSurviveCreateChangeAndDeleteByteForByte)
{
    const QString program = QCoreApplication::applicationFilePath();
    // A last line without its line break gains one, which cron needs; nothing else changes.
    const struct
    {
        QByteArray before;
        QByteArray kept;
    } cases[] = { { kForeign, kForeign }, { kForeign + "# sem quebra \xe9", kForeign + "# sem quebra \xe9\n" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        WriteTab(c.before);
        for (const QStringList& command : { QStringList { "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY" },
                 QStringList { "/Create", "/TN", "B", "/TR", program, "/SC", "HOURLY" },
                 QStringList { "/Create", "/TN", "A", "/TR", program, "/SC", "WEEKLY", "/F" },
                 QStringList { "/Change", "/TN", "A", "/DISABLE" },
                 QStringList { "/Change", "/TN", "A", "/ST", "08:15" } }) {
            int code = -1;
            const QString answer = Exec(command, &code);
            EXPECT_EQ(code, 0) << qPrintable(command.join(' ') + ": " + answer);
            EXPECT_TRUE(Tab().startsWith(c.kept)) << Tab().toStdString();
        }
        const QList<QByteArray> added = Tab().mid(c.kept.size()).split('\n');
        ASSERT_EQ(added.size(), 3); // B, then A written again, then the end
        EXPECT_TRUE(added[0].endsWith("tarvo-task-B"));
        EXPECT_TRUE(added[1].startsWith("#15 8 * * ") && added[1].endsWith("tarvo-task-A")) << added[1].toStdString();

        EXPECT_TRUE(Exec({ "/Delete", "/TN", "A", "/F" }).startsWith("ÊXITO:"));
        EXPECT_TRUE(Exec({ "/Delete", "/TN", "*", "/F" }).startsWith("ÊXITO:"));
        EXPECT_EQ(Tab(), c.kept);
    }
}

// A line cron would cut is refused whole, as is a log-on it cannot see; the file
// that stands for the crontab keeps its bytes too.
TEST_F(SchtasksTest, ACrontabLineCronWouldCutOrALogOnIsRefusedWithNothingWritten)
{
    UseCron();
    const QString program = QCoreApplication::applicationFilePath();
    const QByteArray foreign = "# caf\xe9\n0 4 * * * /home/ana/relat\xf3rio.sh\n";
    {
        QFile file(Path("crontab"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }
    auto tab = [this] {
        QFile file(Path("crontab"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto lineOf = [&](const char* AName) {
        for (const QByteArray& line : tab().split('\n'))
            if (line.endsWith(QByteArray("tarvo-task-") + AName))
                return line;
        return QByteArray();
    };
    // A start far ahead: the line carries its check, the same at every run of the test.
    auto create = [&](const char* AName, const QString& AArgument, int* ACode) {
        return Exec({ "/Create", "/TN", AName, "/TR", '"' + program + "\" \"" + AArgument + '"', "/SC", "DAILY", "/SD",
                        "01/01/2099", "/ST", "10:00", "/F" },
            ACode);
    };
    // Two-byte letters: the limit counts bytes.
    const QString letters(250, QChar(0xE7));
    int code = -1;
    ASSERT_TRUE(create("L", letters, &code).startsWith("ÊXITO:"));
    const qsizetype room = 1000 - lineOf("L").size();
    ASSERT_GT(room, 0);
    const QString longest = letters + QString(room % 2, 'a') + QString(room / 2, QChar(0xE7));
    EXPECT_TRUE(create("L", longest, &code).startsWith("ÊXITO:"));
    EXPECT_EQ(lineOf("L").size(), 1000);
    const QByteArray written = tab();
    const QByteArray store = ReadText(Path("store/tasks.json")).toUtf8();

    const struct
    {
        QStringList arguments;
        const char* answer;
    } cases[] = {
        { { "/Create", "/TN", "L", "/TR", '"' + program + "\" \"" + longest + "a\"", "/SC", "DAILY", "/SD",
              "01/01/2099", "/ST", "10:00", "/F" },
            "ERRO: A linha da tarefa na crontab teria 1001 bytes; a crontab não executa linhas com mais de 1000 "
            "bytes." },
        { { "/Change", "/TN", "L", "/TR", '"' + program + "\" " + QString(5000, 'x') }, "ERRO: A linha da tarefa" },
        { { "/Create", "/TN", "M", "/TR", '"' + program + "\" " + QString(5000, 'x'), "/SC", "DAILY" },
            "ERRO: A linha da tarefa" },
        { { "/Create", "/TN", "M", "/TR", program, "/SC", "ONLOGON" }, "ERRO: O agendamento ONLOGON não é suportado" },
    };
    for (const auto& c : cases) {
        const QString answer = Exec(c.arguments, &code);
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(c.answer))) << qPrintable(answer);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(tab(), written);
        EXPECT_EQ(ReadText(Path("store/tasks.json")).toUtf8(), store);
    }
    EXPECT_TRUE(Exec({ "/Query", "/TN", "M" }).startsWith("ERRO:"));

    // Cron's only event is its start, at boot: ONSTART.
    EXPECT_TRUE(Exec({ "/Create", "/TN", "S", "/TR", program, "/SC", "ONSTART" }).startsWith("ÊXITO:"));
    EXPECT_TRUE(lineOf("S").startsWith("@reboot "));
    EXPECT_TRUE(tab().startsWith(foreign));
}

// Twenty commands at once, each through a crontab program that takes its time: each
// waits its turn at the store.
TEST_F(SchtasksCrontabProgram, TwentyCreatesAtOnceAllSucceed)
{
    WriteScript(Path("task.sh"), QStringLiteral("exit 0"));
    qputenv("FAKE_CRON_DELAY", "0.05");
    std::vector<std::unique_ptr<QProcess>> commands;
    for (int i = 0; i < 20; ++i) {
        commands.push_back(std::make_unique<QProcess>());
        Start(*commands.back(),
            { "/Create", "/TN", QStringLiteral("T%1").arg(i), "/TR", Path("task.sh"), "/SC", "DAILY" });
    }
    for (int i = 0; i < 20; ++i) {
        QProcess& command = *commands[size_t(i)];
        ASSERT_TRUE(command.waitForFinished(180000));
        EXPECT_EQ(QString::fromUtf8(command.readAllStandardOutput()),
            QStringLiteral("ÊXITO: a tarefa agendada \"T%1\" foi criada com êxito.\n").arg(i));
        EXPECT_EQ(command.exitCode(), 0);
    }
    EXPECT_EQ(Tab().count("# tarvo-schtasks tarvo-task-T"), 20);
    EXPECT_EQ(Run({ "/Query", "/FO", "CSV", "/NH" }).trimmed().split('\n').size(), 20);
}

// ---- schedules --------------------------------------------------------------------

namespace {

// The values a cron field allows, in [AMin, AMax].
QSet<int> CronValues(const QString& AField, int AMin, int AMax)
{
    static const QStringList days = { "sun", "mon", "tue", "wed", "thu", "fri", "sat" };
    auto number = [](const QString& text) {
        const qsizetype day = days.indexOf(text);
        return day >= 0 ? int(day) : text.toInt();
    };
    QSet<int> values;
    for (QString part : AField.split(',')) {
        int step = 1;
        if (part.contains('/')) {
            step = part.section('/', 1).toInt();
            part = part.section('/', 0, 0);
        }
        int low = AMin;
        int high = AMax;
        if (part != "*") {
            low = number(part.section('-', 0, 0));
            high = part.contains('-') ? number(part.section('-', 1)) : low;
        }
        for (int v = low; v <= high; v += step)
            values << (AMax == 7 && v == 7 ? 0 : v);
    }
    return values;
}

QString Shown(const QDateTime& AAt)
{
    return AAt.isValid() ? AAt.toString("dd/MM/yyyy HH:mm:ss") : QStringLiteral("N/D");
}

} // namespace

namespace {

struct TScheduleCase
{
    QStringList schedule;
    const char* next; // "dd/mm/yyyy hh:mm:ss", "N/D", or the start of a refusal
};

// Next runs seen on Tuesday 10 March 2026, 15:00.
const QDateTime kScheduleNow(QDate(2026, 3, 10), QTime(15, 0));
const TScheduleCase kScheduleCases[] = {
    { { "/SC", "MINUTE", "/MO", "15" }, "10/03/2026 15:15:00" },
    { { "/SC", "MINUTE", "/MO", "20", "/ST", "17:10" }, "10/03/2026 17:10:00" },
    { { "/SC", "HOURLY", "/MO", "2", "/ST", "16:30" }, "10/03/2026 16:30:00" },
    { { "/SC", "HOURLY", "/MO", "3", "/SD", "12/03/2026", "/ST", "09:00" }, "12/03/2026 09:00:00" },
    { { "/SC", "DAILY", "/ST", "08:00" }, "11/03/2026 08:00:00" },
    // Starting next month: not tomorrow.
    { { "/SC", "DAILY", "/SD", "01/04/2026", "/ST", "09:00" }, "01/04/2026 09:00:00" },
    { { "/SC", "DAILY", "/ST", "08:00", "/ED", "12/03/2026" }, "11/03/2026 08:00:00" },
    { { "/SC", "DAILY", "/ST", "08:00", "/ED", "10/03/2026" }, "N/D" },
    { { "/SC", "WEEKLY", "/D", "MON,FRI", "/ST", "07:00" }, "13/03/2026 07:00:00" },
    // Every n days, weeks or months across the month's and the year's end.
    { { "/SC", "DAILY", "/MO", "3", "/SD", "26/02/2026", "/ST", "08:00" }, "13/03/2026 08:00:00" },
    { { "/SC", "DAILY", "/MO", "7", "/SD", "30/12/2025", "/ST", "08:00" }, "17/03/2026 08:00:00" },
    { { "/SC", "WEEKLY", "/MO", "3", "/D", "TUE", "/SD", "20/02/2026", "/ST", "16:00" }, "10/03/2026 16:00:00" },
    { { "/SC", "WEEKLY", "/MO", "2", "/D", "MON", "/SD", "02/03/2026", "/ST", "07:00" }, "16/03/2026 07:00:00" },
    { { "/SC", "MONTHLY", "/MO", "5", "/D", "1", "/SD", "01/11/2025", "/ST", "06:00" }, "01/04/2026 06:00:00" },
    { { "/SC", "MONTHLY", "/MO", "3", "/D", "15", "/SD", "01/11/2025", "/ST", "06:00" }, "15/05/2026 06:00:00" },
    { { "/SC", "MONTHLY", "/M", "JAN,JUL", "/D", "1", "/ST", "00:30" }, "01/07/2026 00:30:00" },
    { { "/SC", "ONCE", "/SD", "20/03/2026", "/ST", "10:00" }, "20/03/2026 10:00:00" },
    { { "/SC", "ONCE", "/SD", "10/03/2026", "/ST", "14:00" }, "N/D" },
    { { "/SC", "MINUTE", "/MO", "7" }, "ERRO: Um intervalo de 7 minuto(s)" },
    { { "/SC", "HOURLY", "/MO", "5" }, "ERRO: Um intervalo de 300 minuto(s)" },

    { { "/SC", "DAILY", "/ET", "18:00" }, "ERRO: A opção /ET" },
    { { "/SC", "MINUTE", "/MO", "15", "/RI", "5", "/DU", "01:00" }, "ERRO: A opção /RI" },
    { { "/SC", "DAILY", "/DU", "01:00", "/K" }, "ERRO: A opção /DU" },
    { { "/SC", "DAILY", "/K" }, "ERRO: A opção /K" },
    { { "/SC", "ONCE", "/SD", "20/03/2026", "/ST", "10:00", "/Z" }, "ERRO: A opção /Z" },
    { { "/SC", "ONIDLE", "/I", "10" }, "ERRO: O agendamento ONIDLE" },
    { { "/SC", "ONEVENT" }, "ERRO: O agendamento ONEVENT" },
    { { "/SC", "DAILY", "/I", "10" }, "ERRO: A opção /I" },
};

} // namespace

class SchtasksSchedules : public SchtasksTest
{
protected:
    void SetUp() override
    {
        SchtasksTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Path("datebin")));
        // The date a run's checks read: the moment under test.
        WriteScript(Path("datebin/date"), QStringLiteral(R"(case "$1" in
+%Y%m%d%H%M) echo "$FAKE_NOW" ;;
+%Y%m%d) echo "${FAKE_NOW%????}" ;;
*) exit 3 ;;
esac)"));
        WriteScript(Path("rec.sh"), QString::fromLatin1(kRecorder));
    }

    // True when a run at AAt gets to the program (the checks pass, ACommand through sh).
    bool RunsAt(const QString& ACommand, const QDateTime& AAt)
    {
        QFile::remove(Path("record"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", Path("datebin") + ':' + environment.value("PATH"));
        environment.insert("FAKE_NOW", AAt.toString("yyyyMMddHHmm"));
        environment.insert("OUT", Path("record"));
        process.setProcessEnvironment(environment);
        process.start("/bin/sh", { "-c", ACommand });
        EXPECT_TRUE(process.waitForFinished(10000));
        return process.exitCode() == 0;
    }

    QString QueryNext(const QString& AName)
    {
        const QString row = Run({ "/Query", "/TN", AName, "/FO", "CSV", "/NH", "/V" }).trimmed();
        return row.split("\",\"").value(2);
    }

    // The first elapse of the timer whose run passes the service's condition.
    QString SystemdNext(const QString& AName, const QDateTime& ANow)
    {
        const QString unit = Path("units/tarvo-task-" + AName);
        const QString calendar = UnitValues(ReadText(unit + ".timer")).value("OnCalendar");
        const QString condition = UnitValues(ReadText(unit + ".service")).value("ExecCondition");
        QProcess analyze;
        analyze.start("systemd-analyze",
            { "calendar", "--iterations=30", "--base-time=" + ANow.toString("yyyy-MM-dd HH:mm:ss"), calendar });
        EXPECT_TRUE(analyze.waitForFinished(15000));
        const QString output = QString::fromUtf8(analyze.readAllStandardOutput());
        QRegularExpression elapse(
            QStringLiteral("(?:Next elapse|Iter\\. #\\d+): \\w+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)"));
        for (auto match = elapse.globalMatch(output); match.hasNext();) {
            const QDateTime at = QDateTime::fromString(match.next().captured(1), "yyyy-MM-dd HH:mm:ss");
            if (condition.isEmpty() || RunsAt(ExecWords(condition).value(2), at))
                return Shown(at);
        }
        return Shown(QDateTime());
    }

    // The first minute after ANow that the task's cron line matches and runs the program.
    QString CronNext(const QString& AName, const QDateTime& ANow)
    {
        const QStringList lines = ReadText(Path("crontab")).split('\n');
        const auto line = std::find_if(
            lines.begin(), lines.end(), [&](const QString& l) { return l.endsWith("tarvo-task-" + AName); });
        if (line == lines.end())
            return QStringLiteral("<no line>");
        const QStringList fields = line->split(' ');
        const QSet<int> minutes = CronValues(fields[0], 0, 59), hours = CronValues(fields[1], 0, 23),
                        monthDays = CronValues(fields[2], 1, 31), months = CronValues(fields[3], 1, 12),
                        weekDays = CronValues(fields[4], 0, 7);
        const bool eitherDay = fields[2] != "*" && fields[4] != "*";
        QString input;
        const QString command = CronCommand(*line, &input);
        // Day by day, then minute by minute within a matching day; a few runs tried at most.
        int tried = 0;
        for (QDate day = ANow.date(); day < ANow.date().addDays(400) && tried < 30; day = day.addDays(1)) {
            const bool monthDay = monthDays.contains(day.day());
            const bool weekDay = weekDays.contains(day.dayOfWeek() % 7);
            if (!months.contains(day.month()) || !(eitherDay ? monthDay || weekDay : monthDay && weekDay))
                continue;
            for (int minute = 0; minute < 24 * 60 && tried < 30; ++minute) {
                const QDateTime at(day, QTime(minute / 60, minute % 60));
                if (at <= ANow || !minutes.contains(minute % 60) || !hours.contains(minute / 60))
                    continue;
                ++tried;
                if (RunsAt(command, at) && QFileInfo::exists(Path("record")))
                    return Shown(at);
            }
        }
        return Shown(QDateTime());
    }
};

class SchtasksScheduleTable : public SchtasksSchedules, public ::testing::WithParamInterface<bool>
{
};

// Each switch is kept (the back-end runs the program when /Query says) or refused with
// nothing written.
TEST_P(SchtasksScheduleTable, TheBackEndRunsTheTaskWhenQuerySaysOrRefusesIt)
{
    const bool cron = GetParam();
    FixedClock clock(kScheduleNow);
    if (cron)
        UseCron();
    int index = 0;
    for (const TScheduleCase& c : kScheduleCases) {
        SCOPED_TRACE(c.schedule.join(' ').toStdString());
        const QString expected = QString::fromUtf8(c.next);
        const QString name = QStringLiteral("T%1").arg(index++);
        const QString crontab = ReadText(Path("crontab"));
        int code = -1;
        const QString answer = Run(QStringList { "/Create", "/TN", name, "/TR", Path("rec.sh") } + c.schedule, &code);
        if (expected.startsWith("ERRO:")) {
            EXPECT_TRUE(answer.startsWith(expected)) << qPrintable(answer);
            EXPECT_EQ(code, 1);
            EXPECT_FALSE(QFileInfo::exists(Path("units/tarvo-task-" + name + ".timer")));
            EXPECT_EQ(ReadText(Path("crontab")), crontab);
            EXPECT_TRUE(Run({ "/Query", "/TN", name }).startsWith("ERRO:"));
            continue;
        }
        ASSERT_EQ(code, 0) << qPrintable(answer);
        EXPECT_EQ(QueryNext(name), expected);
        EXPECT_EQ(cron ? CronNext(name, kScheduleNow) : SystemdNext(name, kScheduleNow), expected);
    }

    // A change that cannot be kept changes nothing.
    const QString written = cron ? ReadText(Path("crontab")) : ReadText(Path("units/tarvo-task-T0.timer"));
    int code = 0;
    EXPECT_TRUE(Run({ "/Change", "/TN", "T0", "/RI", "10" }, &code).startsWith("ERRO: A opção /RI"));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(cron ? ReadText(Path("crontab")) : ReadText(Path("units/tarvo-task-T0.timer")), written);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SchtasksScheduleTable, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cron" : "Systemd"; });

// ---- the command as a process -----------------------------------------------------

namespace {

// The fields of one row of /Query /FO CSV.
QStringList CsvFields(const QString& ARow)
{
    return ARow.mid(1, ARow.size() - 2).split(QStringLiteral("\",\""));
}

} // namespace

class SchtasksProcess : public SchtasksTest
{
protected:
    void SetUp() override
    {
        SchtasksTest::SetUp();
        WriteScript(Path("task.sh"), QStringLiteral("exit 0"));
    }

    QStringList Create(const QString& AName, const QString& ATime)
    {
        return { "/Create", "/TN", AName, "/TR", Path("task.sh"), "/SC", "DAILY", "/ST", ATime };
    }

    // What the store and the back-end hold, byte for byte.
    QString State() const
    {
        QString state = ReadText(Path("store/tasks.json")) + "\n-- crontab\n" + ReadText(Path("crontab"));
        for (const QString& folder : { Path("units"), Path("units/timers.target.wants") })
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::System, QDir::Name))
                state += "\n-- " + file.fileName() + " " + file.symLinkTarget() + "\n" + ReadText(file.filePath());
        return state;
    }

    // Queries the tasks (the command that brings the back-end in step after a kill),
    // checks that the back-end holds exactly their schedules, and gives each task's
    // start time.
    QMap<QString, QString> InStep()
    {
        int code = -1;
        const QString answer = RunProcess({ "/Query", "/FO", "CSV", "/NH", "/V" }, &code);
        EXPECT_EQ(code, 0) << qPrintable(answer);
        QMap<QString, QString> times;
        QMap<QString, QString> shown; // unit -> the schedule /Query shows
        if (!answer.startsWith("INFORMAÇÕES:"))
            for (const QString& row : answer.trimmed().split('\n')) {
                const QStringList fields = CsvFields(row);
                times[fields.value(1)] = fields.value(19);
                shown[TSchtasks::UnitName(fields.value(1))] = fields.value(17);
            }
        QMap<QString, QString> held; // unit -> the schedule the back-end holds
        for (const QString& line : ReadText(Path("crontab")).split('\n'))
            if (line.contains("# tarvo-schtasks "))
                held[line.section(' ', -1)] = "crontab: " + line.section(' ', 0, 4);
        const QDir units(Path("units"));
        for (const QString& timer : units.entryList({ "*.timer" }, QDir::Files)) {
            const QString unit = timer.chopped(6);
            QStringList lines;
            for (const QString& line : ReadText(units.filePath(timer)).split('\n'))
                if (line.startsWith("OnCalendar="))
                    lines << line;
            held[unit] = "systemd: " + lines.join(' ');
            EXPECT_TRUE(units.exists(unit + ".service")) << qPrintable(unit);
            EXPECT_TRUE(QFileInfo(units.filePath("timers.target.wants/" + timer)).isSymLink()) << qPrintable(unit);
        }
        for (const QString& service : units.entryList({ "*.service" }, QDir::Files))
            EXPECT_TRUE(units.exists(service.chopped(8) + ".timer")) << qPrintable(service);
        EXPECT_EQ(held, shown);
        EXPECT_FALSE(QFileInfo::exists(Path("store/tasks.journal")));
        return times;
    }
};

class SchtasksProcessBackEnds : public SchtasksProcess, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SchtasksProcess::SetUp();
        if (GetParam())
            UseCron();
    }
};

// The run keeps none of the command's streams: a caller reading the answer to its end
// is not kept waiting, and the program's later writes do not kill it.
TEST_P(SchtasksProcessBackEnds, RunLeavesTheCallerAtOnceAndTheProgramWritesOn)
{
    WriteScript(Path("late.sh"), QStringLiteral(R"(i=0
while [ ! -e go ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
cut -d' ' -f6 /proc/$$/stat > session
( echo saída; echo erro >&2 ); echo $? > result)"));
    ASSERT_TRUE(RunProcess({ "/Create", "/TN", "L", "/TR", Path("late.sh"), "/SC", "DAILY" }).startsWith("ÊXITO:"));

    QProcess caller;
    caller.start("/bin/sh", QStringList { "-c", "\"$@\" | cat", "sh" } + Command({ "/Run", "/TN", "L" }));
    ASSERT_TRUE(caller.waitForFinished(20000)) << "the caller waits for the run to end";
    EXPECT_TRUE(caller.readAllStandardOutput().startsWith("ÊXITO:"));

    QFile(Path("go")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Path("result")); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return ReadText(Path("result")) == "0\n"; })) << qPrintable(ReadText(Path("result")));
    EXPECT_NE(ReadText(Path("session")).trimmed().toLongLong(), qint64(::getsid(0)));
}

// When the store cannot be saved, the back-end change is undone: no running task
// without a record, no record without its task, no timer other than /Query says.
TEST_P(SchtasksProcessBackEnds, AVerbThatCannotSaveTheStoreChangesNothing)
{
    ASSERT_TRUE(RunProcess(Create("A", "08:00")).startsWith("ÊXITO:"));
    const QString store = Path("store/tasks.json");
    const struct
    {
        const char* cause;
        std::function<void()> make;
        std::function<void()> undo;
    } causes[] = {
        { "tasks.json somente leitura", [&] { QFile::setPermissions(store, QFileDevice::ReadOwner); },
            [&] { QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner); } },
        // The file in a read-only folder, through a link.
        { "tasks.json em pasta somente leitura",
            [&] {
                QDir().mkpath(Path("ro"));
                QFile::rename(store, Path("ro/tasks.json"));
                QFile::link(Path("ro/tasks.json"), store);
                QFile::setPermissions(Path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            },
            [&] {
                QFile::setPermissions(
                    Path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QFile::remove(store);
                QFile::rename(Path("ro/tasks.json"), store);
            } },
    };
    for (const auto& cause : causes) {
        cause.make();
        const QString before = State();
        for (const QStringList& command : { Create("B", "10:00"), QStringList { "/Change", "/TN", "A", "/ST", "09:30" },
                 QStringList { "/Delete", "/TN", "A", "/F" }, Create("A", "10:00") << "/F" }) {
            SCOPED_TRACE(std::string(cause.cause) + ": " + command.join(' ').toStdString());
            int code = 0;
            const QString answer = RunProcess(command, &code);
            EXPECT_TRUE(answer.startsWith("ERRO: Não foi possível gravar")) << qPrintable(answer);
            EXPECT_EQ(code, 1);
            EXPECT_EQ(State(), before);
            EXPECT_FALSE(QFileInfo::exists(Path("store/tasks.journal")));
        }
        cause.undo();
    }
    EXPECT_EQ(InStep(), (QMap<QString, QString> { { "\\A", "08:00:00" } }));
}

// SIGKILL at random moments of /Create, /Change and /Delete: the next command finds
// the state before or the state after, the store and the back-end in step.
// SCHTASKS_KILL_SEED repeats a run.
TEST_P(SchtasksProcessBackEnds, AKillAtAnyMomentLeavesTheOldOrTheNewStateInStep)
{
    const quint32 seed = qEnvironmentVariableIsSet("SCHTASKS_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("SCHTASKS_KILL_SEED"))
        : QRandomGenerator::global()->generate();
    std::cout << "SCHTASKS_KILL_SEED=" << seed << std::endl;
    std::mt19937 random(seed);
    auto time = [&] { return QTime(int(random() % 24), int(random() % 60)).toString("HH:mm"); };

    // The moments are spread over the time a whole command takes.
    QMap<QString, QString> state;
    QElapsedTimer span;
    span.start();
    for (const QString name : { "A", "B" }) {
        const QString at = time();
        ASSERT_TRUE(RunProcess(Create(name, at)).startsWith("ÊXITO:"));
        state["\\" + name] = at + ":00";
    }
    const qint64 runMicroseconds = qMax<qint64>(1000, span.nsecsElapsed() / 2000);

    int killed = 0;
    for (int round = 0; round < 30; ++round) {
        const QString at = time();
        const QStringList names = state.keys();
        const QString existing = names.isEmpty() ? QString() : names[qsizetype(random() % names.size())];
        const unsigned pick = names.size() < 2 ? 0 : random() % 4;
        QMap<QString, QString> after = state;
        QStringList command;
        if (pick == 0) {
            command = Create(QStringLiteral("T%1").arg(round), at);
            after[QStringLiteral("\\T%1").arg(round)] = at + ":00";
        } else if (pick == 1) {
            command = Create(existing.mid(1), at) << "/F";
            after[existing] = at + ":00";
        } else if (pick == 2) {
            command = { "/Change", "/TN", existing.mid(1), "/ST", at };
            after[existing] = at + ":00";
        } else {
            command = { "/Delete", "/TN", existing.mid(1), "/F" };
            after.remove(existing);
        }
        SCOPED_TRACE(QStringLiteral("seed %1, round %2: %3").arg(seed).arg(round).arg(command.join(' ')).toStdString());
        QProcess process;
        Start(process, command);
        QThread::usleep(unsigned(random() % quint64(runMicroseconds)));
        ::kill(pid_t(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(60000));
        killed += process.exitStatus() == QProcess::CrashExit;
        const QMap<QString, QString> found = InStep();
        EXPECT_TRUE(found == state || found == after) << qPrintable(QStringList(found.keys()).join(' '));
        state = found;
    }
    std::cout << killed << " of 30 commands killed" << std::endl;
}

// The two halves a command ended midway leaves: the back-end changed and the store not
// yet, or the store saved and the back-end not yet. The journal it left tells the next
// command which entries to bring in step with the store.
TEST_P(SchtasksProcessBackEnds, TheNextCommandBringsAnInterruptedOneInStep)
{
    const QString backend = GetParam() ? "cron" : "systemd";
    auto journal = [&](const QString& AName) {
        QFile file(Path("store/tasks.journal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral(R"({"format": "tarvo-schtasks-journal", "entries": [{"name": "\\%1", "backend": "%2"}]})")
                .arg(AName, backend)
                .toUtf8());
    };
    auto storeText = [&] { return ReadText(Path("store/tasks.json")).toUtf8(); };
    auto putStore = [&](const QByteArray& AText) {
        QFile file(Path("store/tasks.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
    };
    ASSERT_TRUE(RunProcess(Create("A", "08:00")).startsWith("ÊXITO:"));

    // C installed, its record never saved: it goes.
    const QByteArray withoutC = storeText();
    ASSERT_TRUE(RunProcess(Create("C", "09:00")).startsWith("ÊXITO:"));
    putStore(withoutC);
    journal("C");
    EXPECT_EQ(InStep(), (QMap<QString, QString> { { "\\A", "08:00:00" } }));

    // D saved, its units or line never written: they come.
    ASSERT_TRUE(RunProcess(Create("D", "10:00")).startsWith("ÊXITO:"));
    const QByteArray withD = storeText();
    ASSERT_TRUE(RunProcess({ "/Delete", "/TN", "D", "/F" }).startsWith("ÊXITO:"));
    putStore(withD);
    journal("D");
    EXPECT_EQ(InStep(), (QMap<QString, QString> { { "\\A", "08:00:00" }, { "\\D", "10:00:00" } }));
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SchtasksProcessBackEnds, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cron" : "Systemd"; });

// A store of another shape is refused in Portuguese, and neither it nor the back-end
// is touched.
TEST_F(SchtasksProcess, AStoreOfAnotherShapeIsRefusedUntouched)
{
    ASSERT_TRUE(QDir().mkpath(Path("store")));
    const struct
    {
        const char* shape;
        QByteArray text;
    } cases[] = {
        { "tasks as an object", R"({"format": "tarvo-schtasks", "version": 1, "tasks": {"a": {"name": "\\A"}}})" },
        { "tasks as a number", R"({"tasks": 3})" },
        { "a record as a text", R"({"tasks": ["\\A"]})" },
        { "a list", R"([{"tasks": []}])" },
        { "no JSON", "{tasks" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        QFile file(Path("store/tasks.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        for (const QStringList& command : { QStringList { "/Query" }, Create("B", "10:00") }) {
            int code = 0;
            EXPECT_EQ(RunProcess(command, &code),
                QStringLiteral("ERRO: O repositório de tarefas %1 está danificado.\n").arg(Path("store/tasks.json")));
            EXPECT_EQ(code, 1);
        }
        EXPECT_EQ(ReadText(Path("store/tasks.json")).toUtf8(), c.text);
        EXPECT_TRUE(QDir(Path("units")).entryList(QDir::Files).isEmpty());
    }
}

namespace {

// True when the process has AFile open.
bool HasOpen(qint64 APid, const QString& AFile)
{
    const QString wanted = QFileInfo(AFile).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(APid));
    for (const QFileInfo& descriptor : descriptors.entryInfoList(QDir::Files | QDir::System))
        if (descriptor.symLinkTarget() == wanted)
            return true;
    return false;
}

} // namespace

// Whatever a lock file left behind holds, the command goes on (one that cannot even
// be opened once it is a few seconds old); a live command's lock is waited for.
TEST_F(SchtasksProcess, ALeftoverLockIsTakenAndALiveOneWaitedFor)
{
    const QString lock = Path("store/tasks.lock");
    ASSERT_TRUE(QDir().mkpath(Path("store")));
    auto write = [&](const QByteArray& AText) {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
    };
    const struct
    {
        const char* left;
        std::function<void()> make;
    } cases[] = {
        { "empty", [&] { write(""); } },
        { "another host's", [&] { write("4242\nschtasks\noutro-computador\n"); } },
        { "an ended process's",
            [&] { write("2147483647\nschtasks\n" + QSysInfo::machineHostName().toUtf8() + "\n"); } },
        { "unreadable, new",
            [&] {
                write("4242\n");
                QFile::setPermissions(lock, QFileDevice::Permissions());
            } },
        { "a broken link, old",
            [&] {
                QFile::link(Path("nada/tasks.lock"), lock);
                QProcess::execute("touch", { "-h", "-d", "1 hour ago", lock });
            } },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        QFile::remove(lock);
        c.make();
        const QString name = QStringLiteral("T%1").arg(index++);
        EXPECT_EQ(RunProcess(Create(name, "08:00")),
            QStringLiteral("ÊXITO: a tarefa agendada \"%1\" foi criada com êxito.\n").arg(name));
    }

    QFile held(lock);
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    QProcess waiting;
    Start(waiting, Create("L", "08:00"));
    ASSERT_TRUE(WaitFor([&] { return HasOpen(waiting.processId(), lock); }, 20000));
    EXPECT_EQ(waiting.state(), QProcess::Running);
    EXPECT_FALSE(ReadText(Path("store/tasks.json")).contains("\\\\L\""));
    ::flock(held.handle(), LOCK_UN);
    ASSERT_TRUE(waiting.waitForFinished(30000));
    EXPECT_TRUE(waiting.readAllStandardOutput().startsWith("ÊXITO:"));
}

// A store folder the user cannot write to is said so, with or without the lock file
// an earlier command left.
TEST_F(SchtasksProcess, AReadOnlyStoreFolderSaysItCannotWriteThere)
{
    ASSERT_TRUE(RunProcess(Create("A", "08:00")).startsWith("ÊXITO:"));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    for (const bool lockLeft : { true, false }) {
        SCOPED_TRACE(lockLeft ? "with the lock file" : "without it");
        QFile::setPermissions(Path("store"), readOnly | QFileDevice::WriteOwner);
        if (!lockLeft)
            QFile::remove(Path("store/tasks.lock"));
        QFile::setPermissions(Path("store"), readOnly);
        const QString before = State();
        int code = 0;
        const QString answer = RunProcess(Create("B", "10:00"), &code);
        EXPECT_TRUE(answer.startsWith("ERRO: Não foi possível gravar")) << qPrintable(answer);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(State(), before);
    }
    QFile::setPermissions(Path("store"), readOnly | QFileDevice::WriteOwner);
}
