/*
 * Turns task trees into nested TaskNode elements and back. Writing goes through one template,
 * WriteOwnFields, which decides what is left out; a sink then puts the values in a document or
 * straight into a stream, so both outputs carry the same fields. Loading alternates between
 * ReadTaskNodes, which walks the siblings, and ReadTaskElement, which fills one task and goes back
 * for its children. One collector of unreadable values travels down that recursion; without it, a
 * conversion error not absorbed on the spot ends the load. Dependencies keep the GUIDs they were
 * written with until ReplaceDependencyGUIDs runs, after the load.
 */
#include "conversion/TaskNodeXML.h"

#include "conversion/XMLImportHelpers.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlText.h"

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr const char *KTaskNode = "TaskNode";
constexpr const char *KCaption = "Caption";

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

// A task's own element built in a document.
class TNodeSink
{
public:
    explicit TNodeSink(TXMLNode aNode) : FStack{aNode} {}
    void Attribute(const char *aName, const QString &aValue) { FStack.back().SetAttribute(aName, aValue); }
    void Text(const char *aName, const QString &aText) { FStack.back().AddChild(aName).SetText(aText); }
    void Open(const char *aName) { FStack.push_back(FStack.back().AddChild(aName)); }
    void Close() { FStack.pop_back(); }
    // A child that aSave fills in through an element sink.
    template <typename F> void Written(const char *aName, F &&aSave)
    {
        // The child is not pushed onto FStack: aSave gets a sink of its own, so the element open
        // here stays the same whatever it writes.
        TXMLNodeSink sink(FStack.back().AddChild(aName));
        aSave(sink);
    }

private:
    // The first entry is the task's own element and the last one the element now open. Each Close
    // must match an Open, or back() would end up on an empty vector.
    std::vector<TXMLNode> FStack;
};

// A task's own element written straight to the stream, as TNodeSink's element would print; its
// start tag is already written at aDepth.
class TStreamSink
{
public:
    TStreamSink(TXMLStreamWriter &aWriter, int aDepth) : FWriter(aWriter), FDepth(aDepth) {}
    // Attributes are part of the start tag, so they must come before the first Text, Open or
    // Written. The document sink does not mind the order, but code shared by both sinks has to
    // keep to it.
    void Attribute(const char *aName, const QString &aValue) { FWriter.AddAttribute(aName, aValue); }
    // FDepth is the depth of the open element, so its children go one deeper. For a task at depth
    // 2 a plain field is written at 3; after Open("Places") at 3, each "Place" is written at 4.
    void Text(const char *aName, const QString &aText) { FWriter.TextElement(aName, aText, FDepth + 1); }
    void Open(const char *aName) { FWriter.StartElement(aName, ++FDepth); }
    // Ends the element of the last Open. The task's own element is not closed here but by
    // StreamTaskNode, once the children have been written inside it.
    void Close()
    {
        FWriter.CloseElement();
        --FDepth;
    }
    template <typename F> void Written(const char *aName, F &&aSave)
    {
        FWriter.StartElement(aName, FDepth + 1);
        TXMLStreamSink sink(FWriter, FDepth + 1);
        aSave(sink);
        FWriter.CloseElement();
    }

private:
    TXMLStreamWriter &FWriter;
    int FDepth;
};

// ---- Own colour coding ("CustomFormat") ---------------------------------------------------

// The children of "CustomFormat" in their written order (after "Font"), each with the value
// that leaves it out. Numbers travel as signed decimals; byte fields keep the low byte on reading.
struct TCustomFormatField
{
    const char *Name;
    // Each row sets one of IntField and ByteField and leaves the other null; writer and reader
    // both test IntField to choose the type.
    qint32 recColorCodingData::*IntField;
    qint8 recColorCodingData::*ByteField;
    qint32 Unset;
};

// One table serves WriteCustomFormat and ReadCustomFormat, so a row added here is both written and
// read. The names are the stored format, whatever the member is called: changing the spelling of
// one would make existing data lose that value.
const std::vector<TCustomFormatField> &CustomFormatFields()
{
    using R = recColorCodingData;
    static const std::vector<TCustomFormatField> fields = {
        {"Size", &R::Size, nullptr, ccUnsetInt},
        {"Bold", nullptr, &R::Bold, ccUnsetByte},
        {"Italic", nullptr, &R::Italic, ccUnsetByte},
        {"Underline", nullptr, &R::Underline, ccUnsetByte},
        {"underlDotted", nullptr, &R::UnderlineDotted, ccUnsetByte},
        {"Strikethrough", nullptr, &R::Strikethrough, ccUnsetByte},
        {"FontColor", &R::FontColor, nullptr, ccUnsetInt},
        {"HighlightColor", &R::HighlightColor, nullptr, ccUnsetInt},
        {"ChildrenIheritColorCoding", nullptr, &R::ChildrenIheritColorCoding, 0},
        {"UnderlineColor", &R::UnderlineColor, nullptr, ccUnsetInt},
        {"SideBarColor", &R::SideBarColor, nullptr, ccUnsetInt},
        {"BackgroundColor1_1", &R::BackgroundColor1_1, nullptr, ccUnsetInt},
        {"BackgroundColor1_2", &R::BackgroundColor1_2, nullptr, ccUnsetInt},
        {"BackgroundColor2_1", &R::BackgroundColor2_1, nullptr, ccUnsetInt},
        {"BackgroundColor2_2", &R::BackgroundColor2_2, nullptr, ccUnsetInt},
        {"UnderlineEntireRowColor", &R::UnderlineEntireRowColor, nullptr, ccUnsetInt},
        {"UnderlineEntireRowthickness", nullptr, &R::UnderlineEntireRowthickness, 1},
        {"optIndent", nullptr, &R::IndentRowLineAndBackground, ccUnsetByte},
        {"optGradientToCenter", nullptr, &R::BackgroundGradientToCenter, ccUnsetByte},
    };
    return fields;
}

