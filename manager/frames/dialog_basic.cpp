#include "manager/frames/dialog_basic.h"

#include "core/library/visual/modal_hook.h"
#include "manager/frames/shapes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>

TFrameDialogBasic::TFrameDialogBasic(QWidget* AOwner, QWidget* AParent)
    : TFrameFMXBase(AOwner)
{
    NameFrame();
    recLightBackground = new TRectangleShape(this);
    recLightBackground->setObjectName(QStringLiteral("recLightBackground"));
    recLightBackground->setFillColor(TintColor);
    LayoutMain = new QWidget(this);
    LayoutMain->setObjectName(QStringLiteral("LayoutMain"));
    FModalEnabled = true;
    ResetReturn();
    hide();
    if (AParent && AParent != parentWidget())
        setParent(AParent);
    if (parentWidget()) {
        parentWidget()->installEventFilter(this);
        if (parentWidget()->window() != parentWidget())
            parentWidget()->window()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
}

TFrameDialogBasic::~TFrameDialogBasic()
{
    // A dialog that goes while it is shown hands the stack back as hiding it would.
    if (FCurrentDialog == this)
        FCurrentDialog = FFrameDialogPrevious;
}

TFrameDialogBasic* TFrameDialogBasic::CurrentDialog()
{
    return FCurrentDialog;
}

void TFrameDialogBasic::EndDialogsOf(const QWidget* AWindow)
{
    const auto stackedOnWindow = [AWindow] {
        for (TFrameDialogBasic* dialog = FCurrentDialog; dialog; dialog = dialog->FFrameDialogPrevious) {
            if (dialog->window() == AWindow)
                return true;
        }
        return false;
    };
    while (FCurrentDialog && stackedOnWindow()) {
        TFrameDialogBasic* top = FCurrentDialog;
        top->HideFrame();
        if (FCurrentDialog == top) // still on top after hiding: taken off, so the loop ends
            FCurrentDialog = top->FFrameDialogPrevious;
    }
}

void TFrameDialogBasic::ResetReturn()
{
    FReturn = FMXFrameDialogBasic::TFrameDialogReturn();
}

void TFrameDialogBasic::Start()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    FFrameDialogPrevious = FCurrentDialog;
    FCurrentDialog = this;
    if (FFrameDialogPrevious) {
        FFrameDialogPrevious->setTint(false);
        FFrameDialogPrevious->setEnabled(false);
    }
    PlaceContent();
}

void TFrameDialogBasic::ShowFrameModal()
{
    Start();
    FModalEnabled = true;
    QPointer<TFrameDialogBasic> self(this);
    TLibModalHook::Showing(this, ModalCaption(), ModalText());
    // Every pass hands the waiting events to the application; between passes it sleeps
    // until the next one arrives.
    while (self && self->FModalEnabled)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TFrameDialogBasic::HideFrame()
{
    if (FCurrentDialog == this || !FCurrentDialog)
        FCurrentDialog = FFrameDialogPrevious;
    if (FFrameDialogPrevious) {
        FFrameDialogPrevious->setTint(true);
        FFrameDialogPrevious->setEnabled(true);
    }
    hide();
    FModalEnabled = false;
}

void TFrameDialogBasic::ResizeContent(double AWidth, double AHeight)
{
    if (AWidth > 0)
        FLayoutWidth = AWidth;
    if (AHeight > 0)
        FLayoutHeight = AHeight;
    PlaceContent();
}

QSize TFrameDialogBasic::ContentSize() const
{
    return QSize(qRound(FLayoutWidth), qRound(FLayoutHeight));
}

void TFrameDialogBasic::PlaceContent()
{
    recLightBackground->setGeometry(rect());
    const QSize content = ContentSize();
    LayoutMain->setGeometry(
        (width() - content.width()) / 2, (height() - content.height()) / 2, content.width(), content.height());
    LayoutContent();
}

void TFrameDialogBasic::setTint(bool AOn)
{
    recLightBackground->setFillKind(AOn ? TRectangleShape::fkSolid : TRectangleShape::fkNone);
}

bool TFrameDialogBasic::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == parentWidget() && AEvent->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The window went (closed, or hidden by the program; a minimised window's hide is
    // spontaneous): no one can answer its dialogs any more, so their loops end with the
    // cancel answer and the program can end.
    if (parentWidget() && AWatched == parentWidget()->window() && AEvent->type() == QEvent::Hide
        && !AEvent->spontaneous())
        EndDialogsOf(parentWidget()->window());
    return TFrameFMXBase::eventFilter(AWatched, AEvent);
}

void TFrameDialogBasic::resizeEvent(QResizeEvent* AEvent)
{
    TFrameFMXBase::resizeEvent(AEvent);
    PlaceContent();
}

void TFrameDialogBasic::closeEvent(QCloseEvent* AEvent)
{
    // Closed from outside (a test's modal hook with no answer left): as the close button.
    AEvent->accept();
    if (isVisible())
        HideFrame();
}
