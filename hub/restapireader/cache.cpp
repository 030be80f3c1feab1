#include "hub/restapireader/cache.h"

#include "core/library/database/base.h"
#include "core/library/database/connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/runtime/sysutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <memory>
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

// Opens the cache: a connection object of its own on "cache.db", the table created
// with a new file. Nothing when the file cannot be used: the cache is then silently
// unavailable.
std::unique_ptr<TLibDatabaseConnection> OpenCacheDatabase(const QString& AFile)
{
    try {
        // Like the hub database, readable by its owner only.
        const bool isNew = FileCreatePrivate(AFile);
        auto connection = std::make_unique<TLibDatabaseConnection>();
        connection->ConfigureToSQLite();
        connection->setDatabase(AFile);
        if (isNew)
            connection->ExecuteSQL(TRAReaderETag::CreateTableSQL);
        else if (!connection->TestConnection(false))
            return nullptr;
        return connection;
    } catch (const std::exception&) {
        return nullptr;
    }
}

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
    const auto cache = OpenCacheDatabase(DatabaseFile());
    if (!cache)
        return QString();
    // Column names come from this unit only; the value is bound.
    const std::optional<TJSON> row = cache->SelectToJSONObject(
        QStringLiteral("Select %1 From etag Where %2 = ?").arg(AColumn, AKeyColumn), QVariantList { AValue });
    if (!row)
        return QString();
    const auto it = row->find(AColumn.toStdString());
    return it == row->end() ? QString() : LibJson::scalarText(*it);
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
    const auto cache = OpenCacheDatabase(DatabaseFile());
    if (!cache)
        return false;
    // The dialect's insert-or-replace, with the values bound instead of pasted in.
    const QString statement = cache->DatabaseBase()->UpdateOrInsert(QStringLiteral("etag"), QStringLiteral("url"),
        QStringLiteral("hash, content"), QStringLiteral("?"), QStringLiteral("?, ?"));
    cache->ExecuteSQL(statement, QVariantList { AURL, AETag, QString::fromLatin1(AContent.toUtf8().toBase64()) });
    return true;
}
