/*
 * Checks that a task tree written to a byte stream reads back unchanged, and that older or damaged
 * records are handled in a defined way. Save and Load wrap the node's own writer and reader around
 * a memory buffer, while WriteRaw lays out records by hand for versions the writer refuses. A
 * child's record stands inside its parent's, so counts, versions and nesting depth are tested
 * together with the fields. Marks inherited from ancestors are not stored and have to be derived
 * again after reading, which the last tests compare with a node-by-node calculation.
 */
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

QByteArray Save(const TTaskNode &aNode, int aVersion, bool bSaveChildren = true)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aNode.SaveToStream(buffer, aVersion, bSaveChildren);
    return buffer.data();
}

// Returns the number of tasks read below aNode. aRemaining receives the bytes left over, so a test
// can tell that the reader stopped exactly at the end of the record.
int Load(TTaskNode &aNode, const QByteArray &aBytes, int aVersion, qint64 *aRemaining = nullptr)
{
    // QBuffer works on a byte array it can modify and does not take over, so a local copy has to
    // outlive it.
    QByteArray bytes = aBytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const int count = aNode.LoadFromStream(buffer, aVersion);
    if (aRemaining)
        *aRemaining = buffer.size() - buffer.pos();
    return count;
}

// A record as older writers laid it out, for versions the writer no longer produces.
struct TRawRecord
{
    qint32 Index = 100;
    QString Caption = QStringLiteral("raw");
    qint32 TaskNumber = 5;
    bool HideInToDo = false;
    TDateTime Completion = 0;
    TDateTime Due = 0;
    // One field with two meanings: a lead time in days before version 16, the start date from 16
    // on.
    TDateTime StartOrLead = 0;
    qint32 TheGoal = 0;
    QList<qint32> Places;
    std::vector<TRawRecord> Children;
    // The length is given because zero bytes would end the literal. Like the other groups it is
    // written with its count, so it may hold more values than the reader knows.
    QByteArray ByteGroup = QByteArray("\x00\x00", 2);
    QList<qint32> IntGroup{-1};
    qint32 DoubleGroupCount = 1;
    QStringList StringGroup{QStringLiteral(" ")};
    bool IsFolder = false;
    // The marker is -2 because -1 is needed as a damaged count.
    qint32 ChildCountOverride = -2; // -2: the real count
};

// Writes the fields in a fixed order that must match the reader, with whole child records nested
// in the middle. Later versions only append after the children, so each version ends at one of the
// early returns or at the bottom.
void WriteRaw(QIODevice &s, const TRawRecord &r, int aVersion)
{
    WriteInt32(s, r.Index);
    WriteStreamString(s, r.Caption);
    WriteInt32(s, 100);
    WriteInt32(s, 50);
    WriteDouble(s, 0);
    WriteBool(s, r.HideInToDo);
    WriteStreamString(s, QString());
    WriteDateTime(s, r.Completion);
    WriteDateTime(s, 0);
    WriteDateTime(s, 0);
    WriteDateTime(s, r.Due);
    WriteDateTime(s, r.StartOrLead);
    WriteInt32(s, 0);
    WriteDateTime(s, 0);
    WriteInt32(s, r.TheGoal);
    WriteInt32(s, r.TaskNumber);
    WriteBool(s, false);
    WriteBool(s, false);
    WriteInt32(s, 0);
    WriteStreamIntList(s, r.Places);
    // An override changes the count alone; the children that follow are still the real ones.
    WriteInt32(s, r.ChildCountOverride == -2 ? qint32(r.Children.size()) : r.ChildCountOverride);
    for (const TRawRecord &child : r.Children)
        WriteRaw(s, child, aVersion);
    // Version 1 ends here, so it stores no flag and no folder mark.
    if (aVersion < 2)
        return;
    WriteInt32(s, qint32(r.ByteGroup.size()));
    WriteBytes(s, r.ByteGroup);
    WriteInt32(s, qint32(r.IntGroup.size()));
    for (qint32 v : r.IntGroup)
        WriteInt32(s, v);
    WriteInt32(s, r.DoubleGroupCount);
    // A damaged count is written without the values it claims.
    for (qint32 i = 0; i < std::min(r.DoubleGroupCount, 3); ++i)
        WriteDouble(s, 0);
    WriteInt32(s, qint32(r.StringGroup.size()));
    for (const QString &v : r.StringGroup)
        WriteStreamString(s, v);
    if (aVersion < 4)
        return;
    WriteDouble(s, 0);
    WriteBool(s, false);
    WriteBool(s, false);
    WriteBool(s, r.IsFolder);
    WriteInt32(s, 100);
    if (aVersion < 8)
        return;
    // The GUID is stored from version 8 on. Older records carry none, which a later test relies
    // on.
    WriteInt64(s, 1);
    WriteGUID(s, TGUID());
    WriteBool(s, false);
    if (aVersion >= 10)
        WriteBool(s, false);
    if (aVersion >= 14)
        WriteBool(s, false);
}

