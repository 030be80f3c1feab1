// Record hash, JSON and CSV exports, JSON import, value lookups and the one-shot
// utilities, on SQLite.
#include "core/library/database/dataset.h"
#include "support/sqlite_database.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

class Exports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sqlite.exec("create table p (codigo integer, nome varchar(60), valor numeric(15,2), peso double, "
                    "validade date, alterado timestamp, ativo boolean, obs text)");
        sqlite.exec("insert into p values (15, 'Dipirona Sódica', 12.5, 0.1, '2024-03-05', '2024-03-05 13:14:15', 1, "
                    "null)");
        sqlite.exec("insert into p values (16, 'b', null, null, null, null, 0, 'x')");
    }
    // Opens a select on a new wrapper.
    TLibDataSet& open(const QString& sql)
    {
        ds.Reset();
        ds.DataSetQueryFD()->setSQLText(sql);
        ds.Open();
        return ds;
    }
    SqliteDatabase sqlite;
    TLibDataSet ds { nullptr, sqlite.db() };
};

} // namespace

TEST_F(Exports, HashQuotesAsDelimitedText)
{
    struct Case
    {
        QString select;
        QString joined;
    };
    const Case cases[] = {
        { "select 15, 'abc', 'Ação'", QString::fromUtf8("15|abc|Ação") },
        // A number, a text with a blank (quoted), the empty text (left bare), a bar (quoted).
        { "select 15, 'a b', '', 'A|B'", "15|\"a b\"||\"A|B\"" },
        { "select 'say \"hi\"', 'x'", "\"say \"\"hi\"\"\"|x" },
        { "select char(9) || 'tab', 'x'", "\"\ttab\"|x" },
        { "select '', ''", "|" },
        { "select ''", "\"\"" },
        { "select null", "\"\"" },
        { "select 'a' || char(0) || ' b', 'x'", QString("a") + QChar(0) + " b|x" },
    };
    for (const Case& c : cases) {
        open(c.select);
        EXPECT_EQ(ds.Hash(), sha256(c.joined)) << c.select.toStdString();
    }
}

TEST_F(Exports, HashWritesNonTextValuesAsThePlatformDoes)
{
    open("select codigo, nome, valor, peso, validade, alterado, ativo, obs from p order by codigo");
    const QString first = ds.Hash();
    EXPECT_EQ(
        first, sha256(QString::fromUtf8("15|\"Dipirona Sódica\"|12,5|0,1|05/03/2024|\"05/03/2024 13:14:15\"|True|")));
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(first, first.toLower());
    ds.Next();
    EXPECT_EQ(ds.Hash(), sha256("16|b|||||False|x"));
    ds.First();
    EXPECT_EQ(ds.Hash(), first) << "the same record hashes the same";
}

TEST_F(Exports, JSONInSelectOrderWithThePlatformsValueForms)
{
    open("select codigo, nome, valor, peso, validade, alterado, ativo, obs from p order by codigo");
    ds.Next();
    const std::optional<TJSON> all = ds.ToJSONArray();
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(ds.FieldByName("codigo")->AsInteger(), 16) << "the current record is kept";
    EXPECT_EQ(LibJson::toQString(*all),
        QString::fromUtf8(
            "[{\"codigo\":15,\"nome\":\"Dipirona Sódica\",\"valor\":12.5,\"peso\":0.1,\"validade\":\"2024-03-05\","
            "\"alterado\":\"2024-03-05 13:14:15\",\"ativo\":true,\"obs\":null},"
            "{\"codigo\":16,\"nome\":\"b\",\"valor\":null,\"peso\":0,\"validade\":null,\"alterado\":null,"
            "\"ativo\":false,\"obs\":\"x\"}]"));
    ds.First();
    EXPECT_EQ(ds.ToJSONObjectString(),
        "{\"codigo\":15,\"nome\":\"Dipirona S\\u00f3dica\",\"valor\":12.5,\"peso\":0.1,\"validade\":\"2024-03-05\","
        "\"alterado\":\"2024-03-05 13:14:15\",\"ativo\":true,\"obs\":null}");

    open("select * from p where codigo < 0");
    EXPECT_FALSE(ds.ToJSONArray().has_value());
    EXPECT_FALSE(ds.ToJSONObject().has_value());
    EXPECT_EQ(ds.ToJSONArrayString(), "[]");
    EXPECT_EQ(ds.ToJSONObjectString(), "{}");
}

