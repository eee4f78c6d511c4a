/*
 * Checks the import of LifeBalance XML into the task database, together with the two small text
 * parsers it uses for durations and compact dates. The main test reads a whole exchange file from
 * disk and inspects the resulting tree. The others build short documents from string literals,
 * import each through LoadText into a new database, and compare the returned summary, the errors
 * list or the created tasks. The errors list decides how bad input is handled: without one the
 * import throws, with one it records a line and goes on. That is why the bad-input cases run
 * twice.
 */
#include "conversion/LifeBalanceImport.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds an empty database per call, so the task and context counts in the summaries start from
// zero and loops over cases do not see tasks of an earlier round.
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Takes the direct children in tree order. Comparing the whole list checks number, order and
// captions together, and so makes the Child(i) calls that follow it valid.
QStringList Captions(const TTaskNode *aParent)
{
    QStringList r;
    for (const TTaskNode *c : aParent->Children())
        r << c->Caption();
    return r;
}

// Translates a task's place ids into names through the database's own list, because the ids are
// given out during the import. The order is the one stored at the task; nothing is sorted here.
QStringList ContextNames(TTavoroDataBase &aDb, const TTaskNode *aTask)
{
    QStringList r;
    for (qint32 id : aTask->PlacesIDs())
        r << aDb.PlacesList().GetNameByID(id);
    return r;
}

// Runs parser and importer in one go and returns the importer's summary. With aErrors null an
// unreadable value ends the import with an exception; with a list the value is left out and
// described there. The document lives only for this call, so tests look at the database
// afterwards, not at XML nodes.
QString LoadText(TTavoroDataBase &aDb, const QString &aXml, QStringList *aErrors = nullptr)
{
    TXMLDocument doc;
    doc.LoadFromString(aXml);
    return LoadFromLBXML(aDb, doc.DocumentElement(), nullptr, aErrors);
}

// Puts aTasks inside the outline but aPlaces beside it, so a caller with places has to pass the
// surrounding places element as well.
QString Outline(const QString &aTasks, const QString &aPlaces = QString())
{
    return QStringLiteral("<life-balance-exchange><outline>") + aTasks + QStringLiteral("</outline>") + aPlaces
        + QStringLiteral("</life-balance-exchange>");
}

// Follows the usual summary when a calendar task was turned into a scheduled one. It begins with
// its own line breaks, so it is appended to the counts directly.
const QString kCalendarNotice = QStringLiteral(
    "\n\r\n\rPlease note that \"By Calendar\" tasks converted to a single ZUV task each and additional comments "
    "added to their notes. You can find all \"By Calendar\" tasks by \"<byCalendar>\" text in the task note.");

} // namespace

