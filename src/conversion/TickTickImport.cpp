/*
 * Reads a TickTick CSV backup into the database, one task per row. The header line is searched for
 * first, and only when it is found is the file opened again and read from there. The header record
 * gives the column indexes, then the database is cleared, and each row is turned into a task below
 * a folder node for its list. Problems with single values are collected on the way and reported at
 * the end, while structural failures throw. Parents are linked after the last row, because a row
 * may name a parent that comes later in the file.
 */
#include "conversion/TickTickImport.h"

#include "conversion/XMLImportHelpers.h"

#include "database/TavoroDataBase.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace {

// Every one of these, quotes included, marks the header line.
const char *const kHeaderMarks[] = {
    "\"Folder Name\"", "\"List Name\"",    "\"Title\"",          "\"Content\"", "\"Start Date\"", "\"Due Date\"",
    "\"Reminder\"",    "\"Created Time\"", "\"Completed Time\"", "\"taskId\"",  "\"parentId\"",
};

// What a backup keeps for TickTick itself or says again is never named: how it arranges its views
// (the order of rows and board columns, a list's view mode), and a flag whose meaning the tree
// already holds (a checklist's items are in "Content"). Defaults say nothing: a task in no board
// column, a time that follows its zone, a list of tasks (the kind the reader takes every list
// for). A board column and a floating time are losses whatever their values look like; any other
// column is named for a text a person wrote. Names are TickTick's.
const TLeftOutRule &TickTickRule()
{
    // The three lists are, in order, columns that are passed over, columns with their own singular
    // and plural wording, and the cell values that count as a default for their column.
    static const TLeftOutRule rule(
        {"Order", "Column Order", "View Mode", "Is Check list"},
        {{"Column Name", "value of the \"Column Name\" column was", "values of the \"Column Name\" column were"},
         {"Is Floating", "value of the \"Is Floating\" column was", "values of the \"Is Floating\" column were"}},
        {{"Column Name", "Not Sectioned"}, {"Is Floating", "false"}, {"projectKind", "TASK"}});
    return rule;
}

// Throws instead of returning a default. The callers run it inside ReadCell, so that a bad number
// costs one cell and not the row.
qint32 StrToInt(const QString &aText)
{
    int value = 0;
    if (!TryDecimalTextToInt(aText, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return value;
}

// Throws when the file cannot be opened, so callers go straight on to reading. The system's error
// text is part of the message.
void OpenForReading(QFile &aFile)
{
    if (!aFile.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFile.fileName(), aFile.errorString()));
}

// The digits before aMark in aText, 0 when there are none or they are no number.
int NumberBefore(const QString &aText, qsizetype aFrom, QChar aMark)
{
    // The number must fill the whole stretch from aFrom to the mark. In "15H30M", reading from 0
    // up to 'H' gives 15, and reading from 3 up to 'M' gives 30.
    const qsizetype end = aText.indexOf(aMark, aFrom);
    if (end < 0)
        return 0;
    int value = 0;
    return TryDecimalTextToInt(aText.mid(aFrom, end - aFrom), value) ? value : 0;
}

} // namespace

// The lambda looks names up in FColumnNames when it is called, not here, where the list is still
// empty. It holds this, so FColumnNames has to be filled from the header before FColumnsLeftOut is
// asked about a column.
TTickTickImport::TTickTickImport(TTavoroDataBase &aDataBase, QStringList &aErrorsLog)
    : FDataBase(aDataBase), FErrorsLog(aErrorsLog), FIniFileNames(ConverterIniFileNames()), FUnclosedQuotes(&aErrorsLog),
      FColumnsLeftOut(FLeftOut, TickTickRule(), [this](int aColumn) { return QStringView(FColumnNames.at(aColumn)); })
{
}

TTickTickImport::~TTickTickImport() = default;

