// The dialects' statements run on their engines: SQLite, embedded Firebird, MariaDB and
// PostgreSQL, each through a plain Qt connection.
#include "core/library/database/firebird.h"
#include "core/library/database/mysql.h"
#include "core/library/database/postgresql.h"
#include "core/library/database/sqlite.h"
#include "core/runtime/exception.h"
#include "support/servers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// One Qt connection, removed when the test ends.
class Connection
{
public:
    explicit Connection(const QString& driver)
        : FName(QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        FDatabase = QSqlDatabase::addDatabase(driver, FName);
    }
    // The handle is dropped before removeDatabase because Qt treats a connection that a
    // QSqlDatabase still references as in use and will not cleanly remove it.
    ~Connection()
    {
        FDatabase = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    // Returns the stored handle by reference, so the host, port, user and database name that the
    // tests set land on the registered connection itself.
    QSqlDatabase& db() { return FDatabase; }

private:
    QString FName;
    QSqlDatabase FDatabase;
};

// A failed ASSERT_TRUE here returns only from this helper, not from the calling test, which goes
// on with its next statements. The message carries the driver's error and the SQL text.
void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString() << "\n" << sql.toStdString();
}

// The rows of a select, each as its values joined by "|".
QStringList rows(QSqlDatabase& db, const QString& sql)
{
    // On a failed select this adds a nonfatal failure and returns an empty list, so the caller's
    // EXPECT_EQ fails too but the test keeps running.
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        ADD_FAILURE() << query.lastError().text().toStdString() << "\n" << sql.toStdString();
        return {};
    }
    QStringList result;
    while (query.next()) {
        QStringList values;
        // Values are trimmed so that fixed-length char columns, which come back padded with
        // spaces, compare equal to their unpadded text.
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString().trimmed();
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

// What every dialect writes, run on its engine: insert, update, upsert (when the engine
// has one) and the field-existence check.
void checkStatements(QSqlDatabase& db, const TLibDBBase* dialect)
{
    // The same table shape is created on every engine so that one set of expected rows serves them
    // all.
    exec(db,
        QStringLiteral("create table produto (id integer not null primary key, nome varchar(60), "
                       "obs varchar(200), preco double precision)"));

    // The text is built through the dialect's own Str and FloatStr. This way O'Brien's quote is
    // escaped by that dialect's rules, and the #virgula# marker reaches Insert, which turns it
    // into the comma the expected row shows. The backslash and slash must come back unchanged,
    // which is why the PostgreSQL and MariaDB tests first switch their engines to literal
    // backslashes.
    const QString values = QStringLiteral("1, ") + dialect->Str(QStringLiteral("O'Brien")) + QStringLiteral(", ")
        + dialect->Str(QStringLiteral("a#virgula#b \\ c/d")) + QStringLiteral(", ") + dialect->FloatStr(12.5);
    exec(db, dialect->Insert(QStringLiteral("produto"), QStringLiteral("id, nome, obs, preco"), values));
    // Each value is read back through toString, so the double 12.5 shows as "12.5".
    EXPECT_EQ(rows(db, QStringLiteral("select id, nome, obs, preco from produto")),
        QStringList { QStringLiteral("1|O'Brien|a,b \\ c/d|12.5") });

    // The value list holds a comma inside a quoted text. The expected row shows that Update pairs
    // "Novo, nome" with nome and 3.25 with preco, and does not take that comma as a separator.
    exec(db,
        dialect->Update(QStringLiteral("produto"), QStringLiteral("id"), QStringLiteral("nome, preco"),
            QStringLiteral("1"),
            dialect->Str(QStringLiteral("Novo, nome")) + QStringLiteral(", ") + dialect->FloatStr(3.25)));
    EXPECT_EQ(rows(db, QStringLiteral("select nome, preco from produto where id = 1")),
        QStringList { QStringLiteral("Novo, nome|3.25") });

    // The upsert inserts the first time and updates the second.
    const QString upsert1 = dialect->UpdateOrInsert(QStringLiteral("produto"), QStringLiteral("id"),
        QStringLiteral("nome, preco"), QStringLiteral("2"), dialect->Str(QStringLiteral("x")) + QStringLiteral(", 1"));
    // No row with id 2 exists yet, so this upsert must insert it.
    exec(db, upsert1);
    EXPECT_EQ(rows(db, QStringLiteral("select nome, preco from produto where id = 2")),
        QStringList { QStringLiteral("x|1") });
    const QString upsert2
        = dialect->UpdateOrInsert(QStringLiteral("produto"), QStringLiteral("id"), QStringLiteral("nome, preco"),
            QStringLiteral("2"), dialect->Str(QStringLiteral("y, z")) + QStringLiteral(", 2"));
    // The same key again: the row with id 2 must be changed in place rather than duplicated.
    exec(db, upsert2);
    EXPECT_EQ(rows(db, QStringLiteral("select nome, preco from produto where id = 2")),
        QStringList { QStringLiteral("y, z|2") });
    // Two rows: id 1 from the insert and id 2, which both upserts wrote.
    EXPECT_EQ(rows(db, QStringLiteral("select count(*) from produto")), QStringList { QStringLiteral("2") });

    // preco is found and estoque is not. The upper-case NOME is found as well, so on every engine
    // these tests run, the check ignores the case of the field name.
    EXPECT_TRUE(dialect->FieldExists(db, QStringLiteral("produto"), QStringLiteral("preco")));
    EXPECT_TRUE(dialect->FieldExists(db, QStringLiteral("produto"), QStringLiteral("NOME")));
    EXPECT_FALSE(dialect->FieldExists(db, QStringLiteral("produto"), QStringLiteral("estoque")));
}

} // namespace