TEST(LifeBalanceImport, ReadsTasksAndPlaces)
{
    auto db = NewDatabase();
    TXMLDocument doc;
    doc.LoadFromFile(zuvtest::DataPath(QStringLiteral("lifebalance/exchange.lbe")));
    // The count covers all levels: four tasks at the top, three under Garden and the one under
    // "Buy seeds" make 8.
    EXPECT_EQ(LoadFromLBXML(*db, doc.DocumentElement(), nullptr),
              QStringLiteral("New tasks: 8. New contexts: 3.") + kCalendarNotice);

    TTaskNode *root = db->TaskTreeRoot();
    ASSERT_EQ(Captions(root), (QStringList{"Garden", "Dentist", "Exercise", "Review"}));
    TTaskNode *garden = root->Child(0);
    ASSERT_EQ(Captions(garden), (QStringList{"Dig beds", "Buy seeds", "Plan"}));
    // Importance is scaled by 100 and effort by 50, so 150 stands for an importance of 1.5 and the
    // 100 of "Dig beds" for an effort of 2.
    EXPECT_EQ(garden->Priority(), 150);
    EXPECT_EQ(garden->Effort(), 50); // no "effort": 1 x 50
    EXPECT_TRUE(garden->CompleteSubTasksInOrder());
    EXPECT_EQ(garden->Note(), QStringList{"Spring work"});
    EXPECT_EQ(ContextNames(*db, garden), QStringList{"Home"});

    TTaskNode *dig = garden->Child(0);
    EXPECT_EQ(dig->Effort(), 100);
    EXPECT_EQ(ContextNames(*db, dig), QStringList{"Home"}); // inherited
    EXPECT_EQ(dig->ScheduleType(), 1);
    // The start is counted back from the due date and keeps its time of day: 1 April 18:00 less 10
    // days is 22 March 18:00, as March has 31 days.
    EXPECT_EQ(dig->DueDateTime(), EncodeDateTime(2024, 4, 1, 18, 0, 0, 0));
    EXPECT_EQ(dig->StartDateTime(), EncodeDateTime(2024, 3, 22, 18, 0, 0, 0)); // P10D before

    TTaskNode *seeds = garden->Child(1);
    EXPECT_TRUE(seeds->PlacesIDs().isEmpty()); // anywhere
    EXPECT_TRUE(seeds->Child(0)->PlacesIDs().isEmpty()); // and its subtasks too
    // Compared with a tolerance because 30 minutes are 30/1440 of a day, which a double cannot
    // hold exactly. The lead time reaches back over midnight here, so the start falls on the day
    // before.
    EXPECT_NEAR(seeds->StartDateTime(), EncodeDateTime(2024, 3, 19, 23, 30, 0, 0), 1e-9); // PT30M

    TTaskNode *plan = garden->Child(2);
    EXPECT_EQ(plan->CompletionDateTime(), EncodeDateTime(2024, 3, 1, 12, 0, 0, 0));
    EXPECT_FALSE(plan->CompleteSubTasksInOrder());
    // The name comes back in the spelling the list holds, in lower case. Further down the same
    // place is found as "Office", so the lookup by name does not depend on letter case.
    EXPECT_EQ(ContextNames(*db, plan), QStringList{"office"});

    TTaskNode *dentist = root->Child(1);
    EXPECT_EQ(dentist->Priority(), 100); // unreadable: 1 x 100
    EXPECT_EQ(dentist->Effort(), 25);
    // The event's markup comes first, then an empty line, then the note the task had. The size is
    // asserted because the lines are indexed next.
    ASSERT_EQ(dentist->Note().size(), 3);
    EXPECT_TRUE(dentist->Note()[0].startsWith(QStringLiteral("<byCalendar leadTime=\"P1D\"><xcal:vevent>")));
    EXPECT_EQ(dentist->Note()[1], QString());
    EXPECT_EQ(dentist->Note()[2], QStringLiteral("Bring card"));
    EXPECT_EQ(dentist->ScheduleType(), 1);
    EXPECT_EQ(dentist->DueDateTime(), EncodeDateTime(2024, 3, 22, 9, 30, 0, 0));
    EXPECT_EQ(dentist->StartDateTime(), EncodeDateTime(2024, 3, 21, 9, 30, 0, 0));

    TTaskNode *exercise = root->Child(2);
    EXPECT_EQ(exercise->ScheduleType(), 2);
    // A routine falls due at the moment of the import, which the test support pins to FixedNow().
    // The lead time is then taken off that moment like off any due date.
    EXPECT_EQ(exercise->DueDateTime(), zuvtest::FixedNow());
    EXPECT_NEAR(exercise->StartDateTime(), zuvtest::FixedNow() - 30.0 / 1440, 1e-9);
    const TRecurrencePattern &routine = exercise->RecurrencePattern();
    EXPECT_EQ(routine.RecurrenceType(), olRecursDaily);
    EXPECT_TRUE(routine.UseCompletionDate());
    EXPECT_EQ(routine.PatternStartDate(), EncodeDate(2024, 3, 15));
    // The interval counts whole days, so a period shorter than a day has to come out as 1 and not
    // as 0.
    EXPECT_EQ(routine.Interval(), 1); // half a day
    EXPECT_EQ(root->Child(3)->RecurrencePattern().Interval(), 7);

    TTaskPlacesList &places = db->PlacesList();
    ASSERT_EQ(places.Count(), 3);
    TTaskPlace *home = places.FindPlaceByName(QStringLiteral("Home"));
    TTaskPlace *shed = places.FindPlaceByName(QStringLiteral("Garden shed"));
    // Both pointers are used below, so a place that is not found must end the test here.
    ASSERT_TRUE(home && shed);
    EXPECT_EQ(home->Notes(), QStringLiteral("House and garden"));
    // Inclusion is recorded at both ends: the outer place holds the id of the inner one, the inner
    // one the name of the outer.
    EXPECT_EQ(home->IncludedIDs(), QList<qint32>{shed->ID()});
    EXPECT_EQ(shed->IncludedBy(), QStringLiteral("Home"));
    EXPECT_TRUE(home->IsOpen(EncodeDateTime(2024, 3, 18, 19, 0, 0, 0), true));   // Monday evening
    EXPECT_FALSE(home->IsOpen(EncodeDateTime(2024, 3, 18, 12, 0, 0, 0), true));  // Monday noon
    EXPECT_FALSE(places.FindPlaceByName(QStringLiteral("Office"))->IsOpen(EncodeDateTime(2024, 3, 18, 12, 0, 0, 0), true));
    // The import adds tasks without bringing the GUID index up to date and leaves it marked for a
    // rebuild.
    EXPECT_TRUE(db->TasksGUIDIndexRebuildNeeded());
}

