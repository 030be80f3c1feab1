/*
 * Builds and runs the scheduler command through a family of chainable builders: setters only store
 * options, and each constructor fixes the verb in FParam. CommandLine clears and rebuilds both the
 * display text (FArgs) and the list of separate words (FArgList) through the virtual BuildArgs
 * chain. Each subclass calls its parent's BuildArgs before adding its own switches, so the common
 * switches always come first. Execute runs the word list with the display text beside it, lets
 * ParseOutput reshape the output (the query turns CSV into JSON), and can throw when the output
 * starts with "erro". The program's path is shared by the whole process under a mutex.
 */
#include "core/library/so/windows_taskscheduler_classes.h"

#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/library/generics/enum.h"
#include "core/library/so/msdos.h"
#include "core/library/strings/strings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Guards gProgram, which SetSchtasksProgram writes and SchtasksProgram reads; an empty gProgram
// means that no override is set.
QMutex gProgramLock;
QString gProgram;

// The root folder stands for the "C:\" the commands ran in.
const QString kWorkFolder = QStringLiteral("/");

// The word of an enumerator: its name from the third character on.
template<class T>
QString Word(T AValue)
{
    // The enumerator csMINUTE, for example, gives "MINUTE", which is the word the /SC, /D and /M
    // switches receive.
    return TLibEnum<T>::ToStr(AValue).mid(2);
}

// The value as the command receives it: a value quoted for the command line loses
// its outer quotes, as the command line's own parsing would take them away.
QString Unquoted(const QString& AValue)
{
    // Quotes are removed only when the value has both an opening and a closing quote, so a lone
    // quote is kept as it is; "\"My Task\"" gives "My Task".
    if (AValue.size() >= 2 && AValue.startsWith(QLatin1Char('"')) && AValue.endsWith(QLatin1Char('"')))
        return AValue.mid(1, AValue.size() - 2);
    return AValue;
}

// The verbose CSV columns, in the order of the JSON pairs: key and field number.
struct TColumn
{
    const char* Key;
    // The field's 1-based position in a CSV row; ParseOutput reads fields.at(Field - 1).
    int Field;
};
// Keys follow this order, not the field order, so status (field 4) comes after last_result (field
// 7).
const TColumn kColumns[28] = {
    { "host", 1 },
    { "name", 2 },
    { "next_time", 3 },
    { "last_time", 6 },
    { "last_result", 7 },
    { "status", 4 },
    { "mode_logon", 5 },
    { "author", 8 },
    { "task", 9 },
    { "start_in", 10 },
    { "comment", 11 },
    { "scheduled_task_state", 12 },
    { "idle_time", 13 },
    { "energy_management", 14 },
    { "run_as_user", 15 },
    { "delete_task_if_not_rescheduled", 16 },
    { "stop_task", 17 },
    { "to_schedule", 18 },
    { "type_schedule", 19 },
    { "start_time", 20 },
    { "start_date", 21 },
    { "end_time", 22 },
    { "days", 23 },
    { "months", 24 },
    { "repeat_every", 25 },
    { "repeat_until_time", 26 },
    { "repeat_until_duration", 27 },
    { "repeat_stop_if_still_running", 28 },
};

} // namespace

// ---- TTaskBasic -------------------------------------------------------------------

TTaskBasic::TTaskBasic()
{
    // The verb starts out empty so that Param can set it once; subclasses assign FParam directly
    // in their constructors.
    FParam.clear();
    FHRESULT = false;
}

std::shared_ptr<TTaskBasic> TTaskBasic::Create()
{
    return std::make_shared<TTaskBasic>();
}

