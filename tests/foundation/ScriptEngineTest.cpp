/*
 * Runs scripts from source text to result. TScriptCompiler turns a program into byte code, and
 * TScriptExecutor loads it with a declarer, runs it and hands back variable values. TTestHost
 * supplies the declarations and the host functions, and its Compile and Run are the path the tests
 * usually take. The order matters: register the functions, load, set variables, run, then read.
 * The byte code holds the program's source, so compiler and executor must be given the same
 * declarations.
 */
#include "foundation/Exceptions.h"
#include "foundation/script/ScriptByteCode.h"
#include "foundation/script/ScriptCompiler.h"
#include "foundation/script/ScriptExecutor.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <variant>

namespace {

// A small user of the engine: a few typed variables, a class hierarchy and host functions
// that record their calls.
struct TTestHost
{
    // Counts calls of Probe over the life of the host. Nothing resets it, so a test that checks
    // the count needs a new host for each case.
    int ProbeCalls = 0;
    // Read by Compile, so it must be set before that call. The executor is not told separately:
    // the choice travels in the flags of the byte code.
    bool UseShortCircuit = true;
    // Upper-case names in the order the compiler reported them; Compile empties the list first, so
    // it describes the last program only.
    std::vector<QString> UsedVariables;

    // Static, so that the same routine serves as the compiler's uses callback and inside the
    // executor's declarer. A change here affects both sides at once, which keeps them in step.
    static bool Declare(TScriptCompiler &c, const QString &aUnit)
    {
        // The compiler asks for SYSTEM by itself, before the units of the uses clause, and passes
        // names in upper case, so an exact comparison is enough. Returning false for another name
        // is what yields "Unknown unit 'Foo'".
        if (aUnit != u"SYSTEM")
            return false;
        c.AddDateType(QStringLiteral("TDateTime"));
        c.AddTypeAlias(QStringLiteral("TDate"), QStringLiteral("TDateTime"));
        // TDerived and TOther are siblings under TBase: an object of either fits a TBase
        // parameter, but neither can be assigned to the other, as the mismatch case "Other := Obj"
        // relies on.
        c.AddClass(QStringLiteral("TOBJECT"), QString());
        c.AddClass(QStringLiteral("TBase"), QStringLiteral("TOBJECT"));
        c.AddClass(QStringLiteral("TDerived"), QStringLiteral("TBase"));
        c.AddClass(QStringLiteral("TOther"), QStringLiteral("TBase"));
        c.AddTypeCopy(QStringLiteral("TEnum"), QStringLiteral("integer"));
        // The type names are in upper case here while some were declared in mixed case;
        // identifiers match without regard to case.
        c.AddVariable(QStringLiteral("R"), QStringLiteral("BOOLEAN"));
        c.AddVariable(QStringLiteral("V"), QStringLiteral("DOUBLE"));
        c.AddVariable(QStringLiteral("I"), QStringLiteral("INTEGER"));
        c.AddVariable(QStringLiteral("D"), QStringLiteral("TDATETIME"));
        c.AddVariable(QStringLiteral("S"), QStringLiteral("STRING"));
        c.AddVariable(QStringLiteral("A"), QStringLiteral("ANSISTRING"));
        c.AddVariable(QStringLiteral("E"), QStringLiteral("TENUM"));
        c.AddVariable(QStringLiteral("Obj"), QStringLiteral("TDERIVED"));
        c.AddVariable(QStringLiteral("Other"), QStringLiteral("TOTHER"));
        // A header may name only types that are already known, since an unknown one raises
        // TZUVInternalError. The types above therefore have to stay ahead of these lines.
        c.AddFunction(QStringLiteral("function Probe(aValue : integer) : boolean;"));
        c.AddFunction(QStringLiteral("function Half(x:Double):Double;"));
        c.AddFunction(QStringLiteral("function Same(x:TDate):TDate;"));
        c.AddFunction(QStringLiteral("function Seven:Double;"));
        // Declared as a plain number, like the clock functions of the filters, but a date.
        c.AddFunction(QStringLiteral("function Noon:Double;"));
        // Has to follow the AddFunction of Noon: naming a function that is not declared, or one
        // whose result is not a number, raises an internal error.
        c.SetFunctionResultType(QStringLiteral("Noon"), QStringLiteral("TDate"));
        c.AddFunction(QStringLiteral("function AnsiLen(const a : AnsiString) : integer;"));
        c.AddFunction(QStringLiteral("function IsBase(aObj : TBase; const s, t: String) : boolean;"));
        c.AddFunction(QStringLiteral("function Fail(aValue : integer) : boolean;"));
        return true;
    }

    // The executor needs the declarations again because loading compiles the stored source; with a
    // differing set, a program that compiled could fail to load.
    TScriptDeclarer Declarer() const { return {QStringLiteral("test-host-1"), &TTestHost::Declare}; }

