#pragma once

#include "core/library/visual/mensagem_interfaces.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QMenu;
class TFrmMensagemVCL;

// The desktop message box. Button sets (Botoes): 0 OK; 1 OK, Cancelar; 2 Abortar,
// Retentar, Ignorar; 3 Sim, Não, Cancelar; 4 Sim, Não; 5 Retentar, Cancelar; any
// other value shows OK alone, so a box always has a way out. Icons (Icone): 16
// error, 32 question, 48 warning, 64 information, others none. Answers: 1 OK,
// 2 Cancelar, 3 Abortar, 4 Retentar, 5 Ignorar, 6 Sim, 7 Não; 1 for a correct
// keyword or captcha; 0 when closed with Esc (only when EscParaFechar).
//
// Each call owns its own window: a box opened while another is open (from a timer
// or a handler) leaves the other as it was. Tests answer boxes through
// TLibModalHook.
class TLibMensagem : public ILibMessage, public std::enable_shared_from_this<TLibMensagem>
{
public:
    static int Execute(const QString& Texto, const QString& Caption, int Botoes, int Icone, int BotaoDefault = 1,
        const QString& PalavraChave = QString(), bool EscParaFechar = false,
        const QString& DescricaoDosBotoes = QString(), int TamanhoDosBotoes = 78, bool GerarCaptcha = false,
        quint8 NrCaracteresCaptcha = 4, QMenu* PopupMenu = nullptr, bool Memo = false, int FontSize = 0);

    // New and the constructor give the same object: the fluent calls work on either.
    static std::shared_ptr<TLibMensagem> New();
    TLibMensagem();

    std::shared_ptr<TLibMensagem> setTexto(const QString& AValue);
    std::shared_ptr<TLibMensagem> setCaption(const QString& AValue);
    std::shared_ptr<TLibMensagem> setBotoes(int AValue);
    std::shared_ptr<TLibMensagem> setIcone(int AValue);
    std::shared_ptr<TLibMensagem> setBotaoDefault(int AValue);
    std::shared_ptr<TLibMensagem> setPalavraChave(const QString& AValue);
    std::shared_ptr<TLibMensagem> setEscParaFechar(bool AValue);
    std::shared_ptr<TLibMensagem> setDescricaoDosBotoes(const QString& AValue);
    std::shared_ptr<TLibMensagem> setTamanhoDosBotoes(int AValue);
    std::shared_ptr<TLibMensagem> setGerarCaptcha(bool AValue);
    std::shared_ptr<TLibMensagem> setNrCaracteresCaptcha(quint8 AValue);
    std::shared_ptr<TLibMensagem> setPopupMenu(QMenu* AValue);
    std::shared_ptr<TLibMensagem> setMemo(bool AValue);

    // Shows the box with the stored settings and these texts; the answer goes to AResult.
    std::shared_ptr<TLibMensagem> Execute(int& AResult, const QString& Texto, const QString& Caption);
    std::shared_ptr<TLibMensagem> Show(const QString& Texto, const QString& Caption);
    // Shows the stored texts with the stored settings.
    int Execute() override;

    // The innermost box being shown, or null.
    static TFrmMensagemVCL* CurrentBox();
    // Every box being shown, outermost first.
    static QList<TFrmMensagemVCL*> OpenBoxes();

    // A box built as Execute builds it, not shown (the caller owns it).
    static std::unique_ptr<TFrmMensagemVCL> Build(const QString& Texto, const QString& Caption, int Botoes, int Icone,
        int BotaoDefault = 1, const QString& PalavraChave = QString(), bool EscParaFechar = false,
        const QString& DescricaoDosBotoes = QString(), int TamanhoDosBotoes = 78, bool GerarCaptcha = false,
        quint8 NrCaracteresCaptcha = 4, QMenu* PopupMenu = nullptr, bool Memo = false, int FontSize = 0);

private:
    // This object for the fluent calls, whether New made it or its constructor did.
    std::shared_ptr<TLibMensagem> Self();

    QString FTexto;
    QString FCaption;
    int FBotoes = 0;
    int FIcone = 0;
    int FBotaoDefault = 1;
    QString FPalavraChave;
    bool FEscParaFechar = false;
    QString FDescricaoDosBotoes;
    int FTamanhoDosBotoes = 78;
    bool FGerarCaptcha = false;
    quint8 FNrCaracteresCaptcha = 4;
    QPointer<QMenu> FPopupMenu;
    bool FMemo = false;
};
