/*
 * Builds and removes the busy overlay as child widgets of the target window. A dimming rectangle
 * swallows the mouse, and a see-through layout above it holds the spinning arc and the message
 * label, both fading in. All overlay state sits in TLibLoading's static QPointers, and Show hides
 * any earlier overlay first. An application-wide filter, TLoadingGuard, re-places the overlay on
 * resize and eats keys aimed at covered widgets until Hide removes it. ShowThreading runs a
 * procedure on a TThread. When that thread finishes, ThreadTerminated hides the overlay, runs the
 * callback, reports the exception and schedules deletion of the thread and the instance.
 */
#include "manager/library/loading.h"

#include "core/library/thread/thread.h"
#include "core/library/visual/application.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QThread>
#include <memory>

namespace {

// Pixel sizes and millisecond durations used by Place, the fade and the spin; Place has a worked
// example.
constexpr int kArcSize = 25;
constexpr int kArcBottomMargin = 55;
constexpr int kLabelTopMargin = 60;
constexpr int kLabelHeight = 70;
constexpr int kFadeMs = 200;
constexpr int kTurnMs = 800;

// The dimming rectangle: takes every mouse event, so nothing under it is clicked.
class TLoadingRectangle : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal Opacity READ Opacity WRITE setOpacity)
public:
    explicit TLoadingRectangle(QWidget* AParent)
        : QWidget(AParent)
    {
        // Keeps mouse events from passing up to the form beneath.
        setAttribute(Qt::WA_NoMousePropagation);
        setObjectName(QStringLiteral("recLoadingBackground"));
    }
    qreal Opacity() const { return FOpacity; }
    // Driven by the fade animation through the Opacity property; each step repaints.
    void setOpacity(qreal AValue)
    {
        FOpacity = AValue;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(FOpacity);
        // The colour is read at every paint, so Recolour's update() is enough to recolour a
        // visible rectangle.
        painter.fillRect(rect(), QColor::fromRgba(TLibLoading::BackgroundColor()));
    }
    // Accepting the event stops it from reaching anything underneath.
    void mousePressEvent(QMouseEvent* AEvent) override { AEvent->accept(); }
    void mouseReleaseEvent(QMouseEvent* AEvent) override { AEvent->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override { AEvent->accept(); }
    void wheelEvent(QWheelEvent* AEvent) override { AEvent->accept(); }

private:
    qreal FOpacity = 0;
};

// While the overlay is up: keeps the overlay over the whole window as it is resized, and
// keeps the keyboard from the window's controls under it (a focused button would
// otherwise still answer Space). Windows of their own (a form the task asks for, a
// message box) are not under it.
class TLoadingGuard : public QObject
{
public:
    // QPointers become null if the form or the rectangle is destroyed, and Covered then lets
    // everything through.
    QPointer<QWidget> Form;
    QPointer<QWidget> Cover;

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::Resize:
            // Only the overlay's own form triggers this. Place is queued so it runs from the event
            // loop after this event has been delivered, not inside the filter.
            if (AWatched == Form)
                QMetaObject::invokeMethod(
                    this, [] { TLibLoading::Place(); }, Qt::QueuedConnection);
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            // Returning true swallows the key event, but only for widgets under the rectangle.
            return Covered(qobject_cast<QWidget*>(AWatched));
        default:
            break;
        }
        return false;
    }

private:
    // The widget lies in the window, under the overlay's rectangle.
    bool Covered(QWidget* AWidget) const
    {
        if (!AWidget || !Form || !Cover || !Form->isAncestorOf(AWidget))
            return false;
        QWidget* top = AWidget;
        // Climbs to the form's direct child that contains the widget. isAncestorOf is false for
        // widgets in a separate window, so those never reach this point.
        while (top->parentWidget() && top->parentWidget() != Form)
            top = top->parentWidget();
        const QObjectList& stack = Form->children();
        // Children are kept in stacking order, last on top. The layout is raised after the
        // rectangle is created, so the label inside it is not covered and keeps its keys.
        return stack.indexOf(top) < stack.indexOf(Cover);
    }
};

