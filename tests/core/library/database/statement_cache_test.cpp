// The prepared statements a SQLite connection keeps between runs: each run sees its own
// values and the data and tables as they are now, never what an earlier run left.
#include "core/library/database/dataset.h"
#include "core/runtime/query.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A SQLite file and a connection to it, opened as the callers of the dataset layer open
// theirs.
class SqliteFile
{
public:
    explicit SqliteFile(const QString& AConnectOptions = QString())
        : FName(QStringLiteral("statement_cache_%1").arg(counter().fetchAndAddRelaxed(1)))
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        FDb.setDatabaseName(path());
        FDb.setConnectOptions(AConnectOptions);
        EXPECT_TRUE(FDb.open()) << FDb.lastError().text().toStdString();
    }
    ~SqliteFile()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    QSqlDatabase& db() { return FDb; }
    QString path() const { return FDir.filePath(QStringLiteral("cache.db")); }

private:
    static QAtomicInt& counter()
    {
        static QAtomicInt c;
        return c;
    }
    QTemporaryDir FDir;
    QString FName;
    QSqlDatabase FDb;
};

QString firstValue(const QSqlDatabase& ADb, const QString& ASQL, const QVariantList& AParams = {})
{
    const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(ADb, ASQL, AParams);
    return row ? LibJson::scalarText(row->begin().value()) : QStringLiteral("<none>");
}

} // namespace

TEST(StatementCache, ARepeatedStatementIsPreparedOnceAndBindsEachRunsValues)
{
    SqliteFile file;
    QSqlDatabase& db = file.db();
    ExecuteStatement(db, "create table t (id integer, nome text)", {});
    const QString insert = QStringLiteral("insert into t (id, nome) values (:id, :nome)");
    ExecuteStatement(db, insert, { 1, QStringLiteral("um") });
    ExecuteStatement(db, insert, { 2, QVariant() });
    ExecuteStatement(db, insert, { 3, QStringLiteral("três") });
    const QString select = QStringLiteral("select nome from t where id = ?");
    EXPECT_EQ(firstValue(db, select, { 1 }), "um");
    // A null after a text, and a text after a null: nothing of the last run is left.
    EXPECT_EQ(firstValue(db, select, { 2 }), "");
    EXPECT_EQ(firstValue(db, select, { 3 }), QString::fromUtf8("três"));
    EXPECT_EQ(firstValue(db, select, { 4 }), "<none>");
    // The create, the insert and the select.
    EXPECT_EQ(TSqlStatementCache::Count(db), 3);

    // The dataset's own query takes the same road: its named marker is sent as the
    // same text, so it runs the statement kept for the select above.
    TLibDataSet ds(nullptr, db);
    ds.AddSQL(QStringLiteral("select nome from t where id = :id"));
    ds.DataSetQueryFD()->ParamByName("id")->setValue(1);
    ds.Open();
    EXPECT_EQ(ds.FieldByName("nome")->AsString(), "um");
    ds.Close();
    ds.DataSetQueryFD()->ParamByName("id")->setValue(3);
    ds.Open();
    EXPECT_EQ(ds.FieldByName("nome")->AsString(), QString::fromUtf8("três"));
    EXPECT_EQ(TSqlStatementCache::Count(db), 3);

    TSqlStatementCache::Clear(db);
    EXPECT_EQ(TSqlStatementCache::Count(db), 0);
    EXPECT_EQ(firstValue(db, select, { 1 }), "um");
}

TEST(StatementCache, KeepsTheMostRecentlyUsedUpToItsCapacity)
{
    SqliteFile file;
    QSqlDatabase& db = file.db();
    const int texts = TSqlStatementCache::Capacity + 8;
    for (int i = 0; i < texts; ++i)
        EXPECT_EQ(firstValue(db, QStringLiteral("select %1").arg(i)), QString::number(i));
    EXPECT_EQ(TSqlStatementCache::Count(db), TSqlStatementCache::Capacity);
    EXPECT_EQ(firstValue(db, QStringLiteral("select 0")), "0");
    EXPECT_EQ(TSqlStatementCache::Count(db), TSqlStatementCache::Capacity);
}

