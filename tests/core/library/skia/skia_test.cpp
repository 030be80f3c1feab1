#include "core/library/skia/animated_image.h"
#include "core/library/skia/skia.h"
#include "core/library/visual/mensagem_lottie.h"
#include "core/runtime/exception.h"
#include "support/gui_wait.h"

#include <gtest/gtest.h>

TEST(TLibSkiaTest, HandsTheTextAsAStreamFromItsStartAndSwallowsFailures)
{
    QByteArray received;
    TLibSkia::LoadFromLottieJSON(
        [&received](QIODevice& stream) { received = stream.readAll(); }, QStringLiteral("{\"v\":\"5.7.4\"}"));
    EXPECT_EQ(received, QByteArray("{\"v\":\"5.7.4\"}"));
    EXPECT_NO_THROW(TLibSkia::LoadFromLottieJSON([](QIODevice&) { throw Exception(QStringLiteral("x")); }, "{}"));
    EXPECT_NO_THROW(TLibSkia::LoadFromLottieJSON(nullptr, QStringLiteral("{}")));

    // Data that is no animation leaves the image empty.
    TLibAnimatedImage image;
    TLibSkia::LoadFromLottieJSON(
        [&image](QIODevice& stream) { image.LoadFromStream(stream); }, QStringLiteral("não é json"));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(image.CurrentImage().isNull());
}

TEST(TLibSkiaTest, TheAnimationsHaveTheirSizesRatesAndLengths)
{
    const struct
    {
        const char* name;
        QSize size;
        double rate;
        int frames;
    } cases[] = {
        { "error", { 1000, 1000 }, 24, 48 },
        { "question", { 80, 80 }, 40, 160 },
        { "warning", { 875, 875 }, 24, 120 },
        { "information", { 500, 500 }, 30, 150 },
        { "loading", { 500, 500 }, 29.97, 32 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLibAnimatedImage image;
        image.resize(48, 48);
        image.LoadFromData(TLibMensagemLottie::AnimationJSON(QLatin1String(c.name)).toUtf8());
        EXPECT_EQ(image.AnimationSize(), c.size);
        EXPECT_NEAR(image.FrameRate(), c.rate, 1e-4); // rlottie keeps the rate as a float
        EXPECT_EQ(image.FrameCount(), c.frames);
        // The frames differ: something moves.
        const QImage early = image.RenderFrame(c.frames / 8, QSize(64, 64));
        const QImage late = image.RenderFrame(c.frames * 3 / 4, QSize(64, 64));
        EXPECT_NE(early, late);
    }
    EXPECT_TRUE(TLibMensagemLottie::AnimationJSON(QStringLiteral("nada")).isEmpty());
}

TEST(TLibSkiaTest, PlaysWhileVisibleAndLoops)
{
    TLibAnimatedImage image;
    image.resize(48, 48);
    image.LoadFromData(TLibMensagemLottie::AnimationJSON(QStringLiteral("loading")).toUtf8());
    EXPECT_FALSE(image.Animating()); // not shown yet
    image.show();
    EXPECT_TRUE(image.Animating());
    EXPECT_TRUE(WaitFor([&image] { return image.Frame() >= 3; }));
    EXPECT_EQ(image.CurrentImage().size(), QSize(48, 48));
    image.hide();
    EXPECT_FALSE(image.Animating());

    image.SetFrame(image.FrameCount() + 2); // past the end: back to the start
    EXPECT_EQ(image.Frame(), 2);
    image.SetFrame(-1);
    EXPECT_EQ(image.Frame(), image.FrameCount() - 1);
}
