/*
 * Tests TLibMensagem's message box: Execute shows a TFrmMensagemVCL modally and returns the code
 * of the button pressed, and Build returns the box unshown, for size and text checks. Answers are
 * scripted with TLibModalHook before Execute is called: pushed actions, keys, buttons and typed
 * text are used in order while boxes are shown, and Shown() records each box. The fixture clears
 * the hook around every test and fails if scripted answers remain. PushLook queues an action that
 * copies a box's layout into a TSeen without closing it, so the next answer must close the box.
 */
#include "core/library/skia/animated_image.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/forms_mensagem.h"
#include "core/library/visual/mensagem.h"
#include "core/library/visual/modal_hook.h"
#include "core/library/visual/processando.h"
#include "core/runtime/secrets.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

class TLibMensagemTest : public ::testing::Test
{
protected:
    void SetUp() override { TLibModalHook::Clear(); }
    void TearDown() override
    {
        // Leftover answers mean a test expected more boxes or presses than it got.
        EXPECT_EQ(TLibModalHook::Pending(), 0) << "scripted answers left over";
        TLibModalHook::Clear();
    }
};

// What a box looked like while it was shown.
struct TSeen
{
    QStringList Buttons; // visible buttons, left to right: caption without "&"
    // Left edges and widths, in the same order as Buttons.
    QList<int> Lefts;
    QList<int> Widths;
    // Stays empty when the focus is not on a button.
    QString Focused;
    QSize Size;
    QPoint TextAt;
    bool IconVisible = false;
    bool EntryVisible = false;
    bool CaptchaVisible = false;
    bool MemoVisible = false;
    QString MemoText;
    // Frame count of the icon's animation; 0 when no animation is loaded.
    int IconFrames = 0;
};

// An answer that only looks at the box (the next answer closes it).
void PushLook(TSeen& seen)
{
    // seen is captured by reference; it must outlive the box, which it does because Execute
    // returns only after the box is closed.
    TLibModalHook::PushAction([&seen](QWidget* widget) {
        auto* box = qobject_cast<TFrmMensagemVCL*>(widget);
        ASSERT_NE(box, nullptr);
        QList<QPushButton*> visible;
        for (QPushButton* button : box->AllButtons())
            if (button->isVisible())
                visible << button;
        // Sorted by x, so the order is the one on screen, whatever order AllButtons returns.
        std::sort(visible.begin(), visible.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* button : visible) {
            seen.Buttons << button->text().remove(QLatin1Char('&'));
            seen.Lefts << button->x();
            seen.Widths << button->width();
        }
        if (auto* focused = qobject_cast<QPushButton*>(box->focusWidget()))
            seen.Focused = focused->text().remove(QLatin1Char('&'));
        seen.Size = box->size();
        seen.TextAt = box->LbMensagem->pos();
        seen.IconVisible = box->ImgIconeAnimated->isVisible();
        seen.IconFrames = box->ImgIconeAnimated->FrameCount();
        seen.EntryVisible = box->EdtPalavraChave->isVisible();
        seen.CaptchaVisible = box->ImgCaptcha->isVisible();
        seen.MemoVisible = box->MemoMensagem->isVisible();
        seen.MemoText = box->MemoMensagem->toPlainText();
        // The buttons sit at the bottom whatever the height.
        for (QPushButton* button : visible)
            EXPECT_EQ(button->y(), box->height() - 32);
    });
}

} // namespace

TEST_F(TLibMensagemTest, OkBoxWithInformationIconAnswersOneOnEnter)
{
    TSeen seen;
    PushLook(seen);
    TLibModalHook::PushKey(Qt::Key_Return);
    // Set 0 is OK alone, and icon 64 is the information icon; Return presses the focused OK, whose
    // code is 1.
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Sincronização concluída"), QStringLiteral("Tarvo"), 0, 64), 1);

    EXPECT_EQ(seen.Buttons, QStringList { QStringLiteral("OK") });
    EXPECT_EQ(seen.Widths, QList<int> { 78 });
    // A single 78-pixel button is centred in the box.
    EXPECT_EQ(seen.Lefts.value(0), (seen.Size.width() - 78) / 2);
    EXPECT_EQ(seen.Focused, QStringLiteral("OK"));
    EXPECT_TRUE(seen.IconVisible);
    EXPECT_EQ(seen.IconFrames, 150); // the information animation
    // With an icon the text starts at x 61, 51 pixels right of where it starts without one.
    EXPECT_EQ(seen.TextAt, QPoint(61, 60));

    const QList<TModalRecord> shown = TLibModalHook::Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Tarvo"));
    EXPECT_EQ(shown[0].Text, QStringLiteral("Sincronização concluída"));
    EXPECT_TRUE(shown[0].Answered);
    // CurrentBox gives null once the box is closed.
    EXPECT_EQ(TLibMensagem::CurrentBox(), nullptr);
}

