#include "conversion/OPMLXML.h"

#include "conversion/XMLImportHelpers.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString KOutline = QStringLiteral("outline");
const QString KText = QStringLiteral("text");
const QString KBody = QStringLiteral("body");
const QString KCreated = QStringLiteral("created");
const QString KCDateTime = QStringLiteral("CDateTime");
const QString KTrue = QStringLiteral("true");
// A date as outlines give it, for a user to compare theirs with.
const QString KRFC822Example = QStringLiteral("Tue, 25 Jul 2006 19:33:21 GMT");

// A blogging outliner's switches for how it renders and publishes an item: "fl" and a capital
// ("flNumberedSubs", "flMarkdown", "flDisqusComments", "flShowIcons").
bool IsOutlinerSwitch(std::string_view aName)
{
    return aName.size() > 2 && aName.starts_with("fl") && aName[2] >= 'A' && aName[2] <= 'Z';
}

// What the file keeps for the programs that write OPML, neither carried nor named: how the
// outline was shown (expanded items, scroll position, window, pins, icons, colours, headings,
// picture sizes, how a list is numbered), the outliners' ids, the kind an item is marked with
// (every outline becomes a task; links and feeds keep their addresses in the note), the names of
// the export's header and a blogging outliner's publishing marks and rendering switches. Beside
// these, any name that says it is program state (a change time, a position, a count of saves, a
// version) is not named.
const TLeftOutRule &OPMLRule()
{
    static const TLeftOutRule rule(
        {// how an item is shown: the OPML head's window, the outliners' marks (a checklist's box,
         // a heading, a colour label, a list numbered "arabic"), expansion and collapse
         "expansionState", "vertScrollState", "windowTop", "windowLeft", "windowBottom", "windowRight", "_pinned",
         "icon", "_icon", "color", "_color", "colour", "colorLabel", "heading", "listStyle", "collapsed",
         "_collapsed", "collapse", "isBreakpoint", "pgfnum", "thumbWidth", "thumbHeight",
         // ids, and an item's kind the reader assumes (every outline is a task; links and feeds
         // keep their addresses in the note)
         "id", "_id", "checkbox", "type", "structure",
         // the export's own header and the outliner's settings, also where they stand on an item
         "docs", "flavor", "source", "checkSpellingWhileTyping",
         // how a blogging outliner publishes an item (beside its "fl" switches): whether it goes
         // into the feed and when it went, the size and type it recorded for an enclosure (whose
         // address is named), and its count of stories
         "isFeedItem", "pubDate", "enclosureLength", "enclosureType", "menuEnabled", "storySerialNum"},
        {}, {}, IsOutlinerSwitch);
    return rule;
}

// The runs of letters and of digits in aText, letters in lower case, numbers without leading
// zeros: "November 2021" and "november2021" give november, 2021; "06" gives 6. With bCamelCase,
// a run also ends where a small letter meets a capital and before the last capital of a run that
// goes on in small letters: "firstEssay" gives first, essay; "basementALightpen" basement, a,
// lightpen.
QStringList LetterAndDigitRuns(const QString &aText, bool bCamelCase = false)
{
    QStringList runs;
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty() && run.front().isDigit()) {
            qsizetype zeros = 0;
            while (zeros + 1 < run.size() && run[zeros] == QLatin1Char('0'))
                ++zeros;
            run.remove(0, zeros);
        }
        if (!run.isEmpty())
            runs << run;
        run.clear();
    };
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        const bool camelCaseWord = bCamelCase && i > 0 && c.isUpper()
                                   && (aText[i - 1].isLower()
                                       || (aText[i - 1].isUpper() && i + 1 < aText.size() && aText[i + 1].isLower()));
        if (!c.isLetterOrNumber() || (!run.isEmpty() && run.back().isDigit() != c.isDigit()) || camelCaseWord)
            flush();
        if (c.isLetterOrNumber())
            run += c.toLower();
    }
    flush();
    return runs;
}

// aText's letters and digits alone, case folded: "It's amazing anyone uses Google+" gives
// "itsamazinganyoneusesgoogle".
QString LettersAndDigits(const QString &aText)
{
    QString result;
    result.reserve(aText.size());
    for (const QChar c : aText)
        if (c.isLetterOrNumber())
            result += c;
    return result.toCaseFolded();
}

