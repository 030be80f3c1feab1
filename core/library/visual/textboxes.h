#pragma once

#include "core/library/forms/forms.h"

#include <QDialog>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TLibClickPanel;

namespace LibVisualTextBoxes {
Q_NAMESPACE
// The scroll bars of a memo.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
Q_ENUM_NS(TScrollStyle)
// Where the text of an entry stands.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
// The letter case an entry turns its text to.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
Q_ENUM_NS(TEditCharCase)
} // namespace LibVisualTextBoxes

using LibVisualTextBoxes::TAlignment;
using LibVisualTextBoxes::TEditCharCase;
using LibVisualTextBoxes::TScrollStyle;
using enum LibVisualTextBoxes::TScrollStyle;
using enum LibVisualTextBoxes::TAlignment;
using enum LibVisualTextBoxes::TEditCharCase;

// Moves its window while the left button is held down on the watched panel and the
// mouse moves (the window manager's own move where it offers one). Hovering alone
// moves nothing.
class TLibTitleDrag : public QObject
{
    Q_OBJECT
public:
    explicit TLibTitleDrag(QWidget* APanel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FPanel;
    bool FDragging = false;
    QPoint FPressAt;
    QPoint FWindowAt;
};

// The borderless box every text-entry box is: a dark-blue frame and a title panel
// that drags it.
class TFrmCaixaVCL : public QDialog, public IKeyPreviewForm
{
    Q_OBJECT
public:
    explicit TFrmCaixaVCL(QWidget* AParent = nullptr);

    QLabel* PnTitulo;

protected:
    void showEvent(QShowEvent* event) override;
    // What the modal test hook records of the box.
    virtual QString HookText() const { return QString(); }
    // Sizes the box when it is shown.
    virtual void FormShow() { }

private:
    bool FShownOnce = false;
};

// The multi-line boxes: a title with close, restore and maximise pictures, a memo,
// and "Confirmar" and "Cancelar" at the right of the button panel.
class TFrmMemoVCL : public TFrmCaixaVCL
{
    Q_OBJECT
public:
    TFrmMemoVCL(const QSize& ADesignSize, QWidget* AParent = nullptr);

    TLibClickPanel* imgClose;
    TLibClickPanel* imgMinimizar;
    TLibClickPanel* imgMaximizar;
    QPlainTextEdit* MemoObservacao;
    QWidget* PnBotoes;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;

    void SetScrollBars(TScrollStyle AScrollBars);
    // The one button left, in the middle of the button panel.
    void CentreCancelar();
    void imgMaximizarClick();
    void imgMinimizarClick();
    void FormKeyPress(QChar& Key) override;

    // The memo's text with CR LF line breaks.
    QString MemoText() const;
    void SetMemoText(const QString& AText);

protected:
    QString HookText() const override;

private:
    QSize FDesignSize;
    QHBoxLayout* FButtons;
};

class TFrmObservacaoVCL : public TFrmMemoVCL
{
    Q_OBJECT
public:
    explicit TFrmObservacaoVCL(QWidget* AParent = nullptr);
    bool RetornarObservacao = false;
};

class TFrmExibirMemoVCL : public TFrmMemoVCL
{
    Q_OBJECT
public:
    explicit TFrmExibirMemoVCL(QWidget* AParent = nullptr);
    bool Retorno = false;
};

// The one-line entry of the text, integer and decimal boxes.
class TFrmSolicitarInteiroVCL : public TFrmCaixaVCL
{
    Q_OBJECT
public:
    explicit TFrmSolicitarInteiroVCL(QWidget* AParent = nullptr);

    QLabel* LbDescricao;
    QLineEdit* EdtValor;

    qint64 Valor = 0;
    bool SomenteNumeros = true;
    bool NumeroReal = false;
    double ValorReal = 0;
    // A number format ("0.00") that a decimal entry is rounded to.
    QString Mascara;
    bool RetornarValor = false;

    // An edit mask of the original form ("999.999.999-99;0;_"); an empty one removes it.
    void SetEditMask(const QString& AMask);
    // The entry's text; without the mask's literals when the mask says not to keep them.
    QString Text() const;
    void FormKeyPress(QChar& Key) override;

    // The edit mask in Qt's form, and whether the literals belong to the text.
    static QString InputMaskOf(const QString& AEditMask, bool* ASaveLiterals = nullptr);

protected:
    QString HookText() const override;
    void FormShow() override;

private:
    void EdtValorEnter();
    bool FSaveLiterals = true;
};

class TFrmSolicitarMultiplaEscolhaVCL : public TFrmCaixaVCL
{
    Q_OBJECT
public:
    explicit TFrmSolicitarMultiplaEscolhaVCL(QWidget* AParent = nullptr);

    QLabel* LbDescricao;
    QComboBox* CbValores;
    QWidget* PnBotoes;
    QPushButton* BtnConfirmar;
    QPushButton* BtnCancelar;

    int Indice = -1;
    bool RetornarValor = false;

    void FormKeyPress(QChar& Key) override;

protected:
    QString HookText() const override;
    void FormShow() override;
};

// Small modal boxes that return what the user entered. Each hides the processing
// overlay while it is shown (and brings it back afterwards) and is released at the
// end. Widths and heights of 0 leave the box's own size.
class TLibTextBoxes
{
public:
    // The memo's text after "Confirmar", else Default. Read-only: one "OK" button, which
    // has the focus when the text has 20 lines or fewer.
    static QString Observacao(const QString& Default, const QString& Descricao, bool ReadOnly = false, int Width = 0,
        int Heigth = 0, TScrollStyle ScrollBars = ssVertical);
    // True after "Confirmar". DescricaoDosBotoes: the two captions separated by "|".
    static bool ExibirMemo(const QString& Texto, const QString& Descricao, int Width = 0, int Heigth = 0,
        TScrollStyle ScrollBars = ssVertical, bool FocoBtnCancelar = false,
        const QString& DescricaoDosBotoes = QString());
    // The entered text after Enter, else Default. MascaraSenha: the character shown for
    // each typed one (none when null).
    static QString CaixaTexto(const QString& Descricao, const QString& Titulo, const QString& Default = QString(),
        const QString& uMascara = QString(), int Largura = 0, int Altura = 0,
        TAlignment AlinhamentoTexto = taLeftJustify, int NumeroMaximoCaracteres = 0, TEditCharCase TipoCaixa = ecNormal,
        QChar MascaraSenha = QChar());
    // The entered number after Enter, else 0; only digits can be typed.
    static qint64 SolicitarNumeroInteiro(const QString& Descricao, const QString& Titulo, qint64 Default = 0,
        int Largura = 0, int Altura = 0, TAlignment AlinhamentoTexto = taLeftJustify);
    // The entered number rounded to the format uMascara after Enter, else 0; digits and
    // the decimal comma can be typed.
    static double SolicitarNumeroReal(const QString& Descricao, const QString& Titulo, double Default = 0,
        const QString& uMascara = QStringLiteral("0.00"), int Largura = 0, int Altura = 0,
        TAlignment AlinhamentoTexto = taLeftJustify);
    // The chosen line's index after "Confirmar", else -1. Opcoes: one option per line.
    static int SolicitarMultiplaEscolha(const QString& Opcoes, const QString& Descricao, const QString& Titulo,
        int IndiceDefault = 0, int Largura = 0, int Altura = 0);
};
