// The README demo's setup over an existing Tarvo.ini, on a disk that cannot take the grown file.
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TarvoDemoSetup, AnExistingTarvoIniStaysWholeWhenTheNewOneCannotBeWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("Tarvo.ini");
    const QByteArray before = "[Crypt]\nConfigKey=CHAVE-DA-CONFIGURACAO\nTokenKey=CHAVE-DO-TOKEN\n\n"
                              "[Oskelt]\nApiKey=chave-da-api\nBaseUrl=https://plataforma.exemplo/\n\n"
                              "[Redis]\nHost=10.0.0.7\nPort=6380\nPassword=senha-do-redis\n";
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(before), before.size());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A base URL long enough to carry the file past the limit.
    const QString url = QStringLiteral("http://127.0.0.1:9000/") + QString(1200, QLatin1Char('a'));
    QProcess process;
    LimitFileSize(process, 1024);
    process.start(QStringLiteral(TARVO_BINARY_DIR "/tests/tarvo_demo"),
        { "setup", dir.path(), dir.filePath("erp.db"), url, "127.0.0.1", "6390", "", "token", "empresa", "erp" });
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << error.toStdString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Não foi possível gravar as configurações em \"%1\": ").arg(ini)))
        << error.toStdString();
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Nothing else was set up, and nothing was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "Tarvo.ini" });
}
