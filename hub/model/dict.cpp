#include "hub/model/dict.h"

TDict::TDict()
{
    entity.clear();
    entity_db.clear();
    id_platform_name.clear();
    Reset();
}

void TDict::Reset()
{
    id_erp.clear();
    id_platform.clear();
    id_platform_refused.clear();
    Fanalyse_response = true;
    Frepeat = false;
    Frecorded = false;
}
