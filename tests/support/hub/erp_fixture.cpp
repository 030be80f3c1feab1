/*
 * Builds the ERP side that the hub integrates with. Each ErpDatabase opens its own named Qt
 * connection, creates the integration tables for its engine and offers statement helpers that
 * throw on any error. ErpGenerator turns an index into a fixed product, payment method or
 * cancelled order by slicing the bits of fixtureMix(index + 1), so the same index always gives the
 * same row. generate() writes such records in one transaction. pointHubAt() copies the connection
 * values into the hub's settings row. The engine chosen at construction decides the driver, the
 * column types, the connect options and which connection fields are set.
 */
#include "erp_fixture.h"

#include "core/library/database/connection.h"
#include "hub/model/utils.h"
#include "support/servers.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <array>
#include <stdexcept>

namespace {

// The two column types whose SQL differs between engines.
struct TColumnTypes
{
    QString longText;
    QString timestamp;
};

// Firebird has no plain text type, so long text is a text-subtype blob, while MariaDB and SQLite
// store times as datetime. A value outside the four cases gives empty types.
TColumnTypes typesOf(ErpEngine engine)
{
    switch (engine) {
    case ErpEngine::Firebird:
        return { QStringLiteral("blob sub_type text"), QStringLiteral("timestamp") };
    case ErpEngine::MariaDb:
        return { QStringLiteral("text"), QStringLiteral("datetime") };
    case ErpEngine::SQLite:
        return { QStringLiteral("text"), QStringLiteral("datetime") };
    case ErpEngine::Postgres:
        return { QStringLiteral("text"), QStringLiteral("timestamp") };
    }
    return {};
}

// The integration tables with the columns the hub reads and writes, in the order it names them.
QStringList createStatements(ErpEngine engine, bool ifMissing)
{
    // ifMissing switches both the tables and the indexes to "if not exists", so the statements can
    // run again on a file that already has them.
    const TColumnTypes t = typesOf(engine);
    const QString create = ifMissing ? QStringLiteral("create table if not exists ") : QStringLiteral("create table ");
    const QString text = QStringLiteral("varchar(400)");
    const QString money = QStringLiteral("numeric(15,2)");
    const QString quantity = QStringLiteral("numeric(15,3)");
    QStringList orderColumns;
    // The kvt_pedidos columns are built in a fixed sequence, so the table's column order matches
    // the list.
    for (const char* name : { "id_pedido", "cliente_email", "cliente_nome", "cliente_endereco_logradouro",
             "cliente_endereco_numero", "cliente_endereco_complemento", "cliente_endereco_referencia",
             "cliente_endereco_bairro", "cliente_endereco_cidade", "cliente_endereco_uf", "cliente_endereco_cep" })
        orderColumns << QString::fromLatin1(name) + ' ' + text;
    orderColumns << QStringLiteral("forma_entrega integer") << QStringLiteral("forma_pagamento ") + text
                 << QStringLiteral("nao_precisa_troco integer") << QStringLiteral("troco_para ") + money;
    for (const char* name : { "status_efetuado", "status_separacao", "status_pronto_entrega", "status_saiu_entrega",
             "status_entrega", "status_sincronizado", "status_cancelado" })
        orderColumns << QString::fromLatin1(name) + ' ' + t.timestamp;
    orderColumns << QStringLiteral("status_motivo_cancelamento ") + text << QStringLiteral("cupom ") + text;
    for (const char* name : { "valor_cupom", "valor_taxa_entrega", "valor_produtos", "valor_total" })
        orderColumns << QString::fromLatin1(name) + ' ' + money;
    orderColumns << QStringLiteral("numero_pedido bigint");
    for (const char* name : { "id_cliente", "cliente_cpf", "cliente_telefone", "vendedor_email", "id_vendedor" })
        orderColumns << QString::fromLatin1(name) + ' ' + text;

    // Tables come before the indexes that refer to them, because createTables runs the statements
    // in list order and stops on the first error.
    return {
        create
            + QStringLiteral("kvt_produtos (codigo %1, nome %1, valor %2, descricao %3, indisponivel integer, "
                             "quantidade_caixa %4, inativo integer, codigo_barras %1, valor_promocao %2, "
                             "estoque integer, principio_ativo %1)")
                  .arg(text, money, t.longText, quantity),
        create + QStringLiteral("kvt_codigos_barras (codigo_produto %1, codigo_barras %1)").arg(text),
        create + QStringLiteral("kvt_formas_pagto (codigo %1, nome %1, pedir_troco integer)").arg(text),
        create + QStringLiteral("kvt_pedidos_cancelados (id_pedido %1, motivo %1)").arg(text),
        create + QStringLiteral("kvt_pedidos (") + orderColumns.join(QStringLiteral(", ")) + ')',
        create
            + QStringLiteral("kvt_pedidos_produtos (id_pedido %1, codigo %1, quantidade %2, vr_unitario %3, "
                             "vr_total %3)")
                  .arg(text, quantity, money),
        // The look-ups the hub makes per record, indexed as an ERP would have them.
        (ifMissing ? QStringLiteral("create index if not exists ") : QStringLiteral("create index "))
            + QStringLiteral("kvt_codigos_barras_produto on kvt_codigos_barras (codigo_produto)"),
        (ifMissing ? QStringLiteral("create index if not exists ") : QStringLiteral("create index "))
            + QStringLiteral("kvt_pedidos_id on kvt_pedidos (id_pedido)"),
    };
}

// Qt keys connections by name, so each fixture needs its own. The atomic counter gives
// erp_fixture_0, erp_fixture_1 and so on, with no duplicate even across threads.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("erp_fixture_%1").arg(counter.fetchAndAddRelaxed(1));
}