std::unique_ptr<TLoadingGuard>& Guard()
{
    // Created on the first Show and kept for the program's life; one filter serves every overlay.
    static std::unique_ptr<TLoadingGuard> guard;
    return guard;
}

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object yet, every thread counts as the GUI thread.
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

TLoadingArc::TLoadingArc(QWidget* AParent)
    : QWidget(AParent)
{
    // Clicks pass through the arc and the layout to the rectangle, which accepts them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kArcSize, kArcSize);
}

void TLoadingArc::setRotationAngle(qreal AValue)
{
    FRotationAngle = AValue;
    update();
}

void TLoadingArc::setColor(TAlphaColor AValue)
{
    FColor = AValue;
    update();
}

void TLoadingArc::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(FRotationAngle);
    painter.setPen(QPen(QColor::fromRgba(FColor), 2, Qt::SolidLine, Qt::RoundCap));
    // Inset by 1 so the 2-pixel pen stays inside. At 25 pixels the ring spans -11.5 to 11.5.
    const QRectF ring(-width() / 2.0 + 1, -height() / 2.0 + 1, width() - 2, height() - 2);
    // An open ring of 280 degrees (Qt counts sixteenths of a degree, anticlockwise).
    painter.drawArc(ring, 0, -280 * 16);
}

TLibLoading& TLibLoading::Class()
{
    // Created on first use and never deleted; the colour setters and Synchronize return it so
    // calls can be chained.
    static TLibLoading* self = new TLibLoading();
    return *self;
}

void TLibLoading::Show(QWidget* AForm, const QString& AMessage)
{
    // The target is the given form, else the active window, else the application's main form; with
    // none of them nothing is shown.
    QWidget* form = AForm ? AForm : QApplication::activeWindow();
    if (!form)
        form = TLibApplication::MainForm();
    if (!form)
        return;
    if (Showing())
        Hide();
    FForm = form;

    auto* rectangle = new TLoadingRectangle(form);
    // Created first so that it lies under the layout in the form's child stack.
    rectangle->setGeometry(form->rect());
    rectangle->show();
    FRectangle = rectangle;

    auto* layout = new QWidget(form);
    layout->setObjectName(QStringLiteral("LayoutLoading"));
    // The layout lets clicks through to the rectangle beneath.
    layout->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->resize(250, 78);
    auto* fade = new QGraphicsOpacityEffect(layout);
    // The layout starts invisible and the fade animation below brings it in.
    fade->setOpacity(0);
    layout->setGraphicsEffect(fade);
    layout->show();
    FLayout = layout;

    auto* arc = new TLoadingArc(layout);
    arc->setColor(FFontColor);
    arc->show();
    FArc = arc;

    // Parented to the arc so it goes with it; a loop count of -1 repeats forever, one turn each
    // 800 ms.
    auto* spin = new QPropertyAnimation(arc, "RotationAngle", arc);
    spin->setStartValue(0.0);
    spin->setEndValue(360.0);
    spin->setDuration(kTurnMs);
    spin->setLoopCount(-1);
    spin->start();
    FAnimation = spin;

    auto* label = new QLabel(layout);
    label->setObjectName(QStringLiteral("lbLoadingMessage"));
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // Strong focus lets focus move onto the label (below), away from the controls the overlay
    // covers.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setText(AMessage);
    label->show();
    FLabel = label;
    Recolour();
    Place();

    // Fade in; once opaque the effect goes, so the spinning ring does not redraw the
    // whole window through it.
    auto* dim = new QPropertyAnimation(rectangle, "Opacity", rectangle);
    // With no start value the animation starts from the current Opacity, 0, and goes to 0.7 over
    // 200 ms.
    dim->setEndValue(DimmedOpacity);
    dim->setDuration(kFadeMs);
    dim->start(QAbstractAnimation::DeleteWhenStopped);
    auto* show = new QPropertyAnimation(fade, "opacity", layout);
    show->setEndValue(1.0);
    show->setDuration(kFadeMs);
    QObject::connect(show, &QPropertyAnimation::finished, layout, [layout] { layout->setGraphicsEffect(nullptr); });
    show->start(QAbstractAnimation::DeleteWhenStopped);

    // Puts the layout last among the form's children, which Covered relies on.
    layout->raise();
    label->setFocus(Qt::OtherFocusReason);
    // Closes any on-screen keyboard opened for a covered field.
    if (QInputMethod* input = QGuiApplication::inputMethod())
        input->hide();

    auto& guard = Guard();
    if (!guard)
        guard = std::make_unique<TLoadingGuard>();
    guard->Form = form;
    guard->Cover = rectangle;
    qApp->installEventFilter(guard.get());
}

