/*
 * Tests the Windows system library as it behaves on a Linux host. The areas covered are
 * single-instance guards checked across processes with a probe program, a registry kept in files
 * under the XDG config folder, stored environment variables, start-with-system entries, versions
 * read from os-release, a narrow information query, system folders, process lookup and killing by
 * name, detached commands, and closing the main window. Helpers start the probe and read its first
 * line. The registry fixture points XDG_CONFIG_HOME at a temporary folder for each test. Tests
 * that install global hooks remove them before they end.
 */
#include "core/library/so/windows.h"
#include "core/runtime/desktop.h"
#include "core/runtime/exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString ProbePath()
{
    // The folder comes from the TARVO_BINARY_DIR macro at build time, and the first instance test
    // asserts that the file exists.
    return QStringLiteral(TARVO_BINARY_DIR "/tests/instance_probe");
}

QString UniqueKey(const QString& prefix)
{
    // A random suffix keeps guards from earlier runs or other tests from answering for this key.
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Starts the probe and returns its first line ("first" or "second").
QString StartProbe(QProcess& process, const QString& key, bool hold)
{
    QStringList arguments { key };
    // With "hold" the probe stays alive after answering, so it keeps its guard until it ends.
    if (hold)
        arguments << QStringLiteral("hold");
    process.start(ProbePath(), arguments);
    if (!process.waitForStarted(10000))
        return QStringLiteral("not started");
    QDeadlineTimer deadline(10000);
    // Polls in steps of 100 ms until a whole line is ready or 10 s pass. readLine then returns
    // whatever arrived, possibly nothing.
    while (!process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(100);
    return QString::fromLatin1(process.readLine()).trimmed();
}

QString RunProbeOnce(const QString& key)
{
    QProcess process;
    const QString answer = StartProbe(process, key, false);
    // Waiting for the exit releases this probe's guard before the caller asks again.
    process.waitForFinished(10000);
    return answer;
}

} // namespace

// ---- single instance ------------------------------------------------------

TEST(TLibSOWindowsInstanceTest, SecondProcessSeesTheFirstUntilItDiesEvenByKill)
{
    // A key holding "/", "\", ":" and a blank must still guard, so the library cannot use the key
    // directly as a file name.
    ASSERT_TRUE(QFileInfo::exists(ProbePath())) << "build the instance_probe tool first";
    // A key with the characters a file name cannot hold must still guard.
    const QString key = UniqueKey(QStringLiteral("Tarvo/chave\\C:teste "));

    QProcess first;
    ASSERT_EQ(StartProbe(first, key, true), QStringLiteral("first"));
    EXPECT_EQ(RunProbeOnce(key), QStringLiteral("second"));
    EXPECT_EQ(RunProbeOnce(key), QStringLiteral("second"));
    // A different key is independent and gets "first".
    EXPECT_EQ(RunProbeOnce(UniqueKey(QStringLiteral("outra"))), QStringLiteral("first"));

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // SIGKILL gives the probe no chance to clean up, yet the guard must be free afterwards.
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    // The next one becomes first, and holds the guard in its turn.
    QProcess next;
    ASSERT_EQ(StartProbe(next, key, true), QStringLiteral("first"));
    EXPECT_EQ(RunProbeOnce(key), QStringLiteral("second"));
    next.closeWriteChannel(); // a normal end releases it too
    // Waiting for the exit matters: a probe still running would make the next answer "second".
    ASSERT_TRUE(next.waitForFinished(10000));
    EXPECT_EQ(RunProbeOnce(key), QStringLiteral("first"));
}

TEST(TLibSOWindowsInstanceTest, SameProcessAsksAgainAndKeysKeepApart)
{
    const QString key = UniqueKey(QStringLiteral("a/b"));
    EXPECT_TRUE(TLibSOWindows::FirstInstance(key));
    // The same process asking again still gets true.
    EXPECT_TRUE(TLibSOWindows::FirstInstance(key));
    // This process holds it: another process is second.
    EXPECT_EQ(RunProbeOnce(key), QStringLiteral("second"));

    // Keys that differ only in characters a file name cannot hold use different files.
    const QString fileA = TLibSOWindows::InstanceLockFile(QStringLiteral("a/b"));
    const QString fileB = TLibSOWindows::InstanceLockFile(QStringLiteral("a_b"));
    // "a/b" and "a_b" must not map to one file, so the file name cannot come from a plain
    // character swap alone.
    EXPECT_NE(fileA, fileB);
    EXPECT_FALSE(QFileInfo(fileA).fileName().contains(QLatin1Char('/')));
    // A 5000-character key still yields a file name under 200 characters.
    EXPECT_LT(QFileInfo(TLibSOWindows::InstanceLockFile(QString(5000, QLatin1Char('x')))).fileName().size(), 200);
}

TEST(TLibSOWindowsInstanceTest, PathKeyIsTheExecutableFolderWithoutBackslashAndColon)
{
    const QString key = TLibSOWindows::FirstInstancePathKey(QStringLiteral("Tarvo"));
    // On this host the application folder has no backslash or colon, so the key is just that
    // folder plus "/" plus the name.
    EXPECT_EQ(key, QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvo"));
    EXPECT_TRUE(TLibSOWindows::FirstInstancePath(QStringLiteral("Tarvo-") + UniqueKey(QString())));
}

// ---- registry and the user's stored variables -----------------------------

class TLibSOWindowsRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        // Redirecting the config folder keeps the registry files of every test inside FDir.
        // TearDown puts the old value back.
        qputenv("XDG_CONFIG_HOME", FDir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FOldConfig); }

    // Returns the EOSError code, or 0 when the call raises nothing. Exceptions of any other type
    // pass through to the test.
    static int ErrorCodeOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const EOSError& e) {
            return e.ErrorCode();
        }
        return 0;
    }

    QTemporaryDir FDir;
    QByteArray FOldConfig;
};