// Whether a blogging outliner made aName from aText, the item's own text, as the names of its
// calendar items are made ("november2021" for "November 2021", "06" for "December 6") and of its
// posts ("firstEssayOfTheYear" for "First essay of the year"): every run of its letters and
// digits, camel case apart, is one of the text's, taken whole or camel case apart; or, as it
// drops the punctuation of a post's words and runs them together ("thePaperofrecord" for "The
// paper-of-record", "thanksInTheUsa" for "Thanks in the U.S.A."), its letters and digits are the
// text's.
bool IsNameMadeFromText(const QString &aName, const QString &aText)
{
    const QStringList runs = LetterAndDigitRuns(aName, true);
    if (runs.isEmpty())
        return false;
    const QStringList textRuns = LetterAndDigitRuns(aText) + LetterAndDigitRuns(aText, true);
    return std::all_of(runs.begin(), runs.end(), [&](const QString &r) { return textRuns.contains(r); })
           || LettersAndDigits(aName) == LettersAndDigits(aText);
}

// The attributes an outline is read from: the helper's, then the caption, the creation dates, the
// marks outliners give done items and the date some give instead, the addresses of links and
// feeds with their type, the title that stands in for a missing caption, the mark of a
// commented-out line (which is named), and the name a blogging outliner gives an item (named
// unless made from the item's text).
enum TOutlineAttr {
    olText = TOPMLHelper::oaCount, olCreated, olCDateTime, olUnderscoreComplete, olComplete, olChecked, olCompleted,
    olUrl, olXmlUrl, olHtmlUrl, olType, olTitle, olIsComment, olName, olCount
};

struct TOutlineAttrNames
{
    std::array<const char *, olCount> Names{};
    std::array<QString, olCount> Texts;
    TXMLNameSet Set;

    static std::array<const char *, olCount> List()
    {
        std::array<const char *, olCount> names{};
        std::copy(std::begin(TOPMLHelper::KAttrNames), std::end(TOPMLHelper::KAttrNames), names.begin());
        names[olText] = "text";
        names[olCreated] = "created";
        names[olCDateTime] = "CDateTime";
        names[olUnderscoreComplete] = "_complete";
        names[olComplete] = "complete";
        names[olChecked] = "checked";
        names[olCompleted] = "completed";
        names[olUrl] = "url";
        names[olXmlUrl] = "xmlUrl";
        names[olHtmlUrl] = "htmlUrl";
        names[olType] = "type";
        names[olTitle] = "title";
        names[olIsComment] = "isComment";
        names[olName] = "name";
        return names;
    }

    TOutlineAttrNames() : Names(List()), Set(Names)
    {
        for (size_t i = 0; i < Names.size(); ++i)
            Texts[i] = QString::fromLatin1(Names[i]);
    }
};

const TOutlineAttrNames &OutlineAttrNames()
{
    static const TOutlineAttrNames names;
    return names;
}

// How an example names the outline a value belongs to; an element outside outlines has none.
QString OutlineItemName(const TXMLNode &aNode)
{
    if (!aNode.HasNameCI("outline"))
        return QString();
    const std::optional<QString> text = aNode.Attribute(KText);
    if (!text)
        return QString();
    return Trim(*text).isEmpty() ? QStringLiteral("an item without text")
                                 : QStringLiteral("the item \"%1\"").arg(QuotedExcerpt(*text, 60));
}

// Whether an outliner's mark (a done or a comment mark) is set.
bool IsMarkSet(const std::optional<QString> &aValue)
{
    return aValue && SameText(Trim(*aValue), KTrue);
}

// What an outline is read with; one per document.
struct TOutlineReader
{
    const TOPMLHelper &Helper;
    TTaskPlacesList *Places;
    TTaskFlagList *Flags;
    bool LoadCompletion;
    // Where an attribute that cannot be read is counted, costing that attribute only; without
    // a list the outline fails.
    TLeftOut *Errors;
    // Each outline read leaves the document.
    bool ConsumeOutlines;