// Column order and additional columns do not matter, since each mark is searched for anywhere in
// the line. The quotes in the marks keep "Title" from matching inside a longer column name.
bool TTickTickImport::IsTickTickHeader(const QString &aLine)
{
    for (const char *mark : kHeaderMarks)
        if (!aLine.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return false;
    return true;
}

// Returns the zero-based number of the header line, which is also the count of lines to skip
// before it: a header on the third line gives 2. The result is -1 when none of the first
// HeaderSearchLines lines is a header.
int TTickTickImport::FindHeaderLine(const QString &aFileName)
{
    QFile file(aFileName);
    OpenForReading(file);
    TTextLineReader reader(&file);
    QString line;
    for (int n = 0; n < HeaderSearchLines && reader.ReadLine(line); ++n)
        if (IsTickTickHeader(line))
            return n;
    return -1;
}

// False means that the file is not in this format, and the database has not been touched then. A
// file that cannot be opened or read throws instead.
bool TTickTickImport::Import(const QString &aFileName)
{
    const int linesBefore = FindHeaderLine(aFileName);
    if (linesBefore < 0)
        return false;
    ReadFile(aFileName, linesBefore);
    return true;
}

// A column index outside the current row gives an empty text, which lets short rows be read like
// full ones. The reference points into FCells and holds only until the next TakeCells.
const QString &TTickTickImport::Value(int aColumn) const
{
    static const QString kNone;
    return aColumn >= 0 && static_cast<size_t>(aColumn) < FCells.size() ? FCells[aColumn] : kNone;
}

// Resizing to the field count of this record matters: a row shorter than the one before must not
// show the earlier row's last cells.
void TTickTickImport::TakeCells()
{
    const int count = FRecord.FieldCount();
    FCells.resize(count);
    for (int i = 0; i < count; ++i)
        FCells[i] = FRecord.FieldText(i).toString();
}

// Names the row for messages. The caption is empty until FRowTask is set, and the line is the one
// on which the record starts, as a quoted field may span several lines.
QString TTickTickImport::RowName() const
{
    return QStringLiteral("the task \"%1\" on line %2")
        .arg(ShortExcerpt(FRowTask ? FRowTask->Caption() : QString()))
        .arg(FRecordLine);
}

// Runs aRead for one cell and hands a failure to FLeftOut with the column name, the raw cell and
// aReason. False tells the caller that the value was not read, so variables set inside aRead keep
// what they held before.
template <typename F> bool TTickTickImport::ReadCell(int aColumn, const QString &aReason, F &&aRead)
{
    return ReadValueOrReport(&FLeftOut, FColumnNames.value(aColumn), Value(aColumn), [this] { return RowName(); },
                             aReason, aRead);
}

// A missing column ends the import. A line can pass IsTickTickHeader and still fail here, because
// required columns such as "Status" are not among the header marks.
int TTickTickImport::Column(const QString &aName) const
{
    const auto it = FColumns.constFind(aName);
    if (it == FColumns.constEnd())
        throw ExImportExport(QStringLiteral("Could not find field \"%1\"").arg(aName));
    return it.value();
}

// Works in a fixed order: header, column indexes, clearing, rows, parents, report. An exception
// passes on with the text of the current row added to its message.
void TTickTickImport::ReadFile(const QString &aFileName, int aLinesBefore)
{
    // Whether FRecord holds the row being read; a failure's message quotes it, its text built
    // only then.
    bool rowRead = false;
    try {
        QFile file(aFileName);
        OpenForReading(file);
        TTextLineReader reader(&file);

        // The overrides must be in place before the first row, since its dates are already
        // converted with FTimeZones.
        const QStringList overrides = ReadIniTimeZones(FIniFileNames);
        if (!overrides.isEmpty())
            FTimeZones.OverrideTimeZones(overrides);

        QString skipped;
        for (int i = 0; i < aLinesBefore; ++i)
            reader.ReadLine(skipped);
        // The header goes through the same record reader as the rows, so its cells land in FCells
        // and Value(i) returns the name of column i.
        ReadHandEditedCSVRecord(FRecord, reader, FUnclosedQuotes);
        TakeCells();
        for (int i = 0; i < FRecord.FieldCount(); ++i) {
            const QString name = Value(i);
            FColumnNames << name;
            // FColumns maps a name to one index, so a repeated name would leave it open which
            // column is meant.
            if (FColumns.contains(name))
                throw ExImportExport(QStringLiteral("Duplicates not allowed"));
            FColumns.insert(name, i);
        }
        FColFolder = Column(QStringLiteral("Folder Name"));
        FColList = Column(QStringLiteral("List Name"));
        FColTitle = Column(QStringLiteral("Title"));
        FColContent = Column(QStringLiteral("Content"));
        FColStatus = Column(QStringLiteral("Status"));
        FColCompleted = Column(QStringLiteral("Completed Time"));
        FColCreated = Column(QStringLiteral("Created Time"));
        FColAllDay = Column(QStringLiteral("Is All Day"));
        FColStart = Column(QStringLiteral("Start Date"));
        FColDue = Column(QStringLiteral("Due Date"));
        FColTimeZone = Column(QStringLiteral("Timezone"));
        FColRepeat = Column(QStringLiteral("Repeat"));
        FColTags = Column(QStringLiteral("Tags"));
        FColKind = Column(QStringLiteral("Kind"));
        FColPriority = Column(QStringLiteral("Priority"));
        FColReminder = Column(QStringLiteral("Reminder"));
        FColTaskID = Column(QStringLiteral("taskId"));
        FColParentID = Column(QStringLiteral("parentId"));
        // Needs all the FCol indexes above, as it sorts out the columns that none of them refers
        // to.
        ClassifyColumns();

        // Comes after the header checks, so a file with a missing or repeated column fails while
        // the old content is still there.
        FDataBase.Clear(false);

        for (;;) {
            FRecordLine = reader.LinesRead() + 1;
            FRowTask = nullptr;
            // While the next record is being read FRecord is no whole row, so a failure at that
            // point quotes nothing.
            rowRead = false;
            if (!ReadHandEditedCSVRecord(FRecord, reader, FUnclosedQuotes))
                break;
            rowRead = true;
            TakeCells();
            // A blank line is no row; reading fields from it would fail the whole import.
            if (FRecord.FieldCount() == 0)
                continue;
            TTaskNode *container = ListTask(Value(FColList), Value(FColFolder));
            TTaskNode *task = container->AddChild(Value(FColTitle), -1);
            // Set before anything about this row is reported, because RowName quotes this task's
            // caption.
            FRowTask = task;
            for (const TCSVRecord::TDroppedNULs &dropped : FRecord.DroppedNULs())
                FErrorsLog << DroppedNULsLine(FColumnNames.value(dropped.Field), RowName(), dropped.Count);
            // A short row is still imported: Value returns an empty text for the cells it lacks,
            // and this line tells the user about it.
            if (FRecord.FieldCount() < FColumnNames.size())
                FErrorsLog << QStringLiteral("ERROR: The row of %1 holds %2 of %3 fields; the missing ones are read as "
                                             "empty.")
                                  .arg(RowName())
                                  .arg(FRecord.FieldCount())
                                  .arg(FColumnNames.size());
            FillTask(task);
            CountLeftOut();
            // A row without ID is one that no other row can name as parent.
            const QString taskID = Trim(Value(FColTaskID));
            qint32 id = 0;
            if (!taskID.isEmpty() && ReadCell(FColTaskID, NotAWholeNumber(), [&] { id = StrToInt(taskID); })) {
                // The first row with an ID keeps it. If two rows carry ID 7, children that name 7
                // go below the first one, and the second is reported but stays as a task.
                if (!FTasksByID.contains(id))
                    FTasksByID.insert(id, task);
                else
                    FLeftOut.AddUnread(FColumnNames.value(FColTaskID), Value(FColTaskID),
                                       QStringLiteral("the same ID as an earlier row"), [this] { return RowName(); });
            }
            const QString parentID = Trim(Value(FColParentID));
            if (!parentID.isEmpty()) {
                qint32 parent = 0;
                // Only noted here, as the parent's row may not have been read yet. LinkParents
                // does the move.
                if (ReadCell(FColParentID, NotAWholeNumber(), [&] { parent = StrToInt(parentID); }))
                    FNewParents.emplace_back(task, parent);
            }
        }

        FUnclosedQuotes.Finish();
        // Needs FTasksByID to be complete, so it cannot run inside the row loop. It writes its own
        // lines to the log, which therefore come before those of Report.
        LinkParents();
        FLeftOut.Report(FErrorsLog);
    } catch (Exception &e) {
        // Changes the caught exception in place and rethrows it, so the caller sees the same
        // exception type with the longer message.
        e.SetMessage(e.Message() + QStringLiteral("\r\nCsv line: \r\n")
                     + (rowRead ? QuotedExcerpt(FRecord.AsText()) : QString()));
        throw;
    }
}

// Collects the columns that are not read into tasks and that FColumnsLeftOut wants counted. This
// is done once, so that CountLeftOut need not check every column for every row.
void TTickTickImport::ClassifyColumns()
{
    const int read[] = {FColFolder, FColList,  FColTitle, FColContent, FColStatus,   FColCompleted,
                        FColCreated, FColAllDay, FColStart, FColDue,    FColTimeZone, FColRepeat,
                        FColTags,   FColKind,   FColPriority, FColReminder, FColTaskID, FColParentID};
    for (int i = 0; i < FColumnNames.size(); ++i) {
        if (std::find(std::begin(read), std::end(read), i) == std::end(read) && FColumnsLeftOut.AddColumn(i))
            FLeftOutColumns.push_back(i);
    }
}

void TTickTickImport::CountLeftOut()
{
    for (const int c : FLeftOutColumns)
        FColumnsLeftOut.Count(c, Value(c));
    // Cells past the last header column have no name to report them under. With 20 columns and a
    // row of 22 cells, indexes 20 and 21 are checked, and blank ones are passed over.
    for (size_t i = FColumnNames.size(); i < FCells.size(); ++i) {
        const QString text = Trim(FCells[i]);
        if (text.isEmpty())
            continue;
        FLeftOut.AddBeyondHeader(text);
    }
}

// Finds or creates the folder node for a list, below its folder's node or, without a folder name,
// directly below the root. The folder name counts only when the list is new: if "Work" was first
// seen in "A", a later "Work" in "B" returns the node in "A", and that row creates no node for
// "B".
TTaskNode *TTickTickImport::ListTask(const QString &aListName, const QString &aFolderName)
{
    // Lists are matched by name alone: a second list of that name in another folder joins
    // the first.
    if (FLastList && aListName == FLastListName)
        return FLastList;
    if (TTaskNode *list = FLists.value(aListName)) {
        FLastListName = aListName;
        FLastList = list;
        return list;
    }
    TTaskNode *container = FDataBase.TaskTreeRootNode();
    if (!aFolderName.isEmpty()) {
        TTaskNode *folder = FFolders.value(aFolderName);
        if (!folder) {
            folder = container->AddChild(aFolderName, -1);
            folder->SetIsFolder(true);
            FFolders.insert(aFolderName, folder);
        }
        container = folder;
    }
    TTaskNode *list = container->AddChild(aListName, -1);
    list->SetIsFolder(true);
    FLists.insert(aListName, list);
    FLastListName = aListName;
    FLastList = list;
    return list;
}

// Returns 0 for an empty cell and for a date that could not be read, so callers treat 0 as "no
// date".
TDateTime TTickTickImport::ColumnDate(int aColumn, bool aKeepTimes, TTaskNode *aTask)
{
    const QString text = Trim(Value(aColumn));
    if (text.isEmpty())
        return 0;
    // A date that is no date, and one that its time zone moves out of the calendar, are told apart.
    static const QString form = NotADateLike(QStringLiteral("2024-07-25T19:33:21+0000"));
    static const QString zoned = QStringLiteral("outside the calendar in the task's time zone");
    TDateTime value = 0;
    // The second read runs only if the first succeeded. A cell therefore gets at most one of the
    // two reasons, and a failure in either gives 0 and not a half-converted date.
    if (!ReadCell(aColumn, form, [&] { value = ISOTextToDateTime(text); })
        || !ReadCell(aColumn, zoned, [&] { value = ZonedColumnDate(value, text, aKeepTimes, aTask); }))
        return 0;
    return value;
}

// Moves a UTC value into the task's time zone and then, for all-day tasks, cuts the time off. The
// order decides the day: 22:00 UTC on 25 July is midnight of 26 July in Berlin, so cutting first
// would give the 25th.
TDateTime TTickTickImport::ZonedColumnDate(TDateTime aValue, const QString &aText, bool aKeepTimes, TTaskNode *aTask)
{
    TDateTime value = aValue;
    const QString &zone = Value(FColTimeZone);
    if (!Trim(zone).isEmpty()) {
        // FUnknownZones maps the raw zone text to its report kind, and -1 means that the zone has
        // not failed so far. A zone known to fail is not looked up again.
        int unknown = FUnknownZones.isEmpty() ? -1 : FUnknownZones.value(zone, -1);
        if (unknown < 0) {
            try {
                // When the lookup throws, the assignment does not happen and value keeps the UTC
                // time, which is then used for the task.
                value = CheckedImportedDate(FTimeZones.UTCTimeToTimeZoneTime(value, zone), [&] {
                    return QStringLiteral("Time zone \"%1\" on \"%2\"").arg(Trim(zone), aText);
                });
            } catch (const ETimeZoneNotFound &) {
                // One line per zone for the whole file, however many dates it touched.
                const QString name = Trim(zone);
                unknown = FLeftOut.Kind(QStringLiteral("zone ") + name,
                                        QStringLiteral("date in the unknown time zone \"%1\" was").arg(name),
                                        QStringLiteral("dates in the unknown time zone \"%1\" were").arg(name),
                                        QStringLiteral(" from UTC"));
                FUnknownZones.insert(zone, unknown);
            }
        }
        if (unknown >= 0) {
            // Runs for each date affected, also when the zone was already known to fail, so the
            // count covers them all. The place is given as folder, list and caption.
            FLeftOut.Add(unknown, [&] {
                return Value(FColFolder) + QLatin1Char('\\') + Value(FColList) + QLatin1Char('\\') + aTask->Caption();
            });
        }
    }
    // For example, 45498.9999999999 is less than a hundredth of a millisecond short of midnight.
    // Rounding to milliseconds makes it 45499, whereas cutting it directly would give 45498.
    if (!aKeepTimes) {
        // Whole milliseconds first, so that an offset landing on midnight does not fall a
        // hair short of it and lose a day.
        value = std::trunc(std::round(value * MSecsPerDay) / MSecsPerDay);
    }
    return value;
}

// The order of the steps matters. The repeat rule and the reminders use the due date, and the
// reminders also need the completion state and a note that is already filled, since they may add
// lines to it.
void TTickTickImport::FillTask(TTaskNode *aTask)
{
    aTask->Note() = SplitLines(Value(FColContent));

    // An empty cell keeps the default.
    int status = 0;
    const QString statusText = Trim(Value(FColStatus));
    if (!statusText.isEmpty())
        ReadCell(FColStatus, NotAWholeNumber(), [&] { status = StrToInt(statusText); });
    if (status != 0)
        aTask->SetCompletionDateTimeRaw(ColumnDate(FColCompleted, true, aTask));
    aTask->SetCreatedDateTime(ColumnDate(FColCreated, true, aTask));

    // Times are kept only when the cell says "false". An empty or unexpected value counts as
    // all-day, and start and due then lose their time.
    const bool keepTimes = Value(FColAllDay).contains(QLatin1String("false"), Qt::CaseInsensitive);
    const TDateTime start = ColumnDate(FColStart, keepTimes, aTask);
    if (start != 0) {
        aTask->SetScheduleType(1);
        aTask->SetStartDateTime(start);
    }
    const TDateTime due = ColumnDate(FColDue, keepTimes, aTask);
    if (due != 0) {
        aTask->SetScheduleType(1);
        aTask->SetDueDateTime(due);
    }

    const QString rule = Trim(Value(FColRepeat));
    // Tested before the general case, so that a custom rule is reported as such and is not passed
    // to the rule parser.
    if (rule.contains(QLatin1String("CUSTOM"), Qt::CaseInsensitive)) {
        FLeftOut.AddColumn(FColumnNames.value(FColRepeat), rule, QStringLiteral(" (custom repeats are not read)"));
    } else if (!rule.isEmpty()) {
        static const QString reason = QStringLiteral("not a repeat rule like \"RRULE:FREQ=WEEKLY;BYDAY=MO\"");
        ReadCell(FColRepeat, reason, [&] {
            // The schedule type changes only after the rule has been read. If reading throws, the
            // next line is skipped and the task keeps the type its dates gave it.
            aTask->RecurrencePattern().InitWithRFC5545Format(rule, aTask->DueDateTime());
            aTask->SetScheduleType(2);
        });
    }

    const QString tags = Trim(Value(FColTags));
    if (!tags.isEmpty()) {
        for (const QString &piece : tags.split(QLatin1Char(','))) {
            const QString name = Trim(piece);
            // "a,,b" names no context between the commas.
            if (name.isEmpty())
                continue;
            const qint32 id = ContextID(name);
            // A context named twice in one cell is added once: "home, work,home" gives two IDs.
            if (!aTask->PlacesIDs().contains(id))
                aTask->PlacesIDs().append(id);
        }
    }

    // A note is imported as a folder node, like the nodes for lists, and keeps its text and other
    // properties.
    if (Value(FColKind).contains(QLatin1String("NOTE"), Qt::CaseInsensitive))
        aTask->SetIsFolder(true);

    // An empty or unreadable cell leaves 0, which sets nothing. A number without a counterpart,
    // such as 2, is reported and sets nothing either.
    int priority = 0;
    const QString priorityText = Trim(Value(FColPriority));
    if (!priorityText.isEmpty())
        ReadCell(FColPriority, NotAWholeNumber(), [&] { priority = StrToInt(priorityText); });
    if (priority == 1)
        SetImportedPriority(*aTask, TImportedPriority::Low);
    else if (priority == 3)
        SetImportedPriority(*aTask, TImportedPriority::Medium);
    else if (priority == 5)
        SetImportedPriority(*aTask, TImportedPriority::High);
    else if (priority != 0)
        FLeftOut.AddColumn(FColumnNames.value(FColPriority), priorityText,
                           QStringLiteral(" (TickTick priorities are 0, 1, 3 and 5)"));

    ReadReminders(aTask);
}

// The cell holds one trigger per line. Those starting with "PT" or "-PT" count from the due time,
// those starting with "P" or "-P" from midnight of the due day. The first usable one becomes the
// task's reminder, and the others go into the note.
void TTickTickImport::ReadReminders(TTaskNode *aTask)
{
    // An empty cell names no trigger; most rows have none.
    const QString triggers = Trim(Value(FColReminder));
    if (triggers.isEmpty())
        return;
    const TDateTime due = aTask->DueDateTime();
    bool first = true;
    for (const QString &rawPiece : triggers.split(QLatin1Char('\n'))) {
        const QString piece = Trim(rawPiece);
        TDateTime reminder = 0;
        if (piece.startsWith(QLatin1String("PT"), Qt::CaseInsensitive)
            || piece.startsWith(QLatin1String("-PT"), Qt::CaseInsensitive)) {
            int minutes = 0;
            if (!piece.startsWith(QLatin1String("PT0S"), Qt::CaseInsensitive)
                && piece.startsWith(QLatin1String("-PT"), Qt::CaseInsensitive)
                && piece.endsWith(QLatin1Char('M'), Qt::CaseInsensitive)) {
                // Cuts off the three characters "-PT" and the final "M": "-PT30M" has 6
                // characters, so mid(3, 2) gives "30", and a task due at 10:00 is reminded at
                // 09:30.
                if (!TryDecimalTextToInt(piece.mid(3, piece.size() - 4), minutes))
                    minutes = 0;
            }
            reminder = due - minutes * OneMinute;
        } else if (piece.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)
                   || piece.startsWith(QLatin1String("-P"), Qt::CaseInsensitive)) {
            const bool negative = piece.startsWith(QLatin1Char('-'));
            const QString rest = piece.mid(negative ? 2 : 1);
            qint64 offset = 0;
            if (rest.contains(QLatin1Char('T'), Qt::CaseInsensitive)) {
                const qsizetype t = rest.indexOf(QLatin1Char('T'));
                const QString dayPart = t < 0 ? rest : rest.left(t);
                const QString timePart = t < 0 ? QString() : rest.mid(t + 1);
                // For "-P1DT15H0M" the day part is "1D" and the time part "15H0M", which gives
                // 1440 + 900 + 0 = 2340 minutes before midnight of the due day. With a due date of
                // 25 July that is 09:00 on 23 July.
                const int days = NumberBefore(dayPart, 0, QLatin1Char('D'));
                const int hours = NumberBefore(timePart, 0, QLatin1Char('H'));
                const qsizetype h = timePart.indexOf(QLatin1Char('H'));
                // The search starts behind the 'H', as the hour digits would otherwise be part of
                // the text and it would be no number.
                const int minutes = NumberBefore(timePart, h < 0 ? 0 : h + 1, QLatin1Char('M'));
                offset = (negative ? -1 : 1) * (qint64(days) * 1440 + qint64(hours) * 60 + minutes);
            }
            reminder = DateOf(due) + static_cast<double>(offset) * OneMinute;
        }
        // Every trigger counts from the due date; without one a trigger points nowhere.
        if (due == 0 || reminder == 0) {
            const QString &column = FColumnNames.value(FColReminder);
            // A blank line between triggers is no loss and is not reported. Other text in neither
            // form leaves reminder at 0 and is reported below.
            if (piece.isEmpty())
                continue;
            if (due == 0)
                FLeftOut.Add(QStringLiteral("trigger without due date"),
                             QStringLiteral("value of the \"%1\" column was").arg(column),
                             QStringLiteral("values of the \"%1\" column were").arg(column),
                             QStringLiteral(" (the task has no due date to count from)"), piece);
            else
                FLeftOut.AddColumn(column, piece);
            continue;
        }
        // The value is already computed; the call only checks its range. A trigger that fails is
        // reported and skipped, and the next one can still become the reminder.
        if (!ReadValueOrReport(&FLeftOut, FColumnNames.value(FColReminder), piece, [this] { return RowName(); },
                               QStringLiteral("a reminder outside the calendar"), [&] {
                                   CheckedImportedDate(reminder,
                                                       [&] { return QStringLiteral("Reminder \"%1\"").arg(piece); });
                               }))
            continue;
        if (first) {
            aTask->ReminderItem().SetNewReminderDateTime(reminder, !aTask->IsCompleted());
            first = false;
        } else {
            // Each further reminder is put at the top of the note, so later ones stand above
            // earlier ones.
            aTask->Note().prepend(QStringLiteral("Second reminder: ")
                                  + FormatDateTime(QStringLiteral("c"), reminder, TEnvironment::Get().FormatSettings()));
        }
    }
}

