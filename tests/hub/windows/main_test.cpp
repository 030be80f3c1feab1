/*
 * Tests the main window that starts the hub's runs from its timer, its tray menu and its run
 * button, and shows their outcome in the tray, in balloons and in message boxes. The fixture
 * enables the modal hook, reaches the scripted hub's sync object, and only then lets window()
 * build the form around a RecordingTray. The tray records visibility, menu, balloons and icon
 * changes. Tests set platform().OnSync before an action to read the window's state in the middle
 * of a run or to add errors and orders. Afterwards they check trayState(), the recorded boxes in
 * FMessages and TLibModalHook::Shown(), and the timer.
 */
#include "hub/windows/main.h"

#include "core/library/system/system.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/modal_hook.h"
#include "support/gui/widget_check.h"
#include "support/gui_wait.h"
#include "support/user_messages.h"
#include "support/windows/recording_tray.h"
#include "support/windows/scripted_hub.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The three tray hints: idle, during a run, and after a run with errors. The error hint's CRLF
// break is part of the balloon text compared below, so it must match exactly.
const QString kIdleHint = QStringLiteral("Tarvo - Sincronizador de dados");
const QString kRunningHint = QStringLiteral("Tarvo - Sincronizando os dados");
const QString kErrorHint = QStringLiteral("Tarvo - Erros encontrados na sincronização!\r\nFavor conferir.");

// The window over a scripted hub, with a tray the test watches and boxes recorded.
class MainWindow : public ::testing::Test
{
protected:
    // By default there is one platform. MainWindowWithoutPlatforms passes false as the Platform's
    // second field, and the list then shows no enabled platform.
    explicit MainWindow(const QList<ScriptedHub::Platform>& APlatforms = { { QStringLiteral("Oskelt") } })
        : FHub(APlatforms)
    {
        // The hook is enabled and emptied before any form exists, so every box the window opens,
        // even during its construction, lands in Shown() and is answered from keys queued with
        // PushKey.
        TLibModalHook::SetEnabled(true);
        TLibModalHook::Clear();
        // Touches the hub's sync object once before window() runs. Tests later read ManualSync()
        // through the same call.
        FHub.sync();
    }
    ~MainWindow() override
    {
        // The window is destroyed while the hook is still enabled, so anything it opens on the way
        // out is still recorded. Only then is the record emptied.
        FWindow.reset();
        TLibModalHook::Clear();
    }

    // Building the form starts a run at once (see CreationRuns...), so OnSync must be set before
    // this call to see that run. FTray is a raw pointer into the tray whose ownership moves to the
    // form; it stays valid only while FWindow lives. With ATrayAvailable false the tray reports no
    // host.
    TfrmMain& window(bool ATrayAvailable = true)
    {
        auto tray = std::make_unique<RecordingTray>(ATrayAvailable);
        FTray = tray.get();
        FWindow = std::make_unique<TfrmMain>(std::move(tray));
        return *FWindow;
    }
    TFakePlatform& platform() { return FHub.platform(); }
    // The window's tray state as one line.
    QString trayState() const
    {
        // The string is image list/index/animated or stopped/hint. For example "icones/0/parada/"
        // plus kIdleHint when idle, and "sincronizando/1/animada/" plus kRunningHint in the middle
        // of a run.
        return QStringLiteral("%1/%2/%3/%4")
            .arg(FWindow->TrayImages() == TfrmMain::tiIcones ? "icones" : "sincronizando")
            .arg(FWindow->TrayImageIndex())
            .arg(FWindow->TrayAnimate() ? "animada" : "parada")
            .arg(FWindow->TrayHint());
    }

    // FHub is declared first, so it is built before window() can need it and destroyed after
    // FWindow. FMessages records the message boxes the window shows.
    ScriptedHub FHub;
    RecordedMessages FMessages;
    RecordingTray* FTray = nullptr;
    std::unique_ptr<TfrmMain> FWindow;
};