TEST_F(TLibSOWindowsRegistryTest, ValuesOfEveryTypeReadBackWithoutRegardToLetterCase)
{
    // Shows that the registry is stored under the redirected config folder.
    EXPECT_TRUE(TLibSOWindows::RegistryFolder().startsWith(FDir.path()));
    const QString key = QStringLiteral("Software\\Tarvo\\Teste");
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_CURRENT_USER, key, QStringLiteral("Nome"), rdString, QStringLiteral("João; \"x\" = [a]\nlinha"));
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_CURRENT_USER, key, QStringLiteral("Caminho"), rdExpandString, QStringLiteral("%HOME%/x"));
    TLibSOWindows::EscreverRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Numero"), rdInteger, -7);
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_CURRENT_USER, key, QStringLiteral("Dados"), rdBinary, QString::fromLatin1("\x01\xFF\x00z", 4));
    // A value name with "/" and "\" is one name, not a key path.
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_CURRENT_USER, key, QStringLiteral("a/b\\c"), rdString, QStringLiteral("barras"));

    const QString other = QStringLiteral("SOFTWARE\\TARVO\\teste");
    // Key path and value name are both looked up without regard to letter case.
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, other, QStringLiteral("NOME")).toString(),
        QStringLiteral("João; \"x\" = [a]\nlinha"));
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, other, QStringLiteral("caminho")).toString(),
        QStringLiteral("%HOME%/x"));
    const QVariant number = TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Numero"));
    // An integer is read back with type Int, not as text.
    EXPECT_EQ(number.typeId(), QMetaType::Int);
    EXPECT_EQ(number.toInt(), -7);
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Dados")).toString(),
        QString::fromLatin1("\x01\xFF\x00z", 4));
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("A/B\\C")).toString(),
        QStringLiteral("barras"));
    // Roots are apart.
    EXPECT_EQ(
        ErrorCodeOf([&] { TLibSOWindows::LerRegistroWindows(HKEY_LOCAL_MACHINE, key, QStringLiteral("Nome")); }), 2);
}

