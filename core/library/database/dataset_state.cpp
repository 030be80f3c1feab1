#include "core/library/database/dataset_state.h"

#include "core/runtime/db.h"
#include "core/runtime/text.h"

#include <QMetaProperty>

namespace {

// The object's declared Boolean "Enabled" property, found without regard to case (Qt
// widgets and actions call it "enabled").
QMetaProperty enabledProperty(const QObject* AObject)
{
    const QMetaObject* meta = AObject->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (SameText(QString::fromLatin1(p.name()), QStringLiteral("Enabled")) && p.isWritable()
            && p.metaType().id() == QMetaType::Bool)
            return p;
    }
    return QMetaProperty();
}

} // namespace

TLibDataSetState::TLibDataSetState(TDataSet* ADataSet)
    : FDataSet(ADataSet)
    , FVerifyStateList(std::make_unique<TVerifyStateList>())
{
}

TLibDataSetState::~TLibDataSetState() = default;

TLibDataSetState* TLibDataSetState::AddObject(QObject* AObject, TStateType AStateType, bool AAccess)
{
    FVerifyStateList->AddObject(AObject, AStateType, AAccess);
    return this;
}

TLibDataSetState* TLibDataSetState::VerifyStateDataSet()
{
    if (!FVerifyStateList)
        return this;
    for (int i = 0; i < FVerifyStateList->Count(); ++i) {
        const TVerifyStateItem* item = FVerifyStateList->GetItems(i);
        QObject* object = item->ObjectInstance();
        if (!object)
            continue; // deleted since it was registered
        const QMetaProperty enabled = enabledProperty(object);
        if (!enabled.isValid())
            continue;
        const TDataSet* ds = FDataSet.data();
        if (!ds || !ds->Active() || !item->Access()) {
            enabled.write(object, false);
            continue;
        }
        const bool browsing = ds->State() == dsBrowse;
        const bool hasRecord = !ds->IsEmpty();
        bool value = false;
        switch (item->StateType()) {
        case stBrowser:
            value = browsing;
            break;
        case stNotEmpty:
            value = browsing && hasRecord;
            break;
        case stEdit:
            value = !browsing;
            break;
        case stOnlyAccess:
            value = true;
            break;
        case stFirst:
            value = browsing && hasRecord && !ds->Bof();
            break;
        case stLast:
            value = browsing && hasRecord && !ds->Eof();
            break;
        }
        enabled.write(object, value);
    }
    return this;
}
