/*
 * Tests for the trigger manager, which reacts to task events by running the actions of a matching
 * trigger, and for how its triggers are stored. The fixture joins a temporary database, two tasks
 * and a manager whose toast handler records what is shown, so most tests build triggers, call
 * ProcessTrigger and compare the recorded strings. The storage tests write a manager to the binary
 * stream or to XML, read it into a second manager and then feed in damaged input. The last test
 * looks at the manager that the database itself holds.
 */
#include "database/TavoroDataBase.h"
#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/TriggerActionManager.h"
#include "database/ZuvFilteringProvider.h"
#include "foundation/Streams.h"
#include "model/SettingsXML.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The directory is passed with its slash at the end, and each call asks for a new temporary one.
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Wraps the rules in a root rule and loads them against the database's own field definitions. A
// failed ASSERT here leaves only this helper, so the calling test would run on with the condition
// not loaded.
void SetCondition(IZUVFilterManager &aCondition, const TTavoroDataBase &aDb, const QString &aRules)
{
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral("<C><RootRule>") + aRules + QStringLiteral("</RootRule></C>"));
    QStringList errors;
    ASSERT_TRUE(aCondition.LoadFromXML(doc.DocumentElement(), aDb.FilteringProvider().FieldDefs(), &errors))
        << errors.join('\n').toStdString();
}

// Of the two fixture tasks only Starred meets this rule, so it tells a condition that was checked
// from one that was ignored.
const QString KStarred = QStringLiteral("<Rule Field='Starred' ConditionID='310'/>");

// The item is handed to the action's list and the tests never delete it. The returned pointer lets
// a caller fill in further fields, such as SongName or URL, after the item has been added.
TTriggerActionData *Data(TTriggerActionTypeBase &aAction, const QString &aCaption, const QString &aTitle = {})
{
    auto *data = new TTriggerActionData();
    data->Caption = aCaption;
    data->Title = aTitle;
    aAction.ActionDataList().Add(data);
    return data;
}

// The new action goes to the end of the trigger's list, and actions run in that order, which the
// expected message lists rely on.
template <class T> T *AddAction(TTriggerActionItem &aTrigger)
{
    auto *action = new T();
    aTrigger.TriggerActionsList().Add(action);
    return action;
}

// Members are initialised in the order they are declared, so Db has to stay first: the manager and
// both tasks are built from it. Destruction runs the other way, so the manager goes before the
// database whose field definitions it was given.
struct TFixture
{
    std::unique_ptr<TTavoroDataBase> Db = NewDatabase();
    TTriggerActionManager Manager{Db->FilteringProvider().FieldDefs(), Db->FilteringProvider().FilterObjName()};
    TTaskNode *Plain = Db->TaskTreeRoot()->AddChild(QStringLiteral("Plain"), -1);
    TTaskNode *Starred = Db->TaskTreeRoot()->AddChild(QStringLiteral("Starred"), -1);
    QStringList Shown; // "title|text|modal"
    TFixture()
    {
        Starred->SetStarred(true);
        // The handler captures this, so a fixture must stay where it was built and not be copied
        // or moved.
        Manager.SetOnShowToastMessage([this](const QString &t, const QString &m, bool modal) {
            // A toast with title "any 1", no text and no alert flag is recorded as "any 1||0"; an
            // alert ends in 1.
            Shown << t + QLatin1Char('|') + m + QLatin1Char('|') + (modal ? QLatin1Char('1') : QLatin1Char('0'));
        });
    }
    // With no rules the condition stays empty, and such a trigger fires for every task. The
    // manager holds the trigger after Add; the pointer is returned for further setup only.
    TTriggerActionItem *AddTrigger(const QString &aName, TTriggerTypes aType, const QString &aRules = {})
    {
        auto *trigger = new TTriggerActionItem(aName, aType);
        if (!aRules.isEmpty())
            SetCondition(*trigger->Condition(), *Db, aRules);
        Manager.Add(trigger);
        return trigger;
    }
};

QByteArray Save(const TTriggerActionManager &aManager)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    aManager.SaveToStream(buffer, 1);
    return data;
}