void TLibLoading::Hide()
{
    // The filter goes even when no overlay parts remain, for example after the form was destroyed.
    if (auto& guard = Guard()) {
        qApp->removeEventFilter(guard.get());
        guard->Form = nullptr;
        guard->Cover = nullptr;
    }
    if (!FRectangle && !FLayout)
        return;
    // Freeing a part that has gone already never fails the caller.
    const auto drop = [](QObject* AObject) {
        try {
            delete AObject;
        } catch (...) {
        }
    };
    // Children go before their parents: label and animation, then the arc, then rectangle and
    // layout. A QPointer already nulled by an earlier delete or by the form's destruction makes
    // its delete do nothing.
    drop(FLabel);
    drop(FAnimation);
    drop(FArc);
    drop(FRectangle);
    drop(FLayout);
    FLabel = nullptr;
    FAnimation = nullptr;
    FArc = nullptr;
    FRectangle = nullptr;
    FLayout = nullptr;
    FForm = nullptr;
}

void TLibLoading::Place()
{
    if (!FForm || !FRectangle || !FLayout)
        return;
    // For an 800x600 form the arc goes to (387, 260). The label is 700 wide at (50, 60 + 235 =
    // 295) and 70 high, just below the arc's bottom at 285.
    const QRect area = FForm->rect();
    FRectangle->setGeometry(area);
    FLayout->setGeometry(area);
    const int width = area.width();
    const int height = area.height();
    if (FArc)
        FArc->move((width - kArcSize) / 2, (height - kArcBottomMargin - kArcSize) / 2);
    if (FLabel) {
        // Forms narrower than 100 pixels get a label of width 0.
        const int labelWidth = qMax(0, width - 100);
        FLabel->setGeometry((width - labelWidth) / 2, kLabelTopMargin + (height - kLabelTopMargin - kLabelHeight) / 2,
            labelWidth, kLabelHeight);
    }
}

void TLibLoading::Recolour()
{
    if (FRectangle)
        FRectangle->update();
    if (FArc)
        FArc->setColor(FFontColor);
    if (FLabel) {
        QPalette palette = FLabel->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(FFontColor));
        FLabel->setPalette(palette);
    }
}

void TLibLoading::ChangeText(const QString& AValue)
{
    if (!FLabel)
        return;
    try {
        // Exceptions from setText are swallowed, so a failed update never reaches the caller.
        FLabel->setText(AValue);
    } catch (...) {
    }
}

TLibLoading& TLibLoading::setBackgroundColor(TAlphaColor AValue)
{
    FBackgroundColor = AValue;
    Recolour();
    // The colours are shared statics; a visible overlay takes them at once, and later overlays
    // start with them.
    return Class();
}

TLibLoading& TLibLoading::setFontColor(TAlphaColor AValue)
{
    FFontColor = AValue;
    Recolour();
    return Class();
}

TLibLoading& TLibLoading::setColor(TAlphaColor ABackgroundColor, TAlphaColor AFontColor)
{
    FBackgroundColor = ABackgroundColor;
    FFontColor = AFontColor;
    Recolour();
    return Class();
}

