#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

class TCSVDataSetUTF8;
class QObject;

enum class TReminderState : quint8 { rstDisabled = 0, rstEnabled = 1, rstDismissed = 2 };
constexpr TReminderState rstDisabled = TReminderState::rstDisabled;
constexpr TReminderState rstEnabled = TReminderState::rstEnabled;
constexpr TReminderState rstDismissed = TReminderState::rstDismissed;

// The codes of the alert actions; each occurs at most once in a reminder.
constexpr quint8 KAlertActivateReminderWnd = 0;
constexpr quint8 KAlertShowAlertWnd = 1;
constexpr quint8 KAlertSendEmail = 2;
constexpr quint8 KAlertRunApp = 3;
constexpr quint8 KAlertShowModalDialog = 4;
constexpr quint8 KAlertPlaySound = 5;
constexpr quint8 KAlertAnimateInTray = 6;
constexpr quint8 KAlertMobileLED = 7;
constexpr quint8 KAlertPPCVibrate = 100;
constexpr quint8 KAlertPPCPlaySound = 101;

// What happens when a reminder is due. Performing it is the host application's business;
// here an action is data: whether it is on, and the few texts some kinds carry.
class TAlertAction
{
public:
    virtual ~TAlertAction() = default;

    virtual quint8 AlertType() const = 0;
    virtual void DoAlert(QObject *Sender);
    virtual QString Description() const { return QString(); }
    // IsActive as one byte, then the kind's own data.
    virtual void SaveToStream(QIODevice &aStream) const;
    virtual void LoadFromStream(QIODevice &aStream);
    // An inactive action writes nothing; an active one adds "Alert" with "AlertType" (and its
    // own attributes) to the parent.
    void SaveToXML(IXMLElementSink &aParent) const;
    // Makes the action active and reads its own attributes.
    virtual void LoadFromXML(const TXMLNode &aXMLNode);
    // Copies IsActive, and the kind's own data when aSrc is of the same kind.
    virtual void Assign(const TAlertAction &aSrc);

    bool IsActive() const { return FIsActive; }
    void SetIsActive(bool aValue) { FIsActive = aValue; }

protected:
    // The kind's own attributes of its "Alert" element.
    virtual void SaveXMLAttributes(IXMLElementSink &) const {}

    bool FIsActive = false;
};

class TAlertActActivateReminderWnd : public TAlertAction
{
public:
    TAlertActActivateReminderWnd() { FIsActive = true; }
    quint8 AlertType() const override { return KAlertActivateReminderWnd; }
    QString Description() const override { return QStringLiteral("Reminders window"); }
};

class TAlertActShowAlertWnd : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertShowAlertWnd; }
    QString Description() const override { return QStringLiteral("Desktop alert"); }
};

class TAlertActSendEmail : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertSendEmail; }
    QString Description() const override;
    void SaveToStream(QIODevice &aStream) const override;
    void LoadFromStream(QIODevice &aStream) override;
    void SaveXMLAttributes(IXMLElementSink &aElement) const override;
    void LoadFromXML(const TXMLNode &aXMLNode) override;
    void Assign(const TAlertAction &aSrc) override;

    QString Emails;
};

class TAlertActRunApp : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertRunApp; }
    QString Description() const override;
    void SaveToStream(QIODevice &aStream) const override;
    void LoadFromStream(QIODevice &aStream) override;
    void SaveXMLAttributes(IXMLElementSink &aElement) const override;
    void LoadFromXML(const TXMLNode &aXMLNode) override;
    void Assign(const TAlertAction &aSrc) override;

    QString RunAppPath;
};

class TAlertActShowModalDialog : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertShowModalDialog; }
    QString Description() const override { return QStringLiteral("Modal dialog"); }
};

