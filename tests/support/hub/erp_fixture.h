// The ERP side of the integration for the tests, the benchmarks and the demo: the six integration tables
// (kvt_produtos, kvt_codigos_barras, kvt_formas_pagto, kvt_pedidos_cancelados, kvt_pedidos, kvt_pedidos_produtos)
// as the hub reads and writes them, on SQLite, embedded Firebird, MariaDB or PostgreSQL, and a generator of
// products with Portuguese names, barcodes, prices and stock, payment methods and cancelled orders.
//
// Every text column is wide enough for a 300-character value, so a test can send such a value through any column.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>

class TLibDatabaseConnection;
struct ServerInfo;

enum class ErpEngine { SQLite, Firebird, MariaDb, Postgres };

// "sqlite", "firebird", "mariadb", "postgres".
QString erpEngineName(ErpEngine engine);
std::optional<ErpEngine> erpEngineFromName(const QString& name);
// Spreads a number over the 32 bits: the fixtures' data is varied and repeatable, which
// needs spread, not a generator's quality.
quint32 fixtureMix(quint32 value);

// One row of kvt_produtos; a null QVariant is a NULL column.
struct ErpProduct
{
    QString codigo;
    QString nome;
    QVariant valor = 10.0;
    QString descricao;
    QVariant indisponivel = 0;
    QVariant quantidade_caixa = 1.0;
    QVariant inativo = 0;
    QString codigo_barras;
    QVariant valor_promocao = 0.0;
    QVariant estoque = 0;
    QString principio_ativo;
    // Rows of kvt_codigos_barras for this product, in order.
    QStringList outros_codigos_barras;
};

struct ErpPaymentMethod
{
    QString codigo;
    QString nome;
    QVariant pedir_troco = 0;
};

struct ErpCancelledOrder
{
    QString id_pedido;
    QString motivo;
};

// The generator: the same index always gives the same record.
class ErpGenerator
{
public:
    // Product i (from 0): code "P" + i, a name such as "Dipirona Sódica 500mg caixa com 10 comprimidos", an
    // EAN-13 barcode, a price from 2,50 to 250,00, a promotional price on every seventh, stock 0 to 499, every
    // fifth with one more barcode in kvt_codigos_barras.
    static ErpProduct product(int index);
    static ErpPaymentMethod paymentMethod(int index);
    static ErpCancelledOrder cancelledOrder(int index);
    // An EAN-13 code with its check digit.
    static QString ean13(qint64 number);
};

class ErpDatabase
{
public:
    // A new, empty database of that engine with the six tables: a file in a folder of its own for SQLite and
    // Firebird, a database of its own on the shared test server for MariaDB and PostgreSQL.
    explicit ErpDatabase(ErpEngine engine);
    // The six tables in a SQLite file (created when missing; the tables only when they do not exist).
    explicit ErpDatabase(const QString& sqlitePath);
    // A new, empty database with the six tables on a MariaDB or PostgreSQL server of the test's own.
    ErpDatabase(ErpEngine engine, const ServerInfo& server);
    ~ErpDatabase();
    ErpDatabase(const ErpDatabase&) = delete;
    ErpDatabase& operator=(const ErpDatabase&) = delete;

    ErpEngine engine() const { return m_engine; }
    // A Qt connection of the fixture's own, for setting up and checking.
    const QSqlDatabase& db() const { return m_db; }

    // Where the hub finds this database: the values of its settings row.
    int typeDatabase() const;
    QString server() const { return m_server; }
    QString port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString database() const { return m_database; }
    // A connection object of the factory pointed at this database.
    void configure(TLibDatabaseConnection& connection) const;
    // Writes the hub's settings row (the settings store's hub database) so that its ERP connection opens this
    // database; call it before the settings store's ERP connection object is first used.
    void pointHubAt() const;

    // Statements on the fixture's connection; values are bound. They throw std::runtime_error on error.
    void exec(const QString& sql, const QVariantList& values = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    // Every row, its columns as text joined by "|" (NULL as "<null>", numbers as Qt writes them).
    QStringList rows(const QString& sql, const QVariantList& values = {}) const;
    int count(const QString& table) const;

    void addProduct(const ErpProduct& product) const;
    void addBarcode(const QString& codigoProduto, const QString& codigoBarras) const;
    void addPaymentMethod(const ErpPaymentMethod& method) const;
    void addCancelledOrder(const ErpCancelledOrder& order) const;
    // Generated records 0 to n-1 of each kind, in one transaction.
    void generate(int products, int paymentMethods = 0, int cancelledOrders = 0) const;

    void dropTable(const QString& table) const;
    // Opens the fixture's connection again (after its server was stopped and started); false when it cannot.
    bool reopen();

private:
    QSqlQuery run(const QString& sql, const QVariantList& values) const;
    void open(const QString& driver);
    void openOn(const ServerInfo& info);
    void createTables(bool ifMissing) const;
    void insertProductRows(const ErpProduct& product) const;

    ErpEngine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_server;
    QString m_port;
    QString m_user;
    QString m_password;
    QString m_database;
};
