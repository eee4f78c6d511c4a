/*
 * Keeps one reminder's schedule, repeat settings, state and alert actions, and moves them to and
 * from a binary stream, XML and CSV. Actions are found by numeric code. The constructor creates
 * codes 0 to 6, and further kinds are created the first time something asks for them. The setters
 * tie the reminder date, next alert date, state and time shown together, while the stream and XML
 * loads write the fields directly so that stored values are not altered. Those two loads fill a
 * separate copy and swap it in at the end, so a read that throws leaves the reminder as it was;
 * the CSV import changes it in place.
 */
#include "model/ReminderAlertItems.h"

#include "foundation/CSVUtils.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

#include <cmath>

namespace {

// Codes in the order the XML writer asks for them.
constexpr int KXMLCodeOrder[] = {0, 1, 2, 3, 4, 5, 6, 100, 101, 7};

const QString KAlertElement = QStringLiteral("Alert");
const QString KAlertTypeAttr = QStringLiteral("AlertType");

// True is written as -1. ReadBoolText takes any non-zero integer as true, so the value survives a
// round trip.
QString BoolText(bool aValue)
{
    return aValue ? QStringLiteral("-1") : QStringLiteral("0");
}

// Booleans as the readers of this library accept them: any integer (non-zero is true) or the
// words true and false.
bool ReadBoolText(const QString &aText)
{
    // The trimmed copy is what gets parsed, while the error message quotes the text as it was
    // received.
    const QString t = Trim(aText);
    int v = 0;
    if (TryDecimalTextToInt(t, v))
        return v != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(aText));
}

