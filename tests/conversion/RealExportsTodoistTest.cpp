// Todoist exports converted end to end: what the errors file says of them is what the user
// has to know, and nothing a clean export always carries.
#include "support/ConvertedFile.h"

#include <gtest/gtest.h>

using zuvtest::Convert;
using zuvtest::Text;
using zuvtest::TConverted;

// The rule the lines on due dates not taken state.
static const QString kDateRule = QStringLiteral(" (a due date is read only from an absolute English date with a year, "
                                                "such as \"2 Jan 2025\", where \"DATE_LANG\" is \"en\" or empty)");

TEST(RealExportsTodoist, ACleanOnePersonExportNeedsNoErrorsFile)
{
    // Every row names its one author; absolute English dates, with "DATE_LANG" "en" or empty.
    const TConverted c = Convert(QStringLiteral("realexports/todoist_one_person.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Move house; Note=Boxes from the shop|Keys to the agent; Importance=175; "
                                 "DueDateTime=2025-08-15T00:00:00; Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Book the van; Note=Cheaper on weekdays; Importance=150; "
                                 "DueDateTime=2025-08-01T00:00:00; Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Change the address; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Read the meter; Importance=25; DueDateTime=2025-08-15T00:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("Plan the party; DueDateTime=2025-09-06T00:00:00; Created=2024-03-20T12:00:00; "
                                 "LeadTime=0"),
              }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExportsTodoist, ASharedProjectNamesItsPeopleAndTheDatesNotTaken)
{
    // Two authors, tasks assigned to one of them, and a recurring date.
    const TConverted c = Convert(QStringLiteral("realexports/todoist_shared_project.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Spring fair; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Order the tent; Note=Two quotes so far; Importance=175; "
                                 "DueDateTime=2025-04-03T00:00:00; Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Print posters; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Ask the school band; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Sweep the hall; Created=2024-03-20T12:00:00"),
              }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 6 values of the \"AUTHOR\" column were not converted, e.g. \"Clara "
                                 "(50112233)\", \"Dev (50112240)\"."),
                  QStringLiteral("ERROR: 2 values of the \"RESPONSIBLE\" column were not converted, e.g. \"Dev "
                                 "(50112240)\"."),
                  QStringLiteral("ERROR: 1 value of the \"DATE\" column was not converted") + kDateRule
                      + QStringLiteral(", e.g. \"every fri\" of the task \"Sweep the hall\" on line 7."),
              }));
}

TEST(RealExportsTodoist, TasksWithoutALevelShareOneLineThatSaysWhereTheyWent)
{
    // The first task has nothing before it and stands at the top level; the top-level tasks
    // after it stay beside it.
    const TConverted c = Convert(QStringLiteral("realexports/todoist_no_level.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                                 QStringLiteral("Inbox sweep; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("Garden; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Buy seeds; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Fix the gate; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("Tools; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("Oil the mower; Created=2024-03-20T12:00:00"),
                             }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{QStringLiteral(
                  "ERROR: 3 tasks had no \"INDENT\" level; they were read at the level of the task before them, "
                  "e.g. the task \"Inbox sweep\" on line 2 (at the top level), the task \"Fix the gate\" on line 5 "
                  "(below \"Garden\").")}));
}

TEST(RealExportsTodoist, CommentsOfSeveralParagraphsStayWhole)
{
    const TConverted c = Convert(QStringLiteral("realexports/todoist_comments.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("Plan the trip; Note=Flights: compare both airports.||Hotel: near the old "
                                          "town, not the station. ; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Book flights; Note=Prices seen:|- morning 120|- evening 95||Second "
                                          "comment on one line; Importance=25; Created=2024-03-20T12:00:00"),
                           QStringLiteral("Pack; Note=He said \"take the umbrella\", so|C:\\new folder\\notes.txt "
                                          "stays as typed; Created=2024-03-20T12:00:00"),
                       }));
    // A recurring due date is named with its task; the comments' posting stamps and the one
    // author are not.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 value of the \"DATE\" column was not converted") + kDateRule
                      + QStringLiteral(", e.g. \"every mon\" of the task \"Book flights\" on line 6."),
              }));
}

