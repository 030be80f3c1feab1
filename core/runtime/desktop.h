#pragma once

#include <QString>
#include <functional>

class QObject;

// What units without windows may ask of a desktop. The desktop kit installs these hooks
// when its application object is created; a process without windows keeps the defaults,
// which answer as such a process must: no window is open, no one can pick a file, and
// there is no clipboard. Messages to the person go through TUserMessages.
struct TDesktopHooks
{
    // A file name to save to, picked by the person; empty when cancelled.
    std::function<QString(const QString& ACaption, const QString& AFilter, const QString& ADefaultSuffix)>
        AskSaveFileName;
    // A top-level window with this title is open (of this class, when one is given).
    std::function<bool(const QString& AClassName, const QString& ACaption)> WindowOpen;
    // The program's main window, or null.
    std::function<QObject*()> MainWindow;
    // Closes a window; false when it refused and stays open.
    std::function<bool(QObject* AWindow)> CloseWindow;
    // Hides a window.
    std::function<void(QObject* AWindow)> HideWindow;
    std::function<void(const QString& AText)> SetClipboardText;
};

class TDesktop
{
public:
    TDesktop() = delete;

    // Members left empty keep the defaults. Meant for the program's start and for tests.
    static void install(const TDesktopHooks& AHooks);
    static void reset();
    // Always complete: every member callable.
    static TDesktopHooks hooks();
};
