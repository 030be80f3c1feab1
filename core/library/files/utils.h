#pragma once

#include "core/runtime/db.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QTableWidget;

// File and program utilities: the version report and file version ("build") of an
// executable, its bitness, starting a program, copying and deleting files, creating
// folders, and the saved files of in-memory datasets with their backup copies.
//
// Version information. Each of our executables carries a version block that CMake
// compiles into it (cmake/version_block.cpp.in); the reader finds it by scanning the
// file's bytes, so it works on any file and needs no loader. The block is
//
//     "\x01TVERSIONBLOCK\x01" <lines> "\x01TVERSIONEND\x01"
//
// where each line is "Key=Value\n" in UTF-8 (the value is what follows the first "=").
// String keys: CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
// OriginalFilename, ProductName, ProductVersion, ProgramID, Comments, LegalTrademarks.
// Fixed keys, numbers in decimal or "0x" hexadecimal: FileFlagsMask, FileFlags, FileOS,
// FileType, FileSubtype (the values of a Windows fixed version block), and
// FileVersionMS/FileVersionLS ("major.minor", "release.build"). The fixed part counts
// as present when FileFlags, FileOS and FileType are. A file without a well-formed
// block has no version information.
//
// Saved datasets. The files of the in-memory datasets (extension "cds") are JSON
// documents of our own, written in UTF-8:
//
//     { "format": "tarvo-dataset", "version": 1,
//       "fields": [ { "name": "Codigo", "type": "ftInteger", "size": 0 }, ... ],
//       "records": [ [ <value of field 1>, <value of field 2>, ... ], ... ] }
//
// A field's type is the name of its TFieldType ("ftString", "ftInteger", "ftFloat",
// "ftDate", ...). Values follow the field order: null is JSON null, texts JSON strings,
// numbers and Booleans JSON numbers and Booleans, dates, times and date-times the
// texts "yyyy-mm-dd", "hh:mm:ss.zzz" and "yyyy-mm-ddThh:mm:ss.zzz", binary values
// base64 texts. A file that does not read as such a document is damaged. Only the
// records are saved, never pending changes.
class TLibFilesUtils
{
public:
    // True when the file exists and cannot be opened for reading and writing with an
    // exclusive lock (another process holds a lock on it, or it may not be written).
    static bool FileInUse(const QString& AFileName);
    // Waits for nothing: always false.
    static bool AguardarArquivoRetorno(const QString& ArquivoRetorno, qint32 TempoEsperaEmSegundos,
        const QString& MensagemFalhaComunicacao, bool TestarArquivoemUso);
    // Copies the files of Origem that match Mascara (wildcards, letter case counts) into
    // Destino; an existing destination is replaced only with Sobrescrever. Returns the
    // error lines (empty when every copy succeeded); with uMensagem each error is also
    // shown in an error box.
    static QString CopiarArquivos(
        const QString& Origem, const QString& Destino, bool Sobrescrever, const QString& Mascara, bool uMensagem);
    // Deletes the files of Caminho that match Mascara, hidden files excepted; failures
    // are ignored.
    static void DeletarArquivos(const QString& Caminho, const QString& Mascara);
    // Creates the folder and its missing parents: true when the deepest folder was
    // created now, false when it existed or cannot be created; true for an empty path.
    static bool CriarPasta(const QString& Caminho);
    // Copies the files of DirOrigem whose names end with Filtro, and its sub-folders
    // with the same settings, into DirDest (created when missing). An existing file is
    // replaced only with Sobrescrever; with ExcluirArqOrigem a source file is deleted
    // once its copy succeeded, so a file that was not copied stays where it was. Hidden
    // entries and links to folders are left out; the process's current folder is not
    // touched.
    static void CopiarDiretorio(const QString& DirOrigem, const QString& DirDest, const QString& Filtro,
        bool Sobrescrever, bool ExcluirArqOrigem);
    // Starts FileName in its own folder with Params (split into arguments as a shell
    // would, quotes grouping words, but no shell runs); with Wait it waits for the
    // program to end. True when it started. WindowState has no meaning here.
    static bool ExecutarPrograma(const QString& FileName, const QString& Params, quint16 WindowState, bool Wait);

    // The version report of a file: "Arquivo não encontrado" for a missing file, an
    // empty list for a file without version information, else one line per string key
    // present (label and value) and the attribute, system and file-type lines.
    static QStringList InformacoesDoArquivo(const QString& AFile);
    // The file version of the report ("2025.2.2.0"); empty when there is none.
    static QString Build(const QString& AFile);
    // Build of the running executable.
    static QString Build();
    // True when this program shows a top-level window of that class (its class name;
    // empty for any) and caption. Windows of other programs are not seen here.
    static bool ProgramaAberto(const QString& Classe, const QString& Caption);
    // 0 equal, 1 the first is newer, 2 the second is. The first four "."-fields are
    // compared as numbers ("2025.2.2.10" is newer than "2025.2.2.9"); a field that is not
    // a number is compared as text, and a missing field counts as 0.
    static quint8 CompareBuilds(const QString& ABuild1, const QString& ABuild2);
    // 32 or 64 for the running program.
    static quint8 Bits();
    // 32 for a 32-bit executable (ELF of class 32, or a PE32 program that is not a
    // library), 64 for anything else, a missing file included.
    static quint8 Bits(const QString& AFile);
    static bool is32Bits();
    static bool is32Bits(const QString& AFile);
    static bool is64Bits();
    static bool is64Bits(const QString& AFile);

    // Saves the dataset's records (a pending edit posted first) to Arquivo, extension
    // "cds" added when it has none; a blank Arquivo asks for the name, and a cancelled
    // dialog saves nothing.
    static void SalvarArquivoBinario(TDataSet* TbBinario, const QString& Arquivo);
    // Adds (or redefines) the field Nome and saves the dataset with ValorDefault in it
    // for every record; TbBinario is then reloaded from the file. A required field
    // with a null default is refused while the dataset has records.
    static void CriarCampoArquivoBinario(TDataSet* TbBinario, const QString& Nome, TFieldType Tipo, qint32 Tamanho,
        const QVariant& ValorDefault, bool Requerido, const QString& Arquivo);
    // Removes the field Nome, when there is one, from the dataset and its file.
    static void ExcluirCampoArquivoBinario(TDataSet* TbBinario, const QString& Nome, const QString& Arquivo);
    // An empty dataset file with the single integer field "Codigo", in Path or, when
    // Path is blank, in the executable's folder.
    static void CriarArquivoBinario(const QString& AArquivo, const QString& Path);
    // Copies the file into the backup folder ("Temp/" beside the executable).
    static void BackupArquivoBinario(const QString& AArquivo);
    // Copies the file back from the backup folder; false when there is no backup or the
    // copy failed.
    static bool RestaurarArquivoBinario(const QString& AArquivo);
    // The dataset of the file (nothing when the file does not exist). A damaged file is
    // restored from its backup once; when that fails an error box says so (and, with
    // ATerminateApplication, the application is asked to end) and the reading error is
    // raised.
    static std::unique_ptr<TDataSet> AbrirArquivoBinario(const QString& AArquivo, bool ATerminateApplication);
    // Spreadsheet automation does not exist here: raises ENotSupportedException.
    static bool XlsToStringGrid(QTableWidget* AStringGrid, const QString& AArquivoXLS);

    // The version block of a file, when it has a well-formed one (key -> value).
    static std::optional<QMap<QString, QString>> ReadVersionBlock(const QString& AFile);
    // The backup folder of the dataset files, with a trailing "/".
    static QString BackupFolder();
};
