/*
 * Tests the message dialogs by queueing work on a modal hook before each modal call. Each test
 * pushes actions, which inspect the box while it is modal, and button presses or typed text. The
 * hook takes these in order and applies each one to whichever dialog is modal at that moment. It
 * also records every box it saw, which the tests read through Shown(). SetUp and TearDown clear
 * the hook queue and the form setting of TLibMensagem, so answers a test leaves unused cannot
 * reach the next test.
 */
#include "core/library/visual/modal_hook.h"
#include "core/runtime/exception.h"
#include "manager/frames/dialog_message.h"
#include "manager/library/image/pathdata.h"
#include "manager/library/visual/mensagem.h"
#include "support/gui_wait.h"
#include "support/manager/dialog_rescue.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using Kelmo::TLibMensagem;

namespace {

// Gives every test a visible 640x480 window that serves as parent and owner of the frames it
// builds.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The frames are sized to this window, and the first test checks that a message covers
        // exactly form.rect().
        form.resize(640, 480);
        form.show();
        // The form must be the active window, since the first test expects a message opened with
        // no form set to appear over it.
        QApplication::setActiveWindow(&form);
        // The queue and the Shown() list are static state, so they are emptied before each test
        // starts.
        TLibModalHook::Clear();
        TLibMensagem::setForm(nullptr);
    }
    void TearDown() override
    {
        TLibModalHook::Clear();
        TLibMensagem::setForm(nullptr);
    }

    // The visible buttons of a dialog, in the order they stand.
    static QStringList VisibleButtons(TFrameDialogReturn* AFrame)
    {
        // isVisibleTo is judged against the button row, so hidden layouts drop out even before the
        // frame itself is shown.
        QList<TDialogButtonLayout*> shown;
        for (TDialogButtonLayout* layout : AFrame->LayoutButtons->findChildren<TDialogButtonLayout*>())
            if (layout->isVisibleTo(AFrame->LayoutButtons))
                shown << layout;
        // findChildren gives no layout order, so the names are sorted by x. For example, layouts
        // at x 200, 20 and 110 come out in the order 20, 110, 200.
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList names;
        for (TDialogButtonLayout* layout : shown)
            names << layout->objectName();
        return names;
    }

    QWidget form;
};

} // namespace

TEST_F(DialogTest, AnErrorWithOkShowsTheRedTitleTheErrorIconAndOnlyOk)
{
    bool inspected = false;
    // ASSERT_NE inside the lambda only leaves the lambda, which is why the inspected flag is
    // checked after Execute returns.
    TLibModalHook::PushAction([&](QWidget* ABox) {
        auto* frame = qobject_cast<TFrameDialogMessage*>(ABox);
        ASSERT_NE(frame, nullptr);
        inspected = true;
        EXPECT_EQ(frame->parentWidget(), &form);
        EXPECT_EQ(frame->geometry(), form.rect());
        EXPECT_EQ(VisibleButtons(frame), QStringList { QStringLiteral("LayoutOK") });
        // At the right end of the row, 10 in from the edge.
        TDialogButtonLayout* ok = frame->ButtonLayout(btOk);
        EXPECT_EQ(ok->x() + ok->width(), frame->LayoutButtons->width() - 10);
        EXPECT_EQ(frame->recTitle->GradientLeft(), 0xFF7B0000u);
        EXPECT_EQ(frame->recTitle->GradientRight(), 0xFFFE0101u);
        EXPECT_EQ(frame->PathIcon->Data(), TLibPathData::DialogType().Error());
        EXPECT_EQ(frame->PathIcon->FillColor(), 0xFFFF0000u);
        EXPECT_EQ(frame->Title(), QStringLiteral("Nenhum produto selecionado"));
    });
    // This press is queued after the action, so it reaches the same dialog once the inspection has
    // finished.
    TLibModalHook::PushButton(QStringLiteral("OK"));
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Nenhum produto selecionado"),
                  QStringLiteral("Selecione um produto para sincronizar."), tmError),
        btOk);
    EXPECT_TRUE(inspected);
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown()[0].Text, QStringLiteral("Selecione um produto para sincronizar."));
    // The frame is freed after the call.
    EXPECT_TRUE(form.findChildren<TFrameDialogMessage*>().isEmpty());
    EXPECT_EQ(TFrameDialogBasic::CurrentDialog(), nullptr);
}

