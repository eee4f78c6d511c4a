#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <unordered_set>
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

// aText with each line break as a blank: a line of the errors file quotes a user's text that
// may hold breaks.
QString OneLine(const QString &aText);

// How much of a user's text the errors file's examples quote.
inline constexpr qsizetype ShortExcerptLength = 60;
// A user's text as the errors file's examples quote it: on one line, cut short past
// aLength characters with the length said. Also names a thing whose whole text would swell the
// output.
QString ShortExcerpt(const QString &aText, qsizetype aLength = ShortExcerptLength);

// The failure of one item as a reader names it when it raises ExLoadError around it: the
// class name, ": " and the message. A failure inside a nested item arrives as ExLoadError
// already; the first level around it names that class, the further levels keep the text as it
// is, so the class is said once however deep the failure lies.
QString LoadErrorCauseText(const std::exception &aError);

class TLeftOut;

// Why a value could not be read, in a user's words: the form the reader reads, or what is wrong
// with the value. Each completes "it is left out (...)".
QString NotAWholeNumber();
QString NotTrueOrFalse();
// 'not a date like "2024-07-25"', aExample being a date as the source program writes it.
QString NotADateLike(const QString &aExample);

// Runs aRead, which reads one value of one item. When it raises and there is a list of what is
// left out, that value is what the failure costs: it is counted there with aReason, which says
// why in the user's words (the parser's message is not theirs), and the result is false, so the
// item and the rest of the input are still read. Without a list the error passes on, for
// callers that have nowhere to report it. aItem is the item's name, or a callable giving it:
// readers of large inputs build the name only for an example.
template <typename I, typename F>
bool ReadValueOrReport(TLeftOut *aLeftOut, const QString &aName, const QString &aValue, I &&aItem,
                       const QString &aReason, F &&aRead);

// What one import leaves out without failing: values it does not convert (or could not convert)
// and items of kinds it does not read. Each kind becomes one line of the errors file for the
// whole file, with how many there were and up to two examples, never one line per item. The
// examples are the first two the file holds; no text is built for a value that cannot be one.
class TLeftOut
{
public:
    // A reader that meets items out of the file's order (last-first) places each item it reads
    // by where the item starts in the file (TXMLNode::SourceOffset), so that the examples are
    // those the file holds first. Without a place, values are taken in the order they come.
    // Places nest: a parent's is back once its children are read.
    class TPlace
    {
    public:
        TPlace(TLeftOut *aLeftOut, std::ptrdiff_t aOffset);
        ~TPlace();
        TPlace(const TPlace &) = delete;
        TPlace &operator=(const TPlace &) = delete;