// The same window over a platform whose second Platform field is false. The platform list then
// carries the "no enabled platforms" entry in that platform's place.
class MainWindowWithoutPlatforms : public MainWindow
{
protected:
    MainWindowWithoutPlatforms()
        : MainWindow({ { QStringLiteral("Oskelt"), false } })
    {
    }
};

} // namespace

TEST_F(MainWindow, CreationRunsEveryPlatformAtOnceHiddenAndStartsTheTimer)
{
    bool visibleDuringRun = true;
    // FWindow is assigned only after make_unique returns, so during the construction run this
    // reads a null window.
    platform().OnSync = [&](TFakePlatform&) { visibleDuringRun = FWindow && FWindow->isVisible(); };
    TfrmMain& form = window();
    EXPECT_EQ(platform().Runs, 1);
    EXPECT_FALSE(visibleDuringRun);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.TimerSync->isActive());
    // The sync interval is 15 minutes in milliseconds: 15 × 60 × 1000 = 900000.
    EXPECT_EQ(form.TimerSync->interval(), 15 * 60 * 1000);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarvo ") + TLibSystem::Build());
    EXPECT_EQ(form.lbSystem->text(), QStringLiteral("Tarvo"));
    EXPECT_EQ(form.lbPlataforma->text(), QStringLiteral("Aguardando sincronização"));
    // Entry 0 means every platform. It is followed by one lower-case entry per platform, and it is
    // selected at start.
    EXPECT_EQ(form.cbPlataforma->count(), 2);
    EXPECT_EQ(form.cbPlataforma->itemText(0), QStringLiteral("Todas"));
    EXPECT_EQ(form.cbPlataforma->itemText(1), QStringLiteral("oskelt"));
    EXPECT_EQ(form.cbPlataforma->currentIndex(), 0);
    EXPECT_TRUE(FTray->Visible);
    EXPECT_EQ(FTray->Menu, form.PopupMenu);
    QStringList menu;
    for (QAction* action : form.PopupMenu->actions())
        menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(menu, (QStringList { "Sincronizar", "Sobre", "-", "Fechar o Sistema" }));
    EXPECT_EQ(trayState(), QStringLiteral("icones/0/parada/") + kIdleHint);
    // Four idle pictures and twenty animation frames. Index 3 of the idle list is the picture used
    // after errors.
    EXPECT_EQ(form.imlIcones.size(), 4);
    EXPECT_EQ(form.imlSincronizando.size(), 20);
}

