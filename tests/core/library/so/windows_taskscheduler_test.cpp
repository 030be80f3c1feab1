/*
 * Tests the scheduled-task builders: each setter chain becomes an SCHTASKS command line, and
 * separately an argument list for the program, and both are compared with expected text. Switches
 * come out in a fixed order whatever order the setters were called in, and some setters clamp or
 * drop values before anything is printed. The query builder's JSON view rewrites verbose CSV
 * output in place into a JSON array of 28-key objects, optionally kept to one folder. A small
 * guard class points the scheduler at a program path that cannot start, so the run tests see a
 * failed start, and resets the program when it is destroyed.
 */
#include "core/library/so/msdos.h"
#include "core/library/so/windows_taskscheduler.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Scheduler = TLibSOWindowsTaskScheduler;

// One line of the verbose CSV query: field n holds "f<n>", the task name field 2.
QString CsvLine(const QString& AName)
{
    // Builds exactly 28 fields, the number of keys the JSON view maps. For example, CsvLine("\\A")
    // gives "f1","\A","f3" and so on up to "f28".
    QStringList fields;
    for (int i = 1; i <= 28; ++i)
        fields << (i == 2 ? AName : QStringLiteral("f%1").arg(i));
    // Each field is quoted: joining on "," and wrapping the whole in quotes gives the same form as
    // the command's CSV output.
    return QLatin1Char('"') + fields.join(QStringLiteral("\",\"")) + QLatin1Char('"');
}

// Points the builders at a program that cannot exist, for the tests that run one.
class NoSchtasks
{
public:
    // The "missing" subfolder is never created inside the fresh temporary folder, so starting this
    // path always fails. FDir is a member, so it is built before this body runs and its path is
    // already valid here.
    NoSchtasks() { Scheduler::SetProgram(FDir.path() + QStringLiteral("/missing/schtasks")); }
    // Resets the program path so that later tests are not left pointing at the missing program.
    ~NoSchtasks() { Scheduler::SetProgram(QString()); }

private:
    QTemporaryDir FDir;
};

} // namespace

// Setters are called here as scheduling, executable, level, then name, yet the line prints /TN,
// /RL, /TR, /SC, /MO. The order comes from the builder, not from the call order.
TEST(TaskSchedulerCommandLine, TheHubsCreateCallAndItsArgumentList)
{
    auto create = Scheduler::CreateTask();
    create->Scheduling(csMINUTE, 15)
        ->Executable(QStringLiteral("/opt/farmacia tarvo/Tarvo"))
        ->Level(tclHisghest)
        ->TaskName(QStringLiteral("Tarvo"));
    // Two things show here. The name gains a leading backslash. The path holding a blank is quoted
    // for display only.
    EXPECT_EQ(create->CommandLine(),
        QStringLiteral("SCHTASKS /Create /TN \\Tarvo /RL HIGHEST /TR \"/opt/farmacia tarvo/Tarvo\" /SC MINUTE /MO 15"));
    // The same words reach the program one by one, the path whole and unquoted.
    EXPECT_EQ(std::dynamic_pointer_cast<TTaskBasic>(create)->ArgumentList(),
        (QStringList { "/Create", "/TN", "\\Tarvo", "/RL", "HIGHEST", "/TR", "/opt/farmacia tarvo/Tarvo", "/SC",
            "MINUTE", "/MO", "15" }));
    // Building the line twice gives the same text, so producing it does not add switches to the
    // builder a second time.
    EXPECT_EQ(create->CommandLine(), create->CommandLine());
}

