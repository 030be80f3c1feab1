// The object mapping (objects to JSON and back), single-value conversions, text to
// JSON, pairs between objects and dataset rows as JSON.
#include "core/library/database/dataset.h"
#include "core/library/json/json.h"
#include "support/models_fixture.h"
#include "support/sqlite_database.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <memory>

using namespace ModelsFixture;

namespace {

// An item type with no members; the SemTipo list uses it to show what writing does with an item
// type it cannot map.
struct TSemNome
{
};

// Exposes one TListBasic per item type through read-only pointer properties, so the mapper reaches
// each list through its getter, which returns the address of the member list.
class TListas : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TListBasic<TSemNome>* SemTipo READ SemTipo)
    Q_PROPERTY(TListBasic<QString>* Textos READ Textos)
    Q_PROPERTY(TListBasic<bool>* Flags READ Flags)
    Q_PROPERTY(TListBasic<double>* Numeros READ Numeros)
    Q_PROPERTY(TListBasic<TDateTime>* Momentos READ Momentos)
    Q_PROPERTY(TListBasic<ModelsFixture::TNo>* Objetos READ Objetos)
public:
    TListBasic<TSemNome>* SemTipo() { return &FSemTipo; }
    TListBasic<QString>* Textos() { return &FTextos; }
    TListBasic<bool>* Flags() { return &FFlags; }
    TListBasic<double>* Numeros() { return &FNumeros; }
    TListBasic<TDateTime>* Momentos() { return &FMomentos; }
    TListBasic<TNo>* Objetos() { return &FObjetos; }

    // The lists are public so the tests can fill them directly.
    TListBasic<TSemNome> FSemTipo;
    TListBasic<QString> FTextos;
    TListBasic<bool> FFlags;
    TListBasic<double> FNumeros;
    TListBasic<TDateTime> FMomentos;
    TListBasic<TNo> FObjetos;
};

TJSON parse(const char* AText)
{
    return LibJson::parse(QString::fromUtf8(AText));
}

QString dump(const TJSON& AJSON)
{
    return LibJson::toQString(AJSON);
}

} // namespace

TEST(LibJsonMapping, AttributesBarOneDirectionUnlessIgnored)
{
    TCliente cliente;
    cliente.FSenha = "s";
    cliente.FToken = "t";
    cliente.FInterno = "i";
    const TJSON written = TLibJSON::ObjectToJSON(&cliente, false, false);
    const TJSON complete = TLibJSON::ObjectToJSONComplete(&cliente, false);
    const TJSON input = parse(R"({"Senha": "S2", "Token": "T2", "Interno": "I2"})");

    // written tells whether ObjectToJSON emits the property, and read tells whether JSONToObject
    // fills it; the Complete variants do both for every case.
    const struct
    {
        const char* property;
        bool written;
        bool read;
    } cases[] = {
        { "Senha", false, true }, // tcPropertyToJson
        { "Token", true, false }, // tcJsonToProperty
        { "Interno", false, false }, // tcAll
    };
    // Senha is read but not written, Token is written but not read, and Interno is neither, while
    // the Complete calls handle all three.
    for (const auto& c : cases) {
        EXPECT_EQ(written.contains(c.property), c.written) << c.property;
        EXPECT_TRUE(complete.contains(c.property)) << c.property;

        // A fresh TCliente for each case, so a value filled in an earlier case cannot make this
        // one pass.
        TCliente read;
        TLibJSON::JSONToObject(&input, &read, false);
        const QString value = TLibRTTI::GetPropertyValue(&read, c.property).toString();
        EXPECT_EQ(!value.isEmpty(), c.read) << c.property;

        TCliente readComplete;
        TLibJSON::JSONToObjectComplete(&input, &readComplete);
        EXPECT_FALSE(TLibRTTI::GetPropertyValue(&readComplete, c.property).toString().isEmpty()) << c.property;
    }
}

