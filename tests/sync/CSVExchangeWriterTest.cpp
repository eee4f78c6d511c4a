/*
 * Runs the CSV exchange writer against a small in-memory task database and checks the file it
 * leaves behind. A typical test builds the database, takes the current modification stamp, edits
 * some objects, exports everything newer than that stamp and looks at the sections written.
 * Results are read back in two ways: SectionRows compares raw lines, which shows quoting and row
 * order, while TCSVDataSetUTF8 looks values up by column name, which shows that header and cells
 * agree. The order of stamp and edits matters throughout, because an edit made before the stamp is
 * taken does not count as a change.
 */
#include "sync/CSVExchangeWriter.h"
#include "sync/CSVExchangeFormat.h"
#include "sync/SyncExchangeTestDatabase.h"

#include "dbsettings/ArchiveSettings.h"
#include "dbsettings/ToDoViewsManager.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString NewCSVPath()
{
    return zuvtest::NewTempDir() + QStringLiteral("/exchange.csv");
}

// Exports to a path of its own on each call, because the writer appends to a file that already
// exists. A stamp of 0 exports the whole database, and a title length of 0 leaves captions uncut.
// The writer's return value, which tells whether a caption was shortened, is handed out through
// aShortened.
QString Write(TTavoroDataBase &aDB, qint64 aStamp, const TZUVSyncParams *aParams = nullptr,
              const QString &aSyncRoot = QString(), int aTitleMaxLength = 0, bool *aShortened = nullptr)
{
    const QString file = NewCSVPath();
    const bool shortened = CreateCSVFile(aDB, file, aStamp, QString(), aParams, aSyncRoot, nullptr, nullptr,
                                         aTitleMaxLength);
    if (aShortened)
        *aShortened = shortened;
    return file;
}

// The rows of a section, as raw lines; empty when the section is absent.
QStringList SectionRows(const QString &aFile, const QString &aSection, bool *aPresent = nullptr)
{
    // Splitting on CRLF means a cell holding a raw line break would count as two rows; use the
    // dataset reader for such values. indexOf finds the first matching heading, so in a file with
    // several appended exports only the first one is read.
    const QStringList lines = QString::fromUtf8(zuvtest::ReadFile(aFile)).split(QStringLiteral("\r\n"));
    const qsizetype at = lines.indexOf(QLatin1Char('[') + aSection + QLatin1Char(']'));
    // An absent section and one without rows both return an empty list; only this flag tells them
    // apart.
    if (aPresent)
        *aPresent = at >= 0;
    QStringList rows;
    if (at < 0)
        return rows;
    // Starts two lines past the heading to skip the column names, and stops at the blank line that
    // ends the section.
    for (qsizetype i = at + 2; i < lines.size() && !lines[i].isEmpty(); ++i)
        rows.append(lines[i]);
    return rows;
}

// Gives the GUID as it appears in the file: 38 characters with braces and hyphens, a width the
// archive test relies on when it cuts rows.
QString G(const TGUID &aGUID)
{
    return GUIDToStrAlways(aGUID);
}

} // namespace

TEST(CSVExchangeWriter, WritesTheWholeSmallDatabaseExactly)
{
    TSyncTestDatabase t;
    // Starts with the opposite of the expected result, so the check fails if the value is never
    // set.
    bool shortened = true;
    const QString file = Write(*t.DB, 0, nullptr, QString(), 0, &shortened);
    EXPECT_FALSE(shortened);

    QByteArray expected = zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("csvexchange/small_database.csv")));
    // The stored file holds a placeholder for the program version, filled in here so that the
    // byte-for-byte comparison survives a version change.
    expected.replace("@PROGRAM_VERSION@", ProgramVersionText(1).toUtf8());
    EXPECT_EQ(zuvtest::ReadFile(file).toStdString(), expected.toStdString());

    // The optional groups line up with the header: the reader finds every value by name.
    TCSVDataSetUTF8 ds(file);
    ASSERT_TRUE(ds.OpenSection(CSVExchange::SecTodoItems));
    // Keyed by caption; the list positions are 0 for the note, 1 for the font colour, 2 for the
    // reminder state and 3 for the flag.
    QMap<QString, QStringList> rows;
    for (; !ds.Eof(); ds.Next())
        rows[ds.AsString(QStringLiteral("Caption"))] = {ds.AsString(QStringLiteral("Note")),
                                                         ds.AsString(QStringLiteral("ccFontColor")),
                                                         ds.AsString(QStringLiteral("ReminderState")),
                                                         ds.AsString(QStringLiteral("FlagUID"))};
    // This task has a comma in its caption and line breaks and a backslash in its note, so finding
    // it unchanged proves that quoting and escaping survive the round trip.
    EXPECT_EQ(rows.value(QStringLiteral("Call, Bob")),
              (QStringList{QStringLiteral("line 1\r\nC:\\path\r\n"), QString(), QString(), G(t.Red->GUID())}));
    EXPECT_EQ(rows.value(QStringLiteral("Styled")).at(1), QStringLiteral("255"));
    EXPECT_EQ(rows.value(QStringLiteral("Weekly")).at(2), QStringLiteral("1"));
}

