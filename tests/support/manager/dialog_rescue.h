// For tests of what must end the in-window dialogs: after a bound, ends the loop of every
// dialog still waiting (and runs AThen), so that the fault fails the test instead of
// hanging it.
#pragma once

#include "manager/frames/dialog_basic.h"

#include <QTimer>
#include <functional>

class DialogRescue
{
public:
    explicit DialogRescue(int ATimeoutMs, std::function<void()> AThen = {})
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [this, then = std::move(AThen)] {
            FUsed = true;
            for (TFrameDialogBasic* dialog = TFrameDialogBasic::CurrentDialog(); dialog;
                 dialog = dialog->PreviousDialog())
                dialog->DisableModal();
            if (then)
                then();
        });
        FTimer.start(ATimeoutMs);
    }
    DialogRescue(const DialogRescue&) = delete;
    DialogRescue& operator=(const DialogRescue&) = delete;

    // Whether the bound passed with dialogs left to end.
    bool used() const { return FUsed; }

private:
    QTimer FTimer;
    bool FUsed = false;
};
