/*
 * Exercises the type registry, field definition lists and their binary form, object fields read
 * through typed accessors, and the single slots for data provider, manager factory and evaluator
 * factory. Reading an object runs in three steps: getters taking a void pointer are registered
 * under an object name, GetObjectFields builds a field set from them, and SetData points that set
 * at a TTestTask whose values the accessors then fetch. The registries are process-wide, so the
 * tests share them. They therefore register a common object once, take new names or types on each
 * run, or put back what they replaced. A type has to be registered before an accessor class can be
 * attached to it.
 */
#include "filters/FilterEvaluator.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include "FreshRegistrations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using zuvtest::MessageOf;

// Runs aCall and returns the message of the exception of type E it raises.
// Types the registry does not know.
constexpr TZUVTypeInfo UnknownType{"Unknown", TZUVTypeKind::Integer};

// The record behind the void pointer given to SetData. Each member feeds one getter in
// RegisterTestObject, so a new member is out of the filter's sight until a getter is registered
// for it.
struct TTestTask
{
    qint32 Importance = 0;
    bool Done = false;
    QString Caption;
    double Estimate = 0;
    TDateTime Due = 0;
    qint32 Flag = -1;
    TZUVIDList Contexts;
};

// The cast is unchecked: it holds only because the tests hand SetData the address of a TTestTask
// and nothing else. A getter run on a pointer to another type would read foreign memory.
TTestTask *Task(void *p) { return static_cast<TTestTask *>(p); }

} // namespace

// Pins the number of each built-in type. The numbers are written into the used-fields string
// (tiDateTime goes out as 05000000), so renumbering a row would change the meaning of strings
// already written.
TEST(ZuvFieldTypes, TableIndexesAndNames)
{
    RegisterZUVFilterTypes();
    RegisterZUVFilterTypes(); // a second call registers nothing (and so raises nothing)
    const struct
    {
        qint32 Index;
        PZUVTypeInfo Type;
        const char *Name;
        TZUVTypeKind Kind;
    } table[] = {
        {1, tiInteger, "Integer", TZUVTypeKind::Integer},
        {2, tiBoolean, "Boolean", TZUVTypeKind::Boolean},
        {3, tiString, "string", TZUVTypeKind::String},
        {4, tiDouble, "Double", TZUVTypeKind::Float},
        {5, tiDateTime, "TDateTime", TZUVTypeKind::Float},
        {6, tiTags, "TmftTags", TZUVTypeKind::IDList},
        {7, tiProjectStatuses, "TmftProjectStatuses", TZUVTypeKind::Integer},
        {8, tiGoals, "TmftGoals", TZUVTypeKind::Integer},
        {9, tiPeople, "TmftPeople", TZUVTypeKind::Integer},
        {10, tiTaskStates, "TmftTaskStates", TZUVTypeKind::Integer},
        {11, tiContexts, "TmftContexts", TZUVTypeKind::IDList},
        {12, tiRecurrencePattern, "TmftRecurrencePattern", TZUVTypeKind::Integer},
        {13, tiFlags, "TmftFlags", TZUVTypeKind::Integer},
    };
    // Each row is checked in both directions, type to index and index to type, so two types that
    // swapped places would show up. The name is looked up in upper case to prove that
    // FieldTypeNameToIndex ignores case, while FieldTypeName must return the spelling of the
    // table.
    for (const auto &row : table) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(FieldTypeToIndex(row.Type), row.Index);
        EXPECT_EQ(IndexToFieldType(row.Index), row.Type);
        EXPECT_EQ(FieldTypeName(row.Type), QString::fromLatin1(row.Name));
        EXPECT_EQ(row.Type->Kind, row.Kind);
        EXPECT_EQ(FieldTypeNameToIndex(QString::fromLatin1(row.Name).toUpper()), row.Index);
        EXPECT_NO_THROW(CheckFieldType(row.Type));
    }
    EXPECT_EQ(FieldTypeNameToIndex(QStringLiteral("tdatetime")), 5);
    // An empty name and a null type are not errors: both map to -1, and -1 maps back to a null
    // type. A name or type that is given but unknown raises instead, as the next test shows.
    EXPECT_EQ(FieldTypeNameToIndex(QString()), -1);
    EXPECT_EQ(FieldTypeToIndex(nullptr), -1);
    EXPECT_EQ(IndexToFieldType(-1), nullptr);
}

