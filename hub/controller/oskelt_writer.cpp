#include "hub/controller/oskelt_writer.h"

#include "core/library/database/dataset.h"
#include "core/library/settings/system_settings.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/datetime.h"
#include "core/runtime/exception.h"
#include "core/runtime/text.h"
#include "hub/controller/integration_basic.h"
#include "hub/controller/sync.h"
#include "hub/model/dict.h"
#include "hub/norvane/oskelt_api_v2.h"
#include "hub/restapireader/response.h"

#include <memory>

namespace {

// The client of the run is reachable through TControllerWriter::API while the run lasts.
class TAPIScope
{
public:
    TAPIScope(TOskeltAPI*& ASlot, TOskeltAPI* AValue)
        : FSlot(ASlot)
        , FSaved(ASlot)
    {
        FSlot = AValue;
    }
    ~TAPIScope() { FSlot = FSaved; }
    TAPIScope(const TAPIScope&) = delete;
    TAPIScope& operator=(const TAPIScope&) = delete;

private:
    TOskeltAPI*& FSlot;
    TOskeltAPI* FSaved;
};

QString RateLimitedError(const TDict& ADict, qint64 AElapsedMs)
{
    return QStringLiteral("A plataforma continuou limitando as requisições (HTTP 429 - Too Many Requests) do ")
        + QStringLiteral("registro \"") + ADict.id_erp + QStringLiteral("\" de \"") + ADict.entity
        + QStringLiteral("\" por ") + QString::number(AElapsedMs / 1000)
        + QStringLiteral(" segundos; a sincronização foi interrompida e continua na próxima execução (o limite é a ")
        + QStringLiteral("chave RateLimitTimeoutMinutes da seção [REST] do arquivo ") + TSystemSettings::FilePath()
        + QStringLiteral(").");
}

QString RefusedIDError(const TDict& ADict, const QString& AReason, bool ACreated)
{
    const QString record = QStringLiteral("\"") + ADict.id_erp + QStringLiteral("\"");
    const QString what
        = QStringLiteral("O registro ") + record + QStringLiteral(" de \"") + ADict.entity + QStringLiteral("\" ");
    if (!ACreated)
        return what + QStringLiteral("foi aceito pela plataforma, mas seu id não pode ser guardado no dicionário: ")
            + AReason + QStringLiteral(". ") + record
            + QStringLiteral(" não será enviado de novo enquanto não mudar no ERP.");
    return what + QStringLiteral("foi criado na plataforma sem um id utilizável: ") + AReason
        + QStringLiteral(". Remova na plataforma o registro criado, que o Tarvo não tem como alterar; ") + record
        + QStringLiteral(" não será enviado de novo enquanto não mudar no ERP, e quando mudar será criado outra vez.");
}

QString MessageOf(const std::exception& AError)
{
    if (const auto* error = dynamic_cast<const Exception*>(&AError))
        return error->message();
    return QString::fromUtf8(AError.what());
}

} // namespace

void TControllerWriter::ConfigureDict(TDict& ADict)
{
    ADict.Reset();
}

TJSON TControllerWriter::TakeJSON(TDict& ADict)
{
    if (!ADict.JSON())
        throw Exception(QStringLiteral("O registro \"") + ADict.id_erp + QStringLiteral("\" de \"") + ADict.entity
            + QStringLiteral("\" não tem corpo para enviar."));
    TJSON body = std::move(*ADict.JSON());
    ADict.setJSON(nullptr);
    return body;
}

QString TControllerWriter::AnswerID(TDict& ADict)
{
    TJSON& answer = ADict.API()->Response()->JSON();
    const auto it = answer.find(ADict.id_platform_name.toStdString());
    if (it == answer.end()) {
        // The platform created the record all the same: like an id that is no id, this is the
        // record's refusal, so that it is not created again at every run.
        ADict.id_platform_refused
            = QStringLiteral("a resposta não tem a chave \"") + ADict.id_platform_name + QStringLiteral("\"");
        return QString();
    }
    // Only a text or an integer names a record; an integer is kept by its exact digits.
    const QString id = LibJson::idText(*it);
    if (id.isEmpty())
        ADict.id_platform_refused = QStringLiteral("a resposta traz em \"") + ADict.id_platform_name
            + QStringLiteral("\" um valor que não é um id (um texto não vazio ou um número inteiro de até 64 bits): ")
            + QuotedStart(LibJson::toUtf8(*it));
    else
        ADict.id_platform_refused = TIntegrationController::IDPlatformError(id);
    return id;
}

bool TControllerWriter::NeedsSync(IIntegration& AIntegration, TDict& ADict)
{
    // A row without platform id counts too: its record was sent, and the id the platform
    // answered was refused; sending it again unchanged would create it there once more.
    QString hash;
    AIntegration.FindDict(ADict.entity, ADict.id_erp, hash, ADict.id_platform);
    if (!hash.isEmpty() && ADict.DataSet()->Hash().compare(hash, Qt::CaseInsensitive) == 0) {
        ADict.setJSON(nullptr);
        ADict.set_analyse_response(false);
        return false;
    }
    return true;
}

