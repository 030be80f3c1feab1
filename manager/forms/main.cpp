/*
 * Window in which a user picks which ERP products the hub syncs, in two lists: "Não sincronizar"
 * and "Sincronizar". Construction builds the widgets and then prepares the hub database's
 * structure and NOCASE indexes. The first activation starts a background load that reads
 * kvt_produtos from the ERP and places each code by whether the hub already lists it. Arrow
 * buttons, double clicks and drags all go through MoveItems, which moves items in the window first
 * and then records the choice in one transaction, putting them back if recording throws. The
 * "Sincronizar" button runs Tarvo with "/sync -oskelt" and waits for it.
 */
#include "manager/forms/main.h"

#include "core/library/database/connection.h"
#include "core/library/files/utils.h"
#include "core/runtime/custom_connection.h"
#include "core/runtime/exception.h"
#include "core/runtime/json.h"
#include "core/runtime/text.h"
#include "hub/controller/oskelt_sync.h"
#include "hub/model/utils.h"
#include "manager/frames/produto.h"
#include "manager/library/forms.h"
#include "manager/library/image/path_render.h"
#include "manager/library/loading.h"
#include "manager/library/so/windows.h"
#include "manager/library/visual/mensagem.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Kelmo {

namespace {

// The lists' names also serve as the frames' group names, which the toggle and drag checks
// compare.
const QString kNoSync = QStringLiteral("ListBoxNoSync");
const QString kSync = QStringLiteral("ListBoxSync");
// Codes to sync go into this table; PersistProductChoices accepts only this table or
// kTableInactivate.
const QString kTableProducts = QStringLiteral("oskelt_products");
// Codes taken out of the sync go into this table.
const QString kTableInactivate = QStringLiteral("oskelt_inactivate");

// Opaque ARGB colour painted under the panel and around its shadow.
constexpr QRgb kBackground = 0xFFE1F7FA;
constexpr int kPanelMargin = 15;
// Width of the arrows' column; the no-sync side's minimum width and FormResize both add it.
constexpr int kButtonColumnWidth = 39;

// The choice statements compare codes without regard to case, as the lists place them;
// these indexes serve that comparison.
const QString kIndexProducts = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_oskelt_products_nocase ON oskelt_products (id_produto_erp COLLATE NOCASE)");
const QString kIndexInactivate = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_oskelt_inactivate_nocase ON oskelt_inactivate (id_produto_erp COLLATE NOCASE)");

// Chevrons of the move buttons, in a 24-unit square.
const QString kChevronRight = QStringLiteral("M8.6 5.4L10 4L18 12L10 20L8.6 18.6L15.2 12Z");
// The left chevron is the right one mirrored about x = 12: 8.6 becomes 15.4, 18 becomes 6.
const QString kChevronLeft = QStringLiteral("M15.4 5.4L14 4L6 12L14 20L15.4 18.6L8.8 12Z");
// The double chevrons are two single ones in one path, with each subpath starting at its own M.
const QString kDoubleRight
    = QStringLiteral("M4.6 5.4L6 4L14 12L6 20L4.6 18.6L11.2 12Z M11.6 5.4L13 4L21 12L13 20L11.6 18.6L18.2 12Z");
const QString kDoubleLeft
    = QStringLiteral("M19.4 5.4L18 4L10 12L18 20L19.4 18.6L12.8 12Z M12.4 5.4L11 4L3 12L11 20L12.4 18.6L5.8 12Z");

// A 29 x 29 button showing a black path at opacity 0.8, inset by 3.
class TPathButton : public QAbstractButton
{
public:
    // The object name lets Button() find the button. With NoFocus, a click never takes focus from
    // the lists.
    TPathButton(const QString& AName, const QString& APath, const QString& AHint, QWidget* AParent)
        : QAbstractButton(AParent)
        , FPath(APath)
    {
        setObjectName(AName);
        setToolTip(AHint);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(29, 29);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Tint while hovered (alpha 18) or pressed (alpha 40), drawn under the path.
        if (underMouse() || isDown()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(shape, QColor(0, 0, 0, isDown() ? 40 : 18));
        }
        // The path's 24-unit square is fitted into the button less 3 on each side, 29 becomes 23.
        TLibPathRender::Paint(painter, QRectF(rect()).adjusted(3, 3, -3, -3), FPath, 0xFF000000, 0, 0.8);
    }
    // Entering and leaving repaint, so the hover tint appears and goes.
    void enterEvent(QEnterEvent* AEvent) override
    {
        update();
        QAbstractButton::enterEvent(AEvent);
    }
    void leaveEvent(QEvent* AEvent) override
    {
        update();
        QAbstractButton::leaveEvent(AEvent);
    }

private:
    QString FPath;
};

// The white panel: rounded, and it keeps the mouse (only the window's background drags).
class TPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, Qt::white);
    }
    // Accepting the press keeps it from reaching TfrmMain::mousePressEvent, which would start
    // dragging the window.
    void mousePressEvent(QMouseEvent* AEvent) override { AEvent->accept(); }
};

