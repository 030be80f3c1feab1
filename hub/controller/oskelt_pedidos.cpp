/*
 * Imports the platform's pending orders into kvt_pedidos and kvt_pedidos_produtos. Sync fetches
 * the list of ids, only re-flags an id already in kvt_pedidos, and downloads each new order and
 * passes it to InsertPedido inside an ERP transaction. InsertPedido reads and checks every text
 * value, numero_pedido and nao_precisa_troco first, then builds one bound insert from the kColumns
 * table, and InsertPedidoProdutos adds one row per item. The helpers in the anonymous namespace
 * raise an Exception whose Portuguese message names the order, instead of writing a bad value.
 */
#include "hub/controller/oskelt_pedidos.h"

#include "core/library/database/dataset.h"
#include "core/library/json/json.h"
#include "core/library/strings/strings.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "hub/controller/integration_basic.h"
#include "hub/controller/sync.h"
#include "hub/model/utils.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/response.h"

#include <QRegularExpression>
#include <memory>

namespace {

const QString kTable = QStringLiteral("kvt_pedidos");
const QString kItemsTable = QStringLiteral("kvt_pedidos_produtos");

// The columns of kvt_pedidos in table order, each with how its value is written.
enum TKind { kText, kMasked, kDelivery, kChangeFlag, kMoney, kDateTime, kOrderNumber, kOrderID };
// Name is the column name, which is also the parameter name and, for the text and money kinds, the
// JSON key read.
struct TColumn
{
    const char* Name;
    TKind Kind;
};
// This table drives both the parameter declarations and the value binding in InsertPedido; a kText
// or kMasked column added here must also be added to kTextReadOrder, otherwise texts.value gives a
// null QString for it.
constexpr TColumn kColumns[] = {
    { "id_pedido", kOrderID },
    { "cliente_email", kText },
    { "cliente_nome", kText },
    { "cliente_endereco_logradouro", kText },
    { "cliente_endereco_numero", kText },
    { "cliente_endereco_complemento", kText },
    { "cliente_endereco_referencia", kText },
    { "cliente_endereco_bairro", kText },
    { "cliente_endereco_cidade", kText },
    { "cliente_endereco_uf", kText },
    { "cliente_endereco_cep", kMasked },
    { "forma_entrega", kDelivery },
    { "forma_pagamento", kText },
    { "nao_precisa_troco", kChangeFlag },
    { "troco_para", kMoney },
    { "status_efetuado", kDateTime },
    { "status_separacao", kDateTime },
    { "status_pronto_entrega", kDateTime },
    { "status_saiu_entrega", kDateTime },
    { "status_entrega", kDateTime },
    { "status_sincronizado", kDateTime },
    { "status_cancelado", kDateTime },
    { "status_motivo_cancelamento", kText },
    { "cupom", kText },
    { "valor_cupom", kMoney },
    { "valor_taxa_entrega", kMoney },
    { "valor_produtos", kMoney },
    { "valor_total", kMoney },
    { "numero_pedido", kOrderNumber },
    { "id_cliente", kText },
    { "cliente_cpf", kMasked },
    { "cliente_telefone", kMasked },
    { "vendedor_email", kText },
    { "id_vendedor", kText },
};

// The text values are read in this order before anything is written, so a missing key
// stops the order before its row exists.
constexpr const char* kTextReadOrder[] = { "cliente_endereco_cep", "cliente_endereco_uf", "cliente_endereco_cidade",
    "cliente_endereco_bairro", "cliente_endereco_referencia", "cliente_endereco_complemento", "cliente_endereco_numero",
    "cliente_endereco_logradouro", "cliente_nome", "cliente_email", "forma_pagamento", "nao_precisa_troco",
    "id_vendedor", "vendedor_email", "cliente_telefone", "cliente_cpf", "id_cliente", "numero_pedido", "cupom",
    "status_motivo_cancelamento" };

// The column names are plain ASCII, so the Latin-1 conversion is exact.
QString Name(const char* AName)
{
    return QString::fromLatin1(AName);
}

// Returns a reference into AObject, which must outlive its use; a key present with a null value is
// returned, not refused.
const TJSON& Member(const TJSON& AObject, const QString& AKey, const QString& AWhat)
{
    if (!AObject.is_object())
        throw Exception(AWhat + QStringLiteral(" não é um objeto JSON."));
    const auto it = AObject.find(LibJson::str(AKey));
    if (it == AObject.end())
        throw Exception(AWhat + QStringLiteral(" não tem a chave \"") + AKey + QStringLiteral("\"."));
    return *it;
}

// The value as text: a string's text, a number's digits, empty for null. Never a null
// QString, which a driver would bind as NULL instead of empty text.
QString Text(const TJSON& AObject, const QString& AKey, const QString& AWhat)
{
    const QString text = LibJson::scalarText(Member(AObject, AKey, AWhat));
    return text.isNull() ? QStringLiteral("") : text;
}

QString OrderWhat(const QString& AID)
{
    return QStringLiteral("O pedido \"") + AID + QStringLiteral("\"");
}

// APosition counts from 1, because Sync increments it before the entry is checked.
QString NotAnOrderID(int APosition, const TJSON& AElement)
{
    return QStringLiteral("O item %1 da lista de pedidos não é um id de pedido (um texto não vazio ou um número "
                          "inteiro de até 64 bits): ")
               .arg(APosition)
        + QuotedStart(LibJson::toUtf8(AElement));
}

// The raw bytes are quoted because the body could not be read as a JSON object.
QString UnreadableOrder(const QString& AID, const QByteArray& ABody)
{
    return QStringLiteral("A resposta da plataforma para o pedido \"") + AID
        + QStringLiteral("\" não é um objeto JSON legível; ela começa com: ") + QuotedStart(ABody);
}

// "Retirar na loja" (any case, blanks around) is a pickup: 2; everything else a delivery: 1.
int DeliveryForm(const QString& AValue)
{
    // Example: " Retirar na Loja " gives 2, "Entrega" gives 1, and an empty value also gives 1.
    return LowerCase(Trim(AValue)) == QLatin1String("retirar na loja") ? 2 : 1;
}

// numero_pedido goes into an integer column: a JSON integer or a text of digits with an
// optional sign; empty or null is no number. Anything else is refused, never written.
std::optional<qint64> OrderNumber(const TJSON& AValue, const QString& AID)
{
    // Traces: null gives no number, " -17 " gives -17, "" gives no number, and "12a" or "1.5"
    // raises. The pattern allows at most 18 digits, so toLongLong cannot overflow a qint64.
    if (AValue.is_null())
        return std::nullopt;
    if (const std::optional<qint64> integer = LibJson::toInt64(AValue))
        return integer;
    if (AValue.is_string()) {
        const QString text = Trim(LibJson::qstr(AValue.get<std::string>()));
        if (text.isEmpty())
            return std::nullopt;
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,18}$"));
        if (digits.match(text).hasMatch())
            return text.toLongLong();
    }
    throw Exception(QStringLiteral("O campo \"numero_pedido\" de \"") + kTable + QStringLiteral("\" (pedido \"") + AID
        + QStringLiteral("\") contém um valor inválido --> ") + LibJson::scalarText(AValue));
}

