// Outliner, feed-list, Toodledo and LifeBalance exports converted end to end: what the product
// has a place for arrives there, and the rest is named in the errors file once per kind, while
// the layout those programs keep is not.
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
    // caption is carried by it.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 \"description\" attribute of \"outline\" was not converted, e.g. \"Weekly "
                                 "notes on tools\"."),
                  QStringLiteral("ERROR: 1 \"language\" attribute of \"outline\" was not converted, e.g. \"en-gb\"."),
                  QStringLiteral("ERROR: 1 \"title\" attribute of \"outline\" was not converted, e.g. \"The Tech "
                                 "Blog\"."),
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
    // column value is not counted.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 4 \"English\" attributes of \"outline\" were not converted, e.g. \"house\", "
                                 "\"tree\"."),
                  QStringLiteral("ERROR: 1 \"isComment\" attribute of \"outline\" was not converted, e.g. \"true\"."),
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
    // Ids, the manual order and the count of subitems are not named; elements left empty are not
    // counted.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 1 \"location\" element in \"item\" was not converted, e.g. \"Office\"."),
                  QStringLiteral("ERROR: 2 \"added\" elements in \"item\" were not converted, e.g. \"2024-02-01\", "
                                 "\"2024-02-03\"."),
                  QStringLiteral("ERROR: 2 \"modified\" elements in \"item\" were not converted, e.g. \"2024-03-01 "
                                 "10:15:00\", \"2024-02-20 18:40:00\"."),
                  QStringLiteral("ERROR: 1 \"modifier\" attribute of \"duedate\" was not converted, e.g. \"=\"."),
                  QStringLiteral("ERROR: 2 \"remind\" elements in \"item\" were not converted, e.g. \"60\", \"0\"."),
                  QStringLiteral("ERROR: 2 \"timer\" elements in \"item\" were not converted, e.g. \"0\", \"1800\"."),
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
    // The format's version, the outline's ids and expansion and the namespace are not named.
    EXPECT_EQ(Text(c.Errors),
              Text(QStringList{
                  QStringLiteral("ERROR: 2 \"created\" attributes of \"task\" were not converted, e.g. "
                                 "\"2024-01-10T09:00:00\", \"2024-01-11T10:00:00\"."),
                  QStringLiteral("ERROR: 1 \"flagged\" attribute of \"task\" was not converted, e.g. \"true\"."),
                  QStringLiteral("ERROR: 1 \"reminder\" attribute of \"byDueDate\" was not converted, e.g. \"P1D\"."),
                  QStringLiteral("ERROR: 1 \"goal\" element in \"task\" was not converted, e.g. \"Looks tidy\"."),
                  QStringLiteral("ERROR: 1 \"address\" element in \"place\" was not converted, e.g. \"12 Elm "
                                 "Street\"."),
                  QStringLiteral("ERROR: 1 \"label\" attribute of \"open\" was not converted, e.g. \"weekend\"."),
              }));
}
