#pragma once

#include "filters/ZuvTypInfo.h"
#include "foundation/script/ScriptExecutor.h"

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <memory>
#include <vector>

// Running a compiled filter against one object at a time, and the functions filter
// programs call.

// Runs one compiled filter per object.
class IZUVFilterEvaluator
{
public:
    virtual ~IZUVFilterEvaluator() = default;
    // Runs the filter for the current object and returns FILTERRESULT.
    virtual bool Evaluate() = 0;
    virtual bool Evaluate(void *Data) = 0;
    // Runs the filter and returns DATERESULT.
    virtual TDateTime EvaluateDateTime(void *Data) = 0;
    virtual TDateTime EvaluateDateTime() = 0;
};
using IZUVFilterEvaluatorPtr = std::shared_ptr<IZUVFilterEvaluator>;

// Copies a field's current value into its script variable.
using TZUVFieldSetter = void (*)(TScriptExecutor &aExecutor, int aVar, IZUVField &aField);
// Checks the type and sets (or replaces) its setter.
void RegisterFieldSetter(PZUVTypeInfo aType, TZUVFieldSetter aSetter);
// nullptr when none is registered for the type.
TZUVFieldSetter FindFieldSetter(PZUVTypeInfo aType);

class TRemObjEvaluator : public IZUVFilterEvaluator
{
public:
    // aFieldDef: the used fields (upper-case names and types); aFields: accessors of the
    // filter object. Raises "Failed to load data to Executor" for byte code that cannot be
    // loaded and for missing used fields, the accessor's exception for an unknown field.
    TRemObjEvaluator(const QByteArray &aExecData, const IZUVFieldDefsPtr &aFieldDef,
                     const IZUVFieldsPtr &aFields);
    ~TRemObjEvaluator() override;

    bool Evaluate() override;
    bool Evaluate(void *Data) override;
    TDateTime EvaluateDateTime(void *Data) override;
    TDateTime EvaluateDateTime() override;

private:
    struct TParamsCacheItem
    {
        int Var;
        TZUVFieldSetter Setter;
        IZUVFieldPtr Field;
    };

    void Run();

    std::unique_ptr<TScriptExecutor> Fexecutor;
    IZUVFieldDefsPtr FFieldInfo;
    IZUVFieldsPtr FFields;
    std::vector<TParamsCacheItem> FParamsCache;
    int FresultVar = -1;
    int FDateResultVar = -1;
};

// The evaluator factory: aStream positioned at a filter stream ("qzfs"), or null for an
// empty filter. Byte code of the original platform is rebuilt from the stream's stored
// expression (see RecompileFilterExpression).
IZUVFilterEvaluatorPtr CreateRemObjEvaluator(QIODevice *aStream, const IZUVFieldsPtr &aFields);

// Registers the 35 filter functions with an executor under their upper-case names.
void RegisterFilterFunctions(TScriptExecutor &aExecutor);

// Start-up of this unit: the field types and accessor classes, the field setters and the
// evaluator factory. Runs once at program start; calling it again does nothing.
void InitFilterEvaluatorUnit();

// ---- Helpers of the filter functions (exposed for their tests) ---------------------------

// The IDs of an ID text: Int32 count (ignored) then Int32 IDs, little-endian; a trailing
// partial group is ignored and a text shorter than one ID holds none.
QList<qint32> IDsOfIDText(const QByteArray &aIDText);
// Reads a time of day in the user's format settings ("h[:mm[:ss[.zzz]]]" with the time
// separator, optional AM/PM designator); other text raises EConvertError.
TDateTime StrToTime(const QString &aText);
