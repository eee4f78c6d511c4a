#include "filters/FilterEvaluator.h"

#include "filters/FilterScript.h"
#include "foundation/Environment.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {

constexpr double TimeEpsilon = 1e-10;
// 23:59:59.999 as a fraction of a day.
constexpr double EndOfDay = static_cast<double>(MSecsPerDay - 1) / MSecsPerDay;
const char FilterStreamMagic[4] = {'q', 'z', 'f', 's'};

QHash<PZUVTypeInfo, TZUVFieldSetter> &FieldSetters()
{
    static QHash<PZUVTypeInfo, TZUVFieldSetter> setters;
    return setters;
}

[[noreturn]] void FailedToLoad()
{
    throw Exception(QStringLiteral("Failed to load data to Executor"));
}

// An Int32 length and that many bytes; a negative length or one beyond the stream is a read
// error, so nothing is allocated for it.
QByteArray ReadBlock(QIODevice &aStream)
{
    const qint32 len = ReadInt32(aStream);
    if (len < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    return ReadBytes(aStream, len);
}

// ---- Field setters ----------------------------------------------------------------------

void SetString(TScriptExecutor &x, int aVar, IZUVField &f) { x.SetVarString(aVar, f.AsString()); }
void SetInteger(TScriptExecutor &x, int aVar, IZUVField &f) { x.SetVarInteger(aVar, f.AsInteger()); }
void SetDouble(TScriptExecutor &x, int aVar, IZUVField &f) { x.SetVarDouble(aVar, f.AsDouble()); }
void SetDateTime(TScriptExecutor &x, int aVar, IZUVField &f) { x.SetVarDouble(aVar, f.AsDateTime()); }
void SetBoolean(TScriptExecutor &x, int aVar, IZUVField &f) { x.SetVarBoolean(aVar, f.AsBoolean()); }
void SetIDList(TScriptExecutor &x, int aVar, IZUVField &f)
{
    // The script only hands the list on to the filter functions, which never change it.
    x.SetVarObject(aVar, const_cast<TZUVIDList *>(f.AsPointer()));
}

// ---- Filter functions -------------------------------------------------------------------

using TArgs = const TScriptValue *;

double DatePart(double aValue) { return std::trunc(aValue); }
// Before day 0 the time counts forward from a day that counts back: the fraction is negative.
bool HasTimePart(double aValue) { return std::fabs(aValue - DatePart(aValue)) >= TimeEpsilon; }

// The field date as it is compared with the filter date: a date-only filter compares days;
// otherwise minutes (aToMinute) or the full value.
double AdjustedFieldDate(double aField, double aFilter, bool aToMinute)
{
    if (!HasTimePart(aFilter))
        return DatePart(aField);
    if (!aToMinute)
        return aField;
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aField, d, t);
    return EncodeDateTime(d.Year, d.Month, d.Day, t.Hour, t.Minute, 0, 0);
}

// The adjusted field date and the filter date as moments: before day 0 a later time of day is
// a more negative value, so the values themselves do not keep the order within a day.
struct TComparedMoments
{
    double Field;
    double Filter;
};

TComparedMoments ComparedMoments(TArgs a, bool aToMinute)
{
    return {DateTimeToMoment(AdjustedFieldDate(a[0].Dbl, a[1].Dbl, aToMinute)), DateTimeToMoment(a[1].Dbl)};
}

double MondayOfWeek(double aValue)
{
    const double day = DatePart(aValue);
    return day - (DayOfTheWeek(day) - 1);
}

double EndOfSundayOfWeek(double aValue)
{
    const double day = DatePart(aValue);
    return day + (7 - DayOfTheWeek(day)) + EndOfDay;
}

double FirstOfCurrentMonth()
{
    const TDateParts today = DecodeDate(Date());
    return EncodeDate(today.Year, today.Month, 1);
}

double EndOfMonth(double aFirstOfMonth)
{
    const TDateParts d = DecodeDate(aFirstOfMonth);
    return aFirstOfMonth + DaysInAMonth(d.Year, d.Month) - 1 + EndOfDay;
}

