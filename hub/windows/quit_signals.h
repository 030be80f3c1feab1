#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the application's message loop on SIGTERM and SIGINT, so that main's release
// order runs (the orchestrator, the settings store's connections, the pooled ones) and
// the program exits with 0. The handler only writes to a pipe; the event loop reads it.
//
// Client libraries may install their own handlers for these signals (Firebird's does at
// its first attach): create this after them, so that its handlers are the ones in place.
// Destroying it puts the handlers found at creation back.
class TQuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit TQuitSignals(QObject* AParent = nullptr);
    ~TQuitSignals() override;

    // The last signal received, 0 for none.
    int Received() const { return FReceived; }

signals:
    void received(int ASignal);

private:
    void Read();

    QSocketNotifier* FNotifier = nullptr;
    int FReceived = 0;
};