TEST(LifeBalanceImport, RecognitionOfTheFormat)
{
    auto db = NewDatabase();
    try {
        // Well-formed XML with a foreign root element. It has to be refused with the format
        // exception, not read as an empty outline.
        LoadText(*db, QStringLiteral("<ap:Map/>"));
        FAIL() << "no exception";
    } catch (const ExImportXMLFormat &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid LB XML format."));
    }
    // Any letter case; no outline and no places read nothing.
    EXPECT_EQ(LoadText(*db, QStringLiteral("<Life-Balance-Exchange/>")), QStringLiteral("New tasks: 0. New contexts: 0."));
}

TEST(LifeBalanceImport, WhatAUserSetIsNamedInTheirWordsAndProgramStateIsNot)
{
    struct Case
    {
        // Tasks goes inside the outline and Places inside a places element. Named is the complete
        // text of the errors list, so an empty string demands that nothing at all is reported.
        const char *Tasks, *Places, *Named;
    } cases[] = {
        {"<task><name>a</name><goal>Tidy</goal></task>", "",
         "ERROR: 1 value of \"goal\" was not converted, e.g. \"Tidy\" of the task \"a\"."},
        {"<task flagged=\"true\"><name>a</name></task>", "",
         "ERROR: 1 flag of a task was not converted, e.g. the task \"a\"."},
        {"<task><name>a</name><byDueDate dueDate=\"2024-04-01T00:00:00\" reminder=\"P1D\"/></task>", "",
         "ERROR: 1 reminder of a task was not converted, e.g. \"P1D\" of the task \"a\"."},
        {"<task><name>a</name><routinely period=\"P7D\" weekday=\"MO\"/></task>", "",
         "ERROR: 1 value of \"weekday\" was not converted, e.g. \"MO\" of the task \"a\"."},
        {"<task><name>a</name><place name=\"Home\" note=\"back door\"/></task>", "",
         "ERROR: 1 value of \"note\" was not converted, e.g. \"back door\" of the task \"a\"."},
        {"<task><name>a</name></task><folder>x</folder>", "",
         "ERROR: 1 value of \"folder\" was not converted, e.g. \"x\"."},
        {"<task><name>a</name></task>", "<place name=\"Home\"><address>12 Elm Street</address></place>",
         "ERROR: 1 value of \"address\" was not converted, e.g. \"12 Elm Street\" of the place \"Home\"."},
        {"<task><name>a</name></task>", "<place name=\"Home\" phone=\"+1 555 0100\"/>",
         "ERROR: 1 value of \"phone\" was not converted, e.g. \"+1 555 0100\" of the place \"Home\"."},
        {"<task><name>a</name></task>", "<place name=\"Home\"><open days=\"MO\" label=\"late\"/></place>",
         "ERROR: 1 value of \"label\" was not converted, e.g. \"late\" of the place \"Home\"."},
        // The format's version, the outline's ids, expansion and stamps, defaults, values that are
        // no text of a person, what is read, and a calendar event, which the note keeps whole.
        {"<task id=\"t1\" expanded=\"true\" created=\"2024-01-10T09:00:00\" flagged=\"false\" importance=\"2\" "
         "effort=\"1\" completed=\"2024-01-01T00:00:00\" subtasksInOrder=\"true\"><name>a</name><note>n</note>"
         "<anywhere/><byCalendar leadTime=\"P1D\" x=\"1\"><xcal:vevent><xcal:summary>s</xcal:summary></xcal:vevent>"
         "</byCalendar><routinely period=\"P1D\" leadTime=\"P1D\"/><TASK><name>b</name></TASK></task>",
         "<PLACE name=\"Home\"><OPEN days=\"MO\" startTime=\"09:00\" endTime=\"17:00\"/><alwaysClosed/>"
         "<note>n</note><includes place=\"Shed\"/></PLACE>",
         ""},
        // A number under a name LifeBalance does not write may be a person's setting.
        {"<task><name>a</name></task>", "<place name=\"Home\"><includes place=\"Shed\" weight=\"2\"/></place>",
         "ERROR: 1 value of \"weight\" was not converted, e.g. \"2\" of the place \"Home\"."},
    };
    for (const Case &c : cases) {
        auto db = NewDatabase();
        QStringList errors;
        // An empty Places leaves the element out altogether, so those cases also cover a document
        // without places.
        const QString places = *c.Places ? QStringLiteral("<places>") + QString::fromUtf8(c.Places)
                                               + QStringLiteral("</places>")
                                         : QString();
        LoadText(*db,
                 QStringLiteral("<life-balance-exchange version=\"3\" xmlns:xcal=\"urn:x\"><outline>")
                     + QString::fromUtf8(c.Tasks) + QStringLiteral("</outline>") + places
                     + QStringLiteral("</life-balance-exchange>"),
                 &errors);
        // The lines are joined before comparing, so a second, unexpected line fails the case as
        // surely as a missing one.
        EXPECT_EQ(errors.join(QLatin1Char('\n')).toStdString(), c.Named) << c.Tasks << c.Places;
        // A value that was not converted must not cost the task itself. value(0) gives an empty
        // string when there is no child, so a lost task shows as a failed comparison and not as a
        // bad index.
        EXPECT_EQ(Captions(db->TaskTreeRoot()).value(0), QStringLiteral("a")) << c.Tasks;
    }
}