int MonthCount(qint64 aValue)
{
    // Beyond the calendar anyway; IncMonth refuses it with a conversion error.
    return static_cast<int>(std::clamp<qint64>(aValue, -1000000, 1000000));
}

// A whole day against a period: its first day and the moment its last day ends (the day plus
// the time forward, as DateTimeToMoment counts, which before day 0 is no date value).
bool InRange(double aDay, double aFrom, double aTo) { return aFrom <= aDay && aDay <= aTo; }

// Simple per-character upper-casing: lengths stay as they are, so positions computed on the
// original texts still apply (ß stays ß rather than becoming SS).
QString UpperChars(const QString &aText)
{
    QString r = aText;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        if (c.isHighSurrogate() && i + 1 < r.size() && r.at(i + 1).isLowSurrogate()) {
            const char32_t up = QChar::toUpper(QChar::surrogateToUcs4(c, r.at(i + 1)));
            if (QChar::requiresSurrogates(up)) {
                r[i] = QChar(QChar::highSurrogate(up));
                r[i + 1] = QChar(QChar::lowSurrogate(up));
            }
            ++i;
        } else {
            const char32_t up = QChar::toUpper(static_cast<char32_t>(c.unicode()));
            if (!QChar::requiresSurrogates(up))
                r[i] = QChar(static_cast<char16_t>(up));
        }
    }
    return r;
}

bool EndsWith(const QString &s, const QString &t)
{
    return !t.isEmpty() && t.size() <= s.size() && QStringView(s).mid(s.size() - t.size()) == t;
}

const TZUVIDList *ListArg(const TScriptValue &aArg) { return static_cast<const TZUVIDList *>(aArg.Obj); }
qsizetype ListCount(const TZUVIDList *aList) { return aList ? aList->size() : 0; }
bool ListContains(const TZUVIDList *aList, qint32 aID) { return aList && aList->contains(aID); }

using TFunc = void (*)(TArgs a, int, TScriptValue &r);

struct TFunctionEntry
{
    const char *Name;
    TFunc Func;
};

