/*
 * Tests how TLibSystem compares builds, reports the running executable's build and version, and
 * decides whether to start a self-update. UpdateTest builds a temporary repository and a
 * shell-script updater that writes a mark file when it runs. PutCopy places a fake executable
 * there whose version block carries a chosen build, and AtualizarSistema is then called with the
 * updater and repository or with an ini file. UpdaterRan polls for the mark, and FClock's sleeps()
 * is compared with the pauses each outcome should request.
 */
#include "core/runtime/exception.h"
#include "core/library/system/system.h"
#include "support/fixed_clock.h"
#include "support/gui_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Inside this void helper, ASSERT_TRUE on a failed open returns from the helper only, not from the
// calling test. ExeOwner is added only when asked, so the shell script can be started as a
// program.
void WriteFile(const QString& AFile, const QByteArray& AContent, bool AExecutable = false)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AContent);
    file.close();
    if (AExecutable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A build one step away from this program's own in its fourth field.
QString Neighbour(int AStep)
{
    // Pads the build to four fields with "0" before stepping the fourth. For example, "2025.2.2"
    // with step +1 becomes "2025.2.2.1", and with step -1 it becomes "2025.2.2.-1".
    QStringList fields = TLibSystem::Build().split(QLatin1Char('.'));
    while (fields.size() < 4)
        fields << QStringLiteral("0");
    fields[3] = QString::number(fields[3].toInt() + AStep);
    return fields.join(QLatin1Char('.'));
}

// A repository holding a copy of this executable with a given build, and an updater
// that leaves a mark when it runs.
class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Repository()));
        // The mark path is single-quoted for the shell, and the script writes "atualizou" into it.
        // A test sees that the updater ran only through this file.
        WriteFile(Updater(), QStringLiteral("#!/bin/sh\necho atualizou > '%1'\n").arg(Mark()).toUtf8(), true);
    }
    QString Repository() const { return FDir.filePath(QStringLiteral("repositorio")); }
    QString Updater() const { return FDir.filePath(QStringLiteral("atualizador.sh")); }
    QString Mark() const { return FDir.filePath(QStringLiteral("marca")); }
    void PutCopy(const QString& ABuild)
    {
        // The markers are put together at run time: as literals they would be found in
        // this test program before its own block.
        const QByteArray begin = QByteArray("\x01TVERSION") + QByteArray("BLOCK\x01");
        const QByteArray end = QByteArray("\x01TVERSION") + QByteArray("END\x01");
        // The copy takes the running executable's file name, with filler bytes around the version
        // block. Only the block's FileVersion line changes between calls.
        WriteFile(Repository() + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
            "ELF...." + begin + "FileVersion=" + ABuild.toLatin1() + "\nFileFlags=0\nFileOS=4\nFileType=1\n" + end
                + "....");
    }
    bool UpdaterRan()
    {
        // The updater runs as a separate process, so the mark appears later; WaitFor polls for up
        // to 5000 before giving up.
        return WaitFor([this] { return QFile::exists(Mark()); }, 5000);
    }

    // QTemporaryDir removes the repository, the updater and the mark when the fixture is
    // destroyed, so each test starts empty.
    QTemporaryDir FDir;
    FixedClock FClock;
};

} // namespace

// Each field is compared as a number, left to right, and the first difference decides; equal
// builds are not newer.
TEST(TLibSystemTest, BuildComparisonFieldByFieldAsNumbers)
{
    const struct
    {
        const char* local;
        const char* repository;
        bool newer;
    } cases[] = {
        { "2025.2.2.0", "2025.2.10.0", true }, { "2025.2.2.9", "2025.2.2.10", true },
        { "2025.2.2.10", "2025.2.2.9", false }, // a text comparison would install the older build
        { "2025.2.2.0", "2025.1.9.9", false }, { "2025.2.2.0", "2026.0.0.0", true },
        { "2025.2.2.10", "2025.2.2.10", false }, { "2025.2.2.1", "2025.2.2.01", false },
        { "2025.2.2", "2025.2.2.1", true }, // a missing field counts as 0
        { "2025.2.2.1", "2025.2.2", false }, { "", "2025.2.2.0", true },
        { "2025.2.2.0.9", "2025.2.2.0.1", false }, // only four fields count
    };
    // On a failure the message shows the pair, since all cases share one loop.
    for (const auto& c : cases)
        EXPECT_EQ(TLibSystem::BuildMaisNovo(QString::fromLatin1(c.local), QString::fromLatin1(c.repository)), c.newer)
            << c.local << " -> " << c.repository;
    // A non-numeric field in either build throws EConvertError instead of giving false.
    EXPECT_THROW(TLibSystem::BuildMaisNovo(QStringLiteral("2025.2.2.0"), QStringLiteral("2025.2.x.0")), EConvertError);
    EXPECT_THROW(TLibSystem::BuildMaisNovo(QStringLiteral("2025.b.2.0"), QStringLiteral("2025.2.2.0")), EConvertError);
}

