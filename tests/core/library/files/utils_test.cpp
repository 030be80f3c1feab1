#include "core/library/files/utils.h"
#include "core/runtime/db.h"
#include "core/runtime/desktop.h"
#include "core/runtime/exception.h"
#include "support/user_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString probePath()
{
    return QStringLiteral(TARVO_BINARY_DIR "/tests/version_probe");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file with some binary bytes around a version block holding these lines.
QByteArray withBlock(const QByteArray& lines)
{
    return QByteArray("\x7f"
                      "ELF garbage \x00\x01\x02",
               17)
        + "\x01TVERSIONBLOCK\x01" + lines + "\x01TVERSIONEND\x01" + QByteArray(16, '\0');
}

} // namespace

TEST(FilesUtilsVersion, BuildOfAProjectExecutableIsTheVersionCMakePutIntoIt)
{
    ASSERT_TRUE(QFileInfo::exists(probePath())) << "build the version_probe tool first";
    QProcess probe;
    probe.start(probePath(), {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    QString compiled;
    QString selfBuild;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("FileVersion=")))
            compiled = line.mid(line.indexOf(QLatin1String("FileVersion=")) + 12);
        if (line.startsWith(QLatin1String("Build=")))
            selfBuild = line.mid(6);
    }
    ASSERT_FALSE(compiled.isEmpty()) << output.toStdString();
    EXPECT_EQ(TLibFilesUtils::Build(probePath()), compiled);
    // The same through Build() of the running program, inside the probe.
    EXPECT_EQ(selfBuild, compiled);

    const QStringList report = TLibFilesUtils::InformacoesDoArquivo(probePath());
    EXPECT_EQ(report.value(0), QStringLiteral("Empresa.................:Norvane"));
    EXPECT_TRUE(report.contains(QStringLiteral("Versão do Arquivo.......:") + compiled));
    EXPECT_TRUE(report.contains(QStringLiteral("Nome Interno............:VersionProbe")));
    EXPECT_EQ(report.mid(report.size() - 2),
        QStringList({ QStringLiteral("Plataforma (OS): Win32 API"), QStringLiteral("Tipo de Arquivo: Aplicacao") }));
}

TEST(FilesUtilsVersion, FilesWithoutVersionInformation)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nada.exe"));
    EXPECT_EQ(TLibFilesUtils::InformacoesDoArquivo(missing), QStringList { QStringLiteral("Arquivo não encontrado") });
    EXPECT_EQ(TLibFilesUtils::Build(missing), QString());

    // The test program itself links the reader but has no block of its own.
    const QString self = QCoreApplication::applicationFilePath();
    EXPECT_TRUE(TLibFilesUtils::InformacoesDoArquivo(self).isEmpty());
    EXPECT_EQ(TLibFilesUtils::Build(self), QString());

    const QString unterminated = dir.filePath(QStringLiteral("meio.bin"));
    writeFile(unterminated,
        QByteArray("\x01TVERSIONBLOCK\x01"
                   "FileVersion=1.0.0.0\n"));
    EXPECT_TRUE(TLibFilesUtils::InformacoesDoArquivo(unterminated).isEmpty());
}

TEST(FilesUtilsVersion, ReportLinesFollowTheBlock)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("app.bin"));
    // A stray marker before the real block is passed over.
    writeFile(file,
        QByteArray("\x01TVERSIONBLOCK\x01not a block\x01TVERSIONEND\x01")
            + withBlock("ProgramID=XPTO\nFileVersion=1.2.3.4\nCompanyName=Ação Ltda\nFileFlags=0x2F\n"
                        "FileOS=0x40004\nFileType=3\nFileSubtype=6\n"));
    EXPECT_EQ(TLibFilesUtils::InformacoesDoArquivo(file),
        QStringList({ QStringLiteral("Empresa.................:Ação Ltda"),
            QStringLiteral("Versão do Arquivo.......:1.2.3.4"), QStringLiteral("Identificação do Produto:XPTO"),
            QStringLiteral("Atributos: *Debug* *Special Build* *Private Build* *Pre-Release Build* *Patched* "),
            QStringLiteral("Plataforma (OS): Win32 API"),
            QStringLiteral("Tipo de Arquivo: Device driver - Driver de Rede") }));
    EXPECT_EQ(TLibFilesUtils::Build(file), QStringLiteral("1.2.3.4"));
}