template <typename TSink> void WriteCustomFormat(const recColorCodingData &aRec, TSink &aNode)
{
    if (!aRec.Font.isEmpty())
        aNode.Text("Font", aRec.Font);
    for (const TCustomFormatField &field : CustomFormatFields()) {
        // A byte field widens with its sign: the byte 0xFF is compared and written as -1, and
        // reading -1 back gives the same byte. Unset must therefore be given as the signed value.
        const qint32 value = field.IntField ? aRec.*field.IntField : aRec.*field.ByteField;
        if (value != field.Unset)
            aNode.Text(field.Name, IntText(value));
    }
}

template <typename TSink>
void WriteOwnFields(TTaskNode &aTask, TSink &aNode, const TXMLImportExportSettings &aXMLSettings,
                    const TTaskNodeXMLWriteOptions &aOptions)
{
    // The caption goes first because the stream can take an attribute only while the start tag is
    // open. Below it, a field at its default is left out, and the reader then leaves what a new
    // task already has; these defaults must therefore agree with those of a new task.
    aNode.Attribute(KCaption, aTask.Caption());

    // A task without parent gets no UID. A GUID that raises here just leaves the element out,
    // while one in "IDD" or "Dependency" below fails the task.
    if (aOptions.SaveGUIDs && aTask.Parent()) {
        try {
            aNode.Text("UID", GUIDToStrAlways(aTask.GUID()));
        } catch (const std::exception &) {
        }
    }
    // Does not depend on SaveGUIDs: a loaded copy may get a new GUID, and the reader needs the old
    // one to redirect the dependencies that point at this task. ForcedIDDs lets the caller ask for
    // it where the counter is 0.
    if (aTask.DependencyCounter() > 0 || (aOptions.ForcedIDDs && aOptions.ForcedIDDs->contains(aTask.GUID())))
        aNode.Text("IDD", GUIDToStrAlways(aTask.GUID()));
    if (aXMLSettings.Contexts && !aTask.TextTag().isEmpty())
        aNode.Text("TextTag", aTask.TextTag());
    if (aTask.Priority() != 100)
        aNode.Text("Importance", IntText(aTask.Priority()));
    if (aTask.Urgency() != 100)
        aNode.Text("Urgency", IntText(aTask.Urgency()));
    if (aTask.Effort() != 50)
        aNode.Text("Effort", IntText(aTask.Effort()));
    if (aTask.Estimate() != 0)
        aNode.Text("EstimateMin", FloatText(aTask.Estimate()));
    if (aTask.EstimateMax() != 0)
        aNode.Text("EstimateMax", FloatText(aTask.EstimateMax()));
    // Flags of this kind are written only when true, as -1; false is expressed by the missing
    // element.
    if (aTask.HideInToDo())
        aNode.Text("HideInToDo", QStringLiteral("-1"));
    if (aTask.IsFolder())
        aNode.Text("HideInToDoThisTask", QStringLiteral("-1"));
    const QString note = JoinLines(aTask.Note());
    if (!note.isEmpty())
        aNode.Text("Note", note);
    if (aOptions.SaveCompletion && aTask.CompletionDateTime() != 0)
        aNode.Text("CompletionDateTime", DateText(aTask.CompletionDateTime()));
    if (aTask.CompleteSubTasksInOrder())
        aNode.Text("CompleteSubTasksInOrder", QStringLiteral("-1"));
    // The reader looks at these dates only when the schedule type is not 0, so without a schedule
    // they are not written either.
    if (aTask.ScheduleType() != 0) {
        if (aTask.DueDateTime() != 0)
            aNode.Text("DueDateTime", DateText(aTask.DueDateTime()));
        if (aTask.StartDateTime() != 0)
            aNode.Text("StartDateTime", DateText(aTask.StartDateTime()));
        // The reader uses this value only for versions before 1.1 and takes a missing one as 1,
        // which is why 1 is left out. A task with a due date but no start date has a lead time of
        // 0, and that is written.
        const TDateTime leadTime = TaskNodeLeadTime(aTask);
        if (leadTime != 1)
            aNode.Text("LeadTime", FloatText(leadTime));
    }
    if (aTask.NextReviewDate() != 0)
        aNode.Text("NextReviewDate", DateText(aTask.NextReviewDate()));
    if (aTask.LastReviewed() != 0)
        aNode.Text("LastReviewed", DateText(aTask.LastReviewed()));
    if (aTask.ReviewEvery() != 1)
        aNode.Text("ReviewEvery", IntText(aTask.ReviewEvery()));
    if (aTask.ReviewRecurrenceType() != 1)
        aNode.Text("ReviewRecurrenceType", IntText(aTask.ReviewRecurrenceType()));
    // The reader needs this value before the dates and the recurrence, but it finds children by
    // name, so the place in the output does not matter to it.
    if (aTask.ScheduleType() != 0)
        aNode.Text("ScheduleType", IntText(aTask.ScheduleType()));
    if (aTask.ScheduleType() == 2 && aOptions.SaveCompletion)
        aNode.Written("Recurrence", [&](IXMLElementSink &aChild) { aTask.RecurrencePattern().SaveToXML(aChild); });
    if (aTask.ReminderCreated() && aTask.ReminderItem().ReminderState() != TReminderState::rstDisabled)
        aNode.Written("Reminder", [&](IXMLElementSink &aChild) { aTask.ReminderItem().SaveToXML(aChild); });
    if (aTask.TheGoal() != 0)
        aNode.Text("TheGoal", IntText(aTask.TheGoal()));
    if (aTask.IsProject())
        aNode.Text("IsProject", QStringLiteral("-1"));
    if (aTask.ProjectStatus() != 0)
        aNode.Text("ProjectStatus", IntText(aTask.ProjectStatus()));
    if (aTask.Starred())
        aNode.Text("Starred", QStringLiteral("-1"));
    if (aTask.StarToggleDateTime() != 0)
        aNode.Text("StarToggleDateTime", DateText(aTask.StarToggleDateTime()));
    // Contexts are written by caption because the reader finds or creates them by name and then
    // uses the ID of its own list. An ID that Places does not know is passed over.
    if (aXMLSettings.Contexts && aOptions.Places && !aTask.PlacesIDs().isEmpty()) {
        aNode.Open("Places");
        for (const qint32 id : aTask.PlacesIDs()) {
            if (const TTaskPlace *place = aOptions.Places->FindByID(id))
                aNode.Text("Place", place->Caption());
        }
        aNode.Close();
    }
    if (aTask.HasDependency()) {
        const TDependTaskList &dependencies = aTask.DependencyList();
        aNode.Open("Dependency");
        if (dependencies.Operation != 0)
            aNode.Text("Operation", IntText(dependencies.Operation));
        if (aTask.DependencyPostpone() != 0)
            aNode.Text("DependPostpone", FloatText(aTask.DependencyPostpone()));
        // The GUIDs go out as they are stored; matching them to the loaded tasks is left to the
        // "IDD" elements and the replacement store.
        for (int i = 0; i < dependencies.Count(); ++i)
            aNode.Text("UID", GUIDToStrAlways(dependencies.GetItem(i)->GUID));
        aNode.Close();
    }
    // A record with nothing set still gives an empty "CustomFormat", and its mere presence makes
    // the reader switch custom colours on again.
    if (aXMLSettings.ColorFormat && aTask.GetCustomColorCoding()) {
        aNode.Open("CustomFormat");
        WriteCustomFormat(*aTask.GetCustomColorCoding(), aNode);
        aNode.Close();
    }
    // -1 stands for no flag. As with contexts the caption is written, not the ID, and an ID
    // missing from the list writes nothing.
    if (aXMLSettings.Flags && aOptions.Flags && aTask.Flag() != -1) {
        if (const TTaskFlag *flag = aOptions.Flags->FindByID(aTask.Flag()))
            aNode.Text("Flag", flag->Caption());
    }
    // Unless forced, the date is written only outside templates, and there only when GUIDs are
    // saved or completion is not. SaveGUIDs off with SaveCompletion on therefore leaves it out,
    // and the reader then puts in the time of loading.
    if (aTask.CreatedDateTime() != 0
        && (aOptions.ForceToSaveCreated || (!aOptions.Template && (aOptions.SaveGUIDs || !aOptions.SaveCompletion))))
        aNode.Text("Created", DateText(aTask.CreatedDateTime()));
}

