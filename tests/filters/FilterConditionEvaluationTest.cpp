// Every condition of the table, formatted for a field of its type with a sample operand,
// compiles as a filter program and gives the expected result on a filled and on an empty
// object.

#include "FilterTestObject.h"
#include "filters/FilterConditions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace filtertest;

namespace {

// The test walks this list, so a type missing here has its conditions neither looked up nor
// counted, and the total of 95 fails.
const PZUVTypeInfo FieldTypes[] = {tiInteger, tiDouble,     tiBoolean,         tiDateTime, tiString,
                                   tiPeople,  tiGoals,      tiTags,            tiProjectStatuses,
                                   tiTaskStates, tiContexts, tiRecurrencePattern, tiFlags};

// The test object's field of each type.
QString FieldOf(PZUVTypeInfo aType)
{
    static const std::map<PZUVTypeInfo, const char *> fields{
        {tiInteger, "Effort"},        {tiDouble, "TimeRequiredMin"},
        {tiBoolean, "Complete"},      {tiDateTime, "DueDateTime"},
        {tiString, "Caption"},        {tiPeople, "AssignedTo"},
        {tiGoals, "Goal"},            {tiTags, "Tags"},
        {tiProjectStatuses, "ProjectStatus"}, {tiTaskStates, "TaskState"},
        {tiContexts, "Contexts"},     {tiRecurrencePattern, "Recurrence"},
        {tiFlags, "Flag"}};
    // at() throws std::out_of_range for a type without a field, so a new entry in FieldTypes needs
    // one here too.
    return QString::fromLatin1(fields.at(aType));
}

// Today at 10:30, the fixed "now" of the tests, is day 45366.
constexpr double Today = 45366;

TTask FilledTask()
{
    TTask t;
    t.Effort = 5;
    t.TimeRequiredMin = 1.5;
    t.Complete = true;
    // 0.4375 of a day is 10.5 hours, so the due date equals the fixed now: day 45366, 10:30.
    t.DueDateTime = Today + 0.4375;
    t.Caption = QStringLiteral("Buy Milk");
    t.AssignedTo = 2;
    t.Goal = 3;
    t.ProjectStatus = 4;
    t.TaskState = 1;
    t.Recurrence = 6;
    t.Flag = 7;
    t.Tags = {3, 5};
    t.Contexts = {3, 5};
    return t;
}

// The value of a comparison field of a task, as a double.
double NumberOf(const TTask &t, PZUVTypeInfo aType)
{
    if (aType == tiInteger) return t.Effort;
    if (aType == tiDouble) return t.TimeRequiredMin;
    if (aType == tiPeople) return t.AssignedTo;
    if (aType == tiGoals) return t.Goal;
    if (aType == tiProjectStatuses) return t.ProjectStatus;
    if (aType == tiTaskStates) return t.TaskState;
    if (aType == tiRecurrencePattern) return t.Recurrence;
    // tiFlags ends up here, and so would a type without a branch of its own; the caller passes
    // only types of kind Integer and tiDouble.
    return t.Flag;
}

// Works out the expected answer of a comparison in C++, with the condition's caption as operator,
// so the comparison rows need no hand-written results. Any text not tested before the last line
// counts as <=.
bool Compare(const QString &aOp, double a, double b)
{
    if (aOp == "=") return a == b;
    if (aOp == "<>") return a != b;
    if (aOp == ">") return a > b;
    if (aOp == "<") return a < b;
    if (aOp == ">=") return a >= b;
    return a <= b;
}

// One trial of a condition: the operand put into its format and the answers wanted for the two
// objects. An empty Operand means the condition takes none, and an Index may occur in several
// rows.
struct TCase
{
    quint32 Index;
    QString Operand; // script text
    bool Filled;     // expected on FilledTask()
    bool Empty;      // expected on an object with every field unset
};

QString Q(const char *a) { return QString::fromLatin1(a); }

// The conditions that are not plain comparisons.
std::vector<TCase> OtherCases()
{
    // The IDs are given as 5, 3 while the filled object holds 3, 5, so a match also shows that
    // their order does not matter.
    const QString set35 = IDTextScript({5, 3});
    const QString set3 = IDTextScript({3});
    const QString set7 = IDTextScript({7});
    const QString none = IDTextScript({});
    // Rows with the same index probe both sides of a condition. Condition 410 accepts 45366 as
    // well as 45366.4375 for a due date of 45366.4375, because a whole number stands for the
    // entire day. Among the text rows, 510 finds 'milk' in "Buy Milk" and 520 does not, as 520
    // respects case. On the empty object the negated text and list rows come out true, but 411,
    // the negated date row, comes out false.
    return {
        {310, {}, true, false},
        {311, {}, false, true},

        {410, Q("45366"), true, false},
        {410, Q("45366.4375"), true, false},
        {410, Q("45367"), false, false},
        {411, Q("45365"), true, false},
        {411, Q("45366"), false, false},
        {412, Q("45367"), true, false},
        {412, Q("45366"), false, false},
        {413, Q("45366"), true, false},
        {413, Q("45367"), false, false},
        {414, Q("45366"), true, false},
        {414, Q("45365"), false, false},
        {415, Q("45365"), true, false},
        {415, Q("45366"), false, false},
        {416, {}, true, false},
        {417, {}, false, false},
        {418, {}, false, false},
        {430, {}, true, false},
        {419, {}, true, false},
        {420, {}, true, false},
        {421, Q("0"), true, false},
        {422, Q("1"), false, false},
        {423, Q("1"), false, false},
        {424, Q("1"), true, false},
        {425, Q("1"), false, false},
        {426, Q("1"), false, false},
        {429, {}, true, false},
        {428, {}, false, true},

        {510, Q("'milk'"), true, false},
        {510, Q("'bread'"), false, false},
        {511, Q("'milk'"), false, true},
        {512, Q("'buy milk'"), true, false},
        {513, Q("'buy milk'"), false, true},
        {514, Q("'buy'"), true, false},
        {515, Q("'buy'"), false, true},
        {516, Q("'MILK'"), true, false},
        {517, Q("'MILK'"), false, true},
        {518, {}, false, true},
        {519, {}, true, false},
        {520, Q("'Milk'"), true, false},
        {520, Q("'milk'"), false, false},
        {521, Q("'milk'"), true, true},
        {522, Q("'Buy Milk'"), true, false},
        {522, Q("'buy milk'"), false, false},
        {523, Q("'buy milk'"), true, true},
        {524, Q("'Buy'"), true, false},
        {524, Q("'buy'"), false, false},
        {525, Q("'buy'"), true, true},
        {526, Q("'Milk'"), true, false},
        {527, Q("'Milk'"), false, true},

        {810, set3, true, false},
        {810, set7, false, false},
        {811, set7, true, true},
        {811, set3, false, true},
        {812, set35, true, false},
        {812, set3, false, false},
        {812, none, false, true},
        {813, {}, false, true},
        {814, {}, true, false},

        {1110, set35, true, false},
        {1111, set3, true, false},
        {1111, set7, false, false},
        {1112, set7, true, true},
        {1112, set3, false, true},
        {1113, set35, true, false},
        {1113, none, false, true},
        {1114, {}, false, true},
        {1115, {}, true, false},
    };
}

} // namespace

