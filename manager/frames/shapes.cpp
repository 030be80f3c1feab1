/*
 * Paints a rectangle widget with a solid or horizontal gradient fill and optional rounded corners;
 * each setter stores its value and schedules a repaint, and paintEvent builds the outline and
 * fills it.
 */
#include "manager/frames/shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TRectangleShape::TRectangleShape(QWidget* AParent)
    : QWidget(AParent)
{
}

void TRectangleShape::setFillKind(TFillKind AValue)
{
    FFillKind = AValue;
    update();
}

void TRectangleShape::setFillColor(TAlphaColor AValue)
{
    FFillColor = AValue;
    update();
}

void TRectangleShape::setGradient(TAlphaColor ALeft, TAlphaColor ARight)
{
    FGradientLeft = ALeft;
    FGradientRight = ARight;
    update();
}

void TRectangleShape::setRadius(double AValue, bool ATopOnly)
{
    FRadius = AValue;
    FTopOnly = ATopOnly;
    update();
}

void TRectangleShape::paintEvent(QPaintEvent*)
{
    if (FFillKind == fkNone)
        return;
    QPainter painter(this);
    // Antialiasing is on only for rounded shapes, so square edges are drawn without it.
    painter.setRenderHint(QPainter::Antialiasing, FRadius > 0);
    const QRectF area = rect();
    QPainterPath shape;
    if (FRadius <= 0) {
        shape.addRect(area);
    } else if (!FTopOnly) {
        shape.addRoundedRect(area, FRadius, FRadius);
    } else {
        // Rounded at the top, square at the bottom: a rounded rectangle joined to a plain
        // one over its lower part.
        shape.addRoundedRect(area, FRadius, FRadius);
        const double half = area.height() / 2;
        QPainterPath lower;
        // The plain rectangle covers the lower half, squaring the bottom corners while the radius
        // is no more than half the height.
        lower.addRect(QRectF(area.left(), area.top() + half, area.width(), area.height() - half));
        shape = shape.united(lower);
    }
    if (FFillKind == fkGradient) {
        QLinearGradient gradient(area.left(), area.center().y(), area.right(), area.center().y());
        // fromRgba reads the values as ARGB, with alpha in the top byte.
        gradient.setColorAt(0, QColor::fromRgba(FGradientLeft));
        gradient.setColorAt(1, QColor::fromRgba(FGradientRight));
        painter.fillPath(shape, gradient);
    } else {
        painter.fillPath(shape, QColor::fromRgba(FFillColor));
    }
}