QByteArray RawBytes(const TRawRecord &r, int aVersion)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteRaw(buffer, r, aVersion);
    return buffer.data();
}

// A node with every field of the record away from its default.
void FillAllFields(TTaskNode &t)
{
    t.SetIndexRaw(700);
    t.SetCaption(QStringLiteral("Caption ü"));
    t.SetPriority(150);
    t.SetEffort(70);
    t.SetEstimateMax(3.5);
    t.SetEstimate(1.25);
    t.SetHideInToDo(true);
    // The empty line in the middle shows that the note is restored line by line and that blank
    // lines are not lost.
    t.Note() = QStringList{QStringLiteral("line 1"), QString(), QStringLiteral("line 3")};
    // The fractions in these dates are sums of halves, quarters and eighths, which a double holds
    // exactly. That is why the tests can compare them without a tolerance.
    t.SetCompletionDateTimeRaw(45300.5);
    t.SetModifiedDateTimeRaw(45301.25);
    t.SetCreatedDateTime(45100.75);
    t.SetScheduleType(2);
    t.SetDueDateTime(45400.5);
    t.SetStartDateTime(45398.5);
    t.SetRoutineSchedule(0.375);
    t.SetTheGoal(2);
    t.SetTaskNumberRaw(42);
    t.SetCompleteSubTasksInOrder(true);
    t.SetIsProject(true);
    t.SetProjectStatus(2);
    t.PlacesIDs() = {3, 1, 2};
    t.SetOutlookIsRecurring(true);
    t.SetStarred(true);
    t.SetFlag(4);
    t.SetStarToggleDateTime(45200.125);
    t.SetOutlookEntryID(QStringLiteral("entry-id"));
    t.SetGeneratedByRecurrence(true);
    t.SetExpandedInTree(true);
    t.SetUrgency(30);
    t.RecurrencePattern().SetRecurrenceType(olRecursMonthly);
    t.RecurrencePattern().SetInterval(3);
    // This value needs more than 32 bits, so a stamp cut to an int would show.
    t.SetModificationStamp(987654321012LL);
    t.SetGUID(StrToGUIDOrNull(QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}")));
    t.SetDoNotArchiveBranch(true);
    t.ReminderItem().SetNewReminderDateTime(45399.5, true);
    t.DependencyList().AddGUID(StrToGUIDOrNull(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    t.DependencyList().Operation = 1;
    t.SetUseCustomColorCoding(true);
    t.GetCustomColorCoding()->Font = QStringLiteral("Serif");
    t.GetCustomColorCoding()->Bold = 1;
    t.GetCustomColorCoding()->SideBarColor = 0x123456;
    t.SetNextReviewDate(45500);
    t.SetLastReviewed(45490);
    t.SetReviewEvery(3);
    t.SetReviewRecurrenceType(olRecursYearly);
    t.SetDependencyPostpone(1.5);
    t.SetTextTag(QStringLiteral("@tag"));
    t.SetCalendarEventID(QStringLiteral("cal-1"));
}

} // namespace

TEST(TaskNodeStream, RoundTripRestoresEveryField)
{
    TTaskNode source(nullptr);
    FillAllFields(source);
    TTaskNode t(nullptr);
    qint64 remaining = -1;
    // No children were written, so the count is 0. Nothing left in the buffer means that writer
    // and reader agree on the length.
    EXPECT_EQ(Load(t, Save(source, 50), 50, &remaining), 0);
    EXPECT_EQ(remaining, 0);

    EXPECT_EQ(t.Index(), 700);
    EXPECT_EQ(t.Caption(), QStringLiteral("Caption ü"));
    EXPECT_EQ(t.Priority(), 150);
    EXPECT_EQ(t.Effort(), 70);
    EXPECT_EQ(t.Estimate(), 1.25);
    EXPECT_EQ(t.EstimateMax(), 3.5);
    EXPECT_TRUE(t.HideInToDo());
    EXPECT_EQ(t.Note(), source.Note());
    EXPECT_EQ(t.CompletionDateTime(), 45300.5);
    EXPECT_EQ(t.ModifiedDateTime(), 45301.25);
    EXPECT_EQ(t.CreatedDateTime(), 45100.75);
    EXPECT_EQ(t.DueDateTime(), 45400.5);
    EXPECT_EQ(t.StartDateTime(), 45398.5);
    EXPECT_EQ(t.ScheduleType(), 2);
    EXPECT_EQ(t.RoutineSchedule(), 0.375);
    EXPECT_EQ(t.TheGoal(), 2);
    EXPECT_EQ(t.TaskNumber(), 42);
    EXPECT_TRUE(t.CompleteSubTasksInOrder());
    EXPECT_TRUE(t.IsProject());
    EXPECT_EQ(t.ProjectStatus(), 2);
    EXPECT_EQ(t.PlacesIDs(), (QList<qint32>{3, 1, 2}));
    EXPECT_TRUE(t.OutlookIsRecurring());
    EXPECT_TRUE(t.Starred());
    EXPECT_EQ(t.Flag(), 4);
    EXPECT_EQ(t.StarToggleDateTime(), 45200.125);
    EXPECT_EQ(t.OutlookEntryID(), QStringLiteral("entry-id"));
    EXPECT_TRUE(t.GeneratedByRecurrence());
    EXPECT_TRUE(t.ExpandedInTree());
    EXPECT_FALSE(t.IsFolder());
    EXPECT_EQ(t.Urgency(), 30);
    ASSERT_TRUE(t.RecurrencePatternCreated());
    EXPECT_EQ(t.RecurrencePattern().RecurrenceType(), olRecursMonthly);
    EXPECT_EQ(t.RecurrencePattern().Interval(), 3);
    EXPECT_EQ(t.ModificationStamp(), 987654321012LL);
    EXPECT_EQ(GUIDToStr(t.GUID()), QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    EXPECT_TRUE(t.DoNotArchiveBranch());
    ASSERT_TRUE(t.ReminderCreated());
    EXPECT_EQ(t.ReminderItem().ReminderState(), TReminderState::rstEnabled);
    EXPECT_EQ(t.ReminderItem().ReminderDateTime(), source.ReminderItem().ReminderDateTime());
    ASSERT_TRUE(t.HasDependency());
    EXPECT_TRUE(t.DependencyList().IsEqualTo(source.DependencyList()));
    EXPECT_EQ(t.DependencyList().Operation, 1);
    // The assertion has to stop the test here, since the next line dereferences a pointer that is
    // null without own colour coding.
    ASSERT_TRUE(t.UseCustomColorCoding());
    EXPECT_FALSE(IsColorCodingDataDifferent(*t.GetCustomColorCoding(), *source.GetCustomColorCoding()));
    EXPECT_EQ(t.NextReviewDate(), 45500);
    EXPECT_EQ(t.LastReviewed(), 45490);
    EXPECT_EQ(t.ReviewEvery(), 3);
    EXPECT_EQ(t.ReviewRecurrenceType(), olRecursYearly);
    EXPECT_EQ(t.DependencyPostpone(), 1.5);
    EXPECT_EQ(t.TextTag(), QStringLiteral("@tag"));
    EXPECT_EQ(t.CalendarEventID(), QStringLiteral("cal-1"));
    // Derived from the own marks, not stored.
    EXPECT_TRUE(t.TmpHideInToDo());
    EXPECT_EQ(t.GoalInherited(), 2);

    // A second write of what was read gives the same bytes.
    EXPECT_EQ(Save(t, 50), Save(source, 50));
}

TEST(TaskNodeStream, VersionsAndTheirBytes)
{
    TTaskNode node(nullptr);
    node.SetCaption(QStringLiteral("A"));
    node.SetIndexRaw(100);
    node.SetTaskNumberRaw(7);
    node.SetTextTag(QStringLiteral("tag"));
    node.SetCalendarEventID(QStringLiteral("ev"));

    const QByteArray v50 = Save(node, 50);
    // Versions 48 and 50 give identical bytes.
    EXPECT_EQ(Save(node, 48), v50);
    const QByteArray v43 = Save(node, 43);
    // 43 lacks the text tag and the calendar event ID at the very end.
    EXPECT_EQ(v43.size(), v50.size() - (4 + 3) - (4 + 2));
    EXPECT_TRUE(v50.startsWith(v43));

    // The fixed head: Index, Caption (UTF-8), Priority, Effort.
    EXPECT_EQ(v50.left(17).toHex(), QByteArray("0x6400000001000000416400000032000000").mid(2));
    // The tail of version 50: review fields, postpone, text tag, calendar event ID.
    EXPECT_EQ(v50.right(13).toHex(), QByteArray("03000000746167020000006576"));
    // The minimal record: nothing optional, no children.
    TTaskNode empty(nullptr);
    EXPECT_EQ(Save(empty, 43).size(), 213);

    TTaskNode read(nullptr);
    Load(read, v43, 43);
    EXPECT_EQ(read.TextTag(), QString());
    EXPECT_EQ(read.CalendarEventID(), QString());

    // 44 and 47 lie between versions that are written, so the writer goes by a list of versions
    // and not by a range.
    for (int version : {47, 51, 0, 44}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { node.SaveToStream(buffer, version, true); }),
                  QStringLiteral("Internal error: incorrect save stream version: ") + QString::number(version));
        // The version is checked before the first byte goes out, so a refused call leaves the
        // stream empty.
        EXPECT_EQ(buffer.size(), 0);
    }
}

TEST(TaskNodeStream, ChildrenAndOptionalRecords)
{
    TTaskNode root(nullptr);
    root.SetCaption(QStringLiteral("root"));
    TTaskNode *a = root.AddChild(QStringLiteral("a"), -1);
    TTaskNode *a1 = a->AddChild(QStringLiteral("a1"), -1);
    root.AddChild(QStringLiteral("b"), -1);
    a->SetHideInToDo(true);
    a->SetTheGoal(1);
    a1->ReminderItem().SetNewReminderDateTime(45000, false); // disabled: not kept
    a1->SetScheduleType(2); // recurring without a pattern object: the default pattern is written

    TTaskNode copy(nullptr);
    // Reading replaces the children a node already has. If this one survived, the child count
    // below would be 3.
    copy.AddChild(QStringLiteral("stale"), -1);
    EXPECT_EQ(Load(copy, Save(root, 50), 50), 3);
    ASSERT_EQ(copy.ChildCount(), 2);
    EXPECT_EQ(copy.Child(0)->Caption(), QStringLiteral("a"));
    EXPECT_EQ(copy.Child(1)->Caption(), QStringLiteral("b"));
    TTaskNode *copyA1 = copy.Child(0)->Child(0);
    EXPECT_EQ(copyA1->Caption(), QStringLiteral("a1"));
    EXPECT_EQ(copyA1->Index(), a1->Index());
    EXPECT_EQ(copyA1->GUID(), a1->GUID());
    EXPECT_FALSE(copyA1->ReminderCreated());
    EXPECT_TRUE(copyA1->RecurrencePatternCreated());
    // a1 has no mark of its own. Both values come down from a, while b beside it stays unaffected.
    EXPECT_TRUE(copyA1->TmpHideInToDo());
    EXPECT_EQ(copyA1->GoalInherited(), 1);
    EXPECT_FALSE(copy.Child(1)->TmpHideInToDo());

    // With bSaveChildren off the record holds no children, and reading it also empties the tree
    // loaded just before.
    EXPECT_EQ(Load(copy, Save(root, 50, false), 50), 0);
    EXPECT_EQ(copy.ChildCount(), 0);
}

// A tree large enough to be written by several threads reads back as it was, record for
// record; read and written again, it keeps its bytes.
TEST(TaskNodeStream, LargeTreeKeepsItsOrder)
{
    TTaskNode root(nullptr);
    std::vector<TTaskNode *> parents{&root};
    for (int i = 0; i < 15000; ++i) {
        // Many top-level tasks, runs of siblings, deeper branches and a few records of their own.
        TTaskNode *parent = i % 50 == 0 ? &root : parents[size_t(i * 7919) % parents.size()];
        TTaskNode *task = parent->AddChild(QStringLiteral("t%1").arg(i), -1);
        // Only tasks above level 12 may become parents, which keeps the tree within 12 levels.
        if (i % 5 == 0 && task->Level() < 12)
            parents.push_back(task);
        if (i % 97 == 0)
            task->Note() = QStringList{QStringLiteral("note %1").arg(i), QString::fromUtf8("z\xc3\xbcge")};
        if (i % 101 == 0)
            task->ReminderItem().SetNewReminderDateTime(45000 + i, true);
        // These tasks are recurring without a pattern object, so a default pattern is written for
        // them.
        if (i % 103 == 0)
            task->SetScheduleType(2);
    }
    const QByteArray bytes = Save(root, 50);
    TTaskNode back(nullptr);
    EXPECT_EQ(Load(back, bytes, 50), 15000);
    std::vector<QString> written;
    std::vector<QString> read;
    // Captions are numbered in order of creation, so equal lists show that each task came back in
    // its place.
    root.IterateThroughAllChildren([&written](TTaskNode *t) { written.push_back(t->Caption()); }, false);
    back.IterateThroughAllChildren([&read](TTaskNode *t) { read.push_back(t->Caption()); }, false);
    EXPECT_EQ(read, written);
    const QByteArray again = Save(back, 50);
    TTaskNode third(nullptr);
    Load(third, again, 50);
    // The second writing is compared with the third, not with the first.
    EXPECT_EQ(Save(third, 50), again);
}

TEST(TaskNodeStream, OlderRecordsAreRepaired)
{
    const TDateTime due = EncodeDate(2024, 5, 10);
    TRawRecord r;
    r.Due = due;
    r.StartOrLead = 2; // a lead time before version 16
    // The first value is the flag, and -7 must come back as -1. The two further values, like the
    // extras in the other groups, have to be skipped by their count.
    r.IntGroup = {-7, 12, 13};
    r.ByteGroup = QByteArray("\x01\x01\x01", 3);
    r.StringGroup = {QStringLiteral("first"), QStringLiteral("second")};
    r.DoubleGroupCount = 3;
    r.TaskNumber = 0;
    r.IsFolder = true;
    // A folder cannot be completed, so reading clears this date. In version 1, which does not
    // store the folder mark, the date stays.
    r.Completion = due;
    // Two equal indexes and none above zero: the reader has to keep the stored order and number
    // the children 100, 200 and 300.
    for (qint32 index : {-10, -10, -5}) {
        TRawRecord child;
        child.Index = index;
        child.Caption = QStringLiteral("c") + QString::number(r.Children.size());
        r.Children.push_back(child);
    }

    TTaskNode t(nullptr);
    qint64 remaining = -1;
    EXPECT_EQ(Load(t, RawBytes(r, 15), 15, &remaining), 3);
    // Nothing left over shows that the surplus group values were consumed.
    EXPECT_EQ(remaining, 0);
    // The lead time of 2 days is taken from the due date: May 10 gives May 8.
    EXPECT_EQ(t.StartDateTime(), due - 2);
    EXPECT_EQ(t.Flag(), -1);
    EXPECT_TRUE(t.OutlookIsRecurring());
    EXPECT_TRUE(t.Starred());
    EXPECT_EQ(t.OutlookEntryID(), QStringLiteral("first"));
    EXPECT_EQ(t.TaskNumber(), 0); // no database to number it
    EXPECT_TRUE(t.IsFolder());
    EXPECT_EQ(t.CompletionDateTime(), 0);
    ASSERT_EQ(t.ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.Child(i)->Caption(), QStringLiteral("c") + QString::number(i));
        EXPECT_EQ(t.Child(i)->Index(), 100 * (i + 1));
    }

    // Without a due date a lead time gives no start date; version 1 stops after the children.
    r.Due = 0;
    r.Children.clear();
    TTaskNode v1(nullptr);
    EXPECT_EQ(Load(v1, RawBytes(r, 1), 1, &remaining), 0);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(v1.StartDateTime(), 0);
    EXPECT_EQ(v1.Flag(), -1);
    EXPECT_FALSE(v1.IsFolder());
    EXPECT_EQ(v1.CompletionDateTime(), due);

    // The smallest records pass the child count check exactly.
    TRawRecord minimal;
    minimal.Caption.clear();
    minimal.Children.resize(2);
    for (TRawRecord &child : minimal.Children)
        child.Caption.clear();
    const QByteArray minimalBytes = RawBytes(minimal, 1);
    // An empty version 1 record takes 103 bytes. After the root's child count exactly 206 remain,
    // just enough for the two claimed children, so a check assuming a larger minimum would refuse
    // them.
    EXPECT_EQ(minimalBytes.size(), 3 * 103);
    TTaskNode small(nullptr);
    EXPECT_EQ(Load(small, minimalBytes, 1), 2);

    // Version 16 on: the field is the start date itself.
    r.Due = due;
    // The same field would give a nonsensical start date if it were still subtracted from the due
    // date.
    r.StartOrLead = due - 1;
    TTaskNode v16(nullptr);
    Load(v16, RawBytes(r, 16), 16, &remaining);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(v16.StartDateTime(), due - 1);
}

