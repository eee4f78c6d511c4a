/*
 * Checks the weekly opening grid of a place, seven days of 288 five-minute cells, and the forms it
 * is carried in: XML, readable text, a versioned binary stream and a packed byte array for a
 * handheld. The helpers build grids from minute ranges and turn a grid, or what it saved, into
 * short strings, so that a failure shows hours instead of raw cells. Tests of bad input compare
 * the grid with its state before the load, because a failed load has to leave it unchanged. A
 * scripted prompt answers for the user where the XML reader asks whether to go on.
 */
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/UserPrompt.h"
#include "model/PlaceComponent.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using TSchedule = TTaskPlaceOpenCloseSchedule;

// Opens [aFromMin, aToMin) on each day of aDays (0 = Sunday) of an otherwise unchanged grid.
void OpenRange(TSchedule &s, std::initializer_list<int> aDays, int aFromMin, int aToMin)
{
    // Minutes become cell numbers by dividing by 5, and the end cell is left out: 9 * 60 to 18 *
    // 60 opens cells 108 to 215. An end of 24 * 60 gives 288, so the last cell opened is 287.
    for (int d : aDays)
        for (int c = aFromMin / 5; c < aToMin / 5; ++c)
            s.SetCellOpen(d, c, true);
}

TSchedule Closed()
{
    // A new schedule is open all week, so without SetAll(false) the ranges opened later would
    // change nothing.
    TSchedule s;
    s.SetAll(false);
    return s;
}

TSchedule WeekdaysAndSaturday()
{
    TSchedule s = Closed();
    OpenRange(s, {1, 2, 3, 4, 5}, 9 * 60, 18 * 60);
    OpenRange(s, {6}, 10 * 60, 14 * 60);
    return s;
}

// "Name Days StartTime EndTime" per child, one line each.
QString ChildrenText(const TXMLNode &aNode)
{
    QString s;
    for (const TXMLNode &c : aNode.Children()) {
        s += c.NodeName();
        // The attributes are joined in stored order, so comparing this text checks the order in
        // which they were written as well as their values.
        for (const auto &[name, value] : c.Attributes())
            s += QLatin1Char(' ') + name + QLatin1Char('=') + value;
        s += QLatin1Char('\n');
    }
    return s;
}

QString SaveXML(const TSchedule &s)
{
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("TaskPlace"));
    s.SaveToXML(root);
    return ChildrenText(root);
}

// Loads into a fresh grid, which is fully open, so a closed cell in the result comes from the XML
// and not from the starting state.
TSchedule LoadXML(const QString &aInner, bool bLBMode = false)
{
    TXMLDocument doc;
    doc.LoadFromString(QStringLiteral("<place>") + aInner + QStringLiteral("</place>"));
    TSchedule s;
    s.LoadFromXML(doc.DocumentElement(), bLBMode);
    return s;
}

// Open cells of one day as "first-last" runs of cell numbers.
QString OpenCells(const TSchedule &s, int aDay)
{
    QStringList runs;
    int start = -1;
    // Runs one step past the last cell so that a range open until midnight is still ended and
    // recorded. The bound is tested before IsCellOpen is called, which keeps cell 288 from being
    // looked up. A closed day gives an empty string.
    for (int c = 0; c <= TSchedule::CellsPerDay; ++c) {
        const bool open = c < TSchedule::CellsPerDay && s.IsCellOpen(aDay, c);
        if (open && start < 0)
            start = c;
        if (!open && start >= 0) {
            runs << QStringLiteral("%1-%2").arg(start).arg(c - 1);
            start = -1;
        }
    }
    return runs.join(QLatin1Char(','));
}

// Installs itself as the current prompt for as long as it lives and records the questions asked.
// The previous prompt is put back on destruction, so nested or successive instances must end in
// reverse order of creation.
class TScriptedPrompt : public IUserPrompt
{
public:
    // FPrevious is the last member to be initialized, so Questions and FAnswer are ready by the
    // time SetUserPrompt makes this object reachable.
    explicit TScriptedPrompt(bool aAnswer) : FAnswer(aAnswer), FPrevious(SetUserPrompt(this)) {}
    ~TScriptedPrompt() override { SetUserPrompt(FPrevious); }
    bool AskYesNo(const QString &aQuestion, bool) override
    {
        Questions << aQuestion;
        return FAnswer;
    }
    void ShowInformation(const QString &) override {}
    void ShowError(const QString &) override {}
    QStringList Questions;

private:
    bool FAnswer;
    IUserPrompt *FPrevious;
};

QByteArray Saved(const TSchedule &s, int aVersion)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    s.SaveToStream(b, aVersion);
    return b.data();
}

} // namespace

