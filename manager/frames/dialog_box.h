#pragma once

#include "manager/frames/dialog_basic.h"
#include "manager/frames/dialog_enum.h"
#include "manager/frames/shapes.h"
#include "manager/library/image/path_render.h"

class QAbstractButton;
class QLabel;
class TPathIcon;

// The dialog's white box with a title bar (a two-colour gradient, rounded at the top)
// and a close button at the bar's right end. The box may be given a maximum size.
class TFrameDialogBox : public TFrameDialogBasic
{
    Q_OBJECT
public:
    TFrameDialogBox(QWidget* AOwner, QWidget* AParent);

    TFrameDialogBox* setTitle(const QString& AValue);
    QString Title() const;
    TFrameDialogBox* setMaxHeight(double AValue);
    TFrameDialogBox* setMaxWidth(double AValue);
    double MaxHeight() const { return FMaxHeight; }
    double MaxWidth() const { return FMaxWidth; }
    TFrameDialogBox* ChangeTitleColor(TDialogBoxTitleColor ATitleColor);
    TFrameDialogBox* ChangeTitleColor(TAlphaColor Color1, TAlphaColor Color2, TAlphaColor ColorFont);
    // The left and right colours of a title colour.
    static std::pair<TAlphaColor, TAlphaColor> TitleColors(TDialogBoxTitleColor ATitleColor);

    void LayoutCloseButtonClick();

    // The box's size before the maximum is applied; the box shows the smaller.
    void setBoxSize(double AWidth, double AHeight);
    QSizeF BoxSize() const { return QSizeF(FBoxWidth, FBoxHeight); }

    TRectangleShape* recBackground;
    TRectangleShape* recTitle;
    QLabel* lbTitle;
    QAbstractButton* LayoutCloseButton;
    TPathIcon* PathCloseButton;

    static constexpr int TitleHeight = 33;

protected:
    TFrameDialogBox* HideCloseButton();
    QString ModalCaption() const override;
    QSize ContentSize() const override;
    void LayoutContent() override;
    // Places what the box holds below its title bar.
    virtual void LayoutBox() { }
    // Applies the maximum to the box.
    void ApplyMaxSize();

    double FMaxHeight = 0;
    double FMaxWidth = 0;
    double FBoxWidth = 412;
    double FBoxHeight = 141;
};