TEST_F(TLibMensagemTest, ButtonSetsDefaultsAndAnswers)
{
    const struct
    {
        int botoes;
        int botaoDefault;
        QStringList buttons;
        QString focused;
        QString press;
        // Codes by caption: OK 1, Cancelar 2, Abortar 3, Retentar 4, Ignorar 5, Sim 6, Não 7.
        int answer;
    } cases[] = {
        { 0, 2, { "OK" }, "OK", "OK", 1 },
        { 1, 1, { "OK", "Cancelar" }, "OK", "Cancelar", 2 },
        { 1, 2, { "OK", "Cancelar" }, "Cancelar", "OK", 1 },
        { 1, 3, { "OK", "Cancelar" }, "OK", "OK", 1 },
        { 2, 1, { "Abortar", "Retentar", "Ignorar" }, "Abortar", "Abortar", 3 },
        { 2, 2, { "Abortar", "Retentar", "Ignorar" }, "Retentar", "Retentar", 4 },
        { 2, 3, { "Abortar", "Retentar", "Ignorar" }, "Ignorar", "Ignorar", 5 },
        { 3, 1, { "Sim", "Não", "Cancelar" }, "Sim", "Sim", 6 },
        { 3, 2, { "Sim", "Não", "Cancelar" }, "Não", "Cancelar", 2 },
        { 3, 3, { "Sim", "Não", "Cancelar" }, "Cancelar", "Não", 7 },
        { 4, 1, { "Sim", "Não" }, "Sim", "Não", 7 },
        { 4, 2, { "Sim", "Não" }, "Não", "Sim", 6 },
        { 4, 3, { "Sim", "Não" }, "Sim", "Sim", 6 },
        { 5, 1, { "Retentar", "Cancelar" }, "Retentar", "Retentar", 4 },
        { 5, 2, { "Retentar", "Cancelar" }, "Cancelar", "Cancelar", 2 },
        { 5, 3, { "Retentar", "Cancelar" }, "Retentar", "Cancelar", 2 },
        // Outside the table: OK alone, so the box can always be closed.
        { 9, 1, { "OK" }, "OK", "OK", 1 },
        { -1, 1, { "OK" }, "OK", "OK", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("Botoes %1, BotaoDefault %2").arg(c.botoes).arg(c.botaoDefault).toStdString());
        TSeen seen;
        PushLook(seen);
        TLibModalHook::PushButton(c.press);
        EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Texto"), QStringLiteral("T"), c.botoes, 32, c.botaoDefault),
            c.answer);
        EXPECT_EQ(seen.Buttons, c.buttons);
        EXPECT_EQ(seen.Focused, c.focused);
        // A centred row with 5 pixels between neighbours.
        const int total = static_cast<int>(c.buttons.size()) * 78 + 5 * (static_cast<int>(c.buttons.size()) - 1);
        ASSERT_FALSE(seen.Lefts.isEmpty());
        EXPECT_EQ(seen.Lefts.first(), (seen.Size.width() - total) / 2);
        // Each next button starts 83 pixels, its width plus the gap, right of the previous one.
        for (int i = 1; i < seen.Lefts.size(); ++i)
            EXPECT_EQ(seen.Lefts[i], seen.Lefts[i - 1] + 78 + 5);
    }
}

TEST_F(TLibMensagemTest, EnterPressesTheFocusedButton)
{
    TLibModalHook::PushKey(Qt::Key_Return);
    // Set 3 with default 3 focuses Cancelar, so Return answers 2; the keypad Enter acts the same,
    // and set 4 with default 2 focuses Não, which answers 7.
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Sair?"), QStringLiteral("T"), 3, 32, 3), 2);
    TLibModalHook::PushKey(Qt::Key_Enter);
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Sair?"), QStringLiteral("T"), 4, 32, 2), 7);
}

