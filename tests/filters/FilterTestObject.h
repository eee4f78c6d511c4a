/*
 * Gives the filter tests a full route in memory, from program text to a working evaluator. Getters
 * registered under one object name read a plain struct through an untyped pointer; the compiler
 * double and the evaluator find the fields by that same name, so registration has to come first. A
 * program is compiled, packed into a stream with the fields it used, and loaded back as an
 * evaluator. The getter counts and the installed data provider are shared by the whole process and
 * outlive a single evaluator.
 */
#pragma once

// A task-like filter object for the compile and evaluation tests: one field of every field
// type, getters that count their calls, a manager double for the compiler and a data
// provider double.

#include "filters/FilterEvaluator.h"
#include "filters/FilterScript.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QHash>
#include <QtEndian>

namespace filtertest {

// Key for the registration and for both lookups, in TManagerDouble and EvaluatorFor; all three
// must use the same value.
inline const QString ObjectName = QStringLiteral("{F1E2D3C4-0000-4000-8000-00000000F17E}");

// The member types matter: Counted picks the kind of getter from them. The date members go through
// the double branch.
struct TTask
{
    QString Caption;
    QString Notes;
    bool Complete = false;
    qint32 Effort = 0;
    double TimeRequiredMin = 0;
    TDateTime DueDateTime = 0;
    TDateTime StartDateTime = 0;
    TDateTime CreatedDateTime = 0;
    qint32 AssignedTo = 0;
    qint32 Goal = 0;
    qint32 ProjectStatus = 0;
    qint32 TaskState = 0;
    qint32 Recurrence = 0;
    // Starts at -1 and not 0, so the condition Flag<>-1 is false for a default task.
    qint32 Flag = -1;
    TZUVIDList Tags;
    TZUVIDList Contexts;
};

// Getter calls by field name.
inline QHash<QString, int> &GetterCalls()
{
    // One map serves all translation units, because the function is inline. Nothing here resets
    // it, so counts add up across evaluations until a test clears them.
    static QHash<QString, int> calls;
    return calls;
}

// Unchecked cast: p must point to a live TTask.
inline TTask &T(void *p) { return *static_cast<TTask *>(p); }

// Wraps a getter so that each call is counted before the value is read. The wrapper is chosen at
// compile time from the exact return type; whatever is not bool, qint32, QString or double must be
// a pointer to an ID list, or the last branch does not compile. Name and getter are captured by
// value, because the wrapper lives on after registration.
template <typename F> TZUVGetDataFunc Counted(const QString &aName, F aGetter)
{
    using R = decltype(aGetter(std::declval<TTask &>()));
    if constexpr (std::is_same_v<R, bool>)
        return TZUVGetBooleanFunc([=](void *p) { ++GetterCalls()[aName]; return aGetter(T(p)); });
    else if constexpr (std::is_same_v<R, qint32>)
        return TZUVGetIntegerFunc([=](void *p) { ++GetterCalls()[aName]; return aGetter(T(p)); });
    else if constexpr (std::is_same_v<R, QString>)
        return TZUVGetStringFunc([=](void *p) { ++GetterCalls()[aName]; return aGetter(T(p)); });
    else if constexpr (std::is_same_v<R, double>)
        return TZUVGetFloatFunc([=](void *p) { ++GetterCalls()[aName]; return aGetter(T(p)); });
    else
        return TZUVGetIDListFunc([=](void *p) -> const TZUVIDList * { ++GetterCalls()[aName]; return aGetter(T(p)); });
}

inline void RegisterTestObject()
{
    // Makes the function cheap to call from every test: the fields are registered once per
    // process, and later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    InitFilterEvaluatorUnit();
    auto reg = [](const char *aName, PZUVTypeInfo aType, TZUVGetDataFunc aGetter) {
        RegisterObjectField(ObjectName, QString::fromLatin1(aName), aType, aGetter, true);
    };
    // The name passed to Counted is the key in GetterCalls and keeps this spelling, while the
    // compiler reports used fields in upper case, as in CAPTION.
    reg("Caption", tiString, Counted("Caption", [](TTask &t) { return t.Caption; }));
    reg("Notes", tiString, Counted("Notes", [](TTask &t) { return t.Notes; }));
    reg("Complete", tiBoolean, Counted("Complete", [](TTask &t) { return t.Complete; }));
    reg("Effort", tiInteger, Counted("Effort", [](TTask &t) { return t.Effort; }));
    reg("TimeRequiredMin", tiDouble, Counted("TimeRequiredMin", [](TTask &t) { return t.TimeRequiredMin; }));
    reg("DueDateTime", tiDateTime, Counted("DueDateTime", [](TTask &t) { return t.DueDateTime; }));
    reg("StartDateTime", tiDateTime, Counted("StartDateTime", [](TTask &t) { return t.StartDateTime; }));
    reg("CreatedDateTime", tiDateTime, Counted("CreatedDateTime", [](TTask &t) { return t.CreatedDateTime; }));
    // From here to Flag the getters all return qint32. Only the type info tells these fields
    // apart.
    reg("AssignedTo", tiPeople, Counted("AssignedTo", [](TTask &t) { return t.AssignedTo; }));
    reg("Goal", tiGoals, Counted("Goal", [](TTask &t) { return t.Goal; }));
    reg("ProjectStatus", tiProjectStatuses, Counted("ProjectStatus", [](TTask &t) { return t.ProjectStatus; }));
    reg("TaskState", tiTaskStates, Counted("TaskState", [](TTask &t) { return t.TaskState; }));
    reg("Recurrence", tiRecurrencePattern, Counted("Recurrence", [](TTask &t) { return t.Recurrence; }));
    reg("Flag", tiFlags, Counted("Flag", [](TTask &t) { return t.Flag; }));
    // Returns the address of the task's own list, not a copy, so the pointer is valid only as long
    // as the task.
    reg("Tags", tiTags, Counted("Tags", [](TTask &t) { return &t.Tags; }));
    reg("Contexts", tiContexts, Counted("Contexts", [](TTask &t) { return &t.Contexts; }));
}

// The filter manager as the compiler sees it.
class TManagerDouble : public IRemObjCompilerSupport
{
public:
    // Looks the definitions up once, so RegisterTestObject must have run before a double is built.
    TManagerDouble() : FFields(GetObjectFieldDefs(ObjectName)) {}
    IZUVFieldDefsPtr GetInternalFields() override { return FFields; }
    // The compiler writes into the member itself; the double must therefore outlive the compile.
    TZUVStringFieldDefs *GetInternalUsedFields() override { return &Used; }

