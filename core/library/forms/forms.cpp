/*
 * Helpers for forms: a key preview that shows a form its controls' key presses first, centering,
 * start-up setup, Enter-as-Tab and Escape-to-close handling, queued closing, finding an open form
 * by class, and resizing to the screen or scaling from a design size. EnableKeyPreview installs an
 * application-wide filter that calls the form's FormKeyDown and then FormKeyPress. EnterToTab and
 * Esc clear the char they act on, and a char that FormKeyPress leaves null makes the filter eat
 * the key.
 */
#include "core/library/forms/forms.h"

#include "core/library/components/components.h"
#include "core/runtime/exception.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QToolTip>

namespace {

// Sends a form the key presses of its controls first. It watches the application's
// events and takes a key press once, at its first receiver: the focused control of
// the form (or the form itself when nothing in it has focus).
class TKeyPreviewFilter : public QObject
{
public:
    // The filter is a child of the form, so it is deleted with it, and Qt drops a deleted object
    // from the application's filters.
    explicit TKeyPreviewFilter(QWidget* form)
        : QObject(form)
        , FForm(form)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key press that is not accepted travels up through every ancestor, so the
        // first-receiver test below lets the form see each press only once.
        if (event->type() != QEvent::KeyPress || !FForm || !watched->isWidgetType())
            return false;
        auto* receiver = static_cast<QWidget*>(watched);
        QWidget* focus = FForm->focusWidget();
        // Example: with a line edit focused, the press is handled when it reaches the line edit,
        // not again at its parent panel or the form.
        const bool first = focus && FForm->isAncestorOf(focus) ? receiver == focus : receiver == FForm.data();
        if (!first)
            return false;
        // Forms that do not implement IKeyPreviewForm get their keys unchanged.
        auto* form = dynamic_cast<IKeyPreviewForm*>(FForm.data());
        if (!form)
            return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyEvent->key();
        form->FormKeyDown(key, keyEvent->modifiers());
        // A key that FormKeyDown leaves at 0 eats the event, and FormKeyPress is then not called.
        if (key == 0)
            return true;
        // Keys without a single character, such as arrows, end here and pass on.
        QChar ch = TLibForms::KeyChar(keyEvent);
        if (ch.isNull())
            return false;
        form->FormKeyPress(ch);
        return ch.isNull();
    }

private:
    QPointer<QWidget> FForm;
};

QScreen* ScreenOf(QWidget* form)
{
    QScreen* screen = form ? form->screen() : nullptr;
    // Null only when no screen exists at all.
    return screen ? screen : QGuiApplication::primaryScreen();
}

QWidget* NextInFocusChain(QWidget* form)
{
    QWidget* start = form->focusWidget();
    if (!start || !form->isAncestorOf(start))
        start = form;
    // Goes once around the focus chain and stops on a return to the start or on a null link; it
    // skips the form, widgets outside it, and widgets that are hidden, disabled or not
    // tab-focusable.
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w != form && form->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

} // namespace

QFont TLibForms::DesignFont(const QString& AFamily, int APixels, bool ABold, QFont::StyleHint AHint)
{
    QFont font(AFamily);
    // The style hint chooses a fallback of that kind when the family is not installed.
    font.setStyleHint(AHint);
    font.setPixelSize(APixels);
    font.setBold(ABold);
    return font;
}

QChar TLibForms::KeyChar(const QKeyEvent* AEvent)
{
    // Return and Enter both give 13. Other keys give their text only when it is exactly one QChar,
    // so empty text or a surrogate pair gives a null QChar.
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Tab:
        return QChar(9);
    case Qt::Key_Backspace:
        return QChar(8);
    }
    const QString text = AEvent->text();
    return text.size() == 1 ? text.at(0) : QChar();
}

void TLibForms::EnableKeyPreview(QWidget* Form)
{
    // The object name marks the filter, so a second call finds it among the direct children and
    // installs no second one.
    if (Form && !Form->findChild<QObject*>(QStringLiteral("_tarvo_key_preview"), Qt::FindDirectChildrenOnly)) {
        auto* filter = new TKeyPreviewFilter(Form);
        filter->setObjectName(QStringLiteral("_tarvo_key_preview"));
    }
}

void TLibForms::CenterOnScreen(QWidget* Form)
{
    if (QScreen* screen = ScreenOf(Form)) {
        const QRect area = screen->geometry();
        // Uses the whole screen rectangle; an 800x600 form on a 1920x1080 screen at the origin
        // moves to (560, 240).
        Form->move(area.x() + (area.width() - Form->width()) / 2, area.y() + (area.height() - Form->height()) / 2);
    }
}

