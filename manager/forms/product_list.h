#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPointF>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class TFrameProduto;
class TProductListBox;

// What a drop onto a list would do.
enum TDragOperation { doNone, doMove, doCopy, doLink };
// The row being dragged.
struct TDragObject
{
    TFrameProduto* Source = nullptr;
};

// One entry of a product list: its text (the row's key, by which the list sorts and
// searches), the row it holds and shows (owned) and the list it stands in.
class TListBoxItem
{
public:
    static constexpr int ItemHeight = 64;

    explicit TListBoxItem(TProductListBox* AOwner);
    ~TListBoxItem();
    TListBoxItem(const TListBoxItem&) = delete;
    TListBoxItem& operator=(const TListBoxItem&) = delete;

    QString Text() const { return FText; }
    void setText(const QString& AValue);
    // The text as searched and sorted: accents taken off, lower case.
    const QString& SearchKey() const { return FSearchKey; }
    TFrameProduto* TagObject() const { return FTagObject; }
    void setTagObject(TFrameProduto* AValue) { FTagObject = AValue; }
    // Makes the item the row's owner.
    void Own(std::unique_ptr<TFrameProduto> AFrame);
    // The list the item stands in.
    TProductListBox* ListBox() const { return FListBox; }
    // Repaints the item where it is shown.
    void Changed();

    // The text as the lists search and sort it.
    static QString Fold(const QString& AText);
    // Whether A stands before B in a sorted list: by the folded text, then the text.
    static bool SortsBefore(const TListBoxItem* A, const TListBoxItem* B);

private:
    friend class TProductListModel;
    QString FText;
    QString FSearchKey;
    std::unique_ptr<TFrameProduto> FOwned;
    TFrameProduto* FTagObject = nullptr;
    TProductListBox* FListBox;
};

// The items of one list, in the order they were added.
class TProductListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int ItemRole = Qt::UserRole + 1;

    explicit TProductListModel(TProductListBox* AListBox);
    ~TProductListModel() override;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;

    TListBoxItem* Item(int ARow) const { return FItems[size_t(ARow)].get(); }
    int IndexOf(const TListBoxItem* AItem) const;
    void Append(std::vector<std::unique_ptr<TListBoxItem>> AItems);
    // Takes the items out (those not here are left alone), in the order they stood.
    std::vector<std::unique_ptr<TListBoxItem>> Take(const std::vector<TListBoxItem*>& AItems);

private:
    TProductListBox* FListBox;
    std::vector<std::unique_ptr<TListBoxItem>> FItems;
};

// Sorts the items by their folded text and keeps those whose folded text holds the
// folded search text.
class TProductFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TProductFilterModel(QObject* AParent = nullptr);
    void setSearch(const QString& AText);
    QString Search() const { return FSearch; }

protected:
    bool lessThan(const QModelIndex& ALeft, const QModelIndex& ARight) const override;
    bool filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const override;

private:
    TListBoxItem* ItemAt(int ASourceRow) const;
    QString FSearch;
};

// Paints an item's row: background (white, or light blue when selected), the code and
// barcode, the name in bold, the active ingredient in teal, a faint line at the bottom.
class TProductRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    // Paints a row into the rectangle (also the drag's picture).
    static void PaintRow(QPainter* APainter, const QRect& ARect, const TFrameProduto* AFrame);
};

// The view of a list: hands the mouse to the rows and the drops to its list box.
class TProductListView : public QListView
{
    Q_OBJECT
public:
    explicit TProductListView(TProductListBox* AListBox);
    TListBoxItem* ItemAt(const QPoint& APosition) const;

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    QPointF FramePosition(const QPoint& APosition) const;
    TProductListBox* FListBox;
    TFrameProduto* FPressed = nullptr;
    QPointF FPressPosition;
    bool FDragged = false;
};

// A sorted product list with its search box on top. Items move between lists whole
// (TakeItems, AddObjects); a drag of a row carries the row.
class TProductListBox : public QWidget
{
    Q_OBJECT
public:
    using TDragOverEvent = std::function<void(
        QObject* ASender, const TDragObject& AData, const QPointF& APoint, TDragOperation& AOperation)>;
    using TDragDropEvent = std::function<void(QObject* ASender, const TDragObject& AData, const QPointF& APoint)>;
    // Carries out the drag of a row (tests put a recorder in).
    using TDragStarter = std::function<void(TProductListBox* AListBox, TFrameProduto* AFrame)>;

    static constexpr const char* MimeType = "application/x-kelmo-produto";
    static constexpr int SearchHeight = 22;

    explicit TProductListBox(const QString& AName, QWidget* AParent = nullptr);
    ~TProductListBox() override;

    QString Name() const { return objectName(); }
    int Count() const { return FModel->rowCount(); }
    // The items in the order they were added.
    TListBoxItem* ListItems(int AIndex) const { return FModel->Item(AIndex); }
    std::vector<TListBoxItem*> Items() const;
    // Every item in the list's sorted order (its indexes), also those the search hides.
    std::vector<TListBoxItem*> SortedItems() const;
    int IndexOf(const TListBoxItem* AItem) const { return FModel->IndexOf(AItem); }
    // Those the search leaves, in display order.
    int VisibleCount() const { return FProxy->rowCount(); }
    TListBoxItem* VisibleItem(int ARow) const;

    void AddObject(std::unique_ptr<TListBoxItem> AItem);
    void AddObjects(std::vector<std::unique_ptr<TListBoxItem>> AItems);
    std::unique_ptr<TListBoxItem> TakeItem(TListBoxItem* AItem);
    std::vector<std::unique_ptr<TListBoxItem>> TakeItems(const std::vector<TListBoxItem*>& AItems);

    // While many items are added: the list is sorted and shown again at EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    QLineEdit* SearchBox() const { return FSearch; }
    TProductListView* View() const { return FView; }
    TProductFilterModel* Proxy() const { return FProxy; }

    void setOnDragOver(TDragOverEvent AValue) { FOnDragOver = std::move(AValue); }
    void setOnDragDrop(TDragDropEvent AValue) { FOnDragDrop = std::move(AValue); }
    void DragOver(const TDragObject& AData, const QPointF& APoint, TDragOperation& AOperation);
    void DragDrop(const TDragObject& AData, const QPointF& APoint);

    // Starts the platform's drag of a row of this list, with a picture of the row.
    void BeginDrag(TFrameProduto* AFrame);
    static void setDragStarter(TDragStarter AValue);
    // The row being dragged, while a drag of ours runs.
    static TFrameProduto* DragSource();

    void ItemChanged(const TListBoxItem* AItem);

private:
    TProductListModel* FModel;
    TProductFilterModel* FProxy;
    TProductListView* FView;
    QLineEdit* FSearch;
    int FUpdating = 0;
    TDragOverEvent FOnDragOver;
    TDragDropEvent FOnDragDrop;
};
