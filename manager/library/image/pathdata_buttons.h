#pragma once

#include <QString>

// The icons of the dialog buttons, as SVG path data drawn in a 24-unit square. Shapes
// that leave a hole wind their inner contour the other way round (non-zero fill).
class TLibPathDataButtons
{
public:
    // A circle with a tick.
    static QString Confirm();
    // A circle with an X.
    static QString Cancel();
    // Two overlapping sheets.
    static QString Copy();
    // A hand with the thumb up.
    static QString Yes();
    // A hand with the thumb down.
    static QString No();
    // A thumb up, outlined.
    static QString OK();
    // A circle crossed by a diagonal bar.
    static QString Abort();
    // A curved arrow turning back.
    static QString Retry();
    // A circle with a question sign.
    static QString Help();
    // An arrow leaving a box.
    static QString Close();
    // Two circular arrows.
    static QString Sync();
    // Three joined dots.
    static QString Share();
    // A floppy disk.
    static QString Save();
    // An open eye.
    static QString Show();
    // A crossed-out eye.
    static QString Hide();
};