TEST(DialectsOnEngines, SQLite)
{
    // The temporary directory is declared before the connection, so it is destroyed after the
    // connection is removed, and the database file is not in use when the directory goes.
    QTemporaryDir dir;
    Connection c(QStringLiteral("QSQLITE"));
    c.db().setDatabaseName(dir.filePath(QStringLiteral("hub.db")));
    ASSERT_TRUE(c.db().open());
    const auto* sqlite = TLibDBSQLite::getInstance();
    checkStatements(c.db(), sqlite);
    // On SQLite, asking about a field of a missing table throws. The Firebird dialect instead
    // answers false for the same case.
    EXPECT_THROW(sqlite->FieldExists(c.db(), QStringLiteral("nao_existe"), QStringLiteral("x")), Exception);

    // The upsert leaves the comma marker as it is.
    exec(c.db(),
        sqlite->UpdateOrInsert(QStringLiteral("produto"), QStringLiteral("id"), QStringLiteral("nome"),
            QStringLiteral("3"), QStringLiteral("'a#virgula#b'")));
    // Unlike the other statements, SQLite's upsert does not replace the marker, so row 3 keeps the
    // marker text literally.
    EXPECT_EQ(rows(c.db(), QStringLiteral("select nome from produto where id = 3")),
        QStringList { QStringLiteral("a#virgula#b") });

    // The index name comes from the field list: "Nome, Preco" gives idx_nome_preco. The repeated
    // call must leave exactly one such index.
    TLibDBSQLite::CreateIndex(c.db(), QStringLiteral("produto"), QStringLiteral("Nome, Preco"));
    TLibDBSQLite::CreateIndex(c.db(), QStringLiteral("produto"), QStringLiteral("Nome, Preco"));
    EXPECT_EQ(rows(c.db(),
                  QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = 'produto' "
                                 "and name like 'idx%'")),
        QStringList { QStringLiteral("idx_nome_preco") });

    // An empty filter counts every row: ids 1, 2 and 3.
    EXPECT_EQ(TLibDBBase::TableCount(c.db(), QStringLiteral("produto"), QString()), 3);
    // The filter is passed as a whole clause, including its Where. Row 1 has preco 3.25 and row 2
    // has 2, while row 3 was written with nome only, so its null preco fails the test and the
    // count is 2.
    EXPECT_EQ(TLibDBBase::TableCount(c.db(), QStringLiteral("produto"), QStringLiteral("Where preco > 1")), 2);
}

