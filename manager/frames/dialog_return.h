#pragma once

#include "manager/frames/dialog_box.h"

#include <QAbstractButton>
#include <QVector>

// One button of a dialog: a 41 x 41 area holding its icon (30 x 30, black at opacity 0.6).
// Its text, the button's Portuguese name, is shown as its tool tip, not drawn.
class TDialogButtonLayout : public QAbstractButton
{
    Q_OBJECT
public:
    TDialogButtonLayout(TDialogButton AButton, const QString& AName, const QString& ACaption, const QString& APathData,
        QWidget* AParent);
    TDialogButton Button() const { return FButton; }
    TPathIcon* Path() const { return FPath; }

    static constexpr int Size = 41;
    static constexpr int IconSize = 30;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    TDialogButton FButton;
    TPathIcon* FPath;
    bool FHover = false;
};

// The dialog with a row of icon buttons along the bottom of its box (right-justified,
// wrapping to a new line when they do not fit). A button ends the dialog and is its
// answer; until one is pressed the answer is btCancel.
class TFrameDialogReturn : public TFrameDialogBox
{
    Q_OBJECT
public:
    TFrameDialogReturn(QWidget* AOwner, QWidget* AParent);

    // Exactly these buttons are shown.
    TFrameDialogReturn* setButtons(TDialogButtons AButtons);
    // An ordinal beyond the set's 16 bits changes nothing.
    TFrameDialogReturn* AddButton(TDialogButton AButton);
    TFrameDialogReturn* RemoveButton(TDialogButton AButton);
    TDialogButtons getButtons() const { return FDialogButtons; }
    TDialogButton ReturnDialogButton() const { return FDialogButton; }
    bool isOK() const { return FDialogButton == btConfirm; }
    virtual void Reset();

    TDialogButtonLayout* ButtonLayout(TDialogButton AButton) const;

    void LayoutConfirmClick() { ButtonClick(btConfirm); }
    void LayoutCancelClick() { ButtonClick(btCancel); }
    virtual void LayoutCopyClick() { ButtonClick(btCopy); }
    void LayoutYesClick() { ButtonClick(btYes); }
    void LayoutNoClick() { ButtonClick(btNo); }
    void LayoutOKClick() { ButtonClick(btOk); }
    void LayoutAbortClick() { ButtonClick(btAbort); }
    void LayoutRetryClick() { ButtonClick(btRetry); }
    void LayoutHelpClick() { ButtonClick(btHelp); }
    void LayoutCloseClick() { ButtonClick(btClose); }
    void LayoutSyncClick() { ButtonClick(btSync); }
    virtual void LayoutSaveClick() { ButtonClick(btSave); }
    void LayoutShareClick() { ButtonClick(btShare); }
    void LayoutShowClick() { ButtonClick(btShow); }
    void LayoutHideClick() { ButtonClick(btHide); }

    QWidget* LayoutButtons;

    static constexpr int ButtonsHeight = 41;

protected:
    void ButtonClick(TDialogButton AButton);
    void ShowButtons();
    void LayoutBox() override;
    void PlaceButtons();

    TDialogButton FDialogButton = btCancel;
    TDialogButtons FDialogButtons;
    QVector<TDialogButtonLayout*> FLayoutsButton;
    // The button layouts in the order they are shown.
    QVector<TDialogButtonLayout*> FDisplayOrder;
};