TEST_F(DialogTest, ClipboardMessageOffersOnlyCopyWhichCopiesTheText)
{
    // Clearing the clipboard first makes the check below prove that the Copy button did the
    // copying.
    QApplication::clipboard()->clear();
    TLibModalHook::PushAction([&](QWidget* ABox) {
        EXPECT_EQ(
            VisibleButtons(qobject_cast<TFrameDialogReturn*>(ABox)), QStringList { QStringLiteral("LayoutCopy") });
    });
    TLibModalHook::PushButton(QStringLiteral("LayoutCopy"));
    // The overload that takes true as its third argument builds the clipboard message, and it
    // returns btCopy.
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Chave"), QStringLiteral("ABC-123"), true), btCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ABC-123"));
}

TEST_F(DialogTest, CustomTypeRaisesBeforeAnythingIsShown)
{
    try {
        TLibMensagem::Execute(QStringLiteral("t"), QStringLiteral("m"), tmCustom);
        // This line is reached only if Execute failed to throw for tmCustom.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("Não é permitido utilizar Custom na função setType.\r\nUtilize setTypeCustom para "
                           "personalizar a mensagem."));
    }
    TFrameDialogMessage frame(&form, &form);
    // The cast value 9 is refused by setType in the same way.
    EXPECT_THROW(frame.setType(TDialogTypeMessage(9)), Exception);
    // Nothing was recorded, so both failures happened before any box was shown.
    EXPECT_TRUE(TLibModalHook::Shown().isEmpty());
}

// The title colour and icon of each type; information and confirmation keep the blue
// title that setType puts first.
TEST_F(DialogTest, TypeSetsTitleColourAndIcon)
{
    const struct
    {
        TDialogTypeMessage Type;
        TAlphaColor Left;
        QString Icon;
        TAlphaColor Fill;
    } cases[] = {
        { tmError, 0xFF7B0000, TLibPathData::DialogType().Error(), 0xFFFF0000 },
        { tmWarning, 0xFF9B9000, TLibPathData::DialogType().Warning(), 0xFFFFA500 },
        { tmInformation, 0xFF0A02DD, TLibPathData::DialogType().Information(), 0xFF0000FF },
        { tmConfirmation, 0xFF0A02DD, TLibPathData::DialogType().Confirmation(), 0xFF0000FF },
    };
    TFrameDialogMessage frame(&form, &form);
    for (const auto& c : cases) {
        frame.setTypeError(); // the colour of a previous type must not stay
        frame.setType(c.Type);
        EXPECT_EQ(frame.recTitle->GradientLeft(), c.Left) << int(c.Type);
        EXPECT_EQ(frame.PathIcon->Data(), c.Icon);
        EXPECT_EQ(frame.PathIcon->FillColor(), c.Fill);
        // Every type gives the icon the same stroke value 0 and an opacity of 0.6.
        EXPECT_EQ(frame.PathIcon->StrokeColor(), 0u);
        EXPECT_DOUBLE_EQ(frame.PathIcon->Opacity(), 0.6);
        EXPECT_EQ(frame.Type(), c.Type);
    }
}

TEST_F(DialogTest, AModalLoopEndedWithoutAButtonAnswersCancel)
{
    TFrameDialogMessage frame(&form, &form);
    frame.setButtons({ btYes, btNo });
    // A zero-delay timer fires only once the modal loop is handling events, so DisableModal ends a
    // loop that is running and no button has been chosen.
    QTimer::singleShot(0, &frame, [&] { frame.DisableModal(); });
    frame.ShowFrameModal();
    EXPECT_EQ(frame.ReturnDialogButton(), btCancel);
    EXPECT_FALSE(frame.isOK());

    // Closed from outside (no answer left for the hook): as the close button.
    TFrameDialogMessage closed(&form, &form);
    closed.setButtons({ btConfirm });
    closed.ShowFrameModal();
    EXPECT_EQ(closed.ReturnDialogButton(), btCancel);
    EXPECT_FALSE(closed.isVisible());
}

