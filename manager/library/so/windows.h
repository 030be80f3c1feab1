#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Kelmo {

// Starting a program and waiting for it, and the desktop's input lock.
class TLibSOWindows
{
public:
    // The exit code a process reports while it still runs; returned when the wait ended
    // because the application is ending.
    static constexpr quint32 StillActive = 259;

    // Starts the program with its arguments one by one (no shell; a bare name is looked
    // up through PATH), without a window of its own, and waits for it: on the GUI thread
    // the wait serves the event loop, on another thread it blocks in short steps. The
    // program's exit code, or 0 when it could not be started.
    static quint32 ExecutarEEsperar(const QString& NomeArquivo, const QStringList& Parametros);
    // The same with the arguments in one text, split as a command line is (quotes group).
    static quint32 ExecutarEEsperar(const QString& NomeArquivo, const QString& Parametro);

    // Blocks (Travar) or releases the keyboard and mouse of the whole desktop through
    // the system library's "BlockInput"; where the system has no such function, nothing
    // happens.
    static void TravaTecladoEMouse(bool Travar);

    // The bounded wait step on a thread other than the GUI's, in milliseconds.
    static constexpr int WaitStepMs = 100;

private:
    // The address of AFunction in the library AFile (loaded by name and kept loaded);
    // false when the library or the function is not there.
    static bool LookupFunction(const QString& AFile, const char* AFunction, void*& AAddress);
};

} // namespace Kelmo