TEST(ZuvFieldTypes, DuplicatesAndUnknownsAreRefused)
{
    RegisterZUVFilterTypes();
    // Index and type must each be free. Here the type is new but index 1 is taken; in the next
    // check index 77 is free but the type already has index 1. Both give the same message, with
    // the type name and the index asked for.
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { RegisterFieldType(1, &UnknownType); }),
              "type or type index already registered:(Unknown 1)");
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { RegisterFieldType(77, tiInteger); }),
              "type or type index already registered:(Integer 77)");
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { FieldTypeToIndex(&UnknownType); }),
              "type Unknown not registered in ZUV");
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { FieldTypeNameToIndex(QStringLiteral("Int")); }),
              "type Int not registered in ZUV");
    // 14 is the first index after the built-in table. It stays free even when other tests add
    // types, because FreshType starts numbering at 1001.
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { IndexToFieldType(14); }),
              "type index=14 not registered in ZUV");
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { CheckFieldType(nullptr); }), "Type info is nil");
    EXPECT_EQ(MessageOf<EZUVTypeException>([] { CheckFieldType(&UnknownType); }),
              "type Unknown not registered in ZUV");
    // The failed registrations left nothing behind.
    EXPECT_EQ(IndexToFieldType(1), tiInteger);
    // 77 was the free index in the refused registration of tiInteger, so finding it now would mean
    // that the index was stored before the type was checked.
    EXPECT_THROW(IndexToFieldType(77), EZUVTypeException);
}

TEST(ZuvFieldDefs, LookupIsCaseInsensitiveAndNewFieldsVisible)
{
    TZUVStringFieldDefs defs;
    defs.AddField(QStringLiteral("DueDateTime"), tiDateTime);
    defs.AddField(QStringLiteral("Caption"), tiString);
    // Only index 1, Caption, is switched off. Index 0 is left alone to show that a field added
    // without further calls starts out visible.
    defs.SetVisibleInQueryEditor(1, false);
    EXPECT_EQ(defs.GetFieldCount(), 2);
    EXPECT_EQ(defs.IndexOf(QStringLiteral("DUEDATETIME")), 0);
    EXPECT_EQ(defs.IndexOf(QStringLiteral("caption")), 1);
    EXPECT_EQ(defs.IndexOf(QStringLiteral("Notes")), -1);
    EXPECT_EQ(defs.GetFieldType(0), tiDateTime);
    EXPECT_TRUE(defs.GetVisibleInQueryEditor(0));
    EXPECT_FALSE(defs.GetVisibleInQueryEditor(1));
    // Valid indexes run from 0 to the count less one, so with two fields 2 is the first one out of
    // range and must raise.
    EXPECT_THROW(defs.GetFieldName(2), Exception);
}

