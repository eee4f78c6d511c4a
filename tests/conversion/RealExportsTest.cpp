// Exports shaped like the ones users bring, converted end to end: every title, note (with its
// line breaks), level and readable date reaches the output, and the errors file names exactly
// what had to be left out.
#include "foundation/XmlLayer.h"
#include "support/ConvertedFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using zuvtest::Convert;
using zuvtest::ConvertFile;
using zuvtest::TConverted;
using zuvtest::Text;

TEST(RealExports, TickTickCellsThatCannotBeReadCostOnlyThemselves)
{
    const TConverted c = Convert(QStringLiteral("realexports/ticktick_bad_cells.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("Work; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Launch; Created=2024-03-20T12:00:00"),
                           QStringLiteral("    Draft plan; Note=Outline first|then figures; "
                                          "DueDateTime=2024-03-05T09:00:00; Created=2024-03-01T10:00:00; LeadTime=0"),
                           QStringLiteral("    Collect figures; Importance=150; Created=2024-03-02T08:00:00"),
                           QStringLiteral("      Check figures; DueDateTime=2024-03-06T00:00:00; LeadTime=0"),
                           QStringLiteral("    Send report; Importance=175; CompletionDateTime=2024-03-08T16:30:00; "
                                          "Created=2024-03-02T08:00:00"),
                       }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: Could not read the \"Priority\" value \"p1\" of the task \"Draft plan\" on "
                                 "line 8; it is left out (not a whole number)."),
                  QStringLiteral("ERROR: Could not read the \"taskId\" value \"65f1a2b3c4d5e6f7a8b9c0d1\" of the task "
                                 "\"Draft plan\" on line 8; it is left out (not a whole number)."),
                  QStringLiteral("ERROR: Could not read the \"parentId\" value \"65f1a2b3c4d5e6f7a8b9c0d1\" of the "
                                 "task \"Collect figures\" on line 10; it is left out (not a whole number)."),
                  QStringLiteral("ERROR: Could not read the \"Created Time\" value \"yesterday\" of the task \"Check "
                                 "figures\" on line 11; it is left out (not a date like \"2024-07-25T19:33:21+0000\")."),
              }));
}

