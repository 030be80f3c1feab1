// What a person sees of a shown window, for tests of its picture: the texts its visible controls show, and the
// controls that are cut (reaching past their window or a parent that clips them, or too small for their text).
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

namespace WidgetCheck {

inline QList<QWidget*> VisibleControls(QWidget* AWindow)
{
    QList<QWidget*> result;
    for (QWidget* child : AWindow->findChildren<QWidget*>()) {
        if (child->isWindow() || !child->isVisibleTo(AWindow))
            continue;
        if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child)
            || qobject_cast<QComboBox*>(child) || qobject_cast<QAbstractSpinBox*>(child)
            || qobject_cast<QProgressBar*>(child) || qobject_cast<QTabBar*>(child) || qobject_cast<QGroupBox*>(child))
            result << child;
    }
    return result;
}

inline QString PlainText(const QLabel* ALabel)
{
    if (!Qt::mightBeRichText(ALabel->text()))
        return ALabel->text();
    QTextDocument document;
    document.setHtml(ALabel->text());
    return document.toPlainText();
}

// Every text the window shows: labels, buttons, tab titles, group titles, what fields and lists show (a password
// field its echo), a progress bar's text.
inline QStringList VisibleTexts(QWidget* AWindow)
{
    QStringList texts;
    const auto add = [&texts](const QString& AText) {
        if (!AText.trimmed().isEmpty())
            texts << AText;
    };
    for (QWidget* control : VisibleControls(AWindow)) {
        if (auto* label = qobject_cast<QLabel*>(control))
            add(PlainText(label));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            add(button->text());
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
            add(spin->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // A spin box's or a combo's own editor is counted with it.
            if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget())
                && !qobject_cast<QComboBox*>(edit->parentWidget()))
                add(edit->displayText());
        } else if (auto* combo = qobject_cast<QComboBox*>(control))
            add(combo->currentText());
        else if (auto* bar = qobject_cast<QProgressBar*>(control))
            add(bar->isTextVisible() ? bar->text() : QString());
        else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        } else if (auto* group = qobject_cast<QGroupBox*>(control))
            add(group->title());
    }
    return texts;
}

// A line for every control a person cannot see whole.
inline QStringList CutControls(QWidget* AWindow)
{
    QStringList cut;
    const auto name = [](const QWidget* AControl) {
        return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(AControl->metaObject()->className()), AControl->objectName());
    };
    for (QWidget* control : VisibleControls(AWindow)) {
        // Inside every ancestor up to the window, each of which clips what it holds.
        for (QWidget* child = control; child != AWindow; child = child->parentWidget()) {
            if (!child->parentWidget()->rect().contains(child->geometry())) {
                cut << name(control) + QStringLiteral(" passes the edge of ") + name(child->parentWidget());
                break;
            }
        }
        const QFontMetrics metrics = control->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            if (label->pixmap().isNull() && !label->wordWrap() && !PlainText(label).isEmpty()) {
                const QRect needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, PlainText(label));
                if (needed.width() > label->contentsRect().width() || metrics.height() > label->contentsRect().height())
                    cut << name(control) + QStringLiteral(" is too small for \"%1\"").arg(PlainText(label));
            }
        } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)
            || qobject_cast<QPushButton*>(control)) {
            auto* button = static_cast<QAbstractButton*>(control);
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width())
                cut << name(control) + QStringLiteral(" is too small for \"%1\"").arg(button->text());
        } else if (auto* tabs = qobject_cast<QTabBar*>(control)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (metrics.horizontalAdvance(tabs->tabText(i)) > tabs->tabRect(i).width()
                    || !tabs->rect().contains(tabs->tabRect(i)))
                    cut << name(control) + QStringLiteral(" cuts the tab \"%1\"").arg(tabs->tabText(i));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (metrics.horizontalAdvance(combo->currentText()) > combo->width())
                cut << name(control) + QStringLiteral(" is too small for \"%1\"").arg(combo->currentText());
        }
    }
    return cut;
}

} // namespace WidgetCheck
