/*
 * Feeds CSV backups in TickTick's layout to the importer and checks the resulting tree, the task
 * fields and the error lines. Input comes from a data file or is built with Row and PlainRow in
 * the column order of kHeader; TreeText and Path then read the tree back. The fixture points the
 * environment at a temporary program folder, where a test can place an ini file with time zones.
 * Tests that import several inputs share one database and one error list, so they clear what they
 * compare before each run. The last test runs the whole converter instead and compares its output
 * between locales.
 */
#include "conversion/TickTickImport.h"
#include "database/TavoroDataBase.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "support/ConvertedFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The tests below use the zero-based positions of these 18 columns: 7 is the due date, 8 the
// reminder, 9 the repeat, 10 the priority, 16 and 17 the IDs. The text has no line break at its
// end, so a test can append another column before closing the line.
const char kHeader[] = "\"Folder Name\",\"List Name\",\"Title\",\"Kind\",\"Tags\",\"Content\",\"Start Date\",\"Due Date\","
                       "\"Reminder\",\"Repeat\",\"Priority\",\"Status\",\"Created Time\",\"Completed Time\",\"Timezone\","
                       "\"Is All Day\",\"taskId\",\"parentId\"";

// One data row: the fields in the order of kHeader.
QByteArray Row(const QStringList &aFields)
{
    // Every field is quoted and inner quotes are doubled, so commas, quotes and line breaks in a
    // value survive: a field 5" becomes "5""". The copy of f is needed because replace changes the
    // string in place. The caller adds the line break.
    QStringList quoted;
    for (const QString &f : aFields)
        quoted << QLatin1Char('"') + QString(f).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return quoted.join(QLatin1Char(',')).toUtf8();
}

// What the backup fixture holds that no zone setting changes.
const char kParentNotFound[] =
    "ERROR: Parent with ID=99 not found in the csv file. Will keep the task \"Lost child\" in the root of its list \"Inbox\"";
const char kCustomRepeat[] =
    "ERROR: 1 value of the \"Repeat\" column was not converted (custom repeats are not read), e.g. \"FREQ=DAILY;CUSTOM\".";

// A row with no dates, tags or repeat, whose task lands in the list Inbox below the folder Work.
// Tests vary the title and the two IDs; without a parent ID the task stays directly in its list.
QByteArray PlainRow(const QString &aTitle, const QString &aTaskID, const QString &aParentID = QString())
{
    return Row({"Work", "Inbox", aTitle, "TEXT", "", "", "", "", "", "", "0", "0", "", "", "", "true", aTaskID, aParentID});
}

// Writes the tree as nested captions, for example root(Work(Inbox(Good))). The node without a
// parent is always shown as "root", whatever its caption. Captions are not escaped, so a comma
// inside a title looks like a separator: "Same list, other folder" is a single node.
QString TreeText(const TTaskNode *aNode)
{
    QStringList children;
    for (const TTaskNode *child : aNode->Children())
        children << TreeText(child);
    const QString caption = aNode->Parent() ? aNode->Caption() : QStringLiteral("root");
    return children.isEmpty() ? caption : caption + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Goes down one caption per level and returns null at the first one not found, so a caller has to
// check before using the result. Among siblings with the same caption the last one wins, because
// the inner loop does not stop at a match.
TTaskNode *Path(TTaskNode *aNode, const QStringList &aCaptions)
{
    for (const QString &caption : aCaptions) {
        TTaskNode *found = nullptr;
        for (TTaskNode *child : aNode->Children())
            if (child->Caption() == caption)
                found = child;
        if (!found)
            return nullptr;
        aNode = found;
    }
    return aNode;
}

// Gives each test its own program folder, database and error list. The folder is set before the
// import runs, since the importer looks there for the ini file with time zones.
class TickTickImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FProgramDir = zuvtest::NewTempDir();
        TEnvironment::Get().SetProgramFolder(FProgramDir);
        FDataBase = std::make_unique<TTavoroDataBase>(FProgramDir);
        FDataBase->Clear(true);
    }
    // The environment is shared by the whole process, so the program folder is put back to empty.
    // The user's ini file is removed as well, or its zones would reach the tests that run
    // afterwards; removing a file that is not there does no harm.
    void TearDown() override
    {
        TEnvironment::Get().SetProgramFolder(QString());
        QFile::remove(UserConverterIniFileName());
    }

    // Each call asks for a new temporary folder, so imports in a loop do not write over each
    // other's input.
    QString WriteInput(const QByteArray &aBytes)
    {
        const QString path = zuvtest::NewTempDir() + QStringLiteral("/input.csv");
        zuvtest::WriteFile(path, aBytes);
        return path;
    }
    // The result tells whether the file was recognised as a TickTick backup. A recognised file
    // whose header is faulty throws instead, and trouble in single rows only adds lines to
    // FErrors.
    bool Import(const QString &aFileName) { return ImportFromTickTickFormat(*FDataBase, aFileName, FErrors); }
    TTaskNode *Root() const { return FDataBase->TaskTreeRootNode(); }

    QString FProgramDir;
    std::unique_ptr<TTavoroDataBase> FDataBase;
    QStringList FErrors;
};

} // namespace