void TControllerWriter::CheckPutResponse(IIntegration& AIntegration, TDict& ADict)
{
    TRAReaderResponse* response = ADict.API()->Response();
    if (response->isOK()) {
        Record(ADict, [&] { AIntegration.UpdateDict(ADict); });
        ADict.set_recorded(true);
        return;
    }
    const QString missing = QStringLiteral("invalid data for key ") + ADict.id_platform_name.toLower()
        + QStringLiteral(": object with this id does not exist: ") + ADict.id_platform.toLower();
    if (response->Text().toLower().contains(missing)) {
        AIntegration.DeleteDict(ADict);
        ADict.set_repeat(true);
    }
}

void TControllerWriter::Record(TDict& ADict, const std::function<void()>& AWrite)
{
    try {
        AWrite();
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("O registro \"") + ADict.id_erp + QStringLiteral("\" de \"") + ADict.entity
            + QStringLiteral("\" foi enviado à plataforma com o id ")
            + TIntegrationController::QuotedIDPlatform(ADict.id_platform)
            + QStringLiteral(", mas não foi gravado no dicionário: ") + MessageOf(e));
    }
}

int TControllerWriter::Run(IIntegration& AIntegration)
{
    TLibDataSet dataSet(nullptr, AIntegration.Connection());
    TDict dict;
    TOskeltAPI api;
    TAPIScope scope(FAPI, &api);
    dict.setDataSet(&dataSet);
    dict.setAPI(&api);

    ConfigureDict(dict);
    bool prepare = true;
    ConfigureDataSet(AIntegration, dataSet, prepare);
    if (prepare)
        dataSet.PrepareSelect();
    dataSet.Open();

    int result = 0;
    int sent = 0;
    // Since when the row in hand has met nothing but 429 answers (-1: it has not met one).
    qint64 limitedSince = -1;
    const qint64 limitBudget = TSystemSettings::RateLimitTimeoutMs();
    // The body of the row in hand; the writer drops it (JSON set to nullptr) or hands its
    // content to the client, and it goes with the row.
    std::unique_ptr<TJSON> body;
    try {
        while (!dataSet.Eof()) {
            dict.Reset();
            body = std::make_unique<TJSON>(TJSON::object());
            dict.setJSON(body.get());

            FillJSON(dict);
            Send(AIntegration, dict);
            if (dict.repeat()) {
                limitedSince = -1;
                continue;
            }

            if (dict.analyse_response()) {
                TRAReaderResponse* response = api.Response();
                if (!response)
                    throw Exception(QStringLiteral("O registro \"") + dict.id_erp + QStringLiteral("\" de \"")
                        + dict.entity + QStringLiteral("\" não recebeu resposta da plataforma."));
                if (!response->isOK()) {
                    const TRAReaderRateLimit& rateLimit = response->Headers().RateLimit();
                    if (rateLimit.isTooManyRequests(false)) {
                        // Retried for as long as the budget lasts; then the platform is
                        // taken as unavailable, and the run ends instead of holding its lock.
                        const qint64 now = TClock::instance().msecsSinceStart();
                        if (limitedSince < 0)
                            limitedSince = now;
                        if (now - limitedSince >= limitBudget) {
                            AIntegration.AddError(RateLimitedError(dict, now - limitedSince));
                            result = 1;
                            break;
                        }
                        rateLimit.isTooManyRequests(true);
                        continue;
                    }
                    limitedSince = -1;
                    if (response->isStatus(406) && PassesOverNotAcceptable()) {
                        dataSet.Next();
                        continue;
                    }
                    AIntegration.AddError(response->StatusAndText());
                    result = 1;
                    break;
                }
                if (dict.recorded()) {
                    // An update to the stored id: the row has its new hash and keeps its id.
                    ++sent;
                } else {
                    // A refusal from AnswerID is of a record the platform created; a new id a
                    // writer sets itself (a cancelled order's own) is checked here.
                    const bool created = !dict.id_platform_refused.isEmpty();
                    const QString refused = created ? dict.id_platform_refused
                                                    : TIntegrationController::IDPlatformError(dict.id_platform);
                    if (refused.isEmpty()) {
                        Record(dict, [&] { AIntegration.InsertDict(dict); });
                        ++sent;
                    } else {
                        // The record's own error, and the others go on; its row keeps it from
                        // being sent again while it is unchanged.
                        AIntegration.AddError(RefusedIDError(dict, refused, created));
                        result = 1;
                        Record(dict, [&] { AIntegration.InsertRefusedDict(dict); });
                    }
                }
            }
            limitedSince = -1;
            dataSet.Next();
            TClock::instance().sleep(PauseMs);
        }
    } catch (const std::exception& e) {
        AIntegration.AddError(MessageOf(e));
        result = 1;
    }
    if (result == 0 && sent > 0)
        TSync::getInstance()->AddSyncLog(QStringLiteral("    --> ") + QString::number(sent)
            + QStringLiteral(" registro(s) de ") + dict.entity_db + QStringLiteral(" sincronizado(s)"));
    return result;
}
