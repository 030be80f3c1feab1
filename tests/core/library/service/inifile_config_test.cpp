#include "core/runtime/exception.h"
#include "core/runtime/sysutils.h"
#include "core/library/crypt/crypt.h"
#include "core/library/service/inifile_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadBytes(const QString& AFile)
{
    QFile file(AFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& AFile, const QByteArray& ABytes)
{
    QFile file(AFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
}

bool HasLineBreak(const QString& AText)
{
    return AText.contains(QChar(u'\n')) || AText.contains(QChar(u'\r'));
}

// A dialog that records what it is asked and answers from a script.
struct TRecordingDialog : IINIFileConfigDialog
{
    struct TField
    {
        QString Kind;
        QString Alias;
        QString Label;
        QString Text;
        bool Required;
        QString KeyCript;
    };
    static inline QList<TField> Fields;
    static inline int Shown = 0;
    static inline bool Confirm = true;
    static inline QList<TFormDinamicoAnswer> Answers;

    void AddEdit(const QString& AAlias, const QString& ALabel, const QString& AText, bool ARequired,
        const QString& AKeyCript) override
    {
        Fields << TField { "edit", AAlias, ALabel, AText, ARequired, AKeyCript };
    }
    void AddSpinEdit(const QString& AAlias, const QString& ALabel, qint32 AValue, bool ARequired) override
    {
        Fields << TField { "spin", AAlias, ALabel, QString::number(AValue), ARequired, QString() };
    }
    void AddDateTimePicker(
        const QString& AAlias, const QString& ALabel, TDateTime AValue, TTypeDateTime AType, bool ARequired) override
    {
        Fields << TField { QStringLiteral("picker%1").arg(int(AType)), AAlias, ALabel, FloatToStr(AValue), ARequired,
            QString() };
    }
    int Count() const override { return int(Fields.size()); }
    bool Execute(QList<TFormDinamicoAnswer>& AAnswers) override
    {
        ++Shown;
        AAnswers = Answers;
        return Confirm;
    }
};

class INIFileConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRecordingDialog::Fields.clear();
        TRecordingDialog::Shown = 0;
        TRecordingDialog::Confirm = true;
        TRecordingDialog::Answers.clear();
        TINIFileConfig::SetDialogFactory([](const QString&) -> std::unique_ptr<IINIFileConfigDialog> {
            return std::make_unique<TRecordingDialog>();
        });
    }
    void TearDown() override { TINIFileConfig::SetDialogFactory(nullptr); }
    QString File() const { return FDir.filePath(QStringLiteral("config.ini")); }

    QTemporaryDir FDir;
};

} // namespace

TEST(TIniFileTest, NamesWithoutLetterCaseValuesAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    WriteBytes(path,
        "; comentário\r\n[Banco]\r\n  Caminho = C:\\Dados\\\"Base\".fdb  \r\nAspas=\"abc\"\r\nVazio=\r\n\r\n"
        "[banco]\r\nCaminho=segunda\r\n[Outra]\r\nN=0x1F\r\nB=2\r\nX=abc\r\nData=07/03/2025\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("BANCO"), QStringLiteral("caminho"), QString()),
        QStringLiteral("C:\\Dados\\\"Base\".fdb"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("banco"), QStringLiteral("Aspas"), QString()), QStringLiteral("\"abc\""));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Banco"), QStringLiteral("Vazio"), QStringLiteral("d")), QString());
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("Banco"), QStringLiteral("Nada"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("banco"), QStringLiteral("VAZIO")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("banco")), (QStringList { "Caminho", "Aspas", "Vazio" }));
    EXPECT_EQ(ini.ReadSections(), (QStringList { "Banco", "banco", "Outra" }));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Outra"), QStringLiteral("N"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Outra"), QStringLiteral("X"), -99999), -99999);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Outra"), QStringLiteral("B"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Outra"), QStringLiteral("X"), false));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("Outra"), QStringLiteral("Data"), -1), TDateTime::EncodeDate(2025, 3, 7));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("Outra"), QStringLiteral("X"), -1), TDateTime(-1));

    // A file that is not UTF-8 reads as Windows-1252.
    WriteBytes(path, "[S]\nNome=Jo\xE3o\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("nome"), QString()), QStringLiteral("João"));
}