// product() picks entries from these lists by modulo of different bit slices of one mixed value.
const std::array kDrugs = { "Dipirona Sódica", "Paracetamol", "Ibuprofeno", "Amoxicilina", "Losartana Potássica",
    "Omeprazol", "Cloridrato de Metformina", "Ácido Acetilsalicílico", "Sinvastatina", "Atenolol", "Cetoconazol Creme",
    "Loratadina", "Nimesulida", "Diclofenaco Sódico", "Fluconazol", "Azitromicina", "Captopril", "Hidroclorotiazida",
    "Vitamina C Efervescente", "Complexo B", "Ômega 3", "Sabonete Glicerinado", "Protetor Solar FPS 50",
    "Xarope Expectorante de Guaco", "Pomada Cicatrizante", "Soro Fisiológico", "Álcool em Gel 70%",
    "Escova Dental Macia", "Fralda Geriátrica", "Água Oxigenada" };
const std::array kDoses = { "500mg", "750mg", "1g", "20mg", "50mg", "10mg", "200mg", "400mg", "100mL", "120mL" };
const std::array kPacks = { "caixa com 10 comprimidos", "caixa com 20 comprimidos", "frasco", "bisnaga",
    "caixa com 30 cápsulas", "envelope", "pote", "unidade" };
const std::array kIngredients = { "dipirona monoidratada", "paracetamol", "ibuprofeno", "amoxicilina tri-hidratada",
    "losartana potássica", "omeprazol magnésico", "metformina", "ácido acetilsalicílico" };
const std::array kPaymentMethods = { "Dinheiro", "Cartão de Crédito", "Cartão de Débito", "PIX", "Boleto Bancário",
    "Vale-Alimentação", "Convênio Farmácia", "Crédito na Loja" };
const std::array kReasons = { "Cliente desistiu da compra", "Produto em falta no estoque", "Endereço não atendido",
    "Pagamento não aprovado", "Pedido em duplicidade" };

} // namespace

QString erpEngineName(ErpEngine engine)
{
    switch (engine) {
    case ErpEngine::SQLite:
        return QStringLiteral("sqlite");
    case ErpEngine::Firebird:
        return QStringLiteral("firebird");
    case ErpEngine::MariaDb:
        return QStringLiteral("mariadb");
    case ErpEngine::Postgres:
        return QStringLiteral("postgres");
    }
    return QString();
}

// The match is exact and case-sensitive: "sqlite" gives SQLite, while "SQLite" or an unknown name
// gives nullopt.
std::optional<ErpEngine> erpEngineFromName(const QString& name)
{
    for (ErpEngine engine : { ErpEngine::SQLite, ErpEngine::Firebird, ErpEngine::MariaDb, ErpEngine::Postgres }) {
        if (erpEngineName(engine) == name)
            return engine;
    }
    return std::nullopt;
}

// ---- generator