// The window goes while a message waits over it, with a second one opened from the first:
// both loops end, each with the cancel answer, and the dialog stack is empty again.
TEST_F(DialogTest, ClosingTheWindowEndsEveryDialogOverItWithCancel)
{
    // The test expects rescue.used() to be false, so both loops have to end because the window
    // closes.
    const DialogRescue rescue(5000);

    // The variable starts as btOk, so if the inner Execute never returned, the check against
    // btCancel would fail.
    TDialogButton upper = btOk;
    // The first queued action is used by the lower dialog and opens the upper dialog from inside
    // it.
    TLibModalHook::PushAction([&](QWidget*) {
        upper = TLibMensagem::Execute(
            QStringLiteral("Segunda"), QStringLiteral("Por cima"), tmWarning, TDialogButtons { btYes, btNo });
    });
    // The second queued action is taken by the upper dialog, and closing the form ends both modal
    // loops.
    TLibModalHook::PushAction([&](QWidget*) { form.close(); });
    const TDialogButton lower = TLibMensagem::Execute(
        QStringLiteral("Primeira"), QStringLiteral("Por baixo"), tmConfirmation, TDialogButtons { btYes, btNo });
    EXPECT_FALSE(rescue.used());
    EXPECT_EQ(lower, btCancel);
    EXPECT_EQ(upper, btCancel);
    // Two entries were recorded, one for each message.
    EXPECT_EQ(TLibModalHook::Shown().size(), 2);
    EXPECT_EQ(TFrameDialogBasic::CurrentDialog(), nullptr);
    EXPECT_TRUE(form.findChildren<TFrameDialogMessage*>().isEmpty());
}

TEST_F(DialogTest, ADialogOverAnotherDisablesItUntilItIsHidden)
{
    TFrameDialogMessage lower(&form, &form);
    TFrameDialogMessage upper(&form, &form);
    // Start puts the frame on the dialog stack, and CurrentDialog then returns the frame on top.
    lower.Start();
    EXPECT_EQ(TFrameDialogBasic::CurrentDialog(), &lower);
    upper.Start();
    EXPECT_EQ(upper.PreviousDialog(), &lower);
    // While it is covered, the lower frame is disabled and its light background has no fill.
    EXPECT_FALSE(lower.isEnabled());
    EXPECT_EQ(lower.recLightBackground->FillKind(), TRectangleShape::fkNone);
    // Hiding the upper frame re-enables the lower one, gives it a solid fill again and makes it
    // the top of the stack.
    upper.HideFrame();
    EXPECT_TRUE(lower.isEnabled());
    EXPECT_EQ(lower.recLightBackground->FillKind(), TRectangleShape::fkSolid);
    EXPECT_EQ(TFrameDialogBasic::CurrentDialog(), &lower);
    lower.HideFrame();
    EXPECT_EQ(TFrameDialogBasic::CurrentDialog(), nullptr);
}

TEST_F(DialogTest, ALongTextStopsAtTheMaximumAndIsCutWhenShown)
{
    TFrameDialogMessage frame(&form, &form);
    frame.setText(QStringLiteral("curta"));
    // The height for a short text is kept so it can be compared with the capped height.
    const int shortHeight = frame.recBackground->height();
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Linha %1 de um texto bem comprido\r\n").arg(i);
    // The cap is set before the long text, so the box stops at 300 even though BoxSize asks for
    // more.
    frame.setMaxHeight(300);
    frame.setText(text);
    EXPECT_GT(frame.BoxSize().height(), 300);
    EXPECT_EQ(frame.recBackground->height(), 300);
    EXPECT_GT(shortHeight, 100);
    frame.setButtons({ btOk });
    TLibModalHook::PushAction([&](QWidget*) {
        // While the frame is shown, wrapping is off and the label fills the detail area minus 10.
        EXPECT_FALSE(frame.lbText->wordWrap());
        EXPECT_EQ(frame.lbText->height(), frame.LayoutDetail->height() - 10);
    });
    TLibModalHook::PushButton(QStringLiteral("OK"));
    frame.ShowFrameModal();
    EXPECT_EQ(frame.ReturnDialogButton(), btOk);
    // After the frame closes, wrapping is on again and getText still returns the full text that
    // was set.
    EXPECT_TRUE(frame.lbText->wordWrap());
    EXPECT_EQ(frame.getText(), text);
}

