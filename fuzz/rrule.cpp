// RFC 5545 rule texts (RRULE values) as the calendar client receives them.

#include "FuzzSupport.h"
#include "RecurCheck.h"

void FuzzOneInput(const QByteArray &aInput)
{
    TRecurrencePattern pattern;
    try {
        pattern.InitWithRFC5545Format(QString::fromUtf8(aInput), zuvfuzz::RecurDue());
    } catch (const Exception &) {
        return;
    }
    pattern.IsEqualToRFC5545Format(QString::fromUtf8(aInput));
    zuvfuzz::CheckRecurrence(pattern);
}
