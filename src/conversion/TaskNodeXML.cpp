#include "conversion/TaskNodeXML.h"

#include "conversion/XMLImportHelpers.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr const char *KTaskNode = "TaskNode";
constexpr const char *KCaption = "Caption";

QString ClassNameOf(const std::exception &aError)
{
    if (const auto *e = dynamic_cast<const Exception *>(&aError))
        return QString::fromLatin1(e->ClassName());
    return QStringLiteral("Exception");
}

QString MessageOf(const std::exception &aError)
{
    if (const auto *e = dynamic_cast<const Exception *>(&aError))
        return e->Message();
    return QString::fromLocal8Bit(aError.what());
}

// ---- Text forms ------------------------------------------------------------------------

QString IntText(qint32 aValue)
{
    return QString::number(aValue);
}

QString FloatText(double aValue)
{
    return FloatToInvariantText9(aValue);
}

QString DateText(TDateTime aValue)
{
    return DateTimeToISOText(false, aValue);
}


// ---- Writing -----------------------------------------------------------------------------

template <typename TName>
void AddTextChild(TXMLNode &aNode, const TName &aName, const QString &aText)
{
    aNode.AddChild(aName).SetText(aText);
}

// ---- Own colour coding ("CustomFormat") ---------------------------------------------------

// The children of "CustomFormat" in their written order (after "Font"), each with the value
// that leaves it out. Numbers travel as signed decimals; byte fields keep the low byte on reading.
struct TCustomFormatField
{
    QString Name;
    qint32 recColorCodingData::*IntField;
    qint8 recColorCodingData::*ByteField;
    qint32 Unset;
};

const std::vector<TCustomFormatField> &CustomFormatFields()
{
    using R = recColorCodingData;
    static const std::vector<TCustomFormatField> fields = {
        {QStringLiteral("Size"), &R::Size, nullptr, ccUnsetInt},
        {QStringLiteral("Bold"), nullptr, &R::Bold, ccUnsetByte},
        {QStringLiteral("Italic"), nullptr, &R::Italic, ccUnsetByte},
        {QStringLiteral("Underline"), nullptr, &R::Underline, ccUnsetByte},
        {QStringLiteral("underlDotted"), nullptr, &R::UnderlineDotted, ccUnsetByte},
        {QStringLiteral("Strikethrough"), nullptr, &R::Strikethrough, ccUnsetByte},
        {QStringLiteral("FontColor"), &R::FontColor, nullptr, ccUnsetInt},
        {QStringLiteral("HighlightColor"), &R::HighlightColor, nullptr, ccUnsetInt},
        {QStringLiteral("ChildrenIheritColorCoding"), nullptr, &R::ChildrenIheritColorCoding, 0},
        {QStringLiteral("UnderlineColor"), &R::UnderlineColor, nullptr, ccUnsetInt},
        {QStringLiteral("SideBarColor"), &R::SideBarColor, nullptr, ccUnsetInt},
        {QStringLiteral("BackgroundColor1_1"), &R::BackgroundColor1_1, nullptr, ccUnsetInt},
        {QStringLiteral("BackgroundColor1_2"), &R::BackgroundColor1_2, nullptr, ccUnsetInt},
        {QStringLiteral("BackgroundColor2_1"), &R::BackgroundColor2_1, nullptr, ccUnsetInt},
        {QStringLiteral("BackgroundColor2_2"), &R::BackgroundColor2_2, nullptr, ccUnsetInt},
        {QStringLiteral("UnderlineEntireRowColor"), &R::UnderlineEntireRowColor, nullptr, ccUnsetInt},
        {QStringLiteral("UnderlineEntireRowthickness"), nullptr, &R::UnderlineEntireRowthickness, 1},
        {QStringLiteral("optIndent"), nullptr, &R::IndentRowLineAndBackground, ccUnsetByte},
        {QStringLiteral("optGradientToCenter"), nullptr, &R::BackgroundGradientToCenter, ccUnsetByte},
    };
    return fields;
}