const TFunctionEntry FilterFunctions[] = {
    {"CONTAINSTEXT",
     [](TArgs a, int, TScriptValue &r) { r.Bool = !a[1].Str.isEmpty() && UpperChars(a[0].Str).contains(UpperChars(a[1].Str)); }},
    {"EQUALTEXT", [](TArgs a, int, TScriptValue &r) { r.Bool = AnsiSameText(a[0].Str, a[1].Str); }},
    {"STARTSTEXT",
     [](TArgs a, int, TScriptValue &r) { r.Bool = !a[1].Str.isEmpty() && UpperChars(a[0].Str).startsWith(UpperChars(a[1].Str)); }},
    {"ENDSTEXT", [](TArgs a, int, TScriptValue &r) { r.Bool = EndsWith(UpperChars(a[0].Str), UpperChars(a[1].Str)); }},
    {"CONTAINSSTR", [](TArgs a, int, TScriptValue &r) { r.Bool = !a[1].Str.isEmpty() && a[0].Str.contains(a[1].Str); }},
    // The locale's case-sensitive comparison keeps distinct texts distinct (AnsiCompareStr),
    // so equality under it is plain equality; no collator is built per call.
    {"EQUALSTR", [](TArgs a, int, TScriptValue &r) { r.Bool = a[0].Str == a[1].Str; }},
    {"STARTSSTR", [](TArgs a, int, TScriptValue &r) { r.Bool = !a[1].Str.isEmpty() && a[0].Str.startsWith(a[1].Str); }},
    {"ENDSSTR", [](TArgs a, int, TScriptValue &r) { r.Bool = EndsWith(a[0].Str, a[1].Str); }},
    {"ISEMPTYSTR", [](TArgs a, int, TScriptValue &r) { r.Bool = a[0].Str.isEmpty(); }},
    {"DATETIMECOMPAREON",
     [](TArgs a, int, TScriptValue &r) {
         const TComparedMoments m = ComparedMoments(a, true);
         r.Bool = std::fabs(m.Field - m.Filter) <= TimeEpsilon;
     }},
    {"DATETIMECOMPAREAFTER",
     [](TArgs a, int, TScriptValue &r) {
         const TComparedMoments m = ComparedMoments(a, false);
         r.Bool = m.Field > m.Filter;
     }},
    {"DATETIMECOMPAREBEFORE",
     [](TArgs a, int, TScriptValue &r) {
         const TComparedMoments m = ComparedMoments(a, false);
         r.Bool = a[0].Dbl != 0 && m.Field < m.Filter;
     }},
    {"DATETIMECOMPAREONAFTER",
     [](TArgs a, int, TScriptValue &r) {
         const TComparedMoments m = ComparedMoments(a, true);
         r.Bool = m.Field >= m.Filter;
     }},
    {"DATETIMECOMPAREONBEFORE",
     [](TArgs a, int, TScriptValue &r) {
         const TComparedMoments m = ComparedMoments(a, true);
         r.Bool = a[0].Dbl != 0 && m.Field <= m.Filter;
     }},
    {"DATETIMECOMPARENOTON",
     [](TArgs a, int, TScriptValue &r) {
         const TComparedMoments m = ComparedMoments(a, true);
         r.Bool = a[0].Dbl != 0 && std::fabs(m.Field - m.Filter) > TimeEpsilon;
     }},
    {"TODAY", [](TArgs, int, TScriptValue &r) { r.Dbl = Date(); }},
    {"NOW", [](TArgs, int, TScriptValue &r) { r.Dbl = Now(); }},
    {"HASTIME", [](TArgs a, int, TScriptValue &r) { r.Bool = HasTimePart(a[0].Dbl); }},
    {"TOMORROW", [](TArgs, int, TScriptValue &r) { r.Dbl = DatePart(Now()) + 1; }},
    {"YESTERDAY", [](TArgs, int, TScriptValue &r) { r.Dbl = DatePart(Now()) - 1; }},
    {"THISWEEK",
     [](TArgs a, int, TScriptValue &r) {
         int fieldYear = 0, nowYear = 0;
         const int fieldWeek = WeekOfTheYear(a[0].Dbl, &fieldYear);
         const int nowWeek = WeekOfTheYear(Now(), &nowYear);
         r.Bool = fieldWeek == nowWeek && fieldYear == nowYear;
     }},
    {"THISMONTH",
     [](TArgs a, int, TScriptValue &r) {
         const TDateParts field = DecodeDate(a[0].Dbl);
         const TDateParts today = DecodeDate(Date());
         r.Bool = field.Year == today.Year && field.Month == today.Month;
     }},
    {"NEXTDAYS",
     [](TArgs a, int, TScriptValue &r) {
         const double today = DatePart(Date());
         r.Bool = InRange(DatePart(a[0].Dbl), today, today + static_cast<double>(a[1].Int));
     }},
    // Weeks are stepped from today's day, not from Now: before day 0 a time of day would take
    // the sum into the day before.
    {"NEXTWEEKS",
     [](TArgs a, int, TScriptValue &r) {
         const double today = Date();
         r.Bool = InRange(DatePart(a[0].Dbl), MondayOfWeek(today + 7),
                          EndOfSundayOfWeek(today + 7.0 * static_cast<double>(a[1].Int)));
     }},
    {"NEXTMONTHS",
     [](TArgs a, int, TScriptValue &r) {
         const double first = FirstOfCurrentMonth();
         r.Bool = InRange(DatePart(a[0].Dbl), IncMonth(first, 1), EndOfMonth(IncMonth(first, MonthCount(a[1].Int))));
     }},
    {"LASTDAYS",
     [](TArgs a, int, TScriptValue &r) {
         const double today = DatePart(Date());
         r.Bool = InRange(DatePart(a[0].Dbl), today - static_cast<double>(a[1].Int), today);
     }},
    {"LASTWEEKS",
     [](TArgs a, int, TScriptValue &r) {
         const double today = Date();
         r.Bool = InRange(DatePart(a[0].Dbl), MondayOfWeek(today - 7.0 * static_cast<double>(a[1].Int)),
                          EndOfSundayOfWeek(today - 7));
     }},
    {"LASTMONTHS",
     [](TArgs a, int, TScriptValue &r) {
         const double first = FirstOfCurrentMonth();
         r.Bool = InRange(DatePart(a[0].Dbl), IncMonth(first, -MonthCount(a[1].Int)), first - 1 + EndOfDay);
     }},
    {"TEXTTOTIME", [](TArgs a, int, TScriptValue &r) { r.Dbl = StrToTime(a[0].Str); }},
    {"CONTAINSALLTAGS",
     [](TArgs a, int, TScriptValue &r) { r.Bool = ProviderContainsAllTags(ListArg(a[0]), a[1].Ansi); }},
    {"ISTAGSLISTEMPTY", [](TArgs a, int, TScriptValue &r) { r.Bool = ListCount(ListArg(a[0])) == 0; }},
    {"TAGSEQUALEXACTLY",
     [](TArgs a, int, TScriptValue &r) {
         // Sets of distinct IDs: a repeated ID in either list does not make unequal lists equal.
         if (a[1].Ansi.isEmpty()) {
             r.Bool = false;
             return;
         }
         const QList<qint32> ids = IDsOfIDText(a[1].Ansi);
         const TZUVIDList *list = ListArg(a[0]);
         const QSet<qint32> filterSet(ids.begin(), ids.end());
         const QSet<qint32> listSet = list ? QSet<qint32>(list->begin(), list->end()) : QSet<qint32>();
         r.Bool = filterSet == listSet;
     }},
    {"TAGSNOTCONTAIN",
     [](TArgs a, int, TScriptValue &r) {
         const TZUVIDList *list = ListArg(a[0]);
         r.Bool = true;
         for (qint32 id : IDsOfIDText(a[1].Ansi))
             if (ListContains(list, id)) {
                 r.Bool = false;
                 return;
             }
     }},
    {"CONTAINSALLCONTEXTS",
     [](TArgs a, int, TScriptValue &r) { r.Bool = ProviderContainsAllContexts(ListArg(a[0]), a[1].Ansi, 0, true); }},
    {"CONTAINSALLCONTEXTSCONSIDEROPENCLOSED",
     [](TArgs a, int, TScriptValue &r) {
         r.Bool = ProviderContainsAllContexts(ListArg(a[0]), a[1].Ansi, Now(), true);
     }},
};

