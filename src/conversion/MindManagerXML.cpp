#include "conversion/MindManagerXML.h"

#include "conversion/XMLImportHelpers.h"
#include "conversion/XMLTextCheck.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "model/ListAttributes.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace {

const QString kDirty0 = QStringLiteral("0000000000000000");
const QString kDirty1 = QStringLiteral("0000000000000001");

// ---- Reading -----------------------------------------------------------------------------

// The user's name of a task value the reader takes from "ap:Task", for the errors file.
QString TaskValueName(const QString &aAttribute)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("TaskPercentage"), QStringLiteral("% complete")},
        {QStringLiteral("StartDate"), QStringLiteral("start date")},
        {QStringLiteral("DeadlineDate"), QStringLiteral("due date")},
        {QStringLiteral("DurationHours"), QStringLiteral("duration")},
        {QStringLiteral("TaskPriority"), QStringLiteral("priority")},
    };
    return names.value(aAttribute, aAttribute);
}

// The topic of aCaption as an example names it; a null caption stands for no topic (a value
// outside topics), an empty one for a topic without text.
QString TopicName(const QString &aCaption)
{
    if (aCaption.isNull())
        return QString();
    if (Trim(aCaption).isEmpty())
        return QStringLiteral("a topic without text");
    return QStringLiteral("the topic \"%1\"").arg(ShortExcerpt(aCaption));
}

// Values a topic holds that cannot be read are skipped; with a list of what is left out each is
// counted there, aReason saying why in the user's words.
struct TTopicErrors
{
    TLeftOut *Errors;
    QString Caption;

    void LeftOut(const QString &aName, const QString &aValue, const QString &aReason) const
    {
        if (Errors)
            Errors->AddUnread(TaskValueName(aName), aValue, aReason, [this] { return TopicName(Caption); });
    }
};

// The attribute as a trimmed whole number; nothing when absent or not a number.
bool ReadIntAttribute(const TXMLNode &aNode, const QString &aName, int &aValue, const TTopicErrors &aErrors)
{
    const std::optional<QString> text = aNode.Attribute(aName);
    if (!text)
        return false;
    if (TryDecimalTextToInt(Trim(*text), aValue))
        return true;
    aErrors.LeftOut(aName, *text, NotAWholeNumber());
    return false;
}

// The attribute's date without its time of day; nothing when absent or unreadable.
bool ReadDateAttribute(const TXMLNode &aNode, const QString &aName, TDateTime &aValue, const TTopicErrors &aErrors)
{
    const std::optional<QString> text = aNode.Attribute(aName);
    if (!text)
        return false;
    try {
        aValue = std::trunc(ISOTextToDateTime(*text));
        return true;
    } catch (const Exception &) {
        static const QString reason = NotADateLike(QStringLiteral("2024-07-25T00:00:00"));
        aErrors.LeftOut(aName, *text, reason);
        return false;
    }
}

// "urn:mindjet:Prio1" (the highest) to "Prio5", in the three steps of importance other task
// lists know: 1 and 2 high, 3 medium, 4 and 5 low. True when the task carries it.
bool ReadTopicPriority(TTaskNode &aTask, const TXMLNode &aTaskData, const TTopicErrors &aErrors)
{
    const QString name = QStringLiteral("TaskPriority");
    const std::optional<QString> text = aTaskData.Attribute(name);
    if (!text)
        return false;
    const QString value = Trim(*text);
    const QString prefix = QStringLiteral("urn:mindjet:Prio");
    const int level = value.size() == prefix.size() + 1 && value.startsWith(prefix, Qt::CaseInsensitive)
                          ? value.back().digitValue()
                          : -1;
    if (level == 1 || level == 2) {
        aTask.SetPriority(175);
        aTask.SetTheGoal(1);
    } else if (level == 3) {
        aTask.SetPriority(150);
    } else if (level == 4 || level == 5) {
        aTask.SetPriority(25);
    } else {
        aErrors.LeftOut(name, *text, QStringLiteral("not a priority from Prio1 to Prio5"));
        return false;
    }
    return true;
}

// True when the topic's priority is carried.
bool ReadTopicTaskData(TTaskNode &aTask, const TXMLNode &aTaskData, const TTopicErrors &aErrors)
{
    int percentage = 0;
    if (ReadIntAttribute(aTaskData, QStringLiteral("TaskPercentage"), percentage, aErrors)) {
        if (percentage == 100)
            aTask.SetCompletionDateTimeRaw(Now());
        else
            aTask.SetIsProject(true);
    }
    aTask.SetLeadTime(0);
    TDateTime due = 0;
    if (ReadDateAttribute(aTaskData, QStringLiteral("DeadlineDate"), due, aErrors))
        aTask.SetDueDateTime(due);
    TDateTime start = 0;
    if (ReadDateAttribute(aTaskData, QStringLiteral("StartDate"), start, aErrors)) {
        if (aTask.DueDateTime() != 0) {
            if (aTask.DueDateTime() >= start)
                aTask.SetLeadTime(aTask.DueDateTime() - start);
        } else {
            aTask.SetStartDateTime(start);
        }
    }
    if (aTask.DueDateTime() != 0)
        aTask.SetScheduleType(1);
    int hours = 0;
    if (ReadIntAttribute(aTaskData, QStringLiteral("DurationHours"), hours, aErrors)) {
        aTask.SetEstimate(HoursToDuration(hours));
        aTask.SetEstimateMax(HoursToDuration(hours));
    }
    return ReadTopicPriority(aTask, aTaskData, aErrors);
}

QStringView LocalName(const QString &aName)
{
    return QStringView(aName).mid(aName.lastIndexOf(QLatin1Char(':')) + 1);
}

// A text the map gives as an attribute, trimmed; null when absent. The characters XML cannot
// hold stay, for the check before saving to name (XMLTextCheck.h).
QString TextAttribute(const TXMLNode &aNode, const char *aName)
{
    const std::optional<QString> text = aNode.IsNull() ? std::nullopt : aNode.Attribute(aName);
    return text ? TrimKeepingNonXMLCharacters(*text) : QString();
}

// The markup of aElement as text, holding the characters XML cannot hold as the map did: the
// XML writer spells each as a character reference ("&#16;"), which a note would show as text.
// Any other "&#" there is the writer's too, as it writes a "&" of the text as "&amp;".
QString MarkupText(const TXMLNode &aElement)
{
    QString markup = aElement.XML();
    if (!markup.contains(QLatin1String("&#")))
        return markup;
    static const QRegularExpression reference(QStringLiteral("&#(\\d{1,2});"));
    QString result;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &m : reference.globalMatch(markup)) {
        const QChar c(m.captured(1).toUShort());
        if (!HoldsNonXMLCharacters(QStringView(&c, 1)))
            continue;
        result += QStringView(markup).sliced(from, m.capturedStart() - from);
        result += c;
        from = m.capturedEnd();
    }
    return from == 0 ? markup : result.append(QStringView(markup).sliced(from));
}

