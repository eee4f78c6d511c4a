/*
 * Turns Pascal-like script text into a program for a stack machine in one pass, with no syntax
 * tree in between. Compile clears the declarations, has the OnUses handler declare the SYSTEM
 * unit, splits the decoded source with TLexer and lets the Parse methods emit instructions as they
 * read. Each expression method returns the type number of the value its code leaves on the stack,
 * and its caller converts operands or picks the instruction by that number. TImpl holds what they
 * share: declarations, tokens, read position and the program being built. An error in the script
 * is thrown as TCompileError and becomes a message.
 */
#include "foundation/script/ScriptCompiler.h"

#include "foundation/Exceptions.h"
#include "foundation/script/ScriptByteCode.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <cmath>
#include <limits>

QString TScriptMessage::MessageToString() const
{
    // Names is indexed by the number behind Kind, so its order has to follow that enum. Text is
    // put in last because a place marker such as %1 inside it would otherwise be replaced by a
    // later arg.
    static const char *const Names[] = {"Hint", "Warning", "Error"};
    return QStringLiteral("[%1] (%2:%3): %4")
        .arg(QLatin1String(Names[static_cast<int>(Kind)]))
        .arg(Row)
        .arg(Col)
        .arg(Text);
}

namespace {

enum class TTok {
    Eof, Ident, Int, Float, Str,
    Assign, Plus, Minus, Star, Slash, Eq, Ne, Lt, Gt, Le, Ge,
    LParen, RParen, Comma, Semicolon, Colon, Dot,
    KwBegin, KwEnd, KwAnd, KwOr, KwNot, KwXor, KwDiv, KwMod, KwUses, KwConst, KwVar, KwFunction
};

// A default token is an Eof, which is what Run appends at the end of the text. Spelling keeps a
// name as written for messages, while look-ups go by the upper-case Text.
struct TToken
{
    TTok Kind = TTok::Eof;
    QString Text; // identifiers: upper case; strings: the value
    QString Spelling;
    qint64 IntValue = 0;
    double FloatValue = 0;
    int Row = 1;
    int Col = 1;
};

// Raised inside the compiler and turned into a message by Compile.
struct TCompileError
{
    int Row;
    int Col;
    QString Text;
};

// TRUE, FALSE and TRUNC are not here: they reach the parser as identifiers and ParseIdentifier
// resolves them, which is why CheckNewName has to bar them by name.
const QHash<QString, TTok> &Keywords()
{
    static const QHash<QString, TTok> k = {
        {QStringLiteral("BEGIN"), TTok::KwBegin}, {QStringLiteral("END"), TTok::KwEnd},
        {QStringLiteral("AND"), TTok::KwAnd},     {QStringLiteral("OR"), TTok::KwOr},
        {QStringLiteral("NOT"), TTok::KwNot},     {QStringLiteral("XOR"), TTok::KwXor},
        {QStringLiteral("DIV"), TTok::KwDiv},     {QStringLiteral("MOD"), TTok::KwMod},
        {QStringLiteral("USES"), TTok::KwUses},   {QStringLiteral("CONST"), TTok::KwConst},
        {QStringLiteral("VAR"), TTok::KwVar},     {QStringLiteral("FUNCTION"), TTok::KwFunction},
    };
    return k;
}

bool IsIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool IsIdentChar(QChar c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
int HexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

// Splits the whole text into tokens; the last one is Eof.
class TLexer
{
public:
    explicit TLexer(const QString &aText) : FText(aText) {}

    // Each round skips blanks first and then notes the position, so Row and Col are where the
    // token itself starts. The parser relies on the closing Eof as a stop: it never steps past it.
    std::vector<TToken> Run()
    {
        std::vector<TToken> out;
        for (;;) {
            SkipBlanksAndComments();
            TToken t;
            t.Row = FRow;
            t.Col = Col();
            if (FPos >= FText.size()) {
                out.push_back(t);
                return out;
            }
            Next(t);
            out.push_back(std::move(t));
        }
    }

private:
    // Held by reference, so the text must outlive the lexer. Tokens take copies of their parts and
    // may outlive both.
    const QString &FText;
    qsizetype FPos = 0;
    int FRow = 1;
    qsizetype FLineStart = 0;
    int FStartCol = 1; // column of the token being read; errors point at its start

    int Col() const { return static_cast<int>(FPos - FLineStart) + 1; }
    // Past the end this gives a null character, which is no digit, letter, quote or sign, so
    // lookahead needs no length check of its own.
    QChar At(qsizetype aPos) const { return aPos < FText.size() ? FText.at(aPos) : QChar(); }
    [[noreturn]] void Fail(const QString &aText) const { throw TCompileError{FRow, FStartCol, aText}; }

    void NewLineAt(qsizetype aPos)
    {
        ++FRow;
        FLineStart = aPos + 1;
    }

    void SkipBlanksAndComments()
    {
        for (;;) {
            if (FPos >= FText.size())
                return;
            const QChar c = FText.at(FPos);
            if (c == u'\n') {
                NewLineAt(FPos);
                ++FPos;
            } else if (c.unicode() <= 32) {
                ++FPos;
            } else if (c == u'{') {
                SkipUntil(QStringLiteral("}"), 1);
            } else if (c == u'(' && At(FPos + 1) == u'*') {
                SkipUntil(QStringLiteral("*)"), 2);
            } else if (c == u'/' && At(FPos + 1) == u'/') {
                while (FPos < FText.size() && FText.at(FPos) != u'\n')
                    ++FPos;
            } else {
                return;
            }
        }
    }

    // Comments do not nest: the first aClose ends one. The opening is stepped over first, so the
    // star of "(*)" cannot serve as both start and end. Line ends inside are counted to keep later
    // positions right, and an unclosed comment is reported at its opening, not at the end of the
    // text.
    void SkipUntil(const QString &aClose, int aOpenLength)
    {
        const int row = FRow, col = Col();
        FPos += aOpenLength;
        while (FPos < FText.size()) {
            if (FText.at(FPos) == u'\n')
                NewLineAt(FPos);
            if (QStringView(FText).mid(FPos, aClose.size()) == aClose) {
                FPos += aClose.size();
                return;
            }
            ++FPos;
        }
        throw TCompileError{row, col, QStringLiteral("Unterminated comment")};
    }

    void Next(TToken &t)
    {
        FStartCol = Col();
        const QChar c = FText.at(FPos);
        const qsizetype start = FPos;
        if (IsIdentStart(c)) {
            while (FPos < FText.size() && IsIdentChar(FText.at(FPos)))
                ++FPos;
            t.Spelling = FText.mid(start, FPos - start);
            t.Text = t.Spelling.toUpper();
            t.Kind = Keywords().value(t.Text, TTok::Ident);
            return;
        }
        if (IsDigit(c)) {
            Number(t);
        } else if (c == u'$') {
            ++FPos;
            quint64 v = 0;
            int digits = 0;
            for (int h; (h = HexValue(At(FPos))) >= 0; ++FPos, ++digits) {
                // Checked before the shift, so no digit is lost: 16 digits fit, leading zeros
                // aside. The 64 bits are then taken as they are, and $FFFFFFFFFFFFFFFF becomes -1.
                if (v > (std::numeric_limits<quint64>::max() >> 4))
                    Fail(QStringLiteral("Invalid number"));
                v = (v << 4) | static_cast<quint64>(h);
            }
            if (digits == 0)
                Fail(QStringLiteral("Invalid number"));
            t.Kind = TTok::Int;
            t.IntValue = static_cast<qint64>(v);
        } else if (c == u'\'' || c == u'#') {
            String(t);
        } else {
            ++FPos;
            const QChar n = At(FPos);
            switch (c.unicode()) {
            case u':':
                t.Kind = n == u'=' ? (++FPos, TTok::Assign) : TTok::Colon;
                break;
            case u'<':
                t.Kind = n == u'>' ? (++FPos, TTok::Ne) : n == u'=' ? (++FPos, TTok::Le) : TTok::Lt;
                break;
            case u'>':
                t.Kind = n == u'=' ? (++FPos, TTok::Ge) : TTok::Gt;
                break;
            case u'+': t.Kind = TTok::Plus; break;
            case u'-': t.Kind = TTok::Minus; break;
            case u'*': t.Kind = TTok::Star; break;
            case u'/': t.Kind = TTok::Slash; break;
            case u'=': t.Kind = TTok::Eq; break;
            case u'(': t.Kind = TTok::LParen; break;
            case u')': t.Kind = TTok::RParen; break;
            case u',': t.Kind = TTok::Comma; break;
            case u';': t.Kind = TTok::Semicolon; break;
            case u'.': t.Kind = TTok::Dot; break;
            default:
                --FPos;
                Fail(QStringLiteral("Invalid character '%1'").arg(c));
            }
        }
        t.Spelling = FText.mid(start, FPos - start);
    }

    void Number(TToken &t)
    {
        const qsizetype start = FPos;
        while (IsDigit(At(FPos)))
            ++FPos;
        bool isFloat = false;
        // A dot belongs to the number only with a digit behind it: "1.5" is one Float, but "1." is
        // the Int 1 followed by a Dot token.
        if (At(FPos) == u'.' && IsDigit(At(FPos + 1))) {
            isFloat = true;
            ++FPos;
            while (IsDigit(At(FPos)))
                ++FPos;
        }
        if (At(FPos) == u'e' || At(FPos) == u'E') {
            isFloat = true;
            ++FPos;
            if (At(FPos) == u'+' || At(FPos) == u'-')
                ++FPos;
            if (!IsDigit(At(FPos)))
                Fail(QStringLiteral("Invalid number"));
            while (IsDigit(At(FPos)))
                ++FPos;
        }
        if (IsIdentStart(At(FPos)))
            Fail(QStringLiteral("Invalid number"));
        const QString text = FText.mid(start, FPos - start);
        bool ok = false;
        if (!isFloat) {
            t.IntValue = text.toLongLong(&ok);
            if (ok) {
                t.Kind = TTok::Int;
                return;
            }
        }
        // Integers beyond 64 bits become floating-point values, as in Pascal.
        t.FloatValue = text.toDouble(&ok);
        if (!ok || !std::isfinite(t.FloatValue))
            Fail(QStringLiteral("Invalid number"));
        t.Kind = TTok::Float;
    }

    // Joins quoted parts and character codes that stand side by side into one token: 'a'#13'b'
    // gives three characters, the middle one with code 13. A blank between the parts ends the
    // token, and a lone pair of quotes gives an empty string.
    void String(TToken &t)
    {
        QString value;
        for (;;) {
            const QChar c = At(FPos);
            if (c == u'\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size() || FText.at(FPos) == u'\n' || FText.at(FPos) == u'\r')
                        Fail(QStringLiteral("Unterminated string"));
                    const QChar s = FText.at(FPos++);
                    if (s == u'\'') {
                        // A doubled quote stands for one. In 'it''s' the second quote sees the
                        // third behind it, skips it and is appended once; the fourth has no quote
                        // behind it and ends the part.
                        if (At(FPos) != u'\'')
                            break;
                        ++FPos;
                    }
                    value.append(s);
                }
            } else if (c == u'#') {
                ++FPos;
                quint32 code = 0;
                int digits = 0;
                if (At(FPos) == u'$') {
                    ++FPos;
                    // Stopping once code passes 0xFFFF keeps it within 32 bits however many digits
                    // follow: it reaches 0xFFFFF at most before the check below refuses it.
                    for (int h; (h = HexValue(At(FPos))) >= 0 && code <= 0xFFFF; ++FPos, ++digits)
                        code = (code << 4) | static_cast<quint32>(h);
                } else {
                    for (; IsDigit(At(FPos)) && code <= 0xFFFF; ++FPos, ++digits)
                        code = code * 10 + static_cast<quint32>(At(FPos).unicode() - u'0');
                }
                if (digits == 0 || code > 0xFFFF)
                    Fail(QStringLiteral("Invalid character code"));
                value.append(QChar(static_cast<char16_t>(code)));
            } else {
                break;
            }
        }
        t.Kind = TTok::Str;
        t.Text = value;
    }
};

// Built-in type numbers.
constexpr int tInteger = 0;
constexpr int tBoolean = 1;
constexpr int tDouble = 2;
constexpr int tString = 3;
constexpr int tAnsiString = 4;

// A type's number is its index in TImpl::Types. Parent is the number of the parent class, or -1
// for none. IsDate marks a Double that holds a date, which changes the code for sums and
// comparisons but not the Kind.
struct TTypeInfo
{
    QString Name;
    TScriptKind Kind;
    int Parent = -1; // classes
    bool IsDate = false;
};

struct TVarInfo
{
    QString Name;
    int Type;
};

struct TParamInfo
{
    int Type;
};

struct TFuncInfo
{
    QString Name;
    std::vector<TParamInfo> Params;
    int Result;
    int Import = -1; // index into the program's imports once used
};

} // namespace

