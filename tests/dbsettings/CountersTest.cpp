/*
 * Checks how task counters turn raw counts into two display slots of text, icon, hint and colour,
 * how they are streamed, and how attribute counters add up IDs. The counter type selects what each
 * slot shows, and the counts are plain fields set by the caller. Streaming carries the settings
 * but not the counts. The colour table is shared by all counters, so a test that changes it has to
 * put it back.
 */
#include "dbsettings/AttribCounters.h"
#include "dbsettings/ZUVCounter.h"
#include "foundation/Exceptions.h"
#include "foundation/Services.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {
struct TShown
{
    QString Text1;
    int Image1;
    QString Text2;
    int Image2;
};

// Takes all four values at once, so each table row is checked against one state of the counter.
TShown Shown(const TZUVTaskCounter &c)
{
    return {c.StrValue1(), c.ImageIndex1(), c.StrValue2(), c.ImageIndex2()};
}
} // namespace

TEST(TaskCounter, DisplayValuesByType)
{
    TZUVTaskCounter c;
    EXPECT_EQ(c.ViewID, -10);
    EXPECT_EQ(c.CounterType(), ctAll);
    EXPECT_TRUE(c.IncludeSubtasks());
    c.Completed = 3;
    c.NotCompleted = 5;
    c.Started = 2;
    c.Overdue = 0;
    // Times are fractions of a day: 1/24 is one hour and 1/12 two, shown together as "1h-2h".
    c.TimeRequiredMin = 1.0 / 24;
    c.TimeRequiredMax = 1.0 / 12;
    // A type with one value uses the second slot and leaves the first blank, with -1 as the icon.
    // "All" is completed plus not completed, 3 + 5 = 8; started tasks are not added again.
    const struct {
        quint8 Type;
        const char *Text1;
        int Image1;
        const char *Text2;
        int Image2;
    } cases[] = {
        {ctNone, "", -1, "", -1},
        {ctCompleted, "", -1, "3", 2},
        {ctNotCompleted, "", -1, "5", 1},
        {ctAll, "", -1, "8", 0},
        {ctStarted, "", -1, "2", 3},
        {ctOverdue, "", -1, "0", 4},
        {ctCompleted_NotCompleted, "3", 2, "5", 1},
        {ctNotCompleted_All, "5", 1, "8", 0},
        {ctCompleted_All, "3", 2, "8", 0},
        {ctStarted_All, "2", 3, "8", 0},
        {ctOvedue_All, "0", 4, "8", 0},
        {ctOverdue_Started, "0", 4, "2", 3},
        {ctTimeRequired, "", -1, "1h-2h", 7},
        {ctAll_TimeRequired, "8", 0, "1h-2h", 7},
        {14, "", -1, "", -1}, // only a damaged stream gives such a type
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.Type);
        c.SetCounterType(static_cast<TCounterType>(t.Type));
        const TShown s = Shown(c);
        EXPECT_EQ(s.Text1, QString::fromLatin1(t.Text1));
        EXPECT_EQ(s.Image1, t.Image1);
        EXPECT_EQ(s.Text2, QString::fromLatin1(t.Text2));
        EXPECT_EQ(s.Image2, t.Image2);
    }
}