TEST_F(MainWindow, TrayFollowsTheRunsAndBalloonsShowOnlyWhileHidden)
{
    TfrmMain& form = window();
    QString during;
    platform().OnSync = [&](TFakePlatform&) { during = trayState(); };
    // TimerSyncTimer is called directly, as the timer's timeout would call it. The run happens
    // inside the call, so `during` holds the mid-run tray state.
    form.TimerSyncTimer();
    EXPECT_EQ(during, QStringLiteral("sincronizando/1/animada/") + kRunningHint);
    EXPECT_EQ(trayState(), QStringLiteral("icones/0/parada/") + kIdleHint);
    // After a clean hidden run the balloon fields fall back to the idle hint with no flags, and
    // nothing is sent to the tray.
    EXPECT_EQ(form.BalloonText(), kIdleHint);
    EXPECT_EQ(form.BalloonFlags(), TTrayIcon::bfNone);
    EXPECT_TRUE(FTray->Balloons.isEmpty());

    // Errors while hidden: the error picture and hint, the animation left running (the
    // idle list's pictures then follow one another), and an error balloon with the hint.
    platform().OnSync = [](TFakePlatform& p) { p.AddError(QStringLiteral("Produto 12 recusado")); };
    form.TimerSyncTimer();
    EXPECT_EQ(trayState(), QStringLiteral("icones/3/animada/") + kErrorHint);
    ASSERT_EQ(FTray->Balloons.size(), 1);
    EXPECT_EQ(FTray->Balloons[0].Title, QStringLiteral("Sincronização de dados"));
    EXPECT_EQ(FTray->Balloons[0].Text, kErrorHint);
    EXPECT_EQ(FTray->Balloons[0].Flags, TTrayIcon::bfError);
    // The error balloon stays up for 60000 ms, one minute.
    EXPECT_EQ(FTray->Balloons[0].TimeoutMs, 60000);
    const int changes = FTray->IconChanges;
    // The animation is left running over the idle list, so the icon must change at least twice
    // more while WaitFor keeps events flowing. The image list stays the idle one.
    ASSERT_TRUE(WaitFor([&] { return FTray->IconChanges >= changes + 2; }));
    EXPECT_EQ(form.TrayImages(), TfrmMain::tiIcones);
    // While hidden a run's errors show no box.
    EXPECT_TRUE(TLibModalHook::Shown().isEmpty());

    // New orders while hidden: an information balloon; the next clean run is idle again.
    platform().OnSync = [](TFakePlatform& p) { p.SetOrders(3); };
    form.TimerSyncTimer();
    ASSERT_EQ(FTray->Balloons.size(), 2);
    EXPECT_EQ(
        FTray->Balloons[1].Text, QStringLiteral("Novos pedidos disponíveis no sistema\r\n\r\n3 pedidos da Oskelt"));
    EXPECT_EQ(FTray->Balloons[1].Flags, TTrayIcon::bfInfo);
    EXPECT_EQ(trayState(), QStringLiteral("icones/0/parada/") + kIdleHint);
    // A hidden run leaves the gauge at 0.
    EXPECT_EQ(form.GaugeTotal->value(), 0);

    // Shown: no balloon; the gauge advances and the status names the platform.
    form.show();
    QString status;
    platform().OnSync = [&](TFakePlatform& p) {
        status = form.lbPlataforma->text();
        p.SetOrders(2);
    };
    // The menu action also runs synchronously. The shown form makes the status name the platform
    // during the run.
    form.Sincronizar1->trigger();
    EXPECT_EQ(status, QStringLiteral("Sincronizando Oskelt..."));
    EXPECT_EQ(FTray->Balloons.size(), 2);
    // Unlike the hidden runs above, the gauge keeps the value 1 after this shown run.
    EXPECT_EQ(form.GaugeTotal->value(), 1);

    // Errors while shown: a read-only text box titled with the platform, no balloon.
    TLibModalHook::PushKey(Qt::Key_Escape);
    platform().OnSync = [](TFakePlatform& p) { p.AddError(QStringLiteral("Falha no pedido 7")); };
    form.Sincronizar1->trigger();
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown()[0].Caption, QStringLiteral("Oskelt"));
    EXPECT_TRUE(TLibModalHook::Shown()[0].Text.contains(QStringLiteral("Falha no pedido 7")));
    EXPECT_EQ(FTray->Balloons.size(), 2);
    // The error picture is set even though a box was shown instead of a balloon.
    EXPECT_EQ(form.TrayImageIndex(), 3);
}

TEST_F(MainWindow, TheMenusRunIsManualAndTheTimersIsNot)
{
    TfrmMain& form = window();
    QList<bool> manual;
    // Reading ManualSync() inside each run shows who started it: true for the menu, false for the
    // timer.
    platform().OnSync = [&](TFakePlatform&) { manual << FHub.sync()->ManualSync(); };
    form.Sincronizar1->trigger();
    form.TimerSyncTimer();
    EXPECT_EQ(manual, (QList<bool> { true, false }));
    // The flag is cleared after the run, and the timer is running again.
    EXPECT_FALSE(FHub.sync()->ManualSync());
    EXPECT_TRUE(form.TimerSync->isActive());
}