struct TScriptCompiler::TImpl
{
    TOnUses OnUses;
    TOnUseVariable OnUseVariable;
    bool ShortCircuit = false;
    void *UserObject = nullptr;
    QByteArray UserData;

    // Types, Vars and Funcs are indexed by number, and the hashes beside them map upper-case names
    // to those numbers. VarUsed has one flag for each entry of Vars, so the two must grow
    // together.
    std::vector<TTypeInfo> Types;
    QHash<QString, int> TypeNames;
    std::vector<TVarInfo> Vars;
    std::vector<bool> VarUsed;
    QHash<QString, int> VarNames;
    std::vector<TFuncInfo> Funcs;
    QHash<QString, int> FuncNames;

    std::vector<TScriptMessage> Messages;
    std::shared_ptr<TScriptProgram> Result;
    QByteArray Source;
    QStringList LoadedUnits; // upper case

    // Parse state.
    std::vector<TToken> Tokens;
    size_t Pos = 0;
    int Nest = 0;
    // Number of values on the run-time stack at the point where the next instruction goes. Emit
    // does not touch it, so Push and Pop must be called to match what was emitted.
    int Depth = 0;
    std::shared_ptr<TScriptProgram> Prog;
    TScriptCompiler *Owner = nullptr;

    void ResetDeclarations()
    {
        Types.clear();
        TypeNames.clear();
        Vars.clear();
        VarUsed.clear();
        VarNames.clear();
        Funcs.clear();
        FuncNames.clear();
        // The order of these calls gives the type numbers: INTEGER must come first to become
        // tInteger, 0, and so on up to ANSISTRING as tAnsiString, 4.
        AddBuiltinType(QStringLiteral("INTEGER"), TScriptKind::Integer);
        AddBuiltinType(QStringLiteral("BOOLEAN"), TScriptKind::Boolean);
        AddBuiltinType(QStringLiteral("DOUBLE"), TScriptKind::Double);
        AddBuiltinType(QStringLiteral("STRING"), TScriptKind::String);
        AddBuiltinType(QStringLiteral("ANSISTRING"), TScriptKind::AnsiString);
    }

