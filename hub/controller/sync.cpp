#include "hub/controller/sync.h"

#include "core/library/database/connection.h"
#include "core/library/datetime/datetime.h"
#include "core/library/json/json.h"
#include "core/library/settings/system_settings.h"
#include "core/library/strings/strings.h"
#include "core/library/system/system.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/random.h"
#include "core/runtime/secrets.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "hub/model/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kShownDateTime = QStringLiteral("dd/mm/yyyy hh:MM:ss");
const QString kNoPlatforms = QStringLiteral("Não há plataformas habilitadas");
// Between two looks at a lock another process holds.
constexpr qint64 kLockTurnMs = 250;
const QString kBusyPlatform = QStringLiteral("outro processo do Tarvo está sincronizando esta plataforma");

QString FLogFolder;

QList<TPlatformFactory>& platformFactories()
{
    static QList<TPlatformFactory> factories { [](TLibConnection* AConnectionConfig, TLibConnection* AConnection,
                                                   TControlerSync AControlerSync) -> std::shared_ptr<IIntegration> {
        return TOskelt::Create(AConnectionConfig, AConnection, std::move(AControlerSync));
    } };
    return factories;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString now()
{
    return FormatDateTimeNow(kShownDateTime);
}

// Appended as UTF-8; opened and closed for each call, so that a crash loses nothing.
void appendToFile(const QString& AFileName, const QString& AText)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo de log \"") + AFileName
            + QStringLiteral("\": ") + file.errorString());
    const QByteArray bytes = AText.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de log \"") + AFileName
            + QStringLiteral("\": ") + file.errorString());
}

// Every line break of a message as CR LF, as the rest of the file has them.
QString withCRLF(const QString& AText)
{
    QString text = AText;
    text.replace(sLineBreak, QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), sLineBreak);
    return text;
}

// What a character takes in UTF-8 (a surrogate pair's two halves, two bytes each).
qint64 utf8Length(QChar AChar)
{
    const char16_t c = AChar.unicode();
    return c < 0x80 ? 1 : c < 0x800 || AChar.isSurrogate() ? 2 : 3;
}

// AText within AMaxBytes of UTF-8, cut at a character (never inside a surrogate pair or a
// CR LF), and a line saying how many bytes were left out.
QString cutText(const QString& AText, qint64 AMaxBytes)
{
    qsizetype kept = 0;
    qint64 bytes = 0;
    while (kept < AText.size() && bytes + utf8Length(AText.at(kept)) <= AMaxBytes)
        bytes += utf8Length(AText.at(kept++));
    if (kept == AText.size())
        return AText;
    if (kept > 0
        && ((AText.at(kept - 1).isHighSurrogate() && AText.at(kept).isLowSurrogate())
            || (AText.at(kept - 1) == QLatin1Char('\r') && AText.at(kept) == QLatin1Char('\n'))))
        --kept;
    qint64 left = 0;
    for (qsizetype i = kept; i < AText.size(); ++i)
        left += utf8Length(AText.at(i));
    return AText.left(kept) + sLineBreak + QStringLiteral("[... texto cortado: mais ") + QString::number(left)
        + QStringLiteral(" bytes não registrados ...]");
}

