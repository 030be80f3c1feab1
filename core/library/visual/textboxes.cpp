#include "core/library/visual/textboxes.h"

#include "core/runtime/sysutils.h"
#include "core/runtime/text.h"
#include "core/library/strings/strings.h"
#include "core/library/visual/form_processando.h"
#include "core/library/visual/mensagem.h"
#include "core/library/visual/modal_hook.h"
#include "core/library/visual/processando.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

namespace {

const QString kBlue = QStringLiteral("rgb(10, 59, 99)");

// The processing overlay steps aside while a box is shown, also when the box raises.
class TOverlayAside
{
public:
    TOverlayAside() { TLibProcessando::GravarProcessamento(); }
    ~TOverlayAside() { TLibProcessando::RestaurarUltimoProcessamento(); }
    TOverlayAside(const TOverlayAside&) = delete;
    TOverlayAside& operator=(const TOverlayAside&) = delete;
};

enum class TPicture { Close, Maximise, Restore, Confirm, Cancel };

// The pictures of the boxes, drawn here rather than loaded.
QPixmap Picture(TPicture AKind, const QColor& AColor)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AColor, 2));
    switch (AKind) {
    case TPicture::Close:
    case TPicture::Cancel:
        painter.drawLine(5, 5, 15, 15);
        painter.drawLine(15, 5, 5, 15);
        break;
    case TPicture::Maximise:
        painter.drawRect(4, 4, 12, 12);
        break;
    case TPicture::Restore:
        painter.drawRect(4, 7, 9, 9);
        painter.drawLine(7, 4, 16, 4);
        painter.drawLine(16, 4, 16, 13);
        break;
    case TPicture::Confirm:
        painter.drawLine(4, 10, 8, 15);
        painter.drawLine(8, 15, 16, 5);
        break;
    }
    return pixmap;
}

TLibClickPanel* NewPicture(QWidget* AParent, const char* AName, TPicture AKind)
{
    auto* picture = new TLibClickPanel(AParent);
    picture->setObjectName(QLatin1String(AName));
    picture->setPixmap(Picture(AKind, Qt::white));
    picture->setFixedSize(24, 24);
    picture->setAlignment(Qt::AlignCenter);
    picture->setCursor(Qt::PointingHandCursor);
    return picture;
}

QPushButton* NewButton(QWidget* AParent, const char* AName, const QString& ACaption)
{
    auto* button = new QPushButton(ACaption, AParent);
    button->setObjectName(QLatin1String(AName));
    button->setAutoDefault(true);
    return button;
}

Qt::Alignment AlignmentOf(TAlignment AValue)
{
    switch (AValue) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

bool IsButton(QWidget* AWidget)
{
    return qobject_cast<QPushButton*>(AWidget) != nullptr;
}

// A label's own size, as an auto-sized label has.
QSize LabelSize(QLabel* ALabel)
{
    ALabel->adjustSize();
    return ALabel->sizeHint();
}

// The layout of the one-line boxes: the title, then a white body with the
// description above what the box asks with.
struct TEntryLayout
{
    QVBoxLayout* Outer;
    QVBoxLayout* Body;
    QLabel* Description;
};

TEntryLayout NewEntryLayout(TFrmCaixaVCL* AForm, const QString& ATitle, const QString& ADescription)
{
    AForm->setStyleSheet(
        QStringLiteral("%1 { background: %2; }").arg(QLatin1String(AForm->metaObject()->className()), kBlue));
    auto* layout = new QVBoxLayout(AForm);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    AForm->PnTitulo->setText(ATitle);
    AForm->PnTitulo->setFixedHeight(22);
    layout->addWidget(AForm->PnTitulo);
    auto* body = new QWidget(AForm);
    body->setObjectName(QStringLiteral("PnCorpo"));
    body->setStyleSheet(QStringLiteral("#PnCorpo { background: white; }"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(8, 6, 8, 6);
    auto* label = new QLabel(ADescription, body);
    label->setObjectName(QStringLiteral("LbDescricao"));
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    layout->addWidget(body, 1);
    return { layout, column, label };
}

} // namespace

// ---- TLibTitleDrag ----------------------------------------------------------------

TLibTitleDrag::TLibTitleDrag(QWidget* APanel)
    : QObject(APanel)
    , FPanel(APanel)
{
    APanel->installEventFilter(this);
}

bool TLibTitleDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FPanel)
        return false;
    QWidget* window = FPanel->window();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        FPressAt = mouse->globalPosition().toPoint();
        FWindowAt = window->pos();
        // Where the window manager moves windows itself, it takes over the drag.
        QWindow* handle = window->windowHandle();
        FDragging = !(handle && handle->startSystemMove());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!FDragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        window->move(FWindowAt + mouse->globalPosition().toPoint() - FPressAt);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            FDragging = false;
        return false;
    default:
        return false;
    }
}