    // Must run before LoadData, which refuses a program that calls an unregistered function. Each
    // function writes the member of the result that fits its declared type: Bool, Int or Dbl. No
    // argument count is checked here, because the compiler has already rejected calls with a wrong
    // number of parameters.
    void Register(TScriptExecutor &x)
    {
        // Captures the host, so the host must outlive the executor; the tests declare the host
        // first for that reason. The result is true for a nonzero argument, which lets a case
        // choose the value of each operand.
        x.RegisterFunction(QStringLiteral("PROBE"), [this](const TScriptValue *a, int, TScriptValue &r) {
            ++ProbeCalls;
            r.Bool = a[0].Int != 0;
        });
        // Reads Dbl even though a script may pass an integer: Half(3) has to arrive as 3.0 and
        // give 1.5.
        x.RegisterFunction(QStringLiteral("HALF"), [](const TScriptValue *a, int, TScriptValue &r) { r.Dbl = a[0].Dbl / 2; });
        x.RegisterFunction(QStringLiteral("SAME"), [](const TScriptValue *a, int, TScriptValue &r) { r.Dbl = a[0].Dbl; });
        x.RegisterFunction(QStringLiteral("SEVEN"), [](const TScriptValue *, int, TScriptValue &r) { r.Dbl = 7; });
        // Day -100 at 12:00, a quarter of a day before the -100.75 that the date test puts in D.
        x.RegisterFunction(QStringLiteral("NOON"), [](const TScriptValue *, int, TScriptValue &r) { r.Dbl = -100.5; });
        x.RegisterFunction(QStringLiteral("ANSILEN"),
                           [](const TScriptValue *a, int, TScriptValue &r) { r.Int = a[0].Ansi.size(); });
        // True only for an object that is not null together with two equal strings, so one call
        // shows that all three arguments arrived in their places.
        x.RegisterFunction(QStringLiteral("ISBASE"), [](const TScriptValue *a, int, TScriptValue &r) {
            r.Bool = a[0].Obj != nullptr && a[1].Str == a[2].Str;
        });
        // Throws through the engine, to show that RunScript catches a host exception and keeps it
        // for the caller instead of letting it escape.
        x.RegisterFunction(QStringLiteral("FAIL"), [](const TScriptValue *, int, TScriptValue &) {
            throw EConvertError(QStringLiteral("host failure"));
        });
    }

    // Compiles aSource; on failure returns the first message.
    bool Compile(const QByteArray &aSource, QByteArray &aByteCode, QString &aError)
    {
        // A new compiler for each call, so no declarations or messages carry over from one program
        // to the next.
        TScriptCompiler c;
        c.SetBooleanShortCircuit(UseShortCircuit);
        c.SetOnUses(&TTestHost::Declare);
        UsedVariables.clear();
        c.SetOnUseVariable([this](TScriptCompiler &aSender, int aVar) {
            UsedVariables.push_back(aSender.VariableName(aVar).toUpper());
        });
        if (!c.Compile(aSource)) {
            // The placeholder keeps the error text from being empty when a failed compile left no
            // message; the random test demands some text for each refusal.
            aError = c.Messages().empty() ? QStringLiteral("?") : c.Messages().front().MessageToString();
            return false;
        }
        return c.GetOutput(aByteCode);
    }

    // For sources that must be refused. If one compiles after all, the test is marked as failed
    // and the empty string returned does not match an expected message either.
    QString CompileError(const QByteArray &aSource)
    {
        QByteArray code;
        QString error;
        EXPECT_FALSE(Compile(aSource, code, error)) << aSource.constData();
        return error;
    }

    // Runs "begin <aTarget> := <aExpr> end." and returns the executor for inspection.
    std::unique_ptr<TScriptExecutor> Run(const QString &aTarget, const QString &aExpr)
    {
        QByteArray code;
        QString error;
        // Both places are filled in one call of arg, so a "%1" inside the expression would not be
        // replaced in turn. The line break before "end." closes a trailing // comment in the
        // expression.
        const QByteArray src = QStringLiteral("begin\r\n  %1:=%2\r\nend.").arg(aTarget, aExpr).toUtf8();
        if (!Compile(src, code, error)) {
            ADD_FAILURE() << qPrintable(aExpr) << ": " << qPrintable(error);
            // ADD_FAILURE does not leave the function, so a null result tells the caller to stop;
            // callers check it with ASSERT_TRUE before reading a variable.
            return nullptr;
        }
        auto x = std::make_unique<TScriptExecutor>();
        Register(*x);
        if (!x->LoadData(code, Declarer())) {
            ADD_FAILURE() << qPrintable(x->LoadError());
            return nullptr;
        }
        if (!x->RunScript()) {
            ADD_FAILURE() << qPrintable(aExpr) << ": run failed " << qPrintable(x->ErrorText());
            return nullptr;
        }
        return x;
    }
};

using TExpected = std::variant<bool, qint64, double, QString>;

struct TExprCase
{
    const char *Expr;
    TExpected Expected;
};

// A separate void function because ASSERT_TRUE returns from the function it stands in: a failed
// case ends here and the caller's loop goes on with the next one.
void CheckCase(TTestHost &aHost, const TExprCase &aCase)
{
    SCOPED_TRACE(aCase.Expr);
    const QString expr = QString::fromUtf8(aCase.Expr);
    if (const bool *b = std::get_if<bool>(&aCase.Expected)) {
        auto x = aHost.Run(QStringLiteral("R"), expr);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->VarValue(x->GetVar(QStringLiteral("R"))).Bool, *b);
    } else if (const qint64 *i = std::get_if<qint64>(&aCase.Expected)) {
        auto x = aHost.Run(QStringLiteral("I"), expr);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->VarValue(x->GetVar(QStringLiteral("I"))).Int, *i);
    } else if (const double *d = std::get_if<double>(&aCase.Expected)) {
        auto x = aHost.Run(QStringLiteral("V"), expr);
        ASSERT_TRUE(x);
        // Compares within four units in the last place, so rounding in the last bits of a computed
        // double does not fail a case.
        EXPECT_DOUBLE_EQ(x->VarValue(x->GetVar(QStringLiteral("V"))).Dbl, *d);
    } else {
        auto x = aHost.Run(QStringLiteral("S"), expr);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->VarValue(x->GetVar(QStringLiteral("S"))).Str, std::get<QString>(aCase.Expected));
    }
}

} // namespace