TEST_F(TLibMensagemTest, ButtonCaptionsFromTheDescriptionAndTheirWidth)
{
    TSeen two;
    PushLook(two);
    TLibModalHook::PushButton(QStringLiteral("Depois"));
    // Captions come from the "|"-separated description and the width from the next argument; two
    // 120-pixel buttons make a 245-pixel row.
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Atualizar?"), QStringLiteral("T"), 1, 32, 1, QString(), false,
                  QStringLiteral("Agora|Depois"), 120),
        2);
    EXPECT_EQ(two.Buttons, (QStringList { QStringLiteral("Agora"), QStringLiteral("Depois") }));
    EXPECT_EQ(two.Widths, (QList<int> { 120, 120 }));
    EXPECT_EQ(two.Lefts.first(), (two.Size.width() - 245) / 2);

    // A quoted field keeps its "|"; a missing field gives an empty caption.
    TSeen one;
    PushLook(one);
    TLibModalHook::PushButton(QStringLiteral("Sim | Não"));
    // Codes follow the set, not the captions: the first button of set 3 answers Sim's 6 whatever
    // its caption.
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("?"), QStringLiteral("T"), 3, 32, 1, QString(), false,
                  QStringLiteral("\"Sim | Não\"|Nunca")),
        6);
    EXPECT_EQ(one.Buttons, (QStringList { QStringLiteral("Sim | Não"), QStringLiteral("Nunca"), QString() }));
}

TEST_F(TLibMensagemTest, NoIconPutsTheTextFurtherLeftAndTheBoxNarrower)
{
    TSeen withIcon;
    TSeen withoutIcon;
    PushLook(withIcon);
    TLibModalHook::PushButton(QStringLiteral("OK"));
    // The same two-line text is shown with icon 16 and with no icon.
    TLibMensagem::Execute(QStringLiteral("Mesmo texto\r\ncom duas linhas"), QStringLiteral("T"), 0, 16);
    PushLook(withoutIcon);
    TLibModalHook::PushButton(QStringLiteral("OK"));
    TLibMensagem::Execute(QStringLiteral("Mesmo texto\r\ncom duas linhas"), QStringLiteral("T"), 0, 0);

    EXPECT_TRUE(withIcon.IconVisible);
    EXPECT_FALSE(withoutIcon.IconVisible);
    EXPECT_EQ(withIcon.TextAt, QPoint(61, 60));
    EXPECT_EQ(withoutIcon.TextAt, QPoint(10, 60));
    // The box shrinks by exactly the 51 pixels the text moves left.
    EXPECT_EQ(withIcon.Size.width() - withoutIcon.Size.width(), 51);
    EXPECT_EQ(withIcon.Size.height(), withoutIcon.Size.height());
}

TEST_F(TLibMensagemTest, BoxSizeFollowsTheText)
{
    auto built = TLibMensagem::Build(QStringLiteral("Uma linha"), QStringLiteral("T"), 0, 48);
    const QSize text = built->LbMensagem->sizeHint();
    // Width is the text's size hint plus 74 with an icon, and plus 23 without one (see below); the
    // height adds 108.
    EXPECT_EQ(built->width(), text.width() + 74);
    EXPECT_EQ(built->height(), text.height() + 108);
    EXPECT_EQ(built->ImgIconeAnimated->FrameCount(), 120); // the warning animation

    auto twoLines = TLibMensagem::Build(QStringLiteral("Uma linha\r\nOutra linha"), QStringLiteral("T"), 0, 0);
    EXPECT_GT(twoLines->height(), built->height());
    EXPECT_EQ(twoLines->width(), twoLines->LbMensagem->sizeHint().width() + 23);
    // CR LF line ends are shown as LF on the label.
    EXPECT_EQ(twoLines->LbMensagem->text(), QStringLiteral("Uma linha\nOutra linha"));
}

// Every box the desktop shows, its text on a label or in the memo, has its secrets masked.
TEST_F(TLibMensagemTest, TheBoxMasksSecrets)
{
    // Registers a secret, so it is masked wherever it appears, inside a word too.
    TSecrets::Add(QStringLiteral("tk9Xa7Qm2Lp4"));
    const QString text
        = QStringLiteral("Em 02/01/2025: Password=abc QZ02pw;Server=erp\r\ntoken xtk9Xa7Qm2Lp4 recusado");
    // Password values and registered secrets both become eight asterisks, whatever their length,
    // and CR LF becomes LF.
    const QString masked = QStringLiteral("Em 02/01/2025: Password=********;Server=erp\ntoken x******** recusado");
    auto label = TLibMensagem::Build(text, QStringLiteral("T"), 0, 16);
    EXPECT_EQ(label->Texto, masked);
    auto memo = TLibMensagem::Build(
        text, QStringLiteral("T"), 0, 16, 1, QString(), false, QString(), 78, false, 4, nullptr, true);
    EXPECT_EQ(memo->MemoMensagem->toPlainText(), masked);
    // Removed so the secret does not mask text in later tests.
    TSecrets::Clear();
}

