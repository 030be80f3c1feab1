#include "core/library/settings/system_settings.h"

#include "core/runtime/exception.h"
#include "support/file_size_limit.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SystemSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TSystemSettings::SetFolder(dir.path());
        TSystemSettings::Reload();
    }
    void TearDown() override
    {
        TSystemSettings::SetFolder(QString());
        TSystemSettings::Reload();
    }
    QTemporaryDir dir;
};

TEST_F(SystemSettingsTest, MissingFileGivesTheBuiltInValues)
{
    EXPECT_EQ(TSystemSettings::ConfigKey(), "MORVALTINE");
    EXPECT_EQ(TSystemSettings::TokenKey(), "QUARTZLEDGERWINDOWPLAN");
    EXPECT_EQ(TSystemSettings::ApiKey(), "k3m9q2v7t1r8w4n6p0s5x2z8c4b7d1fh");
    EXPECT_EQ(TSystemSettings::FirebirdPassword(), "plumbrick");
    EXPECT_EQ(TSystemSettings::BaseUrl(), "");
    EXPECT_EQ(TSystemSettings::RedisPort(), 6379);
    EXPECT_EQ(TSystemSettings::MaxResponseBytes(), 32 * 1024 * 1024);
}

TEST_F(SystemSettingsTest, FileValuesWinAndMissingKeysFallBack)
{
    {
        QSettings ini(dir.filePath("Tarvo.ini"), QSettings::IniFormat);
        ini.setValue("Oskelt/BaseUrl", "https://api.example.test/");
        ini.setValue("Redis/Port", "not a port");
        ini.setValue("Crypt/ConfigKey", "OTHERKEY");
        ini.setValue("REST/MaxResponseMB", "5");
    }
    TSystemSettings::Reload();
    EXPECT_EQ(TSystemSettings::BaseUrl(), "https://api.example.test/");
    EXPECT_EQ(TSystemSettings::ConfigKey(), "OTHERKEY");
    EXPECT_EQ(TSystemSettings::TokenKey(), "QUARTZLEDGERWINDOWPLAN");
    EXPECT_EQ(TSystemSettings::RedisPort(), 6379);
    EXPECT_EQ(TSystemSettings::MaxResponseBytes(), 5 * 1024 * 1024);
    for (const char* odd : { "0", "-1", "lots", "" }) {
        TSystemSettings::Override("REST", "MaxResponseMB", odd);
        EXPECT_EQ(TSystemSettings::MaxResponseBytes(), 32 * 1024 * 1024) << odd;
    }
}

TEST_F(SystemSettingsTest, DefaultsFileIsPrivateAndComplete)
{
    TSystemSettings::Override("Redis", "Host", "10.1.1.1");
    TSystemSettings::WriteDefaultsIfMissing();
    const QString path = dir.filePath("Tarvo.ini");
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // no group/other bits (Qt's 0x0070/0x0007)
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Redis/Host").toString(), "10.1.1.1");
    EXPECT_EQ(ini.value("Database/FirebirdPassword").toString(), "plumbrick");
    EXPECT_TRUE(ini.contains("Oskelt/BaseUrl"));
    EXPECT_EQ(ini.value("REST/MaxResponseMB").toString(), "32");
}

TEST_F(SystemSettingsTest, WrittenValuesKeepTheOtherKeysOrLeaveTheFileAsItWas)
{
    const QString path = dir.filePath("Tarvo.ini");
    {
        const TFileSizeLimit limit(100);
        EXPECT_THROW(TSystemSettings::WriteDefaultsIfMissing(), Exception);
    }
    // Not even an empty file, which the next start would take for a written one.
    EXPECT_FALSE(QFile::exists(path));

    TSystemSettings::WriteDefaultsIfMissing();
    TSystemSettings::WriteValues({ { "Redis/Host", "10.2.2.2" }, { "Oskelt/BaseUrl", "https://api.example.test/" } });
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0);
    EXPECT_EQ(TSystemSettings::RedisHost(), "10.2.2.2");
    EXPECT_EQ(TSystemSettings::BaseUrl(), "https://api.example.test/");
    EXPECT_EQ(TSystemSettings::ConfigKey(), "MORVALTINE");
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Crypt/TokenKey").toString(), "QUARTZLEDGERWINDOWPLAN");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    try {
        const TFileSizeLimit limit(before.size());
        TSystemSettings::WriteValues({ { "Oskelt/BaseUrl", QString(2000, QLatin1Char('u')) } });
        ADD_FAILURE() << "a write past the limit must raise";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Não foi possível gravar as configurações em \"%1\": ").arg(path)))
            << e.message().toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(TSystemSettings::BaseUrl(), "https://api.example.test/");
}