// A missing key counts as 0.0; the item quantities are read through this too.
double Money(const TJSON& AObject, const char* AKey)
{
    return TLibJSON::ValueOrDefault<double>(AObject, Name(AKey), 0.0);
}

} // namespace

// As for the payment methods, only whether the count runs decides the answer.
bool TControllerPedidos::isSync(IIntegration& AIntegration)
{
    try {
        TLibDataSetUtils::Count(AIntegration.Connection(), kTable, QStringLiteral("id_pedido is null"));
        return true;
    } catch (...) {
        return false;
    }
}

int TControllerPedidos::Sync(IIntegration& AIntegration)
{
    // One client serves the list, every order download and every flag, each request replacing the
    // previous answer.
    TOskeltAPI api;
    // Prepared once; for each id it is closed, rebound and reopened rather than prepared anew.
    TLibDataSet existing(nullptr, AIntegration.Connection());
    existing.AddField(QStringLiteral("id_pedido"))
        ->AddTable(kTable)
        ->AddWhere(QStringLiteral("id_pedido = :id_pedido"))
        ->PrepareSelect();

    api.GetPedidos();
    if (!api.Response()->isOK()) {
        AIntegration.AddError(api.Response()->StatusAndText());
        return 1;
    }
    // Every later request replaces the client's answer: the list is kept apart.
    const TJSON list = api.Response()->JSON();
    const TJSON& ids = Member(list, QStringLiteral("pedidos"), QStringLiteral("A lista de pedidos"));
    if (!ids.is_array())
        throw Exception(QStringLiteral("A chave \"pedidos\" da lista de pedidos não é uma lista."));

    // Worked count: 5 entries, one of them no id and one whose download is refused, log 3 and
    // return 2; entries already in kvt_pedidos count among the 3.
    const int listed = int(ids.size());
    int failures = 0;
    try {
        int position = 0;
        for (const TJSON& element : ids) {
            ++position;
            // An entry that is no id is refused like a download: nothing is asked or stored for it.
            const QString id = LibJson::idText(element);
            if (id.isEmpty()) {
                ++failures;
                AIntegration.AddError(NotAnOrderID(position, element));
                continue;
            }
            existing.Close();
            existing.DataSetQueryFD()->ParamByName(QStringLiteral("id_pedido"))->setAsString(id);
            existing.Open();
            if (!existing.IsEmpty()) {
                // The flag's answer is not checked, and the order is neither counted nor
                // downloaded again.
                api.PutPedidoSincronizado(id);
                continue;
            }
            api.GetPedido(id);
            if (!api.Response()->isOK()) {
                ++failures;
                AIntegration.AddError(api.Response()->StatusAndText());
                continue;
            }
            // A refused download is counted and skipped, but an answer that is no JSON object
            // raises.
            if (!api.Response()->isJSONObject())
                throw Exception(UnreadableOrder(id, api.Response()->RawBytes()));
            const TJSON order = api.Response()->JSON();
            // The order and its items are in the ERP together or not at all; the flag
            // follows the commit, so a failed order stays listed and is imported next run.
            TLibTransaction transaction(AIntegration.Connection());
            InsertPedido(AIntegration, order, id);
            transaction.Commit();
            api.PutPedidoSincronizado(id);
            // Only orders written in this run are counted in the integration's order counter.
            AIntegration.IncOrders();
        }
    } catch (const std::exception& e) {
        AIntegration.AddError(QString::fromUtf8(e.what()));
        return 1;
    }
    if (listed - failures > 0)
        TSync::getInstance()->AddSyncLog(QStringLiteral("    --> ") + QString::number(listed - failures)
            + QStringLiteral(" pedido(s) importado(s) para kvt_pedidos com produtos em kvt_pedidos_produtos"));
    return failures;
}

