#include "core/library/visual/form_processando.h"

#include "core/library/skia/animated_image.h"
#include "core/library/skia/skia.h"
#include "core/library/visual/mensagem_lottie.h"
#include "core/library/visual/processando.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

const QColor kNavy(10, 59, 99);
const int kDesignWidth = 415;
const int kDesignHeight = 270;

} // namespace

void TLibClickPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TFrmProcessandoVCL::TFrmProcessandoVCL(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmProcessandoVCL"));
    setWindowTitle(QStringLiteral("Sistema em Processamento"));
    resize(kDesignWidth, kDesignHeight);
    setFont(TLibForms::DesignFont(QStringLiteral("Tahoma"), 11, false, QFont::SansSerif));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kNavy);
    setPalette(background);

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: white; border: 2px solid rgb(10, 59, 99); }"));

    LbTexto = new QLabel(this);
    LbTexto->setObjectName(QStringLiteral("LbTexto"));
    LbTexto->setFont(TLibForms::DesignFont(QStringLiteral("Courier New"), 17, true, QFont::TypeWriter));
    LbTexto->setStyleSheet(QStringLiteral("color: black; background: white;"));
    LbTexto->move(0, 181);

    pnTitle = new QLabel(QStringLiteral("Sistema em Processamento"), this);
    pnTitle->setObjectName(QStringLiteral("pnTitle"));
    pnTitle->setAlignment(Qt::AlignCenter);
    pnTitle->setFont(TLibForms::DesignFont(QStringLiteral("Arial"), 16, true, QFont::SansSerif));
    pnTitle->setStyleSheet(QStringLiteral("color: white; background: rgb(10, 59, 99);"));

    SkAnimatedImage = new TLibAnimatedImage(this);
    SkAnimatedImage->setObjectName(QStringLiteral("SkAnimatedImage"));
    SkAnimatedImage->setGeometry(146, 42, 115, 115);

    pnCancelar = new TLibClickPanel(QStringLiteral("Cancelar"), this);
    pnCancelar->setObjectName(QStringLiteral("pnCancelar"));
    pnCancelar->setAlignment(Qt::AlignCenter);
    pnCancelar->setCursor(Qt::PointingHandCursor);
    pnCancelar->setFont(TLibForms::DesignFont(QStringLiteral("Arial"), 12, true, QFont::SansSerif));
    pnCancelar->setStyleSheet(QStringLiteral("color: white; background: rgb(234, 0, 0);"));
    pnCancelar->setGeometry(8, 223, 399, 41);
    connect(pnCancelar, &TLibClickPanel::clicked, this, &TFrmProcessandoVCL::pnCancelarClick);

    // Out of sight: it only gives the window something to hold the keyboard focus.
    BtnFoco = new QPushButton(QStringLiteral("para manter foco, não apague"), pnCancelar);
    BtnFoco->setObjectName(QStringLiteral("BtnFoco"));
    BtnFoco->setGeometry(-500, 0, 155, 19);

    PlaceAnchored();
    FormCreate();
}

void TFrmProcessandoVCL::FormCreate()
{
    TLibSkia::LoadFromLottieJSON([this](QIODevice& stream) { SkAnimatedImage->LoadFromStream(stream); },
        TLibMensagemLottie::AnimationJSON(QStringLiteral("loading")));
}

void TFrmProcessandoVCL::PlaceAnchored()
{
    const int w = width();
    const int h = height();
    Shape1->setGeometry(0, 0, w, h);
    pnTitle->setGeometry(2, 2, w - 4, 30);
    SkAnimatedImage->move((w - SkAnimatedImage->width()) / 2, 42);
    // Anchored to the bottom and both sides, as designed on a 415 x 270 window.
    pnCancelar->setGeometry(8, h - (kDesignHeight - 223), w - (kDesignWidth - 399), 41);
}

void TFrmProcessandoVCL::Update()
{
    LbTexto->adjustSize();
    const int labelWidth = LbTexto->width();
    const int width = std::max(labelWidth + 30, 350);
    int height = pnTitle->height() + SkAnimatedImage->height() + LbTexto->height() + 80;
    if (!pnCancelar->isHidden())
        height += pnCancelar->height();
    resize(width, height);
    LbTexto->move((width - labelWidth) / 2, LbTexto->y());
    PlaceAnchored();
}

void TFrmProcessandoVCL::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceAnchored();
}

void TFrmProcessandoVCL::pnCancelarClick()
{
    TLibProcessando::SetProcessingCancelled(true);
}

void TFrmProcessandoVCL::FormKeyPress(QChar& Key)
{
    if (Key == QChar(27) && !pnCancelar->isHidden()) {
        Key = QChar(0);
        pnCancelarClick();
    }
}

void TFrmProcessandoVCL::keyPressEvent(QKeyEvent* event)
{
    QChar key = TLibForms::KeyChar(event);
    if (!key.isNull()) {
        FormKeyPress(key);
        if (key.isNull()) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
