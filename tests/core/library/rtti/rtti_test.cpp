// Reflection over the meta-object system: member lists and lookups, attributes,
// values, invocation, creation and the deep copy.
#include "core/library/rtti/rtti.h"
#include "support/models_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace ModelsFixture;

namespace {

// Keeps the list order so the tests can compare positions, not just contents.
QStringList names(const QList<QMetaProperty>& AProperties)
{
    QStringList result;
    for (const QMetaProperty& p : AProperties)
        result << QString::fromLatin1(p.name());
    return result;
}

// A class whose constructor fails.
class TQuebrado : public QObject
{
    Q_OBJECT
public:
    // Invokable so CreateObject can reach it; the throw carries the code as text and shows that
    // constructor exceptions propagate.
    Q_INVOKABLE explicit TQuebrado(int ACodigo) { throw std::runtime_error(std::to_string(ACodigo)); }
};

} // namespace

TEST(LibRTTI, ListsHoldOwnMembersFirstAndTheSubjectMayBeGivenThreeWays)
{
    TCliente cliente;
    const QStringList all = names(TLibRTTI::GetProperties(&cliente));
    // The 19 entries are the class's own properties followed by the four inherited ones that
    // mid(15) checks.
    ASSERT_EQ(all.size(), 19);
    EXPECT_EQ(all.first(), "Nascimento");
    // The ancestors' follow, the base model's events last; QObject's objectName never.
    EXPECT_EQ(all.mid(15), QStringList({ "Id", "Nome", "AfterLoadFromJSON", "BeforeLoadFromJSON" }));
    EXPECT_FALSE(all.contains("objectName"));
    // The declared list leaves out the inherited Id.
    EXPECT_FALSE(names(TLibRTTI::GetDeclaredProperties(&cliente)).contains("Id"));

    // The subject may be an instance, a meta-object or the metatype of a pointer, and all three
    // give the same type and list.
    EXPECT_EQ(TLibRTTI::GetType(&cliente), &TCliente::staticMetaObject);
    EXPECT_EQ(TLibRTTI::GetType(QMetaType::fromType<TCliente*>()), &TCliente::staticMetaObject);
    EXPECT_EQ(names(TLibRTTI::GetProperties(TCliente::staticMetaObject)), all);
    EXPECT_EQ(names(TLibRTTI::GetProperties(QMetaType::fromType<TCliente*>())), all);

    // Lookup ignores case and returns the property under its declared spelling.
    EXPECT_EQ(QString(TLibRTTI::GetProperty(&cliente, "nOmE").name()), "Nome");
    EXPECT_TRUE(TLibRTTI::PropertyExists(&TCliente::staticMetaObject, "SENHA"));
    EXPECT_FALSE(TLibRTTI::PropertyExists(&cliente, "Inexistente"));
    // A null object gives an invalid property rather than an exception.
    EXPECT_FALSE(TLibRTTI::GetProperty(static_cast<QObject*>(nullptr), "Nome").isValid());
}

TEST(LibRTTI, MemberNamesAsText)
{
    TPessoa pessoa;
    QObject plain;
    // An empty separator falls back to CR LF between names.
    EXPECT_EQ(TLibRTTI::GetDeclaredPropertiesStr(&pessoa, ""), "Id\r\nNome");
    EXPECT_EQ(TLibRTTI::GetDeclaredPropertiesStr(&pessoa, ", "), "Id, Nome");
    // A plain QObject lists nothing, since objectName is always left out.
    EXPECT_EQ(TLibRTTI::GetPropertiesStr(&plain, ""), "");
    EXPECT_EQ(TLibRTTI::GetPropertiesStr(&pessoa, "|"), "Id|Nome|AfterLoadFromJSON|BeforeLoadFromJSON");
    // Constructors answer to Create; one per form of the default argument.
    EXPECT_EQ(TLibRTTI::GetDeclaredMethodsStr(&pessoa, ","), "Create,Create");
    // The full list begins with four Create entries, so constructors come before the other
    // methods.
    EXPECT_TRUE(TLibRTTI::GetMethodsStr(&pessoa, ",").startsWith("Create,Create,Create,Create"));
}