[[noreturn]] void NotATime(const QString &aText)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(aText));
}

} // namespace

// ---- Helpers ----------------------------------------------------------------------------

QList<qint32> IDsOfIDText(const QByteArray &aIDText)
{
    QList<qint32> ids;
    const qsizetype groups = aIDText.size() / 4;
    for (qsizetype i = 1; i < groups; ++i)
        ids.append(qFromLittleEndian<qint32>(aIDText.constData() + i * 4));
    return ids;
}

TDateTime StrToTime(const QString &aText)
{
    const TFormatSettings &fs = TEnvironment::Get().FormatSettings();
    QString text = Trim(aText);
    // An AM/PM designator may stand before or after the numbers.
    int half = 0; // 1 = AM, 2 = PM
    auto takeDesignator = [&](bool aAtEnd) {
        for (int h = 1; h <= 2; ++h) {
            const QString d = h == 1 ? fs.TimeAMString : fs.TimePMString;
            if (d.isEmpty() || text.size() < d.size())
                continue;
            const QString part = aAtEnd ? text.right(d.size()) : text.left(d.size());
            if (part.compare(d, Qt::CaseInsensitive) == 0) {
                half = h;
                text = Trim(aAtEnd ? text.left(text.size() - d.size()) : text.mid(d.size()));
                return;
            }
        }
    };
    takeDesignator(true);
    if (half == 0)
        takeDesignator(false);

    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    qsizetype pos = 0;
    for (;;) {
        if (count == 4)
            NotATime(aText);
        const qsizetype start = pos;
        qint64 value = 0;
        while (pos < text.size() && text.at(pos).isDigit() && text.at(pos).unicode() < 128 && pos - start < 4)
            value = value * 10 + (text.at(pos++).unicode() - u'0');
        if (pos == start)
            NotATime(aText);
        parts[count++] = static_cast<int>(value);
        if (pos == text.size())
            break;
        const QChar sep = text.at(pos);
        const bool msSep = count == 3 && (sep == u'.' || sep == fs.DecimalSeparator);
        if (sep != fs.TimeSeparator && !msSep)
            NotATime(aText);
        if (count == 3 && !msSep)
            NotATime(aText);
        ++pos;
    }
    int hour = parts[0];
    if (half != 0) {
        if (hour < 1 || hour > 12)
            NotATime(aText);
        hour = hour % 12 + (half == 2 ? 12 : 0);
    }
    TDateTime result = 0;
    if (!TryEncodeTime(hour, parts[1], parts[2], parts[3], result))
        NotATime(aText);
    return result;
}

