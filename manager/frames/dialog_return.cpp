/*
 * Builds each dialog button as a 41-square clickable area holding an icon, and the dialog that
 * owns one button per enumerator and records the pressed one as its answer. The constructor makes
 * every button once, hidden, indexed by ordinal in FLayoutsButton and listed in display order in
 * FDisplayOrder. setButtons, AddButton and RemoveButton change the set, ShowButtons syncs
 * visibility and PlaceButtons lays the shown ones out in right-justified lines.
 */
#include "manager/frames/dialog_return.h"

#include "core/library/generics/enum.h"
#include "manager/library/image/pathdata.h"

#include <QPainter>
#include <QPainterPath>

TDialogButtonLayout::TDialogButtonLayout(
    TDialogButton AButton, const QString& AName, const QString& ACaption, const QString& APathData, QWidget* AParent)
    : QAbstractButton(AParent)
    , FButton(AButton)
{
    setObjectName(QStringLiteral("Layout") + AName);
    setText(ACaption);
    setToolTip(ACaption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(Size, Size);
    FPath = new TPathIcon(this);
    FPath->setObjectName(QStringLiteral("Path") + AName);
    // Mouse events pass through the icon, so a press anywhere on the area reaches the button.
    FPath->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Centres the icon: (41 - 30) / 2 = 5 on each side.
    FPath->setGeometry((Size - IconSize) / 2, (Size - IconSize) / 2, IconSize, IconSize);
    FPath->setData(APathData);
    FPath->setFillColor(0xFF000000);
    FPath->setOpacity(0.6);
}

void TDialogButtonLayout::paintEvent(QPaintEvent*)
{
    // Nothing is drawn at rest; hover gives a light rounded shade and a press a darker one.
    if (!FHover && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    painter.fillPath(shape, QColor(0, 0, 0, isDown() ? 40 : 20));
}

void TDialogButtonLayout::enterEvent(QEnterEvent* AEvent)
{
    FHover = true;
    // Repaints so the hover shade appears or goes at once.
    update();
    QAbstractButton::enterEvent(AEvent);
}

void TDialogButtonLayout::leaveEvent(QEvent* AEvent)
{
    FHover = false;
    update();
    QAbstractButton::leaveEvent(AEvent);
}

TFrameDialogReturn::TFrameDialogReturn(QWidget* AOwner, QWidget* AParent)
    : TFrameDialogBox(AOwner, AParent)
{
    NameFrame();
    HideCloseButton();
    LayoutButtons = new QWidget(recBackground);
    LayoutButtons->setObjectName(QStringLiteral("LayoutButtons"));

    struct TButtonDef
    {
        TDialogButton Button;
        const char* Name;
        const char* Caption;
        QString Path;
    };
    const auto icons = TLibPathData::Button();
    // In the order they are shown.
    const TButtonDef definitions[] = {
        { btOk, "OK", "OK", icons.OK() },
        { btYes, "Yes", "Sim", icons.Yes() },
        { btNo, "No", "Não", icons.No() },
        { btConfirm, "Confirm", "Confirmar", icons.Confirm() },
        { btCancel, "Cancel", "Cancelar", icons.Cancel() },
        { btAbort, "Abort", "Abortar", icons.Abort() },
        { btRetry, "Retry", "Tentar novamente", icons.Retry() },
        { btSync, "Sync", "Sincronizar", icons.Sync() },
        { btCopy, "Copy", "Copiar", icons.Copy() },
        { btClose, "Close", "Fechar", icons.Close() },
        { btHelp, "Help", "Ajuda", icons.Help() },
        { btSave, "Save", "Salvar", icons.Save() },
        { btShow, "Show", "Mostrar", icons.Show() },
        { btHide, "Hide", "Ocultar", icons.Hide() },
        { btShare, "Share", "Compartilhar", icons.Share() },
    };
    // One slot per ordinal, so a button's layout is found at its own ordinal.
    FLayoutsButton.fill(nullptr, TLibEnum<TDialogButton>::MaxValue() + 1);
    for (const TButtonDef& definition : definitions) {
        auto* layout = new TDialogButtonLayout(definition.Button, QString::fromLatin1(definition.Name),
            QString::fromUtf8(definition.Caption), definition.Path, LayoutButtons);
        layout->hide();
        FLayoutsButton[int(definition.Button)] = layout;
        FDisplayOrder << layout;
        // Copy and Save go to virtual handlers that subclasses override; every other button ends
        // the dialog with itself as the answer.
        connect(layout, &QAbstractButton::clicked, this, [this, button = definition.Button] {
            switch (button) {
            case btCopy:
                LayoutCopyClick();
                break;
            case btSave:
                LayoutSaveClick();
                break;
            default:
                ButtonClick(button);
                break;
            }
        });
    }
    FDialogButtons = TDialogButtons();
    // Starts with no buttons and btCancel as the answer.
    Reset();
}

TDialogButtonLayout* TFrameDialogReturn::ButtonLayout(TDialogButton AButton) const
{
    const int index = int(AButton);
    // An ordinal with no slot gives null.
    return index >= 0 && index < FLayoutsButton.size() ? FLayoutsButton[index] : nullptr;
}

TFrameDialogReturn* TFrameDialogReturn::setButtons(TDialogButtons AButtons)
{
    for (TDialogButtonLayout* layout : FLayoutsButton)
        layout->hide();
    FDialogButtons = AButtons;
    ShowButtons();
    return this;
}

TFrameDialogReturn* TFrameDialogReturn::AddButton(TDialogButton AButton)
{
    FDialogButtons.Include(AButton);
    ShowButtons();
    return this;
}

TFrameDialogReturn* TFrameDialogReturn::RemoveButton(TDialogButton AButton)
{
    FDialogButtons.Exclude(AButton);
    ShowButtons();
    return this;
}

void TFrameDialogReturn::Reset()
{
    FDialogButton = btCancel;
    ResetReturn();
}

void TFrameDialogReturn::ButtonClick(TDialogButton AButton)
{
    FDialogButton = AButton;
    // The answer is set before the frame hides, so it is already in place once the dialog closes.
    HideFrame();
}

void TFrameDialogReturn::ShowButtons()
{
    for (TDialogButtonLayout* layout : FLayoutsButton)
        layout->setVisible(FDialogButtons.Contains(layout->Button()));
    PlaceButtons();
}

void TFrameDialogReturn::LayoutBox()
{
    const QSize box = recBackground->size();
    // The button strip is the box's bottom 41 pixels across its full width; placement follows
    // because the width may have changed.
    LayoutButtons->setGeometry(0, box.height() - ButtonsHeight, box.width(), ButtonsHeight);
    PlaceButtons();
}

void TFrameDialogReturn::PlaceButtons()
{
    // Lines of buttons, each justified to the right with 10 of space at its end.
    const int room = qMax(TDialogButtonLayout::Size, LayoutButtons->width() - 10);
    // Starts with one empty line, so an empty set places nothing and the first button never opens
    // a new line.
    QVector<QVector<TDialogButtonLayout*>> lines(1);
    int used = 0;
    for (TDialogButtonLayout* layout : FDisplayOrder) {
        if (!FDialogButtons.Contains(layout->Button()))
            continue;
        // A line that is still empty takes the button even when it does not fit, so a room
        // narrower than two buttons gives one per line.
        if (used + TDialogButtonLayout::Size > room && !lines.last().isEmpty()) {
            lines.append(QVector<TDialogButtonLayout*>());
            used = 0;
        }
        lines.last() << layout;
        used += TDialogButtonLayout::Size;
    }
    int top = 0;
    for (const auto& line : lines) {
        // Example: width 200 gives room 190; four buttons use 164 and a fifth would reach 205, so
        // it wraps. The first line starts at 190 - 164 = 26, with buttons at 26, 67, 108 and 149,
        // ending 10 short of the edge; the second holds the fifth at 149, 41 lower.
        int left = room - int(line.size()) * TDialogButtonLayout::Size;
        for (TDialogButtonLayout* layout : line) {
            layout->move(left, top);
            left += TDialogButtonLayout::Size;
        }
        top += TDialogButtonLayout::Size;
    }
}