TEST(FilesUtilsVersion, SystemAndFileTypeTexts)
{
    struct Case
    {
        const char* fixed;
        const char* os;
        const char* type;
    };
    const Case cases[] = {
        { "FileOS=0\nFileType=0\n", "Desconhecido", "Desconhecido" },
        { "FileOS=65536\nFileType=2\n", "MS-DOS", "Dynamic-Link Lib." },
        { "FileOS=0x10001\nFileType=4\nFileSubtype=3\n", "16-bit Windows sob MS-DOS", "Fonte - Fonte TrueType" },
        { "FileOS=0x20000\nFileType=4\nFileSubtype=9\n", "16-bit OS/2", "Fonte - Fonte " },
        { "FileOS=0x30000\nFileType=3\nFileSubtype=42\n", "32-bit OS/2", "Device driver - Driver " },
        { "FileOS=0x40000\nFileType=5\n", "Windows NT", "Virtual Device" },
        { "FileOS=7\nFileType=6\n", "Fora do Padrao. Codigo: 7", "" },
        { "FileOS=4\nFileType=7\n", "Win32 API", "Static-Link Lib." },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("t.bin"));
        writeFile(file, withBlock(QByteArray("FileFlags=0\n") + c.fixed));
        EXPECT_EQ(TLibFilesUtils::InformacoesDoArquivo(file),
            QStringList({ QStringLiteral("Plataforma (OS): ") + QString::fromUtf8(c.os),
                QStringLiteral("Tipo de Arquivo: ") + QString::fromUtf8(c.type) }))
            << c.fixed;
    }
    // Without the fixed fields the report ends after the string lines.
    const QString file = dir.filePath(QStringLiteral("s.bin"));
    writeFile(file, withBlock("ProductName=Tarvo\n"));
    EXPECT_EQ(
        TLibFilesUtils::InformacoesDoArquivo(file), QStringList { QStringLiteral("Produto.................:Tarvo") });
    EXPECT_EQ(TLibFilesUtils::Build(file), QString());
}

