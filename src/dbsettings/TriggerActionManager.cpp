/*
 * Implements triggers: a manager holds them in order, each with a filter condition and a list of
 * actions that play a sound, show a message, open a URL or start a program. ProcessTrigger picks
 * the trigger, its action list runs each action, and most actions pick one of their data items and
 * hand it to a host handler. Those handlers live in the manager and are copied down to the
 * actions, so they must be pushed again whenever new actions appear. Triggers persist in a binary
 * stream, which also serves for copying, and in XML, which omits default values and collects
 * errors per trigger.
 */
#include "dbsettings/TriggerActionManager.h"

#include "dbsettings/AutoFormatMng.h"
#include "model/SettingsXML.h"
#include "foundation/StreamCopy.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// Shared by SaveToXML and LoadFromXML of the manager, so the element name written is the one
// looked for.
const QString KTriggerAction = QStringLiteral("TriggerAction");

// One launcher for the whole process, built on first use, so it is ready however early a caller
// asks for it. Empty means the QProcess path in StartProcessFromCommandLine is taken.
TProcessLauncher &ProcessLauncher()
{
    static TProcessLauncher launcher;
    return launcher;
}

QString Quoted(const QString &aText) { return QLatin1Char('"') + aText + QLatin1Char('"'); }

// Puts a heading before the errors added since aNoted, the list size taken before the work began.
// Nothing is inserted when no error was added, so a clean load leaves no stray heading.
void InsertErrorsHeading(QStringList *aErrors, qsizetype aNoted, const QString &aHeading)
{
    if (!aErrors || aErrors->size() <= aNoted)
        return;
    // Both inserts use the same position, so the blank line put in second ends up first: with
    // aNoted 1, [a, b] becomes [a, blank, heading, b].
    aErrors->insert(aNoted, aHeading);
    aErrors->insert(aNoted, QString());
}

} // namespace

// ---- Process launcher --------------------------------------------------------------------

bool StartProcessFromCommandLine(const QString &aCommandLine)
{
    // A replacement launcher gets the raw, unsplit command line, and its result is returned
    // unchanged.
    if (ProcessLauncher())
        return ProcessLauncher()(aCommandLine);
    // Splits at spaces but keeps double-quoted parts whole, so a program path with spaces has to
    // be quoted in the action's text. No shell is involved, so pipes and redirections have no
    // effect.
    QStringList arguments = QProcess::splitCommand(aCommandLine);
    // An empty or blank command line yields no parts, and takeFirst needs at least one.
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    // Detached: the program outlives the call and nothing waits on a window of it.
    return QProcess::startDetached(program, arguments);
}

void SetTriggerProcessLauncher(const TProcessLauncher &aLauncher) { ProcessLauncher() = aLauncher; }

// ---- Data items ----------------------------------------------------------------------------

int TTriggerActionDataList::Add(TTriggerActionData *aItem)
{
    // The list owns aItem from here on, so the caller must not delete it.
    FItems.Add(std::unique_ptr<TTriggerActionData>(aItem));
    return Count() - 1;
}

void TTriggerActionDataList::Clear()
{
    FItems.Clear();
}

// ---- Actions -------------------------------------------------------------------------------

void TTriggerActionTypeBase::Assign(const TTriggerActionTypeBase &aSource)
{
    // Without this check, assigning an action to itself would clear the very items about to be
    // copied.
    if (&aSource == this)
        return;
    ShowAsAlert = aSource.ShowAsAlert;
    ActionsDataRandomSelection = aSource.ActionsDataRandomSelection;
    FActionDataList.Clear();
    // Each item is duplicated, because both lists own and free their items.
    for (int i = 0; i < aSource.FActionDataList.Count(); ++i)
        FActionDataList.Add(new TTriggerActionData(*aSource.FActionDataList.Items(i)));
}

