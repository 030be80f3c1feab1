// The ETag cache: rows written with bound values, the conditional request and the not-modified answer served
// from the row of the request it belongs to.
#include "hub/restapireader/basic.h"
#include "hub/restapireader/cache.h"

#include "core/runtime/exception.h"
#include "support/hub/recording_transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each test gets a fresh temporary directory that holds the cache database, so no rows carry over
// between tests. TearDown passes an empty path, which the first test shows puts the file back
// beside the executable.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test before the database path is set if the temporary directory could not be
        // made, so nothing is written to an unexpected place.
        ASSERT_TRUE(dir.isValid());
        TRAReaderETag::SetDatabaseFile(dir.filePath(QStringLiteral("cache.db")));
    }
    // An empty path restores the default file, so a later test or fixture does not inherit this
    // test's directory.
    void TearDown() override { TRAReaderETag::SetDatabaseFile(QString()); }

    std::unique_ptr<TRAReaderBasic> cachedReader(const QString& resource)
    {
        auto reader = std::make_unique<TRAReaderBasic>();
        reader->SetTransport(transport);
        reader->ProductionBaseURL(QStringLiteral("http://api.test"));
        reader->setResourceBaseValue(resource);
        reader->SetCacheETag(true);
        return reader;
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

} // namespace

TEST_F(CacheTest, DefaultFileIsBesideTheExecutable)
{
    TRAReaderETag::SetDatabaseFile(QString());
    EXPECT_EQ(TRAReaderETag::DatabaseFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/cache.db"));
}

TEST_F(CacheTest, WriteAndReadBack)
{
    // Quotes in the URL, the tag and the content make a write fail or land in the wrong row unless
    // the values are bound rather than pasted into the SQL text.
    const QString url = QStringLiteral("[GET]http://api.test/v2/it's?x='1'");
    EXPECT_TRUE(
        TRAReaderETag::Write(url, QStringLiteral("tag'1"), QStringLiteral("{\r\n    \"nome\": \"Ação\"\r\n}\r\n")));
    EXPECT_EQ(TRAReaderETag::Hash(url), QStringLiteral("tag'1"));
    EXPECT_EQ(TRAReaderETag::Content(QStringLiteral("tag'1")), QStringLiteral("{\r\n    \"nome\": \"Ação\"\r\n}\r\n"));
    // A key shaped like an injected condition matches no row and returns an empty string.
    EXPECT_EQ(TRAReaderCache::eTag().Hash(QStringLiteral("' OR '1'='1")), QString());

    // A second write for the same URL replaces the first row; the count of 1 checked below proves
    // no second row was added.
    EXPECT_TRUE(TRAReaderETag::Write(url, QStringLiteral("tag2"), QStringLiteral("novo")));
    EXPECT_EQ(TRAReaderETag::Hash(url), QStringLiteral("tag2"));
    EXPECT_EQ(TRAReaderETag::ContentByURL(url), QStringLiteral("novo"));

    // The content is Base64 of the UTF-8 text, without line breaks.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cache-check"));
    {
        // A separate named connection reads the file directly, so the stored form is checked
        // without going through the cache's own reading code.
        db.setDatabaseName(TRAReaderETag::DatabaseFile());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("select count(*), max(content) from etag")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 1);
        EXPECT_EQ(query.value(1).toString(), QStringLiteral("bm92bw=="));
        db.close();
    }
    // The handle is dropped before removeDatabase, because Qt warns about a connection still in
    // use if a QSqlDatabase copy is alive at removal.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("cache-check"));
}

TEST_F(CacheTest, TheCacheFileIsTheOwnersOnly)
{
    // Under umask 022 a new file would normally get mode 0644, so getting 0600 shows the cache
    // sets the mode itself. The previous mask is restored right after the write.
    const mode_t previous = ::umask(022);
    EXPECT_TRUE(TRAReaderETag::Write(QStringLiteral("[GET]u"), QStringLiteral("t"), QStringLiteral("c")));
    ::umask(previous);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(TRAReaderETag::DatabaseFile()).constData(), &st), 0);
    // Only the permission bits are compared: 0600 means read and write for the owner and nothing
    // for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TRAReaderETag::Hash(QStringLiteral("[GET]u")), QStringLiteral("t"));
}