// ---- Setters ----------------------------------------------------------------------------

void RegisterFieldSetter(PZUVTypeInfo aType, TZUVFieldSetter aSetter)
{
    CheckFieldType(aType);
    FieldSetters().insert(aType, aSetter);
}

TZUVFieldSetter FindFieldSetter(PZUVTypeInfo aType)
{
    return FieldSetters().value(aType, nullptr);
}

void RegisterFilterFunctions(TScriptExecutor &aExecutor)
{
    for (const TFunctionEntry &f : FilterFunctions)
        aExecutor.RegisterFunction(QString::fromLatin1(f.Name), f.Func);
}

// ---- Evaluator --------------------------------------------------------------------------

TRemObjEvaluator::TRemObjEvaluator(const QByteArray &aExecData, const IZUVFieldDefsPtr &aFieldDef,
                                   const IZUVFieldsPtr &aFields)
    : Fexecutor(std::make_unique<TScriptExecutor>()), FFieldInfo(aFieldDef), FFields(aFields)
{
    RegisterFilterFunctions(*Fexecutor);
    if (!Fexecutor->LoadData(aExecData, FilterScriptDeclarer()))
        FailedToLoad();
    // Used fields that cannot be read would leave the program running on default values.
    if (!FFieldInfo)
        FailedToLoad();
    for (int i = 0; i < FFieldInfo->GetFieldCount(); ++i) {
        const QString name = FFieldInfo->GetFieldName(i);
        const int var = Fexecutor->GetVar(name);
        if (var < 0)
            FailedToLoad();
        const PZUVTypeInfo type = FFieldInfo->GetFieldType(i);
        // A stored used field without a type cannot be fed to the program.
        if (!type)
            FailedToLoad();
        const TZUVFieldSetter setter = FindFieldSetter(type);
        if (!setter)
            throw TZUVInternalError(QStringLiteral("Internal error: no field setter for type %1").arg(FieldTypeName(type)));
        if (!FFields)
            throw TZUVInternalError(QStringLiteral("Internal error: no fields given to the filter evaluator"));
        FParamsCache.push_back({var, setter, FFields->FieldByName(name)});
    }
    FresultVar = Fexecutor->GetVar(QStringLiteral("FILTERRESULT"));
    FDateResultVar = Fexecutor->GetVar(QStringLiteral("DATERESULT"));
    // Every field variable of the program must be fed: used fields that disagree with the
    // byte code would otherwise run the filter on default values.
    if (FresultVar < 0 || FDateResultVar < 0 || Fexecutor->VarCount() != static_cast<int>(FParamsCache.size()) + 2)
        FailedToLoad();
}

TRemObjEvaluator::~TRemObjEvaluator() = default;

