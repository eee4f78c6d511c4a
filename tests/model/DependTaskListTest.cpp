/*
 * Exercises a list that refers to tasks by GUID and caches each one's caption and completion.
 * AddTask fills the cache from a node, AddGUID leaves a placeholder, and InitializeList later
 * brings the entries in line with a GUID index. Copying and streaming carry the GUIDs and the
 * operation value.
 */
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "model/DependTaskList.h"
#include "model/ListSortGUID.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(DependTaskList, ItemsCacheOnlyWhatTheyAreGiven)
{
    TTaskNode done(nullptr);
    done.SetCaption(QStringLiteral("done"));
    done.SetCompletionDateTimeRaw(45000);
    TTaskNode open(nullptr);

    TDependTaskList list;
    EXPECT_EQ(list.AddTask(&done), 0);
    EXPECT_EQ(list.AddGUID(open.GUID()), 1);
    EXPECT_EQ(list[0]->Caption(), QStringLiteral("done"));
    EXPECT_TRUE(list[0]->Completed());
    EXPECT_EQ(list[0]->CompletedDateTime(), 45000);
    // A bare GUID brings no caption, so this placeholder shows until an index supplies the node.
    EXPECT_EQ(list[1]->Caption(), QStringLiteral("REF ERROR"));
    EXPECT_FALSE(list[1]->Completed());
    EXPECT_EQ(list.FindByGUID(open.GUID()), list[1]);

    // The index refreshes what it finds and drops what it does not.
    TListTaskNodesGUID index;
    // The caption set after this is still seen below, because the index holds the node itself and
    // not a copy.
    index.Refill({&open});
    open.SetCaption(QStringLiteral("open"));
    list.InitializeList(index);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Caption(), QStringLiteral("open"));

    EXPECT_FALSE(list.RemoveFreeItemByGUID(done.GUID()));
    EXPECT_TRUE(list.RemoveFreeItemByGUID(open.GUID()));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(DependTaskList, CopyEqualityAndStream)
{
    TTaskNode a(nullptr), b(nullptr);
    TDependTaskList list;
    list.AddTask(&a);
    list.AddTask(&b);
    list.Operation = 1;

    TDependTaskList copy;
    copy.AddGUID(a.GUID());
    // The earlier entry is replaced, giving 2 entries and not 3.
    copy.AssignCopy(list);
    EXPECT_EQ(copy.Operation, 1);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[1]->GUID, b.GUID());
    EXPECT_EQ(copy[0]->Caption(), QStringLiteral("REF ERROR"));

    TDependTaskList reversed;
    reversed.AddGUID(b.GUID());
    reversed.AddGUID(a.GUID());
    EXPECT_TRUE(reversed.IsEqualTo(list));
    // Order does not matter to the comparison, but an extra entry does, even a repeated GUID: 3
    // against 2.
    reversed.AddGUID(a.GUID());
    EXPECT_FALSE(reversed.IsEqualTo(list));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    list.SaveToStream(out, 50);
    const QByteArray bytes = out.data();
    // Count, two GUIDs of 16 bytes and the operation: 40 bytes.
    ASSERT_EQ(bytes.size(), 4 + 2 * 16 + 4);
    EXPECT_EQ(bytes.left(4).toHex(), QByteArray("02000000"));
    EXPECT_EQ(bytes.right(4).toHex(), QByteArray("01000000"));

    // A count past the end or a cut-off record is refused and leaves the list unchanged.
    for (const QByteArray &bad : {bytes.left(bytes.size() - 1), QByteArray::fromHex("ffffff7f00000000")})
    {
        // QBuffer works on this array through a pointer, so it needs a modifiable copy that
        // outlives the buffer.
        QByteArray data = bad;
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        // The second input claims 2147483647 entries with just four bytes behind the count.
        EXPECT_THROW(copy.LoadFromStream(in, 50), EReadError);
        EXPECT_EQ(copy.Count(), 2);
    }
}