// What a map holds and a task list does not. Program state, never named wherever it stands
// (an element with all it holds): ids and references to them, change marks, edit locks and
// update-compatibility marks, fonts and formatting runs, alignment, colours, positions, sizes,
// routing, the legend of markers, styles, view state, spelling marks, the document's statistics,
// language and print settings, units and references into the map's archive, a picture's data
// (the picture is named as one), the costs a task's totals are worked out to, a custom icon's
// signature, what a link caches of its target (a localized placeholder with markup) and the Gantt
// view's zoom, scroll position, splitter and columns, each quiet by its name whatever its value
// looks like. Real losses carry the words a user of the mapping program knows them by.
const TLeftOutRule &MapRule()
{
    static const TLeftOutRule rule(
        {"OId", "OIdRef", "OIdWeakRef", "Gen", "Dirty", "cor:Custom", "ap:ModificationStamp", "ap:NamedDefaultsId",
         "NamedDefaultsId", "ap:Font", "ap:FontRange", "TextAlignment", "ap:Color", "Palette", "ap:Offset", "CX", "CY",
         "ap:Size", "ap:ImageSize", "ap:LineStyle", "ap:AutoRoute", "ap:ConnectionGroup", "Index", "ap:MarkersSetGroup",
         "ap:StyleGroup", "ap:IgnoreSpellingRange", "ViewIndex", "ap:TaskPanePropertiesGroup", "ap:DocumentGroup",
         "ap:Numbering", "DurationUnit", "Absolute", "cor:Uri", "cor:Base64", "ImageType", "IconType",
         "ap:RevisionGroup", "TotalCost", "ResourcesCost", "IconSignature", "CustomIconSignature", "CustomImageType",
         "CachedName", "CachedDocumentExtension", "HyperlinkId", "ChartTimeDelta", "ChartLeftMostTime",
         "ChartShowHeader0", "ChartShowHeader1", "ChartShowEmptyRows", "ChartShowTooltip", "SplitterPos",
         "GridNameColumnIndex", "GridStartColumnIndex", "GridFinishColumnIndex", "GridProgressColumnIndex"},
        {{"Resources", "task's resources were", "tasks' resources were"},
         {"Milestone", "milestone of a task was", "milestones of tasks were"},
         {"ap:Callouts", "callout of a topic was", "callouts of topics were"},
         {"ap:AttachmentGroup", "attachment was", "attachments were"},
         {"ap:NotesData", "picture inside a note was", "pictures inside notes were"},
         {"ap:OneImage", "image of a topic was", "images of topics were"},
         {"ap:Icon", "custom icon of a topic was", "custom icons of topics were"},
         {"ap:Relationship", "relationship between two topics was", "relationships between two topics were"},
         {"ap:Hyperlink", "hyperlink was", "hyperlinks were"}},
        {{"Milestone", "false"}});
    return rule;
}

// The rule's program state, and whole families of it: namespace declarations and schema hints,
// edit locks (the "...ReadOnly" flags of a task), shapes (of topics, callouts, boundaries,
// relationship lines), layouts, view groups, style defaults, conditional formatting, colours
// under any name and whatever their value ("bgColor=blue"), and the revision record (who created
// or changed a topic, their e-mail, when).
bool IsProgramState(const QString &aName)
{
    if (MapRule().IsProgramState(aName) || aName.startsWith(QLatin1String("xmlns"), Qt::CaseInsensitive)
        || aName.startsWith(QLatin1String("xsi:"), Qt::CaseInsensitive)
        || aName.contains(QLatin1String("ReadOnly"), Qt::CaseInsensitive))
        return true;
    const QStringView local = LocalName(aName);
    for (const char *suffix : {"Shape", "Layout", "ViewGroup", "DefaultsGroup", "Defaults"})
        if (local.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    for (const char *part : {"ConditionalFormat", "Color", "Colour"})
        if (local.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return local.startsWith(QLatin1String("Revision"), Qt::CaseInsensitive);
}

// The name the program gives a shape drawn on the map or a picture put on it, its kind and a
// number ("Rounded Rectangle 15", "Text Box 19", "Image 1"); a text typed on the shape is kept
// apart from it.
bool IsShapeDefaultName(const QString &aValue)
{
    static const QStringList kinds{
        QStringLiteral("Rectangle"), QStringLiteral("Rounded Rectangle"), QStringLiteral("Text Box"),
        QStringLiteral("Oval"),      QStringLiteral("Ellipse"),           QStringLiteral("Circle"),
        QStringLiteral("Line"),      QStringLiteral("Arrow"),             QStringLiteral("Triangle"),
        QStringLiteral("Diamond"),   QStringLiteral("Star"),              QStringLiteral("Cloud"),
        QStringLiteral("Freeform"),  QStringLiteral("Connector"),         QStringLiteral("Shape"),
        QStringLiteral("Image")};
    const qsizetype blank = aValue.lastIndexOf(QLatin1Char(' '));
    if (blank <= 0 || blank + 1 == aValue.size())
        return false;
    const QStringView number = QStringView(aValue).sliced(blank + 1);
    return std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); })
           && kinds.contains(aValue.first(blank));
}

// A value a person may have written, as opposed to a mark the program set: person text that is
// none of the program's own names (a URN, an address inside the map's archive, a drawn shape's
// default name).
bool IsWrittenValue(const QString &aName, const QString &aValue)
{
    const QString value = Trim(aValue);
    return !IsProgramState(aName) && IsPersonText(value) && !value.startsWith(QLatin1String("urn:"), Qt::CaseInsensitive)
           && !value.startsWith(QLatin1String("mmarch:"), Qt::CaseInsensitive) && !IsShapeDefaultName(value);
}

// A name that says who wrote a comment: its author, their initials or address.
bool IsAuthorName(const QString &aName)
{
    const QStringView local = LocalName(aName);
    return local.contains(QLatin1String("Author"), Qt::CaseInsensitive)
           || local.contains(QLatin1String("Mail"), Qt::CaseInsensitive)
           || local.compare(QLatin1String("Initials"), Qt::CaseInsensitive) == 0;
}

// Whose a link's title is: one the program fetched from the address says nothing the address
// does not; one the person typed is theirs whatever it looks like ("Yes", "12kg"); an unmarked
// one is judged by its look.
enum class TLinkTitle { Unmarked, Fetched, Typed };

TLinkTitle LinkTitle(const TXMLNode &aLink)
{
    const QString mark = Trim(aLink.AttributeOr(QStringLiteral("TitleAutoCreated")));
    if (SameText(mark, QStringLiteral("true")))
        return TLinkTitle::Fetched;
    return SameText(mark, QStringLiteral("false")) ? TLinkTitle::Typed : TLinkTitle::Unmarked;
}

// The texts a person wrote in aElement's subtree, outside program state: text of elements and
// written values of attributes, in document order. With aAuthors, who wrote them goes there.
void CollectWrittenTexts(const TXMLNode &aElement, QStringList &aTexts, int aDepth, QStringList *aAuthors = nullptr)
{
    if (IsProgramState(aElement.NodeName()) || aDepth >= kMaxXMLDepth)
        return;
    QStringList &texts = aAuthors && IsAuthorName(aElement.NodeName()) ? *aAuthors : aTexts;
    if (const QString text = Trim(aElement.Text()); IsWrittenValue(QString(), text))
        texts << text;
    const TLinkTitle linkTitle = LinkTitle(aElement);
    for (const auto &[name, value] : aElement.Attributes()) {
        const bool title = name == QLatin1String("Title");
        if (title && linkTitle == TLinkTitle::Fetched)
            continue;
        if (title && linkTitle == TLinkTitle::Typed ? !Trim(value).isEmpty() : IsWrittenValue(name, value))
            (aAuthors && IsAuthorName(name) ? *aAuthors : texts) << Trim(value);
    }
    for (const TXMLNode &child : aElement.Children())
        CollectWrittenTexts(child, texts, aDepth + 1, aAuthors);
}

