/*
 * Checks the way from a filter expression to byte code: wrapping the expression in a program,
 * compiling it against the declared fields, the error texts, and the data stored with the result.
 * The task object is registered before a manager double is built, because the double looks up its
 * field definitions in its constructor. Each compile with a manager gets a fresh double, since the
 * compiler records the used fields in it. No program is run here; only compile results, messages
 * and recorded fields are examined.
 */
#include "FilterTestObject.h"

#include "filters/FilterConditions.h"
#include "foundation/script/ScriptByteCode.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace filtertest;

namespace {

using zuvtest::MessageOf;

// Compiles only for the side effect: the byte code is dropped and the answer is read from the list
// the compiler filled in the double. Names come back in upper case, whatever case the program
// used.
QStringList UsedFieldsOf(const QString &aProgram)
{
    RegisterTestObject();
    TManagerDouble manager;
    CompileFilterProgram(aProgram.toUtf8(), &manager);
    return manager.UsedNames();
}

} // namespace

TEST(FilterScript, ProgramTextAroundAnExpression)
{
    EXPECT_EQ(ExpressionToFilterProgram(QStringLiteral("((Complete))")),
              QStringLiteral("begin\r\n  FilterResult:=((Complete))\r\nend."));
}

TEST(FilterScript, UsedFieldsInOrderOfFirstUse)
{
    // A constant expression reads no field, so the list stays empty.
    EXPECT_EQ(UsedFieldsOf(ExpressionToFilterProgram(QStringLiteral("true"))), QStringList());
    // The last operand names DueDateTime again in lower case. It must match the first use and add
    // no second entry, so two names remain from three reads.
    EXPECT_EQ(UsedFieldsOf(ExpressionToFilterProgram(
                  QStringLiteral("(DateTimeCompareOn(DueDateTime,45000)) AND (ContainsText(Caption,'x')) OR "
                                 "(HasTime(duedatetime))"))),
              (QStringList{"DUEDATETIME", "CAPTION"}));
    // Fields on the skipped side of a short-circuit still count: they are read by the program.
    EXPECT_EQ(UsedFieldsOf(QStringLiteral("begin DateResult := StartDateTime; FilterResult := false and Complete end.")),
              (QStringList{"STARTDATETIME", "COMPLETE"}));

    // The used fields keep their types, in the layout the filter stream stores.
    RegisterTestObject();
    TManagerDouble manager;
    CompileFilterProgram(ExpressionToFilterProgram(QStringLiteral("(Flag<>-1) AND IsTagsListEmpty(Tags)")).toUtf8(), &manager);
    // Stops the test here on a wrong count, so the type checks below never index past the end.
    ASSERT_EQ(manager.Used.GetFieldCount(), 2);
    // The getter of Flag returns a plain qint32, so this shows that the recorded type comes from
    // the registration and not from the value's storage type.
    EXPECT_EQ(manager.Used.GetFieldType(0), tiFlags);
    EXPECT_EQ(manager.Used.GetFieldType(1), tiTags);
}

TEST(FilterScript, CompileErrorsRaiseTheFirstErrorText)
{
    RegisterTestObject();
    struct TCase
    {
        const char *Program;
        const char *Message;
    };
    // Each message pins a position as (line:column), both counted from 1. In the first case the
    // two brackets take columns 17 and 18, so Colour is reported at 19. For a wrong argument the
    // position is that of the argument: ContainsAllTags and its bracket fill columns 17 to 32, so
    // Contexts stands at 33. A result of the wrong type is reported at the assignment sign, column
    // 15, and a chained comparison at its second operator.
    const TCase cases[] = {
        {"begin\r\n  FilterResult:=((Colour=1))\r\nend.", "[Error] (2:19): Unknown identifier 'Colour'"},
        {"begin\r\n  FilterResult:=ContainsText(Caption)\r\nend.", "[Error] (2:17): Invalid number of parameters"},
        {"begin\r\n  FilterResult:=ContainsAllTags(Contexts,'')\r\nend.", "[Error] (2:33): Type mismatch"},
        {"begin\r\n  FilterResult:=Caption\r\nend.", "[Error] (2:15): Type mismatch"},
        {"uses Classes; begin FilterResult:=true end.", "[Error] (1:6): Unknown unit 'Classes'"},
        {"uses System; begin FilterResult:=true end.", "[Error] (1:6): Duplicate identifier 'System'"},
        {"begin FilterResult:=Effort>1>0 end.", "[Error] (1:29): Comparisons cannot be chained; use brackets"},
        {"", "[Error] (1:1): 'BEGIN' expected"},
    };
    for (const TCase &c : cases) {
        TManagerDouble manager;
        EXPECT_EQ(MessageOf<ECompileException>([&] { CompileFilterProgram(c.Program, &manager); }).toStdString(),
                  c.Message)
            << c.Program;
    }
    // Without the manager no field is declared.
    EXPECT_EQ(MessageOf<ECompileException>([] { CompileFilterProgram("begin FilterResult:=Complete end.", nullptr); }),
              QStringLiteral("[Error] (1:21): Unknown identifier 'Complete'"));
    // A program that names no field compiles without a manager, so FilterResult does not depend on
    // it.
    EXPECT_TRUE(IsFilterByteCode(CompileFilterProgram("begin FilterResult:=true end.", nullptr)));
}