// ---- Reading -----------------------------------------------------------------------------

// The children a task element may have, looked up by position in one pass over the element.
enum TTaskChild {
    // Each value is an index into KTaskChildNames, so both lists must change together and in the
    // same order. The static_assert below catches a name too many or too few, but not two swapped
    // ones, and it counts on tcCreated staying last.
    tcUID, tcIDD, tcTextTag, tcImportance, tcUrgency, tcEffort, tcEstimateMin, tcEstimateMax, tcHideInToDo,
    tcHideInToDoThisTask, tcNote, tcCompletionDateTime, tcCompleteSubTasksInOrder, tcScheduleType, tcRecurrence,
    tcDueDateTime, tcStartDateTime, tcLeadTime, tcNextReviewDate, tcLastReviewed, tcReviewEvery,
    tcReviewRecurrenceType, tcTheGoal, tcIsProject, tcProjectStatus, tcStarred, tcStarToggleDateTime, tcReminder,
    tcPlaces, tcDependency, tcCustomFormat, tcFlag, tcCreated
};

constexpr const char *KTaskChildNames[] = {
    "UID", "IDD", "TextTag", "Importance", "Urgency", "Effort", "EstimateMin", "EstimateMax", "HideInToDo",
    "HideInToDoThisTask", "Note", "CompletionDateTime", "CompleteSubTasksInOrder", "ScheduleType", "Recurrence",
    "DueDateTime", "StartDateTime", "LeadTime", "NextReviewDate", "LastReviewed", "ReviewEvery",
    "ReviewRecurrenceType", "TheGoal", "IsProject", "ProjectStatus", "Starred", "StarToggleDateTime", "Reminder",
    "Places", "Dependency", "CustomFormat", "Flag", "Created"};
