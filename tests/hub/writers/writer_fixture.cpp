/*
 * Shared helpers for the writer tests: choosing an ERP engine by parameter name and reading the
 * run log back as lines.
 */
#include "writer_fixture.h"

#include "support/servers.h"

// The server-backed engines need their shared test server started before use.
ErpEngine testEngine(const QString& AName)
{
    if (AName == QLatin1String("mariadb"))
        TestServers::mariadb();
    else if (AName == QLatin1String("postgres"))
        TestServers::postgres();
    return *erpEngineFromName(AName);
}

::testing::internal::ParamGenerator<QString> allEngines()
{
    return ::testing::Values(
        QStringLiteral("sqlite"), QStringLiteral("firebird"), QStringLiteral("mariadb"), QStringLiteral("postgres"));
}

std::string engineTestName(const ::testing::TestParamInfo<QString>& AInfo)
{
    return AInfo.param.toStdString();
}

QStringList syncLogLines()
{
    QFile file(TSync::SyncLogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // Each log line is CRLF-terminated; everything before its first space is dropped.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.section(QLatin1Char(' '), 1);
    return lines;
}
