/*
 * Turns stored byte code back into a runnable program and runs it on a small stack machine.
 * Loading recompiles the source text held in the byte code, unless a cache shared by all executors
 * already has the program, then binds its imports to registered host functions and creates its
 * globals and stack. Host functions therefore have to be registered before loading, and globals
 * are set between loading and running. A run works on the value stack and leaves its results in
 * the globals, which keep their values from one run to the next.
 */
#include "foundation/script/ScriptExecutor.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/script/ScriptByteCode.h"

#include <QMutex>
#include <QMutexLocker>
#include <cmath>

namespace {

// Rebuilt programs by declarer key and byte code. Bounded: when full it starts afresh.
constexpr int MaxCachedPrograms = 256;

QMutex &CacheLock()
{
    static QMutex m;
    return m;
}

// Callers hold CacheLock() around each access. Being a function-local static, the table is built
// at first use and does not depend on the initialisation order of other globals.
QHash<QByteArray, std::shared_ptr<const TScriptProgram>> &Cache()
{
    static QHash<QByteArray, std::shared_ptr<const TScriptProgram>> c;
    return c;
}

// Applies a relation to a three-way result, where only the sign of aOrder counts: for 3 <= 5 the
// order is -1, and Le tests -1 <= 0, which is true.
bool Compare(TScriptCmp aCmp, int aOrder)
{
    switch (aCmp) {
    case TScriptCmp::Eq: return aOrder == 0;
    case TScriptCmp::Ne: return aOrder != 0;
    case TScriptCmp::Lt: return aOrder < 0;
    case TScriptCmp::Gt: return aOrder > 0;
    case TScriptCmp::Le: return aOrder <= 0;
    case TScriptCmp::Ge: return aOrder >= 0;
    }
    return false;
}

// Two values of which neither is less count as equal. NaN would thus equal everything, which is
// why doubles go through CompareDouble instead.
template <typename T> int Order(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

bool CompareDouble(TScriptCmp aCmp, double a, double b)
{
    // Written out so that NaN compares unequal and unordered, as the hardware does.
    switch (aCmp) {
    case TScriptCmp::Eq: return a == b;
    case TScriptCmp::Ne: return a != b;
    case TScriptCmp::Lt: return a < b;
    case TScriptCmp::Gt: return a > b;
    case TScriptCmp::Le: return a <= b;
    case TScriptCmp::Ge: return a >= b;
    }
    return false;
}

// Integer arithmetic wraps around like the 64-bit hardware instead of being undefined.
qint64 Wrap(quint64 aValue) { return static_cast<qint64>(aValue); }

} // namespace

TScriptExecutor::TScriptExecutor() = default;
TScriptExecutor::~TScriptExecutor() = default;

// Names are stored in upper case, and LoadData looks them up by the import name as it stands, so
// the two have to agree in upper case.
void TScriptExecutor::RegisterFunction(const QString &aName, THostFunction aFunction)
{
    FFunctions.insert(aName.toUpper(), std::move(aFunction));
}

// Drops the old program first, so after a failed load the executor is empty and RunScript reports
// that nothing is loaded. Failed rebuilds are not cached and are tried again on the next call.
bool TScriptExecutor::LoadData(const QByteArray &aByteCode, const TScriptDeclarer &aDeclarer)
{
    FProgram.reset();
    FBound.clear();
    FGlobals.clear();
    FStack.clear();
    FLoadError.clear();

    // The zero byte separates the parts, so key "A" with code "BC" differs from key "AB" with code
    // "C". Declarers with equal keys share programs, so a key must change whenever its OnUses
    // would declare something else.
    const QByteArray key = aDeclarer.Key.toUtf8() + '\0' + aByteCode;
    std::shared_ptr<const TScriptProgram> program;
    {
        // The lock covers only the lookup. Compiling runs the OnUses callback, and a callback that
        // loaded a script itself would deadlock on a mutex held here. Two threads may therefore
        // compile the same program, and the later insert replaces the earlier one.
        QMutexLocker lock(&CacheLock());
        program = Cache().value(key);
    }
    if (!program) {
        TScriptByteCodeData data;
        if (!ReadScriptByteCode(aByteCode, data, FLoadError))
            return false;
        TScriptCompiler compiler;
        // Flags, user data and handler must be in place before Compile: the flag changes how
        // and/or are evaluated, and OnUses may derive its declarations from the user data.
        compiler.SetBooleanShortCircuit((data.Flags & sbfShortCircuit) != 0);
        compiler.SetByteCodeUserData(data.UserData);
        compiler.SetOnUses(aDeclarer.OnUses);
        bool ok = false;
        try {
            ok = compiler.Compile(data.Source);
        } catch (const std::exception &e) {
            FLoadError = QString::fromUtf8(e.what());
            return false;
        }
        if (!ok) {
            FLoadError = compiler.Messages().empty() ? QStringLiteral("The program cannot be rebuilt")
                                                     : compiler.Messages().front().MessageToString();
            return false;
        }
        program = compiler.Program();
        QMutexLocker lock(&CacheLock());
        if (Cache().size() >= MaxCachedPrograms)
            Cache().clear();
        Cache().insert(key, program);
    }

    // Collected locally and moved to FBound only when every import was found. The pointers refer
    // to entries inside FFunctions, so that table has to stay unchanged while they are in use.
    std::vector<const THostFunction *> bound;
    for (const TScriptImportInfo &imp : program->Imports) {
        auto it = FFunctions.constFind(imp.Name);
        if (it == FFunctions.constEnd()) {
            FLoadError = QStringLiteral("Unknown function '%1'").arg(imp.Name);
            return false;
        }
        bound.push_back(&it.value());
    }
    FBound = std::move(bound);
    for (const TScriptGlobalInfo &g : program->Globals) {
        // The kind given here stays fixed: the setters and StoreGlobal write only the field that
        // belongs to it.
        TScriptValue v(g.Kind);
        if (g.Kind == TScriptKind::Double)
            v.Dbl = 0;
        else if (g.Kind == TScriptKind::Object)
            v.Obj = nullptr;
        FGlobals.push_back(std::move(v));
    }
    // Pushes in RunScript are not range checked; they rely on MaxStack being the true maximum
    // depth of the program.
    FStack.resize(static_cast<size_t>(program->MaxStack) + 1);
    // Set last, so a non-null FProgram means that bindings, globals and stack are ready. RunScript
    // tests nothing else.
    FProgram = std::move(program);
    return true;
}

int TScriptExecutor::GetVar(const QString &aName) const
{
    if (!FProgram)
        return -1;
    const QString upper = aName.toUpper();
    for (size_t i = 0; i < FProgram->Globals.size(); ++i)
        if (FProgram->Globals[i].Name == upper)
            return static_cast<int>(i);
    return -1;
}

QString TScriptExecutor::VarName(int aVar) const
{
    if (!FProgram || aVar < 0 || aVar >= VarCount())
        return QString();
    return FProgram->Globals[static_cast<size_t>(aVar)].Name;
}

// An index out of range, negative ones included since the cast makes them huge, raises
// std::out_of_range here and not the EArgumentError of the setters.
TScriptKind TScriptExecutor::VarKind(int aVar) const { return FGlobals.at(static_cast<size_t>(aVar)).Kind; }

// Without a loaded program FGlobals is empty and every index is refused, so the setters can
// dereference FProgram after this call.
TScriptValue &TScriptExecutor::CheckedVar(int aVar)
{
    if (aVar < 0 || static_cast<size_t>(aVar) >= FGlobals.size())
        throw EArgumentError(QStringLiteral("Script variable %1 does not exist").arg(aVar));
    return FGlobals[static_cast<size_t>(aVar)];
}

namespace {
[[noreturn]] void VarMismatch(const TScriptProgram &aProgram, int aVar, TScriptKind aGiven)
{
    throw EArgumentError(QStringLiteral("Type mismatch: a value of type %1 cannot be stored in the script variable %2")
                             .arg(ScriptKindName(aGiven), aProgram.Globals[static_cast<size_t>(aVar)].Name));
}
} // namespace

// A Double variable takes integers too; beyond 2^53 in magnitude they may be rounded. The reverse
// is refused by SetVarDouble, as it would lose the fraction.
void TScriptExecutor::SetVarInteger(int aVar, qint64 aValue)
{
    TScriptValue &v = CheckedVar(aVar);
    if (v.Kind == TScriptKind::Integer)
        v.Int = aValue;
    else if (v.Kind == TScriptKind::Double)
        v.Dbl = static_cast<double>(aValue);
    else
        VarMismatch(*FProgram, aVar, TScriptKind::Integer);
}

void TScriptExecutor::SetVarDouble(int aVar, double aValue)
{
    TScriptValue &v = CheckedVar(aVar);
    if (v.Kind != TScriptKind::Double)
        VarMismatch(*FProgram, aVar, TScriptKind::Double);
    v.Dbl = aValue;
}

void TScriptExecutor::SetVarBoolean(int aVar, bool aValue)
{
    TScriptValue &v = CheckedVar(aVar);
    if (v.Kind != TScriptKind::Boolean)
        VarMismatch(*FProgram, aVar, TScriptKind::Boolean);
    v.Bool = aValue;
}

void TScriptExecutor::SetVarString(int aVar, const QString &aValue)
{
    TScriptValue &v = CheckedVar(aVar);
    if (v.Kind == TScriptKind::String)
        v.Str = aValue;
    else if (v.Kind == TScriptKind::AnsiString)
        v.Ansi = ScriptStringToAnsi(aValue);
    else
        VarMismatch(*FProgram, aVar, TScriptKind::String);
}

void TScriptExecutor::SetVarAnsiString(int aVar, const QByteArray &aValue)
{
    TScriptValue &v = CheckedVar(aVar);
    if (v.Kind == TScriptKind::AnsiString)
        v.Ansi = aValue;
    else if (v.Kind == TScriptKind::String)
        v.Str = ScriptAnsiToString(aValue);
    else
        VarMismatch(*FProgram, aVar, TScriptKind::AnsiString);
}

// Only the pointer is stored, so the object has to stay alive as long as scripts may use it.
void TScriptExecutor::SetVarObject(int aVar, void *aValue)
{
    TScriptValue &v = CheckedVar(aVar);
    if (v.Kind != TScriptKind::Object)
        VarMismatch(*FProgram, aVar, TScriptKind::Object);
    v.Obj = aValue;
}

// A false result has two forms: FErrorText for errors found by the machine itself, FException for
// anything thrown during the run. Assignments made before the failure remain in the globals.
bool TScriptExecutor::RunScript()
{
    FException = nullptr;
    FErrorText.clear();
    if (!FProgram) {
        FErrorText = QStringLiteral("No program loaded");
        return false;
    }
    const TScriptProgram &p = *FProgram;
    const TScriptInstr *code = p.Code.data();
    TScriptValue *s = FStack.data();
    // Index of the top value, -1 when empty. Popping only lowers sp; the old value stays in its
    // slot until overwritten, which lets the operators below still read s[sp + 1].
    int sp = -1;
    auto fail = [this](const QString &aText) {
        FErrorText = aText;
        return false;
    };
    try {
        for (size_t pc = 0;;) {
            // pc already points to the next instruction when the operation runs, so a jump simply
            // overwrites it with an absolute index.
            const TScriptInstr &in = code[pc++];
            switch (in.Op) {
            case TScriptOp::PushInt: s[++sp].SetInteger(p.Ints[in.A]); break;
            case TScriptOp::PushDbl: s[++sp].SetDouble(p.Dbls[in.A]); break;
            case TScriptOp::PushBool: s[++sp].SetBoolean(in.A != 0); break;
            case TScriptOp::PushStr: s[++sp].SetString(p.Strs[in.A]); break;
            case TScriptOp::PushAnsi: s[++sp].SetAnsiString(p.Ansis[in.A]); break;
            case TScriptOp::LoadGlobal: s[++sp] = FGlobals[in.A]; break;
            case TScriptOp::StoreGlobal: {
                TScriptValue &g = FGlobals[in.A];
                // Only the field for the global's kind is read, so the value must already have
                // that kind: an integer meant for a Double needs IntToDbl first.
                TScriptValue &v = s[sp--];
                switch (g.Kind) {
                case TScriptKind::Integer: g.Int = v.Int; break;
                case TScriptKind::Double: g.Dbl = v.Dbl; break;
                case TScriptKind::Boolean: g.Bool = v.Bool; break;
                case TScriptKind::String: g.Str = v.Str; break;
                case TScriptKind::AnsiString: g.Ansi = v.Ansi; break;
                case TScriptKind::Object: g.Obj = v.Obj; break;
                }
                break;
            }
            case TScriptOp::IntToDbl: {
                // A is the depth below the top, so an operand already covered by another can be
                // converted: with 1 and 2.5 on the stack, A = 1 turns the 1 into 1.0.
                TScriptValue &v = s[sp - in.A];
                v.SetDouble(static_cast<double>(v.Int));
                break;
            }
            case TScriptOp::StrToAnsi: {
                TScriptValue &v = s[sp - in.A];
                v.SetAnsiString(ScriptStringToAnsi(v.Str));
                break;
            }
            case TScriptOp::AnsiToStr: {
                TScriptValue &v = s[sp - in.A];
                v.SetString(ScriptAnsiToString(v.Ansi));
                break;
            }
            case TScriptOp::NegInt: s[sp].Int = Wrap(0ULL - static_cast<quint64>(s[sp].Int)); break;
            case TScriptOp::NegDbl: s[sp].Dbl = -s[sp].Dbl; break;
            case TScriptOp::NotBool: s[sp].Bool = !s[sp].Bool; break;
            case TScriptOp::NotInt: s[sp].Int = ~s[sp].Int; break;
            // Binary operators share this pattern: after the pop the left operand is s[sp], the
            // right one s[sp + 1], and the result replaces the left. The largest integer plus 1
            // wraps to the smallest.
            case TScriptOp::AddInt:
                --sp;
                s[sp].Int = Wrap(static_cast<quint64>(s[sp].Int) + static_cast<quint64>(s[sp + 1].Int));
                break;
            case TScriptOp::SubInt:
                --sp;
                s[sp].Int = Wrap(static_cast<quint64>(s[sp].Int) - static_cast<quint64>(s[sp + 1].Int));
                break;
            case TScriptOp::MulInt:
                --sp;
                s[sp].Int = Wrap(static_cast<quint64>(s[sp].Int) * static_cast<quint64>(s[sp + 1].Int));
                break;
            // Division truncates toward zero and the remainder takes the sign of the dividend: -7
            // div 2 is -3 and -7 mod 2 is -1.
            case TScriptOp::DivInt:
            case TScriptOp::ModInt: {
                --sp;
                const qint64 a = s[sp].Int, b = s[sp + 1].Int;
                if (b == 0)
                    return fail(QStringLiteral("Division by zero"));
                if (b == -1) // avoids the overflow trap of INT64_MIN / -1
                    s[sp].Int = in.Op == TScriptOp::DivInt ? Wrap(0ULL - static_cast<quint64>(a)) : 0;
                else
                    s[sp].Int = in.Op == TScriptOp::DivInt ? a / b : a % b;
                break;
            }
            case TScriptOp::AndInt: --sp; s[sp].Int &= s[sp + 1].Int; break;
            case TScriptOp::OrInt: --sp; s[sp].Int |= s[sp + 1].Int; break;
            case TScriptOp::XorInt: --sp; s[sp].Int ^= s[sp + 1].Int; break;
            case TScriptOp::AddDbl: --sp; s[sp].Dbl += s[sp + 1].Dbl; break;
            case TScriptOp::SubDbl: --sp; s[sp].Dbl -= s[sp + 1].Dbl; break;
            case TScriptOp::MulDbl: --sp; s[sp].Dbl *= s[sp + 1].Dbl; break;
            case TScriptOp::DivDbl: {
                --sp;
                const double b = s[sp + 1].Dbl;
                // True for -0.0 as well. 0/0 and NaN/0 are reported as invalid operations, 5/0 as
                // a division by zero.
                if (b == 0) {
                    if (s[sp].Dbl == 0 || std::isnan(s[sp].Dbl))
                        return fail(QStringLiteral("Invalid floating point operation"));
                    return fail(QStringLiteral("Floating point division by zero"));
                }
                s[sp].Dbl /= b;
                break;
            }
            case TScriptOp::AddStr: --sp; s[sp].Str += s[sp + 1].Str; break;
            case TScriptOp::AddAnsi: --sp; s[sp].Ansi += s[sp + 1].Ansi; break;
            case TScriptOp::AndBool: --sp; s[sp].Bool = s[sp].Bool && s[sp + 1].Bool; break;
            case TScriptOp::OrBool: --sp; s[sp].Bool = s[sp].Bool || s[sp + 1].Bool; break;
            case TScriptOp::XorBool: --sp; s[sp].Bool = s[sp].Bool != s[sp + 1].Bool; break;
            case TScriptOp::CmpInt:
                --sp;
                s[sp].SetBoolean(Compare(static_cast<TScriptCmp>(in.B), Order(s[sp].Int, s[sp + 1].Int)));
                break;
            case TScriptOp::CmpDbl:
                --sp;
                s[sp].SetBoolean(CompareDouble(static_cast<TScriptCmp>(in.B), s[sp].Dbl, s[sp + 1].Dbl));
                break;
            case TScriptOp::CmpBool:
                --sp;
                s[sp].SetBoolean(Compare(static_cast<TScriptCmp>(in.B), Order(s[sp].Bool, s[sp + 1].Bool)));
                break;
            case TScriptOp::CmpStr:
                --sp;
                s[sp].SetBoolean(Compare(static_cast<TScriptCmp>(in.B), s[sp].Str.compare(s[sp + 1].Str)));
                break;
            case TScriptOp::CmpAnsi:
                --sp;
                s[sp].SetBoolean(Compare(static_cast<TScriptCmp>(in.B), s[sp].Ansi.compare(s[sp + 1].Ansi)));
                break;
            case TScriptOp::CmpObj:
                --sp;
                // Objects have no order, only identity; different pointers give 1, so just Eq and
                // Ne are meaningful here.
                s[sp].SetBoolean(Compare(static_cast<TScriptCmp>(in.B), s[sp].Obj == s[sp + 1].Obj ? 0 : 1));
                break;
            // Before day 0 plain numbers order times wrongly: -1.25 is 6:00 and -1.75 is 18:00 of
            // the same day, yet -1.75 is smaller. As moments they are -0.75 and -0.25.
            case TScriptOp::DateToMoment: {
                TScriptValue &v = s[sp - in.A];
                v.Dbl = DateTimeToMoment(v.Dbl);
                break;
            }
            case TScriptOp::MomentToDate: s[sp].Dbl = MomentToDateTime(s[sp].Dbl); break;
            // A tells which operand is the date, 0 for the right and 1 for the left. Its sign is
            // tested before either value is converted, and both stay on the stack for the next
            // instruction.
            case TScriptOp::NumberBesideDateToMoments:
                // From day 0 on a date is its own moment and the number is compared as it is.
                if (s[sp - in.A].Dbl < 0) {
                    s[sp - 1].Dbl = DateTimeToMoment(s[sp - 1].Dbl);
                    s[sp].Dbl = DateTimeToMoment(s[sp].Dbl);
                }
                break;
            case TScriptOp::Trunc: {
                const double d = s[sp].Dbl;
                // The range of 64-bit integers; NaN and infinities fail too.
                if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
                    return fail(QStringLiteral("Invalid floating point operation"));
                // The cast drops the fraction, so 2.9 gives 2 and -2.9 gives -2. Outside the range
                // tested above it would be undefined.
                s[sp].SetInteger(static_cast<qint64>(d));
                break;
            }
            // Short-circuit "and": a false left operand stays as the result and the right one is
            // skipped; a true one is popped so that the right operand becomes the result. Either
            // way one value remains.
            case TScriptOp::JumpIfFalseKeep:
                if (!s[sp].Bool)
                    pc = static_cast<size_t>(in.A);
                else
                    --sp;
                break;
            case TScriptOp::JumpIfTrueKeep:
                if (s[sp].Bool)
                    pc = static_cast<size_t>(in.A);
                else
                    --sp;
                break;
            case TScriptOp::CallHost: {
                const TScriptImportInfo &imp = p.Imports[in.A];
                const int argc = in.B;
                // Kept apart from the stack so that the function can fill it while its arguments
                // are still intact.
                TScriptValue result(imp.Result);
                (*FBound[in.A])(s + sp - argc + 1, argc, result);
                // The arguments lie in source order, the first at sp - argc + 1: with sp = 4 and
                // two arguments they are s[3] and s[4], and the result lands in s[3].
                sp -= argc;
                s[++sp] = std::move(result);
                break;
            }
            case TScriptOp::Halt:
                return true;
            }
        }
    } catch (...) {
        FException = std::current_exception();
        return false;
    }
}

// Executors that have loaded a program keep it alive through their own shared pointer; only later
// loads have to compile again.
void TScriptExecutor::ClearProgramCache()
{
    QMutexLocker lock(&CacheLock());
    Cache().clear();
}

int TScriptExecutor::ProgramCacheSize()
{
    QMutexLocker lock(&CacheLock());
    return static_cast<int>(Cache().size());
}
