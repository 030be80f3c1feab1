// The wrapper's statement layout, construction and names, and statements run on SQLite.
#include "core/library/database/dataset.h"
#include "core/runtime/connection_pool.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/datetime.h"
#include "support/sqlite_database.h"

#include "support/fixed_clock.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every statement line must end in CR LF, the last included. Splitting then leaves one empty piece
// after the final CR LF, which removeLast drops. Empty text splits into a single empty piece, so
// the result is an empty list.
QStringList lines(const QString& text)
{
    EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n")) << "every line ends with CR LF, the last one included";
    QStringList l = text.split("\r\n");
    l.removeLast();
    return l;
}

// Each test gets a fresh SQLite database and an unowned wrapper on it. ds is declared after
// sqlite, so it is built after the database and destroyed before it.
class Builder : public ::testing::Test
{
protected:
    SqliteDatabase sqlite;
    TLibDataSet ds { nullptr, sqlite.db() };
};

} // namespace

// PrepareSelect returns the text and also stores its lines in SQL(). The skip is limit times page,
// with pages counted from 0: 50 × 2 gives skip 100. Section items are indented four spaces and
// comma-separated except the last. Where entries go in as given, so connectors like "and" are up
// to the caller.
TEST_F(Builder, SelectLayoutWithPaging)
{
    ds.AddField("a")->AddField("b")->AddTable("t")->AddWhere("x = 1")->AddWhere("and y = 2")->AddOrderBy("a");
    ds.setLimit(50)->setPage(2);
    const QString text = ds.PrepareSelect();
    EXPECT_EQ(lines(text),
        (QStringList { "Select first 50 skip 100", "    a,", "    b", "From", "    t", "Where", "    x = 1",
            "    and y = 2", "Order by", "    a" }));
    EXPECT_EQ(ds.SQL(), lines(text));

    struct Paging
    {
        int limit, page;
        QString first;
    };
    // Page 0 writes no skip. A limit of 0 or below drops the whole paging clause even when a page
    // is set.
    for (const Paging& p : { Paging { 10, 0, "Select first 10" }, Paging { 10, 3, "Select first 10 skip 30" },
             Paging { 0, 3, "Select" }, Paging { -1, 2, "Select" } }) {
        ds.setLimit(p.limit)->setPage(p.page);
        EXPECT_EQ(lines(ds.PrepareSelect()).first(), p.first) << p.limit << "/" << p.page;
    }
}

TEST_F(Builder, SectionsOnlyForListsWithEntries)
{
    // A section is written only when its list has entries. Here there are no fields, so no Select
    // line appears.
    ds.AddTable("t")->AddGroupBy("a")->AddGroupBy("b")->AddHaving("count(*) > 1");
    EXPECT_EQ(lines(ds.PrepareSelect()),
        (QStringList { "From", "    t", "Group by", "    a,", "    b", "Having", "    count(*) > 1" }))
        << "no fields: no Select line at all";

    // When the first Where entry begins with ROWS, the expected text has an empty line where the
    // Where header would stand.
    ds.Reset()->AddField("f")->AddTable("t")->AddWhere("ROWS 0");
    EXPECT_EQ(lines(ds.PrepareSelect()), (QStringList { "Select", "    f", "From", "    t", "", "    ROWS 0" }));
}

