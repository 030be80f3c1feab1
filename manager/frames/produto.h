#pragma once

#include "manager/library/image/path_render.h"

#include <QPointF>
#include <QString>
#include <functional>

class TListBoxItem;

// One ERP product as a row of the manager's lists: code and barcode, name and active
// ingredient. Each list keeps at most one selected row, in a registry shared by all rows
// and keyed by the row's group (the name of the list it stands in); the selected row is
// painted light blue, the others white. A press followed by a move of more than 5 on
// either axis starts a drag of the row; a double click is reported to the owner.
// Setters return the row, so that they chain. GUI thread only.
class TFrameProduto
{
public:
    using TNotifyEvent = std::function<void(TFrameProduto* ASender)>;

    static constexpr TAlphaColor SelectedColor = 0xFFADD8E6;
    static constexpr TAlphaColor UnselectedColor = 0xFFFFFFFF;
    // A move farther than this from the press, on either axis, starts the drag.
    static constexpr double DragDistance = 5;
    // Design size of the row.
    static constexpr int DesignWidth = 520;
    static constexpr int DesignHeight = 64;

    // AOwner: the list item the row is made for.
    explicit TFrameProduto(TListBoxItem* AOwner);
    // A selected row leaves its group without a selection.
    ~TFrameProduto();
    TFrameProduto(const TFrameProduto&) = delete;
    TFrameProduto& operator=(const TFrameProduto&) = delete;

    // Moves the row to another group: deselected in the one it leaves, no drag pending.
    TFrameProduto* Group(const QString& AValue);
    QString Group() const { return FGroup; }
    TFrameProduto* Codigo(const QString& AValue);
    QString Codigo() const { return FCodigo; }
    TFrameProduto* CodigoBarras(const QString& AValue);
    QString CodigoBarras() const { return FCodigoBarras; }
    TFrameProduto* Nome(const QString& AValue);
    QString Nome() const { return FNome; }
    TFrameProduto* PrincipioAtivo(const QString& AValue);
    QString PrincipioAtivo() const { return FPrincipioAtivo; }
    // Name, code, barcode and active ingredient joined by "|" (empty values keep their
    // place): the item's text, by which its list sorts and searches.
    QString Key() const;

    // The selected row of a group, or null.
    static TFrameProduto* Current(const QString& AGroup);
    TListBoxItem* ListBoxItem() const { return FOwner; }
    void setOnItemDblClick(TNotifyEvent AValue) { FOnItemDblClick = std::move(AValue); }
    const TNotifyEvent& OnItemDblClick() const { return FOnItemDblClick; }

    // What the row shows: the background's fill and the three labels.
    TAlphaColor BackgroundColor() const { return FBackgroundColor; }
    QString IDText() const { return FCodigo + QStringLiteral(" - ") + FCodigoBarras; }
    QString NomeText() const { return FNome; }
    QString PrincipioAtivoText() const { return FPrincipioAtivo; }

    // The mouse on the row, positions in the row's coordinates.
    void Layout1MouseDown(const QPointF& APosition);
    void Layout1MouseMove(const QPointF& APosition);
    void Layout1MouseUp();
    void Layout1Click();
    void Layout1DblClick();
    bool DragPending() const { return FDrag; }
    QPointF StartPoint() const { return FStartPoint; }

private:
    TFrameProduto* GroupCurrent() const;
    void Select();
    void Deselect();
    void Repaint();
    // The drag of this row, carried out by the list that shows it.
    void BeginDrag();

    QPointF FStartPoint;
    bool FDrag = false;
    QString FGroup;
    QString FCodigo;
    QString FCodigoBarras;
    QString FNome;
    QString FPrincipioAtivo;
    TNotifyEvent FOnItemDblClick;
    TListBoxItem* FOwner;
    TAlphaColor FBackgroundColor = UnselectedColor;
};