TEST(PlaceSchedule, XmlAndTextForms)
{
    TSchedule lateSunday = Closed();
    OpenRange(lateSunday, {0}, 22 * 60, 24 * 60);
    TSchedule firstCell = Closed();
    firstCell.SetCellOpen(1, 0, true);
    TSchedule splitMonday = Closed();
    OpenRange(splitMonday, {1}, 9 * 60, 12 * 60);
    OpenRange(splitMonday, {1}, 13 * 60, 17 * 60 + 5);

    // Xml and Text are the expected outputs for each grid. A fully open grid writes no child
    // element and a fully closed one writes a single AlwaysClosed. Days with equal hours share one
    // element, a break in the day gives two, and an end at midnight is written as 00:00:00.
    struct TCase
    {
        const char *Name;
        TSchedule Schedule;
        QString Xml, Text;
    } cases[] = {
        {"new", TSchedule(), QString(), QStringLiteral("Open hours:SU MO TU WE TH FR SA: Always open ")},
        {"closed", Closed(), QStringLiteral("AlwaysClosed\n"), QStringLiteral("Always closed")},
        {"weekdays", WeekdaysAndSaturday(),
         QStringLiteral("Open Days=MO TU WE TH FR StartTime=09:00:00 EndTime=18:00:00\n"
                        "Open Days=SA StartTime=10:00:00 EndTime=14:00:00\n"),
         QStringLiteral("Open hours:MO TU WE TH FR: 9:00 AM-6:00 PM SA: 10:00 AM-2:00 PM ")},
        {"late", lateSunday, QStringLiteral("Open Days=SU StartTime=22:00:00 EndTime=00:00:00\n"),
         QStringLiteral("Open hours:SU: 10:00 PM-12:00 AM ")},
        {"first cell only", firstCell, QStringLiteral("Open Days=MO StartTime=00:00:00 EndTime=00:05:00\n"),
         QStringLiteral("Open hours:MO: 12:00 AM-12:05 AM ")},
        {"split", splitMonday,
         QStringLiteral("Open Days=MO StartTime=09:00:00 EndTime=12:00:00\n"
                        "Open Days=MO StartTime=13:00:00 EndTime=17:05:00\n"),
         QStringLiteral("Open hours:MO: 9:00 AM-12:00 PM MO: 1:00 PM-5:05 PM ")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SaveXML(c.Schedule), c.Xml);
        EXPECT_EQ(c.Schedule.ShowAsText(false), c.Text);

        // What is written reads back as the same grid.
        TXMLDocument doc;
        TXMLNode root = doc.CreateDocument(QStringLiteral("TaskPlace"));
        c.Schedule.SaveToXML(root);
        // Starts closed except for Wednesday 0:00 to 1:00, so a reader that merged into the old
        // grid would fail here. The "new" case depends on this most: its XML has no children, yet
        // the load has to open the whole week.
        TSchedule back = Closed();
        OpenRange(back, {3}, 0, 60); // some unrelated earlier content
        back.LoadFromXML(root, false);
        EXPECT_TRUE(back.IsEqual(c.Schedule));
    }
    // With true, each group of days goes on its own line, and the line break is "\n\r" in that
    // order.
    EXPECT_EQ(WeekdaysAndSaturday().ShowAsText(true),
              QStringLiteral("Open hours:\n\rMO TU WE TH FR: 9:00 AM-6:00 PM \n\rSA: 10:00 AM-2:00 PM "));
}

TEST(PlaceSchedule, ReadsOpenElements)
{
    // Cells is the expected run on the one day looked at. Swapped times are put in order, so 18:00
    // to 09:00 reads as 108-215. Uneven minutes widen to whole cells: 09:03 to 09:07 touches
    // 9:00-9:05 and 9:05-9:10, hence 108-109. Once a range is present, days it doesn't name are
    // closed, while XML without ranges leaves the week open.
    struct TCase
    {
        const char *Name;
        QString Inner;
        bool LBMode;
        int Day;
        QString Cells;
    } cases[] = {
        {"to midnight", QStringLiteral("<Open Days='MO' StartTime='22:00:00' EndTime='00:00:00'/>"), false, 1,
         QStringLiteral("264-287")},
        {"swapped", QStringLiteral("<Open Days='MO' StartTime='18:00' EndTime='09:00'/>"), false, 1,
         QStringLiteral("108-215")},
        {"ends at 0:05", QStringLiteral("<Open Days='MO' StartTime='00:00:00' EndTime='00:05:00'/>"), false, 1,
         QStringLiteral("0-0")},
        {"odd minutes", QStringLiteral("<Open Days='MO' StartTime='09:03:00' EndTime='09:07:00'/>"), false, 1,
         QStringLiteral("108-109")},
        {"case and blanks", QStringLiteral("<OPEN Days=' mo  we ' StartTime='08:00:00' EndTime='09:00:00'/>"), false,
         3, QStringLiteral("96-107")},
        {"other days closed", QStringLiteral("<Open Days='MO' StartTime='08:00:00' EndTime='09:00:00'/>"), false, 2,
         QString()},
        {"no ranges", QStringLiteral("<Other/>"), false, 4, QStringLiteral("0-287")},
        {"lifebalance", QStringLiteral("<open days='TU' startTime='10:00:00' endTime='11:00:00'/>"), true, 2,
         QStringLiteral("120-131")},
        {"lifebalance closed", QStringLiteral("<alwaysClosed/><open days='TU' startTime='10:00' endTime='11:00'/>"),
         true, 2, QString()},
        {"names of the other mode", QStringLiteral("<alwaysClosed/>"), false, 2, QStringLiteral("0-287")},
    };
    // In the mode set by LBMode the alwaysClosed element wins over an open range beside it.
    // Outside that mode the same spelling is ignored and the week stays open.
    for (const TCase &c : cases)
        EXPECT_EQ(OpenCells(LoadXML(c.Inner, c.LBMode), c.Day), c.Cells) << c.Name;
}

