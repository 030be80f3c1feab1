#include "core/library/forms/forms.h"
#include "core/library/visual/modal_hook.h"
#include "core/runtime/exception.h"
#include "support/gui_wait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A form whose key presses go through EnterToTab and Esc, as the programs' forms do.
class TEntryForm : public QWidget, public IKeyPreviewForm
{
public:
    TEntryForm()
    {
        auto* layout = new QVBoxLayout(this);
        First = new QLineEdit(this);
        Second = new QLineEdit(this);
        layout->addWidget(First);
        layout->addWidget(Second);
        connect(First, &QLineEdit::returnPressed, this, [this] { ++ReturnsSeenByTheField; });
        TLibForms::Configurar(this);
    }
    void FormKeyPress(QChar& Key) override
    {
        TLibForms::EnterToTab(Key, this);
        TLibForms::Esc(Key, this);
    }
    QLineEdit* First;
    QLineEdit* Second;
    int ReturnsSeenByTheField = 0;
};

class TNamedDialog : public QDialog
{
};

} // namespace

TEST(TLibFormsTest, EnterMovesToTheNextControlAndEscapeClosesBothConsumed)
{
    TEntryForm form;
    form.show();
    form.activateWindow();
    form.First->setFocus();
    ASSERT_TRUE(WaitFor([&] { return form.focusWidget() == form.First; }));

    TLibModalHook::TypeText(form.First, QStringLiteral("abc"));
    EXPECT_EQ(form.First->text(), QStringLiteral("abc")); // other keys reach the field
    TLibModalHook::PressKey(form.First, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return form.focusWidget() == form.Second; }));
    EXPECT_EQ(form.ReturnsSeenByTheField, 0);

    TLibModalHook::PressKey(form.Second, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST(TLibFormsTest, KeyHelpersLeaveOtherKeysAlone)
{
    QWidget form;
    form.show();
    QChar key = QLatin1Char('a');
    TLibForms::EnterToTab(key, &form);
    TLibForms::Esc(key, &form);
    EXPECT_EQ(key, QLatin1Char('a'));
    EXPECT_TRUE(form.isVisible());
    key = QChar(13);
    TLibForms::EnterToTab(key, nullptr);
    EXPECT_TRUE(key.isNull());
}

TEST(TLibFormsTest, ConfigurarShowsTheFirstPageOfEveryTabWidgetAndCentres)
{
    QWidget form;
    form.resize(300, 200);
    auto* layout = new QVBoxLayout(&form);
    QList<QTabWidget*> pages;
    for (int n = 0; n < 2; ++n) {
        auto* tabs = new QTabWidget(&form);
        tabs->addTab(new QWidget, QStringLiteral("Um"));
        tabs->addTab(new QWidget, QStringLiteral("Dois"));
        tabs->setCurrentIndex(1);
        layout->addWidget(tabs);
        pages << tabs;
    }
    form.setWindowState(Qt::WindowMinimized);
    TLibForms::Configurar(&form);
    for (QTabWidget* tabs : pages)
        EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.pos(), QPoint((screen.width() - 300) / 2, (screen.height() - 200) / 2));
}

TEST(TLibFormsTest, CtrlArrowNudgesTheFormTenPixels)
{
    QWidget form;
    form.move(100, 100);
    const struct
    {
        int key;
        Qt::KeyboardModifiers shift;
        QPoint moved;
        bool handled;
    } cases[] = {
        { Qt::Key_Left, Qt::ControlModifier, { 90, 100 }, true },
        { Qt::Key_Right, Qt::ControlModifier, { 110, 100 }, true },
        { Qt::Key_Up, Qt::ControlModifier, { 100, 90 }, true },
        { Qt::Key_Down, Qt::ControlModifier | Qt::KeypadModifier, { 100, 110 }, true },
        { Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, { 100, 100 }, false },
        { Qt::Key_Right, Qt::NoModifier, { 100, 100 }, false },
        { Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier, { 100, 100 }, false },
        { Qt::Key_A, Qt::ControlModifier, { 100, 100 }, false },
    };
    for (const auto& c : cases) {
        form.move(100, 100);
        int key = c.key;
        TLibForms::Movimentar(key, c.shift, &form);
        EXPECT_EQ(form.pos(), c.moved);
        EXPECT_EQ(key == 0, c.handled);
    }
}

TEST(TLibFormsTest, ProportionalResizeScalesOnlyForAnotherScreenWidth)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QWidget same;
    same.setWindowFlag(Qt::FramelessWindowHint);
    same.resize(400, 300);
    auto* child = new QPushButton(&same);
    child->setGeometry(10, 20, 100, 30);
    TLibForms::RedimensionarProporcionalmente(&same, screen.width(), screen.height());
    EXPECT_FALSE(same.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(same.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(child->geometry(), QRect(10, 20, 100, 30));

    QWidget half;
    half.resize(400, 300);
    auto* button = new QPushButton(&half);
    button->setGeometry(10, 20, 100, 30);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    TLibForms::RedimensionarProporcionalmente(&half, screen.width() / 2, screen.height() / 2);
    const int m = screen.width();
    const int d = screen.width() / 2;
    EXPECT_EQ(button->geometry(), QRect(10 * m / d, 20 * m / d, 100 * m / d, 30 * m / d));
    EXPECT_EQ(button->font().pixelSize(), 12 * m / d);
    EXPECT_TRUE(half.windowState() & Qt::WindowMaximized);

    EXPECT_THROW(TLibForms::RedimensionarProporcionalmente(&half, 0, 600), Exception);
}

TEST(TLibFormsTest, ScreenSizedToolWindow)
{
    QWidget form;
    TLibForms::Redimensionar(&form);
    EXPECT_EQ(form.size(), QGuiApplication::primaryScreen()->size());
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
}

TEST(TLibFormsTest, InstanciadoFindsAnOpenFormOfTheClass)
{
    QDialog* found = reinterpret_cast<QDialog*>(0x1);
    EXPECT_FALSE(TLibForms::Instanciado(found));
    EXPECT_EQ(found, reinterpret_cast<QDialog*>(0x1)); // unchanged
    QDialog dialog;
    ASSERT_TRUE(TLibForms::Instanciado(found));
    EXPECT_EQ(found, &dialog);
    QWidget* widget = nullptr;
    EXPECT_TRUE(TLibForms::Instanciado(QWidget::staticMetaObject, widget)); // a descendant counts
}

TEST(TLibFormsTest, FecharClosesLaterAndHintsAreBoldOnGreen)
{
    QWidget form;
    form.show();
    TLibForms::Fechar(&form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(WaitFor([&] { return !form.isVisible(); }));

    QString hint = QStringLiteral("dica");
    bool canShow = true;
    THintInfo info;
    TLibForms::ConfigurarHint(hint, canShow, info);
    EXPECT_EQ(info.HintColor, QColor(192, 220, 192));
    EXPECT_TRUE(QToolTip::font().bold());
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(192, 220, 192));
    EXPECT_EQ(hint, QStringLiteral("dica"));
    EXPECT_TRUE(canShow);
    TLibForms::Arrastar(&form); // no window manager here: nothing happens, nothing fails
}