TEST(ScriptEngine, PrecedenceAndOperators)
{
    // "and" binds like a product, "or" and "xor" like a sum, and equal ranks run from the left: 5
    // or 3 xor 1 is 7 xor 1, so 6, while the other grouping would give 7. Division cuts toward
    // zero: -7 div 2 is -3 and -7 mod 3 is -1. On integers "not" flips the bits, so not 0 is -1.
    // Seven shows that a function without parameters may be called with or without brackets, and E
    // that an unset variable starts at zero.
    const TExprCase cases[] = {
        {"1 + 2 * 3", qint64(7)},
        {"(1 + 2) * 3", qint64(9)},
        {"10 - 2 - 3", qint64(5)},
        {"2 - -1", qint64(3)},
        {"-2 * 3 + 1", qint64(-5)},
        {"7 div 2", qint64(3)},
        {"-7 div 2", qint64(-3)},
        {"-7 mod 3", qint64(-1)},
        {"5 and 3", qint64(1)},
        {"5 or 3 xor 1", qint64(6)},
        {"not 0", qint64(-1)},
        {"Trunc(2.9)", qint64(2)},
        {"Trunc(-2.9)", qint64(-2)},
        {"Trunc(7)", qint64(7)},
        {"7 / 2", 3.5},
        {"1 + 0.5", 1.5},
        {"Seven - 1", 6.0},
        {"Seven() * 2", 14.0},
        {"Half(3)", 1.5},
        {"true or false and false", true},
        {"(true or false) and false", false},
        {"not true or true", true},
        {"not (true or true)", false},
        {"not(false) and not false", true},
        {"true xor true", false},
        {"1 + 1 = 2", true},
        {"(1 < 2) = true", true},
        {"3 = 3.0", true},
        {"2.5 > 2", true},
        {"1 <> 1", false},
        {"2 >= 2", true},
        {"2 <= 1", false},
        {"false < true", true},
        {"'a' + 'b' = 'ab'", true},
        {"'a' < 'b'", true},
        {"'B' < 'a'", true}, // ordinal, case-sensitive
        {"(1 > 0) and (2 > 1) or (3 < 0)", true},
        {"Trunc(2.5) = 2", true},
        {"2.5 - Trunc(2.5) > 0.0000000001000", true},
        {"E = 0", true},
        {"E + 1", qint64(1)},
    };
    // One host can serve the whole table, as each Run makes its own compiler and executor and no
    // variable keeps a value between cases.
    TTestHost host;
    for (const TExprCase &c : cases)
        CheckCase(host, c);
}

