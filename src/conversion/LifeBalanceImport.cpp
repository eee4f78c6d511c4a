/*
 * Reads a LifeBalance exchange document into the database: nested task elements become task nodes,
 * place elements become contexts. The whole-document LoadFromLBXML checks the root element, lets
 * ReadTasks walk the outline recursively, and then lets ReadPlaces fill in the contexts. The two
 * meet in the places list: a task or an "includes" may create a context by name alone, and its own
 * place element later finds it by that name and adds hours and notes. One TLeftOut list per load
 * gathers what is not read; it exists only when the caller passes an error list.
 */
#include "conversion/LifeBalanceImport.h"

#include "conversion/XMLImportHelpers.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

const QChar kLF(10);
const QChar kCR(13);

// What a file holds that is not read, as attributes or elements, by what it means to the user.
// Program state, never named: the exchange format's version, the ids and expansion LifeBalance
// keeps for its outline. Losses, named in LifeBalance's words: a task's reminder and its flag.
// Anything else unknown is named by its own name where it holds a text a person wrote.
const TLeftOutRule &LBRule()
{
    static const TLeftOutRule rule({"version", "id", "expanded"},
                                   {{"reminder", "reminder of a task was", "reminders of tasks were"},
                                    {"flagged", "flag of a task was", "flags of tasks were"}},
                                   {{"flagged", "false"}});
    return rule;
}

// What is read, by element; the element names that are compared without case ("task", "place",
// "open") are given where the children are named.
constexpr const char *KRootChildren[] = {"outline", "places"};
// A child that ReadTasks starts to read must be added here too, or it is still checked as one that
// is not read. "byCalendar" has no attribute set of its own because the whole element is copied
// into the task's note.
constexpr const char *KTaskChildren[] = {"name", "note", "byDueDate", "byCalendar", "routinely", "anywhere", "place"};
constexpr const char *KPlaceChildren[] = {"alwaysClosed", "note", "includes"};
constexpr const char *KTaskAttributes[] = {"importance", "effort", "completed", "subtasksInOrder"};
constexpr const char *KDueAttributes[] = {"dueDate", "leadTime"};
constexpr const char *KRoutineAttributes[] = {"period", "leadTime"};
constexpr const char *KNameAttributes[] = {"name"};
constexpr const char *KOpenAttributes[] = {"days", "startTime", "endTime"};
constexpr const char *KIncludesAttributes[] = {"place"};

struct TLBNames
{
    // The empty set, for elements of which no attribute or no exactly named child is read: the
    // root, the outline and the list of places.
    TXMLNameSet None{std::span<const char *const>()};
    TXMLNameSet RootChildren{KRootChildren};
    TXMLNameSet TaskChildren{KTaskChildren};
    TXMLNameSet PlaceChildren{KPlaceChildren};
    TXMLNameSet TaskAttributes{KTaskAttributes};
    TXMLNameSet DueAttributes{KDueAttributes};
    TXMLNameSet RoutineAttributes{KRoutineAttributes};
    TXMLNameSet NameAttributes{KNameAttributes};
    TXMLNameSet OpenAttributes{KOpenAttributes};
    TXMLNameSet IncludesAttributes{KIncludesAttributes};
};

const TLBNames &LBNames()
{
    // Built on the first call and kept, since ReadTasks asks for the sets again at each nesting
    // level.
    static const TLBNames names;
    return names;
}

// Whole part of aValue x aFactor. Rounded to 9 decimals first, so that 1.15 x 100 gives 115,
// and kept within a range the setters clamp anyway.
qint32 ScaledWholePart(double aValue, double aFactor)
{
    // Cuts towards zero instead of rounding: 0.757 x 100 gives 75. The clamp has to come before
    // the cast, because converting a double outside the range of qint32 is undefined behaviour.
    const double v = std::trunc(RoundToDecimals(9, aValue * aFactor));
    return static_cast<qint32>(std::clamp(v, -1.0e9, 1.0e9));
}

