/*
 * Reads the monitors from Qt's screen list and puts a widget on one of them. GetDisplay clamps the
 * requested number into range and copies that screen's rectangles into a TDisplay. Every
 * SeTDisplay overload ends in the one taking a widget and a TDisplay. The others look up the
 * display through GetDisplay, or use the active window as the widget.
 */
#include "manager/library/devices/display.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

// Rounds a real coordinate to an int, for example 2.5 to 2 and 3.5 to 4.
int Rounded(double AValue)
{
    return int(std::nearbyint(AValue)); // the default rounding mode: halves to even
}

} // namespace

int TLibDevicesDisplay::Count()
{
    return int(QGuiApplication::screens().size());
}

TDisplay TLibDevicesDisplay::GetDisplay(int ADisplayNumber)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    TDisplay display;
    // With no screens the default TDisplay comes back, with index 0, empty rectangles and not
    // primary.
    if (screens.isEmpty())
        return display;
    // With 3 screens, -2 gives index 0 and 7 gives index 2. Index is the clamped number, not the
    // one asked for.
    const int index = qBound(0, ADisplayNumber, int(screens.size()) - 1);
    QScreen* screen = screens.at(index);
    display.Index = index;
    display.Bounds = screen->geometry();
    display.WorkArea = screen->availableGeometry();
    display.Primary = screen == QGuiApplication::primaryScreen();
    return display;
}

void TLibDevicesDisplay::SeTDisplay(QWidget* AForm, const TDisplay& ADisplay, bool ResizeForm)
{
    // A null widget does nothing, which also covers the overloads that use the active window when
    // there is none.
    if (!AForm)
        return;
    AForm->move(Rounded(ADisplay.WorkArea.left()), Rounded(ADisplay.WorkArea.top()));
    if (ResizeForm)
        AForm->resize(Rounded(ADisplay.WorkArea.width()), Rounded(ADisplay.WorkArea.height()));
}

void TLibDevicesDisplay::SeTDisplay(QWidget* AForm, int ADisplayNumber, bool ResizeForm)
{
    SeTDisplay(AForm, GetDisplay(ADisplayNumber), ResizeForm);
}

void TLibDevicesDisplay::SeTDisplay(const TDisplay& ADisplay, bool ResizeForm)
{
    // QApplication::activeWindow() may be null; the null check in the main overload absorbs that.
    SeTDisplay(QApplication::activeWindow(), ADisplay, ResizeForm);
}

void TLibDevicesDisplay::SeTDisplay(int ADisplayNumber, bool ResizeForm)
{
    SeTDisplay(QApplication::activeWindow(), GetDisplay(ADisplayNumber), ResizeForm);
}