// Whether aElement holds an image: a text inside it (the picture's data, or its address inside
// the map's archive or outside it) or an address as an attribute ("ImageUri").
bool HoldsImage(const TXMLNode &aElement)
{
    // Beyond blanks and control characters: the data may be megabytes, read in place up to its
    // first such character.
    const auto holdsText = [](const char *aText) {
        while (*aText != '\0' && static_cast<unsigned char>(*aText) <= ' ')
            ++aText;
        return *aText != '\0';
    };
    // "ImageUri", "Url", in any case.
    const auto isAddress = [](std::string_view aName) {
        const auto endsWith = [&](std::string_view aSuffix) {
            return aName.size() >= aSuffix.size()
                && std::equal(aSuffix.begin(), aSuffix.end(), aName.end() - aSuffix.size(),
                              [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
        };
        return endsWith("uri") || endsWith("url");
    };
    // An explicit stack: what an element holds may be nested deeply.
    std::vector<pugi::xml_node> pending{aElement.Raw()};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (holdsText(node.value()))
                return true;
            continue;
        }
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            if (isAddress(a.name()) && holdsText(a.value()))
                return true;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            pending.push_back(child);
    }
    return false;
}

// The pictures in aElement's subtree outside program state, each counted once for its image
// element when that holds an image. Every object on a map's background has an image element,
// left empty for a shape or a text box, and a picture's default name ("Image 1") is no second
// picture.
int CountPictures(const TXMLNode &aElement, int aDepth)
{
    if (IsProgramState(aElement.NodeName()) || aDepth >= kMaxXMLDepth)
        return 0;
    const QStringView local = LocalName(aElement.NodeName());
    for (const char *name : {"Image", "OneImage", "ImageData"})
        if (local.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return HoldsImage(aElement) ? 1 : 0;
    int count = 0;
    for (const TXMLNode &child : aElement.Children())
        count += CountPictures(child, aDepth + 1);
    return count;
}

// A stock icon (a priority, a smiley, a flag) is one of the program's pictures; a custom one is
// a picture of the user's.
bool IsBuiltInIcon(const TXMLNode &aIcon)
{
    const QString type = aIcon.AttributeOr(QStringLiteral("xsi:type"));
    return aIcon.AttributeOr(QStringLiteral("IconType")).startsWith(QLatin1String("urn:mindjet:"), Qt::CaseInsensitive)
           && !type.contains(QLatin1String("Custom"), Qt::CaseInsensitive);
}

// A priority icon ("urn:mindjet:Prio1"): the topic's task priority shown as a picture.
bool IsPriorityIcon(const QString &aIconType)
{
    return LocalName(Trim(aIconType)).startsWith(QLatin1String("Prio"), Qt::CaseInsensitive);
}

// A stock icon in the words its picture is known by ("urn:mindjet:FlagGreen": "green flag",
// "urn:mindjet:ExclamationMark": "exclamation mark", "urn:mindjet:Prio1": "priority 1").
QString StockIconWords(const QString &aIconType)
{
    const QString trimmed = Trim(aIconType);
    const QStringView type = LocalName(trimmed);
    if (IsPriorityIcon(trimmed))
        return Trim(QStringLiteral("priority ") + type.sliced(4).toString());
    QStringList words;
    for (qsizetype i = 0; i < type.size(); ++i) {
        const QChar c = type[i];
        const bool digit = c.isDigit();
        if (words.isEmpty() || (c.isUpper() && !type[i - 1].isUpper()) || digit != type[i - 1].isDigit())
            words << QString();
        words.last() += c.toLower();
    }
    // The kind of picture comes first in the name and last in words: "FlagGreen", "SmileyHappy".
    static const QStringList kinds{QStringLiteral("flag"),  QStringLiteral("smiley"), QStringLiteral("arrow"),
                                   QStringLiteral("star"),  QStringLiteral("symbol"), QStringLiteral("face")};
    if (words.size() > 1 && kinds.contains(words.first()) && !words[1].front().isDigit())
        words.move(0, words.size() - 1);
    return words.join(QLatin1Char(' '));
}

// The value a person gave a custom property of a topic: the value element's first attribute that
// is not its kind, format or program state. Empty when the property is left empty.
QString CustomPropertyValue(const TXMLNode &aProperty)
{
    for (const TXMLNode &value : aProperty.Children()) {
        if (!value.HasNameCI("ap:CustomPropertyValue"))
            continue;
        for (const auto &[name, text] : value.Attributes())
            if (name != QLatin1String("Type") && name != QLatin1String("Format") && !IsProgramState(name)
                && !Trim(text).isEmpty())
                return Trim(text);
        if (const QString text = Trim(value.Text()); !text.isEmpty())
            return text;
    }
    return QString();
}

// "first → second" within what an errors line quotes of an example, each topic cut alone as
// examples are: cutting the whole would drop the arrow and the second topic.
QString RelationshipExample(const QString &aFirst, const QString &aSecond)
{
    const QString arrow = QStringLiteral(" → ");
    const qsizetype room = ShortExcerptLength - arrow.size();
    const qsizetype firstSize = CharacterCount(OneLine(aFirst));
    // A short topic leaves the other the rest of the room.
    const qsizetype firstRoom = std::max(room / 2, room - CharacterCount(OneLine(aSecond)));
    return ShortExcerpt(aFirst, firstRoom) + arrow + ShortExcerpt(aSecond, room - std::min(firstSize, firstRoom));
}

// The first child whose name without its namespace prefix is aLocalName, in any case.
TXMLNode ChildByLocalName(const TXMLNode &aNode, const QString &aLocalName)
{
    for (const TXMLNode &child : aNode.Children())
        if (LocalName(child.NodeName()).compare(aLocalName, Qt::CaseInsensitive) == 0)
            return child;
    return TXMLNode();
}

// Whether aContainer holds a topic.
bool HoldsTopic(const TXMLNode &aContainer)
{
    for (const TXMLNode &child : aContainer.Children())
        if (child.HasNameCI("ap:Topic"))
            return true;
    return false;
}

// The summary topic of a boundary ("ap:OneBoundary/ap:Boundary/ap:OneSummaryTopic/ap:Topic"),
// or a null node for a boundary that only draws a line around its topics.
TXMLNode SummaryTopic(const TXMLNode &aOneBoundary)
{
    for (const TXMLNode &boundary : aOneBoundary.Children())
        if (boundary.HasNameCI("ap:Boundary"))
            for (const TXMLNode &one : boundary.Children())
                if (one.HasNameCI("ap:OneSummaryTopic"))
                    for (const TXMLNode &topic : one.Children())
                        if (topic.HasNameCI("ap:Topic"))
                            return topic;
    return TXMLNode();
}

// Reads topics into tasks and gathers what the map holds but the task list has no place for.
class TMindManagerReader
{
public:
    TMindManagerReader(TTaskNode &aTarget, TContextsList &aPlaces, QStringList *aErrors)
        : FTarget(aTarget), FPlaces(aPlaces), FErrors(aErrors)
    {
    }

    // The map: its central topic, then the labels of its relationships.
    int ReadMap(const TXMLNode &aMap)
    {
        std::vector<TXMLNode> relationships;
        for (const TXMLNode &child : aMap.Children())
            if (child.HasNameCI("ap:Relationships"))
                relationships.push_back(child);
        FKeepOIds = !relationships.empty();
        FMap = aMap;
        // The name beside the marker sets is their set's, which comes from the map's template.
        const bool markerSets = !aMap.Child(QStringLiteral("ap:MarkersSetGroup")).IsNull();
        int count = 0;
        for (const TXMLNode &child : aMap.Children()) {
            if (child.HasNameCI("ap:OneTopic"))
                count += ReadTopics(FTarget, child, 0);
            else if (!child.HasNameCI("ap:Relationships") && !(markerSets && child.HasNameCI("ap:Name")))
                NameBackground(child);
        }
        for (const TXMLNode &container : relationships)
            count += ReadRelationships(container);
        return count;
    }

    // The "ap:Topic" children of aContainer as new last children of aParent; with
    // bSkipEmpty, a topic that holds nothing (an empty relationship label) makes no task.
    int ReadTopics(TTaskNode &aParent, const TXMLNode &aContainer, int aDepth, bool bSkipEmpty = false)
    {
        if (aContainer.IsNull())
            return 0;
        CheckImportNestingDepth(aDepth);
        const QString caption = NamedCaption(aParent);
        NameAttributes(aContainer, caption);
        int count = 0;
        for (const TXMLNode &child : aContainer.Children()) {
            if (child.HasNameCI("ap:Topic")) {
                if (!bSkipEmpty || !IsEmptyTopic(child))
                    count += ReadTopic(aParent, child, aDepth);
            } else if (child.HasNameCI("ap:OneBoundary")) {
                count += ReadBoundary(aParent, child, aDepth);
            } else {
                NameUnknown(child, caption);
            }
        }
        return count;
    }

    void Report()
    {
        if (!FErrors)
            return;
        // A text kept in an element the reader does not know is lost only when the output does
        // not hold it anyway.
        // A text repeated in many topics is looked for once.
        const QString notes = FNotes.join(QLatin1Char('\n'));
        QHash<QString, bool> held;
        for (const TUnknownText &unknown : FUnknownTexts) {
            auto it = held.constFind(unknown.Text);
            if (it == held.constEnd())
                it = held.insert(unknown.Text, FCaptions.contains(unknown.Text) || notes.contains(unknown.Text));
            if (it.value())
                continue;
            const int kind = unknown.Topic.isNull()
                                 ? FLeftOut.Kind(QStringLiteral("map text"), QStringLiteral("text of the map was"),
                                                 QStringLiteral("texts of the map were"))
                                 : FLeftOut.Kind(QStringLiteral("topic text"), QStringLiteral("text of a topic was"),
                                                 QStringLiteral("texts of topics were"));
            FLeftOut.Add(kind, [&] { return unknown.Text; }, [&] { return TopicName(unknown.Topic); });
        }
        FLeftOut.Report(*FErrors);
    }

private:
    struct TUnknownText
    {
        QString Text;
        QString Topic; // null outside topics
    };

    // The caption the lines name a task's topic by: never null, which stands for no topic,
    // as the import's target does (a topic without a text element has a null caption).
    QString NamedCaption(const TTaskNode &aTask) const
    {
        if (&aTask == &FTarget)
            return aTask.Caption();
        // Without the characters the check names: every line quotes the text as saved.
        const QString caption = Trim(aTask.Caption());
        return caption.isNull() ? QStringLiteral("") : caption;
    }

    // Where a task read from the map stands, for an example: its caption quoted, or in words.
    QString PlaceName(const TTaskNode &aTask) const
    {
        if (&aTask == &FTarget)
            return QStringLiteral("the top of the map");
        if (const QString caption = Trim(aTask.Caption()); !caption.isEmpty())
            return QLatin1Char('"') + ShortExcerpt(caption) + QLatin1Char('"');
        return &aTask == FCentral ? QStringLiteral("the map's central topic") : QStringLiteral("a topic without text");
    }

    // The caption of the topic a link within the map leads to
    // ("#xpointer(/descendant-or-self::ap:Topic[@OId='...'])"), or an empty text. Cut short as
    // the errors file quotes it: a note may link a long topic many times over.
    QString LinkedTopicName(const QString &aAddress)
    {
        static const QString key = QStringLiteral("@OId='");
        const qsizetype from = aAddress.indexOf(key);
        if (from < 0)
            return QString();
        const qsizetype to = aAddress.indexOf(QLatin1Char('\''), from + key.size());
        if (to < 0)
            return QString();
        if (!FTopicNamesIndexed) {
            // Once per map, and only for a map whose notes link within it: a link may lead to a
            // topic not read yet.
            FTopicNamesIndexed = true;
            std::vector<TXMLNode> pending{FMap};
            while (!pending.empty()) {
                const TXMLNode node = pending.back();
                pending.pop_back();
                if (node.HasNameCI("ap:Topic"))
                    if (const std::optional<QString> id = node.Attribute("OId"))
                        FTopicNames.insert(
                            *id, ShortExcerpt(TextAttribute(node.Child(QStringLiteral("ap:Text")), "PlainText")));
                for (const TXMLNode &child : node.Children())
                    pending.push_back(child);
            }
        }
        return FTopicNames.value(aAddress.sliced(from + key.size(), to - from - key.size()));
    }

    // A loss the rule has words for: aValue, the lost text, of the topic aCaption (a null text
    // outside topics); an empty value leaves the topic alone as the example.
    void AddLoss(const char *aName, const QString &aValue, const QString &aCaption = QString())
    {
        if (FErrors)
            FLeftOut.Add(MapRule().Kind(FLeftOut, QString::fromLatin1(aName)), [&] { return aValue; },
                         [&] { return TopicName(aCaption); });
    }

    // A loss the reader words itself, of the task aTask stands for, named where it stands.
    void AddPlace(const char *aKey, const char *aOne, const char *aMany, const char *aReason, const TTaskNode &aTask)
    {
        if (FErrors)
            FLeftOut.Add(FLeftOut.Kind(QString::fromLatin1(aKey), QString::fromLatin1(aOne), QString::fromLatin1(aMany),
                                       QString::fromUtf8(aReason)),
                         [] { return QString(); }, [&] { return PlaceName(aTask); });
    }

    // A topic holding no text, note, picture, link or subtopic.
    static bool IsEmptyTopic(const TXMLNode &aTopic)
    {
        for (const TXMLNode &child : aTopic.Children()) {
            if (child.HasNameCI("ap:Text")) {
                if (!Trim(child.AttributeOr(QStringLiteral("PlainText"))).isEmpty())
                    return false;
            } else if (child.HasNameCI("ap:SubTopics") || child.HasNameCI("ap:FloatingTopics")) {
                if (HoldsTopic(child))
                    return false;
            } else if (!IsProgramState(child.NodeName()) && !child.HasNameCI("ap:Task")) {
                return false;
            }
        }
        return true;
    }

    int ReadTopic(TTaskNode &aParent, const TXMLNode &aTopic, int aDepth)
    {
        const TXMLNode text = aTopic.Child(QStringLiteral("ap:Text"));
        TTaskNode *task = aParent.AddChild(TextAttribute(text, "PlainText"), -1);
        if (!FCentral && &aParent == &FTarget)
            FCentral = task;
        const QString caption = NamedCaption(*task);
        FCaptions.insert(caption);
        if (FKeepOIds)
            if (const std::optional<QString> id = aTopic.Attribute("OId"))
                FByOId.insert(*id, task);
        const TTopicErrors errors{FErrors ? &FLeftOut : nullptr, caption};
        NameAttributes(aTopic, caption);

        QStringList contexts;
        QStringList links;
        std::vector<TXMLNode> containers;
        bool image = false;
        bool priorityCarried = false;
        QStringList priorityIcons;
        for (const TXMLNode &child : aTopic.Children()) {
            if (child == text) {
                NameAttributes(child, caption, {"PlainText"});
                NameChildren(child, caption);
            } else if (child.HasNameCI("ap:NotesGroup")) {
                ReadNote(*task, child);
            } else if (child.HasNameCI("ap:Task")) {
                NameTaskAttributes(child, caption);
                priorityCarried = ReadTopicTaskData(*task, child, errors);
                if (const std::optional<QString> categories = child.Attribute("Categories"))
                    contexts << categories->split(QLatin1Char(';'));
                if (const QString resources = Trim(child.AttributeOr(QStringLiteral("Resources"))); !resources.isEmpty())
                    AddLoss("Resources", resources, caption);
                if (!MapRule().IsNoLoss(u"Milestone", child.AttributeOr(QStringLiteral("Milestone"))))
                    AddLoss("Milestone", QString(), caption);
            } else if (child.HasNameCI("ap:TextLabels")) {
                NameAttributes(child, caption);
                for (const TXMLNode &label : child.Children()) {
                    if (!label.HasNameCI("ap:TextLabel")) {
                        NameUnknown(label, caption);
                        continue;
                    }
                    NameAttributes(label, caption, {"TextLabelName"});
                    contexts << label.AttributeOr(QStringLiteral("TextLabelName"));
                }
            } else if (child.HasNameCI("ap:Hyperlink")) {
                // Beside the address, a link holds its title, named as LinkTitle says.
                switch (LinkTitle(child)) {
                case TLinkTitle::Typed:
                    NameAttributes(child, caption, {"Url"}, "Title");
                    break;
                case TLinkTitle::Unmarked:
                    NameAttributes(child, caption, {"Url"});
                    break;
                case TLinkTitle::Fetched:
                    break;
                }
                NameChildren(child, caption);
                const QString url = TextAttribute(child, "Url");
                if (!Trim(url).isEmpty())
                    links << url;
            } else if (child.HasNameCI("ap:SubTopics") || child.HasNameCI("ap:FloatingTopics")
                       || child.HasNameCI("ap:OneBoundary")) {
                containers.push_back(child);
            } else if (child.HasNameCI("ap:OneImage")) {
                image = true;
            } else if (child.HasNameCI("ap:IconsGroup") || child.HasNameCI("ap:Icons")) {
                ReadIcons(child, caption, priorityIcons);
            } else if (child.HasNameCI("ap:Callouts")) {
                ReadCallouts(child, caption);
            } else if (child.HasNameCI("ap:Attachments") || child.HasNameCI("ap:AttachmentGroup")) {
                ReadAttachments(child, caption);
            } else if (child.HasNameCI("ap:BusinessDataGroup")) {
                ReadBusinessData(child, caption);
            } else if (child.HasNameCI("ap:Comments")) {
                ReadComments(child, caption);
            } else if (child.HasNameCI("ap:Topic")) {
                AddInnerTopic(child, caption);
            } else {
                NameUnknown(child, caption);
            }
        }
        // A priority icon shows the task's priority: named only when the task does not carry one.
        if (!priorityCarried)
            for (const QString &words : priorityIcons)
                AddStockIcon(words, caption);
        if (image && caption.isEmpty())
            AddPlace("image topic", "topic holding only an image was", "topics holding only an image were",
                     " (each became a task without a title under the topic named)", aParent);
        else if (image)
            AddLoss("ap:OneImage", QString(), caption);
        if (!links.isEmpty())
            task->Note() << links;
        if (!contexts.isEmpty())
            ParseAttributeNamesAddNew(contexts.join(QLatin1Char('\n')), FPlaces, task->PlacesIDs(),
                                      QStringLiteral("\n"));
        FNotes << task->Note();

        int count = 1;
        for (const TXMLNode &container : containers)
            count += container.HasNameCI("ap:OneBoundary") ? ReadBoundary(*task, container, aDepth + 1)
                                                           : ReadTopics(*task, container, aDepth + 1);
        return count;
    }

    // A boundary's summary topic sums up the topics inside it: it becomes a task under the
    // topic that holds the boundary. The rest of a boundary is drawing.
    int ReadBoundary(TTaskNode &aParent, const TXMLNode &aOneBoundary, int aDepth)
    {
        const TXMLNode summary = SummaryTopic(aOneBoundary);
        if (summary.IsNull() || IsEmptyTopic(summary))
            return 0;
        CheckImportNestingDepth(aDepth);
        return ReadTopic(aParent, summary, aDepth);
    }

    void ReadNote(TTaskNode &aTask, const TXMLNode &aNotesGroup)
    {
        const QString caption = NamedCaption(aTask);
        NameAttributes(aNotesGroup, caption);
        TXMLNode xhtml;
        int pictureData = 0; // each "ap:NotesData" holds one picture of the note
        for (const TXMLNode &child : aNotesGroup.Children()) {
            if (child.HasNameCI("ap:NotesXhtmlData") && xhtml.IsNull())
                xhtml = child;
            else if (child.HasNameCI("ap:NotesData"))
                ++pictureData;
            else
                NameUnknown(child, caption);
        }
        THTMLTextFound found;
        found.LinkedItemName = [this](const QString &aAddress) { return LinkedTopicName(aAddress); };
        if (!xhtml.IsNull()) {
            NameAttributes(xhtml, caption, {"PreviewPlainText"});
            // The XHTML element may carry any prefix for its namespace.
            const TXMLNode html = ChildByLocalName(xhtml, QStringLiteral("html"));
            for (const TXMLNode &child : xhtml.Children())
                if (child != html)
                    NameUnknown(child, caption);
            // The program marks each picture in a note's text with the object replacement
            // character: the picture is named below, the mark is no text of the note.
            const QChar pictureMark(0xFFFC);
            const QString text = HTMLToPlainText(MarkupText(html), &found).remove(pictureMark);
            const QString preview = xhtml.AttributeOr(QStringLiteral("PreviewPlainText")).remove(pictureMark);
            if (Trim(text).isEmpty() && !Trim(preview).isEmpty()) {
                // The preview holds the note's first characters as plain text: better than nothing.
                SetTaskNoteText(aTask, preview);
                AddPlace("note preview", "note was", "notes were",
                         " (its plain-text preview, which may be cut short, was read in its place)", aTask);
            } else if (!text.isEmpty()) {
                SetTaskNoteText(aTask, text);
            }
        }
        for (int i = std::max(found.Pictures, pictureData); i > 0; --i)
            AddLoss("ap:NotesData", QString(), caption);
    }

    // The icons of a topic; the words of its priority icons go to aPriorityIcons, as the
    // topic's task may carry the priority they show.
    void ReadIcons(const TXMLNode &aIcons, const QString &aCaption, QStringList &aPriorityIcons)
    {
        for (const TXMLNode &child : aIcons.Children()) {
            if (child.HasNameCI("ap:Icons")) {
                ReadIcons(child, aCaption, aPriorityIcons);
            } else if (child.HasNameCI("ap:Icon")) {
                const QString type = child.AttributeOr(QStringLiteral("IconType"));
                if (!IsBuiltInIcon(child))
                    AddLoss("ap:Icon", QString(), aCaption);
                else if (IsPriorityIcon(type))
                    aPriorityIcons << StockIconWords(type);
                else
                    AddStockIcon(StockIconWords(type), aCaption);
            } else {
                NameUnknown(child, aCaption);
            }
        }
    }

    void AddStockIcon(const QString &aWords, const QString &aCaption)
    {
        if (!aWords.isEmpty() && FErrors)
            FLeftOut.Add(FLeftOut.Kind(QStringLiteral("stock icon ") + aWords,
                                       aWords + QStringLiteral(" icon of a topic was"),
                                       aWords + QStringLiteral(" icons of topics were")),
                         [] { return QString(); }, [&] { return TopicName(aCaption); });
    }

    // Comments people left on a topic: each is named once, who wrote it as part of it.
    void ReadComments(const TXMLNode &aComments, const QString &aCaption)
    {
        NameAttributes(aComments, aCaption);
        for (const TXMLNode &comment : aComments.Children()) {
            if (!LocalName(comment.NodeName()).endsWith(QLatin1String("Comment"), Qt::CaseInsensitive)) {
                NameUnknown(comment, aCaption);
                continue;
            }
            if (!FErrors)
                continue;
            QStringList texts;
            QStringList authors;
            CollectWrittenTexts(comment, texts, 0, &authors);
            if (texts.isEmpty())
                continue;
            FLeftOut.AddItem(QStringLiteral("comment"), QStringLiteral("comment on a topic was not converted"),
                             QStringLiteral("comments on topics were not converted"), [&] {
                                 QString example = QLatin1Char('"') + ShortExcerpt(texts.join(QLatin1Char(' ')))
                                                   + QLatin1Char('"');
                                 if (!authors.isEmpty())
                                     example += QStringLiteral(" by ") + ShortExcerpt(authors.first());
                                 return example + QStringLiteral(" on ") + TopicName(aCaption);
                             });
        }
    }

    // A topic put in a topic but not among its subtopics is not read: it is named with all it
    // holds, whatever its text (which may be its parent's).
    void AddInnerTopic(const TXMLNode &aTopic, const QString &aCaption)
    {
        if (!FErrors)
            return;
        const TXMLNode text = aTopic.Child(QStringLiteral("ap:Text"));
        FLeftOut.Add(FLeftOut.Kind(QStringLiteral("inner topic"),
                                   QStringLiteral("topic inside a topic but not among its subtopics was"),
                                   QStringLiteral("topics inside topics but not among their subtopics were")),
                     [&] { return Trim(GetXMLAttrStr(text, QStringLiteral("PlainText"))); },
                     [&] { return TopicName(aCaption); });
    }

    // What the map holds beside its topics: the pictures put on its background, and the texts
    // written in it.
    void NameBackground(const TXMLNode &aElement)
    {
        if (!FErrors)
            return;
        if (const int pictures = CountPictures(aElement, 0)) {
            const int kind = FLeftOut.Kind(QStringLiteral("background picture"),
                                           QStringLiteral("picture on the map's background was"),
                                           QStringLiteral("pictures on the map's background were"));
            for (int i = 0; i < pictures; ++i)
                FLeftOut.Add(kind, QString());
        }
        NameUnknown(aElement, QString());
    }

    // Callouts are topics drawn beside a topic; their texts are named.
    void ReadCallouts(const TXMLNode &aCallouts, const QString &aCaption)
    {
        for (const TXMLNode &callout : aCallouts.Children()) {
            if (!callout.HasNameCI("ap:Topic")) {
                NameUnknown(callout, aCaption);
                continue;
            }
            QStringList texts;
            CollectWrittenTexts(callout, texts, 0);
            AddLoss("ap:Callouts", texts.join(QLatin1Char(' ')), aCaption);
        }
    }

    // The custom properties of a topic ("ap:BusinessDataGroup/ap:CustomPropertiesBusinessData/
    // ap:CustomPropertyGroup/ap:CustomProperty"): the user named each and set its value, which is
    // named under that name whatever it looks like (a date, a number, "true").
    void ReadBusinessData(const TXMLNode &aGroup, const QString &aCaption)
    {
        NameAttributes(aGroup, aCaption);
        for (const TXMLNode &data : aGroup.Children()) {
            if (!data.HasNameCI("ap:CustomPropertiesBusinessData")) {
                NameUnknown(data, aCaption);
                continue;
            }
            NameAttributes(data, aCaption);
            for (const TXMLNode &properties : data.Children()) {
                if (!properties.HasNameCI("ap:CustomPropertyGroup")) {
                    NameUnknown(properties, aCaption);
                    continue;
                }
                NameAttributes(properties, aCaption);
                for (const TXMLNode &property : properties.Children()) {
                    const QString name = Trim(property.AttributeOr(QStringLiteral("CustomPropertyName")));
                    if (!property.HasNameCI("ap:CustomProperty") || name.isEmpty()) {
                        NameUnknown(property, aCaption);
                        continue;
                    }
                    for (const TXMLNode &child : property.Children())
                        if (!child.HasNameCI("ap:CustomPropertyValue"))
                            NameUnknown(child, aCaption);
                    const QString value = CustomPropertyValue(property);
                    if (value.isEmpty() || !FErrors)
                        continue;
                    const QString shown = ShortExcerpt(name);
                    FLeftOut.Add(FLeftOut.Kind(QStringLiteral("property ") + name,
                                               QStringLiteral("value of the property \"%1\" was").arg(shown),
                                               QStringLiteral("values of the property \"%1\" were").arg(shown)),
                                 [&] { return value; }, [&] { return TopicName(aCaption); });
                }
            }
        }
    }

    // A file attached to a topic, named by its file name.
    void ReadAttachments(const TXMLNode &aGroup, const QString &aCaption)
    {
        for (const TXMLNode &attachment : aGroup.Children()) {
            if (IsProgramState(attachment.NodeName()))
                continue;
            const QString name = Trim(attachment.AttributeOr(QStringLiteral("FileName")));
            AddLoss("ap:AttachmentGroup", name, aCaption);
        }
    }

    // A relationship links two topics, which a task list cannot show; its label topics become
    // tasks under the topic it starts from.
    int ReadRelationships(const TXMLNode &aRelationships)
    {
        int count = 0;
        for (const TXMLNode &relationship : aRelationships.Children()) {
            if (!relationship.HasNameCI("ap:Relationship")) {
                NameUnknown(relationship, QString());
                continue;
            }
            TTaskNode *ends[2] = {nullptr, nullptr};
            QString endNames[2];
            for (const TXMLNode &group : relationship.ChildrenNamed(QStringLiteral("ap:ConnectionGroup"))) {
                const int index = group.AttributeOr(QStringLiteral("Index")) == QLatin1String("1") ? 1 : 0;
                const QString id = FindXMLNodeByPath(QStringLiteral("ap:Connection/ap:ObjectReference"), group)
                                       .AttributeOr(QStringLiteral("OIdRef"));
                ends[index] = FByOId.value(id);
                if (!ends[index])
                    endNames[index] = QStringLiteral("an object not found in the map");
                else if (Trim(ends[index]->Caption()).isEmpty())
                    endNames[index] = QStringLiteral("a topic without text");
                else
                    endNames[index] = Trim(ends[index]->Caption());
            }
            // The example is cut already: quoted as it stands.
            if (FErrors)
                FLeftOut.Add(MapRule().Kind(FLeftOut, QStringLiteral("ap:Relationship")), [] { return QString(); },
                             [&] {
                                 return QLatin1Char('"') + RelationshipExample(endNames[0], endNames[1])
                                        + QLatin1Char('"');
                             });
            TTaskNode &start = ends[0] ? *ends[0] : FTarget;
            const int depth = ends[0] ? ends[0]->Level() - FTarget.Level() : 0;
            CheckImportNestingDepth(depth);
            const int labelsBefore = start.ChildCount();
            for (const TXMLNode &child : relationship.Children()) {
                if (child.HasNameCI("ap:Topic")) {
                    if (!IsEmptyTopic(child))
                        count += ReadTopic(start, child, depth);
                } else if (child.HasNameCI("ap:FloatingTopics") || child.HasNameCI("ap:SubTopics")) {
                    count += ReadTopics(start, child, depth, true);
                } else if (child.HasNameCI("ap:Hyperlink")) {
                    if (const QString url = Trim(child.AttributeOr(QStringLiteral("Url"))); !url.isEmpty())
                        AddLoss("ap:Hyperlink", url);
                } else {
                    NameUnknown(child, QString());
                }
            }
            if (!ends[0])
                for (int i = labelsBefore; i < start.ChildCount(); ++i)
                    AddPlace("label", "relationship label was", "relationship labels were",
                             " under the topic it starts from (that topic was not found; the labels are tasks at the "
                             "top of the import)",
                             *start.Child(i));
        }
        return count;
    }

    // Written values among the attributes of aNode, of the topic aCaption, other than aRead; the
    // value of aTyped, which the person typed, whatever it looks like.
    void NameAttributes(const TXMLNode &aNode, const QString &aCaption, std::initializer_list<const char *> aRead = {},
                        const char *aTyped = nullptr)
    {
        if (!FErrors)
            return;
        for (const auto &[name, value] : aNode.Attributes()) {
            const QString &attribute = name;
            if (std::any_of(aRead.begin(), aRead.end(), [&](const char *r) { return attribute == QLatin1String(r); }))
                continue;
            if ((aTyped && attribute == QLatin1String(aTyped)) ? !Trim(value).isEmpty() : IsWrittenValue(name, value))
                FUnknownTexts.push_back({Trim(value), aCaption});
        }
    }

    // A task's values the reader does not take are name=value facts a person set: each is named
    // under its name whatever its value looks like, unless the name is program state (an edit
    // lock, a unit) or the value says nothing (a default, an id).
    void NameTaskAttributes(const TXMLNode &aTask, const QString &aCaption)
    {
        if (!FErrors)
            return;
        static const QStringList read{
            QStringLiteral("TaskPercentage"), QStringLiteral("StartDate"),    QStringLiteral("DeadlineDate"),
            QStringLiteral("DurationHours"),  QStringLiteral("Categories"),   QStringLiteral("TaskPriority"),
            QStringLiteral("Resources"),      QStringLiteral("Milestone")};
        for (const auto &[name, value] : aTask.Attributes())
            if (!read.contains(name) && !IsProgramState(name))
                MapRule().Add(FLeftOut, name, value, [&] { return TopicName(aCaption); });
    }

    // The children of aNode, of the topic aCaption, as elements the reader does not know.
    void NameChildren(const TXMLNode &aNode, const QString &aCaption)
    {
        for (const TXMLNode &child : aNode.Children())
            NameUnknown(child, aCaption);
    }

    // An element the reader does not read, in the topic aCaption (a null text outside topics):
    // the texts a person wrote in it are named unless the output holds them.
    void NameUnknown(const TXMLNode &aElement, const QString &aCaption)
    {
        if (!FErrors)
            return;
        QStringList texts;
        CollectWrittenTexts(aElement, texts, 0);
        for (const QString &text : texts)
            FUnknownTexts.push_back({text, aCaption});
    }

    TTaskNode &FTarget;
    TContextsList &FPlaces;
    QStringList *FErrors;
    TLeftOut FLeftOut;
    // Topics by their ids, kept only for a map whose relationships refer to them.
    bool FKeepOIds = false;
    QHash<QString, TTaskNode *> FByOId;
    // The map, and the captions of its topics by their ids, indexed for the first link within it.
    TXMLNode FMap;
    const TTaskNode *FCentral = nullptr;
    bool FTopicNamesIndexed = false;
    QHash<QString, QString> FTopicNames;
    // What the output holds, and the texts of unknown elements, checked against it at the end.
    QSet<QString> FCaptions;
    QStringList FNotes;
    std::vector<TUnknownText> FUnknownTexts;
};

// ---- Writing -----------------------------------------------------------------------------

// The project totals of the task's subtree (hidden branches left out); the completion
// percentage is weighted by effort and kept as it was when there is no effort at all.
void UpdateProjectTotals(TTaskNode &aTask)
{
    double estimateMin = 0;
    double estimateMax = 0;
    qint32 totalTasks = 0;
    qint32 completedTasks = 0;
    qint32 projects = 0;
    qint64 totalEffort = 0;
    qint64 completedEffort = 0;
    std::vector<TTaskNode *> stack{&aTask};
    while (!stack.empty()) {
        TTaskNode *node = stack.back();
        stack.pop_back();
        if (node->HideInToDo())
            continue;
        if (node->Parent()) {
            if (!node->IsFolder()) {
                totalEffort += node->Effort();
                if (node->IsCompleted()) {
                    completedEffort += node->Effort();
                    ++completedTasks;
                }
            }
            ++totalTasks;
            if (node->IsProject())
                ++projects;
            estimateMin += node->Estimate();
            estimateMax += node->EstimateMax();
        }
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->Child(i));
    }
    aTask.SetPrjTotalEstimateMin(estimateMin);
    aTask.SetPrjTotalEstimateMax(estimateMax);
    aTask.SetPrjTotalTasks(totalTasks);
    aTask.SetPrjTotalCompletedTasks(completedTasks);
    aTask.SetPrjNumberOfProjects(projects);
    if (totalEffort != 0)
        aTask.SetPrjCompletionPercent(static_cast<double>(completedEffort) / static_cast<double>(totalEffort) * 100.0);
}

