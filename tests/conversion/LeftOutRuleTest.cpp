// The rule every reader tells a user's loss from its program's state by.
#include "conversion/XMLImportHelpers.h"
#include "foundation/XmlLayer.h"

#include <gtest/gtest.h>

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
