/*
 * Exercises a task database's filtering end to end, from single field values up to rule trees that
 * pick tasks out of the tree. A rule becomes a filter program, the program goes into a filter
 * manager, the manager is streamed into an evaluator, and the evaluator is run over the task tree
 * to collect captions. The first database registers itself as a process-wide data provider, and
 * list look-ups and context or tag conditions reach its lists through that registration. A test
 * that relies on them therefore needs its database alive throughout, and no earlier one still
 * registered. Byte values are built by hand in little-endian order, as the filter code reads them.
 */
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterManager.h"
#include "filters/FilterValueEditors.h"
#include "filters/PickerLists.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Handing back a unique_ptr lets a test end a database early, through reset or a scope, which the
// registration test needs.
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// The byte order is fixed whatever the host, so expected bytes can be written out literally: 50
// gives 32 00 00 00 in hex.
QByteArray Int32Bytes(qint32 v)
{
    QByteArray r(4, '\0');
    qToLittleEndian<qint32>(v, r.data());
    return r;
}

// The defaults make a plain rule: no value, joined by "and", not negated. A group node is made by
// passing an empty field name and condition 0. The link belongs to the rule that comes before: it
// says how this rule joins the next one, so on a last rule it joins nothing.
TZuvFilterRecData Rule(const char *aField, quint32 aCondition, const QByteArray &aEvalue = {},
                       TZUVLinkExprType aLink = letAnd, bool aNot = false)
{
    TZuvFilterRecData d;
    d.Field = QString::fromLatin1(aField);
    d.Condition = aCondition;
    d.Evalue = aEvalue;
    d.LinkExpr = aLink;
    d.DoNot = aNot;
    return d;
}

// The payload is a byte 2 followed by the four value bytes, so 50 travels as 02 32 00 00 00.
QByteArray IntValue(qint32 v) { return MakeEvalue(tiInteger, QByteArray(1, '\2') + Int32Bytes(v)); }
// The text follows a byte 3 unchanged. Callers supply the quotes themselves, as in 'Call', because
// the value is used as a string literal of the script.
QByteArray TextValue(const QByteArray &aText) { return MakeEvalue(tiString, QByteArray(1, '\3') + aText); }

// The evaluator of a stored filter, as views and rules make it.
IZUVFilterEvaluatorPtr EvaluatorOf(IZUVFilterManager &aManager)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    aManager.SaveToStream(buffer);
    // Saving leaves the position at the end of the data, so without this rewind the evaluator
    // would find nothing to read.
    buffer.seek(0);
    return CreateFilterEvaluator(&buffer, GetObjectFields(TaskFilterObjectName));
}

// Captions come in tree order, not sorted, so the expected lists in the tests must follow the
// order in which the tasks were added, a parent before its children.
QStringList Selected(IZUVFilterEvaluator &aEvaluator, TTavoroDataBase &aDb)
{
    QStringList captions;
    aDb.TaskTreeRoot()->IterateThroughAllChildren(
        [&](TTaskNode *t) {
            if (aEvaluator.Evaluate(t))
                captions << t->Caption();
        },
        false);
    return captions;
}

// Builds a new field set for each call and points it at the task before looking the field up. The
// static keeps that set alive after the return, and the next call replaces it, so read a field's
// value before asking for another one.
IZUVFieldPtr FieldOf(const char *aName, TTaskNode *aTask)
{
    static IZUVFieldsPtr fields;
    fields = GetObjectFields(TaskFilterObjectName);
    fields->SetData(aTask);
    return fields->FieldByName(QString::fromLatin1(aName));
}

} // namespace

