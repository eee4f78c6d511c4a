#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

// Field types, filter objects and their field accessors, the data provider and the two
// filter factories: the process-wide registries the filter engine is built on.

ZUV_DECLARE_EXCEPTION(EZUVTypeException, Exception)
ZUV_DECLARE_EXCEPTION(TExDatabaseException, Exception)
ZUV_DECLARE_EXCEPTION(TExDatabaseCriticalException, TExDatabaseException)
// A provider operation that the registered provider does not implement.
ZUV_DECLARE_EXCEPTION(EAbstractError, Exception)

// ---- Field types ---------------------------------------------------------------------

// How a field's value is represented; the six enumeration-like types are named copies of
// Integer, tags and contexts are lists of IDs.
enum class TZUVTypeKind { Integer, Boolean, String, Float, IDList };

// A field type is identified by its descriptor's address; the name is part of the stored
// formats (rule XML "DataType", script type names).
struct TZUVTypeInfo
{
    const char *Name;
    TZUVTypeKind Kind;
};
using PZUVTypeInfo = const TZUVTypeInfo *; // nullptr = no type

inline constexpr TZUVTypeInfo ZuvTypeInteger{"Integer", TZUVTypeKind::Integer};
inline constexpr TZUVTypeInfo ZuvTypeBoolean{"Boolean", TZUVTypeKind::Boolean};
inline constexpr TZUVTypeInfo ZuvTypeString{"string", TZUVTypeKind::String};
inline constexpr TZUVTypeInfo ZuvTypeDouble{"Double", TZUVTypeKind::Float};
inline constexpr TZUVTypeInfo ZuvTypeDateTime{"TDateTime", TZUVTypeKind::Float};
inline constexpr TZUVTypeInfo ZuvTypeTags{"TmftTags", TZUVTypeKind::IDList};
inline constexpr TZUVTypeInfo ZuvTypeProjectStatuses{"TmftProjectStatuses", TZUVTypeKind::Integer};
inline constexpr TZUVTypeInfo ZuvTypeGoals{"TmftGoals", TZUVTypeKind::Integer};
inline constexpr TZUVTypeInfo ZuvTypePeople{"TmftPeople", TZUVTypeKind::Integer};
inline constexpr TZUVTypeInfo ZuvTypeTaskStates{"TmftTaskStates", TZUVTypeKind::Integer};
inline constexpr TZUVTypeInfo ZuvTypeContexts{"TmftContexts", TZUVTypeKind::IDList};
inline constexpr TZUVTypeInfo ZuvTypeRecurrencePattern{"TmftRecurrencePattern", TZUVTypeKind::Integer};
inline constexpr TZUVTypeInfo ZuvTypeFlags{"TmftFlags", TZUVTypeKind::Integer};

inline constexpr PZUVTypeInfo tiInteger = &ZuvTypeInteger;                     // 1
inline constexpr PZUVTypeInfo tiBoolean = &ZuvTypeBoolean;                     // 2
inline constexpr PZUVTypeInfo tiString = &ZuvTypeString;                       // 3
inline constexpr PZUVTypeInfo tiDouble = &ZuvTypeDouble;                       // 4
inline constexpr PZUVTypeInfo tiDateTime = &ZuvTypeDateTime;                   // 5
inline constexpr PZUVTypeInfo tiTags = &ZuvTypeTags;                           // 6
inline constexpr PZUVTypeInfo tiProjectStatuses = &ZuvTypeProjectStatuses;     // 7
inline constexpr PZUVTypeInfo tiGoals = &ZuvTypeGoals;                         // 8
inline constexpr PZUVTypeInfo tiPeople = &ZuvTypePeople;                       // 9
inline constexpr PZUVTypeInfo tiTaskStates = &ZuvTypeTaskStates;               // 10
inline constexpr PZUVTypeInfo tiContexts = &ZuvTypeContexts;                   // 11
inline constexpr PZUVTypeInfo tiRecurrencePattern = &ZuvTypeRecurrencePattern; // 12
inline constexpr PZUVTypeInfo tiFlags = &ZuvTypeFlags;                         // 13

// The registered name of a type; empty for none.
QString FieldTypeName(PZUVTypeInfo aType);

// Appends (index, type); an index or a type already present raises EZUVTypeException.
void RegisterFieldType(qint32 aIndex, PZUVTypeInfo aType);
// None gives -1; an unregistered type raises EZUVTypeException.
qint32 FieldTypeToIndex(PZUVTypeInfo aType);
// An empty name gives -1; the name is compared without regard to case.
qint32 FieldTypeNameToIndex(const QString &aName);
// -1 gives none.
PZUVTypeInfo IndexToFieldType(qint32 aIndex);
// Raises EZUVTypeException for none or an unregistered type.
void CheckFieldType(PZUVTypeInfo aType);
// Registers the 13 types once; later calls do nothing.
void RegisterZUVFilterTypes();