TEST_F(TickTickImport, ReadsABackup)
{
    ASSERT_TRUE(Import(zuvtest::DataPath(QStringLiteral("csv/ticktick_backup.csv"))));

    // Lists are matched by name alone: the second "Projects" (folder Home) joins the first,
    // and a parent row listed after its child still adopts it.
    EXPECT_EQ(TreeText(Root()),
              QStringLiteral("root(Work(Projects(Write report,Parent later(Child subtask),Same list, other folder)),"
                             "Inbox(Lost child))"));
    // The folder name and the list name of a row both turn into folder nodes, one inside the
    // other.
    const TTaskNode *work = Path(Root(), {"Work"});
    const TTaskNode *projects = Path(Root(), {"Work", "Projects"});
    EXPECT_TRUE(work->IsFolder());
    EXPECT_TRUE(projects->IsFolder());

    TTaskNode *report = Path(Root(), {"Work", "Projects", "Write report"});
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->IsFolder());
    // Asia/Tokyo is +9; "Is All Day" false keeps the times.
    EXPECT_DOUBLE_EQ(report->StartDateTime(), EncodeDateTime(2024, 3, 4, 17, 0, 0, 0));
    // The date is 23:30 UTC on 5 March; nine hours later it is 8:30 on 6 March, so the conversion
    // can move a task to another day.
    EXPECT_DOUBLE_EQ(report->DueDateTime(), EncodeDateTime(2024, 3, 6, 8, 30, 0, 0));
    EXPECT_DOUBLE_EQ(report->CreatedDateTime(), EncodeDateTime(2024, 3, 1, 19, 0, 0, 0));
    EXPECT_EQ(report->CompletionDateTime(), 0);
    // Schedule type 2 goes with a recurrence; a task that has dates but no readable repeat, such
    // as "Lost child" below, gets type 1.
    EXPECT_EQ(report->ScheduleType(), 2);
    ASSERT_TRUE(report->RecurrencePatternCreated());
    EXPECT_EQ(report->RecurrencePattern().RecurrenceType(), olRecursWeekly);
    EXPECT_EQ(report->RecurrencePattern().Interval(), 2);
    EXPECT_EQ(report->Priority(), 175);
    EXPECT_EQ(report->TheGoal(), 1);
    // Three triggers: the first is the reminder, the others go on top of the note, the
    // later one first.
    ASSERT_TRUE(report->ReminderCreated());
    // The first trigger lies 30 minutes ahead of the due time of 8:30.
    EXPECT_TRUE(SameDateTimeWithinSecond(report->ReminderItem().ReminderDateTime(), EncodeDateTime(2024, 3, 6, 8, 0, 0, 0)));
    EXPECT_EQ(report->ReminderItem().ReminderState(), TReminderState::rstEnabled);
    EXPECT_EQ(report->Note(), QStringList({"Second reminder: 3/4/2024 9:00:00 AM", "Second reminder: 3/6/2024 8:30:00 AM",
                                           "Line one", "Line two"}));

    TTaskNode *child = Path(Root(), {"Work", "Projects", "Parent later", "Child subtask"});
    ASSERT_TRUE(child);
    // All-day: the converted date loses its time.
    EXPECT_DOUBLE_EQ(child->DueDateTime(), EncodeDate(2024, 3, 6));
    EXPECT_EQ(child->ScheduleType(), 1);
    EXPECT_EQ(child->Priority(), 25);
    EXPECT_EQ(child->TheGoal(), 0);
    ASSERT_TRUE(child->ReminderCreated());
    // For an all-day task the reminder falls on midnight of the due day.
    EXPECT_TRUE(SameDateTimeWithinSecond(child->ReminderItem().ReminderDateTime(), EncodeDate(2024, 3, 6)));

    TTaskNode *parent = Path(Root(), {"Work", "Projects", "Parent later"});
    EXPECT_EQ(parent->Note(), QStringList({"Has \"quotes\", and commas"}));
    // Zone names match in any case and with blanks around them; London is on winter time.
    EXPECT_DOUBLE_EQ(parent->CompletionDateTime(), EncodeDateTime(2024, 3, 10, 12, 0, 0, 0));
    EXPECT_EQ(parent->Priority(), 150);

    EXPECT_TRUE(Path(Root(), {"Work", "Projects", "Same list, other folder"})->IsFolder()) << "Kind NOTE";

    // Tags become contexts, found by name in any case or created once.
    TTaskPlacesList &places = FDataBase->PlacesList();
    // Turns the context IDs stored on a task into captions, in the order the task holds them, so
    // the comparisons below check that order too.
    const auto contextNames = [&](const TTaskNode *aTask) {
        QStringList names;
        for (qint32 id : aTask->PlacesIDs())
            names << places.FindByID(id)->Caption();
        return names;
    };
    EXPECT_EQ(contextNames(report), QStringList({"office", "Urgent"}));

    TTaskNode *lost = Path(Root(), {"Inbox", "Lost child"});
    ASSERT_TRUE(lost);
    EXPECT_DOUBLE_EQ(lost->DueDateTime(), EncodeDateTime(2024, 3, 5, 23, 30, 0, 0)) << "unknown zone: UTC kept";
    EXPECT_FALSE(lost->RecurrencePatternCreated()) << "CUSTOM rules are not read";
    EXPECT_EQ(lost->ScheduleType(), 1);
    EXPECT_EQ(contextNames(lost), QStringList({"a", "office"})) << "no context without a name";
    // The three are "office", "Urgent" and "a". Both tasks carry "office", and it must exist only
    // once.
    EXPECT_EQ(places.Count(), 3);

    // The lines are compared in order: the missing parent first, then the unknown zone, then the
    // repeat.
    EXPECT_EQ(FErrors, QStringList({
                           kParentNotFound,
                           "ERROR: 1 date in the unknown time zone \"Mars/Olympus\" was not converted from UTC, e.g. "
                           "\"\\Inbox\\Lost child\".",
                           kCustomRepeat,
                       }));
}

