/*
 * Keeps the process-wide tables that tell filters which fields an object has and how to read them.
 * Field types are registered under a number first, then accessor classes for those types, and
 * object fields may only use a registered type. GetObjectFieldDefs turns an object's registration
 * into names and types, while GetObjectFields turns it into readable fields: FieldByName makes an
 * accessor, and each read passes the pointer last given to SetData to the registered getter. Calls
 * for list data go through one provider pointer, and filter managers and evaluators come from
 * registered factories.
 */
#include "filters/ZuvTypInfo.h"

#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QBuffer>
#include <QHash>
#include <atomic>

namespace {

// ---- Registries ------------------------------------------------------------------------
// Function-local statics: they exist before any unit start-up code asks for them.

struct TTypeEntry
{
    // Written into the used-fields string by FieldDefsToString. The lookups take -1 to mean no
    // type, so a registered type needs another number.
    qint32 Index;
    PZUVTypeInfo Type;
};

std::vector<TTypeEntry> &TypeList()
{
    static std::vector<TTypeEntry> list;
    return list;
}

struct TObjectEntry
{
    QString Name;
    TObjectFieldsInfo Fields;
};

// Keyed by the upper-cased object name.
QHash<QString, TObjectEntry> &ObjectRegistry()
{
    static QHash<QString, TObjectEntry> registry;
    return registry;
}

// Links a type to the function that creates its accessor. A type may occur in several entries;
// FindPtrFieldClass then takes the newest.
struct TPtrFieldClassEntry
{
    TZuvPtrFieldClass Class;
    PZUVTypeInfo Type;
};

std::vector<TPtrFieldClassEntry> &PtrFieldClassList()
{
    static std::vector<TPtrFieldClassEntry> list;
    return list;
}

// Set and cleared by databases made and freed on any thread.
std::atomic<TZUVDataBaseInfo *> GDataProvider = nullptr;
// nullptr in either factory pointer means that none is registered; the create functions test for
// it before calling.
TZUVFilterManagerFactory GFilterManagerFactory = nullptr;
TZUVEvaluatorFactory GEvaluatorFactory = nullptr;

// Field and script names are plain identifiers: only ASCII letters change case.
QString AsciiUpper(const QString &aText)
{
    QString result = aText;
    // Looping by non-const reference detaches the shared copy, so aText stays as it was. "dueDate"
    // becomes "DUEDATE" ('d' is 100, and 100 - 97 + 65 = 68 is 'D'), while a letter such as "ä" is
    // left alone.
    for (QChar &c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

// For error messages: a null type shows up as "nil", where FieldTypeName would leave a gap in the
// text.
QString TypeNameOrNil(PZUVTypeInfo aType)
{
    return aType ? QString::fromLatin1(aType->Name) : QStringLiteral("nil");
}

// Looks only at which shape the variant holds, not at whether a function is inside; the caller
// tests that first with GetDataFuncAssigned.
bool GetterFitsKind(const TZUVGetDataFunc &aFunc, TZUVTypeKind aKind)
{
    switch (aKind) {
    case TZUVTypeKind::Integer: return std::holds_alternative<TZUVGetIntegerFunc>(aFunc);
    case TZUVTypeKind::Boolean: return std::holds_alternative<TZUVGetBooleanFunc>(aFunc);
    case TZUVTypeKind::String: return std::holds_alternative<TZUVGetStringFunc>(aFunc);
    // Float covers both tiDouble and tiDateTime, so their getters share one shape.
    case TZUVTypeKind::Float: return std::holds_alternative<TZUVGetFloatFunc>(aFunc);
    case TZUVTypeKind::IDList: return std::holds_alternative<TZUVGetIDListFunc>(aFunc);
    }
    // Reached only by a value outside the enumeration. A new kind needs its own case above, or
    // every getter for it is refused.
    return false;
}

} // namespace

// ---- Field types ---------------------------------------------------------------------

QString FieldTypeName(PZUVTypeInfo aType)
{
    return aType ? QString::fromLatin1(aType->Name) : QString();
}

void RegisterFieldType(qint32 aIndex, PZUVTypeInfo aType)
{
    if (!aType)
        throw EZUVTypeException(QStringLiteral("Type info is nil"));
    // Index and type must stay one to one, since lookups run in both directions. With the built-in
    // types in place, registering tiDouble again under 20, or a new type under 3, raises the
    // exception.
    for (const TTypeEntry &e : TypeList())
        if (e.Index == aIndex || e.Type == aType)
            throw EZUVTypeException(QStringLiteral("type or type index already registered:(%1 %2)")
                                        .arg(FieldTypeName(aType))
                                        .arg(aIndex));
    TypeList().push_back({aIndex, aType});
}

qint32 FieldTypeToIndex(PZUVTypeInfo aType)
{
    if (!aType)
        return -1;
    // Types are compared by descriptor address, so two descriptors with the same Name still count
    // as different types.
    for (const TTypeEntry &e : TypeList())
        if (e.Type == aType)
            return e.Index;
    throw EZUVTypeException(
        QStringLiteral("type %1 not registered in ZUV").arg(FieldTypeName(aType)));
}

qint32 FieldTypeNameToIndex(const QString &aName)
{
    if (aName.isEmpty())
        return -1;
    // RegisterFieldType does not compare names, so if two types have names that differ only in
    // case, the one registered earlier is found.
    for (const TTypeEntry &e : TypeList())
        if (SameText(QString::fromLatin1(e.Type->Name), aName))
            return e.Index;
    throw EZUVTypeException(QStringLiteral("type %1 not registered in ZUV").arg(aName));
}

// The inverse of FieldTypeToIndex, including the pair -1 and nullptr. The built-in numbers start
// at 1, so 0 is not one of them.
PZUVTypeInfo IndexToFieldType(qint32 aIndex)
{
    if (aIndex == -1)
        return nullptr;
    for (const TTypeEntry &e : TypeList())
        if (e.Index == aIndex)
            return e.Type;
    throw EZUVTypeException(QStringLiteral("type index=%1 not registered in ZUV").arg(aIndex));
}

void CheckFieldType(PZUVTypeInfo aType)
{
    // Needed as a separate test because FieldTypeToIndex answers -1 for a null type instead of
    // raising.
    if (!aType)
        throw EZUVTypeException(QStringLiteral("Type info is nil"));
    // Called only for its exception; the index is dropped.
    FieldTypeToIndex(aType);
}

void RegisterZUVFilterTypes()
{
    // Both the start-up object and RegisterZUVPtrFieldClasses call this function. Without the flag
    // the second call would fail on the first duplicate index.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // These numbers are part of the used-fields string. Changing one would make existing strings
    // read back with another type, so a new type takes an unused number.
    RegisterFieldType(1, tiInteger);
    RegisterFieldType(2, tiBoolean);
    RegisterFieldType(3, tiString);
    RegisterFieldType(4, tiDouble);
    RegisterFieldType(5, tiDateTime);
    RegisterFieldType(6, tiTags);
    RegisterFieldType(7, tiProjectStatuses);
    RegisterFieldType(8, tiGoals);
    RegisterFieldType(9, tiPeople);
    RegisterFieldType(10, tiTaskStates);
    RegisterFieldType(11, tiContexts);
    RegisterFieldType(12, tiRecurrencePattern);
    RegisterFieldType(13, tiFlags);
}

bool GetDataFuncAssigned(const TZUVGetDataFunc &aFunc)
{
    // An empty std::function of some shape counts as unassigned too, just like std::monostate.
    return std::visit(
        [](const auto &f) {
            // The test has to be made at compile time: std::monostate has no conversion to bool,
            // so the other branch would not compile for it.
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, std::monostate>)
                return false;
            else
                return static_cast<bool>(f);
        },
        aFunc);
}

// ---- Field definitions ---------------------------------------------------------------

void TZUVStringFieldDefs::AddField(const QString &aFieldName, PZUVTypeInfo aFieldType)
{
    // The three lists run in parallel, and index i describes the same field in each, so they must
    // grow together. Neither the name nor the type is checked; a null type is allowed and is later
    // written as -1.
    FFields.append(aFieldName);
    FTypes.append(aFieldType);
    FVisibleInQueryEditor.append(true);
}

int TZUVStringFieldDefs::IndexOf(const QString &aFieldName) const
{
    // Searches from the front, so the first of several equal names is returned.
    for (int i = 0; i < FFields.size(); ++i)
        if (AnsiSameText(FFields.at(i), aFieldName))
            return i;
    return -1;
}

void TZUVStringFieldDefs::CheckIndex(int aindex) const
{
    // With three fields, 0 to 2 pass and -1 or 3 raise. QList itself only asserts its range in
    // debug builds, so each indexed method calls this first.
    if (aindex < 0 || aindex >= FFields.size())
        throw EArgumentError(QStringLiteral("List index out of bounds (%1)").arg(aindex));
}

QString TZUVStringFieldDefs::GetFieldName(int aindex) const
{
    CheckIndex(aindex);
    return FFields.at(aindex);
}

PZUVTypeInfo TZUVStringFieldDefs::GetFieldType(int aindex) const
{
    CheckIndex(aindex);
    return FTypes.at(aindex);
}

bool TZUVStringFieldDefs::GetVisibleInQueryEditor(int aindex) const
{
    CheckIndex(aindex);
    return FVisibleInQueryEditor.at(aindex);
}

void TZUVStringFieldDefs::SetVisibleInQueryEditor(int aindex, bool aValue)
{
    CheckIndex(aindex);
    FVisibleInQueryEditor[aindex] = aValue;
}

// An ASCII name takes one byte per letter, so a single Integer field named "Goal" gives 16 bytes:
// count 1, type index 1, length 4 and the four letters. A field with an unregistered type raises
// an exception, and no partial string is returned.
QByteArray FieldDefsToString(const IZUVFieldDefs &aFieldDefs)
{
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    const int count = aFieldDefs.GetFieldCount();
    WriteInt32(buffer, count);
    for (int i = 0; i < count; ++i) {
        WriteInt32(buffer, FieldTypeToIndex(aFieldDefs.GetFieldType(i)));
        // Encoded before the length is written, because the length counts bytes in the code page
        // and not characters; StringToFieldDefs reads exactly that many bytes.
        const QByteArray name = EncodeAnsi(aFieldDefs.GetFieldName(i));
        WriteInt32(buffer, static_cast<qint32>(name.size()));
        WriteBytes(buffer, name);
    }
    return result;
}

TZUVStringFieldDefsPtr StringToFieldDefs(const QByteArray &aText)
{
    // QBuffer wants a pointer to a non-const array. The copy shares its data with aText, so it
    // costs little.
    QByteArray data = aText;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    try {
        const qint32 count = ReadInt32(buffer);
        // Each field takes at least 8 bytes: refuse a count the data cannot hold.
        if (count < 0)
            return nullptr;
        // The smallest field is a type index and a zero length, 4 + 4 bytes. The product is taken
        // in 64 bits because a count of 536870912 times 8 is 2^32, too large for qint32. Checking
        // first keeps a damaged count from driving the loop.
        CheckStreamRemaining(buffer, qint64(count) * 8);
        auto defs = std::make_shared<TZUVStringFieldDefs>();
        for (qint32 i = 0; i < count; ++i) {
            // An index of -1 gives a field without a type, matching what FieldDefsToString writes
            // for one. An unknown index raises an exception and ends in the handler below.
            const PZUVTypeInfo type = IndexToFieldType(ReadInt32(buffer));
            const qint32 len = ReadInt32(buffer);
            // A negative length cannot be read, so the whole string is given up rather than just
            // this field.
            if (len < 0)
                return nullptr;
            defs->AddField(DecodeAnsi(ReadBytes(buffer, len)), type);
        }
        // A count of 0 ends here with an empty object, which is not the same as the nullptr for an
        // unreadable string. Bytes after the last field are ignored.
        return defs;
    } catch (const Exception &) {
        // Fields read before the failure are dropped with the local object, so callers get either
        // a complete set or nullptr.
        return nullptr;
    }
}

QByteArray ReadFieldDefsAnsiString(QIODevice &aStream)
{
    // Returns the bytes unparsed; StringToFieldDefs does the decoding.
    return ReadStreamAnsiString(aStream);
}

// ---- Filter objects ------------------------------------------------------------------

void RegisterObjectFieldEx(const QString &aObjectName, const QString &aFieldName,
                           PZUVTypeInfo aFieldType, const TZUVGetDataFunc &aGetDataFunc,
                           bool aDoNotAddToFieldDef, bool aVisibleInQueryBuilder)
{
    // Must come first: it rejects a null type, which the next statement dereferences for its Kind.
    CheckFieldType(aFieldType);
    // A field may be registered without a getter. When one is given, its shape must match: an
    // integer getter fits tiGoals but not tiTags, which needs an ID list. Refusing it here reports
    // the mistake at registration and not at the first read.
    if (GetDataFuncAssigned(aGetDataFunc) && !GetterFitsKind(aGetDataFunc, aFieldType->Kind))
        throw TZUVInternalError(
            QStringLiteral("Internal error: getter of field \"%1\" does not fit its type %2")
                .arg(aFieldName, FieldTypeName(aFieldType)));

    // Object names ignore case through this key, whereas field names below are compared exactly.
    const QString key = aObjectName.toUpper();
    auto it = ObjectRegistry().find(key);
    if (it == ObjectRegistry().end())
        it = ObjectRegistry().insert(key, TObjectEntry{aObjectName, {}});
    // Refers to the vector inside the hash entry, so no other object may be inserted while it is
    // in use.
    TObjectFieldsInfo &fields = it->Fields;
    for (TObjectFieldInfo &f : fields) {
        if (f.FieldName != aFieldName)
            continue;
        f.FieldName = aFieldName;
        f.FieldType = aFieldType;
        // One call can declare the field and a later one supply the getter. Once a getter is
        // present, later ones are ignored without an error.
        if (!GetDataFuncAssigned(f.GetDataFunc))
            f.GetDataFunc = aGetDataFunc;
        // Stays true only if every registration so far asked for it; a single false makes the
        // field public for good.
        f.DoNotAddToFieldDef = f.DoNotAddToFieldDef && aDoNotAddToFieldDef;
        // Unlike the getter, this takes the value of the latest registration.
        f.VisibleInQueryBuilder = aVisibleInQueryBuilder;
        return;
    }
    fields.push_back(TObjectFieldInfo{aFieldName, aFieldType, aGetDataFunc, aDoNotAddToFieldDef,
                                      aVisibleInQueryBuilder});
}

void RegisterObjectField(const QString &aObjectName, const QString &aFieldName,
                         PZUVTypeInfo aFieldType, const TZUVGetDataFunc &aGetDataFunc,
                         bool aVisibleInQueryBuilder)
{
    // Passing false lists the field in GetObjectFieldDefs, and also lifts the mark from a field
    // that was hidden before.
    RegisterObjectFieldEx(aObjectName, aFieldName, aFieldType, aGetDataFunc, false,
                          aVisibleInQueryBuilder);
}

// Returns a copy, so later registrations neither change the result nor disturb a caller that is
// looping over it.
TObjectFieldsInfo GetObjectFieldsInfo(const QString &aObjectName)
{
    const auto it = ObjectRegistry().constFind(aObjectName.toUpper());
    if (it == ObjectRegistry().constEnd())
        throw Exception(QStringLiteral("ZUVFilteringIntf:Object \"%1\" not registered").arg(aObjectName));
    return it->Fields;
}

IZUVFieldDefsPtr GetObjectFieldDefs(const QString &aObjectName)
{
    const TObjectFieldsInfo fields = GetObjectFieldsInfo(aObjectName);
    auto defs = std::make_shared<TZUVStringFieldDefs>();
    for (const TObjectFieldInfo &f : fields) {
        if (f.DoNotAddToFieldDef)
            continue;
        defs->AddField(f.FieldName, f.FieldType);
        // AddField has just appended the field as visible, so its index is the count minus one: 2
        // for the third field. The registered setting then replaces that default.
        defs->SetVisibleInQueryEditor(defs->GetFieldCount() - 1, f.VisibleInQueryBuilder);
    }
    return defs;
}

IZUVFieldsPtr GetObjectFields(const QString &aObjectName)
{
    const TObjectFieldsInfo fields = GetObjectFieldsInfo(aObjectName);
    // Starts with no current object. Until SetData is called, getters receive nullptr.
    auto result = TZuvPtrFields::Create();
    for (const TObjectFieldInfo &f : fields) {
        // One field without a getter makes the whole call fail, even if that field is hidden or
        // would never be read.
        if (!GetDataFuncAssigned(f.GetDataFunc))
            throw Exception(QStringLiteral("Get Field Data Func \"%1\" in object \"%2\" not assigned")
                                .arg(f.FieldName, aObjectName));
        result->AddField(f.FieldName, f.GetDataFunc, f.FieldType);
    }
    return result;
}

// ---- Field accessors -----------------------------------------------------------------

std::shared_ptr<TZuvPtrFields> TZuvPtrFields::Create()
{
    // The constructor is protected so that every instance is shared (accessors hold it).
    struct TShared : TZuvPtrFields
    {
    };
    // The implicit constructor of TShared is public and may call the protected base constructor,
    // which make_shared could not do directly. Shared ownership is also what allows
    // shared_from_this in FieldByName.
    return std::make_shared<TShared>();
}

void TZuvPtrFields::AddField(const QString &aName, const TZUVGetDataFunc &aProc, PZUVTypeInfo aType)
{
    // Names are stored in upper case so that FieldByName has to convert only the requested one.
    // Duplicates are not rejected; the one added first is found.
    FFields.push_back(TFieldCache{AsciiUpper(aName), aProc, aType, {}});
}

IZUVFieldPtr TZuvPtrFields::FieldByName(const QString &aFieldName)
{
    const QString name = AsciiUpper(aFieldName);
    for (TFieldCache &entry : FFields) {
        if (entry.Name != name)
            continue;
        // As long as someone holds the accessor, every request for the field returns that same
        // one. After the last holder lets go, the weak pointer is empty and a new accessor is
        // made.
        if (auto existing = entry.Field.lock())
            return existing;
        // The type is resolved only on request, so a field whose type has no accessor class raises
        // here and not in AddField.
        const TZuvPtrFieldClass cls = FindPtrFieldClass(entry.FieldType);
        std::shared_ptr<TZuvPtrBaseField> field = cls(shared_from_this(), entry.Proc);
        // Storing a shared pointer instead would form a cycle, field to owner to field, and
        // neither would be freed.
        entry.Field = field;
        return field;
    }
    throw Exception(QStringLiteral("Field \"%1\" not found").arg(name));
}

// Both pointers lead to the same owner: FIFields holds the reference, and FFields gives access to
// Data(), which IZUVFields does not offer. The getter is copied, so the accessor does not depend
// on the owner's vector, whose elements move when it grows.
TZuvPtrBaseField::TZuvPtrBaseField(const std::shared_ptr<TZuvPtrFields> &aFields,
                                   const TZUVGetDataFunc &aProc)
    : FIFields(aFields), FFields(aFields.get()), Fproc(aProc)
{
}

// ClassName() is virtual, so the message names the actual accessor class.
void TZuvPtrBaseField::NotSupported() const
{
    throw Exception(QString::fromLatin1(ClassName()) + QStringLiteral(":Data type not supported"));
}

// These are the answers for operations a class does not override. Nothing is converted between
// types: AsString on an integer field raises an exception. Since NotSupported never returns, no
// return value is needed.
bool TZuvPtrBaseField::AsBoolean() { NotSupported(); }
TDateTime TZuvPtrBaseField::AsDateTime() { NotSupported(); }
double TZuvPtrBaseField::AsDouble() { NotSupported(); }
qint32 TZuvPtrBaseField::AsInteger() { NotSupported(); }
QString TZuvPtrBaseField::AsString() { NotSupported(); }
const TZUVIDList *TZuvPtrBaseField::AsPointer() { NotSupported(); }

namespace {

// The getter of an accessor, or "not supported" when the registered getter has another shape.
template <class TFunc>
const TFunc &GetterOf(const TZuvPtrBaseField &aField, const TZUVGetDataFunc &aProc)
{
    // The pointer form of get_if gives nullptr for another shape, where std::get would throw
    // std::bad_variant_access.
    const TFunc *f = std::get_if<TFunc>(&aProc);
    // The null test must precede the dereference. The second test catches an empty std::function,
    // whose call would otherwise throw std::bad_function_call.
    if (!f || !*f)
        throw Exception(QString::fromLatin1(aField.ClassName()) +
                        QStringLiteral(":Data type not supported"));
    // Refers into the accessor's own Fproc, so it is valid only as long as the accessor; callers
    // here invoke it at once.
    return *f;
}

// Common body of the Create functions. It returns the base pointer type, so that each Create has
// the signature TZuvPtrFieldClass requires and can be registered by address.
template <class TField>
std::shared_ptr<TZuvPtrBaseField> MakeField(const std::shared_ptr<TZuvPtrFields> &aFields,
                                            const TZUVGetDataFunc &aProc)
{
    return std::make_shared<TField>(aFields, aProc);
}

} // namespace

std::shared_ptr<TZuvPtrBaseField> TZuvPtrIntegerField::Create(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc)
{
    return MakeField<TZuvPtrIntegerField>(aFields, aProc);
}

qint32 TZuvPtrIntegerField::AsInteger()
{
    // Object() asks the owner for its current pointer on every read, so an accessor can be fetched
    // once and kept while SetData moves from object to object. The other accessors work the same
    // way.
    return GetterOf<TZUVGetIntegerFunc>(*this, Fproc)(Object());
}

std::shared_ptr<TZuvPtrBaseField> TZuvPtrStringField::Create(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc)
{
    return MakeField<TZuvPtrStringField>(aFields, aProc);
}

QString TZuvPtrStringField::AsString()
{
    return GetterOf<TZUVGetStringFunc>(*this, Fproc)(Object());
}

std::shared_ptr<TZuvPtrBaseField> TZuvPtrBooleanField::Create(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc)
{
    return MakeField<TZuvPtrBooleanField>(aFields, aProc);
}

bool TZuvPtrBooleanField::AsBoolean()
{
    return GetterOf<TZUVGetBooleanFunc>(*this, Fproc)(Object());
}

std::shared_ptr<TZuvPtrBaseField> TZuvPtrDoubleField::Create(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc)
{
    return MakeField<TZuvPtrDoubleField>(aFields, aProc);
}

double TZuvPtrDoubleField::AsDouble()
{
    return GetterOf<TZUVGetFloatFunc>(*this, Fproc)(Object());
}

std::shared_ptr<TZuvPtrBaseField> TZuvPtrDateTimeField::Create(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc)
{
    return MakeField<TZuvPtrDateTimeField>(aFields, aProc);
}

TDateTime TZuvPtrDateTimeField::AsDateTime()
{
    // The getter has the float shape, and its double is returned as the date. AsDouble is not
    // overridden in this class, so it raises for a date field.
    return GetterOf<TZUVGetFloatFunc>(*this, Fproc)(Object());
}

std::shared_ptr<TZuvPtrBaseField> TZuvPtrTagsField::Create(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc)
{
    return MakeField<TZuvPtrTagsField>(aFields, aProc);
}

const TZUVIDList *TZuvPtrTagsField::AsPointer()
{
    // Passes on the getter's pointer without copying the list. This class serves both tags and
    // contexts.
    return GetterOf<TZUVGetIDListFunc>(*this, Fproc)(Object());
}

void RegisterPtrFieldClass(TZuvPtrFieldClass aClass, PZUVTypeInfo aType)
{
    CheckFieldType(aType);
    // Unlike RegisterFieldType, this accepts a type that is already present, which is how a later
    // class takes over from an earlier one.
    PtrFieldClassList().push_back({aClass, aType});
}

TZuvPtrFieldClass FindPtrFieldClass(PZUVTypeInfo aType)
{
    const auto &list = PtrFieldClassList();
    // Searches from the back so the newest entry wins. A class registered for tiTags after
    // start-up is used for accessors created from then on; existing ones keep their class.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Type == aType)
            return it->Class;
    throw Exception(
        QStringLiteral("Type %1 does not have any supported fields").arg(TypeNameOrNil(aType)));
}

void RegisterZUVPtrFieldClasses()
{
    static bool registered = false;
    if (registered)
        return;
    // The types must come first, because RegisterPtrFieldClass refuses an unregistered one. The
    // call does nothing when they are already there.
    RegisterZUVFilterTypes();
    registered = true;
    RegisterPtrFieldClass(&TZuvPtrStringField::Create, tiString);
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiInteger);
    RegisterPtrFieldClass(&TZuvPtrBooleanField::Create, tiBoolean);
    RegisterPtrFieldClass(&TZuvPtrDoubleField::Create, tiDouble);
    RegisterPtrFieldClass(&TZuvPtrDateTimeField::Create, tiDateTime);
    RegisterPtrFieldClass(&TZuvPtrTagsField::Create, tiTags);
    RegisterPtrFieldClass(&TZuvPtrTagsField::Create, tiContexts);
    // Goals, flags, statuses, people, task states and recurrence patterns are of kind Integer, so
    // they are read through the plain integer accessor.
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiGoals);
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiFlags);
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiProjectStatuses);
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiPeople);
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiTaskStates);
    RegisterPtrFieldClass(&TZuvPtrIntegerField::Create, tiRecurrencePattern);
}