void WriteCustomFormat(const recColorCodingData &aRec, TXMLNode &aNode)
{
    if (!aRec.Font.isEmpty())
        AddTextChild(aNode, "Font", aRec.Font);
    for (const TCustomFormatField &field : CustomFormatFields()) {
        const qint32 value = field.IntField ? aRec.*field.IntField : aRec.*field.ByteField;
        if (value != field.Unset)
            AddTextChild(aNode, field.Name, IntText(value));
    }
}

void WriteOwnFields(TTaskNode &aTask, TXMLNode &aNode, const TXMLImportExportSettings &aXMLSettings,
                    const TTaskNodeXMLWriteOptions &aOptions)
{
    aNode.SetAttribute(KCaption, aTask.Caption());

    if (aOptions.SaveGUIDs && aTask.Parent()) {
        try {
            AddTextChild(aNode, "UID", GUIDToStrAlways(aTask.GUID()));
        } catch (const std::exception &) {
        }
    }
    if (aTask.DependencyCounter() > 0 || (aOptions.ForcedIDDs && aOptions.ForcedIDDs->contains(aTask.GUID())))
        AddTextChild(aNode, "IDD", GUIDToStrAlways(aTask.GUID()));
    if (aXMLSettings.Contexts && !aTask.TextTag().isEmpty())
        AddTextChild(aNode, "TextTag", aTask.TextTag());
    if (aTask.Priority() != 100)
        AddTextChild(aNode, "Importance", IntText(aTask.Priority()));
    if (aTask.Urgency() != 100)
        AddTextChild(aNode, "Urgency", IntText(aTask.Urgency()));
    if (aTask.Effort() != 50)
        AddTextChild(aNode, "Effort", IntText(aTask.Effort()));
    if (aTask.Estimate() != 0)
        AddTextChild(aNode, "EstimateMin", FloatText(aTask.Estimate()));
    if (aTask.EstimateMax() != 0)
        AddTextChild(aNode, "EstimateMax", FloatText(aTask.EstimateMax()));
    if (aTask.HideInToDo())
        AddTextChild(aNode, "HideInToDo", QStringLiteral("-1"));
    if (aTask.IsFolder())
        AddTextChild(aNode, "HideInToDoThisTask", QStringLiteral("-1"));
    const QString note = JoinLines(aTask.Note());
    if (!note.isEmpty())
        AddTextChild(aNode, "Note", note);
    if (aOptions.SaveCompletion && aTask.CompletionDateTime() != 0)
        AddTextChild(aNode, "CompletionDateTime", DateText(aTask.CompletionDateTime()));
    if (aTask.CompleteSubTasksInOrder())
        AddTextChild(aNode, "CompleteSubTasksInOrder", QStringLiteral("-1"));
    if (aTask.ScheduleType() != 0) {
        if (aTask.DueDateTime() != 0)
            AddTextChild(aNode, "DueDateTime", DateText(aTask.DueDateTime()));
        if (aTask.StartDateTime() != 0)
            AddTextChild(aNode, "StartDateTime", DateText(aTask.StartDateTime()));
        const TDateTime leadTime = TaskNodeLeadTime(aTask);
        if (leadTime != 1)
            AddTextChild(aNode, "LeadTime", FloatText(leadTime));
    }
    if (aTask.NextReviewDate() != 0)
        AddTextChild(aNode, "NextReviewDate", DateText(aTask.NextReviewDate()));
    if (aTask.LastReviewed() != 0)
        AddTextChild(aNode, "LastReviewed", DateText(aTask.LastReviewed()));
    if (aTask.ReviewEvery() != 1)
        AddTextChild(aNode, "ReviewEvery", IntText(aTask.ReviewEvery()));
    if (aTask.ReviewRecurrenceType() != 1)
        AddTextChild(aNode, "ReviewRecurrenceType", IntText(aTask.ReviewRecurrenceType()));
    if (aTask.ScheduleType() != 0)
        AddTextChild(aNode, "ScheduleType", IntText(aTask.ScheduleType()));
    if (aTask.ScheduleType() == 2 && aOptions.SaveCompletion)
        aTask.RecurrencePattern().SaveToXML(aNode.AddChild("Recurrence"));
    if (aTask.ReminderCreated() && aTask.ReminderItem().ReminderState() != TReminderState::rstDisabled)
        aTask.ReminderItem().SaveToXML(aNode.AddChild("Reminder"));
    if (aTask.TheGoal() != 0)
        AddTextChild(aNode, "TheGoal", IntText(aTask.TheGoal()));
    if (aTask.IsProject())
        AddTextChild(aNode, "IsProject", QStringLiteral("-1"));
    if (aTask.ProjectStatus() != 0)
        AddTextChild(aNode, "ProjectStatus", IntText(aTask.ProjectStatus()));
    if (aTask.Starred())
        AddTextChild(aNode, "Starred", QStringLiteral("-1"));
    if (aTask.StarToggleDateTime() != 0)
        AddTextChild(aNode, "StarToggleDateTime", DateText(aTask.StarToggleDateTime()));
    if (aXMLSettings.Contexts && aOptions.Places && !aTask.PlacesIDs().isEmpty()) {
        TXMLNode places = aNode.AddChild("Places");
        for (const qint32 id : aTask.PlacesIDs()) {
            if (const TTaskPlace *place = aOptions.Places->FindByID(id))
                AddTextChild(places, "Place", place->Caption());
        }
    }
    if (aTask.HasDependency()) {
        const TDependTaskList &dependencies = aTask.DependencyList();
        TXMLNode node = aNode.AddChild("Dependency");
        if (dependencies.Operation != 0)
            AddTextChild(node, "Operation", IntText(dependencies.Operation));
        if (aTask.DependencyPostpone() != 0)
            AddTextChild(node, "DependPostpone", FloatText(aTask.DependencyPostpone()));
        for (int i = 0; i < dependencies.Count(); ++i)
            AddTextChild(node, "UID", GUIDToStrAlways(dependencies.GetItem(i)->GUID));
    }
    if (aXMLSettings.ColorFormat && aTask.GetCustomColorCoding()) {
        TXMLNode format = aNode.AddChild("CustomFormat");
        WriteCustomFormat(*aTask.GetCustomColorCoding(), format);
    }
    if (aXMLSettings.Flags && aOptions.Flags && aTask.Flag() != -1) {
        if (const TTaskFlag *flag = aOptions.Flags->FindByID(aTask.Flag()))
            AddTextChild(aNode, "Flag", flag->Caption());
    }
    if (aTask.CreatedDateTime() != 0
        && (aOptions.ForceToSaveCreated || (!aOptions.Template && (aOptions.SaveGUIDs || !aOptions.SaveCompletion))))
        AddTextChild(aNode, "Created", DateText(aTask.CreatedDateTime()));
}

