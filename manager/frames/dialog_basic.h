#pragma once

#include "manager/frames/base.h"
#include "manager/frames/factory_interfaces.h"

#include <QPointer>
#include <QVariant>
#include <memory>

class TRectangleShape;

namespace FMXFrameDialogBasic {
// A general result slot of a dialog (the frame class of the same name is the dialog
// with buttons): a value and an object it does not own. Reset, it holds null and none.
struct TFrameDialogReturn
{
    QVariant Variant;
    QObject* Object = nullptr;
};
} // namespace FMXFrameDialogBasic

// The in-window dialog: a tinted layer over the whole form and, in its middle, the
// content (LayoutMain). Dialogs stack: one started over another disables it and takes
// its tint away until it is hidden again. ShowFrameModal waits, serving the GUI thread's
// events, until a button, the close button or the caller ends the dialog.
class TFrameDialogBasic : public TFrameFMXBase
{
    Q_OBJECT
public:
    static constexpr quint32 TintColor = 0x966495ED;

    TFrameDialogBasic(QWidget* AOwner, QWidget* AParent);
    ~TFrameDialogBasic() override;

    // Fills the parent, shows the frame on top and makes it the current dialog.
    void Start() override;
    virtual void ShowFrameModal();
    virtual void HideFrame();
    // The content's size; a dimension of 0 or less keeps its value.
    virtual void ResizeContent(double AWidth, double AHeight);

    void EnableModal() { FModalEnabled = true; }
    void DisableModal() { FModalEnabled = false; }
    bool ModalEnabled() const { return FModalEnabled; }

    static TFrameDialogBasic* CurrentDialog();
    // Ends, with their cancel answer, the dialogs shown over AWindow and every dialog
    // stacked above them, from the top down.
    static void EndDialogsOf(const QWidget* AWindow);
    TFrameDialogBasic* PreviousDialog() const { return FFrameDialogPrevious; }

    FMXFrameDialogBasic::TFrameDialogReturn Return() const { return FReturn; }
    void ResetReturn();
    void setFactory(std::shared_ptr<IFMXFrameFactory> AFactory) { FFactory = std::move(AFactory); }

    TRectangleShape* recLightBackground;
    QWidget* LayoutMain;

protected:
    // What a test's modal hook is told about the dialog.
    virtual QString ModalCaption() const { return QString(); }
    virtual QString ModalText() const { return QString(); }
    // Places the content in LayoutMain (after a resize or a change of content).
    virtual void LayoutContent() { }
    // The content's size: the one ResizeContent set, or more when it needs more.
    virtual QSize ContentSize() const;
    void PlaceContent();

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

    bool FModalEnabled = false;
    std::shared_ptr<IFMXFrameFactory> FFactory;
    QPointer<TFrameDialogBasic> FFrameDialogPrevious;
    FMXFrameDialogBasic::TFrameDialogReturn FReturn;
    double FLayoutWidth = 495;
    double FLayoutHeight = 369;

private:
    void setTint(bool AOn);
    static inline QPointer<TFrameDialogBasic> FCurrentDialog;
};
