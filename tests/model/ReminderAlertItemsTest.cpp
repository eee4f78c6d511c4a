/*
 * Exercises a reminder together with its list of alert actions: default values, date and state
 * changes, computed alert times, and storage as binary records, XML and CSV. Actions are looked up
 * by a numeric code, and some exist only once they have been asked for, so list order follows
 * creation and not the code. The helpers at the top save and load records in memory, list the
 * active codes and fill a reminder with values that differ from the defaults. The setters affect
 * one another, for instance a new date resets the alert index, so the order of calls in the tests
 * matters.
 */
#include "foundation/CSVUtils.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "model/ReminderAlertItems.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

// Lets GoogleTest print a QString as text in failure messages. The function is found through the
// argument's namespace, so it has to stay in the global one, next to QString, and not move into
// the unnamed namespace below.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// 2024-03-20 and 2024-03-15 09:30 (plain numbers: no calendar code runs at static start-up).
constexpr TDateTime KDay = 45371.0;
// Half past nine is 9.5 hours, and 9.5 / 24 is about 0.395833 of a day.
const TDateTime KAt = 45366.0 + 9.5 / 24;

// Returns the record as written in the given format version, so a test can check its size or feed
// it back through Load.
QByteArray Saved(const TReminderItem &r, int aVersion)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    r.SaveToStream(b, aVersion);
    return b.data();
}

// The bytes are taken by value because QBuffer needs a modifiable array that outlives it. An
// exception from the reader passes straight to the caller.
void Load(TReminderItem &r, QByteArray aBytes)
{
    QBuffer b(&aBytes);
    b.open(QIODevice::ReadOnly);
    r.LoadFromStream(b);
    // The reader must stop exactly at the end of its record. Leftover bytes would shift whatever
    // follows it in a larger stream.
    EXPECT_EQ(b.pos(), aBytes.size());
}

// Runs the given writer on an in-memory buffer, so an expected record can be put together field by
// field without the code under test.
template <typename F> QByteArray Bytes(F aWrite)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    aWrite(b);
    return b.data();
}

// Active codes in list order.
QList<int> ActiveCodes(const TReminderItem &r)
{
    // The order is kept on purpose, because comparisons with a QList also check the order in which
    // actions were created.
    QList<int> codes;
    for (int i = 0; i < r.AlertActions().Count(); ++i)
        if (r.AlertActions().GetAlertAction(i)->IsActive())
            codes << r.AlertActions().GetAlertAction(i)->AlertType();
    return codes;
}

// A reminder with every field away from its default.
void Configure(TReminderItem &r)
{
    // The date has to come first. A new reminder date enables the reminder and resets the alert
    // index to 0, which would undo the index of 2 set below.
    r.SetReminderDateTime(KAt);
    r.SetIsAutoAlertEnabled(true);
    r.SetAutoAlertDelta(5 * OneMinute);
    r.SetLimitAutoAlertCount(false);
    r.SetMaxAutoAlertCount(7);
    r.SetAutoAlertIndex(2);
    r.GetAlertAction(KAlertSendEmail).SetIsActive(true);
    r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails = QStringLiteral("a@b");
    // Code 101 is not among the seven initial actions, so this request creates it.
    r.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile = QStringLiteral("p.wav");
    r.GetAlertAction(KAlertPPCPlaySound).SetIsActive(true);
}

// IsEqualAlertActions looks at neither the codes 7, 100 and 101 nor the alert index, so those are
// compared separately here.
bool SameReminder(const TReminderItem &a, const TReminderItem &b)
{
    return a.ReminderDateTime() == b.ReminderDateTime() && a.NextAlertDateTime() == b.NextAlertDateTime() &&
           a.AutoAlertIndex() == b.AutoAlertIndex() && a.ReminderState() == b.ReminderState() &&
           a.TimeShown() == b.TimeShown() && a.IsEqualAlertActions(b) && ActiveCodes(a) == ActiveCodes(b) &&
           a.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile ==
               b.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile;
}