TEST_F(TLibMensagemTest, KeywordIsTypedInAnyLetterCase)
{
    TSeen seen;
    PushLook(seen);
    TLibModalHook::PushText(QStringLiteral("sã"), Qt::Key_Return); // only two letters: nothing happens
    TLibModalHook::PushAction([](QWidget* widget) {
        auto* box = static_cast<TFrmMensagemVCL*>(widget);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->EdtPalavraChave->text(), QStringLiteral("sã")); // the entry keeps its text
        box->EdtPalavraChave->clear();
    });
    // The answer matches the keyword in any letter case, accented letters included, and closes the
    // box with code 1.
    TLibModalHook::PushText(QStringLiteral("SÃo"), Qt::Key_Return);
    EXPECT_EQ(
        TLibMensagem::Execute(QStringLiteral("Digite são"), QStringLiteral("T"), 3, 48, 1, QStringLiteral("são")), 1);
    EXPECT_TRUE(seen.EntryVisible);
    // In keyword mode no button is shown, even with set 3 asked for.
    EXPECT_TRUE(seen.Buttons.isEmpty());
    EXPECT_FALSE(seen.CaptchaVisible);
}

TEST_F(TLibMensagemTest, CaptchaShowsItsPictureAndAcceptsTheDrawnCharacters)
{
    TSeen seen;
    QString drawn;
    PushLook(seen);
    TLibModalHook::PushAction([&drawn](QWidget* widget) {
        auto* box = static_cast<TFrmMensagemVCL*>(widget);
        // PalavraChave holds the characters drawn in the picture, which the test reads to type the
        // right answer.
        drawn = box->PalavraChave;
        EXPECT_FALSE(box->ImgCaptcha->pixmap().isNull());
        EXPECT_EQ(box->ImgCaptcha->pixmap().size(), box->ImgCaptcha->size());
    });
    // A wrong answer leaves the box open for the next scripted action.
    TLibModalHook::PushText(QStringLiteral("errado"), Qt::Key_Return);
    TLibModalHook::PushAction([&drawn](QWidget* widget) {
        auto* box = static_cast<TFrmMensagemVCL*>(widget);
        box->EdtPalavraChave->clear();
        // Typed in lower case, so a correct answer is accepted in any letter case.
        TLibModalHook::TypeText(box->EdtPalavraChave, drawn.toLower());
        TLibModalHook::PressKey(box->EdtPalavraChave, Qt::Key_Return);
    });
    EXPECT_EQ(TLibMensagem::Execute(
                  QStringLiteral("Confirme"), QStringLiteral("T"), 0, 48, 1, QString(), false, QString(), 78, true, 6),
        1);
    EXPECT_EQ(drawn.size(), 6);
    EXPECT_TRUE(seen.CaptchaVisible);
    EXPECT_TRUE(seen.EntryVisible);
    EXPECT_TRUE(seen.Buttons.isEmpty());

    // The captcha picture adds its height and 5 pixels to the box.
    auto plain = TLibMensagem::Build(QStringLiteral("Confirme"), QStringLiteral("T"), 0, 48);
    // The extra 63 pixels are the picture's height plus 5, so the picture is 58 pixels high.
    EXPECT_EQ(seen.Size.height(), plain->height() + 63);
}

TEST_F(TLibMensagemTest, EscClosesOnlyWhenAllowed)
{
    // Esc is ignored while closing is not allowed; the next action still sees the box, and Sim
    // then answers 6.
    TLibModalHook::PushKey(Qt::Key_Escape);
    TLibModalHook::PushAction([](QWidget* widget) { EXPECT_TRUE(widget->isVisible()); });
    TLibModalHook::PushButton(QStringLiteral("Sim"));
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("?"), QStringLiteral("T"), 4, 32), 6);

    TLibModalHook::PushKey(Qt::Key_Escape);
    // With Esc allowed to close (the seventh argument), Esc answers 0.
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("?"), QStringLiteral("T"), 4, 32, 1, QString(), true), 0);

    // The window's own close command is refused too while closing is not allowed.
    TLibModalHook::PushAction([](QWidget* widget) {
        // close() returns false and the box stays visible.
        EXPECT_FALSE(widget->close());
        EXPECT_TRUE(widget->isVisible());
    });
    TLibModalHook::PushButton(QStringLiteral("OK"));
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("?"), QStringLiteral("T"), 0, 16), 1);
}