TEST(FilterConditionEvaluation, EveryConditionCompilesAndEvaluates)
{
    RegisterFilterConditions();
    TProviderDouble provider;
    TProviderScope scope(&provider);

    // Which field type each condition tests.
    std::map<quint32, PZUVTypeInfo> typeOf;
    // An index shared by two types would overwrite its first entry and leave fewer than 95.
    for (PZUVTypeInfo type : FieldTypes)
        for (const TZUVExpressionInfo &info : GetExpressionInfos(type))
            typeOf[info.Index] = type;
    ASSERT_EQ(typeOf.size(), 95u);

    TTask filled = FilledTask();
    TTask empty;
    // NumberOf reads this 0 when the expected flag comparisons of the empty object are worked out.
    empty.Flag = 0;

    std::vector<TCase> cases = OtherCases();
    // The comparisons: an operand below, at and above the filled object's value.
    for (const auto &[index, type] : typeOf) {
        // Conditions on dates, booleans, texts and lists have their rows in OtherCases; letting
        // them through would pass their captions to Compare, which knows operators only.
        if (type->Kind != TZUVTypeKind::Integer && type != tiDouble)
            continue;
        const QString op = GetExpressionInfo(index).DisplayCondition;
        const double value = NumberOf(filled, type);
        for (double operand : {value - 1, value, value + 1}) {
            // For the double field the outer operands move a quarter further away: 1.5 gives 0.25,
            // 1.5 and 2.75, which puts fractions into the script text. Integer fields keep whole
            // steps, such as 4, 5 and 6 for Effort.
            const double o = type == tiDouble ? operand + 0.25 * (operand - value) : operand;
            cases.push_back({index, QString::number(o, 'g', 15), Compare(op, NumberOf(filled, type), o),
                             Compare(op, NumberOf(empty, type), o)});
        }
    }

    std::set<quint32> covered;
    for (const TCase &c : cases) {
        // Throws for an unregistered index, and does so outside the try below, so a mistaken row
        // ends the whole test instead of being reported as one failed case.
        const TZUVExpressionInfo info = GetExpressionInfo(c.Index);
        const QString expression = FormatCondition(info.PascalSrcFormat, FieldOf(typeOf.at(c.Index)), c.Operand);
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Index).arg(expression).toStdString());
        // A condition with an operand is tried with one, one without is tried without.
        EXPECT_EQ(c.Operand.isEmpty(), info.ValueType == nullptr);
        covered.insert(c.Index);
        // An exception from compiling or evaluating is recorded as a failure of this row, and the
        // remaining rows still run.
        try {
            const IZUVFilterEvaluatorPtr evaluator = ExpressionEvaluator(expression);
            EXPECT_EQ(evaluator->Evaluate(&filled), c.Filled) << "filled object";
            EXPECT_EQ(evaluator->Evaluate(&empty), c.Empty) << "empty object";
        } catch (const Exception &e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.Message().toStdString();
        }
    }
    // Each covered index is also a key of typeOf, so equal sizes mean that no registered condition
    // was left without a row.
    EXPECT_EQ(covered.size(), typeOf.size());
    // The containment conditions went to the data provider.
    EXPECT_GT(provider.Calls, 0);
}

