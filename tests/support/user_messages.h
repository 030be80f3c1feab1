// Records what units without windows show the person, in place of any presenter, for
// the scope of a test; the answer given back is set by the test.
#pragma once

#include "core/runtime/user_message.h"

#include <QList>

class RecordedMessages
{
public:
    explicit RecordedMessages(int AAnswer = 1)
    {
        TUserMessages::setShowProc([this, AAnswer](const TUserMessage& AMessage) {
            FShown.append(AMessage);
            return AAnswer;
        });
    }
    ~RecordedMessages() { TUserMessages::setShowProc(nullptr); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    const QList<TUserMessage>& Shown() const { return FShown; }
    void Clear() { FShown.clear(); }

private:
    QList<TUserMessage> FShown;
};