TEST(LibJsonMapping, WritingPlainValues)
{
    TCliente cliente;
    cliente.FId = 5;
    cliente.FNome = "Ana";
    cliente.FAtivo = true;
    cliente.FSaldo = 12.5;
    // 5000000000 does not fit in 32 bits and must come out as a JSON integer, not a double.
    cliente.FPontos = 5000000000;
    cliente.FSituacao = sBloqueado;
    cliente.FNascimento = TDate(45000);
    // The fraction .5 is half a day, so the date-time text ends in 12:00:00.
    cliente.FCadastro = 45000.5;
    // An empty string is written as null, while the empty Notas list below becomes "" and the
    // nested Endereco writes its empty Rua as null.
    cliente.FToken = "";
    cliente.FOnAlterar = [](QObject*) {};

    const TJSON json = TLibJSON::ObjectToJSON(&cliente, false, false);
    // The dump is compared as one compact string, so key order counts as part of the result.
    EXPECT_EQ(dump(json),
        R"({"Nascimento":"15/03/2023","Cadastro":"15/03/2023 12:00:00","Ativo":true,"Saldo":12.5,)"
        R"("Pontos":5000000000,"Situacao":"sBloqueado","Token":null,"Notas":"","Versao":0,)"
        R"("Endereco":{"Rua":null,"Numero":0},"Id":5,"Nome":"Ana"})");

    // Every plain value as text; the special cases before it still give null.
    cliente.FNascimento = 0;
    // The first true writes every plain value as text using the format settings, which gives
    // "12,5" with a decimal comma and "True" for a boolean.
    const TJSON text = TLibJSON::ObjectToJSON(&cliente, true, false);
    EXPECT_EQ(text["Id"], "5");
    EXPECT_EQ(text["Saldo"], "12,5");
    EXPECT_EQ(text["Ativo"], "True");
    EXPECT_EQ(text["Cadastro"], "15/03/2023 12:00:00");
    EXPECT_EQ(text["Situacao"], "sBloqueado");
    // A zero date is still written as null, even in text mode.
    EXPECT_TRUE(text["Nascimento"].is_null());
    EXPECT_TRUE(text["Token"].is_null());
    EXPECT_EQ(text["Endereco"]["Numero"], "0");
}

TEST(LibJsonMapping, WritingObjectsAndLists)
{
    TCliente cliente;
    cliente.FNotas = QStringList({ "a", "b" });
    cliente.FEnderecos.Add(new TEndereco("Rua B", 2));
    cliente.FCodigos.Add(new int(7));
    cliente.FCodigos.Add(new int(8));
    // The ignore list matches names without regard to case, so "NOME" hides Nome.
    cliente.AddIgnoreInJSON("NOME");

    const TJSON json = TLibJSON::ObjectToJSON(&cliente, false, false);
    // A QStringList is written as a single string with each line ended by CR LF.
    EXPECT_EQ(json["Notas"], "a\r\nb\r\n");
    EXPECT_EQ(dump(json["Enderecos"]), R"([{"Rua":"Rua B","Numero":2}])");
    EXPECT_EQ(dump(json["Codigos"]), "[7,8]");
    EXPECT_FALSE(json.contains("Nome")) << "on the model's ignore list";
    // The callback property OnAlterar is never written.
    EXPECT_FALSE(json.contains("OnAlterar"));

    // A nil object and a list without items give no pair.
    TNo no("a");
    // FProximo is nil, so only Nome is written.
    EXPECT_EQ(dump(TLibJSON::ObjectToJSON(&no, false, false)), R"({"Nome":"a"})");
    TCliente empty;
    // An empty Enderecos list is left out entirely, not written as [].
    EXPECT_FALSE(TLibJSON::ObjectToJSON(&empty, false, false).contains("Enderecos"));

    TDocumento documento;
    documento.FVencimentos.Add(new TDate(45000));
    documento.FVencimentos.Add(new TDate(45001));
    documento.FPaginas = { 1, 2 };
    documento.FExtra = QVariant(short(3));
    documento.FAssinatura.Bytes = QByteArray("AB\0C", 4);
    // A QList<int> becomes an array, a QVariant holding a short becomes 3, and a list of dates
    // becomes day-first texts.
    EXPECT_EQ(dump(TLibJSON::ObjectToJSON(&documento, false, false)),
        R"({"Assinatura":"ABC","Paginas":[1,2],"Extra":3,"Vencimentos":["15/03/2023","16/03/2023"]})");
}

