/*
 * Builds a fixed-size selectable tile: a picture label, a caption label, a frame whose border
 * marks hovering, and a transparent click area laid over all of them. The tile filters the click
 * area's events itself. Entering and leaving change the border colour, and a left-button release
 * calls Select and then emits clicked. The selection is shared through the group: Select unselects
 * the group's previous tile and records this one, and UnSelect clears the record only when it
 * points here. Update must run while the colour picture is shown, because it keeps the PNG copies
 * in colour and grey that Select and UnSelect swap in.
 */
#include "hub/forms/button_database.h"

#include "core/library/image/treatments.h"

#include <QBuffer>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The picture is a square of side kPicture, centred across the tile: (78 - 64) / 2 = 7 pixels from
// the left.
constexpr int kWidth = 78;
constexpr int kHeight = 96;
constexpr int kPicture = 64;
const QString kSelectedColor = QStringLiteral("#31648C");

} // namespace

TFrameButtonDatabase::TFrameButtonDatabase(
    TFrameButtonDatabaseGroup* AGroup, const QString& ACaption, const QImage& APicture, int ATag, QWidget* AParent)
    : QWidget(AParent)
    , FGroup(AGroup)
    , FTag(ATag)
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    shpButton = new QFrame(this);
    shpButton->setObjectName(QStringLiteral("shpButton"));
    shpButton->setGeometry(0, 0, kWidth, kHeight);
    shpButton->setStyleSheet(QStringLiteral("#shpButton { border: 2px solid transparent; }"));

    imgDatabase = new QLabel(this);
    imgDatabase->setObjectName(QStringLiteral("imgDatabase"));
    imgDatabase->setGeometry((kWidth - kPicture) / 2, 4, kPicture, kPicture);
    imgDatabase->setAlignment(Qt::AlignCenter);
    imgDatabase->setPixmap(QPixmap::fromImage(APicture));

    lbDatabase = new QLabel(ACaption, this);
    lbDatabase->setObjectName(QStringLiteral("lbDatabase"));
    // The caption fills the space under the picture: top 4 + 64 + 4 = 72, height 96 - 64 - 12 =
    // 20, width 78 - 4 = 74, with 2 pixels on each side.
    lbDatabase->setGeometry(2, 4 + kPicture + 4, kWidth - 4, kHeight - kPicture - 12);
    lbDatabase->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Above everything else, so it takes every click and the mouse's coming and going.
    PaintBox = new QWidget(this);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setGeometry(0, 0, kWidth, kHeight);
    PaintBox->setCursor(Qt::PointingHandCursor);
    PaintBox->setAttribute(Qt::WA_Hover);
    PaintBox->installEventFilter(this);
    PaintBox->raise();
    // Both kept streams are still empty here, so UnSelect only sets the plain caption and the
    // colour picture from the constructor stays until Update.
    UnSelect();
}

TFrameButtonDatabase::~TFrameButtonDatabase() = default;

bool TFrameButtonDatabase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PaintBox) {
        switch (event->type()) {
        case QEvent::Enter:
            shpButtonMouseEnter();
            break;
        case QEvent::Leave:
            shpButtonMouseLeave();
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A release counts as a click only for the left button and only while the pointer is
            // still inside the click area, so pressing and dragging out cancels. Every release,
            // left or not, is consumed here.
            if (mouse->button() == Qt::LeftButton && PaintBox->rect().contains(mouse->position().toPoint()))
                PaintBoxClick();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameButtonDatabase::Update()
{
    // The order matters: the colour copy is taken from the picture as shown before it is greyed,
    // and the grey copy after. A selected tile then gets its colour picture back.
    SaveImage(FColorImage);
    QImage gray = ShownImage();
    TLibImageTreatments::ConvertToGrayScale(gray);
    imgDatabase->setPixmap(QPixmap::fromImage(gray));
    SaveImage(FGrayScaleImage);
    if (IsSelected())
        LoadImage(FColorImage);
}

void TFrameButtonDatabase::Select()
{
    if (IsSelected())
        return;
    if (TFrameButtonDatabase* previous = Selected())
        previous->UnSelect();
    QFont font = lbDatabase->font();
    font.setBold(true);
    lbDatabase->setFont(font);
    lbDatabase->setStyleSheet(QStringLiteral("color: %1;").arg(kSelectedColor));
    if (FGroup)
        FGroup->FSelected = this;
    LoadImage(FColorImage);
}

void TFrameButtonDatabase::UnSelect()
{
    QFont font = lbDatabase->font();
    font.setBold(false);
    lbDatabase->setFont(font);
    lbDatabase->setStyleSheet(QStringLiteral("color: black;"));
    // The record is cleared only if it still points here, so unselecting a tile that is not
    // selected leaves the group's choice alone.
    if (FGroup && FGroup->FSelected == this)
        FGroup->FSelected = nullptr;
    LoadImage(FGrayScaleImage);
}

TFrameButtonDatabase* TFrameButtonDatabase::Selected() const
{
    return FGroup ? FGroup->Selected() : nullptr;
}

bool TFrameButtonDatabase::IsSelected() const
{
    return Selected() == this;
}

QImage TFrameButtonDatabase::ShownImage() const
{
    return imgDatabase->pixmap().toImage();
}

void TFrameButtonDatabase::PaintBoxClick()
{
    Select();
    emit clicked();
}

void TFrameButtonDatabase::shpButtonMouseEnter()
{
    shpButton->setStyleSheet(QStringLiteral("#shpButton { border: 2px solid teal; }"));
}

void TFrameButtonDatabase::shpButtonMouseLeave()
{
    shpButton->setStyleSheet(QStringLiteral("#shpButton { border: 2px solid transparent; }"));
}

void TFrameButtonDatabase::LoadImage(const QByteArray& AStream)
{
    // Nothing kept yet (before Update): the picture stays as it is.
    if (AStream.isEmpty())
        return;
    QImage image;
    if (image.loadFromData(AStream, "PNG"))
        imgDatabase->setPixmap(QPixmap::fromImage(image));
}

void TFrameButtonDatabase::SaveImage(QByteArray& AStream) const
{
    // Cleared first because opening a QBuffer WriteOnly does not truncate the array, so a longer
    // earlier picture would otherwise leave stale bytes after the new one.
    AStream.clear();
    QBuffer buffer(&AStream);
    buffer.open(QIODevice::WriteOnly);
    ShownImage().save(&buffer, "PNG");
}