// Takes the bytes by value because QBuffer needs a QByteArray it may modify. Exceptions from the
// reader pass through to the caller, which the tests with damaged blocks depend on.
void Load(TTriggerActionManager &aManager, QByteArray aData)
{
    QBuffer buffer(&aData);
    buffer.open(QIODevice::ReadOnly);
    aManager.LoadFromStream(buffer);
}

} // namespace

// Triggers are tried in list order among those of the requested type, and the search ends at the
// first enabled one whose condition holds. All actions of that trigger run, but no later trigger
// does.
TEST(TriggerActionManager, FirstFiringTriggerOfTheTypeRunsItsActions)
{
    TFixture f;
    Data(*AddAction<TTriggerActionToast>(*f.AddTrigger("review", trtReview)), "review");
    Data(*AddAction<TTriggerActionToast>(*f.AddTrigger("starred", trtComplete, KStarred)), "starred");
    auto *off = f.AddTrigger("off", trtComplete);
    // This trigger has no condition and stands before "any", so if the switch were ignored, the
    // run for Plain would show "off" instead.
    off->SetEnabled(false);
    Data(*AddAction<TTriggerActionToast>(*off), "off");
    auto *any = f.AddTrigger("any", trtComplete);
    Data(*AddAction<TTriggerActionToast>(*any), "any 1");
    Data(*AddAction<TTriggerActionToast>(*any), "any 2");
    f.Manager.InitializeTriggers();

    EXPECT_FALSE(f.Manager.ProcessTrigger(trtComplete, f.Starred)); // disabled manager
    f.Manager.SetEnabled(true);
    // The starred task also meets the empty condition of "any", so a single toast proves that the
    // search stopped at the first match.
    EXPECT_TRUE(f.Manager.ProcessTrigger(trtComplete, f.Starred));
    EXPECT_EQ(f.Shown, QStringList{"starred||0"});
    f.Shown.clear();
    EXPECT_TRUE(f.Manager.ProcessTrigger(trtComplete, f.Plain)); // an empty condition fires for every task
    EXPECT_EQ(f.Shown, (QStringList{"any 1||0", "any 2||0"}));
    f.Shown.clear();
    EXPECT_TRUE(f.Manager.ProcessTrigger(trtReview, f.Plain));
    EXPECT_EQ(f.Shown, QStringList{"review||0"});

    // This frees the trigger, so the pointer must not be used afterwards. What remains for
    // trtComplete is the starred rule, which Plain fails, and the disabled trigger, so nothing
    // fires.
    f.Manager.RemoveAndFreeItem(any);
    f.Shown.clear();
    EXPECT_FALSE(f.Manager.ProcessTrigger(trtComplete, f.Plain));
    EXPECT_TRUE(f.Shown.isEmpty());
}

// Each firing uses one data item of an action, not all of them. In random mode every item is used
// once before any comes again; in ordered mode the list is walked and starts over at its end.
TEST(TriggerActionManager, DataItemsArePickedInTurnOrAtRandomWithoutRepeats)
{
    TFixture f;
    TTriggerActionItem *trigger = f.AddTrigger("t", trtComplete);
    auto *toast = AddAction<TTriggerActionToast>(*trigger);
    toast->ShowAsAlert = true;
    for (const char *c : {"a", "b", "c"})
        Data(*toast, c, QStringLiteral("text"));
    f.Manager.InitializeTriggers();
    f.Manager.SetEnabled(true);

    // Six firings over three items make exactly two full rounds, so the switch to ordered mode
    // further down does not start in the middle of a round.
    for (int i = 0; i < 6; ++i)
        f.Manager.ProcessTrigger(trtComplete, f.Plain);
    // Round 0 covers entries 0 to 2 and round 1 entries 3 to 5. Each slice is sorted because only
    // its content is fixed, not its order.
    for (int round = 0; round < 2; ++round) {
        QStringList seen = f.Shown.mid(round * 3, 3);
        seen.sort();
        EXPECT_EQ(seen, (QStringList{"a|text|1", "b|text|1", "c|text|1"})) << round;
    }

    toast->ActionsDataRandomSelection = false;
    f.Shown.clear();
    // The fourth call goes past the last item and comes back to "a".
    for (int i = 0; i < 4; ++i)
        f.Manager.ProcessTrigger(trtComplete, f.Plain);
    EXPECT_EQ(f.Shown, (QStringList{"a|text|1", "b|text|1", "c|text|1", "a|text|1"}));
}