    void AddBuiltinType(const QString &aName, TScriptKind aKind)
    {
        TypeNames.insert(aName, static_cast<int>(Types.size()));
        Types.push_back({aName, aKind, -1});
    }

    // ---- declarations --------------------------------------------------------------

    [[noreturn]] static void DeclError(const QString &aText)
    {
        // Wrong declarations come from the host's calls, not from the script, so this is not a
        // TCompileError and Compile lets it pass out to its caller.
        throw TZUVInternalError(QStringLiteral("Internal error: script declaration: ") + aText);
    }

    // Expects the name trimmed and in upper case. Types, variables and functions share one set of
    // names, with keywords and the three built-in words barred too, so the order in which
    // ParseIdentifier searches the tables cannot change what a name means.
    void CheckNewName(const QString &aUpper) const
    {
        if (aUpper.isEmpty() || !IsIdentStart(aUpper.at(0)))
            DeclError(QStringLiteral("invalid name '%1'").arg(aUpper));
        for (QChar c : aUpper)
            if (!IsIdentChar(c))
                DeclError(QStringLiteral("invalid name '%1'").arg(aUpper));
        if (TypeNames.contains(aUpper) || VarNames.contains(aUpper) || FuncNames.contains(aUpper)
            || Keywords().contains(aUpper) || aUpper == u"TRUE" || aUpper == u"FALSE" || aUpper == u"TRUNC")
            DeclError(QStringLiteral("duplicate identifier '%1'").arg(aUpper));
    }

    int TypeByName(const QString &aName) const
    {
        const int t = TypeNames.value(aName.trimmed().toUpper(), -1);
        if (t < 0)
            DeclError(QStringLiteral("unknown type '%1'").arg(aName));
        return t;
    }

    int NewType(const QString &aName, TScriptKind aKind, int aParent)
    {
        const QString upper = aName.trimmed().toUpper();
        CheckNewName(upper);
        const int id = static_cast<int>(Types.size());
        Types.push_back({upper, aKind, aParent});
        TypeNames.insert(upper, id);
        return id;
    }

    // Reads the header with the script's own lexer. Parameter names are not kept, only a type for
    // each: "function Find(const A, B: Integer; C: String): Boolean" gives Integer, Integer,
    // String. The brackets may be left out but not left empty, and a result type is required. The
    // name is checked and the function added only when the whole header has been read, so a bad
    // header leaves the tables unchanged.
    void ParseFunctionHeader(const QString &aHeader)
    {
        std::vector<TToken> toks;
        try {
            toks = TLexer(aHeader).Run();
        } catch (const TCompileError &e) {
            DeclError(e.Text + QStringLiteral(" in '") + aHeader + u'\'');
        }
        size_t p = 0;
        auto bad = [&]() { DeclError(QStringLiteral("malformed function header '%1'").arg(aHeader)); };
        auto expect = [&](TTok k) {
            if (toks[p].Kind != k)
                bad();
            return toks[p++];
        };
        expect(TTok::KwFunction);
        TFuncInfo f;
        f.Name = expect(TTok::Ident).Text;
        if (toks[p].Kind == TTok::LParen) {
            ++p;
            for (;;) {
                if (toks[p].Kind == TTok::KwVar)
                    DeclError(QStringLiteral("var parameters are not supported: '%1'").arg(aHeader));
                if (toks[p].Kind == TTok::KwConst)
                    ++p;
                int names = 0;
                for (;;) {
                    expect(TTok::Ident);
                    ++names;
                    if (toks[p].Kind != TTok::Comma)
                        break;
                    ++p;
                }
                expect(TTok::Colon);
                const int type = TypeByName(expect(TTok::Ident).Text);
                for (int i = 0; i < names; ++i)
                    f.Params.push_back({type});
                if (toks[p].Kind == TTok::Semicolon) {
                    ++p;
                    continue;
                }
                expect(TTok::RParen);
                break;
            }
        }
        expect(TTok::Colon);
        f.Result = TypeByName(expect(TTok::Ident).Text);
        if (toks[p].Kind == TTok::Semicolon)
            ++p;
        if (toks[p].Kind != TTok::Eof)
            bad();
        CheckNewName(f.Name);
        FuncNames.insert(f.Name, static_cast<int>(Funcs.size()));
        Funcs.push_back(std::move(f));
    }

    // ---- parsing helpers -----------------------------------------------------------