// ---- Reading -----------------------------------------------------------------------------

// The text of the child element aName; nullopt when it is absent or empty.
template <typename TName>
std::optional<QString> ChildText(const TXMLNode &aNode, const TName &aName)
{
    const TXMLNode child = aNode.Child(aName);
    if (child.IsNull())
        return std::nullopt;
    QString text = child.Text();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Where the values of one task that cannot be read are named; without a list they fail the task.
struct TElementErrors
{
    QStringList *Errors = nullptr;
    QString Item;

    // Runs aRead; false when it raised and the value is left out.
    template <typename F> bool Read(const QString &aName, const QString &aValue, F &&aRead) const
    {
        return ReadValueOrReport(Errors, aName, aValue, Item, aRead);
    }
};

// The child's text converted by aConvert; nullopt when absent, empty or, with an errors list,
// not readable.
template <typename T, typename TName, typename F>
std::optional<T> ChildValue(const TXMLNode &aNode, const TName &aName, const TElementErrors *aErrors, F aConvert)
{
    const auto text = ChildText(aNode, aName);
    if (!text)
        return std::nullopt;
    if (!aErrors)
        return aConvert(*text);
    std::optional<T> value;
    aErrors->Read(aName, *text, [&] { value = aConvert(*text); });
    return value;
}

template <typename TName>
std::optional<qint32> ChildInt(const TXMLNode &aNode, const TName &aName, const TElementErrors *aErrors = nullptr)
{
    return ChildValue<qint32>(aNode, aName, aErrors, [](const QString &aText) { return InvariantTextToInt(aText); });
}

template <typename TName>
std::optional<bool> ChildBool(const TXMLNode &aNode, const TName &aName, const TElementErrors *aErrors = nullptr)
{
    return ChildValue<bool>(aNode, aName, aErrors, [](const QString &aText) { return InvariantTextToBool(aText); });
}

template <typename TName>
std::optional<double> ChildFloat(const TXMLNode &aNode, const TName &aName)
{
    if (const auto text = ChildText(aNode, aName))
        return InvariantTextToFloatDef(*text, 0);
    return std::nullopt;
}

template <typename TName>
std::optional<TDateTime> ChildDate(const TXMLNode &aNode, const TName &aName, const TElementErrors *aErrors = nullptr)
{
    return ChildValue<TDateTime>(aNode, aName, aErrors, [](const QString &aText) { return ISOTextToDateTime(aText); });
}

// Starts from an initialised record; each non-empty child sets its field. A number that does
// not read fails the load, or with an errors list is left out.
recColorCodingData ReadCustomFormat(const TXMLNode &aNode, const TElementErrors *aErrors)
{
    recColorCodingData rec;
    InitColorCodingData(rec);
    if (const auto font = ChildText(aNode, "Font"))
        rec.Font = *font;
    for (const TCustomFormatField &field : CustomFormatFields()) {
        if (const auto v = ChildInt(aNode, field.Name, aErrors)) {
            if (field.IntField)
                rec.*field.IntField = *v;
            else
                rec.*field.ByteField = static_cast<qint8>(*v & 0xFF);
        }
    }
    return rec;
}

TRecurrenceType TextToRecurrenceType(qint32 aValue)
{
    if (aValue < olRecursDaily || aValue > olRecursHourly)
        throw EConvertError(QStringLiteral("'%1' is not a valid recurrence type").arg(aValue));
    return static_cast<TRecurrenceType>(aValue);
}

bool VersionBefore(const QString &aVersion, const QString &aOther)
{
    return aVersion.compare(aOther, Qt::CaseSensitive) < 0;
}

int ReadTaskElement(TTaskNode &aParent, const TXMLNode &aNode, const TTaskNodeXMLReadOptions &aOptions)
{
    const std::optional<QString> caption = aNode.Attribute(KCaption);
    if (!caption) {
        if (!aOptions.Errors)
            throw EConvertError(QStringLiteral("The task element has no \"Caption\" attribute."));
        *aOptions.Errors << QStringLiteral("ERROR: A task below \"%1\" has no \"Caption\"; it is read with an empty "
                                           "caption.")
                                .arg(aParent.Caption());
    }
    const TXMLImportExportSettings *settings = aOptions.XMLSettings;
    const bool contexts = !settings || settings->Contexts;

    TTaskNode &task = *aParent.AddChild(caption.value_or(QString()), -1);
    int result = 1;
    const TElementErrors errorsOfTask{aOptions.Errors, QStringLiteral("the task \"%1\"").arg(task.Caption())};
    // Without a list the first value that cannot be read fails the task, as before.
    const TElementErrors *errors = aOptions.Errors ? &errorsOfTask : nullptr;

    if (aOptions.LoadGUIDs) {
        if (const auto text = ChildText(aNode, "UID")) {
            try {
                task.SetGUID(StrToGUIDBraced(Trim(*text)));
            } catch (const std::exception &) {
            }
        }
    }
    if (aOptions.Replacements) {
        if (const auto text = ChildText(aNode, "IDD")) {
            try {
                aOptions.Replacements->AddDependencyGUIDReplacement(StrToGUIDBraced(Trim(*text)), task.GUID());
            } catch (const std::exception &) {
            }
        }
    }
    if (contexts) {
        if (const auto text = ChildText(aNode, "TextTag"))
            task.SetTextTag(*text);
    }
    if (const auto v = ChildInt(aNode, "Importance", errors))
        task.SetPriority(*v);
    else if (VersionBefore(aOptions.Version, QStringLiteral("1.2")))
        task.SetPriority(50);
    if (const auto v = ChildInt(aNode, "Urgency", errors))
        task.SetUrgency(*v);
    if (const auto v = ChildInt(aNode, "Effort", errors))
        task.SetEffort(*v);
    if (const auto v = ChildFloat(aNode, "EstimateMin"))
        task.SetEstimate(*v);
    if (const auto v = ChildFloat(aNode, "EstimateMax"))
        task.SetEstimateMax(*v);
    if (const auto v = ChildBool(aNode, "HideInToDo", errors))
        task.SetHideInToDo(*v);
    if (const auto v = ChildBool(aNode, "HideInToDoThisTask", errors))
        task.SetIsFolder(*v);
    if (const auto text = ChildText(aNode, "Note"))
        task.Note() = SplitLines(*text);
    if (aOptions.LoadCompletion) {
        if (const auto v = ChildDate(aNode, "CompletionDateTime", errors))
            task.SetCompletionDateTimeRaw(*v);
    }
    if (const auto v = ChildBool(aNode, "CompleteSubTasksInOrder", errors))
        task.SetCompleteSubTasksInOrder(*v);
    if (const auto v = ChildInt(aNode, "ScheduleType", errors))
        task.SetScheduleType(*v);
    if (task.ScheduleType() == 2) {
        const TXMLNode recurrence = aNode.Child("Recurrence");
        if (!recurrence.IsNull())
            errorsOfTask.Read(QStringLiteral("Recurrence"), recurrence.XML(),
                              [&] { task.RecurrencePattern().LoadFromXML(recurrence); });
    }
    if (task.ScheduleType() != 0) {
        task.SetDueDateTime(ChildDate(aNode, "DueDateTime", errors).value_or(0));
        task.SetStartDateTime(ChildDate(aNode, "StartDateTime", errors).value_or(0));
        if (!aOptions.Version.isEmpty() && VersionBefore(aOptions.Version, QStringLiteral("1.1"))
            && task.DueDateTime() != 0) {
            const QString leadTime = ChildText(aNode, "LeadTime").value_or(QString());
            errorsOfTask.Read(QStringLiteral("LeadTime"), leadTime, [&] {
                task.SetStartDateTime(
                    ImportedStartDate(task.DueDateTime(), ChildFloat(aNode, "LeadTime").value_or(1)));
            });
        }
    }
    if (const auto v = ChildDate(aNode, "NextReviewDate", errors))
        task.SetNextReviewDate(*v);
    if (task.NextReviewDate() != 0) {
        if (const auto v = ChildDate(aNode, "LastReviewed", errors))
            task.SetLastReviewed(*v);
        if (const auto v = ChildInt(aNode, "ReviewEvery", errors))
            task.SetReviewEvery(*v);
        if (const auto v = ChildInt(aNode, "ReviewRecurrenceType", errors))
            errorsOfTask.Read(QStringLiteral("ReviewRecurrenceType"), QString::number(*v),
                              [&] { task.SetReviewRecurrenceType(TextToRecurrenceType(*v)); });
    }
    if (const auto v = ChildInt(aNode, "TheGoal", errors))
        task.SetTheGoal(*v);
    if (const auto v = ChildBool(aNode, "IsProject", errors))
        task.SetIsProject(*v);
    if (const auto v = ChildInt(aNode, "ProjectStatus", errors))
        task.SetProjectStatus(*v);
    if (const auto v = ChildBool(aNode, "Starred", errors))
        task.SetStarred(*v);
    if (const auto v = ChildDate(aNode, "StarToggleDateTime", errors))
        task.SetStarToggleDateTime(*v);
    const TXMLNode reminder = aNode.Child("Reminder");
    if (!reminder.IsNull())
        errorsOfTask.Read(QStringLiteral("Reminder"), reminder.XML(),
                          [&] { task.ReminderItem().LoadFromXML(reminder); });
    if (contexts && aOptions.Places) {
        for (const TXMLNode &child : aNode.Child("Places").Children()) {
            // A nameless entry would create a nameless context.
            const QString name = Trim(child.Text());
            if (name.isEmpty())
                continue;
            const TTaskPlace *place = aOptions.Places->FindPlaceByName(name);
            if (!place)
                place = aOptions.Places->AddNewItem(name);
            if (!task.PlacesIDs().contains(place->ID()))
                task.PlacesIDs().append(place->ID());
        }
    }
    const TXMLNode dependency = aNode.Child("Dependency");
    if (!dependency.IsNull()) {
        TDependTaskList &dependencies = task.DependencyList();
        for (const TXMLNode &child : dependency.Children()) {
            const QString name = child.NodeName();
            if (SameText(name, QStringLiteral("Operation"))) {
                errorsOfTask.Read(name, child.Text(),
                                  [&] { dependencies.Operation = InvariantTextToInt(Trim(child.Text())); });
            } else if (SameText(name, QStringLiteral("DependPostpone"))) {
                task.SetDependencyPostpone(InvariantTextToFloatDef(Trim(child.Text()), 0));
            } else if (SameText(name, QStringLiteral("UID"))) {
                TGUID guid;
                if (TryStrToGUID(Trim(child.Text()), guid))
                    dependencies.AddGUID(guid);
            }
        }
        if (aOptions.Replacements)
            aOptions.Replacements->AddTaskForGUIDReplacement(&task);
    }
    if (!settings || settings->ColorFormat) {
        const TXMLNode format = aNode.Child("CustomFormat");
        if (!format.IsNull()) {
            // Read whole before it is installed, so a damaged element leaves no half record.
            const recColorCodingData rec = ReadCustomFormat(format, errors);
            task.SetUseCustomColorCoding(true);
            *task.GetCustomColorCoding() = rec;
        }
    }
    if ((!settings || settings->Flags) && aOptions.Flags) {
        if (const auto text = ChildText(aNode, "Flag")) {
            const TTaskFlag *flag = aOptions.Flags->FindFlagByName(*text);
            if (!flag)
                flag = aOptions.Flags->AddNewItem(*text);
            task.SetFlag(flag->ID());
        }
    }
    if (const auto v = ChildDate(aNode, "Created", errors))
        task.SetCreatedDateTime(*v);
    if (task.CreatedDateTime() == 0)
        task.SetCreatedDateTime(Now());

    result += LoadTaskNodeFromXML(task, aNode, 0, aOptions);
    return result;
}

} // namespace

