// The statements and literals each dialect writes, as text. The engine tests run them.
#include "core/library/database/firebird.h"
#include "core/library/database/interbase.h"
#include "core/library/database/mssql.h"
#include "core/library/database/mysql.h"
#include "core/library/database/postgresql.h"
#include "core/library/database/sqlite.h"
#include "core/library/generics/enum.h"
#include "core/runtime/exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Every dialect test that checks the base forms calls this, so they all read one shared instance.
const TLibDBBase* base()
{
    // The base forms, as every engine class but Firebird's and MySQL's writes them.
    return TLibDBInterbase::getInstance();
}

// The time parts default to midnight, for tests that check dates only.
TDateTime march7(int h = 0, int m = 0, int s = 0)
{
    return TDateTime::fromQDateTime(QDateTime(QDate(2025, 3, 7), QTime(h, m, s)));
}

} // namespace

TEST(Dialects, OneInstancePerEngineWithItsSettings)
{
    // getInstance hands back one instance per engine class.
    EXPECT_EQ(TLibDBFirebird::getInstance(), TLibDBFirebird::getInstance());
    try {
        // Direct construction throws, and the message names getInstance as the way to get the
        // instance.
        TLibDBMySQL direct;
        FAIL() << "constructed";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Utilize TLibDBMySQL.getInstance"))) << e.what();
    }

    struct Case
    {
        const TLibDBBase* dialect;
        TDataBaseType type;
        QVariant trueValue;
        QVariant falseValue;
        TFieldDataType kind;
    };
    // Only MySQL and SQLite depart from the "S"/"N" text pair: MySQL uses the integers 1 and 0,
    // and SQLite uses the booleans true and false.
    const Case cases[] = {
        { TLibDBFirebird::getInstance(), dbtFirebird, QStringLiteral("S"), QStringLiteral("N"), fdtText },
        { TLibDBMySQL::getInstance(), dbtMySQL, 1, 0, fdtInteger },
        { TLibDBSQLite::getInstance(), dbtSQLite, true, false, fdtBoolean },
        { TLibDBInterbase::getInstance(), dbtInterbase, QStringLiteral("S"), QStringLiteral("N"), fdtText },
        { TLibDBMSSQL::getInstance(), dbtMSSQL, QStringLiteral("S"), QStringLiteral("N"), fdtText },
        { TLibDBPostgreSQL::getInstance(), dbtPostgreSQL, QStringLiteral("S"), QStringLiteral("N"), fdtText },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.dialect->DataBaseType(), c.type);
        EXPECT_EQ(c.dialect->BooleanTrue(), c.trueValue) << c.type;
        EXPECT_EQ(c.dialect->BooleanFalse(), c.falseValue) << c.type;
        EXPECT_EQ(c.dialect->BooleanType(), c.kind) << c.type;
        // Every dialect writes null as the text "NULL".
        EXPECT_EQ(c.dialect->ValueNull(), QVariant(QStringLiteral("NULL")));
        EXPECT_EQ(c.dialect->ValueNullType(), fdtNull);
    }
    EXPECT_EQ(TLibEnum<TDataBaseType>::ToStr(dbtPostgreSQL), QStringLiteral("dbtPostgreSQL"));
    // TFieldDataType's largest value is 7.
    EXPECT_EQ(TLibEnum<TFieldDataType>::MaxValue(), 7);
}