    const TToken &Cur() const { return Tokens[Pos]; }
    [[noreturn]] void Fail(const TToken &aAt, const QString &aText) const
    {
        throw TCompileError{aAt.Row, aAt.Col, aText};
    }
    [[noreturn]] void Fail(const QString &aText) const { Fail(Cur(), aText); }

    static QString TokName(TTok aKind)
    {
        switch (aKind) {
        case TTok::Semicolon: return QStringLiteral("';'");
        case TTok::RParen: return QStringLiteral("')'");
        case TTok::LParen: return QStringLiteral("'('");
        case TTok::Assign: return QStringLiteral("':='");
        case TTok::Dot: return QStringLiteral("'.'");
        case TTok::KwBegin: return QStringLiteral("'BEGIN'");
        case TTok::KwEnd: return QStringLiteral("'END'");
        case TTok::Ident: return QStringLiteral("Identifier");
        default: return QStringLiteral("Token");
        }
    }

    // The returned reference stays valid through the parse because Tokens is not changed until
    // Compile is done with it. It is not called with Eof, so Pos cannot run past the last token.
    const TToken &Expect(TTok aKind)
    {
        if (Cur().Kind != aKind)
            Fail(TokName(aKind) + QStringLiteral(" expected"));
        return Tokens[Pos++];
    }

    // Bounds the recursion of ParseCompound and ParseFactor, so deep blocks or brackets end in an
    // error instead of exhausting the native stack. When the constructor throws, the destructor
    // does not run and Nest stays one too high; Compile sets it to 0 before each run.
    struct TNestGuard
    {
        TImpl &I;
        explicit TNestGuard(TImpl &aImpl) : I(aImpl)
        {
            if (++I.Nest > MaxNesting)
                I.Fail(QStringLiteral("Nesting too deep"));
        }
        ~TNestGuard() { --I.Nest; }
    };

    // ---- code emission ----------------------------------------------------------------

    int Emit(TScriptOp aOp, qint32 aA = 0, quint8 aB = 0)
    {
        // The caller gets an index, not a pointer, because the vector may move its contents as it
        // grows; TryShortCircuit uses it to fill in a jump target later.
        Prog->Code.push_back({aOp, aB, aA});
        return static_cast<int>(Prog->Code.size()) - 1;
    }
    // MaxStack keeps the highest Depth reached. For a + b * c all three values are loaded before
    // the first operator is emitted, so it becomes 3.
    void Push(int aCount = 1)
    {
        Depth += aCount;
        Prog->MaxStack = std::max(Prog->MaxStack, Depth);
    }
    void Pop(int aCount = 1) { Depth -= aCount; }

    TScriptKind Kind(int aType) const { return Types[aType].Kind; }
    bool IsDate(int aType) const { return Types[aType].IsDate; }
    bool IsNumeric(int aType) const
    {
        return Kind(aType) == TScriptKind::Integer || Kind(aType) == TScriptKind::Double;
    }
    bool IsText(int aType) const
    {
        return Kind(aType) == TScriptKind::String || Kind(aType) == TScriptKind::AnsiString;
    }
    // Also true for the type itself. The walk ends because AddClass looks up the parent before it
    // adds the class, so a parent's number is smaller than its child's and the chain runs down to
    // -1.
    bool IsDescendant(int aType, int aAncestor) const
    {
        for (int t = aType; t >= 0; t = Types[t].Parent)
            if (t == aAncestor)
                return true;
        return false;
    }

    // Converts the value at aStackDepth below the top from aFrom to aTo, or fails.
    void Convert(const TToken &aAt, int aFrom, int aTo, int aStackDepth)
    {
        // aStackDepth 0 is the top value and 1 the one under it, so a left operand can still be
        // converted after the right one's code is out. Nothing here turns a Double into an
        // Integer: a script has to write Trunc.
        const TScriptKind from = Kind(aFrom), to = Kind(aTo);
        // Types of the same Kind pass without an instruction, so a date, a type copy and a plain
        // Double can be assigned to each other. Classes go on to the check of their ancestors.
        if (from == to && from != TScriptKind::Object)
            return;
        if (from == TScriptKind::Object && to == TScriptKind::Object) {
            if (IsDescendant(aFrom, aTo))
                return;
        } else if (from == TScriptKind::Integer && to == TScriptKind::Double) {
            Emit(TScriptOp::IntToDbl, aStackDepth);
            return;
        } else if (from == TScriptKind::String && to == TScriptKind::AnsiString) {
            TScriptInstr *lastp = Prog->Code.empty() ? nullptr : &Prog->Code.back();
            // Only the top value can have been pushed by the last instruction; one further down
            // was pushed earlier. The instruction is changed in place, so Code keeps its length
            // and jump targets stay right.
            if (aStackDepth == 0 && lastp && lastp->Op == TScriptOp::PushStr) {
                TScriptInstr &last = *lastp;
                // A literal becomes an 8-bit literal at compile time.
                Prog->Ansis.push_back(ScriptStringToAnsi(Prog->Strs[last.A]));
                last.Op = TScriptOp::PushAnsi;
                last.A = static_cast<qint32>(Prog->Ansis.size()) - 1;
            } else {
                Emit(TScriptOp::StrToAnsi, aStackDepth);
            }
            return;
        } else if (from == TScriptKind::AnsiString && to == TScriptKind::String) {
            Emit(TScriptOp::AnsiToStr, aStackDepth);
            return;
        }
        Fail(aAt, QStringLiteral("Type mismatch"));
    }

    void NoteVariableUse(int aVar)
    {
        if (VarUsed[aVar])
            return;
        // Set before the handler runs, so it is told of a variable once in each Compile, whether
        // the script reads it first or assigns to it.
        VarUsed[aVar] = true;
        if (OnUseVariable)
            OnUseVariable(*Owner, aVar);
    }

    // ---- grammar ------------------------------------------------------------------------

    void ParseProgram()
    {
        // The handler declares a unit's names while the clause is being read, so they exist before
        // the first statement is parsed. It gets the unit name in upper case.
        if (Cur().Kind == TTok::KwUses) {
            ++Pos;
            for (;;) {
                const TToken &unit = Expect(TTok::Ident);
                // A unit declared once more would repeat every name it declares.
                if (LoadedUnits.contains(unit.Text))
                    Fail(unit, QStringLiteral("Duplicate identifier '%1'").arg(unit.Spelling));
                if (!OnUses || !OnUses(*Owner, unit.Text))
                    Fail(unit, QStringLiteral("Unknown unit '%1'").arg(unit.Spelling));
                LoadedUnits.append(unit.Text);
                if (Cur().Kind != TTok::Comma)
                    break;
                ++Pos;
            }
            Expect(TTok::Semicolon);
        }
        ParseCompound();
        // Tokens after the final dot are not looked at, though the lexer has already split them,
        // so an invalid character there still fails the compile.
        Expect(TTok::Dot);
        Emit(TScriptOp::Halt);
    }

