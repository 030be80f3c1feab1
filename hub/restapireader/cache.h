#pragma once

#include <QString>

// The ETag cache: "cache.db" beside the executable, table etag (url primary key, hash,
// content as Base64 of the UTF-8 text). Every operation opens and closes its own
// connection; a cache that cannot be opened is silently unavailable.
class TRAReaderETag
{
public:
    static inline const QString CreateTableSQL = QStringLiteral(
        "CREATE TABLE etag (hash varchar(32), url varchar(500), content TEXT NOT NULL, PRIMARY KEY (\"url\"));");

    // The stored tag for AURL; empty when there is none or the cache cannot be opened.
    static QString Hash(const QString& AURL);
    // The content of a row whose tag is AETag; empty when there is none.
    static QString Content(const QString& AETag);
    // The content of the row of AURL: what a not-modified answer to that request stands for.
    static QString ContentByURL(const QString& AURL);
    // Stores the row of AURL, replacing an older one; false when the cache cannot be opened.
    static bool Write(const QString& AURL, const QString& AETag, const QString& AContent);

    // The cache file: "cache.db" in the folder of the running executable unless a test
    // points it elsewhere (an empty text restores the default).
    static QString DatabaseFile();
    static void SetDatabaseFile(const QString& AFile);

private:
    static QString SelectValue(const QString& AValue, const QString& AColumn, const QString& AKeyColumn);
};

using TRAReaderETagClass = TRAReaderETag;

class TRAReaderCache
{
public:
    // The ETag operations (static members, reachable through the returned value).
    static TRAReaderETagClass eTag() { return {}; }
};
