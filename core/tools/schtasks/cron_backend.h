#pragma once

#include "core/tools/schtasks/schtasks.h"

// The cron back-end of the scheduler command: one line per task in the user's crontab
// (or in the file TSchtasks::CrontabFile() stands for it), marked by a comment that
// names the task's unit. Every other line of the crontab is kept byte for byte.
namespace Schtasks::Cron {

// The five time fields of the task's line ("7-59/15 * * * *", "@reboot").
QString Times(const TTask& ATask);
// The whole line: after cron's "%" rule and sh, the program receives exactly its path
// and arguments, in exactly its folder.
QString Line(const TTask& ATask);

// Puts the task's line in the crontab in place of any it had; failures raise and
// leave the crontab as it was.
void Install(const TTask& ATask);
void Uninstall(const TTask& ATask);

} // namespace Schtasks::Cron
