#include "core/library/so/msdos.h"

#include "core/runtime/text.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Process-wide, as the last command is; the lock only keeps the two texts whole.
QMutex gLastLock;
QString gLastCommand;
QString gLastWork;

void Record(const QString& ACommand, const QString& AWork)
{
    QMutexLocker lock(&gLastLock);
    gLastCommand = ACommand;
    gLastWork = AWork;
}

QString Run(const QString& AProgram, const QStringList& AArguments, const QString& AWork)
{
    const QString program = TLibSOMSDOS::ResolveProgram(AProgram);
    if (program.isEmpty() || !QDir(AWork).exists())
        return QString();

    QProcess process;
    process.setProgram(program);
    process.setArguments(AArguments);
    process.setWorkingDirectory(AWork);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1))
        return QString();
    process.waitForFinished(-1);
    QByteArray output = process.readAll();
    // A zero byte would end the text early where the output is read as C text;
    // dropping just that byte keeps everything after it.
    output.replace('\0', QByteArray());
    return QString::fromLocal8Bit(output);
}

QString QuoteForDisplay(const QString& AArgument)
{
    if (!AArgument.isEmpty() && !AArgument.contains(QLatin1Char(' ')) && !AArgument.contains(QLatin1Char('"')))
        return AArgument;
    QString quoted = AArgument;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString TLibSOMSDOS::ResolveProgram(const QString& AProgram)
{
    if (AProgram.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(AProgram))
        return AProgram;
    if (AProgram.contains(QLatin1Char('/')))
        return QString();
    return QStandardPaths::findExecutable(AProgram);
}

QString TLibSOMSDOS::RunCommandLine(const QString& ACommand, const QString& AWork)
{
    if (Trim(ACommand).isEmpty() || Trim(AWork).isEmpty())
        return QString();
    Record(ACommand, AWork);
    QStringList words = QProcess::splitCommand(ACommand);
    if (words.isEmpty())
        return QString();
    const QString program = words.takeFirst();
    return Run(program, words, AWork);
}

QString TLibSOMSDOS::RunCommandLine(
    const QString& AProgram, const QStringList& AArguments, const QString& AWork, const QString& AShownCommand)
{
    if (Trim(AProgram).isEmpty() || Trim(AWork).isEmpty())
        return QString();
    if (!AShownCommand.isEmpty()) {
        Record(AShownCommand, AWork);
        return Run(AProgram, AArguments, AWork);
    }
    QStringList shown { QuoteForDisplay(AProgram) };
    for (const QString& argument : AArguments)
        shown << QuoteForDisplay(argument);
    Record(shown.join(QLatin1Char(' ')), AWork);
    return Run(AProgram, AArguments, AWork);
}

QString TLibSOMSDOS::LastCommand()
{
    QMutexLocker lock(&gLastLock);
    return gLastCommand;
}

QString TLibSOMSDOS::LastWork()
{
    QMutexLocker lock(&gLastLock);
    return gLastWork;
}
