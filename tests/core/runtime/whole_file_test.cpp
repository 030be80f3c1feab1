#include "core/runtime/whole_file.h"

#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Read(const QString& AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& AFile, const QByteArray& AContent, mode_t AMode)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << AFile.toStdString();
    ASSERT_EQ(file.write(AContent), AContent.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(AFile).constData(), AMode), 0);
}

mode_t ModeOf(const QString& AFile)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(AFile).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every name in the folder, hidden ones too: a temporary file left behind shows here.
QStringList Entries(const QString& AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Root writes wherever it likes: a refusal by permissions is only seen by another user,
// whom this process becomes for the scope.
class TUnprivileged
{
public:
    TUnprivileged()
        : FWasRoot(::geteuid() == 0)
    {
        if (FWasRoot) {
            EXPECT_EQ(::seteuid(65534), 0);
        }
    }
    ~TUnprivileged()
    {
        if (FWasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }

private:
    bool FWasRoot;
};

class WholeFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Reachable by the unprivileged user of the read-only case.
        ASSERT_EQ(::chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0);
    }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(WholeFile, NewAndExistingFilesGetTheirModes)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct
    {
        const char* name;
        mode_t existing; // 0: no file yet
        std::optional<QFileDevice::Permissions> asked;
        mode_t expected;
    } cases[] = {
        { "new", 0, std::nullopt, 0666 & ~CurrentUmask() },
        { "new-private", 0, ownerOnly, 0600 },
        { "existing", 0640, std::nullopt, 0640 },
        { "existing-made-private", 0644, ownerOnly, 0600 },
    };
    for (const auto& c : cases) {
        const QString file = Path(c.name);
        if (c.existing)
            Write(file, "old content", c.existing);
        QString error;
        ASSERT_TRUE(WriteFileWhole(file, "new content\n", error, c.asked)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(Read(file), "new content\n") << c.name;
        EXPECT_EQ(ModeOf(file), c.expected) << c.name;
    }
    EXPECT_EQ(Entries(FDir.path()).size(), std::size(cases));
}

TEST_F(WholeFile, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    const QByteArray old = "old content, whole\n";
    const QByteArray large(9000, 'x');
    const struct
    {
        const char* name;
        std::function<bool(const QString&, QString&)> write;
        int errorNumber;
    } cases[] = {
        { "limit hit mid-write",
            [&](const QString& AFile, QString& AError) {
                const TFileSizeLimit limit(4096);
                return WriteFileWhole(AFile, large, AError);
            },
            EFBIG },
        { "read-only folder",
            [&](const QString& AFile, QString& AError) {
                EXPECT_EQ(::chmod(QFile::encodeName(QFileInfo(AFile).absolutePath()).constData(), 0555), 0);
                const TUnprivileged user;
                return WriteFileWhole(AFile, large, AError);
            },
            EACCES },
    };
    for (const auto& c : cases) {
        const QString folder = Path(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/data.json";
        // Writable by anyone: only the folder may refuse.
        Write(file, old, 0666);
        QString error;
        EXPECT_FALSE(c.write(file, error)) << c.name;
        EXPECT_EQ(error, qt_error_string(c.errorNumber)) << c.name;
        EXPECT_EQ(Read(file), old) << c.name;
        EXPECT_EQ(ModeOf(file), 0666u) << c.name;
        EXPECT_EQ(Entries(folder), QStringList { "data.json" }) << c.name;
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

TEST_F(WholeFile, ALinkKeepsLeadingToTheReplacedFile)
{
    Write(Path("target"), "old", 0640);
    ASSERT_TRUE(QFile::link(Path("target"), Path("link")));
    QString error;
    ASSERT_TRUE(WriteFileWhole(Path("link"), "new", error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Path("link")).isSymLink());
    EXPECT_EQ(Read(Path("target")), "new");
    EXPECT_EQ(ModeOf(Path("target")), 0640u);
}

// QSettings' own write, cut by the limit, would still report success and leave a cut file.
TEST_F(WholeFile, AnIniChangeKeepsTheOtherKeysOrNothingAtAll)
{
    const QString file = Path("settings.ini");
    Write(file, "[A]\nx=1\n\n[B]\ny=2\n", 0600);
    QString error;
    ASSERT_TRUE(UpdateIniFileWhole(
        file, [](QSettings& ini) { ini.setValue("B/y", "3"); }, error))
        << error.toStdString();
    {
        QSettings ini(file, QSettings::IniFormat);
        EXPECT_EQ(ini.value("A/x").toString(), "1");
        EXPECT_EQ(ini.value("B/y").toString(), "3");
    }
    EXPECT_EQ(ModeOf(file), 0600u);

    const QByteArray before = Read(file);
    {
        const TFileSizeLimit limit(4096);
        EXPECT_FALSE(UpdateIniFileWhole(
            file, [](QSettings& ini) { ini.setValue("C/z", QString(9000, 'z')); }, error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Read(file), before);
    EXPECT_EQ(Entries(FDir.path()), QStringList { "settings.ini" });
}