// Finds contexts the database had before the import as well, so importing a known name adds to
// that context. A context created here has only its name until ReadPlaces reaches its element, if
// the file has one.
TTaskPlace *FindOrCreatePlace(TTaskPlacesList &aPlaces, const QString &aName)
{
    if (TTaskPlace *place = aPlaces.FindPlaceByName(aName))
        return place;
    return aPlaces.AddNewItem(aName);
}

// A calendar event is kept as one dated task; its element goes into the note so that nothing
// of the event is lost.
void ReadByCalendar(TTaskNode &aTask, const TXMLNode &aByCalendar, bool &bCalendarAppFound)
{
    try {
        // Done before the date is looked at, so the event stays in the note even when the date is
        // missing or unreadable. The element goes in front of the note text, which ReadTasks must
        // therefore have set already.
        SetTaskNoteText(aTask, aByCalendar.XML() + kLF + kCR + TaskNoteText(aTask));
        const TXMLNode dtStart =
            FindXMLChildByName(QStringLiteral("xcal:dtstart"), FindXMLChildByName(QStringLiteral("xcal:vevent"), aByCalendar));
        if (dtStart.IsNull())
            return;
        // Read before anything changes, so that an unreadable date or lead time leaves the task
        // undated.
        const TDateTime due = ISOTextToDateTime(LBCompactDateToISO(dtStart.Text()));
        const double leadTime = LBDurationToDays(GetXMLAttrStr(aByCalendar, QStringLiteral("leadTime")));
        // Called for its check alone, the result is dropped: an exception here goes to the catch
        // below before any schedule field has been set.
        ImportedStartDate(due, leadTime);
        aTask.SetScheduleType(1);
        aTask.SetDueDateTime(due);
        aTask.SetLeadTime(leadTime);
        // Reached only when the task was really dated, so an event without a usable start does not
        // by itself bring the "By Calendar" remark into the summary.
        bCalendarAppFound = true;
    } catch (const Exception &) {
        // The event is described in the note; a date that cannot be read is left out.
    }
}

// A date as LifeBalance writes it.
const QString &DateReason()
{
    static const QString reason = NotADateLike(QStringLiteral("2024-07-25"));
    return reason;
}

// Turns a LifeBalance period into a daily recurrence of whole days that starts now: "P7D" gives an
// interval of 7, "P1DT12H" (1.5 days) an interval of 1. A period that is absent or cannot be read
// comes back as 0 and leaves the task as it was.
void ReadRoutinely(TTaskNode &aTask, const TXMLNode &aRoutinely, TLeftOut *aLeftOut)
{
    const double period = LBDurationToDays(GetXMLAttrStr(aRoutinely, QStringLiteral("period")));
    if (period == 0)
        return;
    // Below 10^9 days: LBDurationToDays saturates its numbers.
    int interval = static_cast<int>(std::trunc(period));
    // A period under one day, such as "PT12H" (0.5), is cut to 0 above; the shortest interval used
    // is one day.
    if (interval == 0)
        interval = 1;
    // Taken once, so that the lead time check, the due date and the start of the pattern all use
    // the same moment.
    const TDateTime now = Now();
    const QString leadTimeText = GetXMLAttrStr(aRoutinely, QStringLiteral("leadTime"));
    const double leadTime = LBDurationToDays(leadTimeText);
    const QString item = QStringLiteral("the task \"%1\"").arg(aTask.Caption());
    // Checked before the first setter: when the lead time does not fit, the task gets no
    // recurrence and keeps the schedule it had.
    if (!ReadValueOrReport(aLeftOut, QStringLiteral("leadTime"), leadTimeText, item,
                           QStringLiteral("a lead time that reaches outside the calendar"),
                           [&] { ImportedStartDate(now, leadTime); }))
        return;
    aTask.SetScheduleType(2);
    aTask.SetDueDateTime(now);
    aTask.SetLeadTime(leadTime);
    TRecurrencePattern &pattern = aTask.RecurrencePattern();
    pattern.SetRecurrenceType(olRecursDaily);
    pattern.SetUseCompletionDate(true);
    pattern.SetPatternStartDate(now);
    pattern.SetInterval(interval);
}

