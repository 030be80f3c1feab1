/*
 * Builds plain widgets for the hub's windows: a fixed-height panel painted through a stylesheet
 * keyed to its object name, and a label that never reads its caption as markup.
 */
#include "hub/forms/form_parts.h"

#include <QLabel>
#include <QWidget>

QWidget* TFormParts::Panel(QWidget* AParent, const char* AName, int AHeight, const QString& AColour)
{
    auto* panel = new QWidget(AParent);
    panel->setObjectName(QLatin1String(AName));
    panel->setFixedHeight(AHeight);
    panel->setAutoFillBackground(true);
    // The "#name" selector matches only this widget, so the background colour does not spread to
    // child widgets with other names.
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(QLatin1String(AName), AColour));
    return panel;
}

QLabel* TFormParts::Label(const QString& ACaption, QWidget* AParent, const char* AName)
{
    auto* label = new QLabel(ACaption, AParent);
    if (AName)
        label->setObjectName(QLatin1String(AName));
    label->setTextFormat(Qt::PlainText);
    return label;
}