TEST_F(Builder, InsertUpsertUpdateAndDeleteLayouts)
{
    // The two-argument AddValue fills Fields and Values in pairs. Update or Insert differs from
    // Insert only in its first line, which is all that is checked.
    ds.AddValue("a", "1")->AddValue("b", "'x'")->AddTable("t");
    EXPECT_EQ(lines(ds.PrepareInsert()),
        (QStringList { "Insert into", "    t", "(", "    a,", "    b", ") values (", "    1,", "    'x'", ")" }));
    EXPECT_EQ(lines(ds.PrepareUpdateOrInsert()).first(), "Update or Insert into");

    ds.AddWhere("id = 3");
    // The Update header keeps a trailing space. Set pairs each field with the value at the same
    // position.
    EXPECT_EQ(lines(ds.PrepareUpdate()),
        (QStringList { "Update ", "    t", "Set", "    a = 1,", "    b = 'x'", "Where", "    id = 3" }));
    EXPECT_EQ(lines(ds.PrepareDelete()), (QStringList { "Delete from", "    t", "Where", "    id = 3" }));

    // Set is written only when the field and value counts match.
    ds.Reset()->AddField("a")->AddField("b")->AddValue("1")->AddTable("t")->AddWhere("id = 3");
    EXPECT_EQ(lines(ds.PrepareUpdate()), (QStringList { "Update ", "    t", "Where", "    id = 3" }))
        << "two fields and one value: no Set section";

    // The one-argument AddValue adds only a value, and AddValueNull adds the text Null. With no
    // fields, the "(" line and the name lines are left out, but ") values (" stays.
    ds.Reset()->AddValue("1")->AddValueNull()->AddTable("t");
    EXPECT_EQ(
        lines(ds.PrepareInsert()), (QStringList { "Insert into", "    t", ") values (", "    1,", "    Null", ")" }))
        << "an insert without fields still writes its values";
}

TEST_F(Builder, AddersIgnoreEmptyTextAndResetEmptiesEverything)
{
    // Every adder ignores empty text, including pairs with either side empty, so Fields and Values
    // stay aligned.
    ds.AddField("")->AddValue("")->AddTable("")->AddWhere("")->AddGroupBy("")->AddHaving("")->AddOrderBy("");
    ds.AddValue("f", "")->AddValue("", "1")->AddField("f2", "")->AddSQL("");
    for (QStringList* list : { &ds.Fields(), &ds.Values(), &ds.Tables(), &ds.Where(), &ds.GroupBy(), &ds.Having(),
             &ds.OrderBy(), &ds.SQL() })
        EXPECT_TRUE(list->isEmpty());
    ds.AddValueNull("f");
    EXPECT_EQ(ds.Fields(), QStringList { "f" });
    EXPECT_EQ(ds.Values(), QStringList { "Null" });

    // A parameter with an empty name or ftUnknown type is ignored. Declaring a name again throws.
    ds.AddParam("p", ftFloat)->AddParam("", ftFloat)->AddParam("q", ftUnknown);
    EXPECT_EQ(ds.ParamsSQL().size(), 1);
    EXPECT_THROW(ds.AddParam("p", ftInteger), Exception);
    ds.setLimit(5)->setPage(1)->AddSQL("select 1");
    // Reset clears parameters, every list, SQL, limit and page.
    ds.Reset();
    EXPECT_TRUE(ds.ParamsSQL().isEmpty());
    EXPECT_TRUE(ds.Fields().isEmpty());
    EXPECT_TRUE(ds.SQL().isEmpty());
    EXPECT_EQ(ds.Limit(), 0);
    EXPECT_EQ(ds.Page(), 0);
}

// Declared types reach the query's parameters when the statement is prepared. Lookup ignores case,
// so "AT" finds "at".
TEST_F(Builder, DeclaredParameterTypesReachTheQuery)
{
    ds.AddValue("price", ":price")->AddValue("at", ":at")->AddTable("t");
    ds.AddParam("price", ftFloat)->AddParam("at", ftDateTime);
    ds.PrepareInsert();
    EXPECT_EQ(ds.DataSetQueryFD()->ParamByName("price")->DataType(), ftFloat);
    EXPECT_EQ(ds.DataSetQueryFD()->ParamByName("AT")->DataType(), ftDateTime);
    EXPECT_TRUE(ds.DataSetQueryFD()->Prepared());

    // A declared name the statement lacks makes the next prepare throw.
    ds.AddParam("missing", ftInteger);
    EXPECT_THROW(ds.PrepareInsert(), EDatabaseError) << "a declared type for a name the statement lacks";
}