// A failing action neither stops the ones after it nor changes the result of ProcessTrigger. Its
// error arrives through the toast handler as a title with no text and no alert flag.
TEST(TriggerActionManager, ActionsReportFailuresThroughTheMessageHandler)
{
    TFixture f;
    TTriggerActionItem *trigger = f.AddTrigger("t", trtComplete);
    AddAction<TTriggerActionPlaySound>(*trigger); // no items: silent
    auto *sound = AddAction<TTriggerActionPlaySound>(*trigger);
    // For sounds the file path is taken from SongName.
    Data(*sound, {})->SongName = QStringLiteral("/no/such.wav");
    AddAction<TTriggerActionVibration>(*trigger);
    auto *url = AddAction<TTriggerActionURL>(*trigger);
    Data(*url, {})->URL = QStringLiteral("http://x");
    AddAction<TTriggerActionRunApp>(*trigger); // no items: empty command line
    auto *run = AddAction<TTriggerActionRunApp>(*trigger);
    // For programs the whole command line, arguments included, is taken from Title.
    Data(*run, {}, QStringLiteral("tool --flag"));
    QStringList played, opened, started;
    // The handlers note what they were given and return false, which the actions treat as failure.
    f.Manager.SetOnStartPlaySound([&](const QString &p) { played << p; return false; });
    f.Manager.SetOnOpenURL([&](const QString &u) { opened << u; return false; });
    // The launcher is set for the whole process, not for one manager, and this one refers to a
    // local list. It has to be taken out again before the test returns.
    SetTriggerProcessLauncher([&](const QString &c) { started << c; return false; });
    f.Manager.SetEnabled(true);

    // True means that a trigger fired, even though not one of its actions succeeded.
    EXPECT_TRUE(f.Manager.ProcessTrigger(trtComplete, f.Plain));
    SetTriggerProcessLauncher({});
    EXPECT_EQ(played, QStringList{"/no/such.wav"});
    EXPECT_EQ(opened, QStringList{"http://x"});
    // Only one entry: the empty command line is reported as an error without reaching the
    // launcher.
    EXPECT_EQ(started, QStringList{"tool --flag"});
    // Five messages come from six actions, in action order, since the sound action without items
    // says nothing.
    EXPECT_EQ(f.Shown, (QStringList{"ACTION ERROR: Cannot find or play this sound file: \"/no/such.wav\"||0",
                                    "ACTION ERROR: Vibration action not available on desktop||0",
                                    "ACTION ERROR: Cannot open URL: \"http://x\"||0",
                                    "ACTION ERROR: Cannot run app: \"\"||0",
                                    "ACTION ERROR: Cannot run app: \"tool --flag\"||0"}));

    // The real launcher starts a program detached and fails for one that does not exist.
    EXPECT_FALSE(StartProcessFromCommandLine(QStringLiteral("/no/such/program arg")));
    // Uses the Unix command "true", so the test needs a system that has it on its search path.
    EXPECT_TRUE(StartProcessFromCommandLine(QStringLiteral("true")));
}

