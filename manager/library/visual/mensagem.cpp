/*
 * Shows messages in two ways: an in-window message frame over a form, and the platform's
 * QMessageBox. The title-based Execute overloads all end in the four- or seven-argument form. Each
 * of those passes a setup lambda to ShowFrame, which builds the frame on the form OwnerForm picks,
 * sizes it, runs it modally and returns the pressed button. The platform overload builds its
 * buttons from kPlatformButtons and tells the modal hook once when the box first shows. It stores
 * the modal result in the shared FLastResult, which instances also set when they replay their
 * stored arguments through Execute(). gForm is the one piece of state the frame overloads share.
 */
#include "manager/library/visual/mensagem.h"

#include "core/library/visual/application.h"
#include "core/library/visual/modal_hook.h"
#include "core/runtime/exception.h"
#include "manager/frames/dialog_message.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace Kelmo {

namespace {

// A QPointer, so a form destroyed after setForm reads as null and OwnerForm falls back to other
// windows instead of using a dangling pointer.
QPointer<QWidget> gForm;

// The platform's dialog, answered by a test's modal hook like every box.
class TPlatformMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* AEvent) override
    {
        QMessageBox::showEvent(AEvent);
        // showEvent runs again each time the box is hidden and shown; the flag keeps the hook from
        // seeing the same box twice.
        if (!FShown) {
            FShown = true;
            TLibModalHook::Showing(this, windowTitle(), text());
        }
    }

private:
    bool FShown = false;
};

// One row per platform button: the TMsgDlgBtn that asks for it, its caption, the role Qt places it
// by, and the result recorded when it is clicked.
struct TPlatformButton
{
    TMsgDlgBtn Button;
    const char* Caption;
    QMessageBox::ButtonRole Role;
    TModalResult Result;
};

// Buttons are added in this table's order, not in the caller's; for { mbCancel, mbYes }, "Sim" is
// added before "Cancelar".
const TPlatformButton kPlatformButtons[] = {
    { mbYes, "Sim", QMessageBox::YesRole, mrYes },
    { mbNo, "Não", QMessageBox::NoRole, mrNo },
    { mbOK, "OK", QMessageBox::AcceptRole, mrOk },
    { mbCancel, "Cancelar", QMessageBox::RejectRole, mrCancel },
    { mbAbort, "Abortar", QMessageBox::RejectRole, mrAbort },
    { mbRetry, "Repetir", QMessageBox::AcceptRole, mrRetry },
    { mbIgnore, "Ignorar", QMessageBox::AcceptRole, mrIgnore },
    { mbAll, "Todos", QMessageBox::YesRole, mrAll },
    { mbNoToAll, "Não para todos", QMessageBox::NoRole, mrNoToAll },
    { mbYesToAll, "Sim para todos", QMessageBox::YesRole, mrYesToAll },
    { mbHelp, "Ajuda", QMessageBox::HelpRole, mrHelp },
    { mbClose, "Fechar", QMessageBox::RejectRole, mrClose },
};

// mtCustom, and any value the switch does not list, shows no icon.
QMessageBox::Icon IconOf(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOf(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning:
        return QStringLiteral("Aviso");
    case mtError:
        return QStringLiteral("Erro");
    case mtInformation:
        return QStringLiteral("Informação");
    case mtConfirmation:
        return QStringLiteral("Confirmação");
    case mtCustom:
        break;
    }
    // mtCustom and unlisted types take the application's display name as the caption.
    return QGuiApplication::applicationDisplayName();
}

// Builds, shows and frees a message frame on the form; the pressed button.
template<class TSetup>
TDialogButton ShowFrame(QWidget* AForm, TSetup ASetup, TDialogButtons AButtons)
{
    // The form is the frame's Qt parent as well as its form, so deleting the form also deletes the
    // frame; otherwise the unique_ptr frees it on return.
    std::unique_ptr<TFrameDialogMessage> frame(new TFrameDialogMessage(AForm, AForm));
    ASetup(*frame);
    frame->setButtons(AButtons);
    // Keeps a 20-pixel margin; an 800 x 600 form allows a frame of at most 780 x 580.
    frame->setMaxHeight(AForm->height() - 20);
    frame->setMaxWidth(AForm->width() - 20);
    // Watches the frame across the modal wait, since the form may be destroyed while it runs.
    QPointer<TFrameDialogMessage> alive(frame.get());
    frame->ShowFrameModal();
    if (!alive) {
        // The form went while the dialog waited (and took the frame with it).
        (void)frame.release();
        return btCancel;
    }
    return frame->ReturnDialogButton();
}

} // namespace

void TLibMensagem::setForm(QWidget* AValue)
{
    gForm = AValue;
}

QWidget* TLibMensagem::Form()
{
    return gForm;
}

