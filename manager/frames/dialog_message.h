#pragma once

#include "manager/frames/dialog_return_icon.h"

class QLabel;

// The message dialog: a title, a text that makes the box grow (up to its maximum), an
// icon by message type and the buttons. Copy puts the text on the clipboard; Save writes
// it to a text file the user picks.
class TFrameDialogMessage : public TFrameDialogReturnIcon
{
    Q_OBJECT
public:
    TFrameDialogMessage(QWidget* AOwner, QWidget* AParent);

    TFrameDialogMessage* setTitle(const QString& AValue);
    TFrameDialogMessage* setText(const QString& AValue);
    QString getText() const { return FText; }
    // The title colour and the icon of the type; tmCustom and unknown types raise.
    TFrameDialogMessage* setType(TDialogTypeMessage AType);
    TFrameDialogMessage* setTypeError();
    TFrameDialogMessage* setTypeWarning();
    TFrameDialogMessage* setTypeInformation();
    TFrameDialogMessage* setTypeConfirmation();
    TFrameDialogMessage* setTypeCustom(
        const QString& AIcon, TAlphaColor AFillColor, TAlphaColor AStrokeColor, double AOpacity);
    TDialogTypeMessage Type() const { return FType; }

    void ShowFrameModal() override;
    void HideFrame() override;
    void LayoutCopyClick() override;
    void LayoutSaveClick() override;

    // Writes the text to a file as lines, each ended by CR LF, in UTF-8, replacing it.
    void SaveText(const QString& AFileName) const;

    QLabel* lbText = nullptr;
    QWidget* LayoutRight = nullptr;

    static constexpr int TextWidth = 332;
    static constexpr int RightSpace = 17;
    static constexpr TAlphaColor ErrorColor = 0xFFFF0000;
    static constexpr TAlphaColor WarningColor = 0xFFFFA500;
    static constexpr TAlphaColor InformationColor = 0xFF0000FF;

protected:
    QString ModalText() const override { return FText; }
    void LayoutDetails() override;

private:
    // The label's height for its text wrapped to its width.
    int WrappedTextHeight() const;
    void setTypeIcon(const QString& AIcon, TAlphaColor AColor);

    QString FText;
    double FHeightInit = 0;
    double FHeightTextInit = 0;
    TDialogTypeMessage FType = tmCustom;
    // The label is cut to the detail area while the maximum height cuts the box.
    bool FTextCut = false;
};
