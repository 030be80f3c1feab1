#include "manager/library/image/path_render.h"
#include "manager/library/image/pathdata.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace {

struct Icon
{
    const char* Name;
    QString Path;
};

QList<Icon> Catalogue()
{
    const auto b = TLibPathData::Button();
    const auto t = TLibPathData::DialogType();
    return {
        { "Confirm", b.Confirm() },
        { "Cancel", b.Cancel() },
        { "Copy", b.Copy() },
        { "Yes", b.Yes() },
        { "No", b.No() },
        { "OK", b.OK() },
        { "Abort", b.Abort() },
        { "Retry", b.Retry() },
        { "Help", b.Help() },
        { "Close", b.Close() },
        { "Sync", b.Sync() },
        { "Share", b.Share() },
        { "Save", b.Save() },
        { "Show", b.Show() },
        { "Hide", b.Hide() },
        { "Error", t.Error() },
        { "Warning", t.Warning() },
        { "Information", t.Information() },
        { "Confirmation", t.Confirmation() },
        { "Waves", TLibPathData::Decoration().Waves() },
    };
}

// The icon drawn black on white in a 48 x 48 box: the share of the box it covers.
double Coverage(const QString& APath)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TLibPathRender::Paint(painter, QRectF(0, 0, 48, 48), APath, 0xFF000000);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark / double(48 * 48);
}

} // namespace

// Every picture parses, fills a fair part of its box without filling it all (a hole
// wound the wrong way would fill the ring), and no two pictures are the same.
TEST(PathData, EveryIconParsesAndDrawsItsOwnPicture)
{
    QSet<QString> seen;
    for (const Icon& icon : Catalogue()) {
        SCOPED_TRACE(icon.Name);
        EXPECT_TRUE(TLibPathRender::Bounds(icon.Path).isValid());
        const double coverage = Coverage(icon.Path);
        EXPECT_GT(coverage, 0.08);
        EXPECT_LT(coverage, 0.85);
        EXPECT_FALSE(seen.contains(icon.Path));
        seen.insert(icon.Path);
    }
}

TEST(PathData, ABoxOfAnotherShapeKeepsTheIconsProportionsAndColour)
{
    QImage image(96, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        TLibPathRender::Paint(painter, QRectF(0, 0, 96, 32), QStringLiteral("M0 0H10V10H0Z"), 0xFFFF0000);
    }
    // A square path in a wide box: a centred 32 x 32 square, red.
    EXPECT_EQ(image.pixelColor(48, 16), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(10, 16).alpha(), 0);
    EXPECT_EQ(image.pixelColor(85, 16).alpha(), 0);
}

TEST(PathData, EmptyOrBrokenDataDrawsNothing)
{
    EXPECT_FALSE(TLibPathRender::Bounds(QString()).isValid());
    EXPECT_DOUBLE_EQ(Coverage(QString()), 0.0);
    EXPECT_DOUBLE_EQ(Coverage(QStringLiteral("not a path")), 0.0);
}
