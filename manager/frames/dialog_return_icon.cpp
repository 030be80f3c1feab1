/*
 * Adds to the button dialog a header between the title and the buttons, split into an icon column
 * at the left and a detail area that subclasses fill. setIcon stores the icon's colours and path,
 * hides the column when the path is empty and lays the box out again. LayoutBox sizes header,
 * column and detail area, then calls the LayoutDetails hook.
 */
#include "manager/frames/dialog_return_icon.h"

TFrameDialogReturnIcon::TFrameDialogReturnIcon(QWidget* AOwner, QWidget* AParent)
    : TFrameDialogReturn(AOwner, AParent)
{
    NameFrame();
    // The initial box height: the title, 60 for the content and the button strip.
    FBoxHeight = TitleHeight + 60 + ButtonsHeight;
    LayoutHeader = new QWidget(recBackground);
    LayoutHeader->setObjectName(QStringLiteral("LayoutHeader"));
    LayoutIcon = new QWidget(LayoutHeader);
    LayoutIcon->setObjectName(QStringLiteral("LayoutIcon"));
    PathIcon = new TPathIcon(LayoutIcon);
    PathIcon->setObjectName(QStringLiteral("PathIcon"));
    PathIcon->setFillColor(0xFF000000);
    PathIcon->setOpacity(0.6);
    LayoutDetail = new QWidget(LayoutHeader);
    LayoutDetail->setObjectName(QStringLiteral("LayoutDetail"));
    ApplyMaxSize();
}

TFrameDialogReturnIcon* TFrameDialogReturnIcon::setIcon(
    const QString& AIcon, TAlphaColor AFillColor, TAlphaColor AStrokeColor, double AOpacity)
{
    PathIcon->setFillColor(AFillColor);
    PathIcon->setStrokeColor(AStrokeColor);
    PathIcon->setOpacity(AOpacity);
    PathIcon->setData(AIcon);
    // An empty path hides the column, and the layout that follows gives its width to the detail
    // area.
    LayoutIcon->setVisible(!AIcon.isEmpty());
    LayoutBox();
    return this;
}

TFrameDialogReturnIcon* TFrameDialogReturnIcon::setIcon(const QString& AIcon, TAlphaColor AColor, double AOpacity)
{
    return setIcon(AIcon, AColor, 0x00000000, AOpacity);
}

TFrameDialogReturnIcon* TFrameDialogReturnIcon::setIcon(const QString& AIcon)
{
    return setIcon(AIcon, 0xFF000000, 0x00000000, 0.6);
}

TFrameDialogReturnIcon* TFrameDialogReturnIcon::ClearPathData()
{
    return setIcon(QString());
}

bool TFrameDialogReturnIcon::isPathData() const
{
    return !PathIcon->Data().isEmpty();
}

void TFrameDialogReturnIcon::LayoutBox()
{
    TFrameDialogReturn::LayoutBox();
    const QSize box = recBackground->size();
    const int height = qMax(0, box.height() - TitleHeight - ButtonsHeight);
    LayoutHeader->setGeometry(0, TitleHeight, box.width(), height);
    // The icon column takes its width only while it shows an icon.
    const int iconWidth = LayoutIcon->isVisibleTo(LayoutHeader) ? IconColumnWidth : 0;
    LayoutIcon->setGeometry(0, 0, iconWidth, height);
    // The icon is centred in the full column width, (59 - 40) / 2 = 9 from its left, and
    // vertically in the header.
    PathIcon->setGeometry((IconColumnWidth - IconSize) / 2, (height - IconSize) / 2, IconSize, IconSize);
    LayoutDetail->setGeometry(iconWidth, 0, qMax(0, box.width() - iconWidth), height);
    LayoutDetails();
}
