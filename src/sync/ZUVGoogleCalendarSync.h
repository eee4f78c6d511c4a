#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "syncsettings/CalendarSyncClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QNetworkAccessManager;

// The loopback callback server could not listen on its port.
ZUV_DECLARE_EXCEPTION(EHTTPServerCouldNotBind, Exception)

enum TZUVGCalendarItemStatus : quint8 { stConfirmed = 0, stTentative, stCancelled };

// One event of a calendar.
class TZUVGCalendarItem
{
public:
    QString ID;
    QString CalendarID;
    QString Summary;
    QString Description;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    bool IsAllDay = false;
    TZUVGCalendarItemStatus Status = stConfirmed;
    // The recurrence lines (RRULE, EXDATE, ...) separated by CR LF.
    QString Recurrence;
    QString TimeZone;
    bool UseDefaultReminders = true;
    QList<TZUVGCalendarReminder> Reminders;
    bool SendNotifications = false;
    QString ETag;

    void SetStatus(TZUVGCalendarItemStatus aValue) { Status = aValue; }
    bool Deleted() const { return Status == stCancelled; }
    // A deletion marker of an incremental listing: cancelled and without a summary.
    bool DeletedForever() const { return Deleted() && !FSummaryExists; }
    bool SummaryExists() const { return FSummaryExists; }
    void SetSummaryExists(bool aValue) { FSummaryExists = aValue; }

private:
    bool FSummaryExists = true;
};

// The answer of one HTTP request.
struct TZUVHttpResponse
{
    int StatusCode = 0;
    QString ReasonPhrase;
    QByteArray Body;
};

// The Google Calendar client: OAuth 2.0 through the user's browser and a loopback callback on
// 127.0.0.1, token test and refresh, incremental event listing, calendar properties and the
// event requests. Requests run synchronously on the caller's thread (a local event loop), each
// bounded by RequestTimeoutMs. Tokens and the client secret never reach the log.
class TZUVGoogleCalendarSync : public TCalendarSyncClient
{
public:
    TZUVGoogleCalendarSync();
    ~TZUVGoogleCalendarSync() override;

    // The base addresses; tests point them at a local server. No trailing slash on APIBase.
    const QString &APIBase() const { return FAPIBase; }
    void SetAPIBase(const QString &aValue) { FAPIBase = aValue; }
    const QString &AuthorizationURL() const { return FAuthorizationURL; }
    void SetAuthorizationURL(const QString &aValue) { FAuthorizationURL = aValue; }
    const QString &TokenURL() const { return FTokenURL; }
    void SetTokenURL(const QString &aValue) { FTokenURL = aValue; }
    int RequestTimeoutMs() const { return FRequestTimeoutMs; }
    void SetRequestTimeoutMs(int aValue) { FRequestTimeoutMs = aValue; }
    // A larger answer is refused rather than held in memory.
    qint64 MaxResponseBytes() const { return FMaxResponseBytes; }
    void SetMaxResponseBytes(qint64 aValue) { FMaxResponseBytes = aValue; }
    // How long the authorization waits for the browser to come back; it always has a limit.
    int AuthorizationTimeoutMs() const { return FAuthorizationTimeoutMs; }
    void SetAuthorizationTimeoutMs(int aValue) { FAuthorizationTimeoutMs = aValue; }
    // Opens the consent page; the default hands it to the user's browser.
    using TBrowserOpener = std::function<bool(const QUrl &aUrl)>;
    void SetBrowserOpener(TBrowserOpener aOpener) { FBrowserOpener = std::move(aOpener); }
    // Called by the host's view when the user closes it without signing in: the sign-in ends at
    // once with TExZUVGoogleCalendar. It may be called from within the opener or later while the
    // view is open; once the sign-in is over a call does nothing.
    using TSignInCancel = std::function<void()>;
    using TSignInViewOpener = std::function<bool(const QUrl &aUrl, const TSignInCancel &aCancel)>;
    // The host's own sign-in view, used when ExternalBrowser is off; without one the sign-in
    // falls back to the user's browser. The view may stay open or run its own event loop
    // until it closes; keys and clicks reach the host's windows while the sign-in waits for it.
    // A view that cannot report a cancel leaves the sign-in waiting for the time limit.
    void SetEmbeddedBrowserOpener(TSignInViewOpener aOpener) { FEmbeddedBrowserOpener = std::move(aOpener); }
    void SetEmbeddedBrowserOpener(TBrowserOpener aOpener);
    // True while a request or a sign-in waits for its answer. Meanwhile user input is held back
    // (except for a sign-in in the host's own view), and a call of this client made from an
    // event handler is refused rather than nested.
    bool RequestInProgress() const { return FWaiting; }

