/*
 * Implements the product list box: a search field above a list view whose rows are painted from
 * each item's TFrameProduto instead of being drawn as widgets. The source model owns the items and
 * takes them in and hands them out in batches. The filter model sorts them by their accent- and
 * case-folded text and keeps only the rows whose folded text contains the folded search. Mouse
 * presses, moves and releases on the view go to the pressed row's frame, which may call BeginDrag.
 * A drag records its source frame in file-wide state that the drag and drop handlers of every list
 * read, and drops reach the owner's callbacks.
 */
#include "manager/forms/product_list.h"

#include "core/library/strings/strings.h"
#include "core/runtime/text.h"
#include "manager/frames/produto.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace {

// The frame being dragged, shared by every list box: the drop side reads it instead of decoding
// the mime data. BeginDrag sets it only while the drag runs and then puts the earlier value back.
TFrameProduto* gDragSource = nullptr;
// Counts the BeginDrag calls that had a frame. The view compares it before and after a mouse move
// to learn whether that move started a drag; its value is never read for anything else.
int gDragCount = 0;
// When set through setDragStarter, it replaces DefaultDragStarter for all list boxes.
TProductListBox::TDragStarter gDragStarter;

// Starts a Qt move drag that carries the frame's code under the list's mime type, with a picture
// of the row painted as the list paints it. exec blocks until the drag ends.
void DefaultDragStarter(TProductListBox* AListBox, TFrameProduto* AFrame)
{
    auto* drag = new QDrag(AListBox->View());
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(TProductListBox::MimeType), AFrame->Codigo().toUtf8());
    drag->setMimeData(data);
    // At least 1 wide, so the pixmap is not null while the viewport has no width yet.
    const int width = qMax(1, AListBox->View()->viewport()->width());
    QPixmap picture(width, TListBoxItem::ItemHeight);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        TProductRowDelegate::PaintRow(&painter, picture.rect(), AFrame);
    }
    drag->setPixmap(picture);
    // The hot spot is where the press landed inside the row, so the picture keeps that offset
    // under the cursor.
    drag->setHotSpot(QPoint(int(AFrame->StartPoint().x()), int(AFrame->StartPoint().y())));
    drag->exec(Qt::MoveAction);
}

struct TRowFonts
{
    QFont ID;
    QFont Nome;
    QFont PrincipioAtivo;
};

// Built once on first use and shared by every painted row.
const TRowFonts& RowFonts()
{
    static const TRowFonts fonts = [] {
        TRowFonts result;
        result.ID.setPixelSize(12);
        result.Nome.setPixelSize(15);
        result.Nome.setBold(true);
        result.PrincipioAtivo.setPixelSize(12);
        return result;
    }();
    return fonts;
}

} // namespace

// ---------------------------------------------------------------------------------------

TListBoxItem::TListBoxItem(TProductListBox* AOwner)
    : FListBox(AOwner)
{
}

TListBoxItem::~TListBoxItem() = default;

// The folded key is refreshed with the text, so sorting and filtering compare stored keys and
// never fold again per comparison.
void TListBoxItem::setText(const QString& AValue)
{
    FText = AValue;
    FSearchKey = Fold(AValue);
}

// Strips accents, then lowercases, so that, for example, "Ácido" and "acido" fold to the same key.
// Item texts and the search text both go through it.
QString TListBoxItem::Fold(const QString& AText)
{
    return LowerCase(TLibStr::RetirarAcentuacao(AText));
}

// Orders by the folded key first, so accents and case do not separate entries. Only equal keys
// fall back to the raw text.
bool TListBoxItem::SortsBefore(const TListBoxItem* A, const TListBoxItem* B)
{
    const int folded = A->SearchKey().compare(B->SearchKey());
    if (folded != 0)
        return folded < 0;
    return A->Text().compare(B->Text()) < 0;
}

// The item keeps the frame alive for as long as the item itself lives.
void TListBoxItem::Own(std::unique_ptr<TFrameProduto> AFrame)
{
    FOwned = std::move(AFrame);
}

// An item detached from a list (FListBox null, as after Take) changes without a repaint; otherwise
// its list repaints.
void TListBoxItem::Changed()
{
    if (FListBox)
        FListBox->ItemChanged(this);
}

