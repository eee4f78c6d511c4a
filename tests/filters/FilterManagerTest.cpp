/*
 * Checks the filter manager by building small rule trees or raw byte streams, passing them through
 * load, compile, save and XML export, and comparing the exact text or bytes that come out. A rule
 * travels from a record to a tree node, from there to packed design data and expression text, and
 * then into a filter stream whose expression can be compiled to byte code. The helpers at the top
 * build each of these stages by hand, so damaged or unusual input can be made at a chosen byte.
 * Much of the checking concerns failure: which parts of a manager must stay as they were, and
 * which are replaced although the call reports an error.
 */
#include "filters/FilterManager.h"
#include "filters/FilterValueEditors.h"
#include "foundation/Streams.h"
#include "foundation/script/ScriptByteCode.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Runs the call and returns the message of the exception it raises. E stands first so that callers
// name it while F is deduced from the lambda. An exception of a type not derived from E is not
// caught here and ends the test as a failure.
template <class E, class F> QString MessageOf(F aCall)
{
    try {
        aCall();
    } catch (const E &e) {
        return e.Message();
    }
    // ADD_FAILURE does not leave the function, so a value must still be returned; the caller's
    // comparison then goes on with an empty string.
    ADD_FAILURE() << "no exception";
    return {};
}

// Little-endian whatever the host's byte order, as the stream tests need fixed bytes: 2 becomes 02
// 00 00 00, and -5 becomes FB FF FF FF.
QByteArray Int32Bytes(qint32 v)
{
    QByteArray r(4, '\0');
    qToLittleEndian<qint32>(v, r.data());
    return r;
}

// Fields of a small filter object.
IZUVFieldDefsPtr Fields()
{
    auto defs = std::make_shared<TZUVStringFieldDefs>();
    defs->AddField(QStringLiteral("Caption"), tiString);
    defs->AddField(QStringLiteral("Effort"), tiInteger);
    defs->AddField(QStringLiteral("Complete"), tiBoolean);
    defs->AddField(QStringLiteral("DueDateTime"), tiDateTime);
    defs->AddField(QStringLiteral("Starred"), tiBoolean);
    return defs;
}

// Initialises the unit before creating a manager, so a test that starts here needs no set-up of
// its own; this also means the initialisation is repeated within one process. The cast is
// unchecked and relies on CreateFilterManager returning a TRemObjFilterManager.
std::shared_ptr<TRemObjFilterManager> NewManager()
{
    InitFilterManagerUnit();
    return std::static_pointer_cast<TRemObjFilterManager>(CreateFilterManager());
}

// The defaults give a rule with no value, linked by AND and not negated. The field name is read as
// Latin-1, so it must not be given as UTF-8 bytes with accents.
TZuvFilterRecData Rule(const char *aField, quint32 aCondition, const QByteArray &aEvalue = {},
                       TZUVLinkExprType aLink = letAnd, bool aNot = false)
{
    TZuvFilterRecData d;
    d.Field = QString::fromLatin1(aField);
    d.Condition = aCondition;
    d.Evalue = aEvalue;
    d.LinkExpr = aLink;
    d.DoNot = aNot;
    return d;
}

// The data after the type starts with a marker byte: 2 before a binary integer, 3 before text.
// IntValue(5) thus holds 02 05 00 00 00 as its data.
QByteArray IntValue(qint32 v) { return MakeEvalue(tiInteger, QByteArray(1, '\2') + Int32Bytes(v)); }
// The text goes into the expression as it stands, so a string literal must bring its own quotes:
// TextValue("'x'") ends up as ContainsText(Caption,'x').
QByteArray TextValue(const QByteArray &aText) { return MakeEvalue(tiString, QByteArray(1, '\3') + aText); }

// Adds an unexpanded node under aParent. Many callers drop the result, so the parent has to keep
// its children alive. The returned node can itself be given children, which turns it into a group.
TExpressionNodePtr Leaf(TExpressionNode &aParent, const TZuvFilterRecData &aData, bool aActive = true)
{
    return TExpressionNode::Create(&aParent, aData, aActive, false);
}

QString ScriptText(const TExpressionNode &aRoot)
{
    QString expression, program;
    RuleTreeToFilterProgram(aRoot, expression, program);
    return expression;
}

// Layout: the four signature bytes, the version, then four blocks, each preceded by its 32-bit
// byte count. With four empty blocks that makes 4 + 4 + 4 * 4 = 24 bytes. The order of the blocks
// is part of the format, and nothing is checked here, so unsupported versions can be built too.
QByteArray FilterStream(qint32 aVersion, const QByteArray &aExec, const QByteArray &aUsed, const QByteArray &aDesign,
                        const QByteArray &aExpression)
{
    QByteArray data("qzfs");
    data += Int32Bytes(aVersion);
    // The prefix counts bytes, not characters, which matters for UTF-8 expressions: an accented e
    // adds 2 to the length.
    for (const QByteArray &b : {aExec, aUsed, aDesign, aExpression})
        data += Int32Bytes(static_cast<qint32>(b.size())) + b;
    return data;
}