static_assert(std::size(KTaskChildNames) == tcCreated + 1);

const TXMLNameSet &TaskChildNames()
{
    // Built at the first task and shared by all later ones, as every task element is matched
    // against the same names.
    static const TXMLNameSet names(KTaskChildNames);
    return names;
}

// A task element's own children, found in one pass.
struct TTaskChildren
{
    TXMLChildTable Table;
    // Has the same form as TXMLNode's Child, so ChildText and the helpers built on it accept
    // either this table with an enum value or a plain element with a name. That is also why
    // NameText has two overloads.
    TXMLNode Child(TTaskChild aChild) const { return Table[aChild]; }
};

QString NameText(const char *aName)
{
    return QString::fromLatin1(aName);
}

QString NameText(TTaskChild aChild)
{
    return QString::fromLatin1(KTaskChildNames[aChild]);
}

// The text of the child element aName; nullopt when it is absent or empty.
template <typename TSource, typename TName>
std::optional<QString> ChildText(const TSource &aNode, const TName &aName)
{
    const TXMLNode child = aNode.Child(aName);
    if (child.IsNull())
        return std::nullopt;
    QString text = child.Text();
    // An empty element counts as a missing one, so it cannot be used to clear a field: the task
    // keeps the value it has.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Where the values of one task that cannot be read are counted; without a list they fail the
// task.
struct TElementErrors
{
    TLeftOut *LeftOut = nullptr;
    QString Item;

    // Runs aRead; false when it raised and the value is left out, aReason saying why.
    template <typename F> bool Read(const QString &aName, const QString &aValue, const QString &aReason, F &&aRead) const
    {
        return ReadValueOrReport(LeftOut, aName, aValue, Item, aReason, aRead);
    }
    // Names a value that was read but could not be kept as it stood.
    void Report(const QString &aName, const QString &aValue, const QString &aReason) const
    {
        // Unlike Read, there is no exception to let through here: without a list the change to the
        // value goes unmentioned and loading continues.
        if (LeftOut)
            LeftOut->AddUnread(aName, aValue, aReason, [this] { return Item; });
    }
};

// The child's text converted by aConvert; nullopt when absent, empty or, with an errors list,
// not readable (aReason saying why).
template <typename T, typename TSource, typename TName, typename F>
std::optional<T> ChildValue(const TSource &aNode, const TName &aName, const TElementErrors *aErrors,
                            const QString &aReason, F aConvert)
{
    const auto text = ChildText(aNode, aName);
    if (!text)
        return std::nullopt;
    // Without a list the conversion runs unguarded, and its exception travels up to ReadTaskNodes,
    // which adds the task's caption.
    if (!aErrors)
        return aConvert(*text);
    std::optional<T> value;
    // When aConvert raises and the error is reported, value stays empty. To the caller an
    // unreadable value then looks like a missing one, and its fallback applies.
    aErrors->Read(NameText(aName), *text, aReason, [&] { value = aConvert(*text); });
    return value;
}

template <typename TSource, typename TName>
std::optional<qint32> ChildInt(const TSource &aNode, const TName &aName, const TElementErrors *aErrors = nullptr)
{
    return ChildValue<qint32>(aNode, aName, aErrors, NotAWholeNumber(),
                              [](const QString &aText) { return InvariantTextToInt(aText); });
}

template <typename TSource, typename TName>
std::optional<bool> ChildBool(const TSource &aNode, const TName &aName, const TElementErrors *aErrors = nullptr)
{
    return ChildValue<bool>(aNode, aName, aErrors, NotTrueOrFalse(),
                            [](const QString &aText) { return InvariantTextToBool(aText); });
}

template <typename TSource, typename TName>
std::optional<double> ChildFloat(const TSource &aNode, const TName &aName)
{
    // Raises and reports nothing: text that is not a number gives 0, whereas an absent or empty
    // element gives no value and leaves the field alone.
    if (const auto text = ChildText(aNode, aName))
        return InvariantTextToFloatDef(*text, 0);
    return std::nullopt;
}

template <typename TSource, typename TName>
std::optional<TDateTime> ChildDate(const TSource &aNode, const TName &aName, const TElementErrors *aErrors = nullptr)
{
    static const QString reason = NotADateLike(QStringLiteral("2024-07-25T19:33:21"));
    return ChildValue<TDateTime>(aNode, aName, aErrors, reason,
                                 [](const QString &aText) { return ISOTextToDateTime(aText); });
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
            // Masking first makes 255 and -1 the same byte, -1. A larger number loses its upper
            // part: 300 is kept as 44.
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
    // The cast itself would accept a number outside the enum without complaint. Raising here lets
    // the caller's Read report the value or fail the task.
    if (aValue < olRecursDaily || aValue > olRecursHourly)
        throw EConvertError(QStringLiteral("'%1' is not a valid recurrence type").arg(aValue));
    return static_cast<TRecurrenceType>(aValue);
}

bool VersionBefore(const QString &aVersion, const QString &aOther)
{
    // Compares character by character, not as numbers. An empty version comes before every other
    // one, so callers that must not treat "no version" as old have to test for it themselves.
    return aVersion.compare(aOther, Qt::CaseSensitive) < 0;
}

// Declared ahead because the two readers call each other, once per level of the tree.
int ReadTaskNodes(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition,
                  const TTaskNodeXMLReadOptions &aOptions, TLeftOut *aLeftOut);

// Reads the task element aNode, whose "Caption" is aCaption; what cannot be read goes to
// aLeftOut, when there is one.
int ReadTaskElement(TTaskNode &aParent, const TXMLNode &aNode, const std::optional<QString> &aCaption,
                    const TTaskNodeXMLReadOptions &aOptions, TLeftOut *aLeftOut)
{
    const TTaskChildren own{TXMLChildTable(aNode, TaskChildNames())};
    // Siblings are read last-first: the examples go by where the values stand.
    const TLeftOut::TPlace place(aLeftOut, aNode.SourceOffset());
    // This message goes to Errors at once, while unreadable values are gathered in aLeftOut and
    // reported after the whole load. Both exist together: LoadTaskNodeFromXML passes a collector
    // exactly when Errors is set.
    if (!aCaption) {
        if (!aOptions.Errors)
            throw EConvertError(QStringLiteral("The task element has no \"Caption\" attribute."));
        *aOptions.Errors << QStringLiteral("ERROR: A task below \"%1\" has no \"Caption\"; it is read with an empty "
                                           "caption.")
                                .arg(aParent.Caption());
    }
    // Null settings mean no restriction: contexts, colours and flags are then all read.
    const TXMLImportExportSettings *settings = aOptions.XMLSettings;
    const bool contexts = !settings || settings->Contexts;

    // The position asked for by the caller is not known here; ReadTaskNodes has handed it to the
    // batch it keeps open on aParent.
    TTaskNode &task = *aParent.AddChild(aCaption.value_or(QString()), -1);
    int result = 1;
    // The item is named only where a value can be reported.
    const TElementErrors errorsOfTask{aLeftOut,
                                      aLeftOut ? QStringLiteral("the task \"%1\"").arg(task.Caption()) : QString()};
    // Without a list the first value that cannot be read fails the task, as before.
    const TElementErrors *errors = aLeftOut ? &errorsOfTask : nullptr;

    // A damaged UID is passed over without a report, and the task keeps the GUID it was created
    // with.
    if (aOptions.LoadGUIDs) {
        if (const auto text = ChildText(own, tcUID)) {
            try {
                task.SetGUID(StrToGUIDBraced(Trim(*text)));
            } catch (const std::exception &) {
            }
        }
    }
    // Must come after SetGUID, as the pair leads from the written GUID to the one the task has
    // now. If the element says A and the new task has B, a dependency on A in another task later
    // becomes one on B.
    if (aOptions.Replacements) {
        if (const auto text = ChildText(own, tcIDD)) {
            try {
                aOptions.Replacements->AddDependencyGUIDReplacement(StrToGUIDBraced(Trim(*text)), task.GUID());
            } catch (const std::exception &) {
            }
        }
    }
    if (contexts) {
        if (const auto text = ChildText(own, tcTextTag))
            task.SetTextTag(*text);
    }
    // In versions before 1.2 a missing importance means 50, not the new task's value. An
    // unreadable one that was reported counts as missing and gets 50 there too.
    if (const auto v = ChildInt(own, tcImportance, errors))
        task.SetPriority(*v);
    else if (VersionBefore(aOptions.Version, QStringLiteral("1.2")))
        task.SetPriority(50);
    if (const auto v = ChildInt(own, tcUrgency, errors))
        task.SetUrgency(*v);
    if (const auto v = ChildInt(own, tcEffort, errors))
        task.SetEffort(*v);
    if (const auto v = ChildFloat(own, tcEstimateMin))
        task.SetEstimate(*v);
    if (const auto v = ChildFloat(own, tcEstimateMax))
        task.SetEstimateMax(*v);
    if (const auto v = ChildBool(own, tcHideInToDo, errors))
        task.SetHideInToDo(*v);
    if (const auto v = ChildBool(own, tcHideInToDoThisTask, errors))
        task.SetIsFolder(*v);
    if (const auto text = ChildText(own, tcNote))
        task.Note() = SplitLines(*text);
    if (aOptions.LoadCompletion) {
        if (const auto v = ChildDate(own, tcCompletionDateTime, errors))
            task.SetCompletionDateTimeRaw(*v);
    }
    if (const auto v = ChildBool(own, tcCompleteSubTasksInOrder, errors))
        task.SetCompleteSubTasksInOrder(*v);
    if (const auto v = ChildInt(own, tcScheduleType, errors))
        task.SetScheduleType(*v);
    // Depends on the schedule type set just above. errorsOfTask is used instead of errors because
    // it exists without a list as well; Read then lets the exception through. The bound Report
    // names single values that the pattern could not keep, and it points at a local, so it is good
    // only during this call.
    if (task.ScheduleType() == 2) {
        const TXMLNode recurrence = own.Child(tcRecurrence);
        if (!recurrence.IsNull())
            errorsOfTask.Read(QStringLiteral("Recurrence"), recurrence.XML(),
                              QStringLiteral("a recurrence with a damaged or out-of-range value"), [&] {
                                  task.RecurrencePattern().LoadFromXML(
                                      recurrence, std::bind_front(&TElementErrors::Report, &errorsOfTask));
                              });
    }
    if (task.ScheduleType() != 0) {
        // A missing or reported date sets 0 instead of leaving the field alone, so nothing that
        // the schedule type or the recurrence may have put there survives.
        task.SetDueDateTime(ChildDate(own, tcDueDateTime, errors).value_or(0));
        task.SetStartDateTime(ChildDate(own, tcStartDateTime, errors).value_or(0));
        // Before 1.1 the start follows from the due date and the lead time, and replaces the start
        // read above; a missing lead time counts as 1. The test for an empty version is needed
        // because it would compare as older than 1.1.
        if (!aOptions.Version.isEmpty() && VersionBefore(aOptions.Version, QStringLiteral("1.1"))
            && task.DueDateTime() != 0) {
            const QString leadTime = ChildText(own, tcLeadTime).value_or(QString());
            errorsOfTask.Read(QStringLiteral("LeadTime"), leadTime,
                              QStringLiteral("a lead time that reaches outside the calendar"), [&] {
                task.SetStartDateTime(
                    ImportedStartDate(task.DueDateTime(), ChildFloat(own, tcLeadTime).value_or(1)));
            });
        }
    }
    if (const auto v = ChildDate(own, tcNextReviewDate, errors))
        task.SetNextReviewDate(*v);
    // Without a next review date the other review values are not read and stay as in a new task,
    // so this date has to be set first.
    if (task.NextReviewDate() != 0) {
        if (const auto v = ChildDate(own, tcLastReviewed, errors))
            task.SetLastReviewed(*v);
        if (const auto v = ChildInt(own, tcReviewEvery, errors))
            task.SetReviewEvery(*v);
        // Checked in two steps, each with its own reason: ChildInt reports text that is no whole
        // number, and Read below reports a number that is no kind of recurrence.
        if (const auto v = ChildInt(own, tcReviewRecurrenceType, errors))
            errorsOfTask.Read(QStringLiteral("ReviewRecurrenceType"), QString::number(*v),
                              QStringLiteral("not a kind of recurrence: 0 daily, 1 weekly, 2 monthly, 3 monthly on "
                                             "the nth weekday, 5 yearly, 6 yearly on the nth weekday or 7 hourly"),
                              [&] { task.SetReviewRecurrenceType(TextToRecurrenceType(*v)); });
    }
    if (const auto v = ChildInt(own, tcTheGoal, errors))
        task.SetTheGoal(*v);
    if (const auto v = ChildBool(own, tcIsProject, errors))
        task.SetIsProject(*v);
    if (const auto v = ChildInt(own, tcProjectStatus, errors))
        task.SetProjectStatus(*v);
    if (const auto v = ChildBool(own, tcStarred, errors))
        task.SetStarred(*v);
    if (const auto v = ChildDate(own, tcStarToggleDateTime, errors))
        task.SetStarToggleDateTime(*v);
    const TXMLNode reminder = own.Child(tcReminder);
    if (!reminder.IsNull())
        errorsOfTask.Read(QStringLiteral("Reminder"), reminder.XML(),
                          QStringLiteral("a reminder with a damaged date or number"),
                          [&] { task.ReminderItem().LoadFromXML(reminder); });
    if (contexts && aOptions.Places) {
        for (const TXMLNode &child : own.Child(tcPlaces).Children()) {
            // A nameless entry would create a nameless context.
            const QString name = Trim(child.Text());
            if (name.isEmpty())
                continue;
            // An unknown name is added to the shared list, so loading can extend Places. The test
            // on the ID keeps a name that stands twice in the element from being entered twice in
            // the task.
            const TTaskPlace *place = aOptions.Places->FindPlaceByName(name);
            if (!place)
                place = aOptions.Places->AddNewItem(name);
            if (!task.PlacesIDs().contains(place->ID()))
                task.PlacesIDs().append(place->ID());
        }
    }
    const TXMLNode dependency = own.Child(tcDependency);
    if (!dependency.IsNull()) {
        TDependTaskList &dependencies = task.DependencyList();
        // Walked child by child, not by lookup, because "UID" may occur many times. Names are
        // compared without regard to case, unknown ones are passed over, and a UID that is no GUID
        // is left out without a report.
        for (const TXMLNode &child : dependency.Children()) {
            const QString name = child.NodeName();
            if (SameText(name, QStringLiteral("Operation"))) {
                errorsOfTask.Read(name, child.Text(), NotAWholeNumber(),
                                  [&] { dependencies.Operation = InvariantTextToInt(Trim(child.Text())); });
            } else if (SameText(name, QStringLiteral("DependPostpone"))) {
                task.SetDependencyPostpone(InvariantTextToFloatDef(Trim(child.Text()), 0));
            } else if (SameText(name, QStringLiteral("UID"))) {
                TGUID guid;
                if (TryStrToGUID(Trim(child.Text()), guid))
                    dependencies.AddGUID(guid);
            }
        }
        // The store keeps the bare pointer, so the task must stay alive until
        // ReplaceDependencyGUIDs has run.
        if (aOptions.Replacements)
            aOptions.Replacements->AddTaskForGUIDReplacement(&task);
    }
    if (!settings || settings->ColorFormat) {
        const TXMLNode format = own.Child(tcCustomFormat);
        if (!format.IsNull()) {
            // Read whole before it is installed, so a damaged element leaves no half record.
            const recColorCodingData rec = ReadCustomFormat(format, errors);
            // Comes before the assignment because GetCustomColorCoding can return null while a
            // task has no colours of its own.
            task.SetUseCustomColorCoding(true);
            *task.GetCustomColorCoding() = rec;
        }
    }
    if ((!settings || settings->Flags) && aOptions.Flags) {
        // The flag is matched by name and created when the list lacks it; the task stores the ID
        // from this list, which need not be the one it had when written.
        if (const auto text = ChildText(own, tcFlag)) {
            const TTaskFlag *flag = aOptions.Flags->FindFlagByName(*text);
            if (!flag)
                flag = aOptions.Flags->AddNewItem(*text);
            task.SetFlag(flag->ID());
        }
    }
    if (const auto v = ChildDate(own, tcCreated, errors))
        task.SetCreatedDateTime(*v);
    // Covers both a missing date and an unreadable one that was reported, so a loaded task does
    // not stay without a creation date.
    if (task.CreatedDateTime() == 0)
        task.SetCreatedDateTime(Now());

    // aNode now serves as the parent element. Since it is itself a TaskNode, a child with an empty
    // caption is read as an ordinary task and not taken for the root of a whole tree.
    result += ReadTaskNodes(task, aNode, 0, aOptions, aLeftOut);
    return result;
}

} // namespace