// Returns the message so that tests can compare its text. Exceptions that do not derive from
// Exception are not caught.
QString ErrorOf(const std::function<void()> &aCall)
{
    try {
        aCall();
    } catch (const Exception &e) {
        return e.Message();
    }
    // A visible marker makes a missing exception fail the comparison, even where an empty message
    // would have matched.
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Reminder, DefaultsAndDescriptions)
{
    TReminderItem r;
    // A new reminder holds codes 0 to 6, with only code 0 active. Codes 7, 100 and 101 are added
    // on first request.
    EXPECT_EQ(r.AlertActions().Count(), 7);
    EXPECT_EQ(ActiveCodes(r), QList<int>{0});
    EXPECT_EQ(r.ReminderState(), rstDisabled);
    EXPECT_EQ(r.AlertsDescription(), QStringLiteral("Reminders window"));
    r.SetIsAutoAlertEnabled(true);
    EXPECT_EQ(r.AlertsDescription(), QStringLiteral("Reminders window; Repeat Alert actions."));
    // With no active action the list part is empty, but the repeat text keeps its separator, so
    // the description starts with a semicolon.
    r.GetAlertAction(KAlertActivateReminderWnd).SetIsActive(false);
    EXPECT_EQ(r.AlertsDescription(), QStringLiteral("; Repeat Alert actions."));
    r.SetIsAutoAlertEnabled(false);
    r.GetAlertAction(KAlertSendEmail).SetIsActive(true);
    r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails = QStringLiteral("a@b");
    r.GetAlertAction(KAlertRunApp).SetIsActive(true);
    r.Action<TAlertActRunApp>(KAlertRunApp).RunAppPath = QStringLiteral("/bin/x");
    r.GetAlertAction(KAlertAnimateInTray).SetIsActive(true);
    // The texts follow list order, not the order of activation. Here both run 2, 3, 6.
    EXPECT_EQ(r.AlertsDescription(), QStringLiteral("Send e-mail to: a@b; Run application: /bin/x; Animate in tray"));

    // Three decimals are chosen so that rounding to two shows: 0.125 becomes 0.13.
    r.SetAutoAlertDelta(0.125);
    r.Action<TAlertActPlaySound>(KAlertPlaySound).CustomAudioFile = QStringLiteral("ding.wav");
    // The numbers are the delta, the limit flag with true shown as -1, the maximum of 3 and the
    // index of 0. The text after the last comma is empty because no sound is set for code 101.
    EXPECT_EQ(r.AdvancedDescription(), QStringLiteral("Advanced: 0.13, -1, 3, 0, a@b, /bin/x, ding.wav, "));
    TFormatSettings fs = TEnvironment::Get().FormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    // The description takes its decimal separator from the shared settings at the time of the
    // call, so the same reminder now gives 0,13.
    TEnvironment::Get().SetFormatSettings(fs);
    EXPECT_TRUE(r.AdvancedDescription().startsWith(QStringLiteral("Advanced: 0,13, -1,")));
    EXPECT_EQ(r.AlertActions().Count(), 8); // asking for code 101 created it

    // A code that belongs to no kind of action throws and adds nothing to the list.
    EXPECT_THROW(r.GetAlertAction(8), TZUVInternalError);
    EXPECT_EQ(ErrorOf([&] { r.GetAlertAction(99); }), QStringLiteral("Internal error. New action has not been added"));
    EXPECT_EQ(r.Action<TAlertActPlaySound>(KAlertPlaySound).AudioFile(), QStringLiteral("ding.wav"));
    // Without a custom file the sound action reports an empty path, while the line above returns
    // the custom one.
    EXPECT_EQ(TAlertActPlaySound().AudioFile(), QString());
    // A list holds at most one action of each kind. Code 3 is already there, so adding another is
    // refused, and so is a null action on the next line.
    EXPECT_THROW(r.AlertActions().Add(CreateAlertAction(KAlertRunApp)), EArgumentError);
    EXPECT_THROW(r.AlertActions().PutAlertAction(0, nullptr), EArgumentError);
    EXPECT_FALSE(r.CheckRunAlerts(Now(), nullptr));
}

