// Outliner, feed-list, Toodledo and LifeBalance exports converted end to end: what the product
// has a place for arrives there, and what a user wrote that it has none for is named in the
// errors file once per kind, while the state those programs keep is not.
#include "support/ConvertedFile.h"

#include <gtest/gtest.h>

using zuvtest::Convert;
using zuvtest::TConverted;
using zuvtest::Text;

TEST(RealExports, OPMLFeedAndLinkAddressesGoIntoTheNote)
{
    const TConverted c = Convert(QStringLiteral("realexports/opml_feeds_and_links.opml"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("News; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Local paper; Note=https://paper.example/feed.xml|https://paper.example/; "
                                 "Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Tech blog; Note=https://blog.example/rss|https://blog.example/; "
                                 "Created=2024-03-20T12:00:00"),
                  // A feed given only a title takes it as caption; an address given twice is one line.
                  QStringLiteral("  Town council; Note=https://council.example/atom; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Reading list; Note=https://lists.example/reading.opml; Created=2024-03-20T12:00:00"),
                  QStringLiteral("Trip plan; Note=Book early|Ask about bikes|https://maps.example/route?from=a&to=b; "
                                 "Created=2024-03-20T12:00:00"),
              }));
    // The head's title, dates, owner and format link describe the file; a title equal to the
    // caption is carried by it; a feed's language is no text of a person.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 value of \"description\" was not converted, e.g. \"Weekly notes on "
                                 "tools\" of the item \"Tech blog\"."),
                  QStringLiteral("ERROR: 1 value of \"title\" was not converted, e.g. \"The Tech Blog\" of the item "
                                 "\"Tech blog\"."),
                  QStringLiteral("ERROR: 1 \"include\" outline's content was not converted (it is not fetched from "
                                 "the address in the note), e.g. \"Reading list\"."),
              }));
}

TEST(RealExports, OPMLSecondColumnsAreNamedAndTheOutlinersLayoutIsNot)
{
    const TConverted c = Convert(QStringLiteral("realexports/opml_second_column.opml"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks), Text(QStringList{
                                 QStringLiteral("Lesson 1; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  das Haus; Note=plural: die Häuser; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  der Baum; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  der Hund; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  Ask Maria about the dative; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("Lesson 2; Created=2024-03-20T12:00:00"),
                                 QStringLiteral("  die Katze; CompletionDateTime=2024-03-20T12:00:00; "
                                                "Created=2024-03-20T12:00:00"),
                             }));
    // Expansion, scroll and window state, pins, icons, colours and ids are not named; an empty
    // column value is not counted; the column keeps the name its user gave it; a commented-out
    // line is named, as it arrives as an ordinary task.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 4 values of \"English\" were not converted, e.g. \"house\" of the item \"das "
                                 "Haus\", \"tree\" of the item \"der Baum\"."),
                  QStringLiteral("ERROR: 1 outline marked as a comment was converted as an ordinary task, e.g. \"Ask "
                                 "Maria about the dative\"."),
              }));
}

TEST(RealExports, ToodledoElementsThatAreNotReadAreNamed)
{
    const TConverted c = Convert(QStringLiteral("realexports/toodledo_unread_fields.xml"), {QStringLiteral("TextTag")});
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Admin; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Renew insurance; Note=Policy 44-1182|Call before noon; Importance=150; "
                                 "StartDateTime=2024-03-01T00:00:00; DueDateTime=2024-03-31T17:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=30.708333333; EstimateMin=0.020833333; "
                                 "TextTag=car"),
                  QStringLiteral("    Compare offers; Importance=125; CompletionDateTime=2024-02-20T00:00:00; "
                                 "Created=2024-03-20T12:00:00"),
              }));
    // Ids, the manual order, the count of subitems and the records' stamps are not named;
    // elements left empty or at their default are not counted.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 location of a task was not converted, e.g. \"Office\" of the task \"Renew "
                                 "insurance\"."),
                  QStringLiteral("ERROR: 1 due date's modifier (such as \"due on\") was not converted, e.g. \"=\" of "
                                 "the task \"Renew insurance\"."),
                  QStringLiteral("ERROR: 1 reminder of a task was not converted, e.g. \"60\" of the task \"Renew "
                                 "insurance\"."),
                  QStringLiteral("ERROR: 1 time recorded for a task was not converted, e.g. \"1800\" of the task "
                                 "\"Compare offers\"."),
              }));
}

