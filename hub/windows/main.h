#pragma once

#include "hub/controller/sync.h"
#include "hub/windows/tray.h"

#include <QIcon>
#include <QList>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class TLibClickPanel;

// Tarvo's window: hidden at start, reached through its tray icon, whose picture, hint
// and balloons show the state of the runs. It holds the timer that runs every platform
// each sync_interval minutes (counted from the end of the last run), a button that runs
// the platform chosen in its list, and a gauge; it handles the orchestrator's five
// events.
//
// Where no tray host exists the window stands in for the tray: it is shown from the
// start and stays reachable (closing it minimises it, and its context menu holds the
// tray's), its timer runs while it is shown, and no balloon is shown.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // The tray to drive; the desktop's own when none is given.
    explicit TfrmMain(std::unique_ptr<TTrayIcon> ATray = {}, QWidget* AParent = nullptr);
    ~TfrmMain() override;

    // Which list the tray's picture comes from.
    enum TTrayImages { tiIcones, tiSincronizando };

    // No one is in front of the screen (a window-mode run without a display): a run's
    // errors stay in the exception log instead of a box no one can close.
    void setUnattended(bool AValue) { FUnattended = AValue; }
    bool Unattended() const { return FUnattended; }
    // No tray host: the window stands in for it (see above).
    bool Trayless() const { return FTrayless; }

    QWidget* Panel1;
    QLabel* Image1;
    QLabel* lbSystem;
    QLabel* Label2;
    QWidget* pnSync;
    QLabel* Label3;
    QComboBox* cbPlataforma;
    TLibClickPanel* Image2;
    QLabel* lbPlataforma;
    QProgressBar* GaugeTotal;
    TTrayIcon* TrayIcon;
    QMenu* PopupMenu;
    QAction* Sincronizar1;
    QAction* Sobre1;
    QAction* Fechar1;
    QTimer* TimerSync;
    QList<QIcon> imlIcones;
    QList<QIcon> imlSincronizando;

    // The tray's state.
    TTrayImages TrayImages() const { return FTrayImages; }
    int TrayImageIndex() const { return FTrayImageIndex; }
    bool TrayAnimate() const;
    QString TrayHint() const { return FTrayHint; }
    QString BalloonText() const { return FBalloonText; }
    TTrayIcon::TBalloonFlags BalloonFlags() const { return FBalloonFlags; }

    // The handlers; those that run may raise (from a click or a timer the exception is
    // reported as the application reports any other).
    void TrayIconDblClick();
    void TimerSyncTimer();
    void Sincronizar1Click();
    void Image2Click();
    void Sobre1Click();
    void Fechar1Click();
    void HandleSyncStarted();
    void HandleSyncFinished();
    void HandleBeforeSyncPlatform(const QString& APlatformName);
    void HandleAfterSyncPlatform(const QString& APlatformName, const TSyncOrders& AOrders);
    void HandleSyncErrorPlatform(const QString& APlatformName, const QString& AErrors);
    void ResetStatus();
    void SetTrayIdle();
    // Only while the window is hidden; an empty text gives the tray's hint.
    void ShowBalloon(TTrayIcon::TBalloonFlags AFlags, const QString& AText);

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void SetTray(TTrayImages AImages, int AIndex, const QString& AHint);
    void SetAnimate(bool AValue);
    void NextTrayImage();
    // Starts the timer when the interval lets it fire: a 0-ms timer would fire without pause.
    void EnableTimerSync();
    // A run a person asked for: ManualSync during it, also when it raises.
    void ManualRun(const QString& AKey);
    TSync* Sync() const;

    std::unique_ptr<TTrayIcon> FTray;
    QTimer* FAnimation;
    TTrayImages FTrayImages = tiIcones;
    int FTrayImageIndex = 0;
    QString FTrayHint;
    QString FBalloonText;
    TTrayIcon::TBalloonFlags FBalloonFlags = TTrayIcon::bfNone;
    bool FTrayless = false;
    bool FUnattended = false;
    // The program is ending: hiding the window runs nothing any more.
    bool FClosing = false;
};
