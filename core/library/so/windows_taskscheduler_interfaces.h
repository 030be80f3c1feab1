#pragma once

#include "core/runtime/datetime.h"
#include "core/library/so/windows_taskscheduler_enum.h"

#include <QString>
#include <memory>

// Fluent builders over the scheduler command, one per verb. A builder lives while a
// pointer to one of its interfaces holds it. A property is a pair of operations of
// one name: the setter stores AValue and returns the builder as the interface of its
// own level, so calls chain; the getter returns the stored value.

class ITaskBasic
{
public:
    static constexpr const char* IID = "{07BC7467-459A-409D-BFCB-B8E30F37A842}";
    virtual ~ITaskBasic() = default;

    virtual std::shared_ptr<ITaskBasic> System(const QString& AValue) = 0;
    virtual QString System() const = 0;
    virtual std::shared_ptr<ITaskBasic> User(const QString& AValue) = 0;
    virtual QString User() const = 0;
    virtual std::shared_ptr<ITaskBasic> Password(const QString& AValue) = 0;
    virtual QString Password() const = 0;
    // A name that does not start with "\" gets one in front ("Tarvo" is "\Tarvo").
    virtual std::shared_ptr<ITaskBasic> TaskName(const QString& AValue) = 0;
    virtual QString TaskName() const = 0;
    virtual std::shared_ptr<ITaskBasic> HRESULT(bool AValue) = 0;
    virtual bool HRESULT() const = 0;
    // Free text put after the built switches.
    virtual std::shared_ptr<ITaskBasic> Arguments(const QString& AValue) = 0;
    virtual QString Arguments() const = 0;

    // The command's help for the builder's verb.
    virtual QString Help() = 0;
    // Runs the command and returns what it printed (after the builder's own
    // post-processing); with AShowException, an output that starts with "erro" (any
    // letter case) is raised as an Exception carrying the whole text.
    virtual QString Execute(bool AShowException) = 0;
    // The full command for the current settings ("SCHTASKS /Create /TN \Tarvo ...").
    virtual QString CommandLine() = 0;
};

class ITaskRun : public virtual ITaskBasic
{
public:
    static constexpr const char* IID = "{CFA0B1E6-F560-45FD-948C-66B4D661F96E}";
    virtual std::shared_ptr<ITaskRun> IgnoreRestrictions(bool AValue) = 0;
    virtual bool IgnoreRestrictions() const = 0;
};

class ITaskDelete : public virtual ITaskBasic
{
public:
    static constexpr const char* IID = "{B7CC7C45-31CE-41CC-A0A6-EA8839EA5E89}";
};

class ITaskQuery : public virtual ITaskBasic
{
public:
    static constexpr const char* IID = "{5B88880A-B390-44F5-8417-EDD067A0866E}";
    virtual std::shared_ptr<ITaskQuery> View(TTaskQueryView AValue) = 0;
    virtual TTaskQueryView View() const = 0;
    virtual std::shared_ptr<ITaskQuery> Header(bool AValue) = 0;
    virtual bool Header() const = 0;
    virtual std::shared_ptr<ITaskQuery> Detailed(bool AValue) = 0;
    virtual bool Detailed() const = 0;
    // Keeps only the tasks whose name contains the folder (any letter case); a folder
    // turns the view to JSON when the command is built.
    virtual std::shared_ptr<ITaskQuery> Folder(const QString& AValue) = 0;
    virtual QString Folder() const = 0;
    // The number of tasks the query finds (runs it in the JSON view, which stays set).
    virtual qint32 Count() = 0;
};

class ITaskUpdate : public virtual ITaskBasic
{
public:
    static constexpr const char* IID = "{D1E832B8-7995-4DC4-B167-EF49E9EDAE21}";
    virtual std::shared_ptr<ITaskUpdate> Executable(const QString& AValue) = 0;
    virtual QString Executable() const = 0;
    virtual std::shared_ptr<ITaskUpdate> StartDate(TDateTime AValue) = 0;
    virtual TDateTime StartDate() const = 0;
    virtual std::shared_ptr<ITaskUpdate> StartTime(TDateTime AValue) = 0;
    virtual TDateTime StartTime() const = 0;
    virtual std::shared_ptr<ITaskUpdate> EndDate(TDateTime AValue) = 0;
    virtual TDateTime EndDate() const = 0;
    virtual std::shared_ptr<ITaskUpdate> EndTime(TDateTime AValue) = 0;
    virtual TDateTime EndTime() const = 0;
    virtual std::shared_ptr<ITaskUpdate> Duration(TDateTime AValue) = 0;
    virtual TDateTime Duration() const = 0;
    // Minutes; above 599940 it is stored as 599940.
    virtual std::shared_ptr<ITaskUpdate> Interval(qint32 AValue) = 0;
    virtual qint32 Interval() const = 0;
    virtual std::shared_ptr<ITaskUpdate> EndTask(bool AValue) = 0;
    virtual bool EndTask() const = 0;
    virtual std::shared_ptr<ITaskUpdate> DeleteTaskAtEnd(bool AValue) = 0;
    virtual bool DeleteTaskAtEnd() const = 0;
    virtual std::shared_ptr<ITaskUpdate> Delay(const QString& AValue) = 0;
    virtual QString Delay() const = 0;
    virtual std::shared_ptr<ITaskUpdate> Level(TTaskChangeLevel AValue) = 0;
    virtual TTaskChangeLevel Level() const = 0;
};

class ITaskChange : public virtual ITaskUpdate
{
public:
    static constexpr const char* IID = "{7B25D574-D796-40A0-AF78-429604507CA6}";
    virtual std::shared_ptr<ITaskChange> Status(TTaskChangeStatus AValue) = 0;
    virtual TTaskChangeStatus Status() const = 0;
};

class ITaskCreate : public virtual ITaskUpdate
{
public:
    static constexpr const char* IID = "{DBE65101-EE21-457A-B2A4-0267A1427D3C}";
    virtual std::shared_ptr<ITaskCreate> Force(bool AValue) = 0;
    virtual bool Force() const = 0;
    // Stores the schedule and its modifier, bounded by the schedule: MINUTE at most
    // 1439, HOURLY 23, DAILY 365, WEEKLY 52, MONTHLY 12; any other schedule makes it 0.
    virtual std::shared_ptr<ITaskCreate> Scheduling(TTaskCreateScheduling AValue, qint16 AModifier) = 0;
    virtual TTaskCreateScheduling Scheduling() const = 0;
    virtual qint16 Modifier() const = 0;
    // Days of the week and the day of the month exclude each other: the last one set wins.
    virtual std::shared_ptr<ITaskCreate> Days(TTaskCreateDay AValue) = 0;
    virtual TTaskCreateDay Days() const = 0;
    virtual std::shared_ptr<ITaskCreate> Day(quint8 AValue) = 0;
    virtual quint8 Day() const = 0;
    virtual std::shared_ptr<ITaskCreate> Month(TTaskCreateMonth AValue) = 0;
    virtual TTaskCreateMonth Month() const = 0;
    virtual std::shared_ptr<ITaskCreate> IdleTime(qint16 AValue) = 0;
    virtual qint16 IdleTime() const = 0;
    virtual std::shared_ptr<ITaskCreate> DoNotSavePassword(bool AValue) = 0;
    virtual bool DoNotSavePassword() const = 0;
};