TEST(LibJsonMapping, ListItemsAreWrittenByTheirTypeName)
{
    TListas listas;
    listas.FSemTipo.Add(new TSemNome);
    listas.FTextos.Add(new QString("a"));
    listas.FFlags.Add(new bool(true));
    listas.FNumeros.Add(new double(1.5));
    listas.FMomentos.Add(new TDateTime(45000.5));
    listas.FObjetos.Add(new TNo("n"));
    // A null item inside a list is written as null in place.
    listas.FObjetos.Add(nullptr);
    // A type that matches no row still gives its (empty) array.
    EXPECT_EQ(dump(TLibJSON::ObjectToJSON(&listas, false, false)),
        R"({"SemTipo":[],"Textos":["a"],"Flags":[true],"Numeros":[1.5],"Momentos":["15/03/2023 12:00:00"],)"
        R"("Objetos":[{"Nome":"n"},null]})");
}

TEST(LibJsonMapping, ACycleIsRefused)
{
    TNo first("1");
    TNo second("2", &first);
    first.FProximo = &second;
    // first and second point at each other, so writing would never end; the mapper throws instead.
    EXPECT_THROW(TLibJSON::ObjectToJSON(&first, false, false), Exception);
    // The same object reached twice without a cycle is written twice.
    TNo shared("s");
    TNo a("a", &shared);
    // shared is reached once along the chain, so it is written as a normal nested object.
    EXPECT_EQ(dump(TLibJSON::ObjectToJSON(&a, false, false)), R"({"Nome":"a","Proximo":{"Nome":"s"}})");
}

TEST(LibJsonMapping, ReadingPlainValues)
{
    const struct
    {
        const char* json;
        const char* property;
        QVariant expected;
    } cases[] = {
        { R"({"nome": "Ana"})", "Nome", QString("Ana") },
        { R"({"Nome": "a\"b\\c\/d"})", "Nome", QString("a\"b\\c/d") },
        { R"({"Id": "42"})", "Id", 42 },
        { R"({"Id": null})", "Id", 0 },
        { R"({"Id": "NuLL"})", "Id", 0 },
        { R"({"Ativo": null})", "Ativo", false },
        { R"({"Ativo": true})", "Ativo", true },
        { R"({"Nome": null})", "Nome", QString("") },
        { R"({"Saldo": 12.5})", "Saldo", 12.5 },
        { R"({"Pontos": 5000000000})", "Pontos", qint64(5000000000) },
        { R"({"Situacao": "sinativo"})", "Situacao", QVariant::fromValue(sInativo) },
        { R"({"Nascimento": "2024-03-05T10:20:30"})", "Nascimento", QVariant::fromValue(TDate(45356)) },
        { R"({"Cadastro": "2024-03-05T12:00:00"})", "Cadastro", QVariant::fromValue(TDateTime(45356.5)) },
        { R"({"Cadastro": "05/03/2024 12:00:00"})", "Cadastro", QVariant::fromValue(TDateTime(45356.5)) },
        { R"({"Cadastro": null})", "Cadastro", QVariant::fromValue(TDateTime(0)) },
        { R"({"Versao": 3, "Inexistente": 1})", "Versao", 0 },
    };
    for (const auto& c : cases) {
        TCliente cliente;
        // Non-default starting values, so the null cases show a real reset instead of values that
        // were never touched.
        cliente.FId = 9;
        cliente.FAtivo = true;
        cliente.FNome = "x";
        cliente.FCadastro = 1;
        const TJSON json = parse(c.json);
        TLibJSON::JSONToObject(&json, &cliente, false);
        const QVariant value = TLibRTTI::GetPropertyValue(&cliente, c.property);
        // The date kinds compare their serial numbers with EXPECT_DOUBLE_EQ instead of using
        // QVariant equality.
        if (c.expected.metaType() == QMetaType::fromType<TDate>()
            || c.expected.metaType() == QMetaType::fromType<TDateTime>())
            EXPECT_DOUBLE_EQ(static_cast<const TDateTime*>(value.constData())->value(),
                static_cast<const TDateTime*>(c.expected.constData())->value())
                << c.json;
        else
            EXPECT_EQ(value, c.expected) << c.json;
    }

    TCliente cliente;
    const TJSON unknown = parse(R"({"Situacao": "sSumido"})");
    // An enum name that matches no value throws EConvertError.
    EXPECT_THROW(TLibJSON::JSONToObject(&unknown, &cliente, false), EConvertError);
}