    // A semicolon separates statements rather than ending them. After "x := 1;" ParseStatement is
    // called again and may meet END, which it takes as an empty statement without consuming it, so
    // both "x := 1 end" and "x := 1; end" are accepted.
    void ParseCompound()
    {
        TNestGuard guard(*this);
        Expect(TTok::KwBegin);
        for (;;) {
            ParseStatement();
            if (Cur().Kind == TTok::Semicolon) {
                ++Pos;
                continue;
            }
            if (Cur().Kind != TTok::KwEnd)
                Fail(QStringLiteral("';' expected"));
            ++Pos;
            return;
        }
    }

    void ParseStatement()
    {
        switch (Cur().Kind) {
        case TTok::KwBegin:
            ParseCompound();
            return;
        case TTok::Semicolon:
        case TTok::KwEnd:
            return; // empty statement
        case TTok::Ident:
            break;
        default:
            Fail(QStringLiteral("Statement expected"));
        }
        const TToken &name = Tokens[Pos++];
        // A statement that starts with a name can only be an assignment to a variable. Functions
        // are called inside expressions only, and a known name of another sort gets its own
        // message here.
        const int var = VarNames.value(name.Text, -1);
        if (var < 0) {
            if (FuncNames.contains(name.Text) || TypeNames.contains(name.Text) || name.Text == u"TRUNC"
                || name.Text == u"TRUE" || name.Text == u"FALSE")
                Fail(name, QStringLiteral("Variable expected"));
            Fail(name, QStringLiteral("Unknown identifier '%1'").arg(name.Spelling));
        }
        NoteVariableUse(var);
        const TToken &assign = Expect(TTok::Assign);
        const int type = ParseExpression();
        Convert(assign, type, Vars[var].Type, 0);
        Emit(TScriptOp::StoreGlobal, var);
        Pop();
    }

    static bool IsRelational(TTok aKind)
    {
        return aKind == TTok::Eq || aKind == TTok::Ne || aKind == TTok::Lt || aKind == TTok::Gt
            || aKind == TTok::Le || aKind == TTok::Ge;
    }

    // Comparisons bind loosest, and and/or bind like * and +, as in Pascal. In "a < 1 and b < 2"
    // with Integer variables the right side is read as "1 and b", after which the second "<"
    // raises the error about brackets.
    int ParseExpression()
    {
        const int left = ParseSimple();
        if (!IsRelational(Cur().Kind))
            return left;
        const TToken &op = Tokens[Pos++];
        const int right = ParseSimple();
        if (IsRelational(Cur().Kind))
            Fail(QStringLiteral("Comparisons cannot be chained; use brackets"));
        EmitCompare(op, left, right);
        return tBoolean;
    }

    // Both operands are on the stack, left below right. Their kinds pick the instruction, and its
    // aB field says which relation to test, so all relations on one kind share an instruction.
    void EmitCompare(const TToken &aOp, int aLeft, int aRight)
    {
        TScriptCmp cmp = TScriptCmp::Eq;
        switch (aOp.Kind) {
        case TTok::Eq: cmp = TScriptCmp::Eq; break;
        case TTok::Ne: cmp = TScriptCmp::Ne; break;
        case TTok::Lt: cmp = TScriptCmp::Lt; break;
        case TTok::Gt: cmp = TScriptCmp::Gt; break;
        case TTok::Le: cmp = TScriptCmp::Le; break;
        default: cmp = TScriptCmp::Ge; break;
        }
        const TScriptKind l = Kind(aLeft), r = Kind(aRight);
        TScriptOp op;
        if (IsNumeric(aLeft) && IsNumeric(aRight)) {
            // Two Integers are compared as they are, since a Double cannot hold each of them
            // exactly beyond 2^53.
            if (l == TScriptKind::Integer && r == TScriptKind::Integer) {
                op = TScriptOp::CmpInt;
            } else {
                Convert(aOp, aLeft, tDouble, 1);
                Convert(aOp, aRight, tDouble, 0);
                // Dates compare as moments; a number beside a date is read as one only where
                // the date lies before day 0.
                if (IsDate(aLeft) && IsDate(aRight)) {
                    Emit(TScriptOp::DateToMoment, 1);
                    Emit(TScriptOp::DateToMoment, 0);
                } else if (IsDate(aLeft) || IsDate(aRight)) {
                    // The operand tells which side is the date: 1 for the left, deeper value, 0
                    // for the right one on top.
                    Emit(TScriptOp::NumberBesideDateToMoments, IsDate(aLeft) ? 1 : 0);
                }
                op = TScriptOp::CmpDbl;
            }
        } else if (l == TScriptKind::Boolean && r == TScriptKind::Boolean) {
            op = TScriptOp::CmpBool;
        } else if (IsText(aLeft) && IsText(aRight)) {
            if (l == TScriptKind::AnsiString && r == TScriptKind::AnsiString) {
                op = TScriptOp::CmpAnsi;
            } else {
                Convert(aOp, aLeft, tString, 1);
                Convert(aOp, aRight, tString, 0);
                op = TScriptOp::CmpStr;
            }
        } else if (l == TScriptKind::Object && r == TScriptKind::Object
                   && (cmp == TScriptCmp::Eq || cmp == TScriptCmp::Ne)) {
            op = TScriptOp::CmpObj;
        } else {
            Fail(aOp, QStringLiteral("Type mismatch"));
        }
        Emit(op, 0, static_cast<quint8>(cmp));
        Pop();
    }

    // Short-circuit and/or: the right operand is skipped when the left decides.
    bool TryShortCircuit(const TToken &aOp, int aLeft, int (TImpl::*aParseRight)(), int &aResult)
    {
        // False means that nothing was emitted and the caller goes on with EmitBinary. Integers
        // take that way too: there and/or give an Integer, and both sides are needed.
        if (!ShortCircuit || Kind(aLeft) != TScriptKind::Boolean)
            return false;
        const int jump = Emit(aOp.Kind == TTok::KwAnd ? TScriptOp::JumpIfFalseKeep : TScriptOp::JumpIfTrueKeep);
        // Lets the right operand take the left one's place in the count. A taken jump keeps the
        // left value and the other path ends with the right one, so either way a single value is
        // left.
        Pop();
        const int right = (this->*aParseRight)();
        if (Kind(right) != TScriptKind::Boolean)
            Fail(aOp, QStringLiteral("Type mismatch"));
        // The target is known only now. If "a and b" starts the program, the load of a is at 0,
        // the jump at 1 and the load of b at 2, so the jump gets 3, the place after the right
        // operand.
        Prog->Code[jump].A = static_cast<qint32>(Prog->Code.size());
        aResult = tBoolean;
        return true;
    }