// ---------------------------------------------------------------------------------------

TProductListModel::TProductListModel(TProductListBox* AListBox)
    : QAbstractListModel(AListBox)
    , FListBox(AListBox)
{
}

TProductListModel::~TProductListModel() = default;

int TProductListModel::rowCount(const QModelIndex& AParent) const
{
    // A flat list: only the invisible root has rows.
    return AParent.isValid() ? 0 : int(FItems.size());
}

QVariant TProductListModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= int(FItems.size()))
        return QVariant();
    const TListBoxItem* item = FItems[size_t(AIndex.row())].get();
    switch (ARole) {
    case Qt::DisplayRole:
        return item->Text();
    case ItemRole:
        // The item's address travels through the model as an integer, and the delegate and view
        // cast it back. It stays valid only while the model still owns the item.
        return QVariant::fromValue(reinterpret_cast<quintptr>(item));
    default:
        return QVariant();
    }
}

// A linear scan; -1 when the item is not here.
int TProductListModel::IndexOf(const TListBoxItem* AItem) const
{
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FItems[i].get() == AItem)
            return int(i);
    }
    return -1;
}

// The whole batch is one insertion at the end, so views get a single rowsInserted per batch. Each
// item is bound to this list so that its Changed reaches it.
void TProductListModel::Append(std::vector<std::unique_ptr<TListBoxItem>> AItems)
{
    if (AItems.empty())
        return;
    const int first = int(FItems.size());
    beginInsertRows(QModelIndex(), first, first + int(AItems.size()) - 1);
    FItems.reserve(FItems.size() + AItems.size());
    for (auto& item : AItems) {
        item->FListBox = FListBox;
        FItems.push_back(std::move(item));
    }
    endInsertRows();
}

// Removes the given items and returns them in their former order. Pointers not in the list are
// ignored, and a duplicate counts once.
std::vector<std::unique_ptr<TListBoxItem>> TProductListModel::Take(const std::vector<TListBoxItem*>& AItems)
{
    std::vector<std::unique_ptr<TListBoxItem>> taken;
    if (AItems.empty())
        return taken;
    const std::unordered_set<const TListBoxItem*> wanted(AItems.begin(), AItems.end());
    std::vector<bool> remove(FItems.size(), false);
    for (size_t i = 0; i < FItems.size(); ++i)
        remove[i] = wanted.count(FItems[i].get()) > 0;
    // Contiguous runs, from the last, so that the rows before a run keep their numbers.
    std::vector<std::vector<std::unique_ptr<TListBoxItem>>> runs;
    int row = int(FItems.size()) - 1;
    while (row >= 0) {
        if (!remove[size_t(row)]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && remove[size_t(row)])
            --row;
        const int first = row + 1;
        beginRemoveRows(QModelIndex(), first, last);
        std::vector<std::unique_ptr<TListBoxItem>> run;
        run.reserve(size_t(last - first + 1));
        for (int i = first; i <= last; ++i) {
            // Unbinding stops a taken item's Changed from repainting this list.
            FItems[size_t(i)]->FListBox = nullptr;
            run.push_back(std::move(FItems[size_t(i)]));
        }
        FItems.erase(FItems.begin() + first, FItems.begin() + last + 1);
        endRemoveRows();
        runs.push_back(std::move(run));
    }
    // The runs were collected last first, so reading them backwards restores ascending order.
    // Example: with rows 0..5 and rows 1, 2 and 4 wanted, the runs are {4} and then {1,2}, and the
    // result is 1, 2, 4.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        for (auto& item : *it)
            taken.push_back(std::move(item));
    }
    return taken;
}

// ---------------------------------------------------------------------------------------

TProductFilterModel::TProductFilterModel(QObject* AParent)
    : QSortFilterProxyModel(AParent)
{
    // Keeps the sort and the filter current as rows are appended or taken.
    setDynamicSortFilter(true);
}

TListBoxItem* TProductFilterModel::ItemAt(int ASourceRow) const
{
    // The rows passed here are source rows, read straight from the TProductListModel.
    return static_cast<const TProductListModel*>(sourceModel())->Item(ASourceRow);
}