// ---- Data provider -------------------------------------------------------------------

namespace {
[[noreturn]] void AbstractError()
{
    // Never returns, so the value-returning methods below can consist of this call alone.
    throw EAbstractError(QStringLiteral("Abstract Error"));
}
} // namespace

// These are ordinary virtual methods, not pure ones: a provider may override just the operations
// it supports, and the rest raise only when called.
qint32 TZUVDataBaseInfo::ListFieldGetCount(const QString &) { AbstractError(); }
qint32 TZUVDataBaseInfo::ListFieldGetIDByIndex(const QString &, qint32) { AbstractError(); }
qint32 TZUVDataBaseInfo::ListFieldGetIDByName(const QString &, const QString &) { AbstractError(); }
qint32 TZUVDataBaseInfo::ListFieldGetIDByNameCreate(const QString &, const QString &)
{
    AbstractError();
}
QString TZUVDataBaseInfo::ListFieldGetNameByID(const QString &, qint32) { AbstractError(); }
void TZUVDataBaseInfo::ResetFilterCache() { AbstractError(); }
bool TZUVDataBaseInfo::ContainsAllContexts(const TZUVIDList *, const QByteArray &, TDateTime, bool)
{
    AbstractError();
}
bool TZUVDataBaseInfo::ContainsAllTags(const TZUVIDList *, const QByteArray &) { AbstractError(); }

