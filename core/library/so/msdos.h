#pragma once

#include <QString>
#include <QStringList>

// Runs a command and captures what it prints. There is no shell in between: the
// command text is cut into a program and its arguments (quotes group words), and
// the program is found through PATH only (or given by an absolute path), so no
// part of a value can start another command.
class TLibSOMSDOS
{
public:
    // Runs ACommand in the folder AWork and returns its standard output and standard
    // error as they were written. A blank command or folder gives the empty text and
    // records nothing; a program that cannot start gives the empty text (recorded).
    static QString RunCommandLine(const QString& ACommand, const QString& AWork);
    // The same with the arguments given one by one (values need no quoting). The record
    // shows AShownCommand when one is given (a caller that speaks of the command by
    // another name), else the program and its arguments, quoted where needed.
    static QString RunCommandLine(const QString& AProgram, const QStringList& AArguments, const QString& AWork,
        const QString& AShownCommand = QString());
    // The command and the folder of the last run that passed the blank test.
    static QString LastCommand();
    static QString LastWork();

    // Where a program name is looked up: an absolute path is taken as it is, a bare
    // name through PATH; anything else (a relative path) is refused with the empty text.
    static QString ResolveProgram(const QString& AProgram);
};