// What is not read is named in aLeftOut, when there is one.
int ReadTasks(TTaskNode &aParentTask, const TXMLNode &aXMLNodeParent, TTaskPlacesList &aPlaces,
              const QString &aInheritedPlace, bool &bCalendarAppFound, QStringList *aErrors, TLeftOut *aLeftOut,
              int aDepth)
{
    // Each nested task element costs one level of recursion, so the depth is checked before
    // anything at this level is read or created.
    CheckImportNestingDepth(aDepth);
    int count = 0;
    const TLBNames &names = LBNames();
    // Only at depth 0 is the parent the outline itself. Deeper down it is a task element, which
    // the calling level has already checked against the task name sets; with the empty set its
    // read attributes would count as left out.
    if (aLeftOut && aDepth == 0) {
        AddLeftOutAttributes(*aLeftOut, aXMLNodeParent, names.None, LBRule());
        AddLeftOutChildren(*aLeftOut, aXMLNodeParent, names.None, {"task"}, LBRule());
    }
    for (const TXMLNode &element : aXMLNodeParent.Children()) {
        if (!SameText(element.NodeName(), QStringLiteral("task")))
            continue;
        if (aLeftOut) {
            // The node does not exist yet, so the name comes from the element. As a function, the
            // text is put together only if it is asked for.
            const auto item = [&] {
                return QStringLiteral("the task \"%1\"").arg(QuotedExcerpt(ReadLBChildText(element, QStringLiteral("name")), 60));
            };
            AddLeftOutAttributes(*aLeftOut, element, names.TaskAttributes, LBRule(), item);
            AddLeftOutChildren(*aLeftOut, element, names.TaskChildren, {"task"}, LBRule(), item);
        }
        TTaskNode *task = aParentTask.AddChild(ReadLBChildText(element, QStringLiteral("name")), -1);
        ++count;
        const QString item = QStringLiteral("the task \"%1\"").arg(task->Caption());

        // An absent attribute counts as 1, which gives priority 100 and effort 50. An importance
        // of 1.15 becomes 115, an effort of 1.5 becomes 75.
        task->SetPriority(ScaledWholePart(GetXMLAttrFloatDef(element, QStringLiteral("importance"), 1), 100));
        task->SetEffort(ScaledWholePart(GetXMLAttrFloatDef(element, QStringLiteral("effort"), 1), 50));

        const QString note = ReadLBChildText(element, QStringLiteral("note"));
        if (!note.isEmpty())
            SetTaskNoteText(*task, note);
        const QString completed = GetXMLAttrStr(element, QStringLiteral("completed"));
        if (!completed.isEmpty())
            ReadValueOrReport(aLeftOut, QStringLiteral("completed"), completed, item, DateReason(),
                              [&] { task->SetCompletionDateTimeRaw(ISOTextToDateTime(completed)); });
        // An absent attribute leaves the new task's own setting alone; a text other than "true",
        // in whatever case, switches it off.
        const QString inOrder = GetXMLAttrStr(element, QStringLiteral("subtasksInOrder"));
        if (!inOrder.isEmpty())
            task->SetCompleteSubTasksInOrder(inOrder.toLower() == QLatin1String("true"));

        const TXMLNode byDueDate = element.Child(QStringLiteral("byDueDate"));
        const TXMLNode routinely = element.Child(QStringLiteral("routinely"));
        const TXMLNode placeNode = element.Child(QStringLiteral("place"));
        if (aLeftOut) {
            const auto itemName = [&] { return QStringLiteral("the task \"%1\"").arg(QuotedExcerpt(task->Caption(), 60)); };
            AddLeftOutAttributes(*aLeftOut, byDueDate, names.DueAttributes, LBRule(), itemName);
            AddLeftOutAttributes(*aLeftOut, routinely, names.RoutineAttributes, LBRule(), itemName);
            AddLeftOutAttributes(*aLeftOut, placeNode, names.NameAttributes, LBRule(), itemName);
        }
        const QString dueDate = GetXMLAttrStr(byDueDate, QStringLiteral("dueDate"));
        if (!dueDate.isEmpty()) {
            TDateTime due = 0;
            const double leadTime = LBDurationToDays(GetXMLAttrStr(byDueDate, QStringLiteral("leadTime")));
            // Two checks with separate reasons: first the date is parsed into due, then the start
            // date is tried with the lead time. The && keeps the second from running on a date
            // that was not read, and the setters wait for both, so a failure leaves no half-set
            // schedule.
            if (ReadValueOrReport(aLeftOut, QStringLiteral("dueDate"), dueDate, item, DateReason(),
                                  [&] { due = ISOTextToDateTime(dueDate); })
                && ReadValueOrReport(aLeftOut, QStringLiteral("dueDate"), dueDate, item,
                                     QStringLiteral("its lead time reaches outside the calendar"),
                                     [&] { ImportedStartDate(due, leadTime); })) {
                task->SetScheduleType(1);
                task->SetDueDateTime(due);
                task->SetLeadTime(leadTime);
            }
        }

        const TXMLNode byCalendar = element.Child(QStringLiteral("byCalendar"));
        if (!byCalendar.IsNull())
            ReadByCalendar(*task, byCalendar, bCalendarAppFound);

        // The due date, the calendar event and the routine write the same schedule fields, so
        // their order is a ranking: a later one that can be read replaces the earlier.
        if (!routinely.IsNull())
            ReadRoutinely(*task, routinely, aLeftOut);

        // "anywhere" beats a place element, which beats the inherited place. Below a task at
        // "Home", a subtask that names neither gets "Home" too; one with "anywhere" gets no
        // context, and nor do its own subtasks unless they name one.
        QString place = aInheritedPlace;
        if (!element.Child(QStringLiteral("anywhere")).IsNull())
            place.clear();
        else if (!placeNode.IsNull())
            place = GetXMLAttrStr(placeNode, QStringLiteral("name"));
        if (!place.isEmpty())
            task->PlacesIDs().append(FindOrCreatePlace(aPlaces, place)->ID());

        // Passes on the place worked out for this task, not the one it inherited. The result
        // covers all levels below, so the outermost call returns the number of all tasks created.
        count += ReadTasks(*task, element, aPlaces, place, bCalendarAppFound, aErrors, aLeftOut, aDepth + 1);
    }
    return count;
}