    int ReadOutlines(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition, int aDepth) const;
    // Reads one outline and its subtree; aAttribute follows the attribute being looked at (its
    // position in OutlineAttrNames(), -1 before the first).
    int ReadOutline(TTaskNode &aParent, const TXMLNode &aNode, int aDepth, int &aAttribute) const;
};

int TOutlineReader::ReadOutlines(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition, int aDepth) const
{
    // The outlines read here become tasks one level deeper than aDepth; documents built in
    // memory skip the parser's depth check.
    if (aDepth >= kMaxTaskTreeDepth)
        throw EXMLError(QStringLiteral("The outlines are nested deeper than %1 levels.").arg(kMaxTaskTreeDepth));
    if (aPosition < 0 || aPosition > aTask.ChildCount())
        aPosition = aTask.ChildCount();
    const std::vector<TXMLNode> nodes = aXMLNodeParent.Children();
    int result = 0;
    TBackwardsChildBatch batch(aTask, aPosition);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const TXMLNode &node = *it;
        if (!node.HasNameCI("outline"))
            continue;
        int attribute = -1;
        try {
            result += ReadOutline(aTask, node, aDepth, attribute);
        } catch (const std::exception &e) {
            const QString name = attribute >= 0 ? OutlineAttrNames().Texts[static_cast<size_t>(attribute)] : QString();
            throw ExLoadError(LoadErrorCauseText(e) + QStringLiteral(" OPML XML Node: \"")
                              + node.AttributeOr(KText) + QStringLiteral("\" Attribute: \"") + name
                              + QLatin1Char('"'));
        }
        if (ConsumeOutlines)
            TXMLNode(aXMLNodeParent).RemoveChild(node);
    }
    return result;
}

