#pragma once

#include "core/runtime/custom_connection.h"
#include "core/runtime/json.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <mutex>
#include <optional>

class TLibDBBase;

namespace LibDatabaseConnection {
Q_NAMESPACE
// The engine; its ordinal is stored in the hub database, so the order is fixed.
enum TTypeDatabase { tdMySQL, tdFirebird, tdSQLite, tdInterbase, tdMariaDB, tdSQLServer, tdPostgreSQL };
Q_ENUM_NS(TTypeDatabase)
// How the database is addressed.
enum TTypePath { ptDirectory, ptFile, ptServer };
Q_ENUM_NS(TTypePath)
} // namespace LibDatabaseConnection

using LibDatabaseConnection::TTypeDatabase;
using LibDatabaseConnection::TTypePath;
using enum LibDatabaseConnection::TTypeDatabase;
using enum LibDatabaseConnection::TTypePath;

// One logical database: engine, where it lives, how to log in, and one pooled
// connection definition built from these on first use. Every caller takes its own
// connection (Connected) and gives it back (Disconnected); the one-shot operations do
// both around one statement or select. Threads may share the object for that; its
// configuration is set before they use it.
class TLibDatabaseConnection : public QObject
{
    Q_OBJECT
public:
    TLibDatabaseConnection();
    ~TLibDatabaseConnection() override;

    TLibDatabaseConnection* Configure(TTypeDatabase ATypeDatabase);
    TLibDatabaseConnection* Configure(int ATypeDatabase);
    TLibDatabaseConnection* ConfigureToMySQL();
    TLibDatabaseConnection* ConfigureToFirebird();
    TLibDatabaseConnection* ConfigureToSQLite();
    TLibDatabaseConnection* ConfigureToInterbase();
    TLibDatabaseConnection* ConfigureToMariaDB();
    TLibDatabaseConnection* ConfigureToSQLServer();
    TLibDatabaseConnection* ConfigureToPostgreSQL();

    // A new connection on the pooled definition, connect attempted; a failed connect
    // leaves its message in ErrorConnection and returns the unconnected object. The
    // caller owns the object until it passes it to Disconnected.
    TLibConnection* Connected();
    // Never raises; nothing for none.
    void Disconnected(TLibConnection* ACustomConnection);
    // A connection for one scope (see TLibConnectionLease); raises when it cannot connect.
    class TLibConnectionLease Lease();
    bool TestConnection(bool ADestroyConnectionDef);
    QString ErrorConnection() const;
    void DestroyConnectionDef();
    static void DestroyConnectionDef(const QString& AConnectionName);
    TLibConnection* CreateCustomConnection();

    // Runs one statement (JSON-style escapes inside its quoted literals turned into
    // characters first); returns the last auto-generated value of the connection, 0 for
    // none. The overloads with values bind them, in order, to the statement's format
    // placeholders (%s, %d, ... also when quoted: '%s') or, without those, to its ? and
    // :name markers; a value never becomes SQL text.
    qint64 ExecuteSQL(const QString& ASQL);
    qint64 ExecuteSQL(const QString& ASQL, const QVariantList& AArgs);
    void ExecuteScript(const QStringList& ASQL);

    std::optional<TJSON> SelectToJSONObject(const QString& ASQL);
    std::optional<TJSON> SelectToJSONObject(const QString& ASQL, const QVariantList& AArgs);
    TJSON SelectToJSONObjectAndNotNil(const QString& ASQL);
    TJSON SelectToJSONObjectAndNotNil(const QString& ASQL, const QVariantList& AArgs);
    std::optional<TJSON> SelectToJSONArray(const QString& ASQL);
    std::optional<TJSON> SelectToJSONArray(const QString& ASQL, const QVariantList& AArgs);
    TJSON SelectToJSONArrayAndNotNil(const QString& ASQL);
    TJSON SelectToJSONArrayAndNotNil(const QString& ASQL, const QVariantList& AArgs);

    qint64 Insert(const QString& ATableName, const QString& AFields, const QString& AValues);
    qint64 Insert(
        const QString& ATableName, const QString& AFields, const QString& AValues, const QString& AReturningField);
    qint64 Update(const QString& ATableName, const QString& AKeyField, const QString& AFields, const QString& AKeyValue,
        const QString& AValues);
    qint64 UpdateOrInsert(const QString& ATableName, const QString& AKeyFields, const QString& AFields,
        const QString& AKeyValues, const QString& AValues);
    void ExtractFieldsAndValues(const TJSON& AJSON, QString& AFields, QString& AValues);
    void ExtractFieldsAndValues(const TJSON& AJSON, QString& AKeyFields, QString& AFields, QString& AKeyValues,
        QString& AValues, const QStringList& AKeyFieldNames);
    QVariant FindValue(const QString& AFieldKey, const QString& AFieldResult, const QString& ATable,
        const QString& AValueKey, const QVariant& AResultDefault);
    QVariant FindValue(
        const QString& AFieldResult, const QString& ATable, const QString& AFilter, const QVariant& AResultDefault);