// Throws instead of falling back to a default, so one bad integer attribute ends the whole XML
// load before anything is swapped in.
qint32 ReadIntText(const QString &aText)
{
    int v = 0;
    if (!TryDecimalTextToInt(Trim(aText), v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return v;
}

// Dates and the auto-alert pause are written without seconds and milliseconds.
QString DateNumberText(TDateTime aValue)
{
    return FloatToInvariantText9(TruncateDateTime(true, true, aValue));
}

// A date number read from a file. One outside the calendar could not be written again, so it
// counts as no number and gives the default.
TDateTime DateNumberDef(const QString &aText, TDateTime aDefault)
{
    // The default serves twice: for text that is not a number, and for a number that the calendar
    // check turns down.
    return CalendarDateTimeOr(InvariantTextToFloatDef(aText, aDefault), aDefault);
}

} // namespace

// ---- Alert actions -------------------------------------------------------------------------

void TAlertAction::DoAlert(QObject *)
{
}

// The base record is just the active flag. Kinds with a text append it after the flag, so their
// load has to read the two in the same order.
void TAlertAction::SaveToStream(QIODevice &aStream) const
{
    WriteBool(aStream, FIsActive);
}

void TAlertAction::LoadFromStream(QIODevice &aStream)
{
    FIsActive = ReadBool(aStream);
}

// An action that is off writes no element at all, and its text is then not kept in the XML. The
// binary stream differs: it stores flag and text for inactive actions too. SaveXMLAttributes is
// the hook where a kind adds its own attributes to the open element.
void TAlertAction::SaveToXML(IXMLElementSink &aParent) const
{
    if (!FIsActive)
        return;
    aParent.StartChild("Alert");
    aParent.Attribute("AlertType", QString::number(AlertType()));
    SaveXMLAttributes(aParent);
    aParent.EndChild();
}

// The element has no flag to read: its presence alone means the action is on, matching SaveToXML,
// which skips inactive ones.
void TAlertAction::LoadFromXML(const TXMLNode &)
{
    FIsActive = true;
}

// Copies only the flag. The text kinds extend this and take the text only when the source is of
// their own class.
void TAlertAction::Assign(const TAlertAction &aSrc)
{
    FIsActive = aSrc.FIsActive;
}

// The four kinds with one text share their stream, XML and copy rules.
#define ZUV_ALERT_TEXT_ACTION(Class, Field, XmlAttr, AlwaysWritten)                                         \
    void Class::SaveToStream(QIODevice &aStream) const                                                    \
    {                                                                                                     \
        TAlertAction::SaveToStream(aStream);                                                              \
        WriteStreamString(aStream, Field);                                                                \
    }                                                                                                     \
    void Class::LoadFromStream(QIODevice &aStream)                                                        \
    {                                                                                                     \
        TAlertAction::LoadFromStream(aStream);                                                            \
        Field = ReadStreamString(aStream);                                                                \
    }                                                                                                     \
    void Class::SaveXMLAttributes(IXMLElementSink &aElement) const                                        \
    {                                                                                                     \
        if ((AlwaysWritten) || !Field.isEmpty())                                                          \
            aElement.Attribute(XmlAttr, Field);                                                           \
    }                                                                                                     \
    void Class::LoadFromXML(const TXMLNode &aXMLNode)                                                     \
    {                                                                                                     \
        TAlertAction::LoadFromXML(aXMLNode);                                                              \
        Field = Trim(aXMLNode.AttributeOr(QStringLiteral(XmlAttr)));                                      \
    }                                                                                                     \
    void Class::Assign(const TAlertAction &aSrc)                                                          \
    {                                                                                                     \
        TAlertAction::Assign(aSrc);                                                                       \
        if (auto *src = dynamic_cast<const Class *>(&aSrc))                                               \
            Field = src->Field;                                                                           \
    }

// With true the attribute is written even when the text is empty; with false an empty text leaves
// it out. Either way it is written only for an active action, because SaveToXML returns early for
// the others.
ZUV_ALERT_TEXT_ACTION(TAlertActSendEmail, Emails, "Emails", true)
ZUV_ALERT_TEXT_ACTION(TAlertActRunApp, RunAppPath, "AppPath", true)
ZUV_ALERT_TEXT_ACTION(TAlertActPlaySound, CustomAudioFile, "AudioFile", false)
ZUV_ALERT_TEXT_ACTION(TAlertActPPCPlaySound, AudioFile, "PPCAudioFile", false)

#undef ZUV_ALERT_TEXT_ACTION

QString TAlertActSendEmail::Description() const
{
    return QStringLiteral("Send e-mail to:") + QLatin1Char(' ') + Emails;
}

QString TAlertActRunApp::Description() const
{
    return QStringLiteral("Run application:") + QLatin1Char(' ') + RunAppPath;
}

// The object made for a code must report that same code from AlertType(), since later lookups
// compare the two. An unknown code gives null, which callers have to handle. A new kind also needs
// a place in KXMLCodeOrder and a bit in AlertActionCSVBit, or XML, Assign and CSV will pass it by.
std::unique_ptr<TAlertAction> CreateAlertAction(int aCode)
{
    switch (aCode) {
    case KAlertActivateReminderWnd:
        return std::make_unique<TAlertActActivateReminderWnd>();
    case KAlertShowAlertWnd:
        return std::make_unique<TAlertActShowAlertWnd>();
    case KAlertSendEmail:
        return std::make_unique<TAlertActSendEmail>();
    case KAlertRunApp:
        return std::make_unique<TAlertActRunApp>();
    case KAlertShowModalDialog:
        return std::make_unique<TAlertActShowModalDialog>();
    case KAlertPlaySound:
        return std::make_unique<TAlertActPlaySound>();
    case KAlertAnimateInTray:
        return std::make_unique<TAlertActAnimateInTray>();
    case KAlertMobileLED:
        return std::make_unique<TAlertActMobileLED>();
    case KAlertPPCVibrate:
        return std::make_unique<TAlertActPPCVibrate>();
    case KAlertPPCPlaySound:
        return std::make_unique<TAlertActPPCPlaySound>();
    default:
        return nullptr;
    }
}

// Codes 0 to 6 use the bit of their own number, so code 3 gives 8. The three mobile kinds have
// fixed bits 16, 17 and 18 instead. An unknown code gives 0, which adds nothing to a mask and
// tests as off.
qint32 AlertActionCSVBit(int aCode)
{
    switch (aCode) {
    case KAlertPPCPlaySound:
        return 65536;
    case KAlertPPCVibrate:
        return 131072;
    case KAlertMobileLED:
        return 262144;
    default:
        return (aCode >= 0 && aCode <= 6) ? (1 << aCode) : 0;
    }
}

// The reminder finds actions by their code, so the list holds no gaps and no second action
// of a kind.
static void CheckNewAction(const TAlertActionList &aList, const TAlertAction *aAction, int aReplacedIndex)
{
    // Must come before the loop, which reads the new action's type.
    if (!aAction)
        throw EArgumentError(QStringLiteral("Internal error. Alert action missing"));
    // The slot being replaced is skipped, so an action may take the place of another of its own
    // kind. Add passes -1, which matches no index, and so compares with the whole list.
    for (int i = 0; i < aList.Count(); ++i)
        if (i != aReplacedIndex && aList.GetAlertAction(i)->AlertType() == aAction->AlertType())
            throw EArgumentError(QStringLiteral("Internal error. Alert action %1 is already in the list")
                                     .arg(aAction->AlertType()));
}

void TAlertActionList::PutAlertAction(int aIndex, std::unique_ptr<TAlertAction> aAction)
{
    FItems.at(aIndex); // range check first
    CheckNewAction(*this, aAction.get(), aIndex);
    // Reached only after both checks, so a rejected action leaves the list unchanged. The
    // assignment destroys the action that was in this slot, and references to it end here.
    FItems[aIndex] = std::move(aAction);
}

// The list owns the action. The returned reference stays valid while more actions are added,
// because the list stores pointers and the action itself does not move.
TAlertAction &TAlertActionList::Add(std::unique_ptr<TAlertAction> aAction)
{
    CheckNewAction(*this, aAction.get(), -1);
    FItems.push_back(std::move(aAction));
    return *FItems.back();
}

// Gives null when the kind has not been created yet. As a kind occurs at most once, the first
// match is the only one.
TAlertAction *TAlertActionList::Find(int aCode) const
{
    for (const auto &a : FItems)
        if (a->AlertType() == aCode)
            return a.get();
    return nullptr;
}

// ---- TReminderItem -------------------------------------------------------------------------

TReminderItem::TReminderItem()
{
    // These seven are always written by SaveToStream, so they exist from the start. The rest wait
    // for EnsureAction.
    for (int code = 0; code <= 6; ++code)
        FAlertActions.Add(CreateAlertAction(code));
}

TReminderItem::~TReminderItem() = default;

// Although const, this may add an action to the list. Even a read such as AdvancedDescription can
// therefore make the list longer, so code that walks it by index should not assume a fixed count
// across calls to GetAlertAction.
TAlertAction &TReminderItem::EnsureAction(int aCode) const
{
    if (TAlertAction *a = FAlertActions.Find(aCode))
        return *a;
    std::unique_ptr<TAlertAction> created = CreateAlertAction(aCode);
    // An unknown code ends in an exception, so callers of GetAlertAction can use the result
    // without a null check.
    if (!created)
        throw TZUVInternalError(QStringLiteral("Internal error. New action has not been added"));
    return FAlertActions.Add(std::move(created));
}

TAlertAction &TReminderItem::GetAlertAction(int aCode)
{
    return EnsureAction(aCode);
}

const TAlertAction &TReminderItem::GetAlertAction(int aCode) const
{
    return EnsureAction(aCode);
}

// Starts the reminder afresh: the next alert moves to the new date, which drops any snooze, and
// the time shown is cleared. The repeat index and the state change only when bEnableReminder is
// set.
void TReminderItem::SetNewReminderDateTime(TDateTime aReminderDateTime, bool bEnableReminder)
{
    TDateTime v = aReminderDateTime;
    // A whole number is a date at midnight. Adding 1e-8 of a day, just under a millisecond, gives
    // it a time part: 45000 becomes 45000.00000001. Zero means no date and must stay exactly zero
    // for the later tests.
    if (v != 0 && v - std::trunc(v) == 0)
        v += 1e-8;
    FReminderDateTime = v;
    SetNextAlertDateTime(v);
    FTimeShown = 0;
    if (bEnableReminder) {
        FAutoAlertIndex = 0;
        SetReminderState(rstEnabled);
    }
}

void TReminderItem::SetReminderDateTime(TDateTime aValue)
{
    // Compare with what would be stored, so that setting the same date-only reminder again
    // does not undo a snooze.
    TDateTime stored = aValue;
    // Has to match the adjustment in SetNewReminderDateTime, or the comparison below would see a
    // midnight date as changed each time.
    if (stored != 0 && stored - std::trunc(stored) == 0)
        stored += 1e-8;
    // With a reminder at 45000.5 snoozed to 45000.6, setting 45000.5 again does nothing and the
    // snooze stays. If the reminder is disabled or dismissed, the same date does restart it.
    if (stored != FReminderDateTime || FReminderState != rstEnabled)
        SetNewReminderDateTime(aValue, true);
}

void TReminderItem::SetNextAlertDateTime(TDateTime aValue)
{
    // A different next alert has not been shown yet, so the time shown no longer applies. Setting
    // the same non-zero date keeps it, and zero clears it in every case.
    if (aValue != FNextAlertDateTime || aValue == 0)
        FTimeShown = 0;
    FNextAlertDateTime = aValue;
}

void TReminderItem::SetReminderState(TReminderState aValue)
{
    // Taken before the field is overwritten, because only a real change to enabled may fill in the
    // next alert date.
    const TReminderState old = FReminderState;
    FReminderState = aValue;
    switch (aValue) {
    case rstEnabled:
        // The reminder date is used only when no next alert is set, so enabling does not overwrite
        // a date that was chosen already.
        if (old != rstEnabled && FNextAlertDateTime == 0)
            SetNextAlertDateTime(FReminderDateTime);
        break;
    case rstDisabled:
    case rstDismissed:
        // With no next alert date the reminder is not due, and NextAutoAlertDateTime has no base
        // to repeat from once the time shown is cleared too.
        SetNextAlertDateTime(0);
        break;
    }
}

// The delay is in days and counts from now, not from the missed alert: 0.5 means twelve hours from
// this moment. State and repeat index stay as they are.
void TReminderItem::DoSnooze(TDateTime aSnoozeDelta)
{
    SetNextAlertDateTime(Now() + aSnoozeDelta);
}

bool TReminderItem::CheckRunAlerts(TDateTime, QObject *)
{
    return false;
}

// Zero has to be excluded explicitly, since it would otherwise pass as a date long past.
bool TReminderItem::IsReminderMightBeInRemindersWindow() const
{
    return FReminderState == rstEnabled && FNextAlertDateTime != 0 && FNextAlertDateTime <= Now() &&
           GetAlertAction(KAlertActivateReminderWnd).IsActive();
}

TDateTime TReminderItem::NextAutoAlertDateTime() const
{
    // Zero is the answer for no further repeat: when repeats are off, when the limit is reached,
    // or when there is no date to count from.
    if (!FIsAutoAlertEnabled)
        return 0;
    // Widened: the count comes from files and may be any Int32.
    if (FLimitAutoAlertCount && qint64(FAutoAlertIndex) >= qint64(FMaxAutoAlertCount) - 1)
        return 0;
    // Repeats run from the moment the alert was shown, or from the due date if it has not been
    // shown. Shown at 45000.5 with a delta of 0.25, the next one falls at 45000.75.
    const TDateTime base = FTimeShown != 0 ? FTimeShown : FNextAlertDateTime;
    return base == 0 ? 0 : base + FAutoAlertDelta;
}

QString TReminderItem::AlertsDescription() const
{
    QStringList parts;
    for (int i = 0; i < FAlertActions.Count(); ++i) {
        const TAlertAction *a = FAlertActions.GetAlertAction(i);
        if (a->IsActive())
            parts << a->Description();
    }
    QString s = parts.join(QStringLiteral("; "));
    if (FIsAutoAlertEnabled)
        s += QStringLiteral("; ") + QStringLiteral("Repeat Alert actions.");
    return s;
}

QString TReminderItem::AdvancedDescription() const
{
    // QString::number uses a point whatever the locale, so the separator from the settings is put
    // in afterwards.
    QString delta = QString::number(FAutoAlertDelta, 'f', 2);
    delta.replace(QLatin1Char('.'), TEnvironment::Get().FormatSettings().DecimalSeparator);
    // All values go into one arg call, which fills the places in a single pass. With chained
    // calls, a path or address containing text such as %1 would be taken for a placeholder.
    return QStringLiteral("Advanced: %1, %2, %3, %4, %5, %6, %7, %8")
        .arg(delta, BoolText(FLimitAutoAlertCount), QString::number(FMaxAutoAlertCount),
             QString::number(FAutoAlertIndex), Action<TAlertActSendEmail>(KAlertSendEmail).Emails,
             Action<TAlertActRunApp>(KAlertRunApp).RunAppPath,
             Action<TAlertActPlaySound>(KAlertPlaySound).CustomAudioFile,
             Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound).AudioFile);
}