// Covers the binary format: the written bytes, a full round trip, and how the reader treats newer,
// damaged and cut-off blocks.
TEST(TriggerActionManager, StreamRoundTripAndVersions)
{
    TFixture f;
    f.Manager.SetEnabled(true);
    // The accented letter makes sure that names outside ASCII survive the stream.
    TTriggerActionItem *trigger = f.AddTrigger(QStringLiteral("Bien joué"), trtReview, KStarred);
    trigger->SetEnabled(false);
    auto *toast = AddAction<TTriggerActionToast>(*trigger);
    toast->ShowAsAlert = true;
    toast->ActionsDataRandomSelection = false;
    // Five different one-letter values make a swapped field visible and keep the expected bytes
    // short.
    TTriggerActionData *data = Data(*toast, "C", "T");
    data->SongArtist = QStringLiteral("A");
    data->SongName = QStringLiteral("S");
    data->URL = QStringLiteral("U");
    AddAction<TTriggerActionVibration>(*trigger);

    const QByteArray block = Save(f.Manager);
    // The first byte is the format version, which the newer block below changes. In the item bytes
    // that follow, each text is a four-byte little-endian length and then its characters, so five
    // one-letter texts take 5 * (4 + 1) = 25 bytes.
    EXPECT_EQ(block.left(6), QByteArray("\x01\x01\x01\0\0\0", 6));
    // Data items: Caption, Title, SongArtist, SongName, URL.
    EXPECT_TRUE(block.contains(QByteArray("\1\0\0\0C\1\0\0\0T\1\0\0\0A\1\0\0\0S\1\0\0\0U", 25)));

    TTriggerActionManager read(f.Db->FilteringProvider().FieldDefs(), f.Db->FilteringProvider().FilterObjName());
    QStringList shown;
    read.SetOnShowToastMessage([&](const QString &t, const QString &, bool) { shown << t; });
    Load(read, block);
    EXPECT_TRUE(read.Enabled());
    ASSERT_EQ(read.Count(), 1);
    const TTriggerActionItem &t = *read.Items(0);
    EXPECT_EQ(t.Name(), QStringLiteral("Bien joué"));
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.TriggerType(), trtReview);
    EXPECT_EQ(t.TriggerTypeAsText(), QStringLiteral("Task review"));
    QList<TTriggerActionTypes> types;
    t.TriggerActionsList().FillUsedActionTypes(types);
    EXPECT_EQ(types, (QList<TTriggerActionTypes>{tratToast, tratVibration}));
    const TTriggerActionTypeBase &action = *t.TriggerActionsList().Items(0);
    EXPECT_TRUE(action.ShowAsAlert);
    EXPECT_FALSE(action.ActionsDataRandomSelection);
    const TTriggerActionData &d = *action.ActionDataList().Items(0);
    EXPECT_EQ(QStringList({d.Caption, d.Title, d.SongArtist, d.SongName, d.URL}), (QStringList{"C", "T", "A", "S", "U"}));
    // Writing the loaded manager again must give the same bytes, which also covers the condition
    // that is not compared field by field.
    EXPECT_EQ(Save(read), block);
    // The readers hand the handlers to the actions they create.
    EXPECT_TRUE(action.OnShowToastMessage() != nullptr);

    // Comparing saved blocks checks that Assign copies everything the stream holds.
    TTriggerActionManager assigned(f.Db->FilteringProvider().FieldDefs(), f.Db->FilteringProvider().FilterObjName());
    assigned.Assign(f.Manager);
    EXPECT_EQ(Save(assigned), block);

    // A newer block changes nothing; a damaged action type is refused; a cut-off block raises.
    QByteArray newer = block;
    // Byte 0 is the version, so this claims format 2.
    newer[0] = 2;
    EXPECT_EQ(zuvtest::MessageOf<ExNewerVersionOfFile>([&] { Load(read, newer); }),
              NewerRecordVersionMessage(QStringLiteral("triggers and actions stream format newer than supported.")));
    EXPECT_EQ(read.Count(), 1);
    QByteArray badType = block;
    // Finds the toast action by its type 3 as a little-endian Int32, followed by its alert flag 1
    // and random flag 0. The same offset is used again below to write type 0.
    const qsizetype at = badType.indexOf(QByteArray("\x03\0\0\0\x01\0", 6));
    ASSERT_GT(at, 0);
    badType[at] = 9;
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { Load(read, badType); }), QStringLiteral("Unknown action type: 9"));
    EXPECT_THROW(Load(read, block.left(block.size() - 3)), EReadError);

    // An action of type 0 is read over and dropped.
    QByteArray none = block;
    // The vibration action after it can only be read correctly if the data of the dropped action
    // is still consumed.
    none[at] = 0;
    Load(read, none);
    // The list still holds two types from above, so the comparison also shows that the call
    // replaces the content.
    read.Items(0)->TriggerActionsList().FillUsedActionTypes(types);
    EXPECT_EQ(types, QList<TTriggerActionTypes>{tratVibration});

    // Clear removes the triggers but leaves the switch on.
    f.Manager.Clear();
    EXPECT_EQ(f.Manager.Count(), 0);
    EXPECT_TRUE(f.Manager.Enabled());
}

