// Pictures of the message box for a person to look at, under the build folder
// (screenshots/mensagem_<icon>.png), and a check that each icon really plays.
#include "core/library/skia/animated_image.h"
#include "core/library/visual/forms_mensagem.h"
#include "core/library/visual/mensagem.h"
#include "core/library/visual/modal_hook.h"
#include "support/gui/gui_wait.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QString ScreenshotFolder()
{
    // TARVO_BINARY_DIR is the build folder; mkpath also succeeds when the folder already exists.
    const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Pixels of the icon's area that differ between two pictures of the box.
int ChangedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    // The area's bounds are inclusive, as QRect's bottom() and right() are, so every pixel of the
    // icon is compared.
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++changed;
    return changed;
}

} // namespace

TEST(TLibMensagemScreenshotTest, EachIconPlaysAndIsSavedAsAPicture)
{
    TLibModalHook::Clear();
    const struct
    {
        // The icon code is the one passed to Execute, named in the table's second column.
        int icone;
        const char* name;
        const char* text;
        // The button set code; every case here is closed by Return on the focused button.
        int botoes;
    } cases[] = {
        { 16, "erro", "Não foi possível conectar ao banco de dados.\r\nVerifique a configuração.", 0 },
        { 32, "pergunta", "Deseja sincronizar agora?", 4 },
        { 48, "aviso", "O servidor Redis não respondeu.", 1 },
        { 64, "informacao", "Sincronização concluída: 12 pedidos importados.", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        // The action runs while the box is shown; the Return pushed after it then closes the box.
        TLibModalHook::PushAction([&](QWidget* widget) {
            auto* box = static_cast<TFrmMensagemVCL*>(widget);
            TLibAnimatedImage* icon = box->ImgIconeAnimated;
            ASSERT_GT(icon->FrameCount(), 1);
            EXPECT_TRUE(icon->Animating());
            const QRect area = icon->geometry();

            // The running box advances its animation by itself.
            const int start = icon->Frame();
            const QImage before = box->grab().toImage();
            // The animation must move at least four frames on its own before the second grab.
            ASSERT_TRUE(WaitFor([&] { return icon->Frame() >= start + 4; })) << "the animation did not advance";
            const QImage after = box->grab().toImage();
            // More than 20 changed pixels counts as visible motion.
            EXPECT_GT(ChangedPixels(before, after, area), 20);

            // Two frames of the drawing itself differ, and the picture for a person
            // shows the icon well into its animation.
            icon->SetFrame(icon->FrameCount() / 8);
            const QImage early = box->grab().toImage();
            icon->SetFrame(icon->FrameCount() * 3 / 4);
            const QImage late = box->grab().toImage();
            EXPECT_GT(ChangedPixels(early, late, area), 0);
            const QString file = ScreenshotFolder() + QStringLiteral("/mensagem_%1.png").arg(QLatin1String(c.name));
            EXPECT_TRUE(late.save(file));
            // Something is drawn in the icon's area.
            EXPECT_GT(ChangedPixels(late, QImage(late.size(), late.format()), area), area.width() * area.height() / 4);
            checked = true;
        });
        TLibModalHook::PushKey(Qt::Key_Return);
        TLibMensagem::Execute(QString::fromUtf8(c.text), QStringLiteral("Tarvo"), c.botoes, c.icone);
        // checked proves the action ran; a missed action would otherwise pass silently.
        EXPECT_TRUE(checked);
    }
    // Every pushed action and key was used by a box.
    EXPECT_EQ(TLibModalHook::Pending(), 0);
}

TEST(TLibMensagemScreenshotTest, KeywordCaptchaAndMemoBoxes)
{
    TLibModalHook::Clear();
    // Queues an action that moves the icon three quarters into its animation and saves a grab of
    // the box.
    auto save = [](const char* name) {
        TLibModalHook::PushAction([name](QWidget* box) {
            TLibAnimatedImage* icon = static_cast<TFrmMensagemVCL*>(box)->ImgIconeAnimated;
            icon->SetFrame(icon->FrameCount() * 3 / 4);
            EXPECT_TRUE(
                box->grab().save(ScreenshotFolder() + QStringLiteral("/mensagem_%1.png").arg(QLatin1String(name))));
        });
    };
    save("captcha");
    TLibModalHook::PushKey(Qt::Key_Escape);
    // The captcha argument is true, followed by a length of 5 characters, and Esc may close the
    // box, which closes it here.
    TLibMensagem::Execute(QStringLiteral("Digite os caracteres da imagem"), QStringLiteral("Confirmação"), 0, 48, 1,
        QString(), true, QString(), 78, true, 5);
    save("memo");
    TLibModalHook::PushKey(Qt::Key_Escape);
    QString log;
    // Minutes are padded to two digits, so minute 1 reads "01"; 30 lines overflow the box and need
    // the memo.
    for (int i = 1; i <= 30; ++i)
        log += QStringLiteral("12/12/2025 10:%1:00 - produto %2 enviado\r\n")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(i * 7);
    // The last true selects memo mode, so the whole log is shown in a scrolling field.
    TLibMensagem::Execute(log, QStringLiteral("Log"), 1, 0, 1, QString(), true, QString(), 78, false, 4, nullptr, true);
    EXPECT_EQ(TLibModalHook::Pending(), 0);
}