TEST_F(TLibMensagemTest, MemoModeShowsTheWholeTextInALargeBox)
{
    TSeen seen;
    PushLook(seen);
    TLibModalHook::PushButton(QStringLiteral("OK"));
    QString text;
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("linha %1\r\n").arg(i);
    EXPECT_EQ(TLibMensagem::Execute(
                  text, QStringLiteral("Log"), 0, 64, 1, QString(), false, QString(), 78, false, 4, nullptr, true),
        1);
    // In memo mode the box has a fixed 668 by 400 size, whatever the length of the text.
    EXPECT_EQ(seen.Size, QSize(668, 400));
    EXPECT_TRUE(seen.MemoVisible);
    EXPECT_TRUE(seen.MemoText.startsWith(QStringLiteral("linha 1\nlinha 2\n")));
    EXPECT_TRUE(seen.MemoText.contains(QStringLiteral("linha 40")));
    EXPECT_EQ(seen.IconFrames, 0); // no icon in memo mode
    EXPECT_EQ(seen.Buttons, QStringList { QStringLiteral("OK") });
    // The OK button is centred: (668 - 78) / 2 = 295.
    EXPECT_EQ(seen.Lefts.first(), (668 - 78) / 2);
}

TEST_F(TLibMensagemTest, ABoxOpenedFromAnotherLeavesItAsItWas)
{
    int inner = -1;
    // The outer box's action opens an inner box; the actions and buttons pushed after this one go
    // first to the inner box.
    TLibModalHook::PushAction([&inner](QWidget* outer) {
        EXPECT_EQ(TLibMensagem::OpenBoxes().size(), 1);
        inner = TLibMensagem::Execute(QStringLiteral("Interna"), QStringLiteral("Dentro"), 4, 32);
        // The first box is still open, with its own text and buttons.
        EXPECT_TRUE(outer->isVisible());
        EXPECT_EQ(TLibMensagem::CurrentBox(), outer);
        EXPECT_EQ(static_cast<TFrmMensagemVCL*>(outer)->LbMensagem->text(), QStringLiteral("Externa"));
    });
    // Runs when the inner box appears, with both boxes open.
    TLibModalHook::PushAction([](QWidget*) { EXPECT_EQ(TLibMensagem::OpenBoxes().size(), 2); });
    TLibModalHook::PushButton(QStringLiteral("Não")); // for the inner box
    TLibModalHook::PushButton(QStringLiteral("Cancelar")); // back to the outer box
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Externa"), QStringLiteral("Fora"), 1, 48), 2);
    // The inner box's Não answers 7, while the outer box's Cancelar answers 2.
    EXPECT_EQ(inner, 7);
    EXPECT_EQ(TLibMensagem::CurrentBox(), nullptr);
    ASSERT_EQ(TLibModalHook::Shown().size(), 2);
    // Boxes are recorded in the order they appear, so the inner one is second.
    EXPECT_EQ(TLibModalHook::Shown()[1].Caption, QStringLiteral("Dentro"));
}

TEST_F(TLibMensagemTest, InstanceFormKeepsItsSettings)
{
    // New returns a shared message whose setters chain and whose settings stay for later Execute
    // calls.
    std::shared_ptr<ILibMessage> message = TLibMensagem::New()
                                               ->setTexto(QStringLiteral("Gravar?"))
                                               ->setCaption(QStringLiteral("Config"))
                                               ->setBotoes(4)
                                               ->setIcone(32)
                                               ->setBotaoDefault(2)
                                               ->setEscParaFechar(true);
    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_EQ(message->Execute(), 7); // Não was focused

    int answer = -1;
    TLibModalHook::PushKey(Qt::Key_Escape);
    // This overload takes new text and caption but keeps the earlier settings, so Esc may still
    // close the box and answers 0.
    std::static_pointer_cast<TLibMensagem>(message)->Execute(answer, QStringLiteral("Outro"), QStringLiteral("C"));
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(TLibModalHook::Shown().size(), 2);
    EXPECT_EQ(TLibModalHook::Shown()[1].Text, QStringLiteral("Outro"));
}