// A driverless QSqlDatabase and a plain TDataSet are both rejected, with the messages matched
// exactly.
TEST(DataSetConstruction, ConnectionKindsAndComponentNames)
{
    SqliteDatabase sqlite;
    try {
        TLibDataSet bad(nullptr, QSqlDatabase());
        FAIL() << "a connection without a driver";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Tecnologia de conexão não implementada: QSqlDatabase"));
    }
    TDataSet plain;
    try {
        TLibDataSet bad(nullptr, &plain);
        FAIL() << "a dataset that is no query";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Tecnologia de conexão não implementada em TLibDataSet"));
    }

    // The fixed clock makes the name's suffix start with the date as ddMMyyyy and the time as
    // hhmmss, followed by one to five digits. The clock is removed before the name is read, so the
    // name was set at construction. The query carries the same suffix.
    FixedClock clock(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 42)));
    QObject owner;
    auto* ds = new TLibDataSet(&owner, sqlite.db());
    TClock::install(nullptr);
    const QRegularExpression name("^LibDataSet(_07032025140509\\d{1,5})$");
    const auto match = name.match(ds->objectName());
    ASSERT_TRUE(match.hasMatch()) << ds->objectName().toStdString();
    EXPECT_EQ(ds->DataSetQuery()->objectName(), "FQuery" + match.captured(1));
    EXPECT_EQ(ds->Framework(), fwFiredac);
    EXPECT_EQ(ds->DataSetQueryDBX(), nullptr);
    EXPECT_EQ(ds->Connection().connectionName(), sqlite.db().connectionName());
    EXPECT_TRUE(ds->AllowInclusionOfRecords());
    EXPECT_NE(ds->Objects(), nullptr);

    // The second form takes the query over: it keeps its name and goes with the wrapper.
    auto* query = new TLibQuery();
    query->setObjectName("mine");
    query->setConnection(sqlite.db());
    QPointer<TLibQuery> watch(query);
    {
        TLibDataSet wrapper(nullptr, query);
        EXPECT_EQ(wrapper.DataSetQueryFD(), query);
        EXPECT_EQ(query->objectName(), "mine");
        EXPECT_EQ(wrapper.Connection().connectionName(), sqlite.db().connectionName());
    }
    // The QPointer is null once the wrapper's scope ends, so destroying the wrapper destroyed the
    // query it took.
    EXPECT_TRUE(watch.isNull());
}

TEST(DataSetConstruction, NewNeedsTheDefaultConnection)
{
    try {
        // If New returned instead of throwing, the object is deleted before FAIL.
        delete TLibDataSet::New(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Não foi informado um Connection padrão."));
    }
    SqliteDatabase sqlite;
    TLibDataSet::setDefaultConnection(sqlite.db());
    std::unique_ptr<TLibDataSet> ds(TLibDataSet::New(nullptr));
    EXPECT_EQ(ds->Connection().connectionName(), sqlite.db().connectionName());
    ds.reset();
    // The default is cleared so later tests start with no default connection.
    TLibDataSet::setDefaultConnection(QSqlDatabase());
}

class Statements : public ::testing::Test
{
protected:
    // Table t has a column for each kind the statements write: integer, text, numeric, date-time
    // and boolean.
    void SetUp() override
    {
        sqlite.exec("create table t (id integer primary key, nome varchar(40), valor numeric(15,2), "
                    "criado datetime, ativo boolean)");
    }
    SqliteDatabase sqlite;
    TLibDataSet ds { nullptr, sqlite.db() };
};

TEST_F(Statements, BuilderExecutesRoundTrip)
{
    ds.AddValue("id", "1")->AddValue("nome", "'Ação'")->AddValue("valor", "12.5")->AddTable("t")->ExecuteInsert();
    ds.Reset()->AddValue("id", "2")->AddValue("nome", "'b'")->AddTable("t")->ExecuteInsert();
    ds.Reset()->AddValue("valor", "3")->AddTable("t")->AddWhere("id = 2")->ExecuteUpdate();
    // Mixed-case field names work both in the select and in FieldByName. Ordering by id puts row 1
    // first.
    ds.Reset()->AddField("ID")->AddField("Nome")->AddField("valor")->AddTable("t")->AddOrderBy("id")->ExecuteSelect();
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("nome")->AsString(), QString::fromUtf8("Ação"));
    EXPECT_DOUBLE_EQ(ds.FieldByName("VALOR")->AsFloat(), 12.5);
    ds.Next();
    EXPECT_DOUBLE_EQ(ds.FieldByName("valor")->AsFloat(), 3);
    EXPECT_EQ(ds.FieldByName("valor")->Value().typeId(), QMetaType::Double) << "a numeric column reads as a double";

    // After deleting row 1, only row 2 remains.
    ds.Reset()->AddTable("t")->AddWhere("id = 1")->ExecuteDelete();
    EXPECT_EQ(sqlite.scalar("select count(*) from t").toInt(), 1);
}

