/*
 * Turns the expression of a filter into a small Pascal program and compiles it to byte code. Both
 * the compile callback and the byte code's declarer fill the unit SYSTEM through DeclareSystem, so
 * a program meets the same types and functions each time. During a compile, the callback for
 * variables collects the fields the program reads in the support object's list. That list is then
 * stored as text inside the byte code, from where the declarer takes its field variables.
 * RecompileFilterExpression runs the same path for a stored expression, with the stored used
 * fields in place of a live field list.
 */
#include "filters/FilterScript.h"

#include "foundation/script/ScriptByteCode.h"

namespace {

const QString DeclarerKey = QStringLiteral("zuv-filter-system-1");

// The unit SYSTEM of every filter program, with aFields as its field variables (may be null).
void DeclareSystem(TScriptCompiler &c, const IZUVFieldDefs *aFields)
{
    // Types come first because the field variables and function headers below refer to them by
    // name. Within the types, a base precedes what is built on it: TDateTime before TDate,
    // TmftSetOfInteger before TmftTags, TmftEnum before its copies.
    c.AddDateType(QStringLiteral("TDateTime"));
    c.AddTypeAlias(QStringLiteral("TDate"), QStringLiteral("TDateTime"));

    c.AddClass(QStringLiteral("TOBJECT"), QString());
    c.AddClass(QStringLiteral("TmftSetOfInteger"), QStringLiteral("TOBJECT"));
    c.AddClass(QStringLiteral("TmftTags"), QStringLiteral("TmftSetOfInteger"));
    c.AddClass(QStringLiteral("TmftContexts"), QStringLiteral("TmftSetOfInteger"));

    c.AddTypeCopy(QStringLiteral("TmftEnum"), QStringLiteral("integer"));
    for (const char *name : {"TmftProjectStatuses", "TmftGoals", "TmftPeople", "TmftTaskStates",
                             "TmftRecurrencePattern", "TmftFlags"})
        c.AddTypeCopy(QString::fromLatin1(name), QStringLiteral("TmftEnum"));
    c.AddTypeCopy(QStringLiteral("zuvString"), QStringLiteral("String"));

    if (aFields) {
        // Each field needs a type here, since its name becomes the variable's type. The fields go
        // in before the result variables and functions, so a field sharing one of those names
        // collides with it.
        for (int i = 0; i < aFields->GetFieldCount(); ++i)
            c.AddVariable(aFields->GetFieldName(i), FieldTypeName(aFields->GetFieldType(i)).toUpper());
    }

    // The program text assigns FilterResult, so this variable must exist even when there are no
    // fields.
    c.AddVariable(QStringLiteral("FILTERRESULT"), QStringLiteral("BOOLEAN"));
    c.AddVariable(QStringLiteral("DATERESULT"), QStringLiteral("DOUBLE"));

    // The functions must be added before the loop below can change the result types of four of
    // them.
    for (const QString &header : FilterFunctionHeaders())
        c.AddFunction(header);
    // Their headers say Double, but they give dates: a difference with another date is a
    // count of days, and a number beside them keeps its value.
    for (const char *name : {"Today", "Now", "Tomorrow", "Yesterday"})
        c.SetFunctionResultType(QString::fromLatin1(name), QStringLiteral("TDateTime"));
}

// A compile of a stored expression: the fields come from a used-fields string.
class TStoredFieldsSupport : public IRemObjCompilerSupport
{
public:
    explicit TStoredFieldsSupport(IZUVFieldDefsPtr aFields) : FFields(std::move(aFields)) {}
    IZUVFieldDefsPtr GetInternalFields() override { return FFields; }
    TZUVStringFieldDefs *GetInternalUsedFields() override { return &FUsed; }

private:
    IZUVFieldDefsPtr FFields;
    // Starts empty and is filled during the compile, so a stored field that the expression no
    // longer reads drops out of the new list.
    TZUVStringFieldDefs FUsed;
};

} // namespace

// The expression is inserted as it stands: Priority > 3 becomes the statement
// FilterResult:=Priority > 3 between begin and end. A blank expression would leave the assignment
// without a right side, so callers must replace it first, as RecompileFilterExpression does with
// "true".
QString ExpressionToFilterProgram(const QString &aExpression)
{
    return QStringLiteral("begin\r\n  FilterResult:=%1\r\nend.").arg(aExpression);
}

