#include "core/library/files/utils.h"

#include "core/library/files/strings.h"
#include "core/library/strings/strings.h"
#include "core/runtime/desktop.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/runtime/text.h"
#include "core/runtime/user_message.h"
#include "core/runtime/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Built at run time so that the marker's bytes never stand in this library's own data,
// where a scan of an executable would find them before the real block.
QByteArray versionMarker(const char* word)
{
    QByteArray marker;
    marker.append('\x01');
    marker.append(word);
    marker.append('\x01');
    return marker;
}

struct TVersionLabel
{
    const char* key;
    const char* label;
};

const TVersionLabel VersionLabels[] = {
    { "CompanyName", "Empresa.................:" },
    { "FileDescription", "Descrição...............:" },
    { "FileVersion", "Versão do Arquivo.......:" },
    { "InternalName", "Nome Interno............:" },
    { "LegalCopyright", "Copyright...............:" },
    { "OriginalFilename", "Nome Original do Arquivo:" },
    { "ProductName", "Produto.................:" },
    { "ProductVersion", "Versão do Produto.......:" },
    { "ProgramID", "Identificação do Produto:" },
};

bool readNumber(const QMap<QString, QString>& block, const char* key, quint32& value)
{
    const auto it = block.constFind(QString::fromLatin1(key));
    if (it == block.constEnd())
        return false;
    bool ok = false;
    value = Trim(it.value()).toUInt(&ok, 0);
    return ok;
}

QString attributesText(quint32 flags)
{
    QString text;
    if (flags & 0x01)
        text += QStringLiteral("*Debug* ");
    if (flags & 0x20)
        text += QStringLiteral("*Special Build* ");
    if (flags & 0x08)
        text += QStringLiteral("*Private Build* ");
    if (flags & 0x02)
        text += QStringLiteral("*Pre-Release Build* ");
    if (flags & 0x04)
        text += QStringLiteral("*Patched* ");
    return text;
}

QString operatingSystemText(quint32 os)
{
    switch (os) {
    case 0:
        return QStringLiteral("Desconhecido");
    case 0x4:
    case 0x40004:
        return QStringLiteral("Win32 API");
    case 0x10000:
        return QStringLiteral("MS-DOS");
    case 0x10001:
        return QStringLiteral("16-bit Windows sob MS-DOS");
    case 0x20000:
        return QStringLiteral("16-bit OS/2");
    case 0x30000:
        return QStringLiteral("32-bit OS/2");
    case 0x40000:
        return QStringLiteral("Windows NT");
    default:
        return QStringLiteral("Fora do Padrao. Codigo: ") + QString::number(os);
    }
}

QString fileTypeText(quint32 type, quint32 subtype)
{
    switch (type) {
    case 0:
        return QStringLiteral("Desconhecido");
    case 1:
        return QStringLiteral("Aplicacao");
    case 2:
        return QStringLiteral("Dynamic-Link Lib.");
    case 3: {
        static const char* drivers[] = { "Desconhecido", "de Impressao", "de Teclado", "de Idioma", "de Video",
            "de Mouse", "de Rede", "de Sistema", "Instalavel", "Multimida" };
        return QStringLiteral("Device driver - Driver ")
            + (subtype < 10 ? QString::fromLatin1(drivers[subtype]) : QString());
    }
    case 4: {
        static const char* fonts[] = { "Desconhecida", "Raster", "Vetorial", "TrueType" };
        return QStringLiteral("Fonte - Fonte ") + (subtype < 4 ? QString::fromLatin1(fonts[subtype]) : QString());
    }
    case 5:
        return QStringLiteral("Virtual Device");
    case 7:
        return QStringLiteral("Static-Link Lib.");
    default:
        return QString();
    }
}

void showError(const QString& text, const QString& caption)
{
    TUserMessages::Show(text, caption, 0, 16);
}