// Advances the pick state on each call that finds an item, so call it once per execution and keep
// the result. The random and sequential modes keep separate state, and neither is saved.
int TTriggerActionTypeBase::PickDataIndex()
{
    const int n = FActionDataList.Count();
    if (n == 0)
        return -1;
    if (!ActionsDataRandomSelection) {
        // Starts from -1, so with three items the calls give 0, 1, 2, then 3 is out of range and
        // wraps to 0. The range test also covers a list that has shrunk since the last call.
        int index = FLastUsedIndex + 1;
        if (index < 0 || index >= n)
            index = 0;
        FLastUsedIndex = index;
        return index;
    }
    if (!FUsedIndexes)
        FUsedIndexes = std::make_unique<QList<qint32>>();
    // A full round is over once as many indexes are used as there are items. The next round starts
    // from nothing, so the last item of one round may come first in the next.
    if (FUsedIndexes->size() >= n)
        FUsedIndexes->clear();
    // Drawing from the unused indexes needs just one random number: with three items and 2 and 0
    // used, only 1 is left and is certain to be picked.
    QList<qint32> free;
    for (qint32 i = 0; i < n; ++i)
        if (!FUsedIndexes->contains(i))
            free.append(i);
    if (free.isEmpty()) { // only when the list held indexes beyond the items
        FUsedIndexes->clear();
        for (qint32 i = 0; i < n; ++i)
            free.append(i);
    }
    const qint32 index = free.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(free.size())));
    FUsedIndexes->append(index);
    return index;
}

// Errors travel through the toast handler as a non-modal message whose whole text is the title.
// Without that handler the error is dropped silently.
void TTriggerActionTypeBase::ShowError(const QString &aTitle) const
{
    if (FOnShowToastMessage)
        FOnShowToastMessage(aTitle, QString(), false);
}

void TTriggerActionPlaySound::ExecuteAction()
{
    // Tested before picking, since an empty list would give index -1, and so that a missing
    // handler does not use up a turn.
    if (!FOnStartPlaySound || FActionDataList.Count() == 0)
        return;
    const QString file = FActionDataList.Items(PickDataIndex())->SongName;
    if (!FOnStartPlaySound(file))
        ShowError(QStringLiteral("ACTION ERROR: Cannot find or play this sound file: ") + Quoted(file));
}

// Uses no data items; running it just reports the error through the toast handler.
void TTriggerActionVibration::ExecuteAction()
{
    ShowError(QStringLiteral("ACTION ERROR: Vibration action not available on desktop"));
}

void TTriggerActionToast::ExecuteAction()
{
    if (!FOnShowToastMessage || FActionDataList.Count() == 0)
        return;
    const TTriggerActionData &data = *FActionDataList.Items(PickDataIndex());
    // Caption becomes the message title and Title the message body; ShowAsAlert decides whether
    // the message is modal.
    FOnShowToastMessage(data.Caption, data.Title, ShowAsAlert);
}

void TTriggerActionURL::ExecuteAction()
{
    if (!FOnOpenURL || FActionDataList.Count() == 0)
        return;
    const QString url = FActionDataList.Items(PickDataIndex())->URL;
    if (!FOnOpenURL(url))
        ShowError(QStringLiteral("ACTION ERROR: Cannot open URL: ") + Quoted(url));
}

void TTriggerActionRunApp::ExecuteAction()
{
    // Needs no host handler, and unlike the sound, toast and URL actions it reports an empty list:
    // index -1 becomes an empty command line, which ends in the error below.
    const int index = PickDataIndex();
    const QString commandLine = index < 0 ? QString() : FActionDataList.Items(index)->Title;
    if (commandLine.isEmpty() || !StartProcessFromCommandLine(commandLine))
        ShowError(QStringLiteral("ACTION ERROR: Cannot run app: ") + Quoted(commandLine));
}

// The caller owns the result and must test it for null before use, since tratNone is accepted as a
// type without an action.
std::unique_ptr<TTriggerActionTypeBase> CreateTriggerAction(qint32 aActionType)
{
    switch (aActionType) {
    case tratNone:
        return nullptr;
    case tratPlaySound:
        return std::make_unique<TTriggerActionPlaySound>();
    case tratVibration:
        return std::make_unique<TTriggerActionVibration>();
    case tratToast:
        return std::make_unique<TTriggerActionToast>();
    case tratURL:
        return std::make_unique<TTriggerActionURL>();
    case tratRunApp:
        return std::make_unique<TTriggerActionRunApp>();
    default:
        // In an XML load the manager catches this and goes on with the next trigger; in a stream
        // load nothing here catches it, so the load ends.
        throw Exception(QStringLiteral("Unknown action type: ") + QString::number(aActionType));
    }
}

// ---- Action list ---------------------------------------------------------------------------

