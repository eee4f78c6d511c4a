/*
 * Runs filter expressions and whole filter programs through the script evaluator and compares the
 * answers with fixed expectations. An expression is wrapped into a program, compiled to byte code
 * together with the fields it uses, and then evaluated either without an object or against a test
 * task whose getter calls are counted. Other tests go through the stored form, a stream holding
 * byte code, used fields and the expression text, and damage it on purpose. Answers about relative
 * dates depend on the environment's fixed clock, and the containment conditions on a data provider
 * that a test registers for its own scope.
 */
#include "FilterTestObject.h"

#include "filters/FilterConditions.h"
#include "foundation/Environment.h"
#include "foundation/script/ScriptByteCode.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <map>

using namespace filtertest;

namespace {

using zuvtest::MessageOf;

// Seventeen significant digits bring back exactly the same double when the text is read again, so
// tests may compare dates for equality.
QString Num(double aValue) { return QString::number(aValue, 'g', 17); }

// Evaluates an expression that reads no field.
bool EvalPure(const QString &aExpression)
{
    // No manager, an empty field list and no accessor are passed, so an expression that names a
    // field cannot work here; such tests use ExpressionEvaluator and a task.
    const QByteArray code = CompileFilterProgram(ExpressionToFilterProgram(aExpression).toUtf8(), nullptr);
    TRemObjEvaluator e(code, std::make_shared<TZUVStringFieldDefs>(), nullptr);
    return e.Evaluate();
}

// A program that gives the expression's value as its date result.
IZUVFilterEvaluatorPtr DateResultEvaluator(const QString &aExpression)
{
    // The program leaves FilterResult unset, so callers ask for EvaluateDateTime. Any number can
    // be returned this way, not only a date, which the arithmetic test makes use of.
    return EvaluatorFor(QStringLiteral("begin\r\n  DateResult:=%1\r\nend.").arg(aExpression));
}

// Creates an evaluator from the bytes of a stored filter. The parameter is a copy because QBuffer
// needs a modifiable array to point to, and the buffer is gone on return, so the evaluator has to
// take in all it needs while it is created.
IZUVFilterEvaluatorPtr EvaluatorFromStream(QByteArray aStream)
{
    RegisterTestObject();
    QBuffer buffer(&aStream);
    buffer.open(QIODevice::ReadOnly);
    return CreateRemObjEvaluator(&buffer, GetObjectFields(ObjectName));
}

// Monday 2024-03-18 09:00, three days after the fixed test clock (Friday 2024-03-15 10:30).
TTask SampleTask()
{
    // The values work together with the tables below: 18 March 2024 is the Monday after the
    // clock's week, and the caption has umlauts and ß for the text conditions that ignore case.
    TTask t;
    t.Caption = QStringLiteral("Viele Grüße aus Köln");
    t.Complete = true;
    t.Effort = 5;
    t.TimeRequiredMin = 1.5;
    t.DueDateTime = EncodeDateTime(2024, 3, 18, 9, 0, 0, 0);
    t.AssignedTo = 3;
    t.Goal = 2;
    t.ProjectStatus = 1;
    t.TaskState = 4;
    t.Recurrence = 6;
    t.Flag = 2;
    t.Tags = {3, 5};
    t.Contexts = {7};
    return t;
}

} // namespace

