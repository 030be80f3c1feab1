#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/library/so/schtasks_store.h"
#include "core/library/so/windows_taskscheduler.h"
#include "support/fixed_clock.h"
#include "support/gui_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    for (const QString& line : TSchtasks::TimerUnit(ATask).split(QLatin1Char('\n')))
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
    EXPECT_TRUE(service.contains(QStringLiteral("\nWorkingDirectory=%1\n").arg(QFileInfo(executable).absolutePath())));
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

TEST_F(SchtasksTest, CronLineQuotesTheCommandAndFollowsTheTask)
{
    UseCron();
    QFile crontab(Path("crontab"));
    ASSERT_TRUE(crontab.open(QIODevice::WriteOnly));
    crontab.write("MAILTO=ana\n0 3 * * * /usr/bin/backup\n");
    crontab.close();
    ASSERT_TRUE(QDir().mkpath(Path("it's 100% $HOME")));
    const QString program = Path("it's 100% $HOME/run.sh");
    WriteScript(program, QStringLiteral("true"));

    int code = -1;
    Run({ "/Create", "/TN", "Backup\\Noite", "/TR", program, "/SC", "DAILY", "/ST", "23:30" }, &code);
    EXPECT_EQ(code, 0);
    const QString folder = QFileInfo(program).absolutePath();
    const QString quotedFolder = QString(folder).replace("'", "'\\''").replace("%", "\\%");
    const QString quotedProgram = QString(program).replace("'", "'\\''").replace("%", "\\%");
    // Environment variables of the session may stand before "exec"; the rest is fixed.
    const QStringList lines = ReadText(Path("crontab")).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("MAILTO=ana"));
    EXPECT_EQ(lines[1], QStringLiteral("0 3 * * * /usr/bin/backup"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("30 23 * * * cd '%1' && ").arg(quotedFolder)))
        << qPrintable(lines[2]);
    EXPECT_TRUE(
        lines[2].endsWith(QStringLiteral("exec '%1' # tarvo-schtasks tarvo-task-Backup-Noite").arg(quotedProgram)))
        << qPrintable(lines[2]);
    EXPECT_EQ(lines[3], QString());

    Run({ "/Change", "/TN", "\\Backup\\Noite", "/DISABLE" }, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ReadText(Path("crontab")).split('\n')[2].startsWith(QStringLiteral("#30 23 * * *")));
    EXPECT_TRUE(
        Run({ "/Query", "/TN", "backup\\noite", "/FO", "CSV", "/NH" }).contains(QStringLiteral("\"Desabilitado\"")));

    Run({ "/Delete", "/TN", "\\Backup\\Noite", "/F" }, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadText(Path("crontab")), QStringLiteral("MAILTO=ana\n0 3 * * * /usr/bin/backup\n"));
}

TEST_F(SchtasksTest, RefusedCommandsSayWhyAndChangeNothing)
{
    const QString program = QCoreApplication::applicationFilePath();
    ASSERT_EQ(Run({ "/Create", "/TN", "A", "/TR", program, "/SC", "DAILY" }),
        QStringLiteral("ÊXITO: a tarefa agendada \"A\" foi criada com êxito.\n"));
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
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "ONIDLE", "/I", "10" },
            "O agendamento ONIDLE não é suportado neste sistema." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "ONCE" }, "O agendamento ONCE exige a opção /ST." },
        { { "/Create", "/TN", "B", "/TR", program, "/SC", "WEEKLY", "/D", "MON,XYZ" },
            "Valor inválido para a opção /D." },
        { { "/Create", "/TN", "B", "/TR", "/nao/existe", "/SC", "DAILY" },
            "O programa da opção /TR não foi encontrado ou não é executável: /nao/existe" },
        { { "/Create", "/TN", "B|C", "/TR", program, "/SC", "DAILY" }, "Nome de tarefa inválido." },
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
        EXPECT_EQ(Run(c.arguments, &code), QStringLiteral("ERRO: %1\n").arg(QString::fromUtf8(c.message)))
            << qPrintable(c.arguments.join(' '));
        EXPECT_EQ(code, 1);
    }
    EXPECT_EQ(ReadText(Path("store/tasks.json")), store);
    EXPECT_EQ(QDir(Path("units")).entryList(QDir::Files).size(), 2);

    // Answers of a query hold no comma or quote outside the rows: a CSV reader sees no task.
    for (const QStringList& query : { QStringList { "/Query", "/TN", "Z", "/FO", "CSV", "/NH", "/V" },
             QStringList { "/Query", "/FO", "CSV", "/XYZ" } }) {
        const QString answer = Run(query);
        EXPECT_FALSE(answer.contains(',') || answer.contains('"')) << qPrintable(answer);
    }
}