    const QString &RequestedEventFields() const { return FRequestedEventFields; }
    const QString &RequestedCalEventsFields() const { return FRequestedCalEventsFields; }
    const QString &SyncTokenKey() const { return FSyncTokenKey; }
    void SetSyncTokenKey(const QString &aValue) { FSyncTokenKey = aValue; }
    bool FullResyncPerformed() const { return FFullResyncPerformed; }
    qint32 LastErrorCode() const { return FLastErrorCode; }
    const QString &LastErrorMessage() const { return FLastErrorMessage; }
    qint32 DeletedForeverNumber() const { return FDeletedForeverNumber; }
    // The events of the last listing.
    std::vector<TZUVGCalendarItem> &Items() { return FItems; }

    // The tokens live in the data file, not with the client.
    void LoadTokens() {}
    void SaveTokens() {}

    void ConnectToGoogle() override;
    bool TestTokens() override;
    // Interactive authorization on the callback port, moving to the next port while the
    // port is taken (at most 15 changes). Leaves the tokens as they were when the user
    // refuses or the code exchange fails; raises when the user cancels in the host's view.
    void AuthorizeWithPortRetry();
    // A new access token from the refresh token; a refused refresh leaves the tokens as
    // they were.
    void RefreshAccessToken();

    QList<TZUVGCalendar> GetCalendars() override;
    void AddCalendar(TZUVGCalendar &aCalendar) override;
    bool GetCalendarModifiedEvents(const QString &aCalendarID, QString &aTimeZone,
                                   bool bGetFirstNotDeletedMode) override;
    void GetCalendarProperties(TZUVGCalendar &aZUVGCalendar);
    void AddEvent(TZUVGCalendarItem &aItem, bool aSyncReminders);
    void PatchEvent(TZUVGCalendarItem &aItem, bool aSyncReminders);
    void DeleteEvent(const QString &aCalendarID, const QString &aEventID);

protected:
    // Runs aLoop until it quits, with user input held back when aHoldUserInput; calls made
    // meanwhile are refused. Returns at once when aOver already holds.
    virtual void Wait(QEventLoop &aLoop, bool aHoldUserInput, const std::function<bool()> &aOver);

public:
    // The pages the browser gets at the end of the authorization.
    virtual QString AuthorizationSuccessPage() const;
    virtual QString AuthorizationFailurePage() const;

    // The event as the body of an add or patch request.
    static QByteArray EventToJSON(const TZUVGCalendarItem &aItem, bool aSyncReminders);
    // Fills aItem from an event object of the API.
    void ParseEvent(const QJsonObject &aObject, const QString &aCalendarID, TZUVGCalendarItem &aItem);

private:
    TZUVHttpResponse SendRequest(const QByteArray &aVerb, const QUrl &aUrl,
                                 const QList<QPair<QByteArray, QByteArray>> &aHeaders, const QByteArray &aBody);
    TZUVHttpResponse SendAPIRequest(const QByteArray &aVerb, const QString &aPathAndQuery, const QByteArray &aBody,
                                    const QList<QPair<QByteArray, QByteArray>> &aExtraHeaders = {});
    // Raises on an API error; returns the response object.
    QJsonObject CheckResponse(const TZUVHttpResponse &aResponse);
    void TakeErrorFields(const QJsonObject &aError, QString &aReason);
    bool ListEvents(const QString &aCalendarID, QString &aTimeZone, bool bGetFirstNotDeletedMode, bool aReconnected);
    void ParseCalendar(const QJsonObject &aObject, TZUVGCalendar &aCalendar);
    // One interactive authorization on aPort; raises EHTTPServerCouldNotBind when the port is
    // taken.
    void Authorize(int aPort);
    void RefuseWhileWaiting() const;
    std::unique_ptr<QNetworkAccessManager> NewNetworkAccessManager() const;

    QString FAPIBase;
    QString FAuthorizationURL;
    QString FTokenURL;
    QString FRequestedEventFields;
    QString FRequestedCalEventsFields;
    qint32 FLastErrorCode = 0;
    QString FLastErrorMessage;
    QString FSyncTokenKey;
    bool FFullResyncPerformed = false;
    qint32 FDeletedForeverNumber = 0;
    int FRequestTimeoutMs = 60000;
    int FAuthorizationTimeoutMs = 300000;
    qint64 FMaxResponseBytes = 64 * 1024 * 1024;
    TBrowserOpener FBrowserOpener;
    TSignInViewOpener FEmbeddedBrowserOpener;
    bool FWaiting = false;
    std::vector<TZUVGCalendarItem> FItems;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
};

// Makes the calendar-sync settings create this client.
void InstallGoogleCalendarSyncClient();
