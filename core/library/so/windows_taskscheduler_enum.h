#pragma once

#include <QObject>

// The choices of the task-scheduler builders. The words passed to the scheduler
// command are the enumerator names from their third character on ("csMINUTE" gives
// "MINUTE").
namespace LibSOWindowsTaskSchedulerEnum {
Q_NAMESPACE
// Output form of a query.
enum TTaskQueryView { tqvTable, tqvList, tqvCSV, tqvJSON };
Q_ENUM_NS(TTaskQueryView)
// Run level; the second member keeps the spelling the callers use.
enum TTaskChangeLevel { tclLimited, tclHisghest };
Q_ENUM_NS(TTaskChangeLevel)
// Enable or disable a task on Change.
enum TTaskChangeStatus { tcsNone, tcsEnable, tcsDisable };
Q_ENUM_NS(TTaskChangeStatus)
enum TTaskCreateScheduling {
    csNONE,
    csMINUTE,
    csHOURLY,
    csDAILY,
    csWEEKLY,
    csMONTHLY,
    csONCE,
    csONSTART,
    csONLOGON,
    csONIDLE,
    csONEVENT
};
Q_ENUM_NS(TTaskCreateScheduling)
enum TTaskCreateDay { cdNONE, cdALL, cdMON, cdTUE, cdWED, cdTHU, cdFRI, cdSAT, cdSUN };
Q_ENUM_NS(TTaskCreateDay)
enum TTaskCreateMonth {
    cmNONE,
    cmALL,
    cmJAN,
    cmFEB,
    cmMAR,
    cmAPR,
    cmMAY,
    cmJUN,
    cmJUL,
    cmAUG,
    cmSEP,
    cmOCT,
    cmNOV,
    cmDEC
};
Q_ENUM_NS(TTaskCreateMonth)
} // namespace LibSOWindowsTaskSchedulerEnum

using LibSOWindowsTaskSchedulerEnum::TTaskChangeLevel;
using LibSOWindowsTaskSchedulerEnum::TTaskChangeStatus;
using LibSOWindowsTaskSchedulerEnum::TTaskCreateDay;
using LibSOWindowsTaskSchedulerEnum::TTaskCreateMonth;
using LibSOWindowsTaskSchedulerEnum::TTaskCreateScheduling;
using LibSOWindowsTaskSchedulerEnum::TTaskQueryView;
using enum LibSOWindowsTaskSchedulerEnum::TTaskQueryView;
using enum LibSOWindowsTaskSchedulerEnum::TTaskChangeLevel;
using enum LibSOWindowsTaskSchedulerEnum::TTaskChangeStatus;
using enum LibSOWindowsTaskSchedulerEnum::TTaskCreateScheduling;
using enum LibSOWindowsTaskSchedulerEnum::TTaskCreateDay;
using enum LibSOWindowsTaskSchedulerEnum::TTaskCreateMonth;
