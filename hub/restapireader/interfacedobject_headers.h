#pragma once

#include <QString>
#include <memory>

// The conditional-request tags a facade sends with every request; at most one is set.
class TRAReaderRequestETag
{
public:
    QString IfMatch() const { return FIfMatch; }
    // A non-empty value empties IfNoneMatch.
    void SetIfMatch(const QString& AValue);
    QString IfNoneMatch() const { return FIfNoneMatch; }
    // A non-empty value empties IfMatch.
    void SetIfNoneMatch(const QString& AValue);

private:
    QString FIfMatch;
    QString FIfNoneMatch;
};

// Optional request headers of a facade.
class TRestAPIReaderInterfacedObjectHeaders
{
public:
    TRestAPIReaderInterfacedObjectHeaders();

    TRAReaderRequestETag& eTag() { return *FeTag; }
    const TRAReaderRequestETag& eTag() const { return *FeTag; }
    QString KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& AValue) { FKeyFields = AValue; }
    QString KeyValues() const { return FKeyValues; }
    void SetKeyValues(const QString& AValue) { FKeyValues = AValue; }

private:
    std::unique_ptr<TRAReaderRequestETag> FeTag;
    QString FKeyFields;
    QString FKeyValues;
};