TEST(ZuvFilteringProvider, TheTaskObjectHas48VisibleFieldsInOrder)
{
    auto db = NewDatabase();
    const IZUVFieldDefsPtr defs = db->FilteringProvider().FieldDefs();
    EXPECT_EQ(db->FilteringProvider().FilterObjName(), QStringLiteral("{9030055A-8663-4C7B-BDB2-07458D47383F}"));
    // This has to be an assertion that stops the test, because the fixed positions 5 and 36 below
    // are only valid once the count is known.
    ASSERT_EQ(defs->GetFieldCount(), 48);
    QStringList names;
    for (int i = 0; i < defs->GetFieldCount(); ++i) {
        names << defs->GetFieldName(i);
        EXPECT_TRUE(defs->GetVisibleInQueryEditor(i));
    }
    EXPECT_EQ(names.first(), QStringLiteral("ActiveAction"));
    EXPECT_EQ(names.at(5), QStringLiteral("Contexts"));
    EXPECT_EQ(defs->GetFieldType(5), tiContexts);
    EXPECT_EQ(names.at(36), QStringLiteral("Recurrence"));
    EXPECT_EQ(defs->GetFieldType(36), tiRecurrencePattern);
    EXPECT_EQ(names.last(), QStringLiteral("Urgency"));
    // The look-up by object name, which the evaluator helper also uses, must give as many fields
    // as the provider of the database.
    EXPECT_EQ(GetObjectFieldDefs(TaskFilterObjectName)->GetFieldCount(), 48);
}

TEST(ZuvFilteringProvider, OnlyTheFirstDatabaseRegistersTheDataProvider)
{
    // The registering database also hands its lists to the value editors and pickers, and
    // takes them back when it goes.
    auto first = NewDatabase();
    EXPECT_TRUE(first->FilteringProvider().MyDataProviderRegistered());
    // Compares list addresses, not contents, so an equal copy of a list would fail. The people
    // list is expected to be null even while a database is registered. Without a database all
    // seven must be null.
    auto handedOver = [](TTavoroDataBase *aDb) {
        return std::vector<const void *>{PickerPlacesList(), PickerTagsList(), PickerProjectStatusList(),
                                         PickerGoalTypeList(), PickerFlagsList(), PickerRecurPatternsList(),
                                         PickerPeopleList()} ==
               (aDb ? std::vector<const void *>{&aDb->PlacesList(), &aDb->TagsList(), &aDb->ProjectStatusList(),
                                                &aDb->GoalsList(), &aDb->FlagsList(), &aDb->RecurPatternsList(),
                                                nullptr}
                    : std::vector<const void *>(7, nullptr));
    };
    EXPECT_TRUE(handedOver(first.get()));
    {
        // The inner scope destroys the second database before the checks that follow. They prove
        // that a database which never registered does not take down the first one's registration
        // or lists when it goes.
        auto second = NewDatabase();
        EXPECT_FALSE(second->FilteringProvider().MyDataProviderRegistered());
        EXPECT_EQ(second->FilteringProvider().FieldDefs()->GetFieldCount(), 48);
    }
    EXPECT_TRUE(DataProviderAssigned());
    EXPECT_TRUE(handedOver(first.get()));
    // Destroying the registered database must withdraw the provider and clear the lists, otherwise
    // the pickers would keep pointers into a dead object.
    first.reset();
    EXPECT_FALSE(DataProviderAssigned());
    EXPECT_TRUE(handedOver(nullptr));
}

