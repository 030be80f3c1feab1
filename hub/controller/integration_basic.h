#pragma once

#include "core/runtime/datetime.h"
#include "core/runtime/json.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

class TDict;
class TLibConnection;

// The platforms the hub synchronises; the ordinal is the platform column of dict.
enum TPlatform { pfUnknow, pfOskelt };

// One synchronisation platform as the orchestrator, the record writers and the order
// import see it. Held through std::shared_ptr (the objects are reference-counted).
class IIntegration
{
public:
    static constexpr const char* IID = "{38427562-CFE9-44BD-B5C5-37BC1C5C685C}";

    virtual ~IIntegration() = default;

    // Runs the platform; returns the integration itself.
    virtual std::shared_ptr<IIntegration> Sync() = 0;
    // Records the end of a successful run; returns the integration itself.
    virtual std::shared_ptr<IIntegration> FinishSync() = 0;
    // The last successful run's start, stepped back by 300 seconds.
    virtual TDateTime LastSync() const = 0;
    // The platform's display name.
    virtual QString Name() const = 0;
    virtual QString Errors() const = 0;
    virtual void AddError(const QString& AError) = 0;
    virtual int Orders() const = 0;
    virtual void SetOrders(int AValue) = 0;
    virtual int IncOrders() = 0;
    virtual int DecOrders() = 0;
    virtual bool GetEnabled() const = 0;
    virtual void SetEnabled(bool AValue) = 0;

    // The id dictionary; empty text when nothing is stored.
    virtual QString GetIDPlatform(const QString& AEntity, const QString& AIDERP) = 0;
    virtual bool FindDict(const QString& AEntity, const QString& AIDERP, QString& AHash, QString& AIDPlatform) = 0;
    virtual QString GetHash(const QString& AEntity, const QString& AIDERP) = 0;
    virtual QString GetHash(const TDict& ADict) = 0;
    virtual QString GetIDERP(const QString& AEntity, const QString& AIDPlatform) = 0;
    virtual void InsertDict(TDict& ADict) = 0;
    virtual void InsertRefusedDict(TDict& ADict) = 0;
    virtual void DeleteDict(TDict& ADict) = 0;
    virtual void UpdateDict(TDict& ADict) = 0;
    virtual void ClearHash(const QString& AEntity, const QString& AIDERP) = 0;

    // The hub database and the ERP database, as handed to the platform.
    virtual TLibConnection* ConnectionConfig() const = 0;
    virtual TLibConnection* Connection() const = 0;
};

// What every platform shares: the error list, the order counter, the enabled flag, the
// start and end of a run with the platform's last-sync column, and the id dictionary
// (table dict of the hub database). A platform class derives from it and supplies Name.
//
// Creation has two steps, because a constructor cannot reach a subclass's overrides:
// construct, then Initialize runs the overridable CreateStructure, LoadConfig and
// StartSync. New<T>(...) does both and is the way to make one.
//
// The connections are borrowed: the settings store's connection objects hand them out
// and whoever created the platform gives them back.
class TIntegrationController : public IIntegration, public std::enable_shared_from_this<TIntegrationController>
{
public:
    TIntegrationController(TLibConnection* AConnectionConfig, TLibConnection* AConnection);
    ~TIntegrationController() override;
    TIntegrationController(const TIntegrationController&) = delete;
    TIntegrationController& operator=(const TIntegrationController&) = delete;

    template<class T, class... TArgs>
    static std::shared_ptr<T> New(TArgs&&... AArgs)
    {
        auto integration = std::make_shared<T>(std::forward<TArgs>(AArgs)...);
        integration->Initialize();
        return integration;
    }

    // The second step of creation: CreateStructure, LoadConfig and StartSync, in this order.
    void Initialize();

    virtual void CreateStructure() { }
    virtual void LoadConfig() { }
    // Errors cleared, counter zeroed, start stamped, last sync read from the platform's
    // settings table (when it has one).
    virtual void StartSync();
    std::shared_ptr<IIntegration> FinishSync() override;
    std::shared_ptr<IIntegration> Sync() override;
    // The platform's settings as a JSON object; each platform class hides this with its
    // own (a class-level function cannot be overridden here).
    static TJSON JSONConfig();

