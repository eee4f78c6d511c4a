// Maps of the mapping program, in the shapes of older and current versions, converted end to
// end: every topic's text reaches a task, and the errors file names exactly what the task list
// has no place for.
#include "support/ConvertedFile.h"

#include <gtest/gtest.h>

using zuvtest::Convert;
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
    // Stock icons are the program's drawing; the user's own pictures are named.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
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
                                 "\"? → Open questions\"."),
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