void WriteTopicContent(TTaskNode &aTask, TXMLNode aTopic, int aRelativeLevel, TTaskPlacesList &aPlaces)
{
    TXMLNode viewGroup = aTopic.AddChild(QStringLiteral("ap:TopicViewGroup"));
    viewGroup.SetAttribute(QStringLiteral("Dirty"), kDirty0);
    viewGroup.SetAttribute(QStringLiteral("ViewIndex"), QStringLiteral("0"));
    if (aRelativeLevel > 1) {
        TXMLNode collapsed = viewGroup.AddChild(QStringLiteral("ap:Collapsed"));
        collapsed.SetAttribute(QStringLiteral("Collapsed"), QStringLiteral("true"));
        collapsed.SetAttribute(QStringLiteral("Dirty"), kDirty1);
    }

    TXMLNode text = aTopic.AddChild(QStringLiteral("ap:Text"));
    text.SetAttribute(QStringLiteral("Dirty"), kDirty1);
    text.SetAttribute(QStringLiteral("PlainText"), aTask.Parent() ? aTask.Caption() : QStringLiteral("ZUV"));
    text.AddChild(QStringLiteral("ap:Font"));

    if (!aTask.Note().isEmpty()) {
        TXMLNode notesGroup = aTopic.AddChild(QStringLiteral("ap:NotesGroup"));
        notesGroup.SetAttribute(QStringLiteral("Dirty"), kDirty0);
        TXMLNode xhtml = notesGroup.AddChild(QStringLiteral("ap:NotesXhtmlData"));
        xhtml.SetAttribute(QStringLiteral("Dirty"), kDirty1);
        xhtml.SetAttribute(QStringLiteral("PreviewPlainText"), TaskNoteText(aTask).left(200));
        TXMLNode html = xhtml.AddChild(QStringLiteral("html"));
        html.SetAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/1999/xhtml"));
        for (const QString &line : aTask.Note())
            html.AddChild(QStringLiteral("p")).SetText(line);
    }

    if (aRelativeLevel == 1) {
        TXMLNode offset = aTopic.AddChild(QStringLiteral("ap:Offset"));
        offset.SetAttribute(QStringLiteral("Dirty"), kDirty1);
        offset.SetAttribute(QStringLiteral("CX"), QStringLiteral("12."));
        offset.SetAttribute(QStringLiteral("CY"), QStringLiteral("0."));
    }

    TXMLNode taskData = aTopic.AddChild(QStringLiteral("ap:Task"));
    taskData.SetAttribute(QStringLiteral("DurationUnit"), QStringLiteral("urn:mindjet:Hour"));
    if (aTask.IsProject()) {
        UpdateProjectTotals(aTask);
        taskData.SetAttribute(QStringLiteral("TaskPercentage"),
                              QString::number(static_cast<qint64>(std::trunc(aTask.PrjCompletionPercent()))));
    } else if (aTask.IsCompleted()) {
        taskData.SetAttribute(QStringLiteral("TaskPercentage"), QStringLiteral("100"));
    }
    taskData.SetAttribute(QStringLiteral("Dirty"), kDirty1);
    if (aTask.StartDateTime() != 0)
        taskData.SetAttribute(QStringLiteral("StartDate"), DateTimeToISOText(false, aTask.StartDateTime()));
    if (aTask.DueDateTime() != 0)
        taskData.SetAttribute(QStringLiteral("DeadlineDate"), DateTimeToISOText(false, aTask.DueDateTime()));
    const int hours = DurationHours(aTask.Estimate());
    if (hours > 0)
        taskData.SetAttribute(QStringLiteral("DurationHours"), QString::number(hours));
    QList<qint32> placeIDs = aTask.PlacesIDs();
    const QString categories = aPlaces.PlacesIDListToStr(placeIDs, QStringLiteral(";"), QString(), false);
    if (!categories.isEmpty())
        taskData.SetAttribute(QStringLiteral("Categories"), categories);
}