TEST_F(MainWindow, TheRunButtonRunsTheChosenLineAndReportsTheTime)
{
    TfrmMain& form = window();
    form.show();
    struct
    {
        bool panelEnabled, manual;
        int maximum;
    } seen {};
    platform().OnSync = [&](TFakePlatform&) {
        seen = { form.pnSync->isEnabled(), FHub.sync()->ManualSync(), form.GaugeTotal->maximum() };
        // The sandbox clock moves 65 s during the run, so the time box reads 00:01:05 (65 s = 1
        // min 5 s).
        FHub.sandbox().clock().advance(65 * 1000);
    };
    form.Image2Click();
    EXPECT_FALSE(seen.panelEnabled);
    EXPECT_TRUE(seen.manual);
    // With the "all" entry and one configured platform, the gauge's maximum is 1.
    EXPECT_EQ(seen.maximum, 1);
    ASSERT_EQ(FMessages.Shown().size(), 1);
    EXPECT_EQ(FMessages.Shown()[0].Caption, QStringLiteral("Fim da sincronização"));
    EXPECT_EQ(FMessages.Shown()[0].Text, QStringLiteral("Tempo de sincronização: 00:01:05"));
    EXPECT_EQ(FMessages.Shown()[0].Icon, 64);
    EXPECT_TRUE(form.pnSync->isEnabled());
    EXPECT_FALSE(FHub.sync()->ManualSync());
    EXPECT_EQ(form.lbPlataforma->text(), QStringLiteral("Aguardando sincronização"));
    EXPECT_EQ(form.GaugeTotal->value(), 0);

    // One platform chosen; with errors there is no time box, the text box instead.
    form.cbPlataforma->setCurrentIndex(1);
    TLibModalHook::PushKey(Qt::Key_Escape);
    platform().OnSync = [](TFakePlatform& p) { p.AddError(QStringLiteral("erro")); };
    const int runs = platform().Runs;
    form.Image2Click();
    EXPECT_EQ(platform().Runs, runs + 1);
    // FMessages still holds only the earlier time box. This run's errors went to the hook's text
    // box instead.
    EXPECT_EQ(FMessages.Shown().size(), 1);
    EXPECT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_TRUE(form.pnSync->isEnabled());
}