// Fills in contexts from the place elements, including those that ReadTasks created by name. A
// file without a places element is accepted and changes nothing.
void ReadPlaces(TTaskPlacesList &aPlaces, const TXMLNode &aXMLNodeParent, QStringList *aErrors, TLeftOut *aLeftOut)
{
    if (aXMLNodeParent.IsNull())
        return;
    const TLBNames &names = LBNames();
    if (aLeftOut) {
        AddLeftOutAttributes(*aLeftOut, aXMLNodeParent, names.None, LBRule());
        AddLeftOutChildren(*aLeftOut, aXMLNodeParent, names.None, {"place"}, LBRule());
    }
    for (const TXMLNode &element : aXMLNodeParent.Children()) {
        if (!SameText(element.NodeName(), QStringLiteral("place")))
            continue;
        const QString name = GetXMLAttrStr(element, QStringLiteral("name"));
        if (name.isEmpty()) {
            // With an error list only this place is skipped; without one there is nowhere to
            // report it, so the exception ends the read.
            const QString message = QStringLiteral("A place of the LifeBalance file has no name.");
            if (!aErrors)
                throw EConvertError(message);
            // Its hours and notes belong to no context.
            *aErrors << QStringLiteral("ERROR: ") + message + QStringLiteral(" It is left out.");
            continue;
        }
        if (aLeftOut) {
            const auto item = [&] { return QStringLiteral("the place \"%1\"").arg(QuotedExcerpt(name, 60)); };
            AddLeftOutAttributes(*aLeftOut, element, names.NameAttributes, LBRule(), item);
            AddLeftOutChildren(*aLeftOut, element, names.PlaceChildren, {"open"}, LBRule(), item);
            // The attributes of the opening hours and inclusions sit one level deeper than the
            // calls above look, and each kind has its own set of read names.
            for (const TXMLNode &child : element.Children()) {
                if (child.HasNameCI("open"))
                    AddLeftOutAttributes(*aLeftOut, child, names.OpenAttributes, LBRule(), item);
                else if (child.HasName("includes"))
                    AddLeftOutAttributes(*aLeftOut, child, names.IncludesAttributes, LBRule(), item);
            }
        }
        TTaskPlace *place = FindOrCreatePlace(aPlaces, name);
        place->OpenCloseSchedule().LoadFromXML(element, true);
        const TXMLNode note = element.Child(QStringLiteral("note"));
        if (!note.IsNull())
            place->SetNotes(note.Text());
        // An included place may come later in the file, or have no element at all. It is created
        // by name here, and its own element, when reached, finds the same context.
        for (const TXMLNode &includes : element.ChildrenNamed(QStringLiteral("includes"))) {
            const QString included = GetXMLAttrStr(includes, QStringLiteral("place"));
            if (!included.isEmpty())
                place->AddIncludedItem(FindOrCreatePlace(aPlaces, included));
        }
    }
    // Must follow the loop: a later place element can still add an inclusion of an earlier place.
    aPlaces.UpdateIncludedBy(QStringLiteral(";"));
}

