/*
 * Runs one session test against four engines: SQLite in a temporary folder, and Firebird, MariaDB
 * and PostgreSQL reached through TestServers. Each engine is registered in the pool under its
 * driver id, with the Qt driver looked up from TEngineTraits. The session test checks the last
 * generated value before and after two inserts, and refuses a generator name that is not a plain
 * identifier. It also runs the traits' no-row clause and alive check on a live connection. Two
 * further tests cover the traits lookup by id and by Qt driver, and the plain-identifier rule.
 */
#include "core/runtime/connection_pool.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/db.h"
#include "core/runtime/engine.h"
#include "support/servers.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A connection of the pool to one engine, defined as the connection factory defines it: by the engine's id, the Qt
// driver taken from that id's row.
class EngineSession : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const QString kind = QString::fromLatin1(GetParam());
        TLibConnectionDefs::TDefinition def;
        def.Name = QStringLiteral("EngineTest%1").arg(quintptr(this));
        // Copies a server's host, port and credentials plus the database name into the definition;
        // only the two server engines use it.
        const auto server = [&def](const ServerInfo& AInfo, const QString& ADatabase) {
            def.HostName = AInfo.host;
            def.Port = AInfo.port;
            def.UserName = AInfo.user;
            def.Password = AInfo.password;
            def.DatabaseName = ADatabase;
        };
        if (kind == QLatin1String("sqlite")) {
            def.DriverID = QStringLiteral("SQLite");
            def.DatabaseName = FDir.filePath(QStringLiteral("engine.db"));
            FCreate = QStringLiteral("create table t (id integer primary key autoincrement, v varchar(10))");
        } else if (kind == QLatin1String("firebird")) {
            def.DriverID = QStringLiteral("FB");
            def.DatabaseName = TestServers::firebirdDatabase(FDir.filePath(QStringLiteral("ENGINE.FDB")));
            def.UserName = QStringLiteral("SYSDBA");
            // Firebird gets no self-numbering column; ids come from the GEN_T generator, which
            // insert uses and GetLastAutoGenValue is given by name.
            FCreate = QStringLiteral("create table t (id integer not null primary key, v varchar(10))");
            FGenerator = QStringLiteral("GEN_T");
        } else if (kind == QLatin1String("mariadb")) {
            def.DriverID = QStringLiteral("MySQL");
            server(TestServers::mariadb(), TestServers::createMariaDbDatabase());
            FCreate = QStringLiteral("create table t (id integer auto_increment primary key, v varchar(10))");
        } else {
            def.DriverID = QStringLiteral("PG");
            server(TestServers::postgres(), TestServers::createPostgresDatabase());
            FCreate = QStringLiteral("create table t (id serial primary key, v varchar(10))");
        }
        // The Qt driver is taken from the traits row for the id, the same way the connection
        // factory fills it.
        def.QtDriver = QString::fromLatin1(TEngineTraits::ForDriverID(def.DriverID).QtDriver);
        TLibConnectionDefs::instance().add(def);
        FName = def.Name;
    }
    void TearDown() override
    {
        // FName is set only after the definition is added, so an empty name means there is nothing
        // to remove.
        if (!FName.isEmpty())
            TLibConnectionDefs::instance().remove(FName);
    }

    // An insert the way the engine numbers rows: Firebird through its generator, the others by themselves.
    void insert(TLibConnection& AConnection, const QString& AValue)
    {
        // Without a generator the engine fills id itself; with one, gen_id(name, 1) advances the
        // generator and uses its new value as the id.
        if (FGenerator.isEmpty())
            AConnection.ExecSQL(QStringLiteral("insert into t (v) values ('%1')").arg(AValue));
        else
            AConnection.ExecSQL(
                QStringLiteral("insert into t (id, v) values (gen_id(%1, 1), '%2')").arg(FGenerator, AValue));
    }

    QTemporaryDir FDir;
    QString FName;
    QString FCreate;
    QString FGenerator;
};

} // namespace

