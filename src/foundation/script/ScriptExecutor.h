#pragma once

#include "foundation/script/ScriptCompiler.h"
#include "foundation/script/ScriptTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <exception>
#include <memory>
#include <vector>

// What the executor needs to rebuild a stored program: the declarations of its user
// (given to the compiler as OnUses, which can read the byte code's user data through
// ByteCodeUserData()) and a key naming that set of declarations in the program cache.
struct TScriptDeclarer
{
    QString Key;
    TScriptCompiler::TOnUses OnUses;
};

// Runs programs of TScriptCompiler. LoadData takes the stored form (ScriptByteCode.h),
// rebuilds the program through a process-wide cache and binds its host functions; after
// that RunScript can be called any number of times. Global variables are found by their
// upper-case names and keep their values between runs.
class TScriptExecutor
{
public:
    TScriptExecutor();
    ~TScriptExecutor();
    TScriptExecutor(const TScriptExecutor &) = delete;
    TScriptExecutor &operator=(const TScriptExecutor &) = delete;

    // Registers a host function under its upper-case name; a program calling a function
    // that is not registered is refused by LoadData.
    void RegisterFunction(const QString &aName, THostFunction aFunction);

    // False for damaged, truncated, foreign or unbuildable byte code, with the reason in
    // LoadError(). A failed load leaves nothing loaded.
    bool LoadData(const QByteArray &aByteCode, const TScriptDeclarer &aDeclarer);
    bool Loaded() const { return FProgram != nullptr; }
    QString LoadError() const { return FLoadError; }

    // Index of the global variable, or -1.
    int GetVar(const QString &aName) const;
    int VarCount() const { return static_cast<int>(FGlobals.size()); }
    // Upper case.
    QString VarName(int aVar) const;
    TScriptKind VarKind(int aVar) const;
    // Setters convert where the language would (an integer into a Double variable, the two
    // string kinds into each other); anything else raises EArgumentError.
    void SetVarInteger(int aVar, qint64 aValue);
    void SetVarDouble(int aVar, double aValue);
    void SetVarBoolean(int aVar, bool aValue);
    void SetVarString(int aVar, const QString &aValue);
    void SetVarAnsiString(int aVar, const QByteArray &aValue);
    void SetVarObject(int aVar, void *aValue);
    const TScriptValue &VarValue(int aVar) const { return FGlobals[aVar]; }

    // Runs the loaded program. False when the run failed: ExceptionObject() then holds the
    // exception a host function raised, or ErrorText() the executor's own run-time error.
    bool RunScript();
    std::exception_ptr ExceptionObject() const { return FException; }
    QString ErrorText() const { return FErrorText; }

    // The cache of rebuilt programs, shared by all executors.
    static void ClearProgramCache();
    static int ProgramCacheSize();

private:
    std::shared_ptr<const TScriptProgram> FProgram;
    QHash<QString, THostFunction> FFunctions;
    std::vector<const THostFunction *> FBound;
    std::vector<TScriptValue> FGlobals;
    std::vector<TScriptValue> FStack;
    QString FLoadError;
    QString FErrorText;
    std::exception_ptr FException;

    TScriptValue &CheckedVar(int aVar);
};