// Tries the form from setForm, then the active window, then the main form, and throws only when
// all three are null.
QWidget* TLibMensagem::OwnerForm()
{
    QWidget* form = gForm;
    if (!form)
        form = QApplication::activeWindow();
    if (!form)
        form = TLibApplication::MainForm();
    if (!form)
        throw Exception(QStringLiteral("Não há uma janela aberta para exibir a mensagem."));
    return form;
}

TDialogButton TLibMensagem::Execute(const QString& ATitle, const QString& AMessage, TDialogTypeMessage AType)
{
    return Execute(ATitle, AMessage, AType, TDialogButtons { btOk });
}

TDialogButton TLibMensagem::Execute(
    const QString& ATitle, const QString& AMessage, TDialogTypeMessage AType, TDialogButtons AButtons)
{
    return ShowFrame(
        OwnerForm(), [&](TFrameDialogMessage& AFrame) { AFrame.setTitle(ATitle)->setText(AMessage)->setType(AType); },
        AButtons);
}

TDialogButton TLibMensagem::Execute(const QString& ATitle, const QString& AMessage, bool AClipboard)
{
    // Copy replaces OK when AClipboard is set; both show the information type.
    return Execute(ATitle, AMessage, tmInformation, AClipboard ? TDialogButtons { btCopy } : TDialogButtons { btOk });
}

TDialogButton TLibMensagem::Execute(
    const QString& ATitle, const QString& AMessage, const QString& AIcon, TDialogButtons AButtons)
{
    // Fixed fill and stroke colours and an opacity of 0.6 for the caller's path icon.
    return Execute(ATitle, AMessage, AButtons, AIcon, 0xFF000000, 0x00000000, 0.6);
}

TDialogButton TLibMensagem::Execute(const QString& ATitle, const QString& AMessage, TDialogButtons AButtons,
    const QString& AIcon, TAlphaColor AFillColorIcon, TAlphaColor AStrokeColorIcon, double AOpacityIcon)
{
    return ShowFrame(
        OwnerForm(),
        [&](TFrameDialogMessage& AFrame) {
            // The custom-icon dialog hides the close button's layout before the title, text and
            // icon are set.
            AFrame.ButtonLayout(btClose)->hide();
            AFrame.setTitle(ATitle)->setText(AMessage)->setTypeCustom(
                AIcon, AFillColorIcon, AStrokeColorIcon, AOpacityIcon);
        },
        AButtons);
}

int TLibMensagem::Execute(
    const QString& AMessage, TMsgDlgType ADialogType, const TMsgDlgButtons& AButtons, TMsgDlgBtn ADefaultButton)
{
    // Parented to the active window rather than OwnerForm, so it still opens (unparented) when no
    // window is active.
    TPlatformMessageBox box(
        IconOf(ADialogType), CaptionOf(ADialogType), AMessage, QMessageBox::NoButton, QApplication::activeWindow());
    // Plain text, so markup-like characters in the message show as typed.
    box.setTextFormat(Qt::PlainText);
    QList<std::pair<QAbstractButton*, TModalResult>> results;
    for (const TPlatformButton& definition : kPlatformButtons) {
        if (!AButtons.contains(definition.Button))
            continue;
        QPushButton* button = box.addButton(QString::fromUtf8(definition.Caption), definition.Role);
        results.append({ button, definition.Result });
        // When ADefaultButton is not among AButtons, no default is set.
        if (definition.Button == ADefaultButton)
            box.setDefaultButton(button);
    }
    box.exec();
    // Starts at mrCancel, so a box closed without any added button, or shown with none, reports
    // mrCancel.
    FLastResult = mrCancel;
    for (const auto& [button, result] : results) {
        if (box.clickedButton() == button)
            FLastResult = result;
    }
    return FLastResult;
}

TLibMensagem::TLibMensagem(
    const QString& AMessage, TMsgDlgType ADialogType, const TMsgDlgButtons& AButtons, TMsgDlgBtn ADefaultButton)
    : FMessage(AMessage)
    , FDialogType(ADialogType)
    , FButtons(AButtons)
    , FDefaultButton(ADefaultButton)
{
}

std::shared_ptr<TLibMensagem> TLibMensagem::Create(
    const QString& AMessage, TMsgDlgType ADialogType, const TMsgDlgButtons& AButtons, TMsgDlgBtn ADefaultButton)
{
    return std::make_shared<TLibMensagem>(AMessage, ADialogType, AButtons, ADefaultButton);
}

int TLibMensagem::Execute()
{
    // Replays the constructor's arguments and, like the static form, updates the shared
    // LastResult.
    return Execute(FMessage, FDialogType, FButtons, FDefaultButton);
}

} // namespace Kelmo