TEST(TaskSchedulerCommandLine, SwitchesOfEveryBuilderInTheirOrder)
{
    const TDateTime date = TDateTime::EncodeDate(2025, 3, 7);
    const TDateTime time = TDateTime::EncodeTime(14, 5, 0, 0);
    // Each entry pairs a builder chain with its expected line. The JSON view and Folder both force
    // /FO CSV /NH /V. A blank task name prints no /TN. Arguments are trimmed and come last.
    // Interval 700000 prints as the 599940 cap. Status prints last. A zero interval and a zero
    // start time print nothing. ONCE drops its modifier. Modifiers of 0 and -3 print as they are.
    const struct
    {
        std::shared_ptr<ITaskBasic> builder;
        const char* expected;
    } cases[] = {
        { Scheduler::QueryTask(), "SCHTASKS /Query" },
        { Scheduler::QueryTask()->View(tqvList), "SCHTASKS /Query /FO LIST" },
        { Scheduler::QueryTask()->View(tqvCSV)->Header(false), "SCHTASKS /Query /FO CSV /NH" },
        { Scheduler::QueryTask()->View(tqvJSON), "SCHTASKS /Query /FO CSV /NH /V" },
        { Scheduler::QueryTask()->View(tqvTable)->Detailed(true), "SCHTASKS /Query /V" },
        { Scheduler::QueryTask()->Folder(QStringLiteral("Backup")), "SCHTASKS /Query /FO CSV /NH /V" },
        { Scheduler::RunTask()->IgnoreRestrictions(true)->TaskName(QStringLiteral("\\Tarvo")),
            "SCHTASKS /Run /TN \\Tarvo /I" },
        { Scheduler::DeleteTask()->TaskName(QStringLiteral("Tarvo")), "SCHTASKS /Delete /TN \\Tarvo /F" },
        { Scheduler::DeleteTask()->TaskName(QStringLiteral("   ")), "SCHTASKS /Delete /F" },
        { Scheduler::EndTask()->TaskName(QStringLiteral("X")), "SCHTASKS /End /TN \\X" },
        { Scheduler::QueryTask()
                ->System(QStringLiteral("srv"))
                ->User(QStringLiteral("ana"))
                ->Password(QStringLiteral("s"))
                ->HRESULT(true)
                ->Arguments(QStringLiteral("  /XML  ")),
            "SCHTASKS /Query /S srv /U ana /P s /HRESULT /XML" },
        { Scheduler::ChangeTask()
                ->Status(tcsDisable)
                ->StartDate(date)
                ->StartTime(time)
                ->EndDate(date + 1)
                ->EndTime(TDateTime::EncodeTime(23, 59, 0, 0))
                ->Duration(TDateTime::EncodeTime(2, 30, 0, 0))
                ->Interval(700000)
                ->EndTask(true)
                ->DeleteTaskAtEnd(true)
                ->Delay(QStringLiteral("0010:00"))
                ->TaskName(QStringLiteral("T")),
            "SCHTASKS /Change /TN \\T /SD 07/03/2025 /ST 14:05 /ED 08/03/2025 /ET 23:59 /DU 02:30 /RI 599940 /K /Z "
            "/DELAY 0010:00 /DISABLE" },
        { Scheduler::ChangeTask()->Status(tcsEnable)->Interval(0)->StartTime(0), "SCHTASKS /Change /ENABLE" },
        { Scheduler::CreateTask()
                ->Force(true)
                ->Scheduling(csWEEKLY, 2)
                ->Days(cdMON)
                ->Month(cmALL)
                ->IdleTime(10)
                ->DoNotSavePassword(true)
                ->Executable(QStringLiteral("\"/opt/a b/T\" /sync")),
            "SCHTASKS /Create /TR \"/opt/a b/T\" /sync /F /SC WEEKLY /MO 2 /D MON /M * /I 10 /NP" },
        { Scheduler::CreateTask()->Scheduling(csONCE, 5)->Month(cmJAN), "SCHTASKS /Create /SC ONCE /M JAN" },
        { Scheduler::CreateTask()->Scheduling(csMINUTE, 0), "SCHTASKS /Create /SC MINUTE /MO 0" },
        { Scheduler::CreateTask()->Scheduling(csDAILY, -3), "SCHTASKS /Create /SC DAILY /MO -3" },
        { Scheduler::CreateTask()->Day(3)->Days(cdALL)->Scheduling(csDAILY, 1),
            "SCHTASKS /Create /SC DAILY /MO 1 /D *" },
        { Scheduler::CreateTask()->Days(cdMON)->Day(15)->Scheduling(csMONTHLY, 1),
            "SCHTASKS /Create /SC MONTHLY /MO 1 /D 15" },
        { Scheduler::CreateTask()->Day(0)->Days(cdMON)->Scheduling(csMONTHLY, 1),
            "SCHTASKS /Create /SC MONTHLY /MO 1" },
    };
    // The builder's day switches follow the last setter called. Day(3) then Days(cdALL) prints /D
    // *. Days(cdMON) then Day(15) prints /D 15. Under MONTHLY, Day(0) with Days(cdMON) prints no
    // /D at all.
    for (const auto& c : cases)
        EXPECT_EQ(c.builder->CommandLine(), QString::fromUtf8(c.expected));
}

