#include "hub/windows/main.h"

#include "core/library/forms/forms.h"
#include "core/library/system/system.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/textboxes.h"
#include "core/runtime/datetime.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "hub/forms/form_parts.h"
#include "hub/forms/pictures.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShowEvent>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kHintRunning = QStringLiteral("Tarvo - Sincronizando os dados");
const QString kHintIdle = QStringLiteral("Tarvo - Sincronizador de dados");
const QString kHintError = QStringLiteral("Tarvo - Erros encontrados na sincronização!\r\nFavor conferir.");
const QString kBalloonTitle = QStringLiteral("Sincronização de dados");
constexpr int kBalloonTimeoutMs = 60000;
constexpr int kAnimationMs = 100;
constexpr int kIdleImages = 4;
constexpr int kRunningImages = 20;
constexpr int kErrorImage = 3;

} // namespace

TfrmMain::TfrmMain(std::unique_ptr<TTrayIcon> ATray, QWidget* AParent)
    : QWidget(AParent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , FTray(ATray ? std::move(ATray) : std::make_unique<TSystemTrayIcon>())
    , FAnimation(new QTimer(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Sincronizador"));
    setFixedSize(476, 193);
    setFont(TLibForms::DesignFont(QStringLiteral("Tahoma"), 11, false, QFont::SansSerif));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    for (int i = 0; i < kIdleImages; ++i)
        imlIcones << QIcon(TPictures::Pixmap(QStringLiteral("tray/idle_%1").arg(i), QSize(64, 64)));
    for (int i = 0; i < kRunningImages; ++i)
        imlSincronizando << QIcon(
            TPictures::Pixmap(QStringLiteral("tray/sync_%1").arg(i, 2, 10, QLatin1Char('0')), QSize(64, 64)));
    setWindowIcon(imlIcones[0]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);

    Panel1 = TFormParts::Panel(this, "Panel1", 89, QStringLiteral("#032040"));
    auto* banner = new QHBoxLayout(Panel1);
    banner->setContentsMargins(0, 0, 8, 0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(TPictures::Pixmap(QStringLiteral("main/banner"), QSize(249, 89)));
    banner->addWidget(Image1);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    lbSystem = TFormParts::Label(QStringLiteral("Tarvo"), Panel1, "lbSystem");
    lbSystem->setFont(TLibForms::DesignFont(QStringLiteral("Tahoma"), 24, true, QFont::SansSerif));
    lbSystem->setStyleSheet(QStringLiteral("color: white;"));
    Label2 = TFormParts::Label(QStringLiteral("Sincronizador de dados"), Panel1, "Label2");
    Label2->setFont(TLibForms::DesignFont(QStringLiteral("Tahoma"), 16, false, QFont::SansSerif));
    Label2->setStyleSheet(QStringLiteral("color: white;"));
    titles->addStretch();
    titles->addWidget(lbSystem);
    titles->addWidget(Label2);
    titles->addStretch();
    banner->addLayout(titles, 1);
    layout->addWidget(Panel1);

    pnSync = TFormParts::Panel(this, "pnSync", 41, QStringLiteral("#49B3F1"));
    auto* sync = new QHBoxLayout(pnSync);
    sync->setContentsMargins(8, 3, 3, 3);
    Label3 = TFormParts::Label(QStringLiteral("Plataforma"), pnSync, "Label3");
    QFont bold = font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label3->setStyleSheet(QStringLiteral("color: #032040;"));
    cbPlataforma = new QComboBox(pnSync);
    cbPlataforma->setObjectName(QStringLiteral("cbPlataforma"));
    Image2 = new TLibClickPanel(pnSync);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(TPictures::Pixmap(QStringLiteral("main/run"), QSize(35, 35)));
    Image2->setFixedSize(35, 35);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(QStringLiteral("Sincronizar a plataforma escolhida"));
    sync->addWidget(Label3);
    sync->addWidget(cbPlataforma, 1);
    sync->addWidget(Image2);
    layout->addWidget(pnSync);

    lbPlataforma = TFormParts::Label(QString(), this, "lbPlataforma");
    lbPlataforma->setFont(bold);
    lbPlataforma->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(lbPlataforma);
    GaugeTotal = new QProgressBar(this);
    GaugeTotal->setObjectName(QStringLiteral("GaugeTotal"));
    GaugeTotal->setFixedSize(464, 25);
    GaugeTotal->setTextVisible(true);
    layout->addWidget(GaugeTotal, 0, Qt::AlignHCenter);
    layout->addStretch();

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Sincronizar1 = PopupMenu->addAction(QStringLiteral("Sincronizar"));
    Sobre1 = PopupMenu->addAction(QStringLiteral("Sobre"));
    PopupMenu->addSeparator();
    Fechar1 = PopupMenu->addAction(QStringLiteral("Fechar o Sistema"));

    TrayIcon = FTray.get();
    TrayIcon->setContextMenu(PopupMenu);
    FTrayless = !TrayIcon->Available();

    TimerSync = new QTimer(this);
    TimerSync->setObjectName(QStringLiteral("TimerSync"));
    FAnimation->setInterval(kAnimationMs);

    connect(TimerSync, &QTimer::timeout, this, [this] { TFormParts::Run([this] { TimerSyncTimer(); }); });
    connect(FAnimation, &QTimer::timeout, this, [this] { NextTrayImage(); });
    connect(TrayIcon, &TTrayIcon::doubleClicked, this, [this] { TrayIconDblClick(); });
    connect(Image2, &TLibClickPanel::clicked, this, [this] { TFormParts::Run([this] { Image2Click(); }); });
    connect(Sincronizar1, &QAction::triggered, this, [this] { TFormParts::Run([this] { Sincronizar1Click(); }); });
    connect(Sobre1, &QAction::triggered, this, [this] { TFormParts::Run([this] { Sobre1Click(); }); });
    connect(Fechar1, &QAction::triggered, this, [this] { Fechar1Click(); });
    if (FTrayless) {
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APosition) { PopupMenu->popup(mapToGlobal(APosition)); });
    }

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FClosing = true;
    if (TSync::hasInstance()) {
        TSync* sync = TSync::getInstance();
        sync->OnSyncStarted = nullptr;
        sync->OnSyncFinished = nullptr;
        sync->BeforeSyncPlatform = nullptr;
        sync->AfterSyncPlatform = nullptr;
        sync->OnSyncErrorPlatform = nullptr;
    }
}

TSync* TfrmMain::Sync() const
{
    return TSync::getInstance();
}

void TfrmMain::FormCreate()
{
    TSync* sync = Sync();
    sync->OnSyncStarted = [this] { HandleSyncStarted(); };
    sync->OnSyncFinished = [this] { HandleSyncFinished(); };
    sync->BeforeSyncPlatform = [this](const QString& AName) { HandleBeforeSyncPlatform(AName); };
    sync->AfterSyncPlatform
        = [this](const QString& AName, const TSyncOrders& AOrders) { HandleAfterSyncPlatform(AName, AOrders); };
    sync->OnSyncErrorPlatform
        = [this](const QString& AName, const QString& AErrors) { HandleSyncErrorPlatform(AName, AErrors); };

    cbPlataforma->addItem(QStringLiteral("Todas"));
    cbPlataforma->addItems(sync->getPlatformsStr().split(sLineBreak));
    cbPlataforma->setCurrentIndex(0);
    ResetStatus();
    SetTrayIdle();
    TrayIcon->setVisible(true);

    setWindowTitle(QStringLiteral("Tarvo ") + TLibSystem::Build());
    lbSystem->setText(QStringLiteral("Tarvo"));
    TimerSync->setInterval(int(sync->getSyncIntervalInMilliSeconds()));

    // A first run that raised still leaves the timer on: the next one may succeed.
    TFormParts::Run([this] { TimerSyncTimer(); });
    EnableTimerSync();
    if (FTrayless)
        show();
}

void TfrmMain::EnableTimerSync()
{
    if (TimerSync->interval() > 0)
        TimerSync->start();
}

void TfrmMain::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    // A window restored from the taskbar was never hidden.
    if (!AEvent->spontaneous())
        FormShow();
}