// Stores the pointer without taking ownership, so whoever sets a provider must clear it before
// destroying the object.
void SetDataProvider(TZUVDataBaseInfo *aProvider) { GDataProvider = aProvider; }
void ClearDataProvider() { GDataProvider = nullptr; }
bool DataProviderAssigned() { return GDataProvider != nullptr; }

namespace {
// The provider, read once per call.
TZUVDataBaseInfo &CheckedDataProvider()
{
    // Test and use must see the same value. Reading the atomic twice could find a provider first
    // and nullptr after another thread has cleared it. The copy does not keep the provider alive.
    TZUVDataBaseInfo *provider = GDataProvider;
    if (!provider)
        throw TExDatabaseCriticalException(
            QStringLiteral("Internal error: procedure CheckDataProvider; FRTavoroDataBaseInfo=nil"));
    return *provider;
}
} // namespace

void CheckDataProvider()
{
    // Only the exception matters here; the reference is dropped.
    CheckedDataProvider();
}

qint32 ProviderListFieldGetIDByName(const QString &aListName, const QString &aName)
{
    // Like the wrappers below, this adds only the check for a provider. A provider that lacks the
    // operation still raises EAbstractError.
    return CheckedDataProvider().ListFieldGetIDByName(aListName, aName);
}

qint32 ProviderListFieldGetIDByNameCreate(const QString &aListName, const QString &aName)
{
    return CheckedDataProvider().ListFieldGetIDByNameCreate(aListName, aName);
}