// The table below checks how each schedule clamps its modifier.
TEST(TaskSchedulerCommandLine, SetterRules)
{
    const struct
    {
        TTaskCreateScheduling scheduling;
        qint16 modifier;
        // The value Modifier() reports after the clamp. It sits at the schedule's upper bound when
        // the input is larger.
        qint16 stored;
    } clamps[] = {
        { csMINUTE, 2000, 1439 },
        { csHOURLY, 30, 23 },
        { csDAILY, 400, 365 },
        { csWEEKLY, 60, 52 },
        { csMONTHLY, 13, 12 },
        { csMONTHLY, 12, 12 },
        { csONCE, 5, 0 },
        { csONEVENT, 5, 0 },
        { csNONE, 5, 0 },
        { csMINUTE, -1, -1 },
    };
    // With csMINUTE, 2000 is stored as 1439. Schedules that take no modifier (ONCE, ONEVENT, NONE)
    // store 0. A value below range, such as -1, is kept unchanged.
    for (const auto& c : clamps)
        EXPECT_EQ(Scheduler::CreateTask()->Scheduling(c.scheduling, c.modifier)->Modifier(), c.stored)
            << c.scheduling << " " << c.modifier;

    auto create = Scheduler::CreateTask();
    create->Days(cdMON)->Day(15);
    EXPECT_EQ(create->Days(), cdNONE);
    create->Day(3)->Days(cdALL);
    EXPECT_EQ(create->Day(), 0);
    create->Interval(599941);
    // The interval has an upper cap of 599940, so 599941 is brought down to it. Negative values
    // pass through unchanged.
    EXPECT_EQ(create->Interval(), 599940);
    create->Interval(-5);
    EXPECT_EQ(create->Interval(), -5);

    // TaskName adds a leading backslash only when the name lacks one. A blank name is stored as
    // given, and the command line leaves it out.
    EXPECT_EQ(Scheduler::QueryTask()->TaskName(QStringLiteral("Tarvo"))->TaskName(), QStringLiteral("\\Tarvo"));
    EXPECT_EQ(Scheduler::QueryTask()->TaskName(QStringLiteral("\\Tarvo"))->TaskName(), QStringLiteral("\\Tarvo"));
    EXPECT_EQ(Scheduler::QueryTask()->TaskName(QStringLiteral(" "))->TaskName(), QStringLiteral(" "));
    // Folder gets the same backslash prefix as task names.
    EXPECT_EQ(Scheduler::QueryTask()->Folder(QStringLiteral("Backup"))->Folder(), QStringLiteral("\\Backup"));

    // A verb is set only while there is none.
    auto end = TTaskBasic::Create();
    // "End" is taken first, so the later "Run" is ignored.
    end->Param(QStringLiteral("End"));
    end->Param(QStringLiteral("Run"));
    EXPECT_EQ(end->CommandLine(), QStringLiteral("SCHTASKS /End"));

    // Building the JSON view leaves its changes on the builder.
    auto query = Scheduler::QueryTask();
    // Only CommandLine() is called, yet the view, header and detail flags stay changed afterwards.
    // Code that reuses the builder sees the JSON settings.
    query->Folder(QStringLiteral("Backup"))->CommandLine();
    EXPECT_EQ(query->View(), tqvJSON);
    EXPECT_FALSE(query->Header());
    EXPECT_TRUE(query->Detailed());
}