TEST_F(TickTickImport, TimeZoneOverridesComeFromTheIniBesideTheProgram)
{
    // The offsets are hours from UTC, and an entry for a known zone replaces the built-in one.
    // With 10 in place of 9, the due time 23:30 UTC becomes 9:30 on the next day; with 2, the zone
    // that was unknown gives 1:30.
    zuvtest::WriteFile(FProgramDir + QStringLiteral("/ZUV_Converter.ini"),
                       "[TimeZones]\r\nAsia/Tokyo=10\r\nMars/Olympus=2\r\n");
    ASSERT_TRUE(Import(zuvtest::DataPath(QStringLiteral("csv/ticktick_backup.csv"))));
    EXPECT_DOUBLE_EQ(Path(Root(), {"Work", "Projects", "Write report"})->DueDateTime(), EncodeDateTime(2024, 3, 6, 9, 30, 0, 0));
    EXPECT_DOUBLE_EQ(Path(Root(), {"Inbox", "Lost child"})->DueDateTime(), EncodeDateTime(2024, 3, 6, 1, 30, 0, 0));
    EXPECT_EQ(FErrors, QStringList({kParentNotFound, kCustomRepeat})) << "the zone is known";
}

TEST_F(TickTickImport, TheUsersIniOverridesTheProgramsZoneByZone)
{
    zuvtest::WriteFile(FProgramDir + QStringLiteral("/ZUV_Converter.ini"),
                       "[TimeZones]\r\nAsia/Tokyo=10\r\nMars/Olympus=2\r\n");
    // The configuration folder need not exist yet, and the ini file cannot be written without it.
    QDir().mkpath(TEnvironment::Get().ConfigFolder());
    // The zone is spelled in lower case to show that ini names match in any case. Its 11 hours win
    // over the program's 10, so the due time is 10:30. Mars/Olympus is missing here and keeps the
    // 2 hours from the program's ini: the files are merged entry by entry.
    zuvtest::WriteFile(UserConverterIniFileName(), "[TimeZones]\r\nasia/tokyo=11\r\n");
    ASSERT_TRUE(Import(zuvtest::DataPath(QStringLiteral("csv/ticktick_backup.csv"))));
    EXPECT_DOUBLE_EQ(Path(Root(), {"Work", "Projects", "Write report"})->DueDateTime(), EncodeDateTime(2024, 3, 6, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(Path(Root(), {"Inbox", "Lost child"})->DueDateTime(), EncodeDateTime(2024, 3, 6, 1, 30, 0, 0));
    EXPECT_EQ(FErrors, QStringList({kParentNotFound, kCustomRepeat})) << "the zone is known";
}

// One fixed offset per zone would fail here. New York is five hours behind UTC in January and four
// in July; with five hours, 04:00 UTC on 15 July would become 23:00 on the 14th, and dropping the
// time would leave the wrong day. The table also has zones off the full hour: Chatham is 13:45
// ahead in January, which takes 10:15 on the 14th exactly to midnight.
TEST_F(TickTickImport, AllDayTasksKeepTheirDayInEveryZoneAndSeason)
{
    // Each due date is the zone's midnight of the 15th, written in UTC.
    const struct
    {
        const char *Zone;
        const char *Due;
        int Month;
    } cases[] = {
        {"America/New_York", "2024-01-15T05:00:00+0000", 1},   {"America/New_York", "2024-07-15T04:00:00+0000", 7},
        {"Europe/Dublin", "2024-01-15T00:00:00+0000", 1},      {"Europe/Dublin", "2024-07-14T23:00:00+0000", 7},
        {"Africa/Casablanca", "2024-01-14T23:00:00+0000", 1},  {"Asia/Kolkata", "2024-07-14T18:30:00+0000", 7},
        {"Australia/Sydney", "2024-01-14T13:00:00+0000", 1},   {"Australia/Sydney", "2024-07-14T14:00:00+0000", 7},
        {"Australia/Adelaide", "2024-01-14T13:30:00+0000", 1}, {"Australia/Adelaide", "2024-07-14T14:30:00+0000", 7},
        {"America/St_Johns", "2024-01-15T03:30:00+0000", 1},   {"America/St_Johns", "2024-07-15T02:30:00+0000", 7},
        {"Pacific/Chatham", "2024-01-14T10:15:00+0000", 1},    {"Pacific/Chatham", "2024-07-14T11:15:00+0000", 7},
    };
    QByteArray input = QByteArray(kHeader) + "\r\n";
    // The index serves as the title by which the task is found again; the IDs start at 1 and
    // differ in every row.
    for (size_t i = 0; i < std::size(cases); ++i)
        input += Row({"", "Inbox", QString::number(i), "TEXT", "", "", "", cases[i].Due, "", "", "0", "0", "", "",
                      cases[i].Zone, "true", QString::number(i + 1), ""}) + "\r\n";
    ASSERT_TRUE(Import(WriteInput(input)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TTaskNode *task = Path(Root(), {"Inbox", QString::number(i)});
        ASSERT_TRUE(task);
        // In this format nn is the minute. The month is padded to two digits, so January gives
        // 2024-01-15 00:00; a time other than midnight would fail as well.
        EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), task->DueDateTime(), TEnvironment::Get().FormatSettings()),
                  QStringLiteral("2024-%1-15 00:00").arg(cases[i].Month, 2, 10, QLatin1Char('0')))
            << cases[i].Zone << " " << cases[i].Due;
    }
    EXPECT_TRUE(FErrors.isEmpty());
}

