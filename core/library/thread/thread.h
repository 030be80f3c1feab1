#pragma once

#include <QString>
#include <QThread>
#include <exception>
#include <functional>

// A worker thread that runs one procedure and keeps the exception that ended it,
// so the GUI thread can report it after the run (the platform thread's "fatal
// exception").
class TThread : public QThread
{
    Q_OBJECT
public:
    explicit TThread(std::function<void()> AProc, QObject* parent = nullptr);
    ~TThread() override;

    // The exception that ended the run; null when the run ended normally.
    std::exception_ptr FatalException() const { return FFatalException; }
    // Deletes the object (later, on its own thread affinity) when the run ends.
    void setFreeOnTerminate(bool value);

protected:
    void run() override;

private:
    std::function<void()> FProc;
    std::exception_ptr FFatalException;
};

// Reads the fatal exception of a finished thread.
class TLibThread
{
public:
    static bool ContainsException(const TThread* ASender);
    // The message of the fatal exception, or the empty text.
    static QString ExceptionMessage(const TThread* ASender);
    // The exception object itself, still owned by the thread; null when none.
    static const std::exception* ExceptionObject(const TThread* ASender);
    // Raises a new base-class Exception with the fatal exception's message; does
    // nothing when the thread ended normally.
    static void RaiseException(const TThread* ASender);

    // The message of any exception: Exception's text, what() for the others.
    static QString MessageOf(std::exception_ptr AException);
};
