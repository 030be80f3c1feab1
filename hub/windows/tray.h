#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The notification-area icon as the main window drives it: a seam, so that a test can
// watch the window's tray without a desktop.
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };
    Q_ENUM(TBalloonFlags)

    using QObject::QObject;

    // A tray host exists to show the icon in.
    virtual bool Available() const = 0;
    virtual void setIcon(const QIcon& AIcon) = 0;
    // The hint; line breaks as CR LF.
    virtual void setToolTip(const QString& AHint) = 0;
    virtual void setContextMenu(QMenu* AMenu) = 0;
    virtual void setVisible(bool AVisible) = 0;
    virtual void showMessage(const QString& ATitle, const QString& AText, TBalloonFlags AFlags, int ATimeoutMs) = 0;

signals:
    void doubleClicked();
};

// The desktop's own tray (QSystemTrayIcon).
class TSystemTrayIcon : public TTrayIcon
{
    Q_OBJECT
public:
    explicit TSystemTrayIcon(QObject* AParent = nullptr);
    ~TSystemTrayIcon() override;

    bool Available() const override;
    void setIcon(const QIcon& AIcon) override;
    void setToolTip(const QString& AHint) override;
    void setContextMenu(QMenu* AMenu) override;
    void setVisible(bool AVisible) override;
    void showMessage(const QString& ATitle, const QString& AText, TBalloonFlags AFlags, int ATimeoutMs) override;

private:
    QSystemTrayIcon* FIcon;
};
