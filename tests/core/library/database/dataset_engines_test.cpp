// The same product row on SQLite, Firebird (embedded), MariaDB and PostgreSQL: values
// cleaned on fetch, one record hash and one JSON for all four, and bound parameters.
#include "core/library/database/dataset.h"
#include "core/runtime/text.h"
#include "support/servers.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The row's values as the platform writes them, joined as the record hash joins them.
const QString kJoined
    = QString::fromUtf8("15|\"Dipirona Sódica \"\"Forte\"\" | C:\\x\"|12,5|0,1|789|\"Ação\nlinha 2\"|3|"
                        "05/03/2024|\"05/03/2024 13:14:15\"|True|10:11:12|");

const QString kJSON = QString::fromUtf8(
    "{\"codigo\":15,\"nome\":\"Dipirona Sódica \\\"Forte\\\" | C:\\\\x\",\"valor\":12.5,\"custo\":0.1,"
    "\"codigo_barras\":\"789\",\"descricao\":\"Ação\\nlinha 2\",\"estoque\":3,\"validade\":\"2024-03-05\","
    "\"alterado\":\"2024-03-05 13:14:15\",\"ativo\":true,\"hora\":\"10:11:12\",\"vazio\":null}");

const QString kColumns = QStringLiteral(
    "codigo, nome, valor, custo, codigo_barras, descricao, estoque, validade, alterado, ativo, hora, vazio");

// One engine's connection with a fresh database, and its column types.
class Engine
{
public:
    explicit Engine(const QString& kind)
        : FKind(kind)
        , FName(QStringLiteral("engine_test_%1_%2").arg(kind).arg(quintptr(this)))
    {
        QString blob = QStringLiteral("text");
        QString timestamp = QStringLiteral("timestamp");
        QString dbl = QStringLiteral("double precision");
        if (kind == "sqlite") {
            FDb = QSqlDatabase::addDatabase("QSQLITE", FName);
            FDb.setDatabaseName(FDir.filePath("erp.db"));
        } else if (kind == "firebird") {
            FDb = QSqlDatabase::addDatabase("QIBASE", FName);
            FDb.setDatabaseName(TestServers::firebirdDatabase(FDir.filePath("ERP.FDB")));
            FDb.setUserName("SYSDBA");
            FDb.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
            blob = QStringLiteral("blob sub_type text");
        } else if (kind == "mariadb") {
            server("QMYSQL", TestServers::mariadb(), TestServers::createMariaDbDatabase());
            timestamp = QStringLiteral("datetime");
            dbl = QStringLiteral("double");
        } else {
            server("QPSQL", TestServers::postgres(), TestServers::createPostgresDatabase());
        }
        if (!FDb.open())
            throw std::runtime_error(FDb.lastError().text().toStdString());
        exec(QStringLiteral("create table produto (codigo integer, nome varchar(80), valor numeric(15,2), custo %1, "
                            "codigo_barras char(14), descricao %2, estoque integer, validade date, alterado %3, "
                            "ativo boolean, hora time, vazio varchar(10))")
                 .arg(dbl, blob, timestamp));
    }
    ~Engine()
    {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
    }

    const QSqlDatabase& db() const { return FDb; }
    const QString& kind() const { return FKind; }
    void exec(const QString& sql)
    {
        QSqlQuery q(FDb);
        if (!q.exec(sql))
            throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    }

private:
    void server(const QString& driver, const ServerInfo& info, const QString& database)
    {
        FDb = QSqlDatabase::addDatabase(driver, FName);
        FDb.setHostName(info.host);
        FDb.setPort(info.port);
        FDb.setUserName(info.user);
        FDb.setPassword(info.password);
        FDb.setDatabaseName(database);
    }

    QTemporaryDir FDir;
    QString FKind;
    QString FName;
    QSqlDatabase FDb;
};

// The product row, inserted through bound parameters.
void insertProduct(const Engine& engine, int codigo)
{
    const int rows = TLibDataSetUtils::ExecuteSQL(engine.db(),
        "insert into produto (" + kColumns
            + ") values (:codigo, :nome, :valor, :custo, :barras, :descricao, :estoque, :validade, :alterado, "
              ":ativo, :hora, :vazio)",
        { codigo, QString::fromUtf8("Dipirona Sódica \"Forte\" | C:\\x"), 12.5, 0.1, "789",
            QString::fromUtf8("Ação\nlinha 2"), 3, QDate(2024, 3, 5), QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15)),
            true, QTime(10, 11, 12), QVariant() });
    EXPECT_EQ(rows, 1);
}

QString lowerKeys(const TJSON& object)
{
    TJSON out = TJSON::object();
    for (auto it = object.begin(); it != object.end(); ++it)
        out[LowerCase(LibJson::qstr(it.key())).toStdString()] = it.value();
    return LibJson::toQString(out);
}

class Engines : public ::testing::TestWithParam<QString>
{
};

} // namespace