int TTriggerActionsList::Add(TTriggerActionTypeBase *aItem)
{
    FItems.Add(std::unique_ptr<TTriggerActionTypeBase>(aItem));
    return Count() - 1;
}

void TTriggerActionsList::Clear()
{
    FItems.Clear();
}

// Runs the actions in list order. ExecuteAction returns nothing, so an action that reports an
// error does not keep the later ones from running.
void TTriggerActionsList::ExecuteActions()
{
    for (const auto &action : FItems)
        action->ExecuteAction();
}

// Gives one entry per action in list order, so two toast actions put tratToast in the list twice.
void TTriggerActionsList::FillUsedActionTypes(QList<TTriggerActionTypes> &aList) const
{
    aList.clear();
    for (const auto &action : FItems)
        aList.append(action->GetTriggerActionType());
}

// ---- Trigger -------------------------------------------------------------------------------

TTriggerActionItem::TTriggerActionItem(const QString &aName, TTriggerTypes aTriggerType)
    : FName(aName), FCondition(CreateFilterManager()), FTriggerType(aTriggerType)
{
}

QString TTriggerActionItem::TriggerTypeAsText() const
{
    switch (FTriggerType) {
    case trtComplete:
        return QStringLiteral("Task completion");
    case trtReview:
        return QStringLiteral("Task review");
    }
    // Reached for values outside the enum, which LoadFromStream can store because it does not
    // check the type.
    return QStringLiteral("Unknown");
}

// Copies by way of the stream form, so only what SaveToStream writes is carried over. The
// recreated actions have no host handlers until InitializeTriggers of the owning manager runs.
void TTriggerActionItem::Assign(const TTriggerActionItem &aSource)
{
    TStreamEncodingScope encoding(2);
    AssignThroughStream(*this, aSource, StreamVersion);
}

// The order of the writes is the format: LoadFromStream reads the same fields in the same order,
// and any change must be made in both. No version is written here; the manager puts one in front
// of all its triggers.
void TTriggerActionItem::SaveToStream(QIODevice &aStream, int) const
{
    WriteStreamString(aStream, FName);
    WriteBool(aStream, FEnabled);
    WriteInt32(aStream, FTriggerType);
    FCondition->SaveToStream(aStream);
    WriteInt32(aStream, FTriggerActionsList.Count());
    for (int i = 0; i < FTriggerActionsList.Count(); ++i) {
        const TTriggerActionTypeBase &action = *FTriggerActionsList.Items(i);
        WriteInt32(aStream, action.GetTriggerActionType());
        WriteBool(aStream, action.ShowAsAlert);
        WriteBool(aStream, action.ActionsDataRandomSelection);
        const TTriggerActionDataList &items = action.ActionDataList();
        WriteInt32(aStream, items.Count());
        for (int j = 0; j < items.Count(); ++j) {
            const TTriggerActionData &data = *items.Items(j);
            WriteStreamString(aStream, data.Caption);
            WriteStreamString(aStream, data.Title);
            WriteStreamString(aStream, data.SongArtist);
            WriteStreamString(aStream, data.SongName);
            WriteStreamString(aStream, data.URL);
        }
    }
}

void TTriggerActionItem::LoadFromStream(QIODevice &aStream)
{
    FName = ReadStreamString(aStream);
    FEnabled = ReadBool(aStream);
    // Only the low byte is kept, as the enum is one byte wide: a stored 257 (0x101) becomes 1,
    // trtReview.
    FTriggerType = static_cast<TTriggerTypes>(static_cast<quint8>(ReadInt32(aStream) & 0xFF));
    FCondition->LoadFromStream(aStream);
    // Loading replaces the actions already held rather than adding to them.
    FTriggerActionsList.Clear();
    const qint32 count = ReadInt32(aStream);
    for (qint32 i = 0; i < count; ++i) {
        const qint32 type = ReadInt32(aStream);
        // An action of type 0 is never written; one met is read over and dropped.
        std::unique_ptr<TTriggerActionTypeBase> action = CreateTriggerAction(type);
        // The remaining fields are read even when there is no action to hold them, so that the
        // stream stands at the start of the next action.
        const bool showAsAlert = ReadBool(aStream);
        const bool random = ReadBool(aStream);
        const qint32 itemCount = ReadInt32(aStream);
        // The items are owned here until the action takes them over, so an exception during
        // reading does not leak them.
        std::vector<std::unique_ptr<TTriggerActionData>> items;
        for (qint32 j = 0; j < itemCount; ++j) {
            auto data = std::make_unique<TTriggerActionData>();
            data->Caption = ReadStreamString(aStream);
            data->Title = ReadStreamString(aStream);
            data->SongArtist = ReadStreamString(aStream);
            data->SongName = ReadStreamString(aStream);
            data->URL = ReadStreamString(aStream);
            items.push_back(std::move(data));
        }
        if (!action)
            continue;
        action->ShowAsAlert = showAsAlert;
        action->ActionsDataRandomSelection = random;
        for (auto &data : items)
            action->ActionDataList().Add(data.release());
        FTriggerActionsList.Add(action.release());
    }
}