TEST(ZuvFilteringProvider, FieldValuesOfTasks)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *project = root->AddChild(QStringLiteral("Project"), -1);
    project->SetIsProject(true);
    TTaskNode *task = project->AddChild(QStringLiteral("Task"), -1);
    task->Note() = QStringList{QStringLiteral("one"), QStringLiteral("two")};

    // The project hangs directly under the root, yet its parent name is empty: the root does not
    // count as a named parent.
    EXPECT_EQ(FieldOf("ParentName", project)->AsString(), QString());
    EXPECT_EQ(FieldOf("ParentName", task)->AsString(), QStringLiteral("Project"));
    EXPECT_EQ(FieldOf("ProjectName", task)->AsString(), QStringLiteral("Project"));
    EXPECT_EQ(FieldOf("TopLevelParentName", task)->AsString(), QStringLiteral("Project"));
    // Every line is closed with CR LF, the last one too, so two lines give two line ends.
    EXPECT_EQ(FieldOf("Notes", task)->AsString(), QStringLiteral("one\r\ntwo\r\n"));
    EXPECT_TRUE(FieldOf("HasSubtasks", project)->AsBoolean());
    EXPECT_TRUE(FieldOf("HasIncompleteSubtasks", project)->AsBoolean());
    EXPECT_TRUE(FieldOf("ActiveAction", task)->AsBoolean());
    EXPECT_FALSE(FieldOf("ActiveAction", project)->AsBoolean()); // waits for its subtask

    // No active reminder: no alert time, whatever the reminder holds.
    task->ReminderItem().SetReminderDateTime(zuvtest::FixedNow() + 1);
    // The time is set first and then switched off by the state alone, which shows that the field
    // looks at the state and not just at the stored time.
    task->ReminderItem().SetReminderState(rstDisabled);
    EXPECT_EQ(FieldOf("NextAlertTime", task)->AsDateTime(), 0.0);
    task->ReminderItem().SetReminderState(rstEnabled);
    EXPECT_EQ(FieldOf("NextAlertTime", task)->AsDateTime(), task->ReminderItem().NextAlertDateTime());
    EXPECT_NE(task->ReminderItem().NextAlertDateTime(), 0.0);

    // Halves round to even.
    for (const auto &[percent, expected] : {std::pair{62.5, 62}, {63.5, 64}, {62.6, 63}}) {
        project->SetPrjCompletionPercent(percent);
        EXPECT_EQ(FieldOf("ProjectCompletionPercent", task)->AsInteger(), expected) << percent;
    }

    // The task's own context list, and its captions sorted.
    const qint32 office = db->PlacesList().AddNewItem(QStringLiteral("Office"))->ID();
    const qint32 home = db->PlacesList().AddNewItem(QStringLiteral("Home"))->ID();
    // The ID 999 belongs to no context. The text leaves it out and gives "Home; Office", although
    // Office comes first in the task.
    task->PlacesIDs() = {office, home, 999};
    // The address must be that of the task's own list, so a condition reading the pointer works on
    // the live IDs.
    EXPECT_EQ(FieldOf("Contexts", task)->AsPointer(), &task->PlacesIDs());
    EXPECT_EQ(FieldOf("ContextsText", task)->AsString(), QStringLiteral("Home; Office"));
    // Reading the text does not drop the unknown ID from the task.
    EXPECT_EQ(task->PlacesIDs().size(), 3);
}