// Copies through a temporary file beside the destination that is then renamed over it,
// so a failed copy never leaves a half-written or lost destination.
bool copyOneFile(const QString& source, const QString& destination, bool overwrite)
{
    namespace fs = std::filesystem;
    const fs::path src = fs::path(QFile::encodeName(source).toStdString());
    const fs::path dst = fs::path(QFile::encodeName(destination).toStdString());
    std::error_code ec;
    if (!fs::is_regular_file(src, ec))
        return false;
    if (fs::exists(dst, ec) && (!overwrite || fs::is_directory(dst, ec)))
        return false;
    static std::atomic<unsigned> serial { 0 };
    fs::path tmp = dst;
    tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    if (!fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, dst, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return false;
    }
    return true;
}

void copyTree(const QString& from, const QString& to, const QString& filter, bool overwrite, bool deleteSource,
    const QString& stopAt)
{
    if (!QFileInfo::exists(to))
        TLibFilesUtils::CriarPasta(to);
    const QDir source(from);
    const QStringList files = source.entryList(
        { QStringLiteral("*") + filter }, QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
    for (const QString& name : files) {
        const QString src = source.filePath(name);
        if (copyOneFile(src, to + QLatin1Char('/') + name, overwrite) && deleteSource)
            QFile::remove(src);
    }
    const QStringList folders = source.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : folders) {
        const QString sub = source.filePath(name);
        // A destination inside the source is not copied into itself again.
        if (QFileInfo(sub).canonicalFilePath() == stopAt)
            continue;
        copyTree(sub, to + QLatin1Char('/') + name, filter, overwrite, deleteSource, stopAt);
    }
}

// Compares one "."-field of two builds: 0 equal, 1 the first is greater, 2 the second.
quint8 compareField(const QString& a, const QString& b)
{
    const QString x = Trim(a).isEmpty() ? QStringLiteral("0") : Trim(a);
    const QString y = Trim(b).isEmpty() ? QStringLiteral("0") : Trim(b);
    bool okX = false;
    bool okY = false;
    const qulonglong nx = x.toULongLong(&okX);
    const qulonglong ny = y.toULongLong(&okY);
    if (okX && okY)
        return nx == ny ? 0 : (nx > ny ? 1 : 2);
    const int c = QString::compare(x, y, Qt::CaseSensitive);
    return c == 0 ? 0 : (c > 0 ? 1 : 2);
}

QString runningExecutable()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