TEST(TaskNodeStream, DamagedRecordsRaiseReadErrors)
{
    TTaskNode root(nullptr);
    FillAllFields(root);
    // The nested records are filled too, so the cuts below also fall inside optional parts of a
    // child.
    FillAllFields(*root.AddChild(QStringLiteral("child"), -1));
    root.AddChild(QStringLiteral("second"), -1)->AddChild(QStringLiteral("grandchild"), -1);
    const QByteArray whole = Save(root, 50);
    // Every length short of the whole is tried, including 0. Each must end in a read error and not
    // in a partly read task that passes as complete.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        TTaskNode t(nullptr);
        EXPECT_THROW(Load(t, whole.left(cut), 50), EReadError) << cut;
    }

    struct TCase
    {
        const char *Name;
        // Changes one thing in an otherwise valid record, so the message can be traced to that
        // change.
        std::function<void(TRawRecord &)> Damage;
        const char *Message;
    };
    const TCase cases[] = {
        {"negative child count", [](TRawRecord &r) { r.ChildCountOverride = -1; },
         "Damaged task record: negative child count -1"},
        {"child count beyond the data", [](TRawRecord &r) { r.ChildCountOverride = 0x7FFFFFFF; },
         "Damaged task record: child count 2147483647 beyond the end of the data"},
        {"negative group count", [](TRawRecord &r) { r.DoubleGroupCount = -3; },
         "Damaged task record: negative value count -3"},
        {"group count beyond the data", [](TRawRecord &r) { r.DoubleGroupCount = 100000000; },
         "Damaged task record: value count 100000000 beyond the end of the data"},
    };
    for (const TCase &c : cases) {
        TRawRecord r;
        c.Damage(r);
        TTaskNode t(nullptr);
        // The reader must refuse a count before acting on it. 2147483647 children or 100000000
        // values cannot fit in the few bytes that follow.
        EXPECT_EQ(zuvtest::MessageOf<EReadError>([&] { Load(t, RawBytes(r, 14), 14); }), QString::fromLatin1(c.Message))
            << c.Name;
    }
}