TEST_F(TLibSOWindowsRegistryTest, MissingKeysValuesAndTypesRaiseTheSystemErrors)
{
    const QString key = QStringLiteral("Software\\Tarvo");
    EXPECT_EQ(ErrorCodeOf([&] { TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("x")); }), 2);
    TLibSOWindows::EscreverRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Existe"), rdInteger, 5);
    // With the key present but the value absent, the code is 1012 instead of 2.
    EXPECT_EQ(
        ErrorCodeOf([&] { TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Falta")); }), 1012);
    // An unknown type takes the existing value's type; with no value it cannot write.
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_CURRENT_USER, key, QStringLiteral("Existe"), rdUnknown, QStringLiteral("42"));
    // Writing "42" with rdUnknown took the Int type of the existing value and converted the text.
    EXPECT_EQ(
        TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Existe")).typeId(), QMetaType::Int);
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Existe")).toInt(), 42);
    // A new value under rdUnknown has no type to take, so the write raises code 1013.
    EXPECT_EQ(ErrorCodeOf([&] {
        TLibSOWindows::EscreverRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Nova"), rdUnknown, 1);
    }),
        1013);
    // Text that cannot become an integer raises EConvertError, not EOSError.
    EXPECT_THROW(TLibSOWindows::EscreverRegistroWindows(
                     HKEY_CURRENT_USER, key, QStringLiteral("Numero"), rdInteger, QStringLiteral("abc")),
        EConvertError);
    try {
        TLibSOWindows::LerRegistroWindows(HKEY_CURRENT_USER, key, QStringLiteral("Falta"));
    } catch (const EOSError& e) {
        // The message is the system's text for a read failure, not the value name.
        EXPECT_EQ(e.message(), QStringLiteral("The configuration registry key could not be read."));
    }
}

TEST_F(TLibSOWindowsRegistryTest, StoredEnvironmentVariablesAreNotTheProcessEnvironment)
{
    // A variable never written reads as an empty string, not as an error.
    EXPECT_EQ(TLibSOWindows::LerVariavelAmbienteWindows(QStringLiteral("TARVO_TESTE_VAR")), QString());
    TLibSOWindows::EscreverVariavelAmbienteWindows(QStringLiteral("TARVO_TESTE_VAR"), QStringLiteral("valor ç"));
    EXPECT_EQ(TLibSOWindows::LerVariavelAmbienteWindows(QStringLiteral("tarvo_teste_var")), QStringLiteral("valor ç"));
    EXPECT_EQ(TLibSOWindows::LerVariavelAmbienteWindows(QStringLiteral("OUTRA")), QString());
    // Writing a stored variable does not set it in this process's environment.
    EXPECT_FALSE(qEnvironmentVariableIsSet("TARVO_TESTE_VAR"));
}

TEST_F(TLibSOWindowsRegistryTest, StartWithTheSystemEntryIsWrittenOnceAndRemoved)
{
    const QString runKey = QStringLiteral("SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN");
    TLibSOWindows::InicarProjetoComWindows(QStringLiteral("Tarvo"));
    // The entry is written under the local machine root and holds this program's full path.
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_LOCAL_MACHINE, runKey, QStringLiteral("Tarvo")).toString(),
        QCoreApplication::applicationFilePath());

    // An existing entry is never changed.
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_LOCAL_MACHINE, runKey, QStringLiteral("Tarvo"), rdString, QStringLiteral("/outro/caminho"));
    TLibSOWindows::InicarProjetoComWindows(QStringLiteral("Tarvo"));
    EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_LOCAL_MACHINE, runKey, QStringLiteral("Tarvo")).toString(),
        QStringLiteral("/outro/caminho"));

    // Removing takes this program's entry only, and removing a missing one changes nothing.
    TLibSOWindows::EscreverRegistroWindows(
        HKEY_LOCAL_MACHINE, runKey, QStringLiteral("Outro"), rdString, QStringLiteral("/outro/programa"));
    // Runs the removal twice to show that removing a missing entry raises nothing and leaves other
    // entries alone.
    for (int time = 0; time < 2; ++time) {
        TLibSOWindows::DeletarInicarProjetoComWindows(QStringLiteral("Tarvo"));
        EXPECT_THROW(TLibSOWindows::LerRegistroWindows(HKEY_LOCAL_MACHINE, runKey, QStringLiteral("Tarvo")), EOSError);
        EXPECT_EQ(TLibSOWindows::LerRegistroWindows(HKEY_LOCAL_MACHINE, runKey, QStringLiteral("Outro")).toString(),
            QStringLiteral("/outro/programa"));
    }
}

// ---- system information and folders --------------------------------------

TEST(TLibSOWindowsSystemTest, VersionFromTheCaption)
{
    const struct
    {
        const char* caption;
        const char* version;
    } cases[] = {
        { "Microsoft Windows 10 Pro", "Microsoft Windows 10" },
        { "Microsoft Windows 11 Home Single Language", "Microsoft Windows 11" },
        { "Microsoft Windows 10", "Microsoft Windows 10" },
        { "Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux" },
    };
    // Windows captions keep their first three words, while the Linux caption keeps "Debian
    // GNU/Linux".
    for (const auto& c : cases)
        EXPECT_EQ(TLibSOWindows::VersionFromCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.version));

    // The caption is the system's own name for itself, as os-release gives it.
    QString prettyName;
    // Reads the first of the two os-release files that opens, in the usual lookup order.
    for (const QString& path : { QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release") }) {
        QFile release(path);
        if (!release.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : release.readAll().split('\n'))
            if (line.startsWith("PRETTY_NAME="))
                prettyName = QString::fromUtf8(line.mid(12)).remove(QLatin1Char('"'));
        break;
    }
    ASSERT_FALSE(prettyName.isEmpty()) << "no PRETTY_NAME in os-release";
    EXPECT_EQ(TLibSOWindows::FullVersion(), prettyName);
    const QStringList words = prettyName.split(QLatin1Char(' '));
    // RetornarVersaoWindows is the first two words of the pretty name.
    EXPECT_EQ(TLibSOWindows::RetornarVersaoWindows(), words.mid(0, 2).join(QLatin1Char(' ')));
}

