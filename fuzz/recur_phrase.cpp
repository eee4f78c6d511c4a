// English recurrence phrases ("every 2 weeks", "last friday of each month").

#include "FuzzSupport.h"
#include "RecurCheck.h"

void FuzzOneInput(const QByteArray &aInput)
{
    TRecurrencePattern pattern;
    try {
        pattern.InitWithNaturalLangParsing(QString::fromUtf8(aInput), zuvfuzz::RecurDue());
    } catch (const Exception &) {
        return;
    }
    zuvfuzz::CheckRecurrence(pattern);
}