TLibLoading& TLibLoading::setColorDefault()
{
    return setColor(DefaultBackgroundColor, DefaultFontColor);
}

bool TLibLoading::Running()
{
    // FRunning becomes null once the thread object is deleted.
    return FRunning && FRunning->isRunning();
}

TLibLoading* TLibLoading::ShowThreading(QWidget* AForm, std::function<void()> AProcProccess, const QString& AMessage,
    TThreadTerminateEvent AProcOnTerminate)
{
    if (!AProcProccess)
        return nullptr;
    // A fresh instance per task serves as the receiver for the finished signal and deletes itself
    // in ThreadTerminated.
    auto* instance = new TLibLoading();
    // Kept in the shared static, from where ThreadTerminated takes it.
    FOnTerminate = std::move(AProcOnTerminate);
    Show(AForm, AMessage);
    auto* thread = new TThread(std::move(AProcProccess));
    FRunning = thread;
    // Queued to the instance's thread, the GUI's, once the procedure has returned or raised.
    connect(thread, &QThread::finished, instance, [instance, thread] { instance->ThreadTerminated(thread); });
    thread->start();
    return instance;
}

void TLibLoading::ThreadTerminated(TThread* AThread)
{
    Hide();
    // Starts true; the callback can set it to false to keep the exception from being reported.
    bool raise = true;
    try {
        if (FOnTerminate) {
            // Taken out first: the callback may start the next task, which stores its own.
            TThreadTerminateEvent callback = std::move(FOnTerminate);
            FOnTerminate = nullptr;
            callback(AThread->FatalException(), raise);
        }
        if (raise)
            TLibThread::RaiseException(AThread);
    } catch (...) {
        // Whatever the callback or RaiseException throws goes to the application's handler, so
        // nothing leaves this slot.
        TLibApplication::HandleException(std::current_exception());
    }
    // Cleared only if no other thread has been stored since.
    if (FRunning == AThread)
        FRunning = nullptr;
    // Both are freed later, once control is back in the event loop and this slot has returned.
    AThread->deleteLater();
    deleteLater();
}

void TLibLoading::ShowThreadingAndWait(QWidget* AForm, std::function<void()> AProcProccess, const QString& AMessage,
    TThreadTerminateEvent AProcOnTerminate)
{
    // Without a procedure nothing would ever end the wait.
    if (!AProcProccess)
        return;
    // Shared with the wrapper, so the flag outlives this frame for as long as the stored callback
    // does.
    auto waiting = std::make_shared<bool>(true);
    TThreadTerminateEvent wrapper
        = [waiting, callback = std::move(AProcOnTerminate)](std::exception_ptr AException, bool& ARaise) {
              // The guard clears the flag even when the callback throws, so the wait below always
              // ends.
              const auto done = qScopeGuard([waiting] { *waiting = false; });
              if (callback)
                  callback(AException, ARaise);
          };
    ShowThreading(AForm, std::move(AProcProccess), AMessage, std::move(wrapper));
    // WaitForMoreEvents blocks until an event arrives instead of spinning. The queued finished
    // signal is such an event.
    while (*waiting)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

TLibLoading& TLibLoading::Synchronize(const std::function<void()>& AProc)
{
    // On the GUI thread AProc runs directly; a blocking queued call to the same thread would never
    // return.
    if (OnGuiThread()) {
        AProc();
        return Class();
    }
    std::exception_ptr failure;
    // The worker waits until the GUI thread has run the lambda, so the references to AProc and
    // failure stay valid.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&AProc, &failure] {
            try {
                AProc();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    // The exception is raised again on the calling thread, not on the GUI thread.
    if (failure)
        std::rethrow_exception(failure);
    return Class();
}

void TLibLoading::Finalize()
{
    // Waits in 10 ms slices while serving events, so a task blocked in Synchronize gets its call
    // run instead of waiting forever.
    while (FRunning && !FRunning->wait(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FOnTerminate = nullptr;
    Hide();
}

#include "loading.moc"
