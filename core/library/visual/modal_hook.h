#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// One scripted answer to a modal box: what a person would do with it.
// The steps run in this order: Text is typed, Action runs, Button is pressed, Key
// is pressed. Leave out what is not needed.
struct TModalAnswer
{
    // Typed key by key into the box's entry: the focused text field when there is
    // one, else the first visible line entry. A completion list that the typing
    // opens is closed afterwards, so the text stands as typed.
    QString Text;
    // Runs with the box (free hand: read its fields, click, open another box...).
    std::function<void(QWidget*)> Action;
    // The button to click, by its caption without "&" (any letter case) or by its
    // object name.
    QString Button;
    // A key pressed on the box's focused control (Qt::Key_Return, Qt::Key_Escape...).
    int Key = 0;
};

// What the hook saw of one box.
struct TModalRecord
{
    QString ClassName;
    QString Caption;
    QString Text;
    // False when no answer was left in the queue and the hook closed the box itself.
    bool Answered = false;
    // Set when an answer could not be carried out (a button that is not there).
    QString Error;
};

// The test hook of every modal box of the programs (message box, text-entry boxes,
// file dialogs, the manager's in-window dialogs and the configuration form).
//
// A box calls Showing() when it is shown. While the hook is active the box is
// answered from a process-wide queue of scripted answers, one answer each time the
// box is served: after an answer the box is served again while it is still open,
// so "type a wrong keyword, then the right one" is two answers. An answer's Action
// may open another box; that box takes the next answers, and the first box goes on
// with the answers after them.
//
// The hook is active only when a test installed it (SetEnabled; the test mains of the
// layers with windows do), never because of the platform: a program run on the
// "offscreen" platform shows its boxes as usual. While it is active, a box that finds
// the queue empty is closed at once with no answer (a QDialog with done(0), another
// widget with close()), recorded as not answered, and a warning is printed: a test can
// never hang on a box it did not expect.
//
// Typical use in a test:
//     TLibModalHook::Clear();
//     TLibModalHook::PushButton("Sim");
//     EXPECT_EQ(TLibMensagem::Execute("Continuar?", "Teste", 4, 32), 6);
//     EXPECT_EQ(TLibModalHook::Shown().last().Text, "Continuar?");
// Everything runs on the GUI thread.
class TLibModalHook
{
public:
    static void Push(TModalAnswer AAnswer);
    static void PushButton(const QString& AButton);
    // Types AText and then presses AKey (0: no key).
    static void PushText(const QString& AText, int AKey);
    static void PushKey(int AKey);
    static void PushAction(std::function<void(QWidget*)> AAction);
    // Scripted answers not used yet.
    static int Pending();
    // Forgets the queue and the records.
    static void Clear();

    // The boxes shown since the last Clear, in the order they were shown.
    static QList<TModalRecord> Shown();
    // Serves the event loop until at least ACount boxes were shown, for at most
    // ATimeoutMs; true when they were.
    static bool WaitShown(int ACount, int ATimeoutMs = 5000);

    // Installs (true) or removes the hook.
    static void SetEnabled(bool AEnabled);
    static bool Active();

    // Called by a box when it is shown; the hook answers it from the event loop.
    static void Showing(QWidget* ABox, const QString& ACaption, const QString& AText);

    // The helpers the hook answers with, for tests that drive a widget themselves.
    static void TypeText(QWidget* ATarget, const QString& AText);
    static void PressKey(QWidget* ATarget, int AKey);
    // The visible button of ABox with that caption (without "&") or object name.
    static QWidget* FindButton(QWidget* ABox, const QString& AButton);
};
