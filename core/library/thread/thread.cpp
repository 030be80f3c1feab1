#include "core/library/thread/thread.h"

#include "core/runtime/exception.h"

TThread::TThread(std::function<void()> AProc, QObject* parent)
    : QThread(parent)
    , FProc(std::move(AProc))
{
}

TThread::~TThread()
{
    // A thread object must never be destroyed while its run is still going.
    wait();
}

void TThread::setFreeOnTerminate(bool value)
{
    if (value)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TThread::run()
{
    try {
        if (FProc)
            FProc();
    } catch (...) {
        FFatalException = std::current_exception();
    }
}

QString TLibThread::MessageOf(std::exception_ptr AException)
{
    if (!AException)
        return QString();
    try {
        std::rethrow_exception(AException);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exceção desconhecida");
    }
}

bool TLibThread::ContainsException(const TThread* ASender)
{
    return ASender && ASender->FatalException();
}

QString TLibThread::ExceptionMessage(const TThread* ASender)
{
    return ASender ? MessageOf(ASender->FatalException()) : QString();
}

const std::exception* TLibThread::ExceptionObject(const TThread* ASender)
{
    if (!ContainsException(ASender))
        return nullptr;
    // Rethrowing an exception_ptr throws the stored object itself, which lives as
    // long as the thread keeps the pointer.
    try {
        std::rethrow_exception(ASender->FatalException());
    } catch (const std::exception& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

void TLibThread::RaiseException(const TThread* ASender)
{
    if (ContainsException(ASender))
        throw Exception(ExceptionMessage(ASender));
}