TEST(ZuvFilteringProvider, RuleTreesSelectTasks)
{
    auto db = NewDatabase();
    TTaskNode *root = db->TaskTreeRoot();
    TTaskNode *a = root->AddChild(QStringLiteral("Call Alice"), -1);
    a->SetEffort(80);
    a->SetStarred(true);
    TTaskNode *b = root->AddChild(QStringLiteral("Buy milk"), -1);
    b->SetEffort(20);
    TTaskNode *c = b->AddChild(QStringLiteral("Call shop"), -1);
    c->SetEffort(60);
    c->SetCompletionDateTime(zuvtest::FixedNow());
    TTaskNode *d = root->AddChild(QStringLiteral("Plan"), -1);
    d->SetEffort(50);
    d->SetDueDateTime(zuvtest::FixedNow() + 3);

    const IZUVFieldDefsPtr fields = db->FilteringProvider().FieldDefs();
    // (Effort > 50 and not complete) or NOT(caption starts with "Call" or starred), due within a week.
    auto tree = TExpressionNode::Create(nullptr);
    // The "or" on this group joins it to the second group. Each node is attached to the parent
    // passed in, which keeps it alive, so results that are not needed again can be dropped. The
    // first flag makes a node active.
    auto first = TExpressionNode::Create(tree.get(), Rule("", 0, {}, letOr), true, false);
    TExpressionNode::Create(first.get(), Rule("Effort", 103, IntValue(50)), true, false);
    TExpressionNode::Create(first.get(), Rule("Complete", 311), true, false);
    // Here the whole group is negated, not its single rules: a task passes only if neither the
    // caption rule nor the starred rule holds.
    auto second = TExpressionNode::Create(tree.get(), Rule("", 0, {}, letAnd, true), true, false);
    TExpressionNode::Create(second.get(), Rule("Caption", 514, TextValue("'Call'"), letOr), true, false);
    TExpressionNode::Create(second.get(), Rule("Starred", 310), true, false);
    QString expression, program;
    RuleTreeToFilterProgram(*tree, expression, program);

    IZUVFilterManagerPtr manager = CreateFilterManager();
    manager->SetupQuery(fields, program);
    // "Call Alice" passes the first group with effort 80 and not complete. "Buy milk" and "Plan"
    // fail it with 20 and 50, since 50 is not greater than 50, but pass the negated group. "Call
    // shop" has effort 60 but is complete, and its caption starts with "Call", so both groups
    // reject it.
    EXPECT_EQ(Selected(*EvaluatorOf(*manager), *db), (QStringList{QStringLiteral("Call Alice"), QStringLiteral("Buy milk"), QStringLiteral("Plan")}));

    auto within = TExpressionNode::Create(nullptr);
    TExpressionNode::Create(within.get(), Rule("DueDateTime", 421, IntValue(7)), true, false);
    RuleTreeToFilterProgram(*within, expression, program);
    // A further SetupQuery replaces the earlier program in the same manager. Were the rules added
    // up instead, the result below could differ.
    manager->SetupQuery(fields, program);
    // Only "Plan" has a due date, three days ahead and so inside the seven. Tasks without a due
    // date must not slip through.
    EXPECT_EQ(Selected(*EvaluatorOf(*manager), *db), QStringList{QStringLiteral("Plan")});

    // The same filter through rule XML, as a view stores it.
    TXMLDocument doc;
    // The single quotes around Buy milk are part of the value, which is why this one attribute is
    // delimited by double quotes.
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='ParentName' ConditionName='is' ConditionID='512' DataValue=\"'Buy milk'\" DataType='string'/>"
        "</RootRule></View>"));
    IZUVFilterManagerPtr fromXML = CreateFilterManager();
    QStringList errors;
    ASSERT_TRUE(fromXML->LoadFromXML(doc.DocumentElement(), fields, &errors)) << errors.join('\n').toStdString();
    EXPECT_EQ(Selected(*EvaluatorOf(*fromXML), *db), QStringList{QStringLiteral("Call shop")});

    // Context IDs travel as character codes; dates as expressions of the script.
    const qint32 office = db->PlacesList().AddNewItem(QStringLiteral("Office"))->ID();
    c->PlacesIDs() = {office};
    // The second ID was given to no context here. It only makes this task's list longer, so that
    // the exact comparison further down has to reject it.
    d->PlacesIDs() = {office, office + 1};
    // LinkExpr joins the first rule to the second by "or". "Plan" comes in through its due date
    // before Today+7, and "Call shop" through its effort of 60. "Call Alice" with effort 80 stays
    // out, so condition 0 on a number does not accept larger values.
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='DueDateTime' ConditionID='414' DataValue='Today+7' DataType='TDateTime' LinkExpr='OR'/>"
        "<Rule Field='Effort' ConditionID='0' DataValue='60'/></RootRule></View>"));
    ASSERT_TRUE(fromXML->LoadFromXML(doc.DocumentElement(), fields, &errors)) << errors.join('\n').toStdString();
    EXPECT_EQ(Selected(*EvaluatorOf(*fromXML), *db), (QStringList{QStringLiteral("Call shop"), QStringLiteral("Plan")}));
    auto exactly = TExpressionNode::Create(nullptr);
    // The list value is a byte 1, then the number of IDs, then each ID as four bytes.
    TExpressionNode::Create(exactly.get(),
                            Rule("Contexts", 1113, MakeEvalue(tiString, QByteArray(1, '\1') + Int32Bytes(1) + Int32Bytes(office))),
                            true, false);
    RuleTreeToFilterProgram(*exactly, expression, program);
    // Each byte after the leading one is written as # and its decimal code, so the count 1 becomes
    // #1#0#0#0. The ID is put in as its lowest byte with three zeros after it, which is right only
    // for IDs below 256. A new database's first context stays well under that.
    EXPECT_EQ(expression, QStringLiteral("((TagsEqualExactly(Contexts,#1#0#0#0#%1#0#0#0)))").arg(office));
    manager->SetupQuery(fields, program);
    EXPECT_EQ(Selected(*EvaluatorOf(*manager), *db), QStringList{QStringLiteral("Call shop")});

    // A tree without active rules selects every task.
    auto none = TExpressionNode::Create(nullptr);
    // The third argument is false, so the rule is inactive. It would otherwise select just the
    // starred task.
    TExpressionNode::Create(none.get(), Rule("Starred", 310), false, false);
    RuleTreeToFilterProgram(*none, expression, program);
    manager->SetupQuery(fields, program);
    EXPECT_EQ(Selected(*EvaluatorOf(*manager), *db).size(), 4);
}

