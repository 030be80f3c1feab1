/*
 * Builds a modal dialog whose input fields are added at run time and collects one answer per field
 * when it is confirmed. Each Add method builds a captioned panel (NewFieldPanel), puts the control
 * in it, records the control and its TParam at the same index (Append), fixes the panel's height
 * (FitPanel) and inserts it above the trailing stretch of fpPrincipal. ConfirmClick walks the
 * controls in that order, refuses the first required one left empty, and fills FAnswers and
 * FReturn; the time half of a date-and-time field is folded into the preceding date's answer.
 * showEvent sizes the dialog from the panels' heights, and done discards the answers of any
 * unconfirmed close. TFormDinamicoINIDialog adapts the form to IINIFileConfigDialog, and
 * InstallINIFileConfigDialog registers it with TINIFileConfig.
 */
#include "core/library/service/forms/dinamico.h"

#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/library/crypt/crypt.h"
#include "core/library/service/inifile_config.h"
#include "core/library/visual/mensagem.h"
#include "core/library/visual/modal_hook.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

namespace {

// Dynamic property set on a widget: 1 marks a required input control and -1 marks a panel that
// showEvent leaves out of the height sum; a widget without it reads as 0.
const char* kTag = "tag";
// Used both as the caption's margins and in FitPanel's height sum, so the two must stay equal.
const QMargins kMargins(3, 3, 3, 3);

QFont LabelFont()
{
    return TLibForms::DesignFont(QStringLiteral("Arial"), 12, true, QFont::SansSerif);
}

// An unset property yields an invalid QVariant, whose toInt() is 0, so unmarked controls count as
// optional.
int Tag(const QWidget* AWidget)
{
    return AWidget->property(kTag).toInt();
}

QString TimeText(const QDateTimeEdit* APicker)
{
    return FormatDateTime(QStringLiteral("hh:mm:ss"), TDateTime::fromQTime(APicker->time()));
}

QString DateText(const QDateTimeEdit* APicker)
{
    return FormatDateTime(QStringLiteral("dd/mm/yyyy"), TDateTime::fromQDate(APicker->date()));
}

// Every picker is a QDateTimeEdit, so the sections shown tell them apart: only the "HH:mm:ss"
// format shows exactly hour, minute and second, while a date picker shows day, month and year.
bool IsTimePicker(const QWidget* AWidget)
{
    const auto* picker = qobject_cast<const QDateTimeEdit*>(AWidget);
    return picker
        && picker->displayedSections()
        == (QDateTimeEdit::HourSection | QDateTimeEdit::MinuteSection | QDateTimeEdit::SecondSection);
}

// The dialog TINIFileConfig asks through.
class TFormDinamicoINIDialog : public IINIFileConfigDialog
{
public:
    // The form is owned here and destroyed with this dialog object.
    explicit TFormDinamicoINIDialog(const QString& ACaption)
        : FForm(std::make_unique<TFormDinamico>())
    {
        FForm->setWindowTitle(ACaption);
    }
    void AddEdit(const QString& AAlias, const QString& ALabel, const QString& AText, bool ARequired,
        const QString& AKeyCript) override
    {
        FForm->AddEdit(AAlias, ALabel, AText, ARequired, AKeyCript);
    }
    void AddSpinEdit(const QString& AAlias, const QString& ALabel, qint32 AValue, bool ARequired) override
    {
        FForm->AddSpinEdit(AAlias, ALabel, AValue, ARequired);
    }
    void AddDateTimePicker(const QString& AAlias, const QString& ALabel, TDateTime AValue, TTypeDateTime ATypeDateTime,
        bool ARequired) override
    {
        FForm->AddDateTimePicker(AAlias, ALabel, AValue, ATypeDateTime, ARequired);
    }
    int Count() const override { return FForm->Count(); }
    // AddConfirmButtons adds its row only once, so calling Execute again does not duplicate it.
    // exec() blocks until the form closes, and AAnswers is left untouched when the form was not
    // confirmed.
    bool Execute(QList<TFormDinamicoAnswer>& AAnswers) override
    {
        FForm->AddConfirmButtons();
        FForm->exec();
        if (!FForm->Confirm())
            return false;
        AAnswers = FForm->Answers();
        return true;
    }

private:
    std::unique_ptr<TFormDinamico> FForm;
};

} // namespace