TEST_F(Exports, CSVFromTheCurrentRecordToTheEnd)
{
    open("select obs, nome, codigo from p order by codigo");
    EXPECT_EQ(ds.ToCSV(";"), QString::fromUtf8("obs;nome;codigo\r\n;Dipirona Sódica;15\r\nx;b;16\r\n"));
    EXPECT_TRUE(ds.Eof());
    ds.First();
    ds.Next();
    EXPECT_EQ(ds.ToCSV(" "), QString::fromUtf8("obs nome codigo\r\nx b 16\r\n"));
    ds.Last();
    EXPECT_EQ(ds.ToCSV(" "), QString::fromUtf8("obs nome codigo\r\n")) << "Last reports the end";
    ds.First();
    EXPECT_EQ(ds.ToCSV("S"), QString::fromUtf8("obsSnomeScodigo\r\nS\"Dipirona Sódica\"S15\r\nxSbS16\r\n"))
        << "a value holding the delimiter is quoted";
}

TEST_F(Exports, LoadFromJSONAddsOneRecordPerObject)
{
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add("codigo", ftInteger);
    ds.FieldDefs().Add("valor", ftFloat);
    ds.FieldDefs().Add("dia", ftDate);
    ds.CreateDataSet();
    ds.LoadFromJSON(LibJson::parse(QString(
        "[{\"codigo\":1,\"valor\":2.5,\"dia\":\"2024-03-05\",\"other\":1},[{\"CODIGO\":2},[{\"codigo\":3}]],7]")));
    ASSERT_EQ(ds.RecordCount(), 3);
    ds.First();
    EXPECT_EQ(ds.FieldByName("dia")->AsString(), "05/03/2024");
    EXPECT_DOUBLE_EQ(ds.FieldByName("valor")->AsFloat(), 2.5);
    ds.Last();
    EXPECT_EQ(ds.FieldByName("codigo")->AsInteger(), 3);

    ds.setAllowInclusionOfRecords(false);
    ds.LoadFromJSON(LibJson::parse(QString("{\"codigo\":4}")));
    ds.Append();
    EXPECT_EQ(ds.State(), dsBrowse) << "inserts are dropped silently";
    EXPECT_EQ(ds.RecordCount(), 3);

    ds.Close();
    EXPECT_THROW(ds.LoadFromJSON(TJSON::object()), EDatabaseError);
}

TEST_F(Exports, CloseDropsIndexAndFilterSettings)
{
    open("select codigo from p");
    ds.IndexDefs().Add("i", "codigo", true);
    ds.setIndexName("i");
    ds.First();
    EXPECT_EQ(ds.FieldByName("codigo")->AsInteger(), 16);
    ds.Close();
    EXPECT_TRUE(ds.IndexName().isEmpty());
    EXPECT_EQ(ds.IndexDefs().Count(), 0);
    EXPECT_FALSE(ds.Filtered());
}