TEST_P(Engines, FetchCleansValuesAndHashesLikeEveryOtherEngine)
{
    Engine engine(GetParam());
    insertProduct(engine, 15);

    TLibDataSet ds(nullptr, engine.db());
    ds.AddField(kColumns)->AddTable("produto")->AddWhere("codigo = :codigo")->PrepareSelect();
    ds.DataSetQueryFD()->ParamByName("codigo")->setAsInteger(15);
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1);

    EXPECT_EQ(ds.FieldByName("codigo_barras")->Value(), QVariant("789")) << "CHAR padding is removed";
    EXPECT_EQ(ds.FieldByName("descricao")->Value(), QVariant(QString::fromUtf8("Ação\nlinha 2")))
        << "a text blob reads as text";
    EXPECT_EQ(ds.FieldByName("valor")->Value().typeId(), QMetaType::Double) << "a decimal reads as a double";
    EXPECT_EQ(ds.FieldByName("validade")->DataType(), ftDate);
    EXPECT_TRUE(ds.FieldByName("VAZIO")->IsNull());

    const QString expected
        = QString::fromLatin1(QCryptographicHash::hash(kJoined.toUtf8(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(ds.Hash(), expected);
    EXPECT_EQ(lowerKeys(*ds.ToJSONObject()), kJSON);
}

TEST_P(Engines, ParametersCarryValuesThatLiteralsWouldBreak)
{
    Engine engine(GetParam());
    const QString tricky = QString::fromUtf8("O'Brien \\' ); delete from produto; -- :x ?");

    TLibDataSet ds(nullptr, engine.db());
    ds.AddValue("codigo", "1")->AddValue("nome", ":nome")->AddValue("valor", ":valor")->AddValue("alterado", ":alt");
    ds.AddValue("validade", ":val")->AddTable("produto");
    ds.AddParam("valor", ftFloat)->AddParam("alt", ftDateTime)->AddParam("val", ftDate);
    ds.PrepareInsert();
    TLibQuery* q = ds.DataSetQueryFD();
    q->ParamByName("nome")->setAsString(tricky);
    q->ParamByName("valor")->setValue(QStringLiteral("1234,56"));
    q->ParamByName("alt")->Clear();
    q->ParamByName("val")->setValue(QDate(2025, 12, 31));
    EXPECT_EQ(q->ExecSQL(), 1);

    EXPECT_EQ(
        TLibDataSetUtils::ExecuteSQL(engine.db(), "update produto set estoque = ? where nome = ?", { 7, tricky }), 1);
    EXPECT_THROW(
        TLibDataSetUtils::ExecuteSQL(engine.db(), "update produto set estoque = 0 where nome = :nome"), EDatabaseError);

    const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(
        engine.db(), "select nome, valor, alterado, validade, estoque from produto where codigo = :c", { 1 });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(lowerKeys(*row),
        QString::fromUtf8("{\"nome\":\"O'Brien \\\\' ); delete from produto; -- :x ?\",\"valor\":1234.56,"
                          "\"alterado\":null,\"validade\":\"2025-12-31\",\"estoque\":7}"));
    EXPECT_EQ(TLibDataSetUtils::Count(engine.db(), "produto", "codigo = 1"), 1);
    EXPECT_EQ(TLibDataSetUtils::Count(engine.db(), "produto", ""), 1);
    EXPECT_THROW(TLibDataSetUtils::Count(engine.db(), "kvt_pedidos", "id_pedido is null"), EDatabaseError);
    EXPECT_DOUBLE_EQ(TLibDataSetUtils::Sum(engine.db(), "valor", "produto", ""), 1234.56);
    EXPECT_TRUE(TLibDataSetUtils::Max(engine.db(), "valor", "produto", "codigo = 2").isNull());
    EXPECT_EQ(TLibDataSetUtils::FindValue(engine.db(), "codigo", "estoque", "produto", "1", 0), QVariant(qint64(7)));
    EXPECT_EQ(TLibDataSetUtils::FindValue(engine.db(), "codigo", "estoque", "produto", "", -1), QVariant(-1));
}

INSTANTIATE_TEST_SUITE_P(, Engines, ::testing::Values("sqlite", "firebird", "mariadb", "postgres"),
    [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

TEST(EnginesTogether, TheFourHashesOfOneRowAreEqual)
{
    QStringList hashes;
    for (const QString kind : { "sqlite", "firebird", "mariadb", "postgres" }) {
        Engine engine(kind);
        insertProduct(engine, 15);
        TLibDataSet ds(nullptr, engine.db());
        ds.AddField(kColumns)->AddTable("produto")->ExecuteSelect();
        hashes << ds.Hash();
    }
    EXPECT_EQ(hashes.count(hashes.first()), 4) << hashes.join(", ").toStdString();
}

TEST(EnginesPostgres, CastsAreNoParameters)
{
    Engine engine("postgres");
    insertProduct(engine, 15);
    const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(
        engine.db(), "select codigo::text as c, ':x' as lit from produto where codigo = :codigo", { 15 });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(LibJson::toQString(*row), "{\"c\":\"15\",\"lit\":\":x\"}");
}
