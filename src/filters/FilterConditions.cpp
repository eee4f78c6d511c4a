/*
 * Builds the table of filter conditions in memory and turns a condition's format into script or
 * display text. Conditions are grouped in one bucket per field type, while their indexes are
 * unique across all buckets, so a lookup by index needs no type. A static object fills the table
 * during program start-up through RegisterFilterConditions, which registers the field types first
 * because each condition is checked against them. Later, callers look up a condition by index and
 * pass one of its formats, with the field name and operand, to FormatCondition.
 */
#include "filters/FilterConditions.h"

#include <algorithm>

namespace {

// One field type and its conditions. Types are told apart by pointer, and Items keeps registration
// order, which is the order GetExpressionInfos hands out.
struct TBucket
{
    PZUVTypeInfo FieldType;
    std::vector<TZUVExpressionInfo> Items;
};

// Buckets in order of first use.
std::vector<TBucket> &Buckets()
{
    // A function-local static is constructed on first use, so the table exists whenever a start-up
    // object first registers into it.
    static std::vector<TBucket> buckets;
    return buckets;
}

// Scans all buckets, since an index alone does not tell the field type. The result points into a
// bucket's vector: a later registration in that bucket or ClearExpressionInfos can leave it
// dangling.
const TZUVExpressionInfo *FindInfo(quint32 aIndex)
{
    for (const TBucket &b : Buckets())
        for (const TZUVExpressionInfo &info : b.Items)
            if (info.Index == aIndex)
                return &info;
    return nullptr;
}

// For callers that need the condition to exist; the reference has the same limited lifetime as
// FindInfo's pointer.
const TZUVExpressionInfo &InfoOrFail(quint32 aIndex)
{
    const TZUVExpressionInfo *info = FindInfo(aIndex);
    if (!info)
        throw Exception(QStringLiteral("Expression index %1 not found").arg(aIndex));
    return *info;
}

// The six comparisons shared by the numeric and enumeration types.
void RegisterComparisons(PZUVTypeInfo aFieldType, const quint32 (&aIndexes)[6], int aSteps)
{
    static const char *const ops[] = {"=", "<>", ">", "<", ">=", "<="};
    // aSteps cuts the list short: with 2 only "=" and "<>" are registered and the remaining
    // indexes are not read.
    for (int i = 0; i < aSteps; ++i) {
        const QString op = QString::fromLatin1(ops[i]);
        // For ">=" this gives "%s>=%s", which FormatCondition turns into "X>=3" for field X and
        // operand 3.
        const QString format = QStringLiteral("%s") + op + QStringLiteral("%s");
        // Only double fields compare with a double; enumeration types take their operand as an
        // integer.
        RegisterExpressionInfo(aIndexes[i], aFieldType, op, format, format,
                               aFieldType == tiDouble ? tiDouble : tiInteger);
    }
}

// One table line in compact form. The literals become QStrings only at registration; a null
// ValueType marks a condition without operand.
struct TRow
{
    quint32 Index;
    const char *Caption;
    const char *Source;
    const char *Display;
    PZUVTypeInfo ValueType;
};

// Registers in the order written, which is why index 430 is listed between 418 and 419.
void RegisterRows(PZUVTypeInfo aFieldType, std::initializer_list<TRow> aRows)
{
    for (const TRow &r : aRows)
        RegisterExpressionInfo(r.Index, aFieldType, QString::fromLatin1(r.Caption),
                               QString::fromLatin1(r.Source), QString::fromLatin1(r.Display),
                               r.ValueType);
}

} // namespace

void RegisterExpressionInfo(quint32 aIndex, PZUVTypeInfo aFieldType, const QString &aDisplayCondition,
                            const QString &aPascalSrcFormat, const QString &aDisplayExpressionFormat,
                            PZUVTypeInfo aValueType)
{
    // The type checks and the index test come before any change, so a registration that raises
    // leaves the table as it was.
    CheckFieldType(aFieldType);
    if (aValueType)
        CheckFieldType(aValueType);
    // Tested before the caption, so repeating an identical registration raises instead of being
    // skipped.
    if (FindInfo(aIndex))
        throw Exception(QStringLiteral("Expression index %1 already exists").arg(aIndex));

    auto &buckets = Buckets();
    auto bucket = std::find_if(buckets.begin(), buckets.end(),
                               [&](const TBucket &b) { return b.FieldType == aFieldType; });
    if (bucket == buckets.end()) {
        buckets.push_back(TBucket{aFieldType, {}});
        // push_back may have moved the vector's storage, so the iterator is taken anew.
        bucket = buckets.end() - 1;
    }
    // Captions are compared exactly, including case. When one is skipped, its index stays
    // unregistered and GetExpressionInfo raises for it.
    for (const TZUVExpressionInfo &info : bucket->Items)
        if (info.DisplayCondition == aDisplayCondition)
            return;
    bucket->Items.push_back(TZUVExpressionInfo{aDisplayCondition, aPascalSrcFormat,
                                               aDisplayExpressionFormat, aValueType, aIndex});
}

const TZUVExpressionInfo *FindExpressionInfo(quint32 aIndex)
{
    return FindInfo(aIndex);
}