TEST(LibJsonMapping, ReadingObjectsAndLists)
{
    TCliente cliente;
    cliente.FNotas = QStringList({ "fica" });
    cliente.FEnderecos.Add(new TEndereco("Própria", 1));
    // The address of the existing nested Endereco is kept, to show below that it is filled in
    // place and not replaced.
    TEndereco* ownAddress = cliente.Endereco();
    const TJSON json = parse(R"({"Endereco": {"Rua": "Rua A", "Numero": 10},
        "Enderecos": [{"Rua": "Rua B"}, {"Numero": 3}], "Codigos": [1, 2, "x"],
        "Notas": "a\r\nb\r\n"})");
    TLibJSON::JSONToObject(&json, &cliente, false);

    EXPECT_EQ(cliente.Endereco(), ownAddress);
    EXPECT_EQ(cliente.FEndereco.FRua, "Rua A");
    EXPECT_EQ(cliente.FEndereco.FNumero, 10);
    // Lists are appended to: the one existing item plus the two read gives 3.
    ASSERT_EQ(cliente.FEnderecos.Count(), 3);
    EXPECT_EQ(cliente.FEnderecos.at(1)->FRua, "Rua B");
    EXPECT_EQ(cliente.FEnderecos.at(2)->FNumero, 3);
    // The text "x" is no integer: that element is left out.
    ASSERT_EQ(cliente.FCodigos.Count(), 2);
    EXPECT_EQ(*cliente.FCodigos.at(1), 2);
    // What writing made of a string list does not read back.
    EXPECT_EQ(cliente.FNotas, QStringList({ "fica" }));

    // A list whose pair is not an array, and an array for an object, fill nothing.
    const TJSON mismatched = parse(R"({"Enderecos": {"Rua": "x"}, "Endereco": [{"Rua": "y"}]})");
    TLibJSON::JSONToObject(&mismatched, &cliente, false);
    EXPECT_EQ(cliente.FEnderecos.Count(), 3);
    EXPECT_EQ(cliente.FEndereco.FRua, "Rua A");
    // An array given as the root for a plain object fills nothing.
    const TJSON array = parse(R"([{"Rua": "z"}])");
    TLibJSON::JSONToObject(&array, &cliente.FEndereco, false);
    EXPECT_EQ(cliente.FEndereco.FRua, "Rua A");
    // A null JSON pointer is accepted and changes nothing.
    TLibJSON::JSONToObject(nullptr, &cliente, false);

    TDocumento documento;
    const TJSON values = parse(R"({"Assinatura": "ABC", "Paginas": [4, 5], "Vencimentos": ["05/03/2024"]})");
    TLibJSON::JSONToObject(&values, &documento, false);
    EXPECT_EQ(documento.FAssinatura.Bytes, QByteArray("ABC"));
    EXPECT_EQ(documento.FPaginas, QList<int>({ 4, 5 }));
    ASSERT_EQ(documento.FVencimentos.Count(), 1);
    EXPECT_EQ(documento.FVencimentos.at(0)->value(), 45356.0);

    // A list of texts keeps a text that looks like a date.
    TListBasic<QString> texts;
    const TJSON dates = parse(R"(["05/03/2024", 7])");
    TLibJSON::JSONToObject(&dates, &texts, false);
    ASSERT_EQ(texts.Count(), 2);
    EXPECT_EQ(*texts.at(0), "05/03/2024");
    // The number 7 becomes the text "7" in a list of texts.
    EXPECT_EQ(*texts.at(1), "7");
}