TEST(FilesUtilsVersion, CompareBuildsNumberByNumber)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        { "2025.2.2.0", "2025.2.2.0", 0 },
        { "2025.2.10.0", "2025.2.9.0", 1 },
        { "2025.2.9.0", "2025.2.10.0", 2 },
        { "2025.2.2.10", "2025.2.2.9", 1 },
        { "2025.1.9.9", "2025.2.2.0", 2 },
        { "1.2", "1.2.0.0", 0 },
        { "1.2.0.0.5", "1.2.0.0.6", 0 },
        { "1.2.0.b", "1.2.0.a", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLibFilesUtils::CompareBuilds(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST(FilesUtilsVersion, BitsFromTheExecutableHeader)
{
    QTemporaryDir dir;
    auto file = [&dir](const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeFile(path, content);
        return path;
    };
    QByteArray elf32(64, '\0');
    elf32.replace(0, 4,
        "\x7f"
        "ELF");
    elf32[4] = 1; // 32-bit
    elf32[5] = 1; // little endian
    elf32[16] = 2; // executable
    QByteArray elf32Object = elf32;
    elf32Object[16] = 1; // relocatable object

    auto pe = [](quint16 characteristics, quint16 magic) {
        QByteArray b(0x80 + 26, '\0');
        b.replace(0, 2, "MZ");
        b[0x3C] = char(0x80);
        b.replace(0x80, 4, QByteArray("PE\0\0", 4));
        b[0x80 + 22] = char(characteristics & 0xFF);
        b[0x80 + 23] = char(characteristics >> 8);
        b[0x80 + 24] = char(magic & 0xFF);
        b[0x80 + 25] = char(magic >> 8);
        return b;
    };

    EXPECT_EQ(TLibFilesUtils::Bits(file("elf32", elf32)), 32);
    EXPECT_EQ(TLibFilesUtils::Bits(file("elf32.o", elf32Object)), 64);
    EXPECT_EQ(TLibFilesUtils::Bits(file("app.exe", pe(0x0102, 0x10b))), 32);
    EXPECT_EQ(TLibFilesUtils::Bits(file("lib.dll", pe(0x2102, 0x10b))), 64);
    EXPECT_EQ(TLibFilesUtils::Bits(file("app64.exe", pe(0x0022, 0x20b))), 64);
    EXPECT_EQ(TLibFilesUtils::Bits(file("texto.txt", "apenas texto")), 64);
    EXPECT_EQ(TLibFilesUtils::Bits(dir.filePath(QStringLiteral("nada"))), 64);
    EXPECT_EQ(TLibFilesUtils::Bits(QCoreApplication::applicationFilePath()), 64);
    EXPECT_TRUE(TLibFilesUtils::is32Bits(dir.filePath(QStringLiteral("elf32"))));
    EXPECT_TRUE(TLibFilesUtils::is64Bits(dir.filePath(QStringLiteral("nada"))));
    // This build is a 64-bit program.
    EXPECT_EQ(TLibFilesUtils::Bits(), 64);
    EXPECT_FALSE(TLibFilesUtils::is32Bits());
    EXPECT_TRUE(TLibFilesUtils::is64Bits());
}

TEST(FilesUtilsFiles, CopiarArquivosCopiesMatchesAndReportsFailures)
{
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(QStringLiteral("a.txt")), "novo a");
    writeFile(src.filePath(QStringLiteral("b.txt")), "novo b");
    writeFile(src.filePath(QStringLiteral("c.log")), "log");
    writeFile(dst.filePath(QStringLiteral("a.txt")), "antigo a");

    const QString from = src.path() + QLatin1Char('/');
    const QString to = dst.path() + QLatin1Char('/');
    EXPECT_EQ(TLibFilesUtils::CopiarArquivos(src.path(), dst.path(), false, QStringLiteral("*.txt"), false),
        QStringLiteral("Erro ao copiar ") + from + QStringLiteral("a.txt para ") + to + QStringLiteral("a.txt"));
    EXPECT_EQ(readFile(dst.filePath(QStringLiteral("a.txt"))), "antigo a");
    EXPECT_EQ(readFile(dst.filePath(QStringLiteral("b.txt"))), "novo b");
    EXPECT_FALSE(QFileInfo::exists(dst.filePath(QStringLiteral("c.log"))));

    EXPECT_EQ(TLibFilesUtils::CopiarArquivos(src.path(), dst.path(), true, QStringLiteral("*.txt"), false), QString());
    EXPECT_EQ(readFile(dst.filePath(QStringLiteral("a.txt"))), "novo a");
    EXPECT_EQ(QDir(dst.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";

    // Nothing matching, with the message box.
    RecordedMessages messages;
    EXPECT_EQ(TLibFilesUtils::CopiarArquivos(src.path(), dst.path(), true, QStringLiteral("*.doc"), true),
        QStringLiteral("Erro ao copiar ") + from + QStringLiteral("*.doc - Arquivo(s) inexistente(s)."));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown().constFirst().Caption, QStringLiteral("Cópia de arquivos."));
    EXPECT_EQ(messages.Shown().constFirst().Icon, 16);
    EXPECT_EQ(messages.Shown().constFirst().Text,
        QStringLiteral("Erro ao copiar ") + from + QStringLiteral("*.doc - Arquivo(s) inexistente(s)."));
}

TEST(FilesUtilsFiles, DeletarArquivosAndCriarPasta)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.tmp")), "x");
    writeFile(dir.filePath(QStringLiteral(".b.tmp")), "hidden");
    writeFile(dir.filePath(QStringLiteral("c.txt")), "x");
    TLibFilesUtils::DeletarArquivos(dir.path(), QStringLiteral("*.tmp"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral(".b.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("c.txt"))));

    const QString deep = dir.filePath(QStringLiteral("x/y/z"));
    EXPECT_TRUE(TLibFilesUtils::CriarPasta(QStringLiteral("  ") + deep + QStringLiteral("  ")));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_FALSE(TLibFilesUtils::CriarPasta(deep));
    EXPECT_FALSE(TLibFilesUtils::CriarPasta(dir.filePath(QStringLiteral("c.txt/sub"))));
    EXPECT_TRUE(TLibFilesUtils::CriarPasta(QString()));
}

TEST(FilesUtilsFiles, CopiarDiretorioKeepsWhatItCannotCopy)
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("origem"));
    const QString dst = root.filePath(QStringLiteral("destino"));
    QDir().mkpath(src + QStringLiteral("/sub/.oculta"));
    QDir().mkpath(dst + QStringLiteral("/sub"));
    writeFile(src + QStringLiteral("/a.dat"), "a novo");
    writeFile(src + QStringLiteral("/b.txt"), "fora do filtro");
    writeFile(src + QStringLiteral("/sub/c.dat"), "c novo");
    writeFile(src + QStringLiteral("/sub/d.dat"), "d novo");
    writeFile(src + QStringLiteral("/sub/.oculta/e.dat"), "e");
    writeFile(dst + QStringLiteral("/sub/c.dat"), "c antigo");

    const QString cwd = QDir::currentPath();
    TLibFilesUtils::CopiarDiretorio(src, dst, QStringLiteral(".dat"), false, true);
    EXPECT_EQ(QDir::currentPath(), cwd);

    EXPECT_EQ(readFile(dst + QStringLiteral("/a.dat")), "a novo");
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/a.dat")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/b.txt")));
    // Not replaced (the caller's flag holds in sub-folders too), so the source stays.
    EXPECT_EQ(readFile(dst + QStringLiteral("/sub/c.dat")), "c antigo");
    EXPECT_EQ(readFile(src + QStringLiteral("/sub/c.dat")), "c novo");
    EXPECT_EQ(readFile(dst + QStringLiteral("/sub/d.dat")), "d novo");
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/sub/d.dat")));
    EXPECT_FALSE(QFileInfo::exists(dst + QStringLiteral("/sub/.oculta")));

    TLibFilesUtils::CopiarDiretorio(src, dst, QStringLiteral(".dat"), true, false);
    EXPECT_EQ(readFile(dst + QStringLiteral("/sub/c.dat")), "c novo");
    EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/sub/c.dat")));

    // A destination inside the source is not copied into itself over and over.
    TLibFilesUtils::CopiarDiretorio(src, src + QStringLiteral("/copia"), QString(), false, false);
    EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/copia/sub/c.dat")));
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/copia/copia")));
}

