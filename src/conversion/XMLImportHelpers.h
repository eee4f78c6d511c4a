#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"

#include <QString>
#include <QStringList>
#include <type_traits>
#include <vector>

class TTaskNode;
class TTavoroDataBase;

// Small pieces the XML importers share.

// "New tasks: 3. New contexts: 1."
QString ImportSummaryText(int aNewTasks, int aNewContexts);

// The node a reader fills: aTaskNode, or the database's task tree root for nullptr.
TTaskNode *ImportTargetNode(TTavoroDataBase &aDataBase, TTaskNode *aTaskNode);

// Replaces the task's note with the lines of aText (CR LF, LF or CR breaks).
void SetTaskNoteText(TTaskNode &aTaskNode, const QString &aText);
// The note as one text, every line ended with CR LF.
QString TaskNoteText(const TTaskNode &aTaskNode);

// The readers create a list's tasks last-first, which fixes the order of what reading them adds
// (new contexts and flags, GUIDs). Each is appended, and the batch goes to aPosition in document
// order when it is finished or left, also by an error.
class TBackwardsChildBatch
{
public:
    TBackwardsChildBatch(TTaskNode &aParent, int aPosition);
    ~TBackwardsChildBatch();
    TBackwardsChildBatch(const TBackwardsChildBatch &) = delete;
    TBackwardsChildBatch &operator=(const TBackwardsChildBatch &) = delete;

    void Finish();

private:
    TTaskNode &FParent;
    int FFirst;
    int FPosition;
    bool FFinished = false;
};

// Outline readers descend one level per nesting step; before they read the children of a task
// at aDepth levels below the import target, this refuses children deeper than a task tree may
// grow (also in documents built in memory, which the XML layer's depth limit does not cover).
void CheckImportNestingDepth(int aDepth);

// Dates computed from values in a file (a due date minus a lead time, a reminder offset) must lie
// in the calendar (years 1 to 9999): outside it they could be neither written to the converted
// document nor read back. Returns aValue; raises EConvertError naming aSource otherwise.
TDateTime CheckedImportedDate(TDateTime aValue, const QString &aSource);
// The same with aSource a callable giving the name, built only for a date that fails.
template <typename S>
    requires std::is_invocable_r_v<QString, S &>
TDateTime CheckedImportedDate(TDateTime aValue, S &&aSource)
{
    return IsCalendarDateTime(aValue) ? aValue : CheckedImportedDate(aValue, QString(aSource()));
}
// aDueDate minus aLeadTime, checked as above.
TDateTime ImportedStartDate(TDateTime aDueDate, double aLeadTime);

// The CSV readers' high, medium and low priorities, so that every reader gives a priority of
// its source the same importance (and the goal mark for the highest).
enum class TImportedPriority { Low, Medium, High };
void SetImportedPriority(TTaskNode &aTask, TImportedPriority aPriority);

// A value that one item of an input could not give, as a line of the converter's errors file:
// ERROR: Could not read the "Priority" value "p1" of the task "Buy milk" on line 4; it is left
// out ('p1' is not a valid integer value).
QString LeftOutValueLine(const QString &aName, const QString &aValue, const QString &aItem, const QString &aReason);

// The failure of one item as a reader names it when it raises ExLoadError around it: the
// class name, ": " and the message. A failure inside a nested item arrives as ExLoadError
// already; the first level around it names that class, the further levels keep the text as it
// is, so the class is said once however deep the failure lies.
QString LoadErrorCauseText(const std::exception &aError);

// Runs aRead, which reads one value of one item. When it raises and there is an errors list,
// that value is what the failure costs: a line naming it goes to the list and the result is
// false, so the item and the rest of the input are still read. Without a list the error
// passes on, for callers that have nowhere to report it. aItem is the item's name, or a
// callable giving it: readers of large inputs build the name only for a value that fails.
template <typename I, typename F>
bool ReadValueOrReport(QStringList *aErrors, const QString &aName, const QString &aValue, I &&aItem, F &&aRead)
{
    if (!aErrors) {
        aRead();
        return true;
    }
    try {
        aRead();
        return true;
    } catch (const Exception &e) {
        if constexpr (std::is_invocable_v<I &>)
            *aErrors << LeftOutValueLine(aName, aValue, aItem(), e.Message());
        else
            *aErrors << LeftOutValueLine(aName, aValue, aItem, e.Message());
        return false;
    }
}

// What one import leaves out without failing: values it does not convert (or could not convert)
// and items of kinds it does not read. Each kind becomes one line of the errors file for the
// whole file, with how many there were and up to two examples, never one line per item. No
// text is built for a value once two examples are kept.
class TLeftOut
{
public:
    // aOne and aMany complete "N ... not converted", e.g. 'value of the "AUTHOR" column was'.
    void Add(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason,
             const QString &aValue);
    void AddColumn(const QString &aColumn, const QString &aValue, const QString &aReason = QString());
    // The same, the example naming the item the value came from: '"today" of the task "Call"'.
    // aItem gives that name; it is called only while examples are kept.
    template <typename I>
        requires std::is_invocable_r_v<QString, I &>
    void AddColumn(const QString &aColumn, const QString &aValue, const QString &aReason, I &&aItem)
    {
        TEntry &e = ColumnEntry(aColumn, aReason);
        ++e.Count;
        if (e.Examples.size() < 2)
            AddExample(e, aValue, aItem());
    }
    // A column named only when its values differ: a one-person export carries its owner's name
    // in every row, which says nothing the user does not know.
    void AddColumnIfVaried(const QString &aColumn, const QString &aValue);
    // Items the reader kept but read otherwise than the file has them: aOne and aMany complete
    // "N ...", e.g. 'tasks had no level; they were read at level 1', and the examples are the
    // items' names, which aItem gives (called only while examples are kept).
    template <typename I>
        requires std::is_invocable_r_v<QString, I &>
    void AddItem(const QString &aKey, const QString &aOne, const QString &aMany, I &&aItem)
    {
        TEntry &e = Entry(TKind::Items, aKey, aOne, aMany, QString());
        ++e.Count;
        if (e.Examples.size() < 2)
            AddExample(e, QString(), aItem());
    }
    // Appends one line per kind, in the order the kinds were first met.
    void Report(QStringList &aErrors) const;
    bool IsEmpty() const { return FEntries.empty(); }

private:
    enum class TKind { Values, Column, Items };
    struct TEntry
    {
        TKind Kind;
        QString Key, One, Many, Reason;
        int Count = 0;
        QStringList Examples;
        // Set for a column named only when its values differ: its first value, and whether
        // another one came.
        bool OnlyIfVaried = false;
        bool Varied = false;
        QString First;
    };
    // The entry of that kind and key; a new one takes the texts.
    TEntry &Entry(TKind aKind, const QString &aKey, const QString &aOne, const QString &aMany,
                  const QString &aReason);
    // A column's texts are built once, for its first value.
    TEntry &ColumnEntry(const QString &aColumn, const QString &aReason);
    // Keeps '"value" of item' or '"value"' as an example, once; for items, their name.
    static void AddExample(TEntry &aEntry, const QString &aValue, const QString &aItem);
    std::vector<TEntry> FEntries;
    size_t FLast = 0;
};