void Load(IZUVFilterManager &aManager, const QByteArray &aData)
{
    // QBuffer takes a pointer to a non-const array, hence the local variable; it is declared
    // before the buffer so that it outlives it.
    QByteArray data = aData;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    aManager.LoadFromStream(buffer);
}

QByteArray Save(IZUVFilterManager &aManager)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    aManager.SaveToStream(buffer);
    return data;
}

// A manager holding aRoot's tree as its design data, as a stored filter would.
std::shared_ptr<TRemObjFilterManager> ManagerWithTree(const TExpressionNode &aRoot)
{
    auto m = NewManager();
    // The first two blocks are empty, so the manager starts without a program or used fields;
    // tests that need these call SetupQuery afterwards. The expression is derived from the same
    // tree, which keeps the two blocks in agreement, and is UTF-8 as version 2 requires.
    Load(*m, FilterStream(2, {}, {}, WriteVisualDesignData(aRoot), ScriptText(aRoot).toUtf8()));
    return m;
}

// The manager adds its output below a given node, so a "View" element is made to hold it; a
// manager that writes nothing leaves just <View/>.
QString XMLOf(IZUVFilterManager &aManager)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("View"));
    aManager.SaveToXML(root);
    return root.XML();
}

} // namespace

// Pins the exact text, brackets and spaces included, since this text is what gets compiled.
TEST(FilterManager, ExpressionTextOfRuleTrees)
{
    InitFilterManagerUnit();
    {
        // No active rule: the filter selects everything.
        auto root = TExpressionNode::Create(nullptr);
        Leaf(*root, Rule("Complete", 310), false);
        QString expression, program;
        RuleTreeToFilterProgram(*root, expression, program);
        EXPECT_EQ(expression, QStringLiteral("true"));
        EXPECT_EQ(program, QStringLiteral("begin\r\n  FilterResult:=true\r\nend."));
    }
    {
        // An inactive middle rule adds nothing and its link is not used.
        auto root = TExpressionNode::Create(nullptr);
        // A rule's link joins it to the next active rule. Effort carries OR, the inactive Caption
        // carries AND, and the result has OR between Effort and Complete, so the link comes from
        // the last active rule before the gap.
        Leaf(*root, Rule("Effort", 0, IntValue(5), letOr));
        Leaf(*root, Rule("Caption", 518, {}, letAnd), false);
        Leaf(*root, Rule("Complete", 310, {}, letAnd, true)); // a negated leaf has no NOT
        EXPECT_EQ(ScriptText(*root), QStringLiteral("((Effort=5) OR (Complete))"));
    }
    {
        auto root = TExpressionNode::Create(nullptr);
        // On a group the negation does count: it puts NOT before the bracket around the children.
        // The group's own OR then links it to Starred, while the link of its last child, Caption,
        // has nothing to join and is not written.
        auto group = Leaf(*root, Rule("", 0, {}, letOr, true));
        Leaf(*group, Rule("Complete", 311));
        Leaf(*group, Rule("Caption", 510, TextValue("'x'")));
        Leaf(*root, Rule("Starred", 310));
        // A group whose children are all inactive is its own rule.
        auto empty = Leaf(*root, Rule("Effort", 103, IntValue(7)));
        Leaf(*empty, Rule("Caption", 518), false);
        // Two kinds of negation meet here: the capital NOT comes from the group's DoNot, the small
        // not(...) from condition 311 itself.
        EXPECT_EQ(ScriptText(*root),
                  QStringLiteral("(NOT((not(Complete)) AND (ContainsText(Caption,'x'))) OR (Starred) AND (Effort>7))"));
        // The display form keeps the structure and changes the wording of conditions, for instance
        // "Caption contains 'x'" in place of the ContainsText call. It is meant for reading and is
        // not script syntax.
        EXPECT_EQ(BuildExpressionText(root.get(), false, TExpressionTextForm::Display),
                  QStringLiteral("(NOT((not(Complete)) AND (Caption contains 'x')) OR (Starred) AND (Effort>7))"));
    }
    // QString compares null and empty as equal, so either result passes.
    EXPECT_EQ(BuildExpressionText(nullptr, true, TExpressionTextForm::Script), QString());
}