TEST(TaskNodeStream, NestingIsBounded)
{
    // Records nested one level deeper than the limit allows.
    auto nested = [](int aLevels) {
        TRawRecord innermost;
        for (int i = 0; i < aLevels; ++i) {
            TRawRecord outer;
            outer.Children.push_back(std::move(innermost));
            innermost = std::move(outer);
        }
        return RawBytes(innermost, 14);
    };
    TTaskNode t(nullptr);
    // 256 levels are still accepted; the check below adds one and must fail.
    EXPECT_EQ(Load(t, nested(TTaskNode::KMaxTreeDepth), 14), TTaskNode::KMaxTreeDepth);
    EXPECT_EQ(zuvtest::MessageOf<EReadError>([&] { Load(t, nested(TTaskNode::KMaxTreeDepth + 1), 14); }),
              QStringLiteral("Damaged task record: tasks nested deeper than 256 levels"));

    // The limit counts from the top of the tree, also for records read into a deeper node.
    TTaskNode top(nullptr);
    TTaskNode *inner = top.AddChild(QStringLiteral("inner"), -1)->AddChild(QStringLiteral("inner"), -1);
    // inner already stands at level 2, which leaves 254 levels under it. With 255 the deepest task
    // would reach level 257.
    EXPECT_EQ(Load(*inner, nested(TTaskNode::KMaxTreeDepth - 2), 14), TTaskNode::KMaxTreeDepth - 2);
    EXPECT_THROW(Load(*inner, nested(TTaskNode::KMaxTreeDepth - 1), 14), EReadError);

    // A tree at the limit, which every road that builds trees keeps to, is written and read.
    TTaskNode deep(nullptr);
    TTaskNode *node = &deep;
    for (int i = 0; i < TTaskNode::KMaxTreeDepth; ++i)
        node = node->AddChild(QStringLiteral("n"), -1);
    TTaskNode back(nullptr);
    // Writing must cope with the full depth as well, not just reading.
    EXPECT_EQ(Load(back, Save(deep, 50), 50), TTaskNode::KMaxTreeDepth);
}

