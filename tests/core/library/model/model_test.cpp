// Base models: JSON writing options, loading with its events, files, the ignore list,
// observers, the copy and the owning list's JSON export.
#include "core/library/model/basic.h"
#include "support/models_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace ModelsFixture;

namespace {

// Compact dump of a model's JSON value, for exact comparisons.
QString compact(const TModelBase& AModel)
{
    return LibJson::toQString(AModel.ToJSONValue());
}

// Appends "name:resource" to the caller's log on each Update; it holds a reference, so the log
// must outlive the observer.
class RecordingObserver : public IModelObserver
{
public:
    RecordingObserver(QStringList& ALog, QString AName)
        : FLog(ALog)
        , FName(std::move(AName))
    {
    }
    void Update(TModelBasic* AModel) override { FLog << FName + ':' + AModel->GetResource(); }

private:
    QStringList& FLog;
    QString FName;
};

// Records the load events in order, with the sender's name.
void recordEvents(TModelBase& AModel, QStringList& ALog)
{
    // The before event sees Nome as it was before the load, and the after event sees the loaded
    // value.
    AModel.setBeforeLoadFromJSON(
        [&ALog](QObject* ASender) { ALog << "before:" + TLibRTTI::GetPropertyValue(ASender, "Nome").toString(); });
    AModel.setAfterLoadFromJSON(
        [&ALog](QObject* ASender) { ALog << "after:" + TLibRTTI::GetPropertyValue(ASender, "Nome").toString(); });
}

} // namespace

TEST(ModelBase, WritingOptions)
{
    TModelBase base;
    TModelBasic basic;
    // A bare TModelBase writes nothing, not even its event callbacks.
    EXPECT_EQ(base.ToJSON(), "{}") << "the load events are never written";
    EXPECT_EQ(compact(basic), "{}");

    TPessoa pessoa;
    pessoa.FId = 5;
    pessoa.FNome = "Ana";
    EXPECT_FALSE(pessoa.isConvertValuesInString());
    EXPECT_EQ(compact(pessoa), R"({"Id":5,"Nome":"Ana"})");
    // ToJSON indents with four spaces and \n line ends.
    EXPECT_EQ(pessoa.ToJSON(), "{\n    \"Id\": 5,\n    \"Nome\": \"Ana\"\n}");
    // ConvertValuesInString returns the model, allowing the check to be chained, and turns Id into
    // the text "5".
    EXPECT_TRUE(pessoa.ConvertValuesInString()->isConvertValuesInString());
    EXPECT_EQ(compact(pessoa), R"({"Id":"5","Nome":"Ana"})");
    pessoa.NotConvertValuesInString();
    EXPECT_EQ(compact(pessoa), R"({"Id":5,"Nome":"Ana"})");

    // Ignoring the attributes affects writing only.
    TCliente cliente;
    cliente.FInterno = "i";
    EXPECT_FALSE(cliente.ToJSONValue().contains("Interno"));
    // Ignoring the attributes makes Interno written, but reading still skips it, as the load below
    // shows.
    cliente.IgnoreJSONConversionAttributes();
    EXPECT_TRUE(cliente.isIgnoreJSONConversionAttributes());
    EXPECT_EQ(cliente.ToJSONValue()["Interno"], "i");
    cliente.LoadFromJSON(QString(R"({"Interno": "novo", "Nome": "Bia"})"));
    EXPECT_EQ(cliente.FInterno, "i");
    EXPECT_EQ(cliente.FNome, "Bia");
    cliente.NotIgnoreJSONConversionAttributes();
    EXPECT_FALSE(cliente.ToJSONValue().contains("Interno"));
}