// Before day 0 the day counts back and its time forward: -100.75 is day -100 at 18:00, later
// than -100.25 (06:00). Comparisons, sums and differences with a date follow the moments;
// other arithmetic and calls see the value as it is.
TEST(ScriptEngine, DatesCompareAndStepByTheirMoments)
{
    // D is -100.75, whose moment is -100 + 0.75 = -99.25. D + 0.5 moves it to -98.75, which is day
    // -99 at 0.25 and so is written -99.25. D + 99 gives the moment -0.25, that is day -1 at 0.75,
    // written -1.75. From day 0 on both scales agree: D + 100 is 0.75. Half(D), D * 1 and -D work
    // on the plain number instead, giving -50.375, -100.75 and 100.75.
    const TExprCase cases[] = {
        {"D > -100.25", true},
        {"D < -100.5", false},
        {"-100.25 < D", true},
        {"D = -100.75", true},
        {"D <> 0", true},
        {"D > -99", false},
        {"D < -101", false},
        {"Same(D) > -100.25", true},
        {"D - Trunc(D) > 0.0000000001000", true},
        {"D - Trunc(D)", 0.75},
        {"D + 0.5", -99.25},
        {"0.25 + D", -99.0},
        {"D + 100", 0.75},
        {"D + 101", 1.75},
        {"D + 99", -1.75},
        {"D - D", 0.0},
        {"D - Same(D - 1)", 1.0},
        {"1 - D", 100.25},
        {"Same(D)", -100.75},
        {"Half(D)", -50.375},
        {"D * 1", -100.75},
        {"-D", 100.75},
        {"Trunc(D)", qint64(-100)},
        // Noon (-100.5) is a date: its difference with D is a count of days, in either order.
        {"D - Noon", 0.25},
        {"Noon - D", -0.25},
        {"Noon - D > -0.5", true},
        {"D - Noon < -0.5", false},
        {"Noon > -100.25", true},
        {"Noon + 0.25 = D", true},
    };
    // The difference of two dates is a plain number, and two rows depend on it: Noon - D is -0.25,
    // greater than -0.5. Taken as dates, the two would be the times 0.25 and 0.5 of day 0 and the
    // answer would turn round.
    TTestHost host;
    for (const TExprCase &c : cases) {
        SCOPED_TRACE(c.Expr);
        const bool isBool = std::holds_alternative<bool>(c.Expected);
        const bool isInt = std::holds_alternative<qint64>(c.Expected);
        const QString target = isBool ? QStringLiteral("R") : isInt ? QStringLiteral("I") : QStringLiteral("V");
        // The steps of Run are written out because D has to be set between loading and running,
        // and Run does both in one go.
        QByteArray code;
        QString error;
        ASSERT_TRUE(host.Compile(QStringLiteral("begin %1 := %2 end.").arg(target, QString::fromUtf8(c.Expr)).toUtf8(), code, error))
            << qPrintable(error);
        TScriptExecutor x;
        host.Register(x);
        ASSERT_TRUE(x.LoadData(code, host.Declarer()));
        // Variables are looked up in the loaded program, so the value can be set only after
        // LoadData.
        x.SetVarDouble(x.GetVar(QStringLiteral("D")), -100.75);
        ASSERT_TRUE(x.RunScript()) << qPrintable(x.ErrorText());
        const TScriptValue &v = x.VarValue(x.GetVar(target));
        if (isBool)
            EXPECT_EQ(v.Bool, std::get<bool>(c.Expected));
        else if (isInt)
            EXPECT_EQ(v.Int, std::get<qint64>(c.Expected));
        else
            EXPECT_DOUBLE_EQ(v.Dbl, std::get<double>(c.Expected));
    }
}

TEST(ScriptEngine, LiteralForms)
{
    // A whole number above the 64-bit range turns into a double instead of an error;
    // 9223372036854775808 is one more than the largest qint64. Inside a string a doubled quote
    // stands for one quote. Quoted parts and # codes that touch form one string without a plus:
    // #$41'b'#$63 is A, b, c. Comments may stand between the tokens of an expression.
    const TExprCase cases[] = {
        {"1E-6", 1e-6},
        {"1e-6", 1e-6},
        {"1.5E+3", 1500.0},
        {"2E2", 200.0},
        {"0.0104166667", 0.0104166667},
        {"9223372036854775808", 9223372036854775808.0}, // beyond 64 bits: a double
        {"$1F", qint64(31)},
        {"$ff + 1", qint64(256)},
        {"'it''s'", QStringLiteral("it's")},
        {"''''", QStringLiteral("'")},
        {"''", QString()},
        {"#65#66", QStringLiteral("AB")},
        {"#$41'b'#$63", QStringLiteral("Abc")},
        {"'a'#13#10'b'", QStringLiteral("a\r\nb")},
        {"'Grüße ★'", QStringLiteral("Grüße ★")},
        {"{ comment } 'x' (* another *) + // to the end of the line\r\n 'y'", QStringLiteral("xy")},
    };
    TTestHost host;
    for (const TExprCase &c : cases)
        CheckCase(host, c);
}