class TAlertActPlaySound : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertPlaySound; }
    QString Description() const override { return QStringLiteral("Play sound"); }
    void SaveToStream(QIODevice &aStream) const override;
    void LoadFromStream(QIODevice &aStream) override;
    void SaveXMLAttributes(IXMLElementSink &aElement) const override;
    void LoadFromXML(const TXMLNode &aXMLNode) override;
    void Assign(const TAlertAction &aSrc) override;

    // The custom file, or DefaultAudioFile() when none is set. Read only.
    QString AudioFile() const { return CustomAudioFile.isEmpty() ? DefaultAudioFile() : CustomAudioFile; }
    static QString DefaultAudioFile() { return QString(); }

    QString CustomAudioFile;
};

class TAlertActAnimateInTray : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertAnimateInTray; }
    QString Description() const override { return QStringLiteral("Animate in tray"); }
};

class TAlertActMobileLED : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertMobileLED; }
};

class TAlertActPPCVibrate : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertPPCVibrate; }
};

class TAlertActPPCPlaySound : public TAlertAction
{
public:
    quint8 AlertType() const override { return KAlertPPCPlaySound; }
    void SaveToStream(QIODevice &aStream) const override;
    void LoadFromStream(QIODevice &aStream) override;
    void SaveXMLAttributes(IXMLElementSink &aElement) const override;
    void LoadFromXML(const TXMLNode &aXMLNode) override;
    void Assign(const TAlertAction &aSrc) override;

    QString AudioFile;
};

// A new action of that code (inactive, except code 0); nullptr for an unknown code.
std::unique_ptr<TAlertAction> CreateAlertAction(int aCode);

// The actions of one reminder, owned, in the order they were added.
class TAlertActionList
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TAlertAction *GetAlertAction(int aIndex) const { return FItems.at(aIndex).get(); }
    // Replaces the action at aIndex (the old one is freed). A missing action or a second one
    // of a kind already listed raises EArgumentError, here and in Add.
    void PutAlertAction(int aIndex, std::unique_ptr<TAlertAction> aAction);
    TAlertAction &Add(std::unique_ptr<TAlertAction> aAction);
    void Clear() { FItems.clear(); }
    // The action of that code, or nullptr.
    TAlertAction *Find(int aCode) const;

private:
    std::vector<std::unique_ptr<TAlertAction>> FItems;
};

// A task's reminder: when it is due, when the next alert is due (moved by snoozing), the
// automatic repetition of the alert, its state and its alert actions.
class TReminderItem
{
public:
    // Codes 0 to 6, only code 0 active.
    TReminderItem();
    ~TReminderItem();
    TReminderItem(const TReminderItem &) = delete;
    TReminderItem &operator=(const TReminderItem &) = delete;

    TDateTime ReminderDateTime() const { return FReminderDateTime; }
    // Re-arms the reminder when the value differs from the current one (a date without time
    // compared as it would be stored) or when it is not enabled.
    void SetReminderDateTime(TDateTime aValue);
    TDateTime NextAlertDateTime() const { return FNextAlertDateTime; }
    // A changed (or zero) value makes the alert count as not shown.
    void SetNextAlertDateTime(TDateTime aValue);
    bool IsAutoAlertEnabled() const { return FIsAutoAlertEnabled; }
    void SetIsAutoAlertEnabled(bool aValue) { FIsAutoAlertEnabled = aValue; }
    TDateTime AutoAlertDelta() const { return FAutoAlertDelta; }
    void SetAutoAlertDelta(TDateTime aValue) { FAutoAlertDelta = aValue; }
    bool LimitAutoAlertCount() const { return FLimitAutoAlertCount; }
    void SetLimitAutoAlertCount(bool aValue) { FLimitAutoAlertCount = aValue; }
    qint32 MaxAutoAlertCount() const { return FMaxAutoAlertCount; }
    void SetMaxAutoAlertCount(qint32 aValue) { FMaxAutoAlertCount = aValue; }
    qint32 AutoAlertIndex() const { return FAutoAlertIndex; }
    void SetAutoAlertIndex(qint32 aValue) { FAutoAlertIndex = aValue; }
    TReminderState ReminderState() const { return FReminderState; }
    void SetReminderState(TReminderState aValue);
    TDateTime TimeShown() const { return FTimeShown; }
    // For the host's reminders window, which records when it showed the alert.
    void SetTimeShown(TDateTime aValue) { FTimeShown = aValue; }

