#include "core/library/database/connection.h"

#include "core/library/database/base.h"
#include "core/library/database/dataset.h"
#include "core/library/database/firebird.h"
#include "core/library/database/interbase.h"
#include "core/library/database/mssql.h"
#include "core/library/database/mysql.h"
#include "core/library/database/postgresql.h"
#include "core/library/database/sqlite.h"
#include "core/library/settings/system_settings.h"
#include "core/library/strings/strings.h"
#include "core/runtime/connection_pool.h"
#include "core/runtime/engine.h"
#include "core/runtime/exception.h"
#include "core/runtime/query.h"
#include "core/runtime/statement_watch.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace {

using TDefinition = TLibConnectionDefs::TDefinition;

// How each engine kind reaches the pooled definition: its driver's address form,
// timeouts and session statements.
void defineSQLite(TDefinition& def, const TLibDatabaseConnection& c)
{
    def.DatabaseName = c.Database();
    def.UserName.clear();
    def.Password.clear();
    // "LockTimeout=10000" is meant as the time to wait for a lock ([Database]
    // LockTimeoutSeconds, 10 s unless set). The shared cache of "SharedCache=True" stays
    // off: its table locks fail at once, without that wait, whenever two threads of the
    // process touch a table (a write-ahead log already lets readers and one writer work
    // side by side).
    def.ConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(TSystemSettings::LockTimeoutMs());
}

// A time limit in minutes as a whole number of the driver's units (at least one unit
// when it is on; 0 stays off).
qint64 limitIn(double minutes, qint64 unitsPerMinute)
{
    return minutes <= 0 ? 0 : qMax<qint64>(1, qint64(std::ceil(minutes * double(unitsPerMinute))));
}

// When the client cuts a statement's connection (TStatementWatch), in ms. Where the server
// or the driver keeps the limit itself, it normally ends the statement first, with its
// own error: the client waits a margin longer, for a server that answers nothing at all.
qint64 clientLimitMs(double minutes, bool AKeptElsewhere)
{
    const qint64 ms = limitIn(minutes, 60000);
    if (ms == 0 || !AKeptElsewhere)
        return ms;
    return ms + qBound(qint64(2000), ms / 10, qint64(60000));
}

QString timeoutText(const QString& what, double minutes, const QString& keys)
{
    return QStringLiteral("%1 (tempo limite de %2 minuto(s): %3 em %4)")
        .arg(what, FloatToStr(minutes), keys, QString::fromLatin1(TSystemSettings::FileNameDefault));
}

// The longest a new connection to a server waits for it to answer; the client cuts the open
// there with a message of ours. The drivers of PostgreSQL and MySQL/MariaDB keep a time-out of
// their own a little later, should the cut miss.
constexpr int kConnectTimeoutSeconds = 15;
constexpr int kDriverConnectTimeoutSeconds = kConnectTimeoutSeconds + 5;

// The bound on opening a connection to a server at APort. A server that froze (its kernel still
// completes the connection) answers an open no more than a statement: the engine's time limit,
// where it is shorter than the connect time-out, bounds the open too, and an open cut there fails
// with the limit's message (TConnectWatch); otherwise the open is cut at the connect time-out.
void boundConnect(TDefinition& def, int APort, double AMinutes, const QString& AKey)
{
    const qint64 driverMs = kConnectTimeoutSeconds * 1000;
    const qint64 limitMs = limitIn(AMinutes, 60000);
    def.ConnectPort = APort;
    if (limitMs > 0 && limitMs < driverMs) {
        def.ConnectTimeoutMs = limitMs;
        def.ConnectTimeoutText
            = timeoutText(QStringLiteral("O servidor do banco de dados não respondeu à conexão"), AMinutes, AKey);
    } else {
        def.ConnectTimeoutMs = driverMs;
        def.ConnectTimeoutText = QStringLiteral("O servidor do banco de dados não respondeu à conexão em %1 s")
                                     .arg(kConnectTimeoutSeconds);
    }
}