int TOutlineReader::ReadOutline(TTaskNode &aParent, const TXMLNode &aNode, int aDepth, int &aAttribute) const
{
    const TOutlineAttrNames &names = OutlineAttrNames();
    const TXMLAttributeTable attributes(aNode, names.Set);
    // Siblings are read last-first: the examples go by where the values stand.
    const TLeftOut::TPlace place(Errors, aNode.SourceOffset());
    const auto attr = [&](int aAttr) {
        aAttribute = aAttr;
        return attributes.Value(aAttr);
    };

    std::optional<QString> caption = attr(olText);
    // A feed list may give only the title (a failure still names "text").
    const std::optional<QString> title = attributes.Value(olTitle);
    if (!caption)
        caption = title;
    // Without an errors list the outline fails; with one, it and all below it are carried with
    // an empty caption, which loses nothing.
    if (!caption && !Errors)
        throw EConvertError(QStringLiteral("The outline has no \"text\" attribute."));
    TTaskNode &task = *aParent.AddChild(caption.value_or(QString()), -1);
    // The item is named only where a value can be reported.
    const QString item = !Errors                          ? QString()
                         : Trim(task.Caption()).isEmpty() ? QStringLiteral("an outline without text")
                                                          : QStringLiteral("the outline \"%1\"").arg(task.Caption());
    static const QString rfc822 = NotADateLike(KRFC822Example);
    // Reads one present attribute; what it cannot read costs that attribute.
    const auto read = [&](int aAttr, const QString &aValue, const QString &aReason, auto &&aRead) {
        aAttribute = aAttr;
        return ReadValueOrReport(Errors, names.Texts[static_cast<size_t>(aAttr)], aValue, item, aReason, aRead);
    };
    // Done, as this product marks it or as outliners do (a ticked item).
    const auto isChecked = [&] {
        const auto status = attr(TOPMLHelper::oaStatus);
        if (status && SameText(*status, QStringLiteral("checked")))
            return true;
        for (const int mark : {olUnderscoreComplete, olComplete, olChecked})
            if (IsMarkSet(attr(mark)))
                return true;
        return false;
    };

    if (const auto note = attr(TOPMLHelper::oaNotes))
        task.Note() = SplitLines(*note);
    // Links, feeds and included outlines keep their addresses in the note, each on a line of
    // its own.
    QStringList addresses;
    for (const int address : {olUrl, olXmlUrl, olHtmlUrl}) {
        const auto v = attr(address);
        if (v && !Trim(*v).isEmpty() && !addresses.contains(Trim(*v)))
            addresses << Trim(*v);
    }
    for (const QString &address : std::as_const(addresses))
        task.Note() << SplitLines(address);

    const std::optional<QString> completion = attr(TOPMLHelper::oaCompletion);
    if (!completion) {
        // Some outliners give a done item the date it was done instead of a mark: "2013-04-21",
        // with or without a time, or as this product writes its dates.
        const std::optional<QString> completed = attr(olCompleted);
        const QString doneOn = completed ? Trim(*completed) : QString();
        bool dated = false;
        if (IsTruthValue(doneOn)) {
            // A mark in its place.
            if (IsSetMark(doneOn))
                task.SetCompletionDateTimeRaw(Now());
        } else if (!doneOn.isEmpty()) {
            // An outliner's date that cannot be read costs that date, also where there is no
            // list to name it in: the outline is read on.
            TLeftOut unnamed;
            aAttribute = olCompleted;
            static const QString isoOrRFC822 =
                QStringLiteral("not a date like \"2013-04-21\" or \"%1\"").arg(KRFC822Example);
            dated = ReadValueOrReport(Errors ? Errors : &unnamed, names.Texts[olCompleted], *completed, item,
                                      isoOrRFC822, [&] {
                const bool iso = doneOn.size() > 4 && doneOn[4] == QLatin1Char('-');
                const TDateTime when = iso ? ISOTextToDateTime(doneOn) : Helper.DateRFC822ToDateTime(doneOn);
                task.SetCompletionDateTimeRaw(LoadCompletion ? when : Now());
            });
        }
        if (!dated && isChecked())
            task.SetCompletionDateTimeRaw(Now());
    } else if (LoadCompletion) {
        const bool done = read(TOPMLHelper::oaCompletion, *completion, rfc822, [&] {
            task.SetCompletionDateTimeRaw(Helper.DateRFC822ToDateTime(*completion));
        });
        // The date is lost, not the fact that the task is done.
        if (!done && isChecked())
            task.SetCompletionDateTimeRaw(Now());
    }

    if (const auto v = attr(TOPMLHelper::oaIsFolder))
        read(TOPMLHelper::oaIsFolder, *v, NotTrueOrFalse(), [&] { task.SetIsFolder(InvariantTextToBool(*v)); });
    if (const auto v = attr(TOPMLHelper::oaIsProject))
        read(TOPMLHelper::oaIsProject, *v, NotTrueOrFalse(), [&] { task.SetIsProject(InvariantTextToBool(*v)); });
    if (const auto v = attr(TOPMLHelper::oaTextTag))
        task.SetTextTag(*v);

    const std::optional<QString> due = attr(TOPMLHelper::oaDueDate);
    const std::optional<QString> start = attr(TOPMLHelper::oaStartDate);
    if (due || start) {
        task.SetScheduleType(1);
        task.SetDueDateTime(0);
        task.SetStartDateTime(0);
        if (due && !due->isEmpty())
            read(TOPMLHelper::oaDueDate, *due, rfc822, [&] { task.SetDueDateTime(Helper.DateRFC822ToDateTime(*due)); });
        if (start && !start->isEmpty())
            read(TOPMLHelper::oaStartDate, *start, rfc822, [&] { task.SetStartDateTime(Helper.DateRFC822ToDateTime(*start)); });
    }

    if (LoadCompletion) {
        const auto recurrence = attr(TOPMLHelper::oaRecurrence);
        if (recurrence && !recurrence->isEmpty()) {
            static const QString rule = QStringLiteral("not a repeat rule like \"FREQ=WEEKLY;BYDAY=MO\"");
            read(TOPMLHelper::oaRecurrence, *recurrence, rule, [&] {
                task.RecurrencePattern().InitWithRFC5545Format(*recurrence, task.DueDateTime());
                task.SetScheduleType(2);
            });
        }
    }

    // An empty date would enable a reminder that is due since 1899.
    if (const auto v = attr(TOPMLHelper::oaReminderDate); v && !Trim(*v).isEmpty()) {
        read(TOPMLHelper::oaReminderDate, *v, rfc822, [&] {
            // Read first, so that a date that cannot be read enables no reminder.
            const TDateTime when = Helper.DateRFC822ToDateTime(*v);
            TReminderItem &reminder = task.ReminderItem();
            reminder.SetReminderState(rstEnabled);
            reminder.SetReminderDateTime(when);
        });
    }

    if (const auto v = attr(TOPMLHelper::oaImportance))
        read(TOPMLHelper::oaImportance, *v, NotAWholeNumber(), [&] { task.SetPriority(InvariantTextToInt(*v)); });
    if (const auto v = attr(TOPMLHelper::oaUrgency))
        read(TOPMLHelper::oaUrgency, *v, NotAWholeNumber(), [&] { task.SetUrgency(InvariantTextToInt(*v)); });
    if (const auto v = attr(TOPMLHelper::oaEffort))
        read(TOPMLHelper::oaEffort, *v, NotAWholeNumber(), [&] { task.SetEffort(InvariantTextToInt(*v)); });
    if (const auto v = attr(TOPMLHelper::oaStarred))
        read(TOPMLHelper::oaStarred, *v, NotTrueOrFalse(), [&] { task.SetStarred(InvariantTextToBool(*v)); });

    if (Flags) {
        const auto v = attr(TOPMLHelper::oaFlag);
        if (v && !v->isEmpty()) {
            const TTaskFlag *flag = Flags->FindFlagByName(*v);
            if (!flag)
                flag = Flags->AddNewItem(*v);
            task.SetFlag(flag->ID());
        }
    }
    if (Places) {
        if (const auto v = attr(TOPMLHelper::oaContext))
            ParseAttributeNamesAddNew(*v, *Places, task.PlacesIDs(), Helper.CategoryDelimiter());
    }

    const int createdName = LoadCompletion ? olCreated : olCDateTime;
    if (const auto v = attr(createdName)) {
        read(createdName, *v, rfc822, [&] {
            TDateTime created = Helper.DateRFC822ToDateTime(*v);
            if (created == 0)
                created = Now();
            task.SetCreatedDateTime(created);
        });
    }

    return 1 + ReadOutlines(task, aNode, 0, aDepth + 1);
}