TXMLNode ExportTopic(TTaskNode &aTask, TXMLNode aXMLNodeParent, int aRootTaskLevel, bool aAddAllChildren,
                     TTaskPlacesList &aPlaces, int aDepth)
{
    if (aXMLNodeParent.IsNull())
        return TXMLNode();
    CheckImportNestingDepth(aDepth);
    aXMLNodeParent.SetAttribute(QStringLiteral("Dirty"), kDirty1);
    TXMLNode topic = aXMLNodeParent.AddChild(QStringLiteral("ap:Topic"));
    topic.SetAttribute(QStringLiteral("Dirty"), kDirty1);
    topic.SetAttribute(QStringLiteral("Gen"), kDirty0);
    if (aAddAllChildren && aTask.ChildCount() > 0) {
        TXMLNode subTopics = topic.AddChild(QStringLiteral("ap:SubTopics"));
        for (TTaskNode *child : aTask.Children())
            ExportTopic(*child, subTopics, aRootTaskLevel, true, aPlaces, aDepth + 1);
    }
    try {
        WriteTopicContent(aTask, topic, aTask.Level() - aRootTaskLevel, aPlaces);
    } catch (const std::exception &e) {
        throw TZUVExceptionMinorReport(QStringLiteral("Error saving this ZUV task to XML: \"") + aTask.Path()
                                       + aTask.Caption() + QStringLiteral("\". (")
                                       + ExceptionMessage(e) + QStringLiteral(")"));
    }
    return topic;
}

} // namespace

