#pragma once

#include "core/runtime/json.h"

#include <QString>

class TLibDataSet;
class TOskeltAPI;

// The context one record writer passes around while it sends a record: which record
// (entity, ERP table and key, platform id and the name the platform gives that id), the
// dataset positioned on it, the platform client and the request body, and what the
// writer loop is to do next. It owns nothing: the writer creates and frees the dataset,
// the client and the body.
class TDict
{
public:
    TDict();

    // Ready for the next record: ERP id and platform id emptied, the response to be
    // examined, no repetition, nothing recorded. Entity, table, id name and the borrowed objects stay.
    void Reset();

    bool analyse_response() const { return Fanalyse_response; }
    void set_analyse_response(bool AValue) { Fanalyse_response = AValue; }
    TLibDataSet* DataSet() const { return FDataSet; }
    void setDataSet(TLibDataSet* AValue) { FDataSet = AValue; }
    TOskeltAPI* API() const { return FAPI; }
    void setAPI(TOskeltAPI* AValue) { FAPI = AValue; }
    TJSON* JSON() const { return FJSON; }
    void setJSON(TJSON* AValue) { FJSON = AValue; }
    bool repeat() const { return Frepeat; }
    void set_repeat(bool AValue) { Frepeat = AValue; }
    // The writer already brought the record's row up to date (an update to its stored id):
    // the loop only counts it.
    bool recorded() const { return Frecorded; }
    void set_recorded(bool AValue) { Frecorded = AValue; }

    QString id_erp;
    QString id_platform;
    QString entity;
    QString entity_db;
    QString id_platform_name;
    // Why the platform's answer to a POST named no usable id for the record it created
    // (empty: it named one).
    QString id_platform_refused;

private:
    bool Fanalyse_response = true;
    TLibDataSet* FDataSet = nullptr;
    TOskeltAPI* FAPI = nullptr;
    TJSON* FJSON = nullptr;
    bool Frepeat = false;
    bool Frecorded = false;
};