TEST(ScriptEngine, CharacterCodesReachAnsiParametersByteForByte)
{
    TTestHost host;
    // Eight codes must give eight bytes: a zero does not end the string, and 200 stays a single
    // byte, where UTF-8 would need two.
    auto x = host.Run(QStringLiteral("I"), QStringLiteral("AnsiLen(#1#0#0#0#200#0#0#0)"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->VarValue(x->GetVar(QStringLiteral("I"))).Int, 8);

    x = host.Run(QStringLiteral("A"), QStringLiteral("#1#0#255"));
    ASSERT_TRUE(x);
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end.
    EXPECT_EQ(x->VarValue(x->GetVar(QStringLiteral("A"))).Ansi, QByteArray("\x01\x00\xff", 3));
}

TEST(ScriptEngine, ShortCircuitSkipsHostCallsOnTheDecidedSide)
{
    struct TCase
    {
        const char *Expr;
        bool ShortCircuit;
        // Calls of Probe that the expression must make, counted over the whole run.
        int Calls;
        bool Result;
    };
    // "Probe(0) or (Probe(1) and Probe(0))" needs all three calls: the first is false, so the
    // right side counts; there Probe(1) is true, so the last call decides. With the switch off,
    // "false and Probe(1)" still makes its call, though the result is the same.
    const TCase cases[] = {
        {"false and Probe(1)", true, 0, false},
        {"true or Probe(1)", true, 0, true},
        {"(1 > 2) and Probe(1) and Probe(1)", true, 0, false},
        {"Probe(0) or (Probe(1) and Probe(0))", true, 3, false},
        {"Probe(1) or Probe(1)", true, 1, true},
        {"true and Probe(1)", true, 1, true},
        {"false or Probe(0)", true, 1, false},
        {"false and Probe(1)", false, 1, false},
        {"true or Probe(1)", false, 1, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Expr);
        // A host for each case, because ProbeCalls only ever grows.
        TTestHost host;
        host.UseShortCircuit = c.ShortCircuit;
        auto x = host.Run(QStringLiteral("R"), QString::fromUtf8(c.Expr));
        ASSERT_TRUE(x);
        EXPECT_EQ(host.ProbeCalls, c.Calls);
        EXPECT_EQ(x->VarValue(x->GetVar(QStringLiteral("R"))).Bool, c.Result);
    }
}

TEST(ScriptEngine, CompileErrorsCarryPositionAndText)
{
    struct TCase
    {
        const char *Source;
        const char *Message;
    };
    // Columns count from 1 and point at the token at fault: the operator or := for a type
    // mismatch, the argument for a wrong argument, and one past the text when it ends too soon
    // ("begin R := true" has 15 characters, hence 1:16). "2 > 1 and 3 > 2" is a chain because
    // "and" binds tighter than ">", so it reads 2 > (1 and 3) > 2. Naming System is a duplicate
    // because that unit is already taken in before the clause.
    const TCase cases[] = {
        {"begin R := Foo end.", "[Error] (1:12): Unknown identifier 'Foo'"},
        {"begin\r\n  R := 1 < 2 < 3\r\nend.", "[Error] (2:14): Comparisons cannot be chained; use brackets"},
        {"begin R := 2 > 1 and 3 > 2 end.", "[Error] (1:24): Comparisons cannot be chained; use brackets"},
        {"begin R := 'a' end.", "[Error] (1:9): Type mismatch"},
        {"begin I := 1.5 end.", "[Error] (1:9): Type mismatch"},
        {"begin R := Probe(1, 2) end.", "[Error] (1:21): Invalid number of parameters"},
        {"begin R := Probe end.", "[Error] (1:12): Invalid number of parameters"},
        {"begin R := Probe('x') end.", "[Error] (1:18): Type mismatch"},
        {"begin R := IsBase(Obj, 'a', 1) end.", "[Error] (1:29): Type mismatch"},
        {"begin R := 'abc end.", "[Error] (1:12): Unterminated string"},
        {"begin R := true", "[Error] (1:16): ';' expected"},
        {"begin R := true end", "[Error] (1:20): '.' expected"},
        {"begin R := (true end.", "[Error] (1:18): ')' expected"},
        {"uses Foo; begin end.", "[Error] (1:6): Unknown unit 'Foo'"},
        {"uses System; begin end.", "[Error] (1:6): Duplicate identifier 'System'"},
        {"begin Seven := 1 end.", "[Error] (1:7): Variable expected"},
        {"begin R := TEnum end.", "[Error] (1:12): Variable or function expected"},
        {"begin R := 1 div 0.5 end.", "[Error] (1:14): Type mismatch"},
        {"begin R := 1E end.", "[Error] (1:12): Invalid number"},
        {"begin R := #70000 end.", "[Error] (1:12): Invalid character code"},
        {"begin R := true { end.", "[Error] (1:17): Unterminated comment"},
        {"begin R := Obj = 1 end.", "[Error] (1:16): Type mismatch"},
        {"begin Other := Obj end.", "[Error] (1:13): Type mismatch"},
        {"begin R := \xff end.", "[Error] (1:1): The source is not valid UTF-8 text"},
    };
    TTestHost host;
    // The message becomes a std::string so that the comparison with the char pointer is by
    // content, not by address.
    for (const TCase &c : cases)
        EXPECT_EQ(host.CompileError(c.Source).toStdString(), c.Message) << c.Source;
}

TEST(ScriptEngine, ClassesPassToAncestorParameters)
{
    TTestHost host;
    QByteArray code;
    QString error;
    ASSERT_TRUE(host.Compile("begin R := IsBase(Obj, 'x', 'x') and (Obj <> Obj) = false end.", code, error))
        << qPrintable(error);
    TScriptExecutor x;
    host.Register(x);
    ASSERT_TRUE(x.LoadData(code, host.Declarer()));
    int marker = 0;
    // The object is set by a name in another case than its declaration, which GetVar must accept.
    // The address of a local int will do, as the host function only compares the pointer with
    // null.
    x.SetVarObject(x.GetVar(QStringLiteral("obj")), &marker);
    ASSERT_TRUE(x.RunScript());
    EXPECT_TRUE(x.VarValue(x.GetVar(QStringLiteral("R"))).Bool);
    // Setting an object into an integer variable is a mistake of the calling code, so it throws
    // instead of returning a failure.
    EXPECT_THROW(x.SetVarObject(x.GetVar(QStringLiteral("I")), &marker), EArgumentError);
}

TEST(ScriptEngine, NestingIsBounded)
{
    TTestHost host;
    // Nested brackets, "not" and "begin" would each deepen a recursive parser without limit. Here
    // 5000 levels must end in a message, not in an exhausted stack.
    const QByteArray deep = "begin R := " + QByteArray(5000, '(') + "true" + QByteArray(5000, ')') + " end.";
    EXPECT_TRUE(host.CompileError(deep).contains(QStringLiteral("Nesting too deep")));
    QByteArray nots = "begin R := ";
    for (int i = 0; i < 100000; ++i)
        nots += "not ";
    EXPECT_TRUE(host.CompileError(nots + "true end.").contains(QStringLiteral("Nesting too deep")));
    QByteArray blocks;
    for (int i = 0; i < 5000; ++i)
        blocks += "begin ";
    // The blocks are never closed, yet the message is about nesting: the bound is reached before
    // the end of the text is.
    EXPECT_TRUE(host.CompileError(blocks).contains(QStringLiteral("Nesting too deep")));
    // There is no "begin" at all in this source, so it is refused with an "expected" message
    // whatever its length.
    EXPECT_TRUE(host.CompileError(QByteArray(200000, '-') + "1").contains(QStringLiteral("expected")));

    // Just inside the bound still compiles.
    const QByteArray ok = "begin R := " + QByteArray(150, '(') + "true" + QByteArray(150, ')') + " end.";
    QByteArray code;
    QString error;
    EXPECT_TRUE(host.Compile(ok, code, error)) << qPrintable(error);
}

TEST(ScriptEngine, VariablesAreReportedAtFirstReferenceInSourceOrder)
{
    TTestHost host;
    QByteArray code;
    QString error;
    ASSERT_TRUE(host.Compile("begin R := (D > 1) and (I = 2) and (D < 5) or (S = ''); V := D end.", code, error));
    // R comes first because it is the target of the assignment. D is used three times but is
    // listed once, at its first place, and V follows S because its statement comes later.
    EXPECT_EQ(host.UsedVariables, (std::vector<QString>{"R", "D", "I", "S", "V"}));
}

TEST(ScriptEngine, UsesClauseAsksTheUserForEachUnit)
{
    std::vector<QString> asked;
    // The same compiler takes two programs in turn; the second Compile starts afresh, so SYSTEM is
    // asked for again.
    TScriptCompiler c;
    c.SetOnUses([&](TScriptCompiler &aSender, const QString &aUnit) {
        asked.push_back(aUnit);
        return aUnit == u"SYSTEM" ? TTestHost::Declare(aSender, aUnit) : aUnit == u"EXTRA";
    });
    EXPECT_TRUE(c.Compile("uses Extra; begin end."));
    // The program never names SYSTEM, yet it is asked for first. "Extra" arrives in upper case,
    // and returning true is enough to accept it, even with nothing declared.
    EXPECT_EQ(asked, (std::vector<QString>{"SYSTEM", "EXTRA"}));
    // A unit is asked for once; naming it again is an error of the program.
    asked.clear();
    EXPECT_FALSE(c.Compile("uses Extra, extra; begin end."));
    EXPECT_EQ(asked, (std::vector<QString>{"SYSTEM", "EXTRA"}));
    // The second name differs only in case and still counts as a repeat. The message shows it as
    // the source spells it, and the callback is not asked about it again.
    EXPECT_EQ(c.Messages().front().MessageToString(), QStringLiteral("[Error] (1:13): Duplicate identifier 'extra'"));
}

TEST(ScriptEngine, MalformedDeclarationsAreInternalErrors)
{
    // In turn: no function name, an unknown type, a var parameter and a missing colon before the
    // result. These are faults of the host and not of the script, so they leave Compile as an
    // exception instead of a message.
    const char *headers[] = {
        "function (a: integer): boolean;",
        "function F(a: Unknown): boolean;",
        "function F(var a: integer): boolean;",
        "function F(a: integer) boolean;",
        "function Probe: boolean;", // duplicate of a declared function
    };
    for (const char *h : headers) {
        TScriptCompiler c;
        c.SetOnUses([&](TScriptCompiler &aSender, const QString &aUnit) {
            // The usual declarations go in first, so that the header for Probe meets one that
            // already exists.
            TTestHost::Declare(aSender, aUnit);
            aSender.AddFunction(QString::fromUtf8(h));
            return true;
        });
        EXPECT_THROW(c.Compile("begin end."), TZUVInternalError) << h;
    }
    // A result taken as a date names a declared function whose result is a number.
    for (const char *f : {"Nothing", "Probe", "TDate"}) {
        // Three ways to miss the rule: "Nothing" is not declared, "Probe" returns a boolean, and
        // "TDate" is a type.
        TScriptCompiler c;
        c.SetOnUses([&](TScriptCompiler &aSender, const QString &aUnit) {
            TTestHost::Declare(aSender, aUnit);
            aSender.SetFunctionResultType(QString::fromUtf8(f), QStringLiteral("TDate"));
            return true;
        });
        EXPECT_THROW(c.Compile("begin end."), TZUVInternalError) << f;
    }
}

TEST(ScriptEngine, RunTimeErrorsAndHostExceptions)
{
    TTestHost host;
    QByteArray code;
    QString error;
    ASSERT_TRUE(host.Compile("begin I := 10 div I end.", code, error));
    TScriptExecutor x;
    host.Register(x);
    ASSERT_TRUE(x.LoadData(code, host.Declarer()));
    EXPECT_FALSE(x.RunScript());
    EXPECT_EQ(x.ErrorText(), QStringLiteral("Division by zero"));
    // An error raised by the engine itself leaves only a text; the exception object is kept for
    // what a host function throws.
    EXPECT_FALSE(x.ExceptionObject());
    x.SetVarInteger(x.GetVar(QStringLiteral("I")), 5);
    EXPECT_TRUE(x.RunScript());
    EXPECT_EQ(x.VarValue(x.GetVar(QStringLiteral("I"))).Int, 2);

    ASSERT_TRUE(host.Compile("begin I := Trunc(V / 0.0000001) end.", code, error));
    ASSERT_TRUE(x.LoadData(code, host.Declarer()));
    // 1e300 / 0.0000001 is about 1e307, still a finite double but far beyond 64 bits, so it is
    // Trunc that fails and not the division.
    x.SetVarDouble(x.GetVar(QStringLiteral("V")), 1e300);
    EXPECT_FALSE(x.RunScript());
    EXPECT_EQ(x.ErrorText(), QStringLiteral("Invalid floating point operation"));

    ASSERT_TRUE(host.Compile("begin R := Fail(1) end.", code, error));
    ASSERT_TRUE(x.LoadData(code, host.Declarer()));
    EXPECT_FALSE(x.RunScript());
    // Asserted first because rethrowing an empty exception pointer is undefined. The rethrow shows
    // that the original type and message survive.
    ASSERT_TRUE(x.ExceptionObject());
    try {
        std::rethrow_exception(x.ExceptionObject());
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("host failure"));
    }
}