TEST(PlaceSchedule, BadXmlKeepsThePreviousSchedule)
{
    const TSchedule before = WeekdaysAndSaturday();
    TXMLDocument doc;
    // The first element is valid and the second has an unknown day code. If elements were applied
    // to the grid one at a time, Monday would already have changed when the error is raised.
    doc.LoadFromString(QStringLiteral("<place><Open Days='MO' StartTime='08:00:00' EndTime='09:00:00'/>"
                                      "<Open Days='MO XX' StartTime='08:00:00' EndTime='09:00:00'/></place>"));
    TSchedule s = before;
    try {
        s.LoadFromXML(doc.DocumentElement(), false);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not decode day of week: XX. The following codes are supported: "
                                              "SU, MO, TU, WE, TH, FR, SA."));
    }
    EXPECT_TRUE(s.IsEqual(before));

    // A malformed time asks; without a user (and on Yes) the element is skipped.
    const QString bad = QStringLiteral("<Open Days='TU' StartTime='9 am' EndTime='10:00:00'/>"
                                       "<Open Days='WE' StartTime='10:00:00' EndTime='11:00:00'/>");
    // No scripted prompt is installed at this point. Wednesday's 10:00 to 11:00 still arrives as
    // cells 120 to 131, so reading went on past the bad Tuesday element.
    EXPECT_EQ(OpenCells(LoadXML(bad), 3), QStringLiteral("120-131"));
    {
        TScriptedPrompt yes(true);
        EXPECT_EQ(OpenCells(LoadXML(bad), 2), QString());
        // An ASSERT, because the next line indexes the list and must not run when no question was
        // asked.
        ASSERT_EQ(yes.Questions.size(), 1);
        EXPECT_EQ(yes.Questions[0], QStringLiteral("Error reading place Open/Close schedule XML: '9 am' is not a valid "
                                                   "date and time. Continue reading XML?"));
    }
    TScriptedPrompt no(false);
    doc.LoadFromString(QStringLiteral("<place>") + bad + QStringLiteral("</place>"));
    // The grid is reset to a known state before the reader is told not to continue. The conversion
    // error then reaches the caller, and the Wednesday range after the bad element must not have
    // been applied.
    s = before;
    EXPECT_THROW(s.LoadFromXML(doc.DocumentElement(), false), EConvertError);
    EXPECT_TRUE(s.IsEqual(before));
}

