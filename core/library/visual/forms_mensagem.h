#pragma once

#include "core/library/forms/forms.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

class TLibAnimatedImage;

// The message box's window: borderless, on top of the others, a dark-blue title,
// the text in a monospaced bold font beside an animated icon, and a centred row of
// buttons; or an entry for a keyword or a captcha; or a memo for long texts.
// Controls sit where they were designed on a 572 x 112 window; those anchored to
// the bottom follow the window's height.
class TFrmMensagemVCL : public QDialog, public IKeyPreviewForm
{
    Q_OBJECT
public:
    explicit TFrmMensagemVCL(QWidget* parent = nullptr);
    ~TFrmMensagemVCL() override;

    QLabel* pnTitulo;
    QFrame* Shape1;
    QLabel* LbMensagem;
    TLibAnimatedImage* ImgIconeAnimated;
    QLabel* ImgIcone;
    QLabel* ImgCaptcha;
    QPushButton* BtnOK;
    QPushButton* BtnSim;
    QPushButton* BtnNao;
    QPushButton* BtnCancelar;
    QPushButton* BtnAbortar;
    QPushButton* BtnRetentar;
    QPushButton* BtnIgnorar;
    QLineEdit* EdtPalavraChave;
    QPlainTextEdit* MemoMensagem;

    // Closing is allowed only while Fechar is set.
    bool Fechar = false;
    int Resposta = 0;
    bool EscParaFechar = true;
    // The text to type (upper case); the captcha's characters once it is drawn.
    QString PalavraChave;
    bool GerarCaptcha = false;
    quint8 NrCaracteresCaptcha = 4;
    // The message as given, before lines too wide for the screen were broken.
    QString Texto;

    void BtnOKClick() { Responder(1); }
    void BtnCancelarClick() { Responder(2); }
    void BtnAbortarClick() { Responder(3); }
    void BtnRetentarClick() { Responder(4); }
    void BtnIgnorarClick() { Responder(5); }
    void BtnSimClick() { Responder(6); }
    void BtnNaoClick() { Responder(7); }
    void Responder(int AResposta);

    void EdtPalavraChaveKeyPress(QChar& Key);
    void FormKeyPress(QChar& Key) override;
    void FormShow();
    bool FormCloseQuery();
    void FormCreate();

    // Puts the controls anchored to the bottom and sides in place for the current size.
    void PlaceAnchored();
    // The buttons in the order of the button row.
    QList<QPushButton*> AllButtons() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FShownOnce = false;
};
