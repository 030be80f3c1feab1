#pragma once

#include "manager/frames/dialog_return.h"

// The dialog with an icon at the left of its content (hidden when it has no path).
class TFrameDialogReturnIcon : public TFrameDialogReturn
{
    Q_OBJECT
public:
    TFrameDialogReturnIcon(QWidget* AOwner, QWidget* AParent);

    TFrameDialogReturnIcon* setIcon(
        const QString& AIcon, TAlphaColor AFillColor, TAlphaColor AStrokeColor, double AOpacity);
    // Stroke none.
    TFrameDialogReturnIcon* setIcon(const QString& AIcon, TAlphaColor AColor, double AOpacity);
    // Black, stroke none, opacity 0.6.
    TFrameDialogReturnIcon* setIcon(const QString& AIcon);
    virtual TFrameDialogReturnIcon* ClearPathData();
    bool isPathData() const;

    QWidget* LayoutHeader;
    QWidget* LayoutIcon;
    TPathIcon* PathIcon;
    QWidget* LayoutDetail;

    static constexpr int IconColumnWidth = 59;
    static constexpr int IconSize = 40;

protected:
    void LayoutBox() override;
    // Places what the detail area holds.
    virtual void LayoutDetails() { }
};