// A task's attribute the reader does not know is left unnamed for its name, never for how its
// value looks.
TEST(LifeBalanceImport, AnUnknownAttributeIsNamedUnlessItsNameSaysItIsProgramState)
{
    struct Case
    {
        const char *Name, *Value;
        // Says whether a line is expected. Some names appear with both results: "points" is named
        // with 3 but not with 0, which sets nothing.
        bool Named;
    } cases[] = {
        // A person's settings in attributes of a later version, in each shape of value.
        {"reviewDate", "2024-05-01T00:00:00", true}, {"reviewTime", "10:30", true}, {"points", "3", true},
        {"pinned", "yes", true}, {"estimate", "30m", true}, {"estimate", "PT30M", true}, {"progress", "50%", true},
        {"label", "sm_root", true}, {"label", "de_CH", true}, {"label", "release-2024-q3-launch", true},
        {"fontaine", "Meet at the fountain", true},
        // Values that set nothing.
        {"points", "0", false}, {"pinned", "false", false}, {"label", "none", false}, {"progress", "0.0", false},
        // Names that say what LifeBalance keeps for itself, with values of those shapes.
        {"created", "2024-01-10T09:00:00", false}, {"modified", "10:30", false}, {"uid", "12", false},
        {"position", "-1.5", false}, {"collapsed", "yes", false}, {"language", "de_CH", false},
        {"version", "PT30M", false}, {"color", "50%", false},
        // Values no person sets.
        {"label", "undefined", false}, {"label", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},
    };
    for (const Case &c : cases) {
        auto db = NewDatabase();
        QStringList errors;
        const QString name = QLatin1String(c.Name), value = QLatin1String(c.Value);
        // Both texts are filled in by one arg call, so a percent sign inside a value such as "50%"
        // is not searched for placeholders again.
        LoadText(*db,
                 QStringLiteral("<life-balance-exchange version=\"3\"><outline><task %1=\"%2\"><name>a</name></task>"
                                "</outline></life-balance-exchange>")
                     .arg(name, value),
                 &errors);
        // A set mark says nothing beside its name: the task is the example.
        const QString example = value == QLatin1String("yes") ? QStringLiteral("the task \"a\"")
                                                    : QStringLiteral("\"%1\" of the task \"a\"").arg(value);
        // For points="3" the line ends in "3" of the task "a", while for pinned="yes" it ends in
        // the task "a" alone.
        EXPECT_EQ(errors, c.Named ? QStringList(QStringLiteral("ERROR: 1 value of \"%1\" was not converted, e.g. %2.")
                                                    .arg(name, example))
                                  : QStringList())
            << c.Name << "=" << c.Value;
    }
}

