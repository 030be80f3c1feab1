/*
 * Tests the text boxes of TLibTextBoxes: a note that can be read-only or editable, a memo with its
 * own buttons, a text entry with length, case, password and edit mask, integer and decimal
 * entries, and a list choice. Each test scripts the boxes through the modal hook: queued actions
 * look at the box's widgets or move the focus, then queued text, keys and buttons answer it, in
 * the order the box consumes them. The fixture fails any test that leaves answers unused, so each
 * script must match the boxes shown exactly. Further tests cover the mask conversion, dragging a
 * box by its title and the processing overlay stepping aside during a box.
 */
#include "core/library/visual/form_processando.h"
#include "core/library/visual/modal_hook.h"
#include "core/library/visual/processando.h"
#include "core/library/visual/textboxes.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class TextBoxesTest : public ::testing::Test
{
protected:
    void SetUp() override { TLibModalHook::Clear(); }
    void TearDown() override
    {
        EXPECT_EQ(TLibModalHook::Pending(), 0) << "scripted answers left over";
        TLibModalHook::Clear();
    }
};

// Builds ACount lines joined by CRLF with no break after the last, so Lines(2) is "erro 1\r\nerro
// 2".
QString Lines(int ACount)
{
    QStringList lines;
    for (int i = 1; i <= ACount; ++i)
        lines << QStringLiteral("erro %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Captions of visible buttons only, with the accelerator ampersand removed, so "&OK" compares as
// "OK".
QStringList VisibleButtons(QWidget* ABox)
{
    QStringList captions;
    for (QPushButton* button : ABox->findChildren<QPushButton*>())
        if (button->isVisible())
            captions << button->text().remove(QLatin1Char('&'));
    return captions;
}

QString FocusName(QWidget* ABox)
{
    return ABox->focusWidget() ? ABox->focusWidget()->objectName() : QString();
}

// sendEvent delivers at once, so the widget reacts before the next line of the caller runs; the
// global point is mapped from the same local one.
void Mouse(QWidget* ATarget, QEvent::Type AType, QPoint AAt, Qt::MouseButton AButton, Qt::MouseButtons AButtons)
{
    QMouseEvent event(AType, QPointF(AAt), QPointF(ATarget->mapToGlobal(AAt)), AButton, AButtons, Qt::NoModifier);
    QApplication::sendEvent(ATarget, &event);
}

} // namespace

TEST_F(TextBoxesTest, ReadOnlyNoteHasOneCentredOkAndKeepsTheFocusForLongTexts)
{
    // Each case gives the line count, the focus expected and what follows the last line. The
    // boundary lies between 20 and 21 lines: a single trailing break, CRLF or LF, adds no line,
    // while a double break counts as one more, so 19 lines plus a double break keep the focus on
    // OK and 20 plus one move it to the memo.
    struct
    {
        int lines;
        const char* focused;
        const char* end = ""; // after the last line
    } cases[] = { { 5, "BtnCancelar" }, { 20, "BtnCancelar" }, { 20, "BtnCancelar", "\r\n" },
        { 20, "BtnCancelar", "\n" }, { 19, "BtnCancelar", "\r\n\r\n" }, { 20, "MemoObservacao", "\r\n\r\n" },
        { 21, "MemoObservacao" }, { 30, "MemoObservacao" } };
    for (const auto& c : cases) {
        QStringList buttons;
        QString focused;
        int leftGap = 0;
        int rightGap = 0;
        TLibModalHook::PushAction([&](QWidget* box) {
            buttons = VisibleButtons(box);
            focused = FocusName(box);
            auto* ok = box->findChild<QPushButton*>(QStringLiteral("BtnCancelar"));
            // Gaps from the OK button to each side of its parent; the check below allows 1 pixel
            // for an odd leftover when centring.
            leftGap = ok->x();
            rightGap = ok->parentWidget()->width() - ok->x() - ok->width();
        });
        const bool memo = QLatin1String(c.focused) == QLatin1String("MemoObservacao");
        // When the memo has the focus, Escape closes the box instead of Return; the read-only note
        // returns the text unchanged either way.
        TLibModalHook::PushKey(memo ? Qt::Key_Escape : Qt::Key_Return);
        const QString text = Lines(c.lines) + QLatin1String(c.end);
        EXPECT_EQ(TLibTextBoxes::Observacao(text, QStringLiteral("Erros"), true), text);
        EXPECT_EQ(buttons, QStringList { "OK" });
        EXPECT_EQ(focused, QString::fromLatin1(c.focused))
            << c.lines << " lines, then " << QByteArray(c.end).toHex().constData();
        EXPECT_LE(std::abs(leftGap - rightGap), 1);
    }
    const TModalRecord record = TLibModalHook::Shown().last();
    EXPECT_EQ(record.ClassName, QStringLiteral("TFrmObservacaoVCL"));
    EXPECT_EQ(record.Caption, QStringLiteral("Erros"));
}

TEST_F(TextBoxesTest, EditableNoteReturnsTheTextOnlyWhenConfirmed)
{
    const QString original = QStringLiteral("primeira\r\nsegunda");
    // Puts the caret at the end and the focus in the memo, so typed text is appended.
    auto edit = [](QWidget* box) {
        auto* memo = box->findChild<QPlainTextEdit*>();
        memo->moveCursor(QTextCursor::End);
        memo->setFocus();
    };
    // Enter in the memo makes a new line.
    TLibModalHook::PushAction(edit);
    // Return in the memo inserts a line break, which the result holds as CRLF:
    // "primeira\r\nsegunda" becomes "primeira\r\nsegunda!\r\nterceira".
    TLibModalHook::PushText(QStringLiteral("!"), Qt::Key_Return);
    // Key 0 types the text with no key after it.
    TLibModalHook::PushText(QStringLiteral("terceira"), 0);
    TLibModalHook::PushButton(QStringLiteral("Confirmar"));
    EXPECT_EQ(TLibTextBoxes::Observacao(original, QStringLiteral("Obs")), original + "!\r\nterceira");

    // Each way out other than Confirmar discards the edit and returns the original text.
    for (const QString& way : { QStringLiteral("Cancelar"), QStringLiteral("Esc"), QStringLiteral("imgClose") }) {
        TLibModalHook::PushAction(edit);
        TLibModalHook::PushText(QStringLiteral("mudou"), 0);
        if (way == QLatin1String("Esc"))
            TLibModalHook::PushKey(Qt::Key_Escape);
        else if (way == QLatin1String("Cancelar"))
            TLibModalHook::PushButton(way);
        else
            TLibModalHook::PushAction([](QWidget* box) {
                // The close panel is clicked with a press and release pair.
                auto* close = box->findChild<TLibClickPanel*>(QStringLiteral("imgClose"));
                Mouse(close, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
                Mouse(close, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
            });
        EXPECT_EQ(TLibTextBoxes::Observacao(original, QStringLiteral("Obs")), original) << qPrintable(way);
    }
}

TEST_F(TextBoxesTest, MemoBoxAnswersWithItsButtons)
{
    QStringList buttons;
    QString focused;
    TLibModalHook::PushAction([&](QWidget* box) {
        buttons = VisibleButtons(box);
        focused = FocusName(box);
    });
    TLibModalHook::PushKey(Qt::Key_Return);
    // The button list splits on the bar except inside quotes, so the second caption keeps its own
    // bar; Return presses the focused BtnCancelar and the call gives false.
    EXPECT_FALSE(TLibTextBoxes::ExibirMemo(QStringLiteral("texto"), QStringLiteral("Aviso"), 0, 0, ssBoth, true,
        QStringLiteral("Aceito|\"Não | aceito\"")));
    EXPECT_EQ(buttons, (QStringList { "Aceito", "Não | aceito" }));
    EXPECT_EQ(focused, QStringLiteral("BtnCancelar"));

    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_TRUE(TLibTextBoxes::ExibirMemo(QStringLiteral("texto"), QStringLiteral("Aviso")));
    TLibModalHook::PushKey(Qt::Key_Escape);
    EXPECT_FALSE(TLibTextBoxes::ExibirMemo(QStringLiteral("texto"), QStringLiteral("Aviso")));
}

TEST_F(TextBoxesTest, TextBoxReturnsTheEntryOnEnterAndTheDefaultOtherwise)
{
    // The default starts selected: typing replaces it.
    TLibModalHook::PushText(QStringLiteral("abc"), Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::CaixaTexto(QStringLiteral("Nome:"), QStringLiteral("Cliente"), QStringLiteral("x")),
        QStringLiteral("abc"));
    // Return alone keeps the default; Escape below drops what was typed and also gives the
    // default.
    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::CaixaTexto(QStringLiteral("Nome:"), QStringLiteral("Cliente"), QStringLiteral("x")),
        QStringLiteral("x"));
    TLibModalHook::PushText(QStringLiteral("abc"), Qt::Key_Escape);
    EXPECT_EQ(TLibTextBoxes::CaixaTexto(QStringLiteral("Nome:"), QStringLiteral("Cliente"), QStringLiteral("x")),
        QStringLiteral("x"));

    // Length, letter case and password character.
    QString echo;
    // Six characters typed with a limit of 4 and upper case give "ÇÃOA"; the action, queued after
    // the text, finds the shown text differs from the real one because of the password character.
    TLibModalHook::PushText(QStringLiteral("çãoabc"), 0);
    TLibModalHook::PushAction([&](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>();
        echo = edit->displayText() == edit->text() ? QStringLiteral("visível") : QStringLiteral("oculto");
    });
    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::CaixaTexto(QStringLiteral("Senha:"), QStringLiteral("T"), QString(), QString(), 0, 0,
                  taRightJustify, 4, ecUpperCase, QLatin1Char('*')),
        QStringLiteral("ÇÃOA"));
    EXPECT_EQ(echo, QStringLiteral("oculto"));

    // An edit mask; without its literals when the mask says so.
    TLibModalHook::PushText(QStringLiteral("12345678901"), Qt::Key_Return);
    // A mask ending ;1; returns the literals, "12345678901" becoming "123.456.789-01"; with ;0;
    // only the digits typed come back.
    EXPECT_EQ(TLibTextBoxes::CaixaTexto(
                  QStringLiteral("CPF:"), QStringLiteral("T"), QString(), QStringLiteral("999.999.999-99;1;_")),
        QStringLiteral("123.456.789-01"));
    TLibModalHook::PushText(QStringLiteral("12345678901"), Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::CaixaTexto(
                  QStringLiteral("CPF:"), QStringLiteral("T"), QString(), QStringLiteral("999.999.999-99;0;_")),
        QStringLiteral("12345678901"));
}

// The table shows the mapping: 9 and 0 swap, L becomes A, c becomes x, <> becomes !, a leading !
// is dropped, letters that are Qt mask characters such as H and b are escaped, and the blank
// character, _ when none is given, follows a semicolon. A second field of 0 clears the literals
// flag; when absent the flag is set.
TEST(TextBoxesMask, EditMasksInQtsForm)
{
    const struct
    {
        const char* mask;
        const char* qt;
        bool literals;
    } cases[] = {
        { "999.999.999-99;0;_", "000.000.000-00;_", false },
        { "!00/00/0000;1;_", "99/99/9999;_", true },
        { ">LL-0000", ">AA-9999;_", true },
        { ">LL-0000;1; ", ">AA-9999; ", true },
        { "<>ccc;1;*", "!xxx;*", true },
        { "\\D\\a 9", "\\D\\a 0;_", true },
        { "(Hb)", "(\\H\\b);_", true },
        { "", "", true },
    };
    for (const auto& c : cases) {
        bool literals = false;
        EXPECT_EQ(
            TFrmSolicitarInteiroVCL::InputMaskOf(QString::fromLatin1(c.mask), &literals), QString::fromLatin1(c.qt))
            << c.mask;
        EXPECT_EQ(literals, c.literals) << c.mask;
    }
}

TEST_F(TextBoxesTest, IntegerBoxTakesDigitsOnly)
{
    QSize size;
    int labelWidth = 0;
    TLibModalHook::PushAction([&](QWidget* box) {
        size = box->size();
        // Records the description label's preferred width, then clears the edit so only the typed
        // text counts.
        labelWidth = box->findChild<QLabel*>(QStringLiteral("LbDescricao"))->sizeHint().width();
        box->findChild<QLineEdit*>()->clear();
    });
    // Letters and the minus sign are refused while typing, leaving 12.
    TLibModalHook::PushText(QStringLiteral("1a2-b"), Qt::Key_Return);
    EXPECT_EQ(
        TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Quantidade de caixas:"), QStringLiteral("Estoque")), 12);
    // The box width follows the label: its preferred width plus a fixed amount.
    EXPECT_EQ(size.width(), labelWidth + 23);

    TLibModalHook::PushText(QStringLiteral("12"), Qt::Key_Escape);
    EXPECT_EQ(TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Qtd:"), QStringLiteral("T"), 7), 0);
    // Enter with no number: 0, as a number that does not fit.
    TLibModalHook::PushAction([](QWidget* box) { box->findChild<QLineEdit*>()->clear(); });
    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Qtd:"), QStringLiteral("T"), 7), 0);
    // Twenty digits do not fit, so the result is 0.
    TLibModalHook::PushText(QStringLiteral("99999999999999999999"), Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Qtd:"), QStringLiteral("T"), 7), 0);
    // Return on the untouched edit gives the default 7; typing 5 gives 5 rather than 75, so the
    // default is replaced.
    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Qtd:"), QStringLiteral("T"), 7), 7);
    TLibModalHook::PushText(QStringLiteral("5"), Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Qtd:"), QStringLiteral("T"), 7), 5);
}

TEST_F(TextBoxesTest, DecimalBoxRoundsToItsFormatAndRefusesBadNumbers)
{
    QString shown;
    TLibModalHook::PushAction([&](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>();
        shown = edit->text();
        edit->clear();
    });
    // The default 2.5 is shown as "2,50", with a comma and two places, and "1,239" rounds to 1.24.
    TLibModalHook::PushText(QStringLiteral("1,239"), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(TLibTextBoxes::SolicitarNumeroReal(QStringLiteral("Preço:"), QStringLiteral("T"), 2.5), 1.24);
    EXPECT_EQ(shown, QStringLiteral("2,50"));

    QString selected;
    TLibModalHook::PushAction([](QWidget* box) { box->findChild<QLineEdit*>()->clear(); });
    // The x is refused, leaving "1,2,3", which Return rejects with an error box; after that box
    // the entry stays open with its text selected, and Escape gives 0.
    TLibModalHook::PushText(QStringLiteral("1,2x,3"), Qt::Key_Return);
    TLibModalHook::PushKey(Qt::Key_Return); // the error box
    TLibModalHook::PushAction([&](QWidget* box) { selected = box->findChild<QLineEdit*>()->selectedText(); });
    TLibModalHook::PushKey(Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(TLibTextBoxes::SolicitarNumeroReal(QStringLiteral("Preço:"), QStringLiteral("T")), 0);
    EXPECT_EQ(selected, QStringLiteral("1,2,3"));
    // Shown still holds the box of the first call, so the three records are the first box, this
    // box and the error box.
    const QList<TModalRecord> shownBoxes = TLibModalHook::Shown();
    ASSERT_EQ(shownBoxes.size(), 3);
    EXPECT_EQ(shownBoxes[2].ClassName, QStringLiteral("TFrmMensagemVCL"));
    EXPECT_EQ(shownBoxes[2].Caption, QStringLiteral("Valor inválido."));
    EXPECT_EQ(shownBoxes[2].Text, QStringLiteral("Por favor digite um valor válido."));

    // A format with thousands: 1234,5 rounds and reads back.
    TLibModalHook::PushAction([](QWidget* box) { box->findChild<QLineEdit*>()->clear(); });
    TLibModalHook::PushText(QStringLiteral("1234,567"), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(TLibTextBoxes::SolicitarNumeroReal(
                         QStringLiteral("Preço:"), QStringLiteral("T"), 0, QStringLiteral("#,##0.00")),
        1234.57);
}

TEST_F(TextBoxesTest, ChoiceBoxReturnsTheChosenLine)
{
    // The trailing CRLF adds no empty item: the list holds three.
    const QString options = QStringLiteral("Um\r\nDois\r\nTrês\r\n");
    int count = 0;
    TLibModalHook::PushAction([&](QWidget* box) { count = box->findChild<QComboBox*>()->count(); });
    TLibModalHook::PushButton(QStringLiteral("Confirmar"));
    // The index passed in starts selected and Confirmar returns the current index.
    EXPECT_EQ(TLibTextBoxes::SolicitarMultiplaEscolha(options, QStringLiteral("Forma:"), QStringLiteral("T"), 1), 1);
    EXPECT_EQ(count, 3);

    TLibModalHook::PushAction([](QWidget* box) { box->findChild<QComboBox*>()->setCurrentIndex(2); });
    TLibModalHook::PushButton(QStringLiteral("Confirmar"));
    EXPECT_EQ(TLibTextBoxes::SolicitarMultiplaEscolha(options, QStringLiteral("Forma:"), QStringLiteral("T")), 2);

    TLibModalHook::PushKey(Qt::Key_Escape);
    EXPECT_EQ(TLibTextBoxes::SolicitarMultiplaEscolha(options, QStringLiteral("Forma:"), QStringLiteral("T")), -1);
    TLibModalHook::PushButton(QStringLiteral("Cancelar"));
    EXPECT_EQ(TLibTextBoxes::SolicitarMultiplaEscolha(options, QStringLiteral("Forma:"), QStringLiteral("T")), -1);
    // Enter on the list moves to the buttons; Enter on a button presses it.
    TLibModalHook::PushKey(Qt::Key_Return);
    // With no index given the list starts at 0, so the second Return, on the focused button,
    // returns 0.
    TLibModalHook::PushKey(Qt::Key_Return);
    EXPECT_EQ(TLibTextBoxes::SolicitarMultiplaEscolha(options, QStringLiteral("Forma:"), QStringLiteral("T")), 0);
}

TEST_F(TextBoxesTest, TitleMovesTheBoxOnlyWhileTheLeftButtonIsDown)
{
    QPoint before;
    QPoint hovered;
    QPoint dragged;
    TLibModalHook::PushAction([&](QWidget* box) {
        auto* title = box->findChild<QLabel*>(QStringLiteral("PnTitulo"));
        before = box->pos();
        // A move with no button held leaves the box where it was.
        Mouse(title, QEvent::MouseMove, QPoint(40, 5), Qt::NoButton, Qt::NoButton);
        hovered = box->pos();
        Mouse(title, QEvent::MouseButtonPress, QPoint(10, 5), Qt::LeftButton, Qt::LeftButton);
        // Pressing at (10, 5) and moving to (40, 25) with the left button held moves the box by
        // (30, 20).
        Mouse(title, QEvent::MouseMove, QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
        Mouse(title, QEvent::MouseButtonRelease, QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
        dragged = box->pos();
    });
    TLibModalHook::PushKey(Qt::Key_Escape);
    TLibTextBoxes::Observacao(QStringLiteral("x"), QStringLiteral("Obs"), true);
    EXPECT_EQ(hovered, before);
    EXPECT_EQ(dragged, before + QPoint(30, 20));
}

TEST_F(TextBoxesTest, ProcessingOverlayStepsAsideWhileABoxIsShown)
{
    TLibProcessando::Processando(true, QStringLiteral("Trabalhando"));
    ASSERT_TRUE(TLibProcessando::Showing());
    bool overlayDuringBox = true;
    // The overlay is hidden while the box is up and comes back afterwards with its text; the final
    // removal is needed since this fixture does not take the overlay down.
    TLibModalHook::PushAction([&](QWidget*) { overlayDuringBox = TLibProcessando::Showing(); });
    TLibModalHook::PushKey(Qt::Key_Escape);
    TLibTextBoxes::SolicitarNumeroInteiro(QStringLiteral("Qtd:"), QStringLiteral("T"));
    EXPECT_FALSE(overlayDuringBox);
    EXPECT_TRUE(TLibProcessando::Showing());
    EXPECT_EQ(TLibProcessando::Overlay()->LbTexto->text(), QStringLiteral("Trabalhando"));
    TLibProcessando::Processando(false);
}