// ---- TFrmCaixaVCL -----------------------------------------------------------------

TFrmCaixaVCL::TFrmCaixaVCL(QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmCaixaVCL"));
    PnTitulo = new QLabel(this);
    PnTitulo->setObjectName(QStringLiteral("PnTitulo"));
    PnTitulo->setFont(TLibForms::DesignFont(QStringLiteral("Arial"), 16, true, QFont::SansSerif));
    PnTitulo->setStyleSheet(QStringLiteral("color: white; background: %1;").arg(kBlue));
    PnTitulo->setAlignment(Qt::AlignCenter);
    PnTitulo->setTextFormat(Qt::PlainText);
    new TLibTitleDrag(PnTitulo);
}

void TFrmCaixaVCL::showEvent(QShowEvent* event)
{
    if (!FShownOnce)
        FormShow();
    QDialog::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    TLibModalHook::Showing(this, PnTitulo->text(), HookText());
}

// ---- TFrmMemoVCL ------------------------------------------------------------------

TFrmMemoVCL::TFrmMemoVCL(const QSize& ADesignSize, QWidget* AParent)
    : TFrmCaixaVCL(AParent)
    , FDesignSize(ADesignSize)
{
    setWindowTitle(QStringLiteral("Observação:"));
    setStyleSheet(QStringLiteral("TFrmMemoVCL { background: %1; }").arg(kBlue));
    resize(ADesignSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    PnTitulo->setFixedHeight(30);
    PnTitulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PnTitulo->setIndent(8);
    auto* title = new QHBoxLayout(PnTitulo);
    title->setContentsMargins(4, 3, 4, 3);
    title->addStretch();
    imgMinimizar = NewPicture(PnTitulo, "imgMinimizar", TPicture::Restore);
    imgMaximizar = NewPicture(PnTitulo, "imgMaximizar", TPicture::Maximise);
    imgClose = NewPicture(PnTitulo, "imgClose", TPicture::Close);
    title->addWidget(imgMinimizar);
    title->addWidget(imgMaximizar);
    title->addWidget(imgClose);
    imgMinimizar->hide();
    layout->addWidget(PnTitulo);

    MemoObservacao = new QPlainTextEdit(this);
    MemoObservacao->setObjectName(QStringLiteral("MemoObservacao"));
    MemoObservacao->setFont(TLibForms::DesignFont(QStringLiteral("Courier New"), 13, false, QFont::TypeWriter));
    layout->addWidget(MemoObservacao, 1);

    PnBotoes = new QWidget(this);
    PnBotoes->setObjectName(QStringLiteral("PnBotoes"));
    PnBotoes->setFixedHeight(45);
    PnBotoes->setAutoFillBackground(true);
    PnBotoes->setStyleSheet(QStringLiteral("#PnBotoes { background: rgb(240, 240, 240); }"));
    FButtons = new QHBoxLayout(PnBotoes);
    FButtons->setContentsMargins(8, 5, 8, 5);
    FButtons->addStretch(1);
    BtnConfirmar = NewButton(PnBotoes, "BtnConfirmar", QStringLiteral("&Confirmar"));
    BtnCancelar = NewButton(PnBotoes, "BtnCancelar", QStringLiteral("C&ancelar"));
    BtnConfirmar->setIcon(Picture(TPicture::Confirm, QColor(0, 128, 0)));
    BtnCancelar->setIcon(Picture(TPicture::Cancel, QColor(192, 0, 0)));
    for (QPushButton* button : { BtnConfirmar, BtnCancelar }) {
        button->setFixedSize(130, 35);
        FButtons->addWidget(button);
    }
    FButtons->addStretch(0);
    layout->addWidget(PnBotoes);

    connect(imgClose, &TLibClickPanel::clicked, this, &QWidget::close);
    connect(imgMaximizar, &TLibClickPanel::clicked, this, &TFrmMemoVCL::imgMaximizarClick);
    connect(imgMinimizar, &TLibClickPanel::clicked, this, &TFrmMemoVCL::imgMinimizarClick);
    TLibForms::Configurar(this);
}

void TFrmMemoVCL::SetScrollBars(TScrollStyle AScrollBars)
{
    const bool horizontal = AScrollBars == ssHorizontal || AScrollBars == ssBoth;
    const bool vertical = AScrollBars == ssVertical || AScrollBars == ssBoth;
    MemoObservacao->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    MemoObservacao->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar means long lines stay whole.
    MemoObservacao->setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

void TFrmMemoVCL::CentreCancelar()
{
    FButtons->setStretch(FButtons->count() - 1, 1);
}

void TFrmMemoVCL::imgMaximizarClick()
{
    showMaximized();
    TLibForms::CenterOnScreen(this);
    imgMaximizar->hide();
    imgMinimizar->show();
}

void TFrmMemoVCL::imgMinimizarClick()
{
    showNormal();
    resize(FDesignSize);
    TLibForms::CenterOnScreen(this);
    imgMinimizar->hide();
    imgMaximizar->show();
}

void TFrmMemoVCL::FormKeyPress(QChar& Key)
{
    if (Key == QChar(27)) {
        TLibForms::Esc(Key, this);
        return;
    }
    if (Key != QChar(13))
        return;
    // Enter makes a new line in an editable memo and presses a focused button.
    QWidget* focus = focusWidget();
    if ((focus == MemoObservacao && !MemoObservacao->isReadOnly()) || IsButton(focus))
        return;
    TLibForms::EnterToTab(Key, this);
}

QString TFrmMemoVCL::MemoText() const
{
    return MemoObservacao->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TFrmMemoVCL::SetMemoText(const QString& AText)
{
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    MemoObservacao->setPlainText(text);
}

QString TFrmMemoVCL::HookText() const
{
    return MemoObservacao->toPlainText();
}

TFrmObservacaoVCL::TFrmObservacaoVCL(QWidget* AParent)
    : TFrmMemoVCL(QSize(675, 435), AParent)
{
    setObjectName(QStringLiteral("FrmObservacaoVCL"));
    RetornarObservacao = false;
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] {
        RetornarObservacao = true;
        close();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &QWidget::close);
}

TFrmExibirMemoVCL::TFrmExibirMemoVCL(QWidget* AParent)
    : TFrmMemoVCL(QSize(660, 455), AParent)
{
    setObjectName(QStringLiteral("FrmExibirMemoVCL"));
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] {
        Retorno = true;
        close();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        Retorno = false;
        close();
    });
}

