#include "core/library/image/treatments.h"
#include "core/runtime/exception.h"

#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TLibImageTreatmentsTest, GreyScaleRoundsHalvesToEven)
{
    const struct
    {
        QRgb in;
        int grey;
    } cases[] = {
        { qRgb(0, 255, 0), 150 }, // 150.45
        { qRgb(0, 0, 0), 0 }, { qRgb(255, 255, 255), 255 }, { qRgb(15, 0, 0), 4 }, // 4.5 goes to the even 4
        { qRgb(5, 0, 0), 2 }, // 1.5 goes to the even 2
        { qRgb(255, 0, 0), 76 }, // 76.5
        { qRgb(10, 20, 30), 18 }, // 3 + 11.8 + 3.3
    };
    QImage image(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < image.width(); ++i)
        image.setPixel(i, 0, cases[i].in);
    image.setPixel(0, 0, qRgba(0, 255, 0, 128));
    TLibImageTreatments::ConvertToGrayScale(image);
    for (int i = 0; i < image.width(); ++i) {
        const QRgb out = image.pixel(i, 0);
        EXPECT_EQ(qRed(out), cases[i].grey) << i;
        EXPECT_EQ(qGreen(out), cases[i].grey) << i;
        EXPECT_EQ(qBlue(out), cases[i].grey) << i;
    }
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 128);

    QImage empty;
    TLibImageTreatments::ConvertToGrayScale(empty);
    EXPECT_TRUE(empty.isNull());
    QImage indexed(4, 4, QImage::Format_RGB888);
    indexed.fill(QColor(0, 255, 0));
    TLibImageTreatments::ConvertToGrayScale(indexed);
    EXPECT_EQ(indexed.pixelColor(3, 3), QColor(150, 150, 150));
}

TEST(TLibImageTreatmentsTest, GradientCoversThePictureFromStartToEndColour)
{
    const QColor marker(1, 2, 3);
    const TColor start = 0x000000;
    const TColor end = 0x0000C8; // red 200

    QImage bands(100, 50, QImage::Format_RGB32);
    bands.fill(marker);
    TLibImageTreatments::PaintGradient(bands, start, end, false);
    int previous = -1;
    for (int y = 0; y < bands.height(); ++y) {
        const QColor row = bands.pixelColor(0, y);
        EXPECT_NE(row, marker) << "row " << y << " not painted";
        EXPECT_EQ(bands.pixelColor(99, y), row);
        EXPECT_GE(row.red(), previous);
        previous = row.red();
    }
    EXPECT_LE(bands.pixelColor(0, 0).red(), 4);
    EXPECT_GE(bands.pixelColor(0, 49).red(), 190);

    QImage rects(100, 50, QImage::Format_RGB32);
    rects.fill(marker);
    TLibImageTreatments::PaintGradient(rects, start, end, true);
    // The first two rectangles cover everything (the second's inset, 0.5, rounds to
    // the even 0), so the edge shows step 1; the next ones move in.
    EXPECT_EQ(rects.pixelColor(0, 0), QColor(2, 0, 0));
    EXPECT_EQ(rects.pixelColor(99, 49), QColor(2, 0, 0));
    EXPECT_EQ(rects.pixelColor(1, 1), QColor(4, 0, 0));
    EXPECT_GE(rects.pixelColor(50, 25).red(), 190); // the last ones shrink to the centre
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_NE(rects.pixelColor(x, y), marker) << x << "," << y;

    QImage empty;
    TLibImageTreatments::PaintGradient(empty, start, end, true); // no step to divide by: nothing
    QImage zero(0, 10, QImage::Format_RGB32);
    TLibImageTreatments::PaintGradient(zero, start, end, false);
    EXPECT_EQ(TLibImageTreatments::FromQColor(QColor(0x11, 0x22, 0x33)), 0x332211u);
}

TEST(TLibImageTreatmentsTest, MulDivRoundsToNearestEven)
{
    EXPECT_EQ(LibMulDiv(1, 65536, 3), 21845);
    EXPECT_EQ(LibMulDiv(2, 65536, 3), 43691);
    EXPECT_EQ(LibMulDiv(1, 1, 2), 0);
    EXPECT_EQ(LibMulDiv(3, 1, 2), 2);
    EXPECT_EQ(LibMulDiv(-3, 1, 2), -2);
    EXPECT_EQ(LibMulDiv(65535, 65536, 65536), 65535);
    EXPECT_EQ(LibMulDiv(1, 1, 0), -1);
}

TEST(TLibImageTreatmentsTest, BilinearResampleFollowsTheFixedPointRule)
{
    QImage source(2, 1, QImage::Format_RGB888);
    source.setPixelColor(0, 0, QColor(0, 0, 0));
    source.setPixelColor(1, 0, QColor(255, 255, 255));
    QImage target(3, 1, QImage::Format_RGB888);
    ResampleBilinear24(source, target);
    EXPECT_EQ(target.pixelColor(0, 0).red(), 0);
    EXPECT_EQ(target.pixelColor(1, 0).red(), 84);
    EXPECT_EQ(target.pixelColor(2, 0).red(), 170);

    QImage same(2, 1, QImage::Format_RGB32);
    ResampleBilinear24(source, same);
    EXPECT_EQ(same.pixelColor(1, 0), QColor(255, 255, 255));
    EXPECT_EQ(same.format(), QImage::Format_RGB888);
}

