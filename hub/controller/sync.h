#pragma once

#include "core/library/classes/singleton.h"
#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "hub/controller/oskelt_sync.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TLibConnection;
class TLibDatabaseConnection;

// A log file that cannot be opened or written.
LIB_EXCEPTION_KIND(EInOutError, Exception)

// Imported-order counts of one run, per platform display name, in the order the
// platforms ran.
using TSyncOrders = QList<QPair<QString, int>>;

using TSyncEvent = std::function<void()>;
using TSyncPlatformEvent = std::function<void(const QString& APlatformName)>;
using TAfterSyncPlatformEvent = std::function<void(const QString& APlatformName, const TSyncOrders& AOrders)>;
using TSyncErrorPlatformEvent = std::function<void(const QString& APlatformName, const QString& AErrors)>;

// Creates one platform (enabled or not) over the orchestrator's two connections.
using TPlatformFactory = std::function<std::shared_ptr<IIntegration>(
    TLibConnection* AConnectionConfig, TLibConnection* AConnection, TControlerSync AControlerSync)>;

// The hub's orchestrator: one per process. It borrows the settings store's two
// connection objects and holds one connection of each, reads the sync settings,
// creates the platforms and registers the enabled ones, runs one platform or all of
// them, keeps the errors and order counts of the last run, raises the five events of
// the user interface and writes the run log and the exception log.
//
// Every trigger ends in Sync. A Sync asked for while a run of this process is busy (a
// Redis message served by a modal box's event loop, a tray click, a timer tick) does not
// start inside it: the request is kept, one per key (manual when any of its requesters
// was), and runs right after the busy run ends; the first caller then still reads its
// own run's result. A platform's run holds a lock file beside the hub database for its
// work, so that another Tarvo process never runs the same platform at the same time:
// while another holds it, a run waits up to LockWaitMs (the command line) or, with 0
// (the window), skips the platform and says so in the run log.
class TSync : public TSingletonOf<TSync>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TSync"); }

    ~TSync() override;

    // Reads the settings, creates the platforms and registers the enabled ones. Catches
    // nothing: an unreachable Redis server of an enabled platform leaves it raising.
    TSync* Prepare();
    // Runs the platform of key APlatform (compared lower-cased), or every registered one
    // for "all". An unknown key is shown in a box and yields true.
    bool Sync(const QString& APlatform);

    bool Synchronizing() const { return FSynchronizing; }
    QString getErrors() const { return FErrors; }
    QString getCurrentPlatform() const { return FCurrentPlatform; }
    QString getSyncID() const { return FSyncID; }
    // The platforms the last run skipped because another Tarvo process was running them
    // (the window's runs do not wait), and what to tell a person about it (empty: none).
    QStringList getSkipped() const { return FSkipped; }
    QString SkippedText() const;
    // "3 pedidos da Oskelt", one line per platform that imported orders.
    QString getOrdersStr() const;
    // The registered keys, one a line, or "Não há plataformas habilitadas".
    QString getPlatformsStr();
    bool isAvailablePlatform(const QString& AName) const;
    TDateTime getSyncInterval() const { return FSyncInterval; }
    quint32 getSyncIntervalInMilliSeconds() const;

    // One line in the run log, when logging is on, its secrets masked.
    void AddSyncLog(const QString& ALog);
    // One block in the exception log, always. The error text of one block has its secrets
    // masked, then is cut at ErrorLogTextMaxBytes (UTF-8), with a line that says how much was
    // left out: an answer of the platform quoted in it may be megabytes long.
    void AddErrorLog(const QString& AError);
    // The same block for an error met before the orchestrator exists (a start whose ERP
    // connection failed as it was built): no run and no platform.
    static void AddStartErrorLog(const QString& AError);
    static constexpr qint64 ErrorLogTextMaxBytes = 64 * 1024;

    bool ManualSync() const { return FManualSync; }
    void setManualSync(bool AValue) { FManualSync = AValue; }

    // The events; an empty one is skipped.
    TSyncEvent OnSyncStarted;
    TSyncEvent OnSyncFinished;
    TSyncPlatformEvent BeforeSyncPlatform;
    TAfterSyncPlatformEvent AfterSyncPlatform;
    TSyncErrorPlatformEvent OnSyncErrorPlatform;

    // How long a run waits for another process's run of the same platform: 0 skips the
    // platform at once (timer and tray); the command line waits CommandLineLockWaitMs.
    static constexpr qint64 CommandLineLockWaitMs = 10 * 60 * 1000;
    qint64 LockWaitMs() const { return FLockWaitMs; }
    void setLockWaitMs(qint64 AValue) { FLockWaitMs = AValue; }
    // The lock file of a platform's runs, beside the hub database.
    static QString LockFileName(const QString& APlatformKey);

    // The folder of the two log files: the executable's unless set (tests).
    static void setLogFolder(const QString& AFolder);
    static QString LogFolder();
    static QString SyncLogFileName();
    static QString ErrorLogFileName();

    // The platforms Prepare creates; the Oskelt integration unless set (tests).
    static void setPlatformFactories(const QList<TPlatformFactory>& AFactories);
    static QList<TPlatformFactory> PlatformFactories();

    // The key of a platform name: accented capitals lowered, blanks as "_".
    static QString PlatformKey(const QString& AName);

protected:
    friend class TSingletonOf<TSync>;
    explicit TSync(TCreateInstance tag);

private:
    void LoadConfig();
    void AddPlatform(const std::shared_ptr<IIntegration>& APlatform);
    QString NewSyncID();
    bool SyncPlatform(const QString& AKey, IIntegration& APlatform);
    // Another process holds the platform's lock past the wait: the window's run skips it
    // (said in the run log, or the exception log when that is off), the command line fails.
    bool SkipBusyPlatform(const QString& AKey);
    bool RunPlatform(IIntegration& APlatform);
    bool RunRequest(const QString& APlatform);
    void DoSyncStarted();
    void DoSyncFinished();
    // A line of the run log that the run composes of its own words, platform name and
    // dates, which hold no secret: written as it is.
    void WriteSyncLog(const QString& ALine);

    // A Sync asked for during a run, kept until it ends.
    struct TPendingSync
    {
        QString Key;
        bool Manual = false;
    };
    // What a requester reads of its run once Sync returns.
    struct TRunResult
    {
        QString Errors;
        QString CurrentPlatform;
        QString SyncID;
        TSyncOrders Orders;
        QStringList Skipped;
    };

    QMap<QString, std::shared_ptr<IIntegration>> FPlatforms;
    QStringList FPlatformOrder;
    QString FPlatformsStr;
    QString FCurrentPlatform;
    QString FErrors;
    TDateTime FSyncInterval;
    bool FGerarLogSincronizacao = true;
    TSyncOrders FOrders;
    QString FSyncID;
    bool FSynchronizing = false;
    bool FManualSync = false;
    QList<TPendingSync> FPending;
    QStringList FSkipped;
    qint64 FLockWaitMs = 0;
    TLibDatabaseConnection* FDatabaseConnectionConfig = nullptr;
    TLibDatabaseConnection* FDatabaseConnection = nullptr;
    TLibConnection* FConnectionConfig = nullptr;
    TLibConnection* FConnection = nullptr;
};