TEST(ModelBase, LoadFromJSONRunsTheEventsAroundTheLoad)
{
    TPessoa pessoa;
    pessoa.FNome = "antes";
    QStringList log;
    recordEvents(pessoa, log);
    // LoadFromJSON returns the model, and the lowercase keys still fill Nome and Id.
    EXPECT_EQ(pessoa.LoadFromJSON(QString(R"({"nome": "Ana", "id": 3})")), &pessoa);
    EXPECT_EQ(log, QStringList({ "before:antes", "after:Ana" }));
    EXPECT_EQ(pessoa.FId, 3);

    // Text that is not JSON loads nothing, but both events run.
    log.clear();
    pessoa.LoadFromJSON(QString("{não é json"));
    EXPECT_EQ(log, QStringList({ "before:Ana", "after:Ana" }));

    // JSON that is not an object is refused before any event.
    log.clear();
    EXPECT_THROW(pessoa.LoadFromJSON(QString("[1]")), EInvalidCast);
    EXPECT_TRUE(log.isEmpty());

    // A failure while filling passes on and skips the after event.
    TCliente cliente;
    recordEvents(cliente, log);
    EXPECT_THROW(cliente.LoadFromJSON(QString(R"({"Nome": "Ana", "Situacao": "sSumido"})")), EConvertError);
    // The before event sees an empty Nome, and the after event never runs.
    EXPECT_EQ(log, QStringList({ "before:" }));

    // A value handed over is the call's; one lent stays the caller's.
    TJSON kept = LibJson::parse(QString(R"({"Nome": "Caio"})"));
    // With false the JSON stays the caller's and is still readable afterwards.
    pessoa.LoadFromJSON(&kept, false);
    EXPECT_EQ(kept["Nome"], "Caio");
    // With true the call takes the new TJSON over, so nothing here deletes it.
    pessoa.LoadFromJSON(new TJSON(LibJson::parse(QString(R"({"Nome": "Duda"})"))), QVariantList(), true);
    EXPECT_EQ(pessoa.FNome, "Duda");
}

TEST(ModelBase, Files)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pessoa.json");
    TPessoa pessoa;
    pessoa.FId = 7;
    pessoa.FNome = "Ação";
    EXPECT_EQ(pessoa.SaveToFile(file), &pessoa);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file is UTF-8 with CR LF line ends and a trailing CR LF.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()),
        QString::fromUtf8("{\r\n    \"Id\": 7,\r\n    \"Nome\": \"Ação\"\r\n}\r\n"));

    TPessoa loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.FId, 7);
    EXPECT_EQ(loaded.FNome, QString::fromUtf8("Ação"));

    QStringList log;
    recordEvents(loaded, log);
    // A missing file returns the model without running either event or changing any field.
    EXPECT_EQ(loaded.LoadFromFile(dir.filePath("ausente.json")), &loaded);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(loaded.FId, 7);
}

TEST(ModelBase, ListItemsAreCreatedWithTheLoadArguments)
{
    QObject owner;
    TCliente cliente;
    // The owner passed as a load argument becomes the parent of each list item created.
    cliente.LoadFromJSON(QString(R"({"Enderecos": [{"Rua": "A"}]})"), { QVariant::fromValue(&owner) });
    ASSERT_EQ(cliente.FEnderecos.Count(), 1);
    EXPECT_EQ(cliente.FEnderecos.at(0)->parent(), &owner);
    // Arguments no constructor takes: the item is made without them.
    cliente.LoadFromJSON(QString(R"({"Enderecos": [{"Rua": "B"}]})"), { 1, 2 });
    // The list is appended to, so the second load brings it to 2.
    ASSERT_EQ(cliente.FEnderecos.Count(), 2);
    EXPECT_EQ(cliente.FEnderecos.at(1)->FRua, "B");
}