// Gives every registered condition one operand and one expected answer, then compiles it and runs
// it on the sample task. Expectations are keyed by condition index, and the loop is driven by the
// registered table, so a condition without an expectation stops the test, whereas an expectation
// without a condition goes unused.
TEST(FilterEvaluator, EveryConditionCompilesAndEvaluates)
{
    RegisterTestObject();
    RegisterFilterConditions();
    TProviderDouble provider;
    TProviderScope scope(&provider);
    TTask task = SampleTask();
    const QString due = Num(EncodeDate(2024, 3, 18));

    struct TRow
    {
        QString Operand;
        bool Expected;
    };
    std::map<quint32, TRow> rows;
    // The comparison block with the field's own value as operand: = <> > < >= <=.
    const bool cmp[] = {true, false, false, false, true, true};
    const std::pair<quint32, QString> blocks[] = {{100, "5"}, {200, "1.5"}, {600, "3"}, {700, "2"},
                                                  {900, "1"}, {1000, "4"}, {1200, "6"}, {1300, "2"}};
    // Step s of a block has index base + s, except that the very first integer condition has index
    // 0 instead of 101. Base 200 with step 5 gives index 205, operand 1.5 and cmp[4], which is
    // true for >=. For base 600 the rows 603 to 606 are created too, though tiPeople has only two
    // conditions; nothing reads them.
    for (const auto &[base, operand] : blocks)
        for (quint32 step = 1; step <= 6; ++step)
            rows[base == 100 && step == 1 ? 0 : base + step] = {operand, cmp[step - 1]};
    // Dates use the midnight of the due day as operand: the task is due at 09:00, yet 410 accepts
    // it and 411 rejects it, because a whole number stands for the day. 421 with 3 reaches from 15
    // to 18 March, and 422 with 1 covers the week from 18 to 24 March.
    const std::pair<quint32, TRow> others[] = {
        {310, {"", true}},           {311, {"", false}},
        {410, {due, true}},          {411, {due, false}},         {412, {due, false}},
        {413, {due, true}},          {414, {due, true}},          {415, {due, false}},
        {416, {"", false}},          {417, {"", false}},          {418, {"", false}},
        {430, {"", true}},           {419, {"", false}},          {420, {"", true}},
        {421, {"3", true}},          {422, {"1", true}},          {423, {"1", false}},
        {424, {"3", false}},         {425, {"1", false}},         {426, {"1", false}},
        {429, {"", true}},           {428, {"", false}},
        {510, {"'KÖLN'", true}},     {511, {"'grüße'", false}},   {512, {"'viele grüße aus köln'", true}},
        {513, {"'Viele'", true}},    {514, {"'VIELE'", true}},    {515, {"'aus'", true}},
        {516, {"'köln'", true}},     {517, {"'Grüße'", true}},    {518, {"", false}},
        {519, {"", true}},           {520, {"'köln'", false}},    {521, {"'Grüße'", false}},
        {522, {"'Viele Grüße aus Köln'", true}}, {523, {"'viele grüße aus köln'", true}},
        {524, {"'Viele'", true}},    {525, {"'viele'", true}},    {526, {"'Köln'", true}},
        {527, {"'Köln'", false}},
        {810, {IDTextScript({3}), true}},      {811, {IDTextScript({5}), false}},
        {812, {IDTextScript({5, 3}), true}},   {813, {"", false}},     {814, {"", true}},
        {1110, {IDTextScript({7}), true}},     {1111, {IDTextScript({7, 8}), false}},
        {1112, {IDTextScript({8}), true}},     {1113, {IDTextScript({7}), true}},
        {1114, {"", false}},                   {1115, {"", true}},
    };
    for (const auto &[index, row] : others)
        rows[index] = row;

    const std::map<PZUVTypeInfo, QString> fieldOfType = {
        {tiInteger, "Effort"},     {tiDouble, "TimeRequiredMin"}, {tiBoolean, "Complete"},
        {tiDateTime, "DueDateTime"}, {tiString, "Caption"},       {tiPeople, "AssignedTo"},
        {tiGoals, "Goal"},         {tiTags, "Tags"},              {tiProjectStatuses, "ProjectStatus"},
        {tiTaskStates, "TaskState"}, {tiContexts, "Contexts"},    {tiRecurrencePattern, "Recurrence"},
        {tiFlags, "Flag"}};
    int checked = 0;
    for (const auto &[type, field] : fieldOfType) {
        for (const TZUVExpressionInfo &info : GetExpressionInfos(type)) {
            SCOPED_TRACE(info.Index);
            // operator[] would quietly make an empty row here, so the table is searched with find
            // and a miss ends the test.
            auto it = rows.find(info.Index);
            ASSERT_NE(it, rows.end()) << "no expectation for condition " << info.Index;
            const QString expression =
                QStringLiteral("(%1)").arg(FormatCondition(info.PascalSrcFormat, field, it->second.Operand));
            IZUVFilterEvaluatorPtr e;
            // The assertion ends the test if creation throws, so a null e is not used below.
            ASSERT_NO_THROW(e = ExpressionEvaluator(expression)) << qPrintable(expression);
            EXPECT_EQ(e->Evaluate(&task), it->second.Expected) << qPrintable(expression);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 95);
    // "consider open/closed" asks the provider about now, plain "contains" about no moment.
    EXPECT_TRUE(provider.ContextMoments.contains(zuvtest::FixedNow()));
    EXPECT_TRUE(provider.ContextMoments.contains(0.0));
}

TEST(FilterEvaluator, DateComparisons)
{
    const double day = EncodeDate(2024, 3, 18);
    const double at1030 = EncodeDateTime(2024, 3, 18, 10, 30, 0, 0);
    // Builds a moment on 25 December 1635. Such values are negative, and their fraction still
    // counts forward from midnight: -1.25 is 29 December 1899 06:00 and -1.75 is 18:00 on that
    // day. That is why later rows subtract 30 seconds to get from 06:00 to 06:00:30.
    auto at1635 = [](int h, int mi) { return EncodeDateTime(1635, 12, 25, h, mi, 0, 0); };
    struct TCase
    {
        const char *Func;
        double D;
        double F;
        bool Expected;
    };
    // The second argument decides the precision. Without a time of day, whole days are compared:
    // noon is not after its own day. With one, "on" holds for the entire minute, so 10:30:59 is on
    // 10:30 and 10:31:00 is not, while "after" already holds at 10:30:30.
    const TCase cases[] = {
        {"DateTimeCompareOn", day + 0.99, day, true},
        {"DateTimeCompareOn", day - 0.01, day, false},
        {"DateTimeCompareOn", EncodeDateTime(2024, 3, 18, 10, 30, 59, 0), at1030, true},
        {"DateTimeCompareOn", EncodeDateTime(2024, 3, 18, 10, 31, 0, 0), at1030, false},
        {"DateTimeCompareNotOn", EncodeDateTime(2024, 3, 18, 10, 31, 0, 0), at1030, true},
        {"DateTimeCompareNotOn", day + 0.5, day, false},
        {"DateTimeCompareAfter", day + 0.5, day, false},
        {"DateTimeCompareAfter", day + 1, day, true},
        {"DateTimeCompareAfter", EncodeDateTime(2024, 3, 18, 10, 30, 30, 0), at1030, true},
        {"DateTimeCompareOnAfter", EncodeDateTime(2024, 3, 18, 10, 30, 30, 0), at1030, true},
        {"DateTimeCompareOnAfter", EncodeDateTime(2024, 3, 18, 10, 29, 59, 0), at1030, false},
        {"DateTimeCompareBefore", day + 0.9, day, false},
        {"DateTimeCompareBefore", day - 0.1, day, true},
        {"DateTimeCompareOnBefore", EncodeDateTime(2024, 3, 18, 10, 30, 59, 0), at1030, true},
        {"DateTimeCompareOnBefore", EncodeDateTime(2024, 3, 18, 10, 31, 0, 0), at1030, false},
        // Before 30 December 1899 a time is still a time.
        {"DateTimeCompareOn", EncodeDateTime(1635, 12, 25, 15, 32, 30, 0), EncodeDateTime(1635, 12, 25, 15, 32, 0, 0), true},
        {"DateTimeCompareOn", EncodeDateTime(1635, 12, 25, 15, 33, 0, 0), EncodeDateTime(1635, 12, 25, 15, 32, 0, 0), false},
        {"DateTimeCompareNotOn", EncodeDateTime(1635, 12, 25, 9, 0, 0, 0), EncodeDateTime(1635, 12, 25, 15, 32, 0, 0), true},
        // ... and runs forward within the day, though the values grow more negative.
        {"DateTimeCompareAfter", at1635(18, 0), at1635(6, 0), true},
        {"DateTimeCompareAfter", at1635(5, 0), at1635(6, 0), false},
        {"DateTimeCompareBefore", at1635(18, 0), at1635(6, 0), false},
        {"DateTimeCompareBefore", at1635(5, 0), at1635(6, 0), true},
        {"DateTimeCompareOnAfter", at1635(6, 0) - 30 * OneSecond, at1635(6, 0), true}, // 06:00:30
        {"DateTimeCompareOnAfter", at1635(5, 59), at1635(6, 0), false},
        {"DateTimeCompareOnBefore", at1635(18, 0), at1635(6, 0), false},
        {"DateTimeCompareOnBefore", at1635(6, 0) - 30 * OneSecond, at1635(6, 0), true},
        {"DateTimeCompareOnBefore", at1635(5, 0), at1635(6, 0), true},
        {"DateTimeCompareAfter", at1635(23, 59), EncodeDate(1635, 12, 26) - 0.5, false}, // 26/12 12:00
        {"DateTimeCompareBefore", at1635(23, 59), EncodeDate(1635, 12, 26) - 0.5, true},
        {"DateTimeCompareAfter", EncodeDateTime(1899, 12, 29, 23, 0, 0, 0), EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), false},
        {"DateTimeCompareBefore", EncodeDateTime(1899, 12, 29, 23, 0, 0, 0), EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), true},
        // 0 is no date: never before, never on or before, never "not on".
        {"DateTimeCompareBefore", 0, day, false},
        {"DateTimeCompareOnBefore", 0, day, false},
        {"DateTimeCompareNotOn", 0, day, false},
        {"DateTimeCompareAfter", 0, day, false},
        {"DateTimeCompareOnAfter", 0, day, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(EvalPure(QStringLiteral("%1(%2,%3)").arg(QLatin1String(c.Func), Num(c.D), Num(c.F))), c.Expected)
            << c.Func << " " << c.D << " " << c.F;
}

// Checks the first and last moments of a span next to the moments just outside it. The functions
// take no reference date and read the environment's clock, so a row consists of a clock setting, a
// function, a date and, where the function needs one, a count.
TEST(FilterEvaluator, RelativeDatesAroundDayWeekAndMonthBoundaries)
{
    struct TCase
    {
        TDateTime Now;
        const char *Func;
        TDateTime D;
        int N; // -1: no count argument
        bool Expected;
    };
    const TDateTime fri = EncodeDateTime(2024, 3, 15, 10, 30, 0, 0); // ISO week 11
    const TDateTime sunLate = EncodeDateTime(2024, 3, 17, 23, 0, 0, 0);
    const TDateTime newYearsEve = EncodeDateTime(2024, 12, 31, 9, 0, 0, 0); // ISO week 1 of 2025
    auto d = [](int y, int m, int dd, int h = 0, int mi = 0) { return EncodeDateTime(y, m, dd, h, mi, 0, 0); };
    // Days count from today: on 15 March NextDays with 3 ends at 18 March 23:59. Weeks run from
    // Monday to Sunday and follow ISO numbering, so 30 December 2024 to 5 January 2025 is a single
    // week. Next and last weeks or months leave out the current one: from Friday 15 March,
    // NextWeeks with 1 is 18 to 24 March, and with 0 it does not match 18 March. Months go by the
    // calendar, so one month on from 31 January means all of February.
    const TCase cases[] = {
        {fri, "NextDays", d(2024, 3, 15), 0, true},
        {fri, "NextDays", d(2024, 3, 15, 23, 45), 0, true},
        {fri, "NextDays", d(2024, 3, 14, 23, 45), 0, false},
        {fri, "NextDays", d(2024, 3, 18, 23, 59), 3, true},
        {fri, "NextDays", d(2024, 3, 19), 3, false},
        {fri, "LastDays", d(2024, 3, 12), 3, true},
        {fri, "LastDays", d(2024, 3, 11, 23, 59), 3, false},
        {fri, "LastDays", d(2024, 3, 16), 3, false},
        {fri, "ThisWeek", d(2024, 3, 11), -1, true},
        {fri, "ThisWeek", d(2024, 3, 17, 23, 59), -1, true},
        {fri, "ThisWeek", d(2024, 3, 10, 23, 59), -1, false},
        {fri, "ThisWeek", d(2024, 3, 18), -1, false},
        {fri, "ThisWeek", d(2023, 3, 15), -1, false}, // same week number, other year
        {sunLate, "ThisWeek", d(2024, 3, 11), -1, true},
        {sunLate, "ThisWeek", d(2024, 3, 18), -1, false},
        {newYearsEve, "ThisWeek", d(2025, 1, 5), -1, true},
        {newYearsEve, "ThisWeek", d(2024, 12, 29), -1, false},
        // 2020 has an ISO week 53, running into 2021.
        {d(2021, 1, 1, 12), "ThisWeek", d(2020, 12, 28), -1, true},
        {d(2021, 1, 1, 12), "ThisWeek", d(2021, 1, 3, 23, 59), -1, true},
        {d(2021, 1, 1, 12), "ThisWeek", d(2021, 1, 4), -1, false},
        {d(2021, 1, 1, 12), "ThisWeek", d(2020, 1, 1), -1, false}, // week 1 of 2020
        {d(2021, 1, 1, 12), "NextWeeks", d(2021, 1, 4), 1, true},
        {d(2021, 1, 1, 12), "LastWeeks", d(2020, 12, 27), 1, true},
        {d(2021, 1, 1, 12), "LastWeeks", d(2020, 12, 28), 1, false},
        {fri, "NextWeeks", d(2024, 3, 18), 1, true},
        {fri, "NextWeeks", d(2024, 3, 24, 23, 59), 1, true},
        {fri, "NextWeeks", d(2024, 3, 25), 1, false},
        {fri, "NextWeeks", d(2024, 3, 17, 23, 59), 1, false},
        {fri, "NextWeeks", d(2024, 3, 31), 2, true},
        {fri, "NextWeeks", d(2024, 3, 18), 0, false},
        {sunLate, "NextWeeks", d(2024, 3, 18), 1, true},
        {sunLate, "NextWeeks", d(2024, 3, 17), 1, false},
        {fri, "LastWeeks", d(2024, 3, 4), 1, true},
        {fri, "LastWeeks", d(2024, 3, 10, 23, 59), 1, true},
        {fri, "LastWeeks", d(2024, 3, 11), 1, false},
        {fri, "LastWeeks", d(2024, 3, 3, 23, 59), 1, false},
        {fri, "LastWeeks", d(2024, 2, 26), 2, true},
        {newYearsEve, "LastWeeks", d(2024, 12, 23), 1, true},
        {newYearsEve, "LastWeeks", d(2024, 12, 30), 1, false},
        {fri, "ThisMonth", d(2024, 3, 1), -1, true},
        {fri, "ThisMonth", d(2024, 3, 31, 23, 59), -1, true},
        {fri, "ThisMonth", d(2024, 2, 29, 23, 59), -1, false},
        {fri, "ThisMonth", d(2024, 4, 1), -1, false},
        {fri, "ThisMonth", d(2023, 3, 15), -1, false},
        {fri, "NextMonths", d(2024, 4, 1), 1, true},
        {fri, "NextMonths", d(2024, 4, 30, 23, 59), 1, true},
        {fri, "NextMonths", d(2024, 5, 1), 1, false},
        {fri, "NextMonths", d(2024, 3, 31), 1, false},
        {fri, "NextMonths", d(2024, 4, 15), 0, false},
        {fri, "NextMonths", d(2025, 1, 31), 10, true},
        {newYearsEve, "NextMonths", d(2025, 1, 31), 1, true},
        {newYearsEve, "NextMonths", d(2025, 2, 1), 1, false},
        // From the last day of a long month into a short one.
        {d(2024, 1, 31, 18), "NextMonths", d(2024, 2, 29, 23, 59), 1, true},
        {d(2024, 1, 31, 18), "NextMonths", d(2024, 3, 1), 1, false},
        {d(2024, 3, 31, 18), "LastMonths", d(2024, 2, 1), 1, true},
        {d(2024, 3, 31, 18), "LastMonths", d(2024, 1, 31), 1, false},
        {fri, "LastMonths", d(2024, 2, 1), 1, true},
        {fri, "LastMonths", d(2024, 2, 29, 23, 59), 1, true},
        {fri, "LastMonths", d(2024, 3, 1), 1, false},
        {fri, "LastMonths", d(2024, 1, 31), 1, false},
        {d(2024, 1, 10), "LastMonths", d(2023, 12, 1), 1, true},
        {d(2024, 1, 10), "LastMonths", d(2023, 11, 30), 1, false},
        {d(2024, 1, 10), "LastMonths", d(2023, 11, 30), 2, true},
        {fri, "HasTime", d(2024, 3, 15), -1, false},
        {fri, "HasTime", d(2024, 3, 15, 12), -1, true},
        {fri, "HasTime", d(1635, 12, 25), -1, false},
        {fri, "HasTime", d(1635, 12, 25, 15, 32), -1, true},
        // A time of day before 30 December 1899 does not move the weeks counted from today.
        {d(1899, 12, 25, 18), "NextWeeks", d(1900, 1, 1), 1, true},
        {d(1899, 12, 25, 18), "NextWeeks", d(1899, 12, 31), 1, false},
        {d(1899, 12, 31, 6), "LastWeeks", d(1899, 12, 24), 1, true},
        {d(1899, 12, 31, 6), "LastWeeks", d(1899, 12, 25), 1, false},
        {d(1899, 12, 29, 18), "NextDays", d(1899, 12, 30), 1, true},
        {d(1899, 12, 29, 18), "LastDays", d(1899, 12, 28, 23, 59), 1, true},
    };
    for (const TCase &c : cases) {
        // Has to come before EvalPure, because the functions look at the clock when the program
        // runs.
        TEnvironment::Get().SetFixedNow(c.Now);
        // A negative count marks a function with a single argument; a count of 0 is a real
        // argument and is passed on.
        const QString call = c.N < 0 ? QStringLiteral("%1(%2)").arg(QLatin1String(c.Func), Num(c.D))
                                     : QStringLiteral("%1(%2,%3)").arg(QLatin1String(c.Func), Num(c.D)).arg(c.N);
        EXPECT_EQ(EvalPure(call), c.Expected) << qPrintable(call) << " now " << c.Now;
    }

    // One minute before midnight is a late case for Today: Now must still truncate to the 15th,
    // and Now - 1 must fall on the 14th.
    TEnvironment::Get().SetFixedNow(EncodeDateTime(2024, 3, 15, 23, 59, 0, 0));
    const double today = EncodeDate(2024, 3, 15);
    EXPECT_TRUE(EvalPure(QStringLiteral("(Today=%1) and (Tomorrow=%2) and (Yesterday=%3)")
                             .arg(Num(today), Num(today + 1), Num(today - 1))));
    EXPECT_TRUE(EvalPure(QStringLiteral("(Now>Today) and (Now-Today<1) and (trunc(Now)=Today)")));
    EXPECT_TRUE(EvalPure(QStringLiteral("(Today+7=%1) and (now - 1<Today)").arg(Num(today + 7))));
}

TEST(FilterEvaluator, DateFieldsInScriptTextKeepTheOrderOfTheirMoments)
{
    RegisterTestObject();
    RegisterFilterConditions();
    const QString hasTime = FormatCondition(GetExpressionInfo(430).PascalSrcFormat, QStringLiteral("DueDateTime"), QString());
    ASSERT_EQ(hasTime, QStringLiteral("DueDateTime-trunc(DueDateTime) > 0.0000000001000"));
    // The limit for the comparisons in script text. As a plain number it is larger than 15:32 on
    // the same day, whose fraction counts further below zero, so a purely numeric comparison would
    // answer the 15:32 row wrongly.
    const TDateTime six1635 = EncodeDateTime(1635, 12, 25, 6, 0, 0, 0);
    struct TCase
    {
        TDateTime Due;
        bool HasTime;
        bool AfterSix1635; // DueDateTime > 25/12/1635 06:00, compared in the script itself
    };
    // Both spellings of 30 December 1899 06:00 are here, 0.25 and -0.25. The script's own
    // operators treat 0 as an ordinary moment, midnight of that day, hence true in the last column
    // of the first row, although it has no time of day.
    const TCase cases[] = {
        {0, false, true},
        {EncodeDate(2024, 3, 18), false, true},
        {EncodeDateTime(2024, 3, 18, 9, 0, 0, 0), true, true},
        {EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), true, true},
        {-0.25, true, true}, // 30 December 1899 06:00 written with a minus
        {EncodeDateTime(1899, 12, 29, 18, 0, 0, 0), true, true},
        {EncodeDate(1635, 12, 25), false, false},
        {EncodeDateTime(1635, 12, 25, 5, 0, 0, 0), true, false},
        {six1635, true, false},
        {EncodeDateTime(1635, 12, 25, 15, 32, 0, 0), true, true},
        {EncodeDateTime(1635, 12, 25, 23, 59, 0, 0), true, true},
        {EncodeDateTime(1635, 12, 24, 23, 59, 0, 0), true, false},
    };
    // The condition's text and the HasTime function must agree on each date; the first finds the
    // time in script by subtracting trunc, the second inside the function.
    const IZUVFilterEvaluatorPtr condition = ExpressionEvaluator(QLatin1Char('(') + hasTime + QLatin1Char(')'));
    const IZUVFilterEvaluatorPtr function = ExpressionEvaluator(QStringLiteral("HasTime(DueDateTime)"));
    const IZUVFilterEvaluatorPtr after = ExpressionEvaluator(QStringLiteral("DueDateTime > ") + Num(six1635));
    // Adding 0 turns the field into the result of a calculation, which must keep the order of
    // moments just as the bare field does.
    const IZUVFilterEvaluatorPtr before = ExpressionEvaluator(QStringLiteral("DueDateTime + 0 < ") + Num(six1635));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Due);
        TTask task;
        task.DueDateTime = c.Due;
        EXPECT_EQ(condition->Evaluate(&task), c.HasTime);
        EXPECT_EQ(function->Evaluate(&task), c.HasTime);
        EXPECT_EQ(after->Evaluate(&task), c.AfterSix1635);
        EXPECT_EQ(before->Evaluate(&task), !c.AfterSix1635 && c.Due != six1635);
    }
}