TEST(ZuvFieldDefs, UsedFieldsStringLayoutAndRoundTrip)
{
    TZUVStringFieldDefs defs;
    defs.AddField(QStringLiteral("DUEDATETIME"), tiDateTime);
    defs.AddField(QStringLiteral("FLAG"), tiFlags);
    const QByteArray text = FieldDefsToString(defs);
    // The layout is a 32-bit little-endian count, then for each field its type index, its name
    // length and the name without a terminator. Here: count 2; type 5 (tiDateTime), length 0x0b =
    // 11, DUEDATETIME; type 0x0d = 13 (tiFlags), length 4, FLAG.
    const QByteArray expected = QByteArray::fromHex("02000000"
                                                    "05000000"
                                                    "0b000000") +
                                "DUEDATETIME" + QByteArray::fromHex("0d00000004000000") + "FLAG";
    EXPECT_EQ(text, expected);

    const TZUVStringFieldDefsPtr back = StringToFieldDefs(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetFieldCount(), 2);
    EXPECT_EQ(back->GetFieldName(0), "DUEDATETIME");
    EXPECT_EQ(back->GetFieldType(0), tiDateTime);
    EXPECT_EQ(back->GetFieldName(1), "FLAG");
    EXPECT_EQ(back->GetFieldType(1), tiFlags);

    // Counts and lengths are full 32-bit values.
    TZUVStringFieldDefs many;
    // 300 is more than one byte can hold: a count cut to a byte would come back as 44. The last
    // field, F299, also shows that reading stays in step over the whole string.
    for (int i = 0; i < 300; ++i)
        many.AddField(QStringLiteral("F%1").arg(i), tiInteger);
    const TZUVStringFieldDefsPtr manyBack = StringToFieldDefs(FieldDefsToString(many));
    ASSERT_TRUE(manyBack);
    ASSERT_EQ(manyBack->GetFieldCount(), 300);
    EXPECT_EQ(manyBack->GetFieldName(299), "F299");

    // No fields is a valid state, written as a count of zero. It must come back as an object with
    // no fields, because a null result is kept for strings that can't be read.
    const TZUVStringFieldDefsPtr empty = StringToFieldDefs(FieldDefsToString(TZUVStringFieldDefs()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetFieldCount(), 0);
}

TEST(ZuvFieldDefs, UnreadableUsedFieldsStringGivesNoFieldDefs)
{
    TZUVStringFieldDefs defs;
    defs.AddField(QStringLiteral("CAPTION"), tiString);
    // This is 19 bytes long: three 4-byte numbers and the 7 letters of CAPTION. Dropping one byte
    // cuts the name, and keeping three cuts the count itself.
    const QByteArray good = FieldDefsToString(defs);
    // Each text breaks one rule of the layout, and the answer must be null, not an exception. The
    // unknown type index is 0x63 = 99, ffffffff reads as -1, and ffffff7f reads as 2147483647 with
    // only four bytes following, so the count can't be trusted for reserving memory or for
    // looping.
    const struct
    {
        const char *Case;
        QByteArray Text;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut off in the name", good.left(good.size() - 1)},
        {"cut off in the count", good.left(3)},
        {"unknown type index", QByteArray::fromHex("01000000630000000100000041")},
        {"negative name length", QByteArray::fromHex("0100000001000000ffffffff")},
        {"negative count", QByteArray::fromHex("ffffffff")},
        {"count far beyond the data", QByteArray::fromHex("ffffff7f01000000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(StringToFieldDefs(c.Text), nullptr);
    }
}

TEST(ZuvFieldDefs, ReadFieldDefsAnsiString)
{
    // Two length-prefixed strings in a row: the first is complete, while the second announces 5
    // bytes and has 2. The first read must stop exactly at the second length. The short one raises
    // EReadError here, whereas StringToFieldDefs answers such damage with null.
    QByteArray data = QByteArray::fromHex("03000000") + "abc" + QByteArray::fromHex("05000000") + "xy";
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadFieldDefsAnsiString(buffer), "abc");
    EXPECT_THROW(ReadFieldDefsAnsiString(buffer), EReadError);
}

namespace {

const QString TestObject = QStringLiteral("{TEST-OBJECT-1}");

// A small filter object with one field per getter shape and one hidden field.
void RegisterTestObject()
{
    // Several tests need this object and its registration outlives each of them, so the first
    // caller registers the fields and later callers return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The getter is wrapped in a named function type because registration compares its shape with
    // the field type and raises TZUVInternalError on a mismatch. Several types share a shape:
    // tiInteger and tiFlags use the integer getter, tiDouble and tiDateTime the float getter. The
    // last argument is the visibility in the query editor.
    RegisterObjectField(TestObject, QStringLiteral("Importance"), tiInteger,
                        TZUVGetIntegerFunc([](void *p) { return Task(p)->Importance; }), true);
    RegisterObjectField(TestObject, QStringLiteral("Complete"), tiBoolean,
                        TZUVGetBooleanFunc([](void *p) { return Task(p)->Done; }), true);
    RegisterObjectField(TestObject, QStringLiteral("Caption"), tiString,
                        TZUVGetStringFunc([](void *p) { return Task(p)->Caption; }), false);
    RegisterObjectField(TestObject, QStringLiteral("TimeRequiredMin"), tiDouble,
                        TZUVGetFloatFunc([](void *p) { return Task(p)->Estimate; }), true);
    RegisterObjectField(TestObject, QStringLiteral("DueDate"), tiDateTime,
                        TZUVGetFloatFunc([](void *p) { return Task(p)->Due; }), true);
    RegisterObjectField(TestObject, QStringLiteral("Flag"), tiFlags,
                        TZUVGetIntegerFunc([](void *p) { return Task(p)->Flag; }), true);
    // Returns the address of the list inside the task, so the pointer a caller gets is good only
    // while that task lives.
    RegisterObjectField(TestObject, QStringLiteral("Contexts"), tiContexts,
                        TZUVGetIDListFunc([](void *p) { return &Task(p)->Contexts; }), true);
    // The second true keeps the field out of the field definitions. Its getter ignores the
    // pointer, so it can be read from a field set that never had SetData called.
    RegisterObjectFieldEx(TestObject, QStringLiteral("Secret"), tiInteger,
                          TZUVGetIntegerFunc([](void *) { return 42; }), true, true);
}

} // namespace

TEST(ZuvFilterObjects, FieldDefsLeaveOutHiddenFieldsThatScriptsStillRead)
{
    RegisterTestObject();
    // The object name is given in lower case on purpose: objects are found without regard to case.
    // The definitions list 7 of the 8 registered fields, in order of registration, with Secret
    // left out.
    const IZUVFieldDefsPtr defs = GetObjectFieldDefs(TestObject.toLower());
    ASSERT_EQ(defs->GetFieldCount(), 7);
    const char *names[] = {"Importance", "Complete", "Caption", "TimeRequiredMin",
                           "DueDate", "Flag", "Contexts"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(defs->GetFieldName(i), QString::fromLatin1(names[i]));
    EXPECT_EQ(defs->GetFieldType(6), tiContexts);
    EXPECT_FALSE(defs->GetVisibleInQueryEditor(2));
    EXPECT_TRUE(defs->GetVisibleInQueryEditor(3));

    // The raw registration info still counts all 8 fields, and the accessor for the hidden one
    // works. Hiding affects the listing, not the reading.
    EXPECT_EQ(GetObjectFieldsInfo(TestObject).size(), 8u);
    const IZUVFieldsPtr fields = GetObjectFields(TestObject);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("secret"))->AsInteger(), 42);
}

TEST(ZuvFilterObjects, ReRegisteringUpdatesButKeepsTheFirstGetter)
{
    static int run = 0; // objects of this run's own (FreshRegistrations.h says why)
    ++run;
    const QString obj = QStringLiteral("{TEST-OBJECT-2-%1}").arg(run);
    RegisterObjectFieldEx(obj, QStringLiteral("A"), tiInteger,
                          TZUVGetIntegerFunc([](void *) { return 1; }), true, true);
    RegisterObjectFieldEx(obj, QStringLiteral("A"), tiGoals,
                          TZUVGetIntegerFunc([](void *) { return 2; }), false, false);
    // A later "hidden" cannot hide a field that was listed.
    RegisterObjectFieldEx(obj, QStringLiteral("A"), tiGoals, TZUVGetDataFunc(), true, true);
    // A name differing in case only is another field.
    RegisterObjectField(obj, QStringLiteral("a"), tiInteger, TZUVGetIntegerFunc([](void *) { return 3; }),
                        true);

    // Three registrations of "A" gave one entry and "a" gave a second. The entry for "A" has taken
    // over the later type tiGoals and the later visibility, but its hidden flag, once cleared by
    // the second call, stays cleared.
    const TObjectFieldsInfo info = GetObjectFieldsInfo(obj);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].FieldType, tiGoals);
    EXPECT_FALSE(info[0].DoNotAddToFieldDef);
    EXPECT_TRUE(info[0].VisibleInQueryBuilder);
    // The answer 1 proves two things. The second getter, returning 2, did not replace the first,
    // and the look-up, which ignores case and so also matches "a" with its 3, stops at the field
    // registered earlier.
    EXPECT_EQ(GetObjectFields(obj)->FieldByName(QStringLiteral("A"))->AsInteger(), 1);

    // A field registered without getter takes the first one given later.
    const QString obj3 = QStringLiteral("{TEST-OBJECT-3-%1}").arg(run);
    RegisterObjectField(obj3, QStringLiteral("B"), tiInteger, TZUVGetDataFunc(), true);
    // A missing getter is reported when the field set is built, before a filter could run into it.
    // The field definitions don't need getters, so GetObjectFieldDefs works on the same object.
    EXPECT_EQ(MessageOf<Exception>([&] { GetObjectFields(obj3); }),
              QStringLiteral("Get Field Data Func \"B\" in object \"%1\" not assigned").arg(obj3));
    EXPECT_EQ(GetObjectFieldDefs(obj3)->GetFieldCount(), 1);
    RegisterObjectField(obj3, QStringLiteral("B"), tiInteger, TZUVGetIntegerFunc([](void *) { return 7; }),
                        true);
    EXPECT_EQ(GetObjectFields(obj3)->FieldByName(QStringLiteral("b"))->AsInteger(), 7);
}

