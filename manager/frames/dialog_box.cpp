/*
 * Builds the dialog's white rounded box inside the basic dialog's content area, with a gradient
 * title bar, a bold title and a close button showing a shadowed white X. setBoxSize stores the
 * nominal box size; ApplyMaxSize caps it by the optional maxima, resizes the box and calls
 * PlaceContent. ContentSize then grows the content area to at least the box, and LayoutContent
 * centres the box, lays out the bar and hands the rest to LayoutBox. The setters return the frame,
 * so calls can be chained.
 */
#include "manager/frames/dialog_box.h"

#include "manager/frames/shapes.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>

namespace {

// The close button: an area that takes the click, showing its white icon.
class TCloseButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override { }
};

// A white X, drawn in the 24-unit square of the other icons.
const QString kClosePath
    = QStringLiteral("M6.4 5L12 10.6L17.6 5L19 6.4L13.4 12L19 17.6L17.6 19L12 13.4L6.4 19L5 17.6L10.6 12L5 6.4Z");

} // namespace

TFrameDialogBox::TFrameDialogBox(QWidget* AOwner, QWidget* AParent)
    : TFrameDialogBasic(AOwner, AParent)
{
    NameFrame();
    // The content area's nominal size; ContentSize widens it when the box is larger.
    FLayoutWidth = 469;
    FLayoutHeight = 202;

    recBackground = new TRectangleShape(LayoutMain);
    recBackground->setObjectName(QStringLiteral("recBackground"));
    recBackground->setFillColor(0xFFFFFFFF);
    recBackground->setRadius(10);

    recTitle = new TRectangleShape(recBackground);
    recTitle->setObjectName(QStringLiteral("recTitle"));
    recTitle->setFillKind(TRectangleShape::fkGradient);
    recTitle->setRadius(10, true);

    lbTitle = new QLabel(QStringLiteral("Title"), recTitle);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    QFont font = lbTitle->font();
    font.setBold(true);
    font.setPixelSize(13);
    lbTitle->setFont(font);

    LayoutCloseButton = new TCloseButton(recTitle);
    LayoutCloseButton->setObjectName(QStringLiteral("LayoutCloseButton"));
    LayoutCloseButton->setCursor(Qt::PointingHandCursor);
    LayoutCloseButton->setToolTip(QStringLiteral("Fechar"));
    LayoutCloseButton->resize(TitleHeight, TitleHeight);
    PathCloseButton = new TPathIcon(LayoutCloseButton);
    PathCloseButton->setObjectName(QStringLiteral("PathCloseButton"));
    // Clicks on the icon fall through to the button beneath it.
    PathCloseButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    PathCloseButton->setData(kClosePath);
    PathCloseButton->setFillColor(0xFFFFFFFF);
    // Centres the 20-unit icon in the square button: (33 - 20) / 2 = 6 by integer division.
    PathCloseButton->setGeometry((TitleHeight - 20) / 2, (TitleHeight - 20) / 2, 20, 20);
    auto* shadow = new QGraphicsDropShadowEffect(PathCloseButton);
    shadow->setOffset(1.06, 1.06); // 1.5 at 45 degrees
    shadow->setBlurRadius(3);
    shadow->setColor(QColor(0, 0, 0, 153));
    PathCloseButton->setGraphicsEffect(shadow);
    connect(LayoutCloseButton, &QAbstractButton::clicked, this, [this] { LayoutCloseButtonClick(); });

    // Starts with the same pair that TitleColors gives for tcBlue, and white text.
    ChangeTitleColor(0xFF0A02DD, 0xFF01C1FE, 0xFFFFFFFF);
}

TFrameDialogBox* TFrameDialogBox::setTitle(const QString& AValue)
{
    lbTitle->setText(AValue);
    ApplyMaxSize();
    return this;
}

QString TFrameDialogBox::Title() const
{
    return lbTitle->text();
}

TFrameDialogBox* TFrameDialogBox::setMaxHeight(double AValue)
{
    FMaxHeight = AValue;
    ApplyMaxSize();
    return this;
}