void defineFirebird(TDefinition& def, const TLibDatabaseConnection& c)
{
    const int port = c.Port().toInt();
    // No server: the file is opened in-process, where nothing can freeze but the process.
    if (Trim(c.Server()).isEmpty()) {
        def.DatabaseName = c.Database();
    } else {
        def.DatabaseName = c.Server() + (port > 0 ? '/' + QString::number(port) : QString()) + ':' + c.Database();
        // The server keeps no statement limit of its own: the client keeps it.
        const double minutes = TSystemSettings::FirebirdTimeoutMinutes();
        def.TimeoutMs = limitIn(minutes, 60000);
        def.ClientTimeoutMs = clientLimitMs(minutes, false);
        const QString key = QStringLiteral("[Database] FirebirdTimeoutMinutes");
        if (def.ClientTimeoutMs > 0)
            def.TimeoutText
                = timeoutText(QStringLiteral("O comando passou do tempo limite do banco de dados"), minutes, key);
        boundConnect(def, port > 0 ? port : 3050, minutes, key);
    }
    def.ConnectOptions = QStringLiteral("ISC_DPB_LC_CTYPE=%1")
                             .arg(SameText(c.CharacterSet(), "utf8") ? QStringLiteral("UTF8") : c.CharacterSet());
}

void defineMySQL(TDefinition& def, const TLibDatabaseConnection& c)
{
    // A host name of "localhost" would go through the socket and ignore the port.
    def.HostName = SameText(c.Server(), "localhost") ? TLibDatabaseConnection::LoopbackHost() : c.Server();
    def.Port = c.Port().toInt();
    def.DatabaseName = c.Database();
    // Without read and write limits a server that stops answering keeps a statement
    // waiting for ever.
    const double readMinutes = TSystemSettings::ReadTimeoutMinutes();
    const double writeMinutes = TSystemSettings::WriteTimeoutMinutes();
    def.ConnectOptions = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kDriverConnectTimeoutSeconds);
    if (const qint64 seconds = limitIn(readMinutes, 60))
        def.ConnectOptions += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1").arg(seconds);
    if (const qint64 seconds = limitIn(writeMinutes, 60))
        def.ConnectOptions += QStringLiteral(";MYSQL_OPT_WRITE_TIMEOUT=%1").arg(seconds);
    // The driver's read limit bounds each wait for an answer, its write limit each wait to
    // send; the client's own cut, at the longer of the two, bounds a statement whose server
    // froze mid-answer. Each error names the limit that ended it.
    const QString lead = QStringLiteral("O servidor do banco de dados não respondeu a tempo ou a conexão caiu");
    const QString readKey = QStringLiteral("[Database] ReadTimeoutMinutes");
    if (readMinutes > 0) {
        def.TimeoutMs = limitIn(readMinutes, 60000);
        def.ClientTimeoutMs = clientLimitMs(qMax(readMinutes, writeMinutes), true);
        def.TimeoutText = timeoutText(lead, readMinutes, readKey);
    }
    if (writeMinutes > 0)
        def.WriteTimeoutText = timeoutText(lead, writeMinutes, QStringLiteral("[Database] WriteTimeoutMinutes"));
    def.ClientTimeoutText = writeMinutes > readMinutes ? def.WriteTimeoutText : def.TimeoutText;
    boundConnect(def, def.Port > 0 ? def.Port : 3306, readMinutes, readKey);
    def.SessionSetup << QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')")
                     << QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
}