// ---- Getters -------------------------------------------------------------------------

// A list of IDs (tags or contexts) as the object holds it, in the order it was filled.
using TZUVIDList = QList<qint32>;

// One getter shape per type kind; the argument is the current object pointer.
using TZUVGetIntegerFunc = std::function<qint32(void *)>;
using TZUVGetBooleanFunc = std::function<bool(void *)>;
using TZUVGetStringFunc = std::function<QString(void *)>;
using TZUVGetFloatFunc = std::function<double(void *)>; // Double and TDateTime
using TZUVGetIDListFunc = std::function<const TZUVIDList *(void *)>;
// std::monostate = no getter. Pass a lambda wrapped in its shape, e.g.
// TZUVGetIntegerFunc([](void *p) { return static_cast<TTaskNode *>(p)->Urgency(); }).
using TZUVGetDataFunc = std::variant<std::monostate, TZUVGetIntegerFunc, TZUVGetBooleanFunc,
                                     TZUVGetStringFunc, TZUVGetFloatFunc, TZUVGetIDListFunc>;

bool GetDataFuncAssigned(const TZUVGetDataFunc &aFunc);

// ---- Interfaces ----------------------------------------------------------------------

// One field of the current object. Each accessor answers only the operation of its type.
class IZUVField
{
public:
    virtual ~IZUVField() = default;
    virtual QString AsString() = 0;
    virtual bool AsBoolean() = 0;
    virtual double AsDouble() = 0;
    virtual qint32 AsInteger() = 0;
    virtual TDateTime AsDateTime() = 0;
    virtual const TZUVIDList *AsPointer() = 0;
};
using IZUVFieldPtr = std::shared_ptr<IZUVField>;

// The fields of one filter object, bound to a current object pointer.
class IZUVFields
{
public:
    virtual ~IZUVFields() = default;
    virtual IZUVFieldPtr FieldByName(const QString &aFieldName) = 0;
    virtual void SetData(void *Data) = 0;
};
using IZUVFieldsPtr = std::shared_ptr<IZUVFields>;

// Names and types of fields, as rule editors and the script compiler see them.
class IZUVFieldDefs
{
public:
    virtual ~IZUVFieldDefs() = default;
    virtual int GetFieldCount() const = 0;
    virtual QString GetFieldName(int aindex) const = 0;
    virtual PZUVTypeInfo GetFieldType(int aindex) const = 0;
    virtual bool GetVisibleInQueryEditor(int aindex) const = 0;
};
using IZUVFieldDefsPtr = std::shared_ptr<IZUVFieldDefs>;

class IZUVFilterManager;   // the stored, compilable filter
class IZUVFilterEvaluator; // runs a compiled filter per object

// ---- Field definitions ---------------------------------------------------------------

class TZUVStringFieldDefs : public IZUVFieldDefs
{
public:
    TZUVStringFieldDefs() = default;

    // Appends; a new field is visible.
    void AddField(const QString &aFieldName, PZUVTypeInfo aFieldType);
    // Without regard to case; -1 when absent.
    int IndexOf(const QString &aFieldName) const;

    int GetFieldCount() const override { return static_cast<int>(FFields.size()); }
    QString GetFieldName(int aindex) const override;
    PZUVTypeInfo GetFieldType(int aindex) const override;
    bool GetVisibleInQueryEditor(int aindex) const override;
    void SetVisibleInQueryEditor(int aindex, bool aValue);

private:
    void CheckIndex(int aindex) const;

    QStringList FFields;
    QList<PZUVTypeInfo> FTypes;
    QList<bool> FVisibleInQueryEditor;
};
using TZUVStringFieldDefsPtr = std::shared_ptr<TZUVStringFieldDefs>;

// The used-fields string: Int32 count, then per field Int32 type index, Int32 name length
// and the name in the ANSI code page.
QByteArray FieldDefsToString(const IZUVFieldDefs &aFieldDefs);
// nullptr when the string cannot be read (empty, cut off, unknown type index).
TZUVStringFieldDefsPtr StringToFieldDefs(const QByteArray &aText);
// Int32 length and that many bytes; a short stream raises EReadError.
QByteArray ReadFieldDefsAnsiString(QIODevice &aStream);

// ---- Filter objects ------------------------------------------------------------------

struct TObjectFieldInfo
{
    QString FieldName;
    PZUVTypeInfo FieldType = nullptr;
    TZUVGetDataFunc GetDataFunc;
    bool DoNotAddToFieldDef = false;
    bool VisibleInQueryBuilder = true;
};
using TObjectFieldsInfo = std::vector<TObjectFieldInfo>;