bool TLibFilesUtils::FileInUse(const QString& AFileName)
{
    if (!QFileInfo::exists(AFileName))
        return false;
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

bool TLibFilesUtils::AguardarArquivoRetorno(const QString&, qint32, const QString&, bool)
{
    return false;
}

QString TLibFilesUtils::CopiarArquivos(
    const QString& Origem, const QString& Destino, bool Sobrescrever, const QString& Mascara, bool uMensagem)
{
    const QString caption = QStringLiteral("Cópia de arquivos.");
    QStringList errors;
    const QString from = TLibFilesStrings::AcertarPath(Origem);
    const QString to = TLibFilesStrings::AcertarPath(Destino);
    const QDir dir(from.isEmpty() ? QStringLiteral(".") : from);
    const QStringList names = dir.entryList({ Mascara },
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
    if (names.isEmpty()) {
        const QString line
            = QStringLiteral("Erro ao copiar ") + from + Mascara + QStringLiteral(" - Arquivo(s) inexistente(s).");
        errors << line;
        if (uMensagem)
            showError(line, caption);
    }
    for (const QString& name : names) {
        const QString source = from + name;
        const QString destination = to + name;
        if (!copyOneFile(source, destination, Sobrescrever)) {
            const QString line = QStringLiteral("Erro ao copiar ") + source + QStringLiteral(" para ") + destination;
            errors << line;
            if (uMensagem)
                showError(line, caption);
        }
    }
    return Trim(errors.join(QStringLiteral("\r\n")));
}

void TLibFilesUtils::DeletarArquivos(const QString& Caminho, const QString& Mascara)
{
    const QString path = TLibFilesStrings::AcertarPath(Caminho);
    const QDir dir(path.isEmpty() ? QStringLiteral(".") : path);
    for (const QString& name : dir.entryList({ Mascara }, QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive))
        QFile::remove(dir.filePath(name));
}

bool TLibFilesUtils::CriarPasta(const QString& Caminho)
{
    const QString path = TLibFilesStrings::AcertarPath(Trim(Caminho));
    bool result = true;
    for (qsizetype i = 0; i < path.length(); ++i) {
        if (path.at(i) != QLatin1Char('/'))
            continue;
        const QString folder = path.left(i);
        if (folder.isEmpty())
            continue;
        result = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0;
    }
    return result;
}

void TLibFilesUtils::CopiarDiretorio(
    const QString& DirOrigem, const QString& DirDest, const QString& Filtro, bool Sobrescrever, bool ExcluirArqOrigem)
{
    if (!QFileInfo::exists(DirDest))
        CriarPasta(DirDest);
    copyTree(DirOrigem, DirDest, Filtro, Sobrescrever, ExcluirArqOrigem, QFileInfo(DirDest).canonicalFilePath());
}

bool TLibFilesUtils::ExecutarPrograma(const QString& FileName, const QString& Params, quint16, bool Wait)
{
    const QStringList arguments = QProcess::splitCommand(Params);
    const QFileInfo info(FileName);
    const QString folder = info.absolutePath();
    // A bare name is looked up through PATH; a path must not be read against the new folder.
    const QString program = FileName.contains(QLatin1Char('/')) ? info.absoluteFilePath() : FileName;
    if (!Wait)
        return QProcess::startDetached(program, arguments, folder);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    // The program talks to our own terminal; nothing is left unread to block it.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

std::optional<QMap<QString, QString>> TLibFilesUtils::ReadVersionBlock(const QString& AFile)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0)
        return std::nullopt;
    QByteArray owned;
    const uchar* mapped = file.map(0, size);
    if (!mapped) {
        owned = file.readAll();
        mapped = reinterpret_cast<const uchar*>(owned.constData());
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), size);
    const QByteArray begin = versionMarker("TVERSIONBLOCK");
    const QByteArray end = versionMarker("TVERSIONEND");
    constexpr qsizetype maxBlock = 64 * 1024;
    for (qsizetype at = bytes.indexOf(begin); at >= 0; at = bytes.indexOf(begin, at + 1)) {
        const qsizetype bodyStart = at + begin.size();
        const qsizetype stop = bytes.indexOf(end, bodyStart);
        if (stop < 0)
            break;
        if (stop - bodyStart > maxBlock)
            continue;
        const QString body = QString::fromUtf8(bytes.sliced(bodyStart, stop - bodyStart));
        QMap<QString, QString> block;
        bool wellFormed = true;
        for (const QString& line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                wellFormed = false;
                break;
            }
            block.insert(line.left(eq), line.mid(eq + 1));
        }
        if (wellFormed && !block.isEmpty())
            return block;
    }
    return std::nullopt;
}

QStringList TLibFilesUtils::InformacoesDoArquivo(const QString& AFile)
{
    QStringList result;
    if (!QFileInfo::exists(AFile)) {
        result << QStringLiteral("Arquivo não encontrado");
        return result;
    }
    const auto block = ReadVersionBlock(AFile);
    if (!block)
        return result;
    for (const TVersionLabel& entry : VersionLabels) {
        const auto it = block->constFind(QString::fromLatin1(entry.key));
        if (it != block->constEnd())
            result << QString::fromUtf8(entry.label) + it.value();
    }
    quint32 flags = 0;
    quint32 os = 0;
    quint32 type = 0;
    quint32 subtype = 0;
    if (readNumber(*block, "FileFlags", flags) && readNumber(*block, "FileOS", os)
        && readNumber(*block, "FileType", type)) {
        readNumber(*block, "FileSubtype", subtype);
        const QString attributes = attributesText(flags);
        if (!attributes.isEmpty())
            result << QStringLiteral("Atributos: ") + attributes;
        result << QStringLiteral("Plataforma (OS): ") + operatingSystemText(os);
        result << QStringLiteral("Tipo de Arquivo: ") + fileTypeText(type, subtype);
    }
    return result;
}

QString TLibFilesUtils::Build(const QString& AFile)
{
    const QString wanted = QStringLiteral("VERSÃO DO ARQUIVO");
    for (const QString& line : InformacoesDoArquivo(AFile)) {
        if (TLibStr::LetrasAcentuadasParaMaiusculas(line.left(17)) == wanted)
            return TLibStr::Split(line, QStringLiteral(":"), 2, false, u'"', true);
    }
    return QString();
}

