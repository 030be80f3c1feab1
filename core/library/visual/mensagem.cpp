#include "core/library/visual/mensagem.h"

#include "core/library/skia/animated_image.h"
#include "core/library/strings/strings.h"
#include "core/library/visual/forms_mensagem.h"
#include "core/library/visual/mensagem_lottie.h"
#include "core/library/visual/processando.h"
#include "core/runtime/secrets.h"
#include "core/runtime/text.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <limits>

namespace {

QList<QPointer<TFrmMensagemVCL>> gOpenBoxes;

QString WithLineFeeds(const QString& text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// Each line wider than AWidth pixels broken after the last blank that fits, or where it
// stops fitting when a word alone is wider (a path).
QString WrappedToWidth(const QString& AText, const QFontMetrics& AMetrics, int AWidth)
{
    QStringList lines;
    for (QString line : AText.split(QLatin1Char('\n'))) {
        while (line.size() > 1 && AMetrics.horizontalAdvance(line) > AWidth) {
            // The longest start of the line that fits, at least one character.
            qsizetype low = 1;
            qsizetype high = line.size() - 1;
            while (low < high) {
                const qsizetype middle = (low + high + 1) / 2;
                if (AMetrics.horizontalAdvance(line.left(middle)) <= AWidth)
                    low = middle;
                else
                    high = middle - 1;
            }
            qsizetype fit = low;
            if (fit > 1 && line.at(fit - 1).isHighSurrogate())
                --fit;
            const qsizetype blank = line.lastIndexOf(QLatin1Char(' '), fit);
            if (blank > 0) {
                lines << line.left(blank);
                line = line.mid(blank + 1);
            } else {
                lines << line.left(fit);
                line = line.mid(fit);
            }
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

int AvailableWidth(QWidget* AForm)
{
    QScreen* screen = AForm->screen() ? AForm->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : std::numeric_limits<int>::max();
}

QList<QPushButton*> ButtonSet(TFrmMensagemVCL* form, int botoes)
{
    switch (botoes) {
    case 1:
        return { form->BtnOK, form->BtnCancelar };
    case 2:
        return { form->BtnAbortar, form->BtnRetentar, form->BtnIgnorar };
    case 3:
        return { form->BtnSim, form->BtnNao, form->BtnCancelar };
    case 4:
        return { form->BtnSim, form->BtnNao };
    case 5:
        return { form->BtnRetentar, form->BtnCancelar };
    }
    return { form->BtnOK }; // set 0, and any value outside the table
}

QPushButton* DefaultButton(TFrmMensagemVCL* form, int botoes, int botaoDefault)
{
    switch (botoes) {
    case 1:
        return botaoDefault == 2 ? form->BtnCancelar : form->BtnOK;
    case 2:
        return botaoDefault == 2 ? form->BtnRetentar : botaoDefault == 3 ? form->BtnIgnorar : form->BtnAbortar;
    case 3:
        return botaoDefault == 2 ? form->BtnNao : botaoDefault == 3 ? form->BtnCancelar : form->BtnSim;
    case 4:
        return botaoDefault == 2 ? form->BtnNao : form->BtnSim;
    case 5:
        return botaoDefault == 2 ? form->BtnCancelar : form->BtnRetentar;
    }
    return form->BtnOK;
}

// Brings the processing overlay back and forgets the box, also when showing failed.
class TBoxScope
{
public:
    explicit TBoxScope(TFrmMensagemVCL* box) { gOpenBoxes.append(box); }
    ~TBoxScope()
    {
        gOpenBoxes.removeLast();
        try {
            TLibProcessando::RestaurarUltimoProcessamento();
        } catch (...) {
        }
    }
};

} // namespace

std::unique_ptr<TFrmMensagemVCL> TLibMensagem::Build(const QString& Texto, const QString& Caption, int Botoes,
    int Icone, int BotaoDefault, const QString& PalavraChave, bool EscParaFechar, const QString& DescricaoDosBotoes,
    int TamanhoDosBotoes, bool GerarCaptcha, quint8 NrCaracteresCaptcha, QMenu* PopupMenu, bool Memo, int FontSize)
{
    // Every box the desktop shows passes here: its secrets are masked.
    const QString texto = TSecrets::Mask(Texto);
    auto form = std::make_unique<TFrmMensagemVCL>();
    TFrmMensagemVCL* f = form.get();

    if (FontSize > 0) {
        for (QWidget* widget : { static_cast<QWidget*>(f->LbMensagem), static_cast<QWidget*>(f->MemoMensagem) }) {
            QFont font = widget->font();
            font.setPointSize(FontSize);
            widget->setFont(font);
        }
    }
    if (PopupMenu) {
        QPointer<QMenu> menu(PopupMenu);
        f->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(f, &QWidget::customContextMenuRequested, f, [f, menu](const QPoint& at) {
            if (menu)
                menu->popup(f->mapToGlobal(at));
        });
    }
    f->EscParaFechar = EscParaFechar;
    f->setWindowTitle(Caption);
    f->pnTitulo->setText(Caption);

    if (Memo) {
        f->MemoMensagem->show();
        f->resize(668, 400);
        f->MemoMensagem->setPlainText(WithLineFeeds(texto));
    } else {
        f->ImgIcone->hide();
        f->Texto = WithLineFeeds(texto);
        f->LbMensagem->setText(f->Texto);
        f->LbMensagem->adjustSize();
        // The box never grows wider than the screen: what would not fit goes on more lines.
        const bool icon = Icone == 16 || Icone == 32 || Icone == 48 || Icone == 64;
        const int room = AvailableWidth(f) - (icon ? 74 : 23);
        if (f->LbMensagem->width() > room) {
            f->LbMensagem->setText(WrappedToWidth(f->Texto, f->LbMensagem->fontMetrics(), room));
            f->LbMensagem->adjustSize();
            f->LbMensagem->resize(qMin(f->LbMensagem->width(), room), f->LbMensagem->height());
        }
        f->LbMensagem->resize(f->LbMensagem->width() + 51, f->LbMensagem->height());
        const TLoadFromStreamProc load = [f](QIODevice& stream) { f->ImgIconeAnimated->LoadFromStream(stream); };
        switch (Icone) {
        case 16:
            TLibMensagemLottie::Error(load);
            break;
        case 32:
            TLibMensagemLottie::Question(load);
            break;
        case 48:
            TLibMensagemLottie::Warning(load);
            break;
        case 64:
            TLibMensagemLottie::Information(load);
            break;
        default:
            f->ImgIconeAnimated->hide();
            f->LbMensagem->move(f->LbMensagem->x() - 51, f->LbMensagem->y());
            f->LbMensagem->resize(f->LbMensagem->width() - 51, f->LbMensagem->height());
        }
        f->resize(f->LbMensagem->width() + 23, f->LbMensagem->height() + 108);
    }

    f->ImgCaptcha->setVisible(GerarCaptcha);
    if (!Trim(PalavraChave).isEmpty() || GerarCaptcha) {
        if (GerarCaptcha) {
            f->NrCaracteresCaptcha = NrCaracteresCaptcha;
            f->GerarCaptcha = true;
            f->resize(f->width(), f->height() + f->ImgCaptcha->height() + 5);
        } else {
            f->PalavraChave = TLibStr::LetrasAcentuadasParaMaiusculas(PalavraChave);
        }
        f->EdtPalavraChave->show();
        f->EdtPalavraChave->setFocus(Qt::OtherFocusReason);
    } else {
        const QList<QPushButton*> buttons = ButtonSet(f, Botoes);
        int total = 0;
        for (QPushButton* button : buttons) {
            button->show();
            button->resize(TamanhoDosBotoes, button->height());
            total += TamanhoDosBotoes;
        }
        total += 5 * (static_cast<int>(buttons.size()) - 1);
        int left = (f->width() - total) / 2;
        for (QPushButton* button : buttons) {
            button->move(left, button->y());
            left += button->width() + 5;
        }
        QPushButton* focused = DefaultButton(f, Botoes, BotaoDefault);
        focused->setDefault(true);
        focused->setFocus(Qt::OtherFocusReason);
        if (!Trim(DescricaoDosBotoes).isEmpty()) {
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setText(TLibStr::Split(DescricaoDosBotoes, QStringLiteral("|"), i + 1, false, u'"', true));
        }
    }
    f->PlaceAnchored();
    TLibForms::CenterOnScreen(f);
    return form;
}

int TLibMensagem::Execute(const QString& Texto, const QString& Caption, int Botoes, int Icone, int BotaoDefault,
    const QString& PalavraChave, bool EscParaFechar, const QString& DescricaoDosBotoes, int TamanhoDosBotoes,
    bool GerarCaptcha, quint8 NrCaracteresCaptcha, QMenu* PopupMenu, bool Memo, int FontSize)
{
    TLibProcessando::GravarProcessamento();
    std::unique_ptr<TFrmMensagemVCL> form;
    try {
        form = Build(Texto, Caption, Botoes, Icone, BotaoDefault, PalavraChave, EscParaFechar, DescricaoDosBotoes,
            TamanhoDosBotoes, GerarCaptcha, NrCaracteresCaptcha, PopupMenu, Memo, FontSize);
    } catch (...) {
        TLibProcessando::RestaurarUltimoProcessamento();
        throw;
    }
    TBoxScope scope(form.get());
    form->raise();
    form->activateWindow();
    form->exec();
    return form->Resposta;
}

TFrmMensagemVCL* TLibMensagem::CurrentBox()
{
    for (qsizetype i = gOpenBoxes.size() - 1; i >= 0; --i)
        if (gOpenBoxes[i])
            return gOpenBoxes[i];
    return nullptr;
}

QList<TFrmMensagemVCL*> TLibMensagem::OpenBoxes()
{
    QList<TFrmMensagemVCL*> result;
    for (const QPointer<TFrmMensagemVCL>& box : gOpenBoxes)
        if (box)
            result << box;
    return result;
}

TLibMensagem::TLibMensagem() = default;

std::shared_ptr<TLibMensagem> TLibMensagem::New()
{
    return std::make_shared<TLibMensagem>();
}

std::shared_ptr<TLibMensagem> TLibMensagem::Self()
{
    // Built with its constructor (on the stack, as a member) the object has no owner to
    // share: the chain then holds it without owning it, as long as the object lives.
    if (std::shared_ptr<TLibMensagem> owned = weak_from_this().lock())
        return owned;
    return std::shared_ptr<TLibMensagem>(std::shared_ptr<TLibMensagem>(), this);
}

#define LIB_MENSAGEM_SETTER(Name, Type, Field)                                                                         \
    std::shared_ptr<TLibMensagem> TLibMensagem::Name(Type AValue)                                                      \
    {                                                                                                                  \
        Field = AValue;                                                                                                \
        return Self();                                                                                                 \
    }

LIB_MENSAGEM_SETTER(setTexto, const QString&, FTexto)
LIB_MENSAGEM_SETTER(setCaption, const QString&, FCaption)
LIB_MENSAGEM_SETTER(setBotoes, int, FBotoes)
LIB_MENSAGEM_SETTER(setIcone, int, FIcone)
LIB_MENSAGEM_SETTER(setBotaoDefault, int, FBotaoDefault)
LIB_MENSAGEM_SETTER(setPalavraChave, const QString&, FPalavraChave)
LIB_MENSAGEM_SETTER(setEscParaFechar, bool, FEscParaFechar)
LIB_MENSAGEM_SETTER(setDescricaoDosBotoes, const QString&, FDescricaoDosBotoes)
LIB_MENSAGEM_SETTER(setTamanhoDosBotoes, int, FTamanhoDosBotoes)
LIB_MENSAGEM_SETTER(setGerarCaptcha, bool, FGerarCaptcha)
LIB_MENSAGEM_SETTER(setNrCaracteresCaptcha, quint8, FNrCaracteresCaptcha)
LIB_MENSAGEM_SETTER(setPopupMenu, QMenu*, FPopupMenu)
LIB_MENSAGEM_SETTER(setMemo, bool, FMemo)

std::shared_ptr<TLibMensagem> TLibMensagem::Execute(int& AResult, const QString& Texto, const QString& Caption)
{
    AResult = Execute(Texto, Caption, FBotoes, FIcone, FBotaoDefault, FPalavraChave, FEscParaFechar,
        FDescricaoDosBotoes, FTamanhoDosBotoes, FGerarCaptcha, FNrCaracteresCaptcha, FPopupMenu, FMemo, 0);
    return Self();
}

std::shared_ptr<TLibMensagem> TLibMensagem::Show(const QString& Texto, const QString& Caption)
{
    int ignored = 0;
    return Execute(ignored, Texto, Caption);
}

int TLibMensagem::Execute()
{
    int result = 0;
    Execute(result, FTexto, FCaption);
    return result;
}
