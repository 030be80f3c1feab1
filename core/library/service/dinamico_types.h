#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// What the run-time-built input form and the INI settings share, without widgets.
namespace LibServiceFormsDinamico {
Q_NAMESPACE
// The kind of a date-time field.
enum TTypeDateTime { dtDate, dtTime, dtDateTime };
Q_ENUM_NS(TTypeDateTime)
} // namespace LibServiceFormsDinamico

using LibServiceFormsDinamico::TTypeDateTime;
using enum LibServiceFormsDinamico::TTypeDateTime;

// The answer of one field of the form, kept whole: a "|" or a quote typed into a
// value (or produced by the cipher) never splits it.
struct TFormDinamicoAnswer
{
    QString Alias;
    // The value as the answer line writes it (the text, the number in decimal, the
    // date "dd/mm/yyyy", the time "hh:mm:ss", or both with a blank between).
    QString Value;
    // The enciphered text of an edit with a key; empty otherwise.
    QString Enciphered;
    // The value itself: QString, int, or a TDateTime as double.
    QVariant Data;
};