TEST(LifeBalanceImport, CalendarEventsThatCannotBeReadKeepOnlyTheNote)
{
    auto db = NewDatabase();
    // Three ways to fail: a start that is no date, no event at all, and a readable date with a
    // lead time of 999999999 days, which no start date can satisfy. No errors list is passed, so
    // none of them may throw.
    const QString summary = LoadText(*db, Outline(QStringLiteral(
        "<task><name>a</name><byCalendar><xcal:vevent><xcal:dtstart>garbage</xcal:dtstart></xcal:vevent></byCalendar></task>"
        "<task><name>b</name><byCalendar leadTime=\"P1D\"/></task>"
        "<task><name>c</name><byCalendar leadTime=\"P999999999D\"><xcal:vevent><xcal:dtstart>20240301T090000"
        "</xcal:dtstart></xcal:vevent></byCalendar></task>")));
    EXPECT_EQ(summary, QStringLiteral("New tasks: 3. New contexts: 0.")); // no notice
    for (TTaskNode *t : db->TaskTreeRoot()->Children()) {
        // Type 0 and a due date of 0 are the unscheduled state. In the third task even the
        // readable date is dropped, because date and lead time are taken together or not at all.
        EXPECT_EQ(t->ScheduleType(), 0);
        EXPECT_EQ(t->DueDateTime(), 0);
        EXPECT_TRUE(t->Note().value(0).startsWith(QStringLiteral("<byCalendar")));
    }
}

TEST(LifeBalanceImport, BadInputFailsTheImport)
{
    struct TCase
    {
        const char *Name;
        QString Xml;
        // With an errors list: the start of its one line; the task is read without the value.
        QString Error;
    };
    // The dates fail for different reasons. "2024-02-30" has the right shape but February 2024 has
    // 29 days, and 9999 days are about 27 years, which taken off the year 5 lead to before year 1.
    const TCase cases[] = {
        {"completion date", Outline(QStringLiteral("<task completed=\"yesterday\"><name>a</name></task>")),
         "ERROR: Could not read the \"completed\" value \"yesterday\" of the task \"a\""},
        {"due date", Outline(QStringLiteral("<task><name>a</name><byDueDate dueDate=\"2024-02-30\"/></task>")),
         "ERROR: Could not read the \"dueDate\" value \"2024-02-30\" of the task \"a\""},
        // Start dates before year 1 could not be written to the converted document.
        {"lead time before year 1",
         Outline(QStringLiteral("<task><name>a</name><byDueDate dueDate=\"0005-01-01\" leadTime=\"P9999D\"/></task>")),
         "ERROR: Could not read the \"dueDate\" value \"0005-01-01\" of the task \"a\""},
        {"saturated lead time", Outline(QStringLiteral("<task><name>a</name><byDueDate dueDate=\"2024-01-01\" "
                                                       "leadTime=\"P99999999999D\"/></task>")),
         "ERROR: Could not read the \"dueDate\" value \"2024-01-01\" of the task \"a\""},
        {"routine lead time",
         Outline(QStringLiteral("<task><name>a</name><routinely period=\"P1D\" leadTime=\"P999999999D\"/></task>")),
         "ERROR: Could not read the \"leadTime\" value \"P999999999D\" of the task \"a\""},
        {"place without name", Outline(QString(), QStringLiteral("<places><place><note>x</note></place></places>")),
         "ERROR: A place of the LifeBalance file has no name. It is left out."},
        {"place with an empty name", Outline(QString(), QStringLiteral("<places><place name=\" \"/></places>")),
         "ERROR: A place of the LifeBalance file has no name. It is left out."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto db = NewDatabase();
        // The same text is read twice. The strict run has to throw; the tolerant one gets its own
        // database, so the counts below are not mixed with whatever the first run left.
        EXPECT_THROW(LoadText(*db, c.Xml), EConvertError);
        auto tolerant = NewDatabase();
        QStringList errors;
        LoadText(*tolerant, c.Xml, &errors);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(c.Error)) << errors.first().toStdString();
        // Counting "<task" in the source gives the expected number of tasks: 1 in the date cases
        // and 0 in the place cases, where the outline is empty.
        EXPECT_EQ(tolerant->TaskTreeRoot()->ChildCount(), c.Xml.count(QStringLiteral("<task")));
        // The place cases have no child to ask, hence the second condition. For the others the due
        // date has to stay 0 even when only the lead time was bad.
        EXPECT_EQ(tolerant->TaskTreeRoot()->ChildCount() ? tolerant->TaskTreeRoot()->Child(0)->DueDateTime() : 0, 0);
    }

    // A document built in memory is not checked by the parser.
    TXMLDocument doc;
    TXMLNode node = doc.CreateDocument(QStringLiteral("life-balance-exchange")).AddChild(QStringLiteral("outline"));
    // Each round goes one level deeper, which takes the tree past the limit whatever its value is.
    // The importer must stop by itself before its recursion gets that deep.
    for (int i = 0; i < kMaxXMLDepth + 5; ++i)
        node = node.AddChild(QStringLiteral("task"));
    auto db = NewDatabase();
    EXPECT_THROW(LoadFromLBXML(*db, doc.DocumentElement(), nullptr), EXMLError);
}