TEST(ZuvFilteringProvider, CachesOrderByLengthThenByTheLastIDs)
{
    auto key = [](std::initializer_list<qint32> ids) {
        QByteArray k;
        for (qint32 id : ids)
            k += Int32Bytes(id);
        return k;
    };
    // Length decides first: two integers sort before three, although the IDs in the shorter key
    // are larger.
    EXPECT_LT(TZuvIncludedTagsCache::CompareKeys(key({1, 9}), key({2, 1, 1})), 0);
    // The leading integer is skipped, so 1 and 7 make no difference while the ID after it is 5 in
    // both.
    EXPECT_EQ(TZuvIncludedTagsCache::CompareKeys(key({1, 5}), key({7, 5})), 0); // the count is no part of it
    // Comparison starts from the last ID and is signed: -1 is below 3, and that settles it before
    // 9 and 1 are looked at.
    EXPECT_LT(TZuvIncludedTagsCache::CompareKeys(key({2, 9, -1}), key({2, 1, 3})), 0);

    TZuvIncludedTagsCache cache;
    struct TData : TZuvFilterCacheData
    {
        int Value;
        explicit TData(int v) : Value(v) {}
    };
    cache.AddCache(key({1, 5}), std::make_unique<TData>(1));
    cache.AddCache(key({2, 5, 6}), std::make_unique<TData>(2));
    // Adding under an existing key replaces the entry rather than making a second one, so the
    // count stays 2 and the value found is 3. The cache owns what it is given, and the replaced
    // object goes with it.
    cache.AddCache(key({1, 5}), std::make_unique<TData>(3));
    EXPECT_EQ(cache.Count(), 2);
    // The cache hands out the base type. The cast is valid because this test puts nothing but
    // TData in.
    EXPECT_EQ(static_cast<TData *>(cache.FindCache(key({1, 5})))->Value, 3);
    EXPECT_EQ(cache.FindCache(key({1, 6})), nullptr);

    auto db = NewDatabase();
    TTavoroDatabaseDataProvider *provider = db->FilteringProvider().DataProvider();
    EXPECT_TRUE(provider->UsesCache());
    provider->TagsCacheList()->AddCache(key({1, 5}), std::make_unique<TData>(1));
    // The reset must reach the provider's tag cache, which was filled directly in the line before.
    db->FilteringProvider().ResetFilterCache();
    EXPECT_EQ(provider->TagsCacheList()->Count(), 0);
}

