#pragma once

#include <QString>

// The icons of the message types, as SVG path data drawn in a 24-unit square: solid
// shapes with the sign cut out.
class TLibPathDataDialogType
{
public:
    // A disc with an X.
    static QString Error();
    // A triangle with an exclamation sign.
    static QString Warning();
    // A disc with an "i".
    static QString Information();
    // A disc with a question sign.
    static QString Confirmation();
};