// Every value is read before the insert is built: forma_entrega first, then kTextReadOrder, so a
// missing key raises before any row is written.
void TControllerPedidos::InsertPedido(IIntegration& AIntegration, const TJSON& AOrder, const QString& AID)
{
    const QString what = OrderWhat(AID);
    const int delivery = DeliveryForm(Text(AOrder, QStringLiteral("forma_entrega"), what));

    QHash<QString, QString> texts;
    for (const char* key : kTextReadOrder) {
        const QString name = Name(key);
        // nao_precisa_troco is only checked to be a JSON boolean here; its value is read after the
        // loop.
        if (name == QLatin1String("nao_precisa_troco")) {
            const TJSON& flag = Member(AOrder, name, what);
            if (!flag.is_boolean())
                throw Exception(QStringLiteral("O campo \"nao_precisa_troco\" de \"") + kTable
                    + QStringLiteral("\" (pedido \"") + AID + QStringLiteral("\") não é verdadeiro nem falso --> ")
                    + LibJson::scalarText(flag));
            continue;
        }
        // numero_pedido is read by OrderNumber after the loop, because it is bound as an integer,
        // not as text.
        if (name == QLatin1String("numero_pedido"))
            continue;
        QString value = Text(AOrder, name, what);
        // The postcode, phone and CPF pass through TLibStr::RetirarMascara before they are stored.
        if (name == QLatin1String("cliente_endereco_cep") || name == QLatin1String("cliente_telefone")
            || name == QLatin1String("cliente_cpf"))
            value = TLibStr::RetirarMascara(value);
        texts.insert(name, value.isNull() ? QStringLiteral("") : value);
    }
    const std::optional<qint64> number = OrderNumber(Member(AOrder, QStringLiteral("numero_pedido"), what), AID);
    // get<bool> cannot fail here: the loop above has already refused a non-boolean value.
    const bool noChange = Member(AOrder, QStringLiteral("nao_precisa_troco"), what).get<bool>();

    TLibDataSet insert(nullptr, AIntegration.Connection());
    for (const TColumn& column : kColumns) {
        const QString name = Name(column.Name);
        insert.AddValue(name, QLatin1Char(':') + name);
        // The parameter type follows the column kind; kOrderID, kText and kMasked fall to wide
        // text.
        switch (column.Kind) {
        case kMoney:
            insert.AddParam(name, ftFloat);
            break;
        case kDateTime:
            insert.AddParam(name, ftDateTime);
            break;
        case kDelivery:
        case kChangeFlag:
            insert.AddParam(name, ftInteger);
            break;
        case kOrderNumber:
            insert.AddParam(name, ftLargeint);
            break;
        default:
            insert.AddParam(name, ftWideString);
            break;
        }
    }
    // Prepared only after every value and parameter is declared.
    insert.AddTable(kTable)->PrepareInsert();

    TLibQuery* query = insert.DataSetQueryFD();
    for (const TColumn& column : kColumns) {
        const QString name = Name(column.Name);
        TParam* param = query->ParamByName(name);
        switch (column.Kind) {
        case kOrderID:
            // A null id is bound as empty text, not NULL.
            param->setAsString(AID.isNull() ? QStringLiteral("") : AID);
            break;
        case kText:
        case kMasked:
            param->setAsString(texts.value(name));
            break;
        case kDelivery:
            param->setAsInteger(delivery);
            break;
        case kChangeFlag:
            param->setAsInteger(TModelUtils::BoolToInt(noChange));
            break;
        case kMoney:
            param->setAsFloat(Money(AOrder, column.Name));
            break;
        case kDateTime:
            // The date-time columns are bound by TModelUtils::DateTimeToSQL from the order itself,
            // through the dataset and not through param.
            TModelUtils::DateTimeToSQL(&insert, name, AOrder);
            break;
        case kOrderNumber:
            // An absent or empty numero_pedido clears the parameter, so the column gets NULL.
            if (number)
                param->setAsLargeInt(*number);
            else
                param->Clear();
            break;
        }
    }
    query->ExecSQL();
    // The items are written after the order's row; an item error raises here, and the caller's
    // commit is then not reached.
    InsertPedidoProdutos(AIntegration, AOrder, AID);
}