void TRemObjEvaluator::Run()
{
    for (const TParamsCacheItem &p : FParamsCache)
        p.Setter(*Fexecutor, p.Var, *p.Field);
    if (!Fexecutor->RunScript()) {
        if (std::exception_ptr e = Fexecutor->ExceptionObject())
            std::rethrow_exception(e);
        throw Exception(Fexecutor->ErrorText());
    }
}

bool TRemObjEvaluator::Evaluate()
{
    Fexecutor->SetVarBoolean(FresultVar, false);
    Run();
    return Fexecutor->VarValue(FresultVar).Bool;
}

bool TRemObjEvaluator::Evaluate(void *Data)
{
    if (FFields)
        FFields->SetData(Data);
    return Evaluate();
}

TDateTime TRemObjEvaluator::EvaluateDateTime(void *Data)
{
    if (FFields)
        FFields->SetData(Data);
    return EvaluateDateTime();
}

TDateTime TRemObjEvaluator::EvaluateDateTime()
{
    Fexecutor->SetVarDouble(FDateResultVar, 0);
    Run();
    return Fexecutor->VarValue(FDateResultVar).Dbl;
}

// ---- Factory ------------------------------------------------------------------------------

IZUVFilterEvaluatorPtr CreateRemObjEvaluator(QIODevice *aStream, const IZUVFieldsPtr &aFields)
{
    QByteArray execData;
    QByteArray usedFields;
    if (aStream) {
        if (aStream->read(4) != QByteArray(FilterStreamMagic, 4))
            throw Exception(QStringLiteral("Invalid ZUV filter stream format"));
        const qint32 version = ReadInt32(*aStream); // not checked: only the manager refuses newer streams
        execData = ReadBlock(*aStream);
        usedFields = ReadBlock(*aStream);
        if (!execData.isEmpty() && !IsFilterByteCode(execData)) {
            // Byte code of the original platform: rebuild the program from the stored expression.
            // Its fields come from the used-fields part; when that is damaged (unreadable, or a
            // field without a type) the rebuild would run without fields, so the filter is
            // refused as ours would be.
            const TZUVStringFieldDefsPtr stored = StringToFieldDefs(usedFields);
            if (!stored)
                FailedToLoad();
            for (int i = 0; i < stored->GetFieldCount(); ++i)
                if (!stored->GetFieldType(i))
                    FailedToLoad();
            ReadBlock(*aStream); // design data
            const QByteArray expression = ReadBlock(*aStream);
            execData = RecompileFilterExpression(version >= 2 ? QString::fromUtf8(expression) : DecodeAnsi(expression),
                                                 usedFields, &usedFields);
        }
    }
    return std::make_shared<TRemObjEvaluator>(execData, StringToFieldDefs(usedFields), aFields);
}

// ---- Start-up -----------------------------------------------------------------------------

void InitFilterEvaluatorUnit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterZUVFilterTypes();
    RegisterZUVPtrFieldClasses();
    RegisterFieldSetter(tiString, &SetString);
    for (PZUVTypeInfo t : {tiInteger, tiGoals, tiFlags, tiProjectStatuses, tiPeople, tiTaskStates, tiRecurrencePattern})
        RegisterFieldSetter(t, &SetInteger);
    RegisterFieldSetter(tiDouble, &SetDouble);
    RegisterFieldSetter(tiDateTime, &SetDateTime);
    RegisterFieldSetter(tiBoolean, &SetBoolean);
    RegisterFieldSetter(tiTags, &SetIDList);
    RegisterFieldSetter(tiContexts, &SetIDList);
    RegisterEvaluatorFactory(&CreateRemObjEvaluator);
}

namespace {
struct TFilterEvaluatorStartup
{
    TFilterEvaluatorStartup() { InitFilterEvaluatorUnit(); }
    ~TFilterEvaluatorStartup() { UnregisterEvaluatorFactory(&CreateRemObjEvaluator); }
} GFilterEvaluatorStartup;
} // namespace