// Our logo: a green tile with a white cross, and the platform's name.
class TLogo : public QWidget
{
public:
    explicit TLogo(QWidget* AParent)
        : QWidget(AParent)
    {
        setObjectName(QStringLiteral("imgLogo"));
        setFixedWidth(169);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn for 248 x 64, scaled to the width with the height kept in proportion.
        const double scale = width() / 248.0;
        painter.translate(0, (height() - 64 * scale) / 2);
        painter.scale(scale, scale);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(2, 4, 56, 56), 14, 14);
        painter.fillPath(tile, QColor(0x2E, 0x7D, 0x32));
        QPainterPath cross;
        cross.addRoundedRect(QRectF(24, 14, 12, 36), 3, 3);
        cross.addRoundedRect(QRectF(12, 26, 36, 12), 3, 3);
        // With winding fill, the bars' overlap stays white; the default odd-even rule would leave
        // a hole in the middle.
        cross.setFillRule(Qt::WindingFill);
        painter.fillPath(cross, Qt::white);
        QFont name = font();
        name.setPixelSize(40);
        name.setBold(true);
        painter.setFont(name);
        painter.setPen(QColor(0x27, 0x72, 0x2C));
        painter.drawText(QRectF(68, 0, 180, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Oskelt"));
        QFont tag = font();
        tag.setPixelSize(13);
        painter.setFont(tag);
        painter.setPen(QColor(0xF5, 0x7C, 0x00));
        painter.drawText(QRectF(70, 44, 178, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("manager"));
    }
};

// Fixed 97 x 34 bottom-bar button. Its colour stays on hover with a border added, and it turns
// black while pressed.
QPushButton* MakeBarButton(const QString& AName, const QString& AText, const char* AColor, QWidget* AParent)
{
    auto* button = new QPushButton(AText, AParent);
    button->setObjectName(AName);
    button->setFixedSize(97, 34);
    button->setCursor(Qt::PointingHandCursor);
    // arg fills both %1 markers, so the normal and hover backgrounds share AColor.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px;"
                                         " font-size: 15px; }"
                                         "QPushButton:hover { background: %1; border: 2px solid rgba(0,0,0,40); }"
                                         "QPushButton:pressed { background: black; }")
                              .arg(QString::fromLatin1(AColor)));
    return button;
}

QLabel* MakeCaption(const QString& AText, QWidget* AParent)
{
    auto* label = new QLabel(AText, AParent);
    label->setFixedHeight(24);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #FFA500;"));
    return label;
}

// Every item of a list from its last index down to 0: the order in which moving them all
// writes their codes.
std::vector<TListBoxItem*> FromLastIndex(const TProductListBox* AList)
{
    // Example: items at indexes 0, 1 and 2 come back as 2, 1, 0, and MoveItems writes their codes
    // in that order.
    std::vector<TListBoxItem*> items = AList->SortedItems();
    std::reverse(items.begin(), items.end());
    return items;
}

