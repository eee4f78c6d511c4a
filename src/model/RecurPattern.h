#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>
#include <functional>

class IXMLElementSink;
class TXMLNode;

// Stored in files as numbers; a value read from a file may lie outside the named ones.
enum TRecurrenceType : quint8 {
    olRecursDaily = 0,
    olRecursWeekly = 1,
    olRecursMonthly = 2,
    olRecursMonthNth = 3,
    olNop = 4,
    olRecursYearly = 5,
    olRecursYearNth = 6,
    olRecursHourly = 7
};

// Bit (1 << DayOfWeek): Sunday 2, Monday 4, ... Saturday 128; bit 0 is never set.
using TDayOfWeekMask = quint8;
using TDayOfMonth = quint8;

constexpr TDayOfWeekMask dowSunday = 2;
constexpr TDayOfWeekMask dowMonday = 4;
constexpr TDayOfWeekMask dowTuesday = 8;
constexpr TDayOfWeekMask dowWednesday = 16;
constexpr TDayOfWeekMask dowThursday = 32;
constexpr TDayOfWeekMask dowFriday = 64;
constexpr TDayOfWeekMask dowSaturday = 128;
constexpr TDayOfWeekMask dowAllDays = 0xFE;

// The mask bit of a date's weekday.
TDayOfWeekMask DayOfWeekMaskOf(TDateTime aDate);

// Why a read hourly step was replaced by one hour, for the reader's report.
QString HourlyDeltaReplacedReason();

ZUV_DECLARE_EXCEPTION(TExRecurrencePattern, Exception)

// Version of the binary record this system writes.
constexpr int RecurrencePatternStreamVersion = 3;

// The rule by which a recurring task gets its next date. The task passes its own dates in
// (current occurrence, completion, due date); the pattern keeps no reference to the task.
class TRecurrencePattern
{
public:
    TRecurrencePattern();

    // Defaults; the weekday, day and month come from aDateForDefaults, or from now when 0.
    void Clear(TDateTime aDateForDefaults = 0);
    void Assign(const TRecurrencePattern &aSrc);

    TRecurrenceType RecurrenceType() const { return FRecurrenceType; }
    void SetRecurrenceType(TRecurrenceType aValue) { FRecurrenceType = aValue; }
    // The date part of the start; 0 means the pattern is clear.
    TDateTime PatternStartDate() const;
    void SetPatternStartDate(TDateTime aValue);
    TDateTime PatternStartDateTime() const { return FPatternStartDate; }
    void SetPatternStartDateTime(TDateTime aValue) { FPatternStartDate = aValue; }
    // Whole days; a non-zero end date sets Occurrences to -1.
    TDateTime PatternEndDate() const { return FPatternEndDate; }
    void SetPatternEndDate(TDateTime aValue);
    // -1 = no limit; any other value clears the end date.
    int Occurrences() const { return FOccurrences; }
    void SetOccurrences(int aValue);
    int Interval() const { return FInterval; }
    void SetInterval(int aValue) { FInterval = aValue; }
    // 1..4 = first..fourth, 5 = last.
    int PatternInstance() const { return FPatternInstance; }
    void SetPatternInstance(int aValue);
    TDayOfWeekMask DayOfWeekMask() const { return FDayOfWeekMask; }
    void SetDayOfWeekMask(TDayOfWeekMask aValue) { FDayOfWeekMask = aValue; }
    int DayOfMonth() const { return FDayOfMonth; }
    void SetDayOfMonth(int aValue);
    int MonthOfYear() const { return FMonthOfYear; }
    void SetMonthOfYear(int aValue);
    bool UseCompletionDate() const { return FUseCompletionDate; }
    void SetUseCompletionDate(bool aValue) { FUseCompletionDate = aValue; }
    // The step of the hourly type, in days.
    TDateTime HourlyDelta() const { return FHourlyDelta; }
    void SetHourlyDelta(TDateTime aValue) { FHourlyDelta = aValue; }
    // For a step read from outside: a step that is not after the completion, or longer than the
    // calendar, could never give a next date and is stored as one hour. False when it was.
    bool SetHourlyDeltaOrOneHour(double aValue);
    bool UncompleteSubtasks() const { return FUncompleteSubtasks; }
    void SetUncompleteSubtasks(bool aValue);
    bool UncompleteSubtasksIfAllChecked() const { return FUncompleteSubtasksIfAllChecked; }
    void SetUncompleteSubtasksIfAllChecked(bool aValue);
    bool DoNotCreateCompletedCopy() const { return FDoNotCreateCompletedCopy; }
    void SetDoNotCreateCompletedCopy(bool aValue) { FDoNotCreateCompletedCopy = aValue; }
    // 0 normal, 1 when the next subtask is completed, 2 when all are; other values store 0.
    int RecurWhenSubtaskCompleted() const { return FRecurWhenSubtaskCompleted; }
    void SetRecurWhenSubtaskCompleted(int aValue);
    // 0 none, 1 uncomplete subtasks, 2 only when all were completed.
    int UncheckChildrenOnRecur() const;
    void SetUncheckChildrenOnRecur(int aValue);