// Copies settings and actions, plus dates, repeat index and state unless bOnlySettings is set. The
// source's time shown is not copied: the item keeps its own or, with bResetTimeShown, clears it.
void TReminderItem::Assign(const TReminderItem &aSrc, bool bOnlySettings, bool bResetTimeShown)
{
    if (&aSrc == this) {
        if (bResetTimeShown)
            FTimeShown = 0;
        return;
    }
    if (!bOnlySettings) {
        FReminderDateTime = aSrc.FReminderDateTime;
        FNextAlertDateTime = aSrc.FNextAlertDateTime;
        FAutoAlertIndex = aSrc.FAutoAlertIndex;
        FReminderState = aSrc.FReminderState;
    }
    if (bResetTimeShown)
        FTimeShown = 0;
    FIsAutoAlertEnabled = aSrc.FIsAutoAlertEnabled;
    FAutoAlertDelta = aSrc.FAutoAlertDelta;
    FLimitAutoAlertCount = aSrc.FLimitAutoAlertCount;
    FMaxAutoAlertCount = aSrc.FMaxAutoAlertCount;

    // Kind by kind: the two lists need not hold their actions in the same order. A kind the
    // source has never created counts as a new action of that kind.
    for (int code : KXMLCodeOrder) {
        // If only this item has the kind, it is reset from a fresh action, so an old text does not
        // linger. If neither has it, nothing is created.
        const TAlertAction *src = aSrc.FAlertActions.Find(code);
        TAlertAction *own = FAlertActions.Find(code);
        if (src)
            GetAlertAction(code).Assign(*src);
        else if (own)
            own->Assign(*CreateAlertAction(code));
    }
}

