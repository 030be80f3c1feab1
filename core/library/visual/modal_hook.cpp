#include "core/library/visual/modal_hook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <deque>

namespace {

std::deque<TModalAnswer> gQueue;
QList<TModalRecord> gShown;
bool gEnabled = false;

QString KeyText(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Space:
        return QStringLiteral(" ");
    }
    return QString();
}

bool IsEntry(QWidget* widget)
{
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget)
        || qobject_cast<QTextEdit*>(widget);
}

QWidget* FocusTarget(QWidget* box)
{
    QWidget* focus = box->focusWidget();
    return focus && box->isAncestorOf(focus) ? focus : box;
}

QWidget* EntryOf(QWidget* box)
{
    QWidget* focus = box->focusWidget();
    if (focus && box->isAncestorOf(focus) && IsEntry(focus))
        return focus;
    for (QLineEdit* edit : box->findChildren<QLineEdit*>())
        if (edit->isVisible() && edit->isEnabled())
            return edit;
    return nullptr;
}

int RecordIndexOf(QWidget* box)
{
    const QVariant index = box->property("_tarvo_modal_record");
    return index.isValid() ? index.toInt() : -1;
}

void CloseUnanswered(QWidget* box)
{
    const int index = RecordIndexOf(box);
    if (index >= 0 && index < gShown.size())
        gShown[index].Answered = false;
    qWarning("Modal box \"%s\" shown with no scripted answer left: closed without an answer",
        qUtf8Printable(box->windowTitle()));
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->done(0);
    else
        box->close();
}

void Serve(QPointer<QWidget> box)
{
    if (!box || !box->isVisible())
        return;
    if (gQueue.empty()) {
        CloseUnanswered(box);
        return;
    }
    TModalAnswer answer = std::move(gQueue.front());
    gQueue.pop_front();
    const int index = RecordIndexOf(box);
    auto fail = [&](const QString& error) {
        qWarning("Modal box \"%s\": %s", qUtf8Printable(box->windowTitle()), qUtf8Printable(error));
        if (index >= 0 && index < gShown.size())
            gShown[index].Error = error;
    };
    if (index >= 0 && index < gShown.size())
        gShown[index].Answered = true;

    if (!answer.Text.isEmpty()) {
        if (QWidget* entry = EntryOf(box)) {
            entry->setFocus(Qt::OtherFocusReason);
            // The text stands as typed: no completion list takes the keys meanwhile.
            auto* edit = qobject_cast<QLineEdit*>(entry);
            QPointer<QCompleter> completer = edit ? edit->completer() : nullptr;
            if (completer)
                edit->setCompleter(nullptr);
            TLibModalHook::TypeText(entry, answer.Text);
            if (completer && edit)
                edit->setCompleter(completer);
        } else {
            fail(QStringLiteral("no entry to type \"%1\" into").arg(answer.Text));
        }
    }
    if (box && answer.Action)
        answer.Action(box);
    if (box && box->isVisible() && !answer.Button.isEmpty()) {
        if (auto* button = qobject_cast<QAbstractButton*>(TLibModalHook::FindButton(box, answer.Button)))
            button->click();
        else
            fail(QStringLiteral("no visible button \"%1\"").arg(answer.Button));
    }
    if (box && box->isVisible() && answer.Key != 0)
        TLibModalHook::PressKey(FocusTarget(box), answer.Key);

    // Still open: the next answer is for the same box.
    if (box && box->isVisible())
        QTimer::singleShot(0, box, [box] { Serve(box); });
}

} // namespace

void TLibModalHook::Push(TModalAnswer AAnswer)
{
    gQueue.push_back(std::move(AAnswer));
}

void TLibModalHook::PushButton(const QString& AButton)
{
    TModalAnswer answer;
    answer.Button = AButton;
    Push(std::move(answer));
}

void TLibModalHook::PushText(const QString& AText, int AKey)
{
    TModalAnswer answer;
    answer.Text = AText;
    answer.Key = AKey;
    Push(std::move(answer));
}

void TLibModalHook::PushKey(int AKey)
{
    TModalAnswer answer;
    answer.Key = AKey;
    Push(std::move(answer));
}

void TLibModalHook::PushAction(std::function<void(QWidget*)> AAction)
{
    TModalAnswer answer;
    answer.Action = std::move(AAction);
    Push(std::move(answer));
}

int TLibModalHook::Pending()
{
    return static_cast<int>(gQueue.size());
}

void TLibModalHook::Clear()
{
    gQueue.clear();
    gShown.clear();
}

QList<TModalRecord> TLibModalHook::Shown()
{
    return gShown;
}

bool TLibModalHook::WaitShown(int ACount, int ATimeoutMs)
{
    QDeadlineTimer deadline(ATimeoutMs);
    while (gShown.size() < ACount && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return gShown.size() >= ACount;
}

void TLibModalHook::SetEnabled(bool AEnabled)
{
    gEnabled = AEnabled;
}

bool TLibModalHook::Active()
{
    return gEnabled;
}

void TLibModalHook::Showing(QWidget* ABox, const QString& ACaption, const QString& AText)
{
    if (!ABox || !Active())
        return;
    TModalRecord record;
    record.ClassName = QString::fromLatin1(ABox->metaObject()->className());
    record.Caption = ACaption;
    record.Text = AText;
    gShown << record;
    ABox->setProperty("_tarvo_modal_record", gShown.size() - 1);
    // Answered from the event loop, once the box runs its own.
    QPointer<QWidget> box(ABox);
    QTimer::singleShot(0, ABox, [box] { Serve(box); });
}

void TLibModalHook::TypeText(QWidget* ATarget, const QString& AText)
{
    for (QChar c : AText) {
        if (!ATarget)
            return;
        // Qt's key codes of the Latin-1 characters are their upper-case codes.
        const QChar upper = c.toUpper();
        const int key = upper.unicode() < 256 && c.unicode() > 32 ? upper.unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(ATarget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(ATarget, &release);
    }
}

void TLibModalHook::PressKey(QWidget* ATarget, int AKey)
{
    if (!ATarget)
        return;
    QPointer<QWidget> target(ATarget);
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, KeyText(AKey));
    QApplication::sendEvent(ATarget, &press);
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, KeyText(AKey));
    QApplication::sendEvent(ATarget, &release);
}

QWidget* TLibModalHook::FindButton(QWidget* ABox, const QString& AButton)
{
    if (!ABox)
        return nullptr;
    for (QAbstractButton* button : ABox->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        QString caption = button->text();
        caption.remove(QLatin1Char('&'));
        if (caption.compare(AButton, Qt::CaseInsensitive) == 0 || button->objectName() == AButton)
            return button;
    }
    return nullptr;
}
