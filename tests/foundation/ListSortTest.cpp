/*
 * Checks sorted list classes by filling small lists of integers, keyed records, pointers and bytes
 * from memory buffers, then comparing contents, positions and return values. Add finds the place
 * of a new item through the compare rule, which comes either from an overridden Compare or from a
 * function given to the constructor. FindObject searches by the same rule, so the expected
 * positions depend on the list being in order.
 */
#include "foundation/ListSort.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

std::vector<qint32> Items(const TListSorted<qint32> &aList)
{
    return aList.Values();
}

// Records that compare by key only, so equal items can be told apart by their tag.
struct TKeyed
{
    int Key;
    char Tag;
};
class TKeyedList : public TListSorted<TKeyed>
{
protected:
    // Subtraction gives the right sign as long as the difference fits an int, which holds for the
    // keys 1 to 3 used here.
    int Compare(const TKeyed &a, const TKeyed &b) const override { return a.Key - b.Key; }
};

TEST(ListSortTest, AddKeepsOrderAndDuplicatePolicy)
{
    struct TCase
    {
        TDuplicates Dup;
        int ExpectedResult;
        int ExpectedCount;
    };
    // A refused item gives -1 and leaves three items, for dupError as well, which does not throw.
    // Accepting gives 1, the place of x in 1a, 2x, 2b, 3c.
    for (const TCase c : {TCase{dupIgnore, -1, 3}, TCase{dupError, -1, 3}, TCase{dupAccept, 1, 4}})
    {
        TKeyedList list;
        list.SetDuplicates(c.Dup);
        list.Add({3, 'c'});
        list.Add({1, 'a'});
        list.Add({2, 'b'});
        EXPECT_EQ(list.Add({2, 'x'}), c.ExpectedResult) << c.Dup;
        ASSERT_EQ(list.Count(), c.ExpectedCount);
        if (c.Dup == dupAccept)
        {
            // Accepted duplicates go before the equal items already present.
            EXPECT_EQ(list[1].Tag, 'x');
            EXPECT_EQ(list[2].Tag, 'b');
            int index = -1;
            EXPECT_TRUE(list.FindObject({2, '?'}, index));
            EXPECT_EQ(index, 1);
        }
        for (int i = 1; i < list.Count(); ++i)
            EXPECT_LE(list[i - 1].Key, list[i].Key);
    }
}

TEST(ListSortTest, FindObjectGivesInsertionPlace)
{
    TListSortedInt32 list;
    int index = -1;
    // Even in an empty list a miss sets the index, to 0. The form without an index reports the
    // miss as -1.
    EXPECT_FALSE(list.FindObject(5, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.FindObject(5), -1);

    for (qint32 v : {10, 20, 30})
        list.Add(v);
    struct TCase
    {
        qint32 Value;
        bool Found;
        int Index;
    };
    // For 10, 20, 30 a miss gives the place where the value would go: 25 gets 2, in front of 30,
    // and 99 gets 3, the count.
    for (const TCase c : {TCase{5, false, 0}, TCase{10, true, 0}, TCase{25, false, 2}, TCase{30, true, 2},
                          TCase{99, false, 3}})
    {
        EXPECT_EQ(list.FindObject(c.Value, index), c.Found) << c.Value;
        EXPECT_EQ(index, c.Index) << c.Value;
    }
}

TEST(ListSortTest, NoSortInsertsAndSort)
{
    TListSortedInt32 list;
    list.Add(2);
    EXPECT_EQ(list.AddNoSort(1), 1);
    EXPECT_EQ(list.InsertTopNoSort(3), 0);
    EXPECT_EQ(Items(list), (std::vector<qint32>{3, 2, 1}));
    list.Sort();
    EXPECT_EQ(Items(list), (std::vector<qint32>{1, 2, 3}));
}

TEST(ListSortTest, AssignCopiesOrAppends)
{
    TListSortedInt32 source;
    for (qint32 v : {4, 2})
        source.Add(v);

    TListSortedInt32 target;
    for (qint32 v : {1, 2})
        target.Add(v);
    // laOr merges without doubling: {1, 2} with {2, 4} gives 1, 2, 4. Without it the old items are
    // replaced.
    target.Assign(source, laOr);
    EXPECT_EQ(Items(target), (std::vector<qint32>{1, 2, 4}));

    target.Assign(source);
    EXPECT_EQ(Items(target), (std::vector<qint32>{2, 4}));
}

TEST(ListSortTest, StreamRoundTripResortsAndDropsDuplicates)
{
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // The count comes first, then the items. Four are announced, and the second 1 is dropped
        // on reading.
        WriteInt32(buf, 4);
        for (qint32 v : {3, 1, 2, 1})
            WriteInt32(buf, v);
    }
    TListSortedInt32 list;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    list.ReadFromStream(in);
    EXPECT_EQ(Items(list), (std::vector<qint32>{1, 2, 3}));

    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    list.SaveToStream(out);
    EXPECT_EQ(saved.size(), 4 + 3 * 4);
    // The explicit length keeps the zero bytes of the literal.
    EXPECT_EQ(saved.left(4), QByteArray("\x03\x00\x00\x00", 4));
}

TEST(ListSortTest, StreamCountPastEndIsRefusedAndListKept)
{
    QByteArray bytes("\xff\xff\xff\x7f\x01\x00\x00\x00", 8); // claims 2^31-1 items
    TListSortedInt32 list;
    list.Add(7);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_THROW(list.ReadFromStream(in), EReadError);
    // The old item is still there, so a failed read must not clear the list first.
    EXPECT_EQ(Items(list), (std::vector<qint32>{7}));
}

TEST(ListSortTest, PointersCompareByFullAddress)
{
    // Two addresses that agree in their low 32 bits must still be different items.
    auto *a = reinterpret_cast<const void *>(quintptr(0x0000000100001000ULL));
    // These addresses are compared but not read through. They need a 64-bit quintptr, as a
    // narrower one would make both 0x1000.
    auto *b = reinterpret_cast<const void *>(quintptr(0x0000000200001000ULL));
    TListSortedPointers list;
    EXPECT_GE(list.Add(b), 0);
    EXPECT_GE(list.Add(a), 0);
    EXPECT_EQ(list.Add(a), -1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list.FindObject(b), 1);
}

TEST(ListSortTest, CompareFuncOrdersAndMissingFuncIsInternalError)
{
    // Swapped operands give descending order.
    TListSortedCompareFunc<int> list([](const int &x, const int &y) { return y - x; });
    for (int v : {1, 3, 2})
        list.Add(v);
    EXPECT_EQ(list.Values(), (std::vector<int>{3, 2, 1}));

    TListSortedCompareFunc<int> none;
    // The first item has nothing to be compared with, so the missing function is noticed at the
    // second Add.
    none.Add(1);
    EXPECT_THROW(none.Add(2), TZUVInternalError);
}

} // namespace