TEST(Reminder, DateChangesKeepDatesConsistent)
{
    TReminderItem r;
    // Sets an index other than 0, so the reset caused by the new date below can be seen.
    r.SetAutoAlertIndex(2);
    r.SetReminderDateTime(KDay);
    // A date without a time is stored with 1e-8 of a day added, a little under one millisecond.
    // Comparing with plain KDay would fail.
    EXPECT_EQ(r.ReminderDateTime(), KDay + 1e-8);
    EXPECT_EQ(r.NextAlertDateTime(), KDay + 1e-8);
    EXPECT_EQ(r.ReminderState(), rstEnabled);
    EXPECT_EQ(r.AutoAlertIndex(), 0);

    // Setting the same date-only reminder again keeps a snooze.
    r.DoSnooze(10 * OneMinute);
    // A snooze counts from the current time, here the tests' fixed clock, and not from the
    // reminder date, which stays as it was.
    const TDateTime snoozed = zuvtest::FixedNow() + 10 * OneMinute;
    EXPECT_EQ(r.NextAlertDateTime(), snoozed);
    // The index is changed before the repeated call because a re-arm would set it back to 0. The
    // incoming KDay has to be compared after the small addition, or it would look like a new date.
    r.SetAutoAlertIndex(1);
    r.SetReminderDateTime(KDay);
    EXPECT_EQ(r.NextAlertDateTime(), snoozed);
    EXPECT_EQ(r.AutoAlertIndex(), 1);

    // A different value re-arms; the same one while dismissed re-enables.
    r.SetReminderDateTime(KAt);
    EXPECT_EQ(r.ReminderDateTime(), KAt);
    EXPECT_EQ(r.NextAlertDateTime(), KAt);
    // TimeShown is given a value so that the dismissal can be seen to clear it along with the next
    // alert.
    r.SetTimeShown(KAt + OneMinute);
    r.DismissReminder();
    EXPECT_EQ(r.ReminderState(), rstDismissed);
    EXPECT_EQ(r.NextAlertDateTime(), 0.0);
    EXPECT_EQ(r.TimeShown(), 0.0);
    // The date is unchanged, but the reminder was dismissed, so it becomes enabled and gets its
    // next alert back.
    r.SetReminderDateTime(KAt);
    EXPECT_EQ(r.ReminderState(), rstEnabled);
    EXPECT_EQ(r.NextAlertDateTime(), KAt);

    // Enabling again restores the next alert from the reminder time.
    r.SetReminderState(rstDisabled);
    // Disabling clears the next alert but keeps the reminder date, and that is what enabling again
    // starts from.
    EXPECT_EQ(r.NextAlertDateTime(), 0.0);
    r.SetReminderState(rstEnabled);
    EXPECT_EQ(r.NextAlertDateTime(), KAt);

    // TimeShown survives only an unchanged, non-zero next alert.
    r.SetTimeShown(KAt);
    // Setting the same next alert keeps the time shown. Moving it by a day, as below, clears the
    // value because it belonged to the earlier alert.
    r.SetNextAlertDateTime(KAt);
    EXPECT_EQ(r.TimeShown(), KAt);
    r.SetNextAlertDateTime(KAt + 1);
    EXPECT_EQ(r.TimeShown(), 0.0);

    // Moving without enabling leaves the state and the index.
    r.DismissReminder();
    r.SetAutoAlertIndex(2);
    // With false the date and the next alert move, but a dismissed reminder stays dismissed and
    // the index keeps its 2.
    r.SetNewReminderDateTime(KDay, false);
    EXPECT_EQ(r.ReminderState(), rstDismissed);
    EXPECT_EQ(r.NextAlertDateTime(), KDay + 1e-8);
    EXPECT_EQ(r.AutoAlertIndex(), 2);
}

TEST(Reminder, AlertTimeComputations)
{
    // A quarter of an hour as a fraction of a day, 15 / 1440.
    const TDateTime delta = 15 * OneMinute;
    struct TCase
    {
        const char *Name;
        bool Auto, Limit;
        // With a maximum of 3, index 1 still allows another alert, because 1 + 1 is below 3, but
        // index 2 does not. Without the limit an index of 9 is fine. The lowest 32-bit maximum
        // must give 0 as well, where subtracting 1 from it would overflow.
        int Max, Index;
        // The delta is added to the time shown when there is one, and otherwise to the next alert.
        // With neither, the result is 0, not a time just after day zero.
        TDateTime Shown, Next, Expected;
    } cases[] = {
        {"off", false, true, 3, 0, 0, KAt, 0},
        {"index 0", true, true, 3, 0, 0, KAt, KAt + delta},
        {"index 1", true, true, 3, 1, 0, KAt, KAt + delta},
        {"index 2 reaches the limit", true, true, 3, 2, 0, KAt, 0},
        {"no limit", true, false, 3, 9, 0, KAt, KAt + delta},
        {"from the time shown", true, true, 3, 0, KAt + 1, KAt, KAt + 1 + delta},
        {"nothing to start from", true, true, 3, 0, 0, 0, 0},
        {"lowest maximum", true, true, std::numeric_limits<qint32>::min(), 0, 0, KAt, 0},
    };
    for (const TCase &c : cases) {
        TReminderItem r;
        // This has to come before SetTimeShown, since changing the next alert clears the time
        // shown and would spoil the row that counts from it.
        r.SetNextAlertDateTime(c.Next);
        r.SetTimeShown(c.Shown);
        r.SetIsAutoAlertEnabled(c.Auto);
        r.SetLimitAutoAlertCount(c.Limit);
        r.SetMaxAutoAlertCount(c.Max);
        r.SetAutoAlertIndex(c.Index);
        r.SetAutoAlertDelta(delta);
        EXPECT_EQ(r.NextAutoAlertDateTime(), c.Expected) << c.Name;
    }

    // In the reminders window: enabled, due by now (2024-03-15 10:30) and code 0 on.
    TReminderItem w;
    w.SetReminderDateTime(KAt);
    EXPECT_TRUE(w.IsReminderMightBeInRemindersWindow());
    // An alert due exactly now counts as due. One minute later, as below, it does not.
    w.SetNextAlertDateTime(zuvtest::FixedNow());
    EXPECT_TRUE(w.IsReminderMightBeInRemindersWindow());
    w.SetNextAlertDateTime(zuvtest::FixedNow() + OneMinute);
    EXPECT_FALSE(w.IsReminderMightBeInRemindersWindow());
    w.SetNextAlertDateTime(KAt);
    w.GetAlertAction(KAlertActivateReminderWnd).SetIsActive(false);
    EXPECT_FALSE(w.IsReminderMightBeInRemindersWindow());
    w.GetAlertAction(KAlertActivateReminderWnd).SetIsActive(true);
    // The action is switched on again first, so the dismissal alone accounts for the false that
    // follows.
    w.DismissReminder();
    EXPECT_FALSE(w.IsReminderMightBeInRemindersWindow());
}