void TControllerPedidos::InsertPedidoProdutos(IIntegration& AIntegration, const TJSON& AOrder, const QString& AID)
{
    const QString what = OrderWhat(AID);
    // An empty produtos list is accepted and leaves the order with no item rows.
    const TJSON& items = Member(AOrder, QStringLiteral("produtos"), what);
    if (!items.is_array())
        throw Exception(what + QStringLiteral(" tem \"produtos\" que não é uma lista."));
    const QString itemWhat = QStringLiteral("Um produto do pedido \"") + AID + QStringLiteral("\"");
    for (const TJSON& item : items) {
        // codigo is required on each item (a missing key raises), while the quantity and the
        // amounts default to 0.0.
        const QString codigo = Text(item, QStringLiteral("codigo"), itemWhat);
        // A new insert is built and prepared for each item, each bound with the order's id.
        TLibDataSet insert(nullptr, AIntegration.Connection());
        insert.AddValue(QStringLiteral("id_pedido"), QStringLiteral(":id_pedido"))
            ->AddValue(QStringLiteral("codigo"), QStringLiteral(":codigo"))
            ->AddValue(QStringLiteral("quantidade"), QStringLiteral(":quantidade"))
            ->AddValue(QStringLiteral("vr_unitario"), QStringLiteral(":vr_unitario"))
            ->AddValue(QStringLiteral("vr_total"), QStringLiteral(":vr_total"))
            ->AddTable(kItemsTable)
            ->AddParam(QStringLiteral("id_pedido"), ftWideString)
            ->AddParam(QStringLiteral("codigo"), ftWideString)
            ->AddParam(QStringLiteral("quantidade"), ftFloat)
            ->AddParam(QStringLiteral("vr_unitario"), ftFloat)
            ->AddParam(QStringLiteral("vr_total"), ftFloat)
            ->PrepareInsert();
        TLibQuery* query = insert.DataSetQueryFD();
        query->ParamByName(QStringLiteral("id_pedido"))->setAsString(AID.isNull() ? QStringLiteral("") : AID);
        query->ParamByName(QStringLiteral("codigo"))->setAsString(codigo);
        query->ParamByName(QStringLiteral("quantidade"))->setAsFloat(Money(item, "quantidade"));
        query->ParamByName(QStringLiteral("vr_unitario"))->setAsFloat(Money(item, "vr_unitario"));
        query->ParamByName(QStringLiteral("vr_total"))->setAsFloat(Money(item, "vr_total"));
        query->ExecSQL();
    }
}
