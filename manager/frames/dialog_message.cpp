/*
 * Implements the message dialog: a plain-text label whose wrapped height drives the box height, an
 * icon and title colour chosen by message type, and Copy and Save actions on the text. setText
 * resizes the box from heights recorded at construction, ShowFrameModal and HideFrame switch the
 * label between wrapped and cut modes, and LayoutDetails places the label whenever the box is laid
 * out. FText keeps the text as given, while the label shows it with line breaks normalised.
 */
#include "manager/frames/dialog_message.h"

#include "core/library/so/windows.h"
#include "core/library/visual/file_dialog.h"
#include "core/runtime/exception.h"
#include "core/runtime/whole_file.h"
#include "manager/library/image/pathdata.h"

#include <QLabel>
#include <QRegularExpression>

namespace {

// Turns CR LF and lone CR into LF for the label; CR LF goes first, since replacing CR first would
// make each CR LF two breaks.
QString Shown(const QString& AText)
{
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TFrameDialogMessage::TFrameDialogMessage(QWidget* AOwner, QWidget* AParent)
    : TFrameDialogReturnIcon(AOwner, AParent)
{
    NameFrame();
    LayoutRight = new QWidget(LayoutDetail);
    LayoutRight->setObjectName(QStringLiteral("LayoutRight"));
    lbText = new QLabel(LayoutDetail);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setTextFormat(Qt::PlainText);
    lbText->setWordWrap(true);
    lbText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = lbText->font();
    font.setPixelSize(13);
    lbText->setFont(font);
    FText = QStringLiteral("Text");
    lbText->setText(FText);
    FType = tmCustom;
    // The box height and the text's wrapped height at construction are the baseline from which
    // setText grows or shrinks the box.
    FHeightInit = FBoxHeight;
    FHeightTextInit = WrappedTextHeight();
    LayoutDetails();
}

int TFrameDialogMessage::WrappedTextHeight() const
{
    return lbText->heightForWidth(TextWidth);
}

TFrameDialogMessage* TFrameDialogMessage::setTitle(const QString& AValue)
{
    TFrameDialogBox::setTitle(AValue);
    return this;
}

TFrameDialogMessage* TFrameDialogMessage::setText(const QString& AValue)
{
    FText = AValue;
    lbText->setText(Shown(AValue));
    // Only the text's change of height moves the box: if the initial text wrapped to 17 and the
    // new one wraps to 51, the box becomes 34 taller than its initial height.
    setBoxSize(FBoxWidth, WrappedTextHeight() + FHeightInit - FHeightTextInit);
    return this;
}

TFrameDialogMessage* TFrameDialogMessage::setType(TDialogTypeMessage AType)
{
    // Blue is set first, so Information and Confirmation show blue while Error and Warning replace
    // it.
    ChangeTitleColor(tcBlue);
    switch (AType) {
    case tmError:
        return setTypeError();
    case tmWarning:
        return setTypeWarning();
    case tmInformation:
        return setTypeInformation();
    case tmConfirmation:
        return setTypeConfirmation();
    case tmCustom:
        throw Exception(QStringLiteral("Não é permitido utilizar Custom na função setType.\r\n"
                                       "Utilize setTypeCustom para personalizar a mensagem."));
    }
    throw Exception(QStringLiteral("Tipo de mensagem inválido para a função setType."));
}

void TFrameDialogMessage::setTypeIcon(const QString& AIcon, TAlphaColor AColor)
{
    setIcon(AIcon, AColor, 0x00000000, 0.6);
}

TFrameDialogMessage* TFrameDialogMessage::setTypeError()
{
    ChangeTitleColor(tcRed);
    setTypeIcon(TLibPathData::DialogType().Error(), ErrorColor);
    FType = tmError;
    return this;
}

TFrameDialogMessage* TFrameDialogMessage::setTypeWarning()
{
    ChangeTitleColor(tcYellow);
    setTypeIcon(TLibPathData::DialogType().Warning(), WarningColor);
    FType = tmWarning;
    return this;
}

TFrameDialogMessage* TFrameDialogMessage::setTypeInformation()
{
    setTypeIcon(TLibPathData::DialogType().Information(), InformationColor);
    FType = tmInformation;
    return this;
}

TFrameDialogMessage* TFrameDialogMessage::setTypeConfirmation()
{
    setTypeIcon(TLibPathData::DialogType().Confirmation(), InformationColor);
    FType = tmConfirmation;
    return this;
}

TFrameDialogMessage* TFrameDialogMessage::setTypeCustom(
    const QString& AIcon, TAlphaColor AFillColor, TAlphaColor AStrokeColor, double AOpacity)
{
    // Unlike setType, this leaves the title colour as it is.
    FType = tmCustom;
    setIcon(AIcon, AFillColor, AStrokeColor, AOpacity);
    return this;
}

void TFrameDialogMessage::ShowFrameModal()
{
    // The maximum cut the box: the label keeps to the detail area, unwrapped.
    FTextCut = recBackground->height() < qRound(FBoxHeight);
    if (FTextCut)
        lbText->setWordWrap(false);
    LayoutDetails();
    TFrameDialogReturnIcon::ShowFrameModal();
}

void TFrameDialogMessage::HideFrame()
{
    TFrameDialogReturnIcon::HideFrame();
    // Undoes ShowFrameModal's cut mode so the next setText and show measure the wrapped text
    // again.
    FTextCut = false;
    lbText->setWordWrap(true);
    LayoutDetails();
}

void TFrameDialogMessage::LayoutDetails()
{
    // Nothing to place until the constructor has made the label.
    if (!lbText)
        return;
    const QSize detail = LayoutDetail->size();
    LayoutRight->setGeometry(qMax(0, detail.width() - RightSpace), 0, RightSpace, detail.height());
    const int room = qMax(0, detail.width() - RightSpace);
    // Cut, the label fills the detail area less 10, leaving 5 above and below; otherwise it takes
    // its wrapped height. With a detail area 400 wide, room is 383 and the label starts at (383 -
    // 332) / 2 = 25.
    const int height = FTextCut ? qMax(0, detail.height() - 10) : WrappedTextHeight();
    lbText->setGeometry((room - TextWidth) / 2, (detail.height() - height) / 2, TextWidth, height);
}

void TFrameDialogMessage::LayoutCopyClick()
{
    // The base handler records btCopy as the answer and hides the frame; the copy is taken from
    // FText, the text as given.
    TFrameDialogReturnIcon::LayoutCopyClick();
    ::TLibSOWindows::CopiarTextoParaClipboard(getText());
}

void TFrameDialogMessage::LayoutSaveClick()
{
    // As with Copy, the answer becomes btSave and the frame hides before the file dialog opens.
    TFrameDialogReturnIcon::LayoutSaveClick();
    TLibFileDialog dialog(
        window(), QStringLiteral("Salvar mensagem"), QString(), QStringLiteral("Arquivo de texto (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveText(dialog.selectedFiles().constFirst());
}

void TFrameDialogMessage::SaveText(const QString& AFileName) const
{
    QStringList lines = FText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A text ending in a line break has no empty line after it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // For example "a\r\nb\n" splits into a, b and an empty last part, which is dropped, so the
    // file holds "a\r\nb\r\n"; an empty text gives an empty file.
    QByteArray content;
    for (const QString& line : lines)
        content += line.toUtf8() + "\r\n";
    QString error;
    // A failed write raises with the file name and the error WriteFileWhole reported.
    if (!WriteFileWhole(AFileName, content, error))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(AFileName, error));
}
