#include "core/library/visual/forms_mensagem.h"

#include "core/library/image/utils.h"
#include "core/library/skia/animated_image.h"
#include "core/library/strings/strings.h"
#include "core/library/visual/modal_hook.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace {

const int kDesignWidth = 572;
const int kDesignHeight = 112;

} // namespace

TFrmMensagemVCL::TFrmMensagemVCL(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmMensagemVCL"));
    resize(kDesignWidth, kDesignHeight);
    setFont(TLibForms::DesignFont(QStringLiteral("Tahoma"), 11, false, QFont::SansSerif));

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: white; border: 2px solid rgb(10, 59, 99); }"));

    pnTitulo = new QLabel(this);
    pnTitulo->setObjectName(QStringLiteral("pnTitulo"));
    pnTitulo->setAlignment(Qt::AlignCenter);
    pnTitulo->setFont(TLibForms::DesignFont(QStringLiteral("Arial"), 16, true, QFont::SansSerif));
    pnTitulo->setStyleSheet(QStringLiteral("color: white; background: rgb(10, 59, 99);"));

    LbMensagem = new QLabel(this);
    LbMensagem->setObjectName(QStringLiteral("LbMensagem"));
    LbMensagem->setFont(TLibForms::DesignFont(QStringLiteral("Courier New"), 13, true, QFont::TypeWriter));
    LbMensagem->setStyleSheet(QStringLiteral("color: black; background: white;"));
    LbMensagem->setTextFormat(Qt::PlainText);
    LbMensagem->move(61, 60);

    ImgIconeAnimated = new TLibAnimatedImage(this);
    ImgIconeAnimated->setObjectName(QStringLiteral("ImgIconeAnimated"));
    ImgIconeAnimated->setGeometry(8, 44, 48, 48);

    ImgIcone = new QLabel(this);
    ImgIcone->setObjectName(QStringLiteral("ImgIcone"));
    ImgIcone->setGeometry(8, 44, 32, 32);

    ImgCaptcha = new QLabel(this);
    ImgCaptcha->setObjectName(QStringLiteral("ImgCaptcha"));
    ImgCaptcha->setGeometry(9, 20, 555, 58);

    auto makeButton = [this](const char* name, const QString& caption, void (TFrmMensagemVCL::*handler)()) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(0, 80, 78, 25);
        button->setAutoDefault(true);
        button->hide();
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    BtnOK = makeButton("BtnOK", QStringLiteral("&OK"), &TFrmMensagemVCL::BtnOKClick);
    BtnSim = makeButton("BtnSim", QStringLiteral("&Sim"), &TFrmMensagemVCL::BtnSimClick);
    BtnNao = makeButton("BtnNao", QStringLiteral("&Não"), &TFrmMensagemVCL::BtnNaoClick);
    BtnCancelar = makeButton("BtnCancelar", QStringLiteral("&Cancelar"), &TFrmMensagemVCL::BtnCancelarClick);
    BtnAbortar = makeButton("BtnAbortar", QStringLiteral("&Abortar"), &TFrmMensagemVCL::BtnAbortarClick);
    BtnRetentar = makeButton("BtnRetentar", QStringLiteral("&Retentar"), &TFrmMensagemVCL::BtnRetentarClick);
    BtnIgnorar = makeButton("BtnIgnorar", QStringLiteral("&Ignorar"), &TFrmMensagemVCL::BtnIgnorarClick);

    EdtPalavraChave = new QLineEdit(this);
    EdtPalavraChave->setObjectName(QStringLiteral("EdtPalavraChave"));
    EdtPalavraChave->setGeometry(10, 82, 554, 21);
    EdtPalavraChave->hide();
    EdtPalavraChave->installEventFilter(this);

    MemoMensagem = new QPlainTextEdit(this);
    MemoMensagem->setObjectName(QStringLiteral("MemoMensagem"));
    MemoMensagem->setGeometry(8, 46, 556, 26);
    MemoMensagem->setFont(TLibForms::DesignFont(QStringLiteral("Courier New"), 13, false, QFont::TypeWriter));
    MemoMensagem->setReadOnly(true);
    MemoMensagem->hide();

    TLibForms::EnableKeyPreview(this);
    FormCreate();
    PlaceAnchored();
}

TFrmMensagemVCL::~TFrmMensagemVCL() = default;

void TFrmMensagemVCL::FormCreate()
{
    Fechar = false;
    Resposta = 0;
    EscParaFechar = true;
    PalavraChave.clear();
    GerarCaptcha = false;
    NrCaracteresCaptcha = 4;
}

QList<QPushButton*> TFrmMensagemVCL::AllButtons() const
{
    return { BtnOK, BtnSim, BtnNao, BtnCancelar, BtnAbortar, BtnRetentar, BtnIgnorar };
}

void TFrmMensagemVCL::PlaceAnchored()
{
    const int w = width();
    const int h = height();
    pnTitulo->setGeometry(0, 0, w, 30);
    Shape1->setGeometry(0, 30, w, h - 30);
    Shape1->lower();
    for (QPushButton* button : AllButtons())
        button->move(button->x(), h - (kDesignHeight - 80));
    EdtPalavraChave->setGeometry(10, h - (kDesignHeight - 82), w - (kDesignWidth - 554), 21);
    ImgCaptcha->setGeometry(9, h - (kDesignHeight - 20), w - (kDesignWidth - 555), 58);
    MemoMensagem->setGeometry(8, 46, w - (kDesignWidth - 556), h - (kDesignHeight - 26));
}

void TFrmMensagemVCL::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PlaceAnchored();
}

void TFrmMensagemVCL::Responder(int AResposta)
{
    Fechar = true;
    Resposta = AResposta;
    close();
}

void TFrmMensagemVCL::EdtPalavraChaveKeyPress(QChar& Key)
{
    if (Key != QChar(13))
        return;
    Key = QChar(0);
    if (TLibStr::LetrasAcentuadasParaMaiusculas(EdtPalavraChave->text()) == PalavraChave)
        Responder(1);
}

void TFrmMensagemVCL::FormKeyPress(QChar& Key)
{
    if (Key == QChar(27) && EscParaFechar) {
        Fechar = true;
        TLibForms::Esc(Key, this);
    }
}

void TFrmMensagemVCL::FormShow()
{
    // The window has no border, hence no system menu to take away when Esc may not
    // close it: the closing rule itself is in FormCloseQuery.
    if (GerarCaptcha)
        PalavraChave = TLibImageUtils::CreateCaptcha(ImgCaptcha, NrCaracteresCaptcha);
}

bool TFrmMensagemVCL::FormCloseQuery()
{
    return Fechar;
}

void TFrmMensagemVCL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    FormShow();
    TLibModalHook::Showing(this, pnTitulo->text(),
        MemoMensagem->isVisible() ? MemoMensagem->toPlainText()
            : Texto.isEmpty()     ? LbMensagem->text()
                                  : Texto);
}

void TFrmMensagemVCL::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmMensagemVCL::reject()
{
    // Esc and the window's close command end the box only when closing is allowed.
    if (FormCloseQuery())
        QDialog::reject();
}

bool TFrmMensagemVCL::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtPalavraChave && event->type() == QEvent::KeyPress) {
        QChar key = TLibForms::KeyChar(static_cast<QKeyEvent*>(event));
        if (!key.isNull()) {
            EdtPalavraChaveKeyPress(key);
            if (key.isNull())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