// Looks the context up by name and creates it if there is none, so tasks that share a tag share
// one ID.
qint32 TTickTickImport::ContextID(const QString &aName)
{
    TTaskPlacesList &places = FDataBase.PlacesList();
    TTaskPlace *place = places.FindPlaceByName(aName);
    if (!place)
        place = places.AddNewItem(aName);
    return place->ID();
}

// Moves each task that names a parent from its list to below that parent. A link that cannot be
// made is logged, and the task stays where it is.
void TTickTickImport::LinkParents()
{
    for (const TTaskNodeWithNewParent &link : FNewParents) {
        TTaskNode *parent = FTasksByID.value(link.NewParentID);
        // Checked against the tree as earlier moves have left it. If A names B and B names A, A is
        // moved below B first; then A is a descendant of B, so the second link is refused and no
        // cycle arises.
        if (parent && (parent == link.TaskNode || parent->IsDescendantOf(link.TaskNode))) {
            FErrorsLog << QStringLiteral("ERROR: The task \"%1\" names itself or one of its subtasks as parent "
                                         "(ID=%2); it stays where it is.")
                              .arg(ShortExcerpt(link.TaskNode->Caption()))
                              .arg(link.NewParentID);
        } else if (parent && !link.TaskNode->FitsBelow(parent)) {
            FErrorsLog << QStringLiteral("ERROR: The task \"%1\" would be nested more than %2 levels deep below its "
                                         "parent (ID=%3); it stays where it is.")
                              .arg(ShortExcerpt(link.TaskNode->Caption()))
                              .arg(TTaskNode::KMaxTreeDepth)
                              .arg(link.NewParentID);
        } else if (parent) {
            link.TaskNode->MoveToNewParent(parent, -1, false);
        } else {
            // A task has at most one entry in FNewParents, so one that was not moved is still a
            // direct child of its list node.
            const TTaskNode *list = link.TaskNode->Parent();
            FErrorsLog << QStringLiteral("ERROR: Parent with ID=%1 not found in the csv file. Will keep the task \"%2\" in "
                                         "the root of its list \"%3\"")
                              .arg(link.NewParentID)
                              .arg(ShortExcerpt(link.TaskNode->Caption()),
                                   ShortExcerpt(list ? list->Caption() : QString()));
        }
    }
}

bool ImportFromTickTickFormat(TTavoroDataBase &aDataBase, const QString &aFileName, QStringList &aErrorsLog)
{
    // Takes a new importer for each file, because the column names, lists and task IDs gathered
    // during an import are not reset by Import.
    TTickTickImport import(aDataBase, aErrorsLog);
    return import.Import(aFileName);
}
