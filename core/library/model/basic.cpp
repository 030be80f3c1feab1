/*
 * Keeps a model's ignore list and its observers. The list is created on the first AddIgnoreInJSON
 * and holds lower-cased names. The add, delete and test calls all look names up through
 * indexOfName, so "Nome" and "nome" are one entry. Notify walks a snapshot of the observer list.
 * ReadServer and WriteServer only throw in this class.
 */
#include "core/library/model/basic.h"

#include "core/runtime/exception.h"
#include "core/runtime/text.h"

#include <algorithm>

namespace {

// Names in the ignore list compare without regard to case, accented letters included.
qsizetype indexOfName(const QStringList& AList, const QString& AName)
{
    // A linear scan that returns the first match or -1.
    for (qsizetype i = 0; i < AList.size(); ++i) {
        if (AList.at(i).compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TModelBasic::TModelBasic(QObject* AOwner)
    : TModelBase(AOwner)
{
}

TModelBasic::~TModelBasic() = default;

TModelBasic* TModelBasic::SetResource(const QString& AValue)
{
    FResource = AValue;
    return this;
}

TModelBasic* TModelBasic::ReadServer()
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

TModelBasic* TModelBasic::WriteServer()
{
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

void TModelBasic::CreateIgnoredList()
{
    // Called only while the pointer is null, so it never drops existing names.
    FIgnoredPropertysInJSON = std::make_unique<QStringList>();
}

TModelBase* TModelBasic::AddIgnoreInJSON(const QString& AProperty)
{
    if (!FIgnoredPropertysInJSON)
        CreateIgnoredList();
    // The duplicate check ignores case: after "nome", adding "Nome" changes nothing.
    if (!isIgnoredInJSON(AProperty))
        FIgnoredPropertysInJSON->append(LowerCase(AProperty));
    return this;
}

TModelBase* TModelBasic::DeleteIgnoreInJSON(const QString& AProperty)
{
    if (FIgnoredPropertysInJSON) {
        // Add keeps each name once, so removing the first match removes the name entirely.
        const qsizetype index = indexOfName(*FIgnoredPropertysInJSON, LowerCase(AProperty));
        if (index >= 0)
            FIgnoredPropertysInJSON->removeAt(index);
    }
    return this;
}

TModelBase* TModelBasic::DeleteAllIgnoreInJSON()
{
    // The list stays allocated, so IgnoredInJSONDelimited then returns empty text from an empty
    // join.
    if (FIgnoredPropertysInJSON)
        FIgnoredPropertysInJSON->clear();
    return this;
}

QString TModelBasic::IgnoredInJSON() const
{
    QString result;
    if (FIgnoredPropertysInJSON) {
        // The last name is terminated too: ["id","nome"] gives "id\r\nnome\r\n".
        for (const QString& name : *FIgnoredPropertysInJSON)
            result += name + QStringLiteral("\r\n");
    }
    return result;
}

QString TModelBasic::IgnoredInJSONDelimited() const
{
    if (!FIgnoredPropertysInJSON)
        return QString();
    // A single empty name, stored by AddIgnoreInJSON(""), comes out as "" so that it stays visible
    // instead of vanishing as empty text.
    if (FIgnoredPropertysInJSON->size() == 1 && FIgnoredPropertysInJSON->first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList names;
    for (const QString& name : *FIgnoredPropertysInJSON) {
        // Any character up to 0x20, a double quote or a comma forces quoting. Inner quotes are
        // doubled: a"b becomes "a""b", and ["id","a b"] joins as id,"a b".
        const bool quote = std::any_of(
            name.cbegin(), name.cend(), [](QChar c) { return c.unicode() <= 0x20 || c == u'"' || c == u','; });
        if (!quote) {
            names.append(name);
            continue;
        }
        QString quoted = name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        names.append(u'"' + quoted + u'"');
    }
    return names.join(u',');
}

bool TModelBasic::isIgnoredInJSON(const QString& AProperty) const
{
    // False while no list has been created.
    return FIgnoredPropertysInJSON && indexOfName(*FIgnoredPropertysInJSON, LowerCase(AProperty)) >= 0;
}

bool TModelBasic::isIgnoredInJSON(const QMetaProperty& AProperty) const
{
    return isIgnoredInJSON(QString::fromLatin1(AProperty.name()));
}

void TModelBasic::Attach(const std::shared_ptr<IModelObserver>& AObserver)
{
    // No duplicate check is made here, so one observer attached twice is told twice.
    FObservers.append(AObserver);
}

void TModelBasic::Detach(const std::shared_ptr<IModelObserver>& AObserver)
{
    // indexOf compares the shared pointers, so only the same object matches, and one Detach
    // removes only its first occurrence. A miss reports the index -1 in the message.
    const qsizetype index = FObservers.indexOf(AObserver);
    if (index < 0)
        throw EArgumentOutOfRangeException(QStringLiteral("List index out of bounds (%1)").arg(index));
    FObservers.removeAt(index);
}

void TModelBasic::Notify()
{
    // A copy: an observer may attach or detach while it is told.
    const QList<std::shared_ptr<IModelObserver>> observers = FObservers;
    // Observers detached during the loop still get Update, because the copy holds their shared
    // pointers and keeps them alive until it ends.
    for (const auto& observer : observers)
        observer->Update(this);
}

namespace {
void registerModelBasic()
{
    TLibRTTI::RegisterClass(&TModelBasic::staticMetaObject);
}
} // namespace
Q_CONSTRUCTOR_FUNCTION(registerModelBasic)