TEST(FilterManager, PackedRulesAndTreeNodes)
{
    // Pins the record size, as stored design data depends on it. The same 20 bytes result later
    // for condition 99999, so an empty condition name adds nothing.
    EXPECT_EQ(PackFilterRecData(Rule("ab", 0)).size(), 20);
    const TZuvFilterRecData rule = Rule("Effort", 104, IntValue(3), letOr, true);
    const TZuvFilterRecData back = UnpackFilterRecData(PackFilterRecData(rule));
    EXPECT_EQ(back.Field, rule.Field);
    EXPECT_EQ(back.Condition, 104u);
    EXPECT_EQ(back.Evalue, rule.Evalue);
    EXPECT_EQ(back.LinkExpr, letOr);
    EXPECT_TRUE(back.DoNot);
    // Two bytes do not make a valid value; this shows in a type index with all bits set, not in an
    // exception, so users of the result have to check the index.
    EXPECT_EQ(SplitEvalue("ab").NDRaTypeIndex, 0xFFFFFFFFu);

    auto root = TExpressionNode::Create(nullptr);
    // Both nodes get the same rule, so the sibling checks can succeed only if nodes are told apart
    // by identity and not by content.
    auto a = Leaf(*root, rule);
    auto b = Leaf(*root, rule);
    EXPECT_TRUE(root->IsRoot());
    EXPECT_FALSE(a->IsRoot());
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(b->GetNextSibling(), nullptr);
    EXPECT_EQ(root->GetFirstChild(), a);
    // The two local pointers keep the children alive past this point. They must lose their link to
    // the parent, or IsRoot and GetNextSibling would follow a dangling pointer.
    root.reset();
    // A child that outlives its parent becomes a root.
    EXPECT_TRUE(a->IsRoot());
    EXPECT_EQ(a->GetNextSibling(), nullptr);
}

// A failed compile must leave the last working program in place, since the manager goes on being
// used with it.
TEST(FilterManager, SetupQueryCompilesAndKeepsTheOldProgramOnErrors)
{
    auto m = NewManager();
    m->SetupQuery(Fields(), ExpressionToFilterProgram(QStringLiteral("(Effort>5) and Starred")));
    EXPECT_TRUE(IsScriptByteCode(m->ExecData()));
    const TZUVStringFieldDefsPtr used = StringToFieldDefs(m->UsedFields());
    ASSERT_TRUE(used);
    // Just the fields the expression mentions are recorded, in order of use and in upper case: two
    // of the five, EFFORT and then STARRED.
    ASSERT_EQ(used->GetFieldCount(), 2);
    EXPECT_EQ(used->GetFieldName(0), QStringLiteral("EFFORT"));
    EXPECT_EQ(used->GetFieldType(1), tiBoolean);

    const QByteArray exec = m->ExecData();
    EXPECT_THROW(m->SetupQuery(Fields(), ExpressionToFilterProgram(QStringLiteral("Missing>1"))), ECompileException);
    EXPECT_EQ(m->ExecData(), exec);
    // The field definitions passed in must be let go on the error path too, not just after
    // success.
    EXPECT_EQ(m->GetInternalFields(), nullptr);
    EXPECT_EQ(m->GetInternalUsedFields(), nullptr);

    // Counts and lengths are full 32-bit values: 300 used fields come back as 300.
    auto many = std::make_shared<TZUVStringFieldDefs>();
    QStringList terms;
    // 300 does not fit in a byte: a count cut to 8 bits would come back as 44.
    for (int i = 0; i < 300; ++i) {
        many->AddField(QStringLiteral("Field%1").arg(i), tiInteger);
        terms << QStringLiteral("(Field%1>0)").arg(i);
    }
    m->SetupQuery(many, ExpressionToFilterProgram(terms.join(QStringLiteral(" or "))));
    const TZUVStringFieldDefsPtr all = StringToFieldDefs(m->UsedFields());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetFieldCount(), 300);
    EXPECT_EQ(all->GetFieldName(299), QStringLiteral("FIELD299"));

    // This manager refuses the visual editor by raising, and the message is pinned word for word.
    EXPECT_EQ(MessageOf<TZUVInternalError>([&] { m->VisualSetup(Fields(), QStringLiteral("t")); }),
              QStringLiteral("Internal error: do not call method VisualSetup from DLL"));
}

