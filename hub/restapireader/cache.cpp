#include "hub/restapireader/cache.h"

#include "core/library/base/exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

std::mutex& fileMutex()
{
    static std::mutex m;
    return m;
}

QString& fileOverride()
{
    static QString file;
    return file;
}

// The SQLite work of the cache, on a connection of its own that lives for one
// operation. Values always travel as bound parameters.
class TRAReaderCacheDatabase
{
public:
    explicit TRAReaderCacheDatabase(const QString& AFile)
        : FName(QStringLiteral("RAReaderCache_%1").arg(nextId()))
    {
        const bool isNew = !QFileInfo::exists(AFile);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
            db.setDatabaseName(AFile);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            if (!db.open())
                return;
        }
        if (isNew) {
            QSqlQuery create(database());
            if (!create.exec(TRAReaderETag::CreateTableSQL))
                return;
        }
        FOpen = true;
    }

    ~TRAReaderCacheDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }

    bool isOpen() const { return FOpen; }

    // The first column of the first row; nothing when the select yields no row.
    std::optional<QString> SelectFirst(const QString& ASQL, const QVariantList& AValues)
    {
        QSqlQuery query(database());
        run(query, ASQL, AValues);
        if (!query.next())
            return std::nullopt;
        return query.value(0).toString();
    }

    void Execute(const QString& ASQL, const QVariantList& AValues)
    {
        QSqlQuery query(database());
        run(query, ASQL, AValues);
    }

private:
    static int nextId()
    {
        static std::atomic<int> counter { 0 };
        return ++counter;
    }

    QSqlDatabase database() const { return QSqlDatabase::database(FName, false); }

    static void run(QSqlQuery& AQuery, const QString& ASQL, const QVariantList& AValues)
    {
        if (!AQuery.prepare(ASQL))
            throw Exception(AQuery.lastError().text());
        for (const QVariant& value : AValues)
            AQuery.addBindValue(value);
        if (!AQuery.exec())
            throw Exception(AQuery.lastError().text());
    }

    QString FName;
    bool FOpen = false;
};

QString decodeContent(const QString& AStored)
{
    return QString::fromUtf8(QByteArray::fromBase64(AStored.toLatin1()));
}

} // namespace

QString TRAReaderETag::DatabaseFile()
{
    {
        std::lock_guard<std::mutex> lock(fileMutex());
        if (!fileOverride().isEmpty())
            return fileOverride();
    }
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(folder).filePath(QStringLiteral("cache.db"));
}

void TRAReaderETag::SetDatabaseFile(const QString& AFile)
{
    std::lock_guard<std::mutex> lock(fileMutex());
    fileOverride() = AFile;
}

QString TRAReaderETag::SelectValue(const QString& AValue, const QString& AColumn, const QString& AKeyColumn)
{
    TRAReaderCacheDatabase cache(DatabaseFile());
    if (!cache.isOpen())
        return QString();
    // Column names come from this unit only; the value is bound.
    const std::optional<QString> value = cache.SelectFirst(
        QStringLiteral("Select %1 From etag Where %2 = ?").arg(AColumn, AKeyColumn), QVariantList { AValue });
    return value.value_or(QString());
}

QString TRAReaderETag::Hash(const QString& AURL)
{
    return SelectValue(AURL, QStringLiteral("hash"), QStringLiteral("url"));
}

QString TRAReaderETag::Content(const QString& AETag)
{
    return decodeContent(SelectValue(AETag, QStringLiteral("content"), QStringLiteral("hash")));
}

QString TRAReaderETag::ContentByURL(const QString& AURL)
{
    return decodeContent(SelectValue(AURL, QStringLiteral("content"), QStringLiteral("url")));
}

bool TRAReaderETag::Write(const QString& AURL, const QString& AETag, const QString& AContent)
{
    TRAReaderCacheDatabase cache(DatabaseFile());
    if (!cache.isOpen())
        return false;
    cache.Execute(QStringLiteral("INSERT OR REPLACE INTO etag (url, hash, content) VALUES (?, ?, ?)"),
        QVariantList { AURL, AETag, QString::fromLatin1(AContent.toUtf8().toBase64()) });
    return true;
}
