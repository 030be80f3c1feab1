#pragma once

#include "core/library/so/windows_taskscheduler_interfaces.h"

#include <QStringList>
#include <memory>

// The builders behind the task-scheduler interfaces, one per verb of the scheduler
// command. Each run builds the command from the settings again: CommandLine gives
// its text as the command would be typed ("SCHTASKS /Create /TN \Tarvo /RL HIGHEST
// ..."), Execute starts the project's own "schtasks" program with the same words as
// an argument list (no shell), in the root folder, and returns what it printed.
//
// Where the program is: SetSchtasksProgram when a path was set, else the variable
// TARVO_SCHTASKS when set, else "schtasks" beside the running executable when it is
// there, else "schtasks" through PATH.
class TTaskBasic : public virtual ITaskBasic, public std::enable_shared_from_this<TTaskBasic>
{
public:
    TTaskBasic();
    static std::shared_ptr<TTaskBasic> Create();

    std::shared_ptr<ITaskBasic> System(const QString& AValue) override;
    QString System() const override { return FSystem; }
    std::shared_ptr<ITaskBasic> User(const QString& AValue) override;
    QString User() const override { return FUser; }
    std::shared_ptr<ITaskBasic> Password(const QString& AValue) override;
    QString Password() const override { return FPassword; }
    std::shared_ptr<ITaskBasic> TaskName(const QString& AValue) override;
    QString TaskName() const override { return FTaskName; }
    std::shared_ptr<ITaskBasic> HRESULT(bool AValue) override;
    bool HRESULT() const override { return FHRESULT; }
    std::shared_ptr<ITaskBasic> Arguments(const QString& AValue) override;
    QString Arguments() const override { return FArguments; }

    QString Help() override;
    QString Execute(bool AShowException) override;
    QString CommandLine() override;

    // Sets the verb, only while none is set.
    std::shared_ptr<ITaskBasic> Param(const QString& AValue);
    // The words the command receives for the current settings: "/" + verb, the built
    // switches and their values (a value quoted for the command line is passed
    // without its quotes), then the free arguments split as a shell would, without one.
    QStringList ArgumentList();

    static QString SchtasksProgram();
    // An empty path goes back to the lookup described above.
    static void SetSchtasksProgram(const QString& AProgram);

protected:
    // Appends this class's switches to the command being built.
    virtual std::shared_ptr<ITaskBasic> BuildArgs();
    // Post-processes the console output in place.
    virtual void ParseOutput(QString& AOutput);
    std::shared_ptr<ITaskBasic> AddArgument(const QString& AName, const QString& AValue = QString());

    // The builder as one of its interfaces, sharing its owner. A builder made by its
    // constructor (on the stack, or with new and not yet given to a shared pointer) has
    // none: the pointer then refers to it without owning it, as the caller does.
    template<class I, class T>
    static std::shared_ptr<I> As(T* ABuilder)
    {
        if (std::shared_ptr<TTaskBasic> owner = ABuilder->weak_from_this().lock())
            return std::shared_ptr<I>(owner, ABuilder);
        return std::shared_ptr<I>(std::shared_ptr<I>(), ABuilder);
    }

    QString FParam;

private:
    void SetTaskName(const QString& AValue);
    QString Run(const QStringList& AArguments, const QString& ACommand);

    QString FArgs;
    QStringList FArgList;
    QString FSystem;
    QString FUser;
    QString FPassword;
    QString FTaskName;
    bool FHRESULT = false;
    QString FArguments;
};

class TTaskRun : public TTaskBasic, public virtual ITaskRun
{
public:
    TTaskRun();
    static std::shared_ptr<TTaskRun> Create();

    std::shared_ptr<ITaskRun> IgnoreRestrictions(bool AValue) override;
    bool IgnoreRestrictions() const override { return FIgnoreRestrictions; }

protected:
    std::shared_ptr<ITaskBasic> BuildArgs() override;

private:
    bool FIgnoreRestrictions = false;
};

class TTaskDelete : public TTaskBasic, public virtual ITaskDelete
{
public:
    TTaskDelete();
    static std::shared_ptr<TTaskDelete> Create();

protected:
    std::shared_ptr<ITaskBasic> BuildArgs() override;
};

class TTaskQuery : public TTaskBasic, public virtual ITaskQuery
{
public:
    TTaskQuery();
    static std::shared_ptr<TTaskQuery> Create();

    std::shared_ptr<ITaskQuery> View(TTaskQueryView AValue) override;
    TTaskQueryView View() const override { return FView; }
    std::shared_ptr<ITaskQuery> Header(bool AValue) override;
    bool Header() const override { return FHeader; }
    std::shared_ptr<ITaskQuery> Detailed(bool AValue) override;
    bool Detailed() const override { return FDetailed; }
    std::shared_ptr<ITaskQuery> Folder(const QString& AValue) override;
    QString Folder() const override { return FFolder; }
    qint32 Count() override;