// An exclusive lock on a file, taken without waiting and held until destruction; the
// system drops it when the process ends, however it ends.
class TRunLock
{
public:
    explicit TRunLock(const QString& AFileName)
        : FFileName(AFileName)
    {
        FHandle = ::open(QFile::encodeName(AFileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FHandle < 0)
            FError = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TRunLock()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // False while another process holds it (or the file cannot be opened: see Error).
    bool tryLock()
    {
        if (FHandle < 0)
            return false;
        if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            FError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    QString Error() const
    {
        return FError.isEmpty() ? QString()
                                : QStringLiteral("Não foi possível usar o arquivo de bloqueio \"") + FFileName
                + QStringLiteral("\": ") + FError;
    }

private:
    QString FFileName;
    QString FError;
    int FHandle = -1;
};

} // namespace

TSync::TSync(TCreateInstance tag)
    : TSingletonOf(tag)
{
    LibRandom::Randomize();
    FDatabaseConnectionConfig = TModelUtils::DatabaseConnectionConfig();
    FConnectionConfig = FDatabaseConnectionConfig->Connected();
    try {
        TModelUtils::CreateStructure(FConnectionConfig);
        FDatabaseConnection = TModelUtils::DatabaseConnection();
        // The ERP connection failed as it was built and the form was cancelled: the program
        // ends, without waiting on that server a second time.
        if (!TModelUtils::ConfigCancelled())
            FConnection = FDatabaseConnection->Connected();
    } catch (...) {
        FDatabaseConnectionConfig->Disconnected(FConnectionConfig);
        throw;
    }
}

TSync::~TSync()
{
    // The platforms go first: each stops its Redis subscription.
    FPlatforms.clear();
    FPlatformOrder.clear();
    FOrders.clear();
    if (FDatabaseConnectionConfig)
        FDatabaseConnectionConfig->Disconnected(FConnectionConfig);
    if (FDatabaseConnection)
        FDatabaseConnection->Disconnected(FConnection);
}

TSync* TSync::Prepare()
{
    const TControlerSync callback = [this](const QString& APlatform) { return Sync(APlatform); };
    LoadConfig();
    FPlatforms.clear();
    FPlatformOrder.clear();
    FPlatformsStr.clear();
    for (const TPlatformFactory& factory : platformFactories())
        AddPlatform(factory(FConnectionConfig, FConnection, callback));
    return this;
}

void TSync::LoadConfig()
{
    const TJSON json = TModelUtils::JSONConfig();
    const QString interval = TLibJSON::ValueOrDefault<QString>(json, QStringLiteral("sync_interval"), QString());
    FSyncInterval = StrToTime(QStringLiteral("00:") + interval + QStringLiteral(":00"));
    FGerarLogSincronizacao = TLibJSON::ValueOrDefault<int>(json, QStringLiteral("log"), 0) != 0;

    // The platform's credentials come back in its answers: read here, where the settings
    // store and the settings file make them known to the masking, they are masked in every
    // run, whichever platforms run.
    TOskelt::JSONConfig();
    TSystemSettings::ApiKey();
}

void TSync::AddPlatform(const std::shared_ptr<IIntegration>& APlatform)
{
    if (!APlatform || !APlatform->GetEnabled())
        return;
    const QString key = PlatformKey(APlatform->Name());
    if (!FPlatforms.contains(key))
        FPlatformOrder << key;
    FPlatforms.insert(key, APlatform);
}

QString TSync::PlatformKey(const QString& AName)
{
    return TLibStr::SubstituirTexto(
        QStringLiteral(" "), QStringLiteral("_"), TLibStr::LetrasAcentuadasParaMinusculas(AName));
}

bool TSync::Sync(const QString& APlatform)
{
    const QString key = TLibStr::LetrasAcentuadasParaMinusculas(APlatform);
    if (FSynchronizing) {
        // Started from inside a run (an event loop served during it): it runs once the
        // busy run has ended, so it cannot reset the busy run's errors and counts. Requests
        // for one key make one run, a manual one if any of them was.
        const auto same = std::find_if(
            FPending.begin(), FPending.end(), [&key](const TPendingSync& APending) { return APending.Key == key; });
        if (same == FPending.end())
            FPending.append({ key, FManualSync });
        else
            same->Manual = same->Manual || FManualSync;
        return true;
    }
    const bool result = RunRequest(key);
    if (FPending.isEmpty())
        return result;

    // The kept requests run now, each as manual as whoever asked for it; then the caller
    // reads its own run's result again, not theirs.
    const TRunResult own { FErrors, FCurrentPlatform, FSyncID, FOrders, FSkipped };
    struct TRestore
    {
        TSync* Sync;
        TRunResult Own;
        bool Manual;
        ~TRestore()
        {
            Sync->FManualSync = Manual;
            Sync->FErrors = Own.Errors;
            Sync->FCurrentPlatform = Own.CurrentPlatform;
            Sync->FSyncID = Own.SyncID;
            Sync->FOrders = Own.Orders;
            Sync->FSkipped = Own.Skipped;
        }
    } restore { this, own, FManualSync };
    while (!FPending.isEmpty()) {
        const TPendingSync next = FPending.takeFirst();
        FManualSync = next.Manual;
        RunRequest(next.Key);
    }
    return result;
}

bool TSync::RunRequest(const QString& AKey)
{
    DoSyncStarted();
    bool result = false;
    try {
        if (AKey == QLatin1String("all")) {
            result = !FPlatformOrder.isEmpty();
            for (const QString& key : QStringList(FPlatformOrder)) {
                const std::shared_ptr<IIntegration> platform = FPlatforms.value(key);
                if (platform && !SyncPlatform(key, *platform)) {
                    result = false;
                    break;
                }
            }
        } else if (const std::shared_ptr<IIntegration> platform = FPlatforms.value(AKey)) {
            result = SyncPlatform(AKey, *platform);
        } else {
            TUserMessages::Show(QStringLiteral("A plataforma \"") + TLibStr::PrimeiraLetraMaiuscula(AKey)
                    + QStringLiteral("\" não foi implementada ou está desabilitada no sincronizador.") + sLineBreak
                    + sLineBreak + QStringLiteral("Plataformas habilitadas:") + sLineBreak + getPlatformsStr(),
                QStringLiteral("Plataforma não implementada ou desabilitada no Tarvo"), 0, 16);
            result = true;
        }
    } catch (...) {
        DoSyncFinished();
        throw;
    }
    DoSyncFinished();
    return result;
}

void TSync::DoSyncStarted()
{
    FSynchronizing = true;
    FErrors.clear();
    FCurrentPlatform.clear();
    FOrders.clear();
    FSkipped.clear();
    if (OnSyncStarted)
        OnSyncStarted();
}

void TSync::DoSyncFinished()
{
    FSynchronizing = false;
    if (OnSyncFinished)
        OnSyncFinished();
}

QString TSync::LockFileName(const QString& APlatformKey)
{
    return QFileInfo(TModelUtils::DatabaseConfig()).absoluteFilePath() + QStringLiteral(".")
        + SafeFileName(APlatformKey) + QStringLiteral(".lock");
}

bool TSync::SyncPlatform(const QString& AKey, IIntegration& APlatform)
{
    FCurrentPlatform = APlatform.Name();
    if (BeforeSyncPlatform)
        BeforeSyncPlatform(FCurrentPlatform);
    FSyncID = NewSyncID();

    // Another Tarvo process running this platform: the window's runs skip it, the
    // command line waits for it within a bound. The lock is held for the run's work only:
    // it is released before anything below may wait for a person (an error box), so that
    // another process's run never waits on a box.
    std::optional<TRunLock> lock(std::in_place, LockFileName(AKey));
    const qint64 deadline = TClock::instance().msecsSinceStart() + FLockWaitMs;
    bool locked = lock->tryLock();
    while (!locked && lock->Error().isEmpty() && TClock::instance().msecsSinceStart() < deadline) {
        TClock::instance().sleep(qMin(kLockTurnMs, deadline - TClock::instance().msecsSinceStart()));
        locked = lock->tryLock();
    }
    const QString lockError = lock->Error();
    if (!locked && lockError.isEmpty()) {
        lock.reset();
        return SkipBusyPlatform(AKey);
    }

    WriteSyncLog(FCurrentPlatform + QStringLiteral(" - Sincronização iniciada em ") + now());
    const auto raised = [this](const QString& AMessage) {
        WriteSyncLog(FCurrentPlatform + QStringLiteral(" - Sincronização não finalizada"));
        FErrors = TSecrets::Mask(QStringLiteral("Exceção do Tarvo:\r\n\r\n") + AMessage);
    };
    try {
        if (!locked)
            throw EInOutError(lockError);
        // The ERP connection is held for the program's life: a server restarted since
        // the last run gets a new one.
        if (FConnection)
            FConnection->KeepAlive();
        APlatform.Sync();
        if (APlatform.Orders() > 0)
            FOrders.append({ APlatform.Name(), APlatform.Orders() });
        if (Trim(APlatform.Errors()).isEmpty())
            APlatform.FinishSync();
    } catch (const Exception& e) {
        raised(e.message());
    } catch (const std::exception& e) {
        raised(QString::fromUtf8(e.what()));
    }
    lock.reset();

    if (!APlatform.Errors().isEmpty() || !FErrors.isEmpty()) {
        if (FErrors.isEmpty())
            FErrors = TSecrets::Mask(QStringLiteral("Exceção da plataforma (") + APlatform.Name() + QStringLiteral("):")
                + sLineBreak + sLineBreak + APlatform.Errors());
        AddErrorLog(FErrors);
        if (OnSyncErrorPlatform)
            OnSyncErrorPlatform(FCurrentPlatform, FErrors);
        return false;
    }
    WriteSyncLog(FCurrentPlatform + QStringLiteral(" - Sincronização finalizada em ") + now());
    if (AfterSyncPlatform)
        AfterSyncPlatform(FCurrentPlatform, FOrders);
    return true;
}

bool TSync::SkipBusyPlatform(const QString& AKey)
{
    const QString skipped = FCurrentPlatform + QStringLiteral(" - Sincronização não iniciada: ") + kBusyPlatform;
    WriteSyncLog(skipped);
    if (FLockWaitMs <= 0) {
        FSkipped << FCurrentPlatform;
        // With the run log off, the skip would leave no trace at all.
        if (!FGerarLogSincronizacao)
            AddErrorLog(skipped + QStringLiteral("."));
        if (AfterSyncPlatform)
            AfterSyncPlatform(FCurrentPlatform, FOrders);
        return true;
    }
    FErrors = QStringLiteral("Sincronização não iniciada: ") + kBusyPlatform + QStringLiteral(" há mais de ")
        + QString::number((FLockWaitMs + 999) / 1000) + QStringLiteral(" segundos (arquivo de bloqueio \"")
        + LockFileName(AKey) + QStringLiteral("\").");
    AddErrorLog(FErrors);
    if (OnSyncErrorPlatform)
        OnSyncErrorPlatform(FCurrentPlatform, FErrors);
    return false;
}

QString TSync::SkippedText() const
{
    if (FSkipped.isEmpty())
        return QString();
    return QStringLiteral("A sincronização não foi feita: outro processo do Tarvo está sincronizando ")
        + (FSkipped.size() == 1 ? QStringLiteral("a plataforma ") : QStringLiteral("as plataformas "))
        + FSkipped.join(QStringLiteral(", ")) + QStringLiteral(".") + sLineBreak + sLineBreak
        + QStringLiteral("Tente de novo quando ele terminar.");
}

QString TSync::NewSyncID()
{
    return TLibStr::StrZero(LibRandom::Random(100), 3) + FormatDateTimeNow(QStringLiteral("ddmmyyyyhhMMsszzz"))
        + TLibStr::StrZero(LibRandom::Random(100), 3);
}

QString TSync::getOrdersStr() const
{
    QString text;
    for (const auto& [name, count] : FOrders)
        text += QString::number(count) + QStringLiteral(" pedidos da ") + name + sLineBreak;
    return Trim(text);
}

QString TSync::getPlatformsStr()
{
    if (FPlatformOrder.isEmpty())
        return kNoPlatforms;
    if (FPlatformsStr.isEmpty())
        FPlatformsStr = FPlatformOrder.join(sLineBreak);
    return FPlatformsStr;
}

bool TSync::isAvailablePlatform(const QString& AName) const
{
    return FPlatforms.contains(AName);
}

quint32 TSync::getSyncIntervalInMilliSeconds() const
{
    return quint32(TLibDateTime::TempoParaSegundos(FSyncInterval)) * 1000u;
}

void TSync::AddSyncLog(const QString& ALog)
{
    WriteSyncLog(TSecrets::Mask(ALog));
}

void TSync::WriteSyncLog(const QString& ALine)
{
    if (!FGerarLogSincronizacao)
        return;
    appendToFile(SyncLogFileName(), withCRLF(FSyncID + QStringLiteral(" ") + ALine) + sLineBreak);
}

namespace {

// One block of the exception log; the error text comes masked: masked before it is cut, so that
// no piece of a secret stays at the cut (the block's own lines hold none).
void appendErrorBlock(const QString& ASyncID, const QString& APlatform, const QString& AMaskedError)
{
    const QString block = sLineBreak + ASyncID + sLineBreak + now() + sLineBreak + sLineBreak
        + QStringLiteral("Build.....: ") + TLibSystem::Build() + sLineBreak + QStringLiteral("Plataforma: ") + APlatform
        + sLineBreak + sLineBreak + cutText(withCRLF(AMaskedError), TSync::ErrorLogTextMaxBytes) + sLineBreak
        + sLineBreak + QString(80, QLatin1Char('*')) + sLineBreak;
    appendToFile(TSync::ErrorLogFileName(), block);
}

} // namespace

void TSync::AddErrorLog(const QString& AError)
{
    appendErrorBlock(FSyncID, FCurrentPlatform, TSecrets::Mask(Trim(AError)));
}

void TSync::AddStartErrorLog(const QString& AError)
{
    // The settings read so far have registered their secrets; the rest are masked where
    // they stand as values.
    appendErrorBlock(QString(), QString(), TSecrets::Mask(Trim(AError)));
}

void TSync::setLogFolder(const QString& AFolder)
{
    FLogFolder = AFolder;
}

QString TSync::LogFolder()
{
    return FLogFolder.isEmpty() ? executableFolder() : FLogFolder;
}

QString TSync::SyncLogFileName()
{
    return QDir(LogFolder()).filePath(QStringLiteral("Log Tarvo.txt"));
}

QString TSync::ErrorLogFileName()
{
    return QDir(LogFolder()).filePath(QStringLiteral("Excecoes Tarvo.txt"));
}

void TSync::setPlatformFactories(const QList<TPlatformFactory>& AFactories)
{
    platformFactories() = AFactories;
}

QList<TPlatformFactory> TSync::PlatformFactories()
{
    return platformFactories();
}