TEST(TaskNodeStream, OwnColorCodingSwitch)
{
    TTaskNode t(nullptr);
    EXPECT_EQ(t.GetCustomColorCoding(), nullptr);
    t.SetUseCustomColorCoding(true);
    ASSERT_NE(t.GetCustomColorCoding(), nullptr);
    // Switching on creates a record whose values are unset, not a copy of some other colours.
    EXPECT_EQ(t.GetCustomColorCoding()->Size, ccUnsetInt);
    t.GetCustomColorCoding()->Size = 12;
    // Switching on again must not create a new record, or the size of 12 would be lost.
    t.SetUseCustomColorCoding(true); // the same value keeps the record
    EXPECT_EQ(t.GetCustomColorCoding()->Size, 12);
    t.SetUseCustomColorCoding(false);
    EXPECT_FALSE(t.UseCustomColorCoding());
}

TEST(TaskNodeStream, SeldomSetPartsReadAsDefaultsUntilSetAndGoBackToThem)
{
    // Each part: a value other than the default, then the default again. The record and the
    // getter must follow both writes, whether or not the node holds its seldom set parts yet.
    struct TPart
    {
        const char *Name;
        std::function<void(TTaskNode &)> Set;
        std::function<void(TTaskNode &)> Reset;
        // Tells whether the getters report the default. The negative zero part looks at the sign
        // bit, because -0.0 == 0 is true and would hide the difference.
        std::function<bool(const TTaskNode &)> IsDefault;
    };
    const std::vector<TPart> parts = {
        {"Estimate", [](TTaskNode &n) { n.SetEstimate(2); }, [](TTaskNode &n) { n.SetEstimate(0); },
         [](const TTaskNode &n) { return n.Estimate() == 0 && n.EstimateMax() == 0; }},
        {"RoutineSchedule", [](TTaskNode &n) { n.SetRoutineSchedule(0.5); }, [](TTaskNode &n) { n.SetRoutineSchedule(0); },
         [](const TTaskNode &n) { return n.RoutineSchedule() == 0; }},
        {"StarToggleDateTime", [](TTaskNode &n) { n.SetStarToggleDateTime(3); },
         [](TTaskNode &n) { n.SetStarToggleDateTime(0); }, [](const TTaskNode &n) { return n.StarToggleDateTime() == 0; }},
        {"OutlookEntryID", [](TTaskNode &n) { n.SetOutlookEntryID(QStringLiteral("id")); },
         [](TTaskNode &n) { n.SetOutlookEntryID(QStringLiteral(" ")); },
         [](const TTaskNode &n) { return n.OutlookEntryID() == QStringLiteral(" "); }},
        {"OutlookIsRecurring", [](TTaskNode &n) { n.SetOutlookIsRecurring(true); },
         [](TTaskNode &n) { n.SetOutlookIsRecurring(false); }, [](const TTaskNode &n) { return !n.OutlookIsRecurring(); }},
        {"GeneratedByRecurrence", [](TTaskNode &n) { n.SetGeneratedByRecurrence(true); },
         [](TTaskNode &n) { n.SetGeneratedByRecurrence(false); },
         [](const TTaskNode &n) { return !n.GeneratedByRecurrence(); }},
        {"Reviews", [](TTaskNode &n) { n.SetNextReviewDate(5); n.SetLastReviewed(4); },
         [](TTaskNode &n) { n.SetNextReviewDate(0); n.SetLastReviewed(0); },
         [](const TTaskNode &n) { return n.NextReviewDate() == 0 && n.LastReviewed() == 0; }},
        {"DependencyPostpone", [](TTaskNode &n) { n.SetDependencyPostpone(1); },
         [](TTaskNode &n) { n.SetDependencyPostpone(0); }, [](const TTaskNode &n) { return n.DependencyPostpone() == 0; }},
        {"TextTag", [](TTaskNode &n) { n.SetTextTag(QStringLiteral("t")); }, [](TTaskNode &n) { n.SetTextTag(QString()); },
         [](const TTaskNode &n) { return n.TextTag().isEmpty(); }},
        {"CalendarEventID", [](TTaskNode &n) { n.SetCalendarEventID(QStringLiteral("e")); },
         [](TTaskNode &n) { n.SetCalendarEventID(QString()); }, [](const TTaskNode &n) { return n.CalendarEventID().isEmpty(); }},
        // A negative zero is a value of its own: the record keeps its sign.
        {"NegativeZero", [](TTaskNode &n) { n.SetLastReviewed(-0.0); }, [](TTaskNode &n) { n.SetLastReviewed(0); },
         [](const TTaskNode &n) { return !std::signbit(n.LastReviewed()); }},
        // Parts outside the record.
        {"ToDoList", [](TTaskNode &n) { n.SetToDoListPosition(4); n.SetCurrentRank(QStringLiteral("B")); n.SetTag1(9); },
         [](TTaskNode &n) { n.SetToDoListPosition(-1); n.SetCurrentRank(QString()); n.SetTag1(0); },
         [](const TTaskNode &n) { return n.ToDoListPosition() == -1 && n.CurrentRank().isEmpty() && n.Tag1() == 0; }},
        {"ProjectTotals", [](TTaskNode &n) { n.SetPrjTotalTasks(2); n.SetPrjCompletionPercent(50); },
         [](TTaskNode &n) { n.SetPrjTotalTasks(0); n.SetPrjCompletionPercent(0); },
         [](const TTaskNode &n) { return n.PrjTotalTasks() == 0 && n.PrjCompletionPercent() == 0; }},
        {"Sync", [](TTaskNode &n) { n.SetOutlookCaption(QStringLiteral("c")); n.SetDependencyCounter(2); },
         [](TTaskNode &n) { n.SetOutlookCaption(QString()); n.SetDependencyCounter(0); },
         [](const TTaskNode &n) { return n.OutlookCaption().isEmpty() && n.DependencyCounter() == 0; }},
    };
    for (const TPart &part : parts) {
        SCOPED_TRACE(part.Name);
        // Each part runs on a bare node and on one that already holds such parts, since setting a
        // value takes a different road in the two cases.
        for (bool bOtherPartSet : {false, true}) {
            TTaskNode n(nullptr);
            n.SetTaskNumberRaw(5); // a record without a number gets one when read
            if (bOtherPartSet)
                n.SetOutlookCategories(QStringLiteral("x")); // the node already holds its seldom set parts
            const QByteArray before = Save(n, 50);
            EXPECT_TRUE(part.IsDefault(n));
            part.Set(n);
            // Guards the test itself: without a visible change the comparisons after it would
            // prove nothing.
            EXPECT_FALSE(part.IsDefault(n));
            TTaskNode copy(nullptr);
            EXPECT_EQ(Load(copy, Save(n, 50), 50), 0);
            // For parts outside the record this holds because neither side writes them; for the
            // others it shows that the value was read back.
            EXPECT_EQ(Save(copy, 50), Save(n, 50));
            part.Reset(n);
            EXPECT_TRUE(part.IsDefault(n));
            // Going back to the default must leave no trace in the bytes, even though the node may
            // now hold its seldom set parts.
            EXPECT_EQ(Save(n, 50), before);
        }
    }

    // A copy from a task without these parts sets them back as well.
    TTaskNode plain(nullptr);
    TTaskNode n(nullptr);
    // The parts are applied in order, so LastReviewed first becomes 4 and ends as -0.0. That is
    // why the check after the copy looks at the sign.
    for (const TPart &part : parts)
        part.Set(n);
    n.AssignMainData(plain, true, true);
    EXPECT_EQ(n.StarToggleDateTime(), plain.StarToggleDateTime());
    EXPECT_EQ(n.TextTag(), QString());
    EXPECT_EQ(n.Estimate(), 0);
    EXPECT_EQ(n.NextReviewDate(), 0);
    EXPECT_FALSE(std::signbit(n.LastReviewed()));
    EXPECT_EQ(n.DependencyPostpone(), 0);
    EXPECT_EQ(n.Tag1(), 0);
}