TEST(LibRTTI, MethodsAndParametersAreFoundWithoutRegardToCase)
{
    EXPECT_TRUE(TLibRTTI::MethodExists(&TCliente::staticMetaObject, "create"));
    EXPECT_FALSE(TLibRTTI::MethodExists(&TCliente::staticMetaObject, "Inexistente"));
    // The metatype form finds the method case-insensitively and reports it under its declared
    // name.
    const TRttiMethod somar = TLibRTTI::GetMethod(QMetaType::fromType<TCliente*>(), "SOMAR");
    ASSERT_TRUE(somar.isValid());
    EXPECT_EQ(somar.Name(), "Somar");
    // Parameters are also matched without regard to case; the result carries the declared name, a
    // zero-based index and the metatype.
    const TRttiParameter value = TLibRTTI::GetParameter(somar, "avalue");
    EXPECT_EQ(value.Name, "AValue");
    EXPECT_EQ(value.Index, 0);
    EXPECT_EQ(value.ParamType, QMetaType::fromType<int>());
    EXPECT_TRUE(TLibRTTI::ParameterExists(somar, "AOUTRO"));
    EXPECT_FALSE(TLibRTTI::ParameterExists(somar, "ANome"));
    // An invalid method simply reports no parameter.
    EXPECT_FALSE(TLibRTTI::ParameterExists(TRttiMethod(), "AValue"));
}

TEST(LibRTTI, AttributesOfTheClassAndOfItsProperties)
{
    TCliente cliente;
    // The class carries one TTabela attribute, with its arguments kept in declared order.
    const TAttributes own = TLibRTTI::GetAttributes(&cliente);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first()->Name(), "TTabela");
    EXPECT_EQ(own.first()->Arguments(), QStringList({ "clientes", "cli" }));
    // The class's own only: the ancestor declares none.
    EXPECT_FALSE(TLibRTTI::AttributesExists(&TPessoa::staticMetaObject));

    // Each row gives a property name in some casing, the expected number of attributes and the
    // conversion direction; a property with none and a missing one both give an empty list.
    const struct
    {
        const char* property;
        int count;
        TTypeConvertJSON direction;
    } cases[] = {
        { "senha", 1, tcPropertyToJson },
        { "Token", 1, tcJsonToProperty },
        { "INTERNO", 1, tcAll },
        { "Nome", 0, tcAll },
        { "Inexistente", 0, tcAll },
    };
    for (const auto& c : cases) {
        const TAttributes attributes = TLibRTTI::GetAttributes(&cliente, c.property);
        ASSERT_EQ(attributes.size(), c.count) << c.property;
        EXPECT_EQ(TLibRTTI::AttributesExists(TCliente::staticMetaObject, c.property), c.count > 0) << c.property;
        if (c.count == 0)
            continue;
        // The concrete attribute type is checked before its direction is read.
        const auto* bar = dynamic_cast<const TNotConvertJSON*>(attributes.first());
        ASSERT_NE(bar, nullptr) << c.property;
        EXPECT_EQ(bar->TypeConvert(), c.direction) << c.property;
        // Attributes belong to the context: asking again gives the same objects.
        EXPECT_EQ(TLibRTTI::GetAttributes(TLibRTTI::GetProperty(&cliente, c.property)), attributes);
    }
    // An invalid property has no attributes.
    EXPECT_TRUE(TLibRTTI::GetAttributes(QMetaProperty()).isEmpty());
}

TEST(LibRTTI, ValuesAreReadAndWrittenWithConversion)
{
    TCliente cliente;
    // The name matches despite case, and values are converted to the property's type: "42" becomes
    // 42, a double becomes a TDate, and the enum name matches sBloqueado regardless of case.
    TLibRTTI::SetPropertyValue(&cliente, "nome", QString("Ana"));
    TLibRTTI::SetPropertyValue(&cliente, "Id", QString("42"));
    TLibRTTI::SetPropertyValue(&cliente, "Nascimento", 45000.0);
    TLibRTTI::SetPropertyValue(&cliente, "Situacao", QString("SBLOQUEADO"));
    // 5000000000 is above the 32-bit limit of 2147483647 and must come back whole through the
    // 64-bit property.
    TLibRTTI::SetPropertyValue(&cliente, TLibRTTI::GetProperty(&cliente, "Pontos"), qint64(5000000000));
    EXPECT_EQ(cliente.FNome, "Ana");
    EXPECT_EQ(cliente.FId, 42);
    EXPECT_EQ(cliente.FNascimento.value(), 45000.0);
    EXPECT_EQ(cliente.FSituacao, sBloqueado);
    EXPECT_EQ(TLibRTTI::GetPropertyValue(&cliente, "PONTOS").toLongLong(), 5000000000);
    EXPECT_EQ(TLibRTTI::GetPropertyTValue(&cliente, "Nascimento").value<TDate>().value(), 45000.0);

    // An unknown enum name and non-numeric text throw EConvertError; writing Versao and reading a
    // missing property throw Exception.
    EXPECT_THROW(TLibRTTI::SetPropertyValue(&cliente, "Situacao", QString("sSumido")), EConvertError);
    EXPECT_THROW(TLibRTTI::SetPropertyValue(&cliente, "Id", QString("x")), EConvertError);
    EXPECT_THROW(TLibRTTI::SetPropertyValue(&cliente, "Versao", 3), Exception);
    EXPECT_THROW(TLibRTTI::GetPropertyValue(&cliente, "Inexistente"), Exception);
    // Failed writes leave the earlier values in place.
    EXPECT_EQ(cliente.FSituacao, sBloqueado);
    EXPECT_EQ(cliente.FId, 42);
}