TEST(StatementCache, AStatementOfAClosedConnectionIsNeverRunAgain)
{
    SqliteFile file;
    QSqlDatabase& db = file.db();
    ExecuteStatement(db, "create table t (id integer)", {});
    ExecuteStatement(db, "insert into t values (7)", {});
    const QString select = QStringLiteral("select id from t");
    EXPECT_EQ(firstValue(db, select), "7");
    EXPECT_EQ(TSqlStatementCache::Count(db), 3);

    // Closing finalizes what the connection prepared; the store must not hand it out.
    db.close();
    ASSERT_TRUE(db.open());
    ExecuteStatement(db, "update t set id = 8", {});
    EXPECT_EQ(firstValue(db, select), "8");
    TLibQuery query;
    query.setConnection(db);
    query.setSQLText(select);
    query.Open();
    EXPECT_EQ(query.Fields().first()->AsString(), "8");
}

TEST(StatementCache, TablesChangedByAnotherConnectionAreSeenAsTheyAreNow)
{
    SqliteFile file;
    QSqlDatabase& db = file.db();
    ExecuteStatement(db, "create table t (a integer, n text)", {});
    ExecuteStatement(db, "insert into t values (1, 'um')", {});
    const QString named = QStringLiteral("select n from t where a = 1");
    EXPECT_EQ(firstValue(db, named), "um");
    // A "*" standing for columns is never kept (the columns it stands for change with
    // the table); count(*) is, and so is a "*" in a comment or a literal.
    EXPECT_EQ(LibJson::toQString(*TLibDataSetUtils::SelectToJSONObject(db, "select * from t")), R"({"a":1,"n":"um"})");
    EXPECT_EQ(LibJson::toQString(*TLibDataSetUtils::SelectToJSONObject(db, "select t.n, 2*a as d from t")),
        R"({"n":"um","d":2})");
    EXPECT_EQ(firstValue(db, QStringLiteral("select count(*) from t /* * */ where n <> '*'")), "1");
    EXPECT_EQ(TSqlStatementCache::Count(db), 4);

    const auto otherProgram = [&](const QStringList& AStatements) {
        const QString name = QStringLiteral("statement_cache_other");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(file.path());
            ASSERT_TRUE(other.open());
            QSqlQuery q(other);
            for (const QString& statement : AStatements)
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    };
    otherProgram({ "alter table t add column b text", "update t set n = 'dois', b = 'novo'" });
    EXPECT_EQ(firstValue(db, named), "dois");
    // The connection knows the new table now: a "*" prepared again sees its three columns.
    EXPECT_EQ(LibJson::toQString(*TLibDataSetUtils::SelectToJSONObject(db, "select * from t")),
        R"({"a":1,"n":"dois","b":"novo"})");

    // The table made again under the same name, with other columns around n.
    otherProgram(
        { "drop table t", "create table t (x text, n text, a integer)", "insert into t values ('x', 'outro', 1)" });
    EXPECT_EQ(firstValue(db, named), "outro");
    EXPECT_EQ(firstValue(db, QStringLiteral("select count(*) from t /* * */ where n <> '*'")), "1");
}

TEST(StatementCache, AKeptStatementHoldsNoLockAndSurvivesAFailedRun)
{
    // A rollback journal, where a reader's lock would stop a writer at once.
    SqliteFile file(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    QSqlDatabase& db = file.db();
    ExecuteStatement(db, "create table t (id integer primary key)", {});
    const QString insert = QStringLiteral("insert into t values (?)");
    for (int id = 1; id <= 50; ++id)
        ExecuteStatement(db, insert, { id });
    // A select run as a statement: the engine stopped on its first row, and nobody reads
    // the others. Kept for the next run, it must not keep the file locked meanwhile.
    ExecuteStatement(db, QStringLiteral("select id from t where id > ?"), { 0 });
    EXPECT_EQ(TSqlStatementCache::Count(db), 3);
    EXPECT_EQ(firstValue(db, QStringLiteral("select id from t order by id")), "1");
    TLibQuery query;
    query.setConnection(db);
    query.setSQLText(QStringLiteral("select id from t"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 50);

    const QString name = QStringLiteral("statement_cache_writer");
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        writer.setDatabaseName(file.path());
        writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(writer.open());
        QSqlQuery q(writer);
        EXPECT_TRUE(q.exec("insert into t values (51)")) << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);

    // A duplicate key fails; the statement kept for the text still runs the next value.
    EXPECT_THROW(ExecuteStatement(db, insert, { 51 }), EDatabaseError);
    EXPECT_EQ(ExecuteStatement(db, insert, { 52 }), 1);
    EXPECT_EQ(firstValue(db, QStringLiteral("select count(*) from t")), "52");
}