TEST_F(TickTickImport, HeaderIsSearchedInTheFirst31Lines)
{
    for (int before : {0, 30, 31}) {
        // A UTF-8 byte order mark starts the file. With no preamble it stands right before the
        // header's first quote and must not hide it.
        QByteArray bytes("\xEF\xBB\xBF");
        for (int i = 0; i < before; ++i)
            bytes += "preamble line\r\n";
        bytes += QByteArray(kHeader) + "\r\n" + PlainRow("Task", "1") + "\r\n";
        FDataBase->Clear(true);
        const bool found = Import(WriteInput(bytes));
        EXPECT_EQ(found, before <= 30) << before;
        // The one child is the folder Work. When the header is not found, the cleared tree stays
        // empty.
        EXPECT_EQ(Root()->ChildCount(), found ? 1 : 0) << before;
    }
}

// A foreign file is answered with false, without an exception, an error line or a change to the
// tree. The task added first would show whether the importer had cleared or extended the database.
TEST_F(TickTickImport, OtherFilesAreNotClaimedAndLeaveTheDatabaseAlone)
{
    Root()->AddChild(QStringLiteral("Existing"), -1);
    const QByteArray inputs[] = {
        "",
        "TYPE,CONTENT,PRIORITY,INDENT\r\ntask,A,1,1\r\n",
        "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body/></opml>\n",
        // Not every header column: "parentId" is missing.
        "\"Folder Name\",\"List Name\",\"Title\",\"Content\",\"Start Date\",\"Due Date\",\"Reminder\","
        "\"Created Time\",\"Completed Time\",\"taskId\"\r\n",
        QByteArray(100000, '\x01'),
    };
    for (const QByteArray &input : inputs) {
        EXPECT_FALSE(Import(WriteInput(input))) << input.left(40).constData();
        EXPECT_EQ(TreeText(Root()), QStringLiteral("root(Existing)"));
    }
    EXPECT_TRUE(FErrors.isEmpty());
}

TEST_F(TickTickImport, HeaderFailuresRefuseTheFile)
{
    const QByteArray good = PlainRow("Good", "1");
    // The header is still recognised without "Status", so the file counts as a TickTick backup and
    // the missing column becomes an exception, not a plain false as in the test before.
    QByteArray noStatus = kHeader;
    noStatus.replace("\"Status\",", "\"State\",");
    QByteArray twice = kHeader;
    // Renaming "Kind" gives two columns called "Title", and a column name may occur only once.
    twice.replace("\"Kind\"", "\"Title\"");
    const struct
    {
        QByteArray Input;
        QString Message;
    } cases[] = {
        {noStatus + "\r\n" + good + "\r\n", "Could not find field \"Status\""},
        {twice + "\r\n" + good + "\r\n", "Duplicates not allowed"},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        try {
            Import(WriteInput(c.Input));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining cases still run.
            ADD_FAILURE() << c.Input.constData();
        } catch (const Exception &e) {
            // The header's failure names no row.
            EXPECT_EQ(e.Message(), c.Message + QStringLiteral("\r\nCsv line: \r\n"));
        }
    }
}

