// Maps of the mapping program, in the shapes of older and current versions, converted end to
// end: every topic's text reaches a task, and the errors file names exactly what the task list
// has no place for.
#include "support/ConvertedFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using zuvtest::Convert;
using zuvtest::ConvertFile;
using zuvtest::TConverted;
using zuvtest::Text;

namespace {

TConverted ConvertMap(const char *aName)
{
    return Convert(QStringLiteral("realexports/mindmanager_%1.xml").arg(QLatin1String(aName)), {QStringLiteral("Places")});
}

} // namespace

TEST(RealExportsMindManager, NotesUnderAnyXHTMLPrefixAreRead)
{
    const TConverted c = ConvertMap("xhtml_notes");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Q3 plans; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Quarterly report; Note=Figures from finance by the 10th.|Draft & review; "
                                 "Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Team offsite; Note=Book the rooms|Ask about dietary needs; Created=2024-03-20T12:00:00"),
                  // No XHTML at all: the preview stands in, and says so.
                  QStringLiteral("  Budget; Note=Keep travel under 2000.|Hotels first; Created=2024-03-20T12:00:00"),
              }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{QStringLiteral("ERROR: 1 note was not converted (its plain-text preview, which may be cut "
                                              "short, was read in its place), e.g. \"Budget\".")}));
}

TEST(RealExportsMindManager, NotesKeepTheLinesOfTheirBlocks)
{
    const TConverted c = ConvertMap("note_structure");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Flat; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Shopping; Note=Market|apples|bread|cheese||Pay cash; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Rooms; Note=Measured on Monday|Kitchen\t12 m2|Hall\t6 m2|Check the hall twice|"
                                 "w = 3.20|  h = 2.45; Created=2024-03-20T12:00:00"),
              }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExportsMindManager, TextLabelsAndCategoriesBecomeContexts)
{
    const TConverted c = ConvertMap("text_labels");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_TRUE(c.Out.contains(QStringLiteral("New tasks: 4. New contexts: 4."))) << c.Out.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("This week; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Pick up parcel; Created=2024-03-20T12:00:00; Places=@Errands,@Phone"),
                  QStringLiteral("  Post the forms; Importance=150; Created=2024-03-20T12:00:00; Places=@Errands"),
                  QStringLiteral("  Call the landlord; Created=2024-03-20T12:00:00; Places=@Phone,Office,@Home"),
              }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExportsMindManager, LinksJoinTheNoteAndImagesAreNamed)
{
    const TConverted c = ConvertMap("links_images");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("New shop; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Supplier site; Note=Prices valid to May|https://example.com/catalogue?page=2&lang=en; "
                                 "Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Ask Maria; Note=mailto:maria@example.com; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Floor plan; Note=file:///C:/Projects/Shop/plan%20v2.pdf; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    ; Created=2024-03-20T12:00:00"),
              }));
    // An icon the user chose is named in words, a priority's icon too where no task carries the
    // priority; the user's own pictures are named.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 priority 1 icon of a topic was not converted, e.g. the topic \"New shop\"."),
                  QStringLiteral("ERROR: 1 green flag icon of a topic was not converted, e.g. the topic \"Floor plan\"."),
                  QStringLiteral("ERROR: 1 custom icon of a topic was not converted, e.g. the topic \"Floor plan\"."),
                  QStringLiteral("ERROR: 1 image of a topic was not converted, e.g. the topic \"Floor plan\"."),
                  QStringLiteral("ERROR: 1 topic holding only an image was not converted (each became a task without "
                                 "a title under the topic named), e.g. \"Floor plan\"."),
              }));
}

TEST(RealExportsMindManager, RelationshipLabelsAndEveryTopicContainerAreRead)
{
    const TConverted c = ConvertMap("relationships");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    // Containers in document order; a label under the topic its relationship starts from, or at
    // the top when that topic is not in the map.
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                                 QStringLiteral("Release 2.0; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Design; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("    needs the final mock-ups; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Open questions; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Testing; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("see the old list; Created=2024-03-20T12:00:00"),
                             }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 2 relationships between two topics were not converted, e.g. \"Design → Testing\", "
                                 "\"an object not found in the map → Open questions\"."),
                  QStringLiteral("ERROR: 1 relationship label was not converted under the topic it starts from (that "
                                 "topic was not found; the labels are tasks at the top of the import), e.g. \"see the "
                                 "old list\"."),
              }));
}

