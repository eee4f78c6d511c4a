/*
 * Keeps an error's text and its UTF-8 bytes in step, so that what() can hand out a stored pointer,
 * and reports exceptions of other origins by their what() text and a general name.
 */
#include "foundation/Exceptions.h"

Exception::Exception(const QString &aMessage)
    : FMessage(aMessage), FUtf8(aMessage.toUtf8())
{
}

void Exception::SetMessage(const QString &aMessage)
{
    FMessage = aMessage;
    FUtf8 = aMessage.toUtf8();
}

QString ExceptionMessage(const std::exception &aError)
{
    if (const auto *e = dynamic_cast<const Exception *>(&aError))
        return e->Message();
    return QString::fromUtf8(aError.what());
}

QString ExceptionClassName(const std::exception &aError)
{
    if (const auto *e = dynamic_cast<const Exception *>(&aError))
        return QString::fromLatin1(e->ClassName());
    return QStringLiteral("Exception");
}