// Values equal to the defaults are left out: a missing Enabled means true, ShowAsAlerts false and
// RandomOrder true. The defaults in LoadFromXML must stay in step with these.
void TTriggerActionItem::SaveToXML(TXMLNode aElement) const
{
    aElement.SetAttribute(QStringLiteral("Title"), FName);
    WriteXMLAttrInt(aElement, QStringLiteral("TriggerType"), FTriggerType);
    if (!FEnabled)
        WriteXMLAttrBool(aElement, QStringLiteral("Enabled"), false);
    // The condition gets the current handler just before it is used, so a handler changed since
    // the last save or load takes effect.
    FCondition->SetOnImportExportReplaceDataValue(FOnImportExportReplaceDataValue);
    FCondition->SaveToXML(aElement.AddChild(QStringLiteral("Filter")));
    TXMLNode actions = aElement.AddChild(QStringLiteral("Actions"));
    for (int i = 0; i < FTriggerActionsList.Count(); ++i) {
        const TTriggerActionTypeBase &action = *FTriggerActionsList.Items(i);
        TXMLNode element = actions.AddChild(QStringLiteral("Action"));
        WriteXMLAttrInt(element, QStringLiteral("ActionType"), action.GetTriggerActionType());
        if (action.ShowAsAlert)
            WriteXMLAttrBool(element, QStringLiteral("ShowAsAlerts"), true);
        if (!action.ActionsDataRandomSelection)
            WriteXMLAttrBool(element, QStringLiteral("RandomOrder"), false);
        const TTriggerActionDataList &items = action.ActionDataList();
        if (items.Count() == 0)
            continue;
        TXMLNode itemsElement = element.AddChild(QStringLiteral("ActionItems"));
        for (int j = 0; j < items.Count(); ++j) {
            const TTriggerActionData &data = *items.Items(j);
            TXMLNode item = itemsElement.AddChild(QStringLiteral("ActionItem"));
            const std::pair<const char *, const QString *> fields[] = {{"Caption", &data.Caption},
                                                                       {"Title", &data.Title},
                                                                       {"SongArtist", &data.SongArtist},
                                                                       {"SongName", &data.SongName},
                                                                       {"URL", &data.URL}};
            // Empty texts are left out, so an item without any text still gives an element, and
            // the number of items survives.
            for (const auto &[name, value] : fields)
                if (!value->isEmpty())
                    item.SetAttribute(QString::fromLatin1(name), *value);
            // A constant for each item; LoadFromXML does not read it back.
            item.SetAttribute(QStringLiteral("ItemType"), QStringLiteral("0"));
        }
    }
}

