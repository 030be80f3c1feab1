/*
 * Tests the display and form helpers against the screens Qt reports. Display numbers outside the
 * range give the first or last display. Placing a form on a display rounds its corner and resizes
 * it only when asked. Centring, resizing and maximizing are checked on the primary screen.
 */
#include "manager/library/devices/display.h"
#include "manager/library/forms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

TEST(LibDevicesDisplay, NumbersOutsideTheRangeGiveTheFirstOrTheLastDisplay)
{
    ASSERT_GE(TLibDevicesDisplay::Count(), 1);
    EXPECT_EQ(TLibDevicesDisplay::GetDisplay(-1).Index, 0);
    // Count() + 3 is past the end, so it gives the last index.
    EXPECT_EQ(TLibDevicesDisplay::GetDisplay(TLibDevicesDisplay::Count() + 3).Index, TLibDevicesDisplay::Count() - 1);
    const TDisplay first = TLibDevicesDisplay::GetDisplay(0);
    EXPECT_EQ(first.WorkArea, QRectF(QGuiApplication::screens().first()->availableGeometry()));
}

TEST(LibDevicesDisplay, SetDisplayMovesToTheWorkAreaAndResizesOnlyWhenAsked)
{
    QWidget form;
    form.resize(300, 200);
    TDisplay display;
    display.WorkArea = QRectF(40.5, 31.5, 1000.5, 700.4);
    TLibDevicesDisplay::SeTDisplay(&form, display, false);
    // Halves to even: 40.5 gives 40, 31.5 gives 32.
    EXPECT_EQ(form.pos(), QPoint(40, 32));
    EXPECT_EQ(form.size(), QSize(300, 200));
    TLibDevicesDisplay::SeTDisplay(&form, display, true);
    // With the flag set, the size 1000.5 x 700.4 gives 1000 x 700.
    EXPECT_EQ(form.size(), QSize(1000, 700));
}

TEST(KelmoLibForms, CenterRedimensionarAndMaximize)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QWidget form;
    form.resize(301, 201);
    Kelmo::TLibForms::Center(&form);
    // For a 301 x 201 form, integer halves are 150 and 100, so its corner sits that far up and
    // left of the screen's centre.
    EXPECT_EQ(form.pos(), QPoint(screen.width() / 2 - 150, screen.height() / 2 - 100));

    Kelmo::TLibForms::Redimensionar(&form, false);
    // Without the flag, the form fills the width and the height less 40; with the flag, it takes
    // the full height.
    EXPECT_EQ(form.geometry(), QRect(0, 0, screen.width(), screen.height() - 40));
    Kelmo::TLibForms::Redimensionar(&form, true);
    EXPECT_EQ(form.height(), screen.height());

    Kelmo::TLibForms::Maximize(&form);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}