TEST_F(DialogTest, ButtonSetsAndIconColumn)
{
    TFrameDialogMessage frame(&form, &form);
    frame.setButtons({ btYes, btNo, btCancel });
    // ToInt sets one bit per button, at the bit position given by its value.
    EXPECT_EQ(frame.getButtons().ToInt(), (1 << btYes) | (1 << btNo) | (1 << btCancel));
    EXPECT_EQ(VisibleButtons(&frame),
        (QStringList { QStringLiteral("LayoutYes"), QStringLiteral("LayoutNo"), QStringLiteral("LayoutCancel") }));
    // The cast value 16 adds no visible button, as the next check shows.
    frame.AddButton(TDialogButton(16));
    frame.RemoveButton(btNo);
    EXPECT_EQ(VisibleButtons(&frame), (QStringList { QStringLiteral("LayoutYes"), QStringLiteral("LayoutCancel") }));
    // These two checks pin btOk to bit 5 (value 32) and btCopy to bit 2 (value 4).
    EXPECT_EQ((TDialogButtons { btOk }).ToInt(), 32);
    EXPECT_EQ((TDialogButtons { btCopy }).ToInt(), 4);

    frame.setIcon(TLibPathData::Button().Help());
    EXPECT_TRUE(frame.isPathData());
    EXPECT_TRUE(frame.LayoutIcon->isVisibleTo(&frame));
    // Clearing the icon hides its column, and the detail area moves to x 0.
    frame.ClearPathData();
    EXPECT_FALSE(frame.isPathData());
    EXPECT_FALSE(frame.LayoutIcon->isVisibleTo(&frame));
    EXPECT_EQ(frame.LayoutDetail->x(), 0);
}

TEST_F(DialogTest, SaveWritesTheTextAsLinesEndedByCrLf)
{
    // The temporary folder is removed when the test ends.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mensagem.txt"));
    // The dialog opens in the current folder, where the name is typed.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TFrameDialogMessage frame(&form, &form);
    frame.setText(QStringLiteral("linha 1\nlinha 2\r\nação\n"));
    frame.setButtons({ btSave, btOk });
    TLibModalHook::PushButton(QStringLiteral("Salvar"));
    // The name is typed into the file dialog and confirmed with Return; the test expects it to be
    // saved as mensagem.txt.
    TLibModalHook::PushText(QStringLiteral("mensagem"), Qt::Key_Return);
    frame.ShowFrameModal();
    // The folder is restored before the ASSERTs, because a failing ASSERT leaves the test and
    // would otherwise keep the changed folder.
    QDir::setCurrent(previous);
    EXPECT_EQ(frame.ReturnDialogButton(), btSave);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Every bare \n becomes \r\n, the existing \r\n is not doubled, and the accented text is
    // stored as UTF-8.
    EXPECT_EQ(saved.readAll(), QStringLiteral("linha 1\r\nlinha 2\r\nação\r\n").toUtf8());
    // The second recorded entry is the file dialog that opened on top of the message.
    ASSERT_EQ(TLibModalHook::Shown().size(), 2);
    EXPECT_EQ(TLibModalHook::Shown()[1].ClassName, QStringLiteral("TLibFileDialog"));
}

TEST_F(DialogTest, CustomIconMessageAndThePlatformDialog)
{
    TLibMensagem::setForm(&form);
    TLibModalHook::PushAction([&](QWidget* ABox) {
        auto* frame = qobject_cast<TFrameDialogMessage*>(ABox);
        // Passing an icon path instead of a type makes the message tmCustom.
        EXPECT_EQ(frame->Type(), tmCustom);
        EXPECT_EQ(frame->PathIcon->Data(), TLibPathData::Button().Sync());
        EXPECT_EQ(frame->PathIcon->FillColor(), 0xFF000000u);
        // The title keeps the blue of its design.
        EXPECT_EQ(frame->recTitle->GradientLeft(), 0xFF0A02DDu);
        EXPECT_EQ(VisibleButtons(frame), (QStringList { QStringLiteral("LayoutYes"), QStringLiteral("LayoutClose") }));
    });
    TLibModalHook::PushButton(QStringLiteral("Fechar"));
    EXPECT_EQ(TLibMensagem::Execute(QStringLiteral("Sincronizar"), QStringLiteral("Agora?"),
                  TLibPathData::Button().Sync(), TDialogButtons { btYes, btClose }),
        btClose);

    // The queued No press wins over the default button mbYes.
    TLibModalHook::PushButton(QStringLiteral("Não"));
    auto message = TLibMensagem::Create(
        QStringLiteral("Continuar?"), Kelmo::mtConfirmation, { Kelmo::mbYes, Kelmo::mbNo }, Kelmo::mbYes);
    // Calling through the interface pointer must give the same result, and LastResult keeps that
    // result.
    std::shared_ptr<ILibMessage> asInterface = message;
    EXPECT_EQ(asInterface->Execute(), Kelmo::mrNo);
    EXPECT_EQ(TLibMensagem::LastResult(), Kelmo::mrNo);
}