TEST_F(TickTickImport, CellsThatCannotBeReadCostOnlyTheirValue)
{
    const QByteArray good = PlainRow("Good", "1");
    const auto left = [](const char *aColumn, const char *aValue, const char *aTask, const char *aReason) {
        return QStringLiteral("ERROR: Could not read the \"%1\" value \"%2\" of the task \"%3\" on line 3; it is left "
                              "out (%4).")
            .arg(QString::fromUtf8(aColumn), QString::fromUtf8(aValue), QString::fromUtf8(aTask),
                 QString::fromUtf8(aReason));
    };
    // Each row comes after "Good", whose ID is 1: the task "Bad id" names 1 as its parent and
    // still lands below Good, although its own ID is lost. The errors are expected in the order
    // the importer reports them, which is not the column order: Status comes before Due Date and
    // Priority.
    const struct
    {
        QByteArray Row;
        QString Tree;
        QStringList Errors;
    } cases[] = {
        {PlainRow("Bad id", "x1", "1"), "root(Work(Inbox(Good(Bad id))))",
         {left("taskId", "x1", "Bad id", "not a whole number")}},
        {PlainRow("Again", "1"), "root(Work(Inbox(Good,Again)))",
         {left("taskId", "1", "Again", "the same ID as an earlier row")}},
        {PlainRow("Bad parent", "2", "p-1"), "root(Work(Inbox(Good,Bad parent)))",
         {left("parentId", "p-1", "Bad parent", "not a whole number")}},
        // An empty cell has nothing to lose: the default, without a word.
        {Row({"Work", "Inbox", "Plain", "TEXT", "", "", "", "", "", "", "", "", "", "", "", "true", "", ""}),
         "root(Work(Inbox(Good,Plain)))", {}},
        {Row({"Work", "Inbox", "Bad cells", "TEXT", "", "", "", "2024-13-45", "", "", "p1", "done", "", "", "", "true", "2",
              ""}),
         "root(Work(Inbox(Good,Bad cells)))",
         {left("Status", "done", "Bad cells", "not a whole number"),
          left("Due Date", "2024-13-45", "Bad cells", "not a date like \"2024-07-25T19:33:21+0000\""),
          left("Priority", "p1", "Bad cells", "not a whole number")}},
        // Dates that a time zone or a reminder moves out of the calendar could not be saved.
        {Row({"Work", "Inbox", "Late", "TEXT", "", "", "", "", "", "", "0", "0", "9999-12-31T22:00:00+0000", "",
              "Asia/Tokyo", "false", "2", ""}),
         "root(Work(Inbox(Good,Late)))",
         {left("Created Time", "9999-12-31T22:00:00+0000", "Late",
               "outside the calendar in the task's time zone")}},
        {Row({"Work", "Inbox", "Far", "TEXT", "", "", "", "2024-03-05T12:00:00+0000", "PT0S\n-P99999999DT0H0M0S", "",
              "0", "0", "", "", "", "false", "2", ""}),
         "root(Work(Inbox(Good,Far)))",
         {left("Reminder", "-P99999999DT0H0M0S", "Far", "a reminder outside the calendar")}},
        {"\"Work\",\"Inbox\",\"Short\"", "root(Work(Inbox(Good,Short)))",
         {QStringLiteral("ERROR: The row of the task \"Short\" on line 3 holds 3 of 18 fields; the missing ones are "
                         "read as empty.")}},
        {PlainRow("Self", "2", "2"), "root(Work(Inbox(Good,Self)))",
         {QStringLiteral("ERROR: The task \"Self\" names itself or one of its subtasks as parent (ID=2); it stays where "
                         "it is.")}},
        // A long title is quoted as every example is.
        {"\"Work\",\"Inbox\",\"Plan the quarterly review with every team lead, then write the agenda\"",
         "root(Work(Inbox(Good,Plan the quarterly review with every team lead, then write the agenda)))",
         {QStringLiteral("ERROR: The row of the task \"Plan the quarterly review with every team lead, then write "
                         "t\u2026 (69 characters)\" on line 3 holds 3 of 18 fields; the missing ones are read as "
                         "empty.")}},
        {PlainRow("Plan the quarterly review with every team lead, then write the agenda", "2", "2"),
         "root(Work(Inbox(Good,Plan the quarterly review with every team lead, then write the agenda)))",
         {QStringLiteral("ERROR: The task \"Plan the quarterly review with every team lead, then write "
                         "t\u2026 (69 characters)\" names itself or one of its subtasks as parent (ID=2); it stays "
                         "where it is.")}},
        // Stray quotes are read as they stand.
        {"\"Work\",\"Inbox\",\"Title\" 2,\"TEXT\",\"\",\"5\" x 3\"\",\"\",\"\",\"\",\"\",\"0\",\"0\",\"\",\"\",\"\",\"true\",\"2\",\"\"",
         "root(Work(Inbox(Good,Title 2)))", {}},
        // A quote that never closes is read as text.
        {"\"Work\",\"Inbox\",\"Open", "root(Work(Inbox(Good,\"Open)))",
         {QStringLiteral("ERROR: A quote opened on line 3 is never closed; the line was read with the quote as text."),
          QStringLiteral("ERROR: The row of the task \"\"Open\" on line 3 holds 3 of 18 fields; the missing ones are "
                         "read as empty.")}},
    };
    for (const auto &c : cases) {
        // Both the tree and the error list are emptied, or the lines of one case would show up in
        // the next.
        FDataBase->Clear(true);
        FErrors.clear();
        ASSERT_TRUE(Import(WriteInput(QByteArray(kHeader) + "\r\n" + good + "\r\n" + c.Row + "\r\n"))) << c.Row.constData();
        EXPECT_EQ(TreeText(Root()), c.Tree) << c.Row.constData();
        // Joining the lines checks their number, order and wording at once, and a case without
        // errors compares two empty texts. Standard strings make a failure readable in the test
        // output.
        EXPECT_EQ(FErrors.join(QLatin1Char('\n')).toStdString(), c.Errors.join(QLatin1Char('\n')).toStdString())
            << c.Row.constData();
        // The reminder that can be read stays.
        if (TTaskNode *far = Path(Root(), {"Work", "Inbox", "Far"})) {
            // Only the case "Far" has this task. Its trigger PT0S means the due time itself, and
            // without a time zone that stays at 12:00.
            EXPECT_EQ(far->ReminderItem().ReminderDateTime(), EncodeDateTime(2024, 3, 5, 12, 0, 0, 0));
        }
    }
}

