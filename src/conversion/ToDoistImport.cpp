#include "conversion/ToDoistImport.h"

#include "conversion/CSVLeftOutColumns.h"
#include "conversion/CSVRecordReader.h"
#include "conversion/XMLImportHelpers.h"
#include "database/TavoroDataBase.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "model/TaskNode.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

// The cell's text; '' for a column the file or the row lacks.
QStringView Cell(const TCSVRecord &aRecord, int aColumn)
{
    return aRecord.FieldText(aColumn);
}

// Whether the row's kind, in lower case, is aName: every row asks, so plain ASCII letters are
// compared in place.
template <size_t N> bool IsKind(QStringView aKind, const char (&aName)[N])
{
    constexpr qsizetype size = N - 1;
    if (aKind.size() != size)
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = aKind[i].unicode();
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != static_cast<unsigned char>(aName[i]))
            return c > 0x7F && aKind.toString().toLower() == QLatin1String(aName);
    }
    return true;
}

// What an export keeps for Todoist itself is never named: a task's collapsed state in the view,
// and the language each date is written in (read with its date); the unit of a duration is named
// with the duration. Rows of the kind "meta" say how the project is shown ("view_style=list").
// A duration and an assignee are losses whatever their values look like; any other column is
// named for a text a person wrote. Names are Todoist's.
const TLeftOutRule &TodoistRule()
{
    static const TLeftOutRule rule(
        {"IS_COLLAPSED", "DATE_LANG", "DEADLINE_LANG", "DURATION_UNIT"},
        {{"DURATION", "value of the \"DURATION\" column was", "values of the \"DURATION\" column were"},
         {"RESPONSIBLE", "value of the \"RESPONSIBLE\" column was", "values of the \"RESPONSIBLE\" column were"}});
    return rule;
}
const char kProgramStateKind[] = "meta";

// 1 to 12 for an English month name or its abbreviation, 0 otherwise.
int MonthNumber(const QString &aName)
{
    static const char *const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
    const QString name = aName.toLower();
    if (name.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const QLatin1String full(kMonths[m]);
        if (name == full || name == full.left(3) || (m == 8 && name == QLatin1String("sept")))
            return m + 1;
    }
    return 0;
}

// "09:35", "9:35:10", "9:35 pm", "9pm"; false for anything else.
bool TryReadTimeOfDay(const QString &aText, TDateTime &aTime)
{
    static const QRegularExpression kTime(
        QStringLiteral("^(\\d{1,2})(?::(\\d{2}))?(?::(\\d{2}))?\\s*(?:([ap])\\.?m\\.?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = kTime.match(aText);
    if (!m.hasMatch())
        return false;
    int hour = m.captured(1).toInt();
    const bool twelveHour = m.capturedLength(4) > 0;
    // A bare number is no time unless it says am or pm.
    if (!twelveHour && m.capturedLength(2) == 0)
        return false;
    if (twelveHour) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (m.captured(4).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0 ? 12 : 0);
    }
    return TryEncodeTime(hour, m.captured(2).toInt(), m.captured(3).toInt(), 0, aTime);
}

// A due date written as an absolute English date with a year, with or without a time: "2 Jan
// 2025", "Jan 2, 2025 9:35 pm", "2025-01-02T09:35". Relative and recurring texts ("today",
// "every sun") and dates without a year give false: they name no one day.
bool TryReadDueDate(const QString &aText, TDateTime &aValue)
{
    static const QRegularExpression kISO(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}:\\d{2}(?::\\d{2})?))?$"));
    static const QRegularExpression kDayFirst(
        QStringLiteral("^(\\d{1,2})\\s+([A-Za-z]+)\\.?,?\\s+(\\d{4})(?:,?\\s+(.+))?$"));
    static const QRegularExpression kMonthFirst(
        QStringLiteral("^([A-Za-z]+)\\.?\\s+(\\d{1,2}),?\\s+(\\d{4})(?:,?\\s+(.+))?$"));
    // Every form holds a year of four digits: a text without one is no date, and the patterns
    // are not tried on it.
    int digits = 0;
    for (const QChar c : aText) {
        digits = c.unicode() >= '0' && c.unicode() <= '9' ? digits + 1 : 0;
        if (digits == 4)
            break;
    }
    if (digits < 4)
        return false;
    const QString text = Trim(aText).simplified();
    int year = 0, month = 0, day = 0;
    QString time;
    if (const QRegularExpressionMatch m = kISO.match(text); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
        time = m.captured(4);
    } else if (const QRegularExpressionMatch d = kDayFirst.match(text); d.hasMatch()) {
        day = d.captured(1).toInt();
        month = MonthNumber(d.captured(2));
        year = d.captured(3).toInt();
        time = d.captured(4);
    } else if (const QRegularExpressionMatch f = kMonthFirst.match(text); f.hasMatch()) {
        month = MonthNumber(f.captured(1));
        day = f.captured(2).toInt();
        year = f.captured(3).toInt();
        time = f.captured(4);
    } else {
        return false;
    }
    TDateTime date = 0, timeOfDay = 0;
    if (month == 0 || !TryEncodeDate(year, month, day, date))
        return false;
    if (!time.isEmpty() && !TryReadTimeOfDay(time, timeOfDay))
        return false;
    aValue = date + timeOfDay;
    return true;
}