TEST(ZuvFilteringProvider, ListLookUpsNameTheDatabasesLists)
{
    // Rule values and filter panels name contexts, flags and the fixed lists.
    auto db = NewDatabase();
    // The context has to exist before the XML is loaded, because the rule below names it and the
    // name is turned into an ID during loading.
    const qint32 home = db->PlacesList().AddNewItem(QStringLiteral("Home"))->ID();
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='Contexts' ConditionName='contains' ConditionID='1111' DataValue='Home' DataType='string'/>"
        "</RootRule></View>"));
    IZUVFilterManagerPtr manager = CreateFilterManager();
    QStringList errors;
    EXPECT_TRUE(manager->LoadFromXML(doc.DocumentElement(), db->FilteringProvider().FieldDefs(), &errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(manager->IsVisualFilterEmpty());

    TZuvNodePropEditorPtr goal = CreatePropEditor(tiInteger, QStringLiteral("Goal"), nullptr);
    // The value holds the number 1 between two single bytes. It is displayed by its name from the
    // goal list, "Week", while the script text keeps the number.
    goal->SetStreamValue(QByteArray(1, '\1') + Int32Bytes(1) + QByteArray(1, '\0'));
    EXPECT_EQ(goal->GetDisplayValue(), QStringLiteral("Week"));
    EXPECT_EQ(goal->GetSRCValue(), QStringLiteral("1"));

    // Both the list name and the item name are given in lower case, yet the context was added as
    // "Home": the look-up ignores case.
    EXPECT_EQ(ProviderListFieldGetIDByName(QStringLiteral("contexts"), QStringLiteral("home")), home);
    // For flags, -1 stands for no flag and has a name of its own. An unknown ID such as 999 throws
    // instead.
    EXPECT_EQ(ProviderListFieldGetNameByID(QStringLiteral("flags"), -1), QStringLiteral("(none)"));
    EXPECT_THROW(ProviderListFieldGetIDByName(QStringLiteral("contexts"), QStringLiteral("Away")), TExAttrNameNotFound);
    EXPECT_THROW(ProviderListFieldGetNameByID(QStringLiteral("contexts"), 999), TExAttrNameNotFound);
    // Only the lists the user fills grow on demand.
    const qint32 red = ProviderListFieldGetIDByNameCreate(QStringLiteral("flags"), QStringLiteral("Red"));
    EXPECT_EQ(db->FlagsList().GetNameByID(red), QStringLiteral("Red"));
    EXPECT_THROW(ProviderListFieldGetIDByNameCreate(QStringLiteral("goals"), QStringLiteral("Decade")), TExAttrNameNotFound);
    // No people list is handed over, so this fails with another exception type than a name that is
    // missing from an existing list.
    EXPECT_THROW(ProviderListFieldGetIDByName(QStringLiteral("people"), QStringLiteral("Ann")), EAbstractError);
}

TEST(ZuvFilteringProvider, ContainsAllFollowsIncludedContextsAndTags)
{
    auto db = NewDatabase();
    TTaskPlacesList &places = db->PlacesList();
    auto *office = places.AddNewItem(QStringLiteral("Office"));
    auto *phone = places.AddNewItem(QStringLiteral("Phone"));
    auto *home = places.AddNewItem(QStringLiteral("Home"));
    // Inclusion runs one way: a filter on Office now accepts Phone, but a filter on Phone does not
    // accept Office.
    office->AddIncludedItem(phone);
    // The number of IDs comes first and then the IDs, without the leading byte that a stored rule
    // value has.
    auto idText = [](std::initializer_list<qint32> aIDs) {
        QByteArray b = Int32Bytes(static_cast<qint32>(aIDs.size()));
        for (qint32 id : aIDs)
            b += Int32Bytes(id);
        return b;
    };
    struct TCase
    {
        const char *Name;
        TZUVIDList Task;
        QByteArray Filter;
        bool Expected;
    };
    // Each filter context must be met by the task, either directly or through something it
    // includes. With the filter Office and Home, a task in Phone meets Office by inclusion but not
    // Home, so the answer is false. An empty filter demands nothing and is met even by a task
    // without contexts.
    const std::vector<TCase> cases = {
        {"the filter's own context", {office->ID()}, idText({office->ID()}), true},
        {"a context the filter's includes", {phone->ID()}, idText({office->ID()}), true},
        {"inclusion is not symmetric", {office->ID()}, idText({phone->ID()}), false},
        {"an unrelated context", {home->ID()}, idText({office->ID()}), false},
        {"every filter context must match", {phone->ID()}, idText({office->ID(), home->ID()}), false},
        {"both matched", {phone->ID(), home->ID()}, idText({office->ID(), home->ID()}), true},
        {"no filter contexts", {}, idText({}), true},
    };
    for (int pass = 0; pass < 2; ++pass) // the second pass answers from the cache
        for (const TCase &c : cases)
            EXPECT_EQ(ProviderContainsAllContexts(&c.Task, c.Filter, 0, true), c.Expected) << c.Name;

    // Changed inclusions show at once, however they were made: the cache follows the lists.
    const TZUVIDList homeOnly{home->ID()};
    // The same filter bytes are used for all the checks below, so each changed answer must come
    // from a refreshed expansion and not from a different cache key.
    const QByteArray officeFilter = idText({office->ID()});
    office->AddIncludedItem(home);
    EXPECT_TRUE(ProviderContainsAllContexts(&homeOnly, officeFilter, 0, true));
    // This edits the ID list directly, without going through a method of the context, so the cache
    // cannot depend on being told.
    office->IncludedIDs().removeAll(home->ID());
    EXPECT_FALSE(ProviderContainsAllContexts(&homeOnly, officeFilter, 0, true));
    // A context that goes takes its place in the expansions with it.
    const TZUVIDList phoneID{phone->ID()};
    EXPECT_TRUE(ProviderContainsAllContexts(&phoneID, officeFilter, 0, true));
    places.RemovePlace(phone->ID(), true);
    EXPECT_FALSE(ProviderContainsAllContexts(&phoneID, officeFilter, 0, true));

    auto *work = db->TagsList().AddNewItem(QStringLiteral("work"));
    auto *urgent = db->TagsList().AddNewItem(QStringLiteral("urgent"));
    const TZUVIDList tagged{urgent->ID()};
    EXPECT_FALSE(ProviderContainsAllTags(&tagged, idText({work->ID()})));
    work->AddIncludedItem(urgent);
    EXPECT_TRUE(ProviderContainsAllTags(&tagged, idText({work->ID()})));
    // No tag has the second ID, so nothing can satisfy it, and one unmet ID is enough to fail the
    // whole condition.
    EXPECT_FALSE(ProviderContainsAllTags(&tagged, idText({work->ID(), work->ID() + 100})));
}

TEST(ZuvFilteringProvider, ContextRulesFollowChangedInclusions)
{
    auto db = NewDatabase();
    auto *office = db->PlacesList().AddNewItem(QStringLiteral("Office"));
    auto *phone = db->PlacesList().AddNewItem(QStringLiteral("Phone"));
    TTaskNode *call = db->TaskTreeRoot()->AddChild(QStringLiteral("Call"), -1);
    call->PlacesIDs() = {phone->ID()};
    TTaskNode *report = db->TaskTreeRoot()->AddChild(QStringLiteral("Report"), -1);
    report->PlacesIDs() = {office->ID()};

    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral(
        "<View><RootRule><Rule Field='Contexts' ConditionName='contains' ConditionID='1111' DataValue='Office' "
        "DataType='string'/></RootRule></View>"));
    IZUVFilterManagerPtr manager = CreateFilterManager();
    QStringList errors;
    ASSERT_TRUE(manager->LoadFromXML(doc.DocumentElement(), db->FilteringProvider().FieldDefs(), &errors));
    // The evaluator is made once and used both before and after the change. The second result
    // therefore shows that inclusions are looked up while evaluating and are not frozen into the
    // filter when it is built.
    const IZUVFilterEvaluatorPtr evaluator = EvaluatorOf(*manager);
    EXPECT_EQ(Selected(*evaluator, *db), QStringList{QStringLiteral("Report")});

    office->AddIncludedItem(phone);
    // "Call" has only the Phone context and now matches through Office. It is listed first because
    // it was added first.
    EXPECT_EQ(Selected(*evaluator, *db), (QStringList{QStringLiteral("Call"), QStringLiteral("Report")}));
}
