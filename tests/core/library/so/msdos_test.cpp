#include "core/library/so/msdos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TLibSOMSDOSTest : public ::testing::Test
{
protected:
    QTemporaryDir FDir;
    QString Work() const { return FDir.path(); }
};

TEST_F(TLibSOMSDOSTest, BlankCommandOrFolderRunsNothingAndRecordsNothing)
{
    ASSERT_EQ(TLibSOMSDOS::RunCommandLine(QStringLiteral("echo marca"), Work()), QStringLiteral("marca\n"));
    const struct
    {
        QString command;
        QString work;
    } cases[] = {
        { QStringLiteral("   "), Work() },
        { QStringLiteral("\t\r\n"), Work() },
        { QString(), Work() },
        { QStringLiteral("echo x"), QStringLiteral("  ") },
        { QStringLiteral("echo x"), QString() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLibSOMSDOS::RunCommandLine(c.command, c.work), QString());
        EXPECT_EQ(TLibSOMSDOS::LastCommand(), QStringLiteral("echo marca"));
        EXPECT_EQ(TLibSOMSDOS::LastWork(), Work());
    }
}

TEST_F(TLibSOMSDOSTest, ListingOfAFolderWithItsLineBreaksAndTheRecord)
{
    for (const char* name : { "a.txt", "b.txt" }) {
        QFile file(FDir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(TLibSOMSDOS::RunCommandLine(QStringLiteral("ls -1"), Work()), QStringLiteral("a.txt\nb.txt\n"));
    EXPECT_EQ(TLibSOMSDOS::LastCommand(), QStringLiteral("ls -1"));
    EXPECT_EQ(TLibSOMSDOS::LastWork(), Work());
}

TEST_F(TLibSOMSDOSTest, LongOutputArrivesWholeWithStandardErrorInterleaved)
{
    QString expected;
    for (int i = 1; i <= 3000; ++i)
        expected += QString::number(i) + QLatin1Char('\n');
    EXPECT_EQ(TLibSOMSDOS::RunCommandLine(QStringLiteral("seq 1 3000"), Work()), expected);

    EXPECT_EQ(TLibSOMSDOS::RunCommandLine(QStringLiteral("sh -c \"echo um; echo dois 1>&2; echo três\""), Work()),
        QStringLiteral("um\ndois\ntrês\n"));
}

TEST_F(TLibSOMSDOSTest, NoShellBetweenTheCommandAndTheProgram)
{
    // Quotes group words; pipes, separators and substitutions are plain arguments.
    EXPECT_EQ(
        TLibSOMSDOS::RunCommandLine(QStringLiteral("printf \"%s|\" \"a b\" \"$(touch x)\" ; `touch y` >z"), Work()),
        QStringLiteral("a b|$(touch x)|;|`touch|y`|>z|"));
    EXPECT_TRUE(QDir(Work()).entryList(QDir::Files).isEmpty());

    // The argument-list form needs no quoting at all, and its record shows the words.
    EXPECT_EQ(TLibSOMSDOS::RunCommandLine(
                  QStringLiteral("printf"), { QStringLiteral("%s"), QStringLiteral("a \"b\"; c") }, Work()),
        QStringLiteral("a \"b\"; c"));
    EXPECT_EQ(QProcess::splitCommand(TLibSOMSDOS::LastCommand()),
        (QStringList { QStringLiteral("printf"), QStringLiteral("%s"), QStringLiteral("a \"b\"; c") }));
}

TEST_F(TLibSOMSDOSTest, ProgramThatCannotStartGivesEmptyTextButIsRecorded)
{
    const struct
    {
        QString command;
        QString work;
    } cases[] = {
        { QStringLiteral("programa-que-nao-existe-xyz --ajuda"), Work() },
        { QStringLiteral("./local"), Work() }, // relative paths are not looked up in the folder
        { QStringLiteral("echo x"), Work() + QStringLiteral("/nao-existe") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLibSOMSDOS::RunCommandLine(c.command, c.work), QString());
        EXPECT_EQ(TLibSOMSDOS::LastCommand(), c.command);
        EXPECT_EQ(TLibSOMSDOS::LastWork(), c.work);
    }
    EXPECT_EQ(TLibSOMSDOS::ResolveProgram(QStringLiteral("sh")), QStandardPaths::findExecutable(QStringLiteral("sh")));
    EXPECT_EQ(TLibSOMSDOS::ResolveProgram(QStringLiteral("/bin/sh")), QStringLiteral("/bin/sh"));
    EXPECT_EQ(TLibSOMSDOS::ResolveProgram(QStringLiteral("bin/sh")), QString());
}
