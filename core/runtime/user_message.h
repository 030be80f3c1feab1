#pragma once

#include <QString>
#include <functional>

// A box a unit without windows wants shown: the same settings as the desktop message box
// (button sets 0-5; icons 16 error, 32 question, 48 warning, 64 information; answers 1-7).
struct TUserMessage
{
    QString Text;
    QString Caption;
    int Buttons = 0;
    int Icon = 64;
    int DefaultButton = 1;
};

// How the engine and the core, which have no windows, show a message. The desktop kit
// installs the message box here; a command-line run installs what writes the message to
// its logs. With nothing installed the text goes to standard error and the default
// button is the answer, so nothing ever waits on a box no one can see.
class TUserMessages
{
public:
    using TShowProc = std::function<int(const TUserMessage& AMessage)>;

    TUserMessages() = delete;

    // nullptr removes the installed presenter. Meant for the program's start and for tests.
    static void setShowProc(TShowProc AProc);
    static bool hasShowProc();

    static int Show(const TUserMessage& AMessage);
    static int Show(const QString& AText, const QString& ACaption, int AButtons, int AIcon, int ADefaultButton = 1);
};