TEST(DialectsOnEngines, PostgreSQL)
{
    const ServerInfo info = TestServers::postgres();
    Connection c(QStringLiteral("QPSQL"));
    c.db().setHostName(info.host);
    c.db().setPort(info.port);
    c.db().setUserName(info.user);
    c.db().setPassword(info.password);
    // The connection opens the database whose name the helper returns, on the server described by
    // info.
    c.db().setDatabaseName(TestServers::createPostgresDatabase());
    ASSERT_TRUE(c.db().open()) << c.db().lastError().text().toStdString();
    // With standard_conforming_strings on, PostgreSQL takes backslashes in ordinary quoted
    // literals as plain characters, so the backslash in checkStatements comes back as written.
    exec(c.db(), QStringLiteral("set standard_conforming_strings = on"));
    checkStatements(c.db(), TLibDBPostgreSQL::getInstance());
}

TEST(DialectsOnEngines, MariaDB)
{
    const ServerInfo info = TestServers::mariadb();
    // The schema name is kept because the metadata helpers below take it as an argument.
    const QString schema = TestServers::createMariaDbDatabase();
    Connection c(QStringLiteral("QMYSQL"));
    c.db().setHostName(info.host);
    c.db().setPort(info.port);
    c.db().setUserName(info.user);
    c.db().setPassword(info.password);
    c.db().setDatabaseName(schema);
    ASSERT_TRUE(c.db().open()) << c.db().lastError().text().toStdString();
    // NO_BACKSLASH_ESCAPES is appended to the session's current mode. nullif turns an empty mode
    // into NULL, which concat_ws skips, so an empty mode becomes just NO_BACKSLASH_ESCAPES, with
    // no leading comma.
    exec(c.db(),
        QStringLiteral("set session sql_mode = concat_ws(',', nullif(@@sql_mode, ''), 'NO_BACKSLASH_ESCAPES')"));
    // With this mode set, MariaDB stores backslashes in literals as plain characters, matching
    // what checkStatements expects.
    const auto* my = TLibDBMySQL::getInstance();
    checkStatements(c.db(), my);

    // A backslash in a value is stored as it was written, "\/" as a slash.
    exec(c.db(),
        my->UpdateOrInsert(QStringLiteral("produto"), QStringLiteral("id"), QStringLiteral("obs"), QStringLiteral("2"),
            QStringLiteral("'c:\\\\pasta\\/x#virgula#y\\'")));
    EXPECT_EQ(rows(c.db(), QStringLiteral("select obs from produto where id = 2")),
        QStringList { QStringLiteral("c:\\\\pasta/x,y\\") });

    // The JSON form of the base goes through this dialect's upsert.
    const TJSON json = TJSON::parse(R"({"nome": "json", "preco": 7.5})");
    // The first JSON upsert inserts row 4 with nome and preco, taking id from the separate key
    // arguments.
    exec(c.db(), my->UpdateOrInsert(json, QStringLiteral("produto"), QStringLiteral("id"), QStringLiteral("4")));
    // The second JSON upsert lists only nome. The expected row keeps preco 7.5, so the update sets
    // only the fields it names.
    exec(c.db(),
        my->UpdateOrInsert(TJSON::parse(R"({"nome": "json 2"})"), QStringLiteral("produto"), QStringLiteral("id"),
            QStringLiteral("4")));
    EXPECT_EQ(rows(c.db(), QStringLiteral("select nome, preco from produto where id = 4")),
        QStringList { QStringLiteral("json 2|7.5") });

    // Literals and the engine's own functions.
    exec(c.db(), QStringLiteral("create table datas (d date, t time, dt datetime, b tinyint)"));
    const TDateTime moment = TDateTime::fromQDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    // BooleanStr("S") is stored as 1 in the tinyint column, the same value this dialect reports as
    // BooleanTrue.
    exec(c.db(),
        my->Insert(QStringLiteral("datas"), QStringLiteral("d, t, dt, b"),
            my->DateStr(moment) + QStringLiteral(", ") + my->TimeStr(moment) + QStringLiteral(", ")
                + my->DateTimeStr(moment) + QStringLiteral(", ") + my->BooleanStr(QStringLiteral("S"))));
    // date_format and time_format give fixed text, so the comparison does not depend on how the
    // driver converts date and time values to strings.
    EXPECT_EQ(rows(c.db(),
                  QStringLiteral("select date_format(d, '%Y-%m-%d'), time_format(t, '%H:%i:%s'), "
                                 "date_format(dt, '%Y-%m-%d %H:%i:%s'), b from datas")),
        QStringList { QStringLiteral("2025-03-07|14:05:09|2025-03-07 14:05:09|1") });
    // CurrentDate can be compared with the engine's current_date. The two clock-based values
    // change between calls, so only that they are not null is checked. MariaDB returns each
    // comparison as 1.
    EXPECT_EQ(
        rows(c.db(),
            QStringLiteral("select ") + my->CurrentDate() + QStringLiteral(" = current_date, ") + my->CurrentDateTime()
                + QStringLiteral(" is not null, ") + my->CurrentTime() + QStringLiteral(" is not null")),
        QStringList { QStringLiteral("1|1|1") });

    // Metadata of the schema.
    exec(c.db(), QStringLiteral("create table z_a (z int, a int)"));
    // Table names come back sorted, each followed by CRLF.
    EXPECT_EQ(TLibDBMySQL::Tables(c.db(), schema), QStringLiteral("datas\r\nproduto\r\nz_a\r\n"));
    EXPECT_TRUE(TLibDBMySQL::TableExists(c.db(), schema, QStringLiteral("produto")));
    // The schema is part of the lookup: an unknown schema gives false even for a table that exists
    // elsewhere.
    EXPECT_FALSE(TLibDBMySQL::TableExists(c.db(), QStringLiteral("nao_existe"), QStringLiteral("produto")));
    // z was declared before a, yet a comes first, so field names come back in alphabetical rather
    // than declared order.
    EXPECT_EQ(TLibDBMySQL::TableFields(c.db(), schema, QStringLiteral("z_a")), QStringLiteral("a\r\nz\r\n"));
    EXPECT_EQ(TLibDBMySQL::TableFieldsCount(c.db(), schema, QStringLiteral("produto")), 4);
    EXPECT_TRUE(TLibDBMySQL::FieldExists(c.db(), schema, QStringLiteral("produto"), QStringLiteral("obs")));
    // A name containing a quote is simply not found; it gives false and does not throw.
    EXPECT_FALSE(TLibDBMySQL::FieldExists(c.db(), schema, QStringLiteral("produto"), QStringLiteral("o'bs")));
    // An unknown schema gives an empty string rather than an error.
    EXPECT_EQ(TLibDBMySQL::Tables(c.db(), QStringLiteral("nao_existe")), QString());
}