QString LoadFromMindManagerXML(TTaskNode &aTarget, TContextsList &aPlaces, const TXMLNode &aXMLNodeParent,
                               bool /*bLoadCompletion*/, QStringList *aErrors)
{
    if (!SameText(aXMLNodeParent.NodeName(), QStringLiteral("ap:Map")))
        throw ExImportXMLFormat(QStringLiteral("Invalid MindManager XML format."));
    const int contextsBefore = aPlaces.Count();
    TMindManagerReader reader(aTarget, aPlaces, aErrors);
    const int count = reader.ReadMap(aXMLNodeParent);
    reader.Report();
    if (ITaskDatabaseServices *db = aTarget.ZUVDatabase())
        db->MarkToRebuildTaskNodesGUIDList();
    return ImportSummaryText(count, aPlaces.Count() - contextsBefore);
}

int ImportFromMindManagerXML(TTaskNode &aTaskNode, const TXMLNode &aXMLNodeParent, TContextsList &aPlaces,
                             bool /*bLoadCompletion*/, QStringList *aErrors)
{
    TMindManagerReader reader(aTaskNode, aPlaces, aErrors);
    const int count = reader.ReadTopics(aTaskNode, aXMLNodeParent, 0);
    reader.Report();
    return count;
}

TXMLNode ExportToMindManagerXML(TTaskNode &aTaskNode, TXMLNode aXMLNodeParent, int aRootTaskLevel,
                                bool aAddAllChildren, TTaskPlacesList &aPlaces)
{
    return ExportTopic(aTaskNode, aXMLNodeParent, aRootTaskLevel, aAddAllChildren, aPlaces, 0);
}

QString LoadFromMindManagerXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                               bool bLoadCompletion, QStringList *aErrors)
{
    return LoadFromMindManagerXML(*ImportTargetNode(aDataBase, aTaskNode), aDataBase.PlacesList(), aXMLNodeParent,
                                  bLoadCompletion, aErrors);
}

void SaveToMindManagerXML(TTavoroDataBase &aDataBase, TXMLNode aXMLNodeParent, const QList<TTaskNode *> &aTaskList)
{
    if (aTaskList.isEmpty())
        return;
    if (aTaskList.size() == 1) {
        TTaskNode *task = aTaskList.first();
        ExportToMindManagerXML(*task, aXMLNodeParent, task->Level(), true, aDataBase.PlacesList());
        return;
    }
    TTaskNode *root = aDataBase.TaskTreeRootNode();
    TXMLNode rootTopic = ExportToMindManagerXML(*root, aXMLNodeParent, root->Level(), false, aDataBase.PlacesList());
    if (rootTopic.IsNull())
        return;
    TXMLNode subTopics(rootTopic.Raw().prepend_child("ap:SubTopics"));
    for (TTaskNode *task : aTaskList)
        ExportToMindManagerXML(*task, subTopics, 1, true, aDataBase.PlacesList());
}