    QString Errors() const override;
    void AddError(const QString& AError) override;
    int Orders() const override { return FOrders; }
    void SetOrders(int AValue) override { FOrders = AValue; }
    int IncOrders() override { return ++FOrders; }
    int DecOrders() override { return --FOrders; }
    TDateTime LastSync() const override { return FLastSync; }
    TDateTime StartLastSync() const { return FStartLastSync; }
    TDateTime TimeLastSync() const { return FTimeLastSync; }
    bool GetEnabled() const override { return FEnabled; }
    void SetEnabled(bool AValue) override { FEnabled = AValue; }
    bool Enabled() const { return GetEnabled(); }
    void setEnabled(bool AValue) { SetEnabled(AValue); }
    TLibConnection* ConnectionConfig() const override { return FConnectionConfig; }
    TLibConnection* Connection() const override { return FConnection; }

    QString GetIDPlatform(const QString& AEntity, const QString& AIDERP) override;
    // True when the record's row holds a platform id; AHash is the row's hash also when it
    // holds none (a record sent whose id was refused).
    bool FindDict(const QString& AEntity, const QString& AIDERP, QString& AHash, QString& AIDPlatform) override;
    QString GetHash(const QString& AEntity, const QString& AIDERP) override;
    QString GetHash(const TDict& ADict) override;
    QString GetIDERP(const QString& AEntity, const QString& AIDPlatform) override;
    // Records a record just sent: its row (one per platform, entity and ERP id) gets the
    // platform id and the hash, whether it existed or not, so a changed record is not
    // sent again at every run and two writers of one record leave one row.
    void InsertDict(TDict& ADict) override;
    // Records a record the platform accepted under an id the dictionary refuses: its row
    // holds the hash sent and no platform id, so the record is not sent again while it is
    // unchanged, is never addressed by that id, and is posted as new once it changes.
    void InsertRefusedDict(TDict& ADict) override;
    void DeleteDict(TDict& ADict) override;
    // The record's new hash; its row keeps its platform id as it is (a blank one, or a row
    // another writer dropped, takes the context's platform id). A stored id is not checked
    // again: a hub database of an earlier version may hold ids that IDPlatformError refuses.
    void UpdateDict(TDict& ADict) override;
    void ClearHash(const QString& AEntity, const QString& AIDERP) override;

    // The longest platform id the dictionary takes from the platform (the column is SQLite
    // text: its declared VARCHAR(50) bounds nothing). Hashes, URNs and composite keys fit.
    static constexpr int IDPlatformMaxLength = 1024;
    // Why the dictionary does not take this new platform id (too long, control characters),
    // with the id quoted in a bounded form; empty when it does.
    static QString IDPlatformError(const QString& AIDPlatform);
    // A platform id as a message may quote it: its first IDPlatformMaxLength characters,
    // each control character as an escape, so that an answer neither floods nor breaks the
    // log's lines.
    static QString QuotedIDPlatform(const QString& AIDPlatform);

protected:
    TLibConnection* FConnectionConfig = nullptr;
    TLibConnection* FConnection = nullptr;
    TPlatform FPlatform = pfUnknow;
    QString FTableParams;
    QString FFieldLastSync;

private:
    int PlatformID() const { return int(FPlatform); }
    QString SelectDictField(const QString& AColumn, const QString& AEntity, const QString& AIDERP);
    // Raises, naming the record, when the dictionary cannot keep its platform id.
    static void CheckIDPlatform(const TDict& ADict);
    void SaveLastSync();
    bool HasSettingsTable() const;
    static QString RecordHash(const TDict& ADict);

    QStringList FErrors;
    int FOrders = 0;
    bool FEnabled = false;
    TDateTime FLastSync;
    TDateTime FStartSync;
    TDateTime FStartLastSync;
    TDateTime FTimeLastSync;
};