// Runs aRead with a list of what is left out, reported to aErrors (when given) afterwards.
template <typename F> auto WithLeftOut(QStringList *aErrors, F &&aRead)
{
    TLeftOut leftOut;
    // The null pointer switches off the left-out checks throughout the readers, which test it
    // before collecting names.
    auto result = aRead(aErrors ? &leftOut : nullptr);
    if (aErrors)
        leftOut.Report(*aErrors);
    return result;
}

} // namespace

QString LoadFromLBXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                      QStringList *aErrors)
{
    // Checked before the target node is fetched or anything is added, so a foreign document leaves
    // the database unchanged.
    if (!SameText(aXMLNodeParent.NodeName(), QStringLiteral("life-balance-exchange")))
        throw ExImportXMLFormat(QStringLiteral("Invalid LB XML format."));
    TTaskPlacesList &places = aDataBase.PlacesList();
    // New contexts are counted as the growth of the list, whether a task, a place or an inclusion
    // created them. With 3 before and a file naming 2, one of them known, the summary gets 1.
    const int contextsBefore = places.Count();
    bool calendarFound = false;
    TTaskNode *target = ImportTargetNode(aDataBase, aTaskNode);
    // One list for the file: a kind left out among the tasks and the places is one line.
    const int count = WithLeftOut(aErrors, [&](TLeftOut *aLeftOut) {
        if (aLeftOut) {
            AddLeftOutAttributes(*aLeftOut, aXMLNodeParent, LBNames().None, LBRule());
            AddLeftOutChildren(*aLeftOut, aXMLNodeParent, LBNames().RootChildren, {}, LBRule());
        }
        const int n = ReadTasks(*target, aXMLNodeParent.Child(QStringLiteral("outline")), places, QString(),
                                calendarFound, aErrors, aLeftOut, 0);
        ReadPlaces(places, aXMLNodeParent.Child(QStringLiteral("places")), aErrors, aLeftOut);
        return n;
    });
    QString summary = ImportSummaryText(count, places.Count() - contextsBefore);
    if (calendarFound)
        summary += QString(kLF) + kCR + kLF + kCR
            + QStringLiteral("Please note that \"By Calendar\" tasks converted to a single ZUV task each and additional "
                             "comments added to their notes. You can find all \"By Calendar\" tasks by "
                             "\"<byCalendar>\" text in the task note.");
    aDataBase.MarkToRebuildTaskNodesGUIDList();
    return summary;
}

