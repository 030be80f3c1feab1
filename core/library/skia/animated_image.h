#pragma once

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace rlottie {
class Animation;
}

// A widget that plays a Lottie animation in a loop, frame by frame, scaled to its
// size with the aspect ratio kept. It plays while it is visible.
class TLibAnimatedImage : public QWidget
{
    Q_OBJECT
public:
    explicit TLibAnimatedImage(QWidget* parent = nullptr);
    ~TLibAnimatedImage() override;

    // Loads the animation; raises an Exception when the data is not an animation
    // (the image is then empty).
    void LoadFromStream(QIODevice& AStream);
    void LoadFromData(const QByteArray& AData);
    void Clear();

    bool IsEmpty() const { return !FAnimation; }
    int FrameCount() const;
    double FrameRate() const;
    // The animation's own size, before scaling.
    QSize AnimationSize() const;

    int Frame() const { return FFrame; }
    // Shows frame AFrame (taken modulo the frame count).
    void SetFrame(int AFrame);
    // The picture of the current frame at the widget's size.
    QImage CurrentImage() const { return FImage; }
    // Renders one frame of the animation at a given size.
    QImage RenderFrame(int AFrame, QSize ASize) const;

    bool Animating() const { return FTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Render();
    void UpdateTimer();

    std::unique_ptr<rlottie::Animation> FAnimation;
    QTimer FTimer;
    int FFrame = 0;
    QImage FImage;
};