const QStringList &FilterFunctionHeaders()
{
    // Built once on first use; the returned reference stays valid for the rest of the run. The
    // names Today, Now, Tomorrow and Yesterday must stay in step with the loop in DeclareSystem
    // that changes their result types.
    static const QStringList headers = {
        QStringLiteral("function DateTimeCompareOn(aFieldDateTime, aFilterDateTime : TDateTime) : boolean;"),
        QStringLiteral("function DateTimeCompareAfter(aFieldDateTime, aFilterDateTime:TDateTime) : boolean;"),
        QStringLiteral("function DateTimeCompareBefore(aFieldDateTime, aFilterDateTime:TDateTime) : boolean;"),
        QStringLiteral("function DateTimeCompareOnAfter(aFieldDateTime, aFilterDateTime:TDateTime) : boolean;"),
        QStringLiteral("function DateTimeCompareOnBefore(aFieldDateTime, aFilterDateTime:TDateTime) : boolean;"),
        QStringLiteral("function DateTimeCompareNotOn(aFieldDateTime, aFilterDateTime:TDateTime) : boolean;"),
        QStringLiteral("function Today:Double;"),
        QStringLiteral("function Now:Double;"),
        QStringLiteral("function HasTime(aFieldDateTime : TDateTime) :boolean;"),
        QStringLiteral("function Tomorrow:Double;"),
        QStringLiteral("function Yesterday:Double;"),
        QStringLiteral("function ThisMonth(aFieldData:Double):boolean;"),
        QStringLiteral("function ThisWeek(aFieldDate:Double):boolean;"),
        QStringLiteral("function NextDays(aFieldData:Double;aValueData:integer):boolean;"),
        QStringLiteral("function NextWeeks(aFieldData:Double;aValueData:integer):boolean;"),
        QStringLiteral("function NextMonths(aFieldData:Double;aValueData:integer):boolean;"),
        QStringLiteral("function LastDays(aFieldData:Double;aValueData:integer):boolean;"),
        QStringLiteral("function LastWeeks(aFieldData:Double;aValueData:integer):boolean;"),
        QStringLiteral("function LastMonths(aFieldData:Double;aValueData:integer):boolean;"),
        QStringLiteral("function TextToTime(aTimeInStr:string):TDateTime;"),
        QStringLiteral("function ContainsText(aStr,aSubStr:zuvString):boolean;"),
        QStringLiteral("function ContainsStr(const aStr,aSubStr:zuvString):boolean;"),
        QStringLiteral("function EqualText(aStr1,aStr2:zuvString):boolean;"),
        QStringLiteral("function EqualStr(aStr1,aStr2:zuvString):boolean;"),
        QStringLiteral("function StartsText(aStr,aSubStr:zuvString):boolean;"),
        QStringLiteral("function StartsStr(const aStr,aSubStr:zuvString):boolean;"),
        QStringLiteral("function EndsText(aStr,aSubStr:zuvString):boolean;"),
        QStringLiteral("function EndsStr(const aStr,aSubStr:zuvString):boolean;"),
        QStringLiteral("function IsEmptyStr(const aStr:zuvString):boolean;"),
        QStringLiteral("function IsTagsListEmpty(aIDsList : TmftSetOfInteger) : boolean;"),
        QStringLiteral("function TagsEqualExactly(aIDsList : TmftSetOfInteger; const aFilterIDsInString : AnsiString) : boolean;"),
        QStringLiteral("function ContainsAllTags(aIDsList : TmftTags; const aFilterIDsInString : AnsiString): boolean;"),
        QStringLiteral("function TagsNotContain(aIDsList : TmftSetOfInteger; const aFilterIDsInString : AnsiString) : boolean;"),
        QStringLiteral("function ContainsAllContexts(aIDsList : TmftContexts; const aFilterIDsInString : AnsiString): boolean;"),
        QStringLiteral("function ContainsAllContextsConsiderOpenClosed(aIDsList : TmftContexts; const aFilterIDsInString : AnsiString): boolean;"),
    };
    return headers;
}

bool FilterCompilerOnUses(TScriptCompiler &aSender, const QString &aUnitName)
{
    if (aUnitName != u"SYSTEM")
        return false;
    // The user object must have been set as an IRemObjCompilerSupport pointer, as
    // CompileFilterProgram does through its parameter type. TRemObjFilterManager has several
    // bases, so a pointer to another one would not fit this cast.
    auto *support = static_cast<IRemObjCompilerSupport *>(aSender.UserObject());
    // Without a support object or fields, SYSTEM is still declared, only without field variables.
    IZUVFieldDefsPtr fields = support ? support->GetInternalFields() : nullptr;
    DeclareSystem(aSender, fields.get());
    return true;
}

