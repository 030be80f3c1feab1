#pragma once

#include "core/library/visual/mensagem_interfaces.h"
#include "manager/frames/dialog_enum.h"
#include "manager/library/image/path_render.h"

#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace Kelmo {

// The kinds, buttons and answers of the platform's own message dialog.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = QList<TMsgDlgBtn>;
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrTryAgain = 10,
    mrContinue = 11,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// The manager's message box: the text in an in-window dialog over a form (the one set
// with setForm, else the active window), waiting until a button is pressed; the answer
// is the button (btCancel when the dialog was closed without one). An instance is the
// platform's own message dialog prepared for ILibMessage.
class TLibMensagem : public ILibMessage
{
public:
    // A message of a type, with OK.
    static TDialogButton Execute(const QString& ATitle, const QString& AMessage, TDialogTypeMessage AType);
    static TDialogButton Execute(
        const QString& ATitle, const QString& AMessage, TDialogTypeMessage AType, TDialogButtons AButtons);
    // Information with Copy (which also copies the text) when AClipboard, else with OK.
    static TDialogButton Execute(const QString& ATitle, const QString& AMessage, bool AClipboard);
    // A path icon of the caller's in black, opacity 0.6.
    static TDialogButton Execute(
        const QString& ATitle, const QString& AMessage, const QString& AIcon, TDialogButtons AButtons);
    static TDialogButton Execute(const QString& ATitle, const QString& AMessage, TDialogButtons AButtons,
        const QString& AIcon, TAlphaColor AFillColorIcon, TAlphaColor AStrokeColorIcon, double AOpacityIcon);
    // The platform's message dialog; its modal result.
    static int Execute(
        const QString& AMessage, TMsgDlgType ADialogType, const TMsgDlgButtons& AButtons, TMsgDlgBtn ADefaultButton);

    // The form the dialogs are shown on (null: the active window).
    static void setForm(QWidget* AValue);
    static QWidget* Form();
    // The modal result the platform dialog gave last.
    static int LastResult() { return FLastResult; }

    TLibMensagem(
        const QString& AMessage, TMsgDlgType ADialogType, const TMsgDlgButtons& AButtons, TMsgDlgBtn ADefaultButton);
    static std::shared_ptr<TLibMensagem> Create(
        const QString& AMessage, TMsgDlgType ADialogType, const TMsgDlgButtons& AButtons, TMsgDlgBtn ADefaultButton);
    // The platform dialog with the stored values.
    int Execute() override;

private:
    // The form to show a dialog on; raises when there is none.
    static QWidget* OwnerForm();

    QString FMessage;
    TMsgDlgType FDialogType;
    TMsgDlgButtons FButtons;
    TMsgDlgBtn FDefaultButton;
    static inline int FLastResult = mrNone;
};

} // namespace Kelmo