TEST(ZuvFilterObjects, RegistrationErrors)
{
    EXPECT_EQ(MessageOf<Exception>([] { GetObjectFieldsInfo(QStringLiteral("{NOPE}")); }),
              "ZUVFilteringIntf:Object \"{NOPE}\" not registered");
    EXPECT_THROW(GetObjectFieldDefs(QStringLiteral("{NOPE}")), Exception);
    EXPECT_EQ(MessageOf<EZUVTypeException>([] {
                  RegisterObjectField(QStringLiteral("{TEST-OBJECT-4}"), QStringLiteral("X"),
                                      &UnknownType, TZUVGetIntegerFunc([](void *) { return 0; }), true);
              }),
              "type Unknown not registered in ZUV");
    // A getter of another shape than the type's would fail only when a filter runs.
    EXPECT_THROW(RegisterObjectField(QStringLiteral("{TEST-OBJECT-4}"), QStringLiteral("X"), tiString,
                                     TZUVGetIntegerFunc([](void *) { return 0; }), true),
                 TZUVInternalError);
    // Both registrations for this object failed. The object must still be unknown, which shows
    // that type and getter shape are checked before an entry for the object is made.
    EXPECT_THROW(GetObjectFieldsInfo(QStringLiteral("{TEST-OBJECT-4}")), Exception);
}