void definePostgreSQL(TDefinition& def, const TLibDatabaseConnection& c)
{
    def.HostName = c.Server();
    def.Port = c.Port().toInt();
    def.DatabaseName = c.Database();
    // Given at connect, the session settings hold from the first statement: the driver
    // reads standard_conforming_strings when it opens, to decide how it writes the
    // values it binds. The statement limit is the server's, and the client's a margin
    // later for a server that froze; the keepalives find a server that vanished from the
    // network.
    QString options = QStringLiteral("-c standard_conforming_strings=on");
    const double minutes = TSystemSettings::StatementTimeoutMinutes();
    if (const qint64 ms = limitIn(minutes, 60000)) {
        options += QStringLiteral(" -c statement_timeout=%1").arg(ms);
        def.TimeoutMs = ms;
        def.ClientTimeoutMs = clientLimitMs(minutes, true);
        def.TimeoutText = timeoutText(QStringLiteral("O comando passou do tempo limite do banco de dados"), minutes,
            QStringLiteral("[Database] StatementTimeoutMinutes"));
    }
    boundConnect(def, def.Port > 0 ? def.Port : 5432, minutes, QStringLiteral("[Database] StatementTimeoutMinutes"));
    def.ConnectOptions = QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=60;keepalives_interval=10;"
                                        "keepalives_count=6;options='%2'")
                             .arg(QString::number(kDriverConnectTimeoutSeconds), options);
    def.SessionSetup << QStringLiteral("SET client_encoding = 'UTF8'");
}

// An ODBC connection-string value in braces, so no character of it can start another
// attribute.
QString odbcValue(const QString& value)
{
    QString v = value;
    v.replace('}', QStringLiteral("}}"));
    return '{' + v + '}';
}

void defineSQLServer(TDefinition& def, const TLibDatabaseConnection& c)
{
    if (c.OSAuthent()) {
        def.Refusal = QStringLiteral("A autenticação do Windows (OSAuthent) não é suportada neste sistema: use um "
                                     "login do SQL Server");
    }
    const int port = c.Port().toInt();
    QString cs = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;").arg(odbcValue(c.Server()));
    if (port > 0)
        cs += QStringLiteral("PORT=%1;").arg(odbcValue(QString::number(port)));
    cs += QStringLiteral("DATABASE=%1;UID=%2;PWD=%3;ClientCharset=%4;")
              .arg(odbcValue(c.Database()), odbcValue(c.UserName()), odbcValue(c.Password()), odbcValue("UTF-8"));
    def.DatabaseName = cs;
    def.UserName.clear();
    def.Password.clear();
    def.ConnectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15");
}

// Everything the engine kinds differ in above the driver (TEngineTraits has the rest),
// one row each, in the order of TTypeDatabase.
struct TEngine
{
    TTypeDatabase type;
    const char* driverId;
    TTypePath path;
    const char* user;
    bool defaultPassword; // the "SYSDBA" user's default password, from the settings
    const char* port;
    bool login, schema, osAuthent, portFlag;
    const char* vendorLib;
    const char* fileFilter;
    TLibDBBase* (*dialect)();
    void (*define)(TDefinition&, const TLibDatabaseConnection&);
};

template<class T>
TLibDBBase* dialectOf()
{
    return T::getInstance();
}

const TEngine kEngines[] = {
    { tdMySQL, "MySQL", ptServer, "root", false, "3306", true, true, false, true, "libmysql.dll", "",
        dialectOf<TLibDBMySQL>, defineMySQL },
    { tdFirebird, "FB", ptFile, "SYSDBA", true, "3050", true, false, false, true, "fbclient.dll",
        "Firebird (*.fdb)|*.fdb", dialectOf<TLibDBFirebird>, defineFirebird },
    { tdSQLite, "SQLite", ptFile, "", false, "", false, false, false, false, "sqlite3.dll",
        "SQLite (*.db;*.s3db;*.sqlite;*.sqlite3)|*.db;*.s3db;*.sqlite;*.sqlite3", dialectOf<TLibDBSQLite>,
        defineSQLite },
    { tdInterbase, "IB", ptFile, "SYSDBA", true, "3050", true, false, false, true, "gds32.dll",
        "Intebase (*.gdb)|*.gdb", dialectOf<TLibDBInterbase>, defineFirebird },
    { tdMariaDB, "MySQL", ptServer, "root", false, "3306", true, true, false, true, "libmysql.dll", "",
        dialectOf<TLibDBMySQL>, defineMySQL },
    { tdSQLServer, "MSSQL", ptServer, "sa", false, "3739", true, true, true, true, "", "", dialectOf<TLibDBMSSQL>,
        defineSQLServer },
    { tdPostgreSQL, "PG", ptServer, "postgres", false, "5432", true, true, false, true, "libpq.dll", "",
        dialectOf<TLibDBPostgreSQL>, definePostgreSQL },
};