void FilterCompilerOnUseVariable(TScriptCompiler &aSender, int aVarNo)
{
    auto *support = static_cast<IRemObjCompilerSupport *>(aSender.UserObject());
    if (!support)
        return;
    // Upper case makes the spelling in the program irrelevant: Priority and PRIORITY give one
    // entry, and a second use finds it and returns early.
    const QString name = aSender.VariableName(aVarNo).toUpper();
    TZUVStringFieldDefs *used = support->GetInternalUsedFields();
    if (!used || used->IndexOf(name) >= 0)
        return;
    const IZUVFieldDefsPtr fields = support->GetInternalFields();
    if (!fields)
        return;
    for (int i = 0; i < fields->GetFieldCount(); ++i) {
        if (fields->GetFieldName(i).toUpper() == name) {
            used->AddField(name, fields->GetFieldType(i));
            return;
        }
    }
    // FILTERRESULT and DATERESULT are no fields: nothing to record.
}

// Compiles complete program text; aManager may be null, which gives no field variables and an
// empty used list. The manager's used list is added to and not cleared here, so it must be empty
// beforehand if it is to hold this program's fields alone.
QByteArray CompileFilterProgram(const QByteArray &aProgram, IRemObjCompilerSupport *aManager)
{
    TScriptCompiler compiler;
    compiler.SetBooleanShortCircuit(true);
    compiler.SetUserObject(aManager);
    compiler.SetOnUses(&FilterCompilerOnUses);
    compiler.SetOnUseVariable(&FilterCompilerOnUseVariable);
    if (!compiler.Compile(aProgram)) {
        // The first error becomes the exception text; messages of other kinds are passed over. A
        // failure that left no error message ends in the internal error below.
        for (const TScriptMessage &m : compiler.Messages())
            if (m.Kind == TScriptMessage::TKind::Error)
                throw ECompileException(m.MessageToString());
        throw Exception(QStringLiteral("Compiler Internal Error 1"));
    }
    // The used fields travel with the byte code: they declare the field variables when the
    // executor rebuilds the program.
    TZUVStringFieldDefs none;
    // Read only after Compile, because the variable callback fills the list while compiling; it
    // must also be set before GetOutput produces the byte code.
    const TZUVStringFieldDefs *used = aManager ? aManager->GetInternalUsedFields() : nullptr;
    compiler.SetByteCodeUserData(FieldDefsToString(used ? *used : none));
    QByteArray byteCode;
    if (!compiler.GetOutput(byteCode))
        throw Exception(QStringLiteral("Compiler Internal Error 2"));
    return byteCode;
}

const TScriptDeclarer &FilterScriptDeclarer()
{
    static const TScriptDeclarer declarer{DeclarerKey, [](TScriptCompiler &aSender, const QString &aUnitName) {
                                              if (aUnitName != u"SYSTEM")
                                                  return false;
                                              // Only the used fields return as variables: if a
                                              // program reads one field out of twenty, one field
                                              // variable is declared here. When the text cannot be
                                              // turned into fields, the unit is refused.
                                              const TZUVStringFieldDefsPtr fields =
                                                  StringToFieldDefs(aSender.ByteCodeUserData());
                                              if (!fields)
                                                  return false;
                                              DeclareSystem(aSender, fields.get());
                                              return true;
                                          }};
    return declarer;
}

bool IsFilterByteCode(const QByteArray &aExecData)
{
    return IsScriptByteCode(aExecData);
}

// Raises ECompileException for stored fields that cannot be declared. The new list of used fields
// is written only after a successful compile, so a failure leaves the caller's aNewUsedFields as
// it was.
QByteArray RecompileFilterExpression(const QString &aVisualExpression, const QByteArray &aUsedFields,
                                     QByteArray *aNewUsedFields)
{
    IZUVFieldDefsPtr fields = StringToFieldDefs(aUsedFields);
    // Unreadable used fields count as none, so an expression such as "true" that needs no field
    // can still be compiled.
    if (!fields)
        fields = std::make_shared<TZUVStringFieldDefs>();
    // The stored fields become variable declarations: a field without a type, or one named
    // like a declared name (FilterResult, Now), is damaged data, not a fault of the program.
    for (int i = 0; i < fields->GetFieldCount(); ++i)
        if (!fields->GetFieldType(i))
            throw ECompileException(
                QStringLiteral("Stored used field \"%1\" has no type").arg(fields->GetFieldName(i)));
    TStoredFieldsSupport support(fields);
    // A blank expression, including one of spaces only, becomes a filter that selects everything.
    const QString expression = aVisualExpression.trimmed().isEmpty() ? QStringLiteral("true") : aVisualExpression;
    QByteArray byteCode;
    try {
        byteCode = CompileFilterProgram(ExpressionToFilterProgram(expression).toUtf8(), &support);
    } catch (const TZUVInternalError &e) {
        throw ECompileException(QStringLiteral("Stored used fields cannot be declared: ") + e.Message());
    }
    if (aNewUsedFields)
        *aNewUsedFields = FieldDefsToString(*support.GetInternalUsedFields());
    return byteCode;
}