TEST(SchtasksUnits, TimerOfEverySchedule)
{
    TTask weekly = Task(QStringLiteral("WEEKLY"), 1);
    weekly.Days = QStringList { "MON", "WED" };
    TTask monthly = Task(QStringLiteral("MONTHLY"), 3);
    monthly.Days = QStringList { "15" };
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
        { Task(QStringLiteral("MINUTE"), 7), "OnActiveSec=7min|OnUnitActiveSec=7min" },
        { Task(QStringLiteral("MINUTE"), 120, QTime(13, 30)), "OnCalendar=*-*-* 01/2:30:00" },
        { Task(QStringLiteral("HOURLY"), 1, QTime(13, 30)), "OnCalendar=*-*-* *:30:00" },
        { Task(QStringLiteral("HOURLY"), 5), "OnActiveSec=300min|OnUnitActiveSec=300min" },
        { Task(QStringLiteral("DAILY"), 1), "OnCalendar=*-*-* 14:07:00" },
        { Task(QStringLiteral("DAILY"), 2), "OnCalendar=*-*-01/2 14:07:00" },
        { weekly, "OnCalendar=Mon,Wed *-*-* 14:07:00" },
        { Task(QStringLiteral("WEEKLY"), 1), "OnCalendar=Wed *-*-* 14:07:00" },
        { monthly, "OnCalendar=*-03/3-15 14:07:00" },
        { months, "OnCalendar=*-01,07-01 14:07:00" },
        { Task(QStringLiteral("ONCE"), 1), "OnCalendar=2025-03-05 14:07:00" },
        { logon, "OnStartupSec=90s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimerLines(c.task), QString::fromLatin1(c.lines)) << qPrintable(c.task.Schedule);
}

TEST(SchtasksUnits, ServiceQuotesEveryWordForTheServiceManager)
{
    TTask t = Task(QStringLiteral("DAILY"), 1);
    t.Name = QStringLiteral("\\Pasta\\Relatório 100%");
    t.Program = QStringLiteral("/opt/my \"apps\"/run$1.sh");
    t.Arguments = QStringList { "--nome=a b", "50%", "c:\\x" };
    t.WorkFolder = QStringLiteral("/opt/my \"apps\"");
    t.Environment = QStringList { "DISPLAY=:0" };
    EXPECT_EQ(TSchtasks::UnitName(t.Name), QStringLiteral("tarvo-task-Pasta-Relat_00f3rio_0020100_0025"));
    EXPECT_EQ(TSchtasks::ServiceUnit(t),
        QStringLiteral("[Unit]\nDescription=Tarefa agendada \\Pasta\\Relatório 100%%\n\n[Service]\nType=simple\n"
                       "WorkingDirectory=/opt/my \"apps\"\n"
                       "ExecStart=\"/opt/my \\\"apps\\\"/run$$1.sh\" \"--nome=a b\" \"50%%\" \"c:\\\\x\"\n"
                       "Environment=\"DISPLAY=:0\"\n"));
}

TEST(SchtasksUnits, NextRunOfEverySchedule)
{
    const QDateTime now(QDate(2025, 3, 10), QTime(15, 0)); // a Monday
    TTask disabled = Task(QStringLiteral("DAILY"), 1);
    disabled.Enabled = false;
    TTask ended = Task(QStringLiteral("DAILY"), 1);
    ended.EndDate = QDate(2025, 3, 10);
    TTask weekly = Task(QStringLiteral("WEEKLY"), 2);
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
        { Task(QStringLiteral("DAILY"), 2), QDateTime(QDate(2025, 3, 11), QTime(14, 7)) },
        { Task(QStringLiteral("DAILY"), 1, QTime(16, 0)), QDateTime(QDate(2025, 3, 10), QTime(16, 0)) },
        // Every other week from the week of 3 March: this week is skipped.
        { weekly, QDateTime(QDate(2025, 3, 17), QTime(14, 7)) },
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