// The layout of fpPrincipal ends in a stretch, and every panel is inserted at count() - 1, so
// fields appear above it in the order they were added.
TFormDinamico::TFormDinamico(QWidget* AOwner)
    : QDialog(AOwner,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormDinamico"));
    setWindowTitle(QStringLiteral("FormDinamico"));
    setFont(TLibForms::DesignFont(QStringLiteral("Tahoma"), 11, false, QFont::SansSerif));
    resize(534, 286);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    fpPrincipal = new QWidget(this);
    fpPrincipal->setObjectName(QStringLiteral("fpPrincipal"));
    FFlow = new QVBoxLayout(fpPrincipal);
    FFlow->setContentsMargins(0, 0, 0, 0);
    FFlow->setSpacing(0);
    FFlow->addStretch();
    outer->addWidget(fpPrincipal);
    TLibForms::Configurar(this);
    FConfirm = false;
}

TFormDinamico::~TFormDinamico()
{
    // Controls and their parameters go from the last to the first.
    for (qsizetype i = FComponents.size() - 1; i >= 0; --i)
        delete FComponents[i];
    FComponents.clear();
    while (!FParams.empty())
        FParams.pop_back();
}

// A required field's caption gets " *" appended, so "Nome" becomes "Nome *". AHolder receives the
// same panel that is returned.
QWidget* TFormDinamico::NewFieldPanel(QWidget* AParent, const QString& ALabel, bool ARequired, QWidget*& AHolder)
{
    auto* panel = new QWidget(AParent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(ALabel + (ARequired ? QStringLiteral(" *") : QString()), panel);
    caption->setFont(LabelFont());
    caption->setContentsMargins(kMargins);
    layout->addWidget(caption, 0, Qt::AlignTop);
    AHolder = panel;
    return panel;
}

// Adds up the size hints of the panel's direct child widgets plus 3 + 3 margin pixels each. A
// caption hinting 20 and an edit hinting 24 give 20 + 6 + 24 + 6 = 56. Call it after the control
// is added, or only the caption is counted.
void TFormDinamico::FitPanel(QWidget* APanel)
{
    int height = 0;
    for (QWidget* child : APanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        height += child->sizeHint().height() + kMargins.top() + kMargins.bottom();
    APanel->setFixedHeight(height);
}

// FParams and FComponents grow together, so index i names the same field in both; ConfirmClick
// depends on this. Only required controls get the tag.
void TFormDinamico::Append(QWidget* AControl, const QString& AAlias, const QString& AKeyCript, bool ARequired)
{
    if (ARequired)
        AControl->setProperty(kTag, 1);
    auto param = std::make_unique<LibServiceFormsDinamico::TParam>();
    param->Alias = AAlias;
    param->KeyCript = AKeyCript;
    FParams.push_back(std::move(param));
    FComponents << AControl;
}

QLineEdit* TFormDinamico::AddEdit(
    const QString& AAlias, const QString& ALabel, const QString& AText, bool ARequired, const QString& AKeyCript)
{
    QWidget* holder = nullptr;
    QWidget* panel = NewFieldPanel(fpPrincipal, ALabel, ARequired, holder);
    auto* edit = new QLineEdit(AText, panel);
    // A value kept enciphered is a secret: it is not shown while it is typed.
    if (!AKeyCript.isEmpty())
        edit->setEchoMode(QLineEdit::Password);
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(edit, 0, Qt::AlignBottom);
    Append(edit, AAlias, AKeyCript, ARequired);
    FitPanel(panel);
    // Inserted before the trailing stretch, which stays the last item.
    FFlow->insertWidget(FFlow->count() - 1, panel);
    return edit;
}

QSpinBox* TFormDinamico::AddSpinEdit(const QString& AAlias, const QString& ALabel, qint32 AValue, bool ARequired)
{
    QWidget* holder = nullptr;
    QWidget* panel = NewFieldPanel(fpPrincipal, ALabel, ARequired, holder);
    auto* spin = new QSpinBox(panel);
    // The full int range lets any qint32 start value through unclamped; QSpinBox's default range
    // is 0 to 99.
    spin->setRange(INT_MIN, INT_MAX);
    spin->setValue(AValue);
    static_cast<QVBoxLayout*>(panel->layout())->addWidget(spin, 0, Qt::AlignBottom);
    Append(spin, AAlias, QString(), ARequired);
    FitPanel(panel);
    FFlow->insertWidget(FFlow->count() - 1, panel);
    return spin;
}

QDateTimeEdit* TFormDinamico::AddDateTimePicker(
    const QString& AAlias, const QString& ALabel, TDateTime AValue, TTypeDateTime ATypeDateTime, bool ARequired)
{
    // Every picker receives both the date and the time of AValue, but its display format shows
    // only one of them; only date pickers get a calendar popup.
    auto newPicker = [&](QWidget* parent, bool time) {
        auto* picker = new QDateTimeEdit(parent);
        picker->setDisplayFormat(time ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd/MM/yyyy"));
        picker->setMinimumDate(QDate(1752, 9, 14));
        picker->setDate(AValue.toQDate());
        picker->setTime(AValue.toQTime());
        picker->setCalendarPopup(!time);
        return picker;
    };
    QWidget* holder = nullptr;
    // A date-only or time-only field uses a single panel, just as an edit does.
    if (ATypeDateTime != dtDateTime) {
        QWidget* panel = NewFieldPanel(fpPrincipal, ALabel, ARequired, holder);
        QDateTimeEdit* picker = newPicker(panel, ATypeDateTime == dtTime);
        static_cast<QVBoxLayout*>(panel->layout())->addWidget(picker, 0, Qt::AlignBottom);
        Append(picker, AAlias, QString(), ARequired);
        FitPanel(panel);
        FFlow->insertWidget(FFlow->count() - 1, panel);
        return picker;
    }
    // Date and time side by side: the labelled half holds the date, the other the time.
    auto* outer = new QWidget(fpPrincipal);
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget* datePanel = NewFieldPanel(outer, ALabel, ARequired, holder);
    QDateTimeEdit* date = newPicker(datePanel, false);
    static_cast<QVBoxLayout*>(datePanel->layout())->addWidget(date, 0, Qt::AlignBottom);
    auto* timePanel = new QWidget(outer);
    auto* timeLayout = new QVBoxLayout(timePanel);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->addStretch();
    QDateTimeEdit* time = newPicker(timePanel, true);
    timeLayout->addWidget(time, 0, Qt::AlignBottom);
    datePanel->setProperty(kTag, -1);
    timePanel->setProperty(kTag, -1);
    row->addWidget(datePanel, 1);
    row->addWidget(timePanel, 1);
    // Both halves share the alias and the required flag, and Count sees two controls. The date is
    // appended first, so ConfirmClick finds its time half at the next index.
    Append(date, AAlias, QString(), ARequired);
    Append(time, AAlias, QString(), ARequired);
    FTimeHalves.insert(time);
    FitPanel(datePanel);
    // The time panel has no caption, so the row takes the date panel's fitted height; the time
    // panel's stretch pushes its picker down to line up with the date picker.
    outer->setFixedHeight(datePanel->height());
    FFlow->insertWidget(FFlow->count() - 1, outer);
    return date;
}

void TFormDinamico::AddConfirmButtons()
{
    if (FConfirmButtonsAdded)
        return;
    FConfirmButtonsAdded = true;
    auto* panel = new QWidget(fpPrincipal);
    panel->setObjectName(QStringLiteral("pnBotoes"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(kMargins);
    row->addStretch();
    auto* confirm = new QPushButton(QStringLiteral("Confirmar"), panel);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), panel);
    for (QPushButton* button : { confirm, cancel }) {
        button->setFont(LabelFont());
        button->setAutoDefault(true);
        row->addWidget(button);
    }
    confirm->setObjectName(QStringLiteral("BtnConfirmar"));
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    confirm->setFixedHeight(40);
    // With this as the context object, the connections are dropped when the form is destroyed.
    connect(confirm, &QPushButton::clicked, this, [this] { ConfirmClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    // 40 for the Confirmar button plus 3 + 3 margins gives a fixed height of 46.
    panel->setFixedHeight(40 + kMargins.top() + kMargins.bottom());
    FFlow->insertWidget(FFlow->count() - 1, panel);
}

// Shows the message, moves focus to the offending control and returns false; callers then return
// at once, so the dialog stays open and FConfirm is unchanged.
bool TFormDinamico::Refuse(QWidget* AControl, const QString& AMessage)
{
    TLibMensagem::Execute(AMessage, QStringLiteral("Campo obrigatório"), 0, 16, 1, QString(), false, QString(), 78);
    AControl->setFocus(Qt::OtherFocusReason);
    return false;
}

// Each attempt starts from empty lists. Fields are checked in the order they were added, and the
// first refused one ends the attempt.
void TFormDinamico::ConfirmClick()
{
    FReturn.clear();
    FAnswers.clear();
    for (qsizetype i = 0; i < FComponents.size(); ++i) {
        QWidget* control = FComponents[i];
        // The time half of a date-and-time field is answered with its date.
        if (FTimeHalves.contains(control))
            continue;
        const LibServiceFormsDinamico::TParam& param = *FParams[size_t(i)];
        const bool required = Tag(control) == 1;
        TFormDinamicoAnswer answer;
        answer.Alias = param.Alias;
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            if (required && Trim(edit->text()).isEmpty()) {
                Refuse(edit,
                    QStringLiteral(
                        "Esse campo exige preenchimento obrigatório.\r\nFavor preenchê-lo antes de confirmar."));
                return;
            }
            answer.Value = edit->text();
            answer.Data = edit->text();
            if (!param.KeyCript.isEmpty())
                answer.Enciphered = TLibCrypt::Criptografar(edit->text(), param.KeyCript);
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            // A required spinner needs a value of at least 1, so zero and negative values are
            // refused.
            if (required && spin->value() < 1) {
                Refuse(spin,
                    QStringLiteral("Esse campo exige preenchimento obrigatório.\r\nFavor informar um valor maior que 0 "
                                   "antes de confirmar."));
                return;
            }
            answer.Value = QString::number(spin->value());
            answer.Data = spin->value();
        } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
            if (IsTimePicker(picker)) {
                answer.Value = TimeText(picker);
                answer.Data = TDateTime::fromQTime(picker->time()).value();
            } else {
                // A required date is refused when its TDateTime value is 0; a time picker is never
                // refused.
                if (required && TDateTime::fromQDate(picker->date()) == 0) {
                    Refuse(picker,
                        QStringLiteral(
                            "Esse campo exige preenchimento obrigatório.\r\nFavor preencher o valor do campo "
                            "antes de confirmar."));
                    return;
                }
                answer.Value = DateText(picker);
                double value = TDateTime::fromQDate(picker->date()).value();
                // When the next control is this field's time half, a blank and the time text are
                // appended to Value, and the time's TDateTime value is added to the date's.
                if (i + 1 < FComponents.size() && FTimeHalves.contains(FComponents[i + 1])) {
                    auto* time = static_cast<QDateTimeEdit*>(FComponents[i + 1]);
                    answer.Value += QLatin1Char(' ') + TimeText(time);
                    value += TDateTime::fromQTime(time->time()).value();
                }
                answer.Data = value;
            }
        }
        FAnswers << answer;
        // One line per field: "alias|value", plus "|" and the enciphered text only when the field
        // has a key.
        FReturn << answer.Alias + QLatin1Char('|') + answer.Value
                + (param.KeyCript.isEmpty() ? QString() : QLatin1Char('|') + answer.Enciphered);
    }
    // Set before close() so that done keeps the answers.
    FConfirm = true;
    close();
}

void TFormDinamico::CancelClick()
{
    FConfirm = false;
    FReturn.clear();
    FAnswers.clear();
    close();
}

// Returning early on Enter leaves a focused button to act on the key itself, rather than having it
// turned into a move to the next control.
void TFormDinamico::FormKeyPress(QChar& Key)
{
    // Enter on a button presses it, as on any dialog.
    if (Key == QChar(13) && qobject_cast<QPushButton*>(focusWidget()))
        return;
    TLibForms::Esc(Key, this);
    TLibForms::EnterToTab(Key, this);
}

// FConfirm is reset so a form shown again starts unconfirmed. The height is 10 (the outer 5 + 5
// margins) plus the height of every direct child panel not tagged -1; two 56-pixel fields and the
// 46-pixel button row give 168. The width is kept.
void TFormDinamico::showEvent(QShowEvent* event)
{
    FConfirm = false;
    int height = 10;
    for (QWidget* panel : fpPrincipal->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (Tag(panel) != -1)
            height += panel->height();
    resize(width(), height);
    QDialog::showEvent(event);
    TLibModalHook::Showing(this, windowTitle(), QString());
}

// close() from ConfirmClick or CancelClick also arrives here through the dialog's reject, so
// exec() returns Rejected even when confirmed; callers read Confirm() instead.
void TFormDinamico::done(int r)
{
    // However it closes (Esc, the window's button), an unconfirmed form answers nothing.
    if (!FConfirm) {
        FReturn.clear();
        FAnswers.clear();
    }
    QDialog::done(r);
}

// Each request from TINIFileConfig gets a new form titled with the requested caption.
void TFormDinamico::InstallINIFileConfigDialog()
{
    TINIFileConfig::SetDialogFactory([](const QString& ACaption) -> std::unique_ptr<IINIFileConfigDialog> {
        return std::make_unique<TFormDinamicoINIDialog>(ACaption);
    });
}