TEST(Reminder, StreamRecordBytes)
{
    TReminderItem r;
    Configure(r);
    // The record opens with the format version and then the reminder and next alert times, which
    // are equal here. It continues with flags, delta, maximum, index and state, and ends with the
    // actions.
    const QByteArray expected = Bytes([&](QIODevice &s) {
        WriteInt32(s, 3);
        WriteDouble(s, KAt);
        WriteDouble(s, KAt);
        WriteByte(s, 0);
        WriteByte(s, 1);
        WriteDouble(s, 5 * OneMinute);
        WriteByte(s, 0);
        WriteInt32(s, 7);
        WriteInt32(s, 2);
        WriteInt32(s, 1);
        // Each action writes one byte for its active flag. Codes 2, 3, 5 and 101 add a text as a
        // 32-bit length followed by its bytes, so an empty text takes four bytes. The order is
        // fixed at 0 to 6, then 100, 101 and 7, even though this reminder created 101 first.
        WriteByte(s, 1);                         // 0
        WriteByte(s, 0);                         // 1
        WriteByte(s, 1);                         // 2
        WriteInt32(s, 3), s.write("a@b");        //   Emails
        WriteByte(s, 0), WriteInt32(s, 0);       // 3
        WriteByte(s, 0);                         // 4
        WriteByte(s, 0), WriteInt32(s, 0);       // 5
        WriteByte(s, 0);                         // 6
        WriteByte(s, 0);                         // 100
        WriteByte(s, 1), WriteInt32(s, 5);       // 101
        s.write("p.wav");
        WriteByte(s, 0);                         // 7
    });
    EXPECT_EQ(Saved(r, 3), expected);
    // The fields before the actions take 43 bytes, codes 0 to 6 take 22 and the last three take
    // 12, which makes 77.
    EXPECT_EQ(expected.size(), 77);

    TReminderItem fresh;
    // With empty texts the first seven actions take 19 bytes, so version 1 has 43 + 19 = 62.
    // Version 2 adds 100 and 101 for 6 more, and version 3 adds one byte for code 7.
    EXPECT_EQ(Saved(fresh, 1).size(), 62);
    EXPECT_EQ(Saved(fresh, 2).size(), 68);
    EXPECT_EQ(Saved(fresh, 3).size(), 69);

    TReminderItem back;
    Load(back, expected);
    EXPECT_TRUE(SameReminder(back, r));
    EXPECT_EQ(back.Action<TAlertActSendEmail>(KAlertSendEmail).Emails, QStringLiteral("a@b"));

    // A version-1 record leaves the handheld actions as they were.
    TReminderItem v1;
    // Code 7 is switched on beforehand, so a reader that reset the actions a version-1 record does
    // not hold would be noticed.
    v1.GetAlertAction(KAlertMobileLED).SetIsActive(true);
    Load(v1, Saved(r, 1));
    EXPECT_TRUE(v1.GetAlertAction(KAlertMobileLED).IsActive());
    // The source had code 101 active, but version 1 does not carry it, so it is off here.
    EXPECT_FALSE(v1.GetAlertAction(KAlertPPCPlaySound).IsActive());
    EXPECT_TRUE(v1.GetAlertAction(KAlertSendEmail).IsActive());
}

