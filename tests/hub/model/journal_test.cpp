// The hub file shared by Tarvo and Kelmo runs with a write-ahead log: the other program
// reads what this one committed, and writes while this one is reading.
#include "core/library/database/connection.h"
#include "core/library/database/dataset.h"
#include "core/runtime/custom_connection.h"
#include "hub/model/utils.h"
#include "hub_file.h"

#include <QFileInfo>
#include <QProcess>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int pragma(TLibConnection* AConnection, const char* AName)
{
    QSqlQuery q(AConnection->Database());
    EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(AName))) && q.next()) << AName;
    return q.value(0).toInt();
}

// Runs the other program on the hub file; its output line, or the error it gave.
QString otherProgram(const QString& AHubFile, const QStringList& AArgs)
{
    const QString probe = QStringLiteral(TARVO_BINARY_DIR "/tests/hub_file_probe");
    EXPECT_TRUE(QFileInfo::exists(probe)) << "build the hub_file_probe tool first";
    QProcess process;
    process.start(probe, QStringList { AHubFile } + AArgs);
    // After a minute with no answer the probe is killed and reaped, so no stray process is left
    // behind.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("<no answer>");
    }
    const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // A crash or a non-zero exit yields "<failed> " plus stderr, so the mismatch shows the probe's
    // own reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("<failed> ") + error;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(HubFileJournal, TheHubFileKeepsAWriteAheadLogAndEveryConnectionSyncsNormally)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TLibDatabaseConnection* store = TModelUtils::DatabaseConnectionConfig();
    // Two held at once are two physical connections.
    TLibConnection* first = store->Connected();
    TLibConnection* second = store->Connected();
    // In SQLite, synchronous 1 is NORMAL.
    EXPECT_EQ(pragma(first, "synchronous"), 1);
    EXPECT_EQ(pragma(second, "synchronous"), 1);
    store->Disconnected(second);
    store->Disconnected(first);

    // The mode is the file's: a connection that sets nothing finds it.
    SecondProcess other(hub.path());
    // WAL mode stays recorded in the database file, so a plain connection reports it without
    // setting anything.
    EXPECT_EQ(other.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(otherProgram(hub.path(), { "journal" }), "journal_mode=wal");
    // Its log files are the owner's only, as the file is.
    const QFileInfo log(hub.path() + "-wal");
    ASSERT_TRUE(log.exists());
    // Only the group and other read and write bits are masked; all of them must be clear.
    EXPECT_EQ(log.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST(HubFileJournal, TheOtherProgramReadsWhatThisOneWroteAndWritesWhileThisOneReads)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TLibDatabaseConnection* store = TModelUtils::DatabaseConnectionConfig();
    // Held as the orchestrator holds its hub connection for the whole run.
    TLibConnection* mine = store->Connected();
    TLibDataSetUtils::ExecuteSQL(
        mine, "insert into dict (platform, entity, id_erp, id_platform) values (1, 'produtos', 'a1', 'plat-a1')");
    // The row was written on a connection that stays open, and the other process still sees it
    // committed.
    EXPECT_EQ(otherProgram(hub.path(), { "read", "a1" }), "id_platform=plat-a1");

    // A read in progress here does not stop the other program's write, and once it is
    // over this connection sees that write.
    {
        QSqlQuery reading(mine->Database());
        // Forward-only keeps the statement stepping, so its read is still open when the other
        // program writes.
        reading.setForwardOnly(true);
        ASSERT_TRUE(reading.exec("select id_erp from dict") && reading.next());
        // In WAL mode a writer is not blocked by an open reader.
        EXPECT_EQ(otherProgram(hub.path(), { "write", "b2", "plat-b2" }), "written");
        // Only 'a1' existed when the read began, and b2 stays out of this read.
        EXPECT_FALSE(reading.next()) << "a read sees the file as it was when it began";
    }
    // After the query's scope ends, a new select sees the other program's row.
    const std::optional<TJSON> row = TLibDataSetUtils::SelectToJSONObject(
        mine, "select id_platform from dict where id_erp = ?", { QStringLiteral("b2") });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(LibJson::scalarText(row->begin().value()), "plat-b2");
    store->Disconnected(mine);
}

TEST(HubFileJournal, ThreadsAndTheOtherProgramWriteTheHubFileAtOnce)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TLibDatabaseConnection* store = TModelUtils::DatabaseConnectionConfig();

    QProcess other;
    // The probe writes 200 rows of its own, with the prefix "o", while the threads below write
    // theirs.
    other.start(QStringLiteral(TARVO_BINARY_DIR "/tests/hub_file_probe"),
        { hub.path(), QStringLiteral("hammer"), QStringLiteral("200"), QStringLiteral("o") });
    // This waits only for the start; the probe keeps writing while the threads run.
    ASSERT_TRUE(other.waitForStarted(30000));

    std::mutex mutex;
    QStringList errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Eight threads each insert 50 rows through the shared store and read each row back;
            // errors are collected under the mutex, and the test goes on after one.
            for (int i = 0; i < 50; ++i) {
                const QString id = QStringLiteral("t%1-%2").arg(t).arg(i);
                try {
                    store->ExecuteSQL(
                        "insert into dict (platform, entity, id_erp, id_platform) values (1, 'produtos', ?, ?)",
                        { id, QStringLiteral("p-") + id });
                    if (!store->SelectToJSONObject("select hash from dict where id_erp = ?", { id }))
                        throw Exception(QStringLiteral("sem a linha ") + id);
                } catch (const Exception& e) {
                    std::lock_guard lock(mutex);
                    errors << e.message();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(other.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), "written 200")
        << other.readAllStandardError().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.size() << " failed, the first: " << errors.value(0).toStdString();
    SecondProcess check(hub.path());
    // 8 × 50 rows from the threads plus the probe's 200 make 600.
    EXPECT_EQ(check.scalar("select count(*) from dict").toInt(), 8 * 50 + 200);
}

TEST(HubFileJournal, AnErpSQLiteFileKeepsItsOwnJournal)
{
    HubFile hub;
    TModelUtils::CreateStructure(nullptr);
    TModelUtils::JSONConfig();
    SecondProcess other(hub.path());
    // With no WHERE clause every config row is updated; type_database 2 points the ERP connection
    // at a separate SQLite file.
    other.exec("update config set type_database = 2, database = ?", { hub.filePath("erp.db") });

    TLibDatabaseConnection* erp = TModelUtils::DatabaseConnection();
    erp->ExecuteSQL("create table produtos (id integer)");
    TLibConnection* connection = erp->Connected();
    const std::optional<TJSON> mode = TLibDataSetUtils::SelectToJSONObject(connection, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.has_value());
    // The ERP file keeps SQLite's default rollback journal; the hub's WAL setting does not carry
    // over to it.
    EXPECT_EQ(LibJson::scalarText(mode->begin().value()), "delete");
    // Here synchronous is 2, FULL, not the hub's NORMAL.
    EXPECT_EQ(pragma(connection, "synchronous"), 2);
    erp->Disconnected(connection);
}
