// The dataset state tracker: objects whose "Enabled" follows a dataset.
#include "core/library/database/dataset.h"
#include "core/library/database/dataset_state.h"
#include "support/sqlite_database.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// A component with the framework's lower-case spelling of the property.
class Action : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
public:
    explicit Action(QObject* AParent = nullptr)
        : QObject(AParent)
    {
    }
    bool isEnabled() const { return FEnabled; }
    void setEnabled(bool v) { FEnabled = v; }

private:
    bool FEnabled = true;
};

// A component whose property is spelled as the original's.
class Switch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
public:
    bool isEnabled() const { return FEnabled; }
    void setEnabled(bool v) { FEnabled = v; }

private:
    bool FEnabled = true;
};

class StateTracking : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add("id", ftInteger);
        ds.CreateDataSet();
        for (int i = 1; i <= 3; ++i) {
            ds.Append();
            ds.FieldByName("id")->setAsInteger(i);
            ds.Post();
        }
        ds.First();
        for (int rule = stBrowser; rule <= stLast; ++rule) {
            actions[rule] = new Action(&owner);
            state.AddObject(actions[rule], TStateType(rule), true);
        }
    }
    // The enabled state of the six rules, in rule order.
    QList<bool> verify()
    {
        state.VerifyStateDataSet();
        QList<bool> out;
        for (Action* a : actions)
            out << a->isEnabled();
        return out;
    }
    QObject owner;
    TDataSet ds;
    TLibDataSetState state { &ds };
    Action* actions[6] = {};
};

} // namespace

TEST_F(StateTracking, RulesFollowStateRecordsAndCursorEnds)
{
    //                                  browser notEmpty edit  access first  last
    EXPECT_EQ(verify(), (QList<bool> { true, true, false, true, false, true }))
        << "right after opening: at its beginning";
    ds.Next();
    EXPECT_EQ(verify(), (QList<bool> { true, true, false, true, true, true }));
    ds.Next();
    ds.Next();
    EXPECT_EQ(verify(), (QList<bool> { true, true, false, true, true, false })) << "moved past the last record";
    ds.First();
    ds.Last();
    EXPECT_EQ(verify(), (QList<bool> { true, true, false, true, true, false })) << "jumped to the last record";
    ds.Edit();
    EXPECT_EQ(verify(), (QList<bool> { false, false, true, true, false, false }));
    ds.Cancel();
    ds.Close();
    EXPECT_EQ(verify(), (QList<bool> { false, false, false, false, false, false })) << "closed: every object disabled";

    ds.CreateDataSet();
    EXPECT_EQ(verify(), (QList<bool> { true, false, false, true, false, false })) << "open and empty";
}

TEST_F(StateTracking, AccessFalseObjectsWithoutTheProperyAndDeletedOnes)
{
    auto* denied = new Switch();
    denied->setParent(&owner);
    state.AddObject(denied, stOnlyAccess, false);
    QObject noProperty;
    noProperty.setProperty("Enabled", true); // a dynamic property is not a declared one
    state.AddObject(&noProperty, stBrowser, true);
    auto* gone = new Action();
    state.AddObject(gone, stBrowser, true);
    delete gone;

    state.VerifyStateDataSet();
    EXPECT_FALSE(denied->isEnabled());
    ds.Close();
    state.VerifyStateDataSet();
    EXPECT_TRUE(noProperty.property("Enabled").toBool()) << "left untouched, even while the dataset is closed";
    EXPECT_EQ(state.VerifyStateList()->Count(), 9);
}

TEST(StateTrackingNoDataSet, EverythingDisabledAndEmptyListChangesNothing)
{
    TLibDataSetState none(nullptr);
    EXPECT_EQ(none.VerifyStateDataSet(), &none);
    Action action;
    none.AddObject(&action, stOnlyAccess, true)->VerifyStateDataSet();
    EXPECT_FALSE(action.isEnabled());

    auto* ds = new TDataSet();
    std::unique_ptr<TLibDataSetState> tracker(TLibDataSetState::New(ds));
    Action other;
    tracker->AddObject(&other, stOnlyAccess, true);
    ds->CreateDataSet();
    tracker->VerifyStateDataSet();
    EXPECT_TRUE(other.isEnabled());
    delete ds;
    tracker->VerifyStateDataSet();
    EXPECT_FALSE(other.isEnabled()) << "a tracked dataset that is gone counts as none";
}

TEST(VerifyStateList, AddDeleteAndBounds)
{
    std::unique_ptr<TVerifyStateList> list(TVerifyStateList::New());
    Action a;
    Action b;
    EXPECT_EQ(list->Add(&a, stEdit, true), 0);
    EXPECT_EQ(list->AddObject(&b, stLast, false), list.get());
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItems(1)->ObjectInstance(), &b);
    EXPECT_EQ(list->GetItems(1)->StateType(), stLast);
    EXPECT_FALSE(list->GetItems(1)->Access());
    list->Delete(0);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItems(0)->ObjectInstance(), &b);
    EXPECT_THROW(list->GetItems(1), EArgumentOutOfRangeException);
    EXPECT_THROW(list->GetItems(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(list->Delete(3), EArgumentOutOfRangeException);
}

TEST(StateTrackingWrapper, EveryWrapperTracksItself)
{
    SqliteDatabase sqlite;
    TLibDataSet ds(nullptr, sqlite.db());
    Action next;
    ds.Objects()->AddObject(&next, stLast, true);
    ds.DataSetQueryFD()->setSQLText("select 1 as a union all select 2");
    ds.Open();
    ds.Objects()->VerifyStateDataSet();
    EXPECT_TRUE(next.isEnabled());
    ds.Last();
    ds.Objects()->VerifyStateDataSet();
    EXPECT_FALSE(next.isEnabled());
}

#include "dataset_state_test.moc"