TEST(ZuvFieldAccessors, ReadTheCurrentObjectThroughTypedAccessors)
{
    RegisterTestObject();
    TTestTask first;
    first.Importance = 5;
    first.Done = true;
    first.Caption = QStringLiteral("Ünïcode");
    first.Estimate = 1.5;
    first.Due = 45000.25;
    first.Flag = 3;
    first.Contexts = {4, 2};
    TTestTask second;
    second.Caption = QStringLiteral("second");

    const IZUVFieldsPtr fields = GetObjectFields(TestObject);
    // SetData stores which task to read, and the accessors ask for it at each call. That is why
    // the caption accessor obtained below gives the text of the second task after the next
    // SetData, without being looked up again.
    fields->SetData(&first);
    const IZUVFieldPtr caption = fields->FieldByName(QStringLiteral("CAPTION"));
    EXPECT_EQ(fields->FieldByName(QStringLiteral("importance"))->AsInteger(), 5);
    EXPECT_TRUE(fields->FieldByName(QStringLiteral("Complete"))->AsBoolean());
    EXPECT_EQ(caption->AsString(), first.Caption);
    EXPECT_DOUBLE_EQ(fields->FieldByName(QStringLiteral("TimeRequiredMin"))->AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(fields->FieldByName(QStringLiteral("duedate"))->AsDateTime(), 45000.25);
    EXPECT_EQ(fields->FieldByName(QStringLiteral("Flag"))->AsInteger(), 3);
    // The list is the object's own, not a copy.
    EXPECT_EQ(fields->FieldByName(QStringLiteral("Contexts"))->AsPointer(), &first.Contexts);

    fields->SetData(&second);
    EXPECT_EQ(caption->AsString(), "second");
    EXPECT_FALSE(fields->FieldByName(QStringLiteral("Complete"))->AsBoolean());

    // The message carries the name in upper case, not as it was typed, so a caller can't compare
    // it with its own spelling.
    EXPECT_EQ(MessageOf<Exception>([&] { fields->FieldByName(QStringLiteral("DueDateTime")); }),
              "Field \"DUEDATETIME\" not found");
}

TEST(ZuvFieldAccessors, OneAccessorPerFieldWhileReferencedAndOwnerKeptAlive)
{
    RegisterTestObject();
    TTestTask task;
    task.Due = 100;
    IZUVFieldsPtr fields = GetObjectFields(TestObject);
    fields->SetData(&task);
    IZUVFieldPtr a = fields->FieldByName(QStringLiteral("duedate"));
    IZUVFieldPtr b = fields->FieldByName(QStringLiteral("DueDate"));
    EXPECT_EQ(a, b);
    // A weak reference watches the accessor without keeping it alive. If the field set held its
    // accessors strongly, the reference would not expire after both resets; since accessors hold
    // the set strongly, the two would then keep each other alive for good.
    std::weak_ptr<IZUVField> watch = a;
    a.reset();
    b.reset();
    EXPECT_TRUE(watch.expired());
    // A released accessor is created afresh on the next request.
    IZUVFieldPtr c = fields->FieldByName(QStringLiteral("DUEDATE"));
    EXPECT_DOUBLE_EQ(c->AsDateTime(), 100);

    // The accessor holds its owner: it still reads after the caller's reference is gone.
    std::weak_ptr<IZUVFields> owner = fields;
    fields.reset();
    EXPECT_FALSE(owner.expired());
    EXPECT_DOUBLE_EQ(c->AsDateTime(), 100);
    // The accessor was the last holder of the field set, so dropping it must free the set too.
    // This closes the check that the two don't form a cycle.
    c.reset();
    EXPECT_TRUE(owner.expired());
}

TEST(ZuvFieldAccessors, EachAccessorAnswersOnlyItsOwnType)
{
    RegisterTestObject();
    TTestTask task;
    const IZUVFieldsPtr fields = GetObjectFields(TestObject);
    fields->SetData(&task);
    const IZUVFieldPtr flag = fields->FieldByName(QStringLiteral("Flag"));
    // tiFlags has no accessor class of its own: it is served by the integer one, which is also the
    // class named in the error message below.
    ASSERT_NE(dynamic_cast<TZuvPtrIntegerField *>(flag.get()), nullptr);
    EXPECT_EQ(MessageOf<Exception>([&] { flag->AsString(); }),
              "TZuvPtrIntegerField:Data type not supported");
    const struct
    {
        const char *Field;
        const char *Class;
    } rows[] = {
        {"Importance", "TZuvPtrIntegerField"}, {"Complete", "TZuvPtrBooleanField"},
        {"Caption", "TZuvPtrStringField"},     {"TimeRequiredMin", "TZuvPtrDoubleField"},
        {"DueDate", "TZuvPtrDateTimeField"},   {"Contexts", "TZuvPtrTagsField"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Field);
        const IZUVFieldPtr field = fields->FieldByName(QString::fromLatin1(row.Field));
        EXPECT_STREQ(dynamic_cast<TZuvPtrBaseField &>(*field).ClassName(), row.Class);
        const QString expected = QString::fromLatin1(row.Class) + ":Data type not supported";
        int failures = 0;
        // The six operations are held as separate calls so that one that raises doesn't keep the
        // rest from running. Each row must fail exactly five times. For DueDate only AsDateTime
        // works: AsDouble is refused although both rest on a float getter.
        const std::function<void()> calls[] = {
            [&] { field->AsString(); },   [&] { field->AsBoolean(); },
            [&] { field->AsDouble(); },   [&] { field->AsInteger(); },
            [&] { field->AsDateTime(); }, [&] { field->AsPointer(); },
        };
        for (const auto &call : calls) {
            try {
                call();
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), expected);
                ++failures;
            }
        }
        EXPECT_EQ(failures, 5); // all but its own operation
    }
}