TEST(Reminder, BadStreamsChangeNothing)
{
    TReminderItem r;
    Configure(r);
    QByteArray newer = Saved(r, 3);
    // The version number comes first in the record, and 4 is above the newest version written,
    // which is 3.
    newer[0] = 4;
    TReminderItem target;
    target.SetReminderDateTime(KDay);
    const QString msg = ErrorOf([&] { Load(target, newer); });
    EXPECT_EQ(msg, FormatNewerVersionMessage());
    EXPECT_EQ(target.ReminderDateTime(), KDay + 1e-8);

    // The cuts fall inside the version number, right after the two dates, between the flag and the
    // text length of code 5, and just before the last byte. The reader therefore must not apply
    // anything until the whole record has been read.
    for (int cut : {2, 20, 60, 76}) {
        TReminderItem t;
        t.SetReminderDateTime(KDay);
        QByteArray data = Saved(r, 3).left(cut);
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        EXPECT_THROW(t.LoadFromStream(b), EReadError) << cut;
        EXPECT_EQ(t.ReminderDateTime(), KDay + 1e-8) << cut;
        EXPECT_EQ(ActiveCodes(t), QList<int>{0}) << cut;
        // Even the cut at 76, where 100 and 101 had already been read, leaves no new action behind
        // in the list.
        EXPECT_EQ(t.AlertActions().Count(), 7) << cut;
    }
}

TEST(Reminder, XmlForm)
{
    TReminderItem r;
    Configure(r);
    // The new time differs from the one Configure set, so the index falls back to 0, and the
    // attributes below show that. Dropping the seconds gives 09:30 again, while rounding 45.5
    // seconds would have given 09:31.
    r.SetReminderDateTime(KAt + 45.5 * OneSecond); // seconds are not written
    TXMLDocument doc;
    TXMLNode task = doc.CreateDocument(QStringLiteral("Task"));
    r.SaveToXML(task);
    // Saving asks for each kind of action, which creates the missing ones, so the list grows from
    // 8 to 10.
    EXPECT_EQ(r.AlertActions().Count(), 10);

    QStringList attrs;
    for (const auto &[name, value] : task.Attributes())
        attrs << name + QLatin1Char('=') + value;
    // True is written as -1 and false as 0, and fractions have nine decimals with a point. The
    // time shown is not among the attributes.
    EXPECT_EQ(attrs, (QStringList{QStringLiteral("ReminderDateTime=45366.395833333"),
                                  QStringLiteral("NextAlertDateTime=45366.395833333"),
                                  QStringLiteral("IsAutoAlertEnabled=-1"), QStringLiteral("AutoAlertDelta=0.003472222"),
                                  QStringLiteral("LimitAutoAlertCount=0"), QStringLiteral("MaxAutoAlertCount=7"),
                                  QStringLiteral("AutoAlertIndex=0"), QStringLiteral("ReminderState=1")}));
    QStringList children;
    for (const TXMLNode &c : task.Children()) {
        QString s = c.NodeName();
        for (const auto &[name, value] : c.Attributes())
            s += QLatin1Char(' ') + name + QLatin1Char('=') + value;
        children << s;
    }
    // Only active actions are written, each as its own element, and a text attribute appears only
    // with the kind that has one.
    EXPECT_EQ(children, (QStringList{QStringLiteral("Alert AlertType=0"),
                                     QStringLiteral("Alert AlertType=2 Emails=a@b"),
                                     QStringLiteral("Alert AlertType=101 PPCAudioFile=p.wav")}));

    // Reading replaces the earlier actions and values.
    TReminderItem back;
    // These two are switched on to show that loading turns off actions the XML does not mention.
    back.GetAlertAction(KAlertRunApp).SetIsActive(true);
    back.GetAlertAction(KAlertMobileLED).SetIsActive(true);
    back.LoadFromXML(task);
    // The nine-decimal text does not give back the exact value of KAt, so the expected number goes
    // through the same conversion.
    EXPECT_EQ(back.ReminderDateTime(), FloatToInvariantText9(KAt).toDouble());
    EXPECT_EQ(back.MaxAutoAlertCount(), 7);
    EXPECT_FALSE(back.LimitAutoAlertCount());
    EXPECT_EQ(ActiveCodes(back), (QList<int>{0, 2, 101}));
    EXPECT_EQ(back.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile, QStringLiteral("p.wav"));
    EXPECT_EQ(back.AutoAlertDelta(), 0.003472222); // nine decimals
    EXPECT_EQ(back.Action<TAlertActSendEmail>(KAlertSendEmail).Emails, QStringLiteral("a@b"));
}