TEST(LifeBalanceImport, ImportanceAndEffortScaleTheirNumbers)
{
    auto db = NewDatabase();
    LoadText(*db, Outline(QStringLiteral("<task importance=\"1.15\" effort=\"1.9\"/><task importance=\"1e300\" effort=\"-3\"/>"
                                         "<task importance=\" 0 \" effort=\"\"/>")));
    TTaskNode *root = db->TaskTreeRoot();
    // Needs rounding, not truncation: 1.15 x 100 is slightly below 115 in a double and would be
    // cut to 114. The effort is 1.9 x 50 = 95.
    EXPECT_EQ(root->Child(0)->Priority(), 115);
    EXPECT_EQ(root->Child(0)->Effort(), 95);
    EXPECT_EQ(root->Child(1)->Priority(), 200); // clamped by the task
    EXPECT_EQ(root->Child(1)->Effort(), 0);
    EXPECT_EQ(root->Child(2)->Priority(), 0);
    // An empty effort counts like a missing one, 1 x 50, whereas the importance " 0 " is trimmed
    // and taken as a real zero.
    EXPECT_EQ(root->Child(2)->Effort(), 50);
}

TEST(LifeBalanceImport, Durations)
{
    // A part that is out of range or lacks its digits makes the whole duration 0, so P1DT24H does
    // not even keep its day. Blanks around the text and lower case are accepted, and a number too
    // long for the counter stops at 999999999.
    const struct
    {
        const char *Text;
        double Days;
    } cases[] = {
        {"P10D", 10},
        {"PT30M", 30.0 / 1440},
        {"P1DT4H30M", 1 + 4.0 / 24 + 30.0 / 1440},
        {" p2d ", 2},
        {"P0DT12H", 0.5},
        {"P1DT24H", 0},
        {"PT60M", 0},
        {"PD", 0},
        {"P1DTH", 0},
        {"1D", 0},
        {"", 0},
        {"P", 0},
        {"P99999999999999999999D", 999999999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_NEAR(LBDurationToDays(QString::fromLatin1(c.Text)), c.Days, 1e-12);
    }
}

TEST(LifeBalanceImport, CompactDateTimes)
{
    // Only the separators are inserted; a trailing Z and missing seconds stay as they are. Text of
    // another shape, such as "2024", is returned unchanged.
    const struct
    {
        const char *Text;
        const char *ISO;
    } cases[] = {
        {"20240315T103000", "2024-03-15T10:30:00"},
        {"20240315T103000Z", "2024-03-15T10:30:00Z"},
        {"20240315T1030", "2024-03-15T10:30"},
        {"20240315", "2024-03-15"},
        {"2024", "2024"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LBCompactDateToISO(QString::fromLatin1(c.Text)), QString::fromLatin1(c.ISO)) << c.Text;
    // Both parsers in a row, as for a calendar event. The result is 10:30, the clock time written
    // in the text, although it ends in Z.
    EXPECT_EQ(ISOTextToDateTime(LBCompactDateToISO(QStringLiteral("20240315T103000Z"))),
              EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
}