TEST(CSVExchangeWriter, OnlyChangesAndDeletionsSinceTheStampGoIn)
{
    TSyncTestDatabase t;
    const qint64 stamp = t.DB->ActiveSyncModificationStamp();
    // The GUIDs are copied out first, because the objects they belong to are deleted below while
    // the deletion lists still have to be checked.
    const TGUID styled = t.Styled->GUID();
    const TGUID phone = t.Phone->GUID();
    t.Call->SetCaption(QStringLiteral("Call Bob"));
    t.Call->UpdateModificationStamp();
    delete t.Styled;
    t.DB->FlagsList().RemoveFlag(t.Red->ID());
    t.DB->PlacesList().RemovePlace(t.Phone->ID());
    t.DB->CustomProfileConfigParams().Add(QStringLiteral("ProfileDate_A=2024"));
    // Profile parameters carry their stamps in a separate map; a parameter without an entry there
    // has nothing to compare with the export stamp.
    t.DB->CustomProfileConfigStamps()[QStringLiteral("ProfileDate_A")] = t.DB->NextModificationStamp(false);
    t.DB->CustomProfileConfigParams().Add(QStringLiteral("Unstamped=1"));
    // A received value may hold the separator, quotes and backslashes: written raw, it would
    // come back cut at its comma (or with its backslashes read as escapes).
    t.DB->CustomProfileConfigParams().Add(QStringLiteral("Desk=desk, \"corner\" C:\\new"));
    t.DB->CustomProfileConfigStamps()[QStringLiteral("Desk")] = t.DB->NextModificationStamp(false);

    const QString file = Write(*t.DB, stamp);
    const QStringList tasks = SectionRows(file, CSVExchange::SecTodoItems);
    ASSERT_EQ(tasks.size(), 1);
    // The new caption has no comma, so it is written without quotes and the start of the row can
    // be compared as plain text: own GUID, parent GUID, 100, caption.
    EXPECT_TRUE(tasks[0].startsWith(G(t.Call->GUID()) + QLatin1Char(',') + G(t.Project->GUID()) + QStringLiteral(",100,Call Bob,")));
    EXPECT_EQ(SectionRows(file, CSVExchange::SecTodoItemsDeleted), QStringList{G(styled)});
    EXPECT_EQ(SectionRows(file, CSVExchange::SecPlacesDeleted), QStringList{G(phone)});
    EXPECT_EQ(SectionRows(file, CSVExchange::SecFlagsDeleted).size(), 1);
    // A changed task carries its contexts and dependencies along.
    EXPECT_EQ(SectionRows(file, CSVExchange::SecTodoItemsDependency),
              QStringList{G(t.Call->GUID()) + QLatin1Char(',') + G(t.Weekly->GUID())});
    // The options did not change; the stamped profile parameter did, the unstamped one is never sent.
    EXPECT_EQ(SectionRows(file, CSVExchange::SecConfig),
              (QStringList{QStringLiteral("ProfileDate_A,2024"), QStringLiteral("Desk,\"desk, \"\"corner\"\" C:\\\\new\"")}));
    TCSVDataSetUTF8 read(file);
    ASSERT_TRUE(read.OpenSection(CSVExchange::SecConfig));
    // Steps over the ProfileDate_A row to reach Desk, which was stamped second.
    read.Next();
    EXPECT_EQ(read.AsString(QStringLiteral("Value")), QStringLiteral("desk, \"corner\" C:\\new"));
}