// Covers both readable versions, whose difference lies in the text encoding, and the two header
// errors.
TEST(FilterManager, FilterStreamRoundTripAndVersions)
{
    auto root = TExpressionNode::Create(nullptr);
    // C3 A9 is the UTF-8 form of an accented e. The text has to pass through the design data, the
    // expression and the stream without being decoded twice.
    Leaf(*root, Rule("Caption", 512, TextValue("'Caf\xc3\xa9'")));
    auto m = ManagerWithTree(*root);
    // Fills the program and used fields, so the stream saved below has content in each of its four
    // blocks. The doubled outer brackets in the expression are one pair for the rule and one for
    // the root.
    m->SetupQuery(Fields(), ExpressionToFilterProgram(m->GetVisualExpression()));
    EXPECT_EQ(m->GetVisualExpression(), QStringLiteral("((EqualText(Caption,'Caf\u00e9')))"));
    EXPECT_FALSE(m->IsVisualFilterEmpty());

    const QByteArray saved = Save(*m);
    EXPECT_TRUE(saved.startsWith(QByteArray("qzfs") + Int32Bytes(2)));
    auto copy = NewManager();
    Load(*copy, saved);
    // Saving what was loaded must give the same bytes, so a stored filter does not change merely
    // by being opened and saved.
    EXPECT_EQ(Save(*copy), saved);
    EXPECT_EQ(copy->GetVisualExpression(), m->GetVisualExpression());

    // Version 1 holds the expression in the ANSI code page.
    Load(*copy, FilterStream(1, {}, {}, {}, "(EqualText(Caption,'Caf\xe9'))"));
    EXPECT_EQ(copy->GetVisualExpression(), QStringLiteral("(EqualText(Caption,'Caf\u00e9'))"));
    // Loading replaces the whole state: the program taken from the version 2 stream is gone, and
    // an empty program block is not filled by compiling.
    EXPECT_TRUE(copy->ExecData().isEmpty());
    EXPECT_EQ(MessageOf<EReadError>([&] { Load(*copy, FilterStream(3, {}, {}, {}, {})); }),
              QStringLiteral("ZUV filter stream version mismatch"));
    // The version here is valid, so the error must come from the signature, whose last letter is
    // wrong.
    EXPECT_EQ(MessageOf<EReadError>([&] { Load(*copy, "qzfx" + Int32Bytes(2)); }),
              QStringLiteral("Invalid ZUV filter stream format"));

    auto empty = NewManager();
    EXPECT_TRUE(empty->IsVisualFilterEmpty());
    // "true" is the text written for a tree without active rules, so it counts as empty just like
    // no text.
    Load(*empty, FilterStream(2, {}, {}, {}, "true"));
    EXPECT_TRUE(empty->IsVisualFilterEmpty());
}

TEST(FilterManager, DamagedStreamsRaiseAndChangeNothing)
{
    auto root = TExpressionNode::Create(nullptr);
    Leaf(*root, Rule("Effort", 0, IntValue(1)));
    auto m = ManagerWithTree(*root);
    m->SetupQuery(Fields(), ExpressionToFilterProgram(m->GetVisualExpression()));
    const QByteArray good = Save(*m);

    auto target = NewManager();
    // Gives the target content of its own; against an empty manager, a load that wiped it on
    // failure could go unnoticed.
    Load(*target, FilterStream(2, {}, {}, {}, "Starred"));
    const QByteArray before = Save(*target);
    // Tries each proper prefix, from 0 bytes to one short of the full size, so the cut falls
    // inside the signature, the version, each length and each block.
    for (qsizetype len = 0; len < good.size(); ++len)
        EXPECT_THROW(Load(*target, good.left(len)), EReadError) << len;
    // A length far beyond the data is refused before anything is allocated.
    EXPECT_THROW(Load(*target, QByteArray("qzfs") + Int32Bytes(2) + Int32Bytes(0x7FFFFFF0)), EReadError);
    // A negative length must be refused as such; converted to an unsigned type it would become a
    // huge one.
    EXPECT_THROW(Load(*target, QByteArray("qzfs") + Int32Bytes(2) + Int32Bytes(-5)), EReadError);
    // Holds after the whole series of failures, so a load has to read every block before it stores
    // the first.
    EXPECT_EQ(Save(*target), before);
}

// A program block in a foreign format is replaced during the load itself, by compiling the stored
// expression again. No caller passes fields at that point, so the types come from the stream's
// used-fields block.
TEST(FilterManager, StoredByteCodeOfTheOriginalPlatformIsRebuilt)
{
    auto used = std::make_shared<TZUVStringFieldDefs>();
    // The stored name is upper case while the expression says Effort, so the compile depends on
    // names matching regardless of case.
    used->AddField(QStringLiteral("EFFORT"), tiInteger);
    auto m = NewManager();
    Load(*m, FilterStream(2, "IFPS-foreign", FieldDefsToString(*used), {}, "(Effort>5)"));
    EXPECT_TRUE(IsScriptByteCode(m->ExecData()));
    // An expression that does not compile leaves the stored bytes for the evaluator to refuse.
    Load(*m, FilterStream(2, "IFPS-foreign", FieldDefsToString(*used), {}, "(Effort>"));
    EXPECT_EQ(m->ExecData(), QByteArray("IFPS-foreign"));
}

