#include "core/library/so/windows.h"

#include "core/library/files/strings.h"
#include "core/library/so/msdos.h"
#include "core/runtime/desktop.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "core/runtime/whole_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows' own texts for the error numbers the registry functions report.
const int kErrorFileNotFound = 2;
const int kErrorAccessDenied = 5;
const int kErrorCantRead = 1012;
const int kErrorCantWrite = 1013;

QString SystemErrorText(int code)
{
    switch (code) {
    case kErrorFileNotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case kErrorAccessDenied:
        return QStringLiteral("Access is denied.");
    case kErrorCantRead:
        return QStringLiteral("The configuration registry key could not be read.");
    case kErrorCantWrite:
        return QStringLiteral("The configuration registry key could not be written.");
    }
    return QStringLiteral("System error %1.").arg(code);
}

[[noreturn]] void RaiseSystemError(int code)
{
    throw EOSError(SystemErrorText(code), code);
}

[[noreturn]] void RaiseErrno(int error)
{
    throw EOSError(QString::fromLocal8Bit(std::strerror(error)), error);
}

QMutex gStarterLock;
TLibSOWindows::TProcessStarter gStarter;

bool StartDetachedProgram(const QString& AProgram, const QStringList& AArguments)
{
    TLibSOWindows::TProcessStarter starter;
    {
        QMutexLocker lock(&gStarterLock);
        starter = gStarter;
    }
    if (starter)
        return starter(AProgram, AArguments);
    const QString program = TLibSOMSDOS::ResolveProgram(AProgram);
    return !program.isEmpty() && QProcess::startDetached(program, AArguments);
}

// ---- registry --------------------------------------------------------------

QString RootName(TRegistryRoot root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    }
    return QStringLiteral("HKEY_UNKNOWN");
}

// One name of a key path or a value as it is stored: upper case (names are not
// case-sensitive) and percent-encoded, so "/" and "\" inside a name stay inside it.
QString EncodeName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("@");
    return QString::fromLatin1(QUrl::toPercentEncoding(UpperCase(name), QByteArray(), "@"));
}

QString KeyGroup(const QString& key)
{
    QStringList parts;
    for (const QString& part : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << EncodeName(part);
    return parts.join(QLatin1Char('/'));
}

QString RootFile(TRegistryRoot root)
{
    return TLibSOWindows::RegistryFolder() + RootName(root) + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> OpenRoot(TRegistryRoot root)
{
    return std::make_unique<QSettings>(RootFile(root), QSettings::IniFormat);
}

// A change of a root's file, written whole or not at all.
void ChangeRoot(TRegistryRoot root, const std::function<void(QSettings&)>& change)
{
    QString error;
    if (!UpdateIniFileWhole(RootFile(root), change, error))
        RaiseSystemError(kErrorCantWrite);
}

bool KeyExists(QSettings& settings, const QString& group)
{
    if (group.isEmpty())
        return true;
    settings.beginGroup(group);
    const bool exists = !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
    settings.endGroup();
    return exists;
}

const char* TypeTag(TRegDataType type)
{
    switch (type) {
    case rdString:
        return "REG_SZ";
    case rdExpandString:
        return "REG_EXPAND_SZ";
    case rdInteger:
        return "REG_DWORD";
    case rdBinary:
        return "REG_BINARY";
    case rdUnknown:
        break;
    }
    return "";
}

struct TStoredValue
{
    TRegDataType Type = rdUnknown;
    QString Data;
};

TStoredValue ReadStored(QSettings& settings, const QString& entry)
{
    const QVariant raw = settings.value(entry);
    TStoredValue stored;
    if (!raw.isValid())
        return stored;
    const QString text = raw.toString();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString tag = text.left(colon);
    stored.Data = colon < 0 ? QString() : text.mid(colon + 1);
    for (TRegDataType type : { rdString, rdExpandString, rdInteger, rdBinary })
        if (tag == QLatin1String(TypeTag(type)))
            stored.Type = type;
    return stored;
}

int VariantToInt32(const QVariant& data)
{
    bool ok = false;
    const qlonglong value = data.toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > UINT32_MAX)
        throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (Integer)")
                                .arg(QString::fromLatin1(data.typeName())));
    return static_cast<qint32>(static_cast<quint32>(value));
}