TEST_F(TickTickImport, BlankLinesAreNoRows)
{
    // There is a blank line between the rows and another at the end. Neither makes a task, and
    // "Two" still finds its parent across the gap.
    const QByteArray input = QByteArray(kHeader) + "\r\n" + PlainRow("One", "1") + "\r\n\r\n" + PlainRow("Two", "2", "1") + "\r\n\r\n";
    ASSERT_TRUE(Import(WriteInput(input)));
    EXPECT_EQ(TreeText(Root()), QStringLiteral("root(Work(Inbox(One(Two))))"));
}

TEST_F(TickTickImport, ReminderTriggers)
{
    // Due 2024-03-05 12:00 in UTC (no zone); times kept.
    const TDateTime due = EncodeDateTime(2024, 3, 5, 12, 0, 0, 0);
    // Minute triggers count back from the due time: -PT30M gives 11:30. Triggers with a day part
    // and a time count from midnight of the due day: -P1DT15H0M0S goes back 39 hours to 9:00 on 3
    // March, and P0DT9H30M0S goes forward to 9:30 on the 5th. PT30M and -PT1H give the due time,
    // -P1D gives midnight of the due day, and a text that is no trigger gives no reminder.
    const struct
    {
        const char *Trigger;
        TDateTime Expected; // 0: no reminder
    } cases[] = {
        {"-PT30M", due - 30 * OneMinute},
        {"PT0S", due},
        {"PT30M", due},
        {"-PT1H", due},
        {"-P1DT15H0M0S", EncodeDateTime(2024, 3, 3, 9, 0, 0, 0)},
        {"P0DT9H30M0S", EncodeDateTime(2024, 3, 5, 9, 30, 0, 0)},
        {"-P1D", EncodeDate(2024, 3, 5)},
        {"TRIGGER", 0},
    };
    for (const auto &c : cases) {
        FDataBase->Clear(true);
        const QByteArray input = QByteArray(kHeader) + "\r\n" +
                                 Row({"", "Inbox", "T", "TEXT", "", "", "", "2024-03-05T12:00:00+0000", c.Trigger, "", "0",
                                      "0", "", "", "", "false", "1", ""}) + "\r\n";
        ASSERT_TRUE(Import(WriteInput(input)));
        TTaskNode *task = Path(Root(), {"Inbox", "T"});
        ASSERT_TRUE(task);
        // Asking for the reminder item of a task without one is avoided, so the expected zero is
        // checked through ReminderCreated alone.
        if (c.Expected == 0) {
            EXPECT_FALSE(task->ReminderCreated()) << c.Trigger;
        } else {
            ASSERT_TRUE(task->ReminderCreated()) << c.Trigger;
            EXPECT_TRUE(SameDateTimeWithinSecond(task->ReminderItem().ReminderDateTime(), c.Expected)) << c.Trigger;
        }
    }

    // Without a due date a trigger has nothing to count from; a completed task's reminder is
    // not enabled.
    FDataBase->Clear(true);
    const QByteArray input = QByteArray(kHeader) + "\r\n" +
                             Row({"", "Inbox", "No due", "TEXT", "", "", "", "", "-PT30M", "", "0", "0", "", "", "", "false", "1", ""}) +
                             "\r\n" +
                             Row({"", "Inbox", "Done", "TEXT", "", "", "", "2024-03-05T12:00:00+0000", "-PT30M", "", "0", "1", "",
                                  "2024-03-05T13:00:00+0000", "", "false", "2", ""}) + "\r\n";
    // The first row has a trigger but no due date, the second has status 1 and a completion time.
    ASSERT_TRUE(Import(WriteInput(input)));
    EXPECT_FALSE(Path(Root(), {"Inbox", "No due"})->ReminderCreated());
    TTaskNode *done = Path(Root(), {"Inbox", "Done"});
    EXPECT_TRUE(done->IsCompleted());
    ASSERT_TRUE(done->ReminderCreated());
    // The reminder is still created for a completed task; only its state differs from an enabled
    // one.
    EXPECT_NE(done->ReminderItem().ReminderState(), TReminderState::rstEnabled);
}