namespace {

// The own marks re-applied with force node by node, children before their parent, after the
// derived flags were set to aJunk: every flag the re-application leaves alone keeps it.
void ReapplyMarksNodeByNode(TTaskNode &aNode, bool aJunk)
{
    // The junk is set on the way down and the marks are applied on the way up. A parent's mark
    // therefore reaches children that are already done and overrides what their own marks left.
    aNode.SetTmpHideInToDo(aJunk);
    aNode.SetGoalInherited(aJunk ? 77 : -77);
    for (int i = 0; i < aNode.ChildCount(); ++i)
        ReapplyMarksNodeByNode(*aNode.Child(i), aJunk);
    // The value passed is the one the node already has, so force is needed to make it apply again.
    aNode.ApplyHideMark(aNode.HideInToDo(), true);
    aNode.ApplyGoalMark(aNode.TheGoal(), true);
}

// Collects the two derived values of each task in traversal order, so that two states of one tree
// can be compared as a whole.
std::vector<std::pair<bool, qint32>> DerivedMarks(TTaskNode &aNode)
{
    std::vector<std::pair<bool, qint32>> marks;
    aNode.IterateThroughAllChildren([&](TTaskNode *aTask) { marks.emplace_back(aTask->TmpHideInToDo(), aTask->GoalInherited()); },
                                    true);
    return marks;
}

} // namespace