    int GeneratedCount() const { return FGeneratedCount; }
    bool IsClear() const { return FPatternStartDate == 0; }
    bool NoEndDate() const { return FOccurrences == -1 && FPatternEndDate == 0; }
    bool RecurWhenNextSubtaskCompleted() const { return FRecurWhenSubtaskCompleted == 1; }
    bool RecurWhenAllSubtasksCompleted() const { return FRecurWhenSubtaskCompleted == 2; }
    // Whether the task's date may be moved from outside without breaking the rule.
    bool ExternalDateChangeAllowed() const;

    // The next date after aCurrentTaskRecurDateTime (or after the completion with
    // UseCompletionDate); 0 when the pattern has ended. Raises TExRecurrencePattern for an
    // unusable rule and leaves the pattern unchanged then.
    TDateTime RegenerateNextDate(TDateTime aCurrentTaskRecurDateTime, TDateTime aCompletionDateTime,
                                 bool bIncCounter, bool bIncDateIfEqual, int aNumberOfTimes);
    bool IsPattrenValid() const;
    void ResetGenerateCounter() { FGeneratedCount = 1; }
    void SetNewGeneratedCountValue(int aNewValue) { FGeneratedCount = aNewValue; }

    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream);
    // Attributes on the element the caller passes.
    void SaveToXML(IXMLElementSink &aElement) const;
    void SaveToXML(TXMLNode aNode) const;
    // aOnReplaced, when given, hears of each value that was read but replaced (its attribute,
    // its text and why); the others are stored or raise as they are.
    using TReplacedValueHandler =
        std::function<void(const QString &aName, const QString &aValue, const QString &aReason)>;
    void LoadFromXML(const TXMLNode &aNode, const TReplacedValueHandler &aOnReplaced = {});

    // ---- Texts (RecurPatternText.cpp) ----

    // The RFC 5545 rule text (RRULE value) of the pattern.
    QString GetInRFC5545Format(bool aAddTimeInUntil) const;
    QString AsRFC5545Format() const { return GetInRFC5545Format(true); }
    // Resets the pattern and sets it from a rule text; aDateTime is the start (the task's due
    // date-time) and supplies the weekday, day and month the rule leaves open.
    void InitWithRFC5545Format(const QString &aStr, TDateTime aDateTime);
    bool IsEqualToRFC5545Format(const QString &aStr) const;
    // Reads an English phrase ("every 2 weeks", "last friday of each month").
    void InitWithNaturalLangParsing(const QString &s, TDateTime aDueDateTime);
    // A sentence for the user ("Reoccurs every Mon, Thu starting 3/4/2024.").
    QString TextExplanation() const;

private:
    TDateTime NextStepDate(TDateTime aDate, bool bIncDateIfEqual) const;
    TDateTime MonthlyCandidate(TDateTime aDate, int aMonthsPerStep, bool bIncDateIfEqual) const;
    TDateTime NthCandidate(TDateTime aDate, int aMonthsPerStep, bool bIncDateIfEqual) const;
    TDateTime NthDayOfMonth(int aYear, int aMonth) const;

    TRecurrenceType FRecurrenceType = olRecursWeekly;
    TDateTime FPatternStartDate = 0;
    TDateTime FPatternEndDate = 0;
    int FOccurrences = -1;
    int FInterval = 1;
    int FPatternInstance = 1;
    TDayOfWeekMask FDayOfWeekMask = 0;
    TDayOfMonth FDayOfMonth = 1;
    int FMonthOfYear = 1;
    bool FUseCompletionDate = false;
    int FGeneratedCount = 1;
    bool FUncompleteSubtasks = true;
    bool FUncompleteSubtasksIfAllChecked = false;
    TDateTime FHourlyDelta = OneHour;
    bool FDoNotCreateCompletedCopy = true;
    int FRecurWhenSubtaskCompleted = 0;
};