QString Text(const TJSON& ARow, const char* AKey)
{
    // A NULL from the ERP reads as empty text.
    const auto found = ARow.find(AKey);
    // A missing key also reads as empty text.
    return found == ARow.end() ? QString() : LibJson::scalarText(*found);
}

// The code places and records a product: one without it ends the load.
QString RequiredText(const TJSON& ARow, const char* AKey)
{
    const auto found = ARow.find(AKey);
    // A missing key and a JSON null both throw, and the exception leaves LoadProducts after its
    // update pairs are closed.
    if (found == ARow.end() || found->is_null())
        throw Exception(
            QStringLiteral("O campo \"%1\" de \"kvt_produtos\" está com valor nulo.").arg(QString::fromLatin1(AKey)));
    return LibJson::scalarText(*found);
}

} // namespace

// Widgets first; FormCreate then prepares the hub database and arms the first activation's load.
TfrmMain::TfrmMain(QWidget* AParent)
    : QWidget(AParent)
{
    BuildWindow();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

void TfrmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    resize(640, 480);
    setAutoFillBackground(false);

    // The panel sits inside a 15-pixel margin. Only that strip shows the background and shadow,
    // and only presses there drag the window.
    FPanel = new TPanel(this);
    FPanel->setObjectName(QStringLiteral("Rectangle1"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    outer->addWidget(FPanel);

    auto* panel = new QVBoxLayout(FPanel);
    panel->setContentsMargins(10, 0, 10, 5);
    panel->setSpacing(0);

    auto* header = new QWidget(FPanel);
    header->setObjectName(QStringLiteral("LayoutHeader"));
    header->setFixedHeight(73);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(new TLogo(header));
    headerRow->addStretch();
    auto* title = new QLabel(QStringLiteral("Seleção de produtos"), header);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #27722C;"));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->setMinimumWidth(240);
    headerRow->addWidget(title);
    panel->addWidget(header);

    FSplitter = new QSplitter(Qt::Horizontal, FPanel);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FSplitter->setHandleWidth(5);
    FSplitter->setChildrenCollapsible(false);

    FLayoutNoSync = new QWidget(FSplitter);
    FLayoutNoSync->setObjectName(QStringLiteral("LayoutNoSync"));
    // The no-sync side is at least its list's 20 plus the arrows' column, to match the sync side's
    // 20.
    FLayoutNoSync->setMinimumWidth(20 + kButtonColumnWidth);
    auto* noSyncRow = new QHBoxLayout(FLayoutNoSync);
    noSyncRow->setContentsMargins(0, 0, 0, 0);
    noSyncRow->setSpacing(0);
    auto* noSyncColumn = new QVBoxLayout();
    noSyncColumn->setSpacing(0);
    noSyncColumn->addWidget(MakeCaption(QStringLiteral("Não sincronizar"), FLayoutNoSync));
    FListBoxNoSync = new TProductListBox(kNoSync, FLayoutNoSync);
    noSyncColumn->addWidget(FListBoxNoSync);
    noSyncRow->addLayout(noSyncColumn);

    FLayoutButtons = new QWidget(FLayoutNoSync);
    FLayoutButtons->setObjectName(QStringLiteral("LayoutButtons"));
    FLayoutButtons->setFixedWidth(kButtonColumnWidth);
    auto* buttons = new QVBoxLayout(FLayoutButtons);
    // The top margin is the caption's fixed 24 plus 25, so the arrows begin below the caption.
    buttons->setContentsMargins(5, 24 + 25, 5, 0);
    buttons->setSpacing(5);
    // One row per arrow: object name, path, hint and the slot its click runs.
    const struct
    {
        const char* Name;
        QString Path;
        const char* Hint;
        void (TfrmMain::*Click)();
    } arrows[] = {
        { "Layout12", kChevronRight, "Sincronizar o produto selecionado", &TfrmMain::Layout12Click },
        { "Layout9", kChevronLeft, "Tirar o produto selecionado da sincronização", &TfrmMain::Layout9Click },
        { "Layout11", kDoubleRight, "Sincronizar todos os produtos", &TfrmMain::Layout11Click },
        { "Layout10", kDoubleLeft, "Tirar todos os produtos da sincronização", &TfrmMain::Layout10Click },
    };
    for (const auto& arrow : arrows) {
        auto* button = new TPathButton(
            QString::fromLatin1(arrow.Name), arrow.Path, QString::fromUtf8(arrow.Hint), FLayoutButtons);
        connect(button, &QAbstractButton::clicked, this, arrow.Click);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    noSyncRow->addWidget(FLayoutButtons);

    auto* syncColumnWidget = new QWidget(FSplitter);
    syncColumnWidget->setObjectName(QStringLiteral("LayoutSync"));
    syncColumnWidget->setMinimumWidth(20);
    auto* syncColumn = new QVBoxLayout(syncColumnWidget);
    syncColumn->setContentsMargins(0, 0, 0, 0);
    syncColumn->setSpacing(0);
    syncColumn->addWidget(MakeCaption(QStringLiteral("Sincronizar"), syncColumnWidget));
    FListBoxSync = new TProductListBox(kSync, syncColumnWidget);
    syncColumn->addWidget(FListBoxSync);
    FSplitter->addWidget(FLayoutNoSync);
    FSplitter->addWidget(syncColumnWidget);
    // Stretch favours the sync side, but FormResize sets both sizes on each resize.
    FSplitter->setStretchFactor(1, 1);
    panel->addWidget(FSplitter, 1);

    auto* bottom = new QWidget(FPanel);
    bottom->setObjectName(QStringLiteral("LayoutBottom"));
    bottom->setFixedHeight(50);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 8, 0, 8);
    FRectangle2 = MakeBarButton(QStringLiteral("Rectangle2"), QStringLiteral("Fechar"), "#D32F2F", bottom);
    FRectangle3 = MakeBarButton(QStringLiteral("Rectangle3"), QStringLiteral("Sincronizar"), "#2E7D32", bottom);
    bottomRow->addWidget(FRectangle2);
    bottomRow->addStretch();
    bottomRow->addWidget(FRectangle3);
    panel->addWidget(bottom);
    connect(FRectangle2, &QPushButton::clicked, this, &TfrmMain::Rectangle2Click);
    connect(FRectangle3, &QPushButton::clicked, this, &TfrmMain::Rectangle3Click);

    // Each list's drag-over decides whether a drop is allowed, and its drop does the move.
    FListBoxNoSync->setOnDragOver(
        [this](QObject* ASender, const TDragObject& AData, const QPointF& APoint, TDragOperation& AOperation) {
            ListBoxNoSyncDragOver(ASender, AData, APoint, AOperation);
        });
    FListBoxNoSync->setOnDragDrop([this](QObject* ASender, const TDragObject& AData, const QPointF& APoint) {
        ListBoxNoSyncDragDrop(ASender, AData, APoint);
    });
    FListBoxSync->setOnDragOver(
        [this](QObject* ASender, const TDragObject& AData, const QPointF& APoint, TDragOperation& AOperation) {
            ListBoxSyncDragOver(ASender, AData, APoint, AOperation);
        });
    FListBoxSync->setOnDragDrop([this](QObject* ASender, const TDragObject& AData, const QPointF& APoint) {
        ListBoxSyncDragDrop(ASender, AData, APoint);
    });
}

// Looks through every descendant by object name, for example "Layout12"; null when none has it.
QAbstractButton* TfrmMain::Button(const QString& AName) const
{
    return findChild<QAbstractButton*>(AName);
}

void TfrmMain::FormCreate()
{
    FProducts.clear();
    setWindowTitle(QStringLiteral("Oskelt - Manager - ") + TLibFilesUtils::Build());
    // Armed here and cleared by FormActivate, so only the first activation loads.
    FLoadingProducts = true;
    // The hub database is named before its structure is created; the indexes come after
    // CreateStru, when their tables exist.
    TModelUtils::setDatabaseConfig(QStringLiteral("Tarvo.db"));
    TModelUtils::CreateStructure(nullptr);
    TOskelt::CreateStru();
    TLibDatabaseConnection* hub = TModelUtils::DatabaseConnectionConfig();
    hub->ExecuteSQL(kIndexProducts);
    hub->ExecuteSQL(kIndexInactivate);
}

void TfrmMain::FormDestroy()
{
    // A load still running hands its rows to this window: it ends first.
    if (TLibLoading::Running())
        TLibLoading::Finalize();
    FProducts.clear();
}

void TfrmMain::FormActivate()
{
    if (!FLoadingProducts)
        return;
    // The flag is cleared before the load starts, so an activation during the loading screen
    // starts no second load.
    FLoadingProducts = false;
    TLibLoading::ShowThreading(
        this, [this] { LoadProducts(); }, QStringLiteral("Carregando produtos..."), nullptr);
}

QString TfrmMain::SelectProducts()
{
    // Quoted aliases keep the keys in lower case, as Text and RequiredText look them up.
    return QStringLiteral("Select codigo \"codigo\", nome \"nome\", codigo_barras \"codigo_barras\", principio_ativo "
                          "\"principio_ativo\" From kvt_produtos");
}

void TfrmMain::LoadProducts()
{
    // On the load's own thread: only FProducts is touched here, the lists on the GUI thread.
    TModelUtils::LoadProductsManager(FProducts);
    // Codes go into the set lower-cased, so ERP "ab1" matches a hub "AB1", as the NOCASE
    // statements do.
    std::unordered_set<QString> listed;
    listed.reserve(size_t(FProducts.size()));
    for (const QString& codigo : std::as_const(FProducts))
        listed.insert(LowerCase(codigo));

    TLibDatabaseConnection* erp = nullptr;
    // The connection is fetched on the GUI thread. If the settings were cancelled, the load stops
    // before erp is used.
    TLibLoading::Synchronize([&erp] { erp = TModelUtils::DatabaseConnection(); });
    if (TModelUtils::ConfigCancelled())
        return; // the user cancelled the settings: the program is ending
    std::optional<TJSON> rows = erp->SelectToJSONArray(SelectProducts());
    // No rows, or rows that are not an array: the lists stay empty, and no update pair has been
    // opened yet.
    if (!rows || !rows->is_array())
        return;

    // Both lists are updated in bulk. endUpdate runs on the normal end and before a rethrow, so no
    // list stays in update.
    TLibLoading::Synchronize([this] {
        FListBoxNoSync->BeginUpdate();
        FListBoxSync->BeginUpdate();
    });
    const auto endUpdate = [this] {
        TLibLoading::Synchronize([this] {
            FListBoxNoSync->EndUpdate();
            FListBoxSync->EndUpdate();
        });
    };
    try {
        std::vector<TProductRow> batch;
        // Rows reach the GUI thread in batches, one Synchronize per batch. For example, with a
        // batch size of 100, 250 rows make three hand-overs: 100, 100, then the 50 left after the
        // loop.
        batch.reserve(LoadBatch);
        const auto handOver = [this, &batch] {
            TLibLoading::Synchronize([this, &batch] {
                for (const TProductRow& row : batch)
                    AddProductItem(row.Sync ? FListBoxSync : FListBoxNoSync, row.Codigo, row.CodigoBarras, row.Nome,
                        row.PrincipioAtivo);
            });
            batch.clear();
        };
        for (const TJSON& object : *rows) {
            TProductRow row;
            row.Codigo = RequiredText(object, "codigo");
            row.CodigoBarras = Text(object, "codigo_barras");
            row.Nome = Text(object, "nome");
            row.PrincipioAtivo = Text(object, "principio_ativo");
            // Membership in the hub's codes alone decides which list the row goes to.
            row.Sync = listed.count(LowerCase(row.Codigo)) > 0;
            batch.push_back(std::move(row));
            if (int(batch.size()) >= LoadBatch)
                handOver();
        }
        if (!batch.empty())
            handOver();
    } catch (...) {
        endUpdate();
        throw;
    }
    endUpdate();
}

void TfrmMain::AddProductItem(TProductListBox* AList, const QString& ACodigo, const QString& ACodigoBarras,
    const QString& ANome, const QString& APrincipioAtivo)
{
    // Frame and item are linked both ways: the item's text is the frame's key and its tag is the
    // frame, which the item then owns. The frame's group is the list's name.
    auto item = std::make_unique<TListBoxItem>(AList);
    auto frame = std::make_unique<TFrameProduto>(item.get());
    // A double click on a product moves it to the other list through ToggleProduct.
    frame->setOnItemDblClick([this](TFrameProduto* ASender) { ToggleProduct(ASender); });
    frame->Group(AList->Name())
        ->Codigo(ACodigo)
        ->CodigoBarras(ACodigoBarras)
        ->Nome(ANome)
        ->PrincipioAtivo(APrincipioAtivo);
    item->setText(frame->Key());
    item->setTagObject(frame.get());
    item->Own(std::move(frame));
    AList->AddObject(std::move(item));
}

void TfrmMain::MoveToNoSync(TListBoxItem* AItem)
{
    // Into the no-sync list, recorded in the inactivate table.
    MoveItems({ AItem }, FListBoxNoSync, kTableInactivate);
}

void TfrmMain::MoveToSync(TListBoxItem* AItem)
{
    MoveItems({ AItem }, FListBoxSync, kTableProducts);
}

void TfrmMain::MoveItems(const std::vector<TListBoxItem*>& AItems, TProductListBox* ATarget, const QString& ATable)
{
    // Nothing to move, or a null first item: no change.
    if (AItems.empty() || !AItems.front())
        return;
    // Every item is taken from the first item's list.
    TProductListBox* source = AItems.front()->ListBox();
    // An item in no list, or one already in the target, moves nothing; a drop on its own list is a
    // no-op.
    if (!source || source == ATarget)
        return;
    // The window moves first and writes afterwards, in the order asked.
    std::vector<std::unique_ptr<TListBoxItem>> moving = source->TakeItems(AItems);
    std::unordered_map<const TListBoxItem*, size_t> asked;
    for (size_t i = 0; i < AItems.size(); ++i)
        asked.emplace(AItems[i], i);
    // Restores the order asked, whatever order TakeItems returns. Example: asked [c, a, b] gives
    // moving c, a, b, and the codes are written c, a, b.
    std::stable_sort(moving.begin(), moving.end(),
        [&asked](const auto& A, const auto& B) { return asked.at(A.get()) < asked.at(B.get()); });
    QStringList codigos;
    codigos.reserve(qsizetype(moving.size()));
    std::vector<TListBoxItem*> moved;
    moved.reserve(moving.size());
    for (const auto& item : moving) {
        // The group is renamed to the target before the item is added there, so later checks see
        // its new side.
        item->TagObject()->Group(ATarget->Name());
        codigos << item->TagObject()->Codigo();
        moved.push_back(item.get());
    }
    ATarget->AddObjects(std::move(moving));
    try {
        PersistProductChoices(ATable, codigos);
    } catch (...) {
        // Not recorded: the products stand again where the hub database has them.
        std::vector<std::unique_ptr<TListBoxItem>> back = ATarget->TakeItems(moved);
        for (const auto& item : back)
            item->TagObject()->Group(source->Name());
        source->AddObjects(std::move(back));
        throw;
    }
}

void TfrmMain::ToggleProduct(TFrameProduto* AFrame)
{
    if (!AFrame)
        return;
    // Any group other than the no-sync list's counts as the sync side and moves to no-sync.
    if (AFrame->Group() != FListBoxNoSync->Name())
        MoveToNoSync(AFrame->ListBoxItem());
    else
        MoveToSync(AFrame->ListBoxItem());
}

void TfrmMain::PersistProductChoice(const QString& ATableName, const QString& ACodigo)
{
    PersistProductChoices(ATableName, { ACodigo });
}

void TfrmMain::PersistProductChoices(const QString& ATableName, const QStringList& ACodigos)
{
    // Only the two known tables pass, since the name is joined into the insert statement's text.
    if (ATableName != kTableProducts && ATableName != kTableInactivate)
        throw Exception(QStringLiteral("Tabela de produtos inválida: ") + ATableName);
    // An empty list takes no lease and opens no transaction.
    if (ACodigos.isEmpty())
        return;
    // The three statements of a code run in one transaction with the code bound: a
    // failure leaves the tables as they were, never the code in neither of them.
    TLibConnectionLease lease = TModelUtils::DatabaseConnectionConfig()->Lease();
    lease.StartTransaction();
    QSqlDatabase database = lease->Database();
    QSqlQuery deleteProducts(database);
    QSqlQuery deleteInactivate(database);
    QSqlQuery insert(database);
    // A statement that fails to prepare throws its error and its SQL, joined by CR LF.
    const auto prepare = [](QSqlQuery& AQuery, const QString& ASQL) {
        if (!AQuery.prepare(ASQL))
            throw Exception(AQuery.lastError().text() + QStringLiteral("\r\n") + ASQL);
    };
    prepare(deleteProducts, QStringLiteral("Delete from oskelt_products Where id_produto_erp = ? COLLATE NOCASE"));
    prepare(deleteInactivate, QStringLiteral("Delete from oskelt_inactivate Where id_produto_erp = ? COLLATE NOCASE"));
    prepare(insert, QStringLiteral("Insert into ") + ATableName + QStringLiteral(" (id_produto_erp) values (?)"));
    for (const QString& codigo : ACodigos) {
        // For each code, it is deleted from both tables and then inserted into the target, so it
        // ends up in exactly one. Example: moving "x1" to products also removes "X1" from both
        // tables through NOCASE. A repeated code is deleted and inserted again, which leaves one
        // row.
        for (QSqlQuery* query : { &deleteProducts, &deleteInactivate, &insert }) {
            query->bindValue(0, codigo);
            if (!query->exec())
                throw Exception(query->lastError().text());
        }
    }
    // Each statement's result is released before the commit.
    deleteProducts.finish();
    deleteInactivate.finish();
    insert.finish();
    lease.Commit();
}

void TfrmMain::Layout12Click()
{
    // Current gives the selected frame of that group; with none selected, an error box shows and
    // nothing moves.
    if (TFrameProduto* frame = TFrameProduto::Current(FListBoxNoSync->Name()))
        MoveToSync(frame->ListBoxItem());
    else
        TLibMensagem::Execute(QStringLiteral("Nenhum produto selecionado"),
            QStringLiteral("Selecione um produto para sincronizar."), tmError);
}

void TfrmMain::Layout9Click()
{
    if (TFrameProduto* frame = TFrameProduto::Current(FListBoxSync->Name()))
        MoveToNoSync(frame->ListBoxItem());
    else
        TLibMensagem::Execute(QStringLiteral("Nenhum produto selecionado"),
            QStringLiteral("Selecione um produto para tirar da sincronização."), tmError);
}

void TfrmMain::Layout11Click()
{
    // Every no-sync item, from its last index down, goes into the products table.
    MoveItems(FromLastIndex(FListBoxNoSync), FListBoxSync, kTableProducts);
}

void TfrmMain::Layout10Click()
{
    MoveItems(FromLastIndex(FListBoxSync), FListBoxNoSync, kTableInactivate);
}

void TfrmMain::ListBoxNoSyncDragOver(QObject*, const TDragObject& Data, const QPointF&, TDragOperation& Operation)
{
    // A move is offered only for a frame dragged from the other list; otherwise Operation is left
    // as it came.
    if (Data.Source && Data.Source->Group() == FListBoxSync->Name())
        Operation = doMove;
}

void TfrmMain::ListBoxNoSyncDragDrop(QObject*, const TDragObject& Data, const QPointF&)
{
    // Any dragged frame is passed on; MoveItems ignores one that is already in this list.
    if (Data.Source)
        MoveToNoSync(Data.Source->ListBoxItem());
}

void TfrmMain::ListBoxSyncDragOver(QObject*, const TDragObject& Data, const QPointF&, TDragOperation& Operation)
{
    if (Data.Source && Data.Source->Group() == FListBoxNoSync->Name())
        Operation = doMove;
}

void TfrmMain::ListBoxSyncDragDrop(QObject*, const TDragObject& Data, const QPointF&)
{
    if (Data.Source)
        MoveToSync(Data.Source->ListBoxItem());
}

QString TfrmMain::TarvoPath()
{
    // Resolved against the current directory, not the executable's folder.
    return QDir::current().absoluteFilePath(QStringLiteral("Tarvo"));
}

void TfrmMain::Rectangle2Click()
{
    close();
}

void TfrmMain::Rectangle3Click()
{
    const QString tarvo = TarvoPath();
    // Without the Tarvo file, a box shows and nothing runs.
    if (!QFileInfo(tarvo).isFile()) {
        TLibMensagem::Execute(QStringLiteral("Não foi possível sincronizar"),
            QStringLiteral("O Tarvo não foi localizado na pasta do Kelmo."), tmError);
        return;
    }
    // The loading screen stays up until Tarvo ends.
    TLibLoading::ShowThreadingAndWait(
        this,
        [tarvo] {
            TLibSOWindows::ExecutarEEsperar(tarvo, QStringList { QStringLiteral("/sync"), QStringLiteral("-oskelt") });
        },
        QStringLiteral("Sincronizando..."), nullptr);
}

void TfrmMain::FormMouseDown()
{
    TLibForms::Arrastar(this);
}

void TfrmMain::FormResize()
{
    // The two lists share the width equally; the arrows' column stands beside
    // "Não sincronizar", so its side is that much wider.
    if (!FSplitter || !FLayoutButtons)
        return;
    // Example: a width of 600, a handle of 5 and buttons of 39 give lists = 556, left = 278 + 39 =
    // 317 and right = 600 - 317 - 5 = 278, so both lists are 278 wide.
    const int total = FSplitter->width();
    if (total <= 0)
        return;
    const int lists = qMax(0, total - FSplitter->handleWidth() - FLayoutButtons->width());
    const int left = lists / 2 + FLayoutButtons->width();
    FSplitter->setSizes({ left, qMax(0, total - left - FSplitter->handleWidth()) });
}

bool TfrmMain::event(QEvent* AEvent)
{
    // Qt handles the event first; an activation then starts the first load.
    const bool result = QWidget::event(AEvent);
    if (AEvent->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

void TfrmMain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
    if (!FPanel)
        return;
    // A soft shadow 3 away at 45 degrees, fading out over a few pixels.
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2.1 offset on each axis is about 3 along the 45-degree diagonal (2.1 × √2 ≈ 2.97).
    const QRectF panel = QRectF(FPanel->geometry()).translated(2.1, 2.1);
    constexpr int steps = 6;
    // Six rings from the widest inward, each with alpha int(0.6 × 255 / 15) = 10. Overlaps stack,
    // so the shadow darkens toward the panel, up to 60.
    for (int i = steps; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(panel.adjusted(-i, -i, i, i), 10 + i, 10 + i);
        painter.fillPath(shadow, QColor(0, 0, 0, int(0.6 * 255 / (steps * 2.5))));
    }
}

void TfrmMain::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The layout is applied now, so FormResize and paintEvent read the splitter's and panel's new
    // geometry.
    if (layout())
        layout()->activate();
    FormResize();
}

void TfrmMain::mousePressEvent(QMouseEvent* AEvent)
{
    // Only left presses that reach the window start a drag, since the panel accepts its own; every
    // press is accepted.
    if (AEvent->button() == Qt::LeftButton)
        FormMouseDown();
    AEvent->accept();
}

} // namespace Kelmo
