#include "core/library/skia/animated_image.h"

#include "core/runtime/exception.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QPainter>
#include <rlottie.h>

#include <cmath>

TLibAnimatedImage::TLibAnimatedImage(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&FTimer, &QTimer::timeout, this, [this] { SetFrame(FFrame + 1); });
}

TLibAnimatedImage::~TLibAnimatedImage() = default;

void TLibAnimatedImage::LoadFromStream(QIODevice& AStream)
{
    LoadFromData(AStream.readAll());
}

void TLibAnimatedImage::LoadFromData(const QByteArray& AData)
{
    Clear();
    // The key only names the data for rlottie; nothing is cached under it.
    const std::string key = QCryptographicHash::hash(AData, QCryptographicHash::Sha1).toHex().toStdString();
    auto animation = rlottie::Animation::loadFromData(AData.toStdString(), key, std::string(), false);
    if (!animation || animation->totalFrame() == 0)
        throw Exception(QStringLiteral("A animação não pôde ser carregada"));
    FAnimation = std::move(animation);
    FFrame = 0;
    Render();
    UpdateTimer();
}

void TLibAnimatedImage::Clear()
{
    FTimer.stop();
    FAnimation.reset();
    FFrame = 0;
    FImage = QImage();
    update();
}

int TLibAnimatedImage::FrameCount() const
{
    return FAnimation ? static_cast<int>(FAnimation->totalFrame()) : 0;
}

double TLibAnimatedImage::FrameRate() const
{
    return FAnimation ? FAnimation->frameRate() : 0.0;
}

QSize TLibAnimatedImage::AnimationSize() const
{
    if (!FAnimation)
        return QSize();
    size_t width = 0;
    size_t height = 0;
    FAnimation->size(width, height);
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

void TLibAnimatedImage::SetFrame(int AFrame)
{
    const int count = FrameCount();
    if (count <= 0)
        return;
    FFrame = ((AFrame % count) + count) % count;
    Render();
}

QImage TLibAnimatedImage::RenderFrame(int AFrame, QSize ASize) const
{
    if (!FAnimation || ASize.isEmpty())
        return QImage();
    const int count = FrameCount();
    QImage image(ASize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), static_cast<size_t>(image.width()),
        static_cast<size_t>(image.height()), static_cast<size_t>(image.bytesPerLine()));
    FAnimation->renderSync(static_cast<size_t>(((AFrame % count) + count) % count), surface);
    return image;
}

void TLibAnimatedImage::Render()
{
    const qreal ratio = devicePixelRatioF();
    FImage = RenderFrame(FFrame, QSize(qRound(width() * ratio), qRound(height() * ratio)));
    FImage.setDevicePixelRatio(ratio);
    update();
}

void TLibAnimatedImage::UpdateTimer()
{
    if (FAnimation && isVisible() && FrameCount() > 1) {
        const double rate = FrameRate() > 0 ? FrameRate() : 30.0;
        FTimer.start(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    } else {
        FTimer.stop();
    }
}

void TLibAnimatedImage::paintEvent(QPaintEvent*)
{
    if (FImage.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), FImage);
}

void TLibAnimatedImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Render();
}

void TLibAnimatedImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateTimer();
}

void TLibAnimatedImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    UpdateTimer();
}