QString ProviderListFieldGetNameByID(const QString &aListName, qint32 aID)
{
    return CheckedDataProvider().ListFieldGetNameByID(aListName, aID);
}

bool ProviderContainsAllContexts(const TZUVIDList *aTaskNodeContextIDs,
                                 const QByteArray &aFilterTagIDsInString, TDateTime aForDateTime,
                                 bool bUseTime)
{
    // The ID list and the packed filter IDs are handed over as they are; comparing them is the
    // provider's work.
    return CheckedDataProvider().ContainsAllContexts(aTaskNodeContextIDs, aFilterTagIDsInString,
                                                     aForDateTime, bUseTime);
}

bool ProviderContainsAllTags(const TZUVIDList *aTaskNodeTagsIDs,
                             const QByteArray &aFilterTagIDsInString)
{
    return CheckedDataProvider().ContainsAllTags(aTaskNodeTagsIDs, aFilterTagIDsInString);
}

// ---- Factories -----------------------------------------------------------------------

void RegisterFilterManagerFactory(TZUVFilterManagerFactory aFactory)
{
    // Only one factory can be registered at a time. Even registering the same one again raises,
    // until it has been unregistered.
    if (GFilterManagerFactory)
        throw Exception(QStringLiteral("Filter manager already registered"));
    GFilterManagerFactory = aFactory;
}

