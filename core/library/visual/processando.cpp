#include "core/library/visual/processando.h"

#include "core/library/thread/thread.h"
#include "core/library/visual/application.h"
#include "core/library/visual/form_processando.h"
#include "core/runtime/exception.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <atomic>

namespace {

QPointer<TFrmProcessandoVCL> gOverlay;
QPointer<QWidget> gDisabledForm;
bool gShowing = false;
bool gSaved = false;
QString gLastMessage;
bool gLastDesabilitarForm = false;
bool gLastPermitirParar = false;
std::atomic<bool> gCancelled { false };
QMutex gPendingLock;
QString gPendingMessage;

void CenterProcessingForm()
{
    if (!gOverlay)
        return;
    gOverlay->Update();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        gOverlay->move((size.width() - gOverlay->width()) / 2, (size.height() - gOverlay->height()) / 2);
    }
    gOverlay->repaint();
}

void RefreshProcessingMessage()
{
    QString message;
    {
        QMutexLocker lock(&gPendingLock);
        message = gPendingMessage;
    }
    if (!gOverlay)
        return; // nothing to change: the text is dropped
    gOverlay->LbTexto->setText(message);
    gOverlay->LbTexto->repaint();
    CenterProcessingForm();
}

void BringForward(QWidget* window)
{
    QWidget* target = TLibApplication::MainForm() ? TLibApplication::MainForm() : window;
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

} // namespace

void TLibProcessando::Processando(bool AAtivar, const QString& AMensagem, bool ADesabilitarForm,
    bool APermitirPararProcessamento, bool AColocarAAplicacaoEmPrimeiroPlano)
{
    if (AAtivar) {
        gLastMessage = AMensagem;
        gLastDesabilitarForm = ADesabilitarForm;
        gLastPermitirParar = APermitirPararProcessamento;
        gSaved = false;
        gCancelled = false;

        if (ADesabilitarForm) {
            QWidget* active = QApplication::activeWindow();
            if (active && active != gOverlay.data()) {
                gDisabledForm = active;
                active->setEnabled(false);
            }
        }
        if (!gOverlay)
            gOverlay = new TFrmProcessandoVCL(nullptr);
        gOverlay->LbTexto->setText(AMensagem.isEmpty() ? QStringLiteral("Aguarde...") : AMensagem);
        gOverlay->LbTexto->repaint();
        gOverlay->pnCancelar->setVisible(APermitirPararProcessamento);
        CenterProcessingForm();
        gOverlay->show();
        gOverlay->repaint();
        gShowing = true;
        if (AColocarAAplicacaoEmPrimeiroPlano)
            BringForward(gOverlay);
        return;
    }

    if (ADesabilitarForm && gDisabledForm) {
        // The form may have gone meanwhile; enabling it again never fails the caller.
        try {
            gDisabledForm->setEnabled(true);
            if (AColocarAAplicacaoEmPrimeiroPlano)
                BringForward(gDisabledForm);
        } catch (...) {
        }
    }
    if (ADesabilitarForm)
        gDisabledForm = nullptr;
    if (gOverlay) {
        gOverlay->hide();
        gOverlay->deleteLater();
        gOverlay = nullptr;
    }
    gShowing = false;
}

void TLibProcessando::GravarProcessamento()
{
    if (gShowing) {
        gSaved = true;
        Processando(false, QStringLiteral("Aguarde..."), true, false, false);
    } else {
        gSaved = false;
    }
}

void TLibProcessando::RestaurarUltimoProcessamento()
{
    if (gSaved)
        Processando(true, gLastMessage, gLastDesabilitarForm, gLastPermitirParar, false);
}

void TLibProcessando::AlterarMensagem(const QString& AValue)
{
    {
        QMutexLocker lock(&gPendingLock);
        gPendingMessage = AValue;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &RefreshProcessingMessage, Qt::QueuedConnection);
}

TFrmProcessandoVCL* TLibProcessando::Overlay()
{
    return gOverlay;
}

bool TLibProcessando::Showing()
{
    return gShowing;
}

bool TLibProcessando::Saved()
{
    return gSaved;
}

QWidget* TLibProcessando::DisabledForm()
{
    return gDisabledForm;
}

bool TLibProcessando::ProcessingCancelled()
{
    return gCancelled;
}

void TLibProcessando::SetProcessingCancelled(bool AValue)
{
    gCancelled = AValue;
}

TLibProcessando::TLibProcessando(std::function<void()> AProcProccess, const QString& AMessage,
    TThreadTerminateEvent AProcOnTerminate, bool ACanCancel)
{
    if (!AProcProccess)
        return;
    FOnTerminate = std::move(AProcOnTerminate);
    Processando(true, AMessage, true, ACanCancel, false);
    auto* thread = new TThread(std::move(AProcProccess));
    // Queued to this object's (the GUI) thread when the work ends.
    connect(thread, &QThread::finished, this, [this, thread] { ThreadTerminated(thread); });
    thread->start();
}

TLibProcessando::~TLibProcessando() = default;

TLibProcessando* TLibProcessando::ShowThreading(QWidget* AForm, std::function<void()> AProcProccess,
    const QString& AMessage, TThreadTerminateEvent AProcOnTerminate)
{
    Q_UNUSED(AForm);
    return new TLibProcessando(std::move(AProcProccess), AMessage, std::move(AProcOnTerminate), false);
}

void TLibProcessando::ThreadTerminated(TThread* AThread)
{
    Processando(false, QStringLiteral("Aguarde..."), true, false, false);
    bool raise = true;
    const std::exception_ptr failure = AThread->FatalException();
    try {
        if (FOnTerminate) {
            TThreadTerminateEvent handler = std::move(FOnTerminate);
            FOnTerminate = nullptr;
            handler(failure, raise);
        }
        if (raise)
            TLibThread::RaiseException(AThread);
    } catch (...) {
        // Reported as every error of the application is; the program goes on.
        TLibApplication::HandleException(std::current_exception());
    }
    AThread->deleteLater();
    deleteLater();
}