// ---- TFrmSolicitarInteiroVCL ------------------------------------------------------

TFrmSolicitarInteiroVCL::TFrmSolicitarInteiroVCL(QWidget* AParent)
    : TFrmCaixaVCL(AParent)
{
    setObjectName(QStringLiteral("FrmSolicitarInteiroVCL"));
    setWindowTitle(QStringLiteral("Solicitar Inteiro"));
    resize(158, 85);
    const TEntryLayout layout
        = NewEntryLayout(this, QStringLiteral("Número Inteiro"), QStringLiteral("Digite um número inteiro:"));
    LbDescricao = layout.Description;
    EdtValor = new QLineEdit(this);
    EdtValor->setObjectName(QStringLiteral("EdtValor"));
    layout.Body->addWidget(EdtValor);
    Valor = 0;
    SomenteNumeros = true;
    NumeroReal = false;
    RetornarValor = false;
    TLibForms::Configurar(this);
    EdtValor->setFocus(Qt::OtherFocusReason);
}

QString TFrmSolicitarInteiroVCL::InputMaskOf(const QString& AEditMask, bool* ASaveLiterals)
{
    // "mask;save literals;blank": the last two fields are optional.
    QStringList fields;
    QString current;
    for (qsizetype i = 0; i < AEditMask.size(); ++i) {
        const QChar c = AEditMask.at(i);
        if (c == QLatin1Char('\\') && i + 1 < AEditMask.size() && fields.isEmpty()) {
            current += c;
            current += AEditMask.at(++i);
        } else if (c == QLatin1Char(';') && fields.size() < 2) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    if (ASaveLiterals)
        *ASaveLiterals = fields.size() < 2 || Trim(fields[1]) != QLatin1String("0");
    const QChar blank = fields.size() > 2 && !fields[2].isEmpty() ? fields[2].at(0) : QChar(u'_');

    // Original letters and the Qt ones of the same meaning.
    static const QString from = QStringLiteral("0 9 L l A a C c #");
    static const QString to = QStringLiteral("9 0 A a N n X x #");
    static const QString special = QStringLiteral("AaNnXx90DdHhBb#><![]{}\\;");
    const QString& mask = fields[0];
    QString result;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        const qsizetype at = from.indexOf(c);
        if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
            result += QLatin1Char('\\');
            result += mask.at(++i);
        } else if (c == QLatin1Char('!')) {
            continue; // leading blanks trimmed: no counterpart
        } else if (c == QLatin1Char('<') && i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
            result += QLatin1Char('!');
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            result += c;
        } else if (at >= 0 && c != QLatin1Char(' ')) {
            result += to.at(at);
        } else if (c == QLatin1Char('_')) {
            result += QLatin1Char(' ');
        } else {
            if (special.contains(c))
                result += QLatin1Char('\\');
            result += c;
        }
    }
    return result.isEmpty() ? QString() : result + QLatin1Char(';') + blank;
}