TEST(CSVExchangeWriter, WithoutChangesEverySectionStandsEmptyAndConfigIsAbsent)
{
    TSyncTestDatabase t;
    // Exporting from the current stamp leaves nothing newer to send, yet the section headings are
    // still expected, along with one SysVersions row.
    const QString file = Write(*t.DB, t.DB->ActiveSyncModificationStamp());
    EXPECT_EQ(SectionRows(file, CSVExchange::SecSysVersions).size(), 1);
    for (const QString &section :
         {CSVExchange::SecPlaces, CSVExchange::SecPlaceRelations, CSVExchange::SecPlacesDeleted, CSVExchange::SecFlags,
          CSVExchange::SecFlagsDeleted, CSVExchange::SecTodoItems, CSVExchange::SecTodoItemPlaces,
          CSVExchange::SecTodoItemsDependency, CSVExchange::SecTodoItemsDeleted}) {
        bool present = false;
        EXPECT_TRUE(SectionRows(file, section, &present).isEmpty()) << section.toStdString();
        EXPECT_TRUE(present) << section.toStdString();
    }
    bool config = true;
    SectionRows(file, CSVExchange::SecConfig, &config);
    EXPECT_FALSE(config);
    bool moved = true;
    SectionRows(file, CSVExchange::SecTodoItemsMovedToSyncBranch, &moved);
    EXPECT_FALSE(moved);
}

