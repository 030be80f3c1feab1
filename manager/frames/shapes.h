#pragma once

#include "manager/library/image/path_render.h"

#include <QWidget>

// A rectangle of the frames: a solid fill or a horizontal two-colour gradient (left
// colour at the left edge's middle, right colour at the right edge's), or no fill, with
// rounded corners (all, or the top two only).
class TRectangleShape : public QWidget
{
    Q_OBJECT
public:
    enum TFillKind { fkNone, fkSolid, fkGradient };

    explicit TRectangleShape(QWidget* AParent = nullptr);

    TFillKind FillKind() const { return FFillKind; }
    void setFillKind(TFillKind AValue);
    TAlphaColor FillColor() const { return FFillColor; }
    void setFillColor(TAlphaColor AValue);
    TAlphaColor GradientLeft() const { return FGradientLeft; }
    TAlphaColor GradientRight() const { return FGradientRight; }
    void setGradient(TAlphaColor ALeft, TAlphaColor ARight);
    void setRadius(double AValue, bool ATopOnly = false);
    double Radius() const { return FRadius; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TFillKind FFillKind = fkSolid;
    TAlphaColor FFillColor = 0xFFFFFFFF;
    TAlphaColor FGradientLeft = 0xFFFFFFFF;
    TAlphaColor FGradientRight = 0xFFFFFFFF;
    double FRadius = 0;
    bool FTopOnly = false;
};