TEST(ScriptEngine, StoredProgramsRebuildThroughTheCache)
{
    TTestHost host;
    QByteArray code;
    QString error;
    ASSERT_TRUE(host.Compile("begin R := D > 2 end.", code, error));
    // The cache is shared by the executors of the process, so programs left by other tests have to
    // go before the size is checked.
    TScriptExecutor::ClearProgramCache();
    for (int i = 0; i < 3; ++i) {
        TScriptExecutor x;
        host.Register(x);
        ASSERT_TRUE(x.LoadData(code, host.Declarer()));
        x.SetVarDouble(x.GetVar(QStringLiteral("D")), 3);
        ASSERT_TRUE(x.RunScript());
        EXPECT_TRUE(x.VarValue(x.GetVar(QStringLiteral("R"))).Bool);
    }
    // Three executors loaded the same byte code and left one entry, while each of them still had
    // its own variables to set.
    EXPECT_EQ(TScriptExecutor::ProgramCacheSize(), 1);

    // A function the executor's user did not register is refused at load.
    TScriptExecutor bare;
    ASSERT_TRUE(host.Compile("begin R := Probe(1) end.", code, error));
    EXPECT_FALSE(bare.LoadData(code, host.Declarer()));
    EXPECT_EQ(bare.LoadError(), QStringLiteral("Unknown function 'PROBE'"));
    EXPECT_FALSE(bare.Loaded());
}

