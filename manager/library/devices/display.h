#pragma once

#include <QRectF>

class QWidget;

// One monitor: its number (from 0), its whole rectangle and its work area (the rectangle
// without the task bar and panels).
struct TDisplay
{
    int Index = 0;
    QRectF Bounds;
    QRectF WorkArea;
    bool Primary = false;
};

// The monitors, and putting a form on one of them. Positions are rounded to the nearest
// whole pixel, halves to even.
class TLibDevicesDisplay
{
public:
    static int Count();
    // A number below 0 gives the first monitor, one beyond the last gives the last.
    static TDisplay GetDisplay(int ADisplayNumber);
    // Moves the form to the work area's top-left corner; ResizeForm also gives it the
    // work area's size.
    static void SeTDisplay(QWidget* AForm, const TDisplay& ADisplay, bool ResizeForm);
    static void SeTDisplay(QWidget* AForm, int ADisplayNumber, bool ResizeForm);
    // The same on the active window (nothing when there is none).
    static void SeTDisplay(const TDisplay& ADisplay, bool ResizeForm);
    static void SeTDisplay(int ADisplayNumber, bool ResizeForm);
};
