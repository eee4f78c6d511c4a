// CSV exports shaped like the ones users bring, converted end to end: what the product has a
// place for arrives, and the errors file names the rest once per kind.
#include "support/ConvertedFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zuvtest;

TEST(RealExportsCSV, TickTickColumnsWithoutAPlaceAreNamedOncePerColumn)
{
    // Board columns and a floating time; "Not Sectioned", the order and view columns and the
    // checklist mark (its items are in the note) say nothing the tree does not.
    const TConverted c = Convert(QStringLiteral("realexports/ticktick_columns.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                           QStringLiteral("Work; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Sprint; Created=2024-03-20T12:00:00"),
                           QStringLiteral("    Write the brief; Note=Scope first|then details; Importance=150; "
                                          "DueDateTime=2024-03-05T09:00:00; Created=2024-03-01T10:00:00; LeadTime=0"),
                           QStringLiteral("      Review the brief; Created=2024-03-01T10:00:00"),
                           QStringLiteral("    Ship; CompletionDateTime=2024-03-08T16:30:00; Created=2024-03-01T10:00:00"),
                           QStringLiteral("Inbox; Created=2024-03-20T12:00:00"),
                           QStringLiteral("  Packing list; Note=\u25abPassport|\u25aaTickets; Created=2024-03-03T08:00:00"),
                           QStringLiteral("  Call at nine wherever I am; DueDateTime=2024-03-06T09:00:00; "
                                          "Created=2024-03-03T08:00:00; LeadTime=0"),
                       }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 2 values of the \"Column Name\" column were not converted, e.g. \"Doing\", "
                                 "\"Done\"."),
                  QStringLiteral("ERROR: 1 value of the \"Is Floating\" column was not converted, e.g. \"true\"."),
              }));
}

TEST(RealExportsCSV, ATickTickBackupWithOnlyProgramStateNeedsNoErrorsFile)
{
    // A 7.2 backup: lists of the kind "TASK", a checklist whose items are in its note, tasks in
    // no board column, the order and view columns.
    const TConverted c = Convert(QStringLiteral("realexports/ticktick_72_backup.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Home; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Errands; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Buy paint; Note=Two litres, white; Importance=150; DueDateTime=2026-02-12T09:00:00; "
                                 "Created=2026-02-01T10:00:00; LeadTime=0"),
                  QStringLiteral("      Return the drill; CompletionDateTime=2026-02-05T17:30:00; "
                                 "Created=2026-02-03T08:00:00"),
                  QStringLiteral("    Packing list; Note=\u25abPassport|\u25aaTickets; Created=2026-02-02T08:00:00"),
                  QStringLiteral("Inbox; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Call the plumber; Importance=175; Created=2026-02-04T08:00:00"),
              }));
    EXPECT_FALSE(c.HaveErrorsFile) << Text(c.Errors);
}

TEST(RealExportsCSV, TickTickUnknownZonesAreNamedOncePerZone)
{
    const TConverted c = Convert(QStringLiteral("realexports/ticktick_unknown_zones.csv"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    // Dates in a zone no table knows stay in UTC; a known zone still converts.
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Inbox; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Rover A; DueDateTime=2024-03-05T09:00:00; Created=2024-03-01T10:00:00; LeadTime=0"),
                  QStringLiteral("  Rover B; DueDateTime=2024-03-06T09:00:00; Created=2024-03-01T10:00:00; LeadTime=0"),
                  QStringLiteral("  Rover C; DueDateTime=2024-03-07T09:00:00; Created=2024-03-01T10:00:00; LeadTime=0"),
                  QStringLiteral("Space; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Base; Created=2024-03-20T12:00:00"),
                  QStringLiteral("    Landing; StartDateTime=2024-03-04T09:00:00; DueDateTime=2024-03-05T09:00:00"),
                  QStringLiteral("    Debrief; DueDateTime=2024-03-05T18:00:00; LeadTime=0"),
              }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 6 dates in the unknown time zone \"Mars/Olympus\" were not converted from "
                                 "UTC, e.g. \"\\Inbox\\Rover A\", \"\\Inbox\\Rover B\"."),
                  QStringLiteral("ERROR: 2 dates in the unknown time zone \"Moon/Tranquility\" were not converted "
                                 "from UTC, e.g. \"Space\\Base\\Landing\"."),
              }));
}

TEST(RealExportsCSV, AQuoteThatNeverClosesCostsNoLaterTask)
{
    {
        SCOPED_TRACE("TickTick");
        // An inch mark typed into a title near the top, 500 tasks after it (more than one
        // chunk of reading); every hundredth is a subtask of the edited one.
        const TConverted c = Convert(QStringLiteral("realexports/ticktick_stray_quote.csv"));
        ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
        const QString created = QStringLiteral("; Created=2024-03-01T10:00:00");
        QStringList tasks{QStringLiteral("Work; Created=2024-03-20T12:00:00"),
                          QStringLiteral("  Inbox; Created=2024-03-20T12:00:00"),
                          QStringLiteral("    Before the edit; Note=Typed in the app") + created,
                          // Read as spreadsheets read it: the first quote after the text closes it.
                          QStringLiteral("    Fix the 3/4 pipe\"") + created};
        QStringList others;
        for (int i = 3; i <= 502; ++i) {
            const QString task = QStringLiteral("Task %1; Note=Note of task %1").arg(i) + created;
            if (i % 100 == 0)
                tasks << QStringLiteral("      ") + task;
            else
                others << QStringLiteral("    ") + task;
        }
        EXPECT_EQ(Text(c.Tasks), Text(tasks + others));
        EXPECT_EQ(Text(c.Errors), Text(QStringList{QStringLiteral(
                                      "ERROR: A quote opened on line 9 is never closed; the line was read with the "
                                      "quote as text.")}));
    }
    {
        SCOPED_TRACE("Todoist");
        const TConverted c = Convert(QStringLiteral("realexports/todoist_stray_quote.csv"));
        ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
        const QString created = QStringLiteral("; Created=2024-03-20T12:00:00");
        QStringList tasks{QStringLiteral("Home repairs") + created, QStringLiteral("  Buy 2\" screws") + created};
        for (int i = 1; i <= 1000; ++i) {
            const QString note = i % 250 == 0 ? QStringLiteral("; Note=Done by the weekend") : QString();
            tasks << (i % 50 == 0 ? QString() : QStringLiteral("  ")) + QStringLiteral("Repair %1").arg(i) + note + created;
        }
        EXPECT_EQ(Text(c.Tasks), Text(tasks));
        EXPECT_EQ(Text(c.Errors), Text(QStringList{QStringLiteral(
                                      "ERROR: A quote opened on line 3 is never closed; the line was read with the "
                                      "quote as text.")}));
    }
}
