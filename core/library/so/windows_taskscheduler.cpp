/*
 * Hands out a fresh builder on every call, so no settings carry over between commands; TaskExists
 * counts the rows of a query by name, and LastCommand reads back what the shared command runner
 * last ran.
 */
#include "core/library/so/windows_taskscheduler.h"

#include "core/library/so/msdos.h"

QString TLibSOWindowsTaskScheduler::Help()
{
    return TTaskBasic::Create()->Help();
}

std::shared_ptr<ITaskRun> TLibSOWindowsTaskScheduler::RunTask()
{
    return TTaskRun::Create();
}

std::shared_ptr<ITaskBasic> TLibSOWindowsTaskScheduler::EndTask()
{
    // There is no End builder; Param sets the verb here only because a fresh basic builder starts
    // with an empty one.
    return TTaskBasic::Create()->Param(QStringLiteral("End"));
}

std::shared_ptr<ITaskCreate> TLibSOWindowsTaskScheduler::CreateTask()
{
    return TTaskCreate::Create();
}

std::shared_ptr<ITaskDelete> TLibSOWindowsTaskScheduler::DeleteTask()
{
    return TTaskDelete::Create();
}

std::shared_ptr<ITaskQuery> TLibSOWindowsTaskScheduler::QueryTask()
{
    return TTaskQuery::Create();
}

std::shared_ptr<ITaskChange> TLibSOWindowsTaskScheduler::ChangeTask()
{
    return TTaskChange::Create();
}

bool TLibSOWindowsTaskScheduler::TaskExists(const QString& AName)
{
    auto query = QueryTask();
    query->TaskName(AName);
    return query->Count() > 0;
}

QString TLibSOWindowsTaskScheduler::LastCommand()
{
    return TLibSOMSDOS::LastCommand();
}