// ---- processes -------------------------------------------------------------

struct TProcessEntry
{
    qint64 Pid = 0;
    QString Path; // the executable's full path, empty when it cannot be read
    QString Name; // the executable's file name
};

QList<TProcessEntry> ProcessSnapshot()
{
    QList<TProcessEntry> result;
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    for (qint64 pid : pids) {
        TProcessEntry process;
        process.Pid = pid;
        const QString base = QStringLiteral("/proc/%1/").arg(pid);
        QString path = QFile::symLinkTarget(base + QStringLiteral("exe"));
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        process.Path = path;
        if (!path.isEmpty()) {
            process.Name = QFileInfo(path).fileName();
        } else {
            QFile comm(base + QStringLiteral("comm"));
            if (!comm.open(QIODevice::ReadOnly))
                continue; // ended while we looked
            process.Name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        result << process;
    }
    return result;
}

// ---- single instance -------------------------------------------------------

QMutex gInstanceLock;
QHash<QString, int> gInstanceHandles;

QString InstanceLockFolder()
{
    // A fixed place, whatever the environment of the process that asks: a copy
    // started by a timer must find the lock of the copy started from the desktop.
    return QStringLiteral("/tmp/tarvo-locks-%1/").arg(::getuid());
}

bool PrivateFolderReady(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace

// ---- system information ----------------------------------------------------

void TLibSOWindows::GetInfo(const QString& ATableName, const std::function<void(const QVariantMap&)>& AProc,
    const QString& AFields, const QString& AWhere)
{
    if (ATableName.compare(QLatin1String("Win32_OperatingSystem"), Qt::CaseInsensitive) != 0 || !AWhere.isEmpty())
        throw ENotSupportedException(
            QStringLiteral("Consulta de informações do sistema não suportada neste sistema: %1").arg(ATableName));
    const QVariantMap all {
        { QStringLiteral("Caption"), QSysInfo::prettyProductName() },
        { QStringLiteral("Version"), QSysInfo::kernelVersion() },
        { QStringLiteral("CSName"), QSysInfo::machineHostName() },
        { QStringLiteral("OSArchitecture"), is64Bits() ? QStringLiteral("64-bit") : QStringLiteral("32-bit") },
    };
    QVariantMap record;
    for (QString field : AFields.split(QLatin1Char(','))) {
        field = Trim(field);
        if (field == QLatin1String("*")) {
            record = all;
            continue;
        }
        bool found = false;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
                record.insert(it.key(), it.value());
                found = true;
            }
        if (!found)
            throw ENotSupportedException(
                QStringLiteral("Campo de informações do sistema não suportado neste sistema: %1").arg(field));
    }
    if (AProc)
        AProc(record);
}

QString TLibSOWindows::FullVersion()
{
    QString result;
    GetInfo(
        QStringLiteral("Win32_OperatingSystem"),
        [&result](const QVariantMap& record) { result = record.value(QStringLiteral("Caption")).toString(); },
        QStringLiteral("Caption"));
    return result;
}

QString TLibSOWindows::VersionFromCaption(const QString& ACaption)
{
    const QString prefix = QStringLiteral("microsoft windows ");
    QString text = ACaption.toLower();
    if (text.startsWith(QLatin1String("microsoft windows"))) {
        text.remove(prefix);
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            text = text.left(blank);
        return QStringLiteral("Microsoft Windows ") + text;
    }
    // Another system's caption has no such prefix: its name and version are the
    // first two words ("Debian GNU/Linux 12 (bookworm)" gives "Debian GNU/Linux").
    const QStringList words = ACaption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.mid(0, 2).join(QLatin1Char(' '));
}

QString TLibSOWindows::Version()
{
    return VersionFromCaption(FullVersion());
}

QString TLibSOWindows::RetornarVersaoWindows()
{
    return Version();
}

bool TLibSOWindows::is64Bits()
{
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

bool TLibSOWindows::is32Bits()
{
    return !is64Bits();
}

quint8 TLibSOWindows::Bits()
{
    return is64Bits() ? 64 : 32;
}

// ---- folders ---------------------------------------------------------------

QString TLibSOWindows::RetornarPastaWindows()
{
    return TLibFilesStrings::AcertarPath(QStringLiteral("/"));
}

QString TLibSOWindows::RetornarPastaSystem32()
{
    return TLibFilesStrings::AcertarPath(QStringLiteral("/usr/bin"));
}

QString TLibSOWindows::RetornarPastaArquivosDePrograma()
{
    return TLibFilesStrings::AcertarPath(QStringLiteral("/opt"));
}

QString TLibSOWindows::RetornarPastaTemporariaWindows()
{
    for (const QString& folder : { QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp") }) {
        if (QDir(folder).exists() || QDir().mkpath(folder))
            return TLibFilesStrings::AcertarPath(folder);
    }
    RaiseErrno(errno ? errno : ENOENT);
}

// ---- registry --------------------------------------------------------------

QString TLibSOWindows::RegistryFolder()
{
    return TLibFilesStrings::AcertarPath(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tarvo-registry"));
}

QVariant TLibSOWindows::LerRegistroWindows(TRegistryRoot RootKey, const QString& Key, const QString& Value)
{
    auto settings = OpenRoot(RootKey);
    const QString group = KeyGroup(Key);
    if (!KeyExists(*settings, group))
        RaiseSystemError(kErrorFileNotFound);
    const QString entry = group.isEmpty() ? EncodeName(Value) : group + QLatin1Char('/') + EncodeName(Value);
    const TStoredValue stored = ReadStored(*settings, entry);
    switch (stored.Type) {
    case rdString:
    case rdExpandString:
        return stored.Data;
    case rdInteger:
        return static_cast<qint32>(stored.Data.toLongLong());
    case rdBinary:
        // A binary value reads as text of one character per byte.
        return QString::fromLatin1(QByteArray::fromHex(stored.Data.toLatin1()));
    case rdUnknown:
        break;
    }
    RaiseSystemError(kErrorCantRead);
}

void TLibSOWindows::EscreverRegistroWindows(
    TRegistryRoot RootKey, const QString& Key, const QString& Value, TRegDataType RegDataType, const QVariant& Data)
{
    if (!QDir().mkpath(RegistryFolder()))
        RaiseSystemError(kErrorAccessDenied);
    auto settings = OpenRoot(RootKey);
    if (!settings->isWritable())
        RaiseSystemError(kErrorAccessDenied);
    const QString group = KeyGroup(Key);
    const QString entry = group.isEmpty() ? EncodeName(Value) : group + QLatin1Char('/') + EncodeName(Value);
    const TRegDataType type = RegDataType != rdUnknown ? RegDataType : ReadStored(*settings, entry).Type;
    QString data;
    switch (type) {
    case rdString:
    case rdExpandString:
        data = Data.toString();
        break;
    case rdInteger:
        data = QString::number(VariantToInt32(Data));
        break;
    case rdBinary:
        data = QString::fromLatin1(Data.toString().toLatin1().toHex());
        break;
    case rdUnknown:
        RaiseSystemError(kErrorCantWrite);
    }
    const QString stored = QString::fromLatin1(TypeTag(type)) + QLatin1Char(':') + data;
    ChangeRoot(RootKey, [&](QSettings& root) { root.setValue(entry, stored); });
}

QString TLibSOWindows::LerVariavelAmbienteWindows(const QString& Variavel)
{
    try {
        return LerRegistroWindows(HKEY_CURRENT_USER, QStringLiteral("Environment"), Variavel).toString();
    } catch (const EOSError&) {
        return QString(); // no key, or no such value
    }
}

void TLibSOWindows::EscreverVariavelAmbienteWindows(const QString& Variavel, const QString& Valor)
{
    // Programs started afterwards read the stored variables themselves; there is
    // no one to announce the change to here.
    EscreverRegistroWindows(HKEY_CURRENT_USER, QStringLiteral("Environment"), Variavel, rdString, Valor);
}

void TLibSOWindows::InicarProjetoComWindows(const QString& ANamePorject)
{
    const QString key = QStringLiteral("SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN");
    QString current;
    try {
        current = LerRegistroWindows(HKEY_LOCAL_MACHINE, key, ANamePorject).toString();
    } catch (const std::exception&) {
        current.clear(); // not registered
    }
    if (!current.isEmpty())
        return;
    EscreverRegistroWindows(HKEY_LOCAL_MACHINE, key, ANamePorject, rdString,
        QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void TLibSOWindows::DeletarInicarProjetoComWindows(const QString& ANamePorject)
{
    const QString entry = KeyGroup(QStringLiteral("SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN"))
        + QLatin1Char('/') + EncodeName(ANamePorject);
    ChangeRoot(HKEY_LOCAL_MACHINE, [&](QSettings& root) { root.remove(entry); });
}

// ---- processes -------------------------------------------------------------

int TLibSOWindows::MatarProcesso(const QString& Arquivo)
{
    const QString wanted = UpperCase(Arquivo);
    int result = 0;
    for (const TProcessEntry& process : ProcessSnapshot()) {
        if (UpperCase(process.Name) != wanted && UpperCase(process.Path) != wanted)
            continue;
        result = ::kill(static_cast<pid_t>(process.Pid), SIGKILL) == 0 ? 1 : 0;
    }
    return result;
}

QString TLibSOWindows::GetPIDFromName(const QString& AName)
{
    const QString wanted = UpperCase(AName);
    QString result;
    for (const TProcessEntry& process : ProcessSnapshot())
        if (UpperCase(process.Name).contains(wanted))
            result += QString::number(process.Pid) + QStringLiteral("\r\n");
    return result;
}

QString TLibSOWindows::GetPathFromPID(quint32 APID)
{
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(APID).toLocal8Bit();
    QByteArray buffer(4096, '\0');
    const ssize_t size = ::readlink(link.constData(), buffer.data(), buffer.size());
    if (size < 0)
        RaiseErrno(errno);
    QString path = QFile::decodeName(buffer.left(size));
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
}

void TLibSOWindows::KillProcess(QObject* AWindowHandle)
{
    if (!AWindowHandle)
        return;
    if (!TDesktop::hooks().CloseWindow(AWindowHandle))
        ::kill(::getpid(), SIGKILL); // the window refused: end its process, which is this one
}

void TLibSOWindows::KillProcessApplication()
{
    KillProcess(TDesktop::hooks().MainWindow());
}

void TLibSOWindows::CopiarTextoParaClipboard(const QString& ATexto)
{
    TDesktop::hooks().SetClipboardText(ATexto);
}

bool TLibSOWindows::OpenExplorer(const QString& OpenAtPath, bool OpenWithExplorer, bool OpenAsRoot)
{
    Q_UNUSED(OpenWithExplorer);
    Q_UNUSED(OpenAsRoot);
    return StartDetached(QStringLiteral("xdg-open"), { OpenAtPath });
}

void TLibSOWindows::OpenCalc()
{
    for (const QString& program : { QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
             QStringLiteral("galculator"), QStringLiteral("xcalc") }) {
        if (!TLibSOMSDOS::ResolveProgram(program).isEmpty()) {
            StartDetached(program, {});
            return;
        }
    }
}

// ---- firewall --------------------------------------------------------------

QStringList TLibSOWindows::FirewallAddArguments(const QString& AName, const QString& APort, bool AInbound)
{
    return { QStringLiteral("advfirewall"), QStringLiteral("firewall"), QStringLiteral("add"), QStringLiteral("rule"),
        QStringLiteral("name=") + AName, QStringLiteral("protocol=TCP"),
        AInbound ? QStringLiteral("dir=in") : QStringLiteral("dir=out"), QStringLiteral("localport=") + APort,
        QStringLiteral("action=allow") };
}

QStringList TLibSOWindows::FirewallDeleteArguments(const QString& AName, const QString& APort, bool AInbound)
{
    return { QStringLiteral("advfirewall"), QStringLiteral("firewall"), QStringLiteral("delete"),
        QStringLiteral("rule"), QStringLiteral("name=") + AName, QStringLiteral("protocol=TCP"),
        AInbound ? QStringLiteral("dir=in") : QStringLiteral("dir=out"), QStringLiteral("localport=") + APort };
}

void TLibSOWindows::LiberarPortaInputOutputFirewallWindows(
    const QString& AName, const QString& APort, bool AInput, bool AOutput, bool ADeletePort)
{
    if (ADeletePort)
        DeletarPortaInputOutputFirewallWindows(AName, APort, true, true);
    if (AInput)
        StartDetached(QStringLiteral("netsh"), FirewallAddArguments(AName, APort, true));
    if (AOutput)
        StartDetached(QStringLiteral("netsh"), FirewallAddArguments(AName, APort, false));
}

void TLibSOWindows::DeletarPortaInputOutputFirewallWindows(
    const QString& AName, const QString& APort, bool AInput, bool AOutput)
{
    if (AInput)
        StartDetached(QStringLiteral("netsh"), FirewallDeleteArguments(AName, APort, true));
    if (AOutput)
        StartDetached(QStringLiteral("netsh"), FirewallDeleteArguments(AName, APort, false));
}

bool TLibSOWindows::StartDetached(const QString& AProgram, const QStringList& AArguments)
{
    return StartDetachedProgram(AProgram, AArguments);
}

void TLibSOWindows::SetProcessStarter(TProcessStarter AStarter)
{
    QMutexLocker lock(&gStarterLock);
    gStarter = std::move(AStarter);
}

// ---- single instance -------------------------------------------------------

QString TLibSOWindows::InstanceLockFile(const QString& Chave)
{
    // The readable part may be shortened or made equal for two keys ("a/b", "a_b"):
    // the digest of the whole key keeps the names apart.
    const QByteArray digest = QCryptographicHash::hash(Chave.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return InstanceLockFolder() + SafeFileName(Chave).left(100) + QLatin1Char('-') + QString::fromLatin1(digest)
        + QStringLiteral(".lock");
}

bool TLibSOWindows::FirstInstance(const QString& Chave)
{
    QMutexLocker lock(&gInstanceLock);
    if (gInstanceHandles.contains(Chave))
        return true; // this process holds it already
    if (!PrivateFolderReady(InstanceLockFolder()))
        return true; // every failure reads as a first instance
    const QByteArray path = QFile::encodeName(InstanceLockFile(Chave));
    // Not inherited by children: a program started by this one must not keep the
    // guard alive after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error != EWOULDBLOCK;
    }
    gInstanceHandles.insert(Chave, fd); // held until the process ends
    return true;
}

QString TLibSOWindows::FirstInstancePathKey(const QString& AName)
{
    QString folder = TLibFilesStrings::AcertarPath(QCoreApplication::applicationDirPath());
    folder.remove(QLatin1Char('\\'));
    folder.remove(QLatin1Char(':'));
    return folder + AName;
}

bool TLibSOWindows::FirstInstancePath(const QString& AName)
{
    return FirstInstance(FirstInstancePathKey(AName));
}