TEST_F(MainWindow, AButtonRunSkippedForAnotherTarvoSaysSoAndShowsNoTime)
{
    TfrmMain& form = window();
    form.show();
    // Another process's run: its lock on the platform's file.
    const int other = ::open(QFile::encodeName(TSync::LockFileName(QStringLiteral("oskelt"))).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const int runs = platform().Runs;
    FMessages.Clear();
    form.Image2Click();
    ::close(other);
    // No run happened: the count is unchanged.
    EXPECT_EQ(platform().Runs, runs);
    ASSERT_EQ(FMessages.Shown().size(), 1);
    EXPECT_EQ(FMessages.Shown()[0].Caption, QStringLiteral("Sincronização não realizada"));
    EXPECT_EQ(FMessages.Shown()[0].Text,
        QStringLiteral("A sincronização não foi feita: outro processo do Tarvo está sincronizando a plataforma "
                       "Oskelt.\r\n\r\nTente de novo quando ele terminar."));
    // The refusal is written to the sync log as well as shown in a box.
    EXPECT_TRUE(FHub.syncLog().contains(QStringLiteral(
        "Oskelt - Sincronização não iniciada: outro processo do Tarvo está sincronizando esta plataforma\r\n")));
    EXPECT_TRUE(form.pnSync->isEnabled());
}

TEST_F(MainWindow, ARunAskedForDuringARunKeepsWhoAskedAndTheButtonReportsItsOwnRun)
{
    TfrmMain& form = window();
    // A tray click served inside a timer's run: the run it leads to is a manual one.
    QList<bool> manual;
    platform().OnSync = [&](TFakePlatform&) {
        manual << FHub.sync()->ManualSync();
        // Only the first run triggers the menu. That request is kept and served after the timer's
        // run as its own manual run, giving { false, true }.
        if (manual.size() == 1)
            form.Sincronizar1->trigger();
    };
    form.TimerSyncTimer();
    EXPECT_EQ(manual, (QList<bool> { false, true }));
    EXPECT_FALSE(FHub.sync()->ManualSync());

    // The button's run fails and a tray click inside it runs afterwards without errors:
    // the button reports its own run (the error text box, no elapsed time).
    form.show();
    TLibModalHook::PushKey(Qt::Key_Escape);
    FMessages.Clear();
    int runs = 0;
    platform().OnSync = [&](TFakePlatform& p) {
        // The first (button) run asks for a menu run and then fails. The second run is clean. Only
        // the button run's errors are reported: one text box and no time box.
        if (++runs == 1) {
            form.Sincronizar1->trigger();
            p.AddError(QStringLiteral("erro do botão"));
        }
    };
    form.Image2Click();
    EXPECT_EQ(runs, 2);
    // On failure, the caption of the unexpected box is printed.
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << FMessages.Shown().value(0).Caption.toStdString();
    ASSERT_EQ(TLibModalHook::Shown().size(), 1);
    EXPECT_TRUE(TLibModalHook::Shown()[0].Text.contains(QStringLiteral("erro do botão")));
}

TEST_F(MainWindow, TheTimerRestsDuringARunAndCountsFromItsEnd)
{
    TfrmMain& form = window();
    ASSERT_TRUE(form.TimerSync->isActive());
    bool activeDuring = true;
    platform().OnSync = [&](TFakePlatform&) { activeDuring = form.TimerSync->isActive(); };
    form.TimerSyncTimer();
    EXPECT_FALSE(activeDuring);
    // Started again at the run's end, with the whole interval ahead.
    EXPECT_TRUE(form.TimerSync->isActive());
    // The remaining time is more than the interval minus one minute. So the timer was started
    // again at the run's end, not left counting from before.
    EXPECT_GT(form.TimerSync->remainingTime(), form.TimerSync->interval() - 60 * 1000);
}

TEST_F(MainWindowWithoutPlatforms, TheListSaysSoAndTheButtonGetsTheOrchestratorsBox)
{
    TfrmMain& form = window();
    ASSERT_EQ(form.cbPlataforma->count(), 2);
    EXPECT_EQ(form.cbPlataforma->itemText(1), QStringLiteral("Não há plataformas habilitadas"));
    form.show();
    form.cbPlataforma->setCurrentIndex(1);
    FMessages.Clear();
    // With the "no platforms" entry chosen, the button gets the orchestrator's box. At least one
    // box appears, and the first carries its caption.
    form.Image2Click();
    ASSERT_GE(FMessages.Shown().size(), 1);
    EXPECT_EQ(FMessages.Shown()[0].Caption, QStringLiteral("Plataforma não implementada ou desabilitada no Tarvo"));
}

TEST_F(MainWindow, ShowingStopsTheTimerAndClosingHidesRunsAndRestartsIt)
{
    TfrmMain& form = window();
    const int runs = platform().Runs;
    // A double click during a run does nothing.
    platform().OnSync = [&](TFakePlatform&) { FTray->doubleClick(); };
    form.Sincronizar1->trigger();
    EXPECT_FALSE(form.isVisible());
    platform().OnSync = nullptr;

    // Outside a run, a double click shows the form and stops the timer.
    FTray->doubleClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.TimerSync->isActive());

    // Minimised: nothing runs, the timer stays off.
    form.showMinimized();
    // processEvents lets the minimise take effect. Only the menu's run has been counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform().Runs, runs + 1);
    EXPECT_FALSE(form.TimerSync->isActive());

    form.showNormal();
    // Closing hides the form. The run that follows is awaited with WaitFor, which keeps the event
    // loop turning, and the timer is started again afterwards.
    form.close();
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(WaitFor([&] { return platform().Runs == runs + 2; }));
    EXPECT_TRUE(form.TimerSync->isActive());
    // Hiding runs at once again, however recent the last run.
    form.show();
    form.hide();
    ASSERT_TRUE(WaitFor([&] { return platform().Runs == runs + 3; }));
    EXPECT_TRUE(form.TimerSync->isActive());

    // A timer with no interval would fire without pause: it never starts.
    form.show();
    // With a zero interval, hiding still runs once but the timer is not started.
    form.TimerSync->setInterval(0);
    form.hide();
    ASSERT_TRUE(WaitFor([&] { return platform().Runs == runs + 4; }));
    EXPECT_FALSE(form.TimerSync->isActive());
}