void TProductFilterModel::setSearch(const QString& AText)
{
    // The search is folded like the item keys. A folded value equal to the current one skips
    // refiltering, so a change of case or accent alone does nothing.
    const QString folded = TListBoxItem::Fold(AText);
    if (folded == FSearch)
        return;
    FSearch = folded;
    invalidateFilter();
}

// When both keys tie, the source row decides, which is insertion order, so the view agrees with
// the stable sort in SortedItems.
bool TProductFilterModel::lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const
{
    const TListBoxItem* left = ItemAt(ALeft.row());
    const TListBoxItem* right = ItemAt(ARight.row());
    if (TListBoxItem::SortsBefore(left, right))
        return true;
    if (TListBoxItem::SortsBefore(right, left))
        return false;
    return ALeft.row() < ARight.row();
}

bool TProductFilterModel::filterAcceptsRow(int ASourceRow, const QModelIndex&) const
{
    // Matches a substring anywhere in the folded text; an empty search shows every row.
    return FSearch.isEmpty() || ItemAt(ASourceRow)->SearchKey().contains(FSearch);
}

// ---------------------------------------------------------------------------------------

void TProductRowDelegate::paint(
    QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    const auto* item
        = reinterpret_cast<const TListBoxItem*>(AIndex.data(TProductListModel::ItemRole).value<quintptr>());
    // A row without a frame is left unpainted.
    if (!item || !item->TagObject())
        return;
    PaintRow(APainter, AOption.rect, item->TagObject());
}

QSize TProductRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every row has the same size, which the view's uniform item sizes rely on.
    return QSize(TFrameProduto::DesignWidth, TListBoxItem::ItemHeight);
}

void TProductRowDelegate::PaintRow(QPainter* APainter, const QRect& ARect, const TFrameProduto* AFrame)
{
    // save and restore keep this row's font, pen and opacity from leaking into the next row.
    APainter->save();
    APainter->fillRect(ARect, QColor::fromRgba(AFrame->BackgroundColor()));
    const TRowFonts& fonts = RowFonts();
    // Labels anchored left and right: 14 from the left edge, 10 from the right.
    const int width = qMax(0, ARect.width() - 24);
    const auto label = [&](int ATop, const QFont& AFont, const QColor& AColor, const QString& AText) {
        APainter->setFont(AFont);
        APainter->setPen(AColor);
        const QRect area(ARect.left() + 14, ARect.top() + ATop, width, 17);
        APainter->drawText(
            area, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(AFont).elidedText(AText, Qt::ElideRight, width));
    };
    label(4, fonts.ID, QColor(0x33, 0x33, 0x33), AFrame->IDText());
    label(21, fonts.Nome, Qt::black, AFrame->NomeText());
    label(42, fonts.PrincipioAtivo, QColor(0x00, 0x80, 0x80), AFrame->PrincipioAtivoText());
    // The separator: 2 high along the bottom, 30 in from each side, faint.
    APainter->setOpacity(0.2);
    APainter->fillRect(QRect(ARect.left() + 30, ARect.bottom() - 1, qMax(0, ARect.width() - 60), 2), Qt::black);
    APainter->restore();
}

// ---------------------------------------------------------------------------------------

TProductListView::TProductListView(TProductListBox* AListBox)
    : QListView(AListBox)
    , FListBox(AListBox)
{
    // Selection, editing and Qt's own drag start are turned off: the row frames handle clicks and
    // drags through the overridden mouse events. Drops are accepted on the viewport too, since Qt
    // delivers them there.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setFocusPolicy(Qt::NoFocus);
    setItemDelegate(new TProductRowDelegate(this));
}

TListBoxItem* TProductListView::ItemAt(const QPoint& APosition) const
{
    const QModelIndex index = indexAt(APosition);
    if (!index.isValid())
        return nullptr;
    return reinterpret_cast<TListBoxItem*>(index.data(TProductListModel::ItemRole).value<quintptr>());
}

// Returns the point relative to the top-left of the row under it; outside every row the point
// comes back unchanged.
QPointF TProductListView::FramePosition(const QPoint& APosition) const
{
    const QModelIndex index = indexAt(APosition);
    const QRect area = index.isValid() ? visualRect(index) : QRect();
    return QPointF(APosition - area.topLeft());
}

