/*
 * Tests of the product row frame. A click selects one row per named group and colours it, and
 * moving a row to another group or destroying it clears its old group's selection. The key and
 * code-line texts keep empty values in their places. A press followed by a move calls the list's
 * drag starter only once the move passes a threshold. Selection is looked up through static calls
 * by group name, so rows built separately share that state.
 */
#include "manager/forms/product_list.h"
#include "manager/frames/produto.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds a parentless frame in a group with a code; the setters return the frame, so they can be
// chained.
std::unique_ptr<TFrameProduto> Row(const QString& AGroup, const QString& ACodigo)
{
    auto frame = std::make_unique<TFrameProduto>(nullptr);
    frame->Group(AGroup)->Codigo(ACodigo);
    return frame;
}

} // namespace

TEST(FrameProduto, EachGroupKeepsOneSelectedRow)
{
    auto a = Row(QStringLiteral("ListBoxNoSync"), QStringLiteral("1"));
    auto b = Row(QStringLiteral("ListBoxNoSync"), QStringLiteral("2"));
    auto other = Row(QStringLiteral("ListBoxSync"), QStringLiteral("3"));
    // The group has two rows but no current row until one is clicked.
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxNoSync")), nullptr);

    // Selecting in the other group first shows that each group name keeps its own selection.
    other->Layout1Click();
    a->Layout1Click();
    EXPECT_EQ(a->BackgroundColor(), TFrameProduto::SelectedColor);
    b->Layout1Click();
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxNoSync")), b.get());
    EXPECT_EQ(a->BackgroundColor(), TFrameProduto::UnselectedColor);
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxSync")), other.get());
    // A second click on the selected row keeps it selected instead of toggling it off.
    b->Layout1Click();
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxNoSync")), b.get());

    // Moved to the other list: its former list has no selection and the row is white; the
    // other list keeps its own.
    b->Group(QStringLiteral("ListBoxSync"));
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxNoSync")), nullptr);
    EXPECT_EQ(b->BackgroundColor(), TFrameProduto::UnselectedColor);
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxSync")), other.get());

    // A selected row that goes leaves no selection behind.
    other.reset();
    EXPECT_EQ(TFrameProduto::Current(QStringLiteral("ListBoxSync")), nullptr);
}

TEST(FrameProduto, KeyAndCodeLineKeepEmptyValuesInPlace)
{
    auto frame = Row(QStringLiteral("g"), QStringLiteral("789"));
    frame->Nome(QStringLiteral("Dipirona 500mg"))->PrincipioAtivo(QStringLiteral("Dipirona"));
    // Fields are joined with '|' and an unset one stays as an empty field, so the two bars with
    // nothing between them keep the last value in fourth place.
    EXPECT_EQ(frame->Key(), QStringLiteral("Dipirona 500mg|789||Dipirona"));
    // The separator " - " stays even when nothing follows it.
    EXPECT_EQ(frame->IDText(), QStringLiteral("789 - "));
    frame->CodigoBarras(QStringLiteral("7891"));
    EXPECT_EQ(frame->IDText(), QStringLiteral("789 - 7891"));
}

// A drag starts only past 5 from the press, on either axis; a release ends the chance.
TEST(FrameProduto, DragStartsPastFiveFromThePress)
{
    TProductListBox list(QStringLiteral("ListBoxNoSync"));
    int drags = 0;
    // The drag starter is static, so it is put back to nullptr at the end; otherwise later tests
    // would call this lambda after its captures are gone.
    TProductListBox::setDragStarter([&](TProductListBox*, TFrameProduto*) { ++drags; });
    auto item = std::make_unique<TListBoxItem>(&list);
    auto owned = std::make_unique<TFrameProduto>(item.get());
    TFrameProduto* frame = owned.get();
    // The item owns the frame, and the tag lets the list find the frame from the item.
    item->Own(std::move(owned));
    item->setTagObject(frame);
    list.AddObject(std::move(item));

    // With the press at (10, 10), a move of exactly 5 on one axis starts nothing, while 5.5 on
    // either axis starts one drag.
    const struct
    {
        QPointF Move;
        int Drags;
    } cases[] = {
        { { 15, 10 }, 0 },
        { { 10, 15 }, 0 },
        { { 15.5, 10 }, 1 },
        { { 10, 4.5 }, 1 },
    };
    for (const auto& c : cases) {
        drags = 0;
        frame->Layout1MouseDown(QPointF(10, 10));
        frame->Layout1MouseMove(c.Move);
        EXPECT_EQ(drags, c.Drags) << c.Move.x() << "," << c.Move.y();
        // The release ends the gesture, so each case begins from a fresh press.
        frame->Layout1MouseUp();
    }
    drags = 0;
    // With no press held, even a move of 30 starts nothing.
    frame->Layout1MouseMove(QPointF(40, 40));
    EXPECT_EQ(drags, 0);
    TProductListBox::setDragStarter(nullptr);
}