// Adds the object when new. A field of the same exact name is updated: its getter is kept
// when it has one, DoNotAddToFieldDef can only be cleared. A getter that does not fit the
// type's kind raises TZUVInternalError.
void RegisterObjectFieldEx(const QString &aObjectName, const QString &aFieldName,
                           PZUVTypeInfo aFieldType, const TZUVGetDataFunc &aGetDataFunc,
                           bool aDoNotAddToFieldDef, bool aVisibleInQueryBuilder);
void RegisterObjectField(const QString &aObjectName, const QString &aFieldName,
                         PZUVTypeInfo aFieldType, const TZUVGetDataFunc &aGetDataFunc,
                         bool aVisibleInQueryBuilder);
// The object name is compared without regard to case.
TObjectFieldsInfo GetObjectFieldsInfo(const QString &aObjectName);
// Fields in registration order, without those marked DoNotAddToFieldDef.
IZUVFieldDefsPtr GetObjectFieldDefs(const QString &aObjectName);
// Every field, hidden ones included; each needs a getter.
IZUVFieldsPtr GetObjectFields(const QString &aObjectName);

// ---- Field accessors -----------------------------------------------------------------

class TZuvPtrFields;
class TZuvPtrBaseField;

// An accessor class is its creation function.
using TZuvPtrFieldClass = std::shared_ptr<TZuvPtrBaseField> (*)(
    const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc);

class TZuvPtrFields : public IZUVFields, public std::enable_shared_from_this<TZuvPtrFields>
{
public:
    struct TFieldCache
    {
        QString Name; // upper case
        TZUVGetDataFunc Proc;
        PZUVTypeInfo FieldType = nullptr;
        // Not owned: the accessor holds its owner, so the owner only watches it.
        std::weak_ptr<TZuvPtrBaseField> Field;
    };

    static std::shared_ptr<TZuvPtrFields> Create();

    void AddField(const QString &aName, const TZUVGetDataFunc &aProc, PZUVTypeInfo aType);
    IZUVFieldPtr FieldByName(const QString &aFieldName) override;
    void SetData(void *Data) override { FObject = Data; }
    void *Data() const { return FObject; }

protected:
    TZuvPtrFields() = default;

private:
    void *FObject = nullptr;
    std::vector<TFieldCache> FFields;
};

class TZuvPtrBaseField : public IZUVField
{
public:
    TZuvPtrBaseField(const std::shared_ptr<TZuvPtrFields> &aFields, const TZUVGetDataFunc &aProc);

    virtual const char *ClassName() const { return "TZuvPtrBaseField"; }

    bool AsBoolean() override;
    TDateTime AsDateTime() override;
    double AsDouble() override;
    qint32 AsInteger() override;
    QString AsString() override;
    const TZUVIDList *AsPointer() override;

protected:
    [[noreturn]] void NotSupported() const;
    void *Object() const { return FFields->Data(); }

    std::shared_ptr<IZUVFields> FIFields; // keeps the owner alive
    TZuvPtrFields *FFields;
    TZUVGetDataFunc Fproc;
};

class TZuvPtrIntegerField : public TZuvPtrBaseField
{
public:
    using TZuvPtrBaseField::TZuvPtrBaseField;
    static std::shared_ptr<TZuvPtrBaseField> Create(const std::shared_ptr<TZuvPtrFields> &aFields,
                                                    const TZUVGetDataFunc &aProc);
    const char *ClassName() const override { return "TZuvPtrIntegerField"; }
    qint32 AsInteger() override;
};

class TZuvPtrStringField : public TZuvPtrBaseField
{
public:
    using TZuvPtrBaseField::TZuvPtrBaseField;
    static std::shared_ptr<TZuvPtrBaseField> Create(const std::shared_ptr<TZuvPtrFields> &aFields,
                                                    const TZUVGetDataFunc &aProc);
    const char *ClassName() const override { return "TZuvPtrStringField"; }
    QString AsString() override;
};

class TZuvPtrBooleanField : public TZuvPtrBaseField
{
public:
    using TZuvPtrBaseField::TZuvPtrBaseField;
    static std::shared_ptr<TZuvPtrBaseField> Create(const std::shared_ptr<TZuvPtrFields> &aFields,
                                                    const TZUVGetDataFunc &aProc);
    const char *ClassName() const override { return "TZuvPtrBooleanField"; }
    bool AsBoolean() override;
};