TEST(FilesUtilsFiles, FileInUseSeesAnotherHoldersLock)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dados.db"));
    EXPECT_FALSE(TLibFilesUtils::FileInUse(file));
    writeFile(file, "x");
    EXPECT_FALSE(TLibFilesUtils::FileInUse(file));
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(TLibFilesUtils::FileInUse(file));
    ::close(fd);
    EXPECT_FALSE(TLibFilesUtils::FileInUse(file));
}

TEST(FilesUtilsFiles, ExecutarProgramaRunsInTheProgramsFolderWithItsArguments)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("prog.sh"));
    writeFile(script, "#!/bin/sh\npwd > saida.txt\nfor a in \"$@\"; do echo \"[$a]\" >> saida.txt; done\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(TLibFilesUtils::ExecutarPrograma(script, QStringLiteral("um \"dois tres\" ;rm"), 1, true));
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath(QStringLiteral("saida.txt")))),
        QDir(dir.path()).canonicalPath() + QStringLiteral("\n[um]\n[dois tres]\n[;rm]\n"));
    EXPECT_FALSE(TLibFilesUtils::ExecutarPrograma(dir.filePath(QStringLiteral("nada.sh")), QString(), 1, true));
}

TEST(FilesUtilsFiles, SmallMembers)
{
    EXPECT_FALSE(TLibFilesUtils::AguardarArquivoRetorno(QStringLiteral("x"), 5, QStringLiteral("falhou"), true));
    EXPECT_THROW(TLibFilesUtils::XlsToStringGrid(nullptr, QStringLiteral("a.xls")), ENotSupportedException);
    // Without a desktop no window is open.
    EXPECT_FALSE(TLibFilesUtils::ProgramaAberto(QString(), QStringLiteral("Janela de Teste")));
}