void TFrmSolicitarInteiroVCL::SetEditMask(const QString& AMask)
{
    EdtValor->setInputMask(InputMaskOf(AMask, &FSaveLiterals));
}

QString TFrmSolicitarInteiroVCL::Text() const
{
    const QString mask = EdtValor->inputMask();
    if (mask.isEmpty() || FSaveLiterals)
        return EdtValor->text();
    // Only what was typed: the mask's literals left out, position by position.
    static const QString placeholders = QStringLiteral("AaNnXx90DdHhBb#");
    const QString shown = EdtValor->displayText();
    const QString body = mask.left(mask.lastIndexOf(QLatin1Char(';')));
    const QChar blank = mask.back();
    QString typed;
    qsizetype position = 0;
    for (qsizetype i = 0; i < body.size() && position < shown.size(); ++i) {
        const QChar c = body.at(i);
        if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('!'))
            continue;
        if (c == QLatin1Char('\\')) {
            ++i;
            ++position;
            continue;
        }
        if (placeholders.contains(c) && shown.at(position) != blank)
            typed += shown.at(position);
        ++position;
    }
    return typed;
}

void TFrmSolicitarInteiroVCL::EdtValorEnter()
{
    if (NumeroReal) {
        double value = 0;
        bool ok = TryStrToFloat(Text(), value);
        if (ok) {
            // Rounded to the format; its thousands separators would not read back.
            QString formatted = FormatFloat(Mascara, value);
            formatted.remove(FormatSettings().ThousandSeparator);
            ok = TryStrToFloat(formatted, value);
        }
        if (!ok) {
            TLibMensagem::Execute(
                QStringLiteral("Por favor digite um valor válido."), QStringLiteral("Valor inválido."), 0, 16);
            EdtValor->setFocus(Qt::OtherFocusReason);
            EdtValor->selectAll();
            return;
        }
        ValorReal = value;
    } else {
        Valor = StrToInt64Def(Text(), 0);
    }
    RetornarValor = true;
    close();
}