TEST(ZuvFieldAccessors, AccessorClassRegistry)
{
    // Every registered type has an accessor class.
    for (qint32 i = 1; i <= 13; ++i)
        EXPECT_NO_THROW(FindPtrFieldClass(IndexToFieldType(i))) << i;
    EXPECT_EQ(FindPtrFieldClass(tiTaskStates), &TZuvPtrIntegerField::Create);
    EXPECT_EQ(FindPtrFieldClass(tiContexts), &TZuvPtrTagsField::Create);

    const filtertest::TFreshType own = filtertest::FreshType("OwnType");
    // The order of steps matters here: an unregistered type is refused, then the type is
    // registered but has no accessor class, which gives a different error, and only then can a
    // class be attached.
    EXPECT_THROW(RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, own.Type), EZUVTypeException);
    RegisterFieldType(own.Index, own.Type);
    EXPECT_EQ(MessageOf<Exception>([&] { FindPtrFieldClass(own.Type); }),
              "Type OwnType does not have any supported fields");
    // The last registration for a type wins.
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, own.Type);
    RegisterPtrFieldClass(&TZuvPtrStringField::Create, own.Type);
    EXPECT_EQ(FindPtrFieldClass(own.Type), &TZuvPtrStringField::Create);
}

namespace {

// Overrides two operations and leaves the others to the base class, where they raise
// EAbstractError. The test below relies on those gaps, so adding an override here would break its
// last checks.
class TFakeProvider : public TZUVDataBaseInfo
{
public:
    qint32 ListFieldGetIDByName(const QString &aListName, const QString &aName) override
    {
        return aListName == "contexts" && aName == "Home" ? 12 : -1;
    }
    bool ContainsAllTags(const TZUVIDList *aIDs, const QByteArray &aText) override
    {
        // Looks only at the sizes of the two arguments, one ID and eight bytes, which is enough to
        // show that both arrive through the forwarding function.
        return aIDs && aIDs->size() == 1 && aText.size() == 8;
    }
};

struct TProviderScope
{
    explicit TProviderScope(TZUVDataBaseInfo *aProvider) { SetDataProvider(aProvider); }
    // Runs also when a test ends early through a fatal assertion or an exception, so no provider
    // is left registered for the next test.
    ~TProviderScope() { ClearDataProvider(); }
};

} // namespace