TEST(Reminder, XmlReadingRules)
{
    // Parses the text and loads from its root element. The reminder is passed in, so successive
    // calls show what a later load keeps from an earlier one.
    const auto load = [](TReminderItem &r, const QString &aXml) {
        TXMLDocument doc;
        doc.LoadFromString(aXml);
        r.LoadFromXML(doc.DocumentElement());
    };

    // No "Alert" child: everything off, code 0 included; absent and empty attributes keep values.
    TReminderItem r;
    r.SetMaxAutoAlertCount(9);
    // The empty maximum must leave the 9 set above, and the word true is accepted as well as
    // numbers.
    load(r, QStringLiteral("<Task IsAutoAlertEnabled='true' MaxAutoAlertCount='' ReminderState='2'/>"));
    EXPECT_EQ(ActiveCodes(r), QList<int>{});
    EXPECT_TRUE(r.IsAutoAlertEnabled());
    EXPECT_EQ(r.MaxAutoAlertCount(), 9);
    EXPECT_EQ(r.ReminderState(), rstDismissed);

    // Other children and unreadable codes are skipped; trimmed texts.
    load(r, QStringLiteral("<Task><alert AlertType='3' AppPath='  /bin/run '/><Alert AlertType='x'/><Note/>"
                           "<Alert AlertType='5'/></Task>"));
    // The element name matches in either case. The code 'x' is not a number and is passed over,
    // unlike 55 further down, which is a number of no known kind and makes the whole load fail.
    EXPECT_EQ(ActiveCodes(r), (QList<int>{3, 5}));
    EXPECT_EQ(r.Action<TAlertActRunApp>(KAlertRunApp).RunAppPath, QStringLiteral("/bin/run"));

    // Date numbers outside the calendar could not be written again: they read as no number.
    r.SetReminderDateTime(45000);
    // 3000000 would fall after the year 9999 and -700000 before the year 1. Such values become 0
    // and do not keep the earlier ones, so the 45000 set above has to disappear.
    load(r, QStringLiteral("<Task ReminderDateTime='1e300' NextAlertDateTime='3000000' AutoAlertDelta='-700000'/>"));
    EXPECT_EQ(r.ReminderDateTime(), 0);
    EXPECT_EQ(r.NextAlertDateTime(), 0);
    EXPECT_EQ(r.AutoAlertDelta(), 0);
    load(r, QStringLiteral("<Task ReminderDateTime='45357.5' AutoAlertDelta='0.25'/>"));
    EXPECT_EQ(r.ReminderDateTime(), 45357.5);
    EXPECT_EQ(r.AutoAlertDelta(), 0.25);
    // Numbers the writer could not carry again (beyond the calendar, not finite) read as 0.
    for (const char *value : {"4294967296", "-1e300", "nan", "inf"}) {
        SCOPED_TRACE(value);
        TReminderItem far;
        // QString::arg replaces each %1, so a single value reaches all three attributes.
        load(far, QStringLiteral("<Task ReminderDateTime='%1' NextAlertDateTime='%1' AutoAlertDelta='%1'/>")
                      .arg(QLatin1String(value)));
        EXPECT_EQ(far.ReminderDateTime(), 0);
        EXPECT_EQ(far.NextAlertDateTime(), 0);
        EXPECT_EQ(far.AutoAlertDelta(), 0);
        TXMLDocument out;
        // Once the values are 0, writing must work. A number kept as it came would make this call
        // throw.
        EXPECT_NO_THROW(far.SaveToXML(out.CreateDocument(QStringLiteral("Task"))));
    }

    // Errors: nothing changes.
    const QList<int> before = ActiveCodes(r);
    EXPECT_EQ(ErrorOf([&] { load(r, QStringLiteral("<Task><Alert AlertType='55'/></Task>")); }),
              QStringLiteral("Internal error. New action has not been added"));
    EXPECT_THROW(load(r, QStringLiteral("<Task IsAutoAlertEnabled='yes'/>")), EConvertError);
    EXPECT_THROW(load(r, QStringLiteral("<Task AutoAlertIndex='1.5'><Alert AlertType='1'/></Task>")), EConvertError);
    EXPECT_EQ(ActiveCodes(r), before);
    // The flag still comes from the first load, so the rejected word yes did not reset it.
    EXPECT_TRUE(r.IsAutoAlertEnabled());
}