TEST(TIniFileTest, WritesKeepTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    WriteBytes(path, "; topo\r\n[Banco]\r\nCAMINHO=velho\r\nPorta=3050\r\n\r\n[Outra]\r\nX=1\r\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("banco"), QStringLiteral("caminho"), QStringLiteral("novo"));
    ini.WriteInteger(QStringLiteral("Banco"), QStringLiteral("Timeout"), 30);
    ini.WriteBool(QStringLiteral("Nova"), QStringLiteral("Ativo"), true);
    ini.WriteDate(QStringLiteral("Nova"), QStringLiteral("Data"), TDateTime::EncodeDate(2025, 3, 7));
    EXPECT_EQ(ReadBytes(path),
        QByteArray("; topo\r\n[Banco]\r\nCAMINHO=novo\r\nPorta=3050\r\nTimeout=30\r\n\r\n[Outra]\r\nX=1\r\n\r\n"
                   "[Nova]\r\nAtivo=1\r\nData=07/03/2025\r\n"));
    ini.DeleteKey(QStringLiteral("banco"), QStringLiteral("porta"));
    ini.EraseSection(QStringLiteral("outra"));
    EXPECT_EQ(ReadBytes(path),
        QByteArray("; topo\r\n[Banco]\r\nCAMINHO=novo\r\nTimeout=30\r\n\r\n[Nova]\r\nAtivo=1\r\nData=07/03/2025\r\n"));

    // A new file is written with line feeds.
    TIniFile fresh(dir.filePath(QStringLiteral("b.ini")));
    fresh.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_EQ(ReadBytes(fresh.FileName()), QByteArray("[S]\nK=v\n"));
    EXPECT_THROW(TIniFile(dir.filePath(QStringLiteral("nao/existe.ini"))).WriteString("S", "K", "v"), Exception);
}

TEST(TIniFileTest, NamesThatWouldWriteOtherLinesAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    const QByteArray before("[S]\r\nK=v\r\n");
    WriteBytes(path, before);
    TIniFile ini(path);
    const struct
    {
        QString Section;
        QString Key;
        QString Named; // as the message names it
    } cases[] = {
        { QStringLiteral("SEC]\r\n[EVIL"), QStringLiteral("K"), QStringLiteral("SEC]\\r\\n[EVIL") },
        { QStringLiteral("S"), QStringLiteral("K\r\nMAL"), QStringLiteral("K\\r\\nMAL") },
        { QStringLiteral("S"), QStringLiteral("K\nMAL"), QStringLiteral("K\\nMAL") },
        { QStringLiteral("S\r"), QStringLiteral("K"), QStringLiteral("S\\r") },
        { QStringLiteral("S"), QStringLiteral("K=X"), QStringLiteral("K=X") },
        { QStringLiteral("[S"), QStringLiteral("K"), QStringLiteral("[S") },
        { QStringLiteral("S"), QStringLiteral("[K]"), QStringLiteral("[K]") },
    };
    for (const auto& c : cases) {
        QString message;
        try {
            ini.WriteString(c.Section, c.Key, QStringLiteral("x"));
        } catch (const Exception& e) {
            message = e.message();
        }
        EXPECT_EQ(message,
            QStringLiteral("O nome \"%1\" no arquivo de configuração \"%2\" contém uma quebra de linha, \"[\", \"]\" "
                           "ou \"=\", que um nome de seção ou chave não pode conter.")
                .arg(c.Named, path));
        EXPECT_EQ(ReadBytes(path), before) << qPrintable(c.Named);
    }
    // Other characters stay allowed in names.
    ini.WriteString(QStringLiteral("Seção 2.0"), QStringLiteral("Chave; com: sinais"), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Seção 2.0"), QStringLiteral("Chave; com: sinais"), QString()), "v");
}

TEST(TIniFileTest, EveryValueReadsBackAsWritten)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("a.ini")));
    // An enciphered text with a line break in it, as some keys give.
    QString cipher;
    for (int key = 0; !HasLineBreak(cipher); ++key)
        cipher = TLibCrypt::Criptografar(QStringLiteral("senha secreta 123"), QString::number(key));
    const struct
    {
        QString value;
        bool plain; // stored on its line as it is
    } cases[] = {
        { QStringLiteral("a|b \"c\""), true },
        { QStringLiteral("\"entre aspas\""), true },
        { QStringLiteral("C:\\new\\<13>"), true },
        { QString(), true },
        { QStringLiteral("  com brancos  "), false },
        { QStringLiteral("linha\r\nquebrada"), false },
        { QStringLiteral("tab\tno meio"), false },
        { QStringLiteral("\"<13>\""), false }, // would read as a line break
        { QStringLiteral("\" x\""), false },
        { cipher, false },
    };
    for (const auto& c : cases) {
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), c.value);
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("x")), c.value)
            << qPrintable(c.value);
        const QString line = QString::fromUtf8(ReadBytes(ini.FileName())).section('\n', 1, 1);
        EXPECT_EQ(line == QStringLiteral("K=") + c.value, c.plain) << qPrintable(line);
        EXPECT_FALSE(line.contains('\r')) << qPrintable(line);
    }
}