TEST(ScriptEngine, DamagedOrForeignByteCodeIsRefusedCleanly)
{
    TTestHost host;
    QByteArray code;
    QString error;
    ASSERT_TRUE(host.Compile("begin R := (D > 2) and Probe(1) end.", code, error));
    TScriptExecutor x;
    host.Register(x);

    // Each shorter prefix, from no bytes at all up to one byte missing, must be refused.
    for (qsizetype len = 0; len < code.size(); ++len)
        EXPECT_FALSE(x.LoadData(code.left(len), host.Declarer())) << len;
    // Starts behind the four marker bytes. XOR with a nonzero value changes a byte whatever it
    // held, so no round repeats the intact data.
    for (qsizetype i = 4; i < code.size(); ++i) {
        QByteArray bad = code;
        bad[i] = static_cast<char>(bad[i] ^ 0x5A);
        EXPECT_FALSE(x.LoadData(bad, host.Declarer())) << i;
    }
    QByteArray bad = code;
    // Byte 10 lies in the flags, behind the marker and the version, so this damage gets as far as
    // the checksum.
    bad[10] = static_cast<char>(bad[10] ^ 1);
    EXPECT_FALSE(x.LoadData(bad, host.Declarer()));
    EXPECT_EQ(x.LoadError(), QStringLiteral("Script byte code is damaged (checksum mismatch)"));
    EXPECT_FALSE(x.LoadData(QByteArray("IFPS\x17\x00\x00\x00", 8), host.Declarer()));
    EXPECT_EQ(x.LoadError(), QStringLiteral("Not a script byte code"));
    // After failed loads there is no program, and running reports failure instead of using an
    // earlier one.
    EXPECT_FALSE(x.RunScript());

    // A later format version is refused; lengths beyond the data are truncation.
    TScriptByteCodeData data;
    ASSERT_TRUE(ReadScriptByteCode(code, data, error));
    EXPECT_EQ(data.Source, QByteArray("begin R := (D > 2) and Probe(1) end."));
    EXPECT_EQ(data.Flags, sbfShortCircuit);
    QByteArray newer = WriteScriptByteCode(data);
    // Only the version byte is changed and the checksum is left as it was. The version message
    // shows that the version is examined before the checksum.
    newer[4] = 2;
    EXPECT_FALSE(ReadScriptByteCode(newer, data, error));
    EXPECT_EQ(error, QStringLiteral("Script byte code version 2 is not supported"));

    // A stored source that no longer compiles is reported with the compiler's text.
    data.Source = "begin R := Nope end.";
    // Writing the data anew gives bytes that are whole, so the load gets past the format checks
    // and fails only when the source is compiled.
    EXPECT_FALSE(x.LoadData(WriteScriptByteCode(data), host.Declarer()));
    EXPECT_EQ(x.LoadError(), QStringLiteral("[Error] (1:12): Unknown identifier 'Nope'"));
}

