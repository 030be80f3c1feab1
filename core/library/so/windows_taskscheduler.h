#pragma once

#include "core/library/so/windows_taskscheduler_classes.h"

// Hands out new task-scheduler builders and answers whether a task exists. On this
// system the scheduler command is the project's own "schtasks" (see
// windows_taskscheduler_classes.h for where it is found); it keeps the tasks in its
// store and makes them run through the user's systemd timers or crontab.
class TLibSOWindowsTaskScheduler
{
public:
    // The command's general help ("SCHTASKS  /?").
    static QString Help();
    static std::shared_ptr<ITaskRun> RunTask();
    static std::shared_ptr<ITaskBasic> EndTask();
    static std::shared_ptr<ITaskCreate> CreateTask();
    static std::shared_ptr<ITaskDelete> DeleteTask();
    static std::shared_ptr<ITaskQuery> QueryTask();
    static std::shared_ptr<ITaskChange> ChangeTask();
    // True when a query of the task by name finds it
    // ("SCHTASKS /Query /TN \<AName> /FO CSV /NH /V").
    static bool TaskExists(const QString& AName);
    // The text of the last command the command runner ran, from here or elsewhere.
    static QString LastCommand();

    // Where the scheduler command is looked for (tests point it at the built one).
    static QString Program() { return TTaskBasic::SchtasksProgram(); }
    static void SetProgram(const QString& AProgram) { TTaskBasic::SetSchtasksProgram(AProgram); }
};