TEST(PlaceSchedule, StreamRecord)
{
    const TSchedule s = WeekdaysAndSaturday();
    // Version 1 has no bytes for the schedule, and version 4 has one zero flag byte even though
    // this grid has limited hours. Version 5 writes a flag, a four-byte size with the low byte
    // first (E0 07 is 2016) and one byte per cell, 7 * 288 in all.
    EXPECT_EQ(Saved(s, 1), QByteArray());
    EXPECT_EQ(Saved(s, 4), QByteArray(1, '\0'));
    const QByteArray v5 = Saved(s, 5);
    ASSERT_EQ(v5.size(), 1 + 4 + 2016);
    EXPECT_EQ(v5.left(5), QByteArray("\x01\xE0\x07\x00\x00", 5));
    // The cells start after 5 header bytes and Sunday's 288 cells come first, so Monday's cell 108
    // is at 5 + 288 + 108.
    EXPECT_EQ(v5[5 + 288 + 107], '\0'); // Monday 8:55 closed
    EXPECT_EQ(v5[5 + 288 + 108], '\1'); // Monday 9:00 open

    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
        int Version;
        QString Error; // empty: reads
        bool Changes;
    } cases[] = {
        {"v5", v5, 5, QString(), true},
        {"v4 flag 0", QByteArray(1, '\0'), 4, QString(), false},
        {"v1 reads nothing", QByteArray(), 1, QString(), false},
        {"v4 flag 1", QByteArray("\x01", 1), 4,
         QStringLiteral("Invalid ZUV data file format. Format Version<5, however TTaskPlaceOpenCloseSchedule.Active = "
                        "TRUE."),
         false},
        {"bad size", QByteArray("\x01\xDF\x07\x00\x00", 5) + QByteArray(2015, '\0'), 5,
         QStringLiteral("Invalid stream: SizeOf PlaceCalendar Array inconsistent"), false},
        {"cut off", v5.left(1000), 5, QStringLiteral("Stream read error"), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray data = c.Bytes;
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        // The starting grid is fully open and differs from the saved one, so the two comparisons
        // at the end tell a completed read from an untouched grid. The cut-off record matters
        // here: it ends in the middle of the cells, and the part that did arrive must not show.
        TSchedule r; // all open
        try {
            r.LoadFromStream(b, c.Version);
            // Catches a read that succeeds although an error was expected. An unexpected error
            // fails in the handler instead, as its message is compared with an empty string.
            EXPECT_TRUE(c.Error.isEmpty());
            EXPECT_EQ(b.pos(), data.size());
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
        EXPECT_EQ(r.IsEqual(s), c.Changes);
        EXPECT_EQ(r.IsEqual(TSchedule()), !c.Changes);
    }
}

TEST(PlaceSchedule, HandheldBytes)
{
    // A day is 12 bytes of 8 bits, one bit per quarter hour, and a set bit means closed. Opening
    // at 9:00 is quarter 36, which is 4 full bytes and 4 more bits, so the fifth byte of a weekday
    // is F0: the earliest quarter is in the highest bit.
    const QByteArray closedDay(12, '\xFF');
    const QByteArray weekday("\xFF\xFF\xFF\xFF\xF0\x00\x00\x00\x00\xFF\xFF\xFF", 12);
    const QByteArray saturday("\xFF\xFF\xFF\xFF\xFF\x00\x00\xFF\xFF\xFF\xFF\xFF", 12); // 10:00-14:00
    const QByteArray expected = closedDay + weekday + weekday + weekday + weekday + weekday + saturday;

    const TZUVPPCClosedHoursArray bytes = WeekdaysAndSaturday().EncodeToZUVPPC();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes.data()), 84), expected);
    TSchedule back = Closed();
    back.DecodeFromZUVPPC(bytes);
    EXPECT_TRUE(back.IsEqual(WeekdaysAndSaturday()));

    // Only the first cell of a quarter hour counts: a lone open 9:05 cell is lost, and a
    // closed 9:05 cell inside an open quarter hour is opened.
    TSchedule odd = Closed();
    // Cell 109 is the second cell of the quarter starting at 108, so on Monday that quarter counts
    // as closed. On Tuesday 108 is open, and decoding opens 108 to 110 including the closed 109.
    odd.SetCellOpen(1, 109, true);
    odd.SetCellOpen(2, 108, true);
    odd.SetCellOpen(2, 110, true);
    TSchedule decoded;
    decoded.DecodeFromZUVPPC(odd.EncodeToZUVPPC());
    EXPECT_EQ(OpenCells(decoded, 1), QString());
    EXPECT_EQ(OpenCells(decoded, 2), QStringLiteral("108-110"));
}

TEST(PlaceSchedule, IsOpenedAndCellTimes)
{
    const TSchedule s = WeekdaysAndSaturday();
    const TDateTime friday = EncodeDate(2024, 3, 15);
    // With true the time of day counts, and 18:00 itself is already closed because the range ends
    // before it. With false the time is ignored and a day counts as open if it has open hours, so
    // Friday 3:00 passes and Sunday doesn't.
    EXPECT_TRUE(s.IsOpened(friday + EncodeTime(9, 0, 0, 0), true));
    EXPECT_TRUE(s.IsOpened(friday + EncodeTime(17, 59, 59, 0), true));
    EXPECT_FALSE(s.IsOpened(friday + EncodeTime(18, 0, 0, 0), true));
    EXPECT_FALSE(s.IsOpened(friday + EncodeTime(8, 59, 0, 0), true));
    EXPECT_TRUE(s.IsOpened(friday + EncodeTime(3, 0, 0, 0), false));
    EXPECT_FALSE(s.IsOpened(friday + 2, false)); // Sunday

    EXPECT_EQ(TSchedule::GetCellStartTime(0), 0.0);
    EXPECT_EQ(TSchedule::GetCellStartTime(110), EncodeTime(9, 10, 0, 0));
    EXPECT_EQ(TSchedule::GetCellEndTime(110), EncodeTime(9, 15, 0, 0));
    // The end of the last cell is 1.0, a whole day, and not 0.0, so that an end time stays greater
    // than its start.
    EXPECT_EQ(TSchedule::GetCellEndTime(287), 1.0);
}