const TEngine& engineOf(TTypeDatabase type)
{
    for (const TEngine& engine : kEngines) {
        if (engine.type == type)
            return engine;
    }
    return kEngines[0];
}

// The driver links: which vendor client each engine was configured with. Qt loads its
// own client libraries; the names are kept for what reads them.
QHash<int, QString>& driverLinks()
{
    static QHash<int, QString> links;
    return links;
}

QString paramValue(const QStringList& params, const QString& name)
{
    const QString prefix = name + '=';
    for (const QString& p : params) {
        if (p.startsWith(prefix))
            return p.mid(prefix.size());
    }
    return QString();
}

// JSON-style escapes are decoded inside quoted literals only, and a quote the decoding
// produces is doubled, so decoded data never becomes SQL syntax.
QString decodeLiteralEscapes(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c != '\'') {
            out += c;
            ++i;
            continue;
        }
        // A literal: up to the next single quote that is not doubled.
        qsizetype j = i + 1;
        QString content;
        bool closed = false;
        while (j < sql.size()) {
            if (sql.at(j) == '\'') {
                if (j + 1 < sql.size() && sql.at(j + 1) == '\'') {
                    content += QStringLiteral("''");
                    j += 2;
                    continue;
                }
                closed = true;
                break;
            }
            content += sql.at(j);
            ++j;
        }
        if (!closed) {
            out += sql.mid(i);
            break;
        }
        QString decoded = content.contains('\\') ? TLibStr::DecodeUnicode(content) : content;
        if (decoded != content) {
            // Quotes already doubled in the text stay doubled; single ones the decoding
            // produced get doubled.
            QString fixed;
            for (qsizetype k = 0; k < decoded.size(); ++k) {
                if (decoded.at(k) == '\'') {
                    fixed += QStringLiteral("''");
                    if (k + 1 < decoded.size() && decoded.at(k + 1) == '\'')
                        ++k;
                } else {
                    fixed += decoded.at(k);
                }
            }
            decoded = fixed;
        }
        out += '\'' + decoded + '\'';
        i = j + 1;
    }
    return out;
}

} // namespace

TLibDatabaseConnection::TLibDatabaseConnection()
{
    FConnName.clear();
    FCharacterSet = QStringLiteral("utf8");
    // Firebird first, so that configuring MySQL runs in full.
    FTypeDatabase = tdFirebird;
    ConfigureToMySQL();
}

TLibDatabaseConnection::~TLibDatabaseConnection()
{
    DestroyConnectionDef();
}

QString TLibDatabaseConnection::LoopbackHost()
{
    return QStringLiteral("127.0.0.1");
}

QString TLibDatabaseConnection::VendorLib(TTypeDatabase ATypeDatabase)
{
    return QString::fromLatin1(engineOf(ATypeDatabase).vendorLib);
}

void TLibDatabaseConnection::Shutdown()
{
    TLibConnectionDefs::instance().shutdown();
}

