/*
 * Reads and writes an INI file by editing its text line by line, and fills caller variables from
 * it, asking the user for the required settings the file lacks. Every TIniFile call reads the
 * whole file again through Lines, finds the section and key with FindSection and FindKey without
 * regard to letter case, and a write changes the line list and passes it to Save, which rewrites
 * the file as UTF-8 with the line break the file already used. Values pass through EncodeValue on
 * the way in and DecodeValue on the way out. A TINIFileConfig copies the process-wide dialog
 * factory when it is built; each AddKey call reads one key, writes a default where one applies,
 * and otherwise records the variable in FSources and adds a field to the dialog. Execute then
 * pairs the dialog's answers with FSources by position.
 */
#include "core/library/service/inifile_config.h"

#include "core/runtime/codepage.h"
#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/runtime/whole_file.h"
#include "core/library/crypt/crypt.h"
#include "core/library/files/strings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstdio>

namespace {

// Guards gFactory, because SetDialogFactory may run while another thread is building a
// TINIFileConfig that copies it.
QMutex gFactoryLock;
TINIFileConfigDialogFactory gFactory;

// Written as "<n>" in a quoted value. With the quote among them, the quoted form of a
// value that itself starts with a quote always holds a token, so it is never taken
// for a value quoted by hand.
bool IsTokenCharacter(char16_t AChar)
{
    // A tab (9) is written as "<9>", "<" as "<60>" and a quote as "<34>".
    return AChar < 0x20 || AChar == 0x7F || AChar == u'<' || AChar == u'"';
}

// True for a value with a blank or a control character at either end, or a control character
// anywhere. " a" needs quoting; "a<b" and a value wrapped in quotes do not, and EncodeValue checks
// those through Unquote.
bool NeedsQuoting(const QString& AValue)
{
    if (AValue.isEmpty())
        return false;
    if (AValue.front().unicode() <= 0x20 || AValue.back().unicode() <= 0x20)
        return true;
    for (QChar c : AValue)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The inner text of a quoted value with its tokens turned back; false when the
// value is not in the quoted form.
bool Unquote(const QString& AStored, QString& AValue)
{
    // Anything shorter than two characters, or not wrapped in quotes at both ends, is a plain
    // value.
    if (AStored.size() < 2 || !AStored.startsWith(QLatin1Char('"')) || !AStored.endsWith(QLatin1Char('"')))
        return false;
    // Matches one to three digits. A number outside the token characters stays as written, so
    // "<60>" becomes "<" while "<65>" is left as the literal text.
    static const QRegularExpression token(QStringLiteral("<(\\d{1,3})>"));
    const QString inner = AStored.mid(1, AStored.size() - 2);
    QString value;
    bool tokens = false;
    qsizetype at = 0;
    for (auto it = token.globalMatch(inner); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int code = match.captured(1).toInt();
        if (!IsTokenCharacter(char16_t(code)) || code > 0x7F)
            continue;
        // Adds the text between the previous token and this one, then the character the token
        // stands for.
        value += inner.mid(at, match.capturedStart() - at) + QChar(char16_t(code));
        at = match.capturedEnd();
        tokens = true;
    }
    value += inner.mid(at);
    // Quotes around a plain value are the value's own: only tokens or a blank at an
    // end say that the quotes were ours.
    const bool blankEnd = !value.isEmpty() && (value.front().unicode() <= 0x20 || value.back().unicode() <= 0x20);
    // For example, "\"abc\"" has neither, so DecodeValue keeps its quotes, while "\" abc\"" starts
    // with a blank and reads as " abc".
    if (!tokens && !blankEnd)
        return false;
    AValue = value;
    return true;
}

// A UTF-8 byte-order mark is dropped, and a UTF-16 mark chooses the byte order and is dropped too.
// Otherwise the bytes are decoded as UTF-8, and one invalid sequence anywhere, such as a lone 0xE9
// byte, sends the whole file to Windows-1252.
QString DecodeFile(const QByteArray& ABytes)
{
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABytes.mid(3));
    if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(ABytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(ABytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(ABytes);
    return utf8.hasError() ? Win1252::decode(ABytes) : text;
}

// Gives the trimmed text between "[" and the first "]", or everything after "[" when there is no
// "]". "  [ Geral ]" gives "Geral".
QString SectionName(const QString& ALine)
{
    const QString line = Trim(ALine);
    if (!line.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    return Trim(line.mid(1, close < 0 ? -1 : close - 1));
}

// Any line whose trimmed text starts with "[" counts as a header and ends the section before it,
// whether or not it is well formed.
bool IsSection(const QString& ALine)
{
    return Trim(ALine).startsWith(QLatin1Char('['));
}

// The key of a "Key=Value" line; false for any other line.
bool KeyOf(const QString& ALine, QString& AKey)
{
    if (IsSection(ALine))
        return false;
    // The key ends at the first "=", so a value may contain "=" but a key may not.
    const qsizetype equals = ALine.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    AKey = Trim(ALine.left(equals));
    // "=x" has a blank key and is not a key line. A line such as ";x=1" yields the key ";x".
    return !AKey.isEmpty();
}

bool Same(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// The lines of the first section of that name: [first, end) after its header; -1 when none.
qsizetype FindSection(const QStringList& ALines, const QString& ASection, qsizetype& AEnd)
{
    // Only the first section of a name counts, and later sections with the same name are never
    // reached. For ["[A]","x=1","","[B]"] and "A" the result is 1, with AEnd set to 3.
    for (qsizetype i = 0; i < ALines.size(); ++i) {
        if (!IsSection(ALines[i]) || !Same(SectionName(ALines[i]), ASection))
            continue;
        AEnd = i + 1;
        while (AEnd < ALines.size() && !IsSection(ALines[AEnd]))
            ++AEnd;
        return i + 1;
    }
    return -1;
}

// Returns the first matching key line within the section, or -1 when the section or the key is
// absent.
qsizetype FindKey(const QStringList& ALines, const QString& ASection, const QString& AKey)
{
    qsizetype end = 0;
    const qsizetype first = FindSection(ALines, ASection, end);
    if (first < 0)
        return -1;
    for (qsizetype i = first; i < end; ++i) {
        QString key;
        if (KeyOf(ALines[i], key) && Same(key, AKey))
            return i;
    }
    return -1;
}

} // namespace

// ---- TIniFile ---------------------------------------------------------------------

TIniFile::TIniFile(const QString& AFileName)
    : FFileName(AFileName)
{
}

// A file that is missing or cannot be opened reads as no lines with "\n" as its break, so the
// first write creates it.
QStringList TIniFile::Lines(QString* ALineBreak) const
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ALineBreak)
            *ALineBreak = QStringLiteral("\n");
        return {};
    }
    const QString text = DecodeFile(file.readAll());
    if (ALineBreak) {
        // Only the first line feed decides: "\r\n" when a carriage return comes just before it. A
        // file with no line feed, or one that uses bare carriage returns, is saved with "\n".
        const qsizetype lf = text.indexOf(QLatin1Char('\n'));
        *ALineBreak = lf > 0 && text.at(lf - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    // Each of the three line-break styles ends a line, so a file that mixes them still splits
    // correctly.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line break leaves an empty last piece: "a\nb\n" gives ["a","b",""], which becomes
    // ["a","b"]. Without this, every save would add one more blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TIniFile::Save(const QStringList& ALines, const QString& ALineBreak)
{
    // Every line, the last included, gets a break, and no lines give an empty file. The file is
    // always written as UTF-8 without a byte-order mark, so the first write changes a Windows-1252
    // or UTF-16 file to UTF-8.
    const QByteArray bytes = ALines.isEmpty() ? QByteArray() : (ALines.join(ALineBreak) + ALineBreak).toUtf8();
    QString error;
    // A failed write becomes an Exception carrying the path and the error text.
    if (!WriteFileWhole(FFileName, bytes, error))
        throw Exception(
            QStringLiteral("Não foi possível gravar o arquivo de configuração \"%1\": %2").arg(FFileName, error));
}

bool TIniFile::SectionExists(const QString& ASection) const
{
    qsizetype end = 0;
    // Reads the file again on each call, as do all the readers below.
    return FindSection(Lines(), ASection, end) >= 0;
}

bool TIniFile::ValueExists(const QString& ASection, const QString& AKey) const
{
    return FindKey(Lines(), ASection, AKey) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    QStringList sections;
    // Sections are listed in file order, duplicates included.
    for (const QString& line : Lines())
        if (IsSection(line))
            sections << SectionName(line);
    return sections;
}

QStringList TIniFile::ReadSection(const QString& ASection) const
{
    const QStringList lines = Lines();
    qsizetype end = 0;
    const qsizetype first = FindSection(lines, ASection, end);
    QStringList keys;
    // Testing first inside the condition makes a missing section give an empty list.
    for (qsizetype i = first; first >= 0 && i < end; ++i) {
        QString key;
        if (KeyOf(lines[i], key))
            keys << key;
    }
    return keys;
}

QString TIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const
{
    const QStringList lines = Lines();
    const qsizetype index = FindKey(lines, ASection, AKey);
    if (index < 0)
        return ADefault;
    const QString& line = lines[index];
    // The value is the text after the first "=", trimmed and then decoded. "K = \" a\"" gives "
    // a".
    return DecodeValue(Trim(line.mid(line.indexOf(QLatin1Char('=')) + 1)));
}

qint32 TIniFile::ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const
{
    // A missing key reads as an empty string, which StrToIntDef turns into ADefault.
    return StrToIntDef(ReadString(ASection, AKey, QString()), ADefault);
}

bool TIniFile::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const
{
    // The default goes in as 1 or 0, so a missing or non-integer value gives back ADefault itself.
    return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& ASection, const QString& AKey, double ADefault) const
{
    return StrToFloatDef(ReadString(ASection, AKey, QString()), ADefault);
}

TDateTime TIniFile::ReadDate(const QString& ASection, const QString& AKey, TDateTime ADefault) const
{
    TDateTime value;
    return TryStrToDate(ReadString(ASection, AKey, QString()), value) ? value : ADefault;
}

TDateTime TIniFile::ReadTime(const QString& ASection, const QString& AKey, TDateTime ADefault) const
{
    TDateTime value;
    return TryStrToTime(ReadString(ASection, AKey, QString()), value) ? value : ADefault;
}

TDateTime TIniFile::ReadDateTime(const QString& ASection, const QString& AKey, TDateTime ADefault) const
{
    TDateTime value;
    return TryStrToDateTime(ReadString(ASection, AKey, QString()), value) ? value : ADefault;
}

void TIniFile::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
    // A blank section or key is refused before the file is read.
    if (Trim(ASection).isEmpty() || Trim(AKey).isEmpty())
        throw Exception(QStringLiteral("Seção ou chave em branco no arquivo de configuração \"%1\"").arg(FFileName));
    // A line break would start a line of its own, "[" or "]" a section and "=" would end the key:
    // such a name would write something other than what was asked.
    for (const QString& name : { ASection, AKey })
        for (const QChar c : name)
            if (c == u'\r' || c == u'\n' || c == u'[' || c == u']' || c == u'=')
                throw Exception(QStringLiteral("O nome \"%1\" no arquivo de configuração \"%2\" contém uma quebra de "
                                               "linha, \"[\", \"]\" ou \"=\", que um nome de seção ou chave não pode "
                                               "conter.")
                                    .arg(QString(name)
                                             .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                                             .replace(QLatin1Char('\n'), QStringLiteral("\\n")),
                                        FFileName));
    QString lineBreak;
    QStringList lines = Lines(&lineBreak);
    // The entry for a new line uses the trimmed key.
    const QString entry = Trim(AKey) + QLatin1Char('=') + EncodeValue(AValue);
    const qsizetype index = FindKey(lines, ASection, AKey);
    if (index >= 0) {
        QString key;
        // An existing line keeps the key's spelling from the file. "porta=1" written with "Porta"
        // becomes "porta=2", and whatever came after the old value is replaced.
        KeyOf(lines[index], key);
        lines[index] = key + QLatin1Char('=') + EncodeValue(AValue);
    } else {
        qsizetype end = 0;
        const qsizetype first = FindSection(lines, ASection, end);
        if (first >= 0) {
            // After the section's last entry, before the blank lines that part it from the next.
            qsizetype at = end;
            // With ["x=1","",""] in the section, at moves back to just after "x=1", so the blank
            // lines stay between this section and the next.
            while (at > first && Trim(lines[at - 1]).isEmpty())
                --at;
            lines.insert(at, entry);
        } else {
            // A new section is appended after a blank line, unless the file is empty or already
            // ends with a blank line.
            if (!lines.isEmpty() && !Trim(lines.last()).isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + Trim(ASection) + QLatin1Char(']') << entry;
        }
    }
    // Each write rereads and rewrites the whole file, so a change another object made in between
    // is kept.
    Save(lines, lineBreak);
}

void TIniFile::WriteInteger(const QString& ASection, const QString& AKey, qint32 AValue)
{
    WriteString(ASection, AKey, QString::number(AValue));
}

void TIniFile::WriteBool(const QString& ASection, const QString& AKey, bool AValue)
{
    // Written as "1" or "0", which ReadBool reads back.
    WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& ASection, const QString& AKey, double AValue)
{
    WriteString(ASection, AKey, FloatToStr(AValue));
}

void TIniFile::WriteDate(const QString& ASection, const QString& AKey, TDateTime AValue)
{
    WriteString(ASection, AKey, DateToStr(AValue));
}

void TIniFile::WriteTime(const QString& ASection, const QString& AKey, TDateTime AValue)
{
    WriteString(ASection, AKey, TimeToStr(AValue));
}

void TIniFile::WriteDateTime(const QString& ASection, const QString& AKey, TDateTime AValue)
{
    WriteString(ASection, AKey, DateTimeToStr(AValue));
}

void TIniFile::DeleteKey(const QString& ASection, const QString& AKey)
{
    QString lineBreak;
    QStringList lines = Lines(&lineBreak);
    const qsizetype index = FindKey(lines, ASection, AKey);
    // A missing key leaves the file untouched.
    if (index < 0)
        return;
    // Only the first matching line goes. A second line with the same key in the section then
    // becomes the one that is read.
    lines.removeAt(index);
    Save(lines, lineBreak);
}

void TIniFile::EraseSection(const QString& ASection)
{
    QString lineBreak;
    QStringList lines = Lines(&lineBreak);
    qsizetype end = 0;
    const qsizetype first = FindSection(lines, ASection, end);
    if (first < 0)
        return;
    lines.remove(first - 1, end - first + 1);
    Save(lines, lineBreak);
}

// A plain value is stored as it is. Quoting is used when NeedsQuoting asks for it, or when the
// plain value would be read back as something else.
QString TIniFile::EncodeValue(const QString& AValue)
{
    QString check;
    // Unquote succeeding means DecodeValue would change the plain value. For example, "\"<9>\""
    // would read back as a tab, so it is stored as "\"<34><60>9><34>\"", which decodes back to
    // "\"<9>\"".
    if (!NeedsQuoting(AValue) && !Unquote(AValue, check))
        return AValue;
    QString stored = QStringLiteral("\"");
    for (QChar c : AValue) {
        // Every "<" inside the quotes becomes a token, so no other "<" in a stored value can be
        // mistaken for a token.
        if (IsTokenCharacter(c.unicode()))
            stored += QLatin1Char('<') + QString::number(c.unicode()) + QLatin1Char('>');
        else
            stored += c;
    }
    return stored + QLatin1Char('"');
}

QString TIniFile::DecodeValue(const QString& AStored)
{
    QString value;
    // Anything not in the quoted form is returned unchanged.
    return Unquote(AStored, value) ? value : AStored;
}

// ---- TINIFileConfig ---------------------------------------------------------------

void TINIFileConfig::SetDialogFactory(TINIFileConfigDialogFactory AFactory)
{
    QMutexLocker lock(&gFactoryLock);
    // Only objects built after this call use the new factory, because the constructor keeps its
    // own copy.
    gFactory = std::move(AFactory);
}

TINIFileConfig::TINIFileConfig(const QString& INIFile)
{
    QString file = INIFile;
    // A name without "/" is joined to the application folder as TLibFilesStrings::AcertarPath
    // gives it. Without a QCoreApplication the name stays as given, so it is resolved against the
    // current folder.
    if (!file.contains(QLatin1Char('/')) && QCoreApplication::instance())
        file = TLibFilesStrings::AcertarPath(QCoreApplication::applicationDirPath()) + file;
    FINI = std::make_unique<TIniFile>(file);
    // The factory is copied under the lock and called after the lock is released, so creating the
    // dialog never holds the mutex.
    TINIFileConfigDialogFactory factory;
    {
        QMutexLocker lock(&gFactoryLock);
        factory = gFactory;
    }
    // With no factory installed there is no dialog, and Execute lists the missing settings on
    // stderr.
    if (factory)
        FFormRequiredKeys = factory(QStringLiteral("Configuração obrigatória"));
}

TINIFileConfig::~TINIFileConfig()
{
    try {
        // Any exception from destroying the dialog is caught, so none leaves the destructor.
        FFormRequiredKeys.reset();
    } catch (...) {
    }
}

void TINIFileConfig::Remember(TSource ASource)
{
    // The order here matches the order in which fields are added to the dialog, which lets Execute
    // pair answers with variables by index. The pointer inside must stay valid until Execute has
    // run.
    FSources << std::move(ASource);
}

namespace {

QString LabelOf(const QString& ALabel, const QString& AKey)
{
    // A blank label for key "Porta" becomes "Porta:".
    return Trim(ALabel).isEmpty() ? AKey + QLatin1Char(':') : ALabel;
}

TDateTime ReadDateKind(
    const TIniFile& AIni, TTypeDateTime AType, const QString& ASection, const QString& AKey, TDateTime AMissing)
{
    switch (AType) {
    case dtDate:
        return AIni.ReadDate(ASection, AKey, AMissing);
    case dtTime:
        return AIni.ReadTime(ASection, AKey, AMissing);
    // Any type other than date or time is read as a date-time.
    default:
        return AIni.ReadDateTime(ASection, AKey, AMissing);
    }
}

void WriteDateKind(TIniFile& AIni, TTypeDateTime AType, const QString& ASection, const QString& AKey, TDateTime AValue)
{
    switch (AType) {
    case dtDate:
        AIni.WriteDate(ASection, AKey, AValue);
        break;
    case dtTime:
        AIni.WriteTime(ASection, AKey, AValue);
        break;
    default:
        AIni.WriteDateTime(ASection, AKey, AValue);
    }
}

QString AliasOf(const QString& AKind, const QString& ASection, const QString& AKey)
{
    // Builds aliases such as "I|Rede|Porta".
    return AKind + QLatin1Char('|') + ASection + QLatin1Char('|') + AKey;
}

} // namespace

TINIFileConfig& TINIFileConfig::AddKeyString(QString& ASource, const QString& ASection, const QString& AKey,
    const QString& ALabel, const QString& ADefault, bool ARequired, const QString& AKeyCript)
{
    const QString label = LabelOf(ALabel, AKey);
    const QString read = FINI->ReadString(ASection, AKey, QString());
    const bool cipher = !AKeyCript.isEmpty();
    // A blank or whitespace-only value counts as missing only when the key is required. A blank
    // value that is not required is taken as read.
    if (Trim(read).isEmpty() && ARequired) {
        if (!Trim(ADefault).isEmpty()) {
            // The default, like the file, holds the enciphered form.
            FINI->WriteString(ASection, AKey, ADefault);
            // The variable gets the default after TLibCrypt::Criptografar with the key, the same
            // step a value read from the file takes.
            ASource = cipher ? TLibCrypt::Criptografar(ADefault, AKeyCript) : ADefault;
        } else {
            // The variable keeps the blank text until Execute fills it.
            ASource = read;
            Remember({ QStringLiteral("V"), ASection, AKey, &ASource });
            if (FFormRequiredKeys)
                FFormRequiredKeys->AddEdit(
                    AliasOf(QStringLiteral("V"), ASection, AKey), label, ADefault, true, AKeyCript);
        }
        return *this;
    }
    // A value present in the file goes to the variable through TLibCrypt::Criptografar when a key
    // is given, and unchanged otherwise.
    ASource = cipher ? TLibCrypt::Criptografar(read, AKeyCript) : read;
    return *this;
}

TINIFileConfig& TINIFileConfig::AddKeyInteger(qint32& ASource, const QString& ASection, const QString& AKey,
    const QString& ALabel, qint32 ADefault, bool ARequired)
{
    const QString label = LabelOf(ALabel, AKey);
    // -99999 marks the value as missing. A missing key, a value that is not an integer and a
    // stored -99999 all land here.
    ASource = FINI->ReadInteger(ASection, AKey, -99999);
    if (ASource != -99999)
        return *this;
    // A missing value that is not required becomes 0 rather than ADefault, and nothing is written
    // to the file.
    ASource = 0;
    if (!ARequired)
        return *this;
    // A default of 0 counts as no default, so a required key whose default is 0 is asked for.
    if (ADefault != 0) {
        ASource = ADefault;
        FINI->WriteInteger(ASection, AKey, ADefault);
    } else {
        Remember({ QStringLiteral("I"), ASection, AKey, &ASource });
        if (FFormRequiredKeys)
            FFormRequiredKeys->AddSpinEdit(AliasOf(QStringLiteral("I"), ASection, AKey), label, ADefault, true);
    }
    return *this;
}

TINIFileConfig& TINIFileConfig::AddKeyDateKind(TDateTime& ASource, const QString& AKind, TTypeDateTime AType,
    const QString& ASection, const QString& AKey, const QString& ALabel, TDateTime ADefault, bool ARequired)
{
    const QString label = LabelOf(ALabel, AKey);
    // -1 marks missing: an absent key, text that does not convert, or a stored -1.
    ASource = ReadDateKind(*FINI, AType, ASection, AKey, -1);
    if (ASource != -1)
        return *this;
    ASource = 0;
    if (!ARequired)
        return *this;
    // As with integers, a zero default means there is none to write, so the key is asked for.
    if (ADefault != 0) {
        ASource = ADefault;
        WriteDateKind(*FINI, AType, ASection, AKey, ADefault);
    } else {
        Remember({ AKind, ASection, AKey, &ASource, AType });
        if (FFormRequiredKeys)
            FFormRequiredKeys->AddDateTimePicker(AliasOf(AKind, ASection, AKey), label, ADefault, AType, true);
    }
    return *this;
}

TINIFileConfig& TINIFileConfig::AddKeyDate(TDateTime& ASource, const QString& ASection, const QString& AKey,
    const QString& ALabel, TDateTime ADefault, bool ARequired)
{
    return AddKeyDateKind(ASource, QStringLiteral("D"), dtDate, ASection, AKey, ALabel, ADefault, ARequired);
}

TINIFileConfig& TINIFileConfig::AddKeyTime(TDateTime& ASource, const QString& ASection, const QString& AKey,
    const QString& ALabel, TDateTime ADefault, bool ARequired)
{
    return AddKeyDateKind(ASource, QStringLiteral("T"), dtTime, ASection, AKey, ALabel, ADefault, ARequired);
}

TINIFileConfig& TINIFileConfig::AddKeyDateTime(TDateTime& ASource, const QString& ASection, const QString& AKey,
    const QString& ALabel, TDateTime ADefault, bool ARequired)
{
    return AddKeyDateKind(ASource, QStringLiteral("DT"), dtDateTime, ASection, AKey, ALabel, ADefault, ARequired);
}

TINIFileConfig& TINIFileConfig::AddKeyBoolean(
    bool& ASource, const QString& ASection, const QString& AKey, bool ADefault)
{
    // Only existence is checked. A present value that is not an integer reads as ADefault and is
    // not rewritten, while a missing one is written whether or not anyone asked for it.
    if (FINI->ValueExists(ASection, AKey)) {
        ASource = FINI->ReadBool(ASection, AKey, ADefault);
    } else {
        ASource = ADefault;
        FINI->WriteBool(ASection, AKey, ADefault);
    }
    return *this;
}

bool TINIFileConfig::Execute()
{
    // Nothing is pending, so no dialog is shown.
    if (FSources.isEmpty())
        return true;
    if (!FFormRequiredKeys) {
        // A run without the desktop kit has no one to ask: say what is missing.
        QStringList missing;
        // Produces, for example, "[Rede] Porta, [Banco] Data".
        for (const TSource& source : FSources)
            missing << QLatin1Char('[') + source.Section + QStringLiteral("] ") + source.Key;
        std::fprintf(stderr, "%s\n",
            qUtf8Printable(QStringLiteral("Configuração obrigatória ausente em \"%1\": %2")
                               .arg(FINI->FileName(), missing.join(QStringLiteral(", ")))));
        return false;
    }
    QList<TFormDinamicoAnswer> answers;
    // A cancel leaves the variables as the AddKey calls set them (blank or 0) and the file
    // unchanged.
    if (!FFormRequiredKeys->Execute(answers))
        return false;
    // Answers are paired with sources by position, and any extra entries on either side are
    // ignored.
    for (qsizetype i = 0; i < FSources.size() && i < answers.size(); ++i) {
        const TSource& source = FSources[i];
        const TFormDinamicoAnswer& answer = answers[i];
        if (source.Kind == QLatin1String("V")) {
            *std::get<QString*>(source.Target) = answer.Value;
            FINI->WriteString(
                source.Section, source.Key, Trim(answer.Enciphered).isEmpty() ? answer.Value : answer.Enciphered);
        } else if (source.Kind == QLatin1String("I")) {
            // An answer that is not an integer becomes 0.
            const qint32 value = StrToIntDef(answer.Value, 0);
            *std::get<qint32*>(source.Target) = value;
            FINI->WriteInteger(source.Section, source.Key, value);
        } else {
            // The date kinds take the number in Data and write it back in the format of the kind
            // that was recorded.
            const TDateTime value(answer.Data.toDouble());
            *std::get<TDateTime*>(source.Target) = value;
            WriteDateKind(*FINI, source.DateType, source.Section, source.Key, value);
        }
    }
    return true;
}
