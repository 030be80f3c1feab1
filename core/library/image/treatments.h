#pragma once

#include <QImage>
#include <QString>

class QLabel;

// Colours as the pictures' library keeps them: 0xBBGGRR (red in the lowest byte).
using TColor = quint32;

class TLibImageTreatments
{
public:
    // Every pixel becomes grey: R x 0.3 + G x 0.59 + B x 0.11, rounded half to even.
    static void ConvertToGrayScale(QImage& ABitmap);
    // Fills the picture with a gradient from CorIni to CorFin: horizontal bands from
    // the top, or rectangles that shrink toward the centre. An empty picture is
    // left alone.
    static void PaintGradient(QImage& Bitmap, TColor CorIni, TColor CorFin, bool Rectangular);
    // Loads the picture ASource, resamples it to AWidth wide and proportionally high
    // (rounded half to even) and saves it as a bitmap file ADestiny.
    static void ResizeImageProportionally(const QString& ASource, const QString& ADestiny, int AWidth);
    // Repeats the label's picture over the whole label.
    static void ContinuousImage(QLabel* Image, bool Transparent);

    static QColor ToQColor(TColor AColor);
    static TColor FromQColor(const QColor& AColor);
};

// Bilinear resampling in 16.16 fixed point of Src into Dst (both become 24-bit).
// It keeps to the source's pixels for any sizes: a one-pixel source, a large
// upscale, a one-row target. Dst keeps its size; an empty Dst is left as it is,
// an empty Src raises an Exception.
void ResampleBilinear24(const QImage& Src, QImage& Dst);

// a x b / c computed in 64 bits and rounded to the nearest, halves to even; -1 when c is 0.
int LibMulDiv(int a, int b, int c);