// Shows that the setters can hand out interface pointers whether the builder lives on the stack,
// on the heap under a raw pointer, or under a shared pointer.
TEST(TaskSchedulerCommandLine, BuildersMadeByTheirConstructorChainTheirSetters)
{
    const QString expected = QStringLiteral("SCHTASKS /Create /TN \\Tarvo /TR /opt/tarvo/Tarvo /SC MINUTE /MO 15");
    // The lambda takes a plain reference, so the chain must work without any shared owner being
    // set up by the caller.
    auto chain = [](ITaskCreate& builder) {
        return builder.Scheduling(csMINUTE, 15)
            ->Executable(QStringLiteral("/opt/tarvo/Tarvo"))
            ->TaskName(QStringLiteral("Tarvo"))
            ->CommandLine();
    };
    TTaskCreate onStack;
    EXPECT_EQ(chain(onStack), expected);
    auto* made = new TTaskCreate;
    EXPECT_EQ(chain(*made), expected);
    delete made;
    // Given to a shared pointer, the builder lives as long as the interfaces its setters hand out.
    std::shared_ptr<ITaskCreate> shared(new TTaskCreate);
    std::shared_ptr<ITaskBasic> named = shared->TaskName(QStringLiteral("Tarvo"));
    shared.reset();
    // The pointer returned by the setter shares ownership, so the builder outlives the reset of
    // the original pointer.
    EXPECT_EQ(named->TaskName(), QStringLiteral("\\Tarvo"));

    TTaskQuery query;
    EXPECT_EQ(query.View(tqvCSV)->Header(false)->CommandLine(), QStringLiteral("SCHTASKS /Query /FO CSV /NH"));
}

TEST(TaskSchedulerParseOutput, VerboseCsvBecomesTwentyEightPairsPerLine)
{
    auto query = TTaskQuery::Create();
    query->View(tqvJSON);
    QString output = CsvLine(QStringLiteral("\\Tarvo")) + QStringLiteral("\r\n") + CsvLine(QStringLiteral("\\Outra"));
    // ParseOutput replaces the string's contents, so the JSON array is read back from the same
    // variable.
    query->ParseOutput(output);
    const TJSON rows = LibJson::parse(output);
    ASSERT_EQ(rows.size(), 2u);
    const char* keys[] = { "host", "name", "next_time", "last_time", "last_result", "status", "mode_logon", "author",
        "task", "start_in", "comment", "scheduled_task_state", "idle_time", "energy_management", "run_as_user",
        "delete_task_if_not_rescheduled", "stop_task", "to_schedule", "type_schedule", "start_time", "start_date",
        "end_time", "days", "months", "repeat_every", "repeat_until_time", "repeat_until_duration",
        "repeat_stop_if_still_running" };
    int i = 0;
    // The check relies on the JSON type keeping its keys in insertion order, so the order written
    // here is the order produced.
    for (auto it = rows[0].begin(); it != rows[0].end(); ++it, ++i)
        EXPECT_EQ(it.key(), keys[i]);
    EXPECT_EQ(i, 28);
    EXPECT_EQ(rows[0]["name"], "\\Tarvo");
    // JSON key order and CSV field order differ in places. status is the sixth key but takes field
    // 4, and last_time is the fourth key but takes field 6. name keeps field 2 and end_time keeps
    // field 22.
    EXPECT_EQ(rows[0]["status"], "f4");
    EXPECT_EQ(rows[0]["last_time"], "f6");
    EXPECT_EQ(rows[0]["end_time"], "f22");
    EXPECT_EQ(rows[1]["name"], "\\Outra");
    // Pretty-printed with four blanks.
    EXPECT_TRUE(output.startsWith(QStringLiteral("[\n    {\n        \"host\": \"f1\",")));
}