TEST(TLibSOWindowsSystemTest, BitsOfA64BitMachine)
{
#if !defined(__x86_64__) && !defined(__aarch64__)
    // The skip is decided when the test is built, so on other architectures the checks below never
    // run.
    GTEST_SKIP() << "built for neither x86_64 nor arm64";
#endif
    EXPECT_EQ(TLibSOWindows::Bits(), 64);
    EXPECT_TRUE(TLibSOWindows::is64Bits());
    EXPECT_FALSE(TLibSOWindows::is32Bits());
}

TEST(TLibSOWindowsSystemTest, InformationQueryKnowsOnlyTheOperatingSystem)
{
    QList<QVariantMap> records;
    TLibSOWindows::GetInfo(
        QStringLiteral("Win32_OperatingSystem"), [&records](const QVariantMap& r) { records << r; },
        QStringLiteral("Caption, CSName"));
    ASSERT_EQ(records.size(), 1);
    // Only the two requested fields come back, and in CSName, Caption order rather than the order
    // requested.
    EXPECT_EQ(records[0].keys(), (QStringList { QStringLiteral("CSName"), QStringLiteral("Caption") }));
    // Another class, a where clause, or an unknown field each raise ENotSupportedException before
    // the null callback would be used.
    EXPECT_THROW(TLibSOWindows::GetInfo(QStringLiteral("Win32_Process"), nullptr), ENotSupportedException);
    EXPECT_THROW(TLibSOWindows::GetInfo(QStringLiteral("Win32_OperatingSystem"), nullptr, QStringLiteral("*"),
                     QStringLiteral("Caption like '%x%'")),
        ENotSupportedException);
    EXPECT_THROW(TLibSOWindows::GetInfo(QStringLiteral("Win32_OperatingSystem"), nullptr, QStringLiteral("Nada")),
        ENotSupportedException);
}

TEST(TLibSOWindowsSystemTest, FoldersEndWithTheSeparatorAndExist)
{
    for (const QString& folder : { TLibSOWindows::RetornarPastaWindows(), TLibSOWindows::RetornarPastaSystem32(),
             TLibSOWindows::RetornarPastaTemporariaWindows() }) {
        EXPECT_TRUE(folder.endsWith(QLatin1Char('/'))) << qPrintable(folder);
        EXPECT_TRUE(QDir(folder).exists()) << qPrintable(folder);
    }
    // Only the trailing separator is checked here, not whether the folder exists.
    EXPECT_TRUE(TLibSOWindows::RetornarPastaArquivosDePrograma().endsWith(QLatin1Char('/')));
}

// ---- processes --------------------------------------------------------------

