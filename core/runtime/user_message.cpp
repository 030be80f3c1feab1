#include "core/runtime/user_message.h"

#include <QTextStream>
#include <mutex>

namespace {

std::mutex gMutex;
TUserMessages::TShowProc gProc;

} // namespace

void TUserMessages::setShowProc(TShowProc AProc)
{
    std::lock_guard lock(gMutex);
    gProc = std::move(AProc);
}

bool TUserMessages::hasShowProc()
{
    std::lock_guard lock(gMutex);
    return bool(gProc);
}

int TUserMessages::Show(const TUserMessage& AMessage)
{
    TShowProc proc;
    {
        std::lock_guard lock(gMutex);
        proc = gProc;
    }
    if (proc)
        return proc(AMessage);
    QTextStream err(stderr);
    err << AMessage.Caption << ": " << AMessage.Text << Qt::endl;
    return AMessage.DefaultButton;
}

int TUserMessages::Show(const QString& AText, const QString& ACaption, int AButtons, int AIcon, int ADefaultButton)
{
    return Show(TUserMessage { AText, ACaption, AButtons, AIcon, ADefaultButton });
}
