/*
 * Each typed overload applies its own rule of equality, turns both values into text and passes
 * them to the shared result step, which records the outcome and builds a line only for a
 * difference. An equal pair clears the last result but leaves the last line alone, so that line
 * may stem from an earlier comparison.
 */
#include "sync/CompareLogger.h"

#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/LogManager.h"

TCompareLogger::TCompareLogger(TLogManager *aLogManager) : FLogManager(aLogManager)
{
}

void TCompareLogger::Log(const QString &aLine)
{
    // Kept before the check, so the line can be read even when logging is off or there is no log
    // manager.
    FLastLogStr = aLine;
    if (FEnabled && FLogManager)
        FLogManager->AddLog(aLine);
}

// With the default captions and no prefix, caption "Title" and values "a" and "b" give "Title 1:a
// 2:b".
bool TCompareLogger::Result(bool aDifferent, const QString &aCaption, const QString &aValue1, const QString &aValue2)
{
    FLastResult = aDifferent;
    if (aDifferent)
        Log(FCaptionPrefix + aCaption + QLatin1Char(' ') + FValue1Caption + aValue1 + QLatin1Char(' ')
            + FValue2Caption + aValue2);
    return aDifferent;
}

bool TCompareLogger::CompareLogDiff(bool aBool1, bool aBool2, const QString &aCaption)
{
    const auto text = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return Result(aBool1 != aBool2, aCaption, text(aBool1), text(aBool2));
}

bool TCompareLogger::CompareLogDiff(qint32 aInt1, qint32 aInt2, const QString &aCaption)
{
    return Result(aInt1 != aInt2, aCaption, QString::number(aInt1), QString::number(aInt2));
}

bool TCompareLogger::CompareLogDiff(const QString &aStr1, const QString &aStr2, const QString &aCaption)
{
    return Result(aStr1 != aStr2, aCaption, aStr1, aStr2);
}

bool TCompareLogger::CompareLogDiff(double aDouble1, double aDouble2, const QString &aCaption)
{
    const QChar sep = TEnvironment::Get().FormatSettings().DecimalSeparator;
    // With a comma as separator, 1.5 is shown as 1,5.
    const auto text = [sep](double d) { return FloatToGeneralText(d).replace(QLatin1Char('.'), sep); };
    // Exact, without tolerance: 0.1 + 0.2 and 0.3 count as different.
    return Result(aDouble1 != aDouble2, aCaption, text(aDouble1), text(aDouble2));
}

bool TCompareLogger::CompareLogDiff(bool aDifference, const QString &aCaption)
{
    FLastResult = aDifference;
    if (aDifference)
        Log(FCaptionPrefix + aCaption + QLatin1Char(' '));
    return aDifference;
}

bool TCompareLogger::CompareLogDiffDate(TDateTime aDateTime1, TDateTime aDateTime2, const QString &aCaption)
{
    const TFormatSettings &fs = TEnvironment::Get().FormatSettings();
    const auto text = [&fs](TDateTime d) { return FormatDateTime(QStringLiteral("c"), d, fs); };
    return Result(!SameDateTimeWithinSecond(aDateTime1, aDateTime2), aCaption, text(aDateTime1), text(aDateTime2));
}