TEST(RealExports, TickTickTimesFollowTheRulesOfTheirZoneOnTheirDate)
{
    // Winter and summer in both hemispheres, half-hour zones with and without daylight saving,
    // all-day tasks at the zone's midnight, and a zone that no table knows.
    const QStringList tasks{
        QStringLiteral("Work; Created=2024-03-20T12:00:00"),
        QStringLiteral("  Calls; Created=2024-03-20T12:00:00"),
        QStringLiteral("    Call the New York office; Note=Dial in early|Agenda: budget; DueDateTime=2024-01-09T01:53:43; "
                       "Created=2024-01-02T10:00:00; LeadTime=0"),
        QStringLiteral("    Call New York again; DueDateTime=2024-07-09T02:53:43; Created=2024-07-01T11:00:00; LeadTime=0"),
        QStringLiteral("    Berlin review; Importance=150; StartDateTime=2024-01-15T09:00:00; "
                       "DueDateTime=2024-01-15T10:30:00; Created=2024-01-10T09:00:00; LeadTime=0.0625"),
        QStringLiteral("      Prepare slides; Note=Charts from the|summer figures; DueDateTime=2024-07-15T10:00:00; "
                       "Created=2024-07-01T10:00:00; LeadTime=0"),
        QStringLiteral("    Call the Kolkata team; DueDateTime=2024-01-10T10:00:00; Created=2024-07-10T10:00:00; "
                       "LeadTime=0"),
        QStringLiteral("Home; Created=2024-03-20T12:00:00"),
        QStringLiteral("  Garden; Created=2024-03-20T12:00:00"),
        QStringLiteral("    Water the roses; Note=Before the heat; DueDateTime=2024-01-20T12:00:00; "
                       "Created=2024-01-19T09:00:00; LeadTime=0"),
        QStringLiteral("    Prune the roses; DueDateTime=2024-07-20T11:00:00; CompletionDateTime=2024-07-20T13:15:00; "
                       "Created=2024-07-19T08:00:00; LeadTime=0"),
        QStringLiteral("    Visit the nursery; DueDateTime=2024-01-10T12:30:00; LeadTime=0"),
        QStringLiteral("      Order mulch; DueDateTime=2024-07-10T11:30:00; LeadTime=0"),
        QStringLiteral("    Plant bulbs; DueDateTime=2024-01-15T00:00:00; LeadTime=0"),
        QStringLiteral("    Mow the lawn; DueDateTime=2024-07-15T00:00:00; LeadTime=0"),
        QStringLiteral("    Winter cover; StartDateTime=2024-07-15T00:00:00; DueDateTime=2024-07-17T00:00:00; LeadTime=2"),
        QStringLiteral("Inbox; Created=2024-03-20T12:00:00"),
        QStringLiteral("  Stargazing; DueDateTime=2024-01-10T20:00:00; LeadTime=0"),
    };
    const QStringList errors{QStringLiteral("ERROR: 1 date in the unknown time zone \"Mars/Olympus\" was not converted "
                                            "from UTC, e.g. \"\\Inbox\\Stargazing\".")};

    const TConverted c = Convert(QStringLiteral("realexports/ticktick_zones.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(tasks));
    EXPECT_EQ(Text(c.Errors), Text(errors));

    // The computer's own zone plays no part.
    const QByteArray savedTZ = qgetenv("TZ");
    const bool hadTZ = qEnvironmentVariableIsSet("TZ");
    for (const char *zone : {"UTC", "Pacific/Chatham", "America/St_Johns"}) {
        qputenv("TZ", zone);
        const TConverted again = Convert(QStringLiteral("realexports/ticktick_zones.csv"));
        EXPECT_EQ(Text(again.Tasks), Text(c.Tasks)) << zone;
        EXPECT_EQ(Text(again.Errors), Text(c.Errors)) << zone;
    }
    if (hadTZ)
        qputenv("TZ", savedTZ);
    else
        qunsetenv("TZ");
}

TEST(RealExports, MindManagerNoteLinesBreakAsHTMLShowsThem)
{
    const TConverted c = Convert(QStringLiteral("realexports/mindmanager_note_breaks.xml"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("План; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Сроки проекта; Note=Этап 1: 1.5-2мес Всего три этапа, без выходных и праздников|Код:|int "
                                          "a = 1; int b = 2;; Created=2024-03-20T12:00:00; EstimateMin=1.25"),
                           QStringLiteral("    Этап 1; StartDateTime=2024-03-01T00:00:00; DueDateTime=2024-04-15T00:00:00; "
                                          "Created=2024-03-20T12:00:00; LeadTime=45"),
                       }));
    EXPECT_EQ(Text(c.Errors), Text(QStringList{QStringLiteral(
                            "ERROR: Could not read the \"due date\" value \"next week\" of the topic \"Сроки "
                            "проекта\"; it is left out (not a date like \"2024-07-25T00:00:00\").")}));
}

TEST(RealExports, OPMLDatesThatCannotBeReadCostOnlyThemselves)
{
    const TConverted c = Convert(QStringLiteral("realexports/opml_iso_created.opml"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("Garden; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Order seeds; Note=Tomatoes|Basil; DueDateTime=2024-03-15T00:00:00; "
                                          "Created=2024-03-05T10:05:00; LeadTime=0"),
                           QStringLiteral("  Fix fence; Created=2024-03-06T08:00:00"),
                           QStringLiteral("    Buy posts; Created=2024-03-20T12:00:00"),
                       }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: Could not read 2 \"created\" values, e.g. \"2024-03-05T10:00:00Z\" of the "
                                 "outline \"Garden\", \"2024-03-06\" of the outline \"Buy posts\"; they are left out "
                                 "(not a date like \"Tue, 25 Jul 2006 19:33:21 GMT\")."),
                  QStringLiteral("ERROR: Could not read the \"Importance\" value \"high\" of the outline \"Fix "
                                 "fence\"; it is left out (not a whole number)."),
              }));
}

