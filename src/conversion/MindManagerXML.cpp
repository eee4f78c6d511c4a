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

void ReadTopicTaskData(TTaskNode &aTask, const TXMLNode &aTaskData, TContextsList &aPlaces, const TTopicErrors &aErrors)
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
    if (const std::optional<QString> categories = aTaskData.Attribute(QStringLiteral("Categories")))
        ParseAttributeNamesAddNew(*categories, aPlaces, aTask.PlacesIDs(), QStringLiteral(";"));
    ReadTopicPriority(aTask, aTaskData, aErrors);
}

int ImportTopics(TTaskNode &aParentTask, const TXMLNode &aXMLNodeParent, TContextsList &aPlaces, QStringList *aErrors,
                 int aDepth)
{
    if (aXMLNodeParent.IsNull())
        return 0;
    CheckImportNestingDepth(aDepth);
    int count = 0;
    for (const TXMLNode &topic : aXMLNodeParent.Children()) {
        if (!SameText(topic.NodeName(), QStringLiteral("ap:Topic")))
            continue;
        TTaskNode *task = aParentTask.AddChild(GetXMLAttrStr(topic.Child(QStringLiteral("ap:Text")), QStringLiteral("PlainText")), -1);
        ++count;

        const TXMLNode notes = FindXMLNodeByPath(QStringLiteral("ap:NotesGroup/ap:NotesXhtmlData"), topic);
        const TXMLNode html = notes.ChildCI(QStringLiteral("html"));
        if (!html.IsNull()) {
            QString text = HTMLToPlainText(html.XML());
            // The opening tag of the first paragraph yields a line break before any text.
            if (text.startsWith(QLatin1Char('\r')))
                text.remove(0, 1);
            SetTaskNoteText(*task, text);
        }

        const TXMLNode taskData = topic.Child(QStringLiteral("ap:Task"));
        if (!taskData.IsNull())
            ReadTopicTaskData(*task, taskData, aPlaces, TTopicErrors{aErrors, task->Caption()});

        // Free-standing topics follow the sub-topics as further children of the topic that
        // holds them; maps of later versions keep all their content there.
        for (const char *container : {"ap:SubTopics", "ap:FloatingTopics"}) {
            const TXMLNode topics = topic.Child(container);
            if (!topics.IsNull())
                count += ImportTopics(*task, topics, aPlaces, aErrors, aDepth + 1);
        }
    }
    return count;
}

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
                               bool bLoadCompletion, QStringList *aErrors)
{
    if (!SameText(aXMLNodeParent.NodeName(), QStringLiteral("ap:Map")))
        throw ExImportXMLFormat(QStringLiteral("Invalid MindManager XML format."));
    const int contextsBefore = aPlaces.Count();
    const int count = ImportFromMindManagerXML(aTarget, aXMLNodeParent.Child(QStringLiteral("ap:OneTopic")), aPlaces,
                                               bLoadCompletion, aErrors);
    if (ITaskDatabaseServices *db = aTarget.ZUVDatabase())
        db->MarkToRebuildTaskNodesGUIDList();
    return ImportSummaryText(count, aPlaces.Count() - contextsBefore);
}

int ImportFromMindManagerXML(TTaskNode &aTaskNode, const TXMLNode &aXMLNodeParent, TContextsList &aPlaces,
                             bool /*bLoadCompletion*/, QStringList *aErrors)
{
    return ImportTopics(aTaskNode, aXMLNodeParent, aPlaces, aErrors, 0);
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
