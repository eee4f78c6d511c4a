// The invariant text readers of dates, numbers, Booleans and durations. What reads is written
// in the matching form, and that text reads back to the same text.

#include "FuzzSupport.h"

#include "foundation/Environment.h"
#include "foundation/InvariantText.h"

#include <cmath>

namespace {

// Reads aText, writes the value and reads that text again with the same reader. Refusing aText is
// a valid answer, but refusing the text written from it is a failure. Only the two written texts
// are compared, never the two values, so detail that the form cannot hold may be lost in the first
// writing.
template <typename Read, typename Write> void CheckDateForm(const char *aWhat, const QString &aText, Read aRead,
                                                            Write aWrite)
{
    TDateTime value = 0;
    try {
        value = aRead(aText);
    } catch (const Exception &) {
        return;
    }
    const QString written = aWrite(value);
    TDateTime again = 0;
    try {
        again = aRead(written);
    } catch (const Exception &) {
        zuvfuzz::Fail(aWhat, written.toUtf8(), QByteArray());
    }
    zuvfuzz::CheckSame(aWhat, written.toUtf8(), aWrite(again).toUtf8());
}

// Compares texts for the same reason: if a form keeps nine decimals, 0.1234567891 becomes
// 0.123456789, and that text has to come out unchanged the second time.
template <typename Write> void CheckFloatForm(const char *aWhat, double aValue, Write aWrite)
{
    const QString written = aWrite(aValue);
    double again = 0;
    zuvfuzz::Check(TryInvariantTextToFloat(written, again), aWhat);
    zuvfuzz::CheckSame(aWhat, written.toUtf8(), aWrite(again).toUtf8());
}

} // namespace

void FuzzOneInput(const QByteArray &aInput)
{
    const QString text = QString::fromUtf8(aInput);

    CheckDateForm("ISO date text does not read back", text, ISOTextToDateTime,
                  [](TDateTime v) { return DateTimeToISOText(false, v); });
    // The writer is the ISO one, with its T separator replaced by a space to give the form this
    // reader is tested on.
    CheckDateForm("invariant date text does not read back", text, InvariantTextToDateTime,
                  [](TDateTime v) { return DateTimeToISOText(false, v).replace(QLatin1Char('T'), QLatin1Char(' ')); });
    CheckDateForm("compact date text does not read back", text, CompactTextToDateTime,
                  [](TDateTime v) { return DateTimeToCompactText(true, v); });

    double number = 0;
    if (TryInvariantTextToFloat(text, number)) {
        // One number goes through all three writers, and each text is read back by the same
        // reader.
        CheckFloatForm("invariant number does not read back", number, FloatToInvariantText);
        CheckFloatForm("9-decimal number does not read back", number, FloatToInvariantText9);
        CheckFloatForm("general number does not read back", number, FloatToGeneralText);
    }
    // Called outside the test above, so that it also meets the texts the Try reader refuses.
    InvariantTextToFloatDef(text, 0);

    int integer = 0;
    if (TryDecimalTextToInt(text, integer)) {
        int again = 0;
        // The comparison runs only if the reading succeeded, so a stale value in again cannot
        // pass.
        zuvfuzz::Check(TryDecimalTextToInt(QString::number(integer), again) && again == integer,
                       "integer does not read back");
    }
    // Nothing is compared here or for the Boolean below: a value or an Exception are both
    // accepted, and any other exception escapes as a finding.
    try {
        InvariantTextToInt(text);
    } catch (const Exception &) {
    }
    try {
        InvariantTextToBool(text);
    } catch (const Exception &) {
    }

    // Durations are the user's typing: never an error, always within the largest duration.
    for (const bool seconds : {false, true}) {
        // There is no try block around the durations, so an exception from any of these calls is a
        // finding. Each text is read with both settings of the seconds flag, and the same flag is
        // used for writing and reading back.
        const double duration = TextToDuration(text, seconds);
        // The test also fails for a NaN, since every ordered comparison with one is false.
        zuvfuzz::Check(std::fabs(duration) <= MaxTextDuration, "duration outside its range");
        const QString written = DurationToText(true, true, false, duration, seconds);
        zuvfuzz::CheckSame("duration text does not read back", written.toUtf8(),
                           DurationToText(true, true, false, TextToDuration(written, seconds), seconds).toUtf8());
        DurationToShortHoursText(duration);
    }

    // A user's date format applied to a fixed moment.
    if (text.size() <= 256)
        FormatDateTime(text, EncodeDateTime(2024, 3, 4, 9, 5, 7, 8), TEnvironment::Get().FormatSettings());
}