TEST_F(TLibMensagemTest, AnObjectBuiltWithItsConstructorChainsLikeOneFromNew)
{
    TLibMensagem message;
    TLibModalHook::PushButton(QStringLiteral("Sim"));
    int answer = -1;
    EXPECT_NO_THROW(
        message.setBotoes(4)->setIcone(32)->Execute(answer, QStringLiteral("Gravar?"), QStringLiteral("C")));
    EXPECT_EQ(answer, 6);
    TLibModalHook::PushButton(QStringLiteral("Não"));
    // The earlier setBotoes(4) still holds, so Não answers 7.
    EXPECT_EQ(message.setTexto(QStringLiteral("De novo?"))->Execute(), 7);
    EXPECT_EQ(TLibModalHook::Shown().size(), 2);
}

TEST_F(TLibMensagemTest, PopupMenuAndFontSize)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copiar"));
    // Passing a menu sets the custom context-menu policy; the last argument sets the font size of
    // both the label and the memo.
    auto box = TLibMensagem::Build(QStringLiteral("Texto"), QStringLiteral("T"), 0, 0, 1, QString(), false, QString(),
        78, false, 4, &menu, false, 20);
    EXPECT_EQ(box->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(box->LbMensagem->font().pointSize(), 20);
    EXPECT_EQ(box->MemoMensagem->font().pointSize(), 20);
}

TEST_F(TLibMensagemTest, ProcessingOverlayStepsAsideWhileTheBoxIsShown)
{
    // The processing overlay is hidden while a box is shown and comes back with its text when the
    // box closes.
    TLibProcessando::Processando(true, QStringLiteral("Trabalhando"));
    ASSERT_TRUE(TLibProcessando::Showing());
    bool overlayDuringBox = true;
    TLibModalHook::PushAction([&overlayDuringBox](QWidget*) { overlayDuringBox = TLibProcessando::Showing(); });
    TLibModalHook::PushButton(QStringLiteral("OK"));
    TLibMensagem::Execute(QStringLiteral("Aviso"), QStringLiteral("T"), 0, 48);
    EXPECT_FALSE(overlayDuringBox);
    ASSERT_TRUE(TLibProcessando::Showing());
    EXPECT_EQ(TLibProcessando::Overlay()->LbTexto->text(), QStringLiteral("Trabalhando"));
    // Turned off so the overlay does not stay visible into later tests.
    TLibProcessando::Processando(false);
}

TEST_F(TLibMensagemTest, ABoxNeverGrowsWiderThanTheScreen)
{
    const int available = QGuiApplication::primaryScreen()->availableGeometry().width();
    const QString words = QStringLiteral("Cannot connect to REDIS server [Connection refused]\r\n")
        + QStringLiteral("uma frase longa demais ").repeated(30);
    // A path of more than 300 characters with no spaces, so lines must be broken inside a word.
    const QString path = QStringLiteral("/opt/") + QStringLiteral("pasta").repeated(60) + QStringLiteral("/Tarvo.ini");
    for (const int icon : { 16, 0 }) {
        for (const QString& text : { words, path }) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(icon).arg(text.left(20)).toStdString());
            auto box = TLibMensagem::Build(text, QStringLiteral("T"), 0, icon);
            EXPECT_LE(box->width(), available);
            // Every line of the text is inside the box.
            EXPECT_LE(box->LbMensagem->x() + box->LbMensagem->sizeHint().width(), box->width());
            // Broken into lines, nothing lost or changed but the breaks.
            const QString shown = box->LbMensagem->text();
            // Lines are broken, so there are more breaks than in the given text.
            EXPECT_GT(shown.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')));
            // Spaces are removed too, since a line break may take the place of a space.
            EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                QString(text).remove(QStringLiteral("\r\n")).remove(QLatin1Char(' ')));
            // The shown text still starts with the first 20 characters of the first line.
            EXPECT_TRUE(shown.startsWith(text.section(QStringLiteral("\r\n"), 0, 0).left(20)));
        }
    }
    // The first line of a text that fits stays whole; the box reports the text as given.
    auto box = TLibMensagem::Build(words, QStringLiteral("T"), 0, 16);
    EXPECT_EQ(box->LbMensagem->text().section(QLatin1Char('\n'), 0, 0),
        QStringLiteral("Cannot connect to REDIS server [Connection refused]"));
    // Texto keeps the text unwrapped, only with CR LF turned into LF.
    EXPECT_EQ(box->Texto, QString(words).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A text that fits is left as it is.
    auto small = TLibMensagem::Build(QStringLiteral("Uma linha curta"), QStringLiteral("T"), 0, 16);
    EXPECT_EQ(small->LbMensagem->text(), QStringLiteral("Uma linha curta"));
}