void TFrmSolicitarInteiroVCL::FormKeyPress(QChar& Key)
{
    if (Key == QChar(13)) {
        Key = QChar(0);
        EdtValorEnter();
        return;
    }
    if (Key == QChar(27)) {
        Key = QChar(0);
        Valor = 0;
        EdtValor->clear();
        RetornarValor = false;
        close();
        return;
    }
    const bool digit = Key >= QLatin1Char('0') && Key <= QLatin1Char('9');
    const bool backspace = Key == QChar(8);
    if (SomenteNumeros && !digit && !backspace)
        Key = QChar(0);
    else if (NumeroReal && !digit && !backspace && Key != QLatin1Char(','))
        Key = QChar(0);
}

QString TFrmSolicitarInteiroVCL::HookText() const
{
    return LbDescricao->text();
}

void TFrmSolicitarInteiroVCL::FormShow()
{
    const QSize label = LabelSize(LbDescricao);
    resize(label.width() + 23, label.height() + 70);
    TLibForms::CenterOnScreen(this);
    // As an entry selects its text when it takes the focus: typing replaces the default.
    EdtValor->selectAll();
}

// ---- TFrmSolicitarMultiplaEscolhaVCL ----------------------------------------------

TFrmSolicitarMultiplaEscolhaVCL::TFrmSolicitarMultiplaEscolhaVCL(QWidget* AParent)
    : TFrmCaixaVCL(AParent)
{
    setObjectName(QStringLiteral("FrmSolicitarMultiplaEscolhaVCL"));
    setWindowTitle(QStringLiteral("Solicitar Múltipla Escolha"));
    resize(196, 135);
    const TEntryLayout layout
        = NewEntryLayout(this, QStringLiteral("Múltipla Escolha"), QStringLiteral("Selecione uma opção:"));
    LbDescricao = layout.Description;
    CbValores = new QComboBox(this);
    CbValores->setObjectName(QStringLiteral("CbValores"));
    layout.Body->addWidget(CbValores);
    PnBotoes = new QWidget(this);
    PnBotoes->setObjectName(QStringLiteral("PnBotoes"));
    PnBotoes->setFixedHeight(35);
    PnBotoes->setStyleSheet(QStringLiteral("#PnBotoes { background: rgb(240, 240, 240); }"));
    auto* row = new QHBoxLayout(PnBotoes);
    row->setContentsMargins(4, 4, 4, 4);
    row->addStretch();
    BtnConfirmar = NewButton(PnBotoes, "BtnConfirmar", QStringLiteral("&Confirmar"));
    BtnCancelar = NewButton(PnBotoes, "BtnCancelar", QStringLiteral("Ca&ncelar"));
    row->addWidget(BtnConfirmar);
    row->addWidget(BtnCancelar);
    layout.Outer->addWidget(PnBotoes);
    connect(BtnConfirmar, &QPushButton::clicked, this, [this] {
        Indice = CbValores->currentIndex();
        RetornarValor = true;
        close();
    });
    connect(BtnCancelar, &QPushButton::clicked, this, &QWidget::close);
    TLibForms::Configurar(this);
    CbValores->setFocus(Qt::OtherFocusReason);
}

void TFrmSolicitarMultiplaEscolhaVCL::FormKeyPress(QChar& Key)
{
    if (Key == QChar(27)) {
        TLibForms::Esc(Key, this);
        return;
    }
    if (Key == QChar(13) && !IsButton(focusWidget()))
        TLibForms::EnterToTab(Key, this);
}