// Meant for a newly built item, as the manager passes: actions are added to those already held,
// and a missing Enabled attribute leaves FEnabled as it was. On an exception, whatever was read
// before it stays in the item.
void TTriggerActionItem::LoadFromXML(const TXMLNode &aElement, const IZUVFieldDefsPtr &aFieldDef,
                                     QStringList *aErrors)
{
    // Read before anything that can be rejected, so the manager can name the trigger in its error
    // heading even when the rest fails.
    FName = aElement.AttributeOr(QStringLiteral("Title"));
    int type = 0;
    if (!ReadXMLAttrInt(aElement, QStringLiteral("TriggerType"), type))
        throw Exception(QStringLiteral("Attribute TriggerType not found"));
    // Stricter than the stream form: a type of 2, for example, is refused instead of being stored.
    if (type != trtComplete && type != trtReview)
        throw Exception(QStringLiteral("Unknown trigger type: ") + QString::number(type));
    FTriggerType = static_cast<TTriggerTypes>(type);
    bool enabled = true;
    if (ReadXMLAttrBool(aElement, QStringLiteral("Enabled"), enabled))
        FEnabled = enabled;
    FCondition->SetOnImportExportReplaceDataValue(FOnImportExportReplaceDataValue);
    FCondition->LoadFromXML(aElement.Child(QStringLiteral("Filter")), aFieldDef, aErrors);

    const TXMLNode actions = aElement.Child(QStringLiteral("Actions"));
    // A trigger without an Actions element is accepted and simply has none.
    if (actions.IsNull())
        return;
    for (const TXMLNode &element : actions.Children()) {
        if (!SameText(element.NodeName(), QStringLiteral("Action")))
            continue;
        int actionType = 0;
        if (!ReadXMLAttrInt(element, QStringLiteral("ActionType"), actionType))
            throw Exception(QStringLiteral("Attribute ActionType not found"));
        std::unique_ptr<TTriggerActionTypeBase> created = CreateTriggerAction(actionType);
        // An action of type 0 is skipped together with its items.
        if (!created)
            continue;
        TTriggerActionTypeBase *action = created.get();
        // The list takes ownership before the action is filled, so an exception further on cannot
        // leak it; the raw pointer stays valid because the list holds the object.
        FTriggerActionsList.Add(created.release());
        bool value = false;
        action->ShowAsAlert = ReadXMLAttrBool(element, QStringLiteral("ShowAsAlerts"), value) ? value : false;
        // The value read counts only when the attribute was read; otherwise the default that
        // SaveToXML left out is restored.
        action->ActionsDataRandomSelection =
            ReadXMLAttrBool(element, QStringLiteral("RandomOrder"), value) ? value : true;
        for (const TXMLNode &item : element.Child(QStringLiteral("ActionItems")).Children()) {
            if (!SameText(item.NodeName(), QStringLiteral("ActionItem")))
                continue;
            auto *data = new TTriggerActionData();
            action->ActionDataList().Add(data);
            data->Caption = item.AttributeOr(QStringLiteral("Caption"));
            data->Title = item.AttributeOr(QStringLiteral("Title"));
            data->SongArtist = item.AttributeOr(QStringLiteral("SongArtist"));
            data->SongName = item.AttributeOr(QStringLiteral("SongName"));
            data->URL = item.AttributeOr(QStringLiteral("URL"));
        }
    }
}

// ---- Manager -------------------------------------------------------------------------------

TTriggerActionManager::TTriggerActionManager(const IZUVFieldDefsPtr &aFieldDef, const QString &aFilterObjName)
    : FIZUVFieldDef(aFieldDef), FFilterObjName(aFilterObjName)
{
}

void TTriggerActionManager::Clear()
{
    FItems.Clear();
}

// Takes ownership of aItem, which must not be null. Only the import/export handler is passed on
// here; if the item already has actions, call InitializeTriggers afterwards, or those actions lack
// the sound, message and URL handlers.
int TTriggerActionManager::Add(TTriggerActionItem *aItem)
{
    aItem->SetOnImportExportReplaceDataValue(FOnImportExportReplaceDataValue);
    FItems.Add(std::unique_ptr<TTriggerActionItem>(aItem));
    return Count() - 1;
}

void TTriggerActionManager::SetOnStartPlaySound(const TOnStartPlaySound &aValue)
{
    FOnStartPlaySound = aValue;
    InitializeTriggers();
}

void TTriggerActionManager::SetOnShowToastMessage(const TOnShowToastMessage &aValue)
{
    FOnShowToastMessage = aValue;
    InitializeTriggers();
}

void TTriggerActionManager::SetOnOpenURL(const TOnOpenURLFunc &aValue)
{
    FOnOpenURL = aValue;
    InitializeTriggers();
}

// Copies the three current handlers into each action, empty ones included. It can be repeated
// freely, and is needed after actions are added, since they do not look back at the manager.
void TTriggerActionManager::InitializeTriggers()
{
    for (const auto &trigger : FItems) {
        TTriggerActionsList &actions = trigger->TriggerActionsList();
        for (int i = 0; i < actions.Count(); ++i) {
            actions.Items(i)->SetOnStartPlaySound(FOnStartPlaySound);
            actions.Items(i)->SetOnShowToastMessage(FOnShowToastMessage);
            actions.Items(i)->SetOnOpenURL(FOnOpenURL);
        }
    }
}