TEST(LibRTTI, FieldsAndIndexedPropertiesAreNotSupported)
{
    // Fields and indexed properties are not reflected: the lists are empty, existence checks are
    // false and access throws ENotSupportedException.
    TCliente cliente;
    EXPECT_TRUE(TLibRTTI::GetFields(&cliente).isEmpty());
    EXPECT_TRUE(TLibRTTI::GetDeclaredIndexedProperties(&cliente).isEmpty());
    EXPECT_FALSE(TLibRTTI::FieldExists(&cliente, "FNome"));
    EXPECT_FALSE(TLibRTTI::IndexedPropertyExists(&cliente, "Items"));
    EXPECT_EQ(TLibRTTI::GetFieldsStr(&cliente, ","), "");
    EXPECT_THROW(TLibRTTI::GetFieldValue(&cliente, "FNome"), ENotSupportedException);
    EXPECT_THROW(TLibRTTI::SetFieldValue(&cliente, "FNome", 1), ENotSupportedException);
    EXPECT_THROW(TLibRTTI::GetIndexedPropertyTValue(&cliente, "Items", { 0 }), ENotSupportedException);
    EXPECT_THROW(TLibRTTI::SetIndexedPropertyValue(&cliente, "Items", { 0 }, 1), ENotSupportedException);
}

TEST(LibRTTI, InvokeMethod)
{
    TCliente cliente;
    // Arguments are converted to the parameter types, so "3" counts as 3 and the sum is 5.
    EXPECT_EQ(TLibRTTI::InvokeMethod(&cliente, "somar", { 2, QString("3") }).toInt(), 5);
    // A method without a return value still runs but gives an invalid QVariant.
    EXPECT_FALSE(TLibRTTI::InvokeMethod(&cliente, "Renomear", { QString("Bia") }).isValid());
    EXPECT_EQ(cliente.FNome, "Bia");
    // A method the class lacks: nothing runs, the result is empty.
    EXPECT_FALSE(TLibRTTI::InvokeMethod(&cliente, "Apagar").isValid());
    EXPECT_EQ(cliente.FNome, "Bia");
    // An exception thrown by the method reaches the caller unchanged.
    EXPECT_THROW(TLibRTTI::InvokeMethod(&cliente, "Falhar"), std::runtime_error);
    // Somar takes two arguments, so passing only one throws EArgumentOutOfRangeException.
    EXPECT_THROW(TLibRTTI::InvokeMethod(&cliente, "Somar", { 1 }), EArgumentOutOfRangeException);
}

TEST(LibRTTI, CreateObjectRunsTheInvokableConstructor)
{
    QObject owner;
    // With no arguments the object has no parent, so the caller owns it.
    std::unique_ptr<QObject> plain(TLibRTTI::CreateObject(&TCliente::staticMetaObject));
    ASSERT_NE(qobject_cast<TCliente*>(plain.get()), nullptr);
    EXPECT_EQ(plain->parent(), nullptr);
    // The owner is handed to the constructor as its parent, and QObject's parent deletes it at
    // scope end.
    QObject* owned = TLibRTTI::CreateObject(&TCliente::staticMetaObject, { QVariant::fromValue(&owner) });
    EXPECT_EQ(owned->parent(), &owner);

    // TNo cannot be created this way and gives ENotSupportedException.
    EXPECT_THROW(TLibRTTI::CreateObject(&TNo::staticMetaObject), ENotSupportedException);
    EXPECT_THROW(TLibRTTI::CreateObject(&TQuebrado::staticMetaObject, { 7 }), std::runtime_error);
}