TEST(TLibImageTreatmentsTest, BilinearResampleStaysInsideTheSource)
{
    const struct
    {
        QSize from;
        QSize to;
    } cases[] = {
        { { 1, 1 }, { 10, 10 } }, // one pixel
        { { 1, 3 }, { 7, 1 } }, // a target of one row
        { { 3, 1 }, { 1, 9 } }, { { 2, 2 }, { 1000, 700 } }, // a large upscale
        { { 300, 200 }, { 3, 2 } }, // a large downscale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 -> %3x%4")
                         .arg(c.from.width())
                         .arg(c.from.height())
                         .arg(c.to.width())
                         .arg(c.to.height())
                         .toStdString());
        QImage source(c.from, QImage::Format_RGB888);
        source.fill(QColor(10, 200, 30));
        QImage target(c.to, QImage::Format_RGB888);
        target.fill(Qt::black);
        ResampleBilinear24(source, target);
        // A plain source gives a plain target: nothing from outside it was mixed in.
        for (int y = 0; y < target.height(); y += std::max(1, target.height() / 7))
            for (int x = 0; x < target.width(); x += std::max(1, target.width() / 7))
                ASSERT_EQ(target.pixelColor(x, y), QColor(10, 200, 30)) << x << "," << y;
        ASSERT_EQ(target.pixelColor(target.width() - 1, target.height() - 1), QColor(10, 200, 30));
    }
    QImage empty;
    QImage target(3, 3, QImage::Format_RGB888);
    EXPECT_THROW(ResampleBilinear24(empty, target), Exception);
    // No target: nothing to draw on, whatever the source.
    QImage noTarget;
    ResampleBilinear24(target, noTarget);
    EXPECT_TRUE(noTarget.isNull());
    ResampleBilinear24(empty, noTarget);
    EXPECT_TRUE(noTarget.isNull());
}

TEST(TLibImageTreatmentsTest, ProportionalResizeOfABitmapFile)
{
    QTemporaryDir dir;
    auto make = [&dir](const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 255));
        const QString file = dir.filePath(name);
        EXPECT_TRUE(image.save(file, "BMP"));
        return file;
    };
    const struct
    {
        QSize source;
        int width;
        QSize result;
    } cases[] = {
        { { 200, 100 }, 50, { 50, 25 } },
        { { 4, 2 }, 5, { 5, 2 } }, // 2.5 rounds to the even 2
        { { 4, 2 }, 7, { 7, 4 } }, // 3.5 rounds to the even 4
        { { 100, 1 }, 10, { 10, 1 } }, // under one row: one row
        { { 1, 1 }, 40, { 40, 40 } },
    };
    for (const auto& c : cases) {
        const QString source = make(QStringLiteral("origem.bmp"), c.source);
        const QString target = dir.filePath(QStringLiteral("destino.bmp"));
        TLibImageTreatments::ResizeImageProportionally(source, target, c.width);
        QImage result;
        ASSERT_TRUE(result.load(target, "BMP"));
        EXPECT_EQ(result.size(), c.result);
        EXPECT_EQ(result.pixelColor(result.width() - 1, result.height() - 1), QColor(0, 0, 255));
    }
    EXPECT_THROW(TLibImageTreatments::ResizeImageProportionally(
                     dir.filePath(QStringLiteral("falta.bmp")), dir.filePath(QStringLiteral("x.bmp")), 10),
        Exception);
    EXPECT_THROW(TLibImageTreatments::ResizeImageProportionally(
                     make(QStringLiteral("a.bmp"), { 4, 4 }), dir.filePath(QStringLiteral("x.bmp")), 0),
        Exception);
}

TEST(TLibImageTreatmentsTest, ContinuousImageRepeatsThePicture)
{
    QPixmap tile(30, 20);
    tile.fill(Qt::white);
    {
        QPainter painter(&tile);
        painter.fillRect(0, 0, 10, 10, Qt::red);
    }
    QLabel label;
    label.resize(100, 60);
    label.setPixmap(tile);
    TLibImageTreatments::ContinuousImage(&label, false);
    const QImage result = label.pixmap().toImage();
    EXPECT_EQ(result.size(), QSize(100, 60));
    EXPECT_EQ(result.pixelColor(35, 25), QColor(Qt::red)); // tile (1, 1)
    EXPECT_EQ(result.pixelColor(95, 45), QColor(Qt::red)); // tile (3, 2), cut at the edge
    EXPECT_EQ(result.pixelColor(45, 25), QColor(Qt::white));

    QLabel empty;
    TLibImageTreatments::ContinuousImage(&empty, true);
    EXPECT_TRUE(empty.pixmap().isNull());
}