// What a user writes in a filter or a view about due dates near the test clock (Friday
// 2024-03-15 10:30): differences of dates are counts of days, and from 30 December 1899 on every
// answer is the one the engine gave while dates were plain numbers (the answers below are that
// engine's). NA marks a due date for which a date in the expression lies before day 0.
TEST(FilterEvaluator, DateArithmeticFromDayZeroOnGivesThePlainNumbersAnswers)
{
    // One cell of the answer table. The constructors are implicit so that rows can hold bare
    // literals, and the one for int is needed: without it a whole number such as -4 could convert
    // to bool or to double and the call would be ambiguous. A default cell has the kind None and
    // is skipped.
    struct TAnswer
    {
        enum class TKind { None, Bool, Number } Kind = TKind::None;
        double Value = 0;
        constexpr TAnswer() = default;
        constexpr TAnswer(bool aValue) : Kind(TKind::Bool), Value(aValue ? 1 : 0) {}
        constexpr TAnswer(int aValue) : Kind(TKind::Number), Value(aValue) {}
        constexpr TAnswer(double aValue) : Kind(TKind::Number), Value(aValue) {}
    };
    constexpr TAnswer NA;
    // The position in this list is the column in each row of answers below, so inserting a date
    // shifts the meaning of all later columns.
    const TDateTime dues[] = {
        EncodeDateTime(2024, 3, 11, 0, 0, 0, 0),   // 4 days 10½ hours ago
        EncodeDateTime(2024, 3, 14, 10, 30, 0, 0), // 24 hours ago
        EncodeDateTime(2024, 3, 15, 0, 0, 0, 0),   // today
        EncodeDateTime(2024, 3, 15, 4, 30, 0, 0),  // 6 hours ago
        EncodeDateTime(2024, 3, 15, 10, 30, 0, 0), // now
        EncodeDateTime(2024, 3, 15, 16, 30, 0, 0), // in 6 hours
        EncodeDateTime(2024, 3, 15, 23, 59, 0, 0),
        EncodeDateTime(2024, 3, 16, 0, 0, 0, 0), // tomorrow
        EncodeDateTime(2024, 3, 18, 9, 0, 0, 0),
        0,   // no date
        0.5, // 30 December 1899 12:00
    };
    struct TRow
    {
        const char *Expr;
        // A row with too few answers still compiles; its remaining cells are of kind None and go
        // unchecked.
        TAnswer Answers[std::size(dues)];
    };
    // With Now at 45366.4375, the due time 16:30 is 45366.6875, so DueDateTime - Now is 0.25 and
    // times 24 gives 6. Trunc cuts towards zero: -0.4375 becomes 0 and -4.4375 becomes -4. Long
    // fractions such as 0.5618055555532919 are what double arithmetic yields for 23:59 and are
    // compared exactly, so they must not be rounded. The cell for DueDateTime - 1.5 at due date 0
    // is NA, because -1.5 lies before day 0.
    const TRow rows[] = {
        {"DueDateTime - Now", {-4.4375, -1, -0.4375, -0.25, 0, 0.25, 0.5618055555532919, 0.5625, 2.9375, -45366.4375, -45365.9375}},
        {"(DueDateTime - Now) * 24", {-106.5, -24, -10.5, -6, 0, 6, 13.483333333279006, 13.5, 70.5, -1088794.5, -1088782.5}},
        {"Now - DueDateTime", {4.4375, 1, 0.4375, 0.25, 0, -0.25, -0.5618055555532919, -0.5625, -2.9375, 45366.4375, 45365.9375}},
        {"DueDateTime - Today", {-4, -0.5625, 0, 0.1875, 0.4375, 0.6875, 0.9993055555532919, 1, 3.375, -45366, -45365.5}},
        {"Trunc(DueDateTime - Today)", {-4, 0, 0, 0, 0, 0, 0, 1, 3, -45366, -45365}},
        {"Trunc(DueDateTime - Now)", {-4, -1, 0, 0, 0, 0, 0, 0, 2, -45366, -45365}},
        {"Trunc((DueDateTime - Now) * 24)", {-106, -24, -10, -6, 0, 6, 13, 13, 70, -1088794, -1088782}},
        {"DueDateTime - Tomorrow", {-5, -1.5625, -1, -0.8125, -0.5625, -0.3125, -0.0006944444467080757, 0, 2.375, -45367, -45366.5}},
        {"Yesterday - DueDateTime", {3, -0.4375, -1, -1.1875, -1.4375, -1.6875, -1.999305555553292, -2, -4.375, 45365, 45364.5}},
        {"(DueDateTime - Today) * 24 * 60", {-5760, -810, 0, 270, 630, 990, 1438.9999999967404, 1440, 4860, -65327040, -65326320}},
        {"DueDateTime + Effort", {45364, 45367.4375, 45368, 45368.1875, 45368.4375, 45368.6875, 45368.99930555555, 45369, 45371.375, 2, 2.5}},
        {"DueDateTime - Now + Effort", {-2.4375, 1, 1.5625, 1.75, 2, 2.25, 2.561805555553292, 2.5625, 4.9375, -45364.4375, -45363.9375}},
        {"Effort + DueDateTime - Today", {-2, 1.4375, 2, 2.1875, 2.4375, 2.6875, 2.999305555553292, 3, 5.375, -45364, -45363.5}},
        {"DueDateTime + 0.5 - Now", {-3.9375, -0.5, 0.0625, 0.25, 0.5, 0.75, 1.061805555553292, 1.0625, 3.4375, -45365.9375, -45365.4375}},
        {"DueDateTime - 1.5", {45360.5, 45363.9375, 45364.5, 45364.6875, 45364.9375, 45365.1875, 45365.49930555555, 45365.5, 45367.875, NA, NA}},
        {"Today - DueDateTime + 1", {5, 1.5625, 1, 0.8125, 0.5625, 0.3125, 0.0006944444467080757, 0, -2.375, 45367, 45366.5}},
        {"DueDateTime - Trunc(DueDateTime)", {0, 0.4375, 0, 0.1875, 0.4375, 0.6875, 0.9993055555532919, 0, 0.375, 0, 0.5}},
        {"Tomorrow - Now", {0.5625, 0.5625, 0.5625, 0.5625, 0.5625, 0.5625, 0.5625, 0.5625, 0.5625, 0.5625, 0.5625}},
        {"(Now - DueDateTime) / 7", {0.6339285714285714, 0.14285714285714285, 0.0625, 0.03571428571428571, 0, -0.03571428571428571, -0.08025793650761313, -0.08035714285714286, -0.41964285714285715, 6480.919642857143, 6480.848214285715}},
        {"DueDateTime - Now < -0.5", {true, true, false, false, false, false, false, false, false, true, true}},
        {"DueDateTime - Now > -0.5", {false, false, true, true, true, true, true, true, true, false, false}},
        {"DueDateTime - Today < -1.5", {true, false, false, false, false, false, false, false, false, true, true}},
        {"DueDateTime - Now >= -0.25", {false, false, false, true, true, true, true, true, true, false, false}},
        {"Now - DueDateTime > 0.25", {true, true, true, false, false, false, false, false, false, true, true}},
        {"(DueDateTime - Now) * 24 < -12", {true, true, false, false, false, false, false, false, false, true, true}},
        {"Trunc(DueDateTime - Today) = 0", {false, true, true, true, true, true, true, false, false, false, false}},
        {"DueDateTime - Yesterday <= 1.4375", {true, true, true, true, true, false, false, false, false, true, true}},
        {"DueDateTime < Now", {true, true, true, true, false, false, false, false, false, true, true}},
        {"DueDateTime + Effort > Tomorrow", {false, true, true, true, true, true, true, true, true, false, false}},
        {"DueDateTime > -0.5", {true, true, true, true, true, true, true, true, true, true, true}},
        {"DueDateTime - 1.5 > -0.75", {true, true, true, true, true, true, true, true, true, NA, NA}},
        {"DueDateTime <> 0", {true, true, true, true, true, true, true, true, true, false, true}},
        {"Now - 1 < DueDateTime", {false, false, true, true, true, true, true, true, true, false, false}},
        {"DueDateTime - Now < 0", {true, true, true, true, false, false, false, false, false, true, true}},
    };
    for (const TRow &row : rows) {
        const QString expr = QString::fromLatin1(row.Expr);
        // The first cell decides for the whole row, so it must not be NA, and a row must not mix
        // truth values with numbers.
        const bool isBool = row.Answers[0].Kind == TAnswer::TKind::Bool;
        const IZUVFilterEvaluatorPtr e =
            isBool ? ExpressionEvaluator(expr) : DateResultEvaluator(expr);
        for (std::size_t i = 0; i < std::size(dues); ++i) {
            const TAnswer &a = row.Answers[i];
            if (a.Kind == TAnswer::TKind::None)
                continue;
            SCOPED_TRACE(QStringLiteral("%1 with the due date %2").arg(expr, Num(dues[i])).toStdString());
            TTask task;
            task.DueDateTime = dues[i];
            // Rows with Effort add this 2 as days: 11 March is day 45362 and gives 45364.
            task.Effort = 2;
            if (isBool)
                EXPECT_EQ(e->Evaluate(&task), a.Value != 0);
            else
                EXPECT_EQ(e->EvaluateDateTime(&task), a.Value);
        }
    }

    // Before day 0 a sum is the calendar's: a minute after 23:59 is the next day's midnight.
    const struct
    {
        const char *Expr;
        TDateTime Due;
        TAnswer Answer;
    } early[] = {
        {"DueDateTime + 1/1440", EncodeDateTime(1888, 10, 12, 23, 59, 0, 0), EncodeDate(1888, 10, 13)},
        {"DueDateTime + 1/1440 > DueDateTime", EncodeDateTime(1888, 10, 12, 23, 59, 0, 0), true},
        {"DueDateTime - 1/1440", EncodeDate(1888, 10, 13), EncodeDateTime(1888, 10, 12, 23, 59, 0, 0)},
        {"DueDateTime + 1/1440", EncodeDateTime(1899, 12, 29, 23, 59, 0, 0), 0.0},
        {"DueDateTime + 1/1440", EncodeDateTime(1810, 4, 13, 23, 59, 0, 0), EncodeDate(1810, 4, 14)},
        {"DueDateTime + 1/1440 - Now", EncodeDateTime(1899, 12, 29, 23, 59, 0, 0), -45366.4375},
        {"DueDateTime - 0.3 + 0.3", 0, 0.0},
    };
    // One minute is 1/1440 of a day. 29 December 1899 23:59 is about -1.9993; adding a minute as
    // plain numbers would give about -1.9986, which is 23:58, while the calendar's answer is 0.0,
    // midnight of 30 December. The last row steps from day 0 back to 16:48 of the day before and
    // returns to exactly 0.
    for (const auto &c : early) {
        const QString expr = QString::fromLatin1(c.Expr);
        SCOPED_TRACE(QStringLiteral("%1 with the due date %2").arg(expr, Num(c.Due)).toStdString());
        TTask task;
        task.DueDateTime = c.Due;
        if (c.Answer.Kind == TAnswer::TKind::Bool)
            EXPECT_EQ(ExpressionEvaluator(expr)->Evaluate(&task), c.Answer.Value != 0);
        else
            EXPECT_EQ(DateResultEvaluator(expr)->EvaluateDateTime(&task), c.Answer.Value);
    }
}