// ---- TGUIDReplacementStore ----------------------------------------------------------------

void TGUIDReplacementStore::ReplaceDependencyGUIDs() const
{
    // Run this only when all tasks are loaded: a task can depend on one that is read later, whose
    // pair is not in the store before that.
    for (TTaskNode *task : FTasks) {
        TDependTaskList *dependencies = task->DependencyListIfCreated();
        if (!dependencies)
            continue;
        // The GUID in the list is both what is looked up and where the replacement goes, so the
        // dependency is changed in place.
        for (int i = 0; i < dependencies->Count(); ++i)
            FReplacements.FindReplacement(dependencies->GetItem(i)->GUID, &dependencies->GetItem(i)->GUID);
    }
}

void TGUIDReplacementStore::Clear()
{
    // Pairs and tasks are dropped together, which readies the store for another load. The tasks
    // themselves are not deleted.
    FReplacements.Clear();
    FTasks.clear();
}

// ---- Task elements -----------------------------------------------------------------------

TDateTime TaskNodeLeadTime(const TTaskNode &aTask)
{
    // A missing date gives 0, the same result as a start equal to the due date; callers cannot
    // tell the two apart.
    if (aTask.DueDateTime() == 0 || aTask.StartDateTime() == 0)
        return 0;
    const auto toMinute = [](TDateTime aValue) {
        const double magnitude = std::fabs(aValue);
        // Between the calendar's two ends the difference lies beyond any date: cut it by arithmetic.
        if (magnitude >= MaxDateTime)
            return std::copysign(std::floor(magnitude * MinsPerDay) / MinsPerDay, aValue);
        // Negative values are cut by their magnitude, that is towards zero: a due date 90 seconds
        // before the start gives minus one minute, not minus two.
        return aValue < 0 ? -TruncateDateTime(true, true, magnitude) : TruncateDateTime(true, true, aValue);
    };
    // The dates are cut before they are subtracted, so their seconds do not count. A start at
    // 10:00:50 and a due time of 10:01:10 give one minute, although only 20 seconds lie between
    // them.
    return toMinute(toMinute(aTask.DueDateTime()) - toMinute(aTask.StartDateTime()));
}

