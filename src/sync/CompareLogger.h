#pragma once

#include "foundation/DateTimeUtils.h"

#include <QString>

class TLogManager;

// Compares pairs of values, tells whether they differ and describes a difference as one line:
// prefix, caption, a blank, the first side's caption and value, a blank, the second side's
// caption and value. Lines also go to the log manager when one is given and Enabled is set.
class TCompareLogger
{
public:
    // aLogManager may be nullptr; it is not owned.
    explicit TCompareLogger(TLogManager *aLogManager);

    bool CompareLogDiff(bool aBool1, bool aBool2, const QString &aCaption);
    bool CompareLogDiff(qint32 aInt1, qint32 aInt2, const QString &aCaption);
    // Exact, case-sensitive.
    bool CompareLogDiff(const QString &aStr1, const QString &aStr2, const QString &aCaption);
    // Numbers in the line are in the user's number format.
    bool CompareLogDiff(double aDouble1, double aDouble2, const QString &aCaption);
    // A difference found by the caller; its line is the prefix, the caption and a blank.
    bool CompareLogDiff(bool aDifference, const QString &aCaption);
    // Equal when less than one second apart; the line shows the user's date-time format.
    bool CompareLogDiffDate(TDateTime aDateTime1, TDateTime aDateTime2, const QString &aCaption);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    const QString &Value1Caption() const { return FValue1Caption; }
    void SetValue1Caption(const QString &aValue) { FValue1Caption = aValue; }
    const QString &Value2Caption() const { return FValue2Caption; }
    void SetValue2Caption(const QString &aValue) { FValue2Caption = aValue; }
    // The line of the last difference found; kept until the next one.
    const QString &LastLogStr() const { return FLastLogStr; }
    void SetLastLogStr(const QString &aValue) { FLastLogStr = aValue; }
    bool LastResult() const { return FLastResult; }
    void SetLastResult(bool aValue) { FLastResult = aValue; }
    const QString &CaptionPrefix() const { return FCaptionPrefix; }
    void SetCaptionPrefix(const QString &aValue) { FCaptionPrefix = aValue; }

private:
    bool Result(bool aDifferent, const QString &aCaption, const QString &aValue1, const QString &aValue2);
    void Log(const QString &aLine);

    bool FEnabled = true;
    QString FValue2Caption = QStringLiteral("2:");
    QString FValue1Caption = QStringLiteral("1:");
    bool FLastResult = false;
    QString FLastLogStr;
    QString FCaptionPrefix;
    TLogManager *FLogManager = nullptr;
};
