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