TLibDatabaseConnection* TLibDatabaseConnection::Configure(TTypeDatabase ATypeDatabase)
{
    switch (ATypeDatabase) {
    case tdMySQL:
        return ConfigureToMySQL();
    case tdFirebird:
        return ConfigureToFirebird();
    case tdSQLite:
        return ConfigureToSQLite();
    case tdInterbase:
        return ConfigureToInterbase();
    case tdMariaDB:
        return ConfigureToMariaDB();
    case tdSQLServer:
        return ConfigureToSQLServer();
    case tdPostgreSQL:
        return ConfigureToPostgreSQL();
    }
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::Configure(int ATypeDatabase)
{
    if (ATypeDatabase < 0 || ATypeDatabase > 6)
        return this;
    return Configure(static_cast<TTypeDatabase>(ATypeDatabase));
}

void TLibDatabaseConnection::ResetConfiguration()
{
    DestroyConnectionDef();
    FServer = LoopbackHost();
    FDatabase.clear();
    FUserName.clear();
    FPassword.clear();
    FPort.clear();
    FFileFilter.clear();
    FErrorConnection.clear();
    FOSAuthent = false;
    FisLogin = false;
    FisSchema = false;
    FisPort = false;
    FisOSAuthent = false;
}

void TLibDatabaseConnection::configureEngine(TTypeDatabase engine)
{
    if (FTypeDatabase == engine)
        return;
    const TEngine& d = engineOf(engine);
    FDatabaseBase = d.dialect();
    ResetConfiguration();
    FTypeDatabase = engine;
    FTypePath = d.path;
    FUserName = QString::fromLatin1(d.user);
    FPassword = d.defaultPassword ? TSystemSettings::FirebirdPassword() : QString();
    FDriverID = QString::fromLatin1(d.driverId);
    FPort = QString::fromLatin1(d.port);
    FisLogin = d.login;
    FisSchema = d.schema;
    FisOSAuthent = d.osAuthent;
    FisPort = d.portFlag;
    FFileFilter = QString::fromLatin1(d.fileFilter);
    if (!driverLinks().contains(int(engine)))
        driverLinks().insert(int(engine), QString::fromLatin1(d.vendorLib));
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToMySQL()
{
    configureEngine(tdMySQL);
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToFirebird()
{
    configureEngine(tdFirebird);
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToSQLite()
{
    configureEngine(tdSQLite);
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToInterbase()
{
    configureEngine(tdInterbase);
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToMariaDB()
{
    if (FTypeDatabase == tdMariaDB)
        return this;
    ConfigureToMySQL();
    FTypeDatabase = tdMariaDB;
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToSQLServer()
{
    configureEngine(tdSQLServer);
    return this;
}

TLibDatabaseConnection* TLibDatabaseConnection::ConfigureToPostgreSQL()
{
    configureEngine(tdPostgreSQL);
    return this;
}

QStringList TLibDatabaseConnection::ConnectionDefParams() const
{
    const bool sqlite = FTypeDatabase == tdSQLite;
    QStringList p;
    p << "User_Name=" + FUserName << "Password=" + FPassword << "Server=" + FServer << "Database=" + FDatabase
      << "CharacterSet=" + FCharacterSet << "Port=" + FPort << QStringLiteral("Pooled=True")
      << QStringLiteral("POOL_MaximumItems=100") << QStringLiteral("POOL_ExpireTimeout=30000");
    if (sqlite)
        p << QStringLiteral("LockingMode=Normal") << QStringLiteral("SharedCache=True");
    p << (FOSAuthent ? QStringLiteral("OSAuthent=Yes") : QStringLiteral("OSAuthent=No"));
    if (sqlite)
        p << QStringLiteral("LockTimeout=10000") << QStringLiteral("SharedCache=True");
    return p;
}

TLibConnection* TLibDatabaseConnection::CreateCustomConnection()
{
    auto& defs = TLibConnectionDefs::instance();
    // Threads share the object (and its definition): the first of them builds it.
    std::lock_guard lock(FStateMutex);
    if (FConnName.isEmpty())
        FConnName = TLibStr::NameObject(this);
    if (!defs.exists(FConnName)) {
        TLibConnectionDefs::TDefinition def;
        def.Name = FConnName;
        def.DriverID = FDriverID;
        def.Params = ConnectionDefParams();
        def.Pooled = true;
        def.MaximumItems = paramValue(def.Params, "POOL_MaximumItems").toInt();
        def.ExpireTimeout = paramValue(def.Params, "POOL_ExpireTimeout").toInt();
        def.UserName = FUserName;
        def.Password = FPassword;
        const TEngine& engine = engineOf(FTypeDatabase);
        def.QtDriver = QString::fromLatin1(TEngineTraits::ForDriverID(QString::fromLatin1(engine.driverId)).QtDriver);
        engine.define(def, *this);
        def.SessionSetup << FSessionSetup;
        defs.add(def);
    }
    return new TLibConnection(FConnName);
}

TLibConnection* TLibDatabaseConnection::Connected()
{
    QString error;
    TLibConnection* connection = Connected(error);
    std::lock_guard lock(FStateMutex);
    FErrorConnection = error;
    return connection;
}

TLibConnection* TLibDatabaseConnection::Connected(QString& AError)
{
    TLibConnection* connection = CreateCustomConnection();
    try {
        connection->setConnected(true);
    } catch (const Exception& e) {
        AError = e.message();
    }
    return connection;
}

QString TLibDatabaseConnection::ErrorConnection() const
{
    std::lock_guard lock(FStateMutex);
    return FErrorConnection;
}

TLibConnectionLease TLibDatabaseConnection::Lease()
{
    return TLibConnectionLease(this);
}

TLibConnectionLease::TLibConnectionLease(TLibDatabaseConnection* AOwner)
    : FOwner(AOwner)
{
    // The failure of this connect, not of another thread's.
    QString error;
    FConnection = AOwner->Connected(error);
    if (!FConnection->Connected()) {
        AOwner->Disconnected(FConnection);
        throw EDatabaseError(error);
    }
}

TLibConnectionLease::TLibConnectionLease(TLibConnectionLease&& AOther) noexcept
    : FOwner(AOther.FOwner)
    , FConnection(AOther.FConnection)
{
    AOther.FConnection = nullptr;
}

TLibConnectionLease::~TLibConnectionLease()
{
    if (FConnection)
        FOwner->Disconnected(FConnection);
}

void TLibDatabaseConnection::Disconnected(TLibConnection* ACustomConnection)
{
    if (!ACustomConnection)
        return;
    try {
        ACustomConnection->setConnected(false);
    } catch (...) {
    }
    delete ACustomConnection;
}

bool TLibDatabaseConnection::TestConnection(bool ADestroyConnectionDef)
{
    if (ADestroyConnectionDef)
        DestroyConnectionDef();
    TLibConnection* connection = Connected();
    const bool connected = connection->Connected();
    Disconnected(connection);
    return connected;
}

void TLibDatabaseConnection::DestroyConnectionDef()
{
    DestroyConnectionDef(FConnName);
}

void TLibDatabaseConnection::DestroyConnectionDef(const QString& AConnectionName)
{
    if (AConnectionName.isEmpty())
        return;
    try {
        TLibConnectionDefs::instance().remove(AConnectionName);
    } catch (...) {
    }
}

template<class F>
auto TLibDatabaseConnection::withConnection(F&& work)
{
    TLibConnection* connection = Connected();
    try {
        if constexpr (std::is_void_v<decltype(work(connection))>) {
            work(connection);
            Disconnected(connection);
        } else {
            auto result = work(connection);
            Disconnected(connection);
            return result;
        }
    } catch (...) {
        Disconnected(connection);
        throw;
    }
}

namespace {

// Replaces the format placeholders of a statement (%s, %d, %f, ..., or a quoted literal
// that is nothing but one: '%s') with bound parameters, in order. Any other quoted text
// is the statement's own and stays as written, "%" and all.
QString placeholdersToParameters(const QString& sql, int expected)
{
    static const QRegularExpression placeholder(QStringLiteral("%[-0-9.]*[sdufxgenm]"));
    static const QRegularExpression quotedPlaceholder(QStringLiteral("^'%[-0-9.]*[sdufxgenm]'$"));
    QString out;
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == '\'' || c == '"') {
            // A doubled quote inside a literal reads as two literals back to back.
            qsizetype end = sql.indexOf(c, i + 1);
            end = end < 0 ? n : end + 1;
            const QString quoted = sql.mid(i, end - i);
            if (c == '\'' && quotedPlaceholder.match(quoted).hasMatch()) {
                out += '?';
                ++count;
            } else {
                out += quoted;
            }
            i = end;
            continue;
        }
        if (c == '%') {
            const auto m = placeholder.match(
                sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                out += '?';
                ++count;
                i = m.capturedEnd();
                continue;
            }
        }
        out += c;
        ++i;
    }
    // No format placeholders: the statement's own ? and :name markers take the values.
    if (count == 0)
        return sql;
    if (count != expected)
        throw Exception(QStringLiteral("O comando SQL tem %1 marcador(es) de valor e foram informados %2 valor(es)")
                            .arg(count)
                            .arg(expected));
    return out;
}

// Cuts a script into statements at its terminator (";" unless a "SET TERM" line changes
// it), outside quotes and comments.
QStringList SplitScript(const QStringList& lines)
{
    static const QRegularExpression setTerm(
        QStringLiteral("^\\s*set\\s+term\\s+(\\S+)\\s*(\\S*)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    QChar quote;
    bool blockComment = false;
    auto flush = [&] {
        const QString s = Trim(current);
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };
    for (const QString& line : lines) {
        if (quote.isNull() && !blockComment && Trim(current).isEmpty()) {
            const auto m = setTerm.match(line);
            if (m.hasMatch()) {
                QString t = m.captured(1);
                if (t.endsWith(terminator) && t.size() > terminator.size())
                    t.chop(terminator.size());
                terminator = t;
                continue;
            }
        }
        qsizetype i = 0;
        while (i < line.size()) {
            const QChar c = line.at(i);
            if (blockComment) {
                current += c;
                if (c == '*' && i + 1 < line.size() && line.at(i + 1) == '/') {
                    current += '/';
                    ++i;
                    blockComment = false;
                }
                ++i;
                continue;
            }
            if (!quote.isNull()) {
                current += c;
                if (c == quote)
                    quote = QChar();
                ++i;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
                current += c;
                ++i;
                continue;
            }
            if (c == '-' && i + 1 < line.size() && line.at(i + 1) == '-')
                break;
            if (c == '/' && i + 1 < line.size() && line.at(i + 1) == '*') {
                blockComment = true;
                current += QStringLiteral("/*");
                i += 2;
                continue;
            }
            if (line.mid(i, terminator.size()) == terminator) {
                flush();
                i += terminator.size();
                continue;
            }
            current += c;
            ++i;
        }
        current += QStringLiteral("\r\n");
    }
    flush();
    return statements;
}

qint64 autoGenValue(TLibConnection* connection)
{
    const QVariant v = connection->GetLastAutoGenValue();
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

qint64 TLibDatabaseConnection::ExecuteSQL(const QString& ASQL)
{
    const QString sql = decodeLiteralEscapes(ASQL);
    return withConnection([&](TLibConnection* connection) {
        connection->ExecSQL(sql);
        return autoGenValue(connection);
    });
}

qint64 TLibDatabaseConnection::ExecuteSQL(const QString& ASQL, const QVariantList& AArgs)
{
    const QString sql = placeholdersToParameters(ASQL, int(AArgs.size()));
    return withConnection([&](TLibConnection* connection) {
        ExecuteStatement(connection->Database(), sql, AArgs);
        return autoGenValue(connection);
    });
}

void TLibDatabaseConnection::ExecuteScript(const QStringList& ASQL)
{
    const QStringList statements = SplitScript(ASQL);
    withConnection([&](TLibConnection* connection) {
        for (const QString& statement : statements)
            connection->ExecSQL(statement);
    });
}

std::optional<TJSON> TLibDatabaseConnection::SelectToJSONObject(const QString& ASQL)
{
    return withConnection(
        [&](TLibConnection* connection) { return TLibDataSetUtils::SelectToJSONObject(connection, ASQL); });
}

std::optional<TJSON> TLibDatabaseConnection::SelectToJSONObject(const QString& ASQL, const QVariantList& AArgs)
{
    const QString sql = placeholdersToParameters(ASQL, int(AArgs.size()));
    return withConnection(
        [&](TLibConnection* connection) { return TLibDataSetUtils::SelectToJSONObject(connection, sql, AArgs); });
}

TJSON TLibDatabaseConnection::SelectToJSONObjectAndNotNil(const QString& ASQL)
{
    return SelectToJSONObject(ASQL).value_or(TJSON::object());
}

TJSON TLibDatabaseConnection::SelectToJSONObjectAndNotNil(const QString& ASQL, const QVariantList& AArgs)
{
    return SelectToJSONObject(ASQL, AArgs).value_or(TJSON::object());
}

std::optional<TJSON> TLibDatabaseConnection::SelectToJSONArray(const QString& ASQL)
{
    return withConnection(
        [&](TLibConnection* connection) { return TLibDataSetUtils::SelectToJSONArray(connection, ASQL); });
}

std::optional<TJSON> TLibDatabaseConnection::SelectToJSONArray(const QString& ASQL, const QVariantList& AArgs)
{
    const QString sql = placeholdersToParameters(ASQL, int(AArgs.size()));
    return withConnection(
        [&](TLibConnection* connection) { return TLibDataSetUtils::SelectToJSONArray(connection, sql, AArgs); });
}

TJSON TLibDatabaseConnection::SelectToJSONArrayAndNotNil(const QString& ASQL)
{
    return SelectToJSONArray(ASQL).value_or(TJSON::array());
}

TJSON TLibDatabaseConnection::SelectToJSONArrayAndNotNil(const QString& ASQL, const QVariantList& AArgs)
{
    return SelectToJSONArray(ASQL, AArgs).value_or(TJSON::array());
}

qint64 TLibDatabaseConnection::Insert(const QString& ATableName, const QString& AFields, const QString& AValues)
{
    return ExecuteSQL(FDatabaseBase->Insert(ATableName, AFields, AValues));
}

qint64 TLibDatabaseConnection::Insert(
    const QString& ATableName, const QString& AFields, const QString& AValues, const QString& AReturningField)
{
    auto* firebird = dynamic_cast<TLibDBFirebird*>(FDatabaseBase);
    if (!firebird)
        return Insert(ATableName, AFields, AValues);
    const QString sql = firebird->Insert(ATableName, AFields, AValues, AReturningField);
    return withConnection([&](TLibConnection* connection) -> qint64 {
        const QSqlDatabase db = connection->Database();
        const TStatementWatch watch(db);
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw Exception(TLibConnectionDefs::ErrorText(db, query.lastError()));
        if (!query.next())
            return 0;
        const int index = query.record().indexOf(AReturningField);
        if (index < 0)
            return 0;
        bool ok = false;
        const qint64 n = query.value(index).toLongLong(&ok);
        return ok ? n : 0;
    });
}

qint64 TLibDatabaseConnection::Update(const QString& ATableName, const QString& AKeyField, const QString& AFields,
    const QString& AKeyValue, const QString& AValues)
{
    return ExecuteSQL(FDatabaseBase->Update(ATableName, AKeyField, AFields, AKeyValue, AValues));
}

qint64 TLibDatabaseConnection::UpdateOrInsert(const QString& ATableName, const QString& AKeyFields,
    const QString& AFields, const QString& AKeyValues, const QString& AValues)
{
    return ExecuteSQL(FDatabaseBase->UpdateOrInsert(ATableName, AKeyFields, AFields, AKeyValues, AValues));
}

void TLibDatabaseConnection::ExtractFieldsAndValues(const TJSON& AJSON, QString& AFields, QString& AValues)
{
    TLibDBBase::ExtractFieldsAndValues(AJSON, AFields, AValues);
}

void TLibDatabaseConnection::ExtractFieldsAndValues(const TJSON& AJSON, QString& AKeyFields, QString& AFields,
    QString& AKeyValues, QString& AValues, const QStringList& AKeyFieldNames)
{
    TLibDBBase::ExtractFieldsAndValues(AJSON, AKeyFields, AFields, AKeyValues, AValues, AKeyFieldNames);
}

QVariant TLibDatabaseConnection::FindValue(const QString& AFieldKey, const QString& AFieldResult, const QString& ATable,
    const QString& AValueKey, const QVariant& AResultDefault)
{
    return withConnection([&](TLibConnection* connection) {
        return TLibDataSetUtils::FindValue(connection, AFieldKey, AFieldResult, ATable, AValueKey, AResultDefault);
    });
}

QVariant TLibDatabaseConnection::FindValue(
    const QString& AFieldResult, const QString& ATable, const QString& AFilter, const QVariant& AResultDefault)
{
    return withConnection([&](TLibConnection* connection) {
        return TLibDataSetUtils::FindValue(connection, AFieldResult, ATable, AFilter, AResultDefault);
    });
}
