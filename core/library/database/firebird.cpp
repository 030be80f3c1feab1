#include "core/library/database/firebird.h"

#include "core/library/database/dataset.h"
#include "core/library/files/strings.h"
#include "core/library/files/utils.h"
#include "core/library/so/windows.h"
#include "core/library/strings/strings.h"
#include "core/runtime/engine.h"
#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString GuardProgram = QStringLiteral("fbguard");

QString gBinFolder = QStringLiteral("/usr/sbin/");

QString upperQuoted(const QString& value)
{
    return TLibDBBase::Quoted(UpperCase(value));
}

// A name read from the system tables, as a quoted identifier (it may hold any
// character when it was created quoted).
QString identifier(const QString& name)
{
    QString s = TrimRight(name);
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

std::unique_ptr<TLibDataSet> newDataSet(const TDataSetConnection& AConnection)
{
    return std::make_unique<TLibDataSet>(nullptr, AConnection);
}

// Runs a statement written line by line and returns the open dataset.
std::unique_ptr<TLibDataSet> openLines(const TDataSetConnection& AConnection, const QStringList& lines)
{
    auto dataSet = newDataSet(AConnection);
    for (const QString& line : lines)
        dataSet->AddSQL(line);
    dataSet->Open();
    return dataSet;
}

QStringList nonEmptyLines(const QString& text)
{
    QStringList lines = text.split(CRLF);
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The builder statements of the existence tests: one field, one table, the conditions.
int builderCount(const TDataSetConnection& AConnection, const QString& AField, const QString& ATable,
    const QStringList& AWhere, const QString& AResult)
{
    auto dataSet = newDataSet(AConnection);
    dataSet->AddField(AField)->AddTable(ATable);
    for (const QString& line : AWhere)
        dataSet->AddWhere(line);
    dataSet->ExecuteSelect();
    return TLibDBBase::FirstInteger(*dataSet, AResult);
}

QString listByBuilder(const TDataSetConnection& AConnection, const QString& AField, const QString& ATable,
    const QString& AInactiveColumn, int AInativo, const QString& AResult)
{
    auto dataSet = newDataSet(AConnection);
    dataSet->AddField(AField)
        ->AddTable(ATable)
        ->AddWhere(QStringLiteral("(rdb$system_flag is null or rdb$system_flag = 0)"))
        ->AddOrderBy(QStringLiteral("1"));
    if (AInativo == 0)
        dataSet->AddWhere(QStringLiteral("and (") + AInactiveColumn + QStringLiteral(" = 0)"));
    else if (AInativo == 1)
        dataSet->AddWhere(QStringLiteral("and (") + AInactiveColumn + QStringLiteral(" <> 0)"));
    dataSet->ExecuteSelect();
    return TLibDBBase::ColumnLines(*dataSet, AResult);
}

QStringList attachmentLines(const QString& select, const QString& ASystem)
{
    QStringList lines { select, QStringLiteral("from MON$ATTACHMENTS") };
    if (!ASystem.isEmpty())
        lines << QStringLiteral("Where upper(MON$REMOTE_PROCESS) like ")
                + TLibDBBase::Quoted(QStringLiteral("%") + TLibStr::LetrasAcentuadasParaMaiusculas(ASystem));
    return lines;
}

QString guardPath()
{
    return TLibDBFirebird::FirebirdBinFolder() + GuardProgram;
}

} // namespace

TLibDBFirebird::TLibDBFirebird(TCreateInstance tag)
    : TSingletonOf(tag)
{
    FDataBaseType = dbtFirebird;
}

QString TLibDBFirebird::Str(const QString& Value) const
{
    QString text = Value;
    text.remove(QChar(0x0A));
    text = Quoted(text);
    return TLibStr::SubstituirTexto(QStringLiteral("\r"), QStringLiteral("'||ascii_char(13)||ascii_char(10)||'"), text);
}

QString TLibDBFirebird::DateStr(TDateTime Value) const
{
    return Quoted(FormatDateTime(QStringLiteral("mm/dd/yyyy"), Value));
}

QString TLibDBFirebird::TimeStr(TDateTime Value) const
{
    return Quoted(FormatDateTime(QStringLiteral("hh:mm:ss"), Value));
}

QString TLibDBFirebird::DateTimeStr(TDateTime Value) const
{
    return Quoted(FormatDateTime(QStringLiteral("mm/dd/yyyy hh:mm:ss"), Value));
}

bool TLibDBFirebird::FieldExists(
    const TDataSetConnection& AConnection, const QString& ATable, const QString& AField) const
{
    auto dataSet = openLines(AConnection,
        { QStringLiteral("select Count(1) \"Count\""), QStringLiteral("from rdb$relation_fields"),
            QStringLiteral("where upper(RDB$RELATION_FIELDS.rdb$relation_name) = ") + upperQuoted(ATable),
            QStringLiteral("AND   upper(RDB$RELATION_FIELDS.RDB$FIELD_NAME) = ") + upperQuoted(AField) });
    return TLibDBBase::FirstInteger(*dataSet, QStringLiteral("Count")) > 0;
}

QString TLibDBFirebird::Insert(
    const QString& ATableName, const QString& AFields, const QString& AValues, const QString& AReturningField) const
{
    return Insert(ATableName, AFields, AValues) + CRLF + QStringLiteral("Returning ") + AReturningField;
}

QString TLibDBFirebird::UpdateOrInsert(const QString& ATableName, const QString& AFields, const QString& AValues) const
{
    return UpdateOrInsert(ATableName, QString(), AFields, QString(), AValues);
}

QString TLibDBFirebird::UpdateOrInsert(const TJSON& AJSON, const QString& ATableName) const
{
    return UpdateOrInsert(AJSON, ATableName, QString(), QString());
}

int TLibDBFirebird::ConnectionsCount(const TDataSetConnection& AConnection, const QString& ASystem)
{
    auto dataSet = openLines(
        AConnection, attachmentLines(QStringLiteral("SELECT count(DISTINCT MON$REMOTE_PID) \"NrConexoes\""), ASystem));
    return TLibDBBase::FirstInteger(*dataSet, QStringLiteral("NrConexoes"));
}

std::optional<TJSON> TLibDBFirebird::Connections(const TDataSetConnection& AConnection, const QString& ASystem)
{
    auto dataSet = openLines(AConnection,
        attachmentLines(
            QStringLiteral("SELECT MON$REMOTE_ADDRESS as host, MON$TIMESTAMP as ini, MON$REMOTE_PROCESS as system"),
            ASystem));
    dataSet->First();
    if (dataSet->Eof())
        return std::nullopt;
    TJSON result = TJSON::array();
    while (!dataSet->Eof()) {
        const TField* start = dataSet->FieldByName(QStringLiteral("ini"));
        result.push_back({ { "host", LibJson::str(dataSet->FieldByName(QStringLiteral("host"))->AsString()) },
            { "start",
                LibJson::str(start->IsNull()
                        ? QString()
                        : FormatDateTime(QStringLiteral("yyyy-mm-dd'T'hh:MM:ss"), start->AsDateTime())) },
            { "system", LibJson::str(dataSet->FieldByName(QStringLiteral("system"))->AsString()) } });
        dataSet->Next();
    }
    return result;
}

QString TLibDBFirebird::Tables(const TDataSetConnection& AConnection)
{
    auto dataSet = openLines(AConnection,
        { QStringLiteral("Select RDB$RELATION_NAME as Table_Name"), QStringLiteral("From RDB$RELATIONS"),
            QStringLiteral("Where (RDB$SYSTEM_FLAG = 0 OR RDB$SYSTEM_FLAG IS NULL) and (RDB$VIEW_BLR IS NULL)"),
            QStringLiteral("Order by 1") });
    return TLibDBBase::ColumnLines(*dataSet, QStringLiteral("Table_Name"));
}

bool TLibDBFirebird::TableExists(const TDataSetConnection& AConnection, const QString& ATable)
{
    return builderCount(AConnection, QStringLiteral("Count(1) \"Count\""), QStringLiteral("rdb$relation_fields"),
               { QStringLiteral("upper(RDB$RELATION_FIELDS.rdb$relation_name) = ") + upperQuoted(ATable) },
               QStringLiteral("Count"))
        != 0;
}

QString TLibDBFirebird::TableFields(const TDataSetConnection& AConnection, const QString& ATable)
{
    auto dataSet = newDataSet(AConnection);
    dataSet->AddField(QStringLiteral("RDB$FIELD_NAME AS NOME"))
        ->AddTable(QStringLiteral("RDB$RELATION_FIELDS"))
        ->AddWhere(QStringLiteral("RDB$RELATION_NAME = ") + upperQuoted(ATable))
        ->AddOrderBy(QStringLiteral("RDB$FIELD_POSITION"));
    dataSet->ExecuteSelect();
    return TLibDBBase::ColumnLines(*dataSet, QStringLiteral("NOME"));
}

int TLibDBFirebird::TableFieldsCount(const TDataSetConnection& AConnection, const QString& ATable)
{
    return builderCount(AConnection, QStringLiteral("count(*) as NrRegistros"), QStringLiteral("RDB$RELATION_FIELDS"),
        { QStringLiteral("RDB$RELATION_NAME = ") + upperQuoted(ATable) }, QStringLiteral("NrRegistros"));
}

QStringList TLibDBFirebird::PrimaryKeys(const TDataSetConnection& AConnection, const QString& ATable)
{
    auto dataSet = openLines(AConnection,
        { QStringLiteral("SELECT"), QStringLiteral("    s.RDB$FIELD_NAME AS FIELD"), QStringLiteral("FROM"),
            QStringLiteral("    RDB$RELATION_CONSTRAINTS c"),
            QStringLiteral("    left join RDB$INDICES i on c.RDB$INDEX_NAME = i.RDB$INDEX_NAME"),
            QStringLiteral("    left join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME"),
            QStringLiteral("WHERE"), QStringLiteral("    c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
            QStringLiteral("    and c.RDB$RELATION_NAME = ") + upperQuoted(ATable), QStringLiteral("ORDER BY"),
            QStringLiteral("    c.RDB$CONSTRAINT_NAME") });
    QStringList result;
    dataSet->First();
    while (!dataSet->Eof()) {
        result << Trim(dataSet->FieldByName(QStringLiteral("FIELD"))->AsString());
        dataSet->Next();
    }
    return result;
}

QStringList TLibDBFirebird::ForeignKeys(const TDataSetConnection& AConnection, const QString& ATable)
{
    auto dataSet = openLines(AConnection,
        { QStringLiteral("SELECT"), QStringLiteral("    s.RDB$INDEX_NAME as NAME,"),
            QStringLiteral("    s.RDB$FIELD_NAME AS FIELD,"), QStringLiteral("    ("), QStringLiteral("    select"),
            QStringLiteral("        c2.RDB$RELATION_NAME"), QStringLiteral("    from"),
            QStringLiteral("        RDB$RELATION_CONSTRAINTS c2"), QStringLiteral("    where"),
            QStringLiteral("        c2.RDB$INDEX_NAME = i.RDB$FOREIGN_KEY"), QStringLiteral("    ) as FOREIGN_TABLE,"),
            QStringLiteral("    ("), QStringLiteral("    select"), QStringLiteral("        s2.RDB$FIELD_NAME"),
            QStringLiteral("    from"), QStringLiteral("        RDB$RELATION_CONSTRAINTS c2"),
            QStringLiteral("        left join RDB$INDICES i2 on c2.RDB$INDEX_NAME = i2.RDB$INDEX_NAME"),
            QStringLiteral("        left join RDB$INDEX_SEGMENTS s2 on s2.RDB$INDEX_NAME = i2.RDB$INDEX_NAME"),
            QStringLiteral("    where"), QStringLiteral("        c2.RDB$INDEX_NAME = i.RDB$FOREIGN_KEY"),
            QStringLiteral("    ) as FOREIGN_TABLE_PK"), QStringLiteral("FROM"),
            QStringLiteral("    RDB$RELATION_CONSTRAINTS c"),
            QStringLiteral("    left join RDB$INDICES i on c.RDB$INDEX_NAME = i.RDB$INDEX_NAME"),
            QStringLiteral("    left join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME"),
            QStringLiteral("WHERE"), QStringLiteral("    c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
            QStringLiteral("    and c.RDB$RELATION_NAME = ") + upperQuoted(ATable), QStringLiteral("ORDER BY"),
            QStringLiteral("    c.RDB$CONSTRAINT_NAME") });
    QStringList result;
    dataSet->First();
    while (!dataSet->Eof()) {
        const auto text = [&dataSet](const char* field) {
            return Trim(dataSet->FieldByName(QString::fromLatin1(field))->AsString());
        };
        result << text("FIELD") + QLatin1Char('|') + text("FOREIGN_TABLE") + QLatin1Char('|') + text("FOREIGN_TABLE_PK")
                + QLatin1Char('|') + text("NAME");
        dataSet->Next();
    }
    return result;
}

bool TLibDBFirebird::ForeignKeyExists(
    const TDataSetConnection& AConnection, const QString& ATableName, const QString& AForeignKeyName)
{
    for (const QString& key : ForeignKeys(AConnection, ATableName)) {
        if (SameText(TLibStr::Split(key, QStringLiteral("|"), 4), AForeignKeyName))
            return true;
    }
    return false;
}

QString TLibDBFirebird::Triggers(const TDataSetConnection& AConnection, int AInativo)
{
    return listByBuilder(AConnection, QStringLiteral("rdb$trigger_name as Trig"), QStringLiteral("rdb$triggers"),
        QStringLiteral("rdb$trigger_inactive"), AInativo, QStringLiteral("Trig"));
}

bool TLibDBFirebird::TriggerExists(const TDataSetConnection& AConnection, const QString& ATrigger)
{
    auto dataSet = openLines(AConnection,
        { QStringLiteral("select Count(1) \"Count\""), QStringLiteral("from RDB$TRIGGERS"),
            QStringLiteral("where upper(RDB$TRIGGERS.RDB$TRIGGER_NAME) = ") + upperQuoted(ATrigger) });
    return TLibDBBase::FirstInteger(*dataSet, QStringLiteral("Count")) > 0;
}

void TLibDBFirebird::ActiveAllTriggers(const TDataSetConnection& AConnection)
{
    for (const QString& name : nonEmptyLines(Triggers(AConnection, 1)))
        TLibDataSetUtils::ExecuteSQL(
            AConnection, QStringLiteral("ALTER TRIGGER ") + identifier(name) + QStringLiteral(" ACTIVE"));
}

QString TLibDBFirebird::Indexes(const TDataSetConnection& AConnection, int AInativo)
{
    return listByBuilder(AConnection, QStringLiteral("RDB$INDEX_NAME as Indice"), QStringLiteral("rdb$indices"),
        QStringLiteral("rdb$index_inactive"), AInativo, QStringLiteral("Indice"));
}

bool TLibDBFirebird::IndexesExists(
    const TDataSetConnection& AConnection, const QString& AIndexesName, const QString& ATableName)
{
    return builderCount(AConnection, QStringLiteral("Count(1) \"Count\""), QStringLiteral("rdb$indices"),
               { QStringLiteral(" upper (RDB$INDEX_NAME) = ") + upperQuoted(AIndexesName),
                   QStringLiteral(" AND upper (RDB$RELATION_NAME) = ") + upperQuoted(ATableName) },
               QStringLiteral("Count"))
        != 0;
}

void TLibDBFirebird::ActiveAllIndexes(const TDataSetConnection& AConnection)
{
    for (const QString& name : nonEmptyLines(Indexes(AConnection, 1)))
        TLibDataSetUtils::ExecuteSQL(
            AConnection, QStringLiteral("ALTER INDEX ") + identifier(name) + QStringLiteral(" ACTIVE"));
}

bool TLibDBFirebird::GeneratorExists(const TDataSetConnection& AConnection, const QString& AGenerator)
{
    return builderCount(AConnection, QStringLiteral("Count(1) \"Count\""), QStringLiteral("RDB$GENERATORS"),
               { QStringLiteral("upper(RDB$GENERATOR_NAME) = ") + upperQuoted(AGenerator) }, QStringLiteral("Count"))
        != 0;
}

qint64 TLibDBFirebird::GeneratorValue(
    const TDataSetConnection& AConnection, const QString& AGenerator, qint64 AIncrement)
{
    try {
        CheckPlainIdentifier(AGenerator, QStringLiteral("generator"));
        auto dataSet = openLines(AConnection,
            { QStringLiteral("Select GEN_ID(") + AGenerator + QLatin1Char(',') + QString::number(AIncrement)
                    + QStringLiteral(") \"Value\""),
                QStringLiteral("From rdb$database") });
        dataSet->First();
        return dataSet->FieldByName(QStringLiteral("Value"))->AsLargeInt();
    } catch (const std::exception&) {
        return -1;
    }
}

bool TLibDBFirebird::CreateGenerator(const TDataSetConnection& AConnection, const QString& AGenerator, qint64 AValue)
{
    CheckPlainIdentifier(AGenerator, QStringLiteral("generator"));
    if (GeneratorExists(AConnection, AGenerator))
        return false;
    auto dataSet = newDataSet(AConnection);
    dataSet->ExecuteSQL(QStringLiteral("CREATE SEQUENCE ") + AGenerator);
    if (AValue != 0)
        AlterGeneratorValue(AConnection, AGenerator, AValue);
    return true;
}

bool TLibDBFirebird::AlterGeneratorValue(
    const TDataSetConnection& AConnection, const QString& AGenerator, qint64 AValue)
{
    CheckPlainIdentifier(AGenerator, QStringLiteral("generator"));
    if (!GeneratorExists(AConnection, AGenerator))
        return false;
    auto dataSet = newDataSet(AConnection);
    dataSet->ExecuteSQL(
        QStringLiteral("ALTER SEQUENCE ") + AGenerator + QStringLiteral(" RESTART WITH ") + QString::number(AValue));
    return true;
}

qint16 TLibDBFirebird::ChangeContextVariable(
    const TDataSetConnection& AConnection, const QString& AVariable, const QString& AValue, const QString& ANameSpace)
{
    auto dataSet = newDataSet(AConnection);
    for (const QString& line : TLibDBFirebirdSQL::ContextVariable(AVariable, AValue, ANameSpace).split(CRLF))
        dataSet->AddSQL(line);
    dataSet->Open();
    dataSet->First();
    return static_cast<qint16>(dataSet->FieldByName(QStringLiteral("Result"))->AsInteger());
}

void TLibDBFirebird::DBXToFiredacConnection(
    const TConnectionSettings& ASQLConnection, TConnectionSettings& AFDConnection)
{
    const auto param = [&ASQLConnection](const QString& name) {
        for (const QString& entry : ASQLConnection.Params) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq > 0 && SameText(entry.left(eq), name))
                return entry.mid(eq + 1);
        }
        return QString();
    };
    AFDConnection.LoginPrompt = ASQLConnection.LoginPrompt;
    AFDConnection.Params
        = { QStringLiteral("DriverID=FB"), QStringLiteral("SQLDialect=") + param(QStringLiteral("SQLDialect")),
              QStringLiteral("Password=") + param(QStringLiteral("password")),
              QStringLiteral("User_Name=") + param(QStringLiteral("user_Name")),
              QStringLiteral("Database=") + param(QStringLiteral("database")) };
}

QString TLibDBFirebird::FirebirdBinFolder()
{
    return gBinFolder;
}

void TLibDBFirebird::setFirebirdBinFolder(const QString& AFolder)
{
    gBinFolder = AFolder.isEmpty() ? QStringLiteral("/usr/sbin/") : TLibFilesStrings::AcertarPath(AFolder);
}

void TLibDBFirebird::StartFirebird(bool ARestart)
{
    const QString guard = guardPath();
    if (!QFileInfo::exists(guard))
        throw Exception(QStringLiteral("Não foi possível localizar o ") + guard + QStringLiteral("!"));
    if (ARestart) {
        // The outcome of the kill is not examined: a guard that is not running is fine.
        TLibSOWindows::MatarProcesso(GuardProgram);
        QThread::msleep(500);
    }
    // "-forever" keeps the server running, restarting it when it stops, as the guard
    // started as an application does.
    QProcess::startDetached(guard, { QStringLiteral("-forever") }, FirebirdBinFolder());
}

QString TLibDBFirebird::BuildFirebird()
{
    const QString guard = guardPath();
    return QFileInfo::exists(guard) ? TLibFilesUtils::Build(guard) : QStringLiteral("Firebird não encontrado");
}

quint8 TLibDBFirebird::BitsFirebird()
{
    const QString guard = guardPath();
    return QFileInfo::exists(guard) ? TLibFilesUtils::Bits(guard) : 0;
}

QString TLibDBFirebirdSQL::ContextVariable(const QString& AVariable, const QString& AValue, const QString& ANameSpace)
{
    return QStringLiteral("Select rdb$set_context(") + TLibDBBase::Quoted(ANameSpace) + QLatin1Char(',')
        + TLibDBBase::Quoted(AVariable) + QLatin1Char(',') + TLibDBBase::Quoted(AValue) + QStringLiteral(") \"Result\"")
        + CRLF + QStringLiteral("From rdb$database");
}