TEST(CSVExchangeWriter, SyncSwitchesLeaveSectionsAndColumnsOut)
{
    // One sync switch per case, with the sections that must vanish as a whole and the task columns
    // that must vanish from a section that stays.
    struct TCase
    {
        const char *Name;
        std::function<void(TZUVSyncParams &)> Set;
        QStringList AbsentSections;
        QStringList AbsentColumns;
    };
    const std::vector<TCase> cases = {
        {"contexts", [](TZUVSyncParams &p) { p.SetDoNotSyncContexts(true); },
         {CSVExchange::SecPlaces, CSVExchange::SecPlaceRelations, CSVExchange::SecPlacesDeleted,
          CSVExchange::SecTodoItemPlaces},
         {}},
        {"flags", [](TZUVSyncParams &p) { p.SetDoNotSyncFlags(true); },
         {CSVExchange::SecFlags, CSVExchange::SecFlagsDeleted}, {QStringLiteral("FlagUID")}},
        {"format", [](TZUVSyncParams &p) { p.SetDoNotSyncFormat(true); }, {}, CSVExchange::TaskColorCodingColumns()},
        {"reminders", [](TZUVSyncParams &p) { p.SetDoNotSyncReminders(true); }, {}, CSVExchange::TaskReminderColumns()},
        {"goals", [](TZUVSyncParams &p) { p.SetDoNotSyncGoals(true); }, {}, {QStringLiteral("GoalFor")}},
        {"stars", [](TZUVSyncParams &p) { p.SetDoNotSyncStars(true); }, {},
         {QStringLiteral("Starred"), QStringLiteral("StarToggleDateTime")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Database and parameters are built anew for each case, so a switch set by one case cannot
        // hide a column in the next.
        TSyncTestDatabase t;
        TZUVSyncParams params;
        c.Set(params);
        const QString file = Write(*t.DB, 0, &params);
        for (const QString &section : c.AbsentSections) {
            bool present = true;
            SectionRows(file, section, &present);
            EXPECT_FALSE(present) << section.toStdString();
        }
        TCSVDataSetUTF8 ds(file);
        ASSERT_TRUE(ds.OpenSection(CSVExchange::SecTodoItems));
        for (const QString &column : c.AbsentColumns)
            EXPECT_FALSE(ds.IsFieldExists(column)) << column.toStdString();
        // The note still lines up with its header.
        for (; !ds.Eof(); ds.Next()) {
            // If a column left the header but its cell stayed in the rows, later cells would shift
            // and the note would be read from a neighbouring value.
            if (ds.AsString(QStringLiteral("Caption")) == QLatin1String("Call, Bob")) {
                EXPECT_EQ(ds.AsString(QStringLiteral("Note")), QStringLiteral("line 1\r\nC:\\path\r\n"));
            }
        }
    }
}

// With a limit of 10, the 25-character caption keeps "0123456789" and the remaining 15 characters
// go in front of the old note, separated by a blank line. The export changes the task in the
// database as well as the file, and sets its modification time.
TEST(CSVExchangeWriter, LongCaptionsAreShortenedIntoTheNote)
{
    TSyncTestDatabase t;
    t.Styled->SetCaption(QStringLiteral("0123456789abcdefghijklmno"));
    t.Styled->Note() = QStringList{QStringLiteral("old")};
    bool shortened = false;
    const QString file = Write(*t.DB, 0, nullptr, QString(), 10, &shortened);
    EXPECT_TRUE(shortened);
    EXPECT_EQ(t.Styled->Caption(), QStringLiteral("0123456789"));
    EXPECT_EQ(JoinLines(t.Styled->Note()), QStringLiteral("abcdefghijklmno\r\n\r\nold\r\n"));
    EXPECT_EQ(t.Styled->ModifiedDateTime(), zuvtest::FixedNow());

    TCSVDataSetUTF8 ds(file);
    ASSERT_TRUE(ds.OpenSection(CSVExchange::SecTodoItems));
    QStringList captions;
    for (; !ds.Eof(); ds.Next())
        captions << ds.AsString(QStringLiteral("Caption"));
    EXPECT_TRUE(captions.contains(QStringLiteral("0123456789")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Call, Bob"))); // 9 characters stay
}

TEST(CSVExchangeWriter, RecurrenceValuesOutOfRangeAreWrittenAsTheLowerBound)
{
    TSyncTestDatabase t;
    // 255 is outside the range the writer accepts, so the mask is written as 0, while the valid
    // day of month, 15, passes unchanged.
    t.Weekly->RecurrencePattern().SetDayOfWeekMask(255);
    TCSVDataSetUTF8 ds(Write(*t.DB, 0));
    ASSERT_TRUE(ds.OpenSection(CSVExchange::SecTodoItems));
    while (ds.AsString(QStringLiteral("Caption")) != QLatin1String("Weekly"))
        ds.Next();
    EXPECT_EQ(ds.AsString(QStringLiteral("RecDOWMask")), QStringLiteral("0"));
    EXPECT_EQ(ds.AsString(QStringLiteral("RecDayOfMonth")), QStringLiteral("15"));
}

TEST(CSVExchangeWriter, SyncRootBranchMovedTasksAndChangesOutside)
{
    // root: Project (changed) > Call > Inner ; Weekly (unchanged) > Moved (changed) > Under
    TSyncTestDatabase t;
    TTaskNode *inner = t.Call->AddChild(QStringLiteral("Inner"), -1);
    TTaskNode *moved = t.Weekly->AddChild(QStringLiteral("Moved"), -1);
    TTaskNode *under = moved->AddChild(QStringLiteral("Under"), -1);
    // Taken after the three tasks are added, so their creation does not count as a change and only
    // the two updates below do.
    const qint64 stamp = t.DB->ActiveSyncModificationStamp();
    moved->UpdateModificationStamp();
    t.Project->UpdateModificationStamp();

    // Sync root Weekly: its changed child is sent, and so is the unchanged task below it.
    QString file = Write(*t.DB, stamp, nullptr, G(t.Weekly->GUID()));
    QStringList rows = SectionRows(file, CSVExchange::SecTodoItems);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(G(moved->GUID())));
    rows = SectionRows(file, CSVExchange::SecTodoItemsMovedToSyncBranch);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(G(under->GUID())));
    // The outside list holds each changed task together with its unchanged descendants: Project
    // brings Call and Inner. Weekly's branch is missing because it is the sync root.
    EXPECT_EQ(SectionRows(file, CSVExchange::SecTodoItemsChangedOutsideSyncBranch),
              (QStringList{G(t.Project->GUID()), G(t.Call->GUID()), G(inner->GUID())}));

    // Sync root Call inside the changed Project: the outside list leaves the branch out.
    file = Write(*t.DB, stamp, nullptr, G(t.Call->GUID()));
    // Call and Inner now form the sync branch and drop out, although their parent Project changed.
    // Moved lies outside this time, so it is listed with Under below it.
    EXPECT_EQ(SectionRows(file, CSVExchange::SecTodoItemsChangedOutsideSyncBranch),
              (QStringList{G(t.Project->GUID()), G(moved->GUID()), G(under->GUID())}));

    // A sync root that names no task sends no tasks, but contexts and flags as usual.
    file = Write(*t.DB, 0, nullptr, QStringLiteral("{12345678-0000-0000-0000-000000000000}"));
    bool present = false;
    EXPECT_TRUE(SectionRows(file, CSVExchange::SecTodoItems, &present).isEmpty());
    // The empty row list alone would also fit a missing section, so the heading is checked
    // separately.
    EXPECT_TRUE(present);
    EXPECT_TRUE(SectionRows(file, CSVExchange::SecTodoItemsMovedToSyncBranch).isEmpty());
    EXPECT_TRUE(SectionRows(file, CSVExchange::SecTodoItemsChangedOutsideSyncBranch).isEmpty());
    EXPECT_EQ(SectionRows(file, CSVExchange::SecPlaces).size(), 2);
}

TEST(CSVExchangeWriter, AppendsToAnExistingFileButArchiveReplacesIt)
{
    TSyncTestDatabase t;
    const QString file = NewCSVPath();
    const qint64 stamp = t.DB->ActiveSyncModificationStamp();
    CreateCSVFile(*t.DB, file, stamp, QString(), nullptr, QString(), nullptr, nullptr, 0);
    CreateCSVFile(*t.DB, file, stamp, QString(), nullptr, QString(), nullptr, nullptr, 0);
    EXPECT_EQ(QString::fromUtf8(zuvtest::ReadFile(file)).count(QStringLiteral("[SysVersions]")), 2);

    TZUVArchiveSettings settings;
    TCSVArchiveSelection archive;
    // The selection only points to the settings, and the export reports the archived root tasks
    // back through them, so they must stay alive until the checks below.
    archive.Settings = &settings;
    // Weekly's branch is ruled out as a whole, while Call and Styled qualify by themselves.
    // Project qualifies through neither rule and gets into the file only as Call's parent.
    archive.CanArchiveTaskBranch = [&](TTaskNode *aTask) { return aTask != t.Weekly; };
    archive.IsTaskArchivable = [&](TTaskNode *aTask) { return aTask == t.Call || aTask == t.Styled; };
    // The stamp is the current one, so an ordinary export would send no tasks here; the rows
    // checked below come from the archive selection alone.
    CreateCSVFile(*t.DB, file, stamp, QString(), nullptr, QString(), &archive, nullptr, -1);

    const QString text = QString::fromUtf8(zuvtest::ReadFile(file));
    EXPECT_EQ(text.count(QStringLiteral("[SysVersions]")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("Deleted]")));
    // Stamps play no part; an archivable task brings its ancestors; rows are in GUID order.
    QStringList guids;
    for (const QString &row : SectionRows(file, CSVExchange::SecTodoItems))
        guids << row.left(38);
    EXPECT_EQ(guids, (QStringList{G(t.Project->GUID()), G(t.Call->GUID()), G(t.Styled->GUID())}));
    ASSERT_EQ(settings.RootTasksForArchive.size(), 1);
    EXPECT_EQ(settings.RootTasksForArchive[0], t.DB->TaskTreeRoot());
}

TEST(CSVExchangeWriter, StarredOrderAndOptionsFollowTheirStamps)
{
    TSyncTestDatabase t;
    t.DB->ToDoViewManager().CreateDefaultToDoViews(nullptr, -1, tdvtStarred, QString(), false, false);
    TToDoView *starred = t.DB->GetStarredView();
    ASSERT_NE(starred, nullptr);
    TGroupManualSortIndex *group = starred->ToDoManualSortIndex()->GetGroupManualSortIndexByName(QString(), true);
    // Taken once the view and its sort group exist, so that only the new position and the options
    // count as changed.
    const qint64 stamp = t.DB->ActiveSyncModificationStamp();
    group->UpdateAddGUIDWithIndex(recGUIDPos{t.Call->GUID(), 500, 0});
    // The options share one stamp: changing a single constant sends all six values. The constant
    // may be set after the stamp, as long as both happen before the export.
    t.DB->UpdateOptionsModificationStamp();
    t.DB->PriorityCalcConsts().Setddw(2.5);

    const QString file = Write(*t.DB, stamp);
    EXPECT_EQ(SectionRows(file, CSVExchange::SecStarredOrder), QStringList{G(t.Call->GUID()) + QStringLiteral(",500")});
    EXPECT_EQ(SectionRows(file, CSVExchange::SecConfig),
              (QStringList{QStringLiteral("SORT_TYPE,1"), QStringLiteral("COMPUTEDSORTPRIORITY,2"),
                           QStringLiteral("DDW,2.5"), QStringLiteral("SDW,2"), QStringLiteral("WDW,5"),
                           QStringLiteral("OverdueBoost,0")}));
}

TEST(CSVExchangeWriter, AFileThatCannotBeWrittenRaisesAndTheLogIsKept)
{
    TSyncTestDatabase t;
    const QString dir = zuvtest::NewTempDir();
    // The "missing" folder is never created, so the file cannot be opened, while the log's own
    // folder does exist.
    const QString file = dir + QStringLiteral("/missing/exchange.csv");
    TLogManager log;
    log.SetLogFileName(dir + QStringLiteral("/log.txt"));
    EXPECT_THROW(CreateCSVFile(*t.DB, file, 0, QString(), nullptr, QString(), nullptr, &log, 0), Exception);
    EXPECT_FALSE(QFile::exists(file));
    const QString logged = log.LogStrs().join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("Transferring data to remote storage via CSV file")));
    // The counts are in the log although the export failed. Stamp 0 covers the whole database,
    // hence two contexts and four tasks.
    EXPECT_TRUE(logged.contains(QStringLiteral("  contexts updated/created:    2")));
    EXPECT_TRUE(logged.contains(QStringLiteral("  tasks updated/created:       4")));
}