// Compares what the alerts do, not when: dates, state and repeat index take no part. The e-mail,
// application and sound texts count even when their action is off.
bool TReminderItem::IsEqualAlertActions(const TReminderItem &aSrc) const
{
    if (FIsAutoAlertEnabled != aSrc.FIsAutoAlertEnabled || FAutoAlertDelta != aSrc.FAutoAlertDelta ||
        FLimitAutoAlertCount != aSrc.FLimitAutoAlertCount || FMaxAutoAlertCount != aSrc.FMaxAutoAlertCount)
        return false;
    for (int code : {0, 1, 4, 6, 2})
        if (GetAlertAction(code).IsActive() != aSrc.GetAlertAction(code).IsActive())
            return false;
    return Action<TAlertActSendEmail>(KAlertSendEmail).Emails ==
               aSrc.Action<TAlertActSendEmail>(KAlertSendEmail).Emails &&
           GetAlertAction(KAlertRunApp).IsActive() == aSrc.GetAlertAction(KAlertRunApp).IsActive() &&
           Action<TAlertActRunApp>(KAlertRunApp).RunAppPath ==
               aSrc.Action<TAlertActRunApp>(KAlertRunApp).RunAppPath &&
           GetAlertAction(KAlertPlaySound).IsActive() == aSrc.GetAlertAction(KAlertPlaySound).IsActive() &&
           Action<TAlertActPlaySound>(KAlertPlaySound).AudioFile() ==
               aSrc.Action<TAlertActPlaySound>(KAlertPlaySound).AudioFile();
}