class TZuvPtrDoubleField : public TZuvPtrBaseField
{
public:
    using TZuvPtrBaseField::TZuvPtrBaseField;
    static std::shared_ptr<TZuvPtrBaseField> Create(const std::shared_ptr<TZuvPtrFields> &aFields,
                                                    const TZUVGetDataFunc &aProc);
    const char *ClassName() const override { return "TZuvPtrDoubleField"; }
    double AsDouble() override;
};

class TZuvPtrDateTimeField : public TZuvPtrBaseField
{
public:
    using TZuvPtrBaseField::TZuvPtrBaseField;
    static std::shared_ptr<TZuvPtrBaseField> Create(const std::shared_ptr<TZuvPtrFields> &aFields,
                                                    const TZUVGetDataFunc &aProc);
    const char *ClassName() const override { return "TZuvPtrDateTimeField"; }
    TDateTime AsDateTime() override;
};

class TZuvPtrTagsField : public TZuvPtrBaseField
{
public:
    using TZuvPtrBaseField::TZuvPtrBaseField;
    static std::shared_ptr<TZuvPtrBaseField> Create(const std::shared_ptr<TZuvPtrFields> &aFields,
                                                    const TZUVGetDataFunc &aProc);
    const char *ClassName() const override { return "TZuvPtrTagsField"; }
    const TZUVIDList *AsPointer() override;
};

// Checks the type and appends (class, type).
void RegisterPtrFieldClass(TZuvPtrFieldClass aClass, PZUVTypeInfo aType);
// The class registered last for exactly this type.
TZuvPtrFieldClass FindPtrFieldClass(PZUVTypeInfo aType);
// Registers the six accessor classes for the 13 types once; later calls do nothing.
void RegisterZUVPtrFieldClasses();

// ---- Data provider -------------------------------------------------------------------

// How filter functions and value editors reach the database's lists. An operation the
// provider does not implement raises EAbstractError.
class TZUVDataBaseInfo
{
public:
    virtual ~TZUVDataBaseInfo() = default;
    virtual qint32 ListFieldGetCount(const QString &aListName);
    virtual qint32 ListFieldGetIDByIndex(const QString &aListName, qint32 aIndex);
    virtual qint32 ListFieldGetIDByName(const QString &aListName, const QString &aName);
    virtual qint32 ListFieldGetIDByNameCreate(const QString &aListName, const QString &aName);
    virtual QString ListFieldGetNameByID(const QString &aListName, qint32 aID);
    virtual void ResetFilterCache();
    // aFilterTagIDsInString: Int32 count, then the Int32 IDs (little-endian).
    virtual bool ContainsAllContexts(const TZUVIDList *aTaskNodeContextIDs,
                                     const QByteArray &aFilterTagIDsInString,
                                     TDateTime aForDateTime, bool bUseTime);
    virtual bool ContainsAllTags(const TZUVIDList *aTaskNodeTagsIDs,
                                 const QByteArray &aFilterTagIDsInString);
};

// The process-wide provider; not owned.
void SetDataProvider(TZUVDataBaseInfo *aProvider);
void ClearDataProvider();
bool DataProviderAssigned();
// Raises TExDatabaseCriticalException when no provider is set.
void CheckDataProvider();
qint32 ProviderListFieldGetIDByName(const QString &aListName, const QString &aName);
qint32 ProviderListFieldGetIDByNameCreate(const QString &aListName, const QString &aName);
QString ProviderListFieldGetNameByID(const QString &aListName, qint32 aID);
bool ProviderContainsAllContexts(const TZUVIDList *aTaskNodeContextIDs,
                                 const QByteArray &aFilterTagIDsInString,
                                 TDateTime aForDateTime, bool bUseTime);
bool ProviderContainsAllTags(const TZUVIDList *aTaskNodeTagsIDs,
                             const QByteArray &aFilterTagIDsInString);

// ---- Factories -----------------------------------------------------------------------

using TZUVFilterManagerFactory = std::shared_ptr<IZUVFilterManager> (*)();
// aStream is positioned at a filter stream, or nullptr for an empty filter.
using TZUVEvaluatorFactory = std::shared_ptr<IZUVFilterEvaluator> (*)(QIODevice *aStream,
                                                                      const IZUVFieldsPtr &aFields);

void RegisterFilterManagerFactory(TZUVFilterManagerFactory aFactory);
// Clears the registration only when aFactory is the registered one.
void UnregisterFilterManagerFactory(TZUVFilterManagerFactory aFactory);
std::shared_ptr<IZUVFilterManager> CreateFilterManager();

void RegisterEvaluatorFactory(TZUVEvaluatorFactory aFactory);
void UnregisterEvaluatorFactory(TZUVEvaluatorFactory aFactory);
std::shared_ptr<IZUVFilterEvaluator> CreateFilterEvaluator(QIODevice *aStream,
                                                           const IZUVFieldsPtr &aFields);