TEST(Dialects, BaseLiterals)
{
    // The base Str doubles single quotes and wraps the text in quotes.
    EXPECT_EQ(base()->Str(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // An empty string still yields a pair of quotes, never empty text.
    EXPECT_EQ(base()->Str(QString()), QStringLiteral("''"));
    // The base leaves backslashes and line breaks as they are, unlike Firebird's Str below.
    EXPECT_EQ(base()->Str(QStringLiteral("a\\b\r\nc")), QStringLiteral("'a\\b\r\nc'"));
    EXPECT_EQ(base()->FloatStr(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(base()->FloatStr(-0.25), QStringLiteral("-0.25"));
    // The base dates are unquoted, day first: dd/MM/yyyy.
    EXPECT_EQ(base()->DateStr(march7()), QStringLiteral("07/03/2025"));
    EXPECT_EQ(base()->TimeStr(march7(14, 5, 9)), QStringLiteral("14:05:09"));
    EXPECT_EQ(base()->DateTimeStr(march7(14, 5, 9)), QStringLiteral("07/03/2025 14:05:09"));
    EXPECT_EQ(base()->CurrentDate(), QStringLiteral("current_date"));
    EXPECT_EQ(base()->CurrentTime(), QStringLiteral("current_time"));
    EXPECT_EQ(base()->CurrentDateTime(), QStringLiteral("current_timestamp"));
}

TEST(Dialects, BaseStatements)
{
    // The #virgula# marker turns into a comma. Empty lists still give empty parentheses.
    EXPECT_EQ(base()->Insert(QStringLiteral("t"), QStringLiteral("a, b"), QStringLiteral("1, 'x#virgula#y'")),
        QStringLiteral("Insert Into t (a, b)\r\nvalues(1, 'x,y')"));
    EXPECT_EQ(
        base()->Insert(QStringLiteral("t"), QString(), QString()), QStringLiteral("Insert Into t ()\r\nvalues()"));
    // Fields and values are paired in order: a takes 'x,y' whole and b takes 2. The marker lets a
    // comma sit inside a value without splitting it.
    EXPECT_EQ(base()->Update(QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("a, b"), QStringLiteral("7"),
                  QStringLiteral("'x#virgula#y', 2")),
        QStringLiteral("Update t Set a = 'x,y', b = 2\r\nWhere id = 7"));
    // Key fields and values come first, followed by the other fields.
    EXPECT_EQ(base()->UpdateOrInsert(QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("a"),
                  QStringLiteral("1"), QStringLiteral("'p#virgula#q'")),
        QStringLiteral("Update or Insert Into t (id, a)\r\nvalues\r\n(1, 'p,q')"));
    // With no key, the lists start directly with the fields, with no leading separator.
    EXPECT_EQ(base()->UpdateOrInsert(
                  QStringLiteral("t"), QString(), QStringLiteral("a, b"), QString(), QStringLiteral("1, 2")),
        QStringLiteral("Update or Insert Into t (a, b)\r\nvalues\r\n(1, 2)"));
    // With no other fields, the key list is still followed by ", ", as the expected text shows.
    EXPECT_EQ(
        base()->UpdateOrInsert(QStringLiteral("t"), QStringLiteral("id"), QString(), QStringLiteral("1"), QString()),
        QStringLiteral("Update or Insert Into t (id, )\r\nvalues\r\n(1, )"));
}

TEST(Dialects, ExtractFieldsAndValuesFromJSON)
{
    const TJSON json = TJSON::parse(R"({"id": 5, "nome": "O'Brien", "preco": 10.5, "obs": null,
        "texto": "a\"b\\c/d", "tags": [1, 2], "ativo": true, "Codigo_1": "x"})");
    QString fields;
    QString values;
    // Strings are quoted with their quotes doubled, while numbers and true go as written and null
    // as null. Arrays become compact JSON in quotes. Backslashes, slashes and double quotes in
    // strings pass unchanged. Member order is kept.
    TLibDBBase::ExtractFieldsAndValues(json, fields, values);
    EXPECT_EQ(fields, QStringLiteral("id, nome, preco, obs, texto, tags, ativo, Codigo_1"));
    EXPECT_EQ(values, QStringLiteral("5, 'O''Brien', 10.5, null, 'a\"b\\c/d', '[1,2]', true, 'x'"));

    QString keyFields = QStringLiteral("empresa");
    QString keyValues = QStringLiteral("3");
    // Key names are matched without regard to case: ID picks id and CODIGO_1 picks Codigo_1.
    // Matched members move from fields to the key lists and are appended after the existing
    // "empresa" and "3" with ", ".
    TLibDBBase::ExtractFieldsAndValues(
        json, keyFields, fields, keyValues, values, { QStringLiteral("ID"), QStringLiteral("CODIGO_1") });
    EXPECT_EQ(keyFields, QStringLiteral("empresa, id, Codigo_1"));
    EXPECT_EQ(keyValues, QStringLiteral("3, 5, 'x'"));
    EXPECT_EQ(fields, QStringLiteral("nome, preco, obs, texto, tags, ativo"));

    // The JSON form builds the engine's own upsert; key members are written twice.
    EXPECT_EQ(TLibDBSQLite::getInstance()->UpdateOrInsert(TJSON::parse(R"({"id": 1, "v": "a"})"), QStringLiteral("t"),
                  QStringLiteral("id"), QStringLiteral("1")),
        QStringLiteral("Insert or Replace Into t (id, id, v)\r\nvalues\r\n(1, 1, 'a')"));
    // With no key arguments, the Firebird JSON upsert has only the JSON members.
    EXPECT_EQ(TLibDBFirebird::getInstance()->UpdateOrInsert(TJSON::parse(R"({"v": "a"})"), QStringLiteral("t")),
        QStringLiteral("Update or Insert Into t (v)\r\nvalues\r\n('a')"));
}

TEST(Dialects, SQLiteUpsertKeepsTheCommaMarker)
{
    // SQLite's upsert keeps the marker text instead of replacing it with a comma.
    EXPECT_EQ(TLibDBSQLite::getInstance()->UpdateOrInsert(QStringLiteral("etag"), QStringLiteral("url"),
                  QStringLiteral("hash, content"), QStringLiteral("'u'"), QStringLiteral("'h', 'a#virgula#b'")),
        QStringLiteral("Insert or Replace Into etag (url, hash, content)\r\nvalues\r\n('u', 'h', 'a#virgula#b')"));
}

TEST(Dialects, PostgreSQLUpsertUpdatesOnTheKeyFields)
{
    const auto* pg = TLibDBPostgreSQL::getInstance();
    // Each non-key field is updated from excluded, the row that failed to insert. The marker
    // becomes a comma.
    EXPECT_EQ(pg->UpdateOrInsert(QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("a, b"), QStringLiteral("1"),
                  QStringLiteral("'x#virgula#y', 2")),
        QStringLiteral("Insert Into t (id, a, b)\r\nvalues\r\n(1, 'x,y', 2)\r\n"
                       "On Conflict (id) Do Update Set a = excluded.a, b = excluded.b"));
    // With no fields to update, a conflict leaves the row as it is.
    EXPECT_EQ(pg->UpdateOrInsert(QStringLiteral("t"), QStringLiteral("id"), QString(), QStringLiteral("1"), QString()),
        QStringLiteral("Insert Into t (id, )\r\nvalues\r\n(1, )\r\nOn Conflict (id) Do Nothing"));
    // Without key fields there is nothing to conflict on, so no On Conflict clause is written.
    EXPECT_EQ(pg->UpdateOrInsert(QStringLiteral("t"), QString(), QStringLiteral("a"), QString(), QStringLiteral("1")),
        QStringLiteral("Insert Into t (a)\r\nvalues\r\n(1)"));
}

TEST(Dialects, FirebirdLiteralsAndStatements)
{
    const auto* fb = TLibDBFirebird::getInstance();
    EXPECT_EQ(fb->Str(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    // A CRLF becomes two ascii_char calls joined to the quoted parts.
    EXPECT_EQ(fb->Str(QStringLiteral("a\r\nb")), QStringLiteral("'a'||ascii_char(13)||ascii_char(10)||'b'"));
    // A lone LF is dropped and a lone CR becomes CRLF, so "a\nb\rc" yields 'ab', then CR LF, then
    // 'c'.
    EXPECT_EQ(fb->Str(QStringLiteral("a\nb\rc")), QStringLiteral("'ab'||ascii_char(13)||ascii_char(10)||'c'"));
    EXPECT_EQ(fb->Str(QString()), QStringLiteral("''"));
    // Firebird dates are quoted and month first: MM/dd/yyyy.
    EXPECT_EQ(fb->DateStr(march7()), QStringLiteral("'03/07/2025'"));
    EXPECT_EQ(fb->TimeStr(march7(14, 5, 9)), QStringLiteral("'14:05:09'"));
    EXPECT_EQ(fb->DateTimeStr(march7(14, 5, 9)), QStringLiteral("'03/07/2025 14:05:09'"));
    // The fourth argument adds a Returning clause for that field.
    EXPECT_EQ(fb->Insert(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("ID")),
        QStringLiteral("Insert Into T (A)\r\nvalues(1)\r\nReturning ID"));
    // The two-list form takes all fields and values together; the marker becomes a comma.
    EXPECT_EQ(fb->UpdateOrInsert(QStringLiteral("T"), QStringLiteral("ID, A"), QStringLiteral("1, 'b#virgula#c'")),
        QStringLiteral("Update or Insert Into T (ID, A)\r\nvalues\r\n(1, 'b,c')"));
    EXPECT_EQ(
        TLibDBFirebirdSQL::ContextVariable(QStringLiteral("v'1"), QStringLiteral("x"), QStringLiteral("USER_SESSION")),
        QStringLiteral("Select rdb$set_context('USER_SESSION','v''1','x') \"Result\"\r\nFrom rdb$database"));
}

TEST(Dialects, MySQLLiteralsAndUpsert)
{
    const auto* my = TLibDBMySQL::getInstance();
    // MySQL dates use dots, with the year first.
    EXPECT_EQ(my->DateStr(march7()), QStringLiteral("'2025.03.07'"));
    EXPECT_EQ(my->TimeStr(march7(14, 5, 9)), QStringLiteral("'14:05:09'"));
    EXPECT_EQ(my->DateTimeStr(march7(14, 5, 9)), QStringLiteral("'2025-03-07 14:05:09'"));
    EXPECT_EQ(my->CurrentDate(), QStringLiteral("CURRENT_DATE()"));
    EXPECT_EQ(my->CurrentTime(), QStringLiteral("CURRENT_TIME()"));
    EXPECT_EQ(my->CurrentDateTime(), QStringLiteral("CURRENT_TIMESTAMP()"));
    // MySQL's Str doubles quotes but leaves a trailing backslash as it is.
    EXPECT_EQ(my->Str(QStringLiteral("O'Brien\\")), QStringLiteral("'O''Brien\\'"));

    // The update part lists only the non-key fields, each set to its own value text.
    EXPECT_EQ(my->UpdateOrInsert(QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("a, b"), QStringLiteral("1"),
                  QStringLiteral("'x', 2")),
        QStringLiteral(
            "INSERT INTO t (id, a, b)\r\nVALUES\r\n(1, 'x', 2)\r\nON DUPLICATE KEY UPDATE\r\na = 'x', b = 2"));
    // The marker becomes a comma, "\/" a slash, and other backslashes stay single.
    EXPECT_EQ(my->UpdateOrInsert(QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("a"), QStringLiteral("1"),
                  QStringLiteral("'p#virgula#q\\/r\\s'")),
        QStringLiteral(
            "INSERT INTO t (id, a)\r\nVALUES\r\n(1, 'p,q/r\\s')\r\nON DUPLICATE KEY UPDATE\r\na = 'p,q/r\\s'"));
    // Without a key the statement still ends with its ON DUPLICATE KEY UPDATE part.
    EXPECT_EQ(my->UpdateOrInsert(QStringLiteral("t"), QString(), QStringLiteral("a"), QString(), QStringLiteral("1")),
        QStringLiteral("INSERT INTO t (a)\r\nVALUES\r\n(1)\r\nON DUPLICATE KEY UPDATE\r\na = 1"));
    // Through the base's JSON form.
    EXPECT_EQ(
        my->UpdateOrInsert(TJSON::parse(R"({"a": 2})"), QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("1")),
        QStringLiteral("INSERT INTO t (id, a)\r\nVALUES\r\n(1, 2)\r\nON DUPLICATE KEY UPDATE\r\na = 2"));
}

TEST(Dialects, FirebirdConnectionSettingsFromDBExpress)
{
    TLibDBFirebird::TConnectionSettings dbx;
    dbx.LoginPrompt = true;
    dbx.Params = { QStringLiteral("DATABASE=/dados/erp.fdb"), QStringLiteral("User_Name=SYSDBA"),
        QStringLiteral("Password=segredo=1"), QStringLiteral("SQLDialect=3") };
    TLibDBFirebird::TConnectionSettings fd;
    // LoginPrompt is copied over. The params come out with DriverID=FB first and DATABASE renamed
    // to Database, in the order shown. A value that itself contains "=" is kept whole.
    TLibDBFirebird::DBXToFiredacConnection(dbx, fd);
    EXPECT_TRUE(fd.LoginPrompt);
    EXPECT_EQ(fd.Params,
        QStringList(
            { QStringLiteral("DriverID=FB"), QStringLiteral("SQLDialect=3"), QStringLiteral("Password=segredo=1"),
                QStringLiteral("User_Name=SYSDBA"), QStringLiteral("Database=/dados/erp.fdb") }));
}

TEST(Dialects, FirebirdGuardProcess)
{
    QTemporaryDir dir;
    // The folder exists but holds no fbguard, so starting must fail with a message that names the
    // missing path.
    TLibDBFirebird::setFirebirdBinFolder(dir.path());
    try {
        TLibDBFirebird::StartFirebird(false);
        FAIL() << "started without a guard";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.message(), QStringLiteral("Não foi possível localizar o ") + dir.path() + QStringLiteral("/fbguard!"));
    }
    // With no guard present, the build text reports that Firebird was not found and the bitness is
    // 0.
    EXPECT_EQ(TLibDBFirebird::BuildFirebird(), QStringLiteral("Firebird não encontrado"));
    EXPECT_EQ(TLibDBFirebird::BitsFirebird(), 0);

    // A stand-in guard that notes where and how it was started.
    const QString guard = dir.filePath(QStringLiteral("fbguard"));
    QFile file(guard);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes to a temporary file and then renames it, so the polling loop below never
    // reads a half-written file.
    file.write("#!/bin/sh\necho \"$(pwd) $*\" > started.tmp\nmv started.tmp started.txt\n");
    file.close();
    // Without the owner's execute bit the guard could not be started.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TLibDBFirebird::StartFirebird(false);
    const QString started = dir.filePath(QStringLiteral("started.txt"));
    // Polls for up to 500 × 10 ms, that is 5 seconds, for the script to finish.
    for (int i = 0; i < 500 && !QFileInfo::exists(started); ++i)
        QThread::msleep(10);
    QFile out(started);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The script was run with the bin folder as its working directory and the single argument
    // -forever. The canonical path is compared because pwd prints the resolved path.
    EXPECT_EQ(
        QString::fromUtf8(out.readAll()).trimmed(), QDir(dir.path()).canonicalPath() + QStringLiteral(" -forever"));
    // Once a guard exists, the build text is empty and the bitness reads 64.
    EXPECT_EQ(TLibDBFirebird::BuildFirebird(), QString());
    EXPECT_EQ(TLibDBFirebird::BitsFirebird(), 64);
    // Setting an empty folder restores the default folder.
    TLibDBFirebird::setFirebirdBinFolder(QString());
    EXPECT_EQ(TLibDBFirebird::FirebirdBinFolder(), QStringLiteral("/usr/sbin/"));
}