// The source must be a different item, because the own list is cleared before the source's list is
// read.
void TReminderItem::CopyAllFrom(const TReminderItem &aSrc)
{
    Assign(aSrc, false, false);
    // Assign leaves this field out, so it is copied separately.
    FTimeShown = aSrc.FTimeShown;
    // Same kinds in the same order, so that a failed read can be undone without a trace.
    FAlertActions.Clear();
    for (int i = 0; i < aSrc.FAlertActions.Count(); ++i) {
        const TAlertAction *src = aSrc.FAlertActions.GetAlertAction(i);
        // Actions are owned singly and cannot be shared, so a new one of the same kind is made and
        // then filled.
        TAlertAction &a = FAlertActions.Add(CreateAlertAction(src->AlertType()));
        a.Assign(*src);
    }
}

// The loads hand over their result through this, so a field left out here would silently keep its
// old value after a load.
void TReminderItem::Swap(TReminderItem &aOther)
{
    std::swap(FReminderDateTime, aOther.FReminderDateTime);
    std::swap(FNextAlertDateTime, aOther.FNextAlertDateTime);
    std::swap(FIsAutoAlertEnabled, aOther.FIsAutoAlertEnabled);
    std::swap(FAutoAlertDelta, aOther.FAutoAlertDelta);
    std::swap(FLimitAutoAlertCount, aOther.FLimitAutoAlertCount);
    std::swap(FMaxAutoAlertCount, aOther.FMaxAutoAlertCount);
    std::swap(FAutoAlertIndex, aOther.FAutoAlertIndex);
    std::swap(FReminderState, aOther.FReminderState);
    std::swap(FTimeShown, aOther.FTimeShown);
    std::swap(FAlertActions, aOther.FAlertActions);
}