bool TTriggerActionManager::ProcessTrigger(TTriggerTypes aTriggerType, TTaskNode *aTaskNode)
{
    if (!FEnabled)
        return false;
    for (const auto &trigger : FItems) {
        if (trigger->TriggerType() != aTriggerType || !trigger->Enabled())
            continue;
        // An empty condition matches any task, and the filter is then not evaluated at all.
        if (!trigger->Condition()->IsVisualFilterEmpty() &&
            !FilterConditionHolds(*trigger->Condition(), FFilterObjName, aTaskNode))
            continue;
        // List order is priority: of two enabled completion triggers without conditions, only the
        // first runs. True means a trigger was chosen, even if it has no actions or its actions
        // reported errors.
        trigger->TriggerActionsList().ExecuteActions();
        return true;
    }
    return false;
}

// Carries over the enabled flag and the triggers. The field definitions, filter name and handlers
// of the target are not in the stream and stay its own.
void TTriggerActionManager::Assign(const TTriggerActionManager &aSource)
{
    TStreamEncodingScope encoding(2);
    AssignThroughStream(*this, aSource, StreamVersion);
}

void TTriggerActionManager::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    // The version is only a label for the reader; it does not change the layout written below.
    WriteByte(aStream, static_cast<quint8>(aStreamVersion));
    WriteBool(aStream, FEnabled);
    WriteInt32(aStream, Count());
    for (const auto &trigger : FItems)
        trigger->SaveToStream(aStream, aStreamVersion);
}

void TTriggerActionManager::LoadFromStream(QIODevice &aStream)
{
    const quint8 version = ReadByte(aStream);
    // Checked before anything is changed, so a stream that is too new leaves the manager as it
    // was. With StreamVersion 1, versions 0 and 1 are read and 2 throws.
    if (version > StreamVersion)
        throw ExNewerVersionOfFile(
            NewerRecordVersionMessage(QStringLiteral("triggers and actions stream format newer than supported.")));
    FEnabled = ReadBool(aStream);
    Clear();
    const qint32 count = ReadInt32(aStream);
    for (qint32 i = 0; i < count; ++i) {
        auto *trigger = new TTriggerActionItem(QString(), trtComplete);
        // Added before loading, so the manager owns the trigger if reading throws. The empty name
        // and the type given above are placeholders that the load overwrites.
        Add(trigger);
        trigger->LoadFromStream(aStream);
    }
    // The load created new actions without handlers, so they are handed out again.
    InitializeTriggers();
}

// The manager's enabled flag is not written; only the triggers are.
void TTriggerActionManager::SaveToXML(TXMLNode aXMLNodeParent) const
{
    for (const auto &trigger : FItems)
        trigger->SaveToXML(aXMLNodeParent.AddChild(KTriggerAction));
}

int TTriggerActionManager::LoadFromXML(const TXMLNode &aXMLNodeParent, QStringList *aErrors)
{
    if (aXMLNodeParent.IsNull())
        return 0;
    Clear();
    // The XML has no flag for the manager, so loading from a parent that exists switches it on,
    // even if it holds no triggers.
    FEnabled = true;
    int count = 0;
    for (const TXMLNode &child : aXMLNodeParent.Children()) {
        if (!SameText(child.NodeName(), KTriggerAction))
            continue;
        // Remembers where this trigger's errors will begin, for the heading inserted after the
        // load.
        const qsizetype noted = aErrors ? aErrors->size() : 0;
        auto *trigger = new TTriggerActionItem(QString(), trtComplete);
        Add(trigger);
        // Counted before loading, so the result includes triggers whose load fails; these also
        // stay in the list.
        ++count;
        // Caught per trigger, so one faulty element does not stop those after it. With a null
        // aErrors the message is dropped.
        try {
            trigger->LoadFromXML(child, FIZUVFieldDef, aErrors);
        } catch (const Exception &e) {
            if (aErrors)
                aErrors->append(e.Message());
        }
        // Done after the load because only then is the trigger's name known.
        InsertErrorsHeading(aErrors, noted, QStringLiteral("Trigger: \"") + trigger->Name() + QLatin1Char('"'));
    }
    InitializeTriggers();
    return count;
}
