/*
 * Sends kvt_produtos rows to the platform as JSON bodies, creating a product with PostProduto when
 * the dictionary has no platform id and updating it with PutProduto when it has one. At the start
 * of each run, ConfigureDataSet withdraws the listed products, reloads the publishing list and its
 * folded lookup when in manager mode, and prepares the barcode select. FillJSON builds the body
 * from the row alone, or drops it. Send checks the hash, appends the kvt_codigos_barras entries
 * through AddBarcodes, then sends.
 */
#include "hub/controller/oskelt_produtos.h"

#include "core/library/database/dataset.h"
#include "core/library/strings/strings.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "hub/controller/integration_basic.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/model/dict.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/response.h"

#include <QSet>

namespace {

const QString kEntity = QStringLiteral("produtos");

// The codes listed for publishing, refilled at each manager-mode run; looked up without
// regard to case through the folded set.
QStringList& ManagerCodes()
{
    // A function-local static, shared by every instance and kept between runs; ProductsManager
    // returns it.
    static QStringList codes;
    return codes;
}

QSet<QString>& ManagerLookup()
{
    // Refilled from ManagerCodes only in ConfigureDataSet, so it holds the folded form of each
    // listed code.
    static QSet<QString> lookup;
    return lookup;
}

QString Fold(const QString& ACode)
{
    // Case folding makes "ABC" and "abc" compare equal in the lookup.
    return ACode.toCaseFolded();
}

QString IgnoreHash()
{
    // Every product body and every withdrawal put takes a new value from this under
    // ignore_hash_api.
    return TLibStr::StrRandom(20, false, false);
}

std::string Text(const TField* AField)
{
    return AField->AsString().toStdString();
}

} // namespace

TControllerProdutos::TControllerProdutos() = default;
TControllerProdutos::~TControllerProdutos() = default;

const QStringList& TControllerProdutos::ProductsManager()
{
    return ManagerCodes();
}

void TControllerProdutos::ConfigureDict(TDict& ADict)
{
    TControllerWriter::ConfigureDict(ADict);
    ADict.entity = kEntity;
    ADict.entity_db = QStringLiteral("kvt_produtos");
    ADict.id_platform_name = QStringLiteral("id_produto");
}

void TControllerProdutos::ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare)
{
    (void)APrepare;
    // Read from TOskelt's process-wide flag, which holds whatever the last JSONConfig call set.
    FManager = TOskelt::isManager();
    if (FManager) {
        // Withdrawal comes before the list reload and before any column is added; if it throws,
        // this method ends there and the dataset is never configured.
        InactivateProducts(AIntegration);
        TModelUtils::LoadProductsManager(ManagerCodes());
        // Cleared before refilling, so a code taken off the list no longer matches.
        ManagerLookup().clear();
        for (const QString& code : std::as_const(ManagerCodes()))
            ManagerLookup().insert(Fold(code));
    }
    for (const char* column : { "codigo", "nome", "valor", "descricao", "indisponivel", "quantidade_caixa", "inativo",
             "codigo_barras", "valor_promocao", "estoque", "principio_ativo" })
        ADataSet.AddField(QString::fromLatin1(column));
    ADataSet.AddTable(QStringLiteral("kvt_produtos"));

    // A new dataset each run replaces the previous one; it is prepared here once and reopened per
    // product with that product's code.
    FBarcodes = std::make_unique<TLibDataSet>(nullptr, AIntegration.Connection());
    FBarcodes->AddField(QStringLiteral("codigo_barras"))
        ->AddTable(QStringLiteral("kvt_codigos_barras"))
        ->AddWhere(QStringLiteral("codigo_produto = :codigo_produto"))
        ->AddParam(QStringLiteral("codigo_produto"), ftWideString)
        ->PrepareSelect();
}

void TControllerProdutos::FillJSON(TDict& ADict)
{
    TLibDataSet* row = ADict.DataSet();
    const QString codigo = row->FieldByName(QStringLiteral("codigo"))->AsString();
    // In manager mode an unlisted product gets a null body, which Send turns into no request.
    // Example: with list {"A1"}, row "a1" folds to a match and is sent, while row "B2" is dropped.
    if (FManager && !ManagerLookup().contains(Fold(codigo))) {
        ADict.setJSON(nullptr);
        return;
    }
    const QString& table = ADict.entity_db;
    const double valorPromocao = TModelUtils::AsFloat(row->FieldByName(QStringLiteral("valor_promocao")), table, true);
    const double quantidadeCaixa
        = TModelUtils::AsFloat(row->FieldByName(QStringLiteral("quantidade_caixa")), table, true);
    const double valor = TModelUtils::AsFloat(row->FieldByName(QStringLiteral("valor")), table, false);

    TJSON& body = *ADict.JSON();
    body["codigo"] = codigo.toStdString();
    body["nome"] = Text(row->FieldByName(QStringLiteral("nome")));
    body["valor"] = valor;
    body["descricao"] = Text(row->FieldByName(QStringLiteral("descricao")));
    body["indisponivel"] = TModelUtils::IntToBool(row->FieldByName(QStringLiteral("indisponivel")), table);
    body["quantidade_caixa"] = quantidadeCaixa;
    body["inativo"] = TModelUtils::IntToBool(row->FieldByName(QStringLiteral("inativo")), table);
    body["estoque"] = TModelUtils::AsInteger(row->FieldByName(QStringLiteral("estoque")), table, true);
    body["principio_ativo"] = Text(row->FieldByName(QStringLiteral("principio_ativo")));
    body["valor_promocao"] = valorPromocao;
    body["ignore_hash_api"] = IgnoreHash().toStdString();
    // The list starts empty. The row's own barcode goes in first, and AddBarcodes later appends
    // the table rows.
    body["lista_codigo_barras"] = TJSON::array();

    // Trimmed. When it is blank, codigo_barras stays absent, so AddBarcodes can fill it from the
    // table.
    const QString own = Trim(row->FieldByName(QStringLiteral("codigo_barras"))->AsString());
    if (!own.isEmpty()) {
        body["codigo_barras"] = own.toStdString();
        body["lista_codigo_barras"].push_back(own.toStdString());
    }
}