TEST(ModelBasic, IgnoreList)
{
    TPessoa pessoa;
    pessoa.FNome = "Ana";
    EXPECT_EQ(pessoa.IgnoredInJSON(), "");
    EXPECT_EQ(pessoa.IgnoredInJSONDelimited(), "");
    EXPECT_FALSE(pessoa.isIgnoredInJSON("Nome"));
    // Deleting from an empty list, by name or all at once, raises nothing.
    pessoa.DeleteIgnoreInJSON("Nome");
    pessoa.DeleteAllIgnoreInJSON();

    pessoa.AddIgnoreInJSON("Nome");
    pessoa.AddIgnoreInJSON("NOME");
    // Names are stored in lowercase, so "Nome" and "NOME" make one entry.
    EXPECT_EQ(pessoa.IgnoredInJSON(), "nome\r\n");
    EXPECT_TRUE(pessoa.isIgnoredInJSON(TLibRTTI::GetProperty(&pessoa, "Nome")));
    EXPECT_EQ(compact(pessoa), R"({"Id":0})");
    pessoa.DeleteIgnoreInJSON("nOmE");
    EXPECT_EQ(compact(pessoa), R"({"Id":0,"Nome":"Ana"})");

    pessoa.AddIgnoreInJSON("id");
    pessoa.AddIgnoreInJSON("nome");
    EXPECT_EQ(pessoa.IgnoredInJSONDelimited(), "id,nome");
    EXPECT_EQ(pessoa.IgnoredInJSON(), "id\r\nnome\r\n");
    pessoa.AddIgnoreInJSON("A b");
    pessoa.AddIgnoreInJSON("x,\"y\"");
    // Entries holding a blank, a comma or a quote are quoted, with inner quotes doubled.
    EXPECT_EQ(pessoa.IgnoredInJSONDelimited(), R"(id,nome,"a b","x,""y""")");
    pessoa.DeleteAllIgnoreInJSON();
    EXPECT_EQ(pessoa.IgnoredInJSON(), "");
    EXPECT_EQ(compact(pessoa), R"({"Id":0,"Nome":"Ana"})");
}

TEST(ModelBasic, ObserversAreToldInOrderOfAttachment)
{
    TModelBasic model;
    EXPECT_EQ(model.SetResource("clientes")->GetResource(), "clientes");
    QStringList log;
    const auto first = std::make_shared<RecordingObserver>(log, "a");
    const auto second = std::make_shared<RecordingObserver>(log, "b");
    model.Attach(first);
    model.Attach(second);
    // Attaching the same observer twice makes it receive two notifications.
    model.Attach(first);
    model.Notify();
    EXPECT_EQ(log, QStringList({ "a:clientes", "b:clientes", "a:clientes" }));

    log.clear();
    // Detach removes the first occurrence only, so "a" is still told, now after "b".
    model.Detach(first);
    model.Notify();
    EXPECT_EQ(log, QStringList({ "b:clientes", "a:clientes" }));
    model.Detach(first);
    // With no occurrence left, Detach throws.
    EXPECT_THROW(model.Detach(first), EArgumentOutOfRangeException);
}

TEST(ModelBasic, ServerOperationsAreLeftToSubclasses)
{
    TModelBasic model;
    EXPECT_THROW(model.ReadServer(), EAbstractError);
    EXPECT_THROW(model.WriteServer(), EAbstractError);
    // Class lookup by name ignores case.
    EXPECT_EQ(TLibRTTI::GetClass("tmodelbasic"), &TModelBasic::staticMetaObject);
    EXPECT_EQ(TLibRTTI::GetClass("TModelBase"), &TModelBase::staticMetaObject);
}

TEST(ModelBase, CloneCopiesIntoAModelOfTheSameClassOnly)
{
    TPessoa source;
    source.FId = 4;
    source.FNome = "Ana";
    TPessoa same;
    TCliente other;
    source.Clone(&same);
    source.Clone(&other);
    EXPECT_EQ(same.FNome, "Ana");
    EXPECT_EQ(same.FId, 4);
    // Cloning into a model of another class leaves that model unchanged.
    EXPECT_EQ(other.FNome, "");
}

TEST(ListBasic, JSONExportOfModels)
{
    TListBasic<TEndereco> list;
    EXPECT_EQ(list.ToJSON(), "[]");
    list.Add(new TEndereco("A", 1));
    // A null item is skipped when the list is written, unlike the null written in place by the
    // object mapping.
    list.Add(nullptr);
    list.Add(new TEndereco("B", 2));
    EXPECT_EQ(LibJson::toQString(list.ToJSONValue()), R"([{"Rua":"A","Numero":1},{"Rua":"B","Numero":2}])");
    EXPECT_TRUE(list.ToJSON().startsWith("[\n    {\n        \"Rua\": \"A\","));
}