TEST(FilterConditionEvaluation, ConditionsInsideARuleExpression)
{
    RegisterFilterConditions();
    // How rule trees join formatted conditions: brackets, AND/OR and NOT before a group.
    const QString a = FormatCondition(GetExpressionInfo(510).PascalSrcFormat, QStringLiteral("Caption"),
                                      QStringLiteral("'milk'"));
    const QString b = FormatCondition(GetExpressionInfo(311).PascalSrcFormat, QStringLiteral("Complete"), {});
    const QString c = FormatCondition(GetExpressionInfo(430).PascalSrcFormat, QStringLiteral("DueDateTime"), {});
    // On this task a is true, b is false since Complete is set, and c is true since 10:30 is a
    // time of day. The three results follow: true AND false, true OR false, and NOT(false) AND
    // true.
    TTask task = FilledTask();
    const struct
    {
        QString Expression;
        bool Expected;
    } cases[] = {
        {QStringLiteral("((%1) AND (%2))").arg(a, b), false},
        {QStringLiteral("((%1) OR (%2))").arg(a, b), true},
        {QStringLiteral("(NOT((%1) AND (%2)) AND (%3))").arg(a, b, c), true},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.Expression.toStdString());
        EXPECT_EQ(ExpressionEvaluator(cs.Expression)->Evaluate(&task), cs.Expected);
    }
}