TEST_P(EngineSession, TheLastGeneratedValueIsTheSessionsOwnAndNoneBeforeTheFirst)
{
    TLibConnection connection(FName);
    connection.setConnected(true);
    connection.ExecSQL(FCreate);
    // Firebird needs its generator created before any insert can use it.
    if (!FGenerator.isEmpty())
        connection.ExecSQL(QStringLiteral("create generator ") + FGenerator);

    // Nothing generated yet: none (SQLite answers its own 0).
    const QVariant before = connection.GetLastAutoGenValue(FGenerator);
    // The expected value before any insert differs by engine: SQLite reports 0, the Firebird
    // generator reads its start of 0, and MariaDB and PostgreSQL give a null or invalid value.
    if (QString::fromLatin1(GetParam()) == QLatin1String("sqlite"))
        EXPECT_EQ(before.toLongLong(), 0);
    else if (!FGenerator.isEmpty())
        EXPECT_EQ(before.toLongLong(), 0) << "the generator's start";
    else
        EXPECT_TRUE(before.isNull() || !before.isValid()) << before.toString().toStdString();

    insert(connection, QStringLiteral("a"));
    // Two inserts into the fresh table get ids 1 and 2, and the value read after each insert is
    // that row's id.
    EXPECT_EQ(connection.GetLastAutoGenValue(FGenerator).toLongLong(), 1);
    insert(connection, QStringLiteral("b"));
    EXPECT_EQ(connection.GetLastAutoGenValue(FGenerator).toLongLong(), 2);

    if (!FGenerator.isEmpty()) {
        // The Firebird family reads a named generator only: without a name there is nothing to read, and a name
        // that is no plain identifier never reaches the statement.
        EXPECT_FALSE(connection.GetLastAutoGenValue().isValid());
        // The argument holds a closing parenthesis, a second statement and a comment marker, so it
        // must be refused with EDatabaseError.
        EXPECT_THROW(connection.GetLastAutoGenValue(QStringLiteral("GEN_T, 0) from rdb$database; --")), EDatabaseError);
    }

    // The no-row clause matches nothing on the engine's own terms, and the alive check answers where there is a
    // server to lose.
    const TDriverTraits& traits = TEngineTraits::ForDriverID(TLibConnectionDefs::instance().definition(FName).DriverID);
    QSqlQuery none(connection.Database());
    const QString noRow = QString::fromLatin1(traits.NoRowClause);
    // A clause beginning with ROWS follows the table name directly, and any other clause follows
    // where; the neutral row's clause, for example, would give select v from t where 1 = 0.
    ASSERT_TRUE(none.exec(noRow.startsWith(QLatin1String("ROWS")) ? QStringLiteral("select v from t ") + noRow
                                                                  : QStringLiteral("select v from t where ") + noRow));
    EXPECT_FALSE(none.next());
    // A zero first character means the alive check is an empty string, and it is skipped; a
    // non-empty check must run and return a row.
    if (*traits.AliveCheckSQL) {
        QSqlQuery alive(connection.Database());
        ASSERT_TRUE(alive.exec(QString::fromLatin1(traits.AliveCheckSQL)));
        EXPECT_TRUE(alive.next());
    }
}

// Each value becomes one instance of EngineSession that SetUp reads through GetParam; any string
// other than the first three takes the PostgreSQL branch.
INSTANTIATE_TEST_SUITE_P(, EngineSession, ::testing::Values("sqlite", "firebird", "mariadb", "postgres"));

TEST(EngineTraits, IdsAreExactAndAnUnknownOneGetsTheNeutralRow)
{
    // Each known id must map to a row that carries exactly that id.
    for (const char* id : { "FB", "IB", "MySQL", "PG", "MSSQL", "SQLite" }) {
        const TDriverTraits& byId = TEngineTraits::ForDriverID(QString::fromLatin1(id));
        EXPECT_STREQ(byId.DriverID, id);
        // The Qt driver leads back to a row that behaves the same.
        const TDriverTraits& byDriver = TEngineTraits::ForQtDriver(QString::fromLatin1(byId.QtDriver));
        EXPECT_STREQ(byDriver.QtDriver, byId.QtDriver) << id;
        EXPECT_STREQ(byDriver.NoRowClause, byId.NoRowClause) << id;
    }
    // Matching is case-sensitive: lowercase fb is as unknown as Oracle or an empty id. All three
    // get the row with no Qt driver, no last-value SQL and the clause 1 = 0.
    for (const QString& unknown : { QStringLiteral("fb"), QStringLiteral("Oracle"), QString() }) {
        const TDriverTraits& row = TEngineTraits::ForDriverID(unknown);
        EXPECT_STREQ(row.QtDriver, "") << unknown.toStdString();
        EXPECT_STREQ(row.LastAutoGenSQL, "") << unknown.toStdString();
        EXPECT_STREQ(row.NoRowClause, "1 = 0") << unknown.toStdString();
    }
}

TEST(EngineTraits, PlainIdentifiersOnly)
{
    // Letters, digits, underscore and dollar are accepted, as long as the name does not start with
    // a digit.
    for (const char* name : { "GEN_PEDIDOS", "_x", "a$1", "id_produto_erp" })
        EXPECT_TRUE(IsPlainIdentifier(QString::fromLatin1(name))) << name;
    // 64 characters fail while the first 63 of them pass, so the longest accepted name has 63
    // characters.
    const QString tooLong(64, QLatin1Char('a'));
    for (const QString& name : { QString(), QStringLiteral("1abc"), QStringLiteral("a b"), QStringLiteral("a;drop"),
             QStringLiteral("x\"y"), QStringLiteral("x'--"), QStringLiteral("ação"), QStringLiteral("a.b"), tooLong })
        EXPECT_FALSE(IsPlainIdentifier(name)) << name.toStdString();
    EXPECT_TRUE(IsPlainIdentifier(tooLong.left(63)));

    // CheckPlainIdentifier throws EDatabaseError, and its message names the kind given as the
    // second argument and quotes the rejected text.
    try {
        CheckPlainIdentifier(QStringLiteral("x); delete from t; --"), QStringLiteral("campo"));
        FAIL() << "accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nome de campo inválido: \"x); delete from t; --\"")))
            << e.message().toStdString();
    }
}
