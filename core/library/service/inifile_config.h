#pragma once

#include "core/runtime/datetime.h"
#include "core/library/service/dinamico_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>

// An INI settings file read and written as the programs' INI files always were:
// "[Section]" lines and "Key=Value" lines, names compared without regard to letter
// case, values trimmed and otherwise kept as written (backslashes and quotes
// included). Every call reads the file again and every write replaces it at once,
// keeping its other lines, so two objects on one file never disagree. Files are
// read as UTF-8 (Windows-1252 when they are not valid UTF-8; a byte-order mark
// chooses UTF-16) and written as UTF-8.
//
// A value that a plain line cannot hold (a line break or another control character,
// a blank at either end, as enciphered texts may have) is written between double
// quotes with those characters and "<" as "<n>" tokens (their character numbers);
// reading turns such a value back. A value that merely looks like it is written in
// that form too, so every written value reads back unchanged.
class TIniFile
{
public:
    explicit TIniFile(const QString& AFileName);

    QString FileName() const { return FFileName; }

    bool SectionExists(const QString& ASection) const;
    bool ValueExists(const QString& ASection, const QString& AKey) const;
    QStringList ReadSections() const;
    // The keys of a section, in file order.
    QStringList ReadSection(const QString& ASection) const;

    QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
    // Decimal, or hexadecimal after "0x" or "$"; the default for anything else.
    qint32 ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const;
    // An integer other than 0 is true; the default when the value is not an integer.
    bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;
    double ReadFloat(const QString& ASection, const QString& AKey, double ADefault) const;
    // Dates, times and date-times in the regional format; the default when the value
    // is missing or does not convert.
    TDateTime ReadDate(const QString& ASection, const QString& AKey, TDateTime ADefault) const;
    TDateTime ReadTime(const QString& ASection, const QString& AKey, TDateTime ADefault) const;
    TDateTime ReadDateTime(const QString& ASection, const QString& AKey, TDateTime ADefault) const;

    // Raise Exception when the file cannot be written.
    void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AKey, qint32 AValue);
    void WriteBool(const QString& ASection, const QString& AKey, bool AValue);
    void WriteFloat(const QString& ASection, const QString& AKey, double AValue);
    void WriteDate(const QString& ASection, const QString& AKey, TDateTime AValue);
    void WriteTime(const QString& ASection, const QString& AKey, TDateTime AValue);
    void WriteDateTime(const QString& ASection, const QString& AKey, TDateTime AValue);
    void DeleteKey(const QString& ASection, const QString& AKey);
    void EraseSection(const QString& ASection);

    // How a value is stored on its line, and read back from it.
    static QString EncodeValue(const QString& AValue);
    static QString DecodeValue(const QString& AStored);

private:
    QStringList Lines(QString* ALineBreak = nullptr) const;
    void Save(const QStringList& ALines, const QString& ALineBreak);

    QString FFileName;
};

// The dialog that asks the user for the settings a file lacks. The desktop kit
// installs the one it draws (TFormDinamico); without one, nothing can be asked.
class IINIFileConfigDialog
{
public:
    virtual ~IINIFileConfigDialog() = default;
    virtual void AddEdit(
        const QString& AAlias, const QString& ALabel, const QString& AText, bool ARequired, const QString& AKeyCript)
        = 0;
    virtual void AddSpinEdit(const QString& AAlias, const QString& ALabel, qint32 AValue, bool ARequired) = 0;
    virtual void AddDateTimePicker(
        const QString& AAlias, const QString& ALabel, TDateTime AValue, TTypeDateTime ATypeDateTime, bool ARequired)
        = 0;
    // The number of input controls (a date-and-time field counts two).
    virtual int Count() const = 0;
    // Shows the dialog; false when it was not confirmed. AAnswers gets one answer per
    // field, in the order the fields were added.
    virtual bool Execute(QList<TFormDinamicoAnswer>& AAnswers) = 0;
};

using TINIFileConfigDialogFactory = std::function<std::unique_ptr<IINIFileConfigDialog>(const QString& ACaption)>;

// Reads settings from an INI file into the caller's variables, writes the defaults
// of missing ones, and asks for the missing required ones that have no default:
// Execute shows one dialog for them all and puts the answers into the variables and
// the file. Make one object per reading: create, add the keys, Execute. The
// variables must live until Execute has returned.
class TINIFileConfig
{
public:
    // A name without a folder is looked for beside the running executable.
    explicit TINIFileConfig(const QString& INIFile);
    ~TINIFileConfig();
    TINIFileConfig(const TINIFileConfig&) = delete;
    TINIFileConfig& operator=(const TINIFileConfig&) = delete;

    TIniFile& INI() const { return *FINI; }

    // A blank label becomes the key and ":". With AKeyCript the file holds the
    // enciphered text (TLibCrypt) and the variable the plain one.
    TINIFileConfig& AddKeyString(QString& ASource, const QString& ASection, const QString& AKey, const QString& ALabel,
        const QString& ADefault, bool ARequired, const QString& AKeyCript = QString());
    // -99999 in the file counts as missing.
    TINIFileConfig& AddKeyInteger(qint32& ASource, const QString& ASection, const QString& AKey, const QString& ALabel,
        qint32 ADefault, bool ARequired);
    TINIFileConfig& AddKeyDate(TDateTime& ASource, const QString& ASection, const QString& AKey, const QString& ALabel,
        TDateTime ADefault, bool ARequired);
    TINIFileConfig& AddKeyTime(TDateTime& ASource, const QString& ASection, const QString& AKey, const QString& ALabel,
        TDateTime ADefault, bool ARequired);
    TINIFileConfig& AddKeyDateTime(TDateTime& ASource, const QString& ASection, const QString& AKey,
        const QString& ALabel, TDateTime ADefault, bool ARequired);
    // Never asked: a missing entry takes the default, which is written.
    TINIFileConfig& AddKeyBoolean(bool& ASource, const QString& ASection, const QString& AKey, bool ADefault);

    // Asks for the collected settings; true at once when there are none, false when
    // the user cancels (or no dialog can be shown).
    bool Execute();

    // The number of settings Execute will ask for.
    int Pending() const { return int(FSources.size()); }

    static void SetDialogFactory(TINIFileConfigDialogFactory AFactory);

private:
    struct TSource
    {
        QString Kind; // "V", "I", "D", "T" or "DT"
        QString Section;
        QString Key;
        std::variant<QString*, qint32*, TDateTime*> Target;
        TTypeDateTime DateType = dtDate;
    };
    TINIFileConfig& AddKeyDateKind(TDateTime& ASource, const QString& AKind, TTypeDateTime AType,
        const QString& ASection, const QString& AKey, const QString& ALabel, TDateTime ADefault, bool ARequired);
    void Remember(TSource ASource);

    std::unique_ptr<TIniFile> FINI;
    std::unique_ptr<IINIFileConfigDialog> FFormRequiredKeys;
    QList<TSource> FSources;
};