    const TAlertActionList &AlertActions() const { return FAlertActions; }
    TAlertActionList &AlertActions() { return FAlertActions; }
    // The action of that code, created (inactive, except code 0) and appended when missing;
    // an unknown code raises "Internal error. New action has not been added".
    TAlertAction &GetAlertAction(int aCode);
    const TAlertAction &GetAlertAction(int aCode) const;
    // The action of that code as its own class, created when missing.
    template <typename T> T &Action(int aCode) { return CastAction<T>(GetAlertAction(aCode)); }
    template <typename T> const T &Action(int aCode) const
    {
        return CastAction<const T>(GetAlertAction(aCode));
    }

    // A date without time gets 1e-8 day, so that midnight stays apart from "no time".
    void SetNewReminderDateTime(TDateTime aReminderDateTime, bool bEnableReminder);
    void DismissReminder() { SetReminderState(rstDismissed); }
    void DoSnooze(TDateTime aSnoozeDelta);
    bool CheckRunAlerts(TDateTime aNow, QObject *Sender);

    // Enabled, due by now and shown in the reminders window (code 0 active).
    bool IsReminderMightBeInRemindersWindow() const;
    TDateTime NextAutoAlertDateTime() const;
    QString AlertsDescription() const;
    QString AdvancedDescription() const;

    // Settings always; with bOnlySettings the dates, index and state stay. Actions are
    // copied kind by kind.
    void Assign(const TReminderItem &aSrc, bool bOnlySettings, bool bResetTimeShown);
    bool IsEqualAlertActions(const TReminderItem &aSrc) const;

    // The versioned record (version 3 in this system). A failed read changes nothing.
    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream);
    // Attributes of the element the caller passes, then an "Alert" child per active action.
    void SaveToXML(IXMLElementSink &aElement) const;
    void SaveToXML(TXMLNode aXMLNodeParent) const;
    // Replaces the alert actions with the "Alert" children. A failed read changes nothing.
    void LoadFromXML(const TXMLNode &aXMLNodeParent);
    // The reminder fields of a CSV exchange record; unreadable fields keep current values.
    void ReadFromCSV(const TCSVDataSetUTF8 &aCSVDataSet);
    // Bit mask of the active actions, as the "AlertAction" field holds it.
    qint32 EncodeReminderAlertsToCSV() const;

    static constexpr qint32 KStreamVersion = 3;

private:
    template <typename T, typename A> static T &CastAction(A &aAction)
    {
        if (auto *p = dynamic_cast<T *>(&aAction))
            return *p;
        throw TZUVInternalError(QStringLiteral("Internal error. Alert action of unexpected class"));
    }
    TAlertAction &EnsureAction(int aCode) const;
    // Every field and action, TimeShown included.
    void CopyAllFrom(const TReminderItem &aSrc);
    void Swap(TReminderItem &aOther);

    TDateTime FReminderDateTime = 0;
    TDateTime FNextAlertDateTime = 0;
    bool FIsAutoAlertEnabled = false;
    TDateTime FAutoAlertDelta = 0;
    bool FLimitAutoAlertCount = true;
    qint32 FMaxAutoAlertCount = 3;
    qint32 FAutoAlertIndex = 0;
    TReminderState FReminderState = rstDisabled;
    TDateTime FTimeShown = 0;
    // Asking for an action creates it, also while saving.
    mutable TAlertActionList FAlertActions;
};

// The "AlertAction" bit of an action code; 0 for an unknown code.
qint32 AlertActionCSVBit(int aCode);
