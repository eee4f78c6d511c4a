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
    // The attributes of the task fields, each with its name at its position in KAttrNames.
    enum TAttr {
        oaNotes, oaStatus, oaCompletion, oaIsFolder, oaIsProject, oaTextTag, oaDueDate, oaStartDate, oaRecurrence,
        oaReminderDate, oaImportance, oaUrgency, oaEffort, oaStarred, oaFlag, oaContext, oaCount
    };
    static constexpr const char *KAttrNames[oaCount] = {
        "_note", "_status", "Completion", "IsFolder", "IsProject", "TextTag", "DueDateTime", "StartDateTime",
        "Recurrence", "ReminderDateTime", "Importance", "Urgency", "Effort", "Starred", "Flag", "Category"};
    static QString Attr(TAttr aAttr) { return QString::fromLatin1(KAttrNames[aAttr]); }

    QString AttrNotes() const { return Attr(oaNotes); }
    QString AttrStatus() const { return Attr(oaStatus); }
    QString AttrCompletion() const { return Attr(oaCompletion); }
    QString AttrIsFolder() const { return Attr(oaIsFolder); }
    QString AttrIsProject() const { return Attr(oaIsProject); }
    QString AttrTextTag() const { return Attr(oaTextTag); }
    QString AttrDueDate() const { return Attr(oaDueDate); }
    QString AttrStartDate() const { return Attr(oaStartDate); }
    QString AttrRecurrence() const { return Attr(oaRecurrence); }
    QString AttrReminderDate() const { return Attr(oaReminderDate); }
    QString AttrImportance() const { return Attr(oaImportance); }
    QString AttrUrgency() const { return Attr(oaUrgency); }
    QString AttrEffort() const { return Attr(oaEffort); }
    QString AttrStarred() const { return Attr(oaStarred); }
    QString AttrFlag() const { return Attr(oaFlag); }
    QString AttrContext() const { return Attr(oaContext); }
    // Separates the context names inside the "Category" attribute.
    QString CategoryDelimiter() const { return QStringLiteral(","); }

    QString DateTimeToRFC822(TDateTime d) const { return DateTimeToRFC822Text(d); }
    TDateTime DateRFC822ToDateTime(const QString &s) const { return RFC822TextToDateTime(s); }
};