TEST(CSVExchangeWriter, HasActiveSyncModificationsComparesTheStamps)
{
    TSyncTestDatabase t;
    TLogManager log;
    TGetHasModificationsParams params;
    params.MinTimeStamp = t.DB->ActiveSyncModificationStamp();
    EXPECT_FALSE(HasActiveSyncModifications(*t.DB, &params, &log));
    // The call fills in CurrentTimeStamp. Equal stamps mean no modifications, since the comparison
    // is a strict "greater than"; one update raises the stamp by exactly 1 and turns the answer to
    // yes.
    EXPECT_EQ(params.CurrentTimeStamp, params.MinTimeStamp);
    t.Call->UpdateModificationStamp();
    EXPECT_TRUE(HasActiveSyncModifications(*t.DB, &params, &log));
    EXPECT_EQ(params.CurrentTimeStamp, params.MinTimeStamp + 1);
    EXPECT_TRUE(log.LogStrs().join(QLatin1Char('\n'))
                    .contains(QStringLiteral("  Has Modifications? (%1>%2) = YES")
                                  .arg(params.CurrentTimeStamp)
                                  .arg(params.MinTimeStamp)));

    // Stamping starts with the first question.
    TTavoroDataBase fresh(zuvtest::NewTempDir() + QLatin1Char('/'));
    ASSERT_FALSE(fresh.StampingOn());
    TGetHasModificationsParams freshParams;
    // Asking is enough to switch stamping on for a database that has never stamped; the log may be
    // null.
    HasActiveSyncModifications(fresh, &freshParams, nullptr);
    EXPECT_TRUE(fresh.StampingOn());
}

TEST(CSVExchangeWriter, WrittenFilesAreCopiedToTheSyncLogWhenAskedFor)
{
    TSyncTestDatabase t;
    const QString copy = t.DB->ZUVSyncManager().LogManager().LogFileName() + QStringLiteral(".csv");
    // With an empty log file name the path would be just ".csv" in the working directory, and the
    // checks below would look at the wrong file.
    ASSERT_FALSE(copy.startsWith(QStringLiteral(".")));
    // The first export runs with copying still off and must leave no copy, which shows that the
    // later one comes from the setting.
    Write(*t.DB, 0);
    EXPECT_FALSE(QFile::exists(copy));
    t.DB->SetLogCSVFiles(true);
    const QString file = Write(*t.DB, 0);
    const QString text = QString::fromUtf8(zuvtest::ReadFile(copy));
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n\r\n\r\n^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ Desktop CREATED CSV ^ ^ ^ ^ ^ \r\n\r\n")));
    // Checks for containment, not equality, because the copy puts a banner line in front of the
    // exported text.
    EXPECT_TRUE(text.contains(QString::fromUtf8(zuvtest::ReadFile(file))));
}