// Functions ending in Text ignore case, also for Cyrillic and Greek letters, and those ending in
// Str respect it. The rows with an empty search text expect no match, even in an empty text, and a
// search text longer than the text does not match either.
TEST(FilterEvaluator, TextFunctionsWithNonAsciiLetters)
{
    struct TCase
    {
        const char *Expr;
        bool Expected;
    };
    const TCase cases[] = {
        {"ContainsText('Grüße aus Köln','KÖLN')", true},
        {"ContainsText('ÄÖÜ','äöü')", true},
        {"ContainsText('Привет мир','МИР')", true},
        {"ContainsText('abc','')", false},
        {"ContainsText('','')", false},
        {"EqualText('Ärger','äRGER')", true},
        {"EqualText('Σοφία','ΣΟΦΊΑ')", true},
        {"EqualText('Köln','Koln')", false},
        {"StartsText('Über alles','üB')", true},
        {"StartsText('Über alles','alles')", false},
        {"StartsText('x','')", false},
        {"EndsText('Grüße aus Köln','KÖLN')", true},
        {"EndsText('ab','xab')", false},
        {"EndsText('ab','')", false},
        {"ContainsStr('Köln','köln')", false},
        {"ContainsStr('Köln','öl')", true},
        {"ContainsStr('Köln','')", false},
        {"EqualStr('Köln','Köln')", true},
        {"EqualStr('Köln','köln')", false},
        {"StartsStr('Öl','Ö')", true},
        {"StartsStr('Öl','ö')", false},
        {"EndsStr('Grüße','üße')", true},
        {"EndsStr('Grüße','ÜßE')", false},
        {"EndsStr('ße','Grüße')", false},
        {"IsEmptyStr('')", true},
        {"IsEmptyStr(' ')", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(EvalPure(QString::fromUtf8(c.Expr)), c.Expected) << c.Expr;

    // A field holding non-ASCII text against a literal with non-ASCII letters.
    TTask task = SampleTask();
    EXPECT_TRUE(ExpressionEvaluator(QStringLiteral("ContainsText(Caption,'grüße')"))->Evaluate(&task));
    // ß and ss are different here: ignoring case does not include folding one into the other.
    task.Caption = QStringLiteral("Grüsse");
    EXPECT_FALSE(ExpressionEvaluator(QStringLiteral("ContainsText(Caption,'grüße')"))->Evaluate(&task));
}

TEST(FilterEvaluator, TextToTimeReadsTheUserFormat)
{
    // 10:30 is 0.4375 of a day. The results are compared for equality, so TextToTime must arrive
    // at the same double as EncodeTime.
    EXPECT_TRUE(EvalPure(QStringLiteral("TextToTime('10:30')=%1").arg(Num(EncodeTime(10, 30, 0, 0)))));
    EXPECT_TRUE(EvalPure(QStringLiteral("TextToTime('2:15 PM')=%1").arg(Num(EncodeTime(14, 15, 0, 0)))));
    EXPECT_TRUE(EvalPure(QStringLiteral("TextToTime('12:00 am')=0")));
    EXPECT_TRUE(EvalPure(QStringLiteral("TextToTime('7:05:09')=%1").arg(Num(EncodeTime(7, 5, 9, 0)))));
    // The texts cover a word, hours and minutes out of range, 13 with PM, nothing at all, a fourth
    // part and a dot as separator. The comparison with 0 only completes the expression; the error
    // arises before it.
    for (const char *bad : {"abc", "25:00", "10:61", "13:00 PM", "", "1:2:3:4", "10.30"})
        EXPECT_EQ(MessageOf<EConvertError>([&] { EvalPure(QStringLiteral("TextToTime('%1')>0").arg(QLatin1String(bad))); }),
                  QStringLiteral("'%1' is not a valid time").arg(QLatin1String(bad)))
            << bad;
}

TEST(FilterEvaluator, IDListFunctions)
{
    RegisterTestObject();
    struct TCase
    {
        TZUVIDList List;
        const char *Func;
        // Script literal for the second argument. A null QString, as opposed to the text '' of two
        // quotes, means that the function takes the list alone.
        QString IDText;
        bool Expected;
    };
    // Lists are compared as sets: order and repeats do not count, so 3, 3 equals 3 but 3, 5 does
    // not equal 3, 3. An ID text starts with a four-byte count followed by four bytes per ID, so
    // #1#0#0#0#4 announces one ID but holds only one byte of it. The wholly empty text is a case
    // of its own: it does not even equal an empty list. ID 300 needs more than one byte, which
    // tests that the higher bytes are read.
    const TCase cases[] = {
        {{5, 3}, "TagsEqualExactly", IDTextScript({3, 5}), true},
        {{3, 5}, "TagsEqualExactly", IDTextScript({3, 5}), true},
        {{3, 5, 7}, "TagsEqualExactly", IDTextScript({3, 5}), false},
        {{3, 5}, "TagsEqualExactly", IDTextScript({3, 3}), false}, // a repeated ID is no second ID
        {{3, 3}, "TagsEqualExactly", IDTextScript({3}), true},
        {{}, "TagsEqualExactly", "''", false},
        {{}, "TagsEqualExactly", IDTextScript({}), true},
        {{}, "TagsEqualExactly", "#1#0", true},       // shorter than one ID: no IDs
        {{4}, "TagsEqualExactly", "#1#0#0#0#4", false}, // a trailing partial ID is ignored
        {{3}, "TagsNotContain", IDTextScript({}), true},
        {{3}, "TagsNotContain", "''", true},
        {{3}, "TagsNotContain", "#1#0", true},
        {{3, 5}, "TagsNotContain", IDTextScript({4, 5}), false},
        {{3, 5}, "TagsNotContain", IDTextScript({4, 6}), true},
        {{3, 300}, "TagsNotContain", IDTextScript({300}), false},
        {{}, "IsTagsListEmpty", QString(), true},
        {{1}, "IsTagsListEmpty", QString(), false},
    };
    for (const TCase &c : cases) {
        TTask task;
        task.Tags = c.List;
        const QString expr = c.IDText.isNull() ? QStringLiteral("%1(Tags)").arg(QLatin1String(c.Func))
                                               : QStringLiteral("%1(Tags,%2)").arg(QLatin1String(c.Func), c.IDText);
        EXPECT_EQ(ExpressionEvaluator(expr)->Evaluate(&task), c.Expected) << qPrintable(expr);
    }
    // Count 2, then 7 and FF FF FF FF, low byte first; the IDs are signed, so the last one reads
    // as -1.
    EXPECT_EQ(IDsOfIDText(QByteArray("\x02\x00\x00\x00\x07\x00\x00\x00\xff\xff\xff\xff", 12)), (QList<qint32>{7, -1}));
    EXPECT_TRUE(IDsOfIDText(QByteArray("\x01\x00\x00", 3)).isEmpty());
}

TEST(FilterEvaluator, ShortCircuitSkipsProviderCalls)
{
    RegisterTestObject();
    TProviderDouble provider;
    TProviderScope scope(&provider);
    TTask task = SampleTask();
    const QString tags = IDTextScript({3});
    // Effort is 5, so the left side is false and already settles the AND; in the next line
    // Complete is true and settles the OR. Only the third expression, whose left side leaves the
    // result open, has to ask the provider, once.
    EXPECT_FALSE(ExpressionEvaluator(QStringLiteral("(Effort>9) AND (ContainsAllTags(Tags,%1))").arg(tags))->Evaluate(&task));
    EXPECT_TRUE(ExpressionEvaluator(QStringLiteral("(Complete) OR (ContainsAllContexts(Contexts,%1))").arg(tags))->Evaluate(&task));
    EXPECT_EQ(provider.Calls, 0);
    EXPECT_TRUE(ExpressionEvaluator(QStringLiteral("(Complete) AND (ContainsAllTags(Tags,%1))").arg(tags))->Evaluate(&task));
    EXPECT_EQ(provider.Calls, 1);
}

TEST(FilterEvaluator, ReadsOnlyUsedFieldsOfTheCurrentObject)
{
    RegisterTestObject();
    QStringList used;
    auto e = EvaluatorFor(ExpressionToFilterProgram(QStringLiteral("(Effort>=3) AND (NOT IsEmptyStr(Caption))")), &used);
    // The names are expected in upper case and in the order in which the program uses them.
    EXPECT_EQ(used, (QStringList{"EFFORT", "CAPTION"}));
    TTask a = SampleTask(), b = SampleTask();
    b.Effort = 1;
    // Clears counts from creating the evaluator or from earlier tests, so the numbers below belong
    // to the three runs alone.
    GetterCalls().clear();
    EXPECT_TRUE(e->Evaluate(&a));
    EXPECT_FALSE(e->Evaluate(&b));
    a.Caption.clear();
    EXPECT_FALSE(e->Evaluate(&a));
    // One read per run, and three runs: a, b, and a again with its caption cleared. In the run on
    // b the AND ends at Effort, but Caption was already fetched.
    EXPECT_EQ(GetterCalls().value("Effort"), 3);
    EXPECT_EQ(GetterCalls().value("Caption"), 3); // copied before every run, read or not
    EXPECT_EQ(GetterCalls().value("DueDateTime"), 0);
    EXPECT_EQ(GetterCalls().value("Tags"), 0);

    // A program may set both results; EvaluateDateTime and Evaluate each return their own from the
    // same evaluator.
    auto d = EvaluatorFor(QStringLiteral("begin FilterResult := true; DateResult := DueDateTime + 1 end."));
    EXPECT_DOUBLE_EQ(d->EvaluateDateTime(&a), a.DueDateTime + 1);
    EXPECT_TRUE(d->Evaluate(&a));
}

TEST(FilterEvaluator, FailuresDuringARun)
{
    RegisterTestObject();
    TTask task = SampleTask();
    // The program compiles, since the caption is known only at run time; the error then leaves
    // Evaluate with its own type and names the text that could not be read.
    EXPECT_EQ(MessageOf<EConvertError>([&] { ExpressionEvaluator(QStringLiteral("TextToTime(Caption)>0"))->Evaluate(&task); }),
              QStringLiteral("'Viele Grüße aus Köln' is not a valid time"));
    EXPECT_EQ(MessageOf<Exception>([&] { ExpressionEvaluator(QStringLiteral("Effort div (Effort-5)=1"))->Evaluate(&task); }),
              QStringLiteral("Division by zero"));
    // No data provider registered.
    EXPECT_THROW(ExpressionEvaluator(QStringLiteral("ContainsAllTags(Tags,%1)").arg(IDTextScript({1})))->Evaluate(&task),
                 TExDatabaseCriticalException);
}

TEST(FilterEvaluator, DamagedStreamsGiveClearErrors)
{
    RegisterTestObject();
    TManagerDouble manager;
    const QByteArray code =
        CompileFilterProgram(ExpressionToFilterProgram(QStringLiteral("(Effort>1) AND (Complete)")).toUtf8(), &manager);
    const QByteArray used = FieldDefsToString(manager.Used);
    const QByteArray good = FilterStream(code, used);
    TTask task = SampleTask();
    EXPECT_TRUE(EvaluatorFromStream(good)->Evaluate(&task));

    // Cut off anywhere before the end of the used fields: an error, never a crash.
    const qsizetype needed = 8 + 4 + code.size() + 4 + used.size();
    // The sum covers eight header bytes, then the byte code and the used fields, each behind a
    // four-byte length. Length 0, an entirely empty stream, is tried too.
    for (qsizetype len = 0; len < needed; ++len)
        EXPECT_THROW(EvaluatorFromStream(good.left(len)), Exception) << len;
    // A damaged byte anywhere in the byte code behind its magic (a damaged magic makes it
    // foreign byte code, rebuilt from the stored expression).
    for (qsizetype i = 16; i < 12 + code.size(); i += 3) {
        // The byte code begins at offset 12, after the header and its length, and its magic takes
        // four bytes, hence the start at 16. Every third byte is tried, and a fresh copy keeps the
        // damage to one byte at a time.
        QByteArray bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x21);
        EXPECT_THROW(EvaluatorFromStream(bad), Exception) << i;
    }
    QByteArray flipped = good;
    flipped[12 + 20] = static_cast<char>(flipped[12 + 20] ^ 1);
    EXPECT_EQ(MessageOf<Exception>([&] { EvaluatorFromStream(flipped); }), QStringLiteral("Failed to load data to Executor"));

    struct TCase
    {
        QByteArray Stream;
        const char *Message;
    };
    TZUVStringFieldDefs untyped; // a field written without a type
    untyped.AddField(QStringLiteral("EFFORT"), nullptr);
    untyped.AddField(QStringLiteral("COMPLETE"), tiBoolean);
    // The four bytes after the header are a signed length, low byte first: FF FF FF 7F is
    // 2147483647 and FE FF FF FF is -2. Both must end as a read error, since the stream cannot
    // hold such a block.
    QByteArray hugeBlock = good.left(8) + QByteArray("\xff\xff\xff\x7f", 4);
    QByteArray negativeBlock = good.left(8) + QByteArray("\xfe\xff\xff\xff", 4);
    // A wrong magic is reported as a format error, a bad length as a read error, and blocks that
    // can be read but not used as a loading error. The last four rows keep the byte code intact
    // and spoil only the used fields.
    const TCase cases[] = {
        {QByteArray("qzfx") + good.mid(4), "Invalid ZUV filter stream format"},
        {QByteArray("qz"), "Invalid ZUV filter stream format"},
        {hugeBlock, "Stream read error"},
        {negativeBlock, "Stream read error"},
        {FilterStream(QByteArray(), QByteArray()), "Failed to load data to Executor"},
        {FilterStream(code, QByteArray()), "Failed to load data to Executor"},   // used fields missing
        {FilterStream(code, used.left(6)), "Failed to load data to Executor"},   // used fields cut off
        {FilterStream(code, FieldDefsToString(TZUVStringFieldDefs())), "Failed to load data to Executor"},
        {FilterStream(code, FieldDefsToString(untyped)), "Failed to load data to Executor"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(MessageOf<Exception>([&] { EvaluatorFromStream(c.Stream); }).toStdString(), c.Message)
            << c.Stream.toHex().constData();
    EXPECT_EQ(MessageOf<Exception>([] { CreateRemObjEvaluator(nullptr, nullptr); }), QStringLiteral("Failed to load data to Executor"));

    // A used field the object does not have fails with the accessor's message.
    TZUVStringFieldDefs unknown;
    unknown.AddField(QStringLiteral("COLOUR"), tiInteger);
    QByteArray source = "begin FilterResult := Colour > 1 end.";
    // The byte code record is filled by hand so that its source can name COLOUR as an integer
    // field; the record and the stream around it list the same field. The test object has no such
    // field, and the error comes while the evaluator is created, before any run.
    TScriptByteCodeData data;
    data.Flags = sbfShortCircuit;
    data.UserData = FieldDefsToString(unknown);
    data.Source = source;
    EXPECT_EQ(MessageOf<Exception>([&] {
                  EvaluatorFromStream(FilterStream(WriteScriptByteCode(data), FieldDefsToString(unknown)));
              }),
              QStringLiteral("Field \"COLOUR\" not found"));

    // The factory does not check the stream version.
    QByteArray version7 = FilterStream(code, used, QByteArray(), 7);
    EXPECT_TRUE(EvaluatorFromStream(version7)->Evaluate(&task));
}

TEST(FilterEvaluator, ForeignByteCodeIsRebuiltFromTheStoredExpression)
{
    RegisterTestObject();
    TZUVStringFieldDefs used;
    used.AddField(QStringLiteral("CAPTION"), tiString);
    used.AddField(QStringLiteral("COMPLETE"), tiBoolean);
    // The first four bytes differ from the magic of our own byte code, which is what makes it
    // foreign. The length is given because the bytes contain zeros, at which a plain C string
    // would end.
    const QByteArray foreign("IFPS\x17\x00\x00\x00\x01\x02\x03\x04", 12);
    TTask task = SampleTask();

    QByteArray v2 = FilterStream(foreign, FieldDefsToString(used), QStringLiteral("((ContainsText(Caption,'KÖLN')) AND (Complete))").toUtf8());
    EXPECT_TRUE(EvaluatorFromStream(v2)->Evaluate(&task));
    // Version 1 keeps its expression in the ANSI code page.
    QByteArray v1 = FilterStream(foreign, FieldDefsToString(used), QByteArray("((ContainsText(Caption,'K\xd6LN')))"), 1);
    // The single byte D6 is Ö in the Western European code page and is not valid UTF-8 before an
    // L, so the match with "Köln" shows that version 1 text was decoded by its own rule.
    EXPECT_TRUE(EvaluatorFromStream(v1)->Evaluate(&task));
    // A caption without the searched text must be refused, which shows that the expression was
    // really compiled and not replaced by the answer true.
    task.Caption = QStringLiteral("Bonn");
    EXPECT_FALSE(EvaluatorFromStream(v1)->Evaluate(&task));
    // An empty expression selects everything.
    EXPECT_TRUE(EvaluatorFromStream(FilterStream(foreign, FieldDefsToString(used)))->Evaluate(&task));
    // An expression that does not compile against the stored fields says why.
    EXPECT_THROW(EvaluatorFromStream(FilterStream(foreign, FieldDefsToString(used), "((Effort>1))")), ECompileException);
    // A damaged used-fields part refuses the filter rather than rebuilding it without fields,
    // even when the expression reads none; the expression block is bounded by the stream too.
    TZUVStringFieldDefs untyped;
    untyped.AddField(QStringLiteral("COMPLETE"), nullptr);
    // Three damaged field lists, missing, cut after nine bytes and untyped, each with an
    // expression that uses a field and with one that uses none: six refusals with the same
    // message.
    for (const QByteArray &badUsed : {QByteArray(), FieldDefsToString(used).left(9), FieldDefsToString(untyped)})
        for (const char *expression : {"((Complete))", "true"})
            EXPECT_EQ(MessageOf<Exception>([&] { EvaluatorFromStream(FilterStream(foreign, badUsed, expression)); })
                          .toStdString(),
                      "Failed to load data to Executor")
                << expression;
    // A stored field named like a declared name cannot become a variable: a compile error.
    TZUVStringFieldDefs clash;
    // FILTERRESULT is the name programs assign their answer to, so declaring it again as a field
    // clashes even though the expression true does not use it.
    clash.AddField(QStringLiteral("FILTERRESULT"), tiBoolean);
    EXPECT_THROW(EvaluatorFromStream(FilterStream(foreign, FieldDefsToString(clash), "true")), ECompileException);
    // The expression block is the last part of the stream, so dropping three bytes leaves it
    // shorter than its length says.
    const QByteArray cut = FilterStream(foreign, FieldDefsToString(used), "((Complete))");
    EXPECT_EQ(MessageOf<Exception>([&] { EvaluatorFromStream(cut.left(cut.size() - 3)); }),
              QStringLiteral("Stream read error"));
    // The rebuilt byte code is ours.
    EXPECT_TRUE(IsFilterByteCode(RecompileFilterExpression(QStringLiteral("((Complete))"), FieldDefsToString(used))));
}

TEST(FilterEvaluator, StoredFilterOfTheFirstByteCodeVersionStillRuns)
{
    // A filter stream as data files hold it since the first version of our byte code:
    // ((Effort>=3) AND (ContainsText(Caption,'Köln'))). Later versions must keep running it.
    const QByteArray stored = QByteArray::fromHex(
        "717a667302000000870000005a5342430100000001000000210000000200000001000000060000004546464f"
        "5254030000000700000043415054494f4e4e000000626567696e0d0a202046696c746572526573756c743a3d"
        "28284566666f72743e3d332920414e442028436f6e7461696e73546578742843617074696f6e2c274bc3b66c"
        "6e272929290d0a656e642edb64bf0f210000000200000001000000060000004546464f527403000000070000"
        "0043415054494f4e0000000000000000");
    // Effort 5 and the caption with "Köln" satisfy both halves of the stored condition; lowering
    // Effort to 2 fails the first.
    TTask task = SampleTask();
    const IZUVFilterEvaluatorPtr e = EvaluatorFromStream(stored);
    EXPECT_TRUE(e->Evaluate(&task));
    task.Effort = 2;
    EXPECT_FALSE(e->Evaluate(&task));
}

TEST(FilterEvaluator, EveryDeclaredFunctionIsRegistered)
{
    // A program calling all 35 functions loads only when each is registered under its name.
    RegisterTestObject();
    const QString ids = IDTextScript({1});
    // The first call, DateTimeCompareOn(1,1), is already true, so the rest of the chain of "or"
    // has to load but is not run. That matters for the provider functions at the end, as this test
    // registers no provider. arg puts the ID text in place of every %1.
    const QString program = QStringLiteral(
        "begin FilterResult := DateTimeCompareOn(1,1) or DateTimeCompareAfter(1,1) or DateTimeCompareBefore(1,1) or "
        "DateTimeCompareOnAfter(1,1) or DateTimeCompareOnBefore(1,1) or DateTimeCompareNotOn(1,1) or (Today+Now>0) or "
        "HasTime(1) or (Tomorrow+Yesterday>0) or ThisMonth(1) or ThisWeek(1) or NextDays(1,1) or NextWeeks(1,1) or "
        "NextMonths(1,1) or LastDays(1,1) or LastWeeks(1,1) or LastMonths(1,1) or (TextToTime('1:00')>0) or "
        "ContainsText('a','a') or ContainsStr('a','a') or EqualText('a','a') or EqualStr('a','a') or "
        "StartsText('a','a') or StartsStr('a','a') or EndsText('a','a') or EndsStr('a','a') or IsEmptyStr('') or "
        "IsTagsListEmpty(Tags) or TagsEqualExactly(Contexts,%1) or ContainsAllTags(Tags,%1) or "
        "TagsNotContain(Tags,%1) or ContainsAllContexts(Contexts,%1) or "
        "ContainsAllContextsConsiderOpenClosed(Contexts,%1) end.")
                                .arg(ids);
    TTask task;
    EXPECT_TRUE(EvaluatorFor(program)->Evaluate(&task));
}