void TReminderItem::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    // The version leads the record and decides how much follows. Below 1, the number is the entire
    // record.
    WriteInt32(aStream, aStreamVersion);
    if (aStreamVersion < 1)
        return;
    WriteDateTime(aStream, FReminderDateTime);
    WriteDateTime(aStream, FNextAlertDateTime);
    // Holds a place in the layout. LoadFromStream reads this byte and drops it, so it must stay
    // for the later fields to line up.
    WriteByte(aStream, 0);
    WriteBool(aStream, FIsAutoAlertEnabled);
    WriteDateTime(aStream, FAutoAlertDelta);
    WriteBool(aStream, FLimitAutoAlertCount);
    WriteInt32(aStream, FMaxAutoAlertCount);
    WriteInt32(aStream, FAutoAlertIndex);
    WriteInt32(aStream, static_cast<qint32>(FReminderState));
    // The records carry no code, so their order is the format and must match LoadFromStream. Later
    // versions only append, which leaves the earlier part of the layout unchanged.
    for (int code = 0; code <= 6; ++code)
        GetAlertAction(code).SaveToStream(aStream);
    if (aStreamVersion >= 2) {
        GetAlertAction(KAlertPPCVibrate).SaveToStream(aStream);
        GetAlertAction(KAlertPPCPlaySound).SaveToStream(aStream);
    }
    if (aStreamVersion >= 3)
        GetAlertAction(KAlertMobileLED).SaveToStream(aStream);
}

void TReminderItem::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    // Refused before any field is read, since the layout of a newer version is not known here.
    if (version > KStreamVersion)
        throw Exception(FormatNewerVersionMessage());
    if (version < 1)
        return;

    TReminderItem r;
    // Starting from a copy keeps what the record does not hold, such as the time shown, or the
    // mobile actions when the version is 1.
    r.CopyAllFrom(*this);
    r.FReminderDateTime = ReadDateTime(aStream);
    r.FNextAlertDateTime = ReadDateTime(aStream);
    ReadByte(aStream);
    r.FIsAutoAlertEnabled = ReadBool(aStream);
    r.FAutoAlertDelta = ReadDateTime(aStream);
    r.FLimitAutoAlertCount = ReadBool(aStream);
    r.FMaxAutoAlertCount = ReadInt32(aStream);
    r.FAutoAlertIndex = ReadInt32(aStream);
    // Only the low byte counts, so 257 reads as 1. The field is set directly because
    // SetReminderState would clear the next alert date just read for a disabled or dismissed
    // reminder.
    r.FReminderState = static_cast<TReminderState>(ReadInt32(aStream) & 0xFF);
    for (int code = 0; code <= 6; ++code)
        r.GetAlertAction(code).LoadFromStream(aStream);
    if (version >= 2) {
        r.GetAlertAction(KAlertPPCVibrate).LoadFromStream(aStream);
        r.GetAlertAction(KAlertPPCPlaySound).LoadFromStream(aStream);
    }
    if (version >= 3)
        r.GetAlertAction(KAlertMobileLED).LoadFromStream(aStream);
    // Nothing can fail from here on. The former actions end up in r and are destroyed with it, so
    // references to actions obtained before the load are no longer valid.
    Swap(r);
}