// ---------------------------------------------------------------------------------------
// Saved datasets

namespace {

// The dataset's records, one text per record ("value|value|...", null as "<null>").
QStringList contents(TDataSet& dataSet)
{
    QStringList rows;
    dataSet.First();
    while (!dataSet.Eof()) {
        QStringList values;
        for (const TField* field : dataSet.Fields())
            values << (field->IsNull() ? QStringLiteral("<null>") : field->AsString());
        rows << values.join(QLatin1Char('|'));
        dataSet.Next();
    }
    return rows;
}

QStringList fieldNames(const TDataSet& dataSet)
{
    QStringList names;
    for (const TField* field : dataSet.Fields())
        names << field->FieldName();
    return names;
}

void fillSample(TDataSet& dataSet)
{
    dataSet.FieldDefs().Add(QStringLiteral("Codigo"), ftInteger);
    dataSet.FieldDefs().Add(QStringLiteral("Nome"), ftString, 40);
    dataSet.FieldDefs().Add(QStringLiteral("Preco"), ftFloat);
    dataSet.FieldDefs().Add(QStringLiteral("Ativo"), ftBoolean);
    dataSet.FieldDefs().Add(QStringLiteral("Cadastro"), ftDate);
    dataSet.FieldDefs().Add(QStringLiteral("Hora"), ftTime);
    dataSet.FieldDefs().Add(QStringLiteral("Alterado"), ftDateTime);
    dataSet.FieldDefs().Add(QStringLiteral("Foto"), ftBlob);
    dataSet.CreateDataSet();
    dataSet.Append();
    dataSet.FieldByName(QStringLiteral("Codigo"))->setAsInteger(1);
    dataSet.FieldByName(QStringLiteral("Nome"))->setAsString(QStringLiteral("Ação \"x\""));
    dataSet.FieldByName(QStringLiteral("Preco"))->setAsFloat(12.5);
    dataSet.FieldByName(QStringLiteral("Ativo"))->setAsBoolean(true);
    dataSet.FieldByName(QStringLiteral("Cadastro"))->setValue(QDate(2025, 3, 7));
    dataSet.FieldByName(QStringLiteral("Hora"))->setValue(QTime(14, 5, 9));
    dataSet.FieldByName(QStringLiteral("Alterado"))->setValue(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 42)));
    dataSet.FieldByName(QStringLiteral("Foto"))->setValue(QByteArray("\x00\xff\x10", 3));
    dataSet.Post();
    dataSet.Append();
    dataSet.FieldByName(QStringLiteral("Codigo"))->setAsInteger(2);
    // Left being edited: the save posts it.
}

} // namespace

