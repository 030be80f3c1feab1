#pragma once

#include "core/library/visual/application.h"

#include <QString>
#include <exception>

class QLabel;
class QWidget;

// What the hub's windows are built from, and how their handlers run.
class TFormParts
{
public:
    TFormParts() = delete;

    // Runs a handler's work; what it raises is reported as the application reports any
    // exception of an event handler, and the window stays as it is.
    template<class F>
    static void Run(F&& AWork)
    {
        try {
            AWork();
        } catch (...) {
            TLibApplication::HandleException(std::current_exception());
        }
    }

    // A panel of a fixed height painted in AColour ("#032040").
    static QWidget* Panel(QWidget* AParent, const char* AName, int AHeight, const QString& AColour);
    // A label that shows its text as written.
    static QLabel* Label(const QString& ACaption, QWidget* AParent, const char* AName = nullptr);
};