QString TFrmSolicitarMultiplaEscolhaVCL::HookText() const
{
    return LbDescricao->text();
}

void TFrmSolicitarMultiplaEscolhaVCL::FormShow()
{
    const QSize label = LabelSize(LbDescricao);
    resize(label.width() + 23, label.height() + PnBotoes->height() + 75);
    TLibForms::CenterOnScreen(this);
}

// ---- TLibTextBoxes ----------------------------------------------------------------

QString TLibTextBoxes::Observacao(
    const QString& Default, const QString& Descricao, bool ReadOnly, int Width, int Heigth, TScrollStyle ScrollBars)
{
    TOverlayAside aside;
    auto form = std::make_unique<TFrmObservacaoVCL>();
    if (Heigth != 0)
        form->resize(form->width(), Heigth);
    if (Width != 0)
        form->resize(Width, form->height());
    form->setWindowTitle(Descricao + QLatin1Char(':'));
    form->PnTitulo->setText(Descricao);
    form->SetMemoText(Default);
    form->MemoObservacao->setReadOnly(ReadOnly);
    form->SetScrollBars(ScrollBars);
    form->MemoObservacao->setFocus(Qt::OtherFocusReason);
    if (ReadOnly) {
        form->BtnConfirmar->hide();
        form->BtnCancelar->setText(QStringLiteral("OK"));
        form->BtnCancelar->setIcon(QIcon());
        form->CentreCancelar();
        // A long text keeps the focus, so that the keyboard scrolls it. Its lines are counted as
        // a string list holds them: a final line break adds no empty line.
        const QTextDocument* document = form->MemoObservacao->document();
        const int lines = document->blockCount() - (document->lastBlock().text().isEmpty() ? 1 : 0);
        if (lines <= 20)
            form->BtnCancelar->setFocus(Qt::OtherFocusReason);
    }
    form->exec();
    return form->RetornarObservacao ? form->MemoText() : Default;
}

bool TLibTextBoxes::ExibirMemo(const QString& Texto, const QString& Descricao, int Width, int Heigth,
    TScrollStyle ScrollBars, bool FocoBtnCancelar, const QString& DescricaoDosBotoes)
{
    TOverlayAside aside;
    auto form = std::make_unique<TFrmExibirMemoVCL>();
    if (Heigth != 0)
        form->resize(form->width(), Heigth);
    if (Width != 0)
        form->resize(Width, form->height());
    form->setWindowTitle(Descricao + QLatin1Char(':'));
    form->PnTitulo->setText(Descricao);
    form->SetMemoText(Texto);
    form->SetScrollBars(ScrollBars);
    if (!Trim(DescricaoDosBotoes).isEmpty()) {
        form->BtnConfirmar->setText(
            TLibStr::Split(DescricaoDosBotoes, QStringLiteral("|"), 1, false, QChar(u'"'), true));
        form->BtnCancelar->setText(
            TLibStr::Split(DescricaoDosBotoes, QStringLiteral("|"), 2, false, QChar(u'"'), true));
    }
    (FocoBtnCancelar ? form->BtnCancelar : form->BtnConfirmar)->setFocus(Qt::OtherFocusReason);
    form->exec();
    return form->Retorno;
}

namespace {

void SizeEntryBox(TFrmCaixaVCL* AForm, QLabel* ALabel, int ALargura, int AAltura)
{
    AForm->resize(ALargura != 0 ? ALargura : LabelSize(ALabel).width() + 16, AForm->height());
    if (AAltura != 0)
        AForm->resize(AForm->width(), AAltura);
}

std::unique_ptr<TFrmSolicitarInteiroVCL> NewEntryBox(const QString& Descricao, const QString& Titulo)
{
    auto form = std::make_unique<TFrmSolicitarInteiroVCL>();
    form->LbDescricao->setText(Descricao);
    form->PnTitulo->setText(Titulo);
    return form;
}

} // namespace

