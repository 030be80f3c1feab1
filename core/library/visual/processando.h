#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class QWidget;
class TFrmProcessandoVCL;
class TThread;

// Called on the GUI thread when a background run ends, with the exception that
// ended it (none when it ended normally). Clearing ARaise keeps the exception from
// being reported.
using TThreadTerminateEvent = std::function<void(std::exception_ptr AException, bool& ARaise)>;

// The process-wide busy overlay of the desktop programs, and a runner that does
// work on a worker thread behind it. Everything but the work itself happens on the
// GUI thread.
class TLibProcessando : public QObject
{
    Q_OBJECT
public:
    // Shows (AAtivar) or removes the overlay. ADesabilitarForm disables the active
    // form while the overlay is up (and enables it again on removal);
    // APermitirPararProcessamento shows "Cancelar".
    static void Processando(bool AAtivar, const QString& AMensagem = QString(), bool ADesabilitarForm = false,
        bool APermitirPararProcessamento = false, bool AColocarAAplicacaoEmPrimeiroPlano = false);
    // Takes a shown overlay away for a modal box, and brings it back afterwards.
    static void GravarProcessamento();
    static void RestaurarUltimoProcessamento();
    // Changes the message of the shown overlay; callable from any thread, applied
    // when the GUI thread next runs its event loop. Dropped when no overlay is shown.
    static void AlterarMensagem(const QString& AValue);

    // Runs AProcProccess on a worker thread behind the overlay; the overlay goes
    // when it ends and AProcOnTerminate is called. The object deletes itself then;
    // with no procedure it does nothing and belongs to the caller.
    TLibProcessando(std::function<void()> AProcProccess, const QString& AMessage,
        TThreadTerminateEvent AProcOnTerminate = nullptr, bool ACanCancel = false);
    ~TLibProcessando() override;
    static TLibProcessando* ShowThreading(QWidget* AForm, std::function<void()> AProcProccess, const QString& AMessage,
        TThreadTerminateEvent AProcOnTerminate = nullptr);

    // State, for callers and tests.
    static TFrmProcessandoVCL* Overlay();
    static bool Showing();
    static bool Saved();
    static QWidget* DisabledForm();
    static bool ProcessingCancelled();
    static void SetProcessingCancelled(bool AValue);

private:
    void ThreadTerminated(TThread* AThread);
    TThreadTerminateEvent FOnTerminate;
};
