#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

class QObject;

// Registry roots. The registry is kept in INI files, one per root, under the user's
// configuration folder ("tarvo-registry"); key and value names are compared without
// regard to letter case, as Windows does.
enum TRegistryRoot {
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_LOCAL_MACHINE,
    HKEY_USERS,
    HKEY_CURRENT_CONFIG,
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// System helpers of the programs: single instance guard, clipboard, registry,
// start-with-the-system entry, firewall rules, environment, processes, folders and
// the system's version. On this system each uses its local counterpart; where a
// facility has none, the call does the least it promises or says that it is not
// supported here.
class TLibSOWindows
{
public:
    // Starts a program detached, with its arguments one by one; true when it started.
    using TProcessStarter = std::function<bool(const QString& AProgram, const QStringList& AArguments)>;

    // The system-information query. Only the operating system's record
    // ("Win32_OperatingSystem": Caption, Version, CSName, OSArchitecture) exists
    // here; other tables, and any condition, raise ENotSupportedException.
    static void GetInfo(const QString& ATableName, const std::function<void(const QVariantMap&)>& AProc,
        const QString& AFields = QStringLiteral("*"), const QString& AWhere = QString());

    // Folders, each with a trailing "/": the system's root, its program folder, the
    // folder of installed applications and the temporary folder.
    static QString RetornarPastaWindows();
    static QString RetornarPastaSystem32();
    static QString RetornarPastaArquivosDePrograma();
    static QString RetornarPastaTemporariaWindows();

    static QString RetornarVersaoWindows();
    // The operating system's name as it presents itself.
    static QString FullVersion();
    static QString Version();
    // The name and major version from a caption: "Microsoft Windows 10 Pro" gives
    // "Microsoft Windows 10"; a caption of another system gives its first two words.
    static QString VersionFromCaption(const QString& ACaption);
    static quint8 Bits();
    static bool is32Bits();
    // True when the operating system is 64-bit.
    static bool is64Bits();

    static QVariant LerRegistroWindows(TRegistryRoot RootKey, const QString& Key, const QString& Value);
    static void EscreverRegistroWindows(TRegistryRoot RootKey, const QString& Key, const QString& Value,
        TRegDataType RegDataType, const QVariant& Data);
    // The user's stored variables (key "Environment" of the current user), not the
    // environment of this process.
    static QString LerVariavelAmbienteWindows(const QString& Variavel);
    static void EscreverVariavelAmbienteWindows(const QString& Variavel, const QString& Valor);

    // Ends every process whose program name (or full path) is Arquivo, in any letter
    // case. Result: non-zero when the last attempt succeeded, 0 when none matched.
    static int MatarProcesso(const QString& Arquivo);
    static void CopiarTextoParaClipboard(const QString& ATexto);
    // Opens the folder in the desktop's file manager; the two flags of the Windows
    // Explorer command line have no counterpart and are ignored.
    static bool OpenExplorer(const QString& OpenAtPath, bool OpenWithExplorer = false, bool OpenAsRoot = false);

    // Single instance guard: true for the first process to ask with this key, false
    // while another process holds it. The guard is an exclusive lock on a file named
    // after the key, held until the process ends (also when it is killed).
    static bool FirstInstance(const QString& Chave);
    static bool FirstInstancePath(const QString& AName);
    // The key of FirstInstancePath: the executable's folder with "\" and ":" removed.
    static QString FirstInstancePathKey(const QString& AName);
    // The lock file FirstInstance uses for a key.
    static QString InstanceLockFile(const QString& Chave);

    static void OpenCalc();
    static QString GetPathFromPID(quint32 APID);
    // The ids of the processes whose program name contains AName (any letter case),
    // one per line.
    static QString GetPIDFromName(const QString& AName);
    // Asks the window to close; when it is still there, ends this process (the
    // window's owner).
    static void KillProcess(QObject* AWindowHandle);
    // KillProcess on the application's main window.
    static void KillProcessApplication();

    static void LiberarPortaInputOutputFirewallWindows(
        const QString& AName, const QString& APort, bool AInput, bool AOutput, bool ADeletePort);
    static void DeletarPortaInputOutputFirewallWindows(
        const QString& AName, const QString& APort, bool AInput, bool AOutput);
    // The argument lists of the firewall commands ("netsh" is the program).
    static QStringList FirewallAddArguments(const QString& AName, const QString& APort, bool AInbound);
    static QStringList FirewallDeleteArguments(const QString& AName, const QString& APort, bool AInbound);

    // The start-with-the-system entry of the running executable.
    static void InicarProjetoComWindows(const QString& ANamePorject);
    static void DeletarInicarProjetoComWindows(const QString& ANamePorject);

    // Starts a program detached with its arguments one by one (no shell), through the
    // starter SetProcessStarter installed; true when it started.
    static bool StartDetached(const QString& AProgram, const QStringList& AArguments);
    // Replaces how detached programs are started (tests); an empty one restores the
    // default, which looks the program up through PATH.
    static void SetProcessStarter(TProcessStarter AStarter);
    // The folder of the registry files.
    static QString RegistryFolder();
};
