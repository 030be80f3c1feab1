#pragma once

#include "core/runtime/json.h"

#include <QString>
#include <functional>

class IIntegration;
class TDict;
class TLibDataSet;
class TOskeltAPI;

// The record writers' loop: it selects the rows of one ERP table, builds a request body
// per row, asks the id dictionary whether the row changed since it was last sent, sends
// it through the platform client, reacts to the answer (rate limit, refusal, error) and
// records the platform id and the row's hash in the dictionary.
//
// A writer class fills in what differs: which table and columns (ConfigureDict,
// ConfigureDataSet), the body (FillJSON) and the request (Send). The loop runs on a
// writer object that holds nothing across runs: TControllerProdutos::Sync(integration)
// and the like create one for the run.
class TControllerWriter
{
public:
    // The pause after every row that is not sent again.
    static constexpr int PauseMs = 200;

    virtual ~TControllerWriter() = default;
    TControllerWriter(const TControllerWriter&) = delete;
    TControllerWriter& operator=(const TControllerWriter&) = delete;

    // Runs the writer class TWriter: 0 when every row was handled, 1 when a refused answer
    // or an error ended it (the reason is in the integration's Errors). An error while
    // selecting the rows passes on to the caller.
    template<class TWriter>
    static int Sync(IIntegration& AIntegration)
    {
        TWriter writer;
        return static_cast<TControllerWriter&>(writer).Run(AIntegration);
    }

    // The platform client of the writer run in progress; nullptr between runs.
    static TOskeltAPI* API() { return FAPI; }

protected:
    TControllerWriter() = default;

    // Resets the context; each writer then names its entity, ERP table and id member.
    virtual void ConfigureDict(TDict& ADict);
    // Names the columns and the table of the select; leaving APrepare true has the select
    // built from them.
    virtual void ConfigureDataSet(IIntegration& AIntegration, TLibDataSet& ADataSet, bool& APrepare) = 0;
    // The body from the current row, or no body (JSON set to nullptr) to pass the row over.
    virtual void FillJSON(TDict& ADict) = 0;
    // Sets the ERP id, decides, calls the client and sets the platform id from an OK answer.
    virtual void Send(IIntegration& AIntegration, TDict& ADict) = 0;
    // Whether a 406 answer passes the row over instead of ending the run.
    virtual bool PassesOverNotAcceptable() const { return false; }

    // False when the dictionary holds the row with the same hash, with or without a platform
    // id (the body is then dropped and the answer not examined); the stored platform id is
    // left in the context.
    static bool NeedsSync(IIntegration& AIntegration, TDict& ADict);
    // After a PUT to the stored id: when OK, the new hash (the row keeps its id as it is, and
    // the record counts as recorded); when the platform says it has no record with that id,
    // the dictionary row goes and the row is sent again (as a POST).
    static void CheckPutResponse(IIntegration& AIntegration, TDict& ADict);
    // The platform id (the member id_platform_name) of the last answer, as text; an answer
    // without it raises. A value that is no id, or an id the dictionary does not take, is
    // the record's refusal in id_platform_refused: its row gets no platform id, only the
    // hash sent, and the writer goes on.
    static QString AnswerID(TDict& ADict);
    // The body, taken out of the context to be handed to the client.
    static TJSON TakeJSON(TDict& ADict);

private:
    int Run(IIntegration& AIntegration);
    // The dictionary write after an OK answer; its failure names the record and the
    // platform id, so that a person can repair the pair.
    static void Record(TDict& ADict, const std::function<void()>& AWrite);

    static inline TOskeltAPI* FAPI = nullptr;
};