// Remembers the frame under the press and where the press was, then forwards the press in row
// coordinates. A press on empty space clears FPressed, so later moves go to Qt.
void TProductListView::mousePressEvent(QMouseEvent* AEvent)
{
    TListBoxItem* item = ItemAt(AEvent->position().toPoint());
    FPressed = item ? item->TagObject() : nullptr;
    FDragged = false;
    FPressPosition = AEvent->position();
    if (FPressed)
        FPressed->Layout1MouseDown(FramePosition(AEvent->position().toPoint()));
    AEvent->accept();
}

void TProductListView::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FPressed || AEvent->buttons() == Qt::NoButton) {
        QListView::mouseMoveEvent(AEvent);
        return;
    }
    // The pressed row takes the moves, also outside it, in its own coordinates.
    const int drags = gDragCount;
    // The frame gets its start point plus the cursor's travel since the press, so it keeps
    // receiving moves after the cursor leaves the row.
    FPressed->Layout1MouseMove(FPressed->StartPoint() + (AEvent->position() - FPressPosition));
    // A changed counter means the frame began a drag during this move, and exec has already run to
    // its end, so the release must not count as a click.
    if (gDragCount != drags)
        FDragged = true;
    AEvent->accept();
}

void TProductListView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // FPressed is cleared before the frame is called, so nothing the frame triggers sees a stale
    // press.
    TFrameProduto* pressed = FPressed;
    FPressed = nullptr;
    if (pressed) {
        pressed->Layout1MouseUp();
        TListBoxItem* item = ItemAt(AEvent->position().toPoint());
        // A click needs no drag and a release on the same row that was pressed.
        if (!FDragged && item && item->TagObject() == pressed)
            pressed->Layout1Click();
    }
    AEvent->accept();
}

void TProductListView::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // A double click cancels the pending press, so its release raises no click.
    FPressed = nullptr;
    TListBoxItem* item = ItemAt(AEvent->position().toPoint());
    if (item && item->TagObject())
        item->TagObject()->Layout1DblClick();
    AEvent->accept();
}

void TProductListView::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // Entering is judged like a move, so a list that refuses the drag refuses it from the first
    // moment.
    dragMoveEvent(AEvent);
}

void TProductListView::dragMoveEvent(QDragMoveEvent* AEvent)
{
    TDragObject data;
    data.Source = TProductListBox::DragSource();
    TDragOperation operation = doNone;
    // Only drags begun by a list box qualify: a drag that has this mime type but no recorded
    // source is refused. The owner's callback decides, and with none set the operation stays
    // doNone and the drag is ignored.
    if (data.Source && AEvent->mimeData()->hasFormat(QString::fromLatin1(TProductListBox::MimeType)))
        FListBox->DragOver(data, AEvent->position(), operation);
    if (operation == doMove) {
        AEvent->setDropAction(Qt::MoveAction);
        AEvent->accept();
    } else {
        AEvent->ignore();
    }
}

void TProductListView::dropEvent(QDropEvent* AEvent)
{
    TDragObject data;
    data.Source = TProductListBox::DragSource();
    if (!data.Source || !AEvent->mimeData()->hasFormat(QString::fromLatin1(TProductListBox::MimeType))) {
        AEvent->ignore();
        return;
    }
    // The drop is accepted as a move before the owner's callback runs.
    AEvent->setDropAction(Qt::MoveAction);
    AEvent->accept();
    FListBox->DragDrop(data, AEvent->position());
}

// ---------------------------------------------------------------------------------------

TProductListBox::TProductListBox(const QString& AName, QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(AName);
    FModel = new TProductListModel(this);
    FProxy = new TProductFilterModel(this);
    FProxy->setSourceModel(FModel);
    // Sorting column 0 brings lessThan into play, and the dynamic sort keeps it applied.
    FProxy->sort(0);
    FSearch = new QLineEdit(this);
    FSearch->setObjectName(AName + QStringLiteral("Search"));
    FSearch->setPlaceholderText(QStringLiteral("Pesquisar"));
    FSearch->setClearButtonEnabled(true);
    FSearch->setFixedHeight(SearchHeight);
    FView = new TProductListView(this);
    FView->setObjectName(AName + QStringLiteral("View"));
    FView->setModel(FProxy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FSearch);
    layout->addWidget(FView);
    // Each change of the search text refilters through the proxy.
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString& AText) { FProxy->setSearch(AText); });
}