void TControllerProdutos::AddBarcodes(TDict& ADict)
{
    TJSON& body = *ADict.JSON();
    // Closed first so that the select runs again with this product's code.
    FBarcodes->Close();
    FBarcodes->DataSetQueryFD()
        ->ParamByName(QStringLiteral("codigo_produto"))
        ->setAsString(ADict.DataSet()->FieldByName(QStringLiteral("codigo"))->AsString());
    FBarcodes->Open();
    if (FBarcodes->IsEmpty())
        return;
    // Taken once; the loop below reads it again at each row the cursor moves to.
    const TField* barcode = FBarcodes->FieldByName(QStringLiteral("codigo_barras"));
    // Example: own "789" with table rows "111" and "222" gives codigo_barras "789" and list
    // ["789","111","222"]. With no own barcode it gives "111" and ["111","222"].
    if (!body.contains("codigo_barras"))
        body["codigo_barras"] = Trim(barcode->AsString()).toStdString();
    for (FBarcodes->First(); !FBarcodes->Eof(); FBarcodes->Next())
        body["lista_codigo_barras"].push_back(Trim(barcode->AsString()).toStdString());
}

void TControllerProdutos::Send(IIntegration& AIntegration, TDict& ADict)
{
    // Set before the null check so that messages and the dictionary name this product.
    ADict.id_erp = ADict.DataSet()->FieldByName(QStringLiteral("codigo"))->AsString();
    // Only FillJSON's manager-mode drop leaves no body. No request is made and Run goes on to the
    // next row without analysing a response.
    if (!ADict.JSON()) {
        ADict.set_analyse_response(false);
        return;
    }
    if (!NeedsSync(AIntegration, ADict))
        return;
    // Only for a changed product, so an unchanged one costs no barcode query.
    AddBarcodes(ADict);
    if (!ADict.id_platform.isEmpty()) {
        // When the answer says the id does not exist, CheckPutResponse deletes the dictionary row
        // and sets repeat. Run then retries the same row, which now goes by post.
        ADict.API()->PutProduto(ADict.id_platform, TakeJSON(ADict));
        CheckPutResponse(AIntegration, ADict);
        return;
    }
    ADict.API()->PostProduto(TakeJSON(ADict));
    TRAReaderResponse* response = ADict.API()->Response();
    // AnswerID reads id_produto from the answer and marks a refusal when the key is missing or
    // unusable. Run handles the record or the error afterwards; a 406 is passed over because
    // PassesOverNotAcceptable is true.
    if (response->isOK())
        ADict.id_platform = AnswerID(ADict);
}

void TControllerProdutos::InactivateProducts(IIntegration& AIntegration)
{
    // An empty optional ends the withdrawal with nothing done.
    const std::optional<TJSON> rows = TLibDataSetUtils::SelectToJSONArray(
        AIntegration.ConnectionConfig(), QStringLiteral("Select id_produto_erp from oskelt_inactivate"));
    if (!rows)
        return;
    for (const TJSON& row : *rows) {
        // The first value of each row is taken as the code, whatever its key.
        const QString code = row.empty() ? QString() : LibJson::scalarText(row.begin().value());
        const QString id = AIntegration.GetIDPlatform(kEntity, code);
        // Codes the dictionary does not know are skipped and stay listed.
        if (id.isEmpty())
            continue;
        TJSON body = TJSON::object();
        body["indisponivel"] = true;
        body["inativo"] = true;
        body["ignore_hash_api"] = IgnoreHash().toStdString();
        TOskeltAPI* api = API();
        // The put carries only the two flags and the value. A failure throws, so this code and
        // every later one stay listed.
        api->PutProdutoValor(id, std::move(body));
        if (!api->Response()->isOK())
            throw Exception(api->Response()->StatusAndText());
        // Withdrawn and current in the dictionary cannot both hold after a crash between
        // the two writes.
        TLibTransaction transaction(AIntegration.ConnectionConfig());
        TLibDataSetUtils::ExecuteSQL(AIntegration.ConnectionConfig(),
            QStringLiteral("Delete from oskelt_inactivate Where id_produto_erp = ?"), { code });
        // With its hash cleared, the product's next run no longer finds an equal hash and sends it
        // again.
        AIntegration.ClearHash(kEntity, code);
        // The list delete and the hash clear are committed together.
        transaction.Commit();
    }
}