QString TLibFilesUtils::Build()
{
    return Build(runningExecutable());
}

bool TLibFilesUtils::ProgramaAberto(const QString& Classe, const QString& Caption)
{
    return TDesktop::hooks().WindowOpen(Classe, Caption);
}

quint8 TLibFilesUtils::CompareBuilds(const QString& ABuild1, const QString& ABuild2)
{
    if (ABuild1 == ABuild2)
        return 0;
    for (int field = 1; field <= 4; ++field) {
        const quint8 c = compareField(
            TLibStr::Split(ABuild1, QStringLiteral("."), field), TLibStr::Split(ABuild2, QStringLiteral("."), field));
        if (c != 0)
            return c;
    }
    return 0;
}

quint8 TLibFilesUtils::Bits()
{
    return is32Bits() ? 32 : 64;
}

quint8 TLibFilesUtils::Bits(const QString& AFile)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return 64;
    const QByteArray head = file.read(64);
    auto u16 = [](const QByteArray& b, qsizetype at, bool little) -> quint32 {
        if (at + 2 > b.size())
            return 0;
        const auto lo = static_cast<quint8>(b[at]);
        const auto hi = static_cast<quint8>(b[at + 1]);
        return little ? (lo | hi << 8) : (hi | lo << 8);
    };
    if (head.startsWith("\x7f"
                        "ELF")
        && head.size() >= 18) {
        const bool little = head[5] == 1;
        const quint32 type = u16(head, 16, little);
        const bool executable = type == 2 || type == 3; // ET_EXEC, ET_DYN
        return head[4] == 1 && executable ? 32 : 64;
    }
    if (head.startsWith("MZ") && head.size() >= 64) {
        const quint32 peOffset = u16(head, 0x3C, true) | u16(head, 0x3E, true) << 16;
        if (!file.seek(peOffset))
            return 64;
        const QByteArray pe = file.read(26);
        if (pe.size() < 26 || !pe.startsWith(QByteArray("PE\0\0", 4)))
            return 64;
        const quint32 characteristics = u16(pe, 22, true);
        const quint32 magic = u16(pe, 24, true);
        const bool library = characteristics & 0x2000;
        return magic == 0x10b && !library ? 32 : 64;
    }
    return 64;
}

bool TLibFilesUtils::is32Bits()
{
    return sizeof(void*) == 4;
}

bool TLibFilesUtils::is32Bits(const QString& AFile)
{
    return Bits(AFile) == 32;
}

bool TLibFilesUtils::is64Bits()
{
    return !is32Bits();
}

bool TLibFilesUtils::is64Bits(const QString& AFile)
{
    return !is32Bits(AFile);
}

bool TLibFilesUtils::XlsToStringGrid(QTableWidget*, const QString&)
{
    throw ENotSupportedException(QStringLiteral("Automação de planilhas não suportada neste sistema."));
}

QString TLibFilesUtils::BackupFolder()
{
    return TLibFilesStrings::AcertarPath(QFileInfo(runningExecutable()).absolutePath()) + QStringLiteral("Temp/");
}

// ---------------------------------------------------------------------------------------
// Saved datasets