void TLibForms::Configurar(QWidget* Form)
{
    if (!Form)
        return;
    EnableKeyPreview(Form);
    CenterOnScreen(Form);
    // Only the minimized, maximized and full-screen bits are cleared; the other state bits are
    // kept.
    Form->setWindowState(Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    // findChildren is recursive, so nested tab widgets are reset too; a tab widget with no pages
    // is skipped because index 0 does not exist there.
    for (QTabWidget* pages : Form->findChildren<QTabWidget*>())
        if (pages->count() > 0)
            pages->setCurrentIndex(0);
}

void TLibForms::EnterToTab(QChar& Key, QWidget* HandleDoForm)
{
    if (Key != QChar(13))
        return;
    // With the char cleared, the key-preview filter eats the Enter, so the focused control never
    // receives it.
    Key = QChar(0);
    if (!HandleDoForm)
        return;
    QPointer<QWidget> form(HandleDoForm);
    // The call is queued so focus moves after the current key event is done; the QPointer skips
    // the move if the form is destroyed first.
    QMetaObject::invokeMethod(
        HandleDoForm,
        [form] {
            if (!form)
                return;
            if (QWidget* next = NextInFocusChain(form))
                next->setFocus(Qt::TabFocusReason);
        },
        Qt::QueuedConnection);
}

void TLibForms::Esc(QChar& Key, QWidget* Form)
{
    if (Key != QChar(27))
        return;
    Key = QChar(0);
    if (Form)
        Form->close();
}

void TLibForms::Arrastar(QWidget* AForm)
{
    TLibComp::New(AForm)->Arrastar();
}

void TLibForms::Fechar(QWidget* HandleForm)
{
    if (HandleForm)
        QMetaObject::invokeMethod(HandleForm, &QWidget::close, Qt::QueuedConnection);
}

bool TLibForms::Instanciado(const QMetaObject& AClass, QWidget*& Form)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Walking the superclasses lets forms of subclasses of AClass match as well. The first
        // match in topLevelWidgets order wins, and Form is left untouched when nothing matches.
        for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass()) {
            if (meta == &AClass) {
                Form = widget;
                return true;
            }
        }
    }
    return false;
}

void TLibForms::Movimentar(int& Key, Qt::KeyboardModifiers Shift, QWidget* Formulario)
{
    LibNudgeWidget(Formulario, Key, Shift);
}

void TLibForms::Redimensionar(QWidget* Form)
{
    if (!Form)
        return;
    const bool visible = Form->isVisible();
    // Changing a window flag hides a visible widget, which is why it is shown again below.
    Form->setWindowFlag(Qt::Tool, true);
    if (QScreen* screen = ScreenOf(Form))
        Form->resize(screen->size());
    // After the resize to the full screen size, centering places the form at the screen's origin.
    CenterOnScreen(Form);
    if (visible)
        Form->show();
}

void TLibForms::RedimensionarProporcionalmente(QWidget* Form, int ComprimentoProporcao, int AlturaProporcao)
{
    if (!Form)
        return;
    // A zero would divide by zero below.
    if (ComprimentoProporcao <= 0 || AlturaProporcao <= 0)
        throw Exception(QStringLiteral("RedimensionarProporcionalmente: as proporções devem ser maiores que zero"));
    // Pixel density is followed by the toolkit on its own; a single fixed border:
    if (Form->windowFlags() & Qt::FramelessWindowHint) {
        const bool visible = Form->isVisible();
        Form->setWindowFlag(Qt::FramelessWindowHint, false);
        if (visible)
            Form->show();
    }
    CenterOnScreen(Form);
    QScreen* screen = ScreenOf(Form);
    const QSize screenSize = screen ? screen->size() : Form->size();
    // Scaling happens only when the design width differs from the screen width; the heights alone
    // are never compared, and the form is maximized in either case.
    if (ComprimentoProporcao != screenSize.width()) {
        // Example: an 800x600 form designed for 1024x768 on a 1920x1080 screen becomes 843 high
        // (1080*600/768, truncated), then 1500 wide (1920*800/1024). qint64 keeps the products
        // from overflowing.
        const int height = static_cast<int>(qint64(screenSize.height()) * Form->height() / AlturaProporcao);
        Form->resize(Form->width(), height);
        const int width = static_cast<int>(qint64(screenSize.width()) * Form->width() / ComprimentoProporcao);
        Form->resize(width, Form->height());
        // Every control and its font, by screen width : design width.
        const int m = screenSize.width();
        const int d = ComprimentoProporcao;
        auto scaleFont = [m, d](QWidget* widget) {
            QFont font = widget->font();
            if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, int(qint64(font.pixelSize()) * m / d)));
            else if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * m / d);
            widget->setFont(font);
        };
        scaleFont(Form);
        for (QWidget* child : Form->findChildren<QWidget*>()) {
            const QRect g = child->geometry();
            // Each geometry is relative to its parent, so every level scales by the same ratio; at
            // 1920:1024, a child at x 100 moves to 187.
            child->setGeometry(int(qint64(g.x()) * m / d), int(qint64(g.y()) * m / d), int(qint64(g.width()) * m / d),
                int(qint64(g.height()) * m / d));
            // A font set on the control itself; the others follow their parent's.
            if (child->testAttribute(Qt::WA_SetFont))
                scaleFont(child);
        }
    }
    Form->setWindowState(Qt::WindowMaximized);
}

void TLibForms::ConfigurarHint(QString& HintStr, bool& CanShow, THintInfo& HintInfo)
{
    // HintStr and CanShow are left unchanged.
    Q_UNUSED(HintStr);
    Q_UNUSED(CanShow);
    QFont font = QToolTip::font();
    font.setBold(true);
    // QToolTip's font and palette apply to the whole application, so every tooltip becomes bold
    // with this background, not only this hint.
    QToolTip::setFont(font);
    const QColor color(192, 220, 192);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, color);
    QToolTip::setPalette(palette);
    HintInfo.HintColor = color;
}