// ---- TGUIDReplacementStore ----------------------------------------------------------------

void TGUIDReplacementStore::ReplaceDependencyGUIDs() const
{
    for (TTaskNode *task : FTasks) {
        TDependTaskList *dependencies = task->DependencyListIfCreated();
        if (!dependencies)
            continue;
        for (int i = 0; i < dependencies->Count(); ++i)
            FReplacements.FindReplacement(dependencies->GetItem(i)->GUID, &dependencies->GetItem(i)->GUID);
    }
}

void TGUIDReplacementStore::Clear()
{
    FReplacements.Clear();
    FTasks.clear();
}

// ---- Task elements -----------------------------------------------------------------------

TDateTime TaskNodeLeadTime(const TTaskNode &aTask)
{
    if (aTask.DueDateTime() == 0 || aTask.StartDateTime() == 0)
        return 0;
    const auto toMinute = [](TDateTime aValue) {
        const double magnitude = std::fabs(aValue);
        // Between the calendar's two ends the difference lies beyond any date: cut it by arithmetic.
        if (magnitude >= MaxDateTime)
            return std::copysign(std::floor(magnitude * MinsPerDay) / MinsPerDay, aValue);
        return aValue < 0 ? -TruncateDateTime(true, true, magnitude) : TruncateDateTime(true, true, aValue);
    };
    return toMinute(toMinute(aTask.DueDateTime()) - toMinute(aTask.StartDateTime()));
}

