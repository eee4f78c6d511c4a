// The rule every reader tells a user's loss from its program's state by.
#include "conversion/XMLImportHelpers.h"
#include "foundation/InvariantText.h"
#include "foundation/XmlLayer.h"

#include <gtest/gtest.h>

// A value that cannot be read is named with the item it belongs to, each quoted as every
// example is: a post of hundreds of characters by its first 60 and its length, a title of
// accented letters by what a user sees as its characters.
TEST(UnreadValueLine, QuotesTheValueAndTheItemAsShortlyAsEveryExample)
{
    const QString post = QStringLiteral("Notes from the meeting: ") + QString(226, QLatin1Char('y'));
    const QString postCut = post.left(60) + QStringLiteral("\u2026 (250 characters)");
    const QString date = QStringLiteral("2024-05-01 ") + QString(389, QLatin1Char('9'));
    const QString dateCut = date.left(60) + QStringLiteral("\u2026 (400 characters)");
    const QString accented = QStringLiteral("e\u0301").repeated(70);
    const QString accentedCut = QStringLiteral("e\u0301").repeated(60) + QStringLiteral("\u2026 (70 characters)");
    // One character of a thousand marks, cut at the bound in units inside it.
    const QString marked = QStringLiteral("a") + QString(1000, QChar(0x0301));
    const QString markedCut = marked.left(180) + QStringLiteral("\u2026 (1 character)");
    const struct
    {
        QString Value;
        QString Item;
        QString Line;
    } cases[] = {
        {QStringLiteral("soon"), QStringLiteral("the outline \"%1\"").arg(post),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of the outline \"%1\"; it is left out (not "
                        "a date like \"2024-07-25\").")
             .arg(postCut)},
        {date, QStringLiteral("the outline \"Post\""),
         QStringLiteral("ERROR: Could not read the \"due\" value \"%1\" of the outline \"Post\"; it is left out (not "
                        "a date like \"2024-07-25\").")
             .arg(dateCut)},
        // A reader that names its item cut already, a title holding quotes, an item in words.
        {QStringLiteral("soon"), QStringLiteral("the topic \"%1\" on line 4").arg(postCut),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of the topic \"%1\" on line 4; it is left "
                        "out (not a date like \"2024-07-25\").")
             .arg(postCut)},
        {QStringLiteral("soon"), QStringLiteral("the topic \"%1\" on line 4").arg(accentedCut),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of the topic \"%1\" on line 4; it is left "
                        "out (not a date like \"2024-07-25\").")
             .arg(accentedCut)},
        {QStringLiteral("soon"), QStringLiteral("the topic \"%1\"").arg(accented),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of the topic \"%1\"; it is left out (not a "
                        "date like \"2024-07-25\").")
             .arg(accentedCut)},
        {marked, QStringLiteral("the topic \"%1\"").arg(marked),
         QStringLiteral("ERROR: Could not read the \"due\" value \"%1\" of the topic \"%1\"; it is left out (not a "
                        "date like \"2024-07-25\").")
             .arg(markedCut)},
        {QStringLiteral("soon"), QStringLiteral("the topic \"%1\" on line 4").arg(markedCut),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of the topic \"%1\" on line 4; it is left "
                        "out (not a date like \"2024-07-25\").")
             .arg(markedCut)},
        {QStringLiteral("soon"), QStringLiteral("the task \"Say \"hi\"\r\nto Anna\""),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of the task \"Say \"hi\" to Anna\"; it is left "
                        "out (not a date like \"2024-07-25\").")},
        {QStringLiteral("soon"), QStringLiteral("an outline without text"),
         QStringLiteral("ERROR: Could not read the \"due\" value \"soon\" of an outline without text; it is left out "
                        "(not a date like \"2024-07-25\").")},
    };
    for (const auto &c : cases) {
        TLeftOut leftOut;
        EXPECT_FALSE(ReadValueOrReport(&leftOut, QStringLiteral("due"), c.Value, c.Item,
                                       NotADateLike(QStringLiteral("2024-07-25")), [&] { ISOTextToDateTime(c.Value); }));
        QStringList errors;
        leftOut.Report(errors);
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Line.toStdString());
    }
}

