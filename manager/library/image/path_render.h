#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// A colour as $AARRGGBB (alpha in the top byte), as the window's colours are given.
using TAlphaColor = quint32;

// Draws SVG path data (a generated <svg><path d=.../></svg> through Qt Svg): the path's
// bounds scaled to fit the box with their aspect kept and centred, filled and outlined
// in the given colours (an alpha of 0 draws nothing). Invalid data draws nothing.
class TLibPathRender
{
public:
    static void Paint(QPainter& APainter, const QRectF& ABox, const QString& APathData, TAlphaColor AFillColor,
        TAlphaColor AStrokeColor = 0, double AOpacity = 1.0);
    // The bounds of the path in its own coordinates; empty when the data does not parse.
    static QRectF Bounds(const QString& APathData);
};

// The path control: shows one path in its box.
class TPathIcon : public QWidget
{
    Q_OBJECT
public:
    explicit TPathIcon(QWidget* AParent = nullptr);

    QString Data() const { return FData; }
    void setData(const QString& AValue);
    TAlphaColor FillColor() const { return FFillColor; }
    void setFillColor(TAlphaColor AValue);
    TAlphaColor StrokeColor() const { return FStrokeColor; }
    void setStrokeColor(TAlphaColor AValue);
    double Opacity() const { return FOpacity; }
    void setOpacity(double AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QString FData;
    TAlphaColor FFillColor = 0xFF000000;
    TAlphaColor FStrokeColor = 0;
    double FOpacity = 1.0;
};