TEST_F(SystemSettingsTest, ErpTimeLimitsAreMinutesWithSoundDefaults)
{
    EXPECT_EQ(TSystemSettings::ReadTimeoutMinutes(), 10);
    EXPECT_EQ(TSystemSettings::WriteTimeoutMinutes(), 10);
    EXPECT_EQ(TSystemSettings::StatementTimeoutMinutes(), 10);
    EXPECT_EQ(TSystemSettings::FirebirdTimeoutMinutes(), 10);
    const struct
    {
        const char* text;
        double minutes;
    } cases[] = { { "2", 2 }, { "0.5", 0.5 }, { "0,25", 0.25 }, { " 3 ", 3 }, { "0", 0 }, { "-1", 10 }, { "dez", 10 },
        { "", 10 }, { "nan", 10 }, { "100000", 10 } };
    const struct
    {
        const char* key;
        double (*read)();
    } limits[] = { { "ReadTimeoutMinutes", TSystemSettings::ReadTimeoutMinutes },
        { "WriteTimeoutMinutes", TSystemSettings::WriteTimeoutMinutes },
        { "StatementTimeoutMinutes", TSystemSettings::StatementTimeoutMinutes },
        { "FirebirdTimeoutMinutes", TSystemSettings::FirebirdTimeoutMinutes } };
    for (const auto& c : cases) {
        for (const auto& limit : limits) {
            TSystemSettings::Override("Database", limit.key, c.text);
            EXPECT_EQ(limit.read(), c.minutes) << limit.key << " = " << c.text;
        }
    }
    TSystemSettings::Reload();
    TSystemSettings::WriteDefaultsIfMissing();
    QSettings ini(dir.filePath("Tarvo.ini"), QSettings::IniFormat);
    for (const char* key :
        { "ReadTimeoutMinutes", "WriteTimeoutMinutes", "StatementTimeoutMinutes", "FirebirdTimeoutMinutes" })
        EXPECT_EQ(ini.value(QStringLiteral("Database/") + key).toString(), "10") << key;
    EXPECT_EQ(ini.value("REST/TimeoutSeconds").toString(), "120");
}

TEST_F(SystemSettingsTest, RestTimeoutIsSecondsAndNeverOff)
{
    EXPECT_EQ(TSystemSettings::RestTimeoutMs(), 120000);
    const struct
    {
        const char* text;
        int ms;
    } cases[] = { { "3", 3000 }, { "1.5", 1500 }, { "0,25", 250 }, { "0", 120000 }, { "-2", 120000 },
        { "nunca", 120000 }, { "nan", 120000 }, { "1e9", 120000 } };
    for (const auto& c : cases) {
        TSystemSettings::Override("REST", "TimeoutSeconds", c.text);
        EXPECT_EQ(TSystemSettings::RestTimeoutMs(), c.ms) << c.text;
    }
}

TEST_F(SystemSettingsTest, RateLimitTimeoutIsMinutesAndNeverOff)
{
    EXPECT_EQ(TSystemSettings::RateLimitTimeoutMs(), 15 * 60000);
    const struct
    {
        const char* text;
        qint64 ms;
    } cases[] = { { "2", 120000 }, { "0.5", 30000 }, { "0,01", 600 }, { "0", 900000 }, { "-3", 900000 },
        { "sempre", 900000 }, { "nan", 900000 }, { "1e9", 900000 } };
    for (const auto& c : cases) {
        TSystemSettings::Override("REST", "RateLimitTimeoutMinutes", c.text);
        EXPECT_EQ(TSystemSettings::RateLimitTimeoutMs(), c.ms) << c.text;
    }
    TSystemSettings::Reload();
    TSystemSettings::WriteDefaultsIfMissing();
    QSettings ini(TSystemSettings::FilePath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("REST/RateLimitTimeoutMinutes").toString(), "15");
}
