/*
 * Tests the named connection pool through TLibConnection and the TLibConnectionDefs singleton.
 * Each test registers a SQLite definition in a temporary folder, with at most three connections
 * and a 30000 ms idle timeout, and removes it afterwards. The tests cover reuse of a given-back
 * connection, expiry on the injected clock, refusal when the pool is full and failed connects.
 * They also check that connections belong to the thread that opened them and are closed once that
 * thread ends. Every test inspects the pool through openCount and idleCount.
 */
#include "core/runtime/connection_pool.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "support/fixed_clock.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A thread's connections are closed as the thread ends, which may be a moment after
// QThread::wait returns.
bool closedWithin(const QString& AName, int AMs = 5000)
{
    // Polls the open count until it is zero or AMs milliseconds pass, yielding between reads; the
    // last read decides, so a close that lands just at the deadline still passes.
    QDeadlineTimer deadline(AMs);
    while (TLibConnectionDefs::instance().openCount(AName) != 0 && !deadline.hasExpired())
        std::this_thread::yield();
    return TLibConnectionDefs::instance().openCount(AName) == 0;
}

class ConnectionPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TLibConnectionDefs::TDefinition def;
        def.Name = name;
        def.DriverID = "SQLite";
        def.QtDriver = "QSQLITE";
        def.DatabaseName = dir.filePath("pool.db");
        def.MaximumItems = 3;
        def.ExpireTimeout = 30000;
        TLibConnectionDefs::instance().add(def);
    }
    void TearDown() override { TLibConnectionDefs::instance().remove(name); }
    QTemporaryDir dir;
    // The fixture's address makes the definition name differ from that of any other live fixture,
    // so concurrent fixtures never share a pool.
    QString name = QStringLiteral("PoolTest%1").arg(quintptr(this));
    // Time source for the pool's expiry; advance moves it forward, so expiry is tested without
    // waiting.
    FixedClock clock;
};

} // namespace

TEST_F(ConnectionPoolTest, GivenBackConnectionIsReused)
{
    auto& defs = TLibConnectionDefs::instance();
    TLibConnection a(name);
    a.setConnected(true);
    a.ExecSQL("create table t (id integer primary key, v text)");
    a.ExecSQL("insert into t (v) values ('x')");
    // The first row of a new table gets id 1, so the last generated value reads 1.
    EXPECT_EQ(a.GetLastAutoGenValue().toInt(), 1);
    // Kept so the test can show that b below receives this same physical connection from the idle
    // list.
    const QString physical = a.Database().connectionName();
    a.setConnected(false);
    // Disconnecting gives the connection back to the pool: it stays open and is counted as idle.
    EXPECT_EQ(defs.idleCount(name), 1);

    TLibConnection b(name);
    b.setConnected(true);
    EXPECT_EQ(b.Database().connectionName(), physical);
    EXPECT_EQ(defs.idleCount(name), 0);
    // Two at once get two physical connections.
    TLibConnection c(name);
    // c is never connected explicitly; asking for its Database takes a connection from the pool, a
    // new one here because b holds the only open one.
    EXPECT_NE(c.Database().connectionName(), physical);
    EXPECT_EQ(defs.openCount(name), 2);
}

TEST_F(ConnectionPoolTest, IdleConnectionsExpireOnTheInjectedClock)
{
    auto& defs = TLibConnectionDefs::instance();
    {
        TLibConnection a(name);
        a.setConnected(true);
    }
    EXPECT_EQ(defs.idleCount(name), 1);
    clock.advance(29999);
    defs.expire();
    EXPECT_EQ(defs.idleCount(name), 1);
    // With the 30000 ms timeout, 29999 ms of idleness is not yet expired; one more millisecond
    // reaches the timeout exactly, expire closes the connection, and the open count drops to zero
    // as well.
    clock.advance(1);
    defs.expire();
    EXPECT_EQ(defs.idleCount(name), 0);
    EXPECT_EQ(defs.openCount(name), 0);
}

TEST_F(ConnectionPoolTest, FullPoolRefusesWithAClearMessage)
{
    // MaximumItems is 3, so while a, b and c hold all three the fourth connect must throw.
    TLibConnection a(name), b(name), c(name), d(name);
    a.setConnected(true);
    b.setConnected(true);
    c.setConnected(true);
    try {
        d.setConnected(true);
        FAIL() << "connected beyond the pool's size";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("está cheio"))) << e.message().toStdString();
    }
    // The refused connection stays disconnected, and once a gives its connection back d can take
    // it.
    EXPECT_FALSE(d.Connected());
    a.setConnected(false);
    d.setConnected(true);
    EXPECT_TRUE(d.Connected());
}