// Whether the items' names below aBody are the outliner's: nearly every one (nine in ten) is made
// from its item's text, and the others it made from earlier wordings of their items.
bool AreNamesTheOutliners(const TXMLNode &aBody)
{
    qsizetype itemNames = 0;
    qsizetype madeFromText = 0;
    // An explicit stack: the outlines may be nested deeper than the reader accepts.
    std::vector<pugi::xml_node> pending{aBody.Raw()};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (!TXMLNode(child).HasNameCI("outline"))
                continue;
            pending.push_back(child);
            const QString name = QString::fromUtf8(child.attribute("name").value());
            if (Trim(name).isEmpty())
                continue;
            ++itemNames;
            if (const pugi::xml_attribute text = child.attribute("text");
                text && IsNameMadeFromText(name, QString::fromUtf8(text.value())))
                ++madeFromText;
        }
    }
    return itemNames > 0 && madeFromText * 10 >= itemNames * 9;
}

// Names in aLeftOut what the outlines below aBody hold that is not read, in document order:
// attributes of other programs, a title beside a different caption, the content of included
// outlines, and elements other than outlines, each by what it holds.
void NameWhatIsNotRead(const TXMLNode &aBody, TLeftOut &aLeftOut)
{
    const TOutlineAttrNames &names = OutlineAttrNames();
    const TLeftOutRule &rule = OPMLRule();
    // An explicit stack: the outlines may be nested deeper than the reader accepts.
    std::vector<TXMLNode> pending;
    const auto pushChildren = [&](const TXMLNode &aParent) {
        const std::vector<TXMLNode> children = aParent.Children();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    };
    const bool outlinersNames = AreNamesTheOutliners(aBody);
    pushChildren(aBody);
    while (!pending.empty()) {
        const TXMLNode node = pending.back();
        pending.pop_back();
        if (!node.HasNameCI("outline")) {
            const TXMLNode parent = node.Parent();
            rule.AddElement(aLeftOut, node, [&] { return OutlineItemName(parent); });
            continue;
        }
        const auto item = [&] { return OutlineItemName(node); };
        const TXMLAttributeTable attributes(node, names.Set);
        const std::optional<QString> text = attributes.Value(olText);
        const std::optional<QString> title = attributes.Value(olTitle);
        AddLeftOutAttributes(aLeftOut, node, names.Set, rule, item, text ? &*text : nullptr);
        // Without a text, the title is the caption.
        if (text && title && !RepeatsText(*title, *text))
            rule.Add(aLeftOut, names.Texts[olTitle], *title, item);
        if (const std::optional<QString> name = attributes.Value(olName);
            name && !outlinersNames && !(text && IsNameMadeFromText(*name, *text)))
            rule.Add(aLeftOut, names.Texts[olName], *name, item);
        // A commented-out line (and all below it) is greyed out and no part of the outline's
        // content in its outliner; here it is an ordinary task.
        if (IsMarkSet(attributes.Value(olIsComment)))
            aLeftOut.AddItem(QStringLiteral("comment"),
                             QStringLiteral("outline marked as a comment was converted as an ordinary task"),
                             QStringLiteral("outlines marked as comments were converted as ordinary tasks"), [&] {
                                 const QString caption = text.value_or(title.value_or(QString()));
                                 return Trim(caption).isEmpty()
                                            ? QStringLiteral("an outline without text")
                                            : QLatin1Char('"') + QuotedExcerpt(caption, 60) + QLatin1Char('"');
                             });
        // The types whose address the note keeps say nothing more, nor does a type an outliner
        // marks its items with; what an included outline holds lies at its address, which is
        // not fetched.
        if (const std::optional<QString> type = attributes.Value(olType); type && SameText(*type, QStringLiteral("include")))
            aLeftOut.Add(QStringLiteral("include"), QStringLiteral("\"include\" outline's content was"),
                         QStringLiteral("\"include\" outlines' contents were"),
                         QStringLiteral(" (it is not fetched from the address in the note)"),
                         text.value_or(title.value_or(QString())));
        pushChildren(node);
    }
}