class FirebirdDialect : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp skips the test body. Each test gets its own fixture, so each works
    // on a new database file in a new temporary directory.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The helper receives the wanted file path and returns the path that is then opened as the
        // database name.
        const QString path = TestServers::firebirdDatabase(dir.filePath(QStringLiteral("erp.fdb")));
        connection.db().setDatabaseName(path);
        connection.db().setUserName(QStringLiteral("SYSDBA"));
        ASSERT_TRUE(connection.db().open()) << connection.db().lastError().text().toStdString();
    }
    QSqlDatabase& db() { return connection.db(); }

    // dir is declared before connection, so the connection is removed before the directory holding
    // the database file is deleted.
    QTemporaryDir dir;
    Connection connection { QStringLiteral("QIBASE") };
    // The same singleton serves every test; no per-test state lives in it.
    const TLibDBFirebird* fb = TLibDBFirebird::getInstance();
};

TEST_F(FirebirdDialect, StatementsAndLiterals)
{
    checkStatements(db(), fb);
    // Over the system tables a missing table is simply a missing field.
    EXPECT_FALSE(fb->FieldExists(db(), QStringLiteral("nada"), QStringLiteral("x")));

    // The identity column lets the insert below return a generated key without naming id.
    exec(db(),
        QStringLiteral("create table nota (id integer generated by default as identity primary key, "
                       "texto varchar(100), d date, t time, ts timestamp, ativo char(1))"));
    const TDateTime moment = TDateTime::fromQDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    {
        // The returned key comes as the statement's one row; the transaction ends with the query.
        QSqlQuery insert(db());
        // The fourth argument of Insert adds "Returning id". Str turns the CRLF into
        // ascii_char(13)||ascii_char(10) and drops the lone trailing LF, so the text stored is
        // "linha 1\r\nlinha 2". BooleanStr(true) writes the dialect's true text.
        ASSERT_TRUE(insert.exec(fb->Insert(QStringLiteral("nota"), QStringLiteral("texto, d, t, ts, ativo"),
            fb->Str(QStringLiteral("linha 1\r\nlinha 2\n")) + QStringLiteral(", ") + fb->DateStr(moment)
                + QStringLiteral(", ") + fb->TimeStr(moment) + QStringLiteral(", ") + fb->DateTimeStr(moment)
                + QStringLiteral(", ") + fb->BooleanStr(true),
            QStringLiteral("id"))))
            << insert.lastError().text().toStdString();
        // The returned key is read as the one row of the insert statement itself.
        ASSERT_TRUE(insert.next());
        // The first value the new identity column gives is 1.
        EXPECT_EQ(insert.value(0).toInt(), 1);
    }
    // This select runs after the inner block has destroyed the insert query.
    QSqlQuery select(db());
    ASSERT_TRUE(select.exec(QStringLiteral("select texto, d, t, ts, ativo from nota")));
    ASSERT_TRUE(select.next());
    EXPECT_EQ(select.value(0).toString(), QStringLiteral("linha 1\r\nlinha 2"));
    EXPECT_EQ(select.value(1).toDate(), QDate(2025, 3, 7));
    EXPECT_EQ(select.value(2).toTime(), QTime(14, 5, 9));
    EXPECT_EQ(select.value(3).toDateTime(), QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    // The char(1) column holds the true text "S", trimmed here.
    EXPECT_EQ(select.value(4).toString().trimmed(), QStringLiteral("S"));

    // The three-text upsert matches on the primary key.
    exec(db(), fb->UpdateOrInsert(QStringLiteral("produto"), QStringLiteral("id, nome"), QStringLiteral("2, 'w'")));
    // Row 2 held "y, z" after checkStatements. The two-list upsert names no key, yet it replaced
    // that row, which shows it matched on the table's primary key.
    EXPECT_EQ(rows(db(), QStringLiteral("select nome from produto where id = 2")), QStringList { QStringLiteral("w") });
}

TEST_F(FirebirdDialect, Metadata)
{
    // produto is created again here because this test has a fresh database of its own.
    exec(db(),
        QStringLiteral(
            "create table produto (id integer not null primary key, nome varchar(60), preco double precision)"));
    exec(db(),
        QStringLiteral("create table item (id integer not null primary key, produto_id integer, "
                       "constraint fk_item_produto foreign key (produto_id) references produto (id))"));

    // Unquoted names are stored in upper case, so the lists show ITEM and PRODUTO, sorted.
    EXPECT_EQ(TLibDBFirebird::Tables(db()), QStringLiteral("ITEM\r\nPRODUTO\r\n"));
    EXPECT_TRUE(TLibDBFirebird::TableExists(db(), QStringLiteral("produto")));
    EXPECT_FALSE(TLibDBFirebird::TableExists(db(), QStringLiteral("nada")));
    EXPECT_EQ(TLibDBFirebird::TableFields(db(), QStringLiteral("produto")), QStringLiteral("ID\r\nNOME\r\nPRECO\r\n"));
    EXPECT_EQ(TLibDBFirebird::TableFieldsCount(db(), QStringLiteral("produto")), 3);
    EXPECT_EQ(TLibDBFirebird::PrimaryKeys(db(), QStringLiteral("produto")), QStringList { QStringLiteral("ID") });
    // Each foreign key reads as local column|referenced table|referenced column|constraint name.
    EXPECT_EQ(TLibDBFirebird::ForeignKeys(db(), QStringLiteral("item")),
        QStringList { QStringLiteral("PRODUTO_ID|PRODUTO|ID|FK_ITEM_PRODUTO") });
    // The constraint name is matched whatever its case.
    EXPECT_TRUE(TLibDBFirebird::ForeignKeyExists(db(), QStringLiteral("item"), QStringLiteral("fk_item_produto")));
    EXPECT_FALSE(TLibDBFirebird::ForeignKeyExists(db(), QStringLiteral("item"), QStringLiteral("fk_outra")));

    // Triggers and indexes, inactive ones reactivated (a quoted name included).
    exec(db(), QStringLiteral("create trigger trg_ativo for produto active before insert as begin end"));
    exec(db(), QStringLiteral("create trigger trg_inativo for produto inactive before insert as begin end"));
    exec(db(), QStringLiteral("create trigger \"Trg Misto\" for produto inactive before update as begin end"));
    // The mode selects the triggers: 0 gives active, 1 inactive, 2 all. The quoted name keeps its
    // mixed case and its space.
    EXPECT_EQ(TLibDBFirebird::Triggers(db(), 0), QStringLiteral("TRG_ATIVO\r\n"));
    EXPECT_EQ(TLibDBFirebird::Triggers(db(), 1), QStringLiteral("TRG_INATIVO\r\nTrg Misto\r\n"));
    EXPECT_EQ(TLibDBFirebird::Triggers(db(), 2), QStringLiteral("TRG_ATIVO\r\nTRG_INATIVO\r\nTrg Misto\r\n"));
    EXPECT_TRUE(TLibDBFirebird::TriggerExists(db(), QStringLiteral("trg_inativo")));
    EXPECT_FALSE(TLibDBFirebird::TriggerExists(db(), QStringLiteral("trg_nada")));
    // After ActiveAllTriggers no inactive trigger remains, including the one with the quoted name.
    TLibDBFirebird::ActiveAllTriggers(db());
    EXPECT_EQ(TLibDBFirebird::Triggers(db(), 1), QString());

    exec(db(), QStringLiteral("create index idx_nome on produto (nome)"));
    exec(db(), QStringLiteral("alter index idx_nome inactive"));
    // The result is checked with contains, so any other index names in the list do not matter.
    EXPECT_TRUE(TLibDBFirebird::Indexes(db(), 1).contains(QStringLiteral("IDX_NOME\r\n")));
    EXPECT_FALSE(TLibDBFirebird::Indexes(db(), 0).contains(QStringLiteral("IDX_NOME")));
    EXPECT_TRUE(TLibDBFirebird::IndexesExists(db(), QStringLiteral("idx_nome"), QStringLiteral("produto")));
    // IndexesExists checks the table as well: the index exists, but not on item.
    EXPECT_FALSE(TLibDBFirebird::IndexesExists(db(), QStringLiteral("idx_nome"), QStringLiteral("item")));
    TLibDBFirebird::ActiveAllIndexes(db());
    // ActiveAllIndexes leaves no inactive index behind.
    EXPECT_EQ(TLibDBFirebird::Indexes(db(), 1), QString());
}

TEST_F(FirebirdDialect, GeneratorsContextAndAttachments)
{
    // CreateGenerator returns true when it creates the generator. Lookups then find it under
    // either case.
    EXPECT_TRUE(TLibDBFirebird::CreateGenerator(db(), QStringLiteral("gen_teste"), 0));
    EXPECT_TRUE(TLibDBFirebird::GeneratorExists(db(), QStringLiteral("GEN_TESTE")));
    // The last argument is the step: 0 reads the current value, and 1 adds one and returns the new
    // value.
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), QStringLiteral("gen_teste"), 0), 0);
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), QStringLiteral("gen_teste"), 1), 1);
    // Creating an existing generator returns false and keeps its value: it stays 1 rather than 50.
    EXPECT_FALSE(TLibDBFirebird::CreateGenerator(db(), QStringLiteral("gen_teste"), 50));
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), QStringLiteral("gen_teste"), 0), 1);
    // AlterGeneratorValue sets the value outright, so the next read with step 0 gives 10.
    EXPECT_TRUE(TLibDBFirebird::AlterGeneratorValue(db(), QStringLiteral("gen_teste"), 10));
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), QStringLiteral("gen_teste"), 0), 10);
    EXPECT_TRUE(TLibDBFirebird::CreateGenerator(db(), QStringLiteral("gen_cinco"), 5));
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), QStringLiteral("gen_cinco"), 0), 5);
    // A generator that does not exist reads as -1, and altering it returns false.
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), QStringLiteral("gen_nada"), 0), -1);
    EXPECT_FALSE(TLibDBFirebird::AlterGeneratorValue(db(), QStringLiteral("gen_nada"), 3));

    // A name that is not a plain identifier never reaches the statement.
    const QString hostile = QStringLiteral("gen_teste, 0) \"Value\" from rdb$database; --");
    // Text that would change the statement is refused in different ways. GeneratorValue answers
    // -1, as for a missing generator, while CreateGenerator and AlterGeneratorValue throw.
    EXPECT_EQ(TLibDBFirebird::GeneratorValue(db(), hostile, 0), -1);
    EXPECT_THROW(TLibDBFirebird::CreateGenerator(db(), QStringLiteral("g; drop table x"), 0), Exception);
    EXPECT_THROW(TLibDBFirebird::AlterGeneratorValue(db(), QStringLiteral("gen teste"), 1), Exception);

    // The call returns 0 when the variable is new and 1 when it replaces an existing value. The
    // quote in the name must survive, as the lookup below shows.
    EXPECT_EQ(TLibDBFirebird::ChangeContextVariable(
                  db(), QStringLiteral("minha'var"), QStringLiteral("1"), QStringLiteral("USER_SESSION")),
        0);
    EXPECT_EQ(TLibDBFirebird::ChangeContextVariable(
                  db(), QStringLiteral("minha'var"), QStringLiteral("2"), QStringLiteral("USER_SESSION")),
        1);
    EXPECT_EQ(rows(db(), QStringLiteral("select rdb$get_context('USER_SESSION', 'minha''var') from rdb$database")),
        QStringList { QStringLiteral("2") });

    // An empty program name counts every connection.
    EXPECT_GE(TLibDBFirebird::ConnectionsCount(db(), QString()), 0);
    EXPECT_EQ(TLibDBFirebird::ConnectionsCount(db(), QStringLiteral("nenhum_programa.exe")), 0);
    // When no connection matches, Connections gives an empty optional rather than an empty list.
    EXPECT_FALSE(TLibDBFirebird::Connections(db(), QStringLiteral("nenhum_programa.exe")).has_value());
    const auto all = TLibDBFirebird::Connections(db(), QString());
    ASSERT_TRUE(all.has_value());
    ASSERT_FALSE(all->empty());
    const TJSON& first = all->front();
    // Each entry is a JSON object with exactly three members, host first, and start is a
    // 19-character timestamp text.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.begin().key(), "host");
    EXPECT_TRUE(first.contains("start") && first.contains("system"));
    EXPECT_EQ(first["start"].get<std::string>().size(), 19u) << first.dump();
}