TEST(RealExportsMindManager, WhatIsNeitherReadNorLayoutIsNamed)
{
    const TConverted c = ConvertMap("unread_elements");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                                 QStringLiteral("Shop; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Order stock; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Count the shelves; Created=2024-03-20T12:00:00"),
                             }));
    // Colours, offsets, view settings, units, change marks and the document's properties are not
    // named; what the user wrote or set is, in their words.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 2 tasks' resources were not converted, e.g. \"Anna; Ben\" of the topic \"Order "
                                 "stock\", \"Carl\" of the topic \"Count the shelves\"."),
                  QStringLiteral("ERROR: 1 milestone of a task was not converted, e.g. the topic \"Order stock\"."),
                  QStringLiteral("ERROR: 1 callout of a topic was not converted, e.g. \"before Friday\" of the topic "
                                 "\"Order stock\"."),
                  QStringLiteral("ERROR: 1 attachment was not converted, e.g. \"shelves.xlsx\" of the topic \"Count the "
                                 "shelves\"."),
              }));
}

TEST(RealExportsMindManager, MapsFromTheProgramsTemplatesGiveNoErrorsFile)
{
    // Update-compatibility marks, the document's language, statistics and print settings, fonts
    // and formatting runs, alignment, shapes, spelling marks, stamps, named defaults, edit locks
    // that are all off and conditional formatting: the program's own, in every map it writes.
    const TConverted blank = ConvertMap("blank_template");
    ASSERT_EQ(blank.Status, 0) << blank.Err.toStdString();
    EXPECT_EQ(Text(blank.Tasks), Text(QStringList{QStringLiteral("Central Topic; Created=2024-03-20T12:00:00")}));
    EXPECT_FALSE(blank.HaveErrorsFile) << Text(blank.Errors);

    const TConverted list = ConvertMap("task_list_template");
    ASSERT_EQ(list.Status, 0) << list.Err.toStdString();
    EXPECT_EQ(Text(list.Tasks),
              Text(QStringList{
                  QStringLiteral("Task List; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Plan the kick-off; Importance=175; StartDateTime=2024-03-25T00:00:00; "
                                 "DueDateTime=2024-03-27T00:00:00; Created=2024-03-20T12:00:00; LeadTime=2; "
                                 "EstimateMin=0.333333333"),
                  QStringLiteral("  Book the room; Importance=150; CompletionDateTime=2024-03-20T12:00:00; "
                                 "Created=2024-03-20T12:00:00; Places=Office"),
                  QStringLiteral("  Send the invitations; Note=Everyone on the project list.; Created=2024-03-20T12:00:00"),
              }));
    EXPECT_FALSE(list.HaveErrorsFile) << Text(list.Errors);
}

TEST(RealExportsMindManager, SummaryTopicsBecomeTasksAndEmptyLabelsNone)
{
    const TConverted c = ConvertMap("summary_topics");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    // The summary, with its note and subtopic, under the topic holding the boundary, after its
    // subtopics; a boundary without one draws only; a label without text makes no task.
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("App 2.0; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  客户端; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Login page; Created=2024-03-20T12:00:00"),
                  QStringLiteral("      uses its token; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Offline sync; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Both ship with release 2.0; the sync waits on the new server API; Note=Agreed "
                                 "with Li on 4 March.; Created=2024-03-20T12:00:00"),
                  QStringLiteral("      Ask for the API draft; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Server; Created=2024-03-20T12:00:00"),
              }));
    // A summary topic can be a relationship's end.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{QStringLiteral(
                  "ERROR: 2 relationships between two topics were not converted, e.g. \"Offline sync → Server\", "
                  "\"Login page → Both ship with release 2.0; the sync waits on t… (64 characters)\".")}));
}

TEST(RealExportsMindManager, LinksInNotesKeepTheirAddressAndPicturesAreNamed)
{
    const TConverted c = ConvertMap("note_links_pictures");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Bathroom; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Choose the tiles; Note=Samples from the shop's catalogue "
                                 "(https://tiles.example.com/catalogue?range=3&lang=en), photo below:||Prices: "
                                 "https://tiles.example.com/prices|Ask ola@example.com about delivery.; "
                                 "Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Measure the bathroom; Note=Sketch:|; Created=2024-03-20T12:00:00"),
              }));
    // A paragraph that held only a picture keeps its line; each picture is named once, whether
    // the note's text or its data is counted.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{QStringLiteral("ERROR: 3 pictures inside notes were not converted, e.g. the topic "
                                              "\"Choose the tiles\", the topic \"Measure the bathroom\".")}));
}