TEST_F(MainWindow, AboutNamesTheBuildAndTheExecutable)
{
    TfrmMain& form = window();
    form.Sobre1->trigger();
    ASSERT_EQ(FMessages.Shown().size(), 1);
    // The caption carries the build, the same value as the window title.
    EXPECT_EQ(FMessages.Shown()[0].Caption, QStringLiteral("Tarvo ") + TLibSystem::Build());
    EXPECT_EQ(FMessages.Shown()[0].Text,
        QStringLiteral("Programa destinado a sincronizar informações no banco de dados.\r\n\r\n")
            + QCoreApplication::applicationFilePath());
}

TEST_F(MainWindow, WithoutATrayHostTheWindowStaysReachableAndItsTimerRuns)
{
    // Without a tray host the form is visible from the start. Closing it runs a sync while the
    // form stays visible.
    TfrmMain& form = window(false);
    EXPECT_TRUE(form.Trayless());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.TimerSync->isActive());
    const int runs = platform().Runs;
    form.close();
    ASSERT_TRUE(WaitFor([&] { return platform().Runs == runs + 1; }));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.TimerSync->isActive());
    // Errors: no balloon (there is no tray); unattended, no box either.
    form.setUnattended(true);
    form.showNormal();
    platform().OnSync = [](TFakePlatform& p) { p.AddError(QStringLiteral("erro")); };
    form.TimerSyncTimer();
    EXPECT_TRUE(FTray->Balloons.isEmpty());
    EXPECT_TRUE(TLibModalHook::Shown().isEmpty());
    EXPECT_TRUE(FHub.errorLog().contains(QStringLiteral("erro")));
}

TEST_F(MainWindow, ThePictureShowsTheWholeWindowAndTheTrayAnimation)
{
    TfrmMain& form = window();
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    const QStringList texts = WidgetCheck::VisibleTexts(&form);
    for (const char* expected :
        { "Tarvo", "Sincronizador de dados", "Plataforma", "Todas", "Aguardando sincronização", "0%" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(" | ").toStdString();
    EXPECT_EQ(WidgetCheck::CutControls(&form), QStringList());
    // Screenshots go to a folder under the build-defined binary directory, created if missing.
    const QString folder = QStringLiteral(TARVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QImage picture = form.grab().toImage();
    // grab() works in device pixels. At a ratio of 2, a 400×300 form gives an 800×600 image.
    EXPECT_EQ(picture.size(), form.size() * form.devicePixelRatio());
    picture.save(folder + QStringLiteral("/main.png"));

    // The tray's animation: every frame draws something, and the frames differ as it turns.
    QImage tray(20 * 20, 20, QImage::Format_ARGB32);
    tray.fill(Qt::white);
    QPainter painter(&tray);
    ASSERT_GE(form.imlSincronizando.size(), 2);
    QList<QImage> frames;
    for (int i = 0; i < form.imlSincronizando.size(); ++i) {
        form.imlSincronizando[i].paint(&painter, QRect(i * 20 + 2, 2, 16, 16));
        const QImage frame = tray.copy(i * 20 + 2, 2, 16, 16);
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += frame.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        // More than 16 of the 256 pixels must differ from white for the frame to count as drawn.
        EXPECT_GT(drawn, 16) << "frame " << i << " is (almost) blank";
        frames << frame;
    }
    painter.end();
    // If every frame equalled the first, its count would equal the list's size.
    EXPECT_NE(frames.count(frames.first()), frames.size()) << "every frame is the same picture";
    tray.save(folder + QStringLiteral("/tray_sincronizando.png"));
}