TEST_F(Statements, PreparedInsertWithParametersAsTheOrderImportDoesIt)
{
    ds.AddValue("id", "7")->AddValue("nome", ":nome")->AddValue("valor", ":valor")->AddValue("criado", ":criado");
    ds.AddValue("ativo", ":ativo")->AddTable("t");
    ds.AddParam("valor", ftFloat)->AddParam("criado", ftDateTime);
    ds.PrepareInsert();
    TLibQuery* q = ds.DataSetQueryFD();
    // The quote-laden text is bound as data: it is stored and read back verbatim, and table t
    // survives to be selected.
    q->ParamByName("nome")->setAsString("x'); drop table t; --");
    q->ParamByName("valor")->setValue(19.9);
    q->ParamByName("criado")->setAsDateTime(TDateTime::fromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(13, 14))));
    q->ParamByName("ativo")->setAsBoolean(true);
    EXPECT_EQ(q->ExecSQL(), 1);

    ds.Reset()->AddField("*")->AddTable("t")->ExecuteSelect();
    EXPECT_EQ(ds.FieldByName("nome")->AsString(), "x'); drop table t; --");
    // AsString shows the number with a decimal comma and the date-time day first, while SQLite
    // stores the ISO text.
    EXPECT_EQ(ds.FieldByName("valor")->AsString(), "19,9");
    EXPECT_EQ(ds.FieldByName("criado")->DataType(), ftDateTime) << "SQLite's declared type is read";
    EXPECT_EQ(ds.FieldByName("criado")->AsString(), "05/03/2024 13:14:00");
    EXPECT_EQ(ds.FieldByName("ativo")->AsString(), "True");
    EXPECT_EQ(sqlite.scalar("select criado from t").toString(), "2024-03-05 13:14:00");
}

TEST_F(Statements, StatementsWithMarkersNeverRunWithoutValues)
{
    // ExecuteInsert with an unassigned :nome throws an error that names the marker, and no row is
    // written.
    ds.AddValue("id", "1")->AddValue("nome", ":nome")->AddTable("t");
    try {
        ds.ExecuteInsert();
        FAIL() << "ran with a NULL in place of :nome";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(":nome")) << e.message().toStdString();
    }
    EXPECT_EQ(sqlite.scalar("select count(*) from t").toInt(), 0);

    // Open fails until the parameter has a value.
    ds.Reset()->AddField("id")->AddTable("t")->AddWhere("id = :id")->PrepareSelect();
    EXPECT_THROW(ds.Open(), EDatabaseError) << "an unassigned parameter";
    ds.DataSetQueryFD()->ParamByName("id")->setAsInteger(1);
    EXPECT_NO_THROW(ds.Open());

    // A ? with no values, or with more values than markers, throws.
    EXPECT_THROW(ds.ExecuteSQL("delete from t where id = ?"), EDatabaseError);
    EXPECT_THROW(ds.ExecuteSQL("delete from t where id = ?", { 1, 2 }), EDatabaseError) << "two values for one";
}