TEST(LibJsonMapping, JSONValueToTValue)
{
    // Each case is checked under the default settings and under point decimals; the results must
    // match, so number parsing does not depend on the decimal separator.
    TFormatSettings pointDecimals = FormatSettings();
    pointDecimals.DecimalSeparator = '.';
    const struct
    {
        const char* json;
        QVariant expected;
    } cases[] = {
        { "12.5", 12.5 },
        { "12", 12 },
        { "5000000000", qint64(5000000000) },
        { "1e3", 1000.0 },
        { "true", true },
        { R"("texto")", QString("texto") },
        { R"("05/03/2024")", QVariant::fromValue(TDateTime(45356)) },
        { R"("05/03/2024 12:00")", QVariant::fromValue(TDateTime(45356.5)) },
        { "null", QVariant() },
        { "[1]", QVariant() },
        { "{}", QVariant() },
    };
    for (const auto& c : cases) {
        const TJSON json = parse(c.json);
        for (const TFormatSettings* settings :
            { &FormatSettings(), static_cast<const TFormatSettings*>(&pointDecimals) }) {
            const QVariant value = TLibJSON::JSONValueToTValue(json, *settings);
            // The meta type is compared first, so an int where a qint64 is expected fails even
            // when the numbers are equal.
            ASSERT_EQ(value.metaType(), c.expected.metaType()) << c.json;
            if (value.metaType() == QMetaType::fromType<TDateTime>())
                EXPECT_DOUBLE_EQ(value.value<TDateTime>().value(), c.expected.value<TDateTime>().value()) << c.json;
            else
                EXPECT_EQ(value, c.expected) << c.json;
        }
    }
    // JSONValueToVariant, by contrast, turns JSON null into a valid but null QVariant.
    const QVariant null = TLibJSON::JSONValueToVariant(TJSON(nullptr));
    EXPECT_TRUE(null.isValid());
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(TLibJSON::JSONValueToVariant(TJSON(3)), 3);

    // AsDateTime gives 0 for null and throws EConvertError for text that is not a date.
    EXPECT_EQ(TLibJSON::AsDateTime(TJSON(nullptr), FormatSettings()).value(), 0.0);
    EXPECT_DOUBLE_EQ(TLibJSON::AsDateTime(TJSON("05/03/2024 12:00:00"), FormatSettings()).value(), 45356.5);
    EXPECT_THROW(TLibJSON::AsDateTime(TJSON("ontem"), FormatSettings()), EConvertError);
    const TJSON nullValue(nullptr);
    EXPECT_TRUE(TLibJSON::isNull(&nullValue));
    // A null pointer is not a JSON null.
    EXPECT_FALSE(TLibJSON::isNull(nullptr));

    const struct
    {
        QMetaType type;
        const char* expected;
    } defaults[] = {
        { QMetaType::fromType<int>(), "0" },
        { QMetaType::fromType<double>(), "0" },
        { QMetaType::fromType<qint64>(), "0" },
        { QMetaType::fromType<TDateTime>(), "0" },
        { QMetaType::fromType<bool>(), "false" },
        { QMetaType::fromType<QString>(), "" },
        { QMetaType::fromType<TSituacao>(), "" },
    };
    for (const auto& d : defaults)
        EXPECT_EQ(TLibJSON::ValueDefault(d.type), d.expected) << d.type.name();
}

TEST(LibJsonMapping, TextToJSON)
{
    const struct
    {
        const char* text;
        const char* expected; // compact JSON, or nullptr when it does not parse
    } cases[] = {
        { R"({"p": "C:\dir\new"})", R"({"p":"C:\\dir\\new"})" },
        { R"({"p": "a\\b"})", R"({"p":"a\\b"})" },
        { R"({"p": "a\"b"})", R"({"p":"a\"b"})" },
        { R"({"p": "a\nb"})", R"({"p":"a\\nb"})" },
        { "[1, 2]", "[1,2]" },
        { "{nope", nullptr },
    };
    for (const auto& c : cases) {
        const std::optional<TJSON> value = TLibJSON::StrToJSONValue(QString::fromUtf8(c.text));
        ASSERT_EQ(value.has_value(), c.expected != nullptr) << c.text;
        if (value) {
            EXPECT_EQ(dump(*value), c.expected) << c.text;
        }
    }

    const std::optional<TJSON> ascii = TLibJSON::EncodeToASCII(QString::fromUtf8(R"({"n": "Ação"})"));
    ASSERT_TRUE(ascii);
    EXPECT_EQ((*ascii)["n"], "A??o");
    // Text that does not parse gives an empty optional.
    EXPECT_FALSE(TLibJSON::EncodeToASCII("{"));

    const std::unique_ptr<QBuffer> stream = TLibJSON::JSONValueToStream(parse(R"({"a": "é"})"));
    // The stream is left at position 0 and holds compact UTF-8 text.
    EXPECT_EQ(stream->pos(), 0);
    EXPECT_EQ(QString::fromUtf8(stream->readAll()), QString::fromUtf8(R"({"a":"é"})"));
}

