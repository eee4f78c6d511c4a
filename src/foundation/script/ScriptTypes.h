#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

// Shared pieces of the small script engine: value kinds, run-time values, the compiled
// program and the host-function signature. The engine knows nothing about its users: every
// type, variable and function beyond the built-ins is declared by the user of the compiler.

// How a value is represented at run time. Integers are held in 64 bits; type copies and
// aliases share the kind of their source.
enum class TScriptKind : quint8 { Integer, Double, Boolean, String, AnsiString, Object };

QString ScriptKindName(TScriptKind aKind);

// A run-time value. String is Unicode text, AnsiString 8-bit text, Object an opaque pointer
// that only host functions interpret.
struct TScriptValue
{
    TScriptKind Kind = TScriptKind::Integer;
    union {
        qint64 Int = 0;
        double Dbl;
        bool Bool;
        void *Obj;
    };
    QString Str;
    QByteArray Ansi;

    TScriptValue() = default;
    explicit TScriptValue(TScriptKind aKind) : Kind(aKind) {}

    qint64 AsInteger() const { return Int; }
    double AsDouble() const { return Kind == TScriptKind::Integer ? static_cast<double>(Int) : Dbl; }
    bool AsBoolean() const { return Bool; }
    const QString &AsString() const { return Str; }
    const QByteArray &AsAnsiString() const { return Ansi; }
    void *AsObject() const { return Obj; }

    void SetInteger(qint64 aValue) { Kind = TScriptKind::Integer; Int = aValue; }
    void SetDouble(double aValue) { Kind = TScriptKind::Double; Dbl = aValue; }
    void SetBoolean(bool aValue) { Kind = TScriptKind::Boolean; Bool = aValue; }
    void SetString(const QString &aValue) { Kind = TScriptKind::String; Str = aValue; }
    void SetAnsiString(const QByteArray &aValue) { Kind = TScriptKind::AnsiString; Ansi = aValue; }
    void SetObject(void *aValue) { Kind = TScriptKind::Object; Obj = aValue; }
};

// Conversions between the two string kinds: characters up to U+00FF map to the byte of the
// same value (so "#n" character codes reach 8-bit parameters unchanged), others become "?".
QByteArray ScriptStringToAnsi(const QString &aText);
QString ScriptAnsiToString(const QByteArray &aText);

// A host function: receives the arguments already converted to the declared parameter
// kinds and stores its result into aResult (whose Kind is preset to the declared result
// kind). Exceptions it raises end the run and are handed to the executor's caller.
using THostFunction = std::function<void(const TScriptValue *aArgs, int aCount, TScriptValue &aResult)>;

// ---- Compiled program (shared between the compiler, the cache and the executor) --------

enum class TScriptOp : quint8 {
    PushInt,        // A: index into Ints
    PushDbl,        // A: index into Dbls
    PushBool,       // A: 0 or 1
    PushStr,        // A: index into Strs
    PushAnsi,       // A: index into Ansis
    LoadGlobal,     // A: global index
    StoreGlobal,    // A: global index (pops)
    IntToDbl,       // A: depth below the top (0 = top)
    StrToAnsi,      // A: depth
    AnsiToStr,      // A: depth
    NegInt, NegDbl, NotBool, NotInt,
    AddInt, SubInt, MulInt, DivInt, ModInt, AndInt, OrInt, XorInt,
    AddDbl, SubDbl, MulDbl, DivDbl,
    AddStr, AddAnsi, AndBool, OrBool, XorBool,
    CmpInt, CmpDbl, CmpBool, CmpStr, CmpAnsi, CmpObj, // B: TScriptCmp
    DateToMoment,   // A: depth; a date as days and time running forward through day 0
    MomentToDate,   // the top back from a moment to a date
    NumberBesideDateToMoments, // A: depth of the date (0 or 1); both to moments when it is before day 0
    Trunc,
    JumpIfFalseKeep, // A: target; leaves the Boolean when jumping, pops it otherwise
    JumpIfTrueKeep,  // A: target
    CallHost,        // A: import index, B: argument count
    Halt
};

enum class TScriptCmp : quint8 { Eq, Ne, Lt, Gt, Le, Ge };

struct TScriptInstr
{
    TScriptOp Op;
    quint8 B = 0;
    qint32 A = 0;
};

struct TScriptGlobalInfo
{
    QString Name;     // upper case
    QString TypeName; // upper case
    TScriptKind Kind;
};

struct TScriptImportInfo
{
    QString Name; // upper case
    std::vector<TScriptKind> Params;
    TScriptKind Result;
    bool HasResult;
};

struct TScriptProgram
{
    std::vector<TScriptInstr> Code;
    std::vector<qint64> Ints;
    std::vector<double> Dbls;
    std::vector<QString> Strs;
    std::vector<QByteArray> Ansis;
    std::vector<TScriptGlobalInfo> Globals;
    std::vector<TScriptImportInfo> Imports;
    int MaxStack = 0;
};