TEST(FilterManager, RuleXMLRoundTrip)
{
    auto root = TExpressionNode::Create(nullptr);
    // Created directly because Leaf makes unexpanded nodes; the last argument sets the expanded
    // flag that appears as Expanded="TRUE".
    auto group = TExpressionNode::Create(root.get(), Rule("", 0, {}, letOr, true), true, true);
    Leaf(*group, Rule("Effort", 104, IntValue(30), letOr));
    Leaf(*group, Rule("Complete", 310));
    Leaf(*root, Rule("Caption", 518), false);
    Leaf(*root, Rule("DueDateTime", 410, MakeEvalue(tiDateTime, QByteArray(1, '\3') + "Today+7")));
    auto m = ManagerWithTree(*root);

    // Attributes at their default are left out: NodeState appears for inactive rules, LinkExpr for
    // OR, and Not and Expanded when true. Readers must therefore take an absent attribute as the
    // default.
    const QString xml = XMLOf(*m);
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<Rule Expanded=\"TRUE\" Field=\"\" ConditionName=\"=\" ConditionID=\"0\" Not=\"true\" LinkExpr=\"OR\">")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<Rule Field=\"Effort\" ConditionName=\"&lt;\" DataValue=\"30\" DataType=\"Integer\" ConditionID=\"104\" LinkExpr=\"OR\"/>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<Rule NodeState=\"InActive\" Field=\"Caption\" ConditionName=\"is empty\" ConditionID=\"518\"/>")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("DataValue=\"Today+7\" DataType=\"TDateTime\"")));

    TXMLDocument doc;
    doc.LoadFromString(xml);
    auto back = NewManager();
    QStringList errors;
    EXPECT_TRUE(back->LoadFromXML(doc.DocumentElement(), Fields(), &errors)) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty());
    // Compares the packed trees, which also hold what the expression omits: the inactive Caption
    // rule and the expanded state.
    EXPECT_EQ(back->VisualDesignData(), m->VisualDesignData());
    // Today+7 stays a formula through the XML, so the filter moves along with the current day
    // instead of being fixed to the date of the export.
    EXPECT_EQ(back->GetVisualExpression().toStdString(),
              "(NOT((Effort<30) OR (Complete)) OR (DateTimeCompareOn(DueDateTime,Today+7)))");
    EXPECT_TRUE(IsScriptByteCode(back->ExecData()));
    EXPECT_EQ(XMLOf(*back), xml);
}

TEST(FilterManager, RuleXMLEdgeCases)
{
    auto m = NewManager();
    // No design data: nothing is written. No "RootRule": nothing is read.
    EXPECT_EQ(XMLOf(*m), QStringLiteral("<View/>"));
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral("<View><Other/></View>"));
    Load(*m, FilterStream(2, {}, {}, {}, "Starred"));
    // Having no "RootRule" is not an error: the call returns true and the expression loaded before
    // survives. The list for errors may be null.
    EXPECT_TRUE(m->LoadFromXML(doc.DocumentElement(), Fields(), nullptr));
    EXPECT_EQ(m->GetVisualExpression(), QStringLiteral("Starred"));

    // Readers accept other spellings; the whole tree may be inactive.
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='Starred' ConditionID='310' Not='-1' LinkExpr=' or ' NodeState=' active ' "
        "Expanded='true'/><Rule Field='Complete' ConditionID='310' NodeState='Off'/></RootRule></View>"));
    QStringList errors;
    EXPECT_TRUE(m->LoadFromXML(doc.DocumentElement(), Fields(), &errors));
    // Not='-1' is read as true, as the tree below shows, yet the text has no NOT because a leaf
    // ignores it. With Complete inactive, the OR link is left out as well.
    EXPECT_EQ(m->GetVisualExpression(), QStringLiteral("((Starred))"));
    const TExpressionNodePtr tree = ReadVisualDesignData(m->VisualDesignData());
    ASSERT_EQ(tree->GetChildCount(), 2);
    EXPECT_TRUE(tree->Children()[0]->GetDoNot());
    EXPECT_TRUE(tree->Children()[0]->GetIsExpanded());
    EXPECT_EQ(tree->Children()[0]->GetLinkExpression(), letOr);
    EXPECT_FALSE(tree->Children()[1]->GetActive());

    // "RootRule" below the top: the manager stays as it was.
    const QByteArray before = Save(*m);
    doc.LoadFromString(QStringLiteral("<View><RootRule><Rule Field='Starred' ConditionID='310'><RootRule/></Rule></RootRule></View>"));
    // Emptied first, so that the comparison below sees the messages of this load alone.
    errors.clear();
    EXPECT_FALSE(m->LoadFromXML(doc.DocumentElement(), Fields(), &errors));
    EXPECT_EQ(errors, QStringList{QStringLiteral("error: Unknown XML format")});
    EXPECT_EQ(Save(*m), before);

    // An unknown data type is an error of the whole tree.
    doc.LoadFromString(QStringLiteral("<View><RootRule><Rule Field='Effort' ConditionID='0' DataValue='1' DataType='Money'/></RootRule></View>"));
    errors.clear();
    EXPECT_FALSE(m->LoadFromXML(doc.DocumentElement(), Fields(), &errors));
    EXPECT_EQ(Save(*m), before);

}