TEST(TLibSOWindowsProcessTest, FindNameAndEndProcessesByProgramName)
{
    QTemporaryDir dir;
    // Taking the pid modulo 100000 keeps the number to five digits, so the name stays short and is
    // unlikely to clash.
    const QString name = QStringLiteral("TarvoSono%1").arg(QCoreApplication::applicationPid() % 100000);
    const QString program = dir.filePath(name);
    // A renamed copy of sleep gives a process that can be found only by this test's name.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess sleeper;
    sleeper.start(program, { QStringLiteral("60") });
    ASSERT_TRUE(sleeper.waitForStarted(10000));
    const QString pid = QString::number(sleeper.processId());

    // One id a line, each ended by the library's line break.
    const QString pids = TLibSOWindows::GetPIDFromName(name.toLower().mid(2));
    EXPECT_TRUE(pids.endsWith(QStringLiteral("\r\n"))) << pids.toStdString();
    // Rejects any bare "\n", so every line break must be "\r\n".
    EXPECT_FALSE(pids.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    EXPECT_TRUE(pids.split(QStringLiteral("\r\n")).contains(pid));
    EXPECT_EQ(TLibSOWindows::GetPIDFromName(QStringLiteral("nome-que-nenhum-processo-tem")), QString());
    EXPECT_EQ(TLibSOWindows::GetPathFromPID(static_cast<quint32>(sleeper.processId())), program);

    EXPECT_EQ(TLibSOWindows::MatarProcesso(QStringLiteral("nome-que-nenhum-processo-tem")), 0);
    // Killing by the upper-case name still matches and returns a non-zero count.
    EXPECT_NE(TLibSOWindows::MatarProcesso(name.toUpper()), 0);
    EXPECT_TRUE(sleeper.waitForFinished(10000));
    // The process was killed, so it ends with CrashExit.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    // Once the process is gone, looking up its path raises EOSError.
    EXPECT_THROW(TLibSOWindows::GetPathFromPID(static_cast<quint32>(sleeper.processId())), EOSError);
}

TEST(TLibSOWindowsProcessTest, DetachedCommandsTakeTheirValuesAsSingleArguments)
{
    QList<QStringList> started;
    // Replaces real process starts with a recorder that reports success, so nothing runs.
    TLibSOWindows::SetProcessStarter([&started](const QString& program, const QStringList& arguments) {
        started << (QStringList { program } + arguments);
        return true;
    });
    const QString name = QStringLiteral("Regra \"x\" & del");
    TLibSOWindows::LiberarPortaInputOutputFirewallWindows(name, QStringLiteral("8080"), true, true, true);
    // Both directions enabled give four commands: the two deletes first, then the two adds with
    // action=allow.
    ASSERT_EQ(started.size(), 4);
    // The name keeps its quotes and "&" inside a single argument, so no shell splits or runs it.
    const QString nameArgument = QStringLiteral("name=Regra \"x\" & del");
    EXPECT_EQ(started[0],
        (QStringList { "netsh", "advfirewall", "firewall", "delete", "rule", nameArgument, "protocol=TCP", "dir=in",
            "localport=8080" }));
    EXPECT_EQ(started[1],
        (QStringList { "netsh", "advfirewall", "firewall", "delete", "rule", nameArgument, "protocol=TCP", "dir=out",
            "localport=8080" }));
    EXPECT_EQ(started[2],
        (QStringList { "netsh", "advfirewall", "firewall", "add", "rule", nameArgument, "protocol=TCP", "dir=in",
            "localport=8080", "action=allow" }));
    EXPECT_EQ(started[3],
        (QStringList { "netsh", "advfirewall", "firewall", "add", "rule", nameArgument, "protocol=TCP", "dir=out",
            "localport=8080", "action=allow" }));

    started.clear();
    // With the third flag false and the fourth true, only the dir=out rule is deleted.
    TLibSOWindows::DeletarPortaInputOutputFirewallWindows(name, QStringLiteral("80"), false, true);
    EXPECT_EQ(started,
        (QList<QStringList> { { "netsh", "advfirewall", "firewall", "delete", "rule", nameArgument, "protocol=TCP",
            "dir=out", "localport=80" } }));

    started.clear();
    EXPECT_TRUE(TLibSOWindows::OpenExplorer(QStringLiteral("/tmp/pasta com \"aspas\""), true, true));
    // On this host the folder opens through xdg-open, with the path passed as one argument.
    EXPECT_EQ(
        started, (QList<QStringList> { { QStringLiteral("xdg-open"), QStringLiteral("/tmp/pasta com \"aspas\"") } }));
    // Restores the default starter so later tests start real processes.
    TLibSOWindows::SetProcessStarter(nullptr);
}

TEST(TLibSOWindowsProcessTest, NoClipboardWithoutADesktopAndTheMainWindowClosesThroughIt)
{
    // No desktop is installed at this point, so the clipboard call raises.
    EXPECT_THROW(TLibSOWindows::CopiarTextoParaClipboard(QStringLiteral("texto")), Exception);

    // The application's main window is closed through the desktop; with none there is nothing to close.
    QObject window;
    QObject* mainWindow = nullptr;
    QList<QObject*> closed;
    TDesktopHooks hooks;
    hooks.MainWindow = [&mainWindow] { return mainWindow; };
    hooks.CloseWindow = [&closed](QObject* AWindow) {
        closed << AWindow;
        return true;
    };
    // From here on, main-window lookups and closes go through these hooks until reset.
    TDesktop::install(hooks);
    TLibSOWindows::KillProcess(nullptr);
    TLibSOWindows::KillProcessApplication();
    // A null process and an absent main window both close nothing.
    EXPECT_TRUE(closed.isEmpty());
    mainWindow = &window;
    TLibSOWindows::KillProcessApplication();
    // Exactly the main window is closed, once.
    EXPECT_EQ(closed, QList<QObject*> { &window });
    TDesktop::reset();
}