TEST(Reminder, AssignCopiesActionsByKind)
{
    TReminderItem src;
    Configure(src);
    src.SetTimeShown(KAt);
    // The source created 101 before 7 and 100; the target asks in another order.
    src.GetAlertAction(KAlertMobileLED);
    // The source's list now ends in 101, 7, 100 and the target's in 7, 100, 101. Copying by list
    // position would put values into actions of another kind.
    src.GetAlertAction(KAlertPPCVibrate);
    TReminderItem dst;
    dst.GetAlertAction(KAlertMobileLED);
    // Active only in the target, so copying must turn it off as well as turn others on.
    dst.GetAlertAction(KAlertPPCVibrate).SetIsActive(true);
    dst.GetAlertAction(KAlertPPCPlaySound);
    dst.SetTimeShown(KDay);

    // With true as the first argument, the alert settings and actions are copied, but the dates,
    // the state and the time shown remain the target's own.
    dst.Assign(src, true, false);
    EXPECT_FALSE(dst.GetAlertAction(KAlertMobileLED).IsActive());
    EXPECT_FALSE(dst.GetAlertAction(KAlertPPCVibrate).IsActive());
    EXPECT_TRUE(dst.GetAlertAction(KAlertPPCPlaySound).IsActive());
    EXPECT_EQ(dst.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile, QStringLiteral("p.wav"));
    EXPECT_TRUE(dst.IsEqualAlertActions(src));
    EXPECT_EQ(dst.ReminderDateTime(), 0.0); // only settings
    EXPECT_EQ(dst.ReminderState(), rstDisabled);
    EXPECT_EQ(dst.TimeShown(), KDay);

    // A kind the source never created is copied as a new one of that kind.
    TReminderItem plain;
    // The plain reminder has no 7, 100 or 101, so the copy must reset the target's code 101, which
    // was active, and not leave it as it was.
    dst.Assign(plain, false, true);
    EXPECT_EQ(ActiveCodes(dst), QList<int>{0});
    EXPECT_EQ(dst.TimeShown(), 0.0);
    dst.Assign(src, false, false);
    EXPECT_EQ(dst.ReminderDateTime(), KAt);
    EXPECT_EQ(dst.NextAlertDateTime(), KAt);
    EXPECT_EQ(dst.ReminderState(), rstEnabled);
    // A full copy keeps the source's index of 2. Setting the date through the ordinary setter
    // would have reset it to 0.
    EXPECT_EQ(dst.AutoAlertIndex(), 2);
}

TEST(Reminder, EqualAlertActions)
{
    struct TCase
    {
        const char *Name;
        // The change is applied to one of two new reminders, so each row tests a single
        // difference.
        std::function<void(TReminderItem &)> Change;
        // True marks what the comparison ignores: the alert index, which is progress and not a
        // setting, and the codes 7, 100 and 101 with their texts.
        bool Equal;
    } cases[] = {
        {"auto alert", [](TReminderItem &r) { r.SetIsAutoAlertEnabled(true); }, false},
        {"delta", [](TReminderItem &r) { r.SetAutoAlertDelta(1); }, false},
        {"limit", [](TReminderItem &r) { r.SetLimitAutoAlertCount(false); }, false},
        {"max", [](TReminderItem &r) { r.SetMaxAutoAlertCount(4); }, false},
        {"tray", [](TReminderItem &r) { r.GetAlertAction(6).SetIsActive(true); }, false},
        {"emails", [](TReminderItem &r) { r.Action<TAlertActSendEmail>(2).Emails = QStringLiteral("x"); }, false},
        {"app", [](TReminderItem &r) { r.Action<TAlertActRunApp>(3).RunAppPath = QStringLiteral("x"); }, false},
        {"sound", [](TReminderItem &r) { r.Action<TAlertActPlaySound>(5).CustomAudioFile = QStringLiteral("x"); },
         false},
        {"index", [](TReminderItem &r) { r.SetAutoAlertIndex(2); }, true},
        {"led", [](TReminderItem &r) { r.GetAlertAction(7).SetIsActive(true); }, true},
        {"vibrate", [](TReminderItem &r) { r.GetAlertAction(100).SetIsActive(true); }, true},
        {"ppc sound", [](TReminderItem &r) { r.Action<TAlertActPPCPlaySound>(101).AudioFile = QStringLiteral("x"); },
         true},
    };
    for (const TCase &c : cases) {
        TReminderItem a, b;
        c.Change(b);
        EXPECT_EQ(a.IsEqualAlertActions(b), c.Equal) << c.Name;
    }
}

TEST(Reminder, CsvValuesOutsideTheCalendarReadAsNone)
{
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/sync.csv");
    zuvtest::WriteFile(path, "[Tasks]\r\n"
                             "Reminder,NextAlert,AutoAlertDelta\r\n"
                             "1e300,1e300,-1e300\r\n");
    TCSVDataSetUTF8 ds(path);
    ASSERT_TRUE(ds.OpenSection(QStringLiteral("Tasks")));
    TReminderItem r;
    // Starts from real dates, so a 0 afterwards comes from the file and is not the default.
    // Unreadable text would have kept these dates, but a number out of range replaces them.
    r.SetNewReminderDateTime(KAt, true);
    r.ReadFromCSV(ds);
    EXPECT_EQ(r.ReminderDateTime(), 0);
    EXPECT_EQ(r.NextAlertDateTime(), 0);
    EXPECT_EQ(r.AutoAlertDelta(), 0);
    // The reminder can be written as XML again, and keeps its values through a stream.
    TXMLDocument doc;
    EXPECT_NO_THROW(r.SaveToXML(doc.CreateDocument(QStringLiteral("Task"))));
    TReminderItem back;
    Load(back, Saved(r, 3));
    // Comparing the saved bytes covers each field of the record at once.
    EXPECT_EQ(Saved(back, 3), Saved(r, 3));
}