TEST_F(Statements, ExecuteSQLBindsPositionalValuesAndCountsRows)
{
    // Values bind by position to markers in order of first appearance, for both named and ?
    // markers. Markers inside the bound text are not scanned.
    EXPECT_EQ(ds.ExecuteSQL("insert into t (id, nome) values (:id, :nome)", { 1, "O'Brien ? :x" }), 1);
    EXPECT_EQ(ds.ExecuteSQL("insert into t (id, nome) values (?, 'literal :y and ?')", { 2 }), 1)
        << "markers inside quoted literals are text";
    EXPECT_EQ(sqlite.scalar("select nome from t where id = 2").toString(), "literal :y and ?");
    // :id and :ID are one parameter, so two values fill three markers. The statement returns the
    // rows affected: 1 here, and 0 when no row matches.
    EXPECT_EQ(ds.ExecuteSQL("update t set nome = :n where id = :id or id = :ID + 100", { "z", 1 }), 1)
        << "a name used twice is one parameter";
    EXPECT_EQ(ds.ExecuteSQL("update t set nome = 'q' where id = 99", {}), 0);
    EXPECT_THROW(ds.ExecuteSQL("insert into nowhere values (1)"), EDatabaseError);
}

TEST_F(Statements, ExecuteDirectRunsThroughATemporaryQuery)
{
    // The row is written, yet 0 is returned, so this return is not the affected-row count.
    EXPECT_EQ(ds.ExecuteDirect("insert into t (id) values (5)"), 0);
    EXPECT_EQ(sqlite.scalar("select count(*) from t").toInt(), 1);
}

TEST(SqlParamScan, FindsMarkersOutsideLiteralsAndComments)
{
    // Markers in quotes, double quotes, backticks, line comments and block comments are skipped,
    // as are :: casts and :=.
    const TSqlParamScan scan = ScanSqlParams("select :a, ':x', \"c:y\", `d:z`, ? -- :no ?\n, :A, v::int, "
                                             "/* :no */ :b_2, a := 1");
    // Markers lists each marker as found, with "" for ?. Params holds names once each, regardless
    // of case. MarkerParams indexes Params, so :A maps to 0 like :a. Text has each marker replaced
    // by ?.
    EXPECT_EQ(scan.Markers, (QStringList { "a", "", "A", "b_2" }));
    EXPECT_EQ(scan.Params, (QStringList { "a", "", "b_2" }));
    EXPECT_EQ(scan.MarkerParams, (QList<int> { 0, 1, 0, 2 }));
    EXPECT_EQ(scan.Text, "select ?, ':x', \"c:y\", `d:z`, ? -- :no ?\n, ?, v::int, /* :no */ ?, a := 1");
    // An unclosed literal hides the marker inside it.
    EXPECT_FALSE(ScanSqlParams("select 'unclosed :x").HasMarkers());
}

TEST(DataSetConstruction, TakesTheConnectionObjectTheFactoryHandsOut)
{
    // The database file lives in a temporary directory that is removed when it goes out of scope.
    QTemporaryDir dir;
    TLibConnectionDefs::TDefinition def;
    def.Name = QStringLiteral("DataSetFactoryTest");
    def.DriverID = "SQLite";
    def.QtDriver = "QSQLITE";
    def.DatabaseName = dir.filePath("hub.db");
    // The definition is registered by name for TLibConnection to find, and removed at the end so
    // the registry is left as it was.
    TLibConnectionDefs::instance().add(def);
    {
        TLibConnection connection(def.Name);
        EXPECT_EQ(TLibDataSetUtils::ExecuteSQL(&connection, "create table dict (id integer)"), 0);
        TLibDataSet ds(nullptr, &connection);
        ds.AddValue("id", "1")->AddTable("dict")->ExecuteInsert();
        EXPECT_EQ(TLibDataSetUtils::Count(ds.Connection(), "dict", ""), 1);
    }
    TLibConnectionDefs::instance().remove(def.Name);
}
