#pragma once

#include "foundation/DateTimeUtils.h"

#include <QString>

// RFC 822 date-time texts ("Fri, 15 Mar 2024 10:30:00 GMT"). The value is taken as it is:
// no conversion between zones happens in either direction.

// Day name, two-digit day, month name, four-digit year, time with seconds, "GMT";
// milliseconds are dropped. A value outside the calendar raises EConvertError.
QString DateTimeToRFC822Text(TDateTime aValue);
// Reads "[Day,] d Mon yyyy hh:nn[:ss] [zone]" (RFC 822 and RFC 1123 forms; two-digit
// years below 50 are 20xx, others 19xx). The day name, when present, is not checked against
// the date, and the zone is read but ignored. An empty or blank text gives 0; anything else
// that does not match raises EConvertError.
TDateTime RFC822TextToDateTime(const QString &aText);

// The attribute names of OPML "outline" elements that carry the task fields, and the date
// conversion those attributes use.
class TOPMLHelper
{
public:
    QString AttrNotes() const { return QStringLiteral("_note"); }
    QString AttrStatus() const { return QStringLiteral("_status"); }
    QString AttrCompletion() const { return QStringLiteral("Completion"); }
    QString AttrIsFolder() const { return QStringLiteral("IsFolder"); }
    QString AttrIsProject() const { return QStringLiteral("IsProject"); }
    QString AttrTextTag() const { return QStringLiteral("TextTag"); }
    QString AttrDueDate() const { return QStringLiteral("DueDateTime"); }
    QString AttrStartDate() const { return QStringLiteral("StartDateTime"); }
    QString AttrRecurrence() const { return QStringLiteral("Recurrence"); }
    QString AttrReminderDate() const { return QStringLiteral("ReminderDateTime"); }
    QString AttrImportance() const { return QStringLiteral("Importance"); }
    QString AttrUrgency() const { return QStringLiteral("Urgency"); }
    QString AttrEffort() const { return QStringLiteral("Effort"); }
    QString AttrStarred() const { return QStringLiteral("Starred"); }
    QString AttrFlag() const { return QStringLiteral("Flag"); }
    QString AttrContext() const { return QStringLiteral("Category"); }
    // Separates the context names inside the "Category" attribute.
    QString CategoryDelimiter() const { return QStringLiteral(","); }

    QString DateTimeToRFC822(TDateTime d) const { return DateTimeToRFC822Text(d); }
    TDateTime DateRFC822ToDateTime(const QString &s) const { return RFC822TextToDateTime(s); }
};