TEST_F(INIFileConfigTest, SettingsInTheFileAreReadAndNothingIsAsked)
{
    const QByteArray before
        = "[S]\nTexto=valor\nNumero=42\nData=07/03/2025\nHora=14:05:00\nQuando=07/03/2025 14:05:00\n"
          "Ligado=0\nSenha="
        + TIniFile::EncodeValue(TLibCrypt::Criptografar("segredo", "k")).toUtf8() + "\n";
    WriteBytes(File(),
        "[S]\nTexto=valor\nNumero=42\nData=07/03/2025\nHora=14:05:00\nQuando=07/03/2025 14:05:00\nLigado=0\n"
        "Senha="
            + TIniFile::EncodeValue(TLibCrypt::Criptografar("segredo", "k")).toUtf8() + "\n");
    QString texto, senha, opcional;
    qint32 numero = -1, faltando = -1;
    TDateTime data, hora, quando, semData = 5;
    bool ligado = true, novo = false;
    TINIFileConfig config(File());
    config.AddKeyString(texto, "S", "Texto", "", "", true)
        .AddKeyString(senha, "S", "Senha", "", "", true, "k")
        .AddKeyString(opcional, "S", "Opcional", "", "", false)
        .AddKeyInteger(numero, "S", "Numero", "", 0, true)
        .AddKeyInteger(faltando, "S", "Faltando", "", 0, false)
        .AddKeyDate(data, "S", "Data", "", 0, true)
        .AddKeyTime(hora, "S", "Hora", "", 0, true)
        .AddKeyDateTime(quando, "S", "Quando", "", 0, true)
        .AddKeyDate(semData, "S", "SemData", "", 0, false)
        .AddKeyBoolean(ligado, "S", "Ligado", true)
        .AddKeyBoolean(novo, "S", "Novo", true);
    EXPECT_TRUE(config.Execute());
    EXPECT_EQ(TRecordingDialog::Shown, 0);
    EXPECT_EQ(texto, QStringLiteral("valor"));
    EXPECT_EQ(senha, QStringLiteral("segredo"));
    EXPECT_EQ(opcional, QString());
    EXPECT_EQ(numero, 42);
    EXPECT_EQ(faltando, 0);
    EXPECT_EQ(data, TDateTime::EncodeDate(2025, 3, 7));
    EXPECT_EQ(hora, TDateTime::EncodeTime(14, 5, 0, 0));
    EXPECT_DOUBLE_EQ(quando.value(), TDateTime::EncodeDate(2025, 3, 7) + TDateTime::EncodeTime(14, 5, 0, 0));
    EXPECT_EQ(semData, TDateTime(0));
    EXPECT_FALSE(ligado);
    // Only the missing Boolean was written.
    EXPECT_TRUE(novo);
    EXPECT_EQ(ReadBytes(File()), before + "Novo=1\n");
}