    private:
        TLeftOut *FLeftOut;
        std::ptrdiff_t FPrevious = 0;
    };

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
    // The same, the example naming the item the value came from, which aItem gives. A value
    // whose text is empty leaves the item alone as the example.
    template <typename F, typename I>
        requires std::is_invocable_r_v<QString, F &> && std::is_invocable_r_v<QString, I &>
    void Add(int aKind, F &&aValue, I &&aItem)
    {
        TEntry &e = FEntries[aKind];
        if (Count(e))
            AddExample(e, aValue(), aItem());
    }
    // A value that could not be read: all of one name, for the same reason, share one line
    // that says it as the line for one value would ('Could not read the "due" value "soon" of
    // the task "Call"; it is left out (not a date like "2024-07-25")'), with how many there
    // were. aReason completes "it is left out (...)"; aItem names the value's item and is called
    // only while examples are kept.
    template <typename I>
        requires std::is_invocable_r_v<QString, I &>
    void AddUnread(const QString &aName, const QString &aValue, const QString &aReason, I &&aItem)
    {
        TEntry &e = FEntries[Entry(TForm::Unread, QStringLiteral("unread\n%1\n%2").arg(aName, aReason), aName,
                                   QString(), aReason)];
        if (Count(e))
            AddExample(e, aValue, aItem());
    }
    // Appends one line per kind, in the order the kinds were first met; kinds of placed values
    // take their turns by where they first stand in the file.
    void Report(QStringList &aErrors) const;
    bool IsEmpty() const { return FMet == 0; }

private:
    // Values not converted, items read otherwise, values that could not be read (named by One).
    enum class TForm { Values, Items, Unread };
    // Unplaced values come after every placed one, in the order they come.
    static constexpr std::ptrdiff_t kUnplaced = std::numeric_limits<std::ptrdiff_t>::max();
    // A placed value is kept as it stands and quoted when reported: a list read last-first would
    // otherwise have every value it meets quoted.
    struct TExample
    {
        QString Text;
        QString Value, Item;
        std::ptrdiff_t Place;
    };
    struct TEntry
    {
        TForm Form;
        QString Key, One, Many, Reason;
        int Count = 0;
        int FirstMet = -1;
        // Where its first value stands in the file, when it was placed.
        std::ptrdiff_t FirstPlace = kUnplaced;
        // In the file's order.
        std::vector<TExample> Examples;
        // Set for a column named only when its values differ: its first value, and whether
        // another one came.
        bool OnlyIfVaried = false;
        bool Varied = false;
        QString First;
    };
    // The kind of that key; a new one takes the texts.
    int Entry(TForm aForm, const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason);
    // Counts one value of the entry; true when it may be an example, at the current place.
    bool Count(TEntry &aEntry);
    // '"value" of item' or '"value"'; for items, their name; a value that could not be read is
    // quoted also when empty. Empty when there is nothing to show.
    static QString ExampleText(TForm aForm, const QString &aValue, const QString &aItem);
    // Keeps the value as an example, once, at its earliest place.
    void AddExample(TEntry &aEntry, const QString &aValue, const QString &aItem) const;
    std::vector<TEntry> FEntries;
    std::ptrdiff_t FPlace = kUnplaced;
    // Kinds by key: a reader may make many, one per time zone that no table knows. A large
    // file repeats one kind many times over: the kind met last is tried first.
    QHash<QString, int> FKinds;
    int FLast = -1;
    int FMet = 0;
};

template <typename I, typename F>
bool ReadValueOrReport(TLeftOut *aLeftOut, const QString &aName, const QString &aValue, I &&aItem,
                       const QString &aReason, F &&aRead)
{
    if (!aLeftOut) {
        aRead();
        return true;
    }
    try {
        aRead();
        return true;
    } catch (const Exception &) {
        if constexpr (std::is_invocable_v<I &>)
            aLeftOut->AddUnread(aName, aValue, aReason, aItem);
        else
            aLeftOut->AddUnread(aName, aValue, aReason, [&] { return QString(aItem); });
        return false;
    }
}

// What a reader does not carry is named for the user only when it costs the user something:
// a text they wrote, or a value they set, that the output does not hold. What a file keeps for
// its program (ids, formatting, layout, view state, the export's own header, ...) is never
// named, nor is a value that says what the output says anyway (a default, an assumed kind).
// Each reader declares what it knows in one TLeftOutRule; the lines name the losses in the
// source program's words.

// Whether aText reads as something a person wrote: not empty, and not a number, a truth value,
// a program's word for no value (null, undefined), a GUID, hash or id, a date or time, a
// duration, a colour, a language code or a measure. Texts found inside nested markup, which
// names none of them, are told by this.
bool IsPersonText(QStringView aText);
// Whether aText, trimmed, cannot be something a person set whatever it is the value of: empty,
// a program's word for no value, a GUID, hash or generated id, or a colour code.
bool IsNoPersonValue(QStringView aText);
// Whether aName (an attribute, element or column, any namespace prefix aside) says what a program
// keeps for itself: when an item was made, changed or saved, ids, positions, sizes, colours,
// fonts, expanded or collapsed state, language, version, and counts of saves. A name is judged by
// its whole words; one run together in lower case counts only when made wholly of a program's
// words ("datemodified", "bgcolor", "parentid"), never for such a word inside another ("guide").
bool IsProgramStateName(QStringView aName);
// Whether aText, trimmed, says that nothing is set: a zero (0, 0.0, 0.), a truth value that sets no
// mark (false, no, off), "none", an empty list.
bool IsNothingSet(QStringView aText);
// Whether aText, trimmed, is a truth value: true, false, yes, no, y, n, on, off (any case).
bool IsTruthValue(QStringView aText);
// Whether aText, trimmed, is a truth value that sets a mark: true, yes, y, on (any case).
bool IsSetMark(QStringView aText);