    QStringList UsedNames() const
    {
        QStringList names;
        for (int i = 0; i < Used.GetFieldCount(); ++i)
            names << Used.GetFieldName(i);
        return names;
    }

    // Public so that tests can check field types and EvaluatorFor can serialize the list after
    // compiling.
    TZUVStringFieldDefs Used;

private:
    IZUVFieldDefsPtr FFields;
};

// Containment answered from the task's own list; records the moment asked for.
class TProviderDouble : public TZUVDataBaseInfo
{
public:
    int Calls = 0;
    QList<TDateTime> ContextMoments;

    bool ContainsAllContexts(const TZUVIDList *aIDs, const QByteArray &aFilter, TDateTime aFor, bool) override
    {
        // Recorded before the answer is computed, so a negative answer leaves its moment too. The
        // moment does not influence the result, and the last parameter is ignored.
        ContextMoments << aFor;
        return ContainsAll(aIDs, aFilter);
    }
    bool ContainsAllTags(const TZUVIDList *aIDs, const QByteArray &aFilter) override { return ContainsAll(aIDs, aFilter); }

private:
    // True when every filter ID is in the list. With the list 1, 2 and the filter 2, 3 the ID 3 is
    // missing, so the answer is false. A filter without IDs gives true even for a null list, as
    // the null check sits inside the loop. Calls counts tag and context queries together.
    bool ContainsAll(const TZUVIDList *aIDs, const QByteArray &aFilter)
    {
        ++Calls;
        for (qint32 id : IDsOfIDText(aFilter))
            if (!aIDs || !aIDs->contains(id))
                return false;
        return true;
    }
};

// Installs a provider for one test.
class TProviderScope
{
public:
    // The scope does not delete the provider, which has to live at least as long. The destructor
    // clears the provider instead of restoring an earlier one, so scopes must not be nested.
    explicit TProviderScope(TZUVDataBaseInfo *aProvider) { SetDataProvider(aProvider); }
    ~TProviderScope() { ClearDataProvider(); }
};

// An ID text (count, IDs) in the script's character-code form, as the list editors write it.
inline QString IDTextScript(std::initializer_list<qint32> aIDs)
{
    // The list with the single ID 7 becomes #1#0#0#0#7#0#0#0, and an empty list becomes #0#0#0#0.
    QByteArray bytes;
    auto add = [&](qint32 v) {
        uchar b[4];
        // Fixes the byte order, so the text is the same on any host.
        qToLittleEndian<qint32>(v, b);
        bytes.append(reinterpret_cast<const char *>(b), 4);
    };
    add(static_cast<qint32>(aIDs.size()));
    for (qint32 id : aIDs)
        add(id);
    QString s;
    // The cast keeps bytes above 127 positive where char is signed: the ID -1 gives #255 four
    // times.
    for (char c : bytes)
        s += u'#' + QString::number(static_cast<uchar>(c));
    return s;
}

// Puts a 32-bit byte count before the data. Empty data still yields the count 0, so a reader can
// step over the block.
inline QByteArray Block(const QByteArray &aBytes)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    WriteInt32(b, static_cast<qint32>(aBytes.size()));
    WriteBytes(b, aBytes);
    return b.data();
}

// A filter stream as the manager writes it.
inline QByteArray FilterStream(const QByteArray &aExecData, const QByteArray &aUsedFields,
                               const QByteArray &aExpression = QByteArray(), qint32 aVersion = 2)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    WriteBytes(b, QByteArray("qzfs"));
    WriteInt32(b, aVersion);
    // The order is fixed: byte code, used fields, an empty block, expression. The empty block has
    // to be written, or the expression would move up into its place.
    return b.data() + Block(aExecData) + Block(aUsedFields) + Block(QByteArray()) + Block(aExpression);
}

// Compiles a complete program against the test object and makes its evaluator.
inline IZUVFilterEvaluatorPtr EvaluatorFor(const QString &aProgram, QStringList *aUsed = nullptr)
{
    RegisterTestObject();
    TManagerDouble manager;
    // Must come before the stream is built, because compiling is what fills manager.Used.
    const QByteArray code = CompileFilterProgram(aProgram.toUtf8(), &manager);
    if (aUsed)
        *aUsed = manager.UsedNames();
    // Kept in a named variable because QBuffer refers to the array and does not copy it. Both are
    // gone on return, so the evaluator has to be done with the stream by then.
    QByteArray stream = FilterStream(code, FieldDefsToString(manager.Used), aProgram.toUtf8());
    QBuffer buffer(&stream);
    buffer.open(QIODevice::ReadOnly);
    return CreateFilterEvaluator(&buffer, GetObjectFields(ObjectName));
}

// Takes a bare expression, where EvaluatorFor expects a complete program from begin to end.
inline IZUVFilterEvaluatorPtr ExpressionEvaluator(const QString &aExpression)
{
    return EvaluatorFor(ExpressionToFilterProgram(aExpression));
}

} // namespace filtertest