TEST(TaskNodeStream, ReadMarksMatchThoseAppliedNodeByNode)
{
    // Hidden nodes under hidden ones, goals of every kind under goals, five levels.
    TTaskNode source(nullptr);
    // Nine goals against hide rules that repeat every 4 and 7 tasks: the cycles have no common
    // factor, so the combinations of marks vary through the tree.
    const qint32 goals[] = {0, 1, 0, 2, 0, -1, 0, 0, 1};
    int n = 0;
    // Three children on each of five levels give 3 + 9 + 27 + 81 + 243 = 363 tasks. It is a
    // std::function because the lambda has to call itself.
    std::function<void(TTaskNode *, int)> grow = [&](TTaskNode *aParent, int aLevel) {
        for (int i = 0; i < 3; ++i) {
            TTaskNode *task = aParent->AddChild(QStringLiteral("t%1").arg(n), -1);
            task->SetHideInToDo(n % 4 == 1 || n % 7 == 3);
            task->SetTheGoal(goals[n % 9]);
            ++n;
            if (aLevel < 4)
                grow(task, aLevel + 1);
        }
    };
    grow(&source, 0);
    // Saved before the loops below change the root's marks, so this record has an unmarked root
    // for the last part of the test.
    const QByteArray bytes = Save(source, 50);

    for (bool rootHidden : {false, true}) {
        for (qint32 rootGoal : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "root hidden " << rootHidden << ", goal " << rootGoal);
            source.SetHideInToDo(rootHidden);
            source.SetTheGoal(rootGoal);
            TTaskNode read(nullptr);
            Load(read, Save(source, 50), 50);
            const auto marks = DerivedMarks(read);
            // A flag that the calculation fails to set keeps its junk. One junk value might match
            // by chance, but both cannot.
            for (bool junk : {false, true}) {
                ReapplyMarksNodeByNode(read, junk);
                EXPECT_EQ(DerivedMarks(read), marks);
            }
        }
    }

    // Read below a hidden ancestor and a goal: unmarked nodes stay hidden as the node read
    // into was, and goals pass down from above.
    TTaskNode top(nullptr);
    TTaskNode *hidden = top.AddChild(QStringLiteral("hidden"), -1);
    hidden->SetHideInToDo(true);
    hidden->SetTheGoal(1);
    TTaskNode *target = hidden->AddChild(QStringLiteral("target"), -1);
    // The node is hidden through its parent before anything is read into it, which is the state
    // the reader has to respect.
    ASSERT_TRUE(target->TmpHideInToDo());
    Load(*target, bytes, 50);
    const auto marks = DerivedMarks(*target);
    EXPECT_TRUE(std::all_of(marks.begin(), marks.end(), [](const auto &aMark) { return aMark.first; }));
    // Junk of true suits this case: a hide flag left alone then reads as hidden, as it should
    // below a hidden ancestor. The goal junk of 77 still has to be replaced everywhere.
    ReapplyMarksNodeByNode(*target, true);
    EXPECT_EQ(DerivedMarks(*target), marks);
}

// What a node made for a record keeps where the record says nothing: a GUID of its own
// before version 8.
TEST(TaskNodeStream, NodesOfOlderRecordsGetTheirOwnGUIDs)
{
    TRawRecord r;
    r.Children.resize(3);
    TTaskNode t(nullptr);
    // Version 7 is the last one without a stored GUID, so each of the four nodes has to keep the
    // one it was created with.
    EXPECT_EQ(Load(t, RawBytes(r, 7), 7), 3);
    std::vector<TGUID> guids{t.GUID()};
    for (int i = 0; i < t.ChildCount(); ++i)
        guids.push_back(t.Child(i)->GUID());
    EXPECT_TRUE(std::none_of(guids.begin(), guids.end(), [](const TGUID &g) { return IsNullGUID(g); }));
    // Compares each pair once. A GUID shared by two nodes would make lookups by GUID ambiguous.
    for (size_t i = 0; i < guids.size(); ++i)
        for (size_t j = i + 1; j < guids.size(); ++j)
            EXPECT_FALSE(guids[i] == guids[j]) << i << " " << j;
}
