#include "conversion/MindManagerXML.h"

#include "conversion/XMLImportHelpers.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "model/ListAttributes.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString kDirty0 = QStringLiteral("0000000000000000");
const QString kDirty1 = QStringLiteral("0000000000000001");

// ---- Reading -----------------------------------------------------------------------------

// Values a topic holds that cannot be read are skipped; with an errors list each is named there.
struct TTopicErrors
{
    QStringList *Errors;
    QString Topic;

    void LeftOut(const QString &aName, const QString &aValue, const QString &aReason) const
    {
        if (Errors)
            *Errors << LeftOutValueLine(aName, aValue, QStringLiteral("the topic \"%1\"").arg(Topic), aReason);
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
    aErrors.LeftOut(aName, *text, QStringLiteral("'%1' is not a valid integer value").arg(*text));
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
    } catch (const Exception &e) {
        aErrors.LeftOut(aName, *text, e.Message());
        return false;
    }
}

// "urn:mindjet:Prio1" (the highest) to "Prio5", in the three steps of importance other task
// lists know: 1 and 2 high, 3 medium, 4 and 5 low.
void ReadTopicPriority(TTaskNode &aTask, const TXMLNode &aTaskData, const TTopicErrors &aErrors)
{
    const QString name = QStringLiteral("TaskPriority");
    const std::optional<QString> text = aTaskData.Attribute(name);
    if (!text)
        return;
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
        aErrors.LeftOut(name, *text, QStringLiteral("'%1' is not a priority from Prio1 to Prio5").arg(*text));
    }
}

void ReadTopicTaskData(TTaskNode &aTask, const TXMLNode &aTaskData, const TTopicErrors &aErrors)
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
    ReadTopicPriority(aTask, aTaskData, aErrors);
}

// Layout and program state: what a map keeps for drawing and editing it (ids, change marks,
// positions, sizes, shapes, colours, fonts, styles, view settings, the legend of markers) means
// nothing in a task list. Such elements and attributes, wherever they stand in a map, are neither
// carried nor named in the errors file; so are icons of the built-in kind. Everything else a
// topic or the map holds is either read or named.
bool IsLayoutName(const QString &aName)
{
    static const QSet<QString> names{
        // attributes
        QStringLiteral("dirty"), QStringLiteral("oid"), QStringLiteral("gen"), QStringLiteral("readonly"),
        QStringLiteral("viewindex"), QStringLiteral("durationunit"), QStringLiteral("absolute"),
        QStringLiteral("palette"), QStringLiteral("index"), QStringLiteral("cx"), QStringLiteral("cy"),
        // elements
        QStringLiteral("ap:font"), QStringLiteral("ap:topicviewgroup"), QStringLiteral("ap:offset"),
        QStringLiteral("ap:color"), QStringLiteral("ap:size"), QStringLiteral("ap:subtopicshape"),
        QStringLiteral("ap:subtopicsshape"), QStringLiteral("ap:topicshape"), QStringLiteral("ap:floatingtopicshape"),
        QStringLiteral("ap:topiclayout"), QStringLiteral("ap:defaultsubtopicshape"), QStringLiteral("ap:linestyle"),
        QStringLiteral("ap:mapviewgroup"), QStringLiteral("ap:stylegroup"), QStringLiteral("ap:markerssetgroup"),
        QStringLiteral("ap:taskpanepropertiesgroup"), QStringLiteral("ap:connectiongroup"),
        QStringLiteral("ap:relationshiplineshape"), QStringLiteral("ap:relationshipviewgroup"),
    };
    // Namespace declarations and schema hints.
    if (aName.startsWith(QLatin1String("xmlns"), Qt::CaseInsensitive)
        || aName.startsWith(QLatin1String("xsi:"), Qt::CaseInsensitive))
        return true;
    return names.contains(aName.toLower());
}

// A stock icon (a priority, a smiley, a flag) is drawn by the program; a custom one is a
// picture of the user's.
bool IsBuiltInIcon(const TXMLNode &aIcon)
{
    const QString type = aIcon.AttributeOr(QStringLiteral("xsi:type"));
    return aIcon.AttributeOr(QStringLiteral("IconType")).startsWith(QLatin1String("urn:mindjet:"), Qt::CaseInsensitive)
           && !type.contains(QLatin1String("Custom"), Qt::CaseInsensitive);
}