TEST(FilterManager, BlankDateValuesStayWithoutADate)
{
    // An empty or blank date is no date: the rule cannot be built into the program alike, and
    // its value is written again as it came (less a control character, which XML cannot hold),
    // never as the first day of the calendar.
    const struct
    {
        // Value is the attribute text as it stands in the input XML, Written what the export must
        // contain. They differ for the control character, which comes back as an empty value.
        const char *Value, *Written;
    } cases[] = {{"", ""}, {" ", " "}, {"&#01;", ""}};
    for (const auto &[value, written] : cases) {
        SCOPED_TRACE(value);
        // Spells the rule exactly as the export does, with the same attributes in the same order,
        // so one pattern serves as both input and expected output.
        const auto ruleOf = [](const char *aValue) {
            return QStringLiteral("<Rule Field=\"DueDateTime\" ConditionName=\"on or before\" "
                                  "DataValue=\"%1\" DataType=\"TDateTime\" ConditionID=\"414\"/>")
                .arg(QLatin1String(aValue));
        };
        const QString rule = ruleOf(value);
        TXMLDocument doc;
        doc.LoadFromString(QStringLiteral("<View><RootRule>%1</RootRule></View>").arg(rule));
        auto m = NewManager();
        QStringList errors;
        // False means that no program could be built; the rules are taken all the same, which the
        // export further down relies on.
        EXPECT_FALSE(m->LoadFromXML(doc.DocumentElement(), Fields(), &errors));
        // ASSERT and not EXPECT, because errors[0] on an empty list would be out of range.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Filter compilation error: "))) << errors[0].toStdString();

        auto stored = NewManager();
        // Goes through a stream into a second manager, which shows that the blank value is held in
        // the stored design data and not just in the first manager.
        Load(*stored, Save(*m));
        EXPECT_EQ(XMLOf(*stored).toStdString(),
                  QStringLiteral("<View><RootRule>%1</RootRule></View>").arg(ruleOf(written)).toStdString());
    }
}

