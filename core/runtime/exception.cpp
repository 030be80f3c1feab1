/*
 * Builds the system's exceptions. The constructor keeps a UTF-8 copy of the message, so what()
 * returns a pointer that stays valid while the exception lives.
 */
#include "core/runtime/exception.h"

Exception::Exception(QString message)
    : FMessage(std::move(message))
    , FUtf8(FMessage.toStdString())
{
}

Exception::~Exception() = default;

EOSError::EOSError(QString message, int errorCode)
    : Exception(std::move(message))
    , FErrorCode(errorCode)
{
}

static QString assertionText(const QString& file, int line, const QString& message)
{
    const QString head = message.isEmpty() ? QStringLiteral("Assertion failure") : message;
    return QStringLiteral("%1 (%2, line %3)").arg(head, file).arg(line);
}

EAssertionFailed::EAssertionFailed(const QString& file, int line, const QString& message)
    : Exception(assertionText(file, line, message))
    , FFile(file)
    , FLine(line)
{
}
