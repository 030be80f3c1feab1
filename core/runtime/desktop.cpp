/*
 * Keeps one process-wide set of desktop hooks behind a mutex, starting from defaults for a process
 * without windows. install overlays only the members it is given, reset puts the defaults back,
 * and hooks returns a copy, so a caller always gets every member set and can call it outside the
 * lock.
 */
#include "core/runtime/desktop.h"

#include "core/runtime/exception.h"

#include <mutex>

namespace {

TDesktopHooks defaults()
{
    TDesktopHooks hooks;
    hooks.AskSaveFileName = [](const QString&, const QString&, const QString&) { return QString(); };
    hooks.WindowOpen = [](const QString&, const QString&) { return false; };
    hooks.MainWindow = []() -> QObject* { return nullptr; };
    hooks.CloseWindow = [](QObject*) { return true; };
    hooks.HideWindow = [](QObject*) {};
    hooks.SetClipboardText
        = [](const QString&) { throw Exception(QStringLiteral("Não foi possível abrir a área de transferência")); };
    return hooks;
}

std::mutex gMutex;
TDesktopHooks gHooks = defaults();

// An empty std::function in the source is skipped, so installing only some hooks keeps the earlier
// ones for the rest.
template<class T>
void take(T& ATarget, const T& ASource)
{
    if (ASource)
        ATarget = ASource;
}

} // namespace

void TDesktop::install(const TDesktopHooks& AHooks)
{
    std::lock_guard lock(gMutex);
    take(gHooks.AskSaveFileName, AHooks.AskSaveFileName);
    take(gHooks.WindowOpen, AHooks.WindowOpen);
    take(gHooks.MainWindow, AHooks.MainWindow);
    take(gHooks.CloseWindow, AHooks.CloseWindow);
    take(gHooks.HideWindow, AHooks.HideWindow);
    take(gHooks.SetClipboardText, AHooks.SetClipboardText);
}

void TDesktop::reset()
{
    std::lock_guard lock(gMutex);
    gHooks = defaults();
}

TDesktopHooks TDesktop::hooks()
{
    std::lock_guard lock(gMutex);
    return gHooks;
}