void TfrmMain::hideEvent(QHideEvent* AEvent)
{
    QWidget::hideEvent(AEvent);
    // Minimised, the window is still there: nothing runs.
    if (!AEvent->spontaneous() && !isMinimized() && !FClosing)
        FormHide();
}

void TfrmMain::closeEvent(QCloseEvent* AEvent)
{
    AEvent->ignore();
    if (FClosing)
        return;
    if (!FTrayless) {
        hide();
        return;
    }
    // Without a tray the window is the only way back: it goes to the taskbar, and the
    // run a hide brings runs all the same.
    showMinimized();
    QTimer::singleShot(0, this, [this] {
        TFormParts::Run([this] { TimerSyncTimer(); });
        EnableTimerSync();
    });
}

void TfrmMain::FormShow()
{
    if (!FTrayless)
        TimerSync->stop();
}

void TfrmMain::FormHide()
{
    // After the hide has finished, so the window is gone while the run works.
    QTimer::singleShot(0, this, [this] {
        if (FClosing || isVisible())
            return;
        TFormParts::Run([this] { TimerSyncTimer(); });
        EnableTimerSync();
    });
}

void TfrmMain::TrayIconDblClick()
{
    if (Sync()->Synchronizing())
        return;
    showNormal();
    raise();
    activateWindow();
}