    // Loops instead of recursing, which groups operators of one rank from the left: 10 - 3 - 2 is
    // (10 - 3) - 2 = 5. The type in left is that of everything read so far.
    int ParseSimple()
    {
        int left = ParseTerm();
        for (;;) {
            const TTok k = Cur().Kind;
            if (k != TTok::Plus && k != TTok::Minus && k != TTok::KwOr && k != TTok::KwXor)
                return left;
            const TToken &op = Tokens[Pos++];
            if (k == TTok::KwOr && TryShortCircuit(op, left, &TImpl::ParseTerm, left))
                continue;
            const int right = ParseTerm();
            left = EmitBinary(op, left, right);
        }
    }

    // The same loop one rank higher: in 2 + 3 * 4 it emits the product before ParseSimple emits
    // the sum.
    int ParseTerm()
    {
        int left = ParseFactor();
        for (;;) {
            const TTok k = Cur().Kind;
            if (k != TTok::Star && k != TTok::Slash && k != TTok::KwDiv && k != TTok::KwMod && k != TTok::KwAnd)
                return left;
            const TToken &op = Tokens[Pos++];
            if (k == TTok::KwAnd && TryShortCircuit(op, left, &TImpl::ParseFactor, left))
                continue;
            const int right = ParseFactor();
            left = EmitBinary(op, left, right);
        }
    }

    // Called when the code of both operands is out. It converts them where needed, emits the
    // operator and returns the result type. The single Pop at the end covers DateSum too, which
    // leaves the count to its caller, since two values become one.
    int EmitBinary(const TToken &aOp, int aLeft, int aRight)
    {
        const TScriptKind l = Kind(aLeft), r = Kind(aRight);
        const bool ints = l == TScriptKind::Integer && r == TScriptKind::Integer;
        const bool bools = l == TScriptKind::Boolean && r == TScriptKind::Boolean;
        auto numeric = [&](TScriptOp aIntOp, TScriptOp aDblOp) {
            if (!IsNumeric(aLeft) || !IsNumeric(aRight))
                Fail(aOp, QStringLiteral("Type mismatch"));
            if (ints) {
                Emit(aIntOp);
                return tInteger;
            }
            Convert(aOp, aLeft, tDouble, 1);
            Convert(aOp, aRight, tDouble, 0);
            Emit(aDblOp);
            return tDouble;
        };
        auto integral = [&](TScriptOp aIntOp) {
            if (!ints)
                Fail(aOp, QStringLiteral("Type mismatch"));
            Emit(aIntOp);
            return tInteger;
        };
        int result = tInteger;
        switch (aOp.Kind) {
        case TTok::Plus:
            if (IsText(aLeft) && IsText(aRight)) {
                if (l == TScriptKind::AnsiString && r == TScriptKind::AnsiString) {
                    Emit(TScriptOp::AddAnsi);
                    result = tAnsiString;
                } else {
                    Convert(aOp, aLeft, tString, 1);
                    Convert(aOp, aRight, tString, 0);
                    Emit(TScriptOp::AddStr);
                    result = tString;
                }
            } else if (IsDate(aLeft) || IsDate(aRight)) {
                // Has to be tested before the plain numeric case: a date is numeric by its Kind,
                // and AddDbl alone would add the raw values instead of the moments.
                result = DateSum(aOp, aLeft, aRight);
            } else {
                result = numeric(TScriptOp::AddInt, TScriptOp::AddDbl);
            }
            break;
        case TTok::Minus:
            result = IsDate(aLeft) || IsDate(aRight) ? DateSum(aOp, aLeft, aRight)
                                                     : numeric(TScriptOp::SubInt, TScriptOp::SubDbl);
            break;
        case TTok::Star: result = numeric(TScriptOp::MulInt, TScriptOp::MulDbl); break;
        case TTok::Slash:
            if (!IsNumeric(aLeft) || !IsNumeric(aRight))
                Fail(aOp, QStringLiteral("Type mismatch"));
            // "/" gives a Double even for two Integers, so 6 / 3 is the Double 2, while 6 div 3 is
            // the Integer 2.
            Convert(aOp, aLeft, tDouble, 1);
            Convert(aOp, aRight, tDouble, 0);
            Emit(TScriptOp::DivDbl);
            result = tDouble;
            break;
        case TTok::KwDiv: result = integral(TScriptOp::DivInt); break;
        case TTok::KwMod: result = integral(TScriptOp::ModInt); break;
        case TTok::KwAnd:
        case TTok::KwOr:
        case TTok::KwXor:
            if (bools) {
                Emit(aOp.Kind == TTok::KwAnd ? TScriptOp::AndBool
                     : aOp.Kind == TTok::KwOr ? TScriptOp::OrBool : TScriptOp::XorBool);
                result = tBoolean;
            } else {
                result = integral(aOp.Kind == TTok::KwAnd ? TScriptOp::AndInt
                                  : aOp.Kind == TTok::KwOr ? TScriptOp::OrInt : TScriptOp::XorInt);
            }
            break;
        default:
            Fail(aOp, QStringLiteral("Syntax error"));
        }
        Pop();
        return result;
    }

    // A sum or difference with a date, worked on the moments. A date plus or minus a number,
    // or a number plus a date, is a date; any other is a number of days.
    int DateSum(const TToken &aOp, int aLeft, int aRight)
    {
        if (!IsNumeric(aLeft) || !IsNumeric(aRight))
            Fail(aOp, QStringLiteral("Type mismatch"));
        Convert(aOp, aLeft, tDouble, 1);
        Convert(aOp, aRight, tDouble, 0);
        if (IsDate(aLeft))
            Emit(TScriptOp::DateToMoment, 1);
        if (IsDate(aRight))
            Emit(TScriptOp::DateToMoment, 0);
        Emit(aOp.Kind == TTok::Plus ? TScriptOp::AddDbl : TScriptOp::SubDbl);
        // For number - date the first test holds but the second fails, as the date is on the right
        // and the sign is minus. Two dates already fail the first test.
        const bool toDate = IsDate(aLeft) != IsDate(aRight) && (IsDate(aLeft) || aOp.Kind == TTok::Plus);
        if (!toDate)
            return tDouble;
        Emit(TScriptOp::MomentToDate);
        // Returns the date operand's own type number, so a date type made by AddTypeCopy carries
        // through the sum.
        return IsDate(aLeft) ? aLeft : aRight;
    }

