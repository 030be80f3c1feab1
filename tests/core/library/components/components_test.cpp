/*
 * Tests TLibComp: keyboard moves of a control through Movimentar, and window masks from a point
 * outline through Recortar.
 */
#include "core/library/components/components.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(TLibCompTest, CtrlArrowMovesTheControl)
{
    QWidget parent;
    auto* control = new QWidget(&parent);
    control->move(50, 50);
    int key = Qt::Key_Right;
    TLibComp::New(control)->Movimentar(key, Qt::ControlModifier);
    // Ctrl+Right moves 10 pixels right (50 to 60) and consumes the key by setting it to 0.
    EXPECT_EQ(control->pos(), QPoint(60, 50));
    EXPECT_EQ(key, 0);

    key = Qt::Key_Right;
    TLibComp::New(control)->Movimentar(key, Qt::ControlModifier | Qt::ShiftModifier).Movimentar(key, Qt::NoModifier);
    // Ctrl+Shift+Right and an unmodified Right each leave the position and the key unchanged.
    EXPECT_EQ(control->pos(), QPoint(60, 50));
    EXPECT_EQ(key, int(Qt::Key_Right));
}

TEST(TLibCompTest, RecortarLeavesOutTheLastPoint)
{
    QWidget window;
    window.resize(100, 100);
    // The last point (99, 99) is dropped, leaving the square from (0, 0) to (50, 50) as the mask.
    TLibComp::Recortar({ { 0, 0 }, { 50, 0 }, { 50, 50 }, { 0, 50 }, { 99, 99 } }, &window);
    const QRegion mask = window.mask();
    EXPECT_TRUE(mask.contains(QPoint(25, 25)));
    EXPECT_FALSE(mask.contains(QPoint(75, 75)));
    EXPECT_EQ(mask.boundingRect(), QRect(0, 0, 50, 50));
    // No outline left (one point is only the left-out last one): the whole window shows again.
    TLibComp::Recortar({ { 99, 99 } }, &window);
    EXPECT_TRUE(window.mask().isEmpty());
    // An empty outline with no window must return without throwing.
    TLibComp::Recortar({}, nullptr);
}