void TfrmMain::TimerSyncTimer()
{
    const bool enabled = TimerSync->isActive();
    TimerSync->stop();
    struct TRestore
    {
        TfrmMain* Form;
        bool Enabled;
        ~TRestore()
        {
            if (Enabled)
                Form->EnableTimerSync();
        }
    } restore { this, enabled };
    Sync()->Sync(QStringLiteral("all"));
}

void TfrmMain::ManualRun(const QString& AKey)
{
    TSync* sync = Sync();
    // Back to what it was: a click served inside a busy run leaves that run's flag alone.
    struct TRestore
    {
        TSync* Sync;
        bool Manual;
        ~TRestore() { Sync->setManualSync(Manual); }
    } restore { sync, sync->ManualSync() };
    sync->setManualSync(true);
    sync->Sync(AKey);
}

void TfrmMain::Sincronizar1Click()
{
    ManualRun(QStringLiteral("all"));
}

void TfrmMain::Image2Click()
{
    const qint64 start = TClock::instance().msecsSinceStart();
    pnSync->setEnabled(false);
    struct TReset
    {
        TfrmMain* Form;
        ~TReset() { Form->ResetStatus(); }
    } reset { this };

    GaugeTotal->setValue(0);
    QString key;
    if (cbPlataforma->currentIndex() > 0) {
        key = cbPlataforma->currentText();
        GaugeTotal->setMaximum(1);
    } else {
        key = QStringLiteral("all");
        GaugeTotal->setMaximum(cbPlataforma->count() - 1);
    }
    ManualRun(key);
    // Another Tarvo ran the platform meanwhile: nothing was done here, so no elapsed time.
    if (!Sync()->getSkipped().isEmpty()) {
        TUserMessages::Show(Sync()->SkippedText(), QStringLiteral("Sincronização não realizada"), 0, 48);
        return;
    }
    if (Sync()->getErrors().isEmpty()) {
        const qint64 elapsed = TClock::instance().msecsSinceStart() - start;
        TUserMessages::Show(QStringLiteral("Tempo de sincronização: ")
                + QTime(0, 0).addMSecs(int(elapsed % (24 * 3600 * 1000))).toString(QStringLiteral("hh:mm:ss")),
            QStringLiteral("Fim da sincronização"), 0, 64);
    }
}

