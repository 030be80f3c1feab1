#pragma once

#include "core/library/database/base.h"

#include <optional>

// Firebird: its own text and date literals, a field test over the system tables, an
// insert that returns a generated key, and tools for a Firebird server: metadata,
// attachments, generators, context variables and the guard process of the local
// installation.
//
// Every operation that takes a connection runs on it as the caller holds it (connected,
// owned by the caller) and raises the engine's errors, unless it says otherwise.
class TLibDBFirebird : public TSingletonOf<TLibDBFirebird, TLibDBBase>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TLibDBFirebird"); }

    // Line feeds are dropped and each carriage return becomes a full line break written
    // with ascii_char, so the literal survives tools that read statements by lines.
    QString Str(const QString& Value) const override;
    // 'mm/dd/yyyy', 'hh:mm:ss' and 'mm/dd/yyyy hh:mm:ss'.
    QString DateStr(TDateTime Value) const override;
    QString TimeStr(TDateTime Value) const override;
    QString DateTimeStr(TDateTime Value) const override;
    // Over rdb$relation_fields, names compared in upper case.
    bool FieldExists(
        const TDataSetConnection& AConnection, const QString& ATable, const QString& AField) const override;

    using TLibDBBase::Insert;
    // The insert followed by "Returning AReturningField".
    QString Insert(const QString& ATableName, const QString& AFields, const QString& AValues,
        const QString& AReturningField) const;
    using TLibDBBase::UpdateOrInsert;
    // The upsert without key lists: Firebird matches the rows on the primary key.
    QString UpdateOrInsert(const QString& ATableName, const QString& AFields, const QString& AValues) const;
    QString UpdateOrInsert(const TJSON& AJSON, const QString& ATableName) const;

    // Client processes attached to the server (distinct process ids), or only those
    // whose process path ends with ASystem (any case).
    static int ConnectionsCount(const TDataSetConnection& AConnection, const QString& ASystem);
    // One object per attachment ("host", "start", "system"); nothing when none matches.
    static std::optional<TJSON> Connections(const TDataSetConnection& AConnection, const QString& ASystem);

    // The lists are one name per line, each line ended by CR LF.
    static QString Tables(const TDataSetConnection& AConnection);
    // True when the table has at least one column.
    static bool TableExists(const TDataSetConnection& AConnection, const QString& ATable);
    static QString TableFields(const TDataSetConnection& AConnection, const QString& ATable);
    static int TableFieldsCount(const TDataSetConnection& AConnection, const QString& ATable);
    static QStringList PrimaryKeys(const TDataSetConnection& AConnection, const QString& ATable);
    // "FIELD|FOREIGN_TABLE|FOREIGN_TABLE_PK|NAME" per foreign-key column.
    static QStringList ForeignKeys(const TDataSetConnection& AConnection, const QString& ATable);
    static bool ForeignKeyExists(
        const TDataSetConnection& AConnection, const QString& ATableName, const QString& AForeignKeyName);
    // AInativo 0: active only; 1: inactive only; any other value: all.
    static QString Triggers(const TDataSetConnection& AConnection, int AInativo);
    static bool TriggerExists(const TDataSetConnection& AConnection, const QString& ATrigger);
    static void ActiveAllTriggers(const TDataSetConnection& AConnection);
    static QString Indexes(const TDataSetConnection& AConnection, int AInativo);
    static bool IndexesExists(
        const TDataSetConnection& AConnection, const QString& AIndexesName, const QString& ATableName);
    static void ActiveAllIndexes(const TDataSetConnection& AConnection);

    // Generator names go into the statements as identifiers, so only plain ones
    // (a letter, then letters, digits, "_" or "$") are accepted.
    static bool GeneratorExists(const TDataSetConnection& AConnection, const QString& AGenerator);
    // The value after adding AIncrement (0 reads it); -1 on any failure.
    static qint64 GeneratorValue(const TDataSetConnection& AConnection, const QString& AGenerator, qint64 AIncrement);
    // False, and nothing done, when the generator exists already.
    static bool CreateGenerator(const TDataSetConnection& AConnection, const QString& AGenerator, qint64 AValue);
    // Whether the generator existed (and so was restarted at AValue).
    static bool AlterGeneratorValue(const TDataSetConnection& AConnection, const QString& AGenerator, qint64 AValue);

    // rdb$set_context's answer: 1 when the variable existed, 0 otherwise.
    static qint16 ChangeContextVariable(const TDataSetConnection& AConnection, const QString& AVariable,
        const QString& AValue, const QString& ANameSpace);

    // The settings of a connection described by dbExpress-style parameters ("Name=Value",
    // names in any case) as the entries of a Firebird connection definition: the login
    // prompt, DriverID=FB, SQLDialect, Password, User_Name and Database.
    struct TConnectionSettings
    {
        bool LoginPrompt = false;
        QStringList Params;
    };
    static void DBXToFiredacConnection(const TConnectionSettings& ASQLConnection, TConnectionSettings& AFDConnection);

    // The guard process of the local Firebird installation (Debian's firebird3.0-server
    // puts it in /usr/sbin). Starts it (after ending a running one when ARestart) and
    // returns at once; raises when the program is not there.
    static void StartFirebird(bool ARestart);
    // The guard program's file version, or "Firebird não encontrado".
    static QString BuildFirebird();
    // 32 or 64 for the guard program, 0 when it is not there.
    static quint8 BitsFirebird();

    // The folder of the guard program, "/usr/sbin/" unless tests point it elsewhere.
    static QString FirebirdBinFolder();
    static void setFirebirdBinFolder(const QString& AFolder);

protected:
    friend class TSingletonOf<TLibDBFirebird, TLibDBBase>;
    explicit TLibDBFirebird(TCreateInstance tag);
};

// The statement that sets a context variable and answers whether it existed.
class TLibDBFirebirdSQL
{
public:
    static QString ContextVariable(const QString& AVariable, const QString& AValue, const QString& ANameSpace);
};
