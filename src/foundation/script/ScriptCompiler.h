#pragma once

#include "foundation/script/ScriptTypes.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// One message of a compile run.
struct TScriptMessage
{
    enum class TKind { Hint, Warning, Error };
    TKind Kind = TKind::Error;
    QString Text;
    int Row = 0;
    int Col = 0;
    // "[Error] (row:col): text"
    QString MessageToString() const;
};

// Compiles a program of the script language into a TScriptProgram and its stored form.
//
// The language: an optional "uses" clause, then "begin" statements "end" followed by ".".
// Statements are assignments to global variables and nested begin/end blocks, separated by
// ";". Expressions follow Pascal precedence (not and unary signs; * / div mod and; + - or
// xor; then one relational operator = <> < > <= >=, never chained), with integer and double
// mixing, string concatenation, the constants True and False, the built-in Trunc, calls of
// host functions (parameterless ones also without brackets) and the literal forms 12, $1F,
// 1.5, 1E-6, 'text' with '' for a quote, and #n / #$n character codes joined to literals.
// Identifiers are case-insensitive.
//
// Apart from the types Integer, Boolean, Double, String and AnsiString, every name comes
// from the user: OnUses is asked for the unit "SYSTEM" before anything else (and for every
// unit of a uses clause) and declares types, classes, variables and functions.
class TScriptCompiler
{
public:
    using TOnUses = std::function<bool(TScriptCompiler &aSender, const QString &aUnitName)>;
    // Called at the first reference of each global variable, in source order.
    using TOnUseVariable = std::function<void(TScriptCompiler &aSender, int aVarNo)>;

    // Deeper nesting of brackets, operators or blocks is refused with a compile error, so
    // hostile input cannot exhaust the stack.
    static constexpr int MaxNesting = 200;

    TScriptCompiler();
    ~TScriptCompiler();
    TScriptCompiler(const TScriptCompiler &) = delete;
    TScriptCompiler &operator=(const TScriptCompiler &) = delete;

    void SetOnUses(TOnUses aHandler);
    void SetOnUseVariable(TOnUseVariable aHandler);
    // Off by default: both operands of and/or are evaluated.
    void SetBooleanShortCircuit(bool aValue);
    bool BooleanShortCircuit() const;
    // An object of the user's, for the callbacks.
    void SetUserObject(void *aObject);
    void *UserObject() const;
    // Data stored with the byte code and handed back to OnUses when the executor rebuilds
    // the program (for example the declarations a user derives from it).
    void SetByteCodeUserData(const QByteArray &aData);
    const QByteArray &ByteCodeUserData() const;

    // Declarations, made from OnUses. Names are case-insensitive; a declaration that names an
    // unknown type, repeats a name or is malformed raises TZUVInternalError.
    void AddTypeAlias(const QString &aName, const QString &aTarget);
    // A Double that holds a date (days since 30 December 1899, the time of day as the
    // fraction, which before day 0 counts forward from a day that counts back). Comparisons
    // with a date and sums and differences of one work on the moments: a date plus or minus a
    // number of days is a date, the difference of two dates their distance in days. A number
    // compared with a date before day 0 is read as a date; beside a later one it keeps its
    // value (it may be a count of days, such as -0.5).
    void AddDateType(const QString &aName);
    void AddTypeCopy(const QString &aName, const QString &aSource);
    void AddClass(const QString &aName, const QString &aParent);
    int AddVariable(const QString &aName, const QString &aTypeName);
    // A function header such as "function F(a, b: Double; const s: String): Boolean;".
    void AddFunction(const QString &aHeader);
    // The result of a declared function taken as aTypeName, of the kind its header names: a
    // header that must read "Double" for what is a date.
    void SetFunctionResultType(const QString &aFunction, const QString &aTypeName);

    int VariableCount() const;
    QString VariableName(int aVarNo) const;

    // Compiles UTF-8 source text. False on failure, with the reason in Messages().
    // Exceptions raised by the callbacks propagate.
    bool Compile(const QByteArray &aSource);
    const std::vector<TScriptMessage> &Messages() const;
    // The stored form of the last successful compile; false when there is none.
    bool GetOutput(QByteArray &aByteCode) const;
    std::shared_ptr<const TScriptProgram> Program() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
