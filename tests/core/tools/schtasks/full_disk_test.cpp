// The built command on a disk that cannot take its grown store.
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TRun
{
    int code = -1;
    QString output;
};

QByteArray Read(const QString& AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SchtasksFullDisk, ACreateWhoseStoreCannotBeSavedSaysSoAndKeepsTheStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("store/tasks.json");
    auto run = [&](const QStringList& AArguments, rlim_t ALimit = RLIM_INFINITY) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARVO_SCHTASKS_STORE", dir.filePath("store"));
        environment.insert("TARVO_SCHTASKS_SYSTEMD_DIR", dir.filePath("units"));
        environment.remove("TARVO_SCHTASKS_CRONTAB");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (ALimit != RLIM_INFINITY)
            LimitFileSize(process, ALimit);
        process.start(QStringLiteral(TARVO_BINARY_DIR "/schtasks"), AArguments);
        TRun result;
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
            result.code = process.exitCode();
        result.output = QString::fromUtf8(process.readAll());
        return result;
    };
    auto create = [&](const QString& AName, rlim_t ALimit = RLIM_INFINITY) {
        return run({ "/Create", "/TN", AName, "/TR", "/bin/true", "/SC", "DAILY" }, ALimit);
    };
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(create(QStringLiteral("T%1").arg(i)).code, 0) << i;
    const QByteArray before = Read(store);
    // Room for the new task's units, not for the grown store.
    for (const QFileInfo& unit : QDir(dir.filePath("units")).entryInfoList(QDir::Files))
        ASSERT_LT(unit.size(), before.size()) << unit.fileName().toStdString();

    const TRun refused = create(QStringLiteral("T6"), rlim_t(before.size()));
    EXPECT_EQ(refused.code, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.startsWith("ERRO: ")) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains("tasks.json")) << refused.output.toStdString();
    EXPECT_EQ(Read(store), before);
    EXPECT_EQ(QDir(dir.filePath("store")).entryList(QDir::Files | QDir::Hidden).filter(".tasks.json."), QStringList());

    // The store still reads: the commands after it work on the five tasks.
    const TRun query = run({ "/Query", "/FO", "CSV", "/NH" });
    EXPECT_EQ(query.code, 0) << query.output.toStdString();
    EXPECT_EQ(query.output.count("\"\\T"), 5) << query.output.toStdString();
}