TEST(LibRTTI, CloneCopiesANestedGraph)
{
    TCliente source;
    source.FId = 7;
    source.FNome = "Ana";
    source.FNascimento = 45000;
    source.FSituacao = sInativo;
    source.FNotas = QStringList({ "a", "b" });
    source.FVersao = 9;
    source.FEndereco.FRua = "Rua A";
    source.FEnderecos.Add(new TEndereco("Rua B", 2));
    source.FEnderecos.Add(new TEndereco("Rua C", 3));
    source.FCodigos.Add(new int(11));
    int changes = 0;
    // The handler counts calls, so invoking the target's copy shows the event itself was copied.
    source.FOnAlterar = [&](QObject*) { ++changes; };

    TCliente target;
    // The target starts with its own data: its notes are replaced, while its address list is added
    // to rather than cleared.
    target.FNotas = QStringList({ "x", "y", "z" });
    target.FEnderecos.Add(new TEndereco("Rua Própria", 1));
    // Kept to show that the nested object is filled in place and not replaced.
    TEndereco* ownAddress = target.Endereco();
    TLibRTTI::Clone(&source, &target);

    EXPECT_EQ(target.FId, 7);
    EXPECT_EQ(target.FNome, "Ana");
    EXPECT_EQ(target.FNascimento.value(), 45000.0);
    EXPECT_EQ(target.FSituacao, sInativo);
    EXPECT_EQ(target.FNotas, QStringList({ "a", "b" }));
    EXPECT_EQ(target.FVersao, 0) << "a read-only value is not copied";
    EXPECT_EQ(target.Endereco(), ownAddress);
    EXPECT_EQ(target.FEndereco.FRua, "Rua A");
    // Three entries: the target's own plus the two copied from the source.
    ASSERT_EQ(target.FEnderecos.Count(), 3);
    EXPECT_EQ(target.FEnderecos.at(0)->FRua, "Rua Própria");
    EXPECT_EQ(target.FEnderecos.at(1)->FRua, "Rua B");
    EXPECT_EQ(target.FEnderecos.at(2)->FNumero, 3);
    // The copied entries are new objects, not the source's pointers.
    EXPECT_NE(target.FEnderecos.at(1), source.FEnderecos.at(0));
    ASSERT_EQ(target.FCodigos.Count(), 1);
    EXPECT_EQ(*target.FCodigos.at(0), 11);
    ASSERT_TRUE(target.FOnAlterar);
    target.FOnAlterar(&target);
    EXPECT_EQ(changes, 1);

    // An unset event does not clear the target's.
    TCliente blank;
    // Cloning from an object whose event is unset keeps the target's handler.
    TLibRTTI::Clone(&blank, &target);
    EXPECT_TRUE(target.FOnAlterar);
}

TEST(LibRTTI, CloneNeedsTheSameClassAndAnAcyclicSource)
{
    TCliente cliente;
    TPessoa pessoa;
    pessoa.FNome = "Ana";
    // The classes differ, so nothing is copied in either direction: the client's name stays empty
    // and the person keeps Ana.
    TLibRTTI::Clone(&pessoa, &cliente);
    TLibRTTI::Clone(&cliente, &pessoa);
    EXPECT_EQ(cliente.FNome, "");
    EXPECT_EQ(pessoa.FNome, "Ana");

    // A nested object missing on either side is passed over, never assigned.
    TNo next("b");
    TNo source("a", &next);
    TNo target;
    // The source has a next node and the target has none, so only the name is copied and FProximo
    // stays null.
    TLibRTTI::Clone(&source, &target);
    EXPECT_EQ(target.FNome, "a");
    EXPECT_EQ(target.FProximo, nullptr);

    TNo first("1");
    TNo second("2", &first);
    // Closes the cycle 1 → 2 → 1, which Clone must refuse.
    first.FProximo = &second;
    TNo copy("antes", new TNo("antes"));
    // The unique_ptr frees the extra node when the test ends.
    std::unique_ptr<TNo> copyNext(copy.FProximo);
    // The cycle throws before anything is written, so both names stay antes.
    EXPECT_THROW(TLibRTTI::Clone(&first, &copy), Exception);
    EXPECT_EQ(copy.FNome, "antes");
    EXPECT_EQ(copyNext->FNome, "antes");
}

#include "rtti_test.moc"
