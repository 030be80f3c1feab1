/*
 * Implements a product row and the registry of selected rows, one per group, shared by every row
 * through SelectedByGroup. Select and Deselect keep the registry and each row's background in step
 * and ask the owning list item to repaint. The mouse handlers track a press to decide when a drag
 * starts, which the owner's list box carries out.
 */
#include "manager/frames/produto.h"

#include "manager/forms/product_list.h"

#include <QHash>
#include <cmath>

namespace {

// The selected row of each group; the rows are not owned.
QHash<QString, TFrameProduto*>& SelectedByGroup()
{
    static QHash<QString, TFrameProduto*> selected;
    return selected;
}

} // namespace

TFrameProduto::TFrameProduto(TListBoxItem* AOwner)
    : FOwner(AOwner)
{
}

TFrameProduto::~TFrameProduto()
{
    // Removes the entry only when this row holds it, so another row's selection in the same group
    // is untouched.
    if (GroupCurrent() == this)
        SelectedByGroup().remove(FGroup);
}

TFrameProduto* TFrameProduto::Group(const QString& AValue)
{
    // Deselects under the old key first; if the key changed before that, the old group would keep
    // pointing at this row.
    if (GroupCurrent() == this)
        Deselect();
    FGroup = AValue;
    FDrag = false;
    return this;
}

TFrameProduto* TFrameProduto::Codigo(const QString& AValue)
{
    FCodigo = AValue;
    return this;
}

TFrameProduto* TFrameProduto::CodigoBarras(const QString& AValue)
{
    FCodigoBarras = AValue;
    return this;
}

TFrameProduto* TFrameProduto::Nome(const QString& AValue)
{
    FNome = AValue;
    return this;
}

TFrameProduto* TFrameProduto::PrincipioAtivo(const QString& AValue)
{
    FPrincipioAtivo = AValue;
    return this;
}

QString TFrameProduto::Key() const
{
    const QChar bar = QLatin1Char('|');
    return FNome + bar + FCodigo + bar + FCodigoBarras + bar + FPrincipioAtivo;
}

TFrameProduto* TFrameProduto::Current(const QString& AGroup)
{
    return SelectedByGroup().value(AGroup, nullptr);
}

TFrameProduto* TFrameProduto::GroupCurrent() const
{
    return Current(FGroup);
}

void TFrameProduto::Select()
{
    TFrameProduto* current = GroupCurrent();
    if (current == this)
        return;
    // The previous row is deselected, turning white, before this one takes the group.
    if (current)
        current->Deselect();
    SelectedByGroup().insert(FGroup, this);
    FBackgroundColor = SelectedColor;
    Repaint();
}

void TFrameProduto::Deselect()
{
    if (GroupCurrent() == this) {
        SelectedByGroup().remove(FGroup);
        SelectedByGroup().squeeze();
    }
    FBackgroundColor = UnselectedColor;
    Repaint();
}

void TFrameProduto::Repaint()
{
    if (FOwner)
        FOwner->Changed();
}

void TFrameProduto::Layout1MouseDown(const QPointF& APosition)
{
    FStartPoint = APosition;
    FDrag = true;
}

void TFrameProduto::Layout1MouseMove(const QPointF& APosition)
{
    if (!FDrag)
        return;
    // Example: a press at (10, 10) and a move to (14, 16) differ by 6 on y, over 5, so the drag
    // starts.
    if (std::abs(APosition.x() - FStartPoint.x()) > DragDistance
        || std::abs(APosition.y() - FStartPoint.y()) > DragDistance)
        BeginDrag();
}

void TFrameProduto::Layout1MouseUp()
{
    FDrag = false;
}

void TFrameProduto::Layout1Click()
{
    Select();
}

void TFrameProduto::Layout1DblClick()
{
    if (FOnItemDblClick)
        FOnItemDblClick(this);
}

void TFrameProduto::BeginDrag()
{
    if (FOwner && FOwner->ListBox())
        FOwner->ListBox()->BeginDrag(this);
}
