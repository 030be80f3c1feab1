#pragma once

#include "manager/forms/product_list.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSplitter;
class TFrameProduto;

namespace Kelmo {

// The manager's one window: every product of the ERP in one of two lists, "Não
// sincronizar" and "Sincronizar". A move between them is written at once into the hub
// database (oskelt_products for the products to publish, oskelt_inactivate for those the
// user withdrew), so that after it the product's code stands in exactly one of the two
// tables. "Sincronizar" starts one run of Tarvo and waits for it.
//
// The products are read once, at the first activation, on a thread of their own behind
// the loading overlay; the lists are filled on the GUI thread.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* AParent = nullptr);
    ~TfrmMain() override;

    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void FormResize();
    void FormMouseDown();

    // The four arrows: the selected product there, every product there.
    void Layout12Click();
    void Layout9Click();
    void Layout11Click();
    void Layout10Click();

    void ListBoxNoSyncDragOver(
        QObject* Sender, const TDragObject& Data, const QPointF& Point, TDragOperation& Operation);
    void ListBoxNoSyncDragDrop(QObject* Sender, const TDragObject& Data, const QPointF& Point);
    void ListBoxSyncDragOver(QObject* Sender, const TDragObject& Data, const QPointF& Point, TDragOperation& Operation);
    void ListBoxSyncDragDrop(QObject* Sender, const TDragObject& Data, const QPointF& Point);

    // "Fechar" and "Sincronizar".
    void Rectangle2Click();
    void Rectangle3Click();

    TProductListBox* ListBoxNoSync() const { return FListBoxNoSync; }
    TProductListBox* ListBoxSync() const { return FListBoxSync; }
    QWidget* LayoutNoSync() const { return FLayoutNoSync; }
    QWidget* LayoutButtons() const { return FLayoutButtons; }
    QSplitter* Splitter() const { return FSplitter; }
    QWidget* Panel() const { return FPanel; }
    QAbstractButton* Button(const QString& AName) const;
    // The product codes listed for publishing, as the load read them.
    QStringList Products() const { return FProducts; }
    bool LoadingProducts() const { return FLoadingProducts; }

    // The program's path of Tarvo: "Tarvo" in the current folder, absolute.
    static QString TarvoPath();
    static QString SelectProducts();
    // Products handed to the GUI thread at a time while the lists are filled.
    static constexpr int LoadBatch = 2000;

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    struct TProductRow
    {
        QString Codigo;
        QString CodigoBarras;
        QString Nome;
        QString PrincipioAtivo;
        bool Sync = false;
    };

    void BuildWindow();
    void LoadProducts();
    void AddProductItem(TProductListBox* AList, const QString& ACodigo, const QString& ACodigoBarras,
        const QString& ANome, const QString& APrincipioAtivo);
    void MoveToNoSync(TListBoxItem* AItem);
    void MoveToSync(TListBoxItem* AItem);
    // Moves the items of one list to the other and records them; when the hub database
    // refuses, they go back where they were and the error is raised.
    void MoveItems(const std::vector<TListBoxItem*>& AItems, TProductListBox* ATarget, const QString& ATable);
    void ToggleProduct(TFrameProduto* AFrame);
    void PersistProductChoice(const QString& ATableName, const QString& ACodigo);
    // The choice of every code, in one transaction of the hub database.
    void PersistProductChoices(const QString& ATableName, const QStringList& ACodigos);

    bool FLoadingProducts = false;
    QStringList FProducts;
    TProductListBox* FListBoxNoSync = nullptr;
    TProductListBox* FListBoxSync = nullptr;
    QWidget* FPanel = nullptr;
    QWidget* FLayoutNoSync = nullptr;
    QWidget* FLayoutButtons = nullptr;
    QSplitter* FSplitter = nullptr;
    QPushButton* FRectangle2 = nullptr;
    QPushButton* FRectangle3 = nullptr;
};

} // namespace Kelmo