TEST(ZuvDataProvider, ForwardsToTheRegisteredProvider)
{
    // Starts from a known state, since the checks below need the slot to be empty.
    ClearDataProvider();
    EXPECT_FALSE(DataProviderAssigned());
    EXPECT_EQ(MessageOf<TExDatabaseCriticalException>([] { CheckDataProvider(); }),
              "Internal error: procedure CheckDataProvider; FRTavoroDataBaseInfo=nil");
    EXPECT_THROW(ProviderListFieldGetIDByName(QStringLiteral("contexts"), QStringLiteral("Home")),
                 TExDatabaseException);

    TFakeProvider provider;
    // Declared after the provider and so destroyed before it: the registered pointer is cleared
    // while the provider still exists.
    TProviderScope scope(&provider);
    EXPECT_TRUE(DataProviderAssigned());
    EXPECT_EQ(ProviderListFieldGetIDByName(QStringLiteral("contexts"), QStringLiteral("Home")), 12);
    const TZUVIDList ids{5};
    EXPECT_TRUE(ProviderContainsAllTags(&ids, QByteArray(8, '\0')));
    // Operations the provider leaves out fail with the abstract-operation error.
    EXPECT_EQ(MessageOf<EAbstractError>([] {
                  ProviderListFieldGetNameByID(QStringLiteral("flags"), 1);
              }),
              "Abstract Error");
    EXPECT_THROW(ProviderListFieldGetIDByNameCreate(QStringLiteral("tags"), QStringLiteral("x")),
                 EAbstractError);
    EXPECT_THROW(ProviderContainsAllContexts(&ids, QByteArray(), 0, true), EAbstractError);
}