// Checks the XML written for two triggers, reads it back, and then reads a hand-written document
// with faults to see what is kept and what is reported.
TEST(TriggerActionManager, XMLRoundTripAndReaderMessages)
{
    TFixture f;
    TTriggerActionItem *trigger = f.AddTrigger(QStringLiteral("Done"), trtComplete, KStarred);
    auto *toast = AddAction<TTriggerActionToast>(*trigger);
    toast->ShowAsAlert = true;
    toast->ActionsDataRandomSelection = false;
    Data(*toast, "Well done", {});
    AddAction<TTriggerActionVibration>(*trigger);
    f.AddTrigger(QStringLiteral("Off"), trtReview)->SetEnabled(false);

    TXMLDocument doc;
    doc.CreateDocument(QStringLiteral("TriggersActionsRoot"));
    f.Manager.SaveToXML(doc.DocumentElement());
    const TXMLNode first = doc.DocumentElement().Child(QStringLiteral("TriggerAction"));
    EXPECT_EQ(first.AttributeOr(QStringLiteral("Title")), QStringLiteral("Done"));
    EXPECT_EQ(first.AttributeOr(QStringLiteral("TriggerType")), QStringLiteral("0"));
    // The attribute is left out for an enabled trigger; the disabled one still comes back as
    // disabled below.
    EXPECT_FALSE(first.Attribute(QStringLiteral("Enabled")).has_value());
    EXPECT_FALSE(first.Child(QStringLiteral("Filter")).Child(QStringLiteral("RootRule")).IsNull());
    const TXMLNode action = first.Child(QStringLiteral("Actions")).Child(QStringLiteral("Action"));
    EXPECT_EQ(action.AttributeOr(QStringLiteral("ActionType")), QStringLiteral("3"));
    EXPECT_EQ(action.AttributeOr(QStringLiteral("ShowAsAlerts")), QStringLiteral("true"));
    EXPECT_EQ(action.AttributeOr(QStringLiteral("RandomOrder")), QStringLiteral("false"));
    const TXMLNode item = action.Child(QStringLiteral("ActionItems")).Child(QStringLiteral("ActionItem"));
    EXPECT_EQ(item.AttributeOr(QStringLiteral("Caption")), QStringLiteral("Well done"));
    // An empty title is left out instead of being written as an empty attribute.
    EXPECT_FALSE(item.Attribute(QStringLiteral("Title")).has_value());
    EXPECT_EQ(item.AttributeOr(QStringLiteral("ItemType")), QStringLiteral("0"));

    TTriggerActionManager read(f.Db->FilteringProvider().FieldDefs(), f.Db->FilteringProvider().FilterObjName());
    QStringList errors;
    EXPECT_EQ(read.LoadFromXML(doc.DocumentElement(), &errors), 2);
    EXPECT_TRUE(errors.isEmpty());
    // The source manager was never enabled, so loading XML switches the reading manager on by
    // itself.
    EXPECT_TRUE(read.Enabled());
    ASSERT_EQ(read.Count(), 2);
    EXPECT_FALSE(read.Items(1)->Enabled());
    EXPECT_EQ(read.Items(1)->TriggerType(), trtReview);
    QStringList shown;
    read.SetOnShowToastMessage([&](const QString &t, const QString &, bool modal) { shown << t + (modal ? "!" : ""); });
    // Plain is refused, so the starred condition came through the XML.
    EXPECT_FALSE(read.ProcessTrigger(trtComplete, f.Plain));
    EXPECT_TRUE(read.ProcessTrigger(trtComplete, f.Starred));
    EXPECT_EQ(shown, (QStringList{"Well done!", "ACTION ERROR: Vibration action not available on desktop"}));

    // Element names are matched without regard to case, as the two lower-case ones show, and an
    // unknown element is passed over without a message.
    doc.LoadFromString(QStringLiteral(
        "<TriggersActionsRoot>"
        "<triggeraction Title='No type'/>"
        "<Other/>"
        "<TriggerAction Title='Bad type' TriggerType='7'/>"
        "<TriggerAction Title='Skips none' TriggerType='1'><Actions><Action ActionType='0'/><action ActionType='2'/></Actions></TriggerAction>"
        "<TriggerAction Title='Bad action' TriggerType='0'><Actions><Action ActionType='3'/><Action ActionType='6'/></Actions></TriggerAction>"
        "<TriggerAction Title='No action type' TriggerType='0'><Actions><Action/></Actions></TriggerAction>"
        "</TriggersActionsRoot>"));
    // The entry already in the list must stay, since messages are appended.
    errors = QStringList{QStringLiteral("before")};
    // Triggers with faults are kept and counted too, and the five replace the two loaded before.
    EXPECT_EQ(read.LoadFromXML(doc.DocumentElement(), &errors), 5);
    ASSERT_EQ(read.Count(), 5);
    EXPECT_EQ(read.Items(0)->Name(), QStringLiteral("No type"));
    QList<TTriggerActionTypes> types;
    read.Items(2)->TriggerActionsList().FillUsedActionTypes(types);
    EXPECT_EQ(types, QList<TTriggerActionTypes>{tratVibration});
    read.Items(3)->TriggerActionsList().FillUsedActionTypes(types);
    EXPECT_EQ(types, QList<TTriggerActionTypes>{tratToast}); // what was read before the failure stays
    // Each fault adds three entries: an empty line, the trigger's name and the reason. The dropped
    // action of type 0 adds none.
    EXPECT_EQ(errors, (QStringList{"before", "", "Trigger: \"No type\"", "Attribute TriggerType not found", "",
                                   "Trigger: \"Bad type\"", "Unknown trigger type: 7", "", "Trigger: \"Bad action\"",
                                   "Unknown action type: 6", "", "Trigger: \"No action type\"",
                                   "Attribute ActionType not found"}));

    // A null node gives 0 and leaves the loaded triggers alone, unlike a document that is read.
    EXPECT_EQ(read.LoadFromXML(TXMLNode(), &errors), 0);
    EXPECT_EQ(read.Count(), 5);
}