TEST(LeftOutRule, PersonTextIsToldFromValuesAProgramKeeps)
{
    struct Case
    {
        const char *Text;
        bool Person;
    } cases[] = {
        {"Buy milk", true}, {"house", true}, {"12 Elm Street", true}, {"+1 555 0100", true},
        {"555-0100 ext 3", true}, {"scan.pdf", true}, {"Office365", true}, {"MO", true}, {"/Work/Calls", true},
        {"客户端", true}, {"Room 12, 14", true}, {"https://x.example/l", true},
        // Empty, truth values, numbers and measures.
        {"", false}, {"  ", false}, {"false", false}, {"True", false}, {"Y", false}, {"0", false}, {"-1.5", false},
        {"1e3", false}, {"12pt", false}, {"2.5cm", false}, {"100%", false},
        // A program's word for no value.
        {"null", false}, {"Undefined", false},
        // Durations, dates and times.
        {"P1D", false}, {"PT30M", false}, {"P1DT4H30M", false}, {"2024-01-05", false}, {"10:30", false},
        {"2024-01-05T10:00:00.000Z", false}, {"20240105T103000", false}, {"2024-03-01 10:15:00", false},
        {"Mon, 04 Mar 2024 08:12:40 GMT", false}, {"05/01/2024", false},
        // Ids, hashes, colours and language codes.
        {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", false}, {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},
        {"d41d8cd98f00b204", false}, {"aGVsbG8gd29ybGQxMjM0", false}, {"#a0b0c0", false}, {"#f00", false},
        {"rgb(1,2,3)", false}, {"en-GB", false}, {"de_CH", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPersonText(QString::fromUtf8(c.Text)), c.Person) << c.Text;
}

TEST(LeftOutRule, DeclaredNamesDefaultsAndProgramStateDecideWhatIsCounted)
{
    const TLeftOutRule rule({"id", "ap:FontRange"}, {{"remind", "reminder of a task was", "reminders of tasks were"}},
                            {{"remind", "0"}, {"kind", "TASK"}});
    TLeftOut leftOut;
    const auto item = [] { return QStringLiteral("the task \"Call\""); };
    // Program state, defaults (any case, trimmed) and values that are no text of a person.
    EXPECT_FALSE(rule.Add(leftOut, QStringLiteral("id"), QStringLiteral("Something a person wrote"), item));
    EXPECT_FALSE(rule.Add(leftOut, QStringLiteral("remind"), QStringLiteral(" 0 "), item));
    EXPECT_FALSE(rule.Add(leftOut, QStringLiteral("kind"), QStringLiteral("task"), item));
    EXPECT_FALSE(rule.Add(leftOut, QStringLiteral("x:size"), QStringLiteral("12"), item));
    EXPECT_TRUE(leftOut.IsEmpty());
    // A declared loss is counted whatever it holds; an unknown name by what it holds, shown
    // without its prefix.
    EXPECT_TRUE(rule.Add(leftOut, QStringLiteral("remind"), QStringLiteral("60"), item));
    EXPECT_TRUE(rule.Add(leftOut, QStringLiteral("remind"), QStringLiteral("15"), item));
    EXPECT_TRUE(rule.Add(leftOut, QStringLiteral("remind"), QStringLiteral("5"), item));
    EXPECT_TRUE(rule.Add(leftOut, QStringLiteral("x:English"), QStringLiteral("house"), item));

    TXMLDocument doc;
    doc.LoadFromBytes("<t xmlns:ap=\"urn:ap\"><ap:Shape id=\"7\" w=\"12\"><ap:FontRange>Arial</ap:FontRange>"
                      "<ap:Color>#ff0000</ap:Color></ap:Shape><ap:Box><ap:Summary id=\"3\" title=\"Sums it up\"/>"
                      "</ap:Box></t>");
    const std::vector<TXMLNode> children = doc.DocumentElement().Children();
    // Markup with no text of a person is not named; a text inside other markup is, with itself
    // as the example.
    EXPECT_FALSE(rule.AddElement(leftOut, children.at(0), item));
    EXPECT_TRUE(rule.AddElement(leftOut, children.at(1)));

    QStringList lines;
    leftOut.Report(lines);
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("ERROR: 3 reminders of tasks were not converted, e.g. \"60\" of the task "
                                        "\"Call\", \"15\" of the task \"Call\"."),
                         QStringLiteral("ERROR: 1 value of \"English\" was not converted, e.g. \"house\" of the task "
                                        "\"Call\"."),
                         QStringLiteral("ERROR: 1 value of \"Box\" was not converted, e.g. \"Sums it up\"."),
                     }));
}

