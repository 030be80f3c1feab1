#include "manager/library/so/windows.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

namespace Kelmo {

namespace {

std::atomic<bool> gQuitting { false };

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The application's event loop has been asked to end (its last window closed, say).
void WatchQuit()
{
    gQuitting = false;
    static std::once_flag connected;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::call_once(
            connected, [app] { QObject::connect(app, &QCoreApplication::aboutToQuit, [] { gQuitting = true; }); });
    }
}

bool ApplicationEnding()
{
    return gQuitting || !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

quint32 TLibSOWindows::ExecutarEEsperar(const QString& NomeArquivo, const QStringList& Parametros)
{
    WatchQuit();
    auto process = std::make_unique<QProcess>();
    // What the program writes goes where ours goes: nothing piles up unread.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(NomeArquivo, Parametros);
    if (!process->waitForStarted(-1))
        return 0;

    const bool gui = OnGuiThread();
    while (process->state() != QProcess::NotRunning) {
        if (ApplicationEnding()) {
            // The program runs on by itself: the object that would kill it is let go.
            process.release();
            return StillActive;
        }
        if (gui) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process->waitForFinished(10);
        } else {
            process->waitForFinished(WaitStepMs);
        }
    }
    return quint32(process->exitCode());
}

quint32 TLibSOWindows::ExecutarEEsperar(const QString& NomeArquivo, const QString& Parametro)
{
    return ExecutarEEsperar(NomeArquivo, QProcess::splitCommand(Parametro));
}

void TLibSOWindows::TravaTecladoEMouse(bool Travar)
{
    void* address = nullptr;
    if (!LookupFunction(QStringLiteral("USER32.DLL"), "BlockInput", address))
        return;
    using TBlockInput = int (*)(int);
    auto blockInput = reinterpret_cast<TBlockInput>(address);
    try {
        blockInput(0);
    } catch (...) {
    }
    if (Travar)
        blockInput(1);
}

bool TLibSOWindows::LookupFunction(const QString& AFile, const char* AFunction, void*& AAddress)
{
    AAddress = nullptr;
    // Kept loaded for the rest of the process, as the function may be called again.
    static QLibrary* library = nullptr;
    if (!library || library->fileName() != AFile)
        library = new QLibrary(AFile);
    if (!library->load())
        return false;
    AAddress = reinterpret_cast<void*>(library->resolve(AFunction));
    return AAddress != nullptr;
}

} // namespace Kelmo