TFrameDialogBox* TFrameDialogBox::setMaxWidth(double AValue)
{
    FMaxWidth = AValue;
    ApplyMaxSize();
    return this;
}

std::pair<TAlphaColor, TAlphaColor> TFrameDialogBox::TitleColors(TDialogBoxTitleColor ATitleColor)
{
    switch (ATitleColor) {
    case tcRed:
        return { 0xFF7B0000, 0xFFFE0101 };
    case tcGreen:
        return { 0xFF018017, 0xFF3EFE01 };
    case tcYellow:
        return { 0xFF9B9000, 0xFFFEF501 };
    case tcBlack:
        return { 0xFF000000, 0xFF919191 };
    case tcBlue:
    // Any value not listed falls back to blue.
    default:
        return { 0xFF0A02DD, 0xFF01C1FE };
    }
}

TFrameDialogBox* TFrameDialogBox::ChangeTitleColor(TDialogBoxTitleColor ATitleColor)
{
    const auto colors = TitleColors(ATitleColor);
    return ChangeTitleColor(colors.first, colors.second, 0xFFFFFFFF);
}

TFrameDialogBox* TFrameDialogBox::ChangeTitleColor(TAlphaColor Color1, TAlphaColor Color2, TAlphaColor ColorFont)
{
    // The gradient runs from Color1 to Color2; the text colour goes through the label's WindowText
    // palette entry.
    recTitle->setGradient(Color1, Color2);
    QPalette palette = lbTitle->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(ColorFont));
    lbTitle->setPalette(palette);
    return this;
}

void TFrameDialogBox::LayoutCloseButtonClick()
{
    // ShowFrameModal's loop checks this flag, so the modal wait ends on its next pass.
    FModalEnabled = false;
    HideFrame();
}

TFrameDialogBox* TFrameDialogBox::HideCloseButton()
{
    LayoutCloseButton->setVisible(false);
    return this;
}

QString TFrameDialogBox::ModalCaption() const
{
    return lbTitle->text();
}

void TFrameDialogBox::setBoxSize(double AWidth, double AHeight)
{
    FBoxWidth = AWidth;
    FBoxHeight = AHeight;
    ApplyMaxSize();
}

void TFrameDialogBox::ApplyMaxSize()
{
    double width = FBoxWidth;
    double height = FBoxHeight;
    // A maximum of 0 or less means no limit; for example, box 412 x 141 with FMaxHeight 100 shows
    // 412 x 100.
    if (FMaxHeight > 0 && height > FMaxHeight)
        height = FMaxHeight;
    if (FMaxWidth > 0 && width > FMaxWidth)
        width = FMaxWidth;
    recBackground->resize(qRound(width), qRound(height));
    // ContentSize depends on the box's size, so the content is placed again after every change.
    PlaceContent();
}

QSize TFrameDialogBox::ContentSize() const
{
    const QSize nominal = TFrameDialogBasic::ContentSize();
    // With the defaults, 469 x 202 against a 412 x 141 box stays 469 x 202; a box 500 wide widens
    // it to 500.
    return nominal.expandedTo(recBackground->size());
}

void TFrameDialogBox::LayoutContent()
{
    const QSize box = recBackground->size();
    // Integer division centres the box: (469 - 412) / 2 = 28 and (202 - 141) / 2 = 30.
    recBackground->move((LayoutMain->width() - box.width()) / 2, (LayoutMain->height() - box.height()) / 2);
    recTitle->setGeometry(0, 0, box.width(), TitleHeight);
    // Leaves 8 units on the left and a TitleHeight square on the right for the close button; qMax
    // keeps the width at 0 for a box narrower than 41.
    lbTitle->setGeometry(8, 8, qMax(0, box.width() - 8 - TitleHeight), 17);
    LayoutCloseButton->move(box.width() - TitleHeight, 0);
    // Runs last, so subclasses place their content after the box and bar have their final
    // geometry.
    LayoutBox();
}