TZUVExpressionInfo GetExpressionInfo(quint32 aIndex)
{
    return InfoOrFail(aIndex);
}

// nullptr means the condition takes no operand; an unknown index raises instead.
PZUVTypeInfo GetExpressionValueType(quint32 aIndex)
{
    return InfoOrFail(aIndex).ValueType;
}

// Returns a copy, so the caller's list does not change with later registrations.
std::vector<TZUVExpressionInfo> GetExpressionInfos(PZUVTypeInfo aFieldType)
{
    for (const TBucket &b : Buckets())
        if (b.FieldType == aFieldType)
            return b.Items;
    return {};
}

void ClearExpressionInfos()
{
    Buckets().clear();
}

void RegisterFilterConditions()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the work, so a call after a registration that raised midway does not start again
    // and hit indexes already present.
    registered = true;
    RegisterZUVFilterTypes();

    // Index 0 is a real condition, integer "=", and so cannot stand for "no condition".
    RegisterComparisons(tiInteger, {0, 102, 103, 104, 105, 106}, 6);
    RegisterComparisons(tiDouble, {201, 202, 203, 204, 205, 206}, 6);
    RegisterRows(tiBoolean, {
        {310, "is true", "%s", "%s", nullptr},
        {311, "is false", "not(%s)", "not(%s)", nullptr},
    });
    // HasTime names the field twice through "%0:s", because a second plain "%s" would take the
    // operand. For field X and operand 7, index 421 gives "NextDays(X,7)" and "X in the next 7
    // days"; its operand is an integer although the field is a date.
    RegisterRows(tiDateTime, {
        {410, "on", "DateTimeCompareOn(%s,%s)", "%s on %s", tiDateTime},
        {411, "after", "DateTimeCompareAfter(%s,%s)", "%s after %s", tiDateTime},
        {412, "before", "DateTimeCompareBefore(%s,%s)", "%s before %s", tiDateTime},
        {413, "on or after", "DateTimeCompareOnAfter(%s,%s)", "%s on or after %s", tiDateTime},
        {414, "on or before", "DateTimeCompareOnBefore(%s,%s)", "%s on or before %s", tiDateTime},
        {415, "not on", "DateTimeCompareNotOn(%s,%s)", "%s not on %s", tiDateTime},
        {416, "today", "trunc(%s)=Today", "%s is today", nullptr},
        {417, "yesterday", "trunc(%s)=Today-1", "%s is yesterday", nullptr},
        {418, "tomorrow", "trunc(%s)=Today+1", "%s is tomorrow", nullptr},
        {430, "HasTime", "%0:s-trunc(%0:s) > 0.0000000001000", "%s has time", nullptr},
        {419, "this week", "ThisWeek(%s)", "%s is this week", nullptr},
        {420, "this month", "ThisMonth(%s)", "%s is this month", nullptr},
        {421, "in the next ? days", "NextDays(%s,%s)", "%s in the next %s days", tiInteger},
        {422, "in the next ? weeks", "NextWeeks(%s,%s)", "%s in the next %s weeks", tiInteger},
        {423, "in the next ? months", "NextMonths(%s,%s)", "%s in the next %s months", tiInteger},
        {424, "in the last ? days", "LastDays(%s,%s)", "%s in the last %s days", tiInteger},
        {425, "in the last ? weeks", "LastWeeks(%s,%s)", "%s in the last %s weeks", tiInteger},
        {426, "in the last ? months", "LastMonths(%s,%s)", "%s in the last %s months", tiInteger},
        {429, "exists", "%s<>0", "%s exists", nullptr},
        {428, "does not exist", "%s=0", "%s does not exist", nullptr},
    });
    // The Text functions ignore case and the Str ones respect it. Negative conditions put "not"
    // before the same call, so with an empty operand "contains" is false and "does not contain"
    // true.
    RegisterRows(tiString, {
        {510, "contains", "ContainsText(%s,%s)", "%s contains %s", tiString},
        {511, "does not contain", "not ContainsText(%s,%s)", "%s does not contain %s", tiString},
        {512, "is", "EqualText(%s,%s)", "%s is %s", tiString},
        {513, "is not", "not EqualText(%s,%s)", "%s is not %s", tiString},
        {514, "starts with", "StartsText(%s,%s)", "%s starts with %s", tiString},
        {515, "does not start with", "not StartsText(%s,%s)", "%s does not start with %s", tiString},
        {516, "ends with", "EndsText(%s,%s)", "%s ends with %s", tiString},
        {517, "does not end with", "not EndsText(%s,%s)", "%s does not end with %s", tiString},
        {518, "is empty", "IsEmptyStr(%s)", "%s is empty", nullptr},
        {519, "is not empty", "not IsEmptyStr(%s)", "%s is not empty", nullptr},
        {520, "contains (match case)", "ContainsStr(%s,%s)", "%s contains %s (match case)", tiString},
        {521, "does not contain (match case)", "not ContainsStr(%s,%s)",
         "%s does not contain %s (match case)", tiString},
        {522, "is (match case)", "EqualStr(%s,%s)", "%s is %s (match case)", tiString},
        {523, "is not (match case)", "not EqualStr(%s,%s)", "%s is not %s (match case)", tiString},
        {524, "starts with (match case)", "StartsStr(%s,%s)", "%s starts with %s (match case)",
         tiString},
        {525, "does not start with (match case)", "not StartsStr(%s,%s)",
         "%s does not start with %s (match case)", tiString},
        {526, "ends with (match case)", "EndsStr(%s,%s)", "%s ends with %s (match case)", tiString},
        {527, "does not end with (match case)", "not EndsStr(%s,%s)",
         "%s does not end with %s (match case)", tiString},
    });
    // The zeros only fill the array; registering a third comparison here would raise, as index 0
    // is taken.
    RegisterComparisons(tiPeople, {601, 602, 0, 0, 0, 0}, 2);
    RegisterComparisons(tiGoals, {701, 702, 703, 704, 705, 706}, 6);
    // TagsNotContain is a function of its own, not a negation: one shared ID is enough to make it
    // false, as with tags 1 and 2 against operand 2 and 3.
    RegisterRows(tiTags, {
        {810, "contains", "ContainsAllTags(%s,%s)", "%s contains %s", tiString},
        {811, "does not contain", "TagsNotContain(%s,%s)", "%s does not contain %s", tiString},
        {812, "is (exactly)", "TagsEqualExactly(%s,%s)", "%s is (exactly) %s", tiString},
        {813, "is empty", "IsTagsListEmpty(%s)", "%s is empty", nullptr},
        {814, "is not empty", "not IsTagsListEmpty(%s)", "%s is not empty", nullptr},
    });
    RegisterComparisons(tiProjectStatuses, {901, 902, 903, 904, 905, 906}, 6);
    RegisterComparisons(tiTaskStates, {1001, 1002, 1003, 1004, 1005, 1006}, 6);
    // Contexts reuse the tag functions except for the two "contains" forms. The open/closed form
    // passes the current time to the provider, the plain one passes 0.
    RegisterRows(tiContexts, {
        {1110, "contains (consider open/closed)", "ContainsAllContextsConsiderOpenClosed(%s,%s)",
         "%s contains (consider open/closed state) %s", tiString},
        {1111, "contains", "ContainsAllContexts(%s,%s)", "%s contains %s", tiString},
        {1112, "does not contain", "TagsNotContain(%s,%s)", "%s does not contain %s", tiString},
        {1113, "is (exactly)", "TagsEqualExactly(%s,%s)", "%s is (exactly) %s", tiString},
        {1114, "is empty", "IsTagsListEmpty(%s)", "%s is empty", nullptr},
        {1115, "is not empty", "not IsTagsListEmpty(%s)", "%s is not empty", nullptr},
    });
    RegisterComparisons(tiRecurrencePattern, {1201, 1202, 1203, 1204, 1205, 1206}, 6);
    RegisterComparisons(tiFlags, {1301, 1302, 1303, 1304, 1305, 1306}, 6);
}