    // A sign or NOT takes just the next factor, so -a * b is (-a) * b, and "not a and b" is "(not
    // a) and b". Literals go into the program's tables and the instruction carries the index; a
    // repeated literal gets a new entry each time.
    int ParseFactor()
    {
        TNestGuard guard(*this);
        const TToken &t = Tokens[Pos];
        switch (t.Kind) {
        case TTok::Int:
            ++Pos;
            Prog->Ints.push_back(t.IntValue);
            Emit(TScriptOp::PushInt, static_cast<qint32>(Prog->Ints.size()) - 1);
            Push();
            return tInteger;
        case TTok::Float:
            ++Pos;
            Prog->Dbls.push_back(t.FloatValue);
            Emit(TScriptOp::PushDbl, static_cast<qint32>(Prog->Dbls.size()) - 1);
            Push();
            return tDouble;
        case TTok::Str:
            ++Pos;
            Prog->Strs.push_back(t.Text);
            Emit(TScriptOp::PushStr, static_cast<qint32>(Prog->Strs.size()) - 1);
            Push();
            return tString;
        case TTok::LParen: {
            ++Pos;
            const int type = ParseExpression();
            Expect(TTok::RParen);
            return type;
        }
        case TTok::KwNot: {
            ++Pos;
            const int type = ParseFactor();
            if (Kind(type) == TScriptKind::Boolean)
                Emit(TScriptOp::NotBool);
            else if (Kind(type) == TScriptKind::Integer)
                Emit(TScriptOp::NotInt);
            else
                Fail(t, QStringLiteral("Type mismatch"));
            return Kind(type) == TScriptKind::Boolean ? tBoolean : tInteger;
        }
        case TTok::Minus:
        case TTok::Plus: {
            ++Pos;
            const int type = ParseFactor();
            if (!IsNumeric(type))
                Fail(t, QStringLiteral("Type mismatch"));
            const bool isInt = Kind(type) == TScriptKind::Integer;
            if (t.Kind == TTok::Minus)
                Emit(isInt ? TScriptOp::NegInt : TScriptOp::NegDbl);
            return isInt ? tInteger : tDouble;
        }
        case TTok::Ident:
            ++Pos;
            return ParseIdentifier(t);
        default:
            Fail(t, t.Kind == TTok::Eof ? QStringLiteral("Unexpected end of file")
                                        : QStringLiteral("Syntax error"));
        }
    }

    int ParseIdentifier(const TToken &aName)
    {
        const int var = VarNames.value(aName.Text, -1);
        if (var >= 0) {
            NoteVariableUse(var);
            Emit(TScriptOp::LoadGlobal, var);
            Push();
            return Vars[var].Type;
        }
        const int func = FuncNames.value(aName.Text, -1);
        if (func >= 0)
            return ParseCall(aName, func);
        if (aName.Text == u"TRUE" || aName.Text == u"FALSE") {
            Emit(TScriptOp::PushBool, aName.Text == u"TRUE" ? 1 : 0);
            Push();
            return tBoolean;
        }
        if (aName.Text == u"TRUNC") {
            Expect(TTok::LParen);
            const int type = ParseExpression();
            Expect(TTok::RParen);
            if (!IsNumeric(type))
                Fail(aName, QStringLiteral("Type mismatch"));
            // An Integer argument is already the result, so no instruction is needed for it.
            if (Kind(type) == TScriptKind::Double)
                Emit(TScriptOp::Trunc);
            return tInteger;
        }
        if (TypeNames.contains(aName.Text))
            Fail(aName, QStringLiteral("Variable or function expected"));
        Fail(aName, QStringLiteral("Unknown identifier '%1'").arg(aName.Spelling));
    }

    int ParseCall(const TToken &aName, int aFunc)
    {
        // Copy what is needed: Funcs does not change while parsing, but keep it simple.
        const std::vector<TParamInfo> params = Funcs[aFunc].Params;
        // Brackets are optional when there are no arguments, so Name and Name() compile alike.
        // Each argument is converted right after its own code, while it is the top value; by the
        // time of the call they lie on the stack in order, with the declared kinds.
        int argc = 0;
        if (Cur().Kind == TTok::LParen) {
            ++Pos;
            if (Cur().Kind != TTok::RParen) {
                for (;;) {
                    const TToken &at = Cur();
                    const int type = ParseExpression();
                    // Checked before params[argc] is read, since a surplus argument has no entry
                    // there.
                    if (argc >= static_cast<int>(params.size()))
                        Fail(at, QStringLiteral("Invalid number of parameters"));
                    Convert(at, type, params[argc].Type, 0);
                    ++argc;
                    if (Cur().Kind != TTok::Comma)
                        break;
                    ++Pos;
                }
            }
            Expect(TTok::RParen);
        }
        if (argc != static_cast<int>(params.size()))
            Fail(aName, QStringLiteral("Invalid number of parameters"));
        TFuncInfo &f = Funcs[aFunc];
        // Only functions the script calls become imports, each of them once: the first call
        // records the index and later ones reuse it. Compile clears Funcs beforehand, so no index
        // into an earlier program's imports is left.
        if (f.Import < 0) {
            TScriptImportInfo imp;
            imp.Name = f.Name;
            for (const TParamInfo &p : f.Params)
                imp.Params.push_back(Kind(p.Type));
            imp.Result = Kind(f.Result);
            imp.HasResult = true;
            f.Import = static_cast<int>(Prog->Imports.size());
            Prog->Imports.push_back(std::move(imp));
        }
        Emit(TScriptOp::CallHost, f.Import, static_cast<quint8>(argc));
        Pop(argc);
        Push();
        return f.Result;
    }
};

TScriptCompiler::TScriptCompiler() : F(std::make_unique<TImpl>())
{
    F->Owner = this;
    F->ResetDeclarations();
}

TScriptCompiler::~TScriptCompiler() = default;

