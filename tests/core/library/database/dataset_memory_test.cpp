// The in-memory dataset under the wrapper: cursor ends, editing, order, filter, field
// conversions and parameters.
#include "core/runtime/db.h"
#include "core/runtime/sysutils.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// A dataset of three records (id, name) opened on its own field definitions.
struct ThreeRecords
{
    TDataSet ds;
    ThreeRecords()
    {
        ds.FieldDefs().Add("ID", ftInteger);
        ds.FieldDefs().Add("Name", ftWideString, 20);
        ds.CreateDataSet();
        add(2, "b");
        add(1, "c");
        add(3, "a");
        ds.First();
    }
    void add(int id, const QString& name)
    {
        ds.Append();
        ds.FieldByName("id")->setAsInteger(id);
        ds.FieldByName("NAME")->setAsString(name);
        ds.Post();
    }
    QList<int> ids()
    {
        QList<int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName("id")->AsInteger();
        return out;
    }
};

} // namespace

TEST(DataSetCursor, ReportsItsEndsAsThePlatformDoes)
{
    ThreeRecords t;
    TDataSet& ds = t.ds;
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Next();
    EXPECT_FALSE(ds.Bof());
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(ds.Eof()) << "on the last record, not past it";
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 3) << "a move past the end stays on the last record";
    ds.First();
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.Bof());
    EXPECT_EQ(ds.MoveBy(-5), -2);
    EXPECT_TRUE(ds.Bof());

    TDataSet empty;
    empty.FieldDefs().Add("x", ftInteger);
    empty.CreateDataSet();
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.FieldByName("x")->IsNull());
}

TEST(DataSetCursor, FieldsExistOnlyWhileOpenAndAreFoundWithoutRegardToCase)
{
    ThreeRecords t;
    EXPECT_EQ(t.ds.FindField("nAmE"), t.ds.Field(1));
    EXPECT_THROW(t.ds.FieldByName("missing"), EDatabaseError);
    t.ds.Close();
    EXPECT_EQ(t.ds.FieldCount(), 0);
    EXPECT_EQ(t.ds.RecordCount(), 0);
    EXPECT_THROW(t.ds.Append(), EDatabaseError);
}

TEST(DataSetEditing, EditInsertDeleteAndCancel)
{
    ThreeRecords t;
    TDataSet& ds = t.ds;
    EXPECT_EQ(t.ids(), (QList<int> { 2, 1, 3 }));

    ds.First();
    ds.Next();
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("id")->setAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 9) << "the cursor stays on the new record";
    EXPECT_EQ(t.ids(), (QList<int> { 2, 9, 1, 3 }));

    ds.First();
    ds.Edit();
    ds.FieldByName("name")->setAsString("changed");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "b");
    ds.Edit();
    ds.FieldByName("name")->setAsString("changed");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "changed");

    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 1) << "deleting the last record moves to the new last one";
    EXPECT_THROW(ds.FieldByName("id")->setAsInteger(5), EDatabaseError) << "not in edit mode";
}

TEST(DataSetOrder, IndexFieldNamesAndNamedIndexes)
{
    ThreeRecords t;
    t.ds.setIndexFieldNames("name");
    EXPECT_EQ(t.ids(), (QList<int> { 3, 2, 1 }));
    t.ds.IndexDefs().Add("byIdDesc", "ID", true);
    t.ds.setIndexName("byIdDesc");
    EXPECT_EQ(t.ids(), (QList<int> { 3, 2, 1 }));
    t.ds.setIndexName(QString());
    EXPECT_EQ(t.ids(), (QList<int> { 2, 1, 3 }));
    EXPECT_THROW(t.ds.setIndexFieldNames("nope"), EDatabaseError);
}

TEST(DataSetFilter, RecordHandlerFiltersAndTextExpressionsAreRefused)
{
    ThreeRecords t;
    t.ds.setOnFilterRecord([](TDataSet& ds) { return ds.FieldByName("id")->AsInteger() != 1; });
    t.ds.setFiltered(true);
    EXPECT_EQ(t.ids(), (QList<int> { 2, 3 }));
    t.ds.setFiltered(false);
    EXPECT_EQ(t.ids(), (QList<int> { 2, 1, 3 }));

    t.ds.setFilter("id = 1");
    EXPECT_THROW(t.ds.setFiltered(true), EDatabaseError);
}

TEST(FieldConversion, TextOfValuesUnderTheFixedRegionalSettings)
{
    struct Case
    {
        QVariant value;
        QString text;
    };
    const Case cases[] = {
        { QVariant(), "" },
        { QVariant(qint64(15)), "15" },
        { QVariant(12.5), "12,5" },
        { QVariant(19.9), "19,9" },
        { QVariant(1234567.891), "1234567,891" },
        { QVariant(0.00005), "5E-5" },
        { QVariant(0.0001), "0,0001" },
        { QVariant(true), "True" },
        { QVariant(QDate(2024, 3, 5)), "05/03/2024" },
        { QVariant(QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15))), "05/03/2024 13:14:15" },
        { QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05/03/2024" },
        { QVariant(QTime(9, 8, 7)), "09:08:07" },
        { QVariant(QByteArray("a\xe7")), QString::fromUtf8("aç") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantToFieldText(c.value), c.text) << c.value.typeName();
}

TEST(FieldConversion, ReadersConvertOrRaise)
{
    TDataSet ds;
    ds.FieldDefs().Add("t", ftWideString);
    ds.FieldDefs().Add("f", ftFloat);
    ds.FieldDefs().Add("d", ftDateTime);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("t")->setAsString("12,5");
    ds.FieldByName("f")->setValue("3,25");
    ds.FieldByName("d")->setValue("2024-03-05 10:00:00");
    ds.Post();
    EXPECT_DOUBLE_EQ(ds.FieldByName("t")->AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(ds.FieldByName("f")->AsFloat(), 3.25);
    EXPECT_EQ(ds.FieldByName("d")->AsString(), "05/03/2024 10:00:00");
    EXPECT_THROW(ds.FieldByName("t")->AsInteger(), EConvertError);
    EXPECT_EQ(ds.FieldByName("f")->AsInteger(), 3);
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("f")->setValue("abc"), EConvertError);
}

TEST(Params, LookupBindingAndRebuildKeepValuesByName)
{
    TParams params;
    params.CreateParam(ftUnknown, "id")->setAsInteger(5);
    params.CreateParam(ftFloat, "price");
    EXPECT_EQ(params.ParamByName("ID")->Value().toLongLong(), 5);
    EXPECT_THROW(params.ParamByName("nope"), EDatabaseError);
    EXPECT_FALSE(params.ParamByName("price")->Bound());

    params.ParamByName("price")->Clear();
    EXPECT_TRUE(params.ParamByName("price")->Bound());
    const QVariant typedNull = params.ParamByName("price")->BindValue();
    EXPECT_TRUE(typedNull.isNull());
    EXPECT_EQ(typedNull.typeId(), QMetaType::Double);

    params.ParamByName("price")->setValue("12,5");
    EXPECT_EQ(params.ParamByName("price")->BindValue(), QVariant(12.5)) << "converted to the declared type";

    params.Rebuild({ "new", "ID" });
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Items(0)->Name(), "new");
    EXPECT_FALSE(params.Items(0)->Bound());
    EXPECT_EQ(params.Items(1)->Value().toLongLong(), 5);
}