namespace {

// The task's own element below aXMLNodeParent, its subtree left out.
TXMLNode AddOwnElement(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                       const TTaskNodeXMLWriteOptions &aOptions)
{
    TXMLNode node;
    try {
        node = aXMLNodeParent.AddChild(KTaskNode);
        // A null parent takes no elements; writing on would lose the task without a word.
        if (node.IsNull())
            throw EXMLError(QStringLiteral("The element \"TaskNode\" could not be added."));
        WriteOwnFields(aTask, node, aXMLSettings, aOptions);
    } catch (const std::exception &e) {
        throw TZUVExceptionMinorReport(QStringLiteral("Error saving this ZUV task to XML: \"") + aTask.Path()
                                       + aTask.Caption() + QStringLiteral("\". (") + MessageOf(e)
                                       + QLatin1Char(')'));
    }
    return node;
}

void StreamTaskNode(TTaskNode &aTask, TXMLNode &aScratch, TXMLStreamWriter &aWriter, int aDepth,
                    const TXMLImportExportSettings &aXMLSettings, const TTaskNodeXMLWriteOptions &aOptions)
{
    const TXMLNode node = AddOwnElement(aTask, aScratch, aXMLSettings, aOptions);
    const bool subtree = aXMLSettings.ExportSubtasks && aTask.ChildCount() > 0;
    if (subtree)
        aWriter.OpenElement(node, aDepth);
    else
        aWriter.WriteNode(node, aDepth);
    aScratch.RemoveChild(node);
    if (subtree) {
        for (TTaskNode *child : aTask.Children())
            StreamTaskNode(*child, aScratch, aWriter, aDepth + 1, aXMLSettings, aOptions);
        aWriter.CloseElement();
    }
}

} // namespace

void SaveTaskNodeToXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                       const TTaskNodeXMLWriteOptions &aOptions)
{
    TXMLNode node = AddOwnElement(aTask, aXMLNodeParent, aXMLSettings, aOptions);
    if (aXMLSettings.ExportSubtasks) {
        for (TTaskNode *child : aTask.Children())
            SaveTaskNodeToXML(*child, node, aXMLSettings, aOptions);
    }
}

void StreamTaskNodeToXML(TTaskNode &aTask, TXMLStreamWriter &aWriter, int aDepth,
                         const TXMLImportExportSettings &aXMLSettings, const TTaskNodeXMLWriteOptions &aOptions)
{
    // One small document holds the element of the task being written.
    TXMLDocument scratch;
    TXMLNode holder = scratch.CreateDocument(QStringLiteral("Scratch"));
    StreamTaskNode(aTask, holder, aWriter, aDepth, aXMLSettings, aOptions);
}

int LoadTaskNodeFromXML(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition,
                        const TTaskNodeXMLReadOptions &aOptions)
{
    if (aPosition < 0 || aPosition > aTask.ChildCount())
        aPosition = aTask.ChildCount();
    const std::vector<TXMLNode> nodes = aXMLNodeParent.Children();
    int result = 0;
    TBackwardsChildBatch batch(aTask, aPosition);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const TXMLNode &node = *it;
        if (!node.HasNameCI(KTaskNode))
            continue;
        const std::optional<QString> caption = node.Attribute(KCaption);
        if (!aXMLNodeParent.HasName(KTaskNode) && node.Child("Note").IsNull() && caption
            && caption->isEmpty()) {
            // A whole tree's root: its children belong to aTask itself, before the tasks read so far.
            batch.Finish();
            return result + LoadTaskNodeFromXML(aTask, node, aPosition, aOptions);
        }
        try {
            result += ReadTaskElement(aTask, node, aOptions);
        } catch (const std::exception &e) {
            throw ExLoadError(ClassNameOf(e) + QStringLiteral(": ") + MessageOf(e) + QStringLiteral(" XML Node: \"")
                              + caption.value_or(QString()) + QStringLiteral("\" Property: \"\""));
        }
    }
    return result;
}