// The picture of a message as the user sees it: the box whole in the middle of the
// window, the title and a two-line text not cut, the error icon and the OK button inside
// the box, the red title bar in the picture itself.
TEST_F(DialogTest, ScreenshotOfAMessageShowsItWhole)
{
    form.resize(700, 420);
    const QString title = QStringLiteral("Não foi possível sincronizar");
    const QString text = QStringLiteral("O Tarvo não foi localizado na pasta do Kelmo, onde ele é procurado antes de "
                                        "cada sincronização pedida por este programa.");
    // An element counts as whole only if it is visible relative to the container, has a non-empty
    // size and lies entirely inside the container's rectangle.
    const auto whole = [](QWidget* AWidget, QWidget* AContainer) {
        const QRect area(AWidget->mapTo(AContainer, QPoint(0, 0)), AWidget->size());
        return AWidget->isVisibleTo(AContainer) && !area.isEmpty() && AContainer->rect().contains(area);
    };
    bool inspected = false;
    TLibModalHook::PushAction([&](QWidget* ABox) {
        auto* frame = qobject_cast<TFrameDialogMessage*>(ABox);
        ASSERT_NE(frame, nullptr);
        inspected = true;
        // The picture is grabbed from the top window and saved into the screenshots folder under
        // the build-directory macro.
        const QImage picture = ABox->window()->grab().toImage();
        const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(folder + QStringLiteral("/kelmo_mensagem.png")));

        QWidget* box = frame->recBackground;
        EXPECT_TRUE(whole(box, &form));
        const QPoint boxCentre = box->mapTo(&form, box->rect().center());
        // A tolerance of 2 pixels allows for rounding when the box is centred.
        EXPECT_LE((boxCentre - form.rect().center()).manhattanLength(), 2);
        EXPECT_TRUE(whole(frame->lbTitle, box));
        EXPECT_EQ(frame->lbTitle->text(), title);
        // The title label is at least as wide as its text, so the title is not cut.
        EXPECT_GE(frame->lbTitle->width(), frame->lbTitle->fontMetrics().horizontalAdvance(title));
        // The text wraps to more than one line and every line of it fits the label.
        EXPECT_TRUE(whole(frame->lbText, box));
        EXPECT_EQ(frame->lbText->text(), text);
        EXPECT_TRUE(frame->lbText->wordWrap());
        // A height of more than one and a half lines means at least two lines. For example, with a
        // line height of 16, the label must be taller than 24.
        EXPECT_GT(frame->lbText->height(), frame->lbText->fontMetrics().height() * 3 / 2);
        EXPECT_GE(frame->lbText->height(), frame->lbText->heightForWidth(frame->lbText->width()));
        EXPECT_TRUE(whole(frame->PathIcon, box));
        EXPECT_TRUE(whole(frame->ButtonLayout(btOk), box));
        EXPECT_EQ(VisibleButtons(frame), QStringList { QStringLiteral("LayoutOK") });
        EXPECT_FALSE(frame->LayoutCloseButton->isVisibleTo(box));
        // The title bar is red in the picture (its gradient runs from dark to bright red).
        const QPoint bar = frame->recTitle->mapTo(&form, QPoint(frame->recTitle->width() - 60, 4));
        // The grabbed picture is in device pixels, so the point is scaled. With a ratio of 2, the
        // point (500, 4) becomes (1000, 8).
        const QColor red = picture.pixelColor(bar * picture.devicePixelRatio());
        EXPECT_GT(red.red(), 150);
        EXPECT_LT(red.green(), 60);
        EXPECT_LT(red.blue(), 60);
    });
    TLibModalHook::PushButton(QStringLiteral("OK"));
    EXPECT_EQ(TLibMensagem::Execute(title, text, tmError), btOk);
    EXPECT_TRUE(inspected);
}