TProductListBox::~TProductListBox()
{
    // The rows go before the model; a row being dragged is forgotten.
    if (gDragSource && gDragSource->ListBoxItem() && gDragSource->ListBoxItem()->ListBox() == this)
        gDragSource = nullptr;
}

// In model order, which is insertion order, not the order on screen.
std::vector<TListBoxItem*> TProductListBox::Items() const
{
    std::vector<TListBoxItem*> items;
    items.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i)
        items.push_back(FModel->Item(i));
    return items;
}

std::vector<TListBoxItem*> TProductListBox::SortedItems() const
{
    // Equal texts keep the order they were added in, as in the sorted view.
    std::vector<TListBoxItem*> items = Items();
    std::stable_sort(items.begin(), items.end(), &TListBoxItem::SortsBefore);
    return items;
}

// Maps a row of the filtered, sorted view back to its item; a row past the visible ones gives
// null.
TListBoxItem* TProductListBox::VisibleItem(int ARow) const
{
    const QModelIndex index = FProxy->mapToSource(FProxy->index(ARow, 0));
    return index.isValid() ? FModel->Item(index.row()) : nullptr;
}

void TProductListBox::AddObject(std::unique_ptr<TListBoxItem> AItem)
{
    std::vector<std::unique_ptr<TListBoxItem>> items;
    items.push_back(std::move(AItem));
    AddObjects(std::move(items));
}

void TProductListBox::AddObjects(std::vector<std::unique_ptr<TListBoxItem>> AItems)
{
    FModel->Append(std::move(AItems));
}

// Null when the item was not in this list.
std::unique_ptr<TListBoxItem> TProductListBox::TakeItem(TListBoxItem* AItem)
{
    auto taken = TakeItems({ AItem });
    return taken.empty() ? nullptr : std::move(taken.front());
}

std::vector<std::unique_ptr<TListBoxItem>> TProductListBox::TakeItems(const std::vector<TListBoxItem*>& AItems)
{
    return FModel->Take(AItems);
}

void TProductListBox::BeginUpdate()
{
    // Detached, the sorted view does not follow each insertion; it is rebuilt once.
    if (FUpdating++ == 0)
        FProxy->setSourceModel(nullptr);
}

void TProductListBox::EndUpdate()
{
    // An unmatched EndUpdate is ignored. Only the call that brings the count back to zero
    // reattaches the proxy and sorts once.
    if (FUpdating == 0 || --FUpdating > 0)
        return;
    FProxy->setSourceModel(FModel);
    FProxy->sort(0);
}

void TProductListBox::DragOver(const TDragObject& AData, const QPointF& APoint, TDragOperation& AOperation)
{
    if (FOnDragOver)
        FOnDragOver(this, AData, APoint, AOperation);
}

void TProductListBox::DragDrop(const TDragObject& AData, const QPointF& APoint)
{
    if (FOnDragDrop)
        FOnDragDrop(this, AData, APoint);
}

// Runs the whole drag synchronously. gDragSource holds the frame only meanwhile, and the earlier
// value comes back both on return and when the starter throws.
void TProductListBox::BeginDrag(TFrameProduto* AFrame)
{
    if (!AFrame)
        return;
    ++gDragCount;
    TFrameProduto* previous = gDragSource;
    gDragSource = AFrame;
    const auto restore = [previous] { gDragSource = previous; };
    try {
        if (gDragStarter)
            gDragStarter(this, AFrame);
        else
            DefaultDragStarter(this, AFrame);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TProductListBox::setDragStarter(TDragStarter AValue)
{
    // Changes the drag for every list box, since the starter is file-wide.
    gDragStarter = std::move(AValue);
}

TFrameProduto* TProductListBox::DragSource()
{
    return gDragSource;
}

void TProductListBox::ItemChanged(const TListBoxItem*)
{
    // Repaints the whole viewport, not just the changed item's row.
    FView->viewport()->update();
}