TEST(RealExports, LifeBalanceElementsThatAreNotReadAreNamed)
{
    const TConverted c = Convert(QStringLiteral("realexports/lifebalance_unread_fields.lbe"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("Home repairs; Note=Before winter; Importance=200; Created=2024-03-20T12:00:00"),
                  QStringLiteral("  Fix the gutter; StartDateTime=2024-03-29T00:00:00; DueDateTime=2024-04-01T00:00:00; "
                                 "Created=2024-03-20T12:00:00; LeadTime=3"),
                  QStringLiteral("  Paint the fence; Created=2024-03-20T12:00:00"),
              }));
    // The format's version, the outline's ids, expansion and creation stamps and the namespace
    // are not named.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 flag of a task was not converted, e.g. the task \"Fix the gutter\"."),
                  QStringLiteral("ERROR: 1 reminder of a task was not converted, e.g. \"P1D\" of the task \"Fix the "
                                 "gutter\"."),
                  QStringLiteral("ERROR: 1 value of \"goal\" was not converted, e.g. \"Looks tidy\" of the task "
                                 "\"Paint the fence\"."),
                  QStringLiteral("ERROR: 1 value of \"address\" was not converted, e.g. \"12 Elm Street\" of the "
                                 "place \"Home\"."),
                  QStringLiteral("ERROR: 1 value of \"label\" was not converted, e.g. \"weekend\" of the place "
                                 "\"Home\"."),
              }));
}

// Exports whose only extras are what the outliner keeps for itself give no errors file; a ticked
// item is done.
TEST(RealExports, OPMLExportsWithOnlyProgramStateGiveNoErrorsFile)
{
    struct Case
    {
        const char *Fixture;
        QStringList Tasks;
    } cases[] = {
        {"realexports/opml_dynalist.opml",
         {QStringLiteral("Groceries; Created=2024-03-20T12:00:00"),
          QStringLiteral("  Milk; CompletionDateTime=2024-03-20T12:00:00; Created=2024-03-20T12:00:00"),
          QStringLiteral("  Bread; Created=2024-03-20T12:00:00"),
          QStringLiteral("  Apples; Note=the sour ones; Created=2024-03-20T12:00:00"),
          QStringLiteral("Call the plumber; CompletionDateTime=2024-03-20T12:00:00; Created=2024-03-20T12:00:00")}},
        {"realexports/opml_workflowy.opml",
         {QStringLiteral("Garden; Created=2024-03-20T12:00:00"),
          QStringLiteral("  Mow the lawn; CompletionDateTime=2024-03-20T12:00:00; Created=2024-03-20T12:00:00"),
          QStringLiteral("  Plant tulips; Note=Bulbs in the shed; Created=2024-03-20T12:00:00"),
          QStringLiteral("Books to read; Created=2024-03-20T12:00:00"),
          QStringLiteral("  The Hobbit; Created=2024-03-20T12:00:00")}},
        {"realexports/opml_outliner_settings.opml",
         {QStringLiteral("Introduction; Created=2024-03-20T12:00:00"),
          QStringLiteral("Figures; Created=2024-03-20T12:00:00"),
          QStringLiteral("  Map of the valley; Created=2024-03-20T12:00:00")}},
    };
    for (const Case &k : cases) {
        const TConverted c = Convert(QString::fromUtf8(k.Fixture));
        ASSERT_EQ(c.Status, 0) << k.Fixture << c.Err.toStdString();
        EXPECT_EQ(Text(c.Tasks), Text(k.Tasks)) << k.Fixture;
        EXPECT_FALSE(c.HaveErrorsFile) << k.Fixture << Text(c.Errors);
    }
}

// An older blogging outliner keeps for itself whether an item goes into the feed and when it
// went out, how it renders the item, an enclosure's size and type, and a name made of the item's
// own words; what its user set beside them is named.
TEST(RealExports, OPMLBloggingOutlinersOwnStateIsNotNamed)
{
    const TConverted c = Convert(QStringLiteral("realexports/opml_blog_outliner.opml"));
    ASSERT_EQ(c.Status, 0) << c.Err.toStdString();
    EXPECT_EQ(Text(c.Tasks),
              Text(QStringList{
                  QStringLiteral("2006; Created=2006-07-01T08:00:00"),
                  QStringLiteral("  July 2006; Created=2006-07-01T08:00:00"),
                  QStringLiteral("    July 25, 2006; Created=2006-07-25T19:30:00"),
                  QStringLiteral("      First essay of the year; Created=2006-07-25T19:30:02"),
                  QStringLiteral("        It has been a long time coming.; Created=2006-07-25T19:30:40"),
                  QStringLiteral("      Chapter 5: In which Dave goes to Harvard; Created=2006-07-25T19:35:10"),
                  QStringLiteral("      Links for today; Created=2006-07-25T19:38:45"),
              }));
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 value of \"enclosureUrl\" was not converted, e.g. "
                                 "\"http://podcasts.example/chapter5.mp3\" of the item \"Chapter 5: In which Dave goes "
                                 "to Harvard\"."),
                  QStringLiteral("ERROR: 1 value of \"name\" was not converted, e.g. \"linksForLater\" of the item "
                                 "\"Links for today\"."),
              }));
}