TEST(Reminder, CsvFields)
{
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/sync.csv");
    // The first record fills each column, and its quoted address list contains a comma. The second
    // has nine values for thirteen columns, with empty and unreadable ones among them. The other
    // section has a single column.
    zuvtest::WriteFile(path, "[Tasks]\r\n"
                             "Reminder,NextAlert,AutoAlert,AutoAlertDelta,LimitAutoAlertCount,MaxAutoAlertCount,"
                             "AutoAlertIndex,ReminderState,AlertAction,Email,AppPath,AudioFile,PPCAudioFile\r\n"
                             "45366.5,45366.75,1,0.01,0,5,1,2,393222,\"a@b,c@d\",/bin/x,ding.wav,p.wav\r\n"
                             "45367,,x,,,,,,x\r\n"
                             "[Short]\r\n"
                             "Reminder\r\n"
                             "45368\r\n");
    TCSVDataSetUTF8 ds(path);
    ASSERT_TRUE(ds.OpenSection(QStringLiteral("Tasks")));

    TReminderItem r;
    // Gives the time shown a value, so the new next alert from the file can be seen to clear it.
    r.SetTimeShown(KAt);
    // Opening the section already puts the data set on its first record. Next is called only
    // before the second.
    r.ReadFromCSV(ds);
    EXPECT_EQ(r.ReminderDateTime(), 45366.5);
    EXPECT_EQ(r.NextAlertDateTime(), 45366.75);
    EXPECT_EQ(r.TimeShown(), 0.0);
    EXPECT_TRUE(r.IsAutoAlertEnabled());
    EXPECT_EQ(r.AutoAlertDelta(), 0.01);
    EXPECT_FALSE(r.LimitAutoAlertCount());
    EXPECT_EQ(r.MaxAutoAlertCount(), 5);
    EXPECT_EQ(r.AutoAlertIndex(), 1);
    EXPECT_EQ(r.ReminderState(), rstDismissed);
    // 393222 = 2 + 4 + 131072 + 262144: codes 1, 2, 100 and 7.
    EXPECT_EQ(ActiveCodes(r), (QList<int>{1, 2, 100, 7}));
    // Encoding reverses the decoding: each active code adds its bit, so the four codes give the
    // same number again.
    EXPECT_EQ(r.EncodeReminderAlertsToCSV(), 393222);
    EXPECT_EQ(r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails, QStringLiteral("a@b,c@d"));
    EXPECT_EQ(r.Action<TAlertActRunApp>(KAlertRunApp).RunAppPath, QStringLiteral("/bin/x"));
    EXPECT_EQ(r.Action<TAlertActPlaySound>(KAlertPlaySound).CustomAudioFile, QStringLiteral("ding.wav"));
    EXPECT_EQ(r.Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile, QStringLiteral("p.wav"));

    // Unreadable or empty fields keep the current values; an unreadable mask means code 0.
    ds.Next();
    r.ReadFromCSV(ds);
    // The whole date is stored as read. The small addition made by SetReminderDateTime does not
    // happen here.
    EXPECT_EQ(r.ReminderDateTime(), 45367.0);
    // The field is empty in this record, so the next alert is still the one from the first record,
    // although the reminder date has changed.
    EXPECT_EQ(r.NextAlertDateTime(), 45366.75);
    EXPECT_TRUE(r.IsAutoAlertEnabled());
    EXPECT_EQ(r.MaxAutoAlertCount(), 5);
    EXPECT_EQ(ActiveCodes(r), QList<int>{0});
    EXPECT_EQ(r.EncodeReminderAlertsToCSV(), 1);
    // A value missing from a shorter record reads as empty text.
    EXPECT_EQ(r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails, QString());

    // Columns the section lacks keep the current values.
    ASSERT_TRUE(ds.OpenSection(QStringLiteral("Short")));
    // Switched on to show what a missing AlertAction column does. Unlike the other columns, it
    // does not keep the current actions but reads as code 0 alone, so 101 goes off.
    r.GetAlertAction(KAlertPPCPlaySound).SetIsActive(true);
    // The previous record cleared this text. Setting it again separates the two cases: a value
    // missing from a short record empties the text, while a column missing from the section leaves
    // it.
    r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails = QStringLiteral("a@b,c@d");
    r.ReadFromCSV(ds);
    EXPECT_EQ(r.ReminderDateTime(), 45368.0);
    // Reading a new date from CSV does not enable the reminder again, unlike the date setter.
    EXPECT_EQ(r.ReminderState(), rstDismissed);
    EXPECT_EQ(r.Action<TAlertActSendEmail>(KAlertSendEmail).Emails, QStringLiteral("a@b,c@d"));
    EXPECT_EQ(ActiveCodes(r), QList<int>{0});
}