void TReminderItem::SaveToXML(IXMLElementSink &aElement) const
{
    aElement.Attribute("ReminderDateTime", DateNumberText(FReminderDateTime));
    aElement.Attribute("NextAlertDateTime", DateNumberText(FNextAlertDateTime));
    aElement.Attribute("IsAutoAlertEnabled", BoolText(FIsAutoAlertEnabled));
    aElement.Attribute("AutoAlertDelta", DateNumberText(FAutoAlertDelta));
    aElement.Attribute("LimitAutoAlertCount", BoolText(FLimitAutoAlertCount));
    aElement.Attribute("MaxAutoAlertCount", QString::number(FMaxAutoAlertCount));
    aElement.Attribute("AutoAlertIndex", QString::number(FAutoAlertIndex));
    aElement.Attribute("ReminderState", QString::number(static_cast<int>(FReminderState)));
    // Only active actions produce an element, yet asking for each code creates the kinds that were
    // still absent.
    for (int code : KXMLCodeOrder)
        GetAlertAction(code).SaveToXML(aElement);
}

void TReminderItem::SaveToXML(TXMLNode aXMLNodeParent) const
{
    TXMLNodeSink sink(aXMLNodeParent);
    SaveToXML(sink);
}

void TReminderItem::LoadFromXML(const TXMLNode &aXMLNodeParent)
{
    TReminderItem r;
    r.CopyAllFrom(*this);

    // A missing or blank attribute leaves the current value alone. Other text is applied: a bad
    // date number becomes 0, while a bad boolean or integer throws and the load is dropped.
    const auto attr = [&](const char *aName, auto aApply) {
        const std::optional<QString> v = aXMLNodeParent.Attribute(aName);
        if (v && !Trim(*v).isEmpty())
            aApply(*v);
    };
    attr("ReminderDateTime", [&](const QString &v) { r.FReminderDateTime = DateNumberDef(v, 0); });
    attr("NextAlertDateTime", [&](const QString &v) { r.FNextAlertDateTime = DateNumberDef(v, 0); });
    attr("IsAutoAlertEnabled", [&](const QString &v) { r.FIsAutoAlertEnabled = ReadBoolText(v); });
    attr("AutoAlertDelta", [&](const QString &v) { r.FAutoAlertDelta = DateNumberDef(v, 0); });
    attr("LimitAutoAlertCount", [&](const QString &v) { r.FLimitAutoAlertCount = ReadBoolText(v); });
    attr("MaxAutoAlertCount", [&](const QString &v) { r.FMaxAutoAlertCount = ReadIntText(v); });
    attr("AutoAlertIndex", [&](const QString &v) { r.FAutoAlertIndex = ReadIntText(v); });
    attr("ReminderState",
         [&](const QString &v) { r.FReminderState = static_cast<TReminderState>(ReadIntText(v) & 0xFF); });

    // The "Alert" children replace whatever actions were on before.
    for (int i = 0; i < r.FAlertActions.Count(); ++i) {
        TAlertAction *a = r.FAlertActions.GetAlertAction(i);
        // Assigning a fresh action wipes the old text. The flag is then switched off separately,
        // so the result does not depend on how a new action starts out.
        a->Assign(*CreateAlertAction(a->AlertType()));
        a->SetIsActive(false);
    }
    for (const TXMLNode &child : aXMLNodeParent.Children()) {
        if (!SameText(child.NodeName(), KAlertElement))
            continue;
        int code = 0;
        // A child without a readable number is skipped, but a number that stands for no known kind
        // throws in GetAlertAction and ends the load.
        if (!TryDecimalTextToInt(Trim(child.AttributeOr(KAlertTypeAttr)), code))
            continue;
        r.GetAlertAction(code).LoadFromXML(child);
    }
    Swap(r);
}

