#include "core/runtime/user_message.h"

#include "core/runtime/secrets.h"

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
    // Every presenter shows the text masked: the box, the logs and the terminal of a run
    // without a display.
    TUserMessage masked = AMessage;
    masked.Text = TSecrets::Mask(AMessage.Text);
    TShowProc proc;
    {
        std::lock_guard lock(gMutex);
        proc = gProc;
    }
    if (proc)
        return proc(masked);
    QTextStream err(stderr);
    err << masked.Caption << ": " << masked.Text << Qt::endl;
    return masked.DefaultButton;
}

int TUserMessages::Show(const QString& AText, const QString& ACaption, int AButtons, int AIcon, int ADefaultButton)
{
    return Show(TUserMessage { AText, ACaption, AButtons, AIcon, ADefaultButton });
}