TEST(TaskCounter, HideIfZeroHintsColoursAndTimeTexts)
{
    TZUVTaskCounter c;
    c.SetCounterType(ctOverdue);
    c.SetHideIfZero(true);
    // A fresh counter has no overdue tasks, so the zero is hidden, and its icon must vanish with
    // it.
    EXPECT_EQ(c.StrValue2(), QString());
    EXPECT_EQ(c.ImageIndex2(), -1);

    c.SetCounterType(ctTimeRequired);
    c.SetHideIfZero(false);
    EXPECT_EQ(c.StrValue2(), QStringLiteral("0"));
    // Equal bounds collapse into a single text: 1.5 hours gives "1h30m" and no range.
    c.TimeRequiredMin = c.TimeRequiredMax = 1.5 / 24;
    EXPECT_EQ(c.StrValue2(), QStringLiteral("1h30m"));

    // Hints only while enabled; colours from the host's table either way.
    c.SetCounterType(ctCompleted_All);
    EXPECT_EQ(c.Hint1(), QString());
    c.SetEnabled(true);
    EXPECT_EQ(c.Hint1(), QStringLiteral("Completed"));
    EXPECT_EQ(c.Hint2(), QStringLiteral("All"));
    TZUVTaskCounter::SetCounterColors({10, 11, 12, 13, 14, 15});
    // Colours go by what a slot shows, not by its position: completed takes the second entry, 11,
    // and all takes the first, 10.
    EXPECT_EQ(c.ValueColor1(), 11);
    EXPECT_EQ(c.ValueColor2(), 10);
    c.SetCounterType(ctCompleted);
    EXPECT_EQ(c.ValueColor1(), 0);
    EXPECT_EQ(c.Hint1(), QString());
    // The table outlives this counter, so it is emptied again for the tests that follow.
    TZUVTaskCounter::SetCounterColors({});

    // Clear keeps the time sums, resets the rest.
    c.Completed = 4;
    c.Clear();
    EXPECT_EQ(c.Completed, 0);
    EXPECT_FALSE(c.Enabled());
    EXPECT_EQ(c.TimeRequiredMin, 1.5 / 24);
}

TEST(TaskCounter, StreamVersions)
{
    TZUVTaskCounter c;
    c.SetEnabled(true);
    c.SetCounterType(ctOverdue_Started);
    c.SetHideIfZero(true);
    c.SetCounterHierarchy(2);
    c.SetIgnoreFolders(true);
    c.Completed = 9;
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    c.SaveToStream(b, 2);
    // In order: version 2, enabled, type 11 as four bytes, hide if zero, hierarchy 2 as four
    // bytes, ignore folders. That makes 12 bytes; version 1 lacks the last one and has 11.
    EXPECT_EQ(b.data(), QByteArray::fromHex("02" "01" "0b000000" "01" "02000000" "01"));
    b.seek(0);
    TZUVTaskCounter back;
    back.LoadFromStream(b);
    EXPECT_TRUE(back.Enabled());
    EXPECT_EQ(back.CounterType(), ctOverdue_Started);
    EXPECT_TRUE(back.HideIfZero());
    EXPECT_FALSE(back.IncludeSubtasks());
    EXPECT_TRUE(back.IgnoreFolders());
    EXPECT_EQ(back.Completed, 0); // counts are not stored

    QBuffer v1;
    v1.open(QIODevice::ReadWrite);
    c.SaveToStream(v1, 1);
    EXPECT_EQ(v1.size(), 11);
    v1.seek(0);
    TZUVTaskCounter keeps;
    // Set beforehand because version 1 says nothing about folders: the loader must leave the flag
    // as it was.
    keeps.SetIgnoreFolders(true);
    keeps.LoadFromStream(v1);
    EXPECT_TRUE(keeps.IgnoreFolders());

    QBuffer v3;
    v3.setData(QByteArray::fromHex("03" "01" "0b000000" "01" "02000000" "01"));
    v3.open(QIODevice::ReadOnly);
    try {
        keeps.LoadFromStream(v3);
        FAIL();
    } catch (const ExNewerVersionOfFile &e) {
        EXPECT_TRUE(e.Message().startsWith(FormatNewerVersionMessage()));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("counter stream format error.")));
    }
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    // Writing refuses an unknown version too, but as an internal error, since the number comes
    // from the caller and not from a file.
    EXPECT_THROW(c.SaveToStream(none, 3), TZUVInternalError);
}

TEST(AttribCounters, CountsPerID)
{
    TAttribsInTaskCounterList list;
    list.UpdateCounters({}, -10);
    EXPECT_EQ(list.GetCounter(-10), 1);
    // A repeated ID counts each time, so 4 gets two. The fallback ID -10 is counted only when the
    // list of IDs is empty, so it stays at one.
    list.UpdateCounters({4, 2, 4}, -10);
    EXPECT_EQ(list.GetCounter(4), 2);
    EXPECT_EQ(list.GetCounter(2), 1);
    EXPECT_EQ(list.GetCounter(3), 0);
    EXPECT_EQ(list.GetCounter(-10), 1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].AttribID, -10);
    list.Clear();
    EXPECT_EQ(list.GetCounter(4), 0);
}