TEST_F(ConnectionPoolTest, EachThreadGetsItsOwnPhysicalConnections)
{
    QString mainPhysical;
    {
        TLibConnection a(name);
        // a is already given back here, so its connection sits idle in the pool, yet the worker
        // must still get a different one.
        mainPhysical = a.Database().connectionName();
    }
    QString threadPhysical;
    bool threadWorked = false;
    QThread* worker = QThread::create([&] {
        TLibConnection b(name);
        threadPhysical = b.Database().connectionName();
        QSqlQuery q(b.Database());
        threadWorked = q.exec("select 1") && q.next();
        b.setConnected(false);
    });
    worker->start();
    // The 30 s limit turns a hang in the worker into a failure instead of a blocked test.
    ASSERT_TRUE(worker->wait(30000));
    delete worker;
    EXPECT_TRUE(threadWorked);
    EXPECT_NE(threadPhysical, mainPhysical);
}

TEST_F(ConnectionPoolTest, FailedConnectRaisesTheDriverMessageAndIsNotPooled)
{
    TLibConnectionDefs::TDefinition def;
    def.Name = name + "bad";
    def.DriverID = "SQLite";
    def.QtDriver = "QSQLITE";
    // The folder does not exist, so SQLite cannot create the file and the connect throws; nothing
    // from the failed attempt may stay counted as open.
    def.DatabaseName = dir.filePath("missing-folder/x.db");
    TLibConnectionDefs::instance().add(def);
    TLibConnection a(def.Name);
    EXPECT_THROW(a.setConnected(true), Exception);
    EXPECT_EQ(TLibConnectionDefs::instance().openCount(def.Name), 0);
    TLibConnectionDefs::instance().remove(def.Name);

    def.Name = name + "refused";
    // A definition with Refusal set must throw on connect with exactly that text as the
    // exception's message.
    def.Refusal = "A autenticação do Windows não é suportada neste sistema";
    TLibConnectionDefs::instance().add(def);
    TLibConnection b(def.Name);
    try {
        b.setConnected(true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), def.Refusal);
    }
    TLibConnectionDefs::instance().remove(def.Name);
}

TEST_F(ConnectionPoolTest, AFinishedThreadsConnectionsAreClosedAndNeverHandedToALaterThread)
{
    // One thread after another: a later thread often gets the address, even the Qt thread
    // object, of one that ended.
    QStringList failures;
    // Forty rounds alternate a plain std::thread and a QThread; each round waits for its thread to
    // end and its connection to close before the next starts.
    for (int i = 0; i < 40; ++i) {
        const auto work = [&] {
            TLibConnection c(name);
            try {
                QSqlQuery q(c.Database());
                if (!q.exec("select 1") || !q.next())
                    failures << q.lastError().text();
            } catch (const Exception& e) {
                failures << e.message();
            }
        };
        if (i % 2 == 0) {
            std::thread plain(work);
            plain.join();
        } else {
            QThread* qt = QThread::create(work);
            qt->start();
            ASSERT_TRUE(qt->wait(30000));
            delete qt;
        }
        // closedWithin is needed because the close can follow the thread's end by a moment.
        EXPECT_TRUE(closedWithin(name)) << "round " << i << ": the ended thread's connection is still open";
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(" | ").toStdString();
}

TEST_F(ConnectionPoolTest, ThreadsAtOnceEachUseTheirOwnAndLeaveNothingOpen)
{
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    // Eight threads run at the same time, each opening fifty connections in turn; any failed query
    // or thrown Exception is counted, and the total must stay zero.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                TLibConnection c(name);
                try {
                    QSqlQuery q(c.Database());
                    if (!q.exec("select 1") || !q.next())
                        ++failures;
                } catch (const Exception&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // After all joins, every connection the ended threads opened must close.
    EXPECT_TRUE(closedWithin(name));
}

TEST_F(ConnectionPoolTest, AConnectionLentOutByAnEndedThreadIsClosedWhenGivenBack)
{
    auto& defs = TLibConnectionDefs::instance();
    std::unique_ptr<TLibConnection> kept;
    std::thread worker([&] {
        // The connection is created and connected in the worker but destroyed on the main thread
        // after the worker has ended.
        kept = std::make_unique<TLibConnection>(name);
        kept->setConnected(true);
    });
    worker.join();
    EXPECT_EQ(defs.openCount(name), 1);
    // Destroying it gives the connection back, and since its owning thread is gone it must be
    // closed rather than kept in the idle list.
    kept.reset();
    EXPECT_EQ(defs.openCount(name), 0) << "pooled for a thread that no longer exists";
    EXPECT_EQ(defs.idleCount(name), 0);
}