// A value is left unnamed for its name, never for its shape: a date, a number or a code under a
// name no reader knows may be a person's setting.
TEST(LeftOutRule, SilenceNeedsAReasonInTheName)
{
    const TLeftOutRule rule({"storySerialNum"}, {{"Milestone", "milestone of a task was", "milestones of tasks were"}},
                            {{"Milestone", "false"}});
    struct Case
    {
        const char *Name, *Value;
        bool Named;
    } cases[] = {
        // Settings a person made, under names the rule does not know, in each shape of value.
        {"due", "2024-05-01", true}, {"REMINDER", "2024-05-01 09:00", true}, {"at", "10:30", true},
        {"priority", "2", true}, {"score", "-1.5", true}, {"done", "yes", true}, {"starred", "true", true},
        {"estimate", "30m", true}, {"estimate", "PT30M", true}, {"percent", "50%", true}, {"tags", "sm_root", true},
        {"tags", "de_CH", true}, {"x:phone", "5550100123", true}, {"shared", "1", true},
        {"Milestone", "true", true}, {"mood", "Hopeful", true},
        // Names that only hold a word of program state inside another word.
        {"paid", "yes", true}, {"Conversion", "12%", true}, {"Disposition", "2", true}, {"update", "2024-05-01", true},
        // Names that say what a program keeps for itself, with values of the same shapes: when
        // an item was made or changed, ids, positions, sizes, colours, fonts, expansion,
        // language, version and counts of saves; and a name the rule declares.
        {"dateCreated", "2024-05-01", false}, {"Date Added", "2024-05-01 09:00", false},
        {"lastModified", "10:30", false}, {"updated_at", "Mon, 04 Mar 2024 08:12:40 GMT", false},
        {"whenLastSave", "2024-05-01", false}, {"ctSaves", "1234", false}, {"_user_id", "12", false},
        {"taskId", "a1", false}, {"OId", "sm_root", false}, {"uuid", "x", false}, {"_position_x", "-1.5", false},
        {"_position_y", "30", false}, {"thumbWidth", "50%", false}, {"height", "2.5cm", false},
        {"fontSize", "12pt", false}, {"bgColor", "blue", false}, {"colorLabel", "2", false}, {"expanded", "true", false},
        {"IS_COLLAPSED", "yes", false}, {"DATE_LANG", "en", false}, {"language", "de_CH", false},
        {"versionClient", "2.5", false}, {"versionServer", "PT30M", false}, {"storySerialNum", "12", false},
        {"datemodified", "2024-05-01", false}, {"x:lastUpdated", "2024-05-01", false}, {"URLPosition", "3", false},
        {"userid", "12", false}, {"parentid", "3", false}, {"ProjectID", "2203306141", false},
        // Values no person writes, whatever the name: none, a program's word for none, a GUID,
        // a hash, a colour; and a declared default.
        {"due", "", false}, {"due", "  ", false}, {"owner", "null", false},
        {"ref", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", false}, {"ref", "d41d8cd98f00b204", false},
        {"tint", "#a0b0c0", false}, {"Milestone", " False ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!rule.IsNoLoss(QString::fromUtf8(c.Name), QString::fromUtf8(c.Value)), c.Named)
            << c.Name << "=" << c.Value;
}

// A name says it is program state by its whole words: run together in lower case, only when made
// wholly of a program's words; never for such a word inside a longer one.
TEST(LeftOutRule, ANameIsJudgedByItsWholeWords)
{
    struct Case
    {
        const char *Name;
        bool ProgramState;
    } cases[] = {
        // A program's words inside words of a person's name.
        {"guide", false}, {"guidance", false}, {"guidelines", false}, {"Guide", false}, {"fontaine", false},
        {"recreated", false}, {"Recreated", false}, {"paid", false}, {"video", false}, {"discover", false},
        {"positions_note", false}, {"update", false}, {"idea", false},
        // Words that only go with a program's words: a person's names alone or together.
        {"duedate", false}, {"datetime", false}, {"lastdate", false}, {"username", false}, {"note", false},
        {"wp", false},
        // Made wholly of a program's words, one of them its state.
        {"datemodified", true}, {"bgcolor", true}, {"parentid", true}, {"wp_postid", true}, {"goalid", true},
        {"fontsize", true}, {"lastupdated", true}, {"createdby", true}, {"textcolor", true}, {"userid", true},
        {"lineheight", true}, {"timestamp", true},
        // The words apart, by case or punctuation.
        {"dateModified", true}, {"font-size", true}, {"guideColor", true}, {"x:guid", true}, {"Date Added", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsProgramStateName(QString::fromUtf8(c.Name)), c.ProgramState) << c.Name;
        // A person's sentence under such a name is named exactly when the name is not program state.
        const TLeftOutRule rule({});
        EXPECT_EQ(rule.IsNoLoss(QString::fromUtf8(c.Name), u"Read chapter 2 first"), c.ProgramState) << c.Name;
    }
}

// A generated id looks random and long, or has a form nobody types; a shorter code, a code built
// of words and a sum are something a person wrote.
TEST(LeftOutRule, AGeneratedIdLooksRandomACodeOfWordsIsAPersons)
{
    struct Case
    {
        const char *Value;
        bool Generated;
    } cases[] = {
        // A GUID or a hex number at any length; from sixteen characters on, letters and digits
        // without a word, with or without id punctuation or base64's padding.
        {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", true}, {"d41d8cd98f00b204", true}, {"0cafe9d41d8cd98f", true},
        {"8f3a9c2e", true}, {"5f8a9b2c1d3e4f5a6b7c8d9e", true}, {"aGVsbG8gd29ybGQxMjM0", true},
        {"6Jf8VQXxpwv56VQ7", true}, {"k3j5h7g9f2d4s6a8", true}, {"task_8f3a9c2e1b7d4a60", true},
        {"Q+b4AQAAAAAAAAAAAAAAAA==", true}, {"Q+b4AQAAAAAAAAAAAAAAAA", true}, {"AQAAAAAAAAAAAAAAAAAAAA8=", true},
        {"Pi7jPFctSBKlHVKgFu03OA==", true},
        // Codes made of words.
        {"release-2024-q3-launch", false}, {"Sprint12-Planning-Review", false}, {"face2face", false},
        {"Office365Business2024", false}, {"invoice-2024-0042-final", false}, {"Q3-2024-roadmap-draft", false},
        {"Q3-OKR-review", false}, {"iPhone15ProMax", false}, {"Office365", false}, {"Windows11Home", false},
        {"Meeting2024", false}, {"Notes-from-2024==draft", false}, {"Meeting+notes+2024==", false},
        // A word drawn out is a word, in small letters or in a value of capitals alone.
        {"Goood-morning-2025-yaaay", false}, {"GOOOD-MORNING-2025-YAAAY", false}, {"Yesss-Noooo-2025-Wooohooo", false},
        // Under sixteen characters a code is a person's, base64 in its form included: a voucher,
        // a Wi-Fi password, a ticker and quarter, a product.
        {"Jw4pT8zQ", false}, {"Gx7Lm2Qp9", false}, {"Tr0ub4dor3", false}, {"MSFT2024q3", false}, {"RTX4090Ti", false},
        {"Noooo2024", false}, {"a8F3kd92Lx0q", false}, {"c2FsZXMyMDI0", false}, {"aGVsbG8xMg==", false},
        // A sum, in base64's form or at sixteen characters and more.
        {"Q1+Q2+Q3+Q4=", false}, {"2x+5y/3=", false}, {"Q1+Q2+Q3+Q4+Q55=", false}, {"Q1+Q2+Q3+Q4+Q5+Q6=", false},
        {"12x+5y/3-7z+4w+9=", false}, {"Q1+Q2+Q3+Q4=H1H2", false},
    };
    for (const Case &c : cases) {
        const QString value = QString::fromUtf8(c.Value);
        EXPECT_EQ(IsNoPersonValue(value), c.Generated) << c.Value;
        EXPECT_EQ(IsPersonText(value), !c.Generated) << c.Value;
        // Under a name no reader knows, a person's code is named, a generated id is not.
        EXPECT_EQ(TLeftOutRule({}).IsNoLoss(u"tags", value), c.Generated) << c.Value;
    }
}

// Under a name the reader does not carry, a value that says nothing is set is no loss; a setting
// is named whatever its shape.
TEST(LeftOutRule, AValueThatSetsNothingIsNoLoss)
{
    const TLeftOutRule rule({}, {{"remind", "reminder of a task was", "reminders of tasks were"}});
    struct Case
    {
        const char *Value;
        bool SetsNothing;
    } cases[] = {
        {"0", true},     {"0.0", true},  {"0.", true},       {" -0 ", true},      {"0,00", true}, {"false", true},
        {"No", true},    {"off", true},  {"n", true},        {"none", true},      {"NONE", true}, {"[]", true},
        {"{ }", true},   {"()", true},   {"1", false},       {"0.5", false},      {"10", false},  {"-1.5", false},
        {"true", false}, {"yes", false}, {"on", false},      {"2024-05-01", false}, {"PT30M", false},
        {"30m", false},  {"[1]", false}, {"none yet", false}, {"sm_root", false}, {"0x1F", false}, {"00:00", false},
    };
    for (const Case &c : cases) {
        const QString value = QString::fromUtf8(c.Value);
        EXPECT_EQ(IsNothingSet(value), c.SetsNothing) << c.Value;
        EXPECT_EQ(rule.IsNoLoss(u"archived", value), c.SetsNothing) << c.Value;
        // A name declared as a loss keeps its own defaults.
        EXPECT_FALSE(rule.IsNoLoss(u"remind", value)) << c.Value;
    }
}