TEST(RealExportsMindManager, BackgroundPicturesAreCountedOnceAndACustomIconOnlyAsAnIcon)
{
    const TConverted c = ConvertMap("background_objects");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                                 QStringLiteral("Business model; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Key Partners; Created=2024-03-20T12:00:00"),
                             }));
    // Every object on the background has an image element: a picture's holds its data or its
    // address, a shape's and a text box's are empty. The style's tiled picture is the map's look.
    // A custom icon's signature is the program's key to its picture, no text.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 custom icon of a topic was not converted, e.g. the topic \"Key Partners\"."),
                  QStringLiteral("ERROR: 2 pictures on the map's background were not converted."),
                  QStringLiteral("ERROR: 1 text of the map was not converted, e.g. \"Value Propositions\"."),
              }));
}

// A control character at the end of a topic's text or its link's address, and terminal escapes
// pasted into a note, are named as in every other input; a note's "&#16;" typed as text stays.
TEST(RealExportsMindManager, CharactersXMLCannotHoldAreLeftOutAndNamed)
{
    const TConverted c = ConvertMap("control_characters");
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_TRUE(c.StrictReadError.isEmpty()) << c.StrictReadError.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Admin; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  domain; Note=https://example.org/domains; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Renew the certificate; Note=Pasted from a terminal:|[1mexpires[0m in 30 days, see "
                                 "the domain (see \"domain\"); Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Pay the invoice; Note=Due on Friday &#16; is no character; "
                                 "Created=2024-03-20T12:00:00"),
              }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: The \"Caption\" of the task \"domain\" held a character XML cannot hold "
                                 "(U+0010); it is left out."),
                  QStringLiteral("ERROR: The \"Note\" of the task \"domain\" held a character XML cannot hold "
                                 "(U+0010); it is left out."),
                  QStringLiteral("ERROR: The \"Caption\" of the task \"Renew the certificate\" held a character XML "
                                 "cannot hold (U+0007); it is left out."),
                  QStringLiteral("ERROR: The \"Note\" of the task \"Renew the certificate\" held characters XML "
                                 "cannot hold (U+001B, U+0010); they are left out."),
              }));
}

// Hundreds of notes link a topic titled by one character of thousands of marks: each names it by
// a quote that stops at its bound in units, so the output stays about as large as the map.
TEST(RealExportsMindManager, ManyLinksToATitleOfOneLongCharacterKeepTheOutputSmall)
{
    const QString title = QStringLiteral("a") + QString(5000, QChar(0x0301));
    QString topics;
    for (int i = 0; i < 300; ++i)
        topics += QStringLiteral("<ap:Topic OId=\"n%1\"><ap:Text PlainText=\"Step %1\"/><ap:NotesGroup><ap:NotesXhtmlData>"
                                 "<html xmlns=\"http://www.w3.org/1999/xhtml\"><p><a href=\"#xpointer(/descendant-or-self"
                                 "::ap:Topic[@OId='t'])\">see</a></p></html></ap:NotesXhtmlData></ap:NotesGroup></ap:Topic>")
                      .arg(i);
    const QByteArray map = (QStringLiteral("<ap:Map xmlns:ap=\"a\"><ap:OneTopic><ap:Topic OId=\"t\"><ap:Text PlainText=\"")
                            + title + QStringLiteral("\"/><ap:SubTopics>") + topics
                            + QStringLiteral("</ap:SubTopics></ap:Topic></ap:OneTopic></ap:Map>"))
                               .toUtf8();
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/links.xml");
    zuvtest::WriteFile(path, map);
    const TConverted c = ConvertFile(path);
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    ASSERT_EQ(c.Tasks.size(), 301);
    EXPECT_EQ(c.Tasks[1].toStdString(), QStringLiteral("  Step 0; Note=see (see \"%1\u2026 (1 character)\"); "
                                                       "Created=2024-03-20T12:00:00")
                                            .arg(title.left(180))
                                            .toStdString());
    // Each note holding the whole title would make it thirty times as large.
    EXPECT_LT(c.Output.size(), 3 * map.size());
}