// Names the tags a user gave the whole document, each as one value: the elements inside aTags
// ("<tags><tag>Tests</tag></tags>"), or its own text when it holds no elements.
void NameDocumentTags(const TXMLNode &aTags, TLeftOut &aLeftOut)
{
    const std::vector<TXMLNode> tags = aTags.Children();
    if (tags.empty())
        OPMLRule().AddElement(aLeftOut, aTags);
    for (const TXMLNode &tag : tags)
        OPMLRule().AddElement(aLeftOut, tag);
}

// Reads the outlines below aXMLNodeParent; what the file holds that is not read goes to aLeftOut
// (with aErrors).
int ReadOutlineTree(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, const TOPMLHelper &aOPMLHelper,
                    TTaskPlacesList *aPlaces, TTaskFlagList *aFlags, bool bLoadCompletion, int aPosition,
                    QStringList *aErrors, bool bConsumeOutlines, TLeftOut &aLeftOut)
{
    if (aErrors)
        NameWhatIsNotRead(aXMLNodeParent, aLeftOut);
    const TOutlineReader reader{aOPMLHelper, aPlaces, aFlags, bLoadCompletion, aErrors ? &aLeftOut : nullptr,
                                bConsumeOutlines};
    return reader.ReadOutlines(aTask, aXMLNodeParent, aPosition, 0);
}