// The first child whose name without its namespace prefix is aLocalName, in any case.
TXMLNode ChildByLocalName(const TXMLNode &aNode, const QString &aLocalName)
{
    for (const TXMLNode &child : aNode.Children()) {
        const QString name = child.NodeName();
        if (QStringView(name).mid(name.lastIndexOf(QLatin1Char(':')) + 1).compare(aLocalName, Qt::CaseInsensitive) == 0)
            return child;
    }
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
        NameAttributes(aMap, {});
        int count = 0;
        for (const TXMLNode &child : aMap.Children()) {
            if (child.HasNameCI("ap:OneTopic"))
                count += ReadTopics(FTarget, child, 0);
            else if (!child.HasNameCI("ap:Relationships"))
                NameMapElement(child);
        }
        for (const TXMLNode &container : relationships)
            count += ReadRelationships(container);
        return count;
    }

    // The "ap:Topic" children of aContainer as new last children of aParent.
    int ReadTopics(TTaskNode &aParent, const TXMLNode &aContainer, int aDepth)
    {
        if (aContainer.IsNull())
            return 0;
        CheckImportNestingDepth(aDepth);
        NameAttributes(aContainer, {});
        int count = 0;
        for (const TXMLNode &child : aContainer.Children()) {
            if (child.HasNameCI("ap:Topic"))
                count += ReadTopic(aParent, child, aDepth);
            else if (aContainer.Parent().HasNameCI("ap:Topic"))
                NameTopicElement(child, aParent.Caption());
            else
                NameMapElement(child);
        }
        return count;
    }

    void Report()
    {
        if (FErrors)
            FLeftOut.Report(*FErrors);
    }

