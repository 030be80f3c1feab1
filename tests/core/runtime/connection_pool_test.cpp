#include "core/runtime/connection_pool.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "support/fixed_clock.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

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
    QString name = QStringLiteral("PoolTest%1").arg(quintptr(this));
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
    EXPECT_EQ(a.GetLastAutoGenValue().toInt(), 1);
    const QString physical = a.Database().connectionName();
    a.setConnected(false);
    EXPECT_EQ(defs.idleCount(name), 1);

    TLibConnection b(name);
    b.setConnected(true);
    EXPECT_EQ(b.Database().connectionName(), physical);
    EXPECT_EQ(defs.idleCount(name), 0);
    // Two at once get two physical connections.
    TLibConnection c(name);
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
    clock.advance(1);
    defs.expire();
    EXPECT_EQ(defs.idleCount(name), 0);
    EXPECT_EQ(defs.openCount(name), 0);
}

TEST_F(ConnectionPoolTest, FullPoolRefusesWithAClearMessage)
{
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
        TLibConnectionDefs::instance().remove(name); // closes this thread's idle one
    });
    worker->start();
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
    def.DatabaseName = dir.filePath("missing-folder/x.db");
    TLibConnectionDefs::instance().add(def);
    TLibConnection a(def.Name);
    EXPECT_THROW(a.setConnected(true), Exception);
    EXPECT_EQ(TLibConnectionDefs::instance().openCount(def.Name), 0);
    TLibConnectionDefs::instance().remove(def.Name);

    def.Name = name + "refused";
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