TEST(RealExportsTodoist, CurrentColumnsAreReadByName)
{
    const TConverted c = Convert(QStringLiteral("realexports/todoist_current_columns.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    // The description opens the note and the comment follows it; priorities 1 to 3 take the
    // importance of high, medium and low; an English date with a year is the due date.
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Renew passport; Note=Bring:|- two photos|- the old passport||See **office hours** "
                                 "first.|Booked the appointment; Importance=175; DueDateTime=2026-01-02T09:35:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Fill in the form; Importance=150; DueDateTime=2025-01-02T00:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Pay the fee; Importance=25; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Water the plants; DueDateTime=2025-01-02T00:00:00; Created=2024-03-20T12:00:00; "
                                 "LeadTime=0"),
                  QStringLiteral("Call the bank; Importance=175; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Buy stamps; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Arzttermin; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Tidy the desk; DueDateTime=2025-03-04T18:00:00; Created=2024-03-20T12:00:00; "
                                 "LeadTime=0"),
                  // The section is a folder holding the tasks after it.
                  QStringLiteral("Later; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Sort photos; Note=First comment|second line; Created=2024-03-20T12:00:00"),
              }));
    // What is not converted is named once per file, with a count and examples; the one author
    // and the one time zone, which the due times are written in, are not.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 value of the \"DURATION\" column was not converted, e.g. \"30 minute\"."),
                  QStringLiteral("ERROR: 4 values of the \"DATE\" column were not converted") + kDateRule
                      + QStringLiteral(", e.g. \"every sun\" of the task \"Pay the fee\" on line 9, \"today\" of the "
                                       "task \"Call the bank\" on line 11."),
                  QStringLiteral("ERROR: 1 value of the \"RESPONSIBLE\" column was not converted, e.g. \"Ben "
                                 "(41235570)\"."),
              }));
}

TEST(RealExportsTodoist, TodaysOnePersonExportHoldsOnlyProgramState)
{
    // The "meta" row's view style, "IS_COLLAPSED", the dates' languages, a duration unit with no
    // duration and the one author are the export's own: nothing is lost. A deadline is the due
    // date; a date to do the task before it stays as the start.
    const TConverted c = Convert(QStringLiteral("realexports/todoist_today_one_person.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Renew the lease; Note=Call the landlord first; Importance=175; "
                                 "StartDateTime=2026-03-12T00:00:00; DueDateTime=2026-03-20T00:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=8"),
                  QStringLiteral("  Collect the papers; Importance=150; Created=2024-03-20T12:00:00"),
                  // Its own deadline, without the start of the task above it.
                  QStringLiteral("  Sign the contract; DueDateTime=2026-03-18T00:00:00; Created=2024-03-20T12:00:00; "
                                 "LeadTime=0"),
                  QStringLiteral("Garden; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Sow tomatoes; Importance=25; DueDateTime=2026-04-04T08:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=0"),
                  QStringLiteral("  Plant out; DueDateTime=2026-05-15T00:00:00; Created=2024-03-20T12:00:00; "
                                 "LeadTime=0"),
              }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExportsTodoist, SectionsBecomeFoldersOfTheTasksAfterThem)
{
    const TConverted c = Convert(QStringLiteral("realexports/todoist_sections.csv"), {QStringLiteral("HideInToDoThisTask")});
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    // A task before the first section stays at the top level; each section holds the tasks up
    // to the next at their levels below it, an empty one none.
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Pick a title; Created=2024-03-20T12:00:00"),
                  QStringLiteral("To do; Created=2024-03-20T12:00:00; HideInToDoThisTask=-1"),
                  QStringLiteral("  Write the intro; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Find sources; Note=Library first; Importance=25; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Outline; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Doing; Created=2024-03-20T12:00:00; HideInToDoThisTask=-1"),
                  QStringLiteral("  Draft chapter one; Importance=150; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Check the figures; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Ask the editor; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Done; Created=2024-03-20T12:00:00; HideInToDoThisTask=-1"),
              }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExportsTodoist, TwoRowsWithAnOpenQuoteEachStayTwoTasks)
{
    // Paired, the two quotes would make one task of both rows.
    const TConverted c = Convert(QStringLiteral("realexports/todoist_two_open_quotes.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                                 QStringLiteral("\"First has an open quote; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("\"Second has an open quote; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("Third is whole; Created=2024-03-20T12:00:00"),
                             }));
    EXPECT_EQ(Text(c.Errors), Text(QStringList{QStringLiteral(
                                  "ERROR: Quotes opened on 2 lines are never closed; each of those lines was read "
                                  "with its quote as text, e.g. line 2, line 3.")}));
}