QString FormatCondition(const QString &aFormat, const QString &aFieldName, const QString &aValue)
{
    const QString args[] = {aFieldName, aValue};
    const auto invalid = [&] {
        return EConvertError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aFormat));
    };
    QString result;
    result.reserve(aFormat.size() + aFieldName.size() * 2 + aValue.size());
    // Argument the next "%s" takes: 0 is the field name, 1 the operand.
    int next = 0;
    for (qsizetype i = 0; i < aFormat.size(); ++i) {
        const QChar c = aFormat.at(i);
        if (c != QLatin1Char('%')) {
            result.append(c);
            continue;
        }
        if (++i >= aFormat.size())
            throw invalid();
        if (aFormat.at(i) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            continue;
        }
        // Optional argument index "<n>:".
        qsizetype j = i;
        while (j < aFormat.size() && aFormat.at(j).isDigit())
            ++j;
        // Digits count only when a colon follows. In "%5s" the position stays on the 5, which the
        // test for "s" then rejects.
        if (j > i && j < aFormat.size() && aFormat.at(j) == QLatin1Char(':')) {
            bool ok = false;
            // An explicit index also moves the running one: "%0:s-trunc(%0:s)" with field X gives
            // "X-trunc(X)".
            next = aFormat.mid(i, j - i).toInt(&ok);
            if (!ok)
                throw invalid();
            i = j + 1;
        }
        // After two arguments next is 2, so a third plain "%s" raises. An upper-case "S" is
        // accepted.
        if (i >= aFormat.size() || aFormat.at(i).toLower() != QLatin1Char('s') || next < 0 ||
            next >= 2)
            throw invalid();
        // Inserted text is not scanned again, so a percent sign in the operand stays as it is.
        // Arguments the format does not use are ignored.
        result.append(args[next++]);
    }
    return result;
}

namespace {
// The table is in place before any filter is formatted or read.
struct TFilterConditionsStartup
{
    // Start-up order between source files is not fixed, so another static object that needs the
    // table must call RegisterFilterConditions itself.
    TFilterConditionsStartup() { RegisterFilterConditions(); }
} GFilterConditionsStartup;
} // namespace