TEST(RealExports, MindManagerMapsOfFloatingTopicsAreReadWhole)
{
    // Later versions keep a map's content in free-standing topics beside an empty central one.
    const TConverted c = Convert(QStringLiteral("realexports/mindmanager_floating_topics.xml"),
                                 {QStringLiteral("TheGoal")});
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Launch the website; Note=Go live before the fair.|Ask Tom for the DNS change.; "
                                 "Importance=175; DueDateTime=2024-03-15T00:00:00; Created=2024-03-20T12:00:00; "
                                 "LeadTime=0; TheGoal=1"),
                  // Sub-topics first, then the topic's own floating topics; a child takes its
                  // parent's due date where it has none.
                  QStringLiteral("    Write the copy; Importance=175; DueDateTime=2024-03-15T00:00:00; "
                                 "CompletionDateTime=2024-03-20T12:00:00; Created=2024-03-20T12:00:00; LeadTime=0; "
                                 "TheGoal=1"),
                  QStringLiteral("    Order photos; Importance=150; StartDateTime=2024-03-04T00:00:00; "
                                 "DueDateTime=2024-03-08T00:00:00; Created=2024-03-20T12:00:00; LeadTime=4; "
                                 "EstimateMin=0.25"),
                  QStringLiteral("    Ideas for later; Importance=25; DueDateTime=2024-03-15T00:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Office move; Importance=25; Created=2024-03-20T12:00:00; EstimateMin=1.25"),
                  QStringLiteral("    Book the van; Created=2024-03-20T12:00:00"),
              }));
    EXPECT_EQ(Text(c.Errors), Text(QStringList{QStringLiteral(
                                  "ERROR: Could not read the \"priority\" value \"urn:mindjet:Prio7\" of the topic "
                                  "\"Book the van\"; it is left out (not a priority from Prio1 to Prio5).")}));
}

TEST(RealExports, OPMLItemsMarkedDoneByOutlinersArriveCompleted)
{
    const TConverted c = Convert(QStringLiteral("realexports/opml_outliner_complete.opml"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("Paint the hall; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Buy paint; CompletionDateTime=2024-03-20T12:00:00; "
                                          "Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Sand the door; CompletionDateTime=2024-03-20T12:00:00; "
                                          "Created=2024-03-20T12:00:00"),
                           // A completion date given wins over the time of reading.
                           QStringLiteral("  Hang pictures; CompletionDateTime=2024-03-02T18:00:00; "
                                          "Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Fix the tap; Note=Washer size?; Created=2024-03-20T12:00:00"),
                           QStringLiteral("Plan the party; CompletionDateTime=2024-03-20T12:00:00; "
                                          "Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Invite the neighbours; Created=2024-03-20T12:00:00"),
                       }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExports, CharactersXMLCannotHoldAreLeftOutAndNamed)
{
    // A bell and terminal escapes pasted into a title and notes, as character references.
    const TConverted c = Convert(QStringLiteral("realexports/productxml_control_characters.xml"),
                                 {QStringLiteral("TextTag")});
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_TRUE(c.StrictReadError.isEmpty()) << c.StrictReadError.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("Errands; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Ring the bell; Note=Pasted from a terminal:|[1mbold[0m stays readable; "
                                          "Created=2024-03-20T12:00:00; TextTag=door"),
                           QStringLiteral("  Post the letter; Note=Second line|follows; Created=2024-03-20T12:00:00"),
                       }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: The \"Caption\" of the task \"Ring the bell\" held a character XML cannot "
                                 "hold (U+0007); it is left out."),
                  QStringLiteral("ERROR: The \"Note\" of the task \"Ring the bell\" held characters XML cannot hold "
                                 "(U+001B); they are left out."),
                  QStringLiteral("ERROR: The \"TextTag\" of the task \"Ring the bell\" held a character XML cannot "
                                 "hold (U+0007); it is left out."),
                  QStringLiteral("ERROR: The \"Note\" of the task \"Post the letter\" held a character XML cannot "
                                 "hold (U+000B); it is left out."),
                  QStringLiteral("ERROR: The \"Caption\" of the context \"Home\" held a character XML cannot hold "
                                 "(U+0008); it is left out."),
              }));
}

TEST(RealExports, FailuresNestedDeeplyNameTheirClassOnce)
{
    const int depth = kMaxTaskTreeDepth + 2;
    const struct
    {
        const char *Name;
        QString Open, Close, Head, Tail;
    } inputs[] = {
        {"deep.opml", QStringLiteral("<outline text=\"t\">"), QStringLiteral("</outline>"),
         QStringLiteral("<opml version=\"2.0\"><body>"), QStringLiteral("</body></opml>")},
        {"deep.xml", QStringLiteral("<TaskNode Caption=\"t\">"), QStringLiteral("</TaskNode>"),
         QStringLiteral("<Ostrivanplanner-xml ver=\"1.2\"><TaskTree>"), QStringLiteral("</TaskTree></Ostrivanplanner-xml>")},
    };
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.Name);
        const QString path = zuvtest::NewTempDir() + QLatin1Char('/') + QLatin1String(input.Name);
        zuvtest::WriteFile(path, (input.Head + input.Open.repeated(depth) + input.Close.repeated(depth) + input.Tail)
                                     .toUtf8());
        const TConverted c = ConvertFile(path);
        EXPECT_EQ(c.Status, 1);
        EXPECT_TRUE(c.Err.startsWith(QStringLiteral("zuv-convert: ") + path + QStringLiteral(": ExLoadError: ")))
            << c.Err.left(200).toStdString();
        EXPECT_EQ(c.Err.count(QStringLiteral("ExLoadError")), 1) << c.Err.left(200).toStdString();
    }
}