// A name (attribute, element or column, as the file spells it) whose values a reader knows to
// be a loss, with the words a user of the source program knows it by. aOne and aMany complete
// "N ... not converted": 'location of a task was', 'locations of tasks were'. Its values are
// named whatever they hold, unless empty or a default.
struct TLeftOutWords
{
    const char *Name;
    const char *One;
    const char *Many;
};

// A value of a name that is no loss: the output says the same (a default, an assumed kind).
// Compared trimmed, ignoring case.
struct TLeftOutDefault
{
    const char *Name;
    const char *Value;
};

// The vocabulary of one reader. A value of a name that is neither program state nor declared with
// words is named whatever it looks like (a date, a number, a code may be a person's setting)
// unless the name says it is what a program keeps for itself or the value cannot be a person's;
// it is named by its own name without namespace prefix, since a user may have chosen it (an
// outliner's column "English"). Inside an element's nested markup, which names no value, only a
// person text counts.
class TLeftOutRule
{
public:
    // Whether a name is of a family of program state that a reader tells by its form (a
    // blogging outliner's rendering switches, "fl" and a capital).
    using TNameFamily = bool (*)(std::string_view aName);

    TLeftOutRule(std::initializer_list<const char *> aProgramState, std::initializer_list<TLeftOutWords> aWords = {},
                 std::initializer_list<TLeftOutDefault> aDefaults = {}, TNameFamily aProgramStateFamily = nullptr);

    bool IsProgramState(QStringView aName) const;
    // The same for a name as the XML layer gives it, without building a text.
    bool IsProgramState(std::string_view aName) const
    {
        return FRawProgramState.contains(aName) || (FProgramStateFamily && FProgramStateFamily(aName));
    }
    // The words declared for aName, or nullptr.
    const TLeftOutWords *Words(QStringView aName) const;
    // Whether aValue of aName is no loss: empty, program state or a default; for a name without
    // words, also a name that says it is program state, a value no person sets, or one that sets
    // nothing.
    bool IsNoLoss(QStringView aName, QStringView aValue) const;
    // The kind in aLeftOut that values of aName are counted under: its words, or 'value of
    // "name" was'. A reader of a large file looks it up once per name.
    int Kind(TLeftOut &aLeftOut, const QString &aName) const;
    // Counts aValue of aName in aLeftOut unless it is no loss; aItem names the item it belongs to
    // ('the task "Call"'), called only while examples are kept. True when it was counted.
    template <typename I = QString (*)()>
        requires std::is_invocable_r_v<QString, I &>
    bool Add(TLeftOut &aLeftOut, const QString &aName, const QString &aValue, I &&aItem = NoItem) const;

    // Names what aElement holds as a child the reader does not take: the text inside it a person
    // wrote (its own text and its descendants' texts and attribute values, outside program state).
    // A declared element is counted when it holds anything, with such a text as its example when
    // there is one.
    template <typename I = QString (*)()>
        requires std::is_invocable_r_v<QString, I &>
    bool AddElement(TLeftOut &aLeftOut, const TXMLNode &aElement, I &&aItem = NoItem) const;

    // The first person text in aElement (texts and attribute values, in document order, outside
    // program state), or an empty text.
    QString FirstPersonText(const TXMLNode &aElement) const;

    static QString NoItem() { return QString(); }

    // Whether aElement holds a text, an element, or an attribute value that is no program state.
    bool HoldsValues(const TXMLNode &aElement) const;

private:
    struct TName
    {
        bool ProgramState = false;
        const TLeftOutWords *Words = nullptr;
        QStringList Defaults;
    };
    const TName *Find(QStringView aName) const;
    bool InProgramStateFamily(QStringView aName) const;
    std::vector<TLeftOutWords> FWords;
    std::unordered_set<std::string_view> FRawProgramState;
    TNameFamily FProgramStateFamily;
    QHash<QString, TName> FNames;
};