namespace {

int GManagerCalls = 0;
// Returns null because the test only asks whether the factory was called. Registration and removal
// go by the function's address, which is why a second factory with its own address is needed to
// test the refusals.
std::shared_ptr<IZUVFilterManager> FakeManagerFactory()
{
    ++GManagerCalls;
    return nullptr;
}
std::shared_ptr<IZUVFilterManager> OtherManagerFactory() { return nullptr; }

int GEvaluatorCalls = 0;
QIODevice *GEvaluatorStream = nullptr;
std::shared_ptr<IZUVFilterEvaluator> FakeEvaluatorFactory(QIODevice *aStream, const IZUVFieldsPtr &)
{
    ++GEvaluatorCalls;
    // Kept so the test can compare it with the stream it passed in; the pointer is not read
    // through.
    GEvaluatorStream = aStream;
    return nullptr;
}
std::shared_ptr<IZUVFilterEvaluator> OtherEvaluatorFactory(QIODevice *, const IZUVFieldsPtr &)
{
    return nullptr;
}

} // namespace

// The manager's unit registers its own factory at start-up when it is linked in; then only
// the refusal of a second one can be shown.
TEST(ZuvFactories, FilterManagerFactoryRegistration)
{
    bool ownRegistered = false;
    try {
        RegisterFilterManagerFactory(&FakeManagerFactory);
    } catch (const Exception &e) {
        // Only the refusal for a taken slot may lead to the shorter branch. Another message stops
        // the test instead of passing for that case.
        ASSERT_EQ(e.Message(), "Filter manager already registered");
        ownRegistered = true;
    }
    if (ownRegistered) {
        // Removing a factory that isn't the registered one must change nothing. The refusal on the
        // next line proves that the slot is still taken.
        UnregisterFilterManagerFactory(&FakeManagerFactory); // not the registered one
        EXPECT_THROW(RegisterFilterManagerFactory(&OtherManagerFactory), Exception);
        EXPECT_NO_THROW(CreateFilterManager());
        return;
    }
    EXPECT_EQ(MessageOf<Exception>([] { RegisterFilterManagerFactory(&OtherManagerFactory); }),
              "Filter manager already registered");
    UnregisterFilterManagerFactory(&OtherManagerFactory); // not the registered one: no effect
    // The counter outlives a test, so it is cleared before the one call it has to count; a
    // repeated run would otherwise see 2.
    GManagerCalls = 0;
    CreateFilterManager();
    EXPECT_EQ(GManagerCalls, 1);
    UnregisterFilterManagerFactory(&FakeManagerFactory);
    EXPECT_EQ(MessageOf<Exception>([] { CreateFilterManager(); }), "Filter manager not registered");
}

TEST(ZuvFactories, EvaluatorFactoryRegistration)
{
    // The evaluator unit's own factory steps aside for the test and is put back after it.
    struct TOwnFactoryAside
    {
        // The slot must be empty first, or registering the fake would be refused with "Evaluator
        // already registered".
        TOwnFactoryAside() { UnregisterEvaluatorFactory(&CreateRemObjEvaluator); }
        ~TOwnFactoryAside()
        {
            // In a normal run the fake is already gone and this does nothing. If an exception ends
            // the test early, the fake still fills the slot, and putting back the real factory
            // would raise inside a destructor and end the program.
            UnregisterEvaluatorFactory(&FakeEvaluatorFactory);
            RegisterEvaluatorFactory(&CreateRemObjEvaluator);
        }
    } aside;
    EXPECT_EQ(MessageOf<Exception>([] { CreateFilterEvaluator(nullptr, nullptr); }),
              "Evaluator not registered");
    RegisterEvaluatorFactory(&FakeEvaluatorFactory);
    EXPECT_EQ(MessageOf<Exception>([] { RegisterEvaluatorFactory(&OtherEvaluatorFactory); }),
              "Evaluator already registered");
    UnregisterEvaluatorFactory(&OtherEvaluatorFactory); // not the registered one: no effect
    // The buffer need not be opened, because the fake factory only notes its address.
    QBuffer stream;
    GEvaluatorCalls = 0;
    CreateFilterEvaluator(&stream, nullptr);
    EXPECT_EQ(GEvaluatorCalls, 1);
    EXPECT_EQ(GEvaluatorStream, &stream);
    UnregisterEvaluatorFactory(&FakeEvaluatorFactory);
    EXPECT_EQ(MessageOf<Exception>([] { CreateFilterEvaluator(nullptr, nullptr); }),
              "Evaluator not registered");
}
