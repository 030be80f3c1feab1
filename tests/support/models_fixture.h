// Small models shared by the reflection, JSON mapping and model tests: own and inherited
// properties, a nested object, lists of objects and of integers, attributes for each
// direction of the mapping, dates, an enumeration, an event and a read-only value.
#pragma once

#include "core/library/json/custom_attributes.h"
#include "core/library/model/basic.h"

#include <QByteArray>
#include <QStringList>
#include <stdexcept>

namespace ModelsFixture {
Q_NAMESPACE

enum TSituacao { sAtivo, sBloqueado, sInativo };
Q_ENUM_NS(TSituacao)

// A record: writing gives the text of its bytes.
struct TAssinatura
{
    Q_GADGET
    Q_PROPERTY(QByteArray Bytes MEMBER Bytes)
public:
    QByteArray Bytes;
    bool operator==(const TAssinatura&) const = default;
};

class TEndereco : public TModelBase
{
    Q_OBJECT
    Q_PROPERTY(QString Rua MEMBER FRua)
    Q_PROPERTY(int Numero MEMBER FNumero)
public:
    Q_INVOKABLE explicit TEndereco(QObject* AOwner = nullptr)
        : TModelBase(AOwner)
    {
    }
    TEndereco(const QString& ARua, int ANumero)
        : FRua(ARua)
        , FNumero(ANumero)
    {
    }

    QString FRua;
    int FNumero = 0;
};

class TPessoa : public TModelBasic
{
    Q_OBJECT
    Q_PROPERTY(int Id MEMBER FId)
    Q_PROPERTY(QString Nome MEMBER FNome)
public:
    Q_INVOKABLE explicit TPessoa(QObject* AOwner = nullptr)
        : TModelBasic(AOwner)
    {
    }

    int FId = 0;
    QString FNome;
};

class TCliente : public TPessoa
{
    Q_OBJECT
    Q_CLASSINFO("attribute", "TTabela(clientes, \"cli\")")
    Q_CLASSINFO("attribute:Senha", "TNotConvertJSON(tcPropertyToJson)")
    Q_CLASSINFO("attribute:Token", "TNotConvertJSON(tcJsonToProperty)")
    Q_CLASSINFO("attribute:Interno", "TNotConvertJSON(tcAll)")
    Q_PROPERTY(TDate Nascimento MEMBER FNascimento)
    Q_PROPERTY(TDateTime Cadastro MEMBER FCadastro)
    Q_PROPERTY(bool Ativo MEMBER FAtivo)
    Q_PROPERTY(double Saldo MEMBER FSaldo)
    Q_PROPERTY(qint64 Pontos MEMBER FPontos)
    Q_PROPERTY(ModelsFixture::TSituacao Situacao MEMBER FSituacao)
    Q_PROPERTY(QString Senha MEMBER FSenha)
    Q_PROPERTY(QString Token MEMBER FToken)
    Q_PROPERTY(QString Interno MEMBER FInterno)
    Q_PROPERTY(QStringList Notas MEMBER FNotas)
    Q_PROPERTY(int Versao READ Versao)
    Q_PROPERTY(ModelsFixture::TEndereco* Endereco READ Endereco)
    Q_PROPERTY(TListBasic<ModelsFixture::TEndereco>* Enderecos READ Enderecos)
    Q_PROPERTY(TListBasic<int>* Codigos READ Codigos)
    Q_PROPERTY(TNotifyEvent OnAlterar READ OnAlterar WRITE setOnAlterar)
public:
    Q_INVOKABLE explicit TCliente(QObject* AOwner = nullptr)
        : TPessoa(AOwner)
    {
    }

    Q_INVOKABLE int Somar(int AValue, int AOutro) const { return AValue + AOutro; }
    Q_INVOKABLE void Falhar() { throw std::runtime_error("falhou"); }
    Q_INVOKABLE void Renomear(const QString& ANome) { FNome = ANome; }

    int Versao() const { return FVersao; }
    TEndereco* Endereco() { return &FEndereco; }
    TListBasic<TEndereco>* Enderecos() { return &FEnderecos; }
    TListBasic<int>* Codigos() { return &FCodigos; }
    TNotifyEvent OnAlterar() const { return FOnAlterar; }
    void setOnAlterar(const TNotifyEvent& AValue) { FOnAlterar = AValue; }

    TDate FNascimento;
    TDateTime FCadastro;
    bool FAtivo = false;
    double FSaldo = 0;
    qint64 FPontos = 0;
    TSituacao FSituacao = sAtivo;
    QString FSenha;
    QString FToken;
    QString FInterno;
    QStringList FNotas;
    int FVersao = 0;
    TEndereco FEndereco;
    TListBasic<TEndereco> FEnderecos;
    TListBasic<int> FCodigos;
    TNotifyEvent FOnAlterar;
};

// Values the mapping treats apart: a record, an array value, a variant and a list of dates.
class TDocumento : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ModelsFixture::TAssinatura Assinatura MEMBER FAssinatura)
    Q_PROPERTY(QList<int> Paginas MEMBER FPaginas)
    Q_PROPERTY(QVariant Extra MEMBER FExtra)
    Q_PROPERTY(TListBasic<TDate>* Vencimentos READ Vencimentos)
public:
    Q_INVOKABLE explicit TDocumento(QObject* AOwner = nullptr)
        : QObject(AOwner)
    {
    }

    TListBasic<TDate>* Vencimentos() { return &FVencimentos; }

    TAssinatura FAssinatura;
    QList<int> FPaginas;
    QVariant FExtra;
    TListBasic<TDate> FVencimentos;
};

// A node that may point at another: graphs with and without cycles. It has no
// invokable constructor.
class TNo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Nome MEMBER FNome)
    Q_PROPERTY(ModelsFixture::TNo* Proximo MEMBER FProximo)
public:
    explicit TNo(const QString& ANome = QString(), TNo* AProximo = nullptr)
        : FNome(ANome)
        , FProximo(AProximo)
    {
    }

    QString FNome;
    TNo* FProximo = nullptr;
};

} // namespace ModelsFixture