void TReminderItem::ReadFromCSV(const TCSVDataSetUTF8 &aCSVDataSet)
{
    const TCSVDataSetUTF8 &ds = aCSVDataSet;
    // A received number outside the calendar could not be written again: it reads as none.
    FReminderDateTime = CalendarDateTimeOr(ds.AsDouble(QStringLiteral("Reminder"), FReminderDateTime), 0);
    // Goes through the setter, so the time shown is cleared if the imported date differs. The
    // current values passed as defaults stand in for columns that give none.
    SetNextAlertDateTime(CalendarDateTimeOr(ds.AsDouble(QStringLiteral("NextAlert"), FNextAlertDateTime), 0));
    FIsAutoAlertEnabled = ds.AsBoolean(QStringLiteral("AutoAlert"), FIsAutoAlertEnabled);
    FAutoAlertDelta = CalendarDateTimeOr(ds.AsDouble(QStringLiteral("AutoAlertDelta"), FAutoAlertDelta), 0);
    FLimitAutoAlertCount = ds.AsBoolean(QStringLiteral("LimitAutoAlertCount"), FLimitAutoAlertCount);
    FMaxAutoAlertCount = ds.AsInteger(QStringLiteral("MaxAutoAlertCount"), FMaxAutoAlertCount);
    FAutoAlertIndex = ds.AsInteger(QStringLiteral("AutoAlertIndex"), FAutoAlertIndex);
    // Set directly, so that a disabled or dismissed state does not wipe the next alert date taken
    // from the row above.
    FReminderState = static_cast<TReminderState>(
        ds.AsInteger(QStringLiteral("ReminderState"), static_cast<qint32>(FReminderState)) & 0xFF);

    // The default of 1 switches on code 0 alone. A mask of 9 is 1 + 8 and switches on codes 0 and
    // 3; kinds whose bit is clear are switched off.
    const qint32 mask = ds.AsInteger(QStringLiteral("AlertAction"), 1);
    for (int code : KXMLCodeOrder)
        GetAlertAction(code).SetIsActive((mask & AlertActionCSVBit(code)) != 0);

    // The texts are taken whether or not the mask switched their action on.
    auto &email = Action<TAlertActSendEmail>(KAlertSendEmail);
    email.Emails = UnchangedImportText(ds.AsString(QStringLiteral("Email"), email.Emails));
    auto &app = Action<TAlertActRunApp>(KAlertRunApp);
    app.RunAppPath = UnchangedImportText(ds.AsString(QStringLiteral("AppPath"), app.RunAppPath));
    auto &sound = Action<TAlertActPlaySound>(KAlertPlaySound);
    sound.CustomAudioFile =
        UnchangedImportText(ds.AsString(QStringLiteral("AudioFile"), sound.CustomAudioFile));
    auto &ppcSound = Action<TAlertActPPCPlaySound>(KAlertPPCPlaySound);
    ppcSound.AudioFile = UnchangedImportText(ds.AsString(QStringLiteral("PPCAudioFile"), ppcSound.AudioFile));
}

// Builds the mask that ReadFromCSV takes apart: codes 0 and 2 active give 1 + 4 = 5. It walks the
// existing list, so a kind not yet created adds no bit and is not created by the call.
qint32 TReminderItem::EncodeReminderAlertsToCSV() const
{
    qint32 mask = 0;
    for (int i = 0; i < FAlertActions.Count(); ++i) {
        const TAlertAction *a = FAlertActions.GetAlertAction(i);
        if (a->IsActive())
            mask |= AlertActionCSVBit(a->AlertType());
    }
    return mask;
}