TEST_F(Exports, FindValueByKeyAndByFilter)
{
    sqlite.exec("create table k (id varchar(5), v varchar(5))");
    sqlite.exec("insert into k values ('ABC', 'up'), ('abc', 'low'), ('N', null)");
    EXPECT_EQ(ds.FindValue("codigo", "nome", "p", "16", "none"), QVariant("b"));
    EXPECT_EQ(ds.FindValue("codigo", "nome", "p", "  ", "none"), QVariant("none")) << "a blank key matches no row";
    EXPECT_EQ(ds.FindValue("v", "k", "where id = 'abc'", "none"), QVariant("up"))
        << "the filter is upper-cased, its literals too";
    EXPECT_EQ(ds.FindValue("v", "k", "id = 'n'", "none"), QVariant("none")) << "a null value gives the default";
    // No filter would pick whichever row comes first.
    for (const char* blank : { "", " ", "where" }) {
        try {
            ds.FindValue("v", "k", blank, "none");
            ADD_FAILURE() << "a blank filter returned a row: \"" << blank << "\"";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("sem filtro"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(TLibDataSetUtils::FindValue(sqlite.db(), "codigo", "nome", "p", "15", QVariant()),
        QVariant(QString::fromUtf8("Dipirona Sódica")));
    EXPECT_EQ(TLibDataSetUtils::FindValue(sqlite.db(), "nome", "p", "codigo = 99", 0), QVariant(0));
}

TEST_F(Exports, UtilitiesAggregateAndSelect)
{
    const QSqlDatabase db = sqlite.db();
    EXPECT_EQ(TLibDataSetUtils::Count(db, "p", ""), 2);
    EXPECT_EQ(TLibDataSetUtils::Count(db, "p", "ativo = 1"), 1);
    EXPECT_THROW(TLibDataSetUtils::Count(db, "kvt_formas_pagto", "codigo is null"), EDatabaseError);
    EXPECT_DOUBLE_EQ(TLibDataSetUtils::Sum(db, "valor", "p", ""), 12.5);
    EXPECT_DOUBLE_EQ(TLibDataSetUtils::Sum(db, "valor", "p", "codigo < 0"), 0);
    EXPECT_EQ(TLibDataSetUtils::Max(db, "codigo", "p", ""), QVariant(qint64(16)));
    EXPECT_EQ(TLibDataSetUtils::Min(db, "nome", "p", ""), QVariant(QString::fromUtf8("Dipirona Sódica")));
    EXPECT_TRUE(TLibDataSetUtils::Max(db, "codigo", "p", "codigo < 0").isNull());
    EXPECT_TRUE(TLibDataSetUtils::Min(db, "codigo", "p", "codigo < 0").isNull());

    EXPECT_EQ(TLibDataSetUtils::ExecuteSQL(db, "insert into p (codigo) values (17)"), 1);
    EXPECT_EQ(TLibDataSetUtils::ExecuteSQL(db, "update p set nome = 'z' where codigo = 0"), 0);
    EXPECT_EQ(TLibDataSetUtils::ExecuteSQL(db, "update p set nome = ? where codigo >= ?", { "y", 16 }), 2);
    EXPECT_EQ(TLibDataSetUtils::ExecuteDirect(db, "delete from p where codigo = 17"), 0);

    const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(db, "select nome from p order by codigo");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(LibJson::toQString(*row), QString::fromUtf8("{\"nome\":\"Dipirona Sódica\"}"));
    EXPECT_FALSE(TLibDataSetUtils::SelectToJSONObject(db, "select * from p where 1 = 0").has_value());
    EXPECT_EQ(TLibDataSetUtils::SelectToJSONObjectString(db, "select * from p where 1 = 0"), "{}");
    EXPECT_EQ(TLibDataSetUtils::SelectToJSONArrayString(db, "select codigo from p order by 1"),
        "[{\"codigo\":15},{\"codigo\":16}]");
    const std::optional<TJSON> bound
        = TLibDataSetUtils::SelectToJSONArray(db, "select codigo from p where nome = :n", { "y" });
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(bound->size(), 1u);
    EXPECT_EQ(TLibDataSetUtils::SelectToCSV(db, "select codigo, nome from p order by 1", ","),
        QString::fromUtf8("codigo,nome\r\n15,Dipirona Sódica\r\n16,y\r\n"));
}

TEST(ConcatenateFieldsAndValues, PairsFieldsWithValues)
{
    struct Case
    {
        QString fields, values;
        int offset;
        QString result;
    };
    const Case cases[] = {
        { "a,b", "1,2", 0, "a = 1, b = 2" },
        { "a, b", "'x,y', 2", 0, "a = 'x,y', b = 2" },
        { "a", "", 0, "" },
        { "", "1", 0, "" },
        { "a,b", "1,2", 1, "b = 2" },
        { "a, b", "'x,y'", 0, "a = 'x,y'" },
        { "\"a\", c", "1, 'q'", 0, "a = 1, c = 'q'" },
        { ",b", "1,2", 0, "= 1, b = 2" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLibDataSetUtils::ConcatenateFieldsAndValues(c.fields, c.values, c.offset), c.result)
            << c.fields.toStdString() << " / " << c.values.toStdString();
}