// A rule with an unknown condition must survive storage and export with its name and number,
// whether or not a program can be built from it.
TEST(FilterManager, RulesWithAnUnknownConditionAreKeptAndWrittenAgain)
{
    struct TCase
    {
        const char *Rules;
        bool Result;
        const char *Error;     // '' for none
        const char *Expression;
        const char *Written;   // the unknown rule as written again
    };
    const TCase cases[] = {
        // Inactive: left out of the expression, so nothing to report.
        {"<Rule Field='Starred' ConditionID='310'/>"
         "<Rule Field='Effort' ConditionName='costs more than' ConditionID='99999' DataValue='1' DataType='Integer' "
         "NodeState='InActive'/>",
         true, "", "((Starred))",
         "<Rule NodeState=\"InActive\" Field=\"Effort\" ConditionName=\"costs more than\" DataValue=\"1\" "
         "DataType=\"Integer\" ConditionID=\"99999\"/>"},
        // Active: the program cannot be built; the rule tree is still taken, the program kept.
        {"<Rule Field='Starred' ConditionName='is on Mars' ConditionID='99998'/>", false,
         "Filter compilation error: Expression index 99998 not found", "((Complete))",
         "<Rule Field=\"Starred\" ConditionName=\"is on Mars\" ConditionID=\"99998\"/>"},
    };
    TXMLDocument doc;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Rules);
        auto m = NewManager();
        // Gives the manager a known expression and program first, so the failing case can show
        // that both are kept.
        doc.LoadFromString(QStringLiteral("<View><RootRule><Rule Field='Complete' ConditionID='310'/></RootRule></View>"));
        ASSERT_TRUE(m->LoadFromXML(doc.DocumentElement(), Fields(), nullptr));
        const QByteArray execBefore = m->ExecData();

        doc.LoadFromString(QStringLiteral("<View><RootRule>%1</RootRule></View>").arg(QLatin1String(c.Rules)));
        QStringList errors;
        EXPECT_EQ(m->LoadFromXML(doc.DocumentElement(), Fields(), &errors), c.Result);
        // Tests the first character: an empty message has to mean an empty list, not a list
        // holding one empty string.
        EXPECT_EQ(errors, *c.Error ? QStringList{QLatin1String(c.Error)} : QStringList());
        // In the failing case the text itself could not be built, so the old expression stays
        // beside the new tree. A text that is built but does not compile does replace the old
        // expression, as the rule on the field Missing shows in the next test.
        EXPECT_EQ(m->GetVisualExpression(), QLatin1String(c.Expression));
        if (!c.Result) {
            EXPECT_EQ(m->ExecData(), execBefore);
        }

        // Through the filter stream and back out as XML, name and all.
        auto stored = NewManager();
        Load(*stored, Save(*m));
        const QString xml = XMLOf(*stored);
        EXPECT_TRUE(xml.contains(QLatin1String(c.Written))) << xml.toStdString();
        TXMLDocument again;
        again.LoadFromString(xml);
        auto back = NewManager();
        // The result is not checked because it differs between the cases: the active unknown rule
        // fails again here. What counts is that the packed tree comes out the same.
        back->LoadFromXML(again.DocumentElement(), Fields(), nullptr);
        EXPECT_EQ(back->VisualDesignData(), m->VisualDesignData());
    }

    // A stored rule that came without a name is written with an empty one.
    auto unknown = TExpressionNode::Create(nullptr);
    Leaf(*unknown, Rule("Starred", 99999));
    auto stored = NewManager();
    Load(*stored, FilterStream(2, {}, {}, WriteVisualDesignData(*unknown), "x"));
    EXPECT_TRUE(XMLOf(*stored).contains(
        QStringLiteral("<Rule Field=\"Starred\" ConditionName=\"\" ConditionID=\"99999\"/>")))
        << XMLOf(*stored).toStdString();

    // The name follows the reserved bytes, which readers of the record stop at; a rule with a
    // known condition packs as before.
    TZuvFilterRecData rule = Rule("ab", 99999);
    const QByteArray plain = PackFilterRecData(rule);
    rule.ConditionName = QStringLiteral("naïve");
    const QByteArray named = PackFilterRecData(rule);
    EXPECT_EQ(plain.size(), 20);
    // The name must be appended after the existing bytes and change none of them, or readers that
    // know just the shorter record would misread it.
    EXPECT_TRUE(named.startsWith(plain));
    EXPECT_EQ(UnpackFilterRecData(named).ConditionName, rule.ConditionName);
    // The tail announces a length of 9 but only "xy" follows, so the name is ignored without an
    // error. The explicit size 6 is needed because the literal contains zero bytes.
    EXPECT_TRUE(UnpackFilterRecData(plain + QByteArray("\x09\0\0\0xy", 6)).ConditionName.isEmpty());
}

TEST(FilterManager, RejectedValuesAndCompileErrorsAreReported)
{
    auto m = NewManager();
    TXMLDocument doc;
    // Without a database the goal name cannot be looked up: that rule goes inactive.
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='Goal' ConditionName='=' ConditionID='701' DataValue='Week' DataType='Integer'/>"
        "<Rule Field='Effort' ConditionID='103' DataValue='10'/></RootRule></View>"));
    // The interface pointer is cast to the concrete type to reach AddField; this works because
    // Fields() creates exactly that type.
    auto fields = std::static_pointer_cast<TZUVStringFieldDefs>(Fields());
    fields->AddField(QStringLiteral("Goal"), tiGoals);
    QStringList errors;
    // False does not mean that nothing was installed: the Goal rule is switched off and reported,
    // while Effort>10 is compiled and becomes the program.
    EXPECT_FALSE(m->LoadFromXML(doc.DocumentElement(), fields, &errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("\"Goal = Week\" : Internal error"))) << errors[0].toStdString();
    EXPECT_EQ(m->GetVisualExpression(), QStringLiteral("((Effort>10))"));
    EXPECT_TRUE(IsScriptByteCode(m->ExecData()));
    const TExpressionNodePtr tree = ReadVisualDesignData(m->VisualDesignData());
    EXPECT_FALSE(tree->Children()[0]->GetActive());
    // The rejected value is kept as text, marker byte 3 followed by the name, so the user's entry
    // is not lost when its rule goes inactive.
    EXPECT_EQ(SplitEvalue(tree->Children()[0]->GetEvalue()).NDRaData, QByteArray("\3Week"));

    // A field the object does not have: the tree is kept, the program is not replaced.
    const QByteArray exec = m->ExecData();
    doc.LoadFromString(QStringLiteral("<View><RootRule><Rule Field='Missing' ConditionID='310'/></RootRule></View>"));
    errors.clear();
    EXPECT_FALSE(m->LoadFromXML(doc.DocumentElement(), fields, &errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Filter compilation error: "))) << errors[0].toStdString();
    // The new expression is stored even though it does not compile, so for a while expression and
    // program belong to different rules.
    EXPECT_EQ(m->GetVisualExpression(), QStringLiteral("((Missing))"));
    EXPECT_EQ(m->ExecData(), exec);
}

TEST(FilterManager, ReplaceHookOnImportAndExport)
{
    auto m = NewManager();
    QStringList calls;
    // The hook holds a reference to calls, so the manager must not import or export once that list
    // is gone.
    m->SetOnImportExportReplaceDataValue([&](const QString &aField, const QString &aOld, bool bImport) {
        calls << QStringLiteral("%1:%2:%3").arg(aField, aOld, bImport ? QStringLiteral("in") : QStringLiteral("out"));
        // An empty result means "leave the value": on export the hook is given 'b', returns an
        // empty string, and 'b' is still written.
        return aOld == u"'a'" ? QStringLiteral("'b'") : QString();
    });
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='Caption' ConditionID='512' DataValue=\"'a'\"/><Rule Field='Starred' ConditionID='310'/></RootRule></View>"));
    EXPECT_TRUE(m->LoadFromXML(doc.DocumentElement(), Fields(), nullptr));
    EXPECT_EQ(m->GetVisualExpression(), QStringLiteral("((EqualText(Caption,'b')) AND (Starred))"));
    // The input document is not rewritten.
    EXPECT_EQ(doc.DocumentElement().Child(QStringLiteral("RootRule")).FirstChild().AttributeOr(QStringLiteral("DataValue")),
              QStringLiteral("'a'"));
    // One call for two rules: Starred has no data value, so the hook is not asked about it.
    EXPECT_EQ(calls, QStringList{QStringLiteral("Caption:'a':in")});
    calls.clear();
    EXPECT_TRUE(XMLOf(*m).contains(QStringLiteral("DataValue=\"'b'\"")));
    EXPECT_EQ(calls, QStringList{QStringLiteral("Caption:'b':out")});
}