// Checks how the database sets up its trigger and auto-format managers and what its Clear does to
// each of them.
TEST(TriggerActionManager, DatabaseOwnsAndClearsTheManagers)
{
    auto db = NewDatabase();
    TTriggerActionManager &triggers = db->TriggerActionManager();
    EXPECT_FALSE(triggers.Enabled());
    EXPECT_EQ(triggers.FilterObjName(), TaskFilterObjectName);
    // Both owners replace list-item names through the database on XML import and export.
    for (const TOnImportExportReplaceDataValue &replace :
         {triggers.OnImportExportReplaceDataValue(), db->AutoFormatManager().AutoFormatItems().OnImportExportReplaceDataValue()}) {
        ASSERT_TRUE(replace != nullptr);
        // A list item's name comes back in the spelling the list uses, here "Week" for "week". The
        // caption is not such a field and gives an empty string.
        EXPECT_EQ(replace(QStringLiteral("Goal"), QStringLiteral("week"), true), QStringLiteral("Week"));
        EXPECT_EQ(replace(QStringLiteral("Caption"), QStringLiteral("Week"), true), QString());
    }
    triggers.SetEnabled(true);
    triggers.Add(new TTriggerActionItem(QStringLiteral("t"), trtComplete));
    db->AutoFormatManager().AutoFormatItems().Add(new TAutoFormatItem());
    // Switched off first so that the check after Clear means something: this manager is turned on
    // again, while the trigger manager keeps its switch.
    db->AutoFormatManager().SetEnabled(false);
    db->Clear(true);
    EXPECT_EQ(triggers.Count(), 0);
    EXPECT_TRUE(triggers.Enabled()); // the switch survives a clear
    EXPECT_EQ(db->AutoFormatManager().AutoFormatItems().Count(), 0);
    EXPECT_TRUE(db->AutoFormatManager().Enabled());
}