TEST(TLibSystemTest, BuildAndVersionOfTheRunningExecutable)
{
    // TARVO_PROJECT_VERSION is the build's own version definition; Version gives its first field,
    // and a missing file gives an empty string.
    EXPECT_EQ(TLibSystem::Build(), QStringLiteral(TARVO_PROJECT_VERSION));
    EXPECT_EQ(TLibSystem::Version(QCoreApplication::applicationFilePath()), TLibSystem::Build().section('.', 0, 0));
    EXPECT_TRUE(TLibSystem::InformacoesDaVersao().contains(
        QStringLiteral("Versão do Arquivo.......:") + QStringLiteral(TARVO_PROJECT_VERSION)));
    EXPECT_EQ(TLibSystem::Version(QStringLiteral("/nao/existe")), QString());
}

TEST_F(UpdateTest, ANewerCopyStartsTheUpdater)
{
    // A copy one step newer in the fourth field must start the updater, and exactly one pause of
    // 1000 must be requested.
    PutCopy(Neighbour(+1));
    EXPECT_TRUE(TLibSystem::AtualizarSistema(Updater(), Repository()));
    EXPECT_TRUE(UpdaterRan());
    EXPECT_EQ(FClock.sleeps(), std::vector<qint64> { 1000 });
}

// Cases, in order: an older copy, an equal copy, no copy, a missing updater, an updater path that
// is a folder, a blank repository, and the program's own folder as repository.
TEST_F(UpdateTest, NothingStartsWhenTheUpdateCannotOrNeedNotRun)
{
    const QString own = QCoreApplication::applicationDirPath();
    const struct
    {
        QString copyBuild; // empty: no copy in the repository
        QString updater;
        QString repository;
    } cases[] = {
        { Neighbour(-1), Updater(), Repository() },
        { Neighbour(0), Updater(), Repository() },
        { QString(), Updater(), Repository() },
        { Neighbour(+1), FDir.filePath(QStringLiteral("nao-existe")), Repository() },
        { Neighbour(+1), Repository() + QLatin1Char('/'), Repository() },
        { Neighbour(+1), Updater(), QStringLiteral("  ") },
        // The program runs from the repository itself.
        { Neighbour(+1), Updater(), own },
    };
    for (const auto& c : cases) {
        // The repository is emptied and recreated for each case, so a copy left by an earlier case
        // cannot decide a later one.
        QDir(Repository()).removeRecursively();
        QDir().mkpath(Repository());
        if (!c.copyBuild.isEmpty())
            PutCopy(c.copyBuild);
        EXPECT_FALSE(TLibSystem::AtualizarSistema(c.updater, c.repository))
            << qPrintable(c.copyBuild + " " + c.updater);
    }
    // After all cases, no updater ran and no pause was requested.
    EXPECT_FALSE(QFile::exists(Mark()));
    EXPECT_TRUE(FClock.sleeps().empty());

    // An unreadable build in the copy throws rather than quietly skipping the update.
    PutCopy(QStringLiteral("2025.2.x.0"));
    EXPECT_THROW(TLibSystem::AtualizarSistema(Updater(), Repository()), EConvertError);
}

TEST_F(UpdateTest, SettingsFromTheIniFile)
{
    PutCopy(Neighbour(+1));
    const QString ini = FDir.filePath(QStringLiteral("atualizacao.ini"));
    // The ini names only the updater, without ExecutavelServidor.
    const QByteArray missing = "[ATUALIZACAO]\r\nAtualizador=" + Updater().toUtf8() + "\r\n";
    WriteFile(ini, missing);
    // A required setting is missing and no dialog can ask for it here.
    EXPECT_FALSE(TLibSystem::AtualizarSistema(ini));
    EXPECT_FALSE(QFile::exists(Mark()));

    // Section and key names in another letter case, and spaces around "=", are still read;
    // ExecutavelServidor points at a file inside the repository.
    WriteFile(ini,
        "[atualizacao]\r\natualizador = " + Updater().toUtf8()
            + "\r\nExecutavelServidor=" + (Repository() + QStringLiteral("/Tarvo")).toUtf8() + "\r\n");
    EXPECT_TRUE(TLibSystem::AtualizarSistema(ini));
    EXPECT_TRUE(UpdaterRan());
}
