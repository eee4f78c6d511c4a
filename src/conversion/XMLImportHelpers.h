#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlLayer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>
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
        TEntry &e = FEntries[ColumnKind(aColumn, aReason)];
        if (Count(e))
            AddExample(e, aValue, aItem());
    }
    // A column named only when its values differ: a one-person export carries its owner's name
    // (and its owner's time zone) in every row, which says nothing the user does not know.
    // A value in a row beyond the header's last column, which names no column to read it as.
    void AddBeyondHeader(const QString &aValue);
    void AddColumnIfVaried(const QString &aColumn, const QString &aValue, const QString &aReason = QString());
    // Items the reader kept but read otherwise than the file has them: aOne and aMany complete
    // "N ...", e.g. 'tasks had no level; they were read at level 1', and the examples are the
    // items' names, which aItem gives (called only while examples are kept).
    template <typename I>
        requires std::is_invocable_r_v<QString, I &>
    void AddItem(const QString &aKey, const QString &aOne, const QString &aMany, I &&aItem)
    {
        TEntry &e = FEntries[Entry(TForm::Items, QStringLiteral("item ") + aKey, aOne, aMany, QString())];
        if (Count(e))
            AddExample(e, QString(), aItem());
    }
    // An attribute or a child element of an XML input, by the name of the element it belongs to.
    void AddAttribute(const QString &aElement, const QString &aName, const QString &aValue);
    void AddElement(const QString &aParent, const QString &aName, const QString &aValue);
    // A kind's number for the Add below, so that a reader of a large file looks a kind up once,
    // not for every value. A kind that nothing is added to is not reported.
    int Kind(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason = QString());
    int ColumnKind(const QString &aColumn, const QString &aReason = QString());
    void Add(int aKind, const QString &aValue);
    // aValue gives the value's text; it is called only while fewer than two examples are kept.
    template <typename F>
        requires std::is_invocable_r_v<QString, F &>
    void Add(int aKind, F &&aValue)
    {
        TEntry &e = FEntries[aKind];
        if (Count(e))
            AddExample(e, aValue(), QString());
    }
    // Appends one line per kind, in the order the kinds were first met.
    void Report(QStringList &aErrors) const;
    bool IsEmpty() const { return FMet == 0; }

private:
    enum class TForm { Values, Items };
    struct TEntry
    {
        TForm Form;
        QString Key, One, Many, Reason;
        int Count = 0;
        int FirstMet = -1;
        QStringList Examples;
        // Set for a column named only when its values differ: its first value, and whether
        // another one came.
        bool OnlyIfVaried = false;
        bool Varied = false;
        QString First;
    };
    // The kind of that key; a new one takes the texts.
    int Entry(TForm aForm, const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason);
    // Counts one value of the entry; true when it still wants an example.
    bool Count(TEntry &aEntry);
    // Keeps '"value" of item' or '"value"' as an example, once; for items, their name.
    static void AddExample(TEntry &aEntry, const QString &aValue, const QString &aItem);
    std::vector<TEntry> FEntries;
    // Kinds by key: a reader may make many, one per time zone that no table knows. A large
    // file repeats one kind many times over: the kind met last is tried first.
    QHash<QString, int> FKinds;
    int FLast = -1;
    int FMet = 0;
};

// What an XML reader leaves out of one element, named in aLeftOut. aKnown holds the names the
// reader takes and those it keeps as layout (state of the program that wrote the file, which
// means nothing to a user). Named are each attribute with a value whose name is not known
// (namespace declarations never are),
void AddLeftOutAttributes(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aKnown);
// one element not taken, by its parent's name, when it holds anything: its text, or its XML
// when it holds elements; an element without elements has its attributes named beyond aLayout,
void AddLeftOutElement(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aLayout);
// and each child element whose name is neither known nor, ignoring case, one of aKnownCI. With
// bKnownChildAttributes, the attributes of the known children are named too, beyond aLayout.
void AddLeftOutChildren(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aKnown,
                        std::initializer_list<const char *> aKnownCI, const TXMLNameSet &aLayout,
                        bool bKnownChildAttributes = false);
