// A tray that records what the main window shows in it, for tests without a desktop.
#pragma once

#include "hub/windows/tray.h"

#include <QList>
#include <QString>

class RecordingTray : public TTrayIcon
{
public:
    struct Balloon
    {
        QString Title;
        QString Text;
        TBalloonFlags Flags;
        int TimeoutMs;
    };

    explicit RecordingTray(bool AAvailable = true)
        : FAvailable(AAvailable)
    {
    }

    bool Available() const override { return FAvailable; }
    void setIcon(const QIcon& AIcon) override
    {
        Icon = AIcon;
        ++IconChanges;
    }
    void setToolTip(const QString& AHint) override { Hint = AHint; }
    void setContextMenu(QMenu* AMenu) override { Menu = AMenu; }
    void setVisible(bool AVisible) override { Visible = AVisible; }
    void showMessage(const QString& ATitle, const QString& AText, TBalloonFlags AFlags, int ATimeoutMs) override
    {
        Balloons.append({ ATitle, AText, AFlags, ATimeoutMs });
    }

    // The user double-clicks the icon.
    void doubleClick() { emit doubleClicked(); }

    QIcon Icon;
    int IconChanges = 0;
    QString Hint;
    QMenu* Menu = nullptr;
    bool Visible = false;
    QList<Balloon> Balloons;

private:
    bool FAvailable;
};
