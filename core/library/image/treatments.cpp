#include "core/library/image/treatments.h"

#include "core/library/convert/convert.h"
#include "core/runtime/exception.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace {

// Round to the nearest integer, halves to even (the default rounding mode).
int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

int Red(TColor c)
{
    return c & 0xFF;
}
int Green(TColor c)
{
    return (c >> 8) & 0xFF;
}
int Blue(TColor c)
{
    return (c >> 16) & 0xFF;
}

} // namespace

QColor TLibImageTreatments::ToQColor(TColor AColor)
{
    return QColor(Red(AColor), Green(AColor), Blue(AColor));
}

TColor TLibImageTreatments::FromQColor(const QColor& AColor)
{
    return TColor(AColor.red()) | (TColor(AColor.green()) << 8) | (TColor(AColor.blue()) << 16);
}

int LibMulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * qint64(b);
    qint64 quotient = product / c;
    const qint64 remainder = product % c;
    // Compare twice the remainder with the divisor, in magnitudes.
    const qint64 twice = 2 * (remainder < 0 ? -remainder : remainder);
    const qint64 divisor = c < 0 ? -qint64(c) : qint64(c);
    const bool negative = (product < 0) != (c < 0);
    if (twice > divisor || (twice == divisor && (quotient % 2) != 0))
        quotient += negative ? -1 : 1;
    return static_cast<int>(quotient);
}

void TLibImageTreatments::ConvertToGrayScale(QImage& ABitmap)
{
    if (ABitmap.isNull())
        return;
    const QImage::Format format = ABitmap.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (ABitmap.format() != format)
        ABitmap.convertTo(format);
    for (int y = 0; y < ABitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(ABitmap.scanLine(y));
        for (int x = 0; x < ABitmap.width(); ++x) {
            const QRgb p = line[x];
            const int grey = std::clamp(RoundHalfEven(qRed(p) * 0.3 + qGreen(p) * 0.59 + qBlue(p) * 0.11), 0, 255);
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
}

void TLibImageTreatments::PaintGradient(QImage& Bitmap, TColor CorIni, TColor CorFin, bool Rectangular)
{
    const int width = Bitmap.width();
    const int height = Bitmap.height();
    const int n = std::max(width, height);
    if (Bitmap.isNull() || width <= 0 || height <= 0)
        return; // nothing to paint, and no step to divide by
    const double stepR = double(Red(CorFin) - Red(CorIni)) / n;
    const double stepG = double(Green(CorFin) - Green(CorIni)) / n;
    const double stepB = double(Blue(CorFin) - Blue(CorIni)) / n;
    auto colorOf = [&](int k) {
        return QColor(RoundHalfEven(Red(CorIni) + k * stepR) & 0xFF, RoundHalfEven(Green(CorIni) + k * stepG) & 0xFF,
            RoundHalfEven(Blue(CorIni) + k * stepB) & 0xFF);
    };
    QPainter painter(&Bitmap);
    if (Rectangular) {
        for (int k = 0; k < n; ++k) {
            const int left = RoundHalfEven(double(k) * width / n / 2);
            const int top = RoundHalfEven(double(k) * height / n / 2);
            const QRect area(QPoint(left, top), QPoint(width - left - 1, height - top - 1));
            if (area.isValid())
                painter.fillRect(area, colorOf(k));
        }
        return;
    }
    const double band = double(height) / n;
    for (int k = 0; k <= n; ++k) {
        const int y1 = RoundHalfEven(k * band);
        const int y2 = RoundHalfEven((k + 1) * band);
        if (y2 > y1)
            painter.fillRect(QRect(0, y1, width, y2 - y1), colorOf(k));
    }
}

void ResampleBilinear24(const QImage& Src, QImage& Dst)
{
    if (Dst.isNull() || Dst.width() <= 0 || Dst.height() <= 0)
        return;
    if (Src.isNull() || Src.width() <= 0 || Src.height() <= 0)
        throw Exception(QStringLiteral("A imagem de origem está vazia"));
    const QImage src = Src.convertToFormat(QImage::Format_RGB888);
    if (Dst.format() != QImage::Format_RGB888)
        Dst.convertTo(QImage::Format_RGB888);
    if (src.size() == Dst.size()) {
        Dst = src.copy();
        return;
    }
    const int sw = src.width();
    const int sh = src.height();
    const int dw = Dst.width();
    const int dh = Dst.height();
    const int xs = LibMulDiv(sw - 1, 65536, dw);
    const int ys = LibMulDiv(sh - 1, 65536, dh);
    int yp = 0;
    for (int y = 0; y < dh; ++y) {
        // Every index is kept inside the source: the last row and column pair with
        // themselves.
        const int sy = std::min(yp >> 16, sh - 1);
        const uchar* line1 = src.constScanLine(sy);
        const uchar* line2 = src.constScanLine(std::min(sy + 1, sh - 1));
        const int z2 = (yp & 0xFFFF) + 1;
        const int iz2 = ((~yp) & 0xFFFF) + 1;
        uchar* out = Dst.scanLine(y);
        int xp = 0;
        for (int x = 0; x < dw; ++x) {
            const int t = std::min(xp >> 16, sw - 1);
            const int t1 = std::min(t + 1, sw - 1);
            const int z = xp & 0xFFFF;
            const int w2 = LibMulDiv(z, iz2, 65536);
            const int w1 = iz2 - w2;
            const int w4 = LibMulDiv(z, z2, 65536);
            const int w3 = z2 - w4;
            for (int c = 0; c < 3; ++c) {
                const qint64 sum = qint64(line1[t * 3 + c]) * w1 + qint64(line1[t1 * 3 + c]) * w2
                    + qint64(line2[t * 3 + c]) * w3 + qint64(line2[t1 * 3 + c]) * w4;
                out[x * 3 + c] = static_cast<uchar>(std::min<qint64>(sum >> 16, 255));
            }
            xp += xs;
        }
        yp += ys;
    }
}

void TLibImageTreatments::ResizeImageProportionally(const QString& ASource, const QString& ADestiny, int AWidth)
{
    QImage source;
    if (!source.load(ASource))
        throw Exception(QStringLiteral("Não foi possível carregar a imagem %1").arg(ASource));
    if (source.width() <= 0 || source.height() <= 0)
        throw Exception(QStringLiteral("A imagem %1 está vazia").arg(ASource));
    if (AWidth <= 0)
        throw Exception(QStringLiteral("Largura inválida para a imagem: %1").arg(AWidth));
    const int height = std::max(1, RoundHalfEven(double(AWidth) * source.height() / source.width()));
    QImage target(AWidth, height, QImage::Format_RGB888);
    ResampleBilinear24(source, target);
    SaveImageWhole(target, ADestiny, "BMP");
}

void TLibImageTreatments::ContinuousImage(QLabel* Image, bool Transparent)
{
    if (!Image)
        return;
    const QPixmap tile = Image->pixmap();
    if (tile.isNull() || tile.width() <= 0 || tile.height() <= 0)
        return; // nothing to repeat
    Image->setAttribute(Qt::WA_TranslucentBackground, Transparent);
    const int w = tile.width();
    const int h = tile.height();
    QPixmap canvas(Image->size());
    canvas.fill(Transparent ? QColor(Qt::transparent) : Image->palette().color(Image->backgroundRole()));
    QPainter painter(&canvas);
    for (int a = 0; a <= Image->width() / w; ++a)
        for (int b = 0; b <= Image->height() / h; ++b)
            painter.drawPixmap(w * a, h * b, tile);
    painter.end();
    Image->setPixmap(canvas);
}