QString ErpGenerator::ean13(qint64 number)
{
    // The number is taken modulo 10^12 and zero-padded to 12 digits, with weights 1, 3, 1, 3 and
    // so on from the left. For 789100000000 the sum is 7 + 24 + 9 + 3 = 43, the check digit is (10
    // - 3) % 10 = 7, and the result is "7891000000007".
    const QString digits = QStringLiteral("%1").arg(number % 1000000000000LL, 12, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits.at(i).digitValue() * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

ErpProduct ErpGenerator::product(int index)
{
    // Adding 1 keeps index 0 away from fixtureMix(0), which is 0 and would pick the first entry of
    // every list.
    const quint32 r = fixtureMix(quint32(index) + 1);
    ErpProduct p;
    p.codigo = QStringLiteral("P%1").arg(index);
    const QString drug = QString::fromUtf8(kDrugs[r % kDrugs.size()]);
    p.nome = drug + ' ' + QString::fromUtf8(kDoses[(r >> 5) % kDoses.size()]) + ' '
        + QString::fromUtf8(kPacks[(r >> 9) % kPacks.size()]);
    p.descricao = QStringLiteral("%1 - uso conforme orientação médica. Lote %2.").arg(drug).arg(r % 90000 + 10000);
    // 250 + r % 24751 ranges over 250 to 25000 cents, that is 2.50 to 250.00.
    const int cents = 250 + int(r % 24751);
    p.valor = cents / 100.0;
    // The promotional price is 90 % of the price, with integer cents rounded down: 1999 becomes
    // 1799, or 17.99. Every other product gets 0.
    p.valor_promocao = index % 7 == 3 ? (cents * 9 / 10) / 100.0 : 0.0;
    p.quantidade_caixa = double(1 + (r >> 13) % 30);
    p.estoque = int((r >> 3) % 500);
    p.indisponivel = index % 11 == 5 ? 1 : 0;
    p.inativo = index % 13 == 7 ? 1 : 0;
    // Product i gets barcode ean13(789100000000 + i). Indices 0, 5, 10 and so on also get a second
    // code from a different 12-digit base, written to kvt_codigos_barras.
    p.codigo_barras = ean13(7891000000000LL / 10 + index);
    p.principio_ativo = QString::fromUtf8(kIngredients[(r >> 17) % kIngredients.size()]);
    if (index % 5 == 0)
        p.outros_codigos_barras << ean13(7899000000000LL / 10 + index);
    return p;
}

ErpPaymentMethod ErpGenerator::paymentMethod(int index)
{
    ErpPaymentMethod m;
    m.codigo = QString::number(index + 1);
    m.nome = QString::fromUtf8(kPaymentMethods[index % kPaymentMethods.size()]);
    // Names repeat after the list ends and get a round suffix: index 8 gives "Dinheiro 2", and
    // index 17 (17 % 8 = 1, 17 / 8 + 1 = 3) gives "Cartão de Crédito 3".
    if (index >= int(kPaymentMethods.size()))
        m.nome += QStringLiteral(" %1").arg(index / kPaymentMethods.size() + 1);
    // Only the methods named after the first list entry ask for change.
    m.pedir_troco = index % kPaymentMethods.size() == 0 ? 1 : 0;
    return m;
}

ErpCancelledOrder ErpGenerator::cancelledOrder(int index)
{
    // The id is "9" followed by the index padded to five digits, so index 42 gives "900042".
    // Reasons cycle through the five entries.
    return { QStringLiteral("9%1").arg(index, 5, 10, QLatin1Char('0')),
        QString::fromUtf8(kReasons[index % kReasons.size()]) };
}

// ---- database

ErpDatabase::ErpDatabase(ErpEngine engine)
    : m_engine(engine)
    , m_connectionName(nextConnectionName())
{
    // SQLite and Firebird files live in a temporary folder owned by m_dir, which is removed with
    // the fixture. Firebird's user is set before open(), because open() reads m_user.
    switch (engine) {
    case ErpEngine::SQLite:
        m_dir = std::make_unique<QTemporaryDir>();
        m_database = m_dir->filePath(QStringLiteral("erp.db"));
        open(QStringLiteral("QSQLITE"));
        break;
    case ErpEngine::Firebird:
        m_dir = std::make_unique<QTemporaryDir>();
        m_database = TestServers::firebirdDatabase(m_dir->filePath(QStringLiteral("ERP.FDB")));
        m_user = QStringLiteral("SYSDBA");
        open(QStringLiteral("QIBASE"));
        break;
    case ErpEngine::MariaDb:
    case ErpEngine::Postgres: {
        const bool maria = engine == ErpEngine::MariaDb;
        const ServerInfo info = maria ? TestServers::mariadb() : TestServers::postgres();
        m_database = maria ? TestServers::createMariaDbDatabase() : TestServers::createPostgresDatabase();
        openOn(info);
        break;
    }
    }
    // A plain create, so a database that already has the tables makes the constructor throw.
    createTables(false);
}

ErpDatabase::ErpDatabase(ErpEngine engine, const ServerInfo& server)
    : m_engine(engine)
    , m_connectionName(nextConnectionName())
{
    // Only server engines are accepted, because the database is created over a network connection.
    if (engine != ErpEngine::MariaDb && engine != ErpEngine::Postgres)
        throw std::runtime_error("only a MariaDB or PostgreSQL ERP lives on a server of its own");
    const bool maria = engine == ErpEngine::MariaDb;
    m_database = TestServers::uniqueName(QStringLiteral("tarvo_"));
    {
        // A short-lived second connection creates the database. MariaDB connects without a
        // database name, and PostgreSQL connects to its "postgres" database.
        const QString name = m_connectionName + QStringLiteral("_create");
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(maria ? QStringLiteral("QMYSQL") : QStringLiteral("QPSQL"), name);
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(server.user);
            db.setPassword(server.password);
            db.setDatabaseName(maria ? QString() : QStringLiteral("postgres"));
            QString error;
            if (!db.open())
                error = db.lastError().text();
            else {
                QSqlQuery create(db);
                if (!create.exec(maria ? QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_database)
                                       : QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8'").arg(m_database)))
                    error = create.lastError().text();
            }
            // Every handle to the temporary connection is dropped before removeDatabase, in the
            // error path by resetting db and otherwise by leaving the scope, so Qt finds it
            // unused.
            db.close();
            if (!error.isEmpty()) {
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw std::runtime_error(("cannot create the ERP database: " + error).toStdString());
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    openOn(server);
    createTables(false);
}

// The values are kept so that configure(), pointHubAt() and the accessors report the same server;
// the port is stored as text.
void ErpDatabase::openOn(const ServerInfo& info)
{
    m_server = info.host;
    m_port = QString::number(info.port);
    m_user = info.user;
    m_password = info.password;
    open(m_engine == ErpEngine::MariaDb ? QStringLiteral("QMYSQL") : QStringLiteral("QPSQL"));
}

// The session sql_mode is per connection, so it is applied again after reopening.
bool ErpDatabase::reopen()
{
    m_db.close();
    if (!m_db.open())
        return false;
    if (m_engine == ErpEngine::MariaDb)
        exec(QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    return true;
}

ErpDatabase::ErpDatabase(const QString& sqlitePath)
    : m_engine(ErpEngine::SQLite)
    , m_connectionName(nextConnectionName())
    , m_database(QDir(sqlitePath).absolutePath())
{
    open(QStringLiteral("QSQLITE"));
    // The tables are created only when missing, so an existing file keeps its data.
    createTables(true);
}

ErpDatabase::~ErpDatabase()
{
    // m_db is reset before removeDatabase so no handle to the named connection remains.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void ErpDatabase::open(const QString& driver)
{
    m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
    m_db.setDatabaseName(m_database);
    if (m_engine == ErpEngine::Firebird) {
        m_db.setUserName(m_user);
        // Texts travel as UTF-8, so the Portuguese names keep their accents.
        m_db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    } else if (m_engine == ErpEngine::SQLite) {
        // A locked SQLite file is waited on for up to 10 s instead of failing at once while
        // another connection writes.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        m_db.setHostName(m_server);
        m_db.setPort(m_port.toInt());
        m_db.setUserName(m_user);
        m_db.setPassword(m_password);
    }
    if (!m_db.open())
        throw std::runtime_error(
            ("cannot open the ERP database " + m_database + ": " + m_db.lastError().text()).toStdString());
    // With NO_BACKSLASH_ESCAPES a backslash in a string literal is stored as is on MariaDB.
    if (m_engine == ErpEngine::MariaDb)
        exec(QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
}

void ErpDatabase::createTables(bool ifMissing) const
{
    for (const QString& sql : createStatements(m_engine, ifMissing))
        exec(sql);
}

int ErpDatabase::typeDatabase() const
{
    switch (m_engine) {
    case ErpEngine::SQLite:
        return tdSQLite;
    case ErpEngine::Firebird:
        return tdFirebird;
    case ErpEngine::MariaDb:
        return tdMariaDB;
    case ErpEngine::Postgres:
        return tdPostgreSQL;
    }
    return tdSQLite;
}

void ErpDatabase::configure(TLibDatabaseConnection& connection) const
{
    // The server is always set, and is empty for the file engines. Port and user are set only when
    // known, and no password is set for Firebird.
    connection.Configure(typeDatabase());
    connection.setServer(m_server);
    if (!m_port.isEmpty())
        connection.setPort(m_port);
    if (!m_user.isEmpty())
        connection.setUserName(m_user);
    if (m_engine != ErpEngine::Firebird)
        connection.setPassword(m_password);
    connection.setDatabase(m_database);
}

void ErpDatabase::pointHubAt() const
{
    // The default row first, then this database's settings over it.
    TModelUtils::JSONConfig();
    // A probe connection is configured so the stored values are taken from the connection object's
    // getters. The password is passed through CryptConfig, and an empty port becomes 0 through
    // toInt.
    TLibDatabaseConnection probe;
    configure(probe);
    // The update has no where clause, so it rewrites every row of config.
    TModelUtils::DatabaseConnectionConfig()->ExecuteSQL(
        QStringLiteral("update config set username = ?, password = ?, server = ?, database = ?, port = ?, "
                       "type_database = ?"),
        { probe.UserName(), TModelUtils::CryptConfig(probe.Password()), probe.Server(), probe.Database(),
            probe.Port().toInt(), typeDatabase() });
}

QSqlQuery ErpDatabase::run(const QString& sql, const QVariantList& values) const
{
    // Forward-only, since every caller reads rows once in order.
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // With no values the SQL runs directly; otherwise it is prepared and the values are bound
    // positionally, in the order of the "?" marks.
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (ok && !values.isEmpty()) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    return q;
}

void ErpDatabase::exec(const QString& sql, const QVariantList& values) const
{
    run(sql, values);
}

QVariant ErpDatabase::scalar(const QString& sql, const QVariantList& values) const
{
    QSqlQuery q = run(sql, values);
    // The first column of the first row, or an invalid QVariant when there is no row.
    return q.next() ? q.value(0) : QVariant();
}

QStringList ErpDatabase::rows(const QString& sql, const QVariantList& values) const
{
    QSqlQuery q = run(sql, values);
    QStringList out;
    while (q.next()) {
        QStringList columns;
        for (int i = 0; i < q.record().count(); ++i)
            columns << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        out << columns.join(QLatin1Char('|'));
    }
    return out;
}

int ErpDatabase::count(const QString& table) const
{
    // The table name is concatenated into the SQL, not bound.
    return scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

void ErpDatabase::insertProductRows(const ErpProduct& p) const
{
    // A null QString becomes a typed null, so the column is NULL, while an empty string is stored
    // as ''.
    auto text = [](const QString& s) { return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); };
    exec(QStringLiteral("insert into kvt_produtos (codigo, nome, valor, descricao, indisponivel, quantidade_caixa, "
                        "inativo, codigo_barras, valor_promocao, estoque, principio_ativo) values (?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?, ?)"),
        { text(p.codigo), text(p.nome), p.valor, text(p.descricao), p.indisponivel, p.quantidade_caixa, p.inativo,
            text(p.codigo_barras), p.valor_promocao, p.estoque, text(p.principio_ativo) });
    // The extra barcodes are inserted after the product row, in list order.
    for (const QString& barcode : p.outros_codigos_barras)
        addBarcode(p.codigo, barcode);
}

void ErpDatabase::addProduct(const ErpProduct& product) const
{
    insertProductRows(product);
}

void ErpDatabase::addBarcode(const QString& codigoProduto, const QString& codigoBarras) const
{
    exec(QStringLiteral("insert into kvt_codigos_barras (codigo_produto, codigo_barras) values (?, ?)"),
        { codigoProduto, codigoBarras });
}

void ErpDatabase::addPaymentMethod(const ErpPaymentMethod& method) const
{
    exec(QStringLiteral("insert into kvt_formas_pagto (codigo, nome, pedir_troco) values (?, ?, ?)"),
        { method.codigo, method.nome, method.pedir_troco });
}

void ErpDatabase::addCancelledOrder(const ErpCancelledOrder& order) const
{
    exec(QStringLiteral("insert into kvt_pedidos_cancelados (id_pedido, motivo) values (?, ?)"),
        { order.id_pedido, order.motivo });
}

void ErpDatabase::generate(int products, int paymentMethods, int cancelledOrders) const
{
    // The copy shares the fixture's connection, so every insert below runs inside this
    // transaction.
    QSqlDatabase db = m_db;
    db.transaction();
    try {
        for (int i = 0; i < products; ++i)
            insertProductRows(ErpGenerator::product(i));
        for (int i = 0; i < paymentMethods; ++i)
            addPaymentMethod(ErpGenerator::paymentMethod(i));
        for (int i = 0; i < cancelledOrders; ++i)
            addCancelledOrder(ErpGenerator::cancelledOrder(i));
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw std::runtime_error(("commit: " + db.lastError().text()).toStdString());
}

void ErpDatabase::dropTable(const QString& table) const
{
    exec(QStringLiteral("drop table ") + table);
}

quint32 fixtureMix(quint32 value)
{
    // Xor-shift and multiply rounds, wrapping modulo 2^32 as unsigned arithmetic does. Nearby
    // inputs give widely different outputs, and 0 maps to 0.
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}