template <typename I>
    requires std::is_invocable_r_v<QString, I &>
bool TLeftOutRule::Add(TLeftOut &aLeftOut, const QString &aName, const QString &aValue, I &&aItem) const
{
    if (IsNoLoss(aName, aValue))
        return false;
    // A set mark ("true") says nothing beside its name: the item is the example.
    aLeftOut.Add(Kind(aLeftOut, aName), [&] { return IsSetMark(aValue) ? QString() : aValue; }, aItem);
    return true;
}

template <typename I>
    requires std::is_invocable_r_v<QString, I &>
bool TLeftOutRule::AddElement(TLeftOut &aLeftOut, const TXMLNode &aElement, I &&aItem) const
{
    if (IsProgramState(std::string_view(aElement.Raw().name())))
        return false;
    const QString name = aElement.NodeName();
    if (!Words(name) && IsProgramStateName(name))
        return false;
    // An element holding only a text is a value of its name, as an attribute is.
    if (aElement.ChildCount() == 0) {
        const QString text = Trim(aElement.Text());
        if (!text.isEmpty())
            return Add(aLeftOut, name, text, aItem);
    }
    const QString text = FirstPersonText(aElement);
    // Declared as a loss, an element counts when it holds anything beyond program state.
    if (text.isEmpty() && (!Words(name) || !HoldsValues(aElement)))
        return false;
    aLeftOut.Add(Kind(aLeftOut, name), [&] { return text; }, aItem);
    return true;
}

// Whether aValue only repeats aText, the item's own text, as programs store it beside the text:
// the same, URL-encoded, or as markup.
bool RepeatsText(const QString &aValue, const QString &aText);

// What an XML reader leaves out of one element, by aRule: each attribute whose name aKnown does
// not hold (namespace declarations never count) and whose value does not only repeat
// *aItemText, the element's own text,
template <typename I = QString (*)()>
    requires std::is_invocable_r_v<QString, I &>
void AddLeftOutAttributes(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aKnown,
                          const TLeftOutRule &aRule, I &&aItem = TLeftOutRule::NoItem,
                          const QString *aItemText = nullptr)
{
    // Raw names: the outline readers pass here once per element, and most names are known.
    for (pugi::xml_attribute a = aElement.Raw().first_attribute(); a; a = a.next_attribute()) {
        if (!*a.value() || aKnown.IndexOf(a.name()) >= 0)
            continue;
        const std::string_view name(a.name());
        if (aRule.IsProgramState(name))
            continue;
        if (name == "xmlns" || name.starts_with("xmlns:"))
            continue;
        const QString value = QString::fromUtf8(a.value());
        if (aItemText && RepeatsText(value, *aItemText))
            continue;
        aRule.Add(aLeftOut, QString::fromUtf8(name), value, aItem);
    }
}

// and each child element whose name is neither in aKnown nor, ignoring case, one of aKnownCI.
// With bKnownChildAttributes, the attributes of the known children are named too.
template <typename I = QString (*)()>
    requires std::is_invocable_r_v<QString, I &>
void AddLeftOutChildren(TLeftOut &aLeftOut, const TXMLNode &aElement, const TXMLNameSet &aKnown,
                        std::initializer_list<const char *> aKnownCI, const TLeftOutRule &aRule,
                        I &&aItem = TLeftOutRule::NoItem, bool bKnownChildAttributes = false)
{
    static const TXMLNameSet noNames{std::span<const char *const>()};
    for (const TXMLNode &child : aElement.Children()) {
        if (aKnown.IndexOf(child.Raw().name()) < 0
            && std::none_of(aKnownCI.begin(), aKnownCI.end(), [&](const char *aName) { return child.HasNameCI(aName); }))
            aRule.AddElement(aLeftOut, child, aItem);
        else if (bKnownChildAttributes)
            AddLeftOutAttributes(aLeftOut, child, noNames, aRule, aItem);
    }
}
