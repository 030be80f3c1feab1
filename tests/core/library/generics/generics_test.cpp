#include "core/library/generics/enum.h"
#include "core/library/generics/generics.h"
#include "core/library/generics/tlist_basic.h"
#include "core/runtime/exception.h"

#include <QObject>
#include <gtest/gtest.h>

namespace EnumTest {
Q_NAMESPACE
enum TMethod { mtPOST, mtPUT, mtGET, mtDELETE, mtPATCH };
Q_ENUM_NS(TMethod)
enum NotRegistered { a, b };
} // namespace EnumTest

using Methods = TLibEnum<EnumTest::TMethod>;

static int assertionLine(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.SourceFile(), "Core\\Library\\Generics\\Lib.Generics.Enum");
        EXPECT_TRUE(e.message().startsWith("Assertion failure"));
        return e.Line();
    }
    return 0;
}

TEST(LibEnum, BoundsRangesAndNames)
{
    EXPECT_TRUE(Methods::IsEnumeration());
    EXPECT_EQ(Methods::MinValue(), 0);
    EXPECT_EQ(Methods::MaxValue(), 4);
    EXPECT_EQ(Methods::EnsureRange(9), 4);
    EXPECT_EQ(Methods::EnsureRange(-1), 0);
    EXPECT_TRUE(Methods::InRange(4));
    EXPECT_FALSE(Methods::InRange(5));
    EXPECT_EQ(Methods::ToStr(EnumTest::mtDELETE), "mtDELETE");
    EXPECT_EQ(Methods::ToStr(2), "mtGET");
    EXPECT_EQ(Methods::ToStr(7), "");
    EXPECT_EQ(Methods::ToOrdinal(EnumTest::mtPATCH), 4);
    EXPECT_EQ(Methods::FromOrdinal(1), EnumTest::mtPUT);
}

TEST(LibEnum, AssertionsNameTheirLine)
{
    EXPECT_EQ(assertionLine([] { Methods::FromOrdinal(5); }), 65);
    EXPECT_EQ(assertionLine([] { Methods::ToOrdinal(static_cast<EnumTest::TMethod>(8)); }), 49);
    EXPECT_FALSE(TLibEnum<int>::IsEnumeration());
    EXPECT_FALSE(TLibEnum<EnumTest::NotRegistered>::IsEnumeration());
    EXPECT_EQ(assertionLine([] { TLibEnum<int>::MinValue(); }), 72);
    EXPECT_EQ(assertionLine([] { TLibEnum<int>::MaxValue(); }), 78);
    EXPECT_EQ(assertionLine([] { TLibEnum<int>::InRange(0); }), 86);
    EXPECT_EQ(assertionLine([] { TLibEnum<int>::EnsureRange(0); }), 95);
    EXPECT_EQ(assertionLine([] { TLibEnum<int>::FromOrdinal(0); }), 64);
    EXPECT_EQ(assertionLine([] { TLibEnum<int>::ToOrdinal(0); }), 45);
}

TEST(LibGenerics, IifAndGenericNames)
{
    EXPECT_EQ(TLibGenerics<QString>::IIF(true, "a", "b"), "a");
    EXPECT_EQ(TLibGenerics<QString>::IIF(false, "a", "b"), "b");

    const struct
    {
        const char* className;
        bool deleteNameSpace;
        const char* expected;
    } cases[] = {
        { "TListBasic<System.TObject>", true, "TObject" },
        { "TListBasic<System.TObject>", false, "System.TObject" },
        { "TDictionary<System.string,Lib.TModel>", true, "TModel" },
        { "TList<TList<A.B>>", false, "TList<A.B>" },
        { "TObject", true, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibGenericsUtils::GenericName(QString(c.className), c.deleteNameSpace), c.expected) << c.className;

    EXPECT_FALSE(TLibGenericsUtils::isGenericObject(QString("TObject")));
    // A literal is a class name, not an object of the class "char array".
    EXPECT_EQ(TLibGenericsUtils::GenericName("TListBasic<System.TObject>", true), "TObject");
    EXPECT_TRUE(TLibGenericsUtils::isGenericObject("TListBasic<Model.TItem>"));
    EXPECT_FALSE(TLibGenericsUtils::isGenericObject("TObject"));
    TListBasic<int> ints;
    TListBasic<QObject> objects;
    EXPECT_EQ(ints.ClassName(), "TListBasic<System.Integer>");
    EXPECT_FALSE(TLibGenericsUtils::isGenericObject(ints));
    EXPECT_TRUE(TLibGenericsUtils::isGenericObject(objects));
    EXPECT_EQ(TLibGenericsUtils::GenericName(objects, true), "TObject");
}

namespace {
struct Counted
{
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
} // namespace
LIB_CLASS_NAME(Counted, "TCounted")

TEST(ListBasic, SelectionIsClamped)
{
    TListBasic<Counted> list;
    EXPECT_EQ(list.SelectItem(0), nullptr);
    EXPECT_EQ(list.ItemIndex(), -1);
    for (int i = 0; i < 3; ++i)
        list.Add(new Counted);
    EXPECT_EQ(list.SelectItem(99), list.at(2));
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(list.SelectItem(-5), nullptr);
    EXPECT_EQ(list.ItemIndex(), -1);
    list.SelectItem(1);
    // Items removed after selecting: the selection is not adjusted and reads past the end.
    delete list.takeLast();
    delete list.takeLast();
    EXPECT_THROW(list.Selected(), EArgumentOutOfRangeException);
}

TEST(ListBasic, OwnsItemsUnlessToldNot)
{
    Counted::alive = 0;
    {
        TListBasic<Counted> list;
        list.Add(new Counted);
        list.Add(nullptr);
        list.Add(new Counted);
        list.SelectItem(0);
        list.Clear();
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.ItemIndex(), -1);
        list.Add(new Counted);
    }
    EXPECT_EQ(Counted::alive, 0);

    Counted kept;
    {
        TListBasic<Counted> list;
        list.setFreeItems(false);
        list.Add(&kept);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        list.Add(&kept);
    }
    EXPECT_EQ(Counted::alive, 1);
}

#include "generics_test.moc"