// Values of one name that cannot be read share one line in every reader, with how many there
// were, two examples with their items and why in the words of the program that wrote them: an
// older outliner's own date form in every item costs one line, not one per item.
TEST(RealExports, ValuesThatCannotBeReadAreOneLinePerName)
{
    const struct
    {
        const char *Name;
        const char *Input;
        QStringList Errors;
    } cases[] = {
        {"older_outliner.opml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<opml version=\"1.0\"><head><title>essays.opml</title>"
         "<dateCreated>Thu, 27 Nov 2003 17:17:38 GMT</dateCreated><expansionState>1</expansionState></head><body>\n"
         "<outline text=\"Thanks in the U.S.A.\" created=\"11/27/2003;  12:17:38 PM\">\n"
         "<outline text=\"A walk to the river\" created=\"11/28/2003; 9:01:02 AM\"/></outline>\n"
         "<outline text=\"Seen on the way home\" created=\"12/1/2003; 6:40:00 PM\"/>\n"
         "<outline text=\"Dated the usual way\" created=\"Mon, 01 Dec 2003 18:40:00 GMT\"/>\n"
         "</body></opml>\n",
         {QStringLiteral("ERROR: Could not read 3 \"created\" values, e.g. \"11/27/2003;  12:17:38 PM\" of the "
                         "outline \"Thanks in the U.S.A.\", \"11/28/2003; 9:01:02 AM\" of the outline \"A walk to "
                         "the river\"; they are left out (not a date like \"Tue, 25 Jul 2006 19:33:21 GMT\").")}},
        {"backup.csv",
         "\"Date: 2024-03-15+0000\"\n\"Version: 7.1\"\n\"Status: \n0 Normal\n1 Completed\n2 Archived\"\n"
         "\"Folder Name\",\"List Name\",\"Title\",\"Kind\",\"Tags\",\"Content\",\"Start Date\",\"Due Date\","
         "\"Reminder\",\"Repeat\",\"Priority\",\"Status\",\"Created Time\",\"Completed Time\",\"Timezone\","
         "\"Is All Day\",\"taskId\",\"parentId\"\n"
         "\"Work\",\"Launch\",\"Draft plan\",\"TEXT\",\"\",\"\",\"\",\"\",\"\",\"\",\"p1\",\"0\",\"yesterday\",\"\","
         "\"\",\"true\",\"101\",\"\"\n"
         "\"Work\",\"Launch\",\"Collect figures\",\"TEXT\",\"\",\"\",\"\",\"\",\"\",\"\",\"0\",\"0\",\"last week\","
         "\"\",\"\",\"true\",\"102\",\"\"\n"
         "\"Work\",\"Launch\",\"Check figures\",\"TEXT\",\"\",\"\",\"\",\"\",\"\",\"\",\"0\",\"0\",\"today\",\"\","
         "\"\",\"true\",\"102\",\"\"\n",
         {QStringLiteral("ERROR: Could not read 3 \"Created Time\" values, e.g. \"yesterday\" of the task \"Draft "
                         "plan\" on line 8, \"last week\" of the task \"Collect figures\" on line 9; they are left "
                         "out (not a date like \"2024-07-25T19:33:21+0000\")."),
          QStringLiteral("ERROR: Could not read the \"Priority\" value \"p1\" of the task \"Draft plan\" on line 8; "
                         "it is left out (not a whole number)."),
          QStringLiteral("ERROR: Could not read the \"taskId\" value \"102\" of the task \"Check figures\" on line "
                         "10; it is left out (the same ID as an earlier row).")}},
        {"template.csv",
         "TYPE,CONTENT,PRIORITY,INDENT,AUTHOR,RESPONSIBLE,DATE,DATE_LANG,TIMEZONE\n"
         "task,Move house,4,1,,,,en,\ntask,Pack books,4,two,,,,en,\ntask,Pack dishes,4,2.5,,,,en,\n",
         {QStringLiteral("ERROR: Could not read 2 \"INDENT\" values, e.g. \"two\" of the task \"Pack books\" on line "
                         "3, \"2.5\" of the task \"Pack dishes\" on line 4; they are left out (not a whole number).")}},
        {"toodledo.xml",
         "<xml><toodledoversion>7</toodledoversion>"
         "<item><id>1</id><title>Renew insurance</title><completed>last week</completed></item>"
         "<item><id>2</id><title>Call the garage</title><completed>soon</completed></item></xml>",
         {QStringLiteral("ERROR: Could not read 2 \"completed\" values, e.g. \"last week\" of the item \"Renew "
                         "insurance\", \"soon\" of the item \"Call the garage\"; they are left out (not a date like "
                         "\"2024-07-25\").")}},
        {"lifebalance.xml",
         "<life-balance-exchange version=\"3\"><outline>"
         "<task completed=\"yesterday\"><name>Fix the gutter</name></task>"
         "<task completed=\"soon\"><name>Paint the fence</name></task></outline></life-balance-exchange>",
         {QStringLiteral("ERROR: Could not read 2 \"completed\" values, e.g. \"yesterday\" of the task \"Fix the "
                         "gutter\", \"soon\" of the task \"Paint the fence\"; they are left out (not a date like "
                         "\"2024-07-25\").")}},
        {"map.xml",
         "<ap:Map xmlns:ap=\"http://schemas.mindjet.com/MindManager/Application/2003\"><ap:OneTopic><ap:Topic>"
         "<ap:Text PlainText=\"Move\"/><ap:SubTopics>"
         "<ap:Topic><ap:Text PlainText=\"Book the van\"/><ap:Task DeadlineDate=\"next week\"/></ap:Topic>"
         "<ap:Topic><ap:Text PlainText=\"Pack\"/><ap:Task DeadlineDate=\"soon\"/></ap:Topic>"
         "</ap:SubTopics></ap:Topic></ap:OneTopic></ap:Map>",
         {QStringLiteral("ERROR: Could not read 2 \"due date\" values, e.g. \"next week\" of the topic \"Book the "
                         "van\", \"soon\" of the topic \"Pack\"; they are left out (not a date like "
                         "\"2024-07-25T00:00:00\").")}},
        {"product.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ostrivanplanner-xml ver=\"1.2\"><TaskTree>"
         "<TaskNode Caption=\"Move\"><Importance>high</Importance><TaskNode Caption=\"Pack\">"
         "<Importance>low</Importance></TaskNode></TaskNode></TaskTree></Ostrivanplanner-xml>",
         {QStringLiteral("ERROR: Could not read 2 \"Importance\" values, e.g. \"high\" of the task \"Move\", \"low\" "
                         "of the task \"Pack\"; they are left out (not a whole number).")}},
        // The outline readers read a list last-first; the examples are still the first two the
        // file holds: a parent's before its children's, a value met again earlier counting there.
        {"outline.opml",
         "<opml version=\"2.0\"><body>"
         "<outline text=\"Move\" Importance=\"high\"><outline text=\"Pack\" Importance=\"low\"/></outline>"
         "<outline text=\"Move\" Importance=\"high\"/><outline text=\"Clean\" Importance=\"some\"/>"
         "</body></opml>",
         {QStringLiteral("ERROR: Could not read 4 \"Importance\" values, e.g. \"high\" of the outline \"Move\", "
                         "\"low\" of the outline \"Pack\"; they are left out (not a whole number).")}},
        {"tree.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ostrivanplanner-xml ver=\"1.2\"><TaskTree>"
         "<TaskNode Caption=\"Move\"><Importance>high</Importance>"
         "<TaskNode Caption=\"Pack\"><Importance>low</Importance></TaskNode></TaskNode>"
         "<TaskNode Caption=\"Move\"><Importance>high</Importance></TaskNode>"
         "<TaskNode Caption=\"Clean\"><Importance>some</Importance></TaskNode>"
         "</TaskTree></Ostrivanplanner-xml>",
         {QStringLiteral("ERROR: Could not read 4 \"Importance\" values, e.g. \"high\" of the task \"Move\", \"low\" "
                         "of the task \"Pack\"; they are left out (not a whole number).")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = zuvtest::NewTempDir() + QLatin1Char('/') + QLatin1String(c.Name);
        zuvtest::WriteFile(path, QByteArray(c.Input));
        const TConverted converted = ConvertFile(path);
        ASSERT_EQ(converted.Status, 0) << converted.Err.toStdString();
        EXPECT_EQ(Text(converted.Errors), Text(c.Errors));
    }
}