std::shared_ptr<ITaskBasic> TTaskBasic::System(const QString& AValue)
{
    FSystem = AValue;
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::User(const QString& AValue)
{
    FUser = AValue;
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::Password(const QString& AValue)
{
    FPassword = AValue;
    return As<ITaskBasic>(this);
}

void TTaskBasic::SetTaskName(const QString& AValue)
{
    // A name with text gets a leading backslash, so "Backup" becomes "\Backup" and "\Backup" stays
    // as it is; a blank name is kept, and BuildArgs then skips /TN.
    FTaskName = AValue;
    if (!Trim(FTaskName).isEmpty() && !FTaskName.startsWith(QLatin1Char('\\')))
        FTaskName.prepend(QLatin1Char('\\'));
}

std::shared_ptr<ITaskBasic> TTaskBasic::TaskName(const QString& AValue)
{
    SetTaskName(AValue);
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::HRESULT(bool AValue)
{
    FHRESULT = AValue;
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::Arguments(const QString& AValue)
{
    FArguments = AValue;
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::Param(const QString& AValue)
{
    // Only the first non-blank verb is kept: on a builder whose constructor already set "Run",
    // Param("End") changes nothing.
    if (Trim(FParam).isEmpty())
        FParam = AValue;
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::AddArgument(const QString& AName, const QString& AValue)
{
    QString value = AValue;
    const QString trimmed = Trim(value);
    // A value with an inner space is quoted for the display text unless it already starts with a
    // quote: "  My Task " becomes "\"My Task\"".
    if (trimmed.contains(QLatin1Char(' ')) && !value.startsWith(QLatin1Char('"')))
        value = QLatin1Char('"') + trimmed + QLatin1Char('"');
    // FArgs feeds the text that CommandLine returns, and FArgList feeds ArgumentList, the words
    // that Run hands to the program.
    FArgs = Trim(FArgs + QLatin1Char(' ') + Trim(AName) + QLatin1Char(' ') + Trim(value));
    FArgList << Trim(AName);
    // A switch without a value, such as /F, adds only its name; a value becomes a separate word
    // without its outer quotes, so "My Task" arrives as one word.
    if (!Trim(value).isEmpty())
        FArgList << Unquoted(Trim(value));
    return As<ITaskBasic>(this);
}

std::shared_ptr<ITaskBasic> TTaskBasic::BuildArgs()
{
    // The common switches go in the fixed order /S, /U, /P, /TN, /HRESULT, each only when it is
    // set.
    if (!Trim(FSystem).isEmpty())
        AddArgument(QStringLiteral("/S"), FSystem);
    if (!Trim(FUser).isEmpty())
        AddArgument(QStringLiteral("/U"), FUser);
    if (!Trim(FPassword).isEmpty())
        AddArgument(QStringLiteral("/P"), FPassword);
    if (!Trim(FTaskName).isEmpty())
        AddArgument(QStringLiteral("/TN"), FTaskName);
    if (FHRESULT)
        AddArgument(QStringLiteral("/HRESULT"));
    return As<ITaskBasic>(this);
}

void TTaskBasic::ParseOutput(QString& AOutput)
{
    Q_UNUSED(AOutput);
}

QString TTaskBasic::CommandLine()
{
    // AddArgument only appends, so both buffers are cleared first; without this, each call would
    // repeat every switch.
    FArgs.clear();
    FArgList.clear();
    BuildArgs();
    // A Run builder named "Backup" gives "SCHTASKS /Run /TN \Backup"; the raw FArguments text goes
    // last.
    return Trim(QStringLiteral("SCHTASKS /") + FParam + QLatin1Char(' ') + FArgs + QLatin1Char(' ') + Trim(FArguments));
}

QStringList TTaskBasic::ArgumentList()
{
    // CommandLine is called here to rebuild FArgList; FArguments is split into further words by
    // QProcess's quoting rules.
    CommandLine();
    QStringList words { QLatin1Char('/') + FParam };
    words << FArgList;
    words << QProcess::splitCommand(Trim(FArguments));
    return words;
}

QString TTaskBasic::Run(const QStringList& AArguments, const QString& ACommand)
{
    // The program is looked up again on every run, so a later SetSchtasksProgram also affects
    // builders that already exist.
    return TLibSOMSDOS::RunCommandLine(SchtasksProgram(), AArguments, kWorkFolder, ACommand);
}

QString TTaskBasic::Execute(bool AShowException)
{
    const QString command = CommandLine();
    QString output = Run(ArgumentList(), command);
    // ParseOutput runs before the error check, so the check and the caller both see the reshaped
    // output.
    ParseOutput(output);
    // Output that begins with "erro" in any letter case, such as "ERROR: ...", is thrown whole
    // when AShowException is set.
    if (AShowException && LowerCase(Copy(Trim(output), 1, 4)) == QLatin1String("erro"))
        throw Exception(output);
    return output;
}

QString TTaskBasic::Help()
{
    // Without a verb this runs "SCHTASKS /?"; with one it runs, for example, "SCHTASKS /Run /?".
    // BuildArgs is not called, so options that were set are left out.
    const bool noVerb = Trim(FParam).isEmpty();
    const QString command
        = QStringLiteral("SCHTASKS ") + (noVerb ? QString() : QLatin1Char('/') + FParam) + QStringLiteral(" /?");
    QStringList words;
    if (!noVerb)
        words << QLatin1Char('/') + FParam;
    words << QStringLiteral("/?");
    return Run(words, command);
}

QString TTaskBasic::SchtasksProgram()
{
    {
        QMutexLocker lock(&gProgramLock);
        // An explicit SetSchtasksProgram value wins; the lock is released before the lookups
        // below, whose results are not stored and are worked out again on each call.
        if (!gProgram.isEmpty())
            return gProgram;
    }
    // Next comes the TARVO_SCHTASKS variable, then an executable "schtasks" beside the application
    // (checked only when a QCoreApplication exists), and last the bare name.
    const QString fromEnvironment = qEnvironmentVariable("TARVO_SCHTASKS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/schtasks"));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStringLiteral("schtasks");
}

void TTaskBasic::SetSchtasksProgram(const QString& AProgram)
{
    QMutexLocker lock(&gProgramLock);
    gProgram = AProgram;
}

// ---- TTaskRun ---------------------------------------------------------------------

TTaskRun::TTaskRun()
{
    FParam = QStringLiteral("Run");
    // /I is off by default; when set, BuildArgs adds it after the common switches.
    FIgnoreRestrictions = false;
}

std::shared_ptr<TTaskRun> TTaskRun::Create()
{
    return std::make_shared<TTaskRun>();
}

std::shared_ptr<ITaskRun> TTaskRun::IgnoreRestrictions(bool AValue)
{
    FIgnoreRestrictions = AValue;
    return As<ITaskRun>(this);
}

std::shared_ptr<ITaskBasic> TTaskRun::BuildArgs()
{
    TTaskBasic::BuildArgs();
    if (FIgnoreRestrictions)
        AddArgument(QStringLiteral("/I"));
    return As<ITaskBasic>(this);
}

// ---- TTaskDelete ------------------------------------------------------------------

TTaskDelete::TTaskDelete()
{
    FParam = QStringLiteral("Delete");
}

std::shared_ptr<TTaskDelete> TTaskDelete::Create()
{
    return std::make_shared<TTaskDelete>();
}

std::shared_ptr<ITaskBasic> TTaskDelete::BuildArgs()
{
    TTaskBasic::BuildArgs();
    // Every delete carries /F; there is no setter that leaves it out.
    AddArgument(QStringLiteral("/F"));
    return As<ITaskBasic>(this);
}

// ---- TTaskQuery -------------------------------------------------------------------

TTaskQuery::TTaskQuery()
{
    FParam = QStringLiteral("Query");
}

std::shared_ptr<TTaskQuery> TTaskQuery::Create()
{
    return std::make_shared<TTaskQuery>();
}

std::shared_ptr<ITaskQuery> TTaskQuery::View(TTaskQueryView AValue)
{
    FView = AValue;
    return As<ITaskQuery>(this);
}

std::shared_ptr<ITaskQuery> TTaskQuery::Header(bool AValue)
{
    FHeader = AValue;
    return As<ITaskQuery>(this);
}

std::shared_ptr<ITaskQuery> TTaskQuery::Detailed(bool AValue)
{
    FDetailed = AValue;
    return As<ITaskQuery>(this);
}

std::shared_ptr<ITaskQuery> TTaskQuery::Folder(const QString& AValue)
{
    FFolder = AValue;
    // Folders follow the same backslash rule as task names; a non-blank folder also forces the
    // JSON view in BuildArgs.
    if (!Trim(FFolder).isEmpty() && !FFolder.startsWith(QLatin1Char('\\')))
        FFolder.prepend(QLatin1Char('\\'));
    return As<ITaskQuery>(this);
}

std::shared_ptr<ITaskBasic> TTaskQuery::BuildArgs()
{
    TTaskBasic::BuildArgs();
    // A folder forces tqvJSON, and that view forces no header and verbose output, overriding any
    // earlier View, Header or Detailed; these fields stay changed after the call.
    if (!Trim(FFolder).isEmpty())
        FView = tqvJSON;
    // tqvList adds "/FO LIST", while CSV and JSON add "/FO CSV"; any other view adds no /FO.
    if (FView == tqvList) {
        AddArgument(QStringLiteral("/FO"), QStringLiteral("LIST"));
    } else if (FView == tqvCSV || FView == tqvJSON) {
        AddArgument(QStringLiteral("/FO"), QStringLiteral("CSV"));
        if (FView == tqvJSON) {
            FHeader = false;
            FDetailed = true;
        }
    }
    if (!FHeader)
        AddArgument(QStringLiteral("/NH"));
    if (FDetailed)
        AddArgument(QStringLiteral("/V"));
    return As<ITaskBasic>(this);
}

void TTaskQuery::ParseOutput(QString& AOutput)
{
    // Only the JSON view is converted; every other view returns the command's text unchanged.
    if (FView != tqvJSON)
        return;
    // Output with neither a comma nor a quote holds no CSV row and becomes "[]", which Count reads
    // as 0.
    if (!AOutput.contains(QLatin1Char(',')) && !AOutput.contains(QLatin1Char('"'))) {
        AOutput = QStringLiteral("[]");
        return;
    }
    // A line is kept only when its split-out part 2 contains the folder as a substring in any
    // letter case, so the folder "\Back" also keeps "\Backups\Daily".
    const QString folder = LowerCase(Trim(FFolder));
    const QString separator = QStringLiteral(",");
    TJSON rows = TJSON::array();
    // Lines can end in CRLF, LF or CR.
    QStringList lines = AOutput.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A line break ends a line; only a break before more text starts another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        if (!folder.isEmpty() && !LowerCase(TLibStr::Split(line, separator, 2, false, u'"', true)).contains(folder))
            continue;
        const QStringList fields = TLibStr::Split(line, separator, false, QChar(u'"'), true);
        TJSON row = TJSON::object();
        // Each row holds all 28 keys; a field that is missing becomes an empty string instead of
        // being left out.
        for (const TColumn& column : kColumns)
            row[column.Key] = LibJson::str(column.Field <= fields.size() ? fields.at(column.Field - 1) : QString());
        rows.push_back(std::move(row));
    }
    // The JSON text replaces the output, so Execute's caller receives JSON and not CSV.
    AOutput = LibJson::toQString(rows, 4);
}

qint32 TTaskQuery::Count()
{
    // The count is the number of rows that pass the folder filter; errors throw through
    // Execute(true), and a parsed value that is not an array gives 0.
    FView = tqvJSON;
    const TJSON rows = LibJson::parse(Execute(true));
    return rows.is_array() ? qint32(rows.size()) : 0;
}

// ---- TTaskUpdate ------------------------------------------------------------------

TTaskUpdate::TTaskUpdate()
{
    FExecutable.clear();
    SetInterval(0);
    // With the limited level no /RL is sent; only tclHisghest adds "/RL HIGHEST".
    FLevel = tclLimited;
}

std::shared_ptr<TTaskUpdate> TTaskUpdate::Create()
{
    return std::make_shared<TTaskUpdate>();
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::Executable(const QString& AValue)
{
    FExecutable = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::StartDate(TDateTime AValue)
{
    FStartDate = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::StartTime(TDateTime AValue)
{
    FStartTime = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::EndDate(TDateTime AValue)
{
    FEndDate = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::EndTime(TDateTime AValue)
{
    FEndTime = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::Duration(TDateTime AValue)
{
    FDuration = AValue;
    return As<ITaskUpdate>(this);
}

void TTaskUpdate::SetInterval(qint32 AValue)
{
    // Values above 599940 are capped, so 700000 becomes 599940; smaller values are kept, including
    // negative ones, and BuildArgs sends /RI only for a positive value.
    FInterval = AValue > 599940 ? 599940 : AValue;
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::Interval(qint32 AValue)
{
    SetInterval(AValue);
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::EndTask(bool AValue)
{
    FEndTask = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::DeleteTaskAtEnd(bool AValue)
{
    FDeleteTaskAtEnd = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::Delay(const QString& AValue)
{
    FDelay = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskUpdate> TTaskUpdate::Level(TTaskChangeLevel AValue)
{
    FLevel = AValue;
    return As<ITaskUpdate>(this);
}

std::shared_ptr<ITaskBasic> TTaskUpdate::BuildArgs()
{
    TTaskBasic::BuildArgs();
    if (FLevel == tclHisghest)
        AddArgument(QStringLiteral("/RL"), QStringLiteral("HIGHEST"));
    if (!Trim(FExecutable).isEmpty())
        AddArgument(QStringLiteral("/TR"), FExecutable);
    // A date or time counts as unset when it is zero or less; dates go out as day/month/year and
    // times and durations as hour:minute.
    if (FStartDate > 0)
        AddArgument(QStringLiteral("/SD"), FormatDateTime(QStringLiteral("dd/mm/yyyy"), FStartDate));
    if (FStartTime > 0)
        AddArgument(QStringLiteral("/ST"), FormatDateTime(QStringLiteral("hh:mm"), FStartTime));
    if (FEndDate > 0)
        AddArgument(QStringLiteral("/ED"), FormatDateTime(QStringLiteral("dd/mm/yyyy"), FEndDate));
    if (FEndTime > 0)
        AddArgument(QStringLiteral("/ET"), FormatDateTime(QStringLiteral("hh:mm"), FEndTime));
    if (FDuration > 0)
        AddArgument(QStringLiteral("/DU"), FormatDateTime(QStringLiteral("hh:mm"), FDuration));
    if (FInterval > 0)
        AddArgument(QStringLiteral("/RI"), QString::number(FInterval));
    if (FEndTask)
        AddArgument(QStringLiteral("/K"));
    if (FDeleteTaskAtEnd)
        AddArgument(QStringLiteral("/Z"));
    if (!Trim(FDelay).isEmpty())
        AddArgument(QStringLiteral("/DELAY"), FDelay);
    return As<ITaskBasic>(this);
}

// ---- TTaskChange ------------------------------------------------------------------

TTaskChange::TTaskChange()
{
    FParam = QStringLiteral("Change");
    // With tcsNone, neither /ENABLE nor /DISABLE is sent.
    FStatus = tcsNone;
}

std::shared_ptr<TTaskChange> TTaskChange::Create()
{
    return std::make_shared<TTaskChange>();
}

std::shared_ptr<ITaskChange> TTaskChange::Status(TTaskChangeStatus AValue)
{
    FStatus = AValue;
    return As<ITaskChange>(this);
}

std::shared_ptr<ITaskBasic> TTaskChange::BuildArgs()
{
    // The chain runs from the common switches through the update switches, and /ENABLE or /DISABLE
    // comes last.
    TTaskUpdate::BuildArgs();
    if (FStatus == tcsEnable)
        AddArgument(QStringLiteral("/ENABLE"));
    else if (FStatus == tcsDisable)
        AddArgument(QStringLiteral("/DISABLE"));
    return As<ITaskBasic>(this);
}

// ---- TTaskCreate ------------------------------------------------------------------

TTaskCreate::TTaskCreate()
{
    FParam = QStringLiteral("Create");
    // The builder starts with no schedule, no weekday value and no day of the month; SetDays and
    // SetDay keep the last two exclusive.
    SetScheduling(csNONE, 0);
    SetDays(cdNONE);
    SetDay(0);
}

std::shared_ptr<TTaskCreate> TTaskCreate::Create()
{
    return std::make_shared<TTaskCreate>();
}

std::shared_ptr<ITaskCreate> TTaskCreate::Force(bool AValue)
{
    FForce = AValue;
    return As<ITaskCreate>(this);
}

void TTaskCreate::SetScheduling(TTaskCreateScheduling AValue, qint16 AModifier)
{
    FScheduling = AValue;
    FModifier = AModifier;
    // Each kind caps its modifier, so SetScheduling(csHOURLY, 30) stores 23; lower values,
    // including 0 and negatives, pass through, and any other kind forces 0.
    switch (AValue) {
    case csMINUTE:
        FModifier = qMin<qint16>(FModifier, 1439);
        break;
    case csHOURLY:
        FModifier = qMin<qint16>(FModifier, 23);
        break;
    case csDAILY:
        FModifier = qMin<qint16>(FModifier, 365);
        break;
    case csWEEKLY:
        FModifier = qMin<qint16>(FModifier, 52);
        break;
    case csMONTHLY:
        FModifier = qMin<qint16>(FModifier, 12);
        break;
    default:
        FModifier = 0;
    }
}

std::shared_ptr<ITaskCreate> TTaskCreate::Scheduling(TTaskCreateScheduling AValue, qint16 AModifier)
{
    SetScheduling(AValue, AModifier);
    return As<ITaskCreate>(this);
}

void TTaskCreate::SetDays(TTaskCreateDay AValue)
{
    FDays = AValue;
    // A weekday value clears the day of the month, while cdNONE leaves FDay unchanged.
    if (AValue != cdNONE)
        FDay = 0;
}

std::shared_ptr<ITaskCreate> TTaskCreate::Days(TTaskCreateDay AValue)
{
    SetDays(AValue);
    return As<ITaskCreate>(this);
}

void TTaskCreate::SetDay(quint8 AValue)
{
    FDay = AValue;
    // A non-zero day clears FDays, so whichever of Days and Day was called last decides.
    if (AValue != 0)
        FDays = cdNONE;
}

std::shared_ptr<ITaskCreate> TTaskCreate::Day(quint8 AValue)
{
    SetDay(AValue);
    return As<ITaskCreate>(this);
}

std::shared_ptr<ITaskCreate> TTaskCreate::Month(TTaskCreateMonth AValue)
{
    FMonth = AValue;
    return As<ITaskCreate>(this);
}

std::shared_ptr<ITaskCreate> TTaskCreate::IdleTime(qint16 AValue)
{
    FIdleTime = AValue;
    return As<ITaskCreate>(this);
}

std::shared_ptr<ITaskCreate> TTaskCreate::DoNotSavePassword(bool AValue)
{
    FDoNotSavePassword = AValue;
    return As<ITaskCreate>(this);
}

std::shared_ptr<ITaskBasic> TTaskCreate::BuildArgs()
{
    TTaskUpdate::BuildArgs();
    if (FForce)
        AddArgument(QStringLiteral("/F"));
    if (FScheduling != csNONE)
        AddArgument(QStringLiteral("/SC"), Word(FScheduling));
    // /MO is added for the kinds from csMINUTE to csMONTHLY in enumerator order, even when the
    // modifier is 0.
    if (FScheduling >= csMINUTE && FScheduling <= csMONTHLY)
        AddArgument(QStringLiteral("/MO"), QString::number(FModifier));
    // Monthly schedules send the day number (such as "/D 15") and ignore FDays; other schedules
    // send the weekday word, or "*" for cdALL.
    if (FScheduling == csMONTHLY) {
        if (FDay > 0)
            AddArgument(QStringLiteral("/D"), QString::number(FDay));
    } else if (FDays != cdNONE) {
        AddArgument(QStringLiteral("/D"), FDays == cdALL ? QStringLiteral("*") : Word(FDays));
    }
    if (FMonth != cmNONE)
        AddArgument(QStringLiteral("/M"), FMonth == cmALL ? QStringLiteral("*") : Word(FMonth));
    // Here /I carries the idle time, unlike the valueless /I of TTaskRun.
    if (FIdleTime > 0)
        AddArgument(QStringLiteral("/I"), QString::number(FIdleTime));
    if (FDoNotSavePassword)
        AddArgument(QStringLiteral("/NP"));
    return As<ITaskBasic>(this);
}