TEST(TaskSchedulerParseOutput, EdgesOfTheMapping)
{
    // Helper that runs one output through a fresh JSON-view query, with an optional folder, and
    // parses the result.
    auto json = [](const QString& folder, QString output) {
        auto query = TTaskQuery::Create();
        query->View(tqvJSON)->Folder(folder);
        query->ParseOutput(output);
        return LibJson::parse(output);
    };
    // No comma and no quote: the command's message for a missing task, or nothing.
    EXPECT_EQ(json(QString(), QStringLiteral("ERRO: O sistema não pode encontrar o arquivo especificado.\n")),
        TJSON::array());
    EXPECT_EQ(json(QString(), QString()), TJSON::array());
    // Without a folder a blank line counts too (all its values empty); the break that
    // ends the last line starts none.
    const TJSON withBlank = json(QString(), CsvLine(QStringLiteral("\\A")) + QStringLiteral("\n\n"));
    // The final "\n" ends line one, and the second "\n" makes one blank line, so the result is 2
    // rows, not 3.
    ASSERT_EQ(withBlank.size(), 2u);
    EXPECT_EQ(withBlank[1]["host"], "");
    // The folder keeps the names that hold it, in any letter case.
    const TJSON backup = json(QStringLiteral("Backup"),
        CsvLine(QStringLiteral("\\BACKUP\\Diario")) + QStringLiteral("\n") + CsvLine(QStringLiteral("\\Tarvo"))
            + QStringLiteral("\n") + CsvLine(QStringLiteral("\\backup\\Semanal")));
    // Rows are kept when their name holds the folder in any letter case, so the middle line with
    // no folder is dropped and 3 rows become 2.
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_EQ(backup[0]["name"], "\\BACKUP\\Diario");
    EXPECT_EQ(backup[1]["name"], "\\backup\\Semanal");
    // An error text with a comma still goes through the mapping.
    EXPECT_EQ(json(QString(), QStringLiteral("ERRO: a, b")).size(), 1u);

    // Other views leave the text alone.
    auto table = TTaskQuery::Create();
    QString text = QStringLiteral("a,b\n");
    // A builder from Create() is not in the JSON view, so ParseOutput leaves the text untouched.
    table->ParseOutput(text);
    EXPECT_EQ(text, QStringLiteral("a,b\n"));
}

TEST(TaskSchedulerRun, ACommandThatCannotStartCountsNothingAndRaisesNothing)
{
    // Every run below is attempted against the missing program.
    NoSchtasks none;
    auto query = Scheduler::QueryTask();
    query->View(tqvList)->TaskName(QStringLiteral("Tarvo"));
    // A failed start counts 0 rows and raises nothing. Count() also switches the builder to the
    // JSON view, replacing the List view set above.
    EXPECT_EQ(query->Count(), 0);
    EXPECT_EQ(query->View(), tqvJSON);
    // LastCommand holds the composed line even though the program never ran, with /TN placed
    // before the forced CSV switches.
    EXPECT_EQ(Scheduler::LastCommand(), QStringLiteral("SCHTASKS /Query /TN \\Tarvo /FO CSV /NH /V"));
    // The run goes through the MSDOS library, whose LastWork reads "/" afterwards.
    EXPECT_EQ(TLibSOMSDOS::LastWork(), QStringLiteral("/"));

    EXPECT_FALSE(Scheduler::TaskExists(QStringLiteral("Outra")));
    // TaskExists builds the same verbose query for the given name and reports false when it cannot
    // run.
    EXPECT_EQ(Scheduler::LastCommand(), QStringLiteral("SCHTASKS /Query /TN \\Outra /FO CSV /NH /V"));
    EXPECT_EQ(Scheduler::CreateTask()->TaskName(QStringLiteral("X"))->Execute(true), QString());

    EXPECT_EQ(Scheduler::Help(), QString());
    // With no verb, the two spaces come from the empty verb sitting between SCHTASKS and /?.
    EXPECT_EQ(Scheduler::LastCommand(), QStringLiteral("SCHTASKS  /?"));
    Scheduler::RunTask()->Help();
    EXPECT_EQ(Scheduler::LastCommand(), QStringLiteral("SCHTASKS /Run /?"));
}
