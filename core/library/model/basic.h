#pragma once

#include "core/library/model/base.h"
#include "core/library/model/interfaces_observer.h"

#include <QList>
#include <QMetaProperty>
#include <QStringList>
#include <memory>

// A model of a server resource: its resource name, observers, property names kept out
// of its JSON, the objects it owns and the events for its server operations, which
// subclasses implement.
class TModelBasic : public TModelBase
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TModelBasic(QObject* AOwner = nullptr);
    ~TModelBasic() override;

    TModelBasic* SetResource(const QString& AValue);
    virtual QString GetResource() const { return FResource; }

    // Read or write the model at its resource. This class does not implement them:
    // both throw EAbstractError.
    virtual TModelBasic* ReadServer();
    virtual TModelBasic* WriteServer();

    // The ignore list holds lower-cased names, each once, compared without regard to case.
    TModelBase* AddIgnoreInJSON(const QString& AProperty);
    TModelBase* DeleteIgnoreInJSON(const QString& AProperty);
    TModelBase* DeleteAllIgnoreInJSON();
    // Every name followed by CR LF / the names joined by commas (quoted where they hold
    // a blank, a control character, a comma or a double quote); empty without a list.
    QString IgnoredInJSON() const;
    QString IgnoredInJSONDelimited() const;
    bool isIgnoredInJSON(const QString& AProperty) const;
    bool isIgnoredInJSON(const QMetaProperty& AProperty) const;

    // The same observer may be attached twice. Detaching one that is not attached
    // throws EArgumentOutOfRangeException.
    void Attach(const std::shared_ptr<IModelObserver>& AObserver);
    void Detach(const std::shared_ptr<IModelObserver>& AObserver);
    // Calls every observer, first attached first.
    void Notify();

protected:
    bool FFreeItemsLists = false;
    // Objects the model owns (freed with it); subclasses fill it.
    TListBasic<QObject> FObjectsProperties;
    TNotifyEvent FAfterReadServer;
    TNotifyEvent FBeforeReadServer;
    TNotifyEvent FAfterWriteServer;
    TNotifyEvent FBeforeWriteServer;

private:
    void CreateIgnoredList();

    QString FResource;
    QList<std::shared_ptr<IModelObserver>> FObservers;
    std::unique_ptr<QStringList> FIgnoredPropertysInJSON;
};