void WriteOutlineAttributes(TTaskNode &aTask, TXMLNode &aNode, const TOPMLHelper &aHelper, TTaskPlacesList *aPlaces,
                            const TTaskFlagList *aFlags, bool bSaveCompletion)
{
    aNode.SetAttribute(KText, aTask.Caption());
    const QString note = JoinLines(aTask.Note());
    if (!note.isEmpty())
        aNode.SetAttribute(aHelper.AttrNotes(), note);
    if (bSaveCompletion && aTask.IsCompleted()) {
        aNode.SetAttribute(aHelper.AttrStatus(), QStringLiteral("checked"));
        aNode.SetAttribute(aHelper.AttrCompletion(), aHelper.DateTimeToRFC822(aTask.CompletionDateTime()));
    }
    if (aTask.IsFolder())
        aNode.SetAttribute(aHelper.AttrIsFolder(), KTrue);
    if (aTask.IsProject())
        aNode.SetAttribute(aHelper.AttrIsProject(), KTrue);
    if (!aTask.TextTag().isEmpty())
        aNode.SetAttribute(aHelper.AttrTextTag(), aTask.TextTag());
    if (aTask.ScheduleType() != 0) {
        const auto dateText = [&](TDateTime aValue) {
            return aValue != 0 ? aHelper.DateTimeToRFC822(aValue) : QString();
        };
        aNode.SetAttribute(aHelper.AttrDueDate(), dateText(aTask.DueDateTime()));
        aNode.SetAttribute(aHelper.AttrStartDate(), dateText(aTask.StartDateTime()));
    }
    if (aTask.ScheduleType() == 2 && bSaveCompletion)
        aNode.SetAttribute(aHelper.AttrRecurrence(), aTask.RecurrencePattern().GetInRFC5545Format(true));
    if (aTask.ReminderCreated() && aTask.ReminderItem().ReminderState() == rstEnabled)
        aNode.SetAttribute(aHelper.AttrReminderDate(),
                           aHelper.DateTimeToRFC822(TruncateDateTime(true, true, aTask.ReminderItem().ReminderDateTime())));
    if (aTask.Priority() != 100)
        aNode.SetAttribute(aHelper.AttrImportance(), QString::number(aTask.Priority()));
    if (aTask.Urgency() != 100)
        aNode.SetAttribute(aHelper.AttrUrgency(), QString::number(aTask.Urgency()));
    if (aTask.Effort() != 50)
        aNode.SetAttribute(aHelper.AttrEffort(), QString::number(aTask.Effort()));
    if (aTask.Starred())
        aNode.SetAttribute(aHelper.AttrStarred(), KTrue);
    // A flag ID without flag (left behind by a deletion) writes nothing rather than failing
    // the task.
    if (aFlags && aTask.Flag() != -1) {
        const QString flag = aFlags->FlagIDToStr(aTask.Flag());
        if (!flag.isEmpty())
            aNode.SetAttribute(aHelper.AttrFlag(), flag);
    }
    if (aPlaces) {
        // A copy: the list drops IDs without context, and writing must not change the task.
        QList<qint32> ids = aTask.PlacesIDs();
        const QString contexts = aPlaces->PlacesIDListToStr(ids, aHelper.CategoryDelimiter(), QString(), false);
        if (!contexts.isEmpty())
            aNode.SetAttribute(aHelper.AttrContext(), contexts);
    }
    const QString created = aHelper.DateTimeToRFC822(aTask.CreatedDateTime());
    if (!bSaveCompletion)
        aNode.SetAttribute(KCDateTime, created);
    aNode.SetAttribute(KCreated, created);
}

} // namespace

int LoadTaskNodeFromOPMLXML(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, const TXMLImportExportSettings &,
                            const TOPMLHelper &aOPMLHelper, TTaskPlacesList *aPlaces, TTaskFlagList *aFlags,
                            bool bLoadCompletion, int aPosition, bool, const QString &, QStringList *aErrors,
                            bool bConsumeOutlines)
{
    TLeftOut leftOut;
    const int count = ReadOutlineTree(aTask, aXMLNodeParent, aOPMLHelper, aPlaces, aFlags, bLoadCompletion, aPosition,
                                      aErrors, bConsumeOutlines, leftOut);
    if (aErrors)
        leftOut.Report(*aErrors);
    return count;
}

void SaveTaskNodeToOPMLXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                           const TOPMLHelper &aOPMLHelper, TTaskPlacesList *aPlaces, const TTaskFlagList *aFlags,
                           bool bSaveCompletion)
{
    // An explicit stack: a task tree may be nested deeper than the call stack allows.
    std::vector<std::pair<TTaskNode *, TXMLNode>> pending{{&aTask, aXMLNodeParent}};
    while (!pending.empty()) {
        auto [task, parentNode] = pending.back();
        pending.pop_back();
        TXMLNode node = parentNode;
        if (task->Parent()) {
            try {
                node = parentNode.AddChild(KOutline);
                // A null parent takes no elements; going on would lose the task silently.
                if (node.IsNull())
                    throw EXMLError(QStringLiteral("The element \"outline\" could not be added."));
                WriteOutlineAttributes(*task, node, aOPMLHelper, aPlaces, aFlags, bSaveCompletion);
            } catch (const std::exception &e) {
                throw TZUVExceptionMinorReport(QStringLiteral("Error saving this ZUV task to OPML: \"") + task->Path()
                                               + task->Caption() + QStringLiteral("\". (") + ExceptionMessage(e)
                                               + QLatin1Char(')'));
            }
        }
        if (aXMLSettings.ExportSubtasks) {
            const TTaskNodeList &children = task->Children();
            for (auto it = children.crbegin(); it != children.crend(); ++it)
                pending.emplace_back(*it, node);
        }
    }
}

QString LoadDataBaseFromOPMLXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                                TXMLImportExportSettings &aXMLSettings, const TOPMLHelper &aOPMLHelper,
                                int aTaskPosition, bool bLoadCompletion, bool, QStringList *aErrors,
                                bool bConsumeOutlines)
{
    if (!SameText(aXMLNodeParent.NodeName(), QStringLiteral("opml")))
        throw ExImportXMLFormat(QStringLiteral("Invalid OPML format."));
    int count = 0;
    if (aXMLSettings.ToDoItems) {
        TTaskNode *target = aTaskNode ? aTaskNode : aDataBase.TaskTreeRoot();
        // The head describes the file and the program that wrote it (its title, dates, owner,
        // publishing state and settings), whatever its elements are called; of it, only a
        // description a user wrote for the document and the tags they gave it are theirs.
        TLeftOut leftOut;
        if (aErrors)
            for (const TXMLNode &child : aXMLNodeParent.Child("head").Children()) {
                if (child.HasNameCI("description"))
                    OPMLRule().AddElement(leftOut, child);
                else if (child.HasNameCI("tags"))
                    NameDocumentTags(child, leftOut);
            }
        try {
            count = ReadOutlineTree(*target, aXMLNodeParent.Child(KBody), aOPMLHelper, &aDataBase.PlacesList(),
                                    &aDataBase.FlagsList(), bLoadCompletion, aTaskPosition, aErrors, bConsumeOutlines,
                                    leftOut);
            if (aErrors)
                leftOut.Report(*aErrors);
        } catch (...) {
            // The tasks read before the failure stay; the index must learn of them.
            aDataBase.MarkToRebuildTaskNodesGUIDList();
            throw;
        }
    }
    aDataBase.MarkToRebuildTaskNodesGUIDList();
    aDataBase.RebuildGUIDIndexAndDependencyCounters();
    return QStringLiteral("New tasks: ") + QString::number(count) + QStringLiteral(". ");
}

void SaveDataBaseToOPMLXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent, TXMLImportExportSettings &aXMLSettings,
                           const TOPMLHelper &aOPMLHelper, const TTaskNodeList *aTaskList, bool bSaveCompletion)
{
    if (!aXMLSettings.ToDoItems)
        return;
    TXMLNode body = aXMLNodeParent.AddChild(KBody);
    if (body.IsNull())
        throw EXMLError(QStringLiteral("The element \"body\" could not be added."));
    if (aTaskList) {
        for (TTaskNode *task : *aTaskList)
            SaveTaskNodeToOPMLXML(*task, body, aXMLSettings, aOPMLHelper, &aDataBase.PlacesList(),
                                  &aDataBase.FlagsList(), bSaveCompletion);
    } else {
        aXMLSettings.ExportSubtasks = true;
        SaveTaskNodeToOPMLXML(*aDataBase.TaskTreeRoot(), body, aXMLSettings, aOPMLHelper, &aDataBase.PlacesList(),
                              &aDataBase.FlagsList(), bSaveCompletion);
    }
}