namespace {

const char* const FieldTypeNames[] = { "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean",
    "ftFloat", "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob",
    "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar",
    "ftWideString", "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection", "ftParams",
    "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle" };
constexpr int FieldTypeCount = int(sizeof(FieldTypeNames) / sizeof(FieldTypeNames[0]));
static_assert(FieldTypeCount == ftSingle + 1, "one name per field type");

const char* const DataSetFormat = "tarvo-dataset";

struct TSavedDataSet
{
    TFieldDefs Defs;
    std::vector<QVariantList> Records;
};

QString fieldTypeName(TFieldType type)
{
    return type >= 0 && type < FieldTypeCount ? QString::fromLatin1(FieldTypeNames[type]) : QStringLiteral("ftUnknown");
}

TFieldType fieldTypeFromName(const QString& name)
{
    for (int i = 0; i < FieldTypeCount; ++i) {
        if (name == QLatin1String(FieldTypeNames[i]))
            return static_cast<TFieldType>(i);
    }
    throw EDatabaseError(QStringLiteral("Tipo de campo desconhecido: ") + name);
}

TJSON valueToJson(const QVariant& value)
{
    if (value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return LibJson::str(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return LibJson::str(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case QMetaType::QDateTime:
        return LibJson::str(value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    case QMetaType::QByteArray:
        return LibJson::str(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        return LibJson::fromVariant(value);
    }
}

QVariant valueFromJson(const TJSON& json, TFieldType type)
{
    if (json.is_null())
        return QVariant();
    const auto text = [&json] {
        if (!json.is_string())
            throw EDatabaseError(QStringLiteral("Valor inválido: ") + LibJson::toQString(json));
        return LibJson::qstr(json.get<std::string>());
    };
    bool valid = true;
    QVariant value;
    switch (type) {
    case ftDate:
        value = QDate::fromString(text(), Qt::ISODate);
        valid = value.toDate().isValid();
        break;
    case ftTime:
        value = QTime::fromString(text(), QStringLiteral("HH:mm:ss.zzz"));
        valid = value.toTime().isValid();
        break;
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
        value = QDateTime::fromString(text(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        valid = value.toDateTime().isValid();
        break;
    default:
        if (IsBlobFieldType(type) && !IsTextFieldType(type) && json.is_string())
            return QByteArray::fromBase64(text().toLatin1());
        return LibJson::toVariant(json);
    }
    if (!valid)
        throw EDatabaseError(QStringLiteral("Valor inválido: ") + LibJson::toQString(json));
    return value;
}

// The records of a dataset, from the first; the cursor is put back where it was.
std::vector<QVariantList> recordsOf(TDataSet* dataSet)
{
    std::vector<QVariantList> records;
    if (!dataSet->Active())
        return records;
    const int recNo = dataSet->RecNo();
    dataSet->First();
    while (!dataSet->Eof()) {
        QVariantList record;
        for (const TField* field : dataSet->Fields())
            record << field->Value();
        records.push_back(record);
        dataSet->Next();
    }
    if (recNo > 0)
        dataSet->setRecNo(recNo);
    return records;
}

// The field definitions of a dataset: those of its open fields, else its FieldDefs.
TFieldDefs defsOf(TDataSet* dataSet)
{
    if (!dataSet->Active() || dataSet->FieldCount() == 0)
        return dataSet->FieldDefs();
    TFieldDefs defs;
    for (const TField* field : dataSet->Fields())
        defs.Add(field->FieldName(), field->DataType(), field->Size());
    return defs;
}

void writeDataSetFile(const QString& fileName, const TSavedDataSet& data)
{
    TJSON fields = TJSON::array();
    for (const TFieldDef& def : data.Defs)
        fields.push_back({ { "name", LibJson::str(def.Name) }, { "type", LibJson::str(fieldTypeName(def.DataType)) },
            { "size", def.Size } });
    TJSON records = TJSON::array();
    for (const QVariantList& record : data.Records) {
        TJSON row = TJSON::array();
        for (const QVariant& value : record)
            row.push_back(valueToJson(value));
        records.push_back(std::move(row));
    }
    const TJSON document
        = { { "format", DataSetFormat }, { "version", 1 }, { "fields", std::move(fields) }, { "records", records } };
    QString error;
    if (!WriteFileWhole(fileName, LibJson::toUtf8(document, 2), error))
        throw EDatabaseError(
            QStringLiteral("Não foi possível gravar o arquivo ") + fileName + QStringLiteral(": ") + error);
}

EDatabaseError damagedFile(const QString& fileName, const QString& why)
{
    return EDatabaseError(
        QStringLiteral("O arquivo ") + fileName + QStringLiteral(" não é um arquivo de dados válido: ") + why);
}

TSavedDataSet readDataSet(const TJSON& document, const QString& fileName)
{
    const auto damaged = [&fileName](const QString& why) { return damagedFile(fileName, why); };
    if (!document.is_object() || document.value("format", TJSON()) != DataSetFormat)
        throw damaged(QStringLiteral("formato desconhecido"));
    if (!document.contains("fields") || !document["fields"].is_array() || !document.contains("records")
        || !document["records"].is_array())
        throw damaged(QStringLiteral("faltam os campos ou os registros"));
    TSavedDataSet data;
    for (const TJSON& field : document["fields"]) {
        if (!field.is_object() || !field.contains("name") || !field["name"].is_string() || !field.contains("type")
            || !field["type"].is_string())
            throw damaged(QStringLiteral("definição de campo inválida"));
        // A size is a whole number from 0; anything else is a damaged file, not a
        // fault of the JSON library's own that no handler expects.
        int size = 0;
        if (field.contains("size")) {
            const std::optional<qint64> number = LibJson::toInt64(field["size"]);
            if (!number || *number < 0 || *number > std::numeric_limits<int>::max())
                throw damaged(QStringLiteral("tamanho de campo inválido"));
            size = int(*number);
        }
        data.Defs.Add(LibJson::qstr(field["name"].get<std::string>()),
            fieldTypeFromName(LibJson::qstr(field["type"].get<std::string>())), size);
    }
    for (const TJSON& row : document["records"]) {
        if (!row.is_array() || int(row.size()) != data.Defs.Count())
            throw damaged(QStringLiteral("registro com número de valores diferente do de campos"));
        QVariantList record;
        for (int i = 0; i < data.Defs.Count(); ++i)
            record << ConvertToFieldType(valueFromJson(row[i], data.Defs[i].DataType), data.Defs[i].DataType);
        data.Records.push_back(std::move(record));
    }
    return data;
}

TSavedDataSet readDataSetFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            QStringLiteral("Não foi possível ler o arquivo ") + fileName + QStringLiteral(": ") + file.errorString());
    const TJSON document = LibJson::parse(file.readAll());
    try {
        return readDataSet(document, fileName);
    } catch (const TJSON::exception& e) {
        // A value of an unexpected JSON type the checks let through: damaged all the same.
        throw damagedFile(fileName, QString::fromUtf8(e.what()));
    }
}

// Gives the dataset these columns and records, open, on its first record.
void loadInto(TDataSet* dataSet, const TSavedDataSet& data)
{
    dataSet->Close();
    dataSet->FieldDefs() = data.Defs;
    dataSet->CreateDataSet();
    for (const QVariantList& record : data.Records) {
        dataSet->Append();
        for (int i = 0; i < record.size(); ++i)
            dataSet->Field(i)->setValue(record[i]);
        dataSet->Post();
    }
    dataSet->First();
}

// Steps shared by the save operations: the file name (asked when blank; empty when the
// person cancels), a pending edit posted, the default extension.
QString prepareSave(TDataSet* dataSet, const QString& fileName)
{
    QString name = fileName;
    if (Trim(name).isEmpty()) {
        name = TDesktop::hooks().AskSaveFileName(
            QStringLiteral("Salvar arquivo"), QStringLiteral("Arquivos de dados (*.cds)"), QStringLiteral("cds"));
        if (Trim(name).isEmpty())
            return QString();
    }
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        dataSet->Post();
    return TLibFilesStrings::AcertarExtensao(name, QStringLiteral("cds"));
}

QString folderOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

QString nameOf(const QString& fileName)
{
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

// Rewrites the dataset with one field replaced, added or removed, keeping the other
// fields' values by name; the new field gets ANewValue in every record.
void rewriteFields(
    TDataSet* dataSet, const QString& fileName, const QString& name, const TFieldDef* added, const QVariant& newValue)
{
    const TFieldDefs oldDefs = defsOf(dataSet);
    const std::vector<QVariantList> oldRecords = recordsOf(dataSet);
    TSavedDataSet data;
    QList<int> sources;
    for (int i = 0; i < oldDefs.Count(); ++i) {
        if (SameText(oldDefs[i].Name, name))
            continue;
        data.Defs.append(oldDefs[i]);
        sources << i;
    }
    QVariant converted;
    if (added) {
        data.Defs.append(*added);
        converted = ConvertToFieldType(newValue, added->DataType);
    }
    for (const QVariantList& old : oldRecords) {
        QVariantList record;
        for (int source : sources)
            record << old.value(source);
        if (added)
            record << converted;
        data.Records.push_back(std::move(record));
    }
    writeDataSetFile(fileName, data);
    loadInto(dataSet, readDataSetFile(fileName));
}

} // namespace

void TLibFilesUtils::SalvarArquivoBinario(TDataSet* TbBinario, const QString& Arquivo)
{
    const QString fileName = prepareSave(TbBinario, Arquivo);
    if (fileName.isEmpty())
        return;
    writeDataSetFile(fileName, TSavedDataSet { defsOf(TbBinario), recordsOf(TbBinario) });
}

void TLibFilesUtils::CriarCampoArquivoBinario(TDataSet* TbBinario, const QString& Nome, TFieldType Tipo, qint32 Tamanho,
    const QVariant& ValorDefault, bool Requerido, const QString& Arquivo)
{
    const QString fileName = prepareSave(TbBinario, Arquivo);
    if (fileName.isEmpty())
        return;
    writeDataSetFile(fileName, TSavedDataSet { defsOf(TbBinario), recordsOf(TbBinario) });
    // Records would hold no value in a field that must have one.
    if (Requerido && ValorDefault.isNull() && TbBinario->RecordCount() > 0)
        throw EDatabaseError(QStringLiteral("Field '") + Nome + QStringLiteral("' must have a value"));
    const TFieldDef added { Nome, Tipo, Tamanho };
    rewriteFields(TbBinario, fileName, Nome, &added, ValorDefault);
}

void TLibFilesUtils::ExcluirCampoArquivoBinario(TDataSet* TbBinario, const QString& Nome, const QString& Arquivo)
{
    const QString fileName = prepareSave(TbBinario, Arquivo);
    if (fileName.isEmpty())
        return;
    writeDataSetFile(fileName, TSavedDataSet { defsOf(TbBinario), recordsOf(TbBinario) });
    if (defsOf(TbBinario).IndexOf(Nome) < 0)
        return;
    rewriteFields(TbBinario, fileName, Nome, nullptr, QVariant());
}

void TLibFilesUtils::CriarArquivoBinario(const QString& AArquivo, const QString& Path)
{
    const QString name = TLibFilesStrings::AcertarExtensao(AArquivo, QStringLiteral("cds"));
    const QString folder = Trim(Path).isEmpty()
        ? TLibFilesStrings::AcertarPath(QFileInfo(runningExecutable()).absolutePath())
        : TLibFilesStrings::AcertarPath(Path);
    TSavedDataSet data;
    data.Defs.Add(QStringLiteral("Codigo"), ftInteger);
    writeDataSetFile(folder + name, data);
}

void TLibFilesUtils::BackupArquivoBinario(const QString& AArquivo)
{
    const QString backup = BackupFolder();
    CriarPasta(backup);
    if (!QFileInfo(backup).isDir())
        return;
    CopiarArquivos(folderOf(AArquivo), backup, true, nameOf(AArquivo), true);
}

bool TLibFilesUtils::RestaurarArquivoBinario(const QString& AArquivo)
{
    const QString backup = BackupFolder();
    if (!QFileInfo(backup + nameOf(AArquivo)).isFile())
        return false;
    return CopiarArquivos(backup, folderOf(AArquivo), true, nameOf(AArquivo), true).isEmpty();
}

std::unique_ptr<TDataSet> TLibFilesUtils::AbrirArquivoBinario(const QString& AArquivo, bool ATerminateApplication)
{
    if (!QFileInfo::exists(AArquivo))
        return nullptr;
    auto dataSet = std::make_unique<TDataSet>();
    try {
        TSavedDataSet data;
        try {
            data = readDataSetFile(AArquivo);
        } catch (const Exception&) {
            if (!RestaurarArquivoBinario(AArquivo))
                throw;
            data = readDataSetFile(AArquivo);
        }
        loadInto(dataSet.get(), data);
    } catch (const Exception&) {
        QString text = QStringLiteral("O Arquivo ") + AArquivo + QStringLiteral(" foi alterado ou corrompido.");
        if (ATerminateApplication)
            text += QStringLiteral("\r\nO Sistema será fechado.");
        TUserMessages::Show(text, QStringLiteral("Atenção"), 0, 16);
        if (ATerminateApplication) {
            const TDesktopHooks desktop = TDesktop::hooks();
            if (QObject* mainForm = desktop.MainWindow())
                desktop.HideWindow(mainForm);
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        throw;
    }
    return dataSet;
}