TEST_F(INIFileConfigTest, MissingRequiredSettingsTakeTheirDefaultOrAreAsked)
{
    WriteBytes(File(), "[S]\nNumero=-99999\nBranco=   \n");
    const QString encipheredDefault = TLibCrypt::Criptografar(QStringLiteral("padrão"), QStringLiteral("k"));
    QString branco, texto, senha;
    qint32 numero = -1, comPadrao = -1;
    TDateTime data = 5, hora = 5;
    TINIFileConfig config(File());
    config.AddKeyString(branco, "S", "Branco", "Branco do arquivo", encipheredDefault, true, "k")
        .AddKeyString(texto, "S", "Texto", " ", "", true)
        .AddKeyString(senha, "S", "Senha", "Senha", "", true, "k")
        .AddKeyInteger(numero, "S", "Numero", "Número", 0, true)
        .AddKeyInteger(comPadrao, "S", "ComPadrao", "", 7, true)
        .AddKeyDate(data, "S", "Data", "", 0, true)
        .AddKeyDateTime(hora, "S", "Quando", "", 0, true);
    // A blank value with a default: the default is written and deciphered into the variable.
    EXPECT_EQ(branco, QStringLiteral("padrão"));
    EXPECT_EQ(comPadrao, 7);
    ASSERT_EQ(TRecordingDialog::Fields.size(), 5);
    EXPECT_EQ(TRecordingDialog::Fields[0].Alias, QStringLiteral("V|S|Texto"));
    EXPECT_EQ(TRecordingDialog::Fields[0].Label, QStringLiteral("Texto:"));
    EXPECT_EQ(TRecordingDialog::Fields[1].KeyCript, QStringLiteral("k"));
    EXPECT_EQ(TRecordingDialog::Fields[2].Alias, QStringLiteral("I|S|Numero"));
    EXPECT_EQ(TRecordingDialog::Fields[3].Kind, QStringLiteral("picker0"));
    EXPECT_EQ(TRecordingDialog::Fields[4].Alias, QStringLiteral("DT|S|Quando"));
    EXPECT_EQ(config.Pending(), 5);
    EXPECT_EQ(numero, 0);
    EXPECT_EQ(data, TDateTime(0));

    // Cancelled: the variables stay as they were set and the file as it was.
    const QByteArray before = ReadBytes(File());
    TRecordingDialog::Confirm = false;
    EXPECT_FALSE(config.Execute());
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_EQ(texto, QString());

    const QString typed = QStringLiteral("a|b \"c\"");
    const QString when = QStringLiteral("08/03/2025 09:10:11");
    const double whenValue = TDateTime::EncodeDate(2025, 3, 8) + TDateTime::EncodeTime(9, 10, 11, 0);
    TRecordingDialog::Confirm = true;
    TRecordingDialog::Answers = {
        { "V|S|Texto", typed, QString(), typed },
        { "V|S|Senha", QStringLiteral("s|\"1"), TLibCrypt::Criptografar(QStringLiteral("s|\"1"), "k"), "s|\"1" },
        { "I|S|Numero", QStringLiteral("12"), QString(), 12 },
        { "D|S|Data", QStringLiteral("07/03/2025"), QString(), TDateTime::EncodeDate(2025, 3, 7).value() },
        { "DT|S|Quando", when, QString(), whenValue },
    };
    EXPECT_TRUE(config.Execute());
    EXPECT_EQ(texto, typed);
    EXPECT_EQ(senha, QStringLiteral("s|\"1"));
    EXPECT_EQ(numero, 12);
    EXPECT_EQ(data, TDateTime::EncodeDate(2025, 3, 7));
    EXPECT_DOUBLE_EQ(hora.value(), whenValue);

    TIniFile ini(File());
    EXPECT_EQ(ini.ReadString("S", "Texto", ""), typed);
    EXPECT_EQ(TLibCrypt::Criptografar(ini.ReadString("S", "Senha", ""), "k"), QStringLiteral("s|\"1"));
    EXPECT_EQ(ini.ReadString("S", "Branco", ""), encipheredDefault);
    EXPECT_EQ(ini.ReadInteger("S", "Numero", 0), 12);
    EXPECT_EQ(ini.ReadInteger("S", "ComPadrao", 0), 7);
    EXPECT_EQ(ini.ReadString("S", "Data", ""), QStringLiteral("07/03/2025"));
    EXPECT_EQ(ini.ReadString("S", "Quando", ""), QStringLiteral("08/03/2025 09:10:11"));
}

TEST_F(INIFileConfigTest, WithoutADialogNothingCanBeAskedAndANameWithoutFolderIsBesideTheProgram)
{
    TINIFileConfig::SetDialogFactory(nullptr);
    QString texto;
    TINIFileConfig config(File());
    config.AddKeyString(texto, "S", "Texto", "", "", true);
    EXPECT_FALSE(config.Execute());

    TINIFileConfig beside(QStringLiteral("tarvo-teste-inexistente.ini"));
    EXPECT_EQ(beside.INI().FileName(), QCoreApplication::applicationDirPath() + "/tarvo-teste-inexistente.ini");
}