TEST(FilesUtilsDataSets, SavedRecordsReadBackWithTheirTypes)
{
    QTemporaryDir dir;
    TDataSet dataSet;
    fillSample(dataSet);
    const QString file = dir.filePath(QStringLiteral("produtos"));
    TLibFilesUtils::SalvarArquivoBinario(&dataSet, file);
    EXPECT_EQ(dataSet.State(), dsBrowse);
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".cds")));

    auto loaded = TLibFilesUtils::AbrirArquivoBinario(file + QStringLiteral(".cds"), false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(fieldNames(*loaded), fieldNames(dataSet));
    EXPECT_EQ(contents(*loaded), contents(dataSet));
    loaded->First();
    EXPECT_EQ(loaded->FieldByName(QStringLiteral("Alterado"))->Value().toDateTime(),
        QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 42)));
    EXPECT_EQ(loaded->FieldByName(QStringLiteral("Foto"))->AsBytes(), QByteArray("\x00\xff\x10", 3));
    EXPECT_EQ(loaded->FieldByName(QStringLiteral("Preco"))->DataType(), ftFloat);

    EXPECT_FALSE(TLibFilesUtils::AbrirArquivoBinario(dir.filePath(QStringLiteral("nada.cds")), false));
}

TEST(FilesUtilsDataSets, FieldsAreAddedAndRemovedInTheFile)
{
    QTemporaryDir dir;
    TDataSet dataSet;
    fillSample(dataSet);
    const QString file = dir.filePath(QStringLiteral("p.cds"));

    TLibFilesUtils::CriarCampoArquivoBinario(&dataSet, QStringLiteral("Estoque"), ftInteger, 0, 7, false, file);
    EXPECT_EQ(fieldNames(dataSet).constLast(), QStringLiteral("Estoque"));
    EXPECT_EQ(dataSet.RecordCount(), 2);
    dataSet.First();
    EXPECT_EQ(dataSet.FieldByName(QStringLiteral("Estoque"))->AsInteger(), 7);
    EXPECT_EQ(dataSet.FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("Ação \"x\""));

    // Redefining a field replaces it, with the new default everywhere.
    TLibFilesUtils::CriarCampoArquivoBinario(
        &dataSet, QStringLiteral("nome"), ftString, 10, QStringLiteral("?"), false, file);
    EXPECT_EQ(fieldNames(dataSet).filter(QStringLiteral("nome"), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(dataSet.FieldByName(QStringLiteral("Nome"))->AsString(), QStringLiteral("?"));

    EXPECT_THROW(TLibFilesUtils::CriarCampoArquivoBinario(
                     &dataSet, QStringLiteral("Obrigatorio"), ftInteger, 0, QVariant(), true, file),
        EDatabaseError);

    TLibFilesUtils::ExcluirCampoArquivoBinario(&dataSet, QStringLiteral("PRECO"), file);
    EXPECT_FALSE(fieldNames(dataSet).contains(QStringLiteral("Preco")));
    auto loaded = TLibFilesUtils::AbrirArquivoBinario(file, false);
    EXPECT_EQ(fieldNames(*loaded), fieldNames(dataSet));
    EXPECT_EQ(contents(*loaded), contents(dataSet));

    const QStringList before = fieldNames(dataSet);
    TLibFilesUtils::ExcluirCampoArquivoBinario(&dataSet, QStringLiteral("NaoExiste"), file);
    EXPECT_EQ(fieldNames(dataSet), before);
}

TEST(FilesUtilsDataSets, ABlankNameAsksAndACancelSavesNothing)
{
    QTemporaryDir dir;
    TDataSet dataSet;
    fillSample(dataSet);
    QStringList asked;
    TDesktopHooks hooks;
    hooks.AskSaveFileName = [&](const QString& ACaption, const QString& AFilter, const QString& ASuffix) {
        asked << ACaption << AFilter << ASuffix;
        return QString();
    };
    TDesktop::install(hooks);
    TLibFilesUtils::SalvarArquivoBinario(&dataSet, QStringLiteral("  "));
    TDesktop::reset();
    EXPECT_EQ(asked,
        QStringList(
            { QStringLiteral("Salvar arquivo"), QStringLiteral("Arquivos de dados (*.cds)"), QStringLiteral("cds") }));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(FilesUtilsDataSets, NewFileBackupAndRestore)
{
    QTemporaryDir dir;
    TLibFilesUtils::CriarArquivoBinario(QStringLiteral("config"), dir.path());
    const QString file = dir.filePath(QStringLiteral("config.cds"));
    auto empty = TLibFilesUtils::AbrirArquivoBinario(file, false);
    ASSERT_TRUE(empty);
    EXPECT_EQ(fieldNames(*empty), QStringList { QStringLiteral("Codigo") });
    EXPECT_EQ(empty->FieldByName(QStringLiteral("Codigo"))->DataType(), ftInteger);
    EXPECT_EQ(empty->RecordCount(), 0);

    // A unique name, since the backup folder is the one beside the test program.
    const QString name = QStringLiteral("bkp_%1.cds").arg(::getpid());
    const QString saved = dir.filePath(name);
    TDataSet dataSet;
    fillSample(dataSet);
    TLibFilesUtils::SalvarArquivoBinario(&dataSet, saved);
    const QByteArray good = readFile(saved);
    const QString backup = TLibFilesUtils::BackupFolder() + name;
    EXPECT_FALSE(TLibFilesUtils::RestaurarArquivoBinario(saved)) << "no backup yet";
    TLibFilesUtils::BackupArquivoBinario(saved);
    ASSERT_EQ(readFile(backup), good);

    // A damaged file comes back from the backup when opened.
    writeFile(saved, "{ nao e json");
    RecordedMessages messages;
    auto restored = TLibFilesUtils::AbrirArquivoBinario(saved, false);
    ASSERT_TRUE(restored);
    EXPECT_EQ(contents(*restored), contents(dataSet));
    EXPECT_EQ(readFile(saved), good);
    EXPECT_TRUE(messages.Shown().isEmpty());

    // Without a backup the box says so and the reading error is raised.
    QFile::remove(backup);
    writeFile(saved, "{\"format\": \"outro\"}");
    EXPECT_THROW(TLibFilesUtils::AbrirArquivoBinario(saved, true), EDatabaseError);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown().constFirst().Caption, QStringLiteral("Atenção"));
    EXPECT_EQ(messages.Shown().constFirst().Text,
        QStringLiteral("O Arquivo ") + saved
            + QStringLiteral(" foi alterado ou corrompido.\r\nO Sistema será fechado."));
}

TEST(FilesUtilsDataSets, AFieldSizeThatIsNoNumberIsADamagedFile)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("tamanho_%1.cds").arg(::getpid());
    const QString saved = dir.filePath(name);
    TDataSet dataSet;
    fillSample(dataSet);
    TLibFilesUtils::SalvarArquivoBinario(&dataSet, saved);
    const QByteArray good = readFile(saved);
    TLibFilesUtils::BackupArquivoBinario(saved);
    const QString backup = TLibFilesUtils::BackupFolder() + name;
    QByteArray damaged = good;
    damaged.replace("\"size\": 0", "\"size\": \"dez\"");
    ASSERT_NE(damaged, good);

    // Restored from the backup, as any damaged file.
    writeFile(saved, damaged);
    RecordedMessages messages;
    auto restored = TLibFilesUtils::AbrirArquivoBinario(saved, false);
    ASSERT_TRUE(restored);
    EXPECT_EQ(contents(*restored), contents(dataSet));
    EXPECT_EQ(readFile(saved), good);

    // Without a backup: the box, then the reading error.
    QFile::remove(backup);
    writeFile(saved, damaged);
    EXPECT_THROW(TLibFilesUtils::AbrirArquivoBinario(saved, false), EDatabaseError);
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown().constFirst().Text,
        QStringLiteral("O Arquivo ") + saved + QStringLiteral(" foi alterado ou corrompido."));
}
