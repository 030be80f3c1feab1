#pragma once

#include "core/tools/schtasks/schtasks.h"

// The systemd back-end of the scheduler command: a user timer and service per task in
// TSchtasks::SystemdFolder(), enabled by a link in timers.target.wants; systemctl
// --user reloads, starts and stops them unless the folder was redirected.
namespace Schtasks::Systemd {

// The [Timer] lines that carry the schedule ("OnCalendar=...").
QStringList TimerLines(const TTask& ATask);
QString TimerUnit(const TTask& ATask);
// The service starts exactly the task's program, with exactly its arguments, in
// exactly its folder, whatever characters they hold (a control character excepted).
QString ServiceUnit(const TTask& ATask);

// Writes and enables the units (warnings of the service manager go to AWarnings);
// failures raise.
void Install(const TTask& ATask, QStringList& AWarnings);
void Uninstall(const TTask& ATask);

// True when the task's units are the user's manager's (not a redirected folder).
bool UsesSystemctl(const TTask& ATask);
bool Systemctl(const QStringList& AArguments, QString* AOutput = nullptr);

} // namespace Schtasks::Systemd