// Reads only tasks: aXMLNodeParent is the element whose direct children are the task elements, not
// the document's root. bCalendarAppFound is only ever set to true here, so the caller has to start
// it at false.
int LoadFromLBXML(TTaskNode &aTaskNode, const TXMLNode &aXMLNodeParent, TTaskPlacesList &aPlaces,
                  const QString &aInheritedPlace, bool &bCalendarAppFound, QStringList *aErrors)
{
    return WithLeftOut(aErrors, [&](TLeftOut *aLeftOut) {
        return ReadTasks(aTaskNode, aXMLNodeParent, aPlaces, aInheritedPlace, bCalendarAppFound, aErrors, aLeftOut, 0);
    });
}

void LoadFromLBXML(TTaskPlacesList &aPlaces, const TXMLNode &aXMLNodeParent, QStringList *aErrors)
{
    WithLeftOut(aErrors, [&](TLeftOut *aLeftOut) {
        ReadPlaces(aPlaces, aXMLNodeParent, aErrors, aLeftOut);
        // WithLeftOut stores and returns the reader's result, so the function must return a value
        // although there is nothing to count.
        return 0;
    });
}

// Gives days as a fraction: "P2DT6H" is 2 + 6/24 = 2.25. The result is 0 for a text that does not
// start with "P", a unit without digits, or hours or minutes out of range, so callers cannot tell
// an unreadable duration from an empty one. Digits with no unit after them add nothing.
double LBDurationToDays(const QString &aText)
{
    const QString text = Trim(aText).toUpper();
    if (!text.startsWith(QLatin1Char('P')))
        return 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 number = 0;
    bool haveDigits = false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Saturates: no duration of interest has ten digits.
            number = std::min<qint64>(number * 10 + (c.unicode() - '0'), 999999999);
            haveDigits = true;
            continue;
        }
        if (c != QLatin1Char('D') && c != QLatin1Char('H') && c != QLatin1Char('M'))
            continue;
        if (!haveDigits)
            return 0;
        if (c == QLatin1Char('D'))
            days = number;
        else if (c == QLatin1Char('H'))
            hours = number;
        else
            minutes = number;
        // Both are reset so that the next unit needs digits of its own and does not take over this
        // one's number.
        number = 0;
        haveDigits = false;
    }
    // Hours and minutes must stay below a full day and a full hour: "PT36H" gives 0, not 1.5, and
    // "PT90M" gives 0 as well.
    if (hours >= 24 || minutes >= 60)
        return 0;
    return static_cast<double>(days) + static_cast<double>(hours) / 24.0 + static_cast<double>(minutes) / 1440.0;
}

// aIndex counts from 1, and aInsert goes in front of the character at that position. A position
// past the last character returns the text unchanged, so nothing is ever appended.
QString InsertAtIndex(const QString &aText, const QString &aInsert, int aIndex)
{
    if (aIndex < 1 || aIndex > aText.size())
        return aText;
    return aText.left(aIndex - 1) + aInsert + aText.mid(aIndex - 1);
}

// "20240725T093000" becomes "2024-07-25T09:30:00". Each position counts the separators already put
// in, so the order of the four steps matters. A bare date, "20240725", becomes "2024-07-25": with
// ten characters it is too short for positions 14 and 17, and no colons are added.
QString LBCompactDateToISO(const QString &aText)
{
    QString s = InsertAtIndex(aText, QStringLiteral("-"), 5);
    s = InsertAtIndex(s, QStringLiteral("-"), 8);
    s = InsertAtIndex(s, QStringLiteral(":"), 14);
    return InsertAtIndex(s, QStringLiteral(":"), 17);
}

QString ReadLBChildText(const TXMLNode &aXMLNode, const QString &aName)
{
    return aXMLNode.Child(aName).Text();
}