// The rule the lines on dates not read state.
const QString kDateRule = QStringLiteral(" (a due date is read only from an absolute English date with a year, such as "
                                         "\"2 Jan 2025\", where \"DATE_LANG\" is \"en\" or empty)");

const QString kDeadlineRule = QStringLiteral(" (a deadline is read only from an absolute English date with a year, "
                                             "such as \"2 Jan 2025\", where \"DEADLINE_LANG\" is \"en\" or empty)");

// A date column's text, read as TryReadDueDate does where aLanguage is English or empty.
bool ReadEnglishDate(const QString &aText, QStringView aLanguage, TDateTime &aValue)
{
    const QStringView language = TrimmedView(aLanguage);
    return (language.isEmpty() || AnsiSameText(language.toString(), QStringLiteral("en"))) && TryReadDueDate(aText, aValue);
}

// Where a task was placed, for the errors file: " (below \"Parent\")", or at the top level.
QString PlaceText(const TTaskNode &aParent)
{
    if (!aParent.Parent())
        return QStringLiteral(" (at the top level)");
    return QStringLiteral(" (below \"%1\")").arg(ShortExcerpt(aParent.Caption()));
}

} // namespace

QString ImportFromToDoistFormat(TTavoroDataBase &aDataBase, const QString &aFileName, TTaskNode *aTaskNodeRoot,
                                QStringList *aErrors)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    TTextLineReader reader(&file);

    // The header is the first line that is not blank; a file without one, or one that opens
    // with a section line, has no data section and is not ours.
    QString headerLine;
    do {
        if (!reader.ReadLine(headerLine))
            return QString();
    } while (Trim(headerLine).isEmpty());
    if (Trim(headerLine).startsWith(QLatin1Char('[')))
        return QString();
    // The header's names are views into its record, which a header of a million columns
    // costs no more than twice.
    TCSVRecord header;
    try {
        header.SetAsText(headerLine);
    } catch (const ECSVSyntaxError &) {
        throw ExImportXMLFormat(QStringLiteral("Invalid Todoist format"));
    }
    headerLine.clear();
    const int columnCount = header.FieldCount();
    const auto name = [&](int aColumn) { return TrimmedView(header.FieldText(aColumn)); };
    // Columns are found by name: exports of different years order and name them differently.
    // One pass over the header, however wide, for all the columns read.
    enum { kType, kContent, kIndent, kDescription, kPriority, kDate, kDateLang, kDeadline, kDeadlineLang, kTimeZone,
           kDuration, kDurationUnit, kAuthor, kColumnsRead };
    static constexpr QLatin1StringView kNames[kColumnsRead] = {
        QLatin1StringView("TYPE"),          QLatin1StringView("CONTENT"),  QLatin1StringView("INDENT"),
        QLatin1StringView("DESCRIPTION"),   QLatin1StringView("PRIORITY"), QLatin1StringView("DATE"),
        QLatin1StringView("DATE_LANG"),     QLatin1StringView("DEADLINE"), QLatin1StringView("DEADLINE_LANG"),
        QLatin1StringView("TIMEZONE"),      QLatin1StringView("DURATION"), QLatin1StringView("DURATION_UNIT"),
        QLatin1StringView("AUTHOR")};
    int found[kColumnsRead];
    std::fill(std::begin(found), std::end(found), -1);
    for (int i = 0; i < columnCount; ++i) {
        const QStringView n = name(i);
        for (int k = 0; k < kColumnsRead; ++k)
            if (found[k] < 0 && n.size() == kNames[k].size() && n.compare(kNames[k], Qt::CaseInsensitive) == 0)
                found[k] = i;
    }
    const auto column = [&](int aColumn) { return found[aColumn]; };
    const int type = column(kType);
    const int content = column(kContent);
    const int indentColumn = column(kIndent);
    const int descriptionColumn = column(kDescription);
    const int priorityColumn = column(kPriority);
    const int dateColumn = column(kDate);
    const int dateLangColumn = column(kDateLang);
    const int deadlineColumn = column(kDeadline);
    const int deadlineLangColumn = column(kDeadlineLang);
    const int timeZoneColumn = column(kTimeZone);
    const int durationColumn = column(kDuration);
    const int durationUnitColumn = column(kDurationUnit);
    const int authorColumn = column(kAuthor);
    if (type < 0 || content < 0)
        throw ExImportXMLFormat(QStringLiteral("Invalid Todoist format"));
    TLeftOut leftOut;
    // The header's columns each kind of row does not convert: what they hold is named as left
    // out, a column of both kinds of row on one line.
    std::vector<int> taskLeavesOut, noteLeavesOut;
    TCSVLeftOutColumns columnsLeftOut(leftOut, TodoistRule(), name);
    const QString authorName = authorColumn >= 0 ? name(authorColumn).toString() : QString();
    {
        const int taskReads[] = {type, content, indentColumn, descriptionColumn, priorityColumn, dateColumn,
                                 deadlineColumn, timeZoneColumn};
        const int noteReads[] = {type, content, dateColumn, timeZoneColumn};
        for (int i = 0; i < columnCount; ++i) {
            const bool task = std::find(std::begin(taskReads), std::end(taskReads), i) == std::end(taskReads);
            const bool note = std::find(std::begin(noteReads), std::end(noteReads), i) == std::end(noteReads);
            if ((!task && !note) || !columnsLeftOut.AddColumn(i))
                continue;
            if (task)
                taskLeavesOut.push_back(i);
            if (note)
                noteLeavesOut.push_back(i);
        }
    }

    TTaskNode *const importRoot = aTaskNodeRoot ? aTaskNodeRoot : aDataBase.TaskTreeRootNode();
    // The node the levels count from: the import's root, or the folder of the section the
    // rows follow.
    TTaskNode *root = importRoot;
    TTaskNode *last = root;
    int level = 0;
    int count = 0;
    TUnclosedQuotes unclosedQuotes(aErrors);
    // Records follow RFC 4180: a quoted comment may run over several lines.
    TCSVRecord record;
    for (;;) {
        const qint64 line = reader.LinesRead() + 1;
        if (!ReadHandEditedCSVRecord(record, reader, unclosedQuotes))
            break;
        const QStringView kind = TrimmedView(Cell(record, type));
        const bool isTask = IsKind(kind, "task");
        const bool isNote = !isTask && IsKind(kind, "note");
        const QString caption = Cell(record, content).toString();
        const auto rowName = [&] {
            if (isTask)
                return QStringLiteral("the task \"%1\" on line %2").arg(ShortExcerpt(caption)).arg(line);
            return QStringLiteral("the %1 on line %2").arg(isNote ? QStringLiteral("note") : QStringLiteral("row")).arg(line);
        };
        if (aErrors) {
            for (const TCSVRecord::TDroppedNULs &dropped : record.DroppedNULs())
                *aErrors << DroppedNULsLine(name(dropped.Field).toString(), rowName(), dropped.Count);
        }

        if (isTask) {
            const QStringView indentText = Cell(record, indentColumn);
            // A level that cannot be read keeps the current one, the top level before any task:
            // the task follows the last. With an errors list a task without a level is kept as
            // a matter of course, and all of them share one line.
            int indent = std::max(level, 1);
            const bool noLevel = aErrors && TrimmedView(indentText).isEmpty();
            const bool indentRead =
                !noLevel
                && ReadValueOrReport(aErrors ? &leftOut : nullptr, QStringLiteral("INDENT"), indentText.toString(),
                                     rowName, NotAWholeNumber(), [&] {
                    int value = 0;
                    if (indentColumn < 0)
                        throw EConvertError(QStringLiteral("the file has no \"INDENT\" column"));
                    if (!TryDecimalTextToInt(TrimmedView(indentText), value))
                        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(indentText));
                    indent = value;
                });
            // Levels start at 1; a lower one would make the top-level tasks after it its children.
            if (indentRead && indent < 1) {
                // A file can do this on every row: one line for all.
                if (aErrors)
                    leftOut.AddItem(QStringLiteral("INDENT below 1"),
                                    QStringLiteral("task had an \"INDENT\" level below 1; it was read at level 1"),
                                    QStringLiteral("tasks had \"INDENT\" levels below 1; they were read at level 1"),
                                    [&] {
                                        const QString value = TrimmedView(indentText).toString();
                                        return QStringLiteral("\"%1\" of ").arg(ShortExcerpt(value)) + rowName();
                                    });
                indent = 1;
            }
            // The level follows the numbers in the file, not the depth in the tree.
            TTaskNode *parent = nullptr;
            if (indent == level) {
                parent = last == root ? root : last->Parent();
            } else if (indent > level && aErrors && last->Level() + 1 > TTaskNode::KMaxTreeDepth) {
                // Too deep for the tree: the task stands beside the last one instead of below it.
                // A file can do this on every row: one line for all.
                leftOut.AddItem(QStringLiteral("too deep"),
                                QStringLiteral("task would be nested more than %1 levels deep; it stands beside "
                                               "the task before it")
                                    .arg(TTaskNode::KMaxTreeDepth),
                                QStringLiteral("tasks would be nested more than %1 levels deep; each stands beside "
                                               "the task before it")
                                    .arg(TTaskNode::KMaxTreeDepth),
                                rowName);
                parent = last->Parent();
            } else if (indent > level) {
                level = indent;
                parent = last;
            } else {
                TTaskNode *n = last;
                while (indent < level) {
                    if (!n->Parent() || n->Parent() == root) {
                        parent = root;
                        break;
                    }
                    n = n->Parent();
                    --level;
                }
                if (!parent)
                    parent = n->Parent();
            }
            last = parent->AddChild(caption, -1);
            ++count;
            if (noLevel)
                leftOut.AddItem(QStringLiteral("INDENT"),
                                QStringLiteral("task had no \"INDENT\" level; it was read at the level of the task "
                                               "before it"),
                                QStringLiteral("tasks had no \"INDENT\" level; they were read at the level of the "
                                               "task before them"),
                                [&] { return rowName() + PlaceText(*parent); });

            // The description opens the note; comments (note rows) follow it.
            const QStringView description = Cell(record, descriptionColumn);
            if (!description.isEmpty())
                last->Note() = SplitLines(description.toString());

            // Todoist numbers its priorities from 1, the highest, to 4, none.
            const QStringView priority = TrimmedView(Cell(record, priorityColumn));
            switch (priority.size() == 1 ? priority[0].unicode() : 0) {
            case '1':
                SetImportedPriority(*last, TImportedPriority::High);
                break;
            case '2':
                SetImportedPriority(*last, TImportedPriority::Medium);
                break;
            case '3':
                SetImportedPriority(*last, TImportedPriority::Low);
                break;
            case '4':
                break;
            default:
                if (!priority.isEmpty())
                    leftOut.AddColumn(QStringLiteral("PRIORITY"), priority.toString(),
                                      QStringLiteral(" (Todoist priorities are 1 to 4)"));
            }

            // The date is free text in the export's language; only an absolute English one is
            // read. Its time zone and language matter only with it.
            const QString date = TrimmedView(Cell(record, dateColumn)).toString();
            TDateTime due = 0;
            if (!date.isEmpty() && !ReadEnglishDate(date, Cell(record, dateLangColumn), due))
                leftOut.AddColumn(QStringLiteral("DATE"), date, kDateRule, rowName);
            // A due date without a time of day is the same day in every zone.
            if (due != 0 && due != DateOf(due)) {
                const QString zone = TrimmedView(Cell(record, timeZoneColumn)).toString();
                // Times are written in the user's zone, which a one-person export repeats on
                // every row; only tasks of several zones lose the difference between them.
                if (!zone.isEmpty())
                    leftOut.AddColumnIfVaried(QStringLiteral("TIMEZONE"), zone,
                                              QStringLiteral(" (due times are taken as written)"));
            }
            // The deadline is the day the task must be done by: the due date. A date to do it
            // on before that stays as the start.
            TDateTime start = 0;
            const QStringView deadlineText = TrimmedView(Cell(record, deadlineColumn));
            if (!deadlineText.isEmpty()) {
                const QString deadline = deadlineText.toString();
                TDateTime by = 0;
                if (!ReadEnglishDate(deadline, Cell(record, deadlineLangColumn), by)) {
                    leftOut.AddColumn(QStringLiteral("DEADLINE"), deadline, kDeadlineRule, rowName);
                } else if (due == 0) {
                    due = by;
                } else if (by == DateOf(by) && DateOf(due) == by) {
                    // The day the task is due: nothing more to keep.
                } else if (due <= by) {
                    start = due;
                    due = by;
                } else {
                    leftOut.AddItem(QStringLiteral("deadline before date"),
                                    QStringLiteral("task had a deadline (\"DEADLINE\" column) before its due date, "
                                                   "which it keeps"),
                                    QStringLiteral("tasks had a deadline (\"DEADLINE\" column) before their due date, "
                                                   "which they keep"),
                                    [&] { return QStringLiteral("\"%1\" of ").arg(deadline) + rowName(); });
                }
            }
            // A task of its own dates: none taken over from its parent.
            if (due != 0) {
                last->SetScheduleType(1);
                last->SetStartDateTime(start);
                last->SetDueDateTime(due);
            }
        } else if (isNote) {
            if (last == importRoot) {
                const QString message =
                    QStringLiteral("Invalid Todoist format: \"note\" should be added after \"task\"");
                if (!aErrors)
                    throw ExImportExport(message);
                *aErrors << QStringLiteral("ERROR: The note on line %1 stands before any task; it is left out: %2")
                                .arg(line)
                                .arg(ShortExcerpt(caption));
                continue;
            }
            // A comment's date is the stamp of when it was posted, kept by the program like a
            // modification time: not something the user set, so it is not named.
            last->Note().append(SplitLines(caption));
        } else if (IsKind(kind, "section")) {
            // A section holds the tasks after it up to the next one: a folder of its name, which
            // their levels count from.
            root = importRoot->AddChild(caption, -1);
            root->SetIsFolder(true);
            last = root;
            level = 0;
            continue;
        } else {
            // Rows of kinds to come: what they hold is named, unless it is the view's.
            bool any = false;
            for (int i = 0; i < record.FieldCount() && !any; ++i)
                any = !TrimmedView(record.FieldText(i)).isEmpty();
            if (any && kind.isEmpty()) {
                leftOut.Add(QStringLiteral("kind"), QStringLiteral("row without a \"TYPE\" was"),
                            QStringLiteral("rows without a \"TYPE\" were"), QString(), caption);
            } else if (any && !IsKind(kind, kProgramStateKind)) {
                // A kind is a value of the file like any other, and cut like one.
                const QString kindName = ShortExcerpt(kind.toString().toLower());
                leftOut.Add(QStringLiteral("kind ") + kindName,
                            QStringLiteral("row of the kind \"%1\" was").arg(kindName),
                            QStringLiteral("rows of the kind \"%1\" were").arg(kindName), QString(), caption);
            }
            continue;
        }

        const int fieldCount = record.FieldCount();
        for (const int i : isTask ? taskLeavesOut : noteLeavesOut) {
            if (i >= fieldCount)
                break;
            const QStringView text = record.FieldText(i);
            if (text.isEmpty())
                continue;
            // Every row of a one-person export names its owner.
            if (i == authorColumn) {
                if (const QStringView author = TrimmedView(text); !author.isEmpty())
                    leftOut.AddColumnIfVaried(authorName, author.toString());
                continue;
            }
            if (i == durationColumn) {
                const QStringView unit = TrimmedView(Cell(record, durationUnitColumn));
                if (!unit.isEmpty() && !TrimmedView(text).isEmpty()) {
                    columnsLeftOut.Count(i, TrimmedView(text).toString() + QLatin1Char(' ') + unit.toString());
                    continue;
                }
            }
            columnsLeftOut.Count(i, text);
        }
        for (int i = columnCount; i < fieldCount; ++i) {
            const QStringView value = TrimmedView(record.FieldText(i));
            if (!value.isEmpty())
                leftOut.AddBeyondHeader(value.toString());
        }
    }
    unclosedQuotes.Finish();
    if (aErrors)
        leftOut.Report(*aErrors);
    return QStringLiteral("New tasks: ") + QString::number(count);
}
