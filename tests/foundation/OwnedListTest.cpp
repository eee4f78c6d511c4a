#include "foundation/OwnedList.h"

#include <gtest/gtest.h>

namespace {

// Counts its own destruction, so a test sees what the list freed.
struct TCounted
{
    explicit TCounted(int &aFreed) : Freed(aFreed) {}
    ~TCounted() { ++Freed; }
    int &Freed;
};

} // namespace

TEST(OwnedList, FreesWhatItOwnsAndNothingItGaveAway)
{
    int freed = 0;
    {
        TOwnedList<TCounted> list;
        TCounted *a = list.Add(std::make_unique<TCounted>(freed));
        TCounted *b = list.Add(std::make_unique<TCounted>(freed));
        list.Add(std::make_unique<TCounted>(freed));

        list.RemoveAndFree(a);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Items(0), b);

        // Not listed: freed all the same, and the list is untouched.
        list.RemoveAndFree(new TCounted(freed));
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(list.Count(), 2);

        std::unique_ptr<TCounted> taken = list.Extract(0);
        EXPECT_EQ(taken.get(), b);
        EXPECT_EQ(list.Count(), 1);
        taken.reset();
        EXPECT_EQ(freed, 3);
    }
    EXPECT_EQ(freed, 4); // the last one went with the list

    freed = 0;
    TCounted *kept = nullptr;
    {
        TOwnedList<TCounted> list;
        kept = list.Add(std::make_unique<TCounted>(freed));
        list.ReleaseAll();
        EXPECT_EQ(list.Count(), 0);
    }
    EXPECT_EQ(freed, 0);
    delete kept;
    EXPECT_EQ(freed, 1);
}

TEST(OwnedList, OutOfRangeIndexRaises)
{
    TOwnedList<int> list;
    list.Add(std::make_unique<int>(7));
    for (int index : {-1, 1})
        EXPECT_THROW(list.Items(index), TZUVInternalError) << index;
    EXPECT_EQ(*list.Insert(99, std::make_unique<int>(8)), 8); // out of range appends
    EXPECT_EQ(*list.Items(1), 8);
}