TEST(LibJsonMapping, Pairs)
{
    const struct
    {
        const char* name;
        void (*operation)(TJSON& AOrigin, TJSON& ADestiny);
        const char* origin;
        const char* destiny;
    } cases[] = {
        { "copy", [](TJSON& o, TJSON& d) { TLibJSON::CopyPair(o, d, "a"); }, R"({"a":[1],"c":2})",
            R"({"x":0,"a":[1]})" },
        { "copy missing", [](TJSON& o, TJSON& d) { TLibJSON::CopyPair(o, d, "z"); }, R"({"a":[1],"c":2})",
            R"({"x":0})" },
        { "move", [](TJSON& o, TJSON& d) { TLibJSON::MovePair(o, d, "a"); }, R"({"c":2})", R"({"x":0,"a":[1]})" },
        { "rename", [](TJSON& o, TJSON&) { TLibJSON::RenamePair(o, "a", "b"); }, R"({"c":2,"b":[1]})", R"({"x":0})" },
        { "rename onto an existing name", [](TJSON& o, TJSON&) { TLibJSON::RenamePair(o, "a", "c"); }, R"({"c":[1]})",
            R"({"x":0})" },
        { "copy and rename", [](TJSON& o, TJSON& d) { TLibJSON::CopyAndRenamePair(o, d, "c", "x"); },
            R"({"a":[1],"c":2})", R"({"x":2})" },
    };
    for (const auto& c : cases) {
        // Origin and destiny are rebuilt for each case, so every operation starts from the same
        // two objects.
        TJSON origin = parse(R"({"a": [1], "c": 2})");
        TJSON destiny = parse(R"({"x": 0})");
        c.operation(origin, destiny);
        EXPECT_EQ(dump(origin), c.origin) << c.name;
        EXPECT_EQ(dump(destiny), c.destiny) << c.name;
    }

    // The result is the first element, 1, of the object's array; no array or an empty one throws
    // out-of-range, and a number in its place throws an invalid cast.
    EXPECT_EQ(TLibJSON::ExtractFirstItemResult(parse(R"({"r": [1, 2], "s": 0})")), 1);
    EXPECT_THROW(TLibJSON::ExtractFirstItemResult(parse("{}")), EArgumentOutOfRangeException);
    EXPECT_THROW(TLibJSON::ExtractFirstItemResult(parse(R"({"r": []})")), EArgumentOutOfRangeException);
    EXPECT_THROW(TLibJSON::ExtractFirstItemResult(parse(R"({"r": 1})")), EInvalidCast);
}

TEST(LibJsonMapping, DataSetRowsAsText)
{
    SqliteDatabase sqlite;
    sqlite.exec("create table p (codigo integer, nome varchar(20), valor double)");
    sqlite.exec("insert into p values (1, 'Ana', 12.5)");
    // The null name and value are written as "", and 12.5 is written with a decimal comma.
    sqlite.exec("insert into p values (2, null, null)");
    TLibDataSet ds(nullptr, sqlite.db());
    ds.DataSetQueryFD()->setSQLText("select codigo, nome, valor from p order by codigo");

    // A closed dataset is opened; the current record is the first.
    EXPECT_EQ(dump(TLibJSON::RecordToJSONObject(ds)), R"({"codigo":"1","nome":"Ana","valor":"12,5"})");
    // Every row is written; afterwards the dataset is at Eof.
    EXPECT_EQ(dump(TLibJSON::DataSetToJSONArray(ds)),
        R"([{"codigo":"1","nome":"Ana","valor":"12,5"},{"codigo":"2","nome":"","valor":""}])");
    EXPECT_TRUE(ds.Eof());
}

#include "mapping_test.moc"
