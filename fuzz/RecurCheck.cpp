/*
 * Sends a recurrence through its three written forms, rule text, stream and XML, each time into a
 * new pattern that must write the same bytes again. Comparing the written forms needs no equality
 * test on the patterns themselves. Afterwards the explanation, the validity test and the next-date
 * calculation run on it.
 */
#include "RecurCheck.h"

#include "FuzzSupport.h"

#include "foundation/XmlLayer.h"

#include <QBuffer>
#include <cstdio>

namespace zuvfuzz {

namespace {

QByteArray StreamOf(const TRecurrencePattern &aPattern)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aPattern.SaveToStream(buffer, RecurrencePatternStreamVersion);
    return buffer.data();
}

QByteArray XMLOf(const TRecurrencePattern &aPattern)
{
    TXMLDocument document;
    aPattern.SaveToXML(document.CreateDocument(QStringLiteral("RecurrencePattern")));
    return document.SaveToBytes();
}

} // namespace

TDateTime RecurDue()
{
    return EncodeDateTime(2024, 3, 4, 9, 0, 0, 0);
}

void CheckRecurrence(const TRecurrencePattern &aPattern)
{
    const QString rule = aPattern.GetInRFC5545Format(true);
    TRecurrencePattern fromRule;
    try {
        // The rule is read against the fixed due date of RecurDue, so the result does not depend
        // on the clock.
        fromRule.InitWithRFC5545Format(rule, RecurDue());
    } catch (const Exception &e) {
        std::fprintf(stderr, "reading the written rule raised %s: %s\n", e.ClassName(), e.what());
        Fail("the written rule does not read back", rule.toUtf8(), QByteArray());
    }
    CheckSame("the rule changed on its way through the reader", rule.toUtf8(),
              fromRule.GetInRFC5545Format(true).toUtf8());

    const QByteArray stream = StreamOf(aPattern);
    TRecurrencePattern fromStream;
    {
        QByteArray bytes = stream;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Not guarded, unlike the rule text above: an exception while reading back the pattern's
        // own stream or XML leaves this function and ends the run as a finding.
        fromStream.LoadFromStream(buffer);
    }
    CheckSame("the stored recurrence changed on its way through the reader", stream, StreamOf(fromStream));

    const QByteArray xml = XMLOf(aPattern);
    TRecurrencePattern fromXML;
    {
        TXMLDocument document;
        document.LoadFromBytes(xml);
        fromXML.LoadFromXML(document.DocumentElement());
    }
    CheckSame("the recurrence XML changed on its way through the reader", xml, XMLOf(fromXML));

    // The results are dropped; the calls are made only to see that they return.
    aPattern.TextExplanation();
    aPattern.IsPattrenValid();
    TRecurrencePattern next;
    // Works on a copy because aPattern is const and the calculation is a non-const call.
    next.Assign(aPattern);
    try {
        next.RegenerateNextDate(RecurDue(), 0, true, false, 3);
    } catch (const Exception &) {
    }
}

} // namespace zuvfuzz