    // The definition's entries, in order ("User_Name=...", ..., "SharedCache=True").
    QStringList ConnectionDefParams() const;

    // Statements of the owner's own that every new physical connection runs after the
    // engine's (a SQLite pragma, say). They take effect when the definition is next
    // built, as the other settings do.
    QStringList SessionSetup() const { return FSessionSetup; }
    void setSessionSetup(const QStringList& AValue) { FSessionSetup = AValue; }

    QString ConnName() const { return FConnName; }
    void setConnName(const QString& v) { FConnName = v; }
    QString UserName() const { return FUserName; }
    void setUserName(const QString& v) { FUserName = v; }
    QString Password() const { return FPassword; }
    void setPassword(const QString& v) { FPassword = v; }
    QString Server() const { return FServer; }
    void setServer(const QString& v) { FServer = v; }
    QString Database() const { return FDatabase; }
    void setDatabase(const QString& v) { FDatabase = v; }
    QString CharacterSet() const { return FCharacterSet; }
    void setCharacterSet(const QString& v) { FCharacterSet = v; }
    QString DriverID() const { return FDriverID; }
    void setDriverID(const QString& v) { FDriverID = v; }
    QString Port() const { return FPort; }
    void setPort(const QString& v) { FPort = v; }
    bool OSAuthent() const { return FOSAuthent; }
    void setOSAuthent(bool v) { FOSAuthent = v; }

    TTypeDatabase TypeDatabase() const { return FTypeDatabase; }
    TTypePath TypePath() const { return FTypePath; }
    bool isLogin() const { return FisLogin; }
    bool isSchema() const { return FisSchema; }
    bool isPort() const { return FisPort; }
    bool isOSAuthent() const { return FisOSAuthent; }
    QString FileFilter() const { return FFileFilter; }
    TLibDBBase* DatabaseBase() const { return FDatabaseBase; }

    // The vendor client library recorded for an engine (Qt loads its own clients).
    static QString VendorLib(TTypeDatabase ATypeDatabase);
    // The loopback host a new configuration points at.
    static QString LoopbackHost();
    // Closes every pooled connection and definition; main calls it before the
    // application object goes.
    static void Shutdown();

private:
    friend class TLibConnectionLease;
    // Connected, with the failure of this connect in AError.
    TLibConnection* Connected(QString& AError);
    void ResetConfiguration();
    void configureEngine(TTypeDatabase engine);
    template<class F>
    auto withConnection(F&& work);

    TLibDBBase* FDatabaseBase = nullptr;
    TTypeDatabase FTypeDatabase = tdFirebird;
    QString FCharacterSet;
    QString FPort;
    QString FDriverID;
    QString FDatabase;
    QString FPassword;
    QString FUserName;
    QString FServer;
    QString FConnName;
    bool FisLogin = false;
    bool FisSchema = false;
    bool FisPort = false;
    bool FisOSAuthent = false;
    QString FFileFilter;
    TTypePath FTypePath = ptFile;
    QString FErrorConnection;
    bool FOSAuthent = false;
    QStringList FSessionSetup;
    // Guards what the threads sharing the object write: the definition's name as it is
    // built, and the last connect error.
    mutable std::mutex FStateMutex;
};

// A connection of a logical database for one scope: taken when the lease is made (a
// failed connect raises with the engine's message), given back when it ends, and a
// transaction left open then is rolled back.
class TLibConnectionLease
{
public:
    explicit TLibConnectionLease(TLibDatabaseConnection* AOwner);
    ~TLibConnectionLease();
    TLibConnectionLease(TLibConnectionLease&& AOther) noexcept;
    TLibConnectionLease& operator=(TLibConnectionLease&&) = delete;
    TLibConnectionLease(const TLibConnectionLease&) = delete;
    TLibConnectionLease& operator=(const TLibConnectionLease&) = delete;

    TLibConnection* Connection() const { return FConnection; }
    TLibConnection* operator->() const { return FConnection; }

    void StartTransaction() { FConnection->StartTransaction(); }
    void Commit() { FConnection->Commit(); }
    void Rollback() { FConnection->Rollback(); }
    bool InTransaction() const { return FConnection->InTransaction(); }

private:
    TLibDatabaseConnection* FOwner;
    TLibConnection* FConnection;
};
