// The stored program container ("ZSBC"): what reads is written again unchanged, and the
// program it holds is rebuilt and run by the filter evaluator on a task.

#include "FilterCheck.h"
#include "FuzzSupport.h"

#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterEvaluator.h"
#include "foundation/script/ScriptByteCode.h"

void FuzzOneInput(const QByteArray &aInput)
{
    const zuvfuzz::TFilterWorld &world = zuvfuzz::FilterWorld();
    TScriptByteCodeData data;
    QString error;
    if (!ReadScriptByteCode(aInput, data, error))
        return;
    const QByteArray written = WriteScriptByteCode(data);
    TScriptByteCodeData again;
    zuvfuzz::Check(ReadScriptByteCode(written, again, error), "the written program container does not read back");
    zuvfuzz::CheckSame("the program container changed on its way through the reader", written,
                       WriteScriptByteCode(again));

    // The used fields are the container's user data: the evaluator declares them and runs.
    try {
        TRemObjEvaluator evaluator(aInput, StringToFieldDefs(data.UserData),
                                   GetObjectFields(world.DataBase->FilteringProvider().FilterObjName()));
        evaluator.Evaluate(world.Task);
    } catch (const Exception &) {
    }
}
