#pragma once

#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"

#include <QString>
#include <QStringList>
#include <functional>

class TField;
class TLibConnection;
class TLibDataSet;
class TLibDatabaseConnection;

// The hub's settings store, shared by Tarvo and Kelmo: the hub database's file name,
// the two connection objects of the process (hub database, ERP database), the tables
// config and dict, the settings row, and readers of dataset fields that refuse nulls
// with a message naming the field and the record kind.
//
// The connection objects are created on first use and owned here until Finalize; everyone
// else borrows them. Everything is meant for the thread that runs the program's windows.
class TModelUtils
{
public:
    TModelUtils() = delete;

    // Shows the configuration form modally, with its "could not connect" label when
    // AFailed, and says whether the user saved. The form registers it.
    using TOpenConfigProc = std::function<bool(bool AFailed)>;
    static void setOpenConfigProc(TOpenConfigProc AProc);

    // The hub database's file name: unless set, the executable's file name with ".db"
    // ("Tarvo.db"), in the current folder.
    static QString DatabaseConfig();
    // Must come before the hub connection object is first used; it keeps the file it
    // was created with.
    static void setDatabaseConfig(const QString& AValue);

    static TLibDatabaseConnection* DatabaseConnectionConfig();
    // The ERP connection object, built from the settings row and tested on first use,
    // and returned in every case. When the test fails the configuration form opens; when
    // it is not confirmed (or there is no form to show) the application is asked to end
    // and ConfigCancelled turns true: the object then holds settings known to fail.
    static TLibDatabaseConnection* DatabaseConnection();
    // The configuration form that the failed ERP connection opened was cancelled: the
    // program is to end quietly (exit code 0) instead of working with that connection.
    // Until Finalize.
    static bool ConfigCancelled() { return FConfigCancelled; }

    // Creates config and dict, migrates dict and indexes it, on AConnection, or on a
    // connection of its own from the hub connection object when it is null.
    static void CreateStructure(TLibConnection* AConnection);

    static QString SQLConfig();
    // The settings row with the password deciphered and sync_interval within 1 to 59;
    // the default row is written first when there is none.
    static TJSON JSONConfig();
    // Engine, user, password, server, database, port and Windows authentication from a
    // JSONConfig object; every key must be there.
    static void ConfigureDatabaseConnection(TLibDatabaseConnection* ADatabaseConnection, const TJSON& AJSON);
    // The configuration form (see setOpenConfigProc); false when none is registered.
    static bool OpenConfig(bool AFailed);
    // The cipher of the stored database password: the same call enciphers and deciphers.
    static QString CryptConfig(const QString& AValue);
    // The product codes listed for publishing, in the order of the table.
    static void LoadProductsManager(QStringList& AList);

    static bool IntToBool(quint8 AValue);
    static bool IntToBool(const TField* AField, const QString& AEntity);
    static quint8 BoolToInt(bool AValue);
    static double AsFloat(const TField* AField, const QString& AEntity, bool AConvertNullToZero);
    static int AsInteger(const TField* AField, const QString& AEntity, bool AConvertNullToZero);
    static TDateTime AsDateTime(const TField* AField, const QString& AEntity);
    // The query parameter AField from the "yyyy-mm-dd" text under AJSON's key AField;
    // NULL when it is missing, does not parse or has no date part.
    static void DateTimeToSQL(TLibDataSet* ADataSet, const QString& AField, const TJSON& AJSON);

    // Frees the hub connection object, then the ERP one; errors while freeing are ignored.
    // ConfigCancelled is false again.
    static void Finalize();

private:
    // One field read with the messages of a null or unconvertible value.
    template<class T, class TRead>
    static T ReadField(const TField* AField, const QString& AEntity, bool AConvertNullToZero, TRead ARead);
    [[noreturn]] static void RaiseNullField(const TField* AField, const QString& AEntity);
    [[noreturn]] static void RaiseInvalidValue(const TField* AField, const QString& AEntity);
    static TLibDatabaseConnection* CreateDatabaseConnection();
    static TLibDatabaseConnection* CreateDatabaseConnectionConfig();

    static inline QString FDatabaseConfig;
    static inline TLibDatabaseConnection* FDatabaseConnectionConfig = nullptr;
    static inline TLibDatabaseConnection* FDatabaseConnection = nullptr;
    static inline TOpenConfigProc FOpenConfigProc;
    static inline bool FConfigCancelled = false;
};