void UnregisterFilterManagerFactory(TZUVFilterManagerFactory aFactory)
{
    // The comparison lets a module withdraw its own factory without removing one that another has
    // registered.
    if (GFilterManagerFactory == aFactory)
        GFilterManagerFactory = nullptr;
}

std::shared_ptr<IZUVFilterManager> CreateFilterManager()
{
    // Without this test the call below would go through a null function pointer.
    if (!GFilterManagerFactory)
        throw Exception(QStringLiteral("Filter manager not registered"));
    return GFilterManagerFactory();
}

void RegisterEvaluatorFactory(TZUVEvaluatorFactory aFactory)
{
    // Follows the same rule as the filter manager: unregister the present factory before
    // registering another.
    if (GEvaluatorFactory)
        throw Exception(QStringLiteral("Evaluator already registered"));
    GEvaluatorFactory = aFactory;
}

void UnregisterEvaluatorFactory(TZUVEvaluatorFactory aFactory)
{
    if (GEvaluatorFactory == aFactory)
        GEvaluatorFactory = nullptr;
}

std::shared_ptr<IZUVFilterEvaluator> CreateFilterEvaluator(QIODevice *aStream,
                                                           const IZUVFieldsPtr &aFields)
{
    // Checks the factory only. A null aStream is passed on, since it stands for an empty filter.
    if (!GEvaluatorFactory)
        throw Exception(QStringLiteral("Evaluator not registered"));
    return GEvaluatorFactory(aStream, aFields);
}

// ---- Start-up ------------------------------------------------------------------------

namespace {
// The field types and the accessor classes are in place before anything asks for them.
struct TZuvTypInfoStartup
{
    // Runs during static initialisation of this unit. If start-up code elsewhere has already
    // called either function, the flags turn these calls into no-ops.
    TZuvTypInfoStartup()
    {
        RegisterZUVFilterTypes();
        RegisterZUVPtrFieldClasses();
    }
} GZuvTypInfoStartup;
} // namespace