void TScriptCompiler::SetOnUses(TOnUses aHandler) { F->OnUses = std::move(aHandler); }
void TScriptCompiler::SetOnUseVariable(TOnUseVariable aHandler) { F->OnUseVariable = std::move(aHandler); }
void TScriptCompiler::SetBooleanShortCircuit(bool aValue) { F->ShortCircuit = aValue; }
bool TScriptCompiler::BooleanShortCircuit() const { return F->ShortCircuit; }
void TScriptCompiler::SetUserObject(void *aObject) { F->UserObject = aObject; }
void *TScriptCompiler::UserObject() const { return F->UserObject; }
void TScriptCompiler::SetByteCodeUserData(const QByteArray &aData) { F->UserData = aData; }
const QByteArray &TScriptCompiler::ByteCodeUserData() const { return F->UserData; }

// Adds another name for the same type number, so alias and target are one type in every check.
// AddTypeCopy instead makes a new number with the same Kind.
void TScriptCompiler::AddTypeAlias(const QString &aName, const QString &aTarget)
{
    const int target = F->TypeByName(aTarget);
    const QString upper = aName.trimmed().toUpper();
    F->CheckNewName(upper);
    F->TypeNames.insert(upper, target);
}

// The Kind is Double, so the value passes wherever a Double does; only the flag makes DateSum and
// EmitCompare work on moments.
void TScriptCompiler::AddDateType(const QString &aName)
{
    const int type = F->NewType(aName, TScriptKind::Double, -1);
    F->Types[type].IsDate = true;
}

// Takes over the date mark, so a copy of a date type is still worked on as a date. The new type
// has no parent, so a copied class would fit none of the ancestors of its source.
void TScriptCompiler::AddTypeCopy(const QString &aName, const QString &aSource)
{
    const int source = F->TypeByName(aSource);
    if (F->Types[source].Kind == TScriptKind::Object)
        TImpl::DeclError(QStringLiteral("type copies of classes are not supported: '%1'").arg(aName));
    const int type = F->NewType(aName, F->Types[source].Kind, -1);
    F->Types[type].IsDate = F->Types[source].IsDate;
}

void TScriptCompiler::AddClass(const QString &aName, const QString &aParent)
{
    int parent = -1;
    if (!aParent.trimmed().isEmpty()) {
        parent = F->TypeByName(aParent);
        if (F->Types[parent].Kind != TScriptKind::Object)
            TImpl::DeclError(QStringLiteral("'%1' is no class").arg(aParent));
    }
    F->NewType(aName, TScriptKind::Object, parent);
}

// The returned number is the operand of LoadGlobal and StoreGlobal and the index into the
// program's Globals, so variables must not be reordered within a compile. The name is kept as
// written for VariableName, while look-ups go by upper case.
int TScriptCompiler::AddVariable(const QString &aName, const QString &aTypeName)
{
    const int type = F->TypeByName(aTypeName);
    const QString upper = aName.trimmed().toUpper();
    F->CheckNewName(upper);
    const int no = static_cast<int>(F->Vars.size());
    F->Vars.push_back({aName.trimmed(), type});
    F->VarUsed.push_back(false);
    F->VarNames.insert(upper, no);
    return no;
}

void TScriptCompiler::AddFunction(const QString &aHeader) { F->ParseFunctionHeader(aHeader); }

// Replaces the result type given in the header, for example by a date type where the header says
// Double. The Kind must match because ParseCall passes the result on without a conversion.
void TScriptCompiler::SetFunctionResultType(const QString &aFunction, const QString &aTypeName)
{
    const int func = F->FuncNames.value(aFunction.trimmed().toUpper(), -1);
    if (func < 0)
        TImpl::DeclError(QStringLiteral("unknown function '%1'").arg(aFunction));
    const int type = F->TypeByName(aTypeName);
    TFuncInfo &f = F->Funcs[func];
    if (F->Kind(type) != F->Kind(f.Result))
        TImpl::DeclError(QStringLiteral("'%1' does not hold a result of '%2'").arg(aTypeName, aFunction));
    f.Result = type;
}

int TScriptCompiler::VariableCount() const { return static_cast<int>(F->Vars.size()); }

QString TScriptCompiler::VariableName(int aVarNo) const
{
    if (aVarNo < 0 || aVarNo >= VariableCount())
        return QString();
    return F->Vars[aVarNo].Name;
}

// Declarations made before the call do not survive: all are cleared here, so the OnUses handler
// has to declare everything again in each run. The old result is dropped at once, so after an
// error in the script Program gives null and GetOutput false.
bool TScriptCompiler::Compile(const QByteArray &aSource)
{
    F->Messages.clear();
    F->Result.reset();
    F->ResetDeclarations();
    F->Source = aSource;
    // SYSTEM counts as loaded from the start, so naming it in the uses clause is reported as a
    // duplicate.
    F->LoadedUnits = {QStringLiteral("SYSTEM")};
    F->Prog = std::make_shared<TScriptProgram>();
    F->Pos = 0;
    F->Nest = 0;
    F->Depth = 0;
    try {
        if (!F->OnUses || !F->OnUses(*this, QStringLiteral("SYSTEM")))
            throw TCompileError{1, 1, QStringLiteral("Unknown unit 'SYSTEM'")};
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(aSource);
        // decode works lazily and runs when its result is turned into the QString above, so the
        // error flag can be asked only now.
        if (decoder.hasError())
            throw TCompileError{1, 1, QStringLiteral("The source is not valid UTF-8 text")};
        F->Tokens = TLexer(text).Run();
        F->ParseProgram();
    } catch (const TCompileError &e) {
        F->Messages.push_back({TScriptMessage::TKind::Error, e.Text, e.Row, e.Col});
        F->Tokens.clear();
        F->Prog.reset();
        return false;
    }
    // All variables go in, used or not, because the instructions address them by their number in
    // Vars. This waits until the parse is over, when the units have declared theirs.
    for (size_t i = 0; i < F->Vars.size(); ++i) {
        const TVarInfo &v = F->Vars[i];
        F->Prog->Globals.push_back({v.Name.toUpper(), F->Types[v.Type].Name, F->Types[v.Type].Kind});
    }
    F->Tokens.clear();
    F->Result = std::move(F->Prog);
    return true;
}

const std::vector<TScriptMessage> &TScriptCompiler::Messages() const { return F->Messages; }

bool TScriptCompiler::GetOutput(QByteArray &aByteCode) const
{
    if (!F->Result)
        return false;
    TScriptByteCodeData data;
    data.Flags = F->ShortCircuit ? sbfShortCircuit : 0;
    data.UserData = F->UserData;
    data.Source = F->Source;
    aByteCode = WriteScriptByteCode(data);
    return true;
}

// Shares ownership, so a program handed out stays alive when a later Compile drops it here.
std::shared_ptr<const TScriptProgram> TScriptCompiler::Program() const { return F->Result; }
