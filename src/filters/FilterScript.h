#pragma once

#include "filters/ZuvTypInfo.h"
#include "foundation/script/ScriptCompiler.h"
#include "foundation/script/ScriptExecutor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Turning filter expressions into compiled filter programs: the declarations every filter
// program sees (field variables, result variables, the filter functions), the compile
// itself and the list of fields a program reads.

ZUV_DECLARE_EXCEPTION(ECompileException, Exception)

// What the compiler reaches of the filter manager while SetupQuery runs.
class IRemObjCompilerSupport
{
public:
    virtual ~IRemObjCompilerSupport() = default;
    // All fields of the filter object.
    virtual IZUVFieldDefsPtr GetInternalFields() = 0;
    // The list the compile fills with the fields the program reads.
    virtual TZUVStringFieldDefs *GetInternalUsedFields() = 0;
};

// "begin" CR LF "  FilterResult:=" expression CR LF "end."
QString ExpressionToFilterProgram(const QString &aExpression);

// Compiles UTF-8 program text. aManager (may be null: then no field variables are declared
// and none recorded) provides the fields and receives the used ones, upper case, in order of
// first use. The result is the byte code the evaluator loads. A compile error raises
// ECompileException with the compiler's text of the first error.
QByteArray CompileFilterProgram(const QByteArray &aProgram, IRemObjCompilerSupport *aManager);

// The compiler's callbacks. The compiler's user object is the IRemObjCompilerSupport or null.
bool FilterCompilerOnUses(TScriptCompiler &aSender, const QString &aUnitName);
void FilterCompilerOnUseVariable(TScriptCompiler &aSender, int aVarNo);

// The 35 filter functions as declared to the compiler, in declaration order.
const QStringList &FilterFunctionHeaders();

// How the executor rebuilds filter byte code: the same declarations, with the field
// variables taken from the used fields stored in the byte code.
const TScriptDeclarer &FilterScriptDeclarer();

// Stored filters written by the original platform hold byte code this engine cannot run.
// IsFilterByteCode tells them apart; RecompileFilterExpression builds our byte code from a
// filter's stored expression (empty meaning "true") with the stored used-fields string as
// the fields it may read; aNewUsedFields receives the used-fields string of the new program.
// Raises ECompileException when the expression does not compile or the stored fields cannot
// be declared (a field without a type, or named like a declared name).
bool IsFilterByteCode(const QByteArray &aExecData);
QByteArray RecompileFilterExpression(const QString &aVisualExpression, const QByteArray &aUsedFields,
                                     QByteArray *aNewUsedFields = nullptr);