    // The JSON view's mapping of the verbose CSV output (public for the tests).
    void ParseOutput(QString& AOutput) override;

protected:
    std::shared_ptr<ITaskBasic> BuildArgs() override;

private:
    TTaskQueryView FView = tqvTable;
    bool FHeader = true;
    bool FDetailed = false;
    QString FFolder;
};

class TTaskUpdate : public TTaskBasic, public virtual ITaskUpdate
{
public:
    TTaskUpdate();
    static std::shared_ptr<TTaskUpdate> Create();

    std::shared_ptr<ITaskUpdate> Executable(const QString& AValue) override;
    QString Executable() const override { return FExecutable; }
    std::shared_ptr<ITaskUpdate> StartDate(TDateTime AValue) override;
    TDateTime StartDate() const override { return FStartDate; }
    std::shared_ptr<ITaskUpdate> StartTime(TDateTime AValue) override;
    TDateTime StartTime() const override { return FStartTime; }
    std::shared_ptr<ITaskUpdate> EndDate(TDateTime AValue) override;
    TDateTime EndDate() const override { return FEndDate; }
    std::shared_ptr<ITaskUpdate> EndTime(TDateTime AValue) override;
    TDateTime EndTime() const override { return FEndTime; }
    std::shared_ptr<ITaskUpdate> Duration(TDateTime AValue) override;
    TDateTime Duration() const override { return FDuration; }
    std::shared_ptr<ITaskUpdate> Interval(qint32 AValue) override;
    qint32 Interval() const override { return FInterval; }
    std::shared_ptr<ITaskUpdate> EndTask(bool AValue) override;
    bool EndTask() const override { return FEndTask; }
    std::shared_ptr<ITaskUpdate> DeleteTaskAtEnd(bool AValue) override;
    bool DeleteTaskAtEnd() const override { return FDeleteTaskAtEnd; }
    std::shared_ptr<ITaskUpdate> Delay(const QString& AValue) override;
    QString Delay() const override { return FDelay; }
    std::shared_ptr<ITaskUpdate> Level(TTaskChangeLevel AValue) override;
    TTaskChangeLevel Level() const override { return FLevel; }

protected:
    std::shared_ptr<ITaskBasic> BuildArgs() override;

private:
    void SetInterval(qint32 AValue);

    QString FExecutable;
    TDateTime FStartDate;
    TDateTime FStartTime;
    TDateTime FEndDate;
    TDateTime FEndTime;
    TDateTime FDuration;
    qint32 FInterval = 0;
    bool FEndTask = false;
    bool FDeleteTaskAtEnd = false;
    QString FDelay;
    TTaskChangeLevel FLevel = tclLimited;
};

class TTaskChange : public TTaskUpdate, public virtual ITaskChange
{
public:
    TTaskChange();
    static std::shared_ptr<TTaskChange> Create();

    std::shared_ptr<ITaskChange> Status(TTaskChangeStatus AValue) override;
    TTaskChangeStatus Status() const override { return FStatus; }

protected:
    std::shared_ptr<ITaskBasic> BuildArgs() override;

private:
    TTaskChangeStatus FStatus = tcsNone;
};

class TTaskCreate : public TTaskUpdate, public virtual ITaskCreate
{
public:
    TTaskCreate();
    static std::shared_ptr<TTaskCreate> Create();

    std::shared_ptr<ITaskCreate> Force(bool AValue) override;
    bool Force() const override { return FForce; }
    std::shared_ptr<ITaskCreate> Scheduling(TTaskCreateScheduling AValue, qint16 AModifier) override;
    TTaskCreateScheduling Scheduling() const override { return FScheduling; }
    qint16 Modifier() const override { return FModifier; }
    std::shared_ptr<ITaskCreate> Days(TTaskCreateDay AValue) override;
    TTaskCreateDay Days() const override { return FDays; }
    std::shared_ptr<ITaskCreate> Day(quint8 AValue) override;
    quint8 Day() const override { return FDay; }
    std::shared_ptr<ITaskCreate> Month(TTaskCreateMonth AValue) override;
    TTaskCreateMonth Month() const override { return FMonth; }
    std::shared_ptr<ITaskCreate> IdleTime(qint16 AValue) override;
    qint16 IdleTime() const override { return FIdleTime; }
    std::shared_ptr<ITaskCreate> DoNotSavePassword(bool AValue) override;
    bool DoNotSavePassword() const override { return FDoNotSavePassword; }

protected:
    std::shared_ptr<ITaskBasic> BuildArgs() override;

private:
    void SetScheduling(TTaskCreateScheduling AValue, qint16 AModifier);
    void SetDays(TTaskCreateDay AValue);
    void SetDay(quint8 AValue);

    bool FForce = false;
    TTaskCreateScheduling FScheduling = csNONE;
    qint16 FModifier = 0;
    TTaskCreateDay FDays = cdNONE;
    quint8 FDay = 0;
    TTaskCreateMonth FMonth = cmNONE;
    qint16 FIdleTime = 0;
    bool FDoNotSavePassword = false;
};