QString TLibTextBoxes::CaixaTexto(const QString& Descricao, const QString& Titulo, const QString& Default,
    const QString& uMascara, int Largura, int Altura, TAlignment AlinhamentoTexto, int NumeroMaximoCaracteres,
    TEditCharCase TipoCaixa, QChar MascaraSenha)
{
    TOverlayAside aside;
    auto form = NewEntryBox(Descricao, Titulo);
    QLineEdit* edit = form->EdtValor;
    form->SetEditMask(uMascara);
    edit->setText(Default);
    form->SomenteNumeros = false;
    edit->setAlignment(AlignmentOf(AlinhamentoTexto));
    if (NumeroMaximoCaracteres > 0)
        edit->setMaxLength(NumeroMaximoCaracteres);
    if (TipoCaixa != ecNormal) {
        auto apply = [edit, TipoCaixa](const QString& AText) {
            const QString text = TipoCaixa == ecUpperCase ? TLibStr::LetrasAcentuadasParaMaiusculas(AText)
                                                          : TLibStr::LetrasAcentuadasParaMinusculas(AText);
            if (text != AText) {
                const int cursor = edit->cursorPosition();
                edit->setText(text);
                edit->setCursorPosition(cursor);
            }
        };
        apply(edit->text());
        QObject::connect(edit, &QLineEdit::textEdited, edit, apply);
    }
    if (!MascaraSenha.isNull()) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1;").arg(MascaraSenha.unicode()));
    }
    SizeEntryBox(form.get(), form->LbDescricao, Largura, Altura);
    form->exec();
    return form->RetornarValor ? form->Text() : Default;
}

qint64 TLibTextBoxes::SolicitarNumeroInteiro(const QString& Descricao, const QString& Titulo, qint64 Default,
    int Largura, int Altura, TAlignment AlinhamentoTexto)
{
    TOverlayAside aside;
    auto form = NewEntryBox(Descricao, Titulo);
    form->EdtValor->setText(QString::number(Default));
    form->EdtValor->setAlignment(AlignmentOf(AlinhamentoTexto));
    SizeEntryBox(form.get(), form->LbDescricao, Largura, Altura);
    form->exec();
    return form->RetornarValor ? form->Valor : 0;
}

double TLibTextBoxes::SolicitarNumeroReal(const QString& Descricao, const QString& Titulo, double Default,
    const QString& uMascara, int Largura, int Altura, TAlignment AlinhamentoTexto)
{
    TOverlayAside aside;
    auto form = NewEntryBox(Descricao, Titulo);
    form->SomenteNumeros = false;
    form->EdtValor->setMaxLength(15);
    form->EdtValor->setAlignment(AlignmentOf(AlinhamentoTexto));
    form->NumeroReal = true;
    form->Mascara = uMascara;
    form->EdtValor->setText(FormatFloat(uMascara, Default));
    SizeEntryBox(form.get(), form->LbDescricao, Largura, Altura);
    form->exec();
    return form->RetornarValor ? form->ValorReal : 0;
}

int TLibTextBoxes::SolicitarMultiplaEscolha(
    const QString& Opcoes, const QString& Descricao, const QString& Titulo, int IndiceDefault, int Largura, int Altura)
{
    TOverlayAside aside;
    auto form = std::make_unique<TFrmSolicitarMultiplaEscolhaVCL>();
    QStringList options
        = QString(Opcoes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    if (!options.isEmpty() && options.last().isEmpty())
        options.removeLast();
    form->CbValores->addItems(options);
    form->CbValores->setCurrentIndex(IndiceDefault);
    form->LbDescricao->setText(Descricao);
    form->PnTitulo->setText(Titulo);
    SizeEntryBox(form.get(), form->LbDescricao, Largura, Altura);
    form->exec();
    return form->RetornarValor ? form->Indice : -1;
}