TEST_F(CacheTest, UnusableCacheIsSilentAndATableLessFileRaises)
{
    // A path whose folder does not exist makes lookups return empty and writes return false,
    // without throwing.
    TRAReaderETag::SetDatabaseFile(dir.filePath(QStringLiteral("missing/folder/cache.db")));
    EXPECT_EQ(TRAReaderETag::Hash(QStringLiteral("x")), QString());
    EXPECT_FALSE(TRAReaderETag::Write(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("c")));

    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    // The temporary QFile creates a zero-byte file and closes it at the end of the statement. The
    // file opens as a database with no etag table, and that case raises Exception instead of
    // returning empty.
    QFile(empty).open(QIODevice::WriteOnly);
    TRAReaderETag::SetDatabaseFile(empty);
    EXPECT_THROW(TRAReaderETag::Hash(QStringLiteral("x")), Exception);
}

TEST_F(CacheTest, NotModifiedAnswerIsServedFromTheCache)
{
    auto reader = cachedReader(QStringLiteral("v2/pedido"));
    transport->enqueue(200, R"([{"id":"1"}])", QStringLiteral("application/json"),
        { { QStringLiteral("ETag"), QStringLiteral("\"v1\"") } });
    reader->GET();
    EXPECT_EQ(RecordingTransport::header(transport->last(), QStringLiteral("If-None-Match")), std::nullopt);
    const QString key = QStringLiteral("[GET]http://api.test/v2/pedido");
    EXPECT_EQ(TRAReaderETag::Hash(key), QStringLiteral("v1"));

    // A new reader holds nothing in memory, so the body it serves after the 304 can only come from
    // the database row.
    auto again = cachedReader(QStringLiteral("v2/pedido"));
    transport->enqueue(304, QByteArray(), QString(), { { QStringLiteral("ETag"), QStringLiteral("\"v1\"") } });
    again->GET();
    EXPECT_EQ(RecordingTransport::header(transport->last(), QStringLiteral("If-None-Match")), QStringLiteral("v1"));
    // The 304 is presented to the caller as 200 OK with the stored body.
    EXPECT_EQ(again->Response().StatusCode(), 200);
    EXPECT_EQ(again->Response().StatusText(), QStringLiteral("OK"));
    // The stored text is the wrapped object: it is re-read as it is, not wrapped a second time.
    ASSERT_NE(again->Response().Objects(), nullptr);
    EXPECT_EQ(again->Response().Objects()->at(0)["id"], "1");
    EXPECT_EQ(again->Response().Text(), reader->Response().Text());
}

// Both resources get the same tag and are read back in reverse order, so each body must be found
// by the request's URL key and not by the tag.
TEST_F(CacheTest, NotModifiedAnswerUsesTheRowOfItsOwnRequest)
{
    // Two resources whose server tags happen to be equal keep their own contents.
    for (const char* resource : { "v2/a", "v2/b" }) {
        auto reader = cachedReader(QString::fromLatin1(resource));
        transport->enqueue(200, TJSON { { "de", resource } }.dump().c_str(), QStringLiteral("application/json"),
            { { QStringLiteral("ETag"), QStringLiteral("same") } });
        reader->GET();
    }
    for (const char* resource : { "v2/b", "v2/a" }) {
        auto reader = cachedReader(QString::fromLatin1(resource));
        transport->enqueue(304, QByteArray(), QString(), { { QStringLiteral("ETag"), QStringLiteral("same") } });
        reader->GET();
        EXPECT_EQ(reader->Response().JSON()["de"], resource);
    }
}

// A 304 with no stored row for its URL becomes a 200 with empty text and empty JSON, without
// raising.
TEST_F(CacheTest, NotModifiedWithoutARowGivesAnEmptyOkAnswer)
{
    auto reader = cachedReader(QStringLiteral("v2/x"));
    transport->enqueue(304, QByteArray(), QString());
    reader->GET();
    EXPECT_EQ(reader->Response().StatusCode(), 200);
    EXPECT_TRUE(reader->Response().Text().isEmpty());
    EXPECT_TRUE(reader->Response().JSON().empty());
}

// This reader never calls SetCacheETag, so caching stays off; the fixture's database file is not
// even created, although the answer carries an ETag.
TEST_F(CacheTest, CacheOffWritesNothing)
{
    TRAReaderBasic reader;
    reader.SetTransport(transport);
    reader.ProductionBaseURL(QStringLiteral("http://api.test"));
    transport->enqueue(
        200, "{}", QStringLiteral("application/json"), { { QStringLiteral("ETag"), QStringLiteral("t") } });
    reader.GET();
    EXPECT_FALSE(QFile::exists(TRAReaderETag::DatabaseFile()));
}