private:
    int ReadTopic(TTaskNode &aParent, const TXMLNode &aTopic, int aDepth)
    {
        const TXMLNode text = aTopic.Child(QStringLiteral("ap:Text"));
        TTaskNode *task = aParent.AddChild(GetXMLAttrStr(text, QStringLiteral("PlainText")), -1);
        const QString caption = task->Caption();
        if (FKeepOIds)
            if (const std::optional<QString> id = aTopic.Attribute("OId"))
                FByOId.insert(*id, task);
        const TTopicErrors errors{FErrors, caption};
        NameAttributes(aTopic, {});

        QStringList contexts;
        QStringList links;
        std::vector<TXMLNode> containers;
        bool image = false;
        for (const TXMLNode &child : aTopic.Children()) {
            if (child == text) {
                NameAttributes(child, {"PlainText"});
                NameChildren(child, {}, caption);
            } else if (child.HasNameCI("ap:NotesGroup")) {
                ReadNote(*task, child);
            } else if (child.HasNameCI("ap:Task")) {
                NameAttributes(child, {"TaskPercentage", "StartDate", "DeadlineDate", "DurationHours", "Categories",
                                       "TaskPriority"});
                ReadTopicTaskData(*task, child, errors);
                if (const std::optional<QString> categories = child.Attribute("Categories"))
                    contexts << categories->split(QLatin1Char(';'));
            } else if (child.HasNameCI("ap:TextLabels")) {
                NameAttributes(child, {});
                for (const TXMLNode &label : child.Children()) {
                    if (!label.HasNameCI("ap:TextLabel")) {
                        NameTopicElement(label, caption);
                        continue;
                    }
                    NameAttributes(label, {"TextLabelName"});
                    contexts << label.AttributeOr(QStringLiteral("TextLabelName"));
                }
            } else if (child.HasNameCI("ap:Hyperlink")) {
                NameAttributes(child, {"Url"});
                NameChildren(child, {}, caption);
                const QString url = Trim(child.AttributeOr(QStringLiteral("Url")));
                if (!url.isEmpty())
                    links << url;
            } else if (child.HasNameCI("ap:SubTopics") || child.HasNameCI("ap:FloatingTopics")) {
                containers.push_back(child);
            } else if (child.HasNameCI("ap:OneImage")) {
                image = true;
            } else if (child.HasNameCI("ap:IconsGroup") || child.HasNameCI("ap:Icons")) {
                ReadIcons(child, caption);
            } else if (!IsLayoutName(child.NodeName())) {
                NameTopicElement(child, caption);
            }
        }
        if (image && caption.isEmpty())
            FLeftOut.Add(QStringLiteral("image topic"), QStringLiteral("topic holding only an image was"),
                         QStringLiteral("topics holding only an image were"),
                         QStringLiteral(" (each became a task without a title under the topic named)"),
                         aParent.Caption());
        else if (image)
            FLeftOut.Add(QStringLiteral("image"), QStringLiteral("image of a topic was"),
                         QStringLiteral("images of topics were"), QString(), caption);
        if (!links.isEmpty())
            task->Note() << links;
        if (!contexts.isEmpty())
            ParseAttributeNamesAddNew(contexts.join(QLatin1Char('\n')), FPlaces, task->PlacesIDs(),
                                      QStringLiteral("\n"));

        int count = 1;
        for (const TXMLNode &container : containers)
            count += ReadTopics(*task, container, aDepth + 1);
        return count;
    }

    void ReadNote(TTaskNode &aTask, const TXMLNode &aNotesGroup)
    {
        NameAttributes(aNotesGroup, {});
        const TXMLNode xhtml = aNotesGroup.Child(QStringLiteral("ap:NotesXhtmlData"));
        NameChildren(aNotesGroup, {"ap:NotesXhtmlData"}, aTask.Caption());
        if (xhtml.IsNull())
            return;
        NameAttributes(xhtml, {"PreviewPlainText"});
        // The XHTML element may carry any prefix for its namespace.
        const TXMLNode html = ChildByLocalName(xhtml, QStringLiteral("html"));
        for (const TXMLNode &child : xhtml.Children())
            if (child != html && !IsLayoutName(child.NodeName()))
                NameTopicElement(child, aTask.Caption());
        const QString text = HTMLToPlainText(html.XML());
        const QString preview = xhtml.AttributeOr(QStringLiteral("PreviewPlainText"));
        if (Trim(text).isEmpty() && !Trim(preview).isEmpty()) {
            // The preview holds the note's first characters as plain text: better than nothing.
            SetTaskNoteText(aTask, preview);
            FLeftOut.Add(QStringLiteral("note preview"), QStringLiteral("note was"), QStringLiteral("notes were"),
                         QStringLiteral(" (its plain-text preview, which may be cut short, was read in its place)"),
                         aTask.Caption());
        } else if (!text.isEmpty()) {
            SetTaskNoteText(aTask, text);
        }
    }

    void ReadIcons(const TXMLNode &aIcons, const QString &aCaption)
    {
        NameAttributes(aIcons, {});
        for (const TXMLNode &child : aIcons.Children()) {
            if (child.HasNameCI("ap:Icons")) {
                ReadIcons(child, aCaption);
            } else if (child.HasNameCI("ap:Icon")) {
                if (!IsBuiltInIcon(child))
                    FLeftOut.Add(QStringLiteral("custom icon"), QStringLiteral("custom icon of a topic was"),
                                 QStringLiteral("custom icons of topics were"), QString(), aCaption);
            } else if (!IsLayoutName(child.NodeName())) {
                NameTopicElement(child, aCaption);
            }
        }
    }

    // A relationship links two topics, which a task list cannot show; its label topics become
    // tasks under the topic it starts from.
    int ReadRelationships(const TXMLNode &aRelationships)
    {
        NameAttributes(aRelationships, {});
        int count = 0;
        for (const TXMLNode &relationship : aRelationships.Children()) {
            if (!relationship.HasNameCI("ap:Relationship")) {
                NameMapElement(relationship);
                continue;
            }
            NameAttributes(relationship, {});
            TTaskNode *ends[2] = {nullptr, nullptr};
            QString endNames[2];
            for (const TXMLNode &group : relationship.ChildrenNamed(QStringLiteral("ap:ConnectionGroup"))) {
                const int index = group.AttributeOr(QStringLiteral("Index")) == QLatin1String("1") ? 1 : 0;
                const QString id = FindXMLNodeByPath(QStringLiteral("ap:Connection/ap:ObjectReference"), group)
                                       .AttributeOr(QStringLiteral("OIdRef"));
                ends[index] = FByOId.value(id);
                endNames[index] = ends[index] ? ends[index]->Caption() : QStringLiteral("?");
            }
            FLeftOut.Add(QStringLiteral("relationship"), QStringLiteral("relationship between topics was"),
                         QStringLiteral("relationships between topics were"), QString(),
                         endNames[0] + QStringLiteral(" → ") + endNames[1]);
            TTaskNode &start = ends[0] ? *ends[0] : FTarget;
            const int depth = ends[0] ? ends[0]->Level() - FTarget.Level() : 0;
            CheckImportNestingDepth(depth);
            const int labelsBefore = start.ChildCount();
            for (const TXMLNode &child : relationship.Children()) {
                if (child.HasNameCI("ap:Topic"))
                    count += ReadTopic(start, child, depth);
                else if (child.HasNameCI("ap:FloatingTopics") || child.HasNameCI("ap:SubTopics"))
                    count += ReadTopics(start, child, depth);
                else if (!child.HasNameCI("ap:ConnectionGroup") && !IsLayoutName(child.NodeName()))
                    NameMapElement(child);
            }
            if (!ends[0])
                for (int i = labelsBefore; i < start.ChildCount(); ++i)
                    FLeftOut.Add(QStringLiteral("label"), QStringLiteral("relationship label was"),
                                 QStringLiteral("relationship labels were"),
                                 QStringLiteral(" under the topic it starts from (that topic was not found; the "
                                                "labels are tasks at the top of the import)"),
                                 start.Child(i)->Caption());
        }
        return count;
    }

    // Attributes of aNode that are neither among aRead nor layout.
    void NameAttributes(const TXMLNode &aNode, std::initializer_list<const char *> aRead)
    {
        if (!FErrors)
            return;
        for (const auto &[name, value] : aNode.Attributes()) {
            const QString &attribute = name;
            if (IsLayoutName(name) || std::any_of(aRead.begin(), aRead.end(),
                                                  [&](const char *r) { return attribute == QLatin1String(r); }))
                continue;
            const QString element = aNode.NodeName();
            FLeftOut.Add(QStringLiteral("attribute ") + element + QLatin1Char('/') + name,
                         QStringLiteral("value of the \"%1\" attribute of \"%2\" was").arg(name, element),
                         QStringLiteral("values of the \"%1\" attribute of \"%2\" were").arg(name, element), QString(),
                         value);
        }
    }

    // Child elements of aNode, of a topic captioned aCaption, that are neither among aRead nor layout.
    void NameChildren(const TXMLNode &aNode, std::initializer_list<const char *> aRead, const QString &aCaption)
    {
        for (const TXMLNode &child : aNode.Children())
            if (std::none_of(aRead.begin(), aRead.end(), [&](const char *r) { return child.HasNameCI(r); })
                && !IsLayoutName(child.NodeName()))
                NameTopicElement(child, aCaption);
    }

    void NameTopicElement(const TXMLNode &aElement, const QString &aCaption)
    {
        if (!FErrors || IsLayoutName(aElement.NodeName()))
            return;
        const QString name = aElement.NodeName();
        FLeftOut.Add(QStringLiteral("topic element ") + name, QStringLiteral("\"%1\" element of a topic was").arg(name),
                     QStringLiteral("\"%1\" elements of topics were").arg(name), QString(), aCaption);
    }

    // The first text or value (not of layout) in aElement's subtree, to show what it held.
    static QString FirstContent(const TXMLNode &aElement, int aDepth)
    {
        const QString text = Trim(aElement.Text());
        if (!text.isEmpty())
            return text;
        for (const auto &[name, value] : aElement.Attributes())
            if (!IsLayoutName(name) && !Trim(value).isEmpty())
                return value;
        if (aDepth >= kMaxXMLDepth)
            return QString();
        for (const TXMLNode &child : aElement.Children())
            if (const QString content = FirstContent(child, aDepth + 1); !content.isEmpty())
                return content;
        return QString();
    }

    // An element outside the topics.
    void NameMapElement(const TXMLNode &aElement)
    {
        if (!FErrors || IsLayoutName(aElement.NodeName()))
            return;
        const QString name = aElement.NodeName();
        const QString example = FirstContent(aElement, 0);
        FLeftOut.Add(QStringLiteral("map element ") + name, QStringLiteral("\"%1\" element of the map was").arg(name),
                     QStringLiteral("\"%1\" elements of the map were").arg(name), QString(), example);
    }

    TTaskNode &FTarget;
    TContextsList &FPlaces;
    QStringList *FErrors;
    TLeftOut FLeftOut;
    // Topics by their ids, kept only for a map whose relationships refer to them.
    bool FKeepOIds = false;
    QHash<QString, TTaskNode *> FByOId;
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