namespace {

// Runs aWrite, which writes the task's own element; a failure names the task.
template <typename F> void WriteOwnElement(TTaskNode &aTask, F &&aWrite)
{
    // A text that loses characters XML cannot hold is named with its task.
    const TXMLLeftOutCharacters::TOwner owner("task", aTask.Caption());
    // Only the task's own fields are written inside this guard, never its children. A failure
    // further down thus names the task it happened in and is not wrapped again by each ancestor.
    try {
        aWrite();
    } catch (const std::exception &e) {
        throw TZUVExceptionMinorReport(QStringLiteral("Error saving this ZUV task to XML: \"") + aTask.Path()
                                       + aTask.Caption() + QStringLiteral("\". (") + ExceptionMessage(e)
                                       + QLatin1Char(')'));
    }
}

// The task's own element below aXMLNodeParent, its subtree left out.
TXMLNode AddOwnElement(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                       const TTaskNodeXMLWriteOptions &aOptions)
{
    // Filled inside the lambda and returned so that the caller can hang the children below it.
    TXMLNode node;
    WriteOwnElement(aTask, [&] {
        node = aXMLNodeParent.AddChild(KTaskNode);
        // A null parent takes no elements; writing on would lose the task without a word.
        if (node.IsNull())
            throw EXMLError(QStringLiteral("The element \"TaskNode\" could not be added."));
        TNodeSink sink(node);
        WriteOwnFields(aTask, sink, aXMLSettings, aOptions);
    });
    return node;
}

void StreamTaskNode(TTaskNode &aTask, TXMLStreamWriter &aWriter, int aDepth,
                    const TXMLImportExportSettings &aXMLSettings, const TTaskNodeXMLWriteOptions &aOptions)
{
    WriteOwnElement(aTask, [&] {
        // The start tag is written here because TStreamSink expects it to be there already, with
        // the same depth.
        aWriter.StartElement(KTaskNode, aDepth);
        TStreamSink sink(aWriter, aDepth);
        WriteOwnFields(aTask, sink, aXMLSettings, aOptions);
    });
    if (aXMLSettings.ExportSubtasks) {
        for (TTaskNode *child : aTask.Children())
            StreamTaskNode(*child, aWriter, aDepth + 1, aXMLSettings, aOptions);
    }
    // Closed only after the children, which belong inside the element. This and the recursion
    // stand outside WriteOwnElement, so errors from them are not attributed to this task's own
    // fields.
    aWriter.CloseElement();
}

} // namespace

void SaveTaskNodeToXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, const TXMLImportExportSettings &aXMLSettings,
                       const TTaskNodeXMLWriteOptions &aOptions)
{
    TXMLNode node = AddOwnElement(aTask, aXMLNodeParent, aXMLSettings, aOptions);
    // Follows the same order and the same ExportSubtasks test as StreamTaskNode; a change to one
    // walk belongs in the other too, or the two outputs will differ.
    if (aXMLSettings.ExportSubtasks) {
        for (TTaskNode *child : aTask.Children())
            SaveTaskNodeToXML(*child, node, aXMLSettings, aOptions);
    }
}

void StreamTaskNodeToXML(TTaskNode &aTask, TXMLStreamWriter &aWriter, int aDepth,
                         const TXMLImportExportSettings &aXMLSettings, const TTaskNodeXMLWriteOptions &aOptions)
{
    StreamTaskNode(aTask, aWriter, aDepth, aXMLSettings, aOptions);
}

namespace {

int ReadTaskNodes(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition,
                  const TTaskNodeXMLReadOptions &aOptions, TLeftOut *aLeftOut)
{
    // Any position outside the list means the end: with three children, -1 and 7 both become 3,
    // while 3 itself is already valid.
    if (aPosition < 0 || aPosition > aTask.ChildCount())
        aPosition = aTask.ChildCount();
    const std::vector<TXMLNode> nodes = aXMLNodeParent.Children();
    int result = 0;
    // The tasks are added last-first, so the batch has to know the target position before the
    // first one arrives. It stays open until this scope ends, unless the root case below finishes
    // it sooner.
    TBackwardsChildBatch batch(aTask, aPosition);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const TXMLNode &node = *it;
        // When the parent is itself a task, its fields such as "UID" or "Note" are among these
        // nodes and are passed over here.
        if (!node.HasNameCI(KTaskNode))
            continue;
        const std::optional<QString> caption = node.Attribute(KCaption);
        // An empty caption alone is not enough: the parent must not be a task and there must be no
        // "Note", or a real untitled task would be dissolved. A missing caption does not qualify
        // either. For a root holding A and B, both go directly into aTask and count as 2; the root
        // itself is not counted and its own fields are not read.
        if (!aXMLNodeParent.HasName(KTaskNode) && node.Child("Note").IsNull() && caption
            && caption->isEmpty()) {
            // A whole tree's root: its children belong to aTask itself, before the tasks read so far.
            batch.Finish();
            return result + ReadTaskNodes(aTask, node, aPosition, aOptions, aLeftOut);
        }
        try {
            result += ReadTaskElement(aTask, node, caption, aOptions, aLeftOut);
        } catch (const std::exception &e) {
            // An error deep in the tree passes here once per level and is wrapped each time, so
            // the caller gets an ExLoadError whatever the depth or the original type.
            throw ExLoadError(LoadErrorCauseText(e) + QStringLiteral(" XML Node: \"")
                              + caption.value_or(QString()) + QStringLiteral("\" Property: \"\""));
        }
    }
    return result;
}

} // namespace

int LoadTaskNodeFromXML(TTaskNode &aTask, const TXMLNode &aXMLNodeParent, int aPosition,
                        const TTaskNodeXMLReadOptions &aOptions)
{
    // Without Errors the load is strict, and no collector is made. The result is the number of
    // tasks added, descendants included.
    if (!aOptions.Errors)
        return ReadTaskNodes(aTask, aXMLNodeParent, aPosition, aOptions, nullptr);
    // Each kind of value that cannot be read is one line for the whole tree.
    TLeftOut leftOut;
    const int result = ReadTaskNodes(aTask, aXMLNodeParent, aPosition, aOptions, &leftOut);
    // Not reached when the load raises: Errors then holds at most the lines about missing
    // captions, which were added along the way.
    leftOut.Report(*aOptions.Errors);
    return result;
}