// Design data is parsed when it is needed and not when the stream is loaded, so damage first shows
// in the export, which must then add nothing to the document.
TEST(FilterManager, DamagedDesignDataFailsWithoutAHalfWrittenTree)
{
    auto root = TExpressionNode::Create(nullptr);
    Leaf(*root, Rule("Starred", 310));
    QByteArray design = WriteVisualDesignData(*root);
    struct TCase
    {
        QByteArray Data;
        const char *Message;
    };
    QByteArray badState = design;
    // Offsets: one leading byte, the root's state byte and its 32-bit child count come first, so
    // the first child starts at 1 + 1 + 4 = 6.
    badState[1 + 1 + 4] = char(7); // the child's state byte
    QByteArray nestedRoot = design;
    nestedRoot[1 + 1 + 4] = char(255);
    // Keeps the leading byte and drops the five bytes of the root record, so the child's state
    // byte is read where the root's is expected.
    const QByteArray ruleAtTop = design.left(1) + design.mid(1 + 1 + 4); // the child in the root's place
    QByteArray hugeCount = design;
    // The count starts at offset 2. It now promises a million children where the data holds one,
    // so reading has to stop at the end of the data.
    qToLittleEndian<qint32>(1000000, hugeCount.data() + 2);
    const TCase cases[] = {
        {badState, "Unknown stream format"},
        {nestedRoot, "Unknown stream format"},
        {ruleAtTop, "Unknown stream format"},
        {hugeCount, nullptr},
        {design.left(design.size() - 2), nullptr},
    };
    for (const TCase &c : cases) {
        auto m = NewManager();
        Load(*m, FilterStream(2, {}, {}, c.Data, "x"));
        TXMLDocument doc;
        TXMLNode parent = doc.CreateDocument(QStringLiteral("View"));
        const QString message = MessageOf<Exception>([&] { m->SaveToXML(parent); });
        // A null message means that the wording is left open; MessageOf still fails the test if
        // nothing is raised.
        if (c.Message) {
            EXPECT_EQ(message, QString::fromLatin1(c.Message));
        }
        // The whole tree has to be read before the first node is added, or a part of it would
        // remain in the caller's document.
        EXPECT_EQ(parent.ChildCount(), 0);
        EXPECT_THROW(ReadVisualDesignData(c.Data), EReadError);
    }

    // Nesting beyond the limit is refused, not followed down the stack.
    auto deep = TExpressionNode::Create(nullptr);
    TExpressionNode *node = deep.get();
    std::vector<TExpressionNodePtr> keep;
    for (int i = 0; i < kMaxRuleTreeDepth + 5; ++i) {
        keep.push_back(Leaf(*node, Rule("Starred", 310)));
        // Moves down to the node just added, so the loop builds one chain, five levels longer than
        // the limit, and not a row of siblings.
        node = keep.back().get();
    }
    EXPECT_THROW(ReadVisualDesignData(WriteVisualDesignData(*deep)), EReadError);
}