TEST_F(TickTickImport, ParentChainsDeeperThanTheTreeCostOnlyTheLastLinks)
{
    // Every row names the one before as parent: the links past the deepest level are reported
    // and those tasks stay in their list, while every row is imported.
    const int rows = TTaskNode::KMaxTreeDepth + 5;
    // The first row has no parent and the others each name the ID one below their own, so the file
    // describes a single chain that is longer than the tree allows.
    QByteArray input = QByteArray(kHeader) + "\r\n";
    for (int i = 1; i <= rows; ++i)
        input += PlainRow(QStringLiteral("t%1").arg(i), QString::number(i), i > 1 ? QString::number(i - 1) : QString()) +
                 "\r\n";
    ASSERT_TRUE(Import(WriteInput(input)));
    int tasks = 0;
    int deepest = 0;
    // Walks the tree with a stack of its own and keeps each node's level beside it. The root
    // counts as 0, so Work is 1, Inbox is 2 and t1 is 3: the folder and the list use up part of
    // the allowed depth.
    std::vector<std::pair<const TTaskNode *, int>> stack{{Root(), 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for (const TTaskNode *child : node->Children()) {
            stack.emplace_back(child, level + 1);
            // Only the imported rows have captions starting with a small t, so Work and Inbox are
            // not counted.
            if (child->Caption().startsWith(QLatin1Char('t')))
                ++tasks;
        }
    }
    // A refused link costs the nesting but not the task, so the count must match the number of
    // rows.
    EXPECT_EQ(tasks, rows);
    EXPECT_EQ(deepest, TTaskNode::KMaxTreeDepth);
    // The loop below would pass on an empty list, so this makes sure that something was reported
    // at all.
    EXPECT_FALSE(FErrors.isEmpty());
    for (const QString &line : FErrors)
        EXPECT_TRUE(line.contains(QStringLiteral("would be nested more than 256 levels deep"))) << line.toStdString();
}

TEST_F(TickTickImport, NULCharactersAreDroppedAndTheRestKept)
{
    // The NUL is inserted through arg because inside a plain literal it would end the string. It
    // then travels through Row into the file as a zero byte within the quoted title.
    const QByteArray input = QByteArray(kHeader) + "\r\n" + PlainRow(QStringLiteral("Bu%1y milk").arg(QChar(0)), "1") + "\r\n";
    ASSERT_TRUE(Import(WriteInput(input)));
    EXPECT_EQ(TreeText(Root()), QStringLiteral("root(Work(Inbox(Buy milk)))"));
    EXPECT_EQ(FErrors, QStringList({"ERROR: The \"Title\" value of the task \"Buy milk\" on line 2 held a NUL character, "
                                    "which was dropped; the rest of the text is kept."}));
}

TEST_F(TickTickImport, WhatNoTaskTakesIsNamedOncePerKind)
{
    // Both ID fields are empty, so the same row can appear twice without being reported for a
    // repeated ID.
    const QStringList plain{"Work", "Inbox", "T", "TEXT", "", "", "", "", "", "", "0", "0", "", "", "", "true", "", ""};
    // Every case writes its value in two rows, hence the fixed count of 2. The reason goes between
    // the count and the example and is left out when empty.
    const auto named = [](const QString &aColumn, const QString &aValue, const QString &aReason = QString()) {
        return QStringLiteral("ERROR: 2 values of the \"%1\" column were not converted%3, e.g. \"%2\".")
            .arg(aColumn, aValue, aReason);
    };
    // A column after the ones read, and the value each of two rows holds in it.
    const struct
    {
        const char *Column;
        const char *Value;
        QString Error;
    } columns[] = {
        {"Column Name", "Doing", named("Column Name", "Doing")},
        {"Is Floating", "true", named("Is Floating", "true")},
        {"projectKind", "NOTE", named("projectKind", "NOTE")},
        {"Location", "Office", named("Location", "Office")},
        // A column of a later backup holds a person's setting whatever the shape of its values.
        {"Reminder Time", "2024-05-01T09:00:00+0000", named("Reminder Time", "2024-05-01T09:00:00+0000")},
        {"Focus Time", "10:30", named("Focus Time", "10:30")},
        {"Estimate", "30m", named("Estimate", "30m")},
        {"Estimate", "PT30M", named("Estimate", "PT30M")},
        {"Progress", "50%", named("Progress", "50%")},
        {"Pomodoros", "3", named("Pomodoros", "3")},
        {"Pinned", "true", named("Pinned", "true")},
        {"Tags Group", "sm_root", named("Tags Group", "sm_root")},
        {"Tags Group", "de_CH", named("Tags Group", "de_CH")},
        {"Tags Group", "release-2024-q3-launch", named("Tags Group", "release-2024-q3-launch")},
        {"Guidance", "Ask Bob first", named("Guidance", "Ask Bob first")},
        // Values that set nothing.
        {"Pomodoros", "0", {}},
        {"Progress", "0.0", {}},
        {"Pinned", "false", {}},
        {"Tags Group", "none", {}},
        // Columns whose names say what TickTick keeps for itself, with values of those shapes.
        {"Modified Time", "2024-05-01T09:00:00+0000", {}},
        {"Creator Id", "12", {}},
        {"Sort Position", "-1.5", {}},
        {"Color", "3", {}},
        {"Version", "PT30M", {}},
        {"Is Collapsed", "true", {}},
        {"Locale", "de_CH", {}},
        {"Etag", "9a0c0305e82c3301", {}},
        // Defaults, the kind of list the reader takes every list for, the source's own layout,
        // and a checklist mark whose items are in the note carry nothing.
        {"Column Name", "not sectioned", {}},
        {"Is Check list", "N", {}},
        {"Is Check list", "Y", {}},
        {"projectKind", "TASK", {}},
        {"Is Floating", "false", {}},
        {"Order", "-1099511627776", {}},
        {"Column Order", "-1099511627776", {}},
        {"View Mode", "kanban", {}},
        {"Location", " ", {}},
    };
    // The extra column is added after the 18 known ones, in the header and in both rows. Two rows
    // with the same value must give one line with a count, not two lines; an empty Error means
    // that the value is passed over in silence.
    for (const auto &c : columns) {
        SCOPED_TRACE(std::string(c.Column) + " = " + c.Value);
        FDataBase->Clear(true);
        FErrors.clear();
        // Starts with the comma that ends the previous field and closes the row, so it can follow
        // a PlainRow directly.
        const QByteArray cell = QByteArray(",\"") + c.Value + "\"\r\n";
        ASSERT_TRUE(Import(WriteInput(QByteArray(kHeader) + ",\"" + c.Column + "\"\r\n" + PlainRow("A", "1") + cell
                                      + PlainRow("B", "2") + cell)));
        EXPECT_EQ(FErrors.join(QLatin1Char('\n')).toStdString(), c.Error.toStdString());
    }

    // Values of the columns read that give nothing.
    const struct
    {
        // The zero-based position in the row; 18 is one past the last column of the header.
        int Column;
        const char *Value;
        QString Error;
    } values[] = {
        {18, "x", QStringLiteral("ERROR: 2 values beyond the header's last column were not converted, e.g. \"x\".")},
        {9, "FREQ=DAILY;CUSTOM", named("Repeat", "FREQ=DAILY;CUSTOM", QStringLiteral(" (custom repeats are not read)"))},
        {10, "2", named("Priority", "2", QStringLiteral(" (TickTick priorities are 0, 1, 3 and 5)"))},
        {8, "-PT30M", named("Reminder", "-PT30M", QStringLiteral(" (the task has no due date to count from)"))},
    };
    for (const auto &v : values) {
        SCOPED_TRACE(v.Value);
        FDataBase->Clear(true);
        FErrors.clear();
        QStringList fields = plain;
        // A position within the row replaces that field. Position 18 lies past the end, so the
        // value is appended and the row becomes one field longer than the header.
        if (v.Column < fields.size())
            fields[v.Column] = QLatin1String(v.Value);
        else
            fields << QLatin1String(v.Value);
        const QByteArray row = Row(fields) + "\r\n";
        ASSERT_TRUE(Import(WriteInput(QByteArray(kHeader) + "\r\n" + row + row)));
        EXPECT_EQ(FErrors.join(QLatin1Char('\n')).toStdString(), v.Error.toStdString());
    }
}

// Later reminders go into the note in the user's own forms (order of day and month, leading
// zeros, clock); the file's data stays the same whatever the locale.
TEST(TickTickSecondReminders, WrittenInTheUsersLocale)
{
    // One locale and the three dates as it writes them. A reminder at midnight shows the date
    // alone, without a time.
    struct TCase
    {
        const char *Locale;
        // Midnight of 5 March, 4 March 09:00 and the due time, 6 March 21:05.
        const char *Midnight, *Morning, *Evening;
    };
    // The en_US entry has to stay first: the comparison at the end of the test uses cases[0] as
    // the form to which the other locales' dates are turned back.
    const std::vector<TCase> cases = {
        {"en_US", "3/5/2024", "3/4/2024 9:00:00 AM", "3/6/2024 9:05:00 PM"},
        {"en_GB", "05/03/2024", "04/03/2024 09:00:00", "06/03/2024 21:05:00"},
        {"de_DE", "05.03.2024", "04.03.2024 09:00:00", "06.03.2024 21:05:00"},
        {"ja_JP", "2024/03/05", "2024/03/04 9時00分00秒", "2024/03/06 21時05分00秒"},
        {"C", "3/5/2024", "3/4/2024 9:00:00 AM", "3/6/2024 9:05:00 PM"},
    };
    // The three reminders stand above the task's own note text, in the order midnight, morning,
    // evening; the bar separates the lines of the note. The dates are read as UTF-8 because the
    // Japanese ones are not plain ASCII.
    const auto noteOf = [](const TCase &aCase) {
        return QStringLiteral("Second reminder: %1|Second reminder: %2|Second reminder: %3|Ask about the card")
            .arg(QString::fromUtf8(aCase.Midnight), QString::fromUtf8(aCase.Morning), QString::fromUtf8(aCase.Evening));
    };
    // Converted once as the reference for all locales. If this run fails there is nothing to
    // compare with, so the test stops.
    const zuvtest::TConverted us = zuvtest::Convert(QStringLiteral("csv/ticktick_second_reminders.csv"), {}, "en_US");
    ASSERT_EQ(us.Status, 0) << us.Err.toStdString();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Locale);
        const zuvtest::TConverted r =
            zuvtest::Convert(QStringLiteral("csv/ticktick_second_reminders.csv"), {}, QString::fromLatin1(c.Locale));
        ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
        // This has to hold before the second task is taken by its index below.
        ASSERT_EQ(r.Tasks.size(), 2);
        // Splits the task's line at each "; " and takes the second part, since the title comes
        // first and the note right after it.
        EXPECT_EQ(r.Tasks[1].section(QStringLiteral("; "), 1, 1).toStdString(),
                  (QStringLiteral("Note=") + noteOf(c)).toStdString());
        EXPECT_FALSE(r.HaveErrorsFile);
        // Apart from the note's dates, the output is the same file byte for byte.
        QString output = QString::fromUtf8(r.Output);
        // Puts the en_US form in place of each date. The leading "Second reminder: " limits the
        // replacement to the note, so a date written in the same form elsewhere in the output
        // would still show up as a difference. The three dates fall on different days, so none of
        // them is the beginning of another.
        for (const auto &[mine, theirs] : {std::pair{c.Midnight, cases[0].Midnight}, std::pair{c.Morning, cases[0].Morning},
                                           std::pair{c.Evening, cases[0].Evening}})
            output.replace(QStringLiteral("Second reminder: ") + QString::fromUtf8(mine),
                           QStringLiteral("Second reminder: ") + QString::fromUtf8(theirs));
        EXPECT_EQ(output.toStdString(), QString::fromUtf8(us.Output).toStdString());
    }
}