TEST(ScriptEngine, ByteCodeLayoutIsStable)
{
    // Stored filters must stay loadable: pin the format of version 1.
    TScriptByteCodeData data;
    data.Flags = sbfShortCircuit;
    data.UserData = "U";
    data.Source = "begin end.";
    const QByteArray bytes = WriteScriptByteCode(data);
    // Four marker bytes, then the version and the flags, each as 32 bits with the low byte first.
    EXPECT_EQ(bytes.left(12), QByteArray("ZSBC\x01\x00\x00\x00\x01\x00\x00\x00", 12));
    EXPECT_EQ(bytes.mid(12, 5), QByteArray("\x01\x00\x00\x00U", 5));
    // The source follows its length, 0x0a for ten characters. The literal is split because "b" and
    // "e" are hex digits and would otherwise be read as part of the \x00 escape.
    EXPECT_EQ(bytes.mid(17, 14), QByteArray("\x0a\x00\x00\x00" "begin end.", 14));
    // 12 + 5 + 14 bytes are compared above, which leaves four at the end that only this size
    // covers.
    EXPECT_EQ(bytes.size(), 35);
}

TEST(ScriptEngine, RandomTokenSoupNeverCrashes)
{
    // Fragments of the language, glued at random: every result is either a program or a
    // compile error, and the programs run or fail cleanly.
    const char *pieces[] = {"begin ", "end", ".", ";", ":=", "R", "I", "V", "S", "A", "Obj", "(", ")", ",",
                            "not ", " and ", " or ", " xor ", " div ", " mod ", "+", "-", "*", "/", "=", "<>",
                            "<", ">=", "1", "0", "2.5", "1E-6", "$F", "'x'", "''", "#65", "#", "'", "{",
                            "}", "Trunc", "Probe(1)", "Half(", "Seven", "true", "false", "uses ", "Fail(0)"};
    TTestHost host;
    // The fixed seed gives the same programs on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds get a proper start and every third round a proper end. One round in six has
        // both, which gives random expressions a fair chance to compile.
        QByteArray src = round % 2 ? "begin R := " : "";
        const int n = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i)
            src += pieces[rng() % std::size(pieces)];
        if (round % 3 == 0)
            src += " end.";
        QByteArray code;
        QString error;
        if (!host.Compile(src, code, error)) {
            EXPECT_FALSE(error.isEmpty()) << src.constData();
            continue;
        }
        ++compiled;
        TScriptExecutor x;
        host.Register(x);
        // What compiled must also load: the declarations are the same and all host functions are
        // registered.
        ASSERT_TRUE(x.LoadData(code, host.Declarer())) << src.constData();
        // The result is ignored on purpose: Fail(0) or a division by zero may rightly fail, and
        // the check is that the call returns.
        x.RunScript();
    }
    // Without a single compiled program the loop would have tested the error path only.
    EXPECT_GT(compiled, 0);
}
