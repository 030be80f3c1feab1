/*
 * Turns the programs' SVG resources into transparent images of the requested size. The resource
 * bundle is registered once, on first use.
 */
#include "hub/forms/pictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

// The pictures live in the desktop kit's resources; a static library needs them
// registered by hand.
static void InitAssets()
{
    Q_INIT_RESOURCE(assets);
}

QImage TPictures::Image(const QString& AName, const QSize& ASize)
{
    static std::once_flag once;
    // call_once makes the registration happen exactly once, even when several threads ask for
    // pictures at the same time.
    std::call_once(once, InitAssets);
    const QString file = QStringLiteral(":/assets/%1.svg").arg(AName);
    // A missing file or an empty size gives a null image, not an exception.
    if (!QFile::exists(file) || ASize.isEmpty())
        return QImage();
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return QImage();
    QImage image(ASize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The SVG is scaled to fill the whole image, so a size with another aspect ratio stretches it.
    renderer.render(&painter);
    return image;
}

QPixmap TPictures::Pixmap(const QString& AName, const QSize& ASize)
{
    return QPixmap::fromImage(Image(AName, ASize));
}