void TfrmMain::Sobre1Click()
{
    TUserMessages::Show(QStringLiteral("Programa destinado a sincronizar informações no banco de dados.") + sLineBreak
            + sLineBreak + QCoreApplication::applicationFilePath(),
        QStringLiteral("Tarvo ") + TLibSystem::Build(), 0, 64);
}

void TfrmMain::Fechar1Click()
{
    FClosing = true;
    // Not quit(): that first asks every window to close, and this one refuses.
    QCoreApplication::exit(0);
}

void TfrmMain::HandleSyncStarted()
{
    SetTray(tiSincronizando, 1, kHintRunning);
    SetAnimate(true);
}

void TfrmMain::HandleSyncFinished()
{
    if (!Sync()->getErrors().isEmpty()) {
        SetTray(tiIcones, kErrorImage, kHintError);
        ShowBalloon(TTrayIcon::bfError, QString());
        return;
    }
    SetTrayIdle();
}

void TfrmMain::HandleBeforeSyncPlatform(const QString& APlatformName)
{
    if (isVisible())
        lbPlataforma->setText(QStringLiteral("Sincronizando ") + APlatformName + QStringLiteral("..."));
}

void TfrmMain::HandleAfterSyncPlatform(const QString& APlatformName, const TSyncOrders& AOrders)
{
    Q_UNUSED(APlatformName);
    if (isVisible())
        GaugeTotal->setValue(GaugeTotal->value() + 1);
    if (!AOrders.isEmpty())
        ShowBalloon(TTrayIcon::bfInfo,
            QStringLiteral("Novos pedidos disponíveis no sistema") + sLineBreak + sLineBreak + Sync()->getOrdersStr());
}

void TfrmMain::HandleSyncErrorPlatform(const QString& APlatformName, const QString& AErrors)
{
    if (!isVisible() || FUnattended)
        return;
    TLibTextBoxes::Observacao(AErrors, APlatformName, true, 0, 0, ssNone);
}

void TfrmMain::ResetStatus()
{
    GaugeTotal->setValue(0);
    lbPlataforma->setText(QStringLiteral("Aguardando sincronização"));
    pnSync->setEnabled(true);
}

void TfrmMain::SetTrayIdle()
{
    SetTray(tiIcones, 0, kHintIdle);
    SetAnimate(false);
    FBalloonText = kHintIdle;
    FBalloonFlags = TTrayIcon::bfNone;
}

void TfrmMain::ShowBalloon(TTrayIcon::TBalloonFlags AFlags, const QString& AText)
{
    if (isVisible() || FTrayless)
        return;
    FBalloonText = AText.isEmpty() ? FTrayHint : AText;
    FBalloonFlags = AFlags;
    TrayIcon->showMessage(kBalloonTitle, FBalloonText, FBalloonFlags, kBalloonTimeoutMs);
}

bool TfrmMain::TrayAnimate() const
{
    return FAnimation->isActive();
}

void TfrmMain::SetTray(TTrayImages AImages, int AIndex, const QString& AHint)
{
    FTrayImages = AImages;
    FTrayImageIndex = AIndex;
    FTrayHint = AHint;
    const QList<QIcon>& images = AImages == tiIcones ? imlIcones : imlSincronizando;
    TrayIcon->setIcon(images.value(AIndex));
    TrayIcon->setToolTip(AHint);
}

void TfrmMain::SetAnimate(bool AValue)
{
    if (AValue)
        FAnimation->start();
    else
        FAnimation->stop();
}

void TfrmMain::NextTrayImage()
{
    const QList<QIcon>& images = FTrayImages == tiIcones ? imlIcones : imlSincronizando;
    FTrayImageIndex = (FTrayImageIndex + 1) % int(images.size());
    TrayIcon->setIcon(images.value(FTrayImageIndex));
}
