#pragma once

#include <QString>
#include <exception>
#include <string>

// The base exception of the system: it carries the message as text. Kinds that the
// system tells apart derive from it.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }
    // The class name, as an exception log shows it.
    virtual QString className() const { return QStringLiteral("Exception"); }

private:
    QString FMessage;
    std::string FUtf8;
};

#define LIB_EXCEPTION_KIND(Name, Base)                                                                                 \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        QString className() const override { return QStringLiteral(#Name); }                                           \
    };

// A text that does not convert to the asked type.
LIB_EXCEPTION_KIND(EConvertError, Exception)
// An index outside a list.
LIB_EXCEPTION_KIND(EArgumentOutOfRangeException, Exception)
// A facility the operating system does not offer here.
LIB_EXCEPTION_KIND(ENotSupportedException, Exception)
// A value that is not of the kind the operation needs ("Invalid class typecast").
LIB_EXCEPTION_KIND(EInvalidCast, Exception)
// A member that a class declares for its descendants to implement ("Abstract Error").
LIB_EXCEPTION_KIND(EAbstractError, Exception)

// An operating-system call that failed; carries the system error code.
class EOSError : public Exception
{
public:
    EOSError(QString message, int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }
    QString className() const override { return QStringLiteral("EOSError"); }

private:
    int FErrorCode;
};

// A failed check: "Assertion failure (<file>, line <n>)".
class EAssertionFailed : public Exception
{
public:
    EAssertionFailed(const QString& file, int line, const QString& message = QString());
    const QString& SourceFile() const noexcept { return FFile; }
    int Line() const noexcept { return FLine; }
    QString className() const override { return QStringLiteral("EAssertionFailed"); }

private:
    QString FFile;
    int FLine;
};