TEST(FilterScript, SystemUnitDeclaresFieldsThenResultsThenFunctions)
{
    RegisterTestObject();
    TManagerDouble manager;
    TScriptCompiler compiler;
    // The manager has to be attached before the unit is requested, because the field variables are
    // declared from its definitions.
    compiler.SetUserObject(static_cast<IRemObjCompilerSupport *>(&manager));
    ASSERT_TRUE(FilterCompilerOnUses(compiler, QStringLiteral("SYSTEM")));
    // Refusing a unit must also leave the compiler unchanged; the variable count below is taken
    // after this call.
    EXPECT_FALSE(FilterCompilerOnUses(compiler, QStringLiteral("CLASSES")));
    const IZUVFieldDefsPtr fields = manager.GetInternalFields();
    // The two extra variables are the results, placed directly after the fields. With 16 fields
    // they have the indexes 16 and 17.
    ASSERT_EQ(compiler.VariableCount(), fields->GetFieldCount() + 2);
    for (int i = 0; i < fields->GetFieldCount(); ++i)
        EXPECT_EQ(compiler.VariableName(i), fields->GetFieldName(i));
    EXPECT_EQ(compiler.VariableName(fields->GetFieldCount()), QStringLiteral("FILTERRESULT"));
    EXPECT_EQ(compiler.VariableName(fields->GetFieldCount() + 1), QStringLiteral("DATERESULT"));
    // Size and index together pin the order of the headers: a function inserted before index 30
    // shifts the one checked below.
    EXPECT_EQ(FilterFunctionHeaders().size(), 35);
    EXPECT_EQ(FilterFunctionHeaders().at(30),
              QStringLiteral("function TagsEqualExactly(aIDsList : TmftSetOfInteger; const aFilterIDsInString : AnsiString) : boolean;"));
}

// Passing means only that no exception is raised; no result is computed. Among the shapes are a
// doubled quote inside a string, numbers with an exponent, nested blocks, empty statements and ID
// lists as character codes, where #1#0#0#0#7#0#0#0 is the count 1 followed by the ID 7.
TEST(FilterScript, ProgramShapesOfViewsRulesAndValueTexts)
{
    // The shapes views, the filter panel, rules and value editors produce; each must compile.
    const char *programs[] = {
        "begin  FilterResult := (TRUE)  end.",
        "begin  FilterResult := (((Complete)))  AND ((Effort>=2) AND (Effort<=5)) end.",
        "begin  FilterResult := (TRUE)  AND ((TimeRequiredMin>=0.020486111111111) AND (TimeRequiredMin<=0.042013888888889)) end.",
        "begin\r\n  FilterResult:=((DateTimeCompareOnAfter(CreatedDateTime,now - 1)))\r\nend.",
        "begin\r\n  FilterResult:=((DateTimeCompareOnAfter(CreatedDateTime,now - 0.0104166667)))\r\nend.",
        "begin\r\n  FilterResult:=((DateTimeCompareOnBefore(DueDateTime,Today+7)))\r\nend.",
        "begin\r\n  FilterResult:=((DateTimeCompareOn(DueDateTime,StartDateTime)))\r\nend.",
        "begin\r\n  FilterResult:=((Goal<>0) AND (not(Complete)))\r\nend.",
        "begin\r\n  FilterResult:=((Flag<>-1) OR (Recurrence>=1))\r\nend.",
        "begin\r\n  FilterResult:=NOT((Effort=1) AND (ContainsText(Caption,'it''s')))\r\nend.",
        "begin\r\n  FilterResult:=((TagsEqualExactly(Tags,#1#0#0#0#7#0#0#0)))\r\nend.",
        "begin\r\n  FilterResult:=((TagsNotContain(Contexts,'')) AND (TagsEqualExactly(Contexts,#0#0#0#0)))\r\nend.",
        "begin\r\n  FilterResult:=((DueDateTime-trunc(DueDateTime) > 0.0000000001000))\r\nend.",
        "begin\r\n  FilterResult:=((DateTimeCompareAfter(DueDateTime,1E-6)) AND (DueDateTime<>0))\r\nend.",
        "begin\r\n  FilterResult:=((trunc(DueDateTime)=Today-1) or (trunc(DueDateTime)=Tomorrow))\r\nend.",
        "begin\r\n  FilterResult:=((DateTimeCompareOn(DueDateTime,TextToTime('10:30'))))\r\nend.",
        "begin\r\n  FilterResult:=((ContainsAllContextsConsiderOpenClosed(Contexts,#1#0#0#0#2#0#0#0)))\r\nend.",
        "begin FilterResult := true; DateResult := DueDateTime + 1 end.",
        "begin begin FilterResult := Yesterday < Today; end; ; end.",
    };
    RegisterTestObject();
    for (const char *p : programs) {
        TManagerDouble manager;
        // The program text is added to the failure output, since the loop would otherwise not show
        // which shape failed.
        EXPECT_NO_THROW(CompileFilterProgram(p, &manager)) << p;
    }
}

TEST(FilterScript, StoredByteCodeCarriesSourceAndUsedFields)
{
    RegisterTestObject();
    TManagerDouble manager;
    // The umlaut and the sharp s take two bytes each in UTF-8, so a wrong conversion of the stored
    // source would show in the comparison below.
    const QString program = ExpressionToFilterProgram(QStringLiteral("ContainsText(Caption,'Grüße')"));
    const QByteArray code = CompileFilterProgram(program.toUtf8(), &manager);
    TScriptByteCodeData data;
    QString error;
    ASSERT_TRUE(ReadScriptByteCode(code, data, error));
    EXPECT_EQ(QString::fromUtf8(data.Source), program);
    // The used fields are stored in the same text form that FieldDefsToString gives, so they can
    // be recovered from the byte code alone.
    EXPECT_EQ(data.UserData, FieldDefsToString(manager.Used));
}
