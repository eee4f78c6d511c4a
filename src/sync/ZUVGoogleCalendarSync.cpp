/*
 * Talks to the Google Calendar REST service over HTTPS and turns its JSON into event and calendar
 * records and back. Calls look synchronous: each request runs a local event loop until its answer,
 * a time limit or a size limit, and FWaiting refuses a second call meanwhile. Tokens come first:
 * ConnectToGoogle refreshes or signs in through a loopback callback, and API requests then carry
 * the access token. Event listings page through the results and keep a sync token, so that the
 * next listing brings only changes. Failures surface mostly as TExZUVGoogleCalendar, with the last
 * error code and message kept in members.
 */
#include "sync/ZUVGoogleCalendarSync.h"

#include "foundation/InvariantText.h"
#include "foundation/LogManager.h"
#include "foundation/RegistryMngr.h"
#include "foundation/StrUtils.h"
#include "sync/OAuthLoopbackReplyHandler.h"
#include "syncsettings/CalendarSyncManager.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <cmath>
#include <memory>

namespace {

// Starting values for FAPIBase, FAuthorizationURL and FTokenURL. The API base ends without a
// slash, because the paths appended to it begin with one.
const QString kGoogleAPIBase = QStringLiteral("https://www.googleapis.com");
const QString kGoogleAuthorizationURL = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
const QString kGoogleTokenURL = QStringLiteral("https://oauth2.googleapis.com/token");
const QString kCalendarScope = QStringLiteral("https://www.googleapis.com/auth/calendar");

// 16 failures to bind are 15 port changes.
constexpr int kMaxBindFailures = 16;
// A listing longer than this (200 events a page) is taken for a server that never ends it.
constexpr int kMaxListingPages = 10000;
// The same kind of bound for GetCalendars. Reaching it throws, so a caller never takes a cut-off
// list for the whole one.
constexpr int kMaxCalendarListPages = 1000;

// The user's proxy for the service, none for the loopback address.
class TProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &aQuery) override
    {
        const QHostAddress host(aQuery.peerHostName());
        if (host.isLoopback() || aQuery.peerHostName() == QLatin1String("localhost"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(aQuery);
    }
};

// Lets Qt do the quoting and escaping. A QJsonDocument holds only an array or object at its top
// level, so the text is wrapped in a one-element array and the brackets are cut off again: a"b
// becomes ["a\"b"] and then "a\"b". The result includes its quotes, so callers add none.
QString JSONString(const QString &aText)
{
    QByteArray array = QJsonDocument(QJsonArray{aText}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The address without query or user part: enough to name the failing request, never a token.
QString UrlForMessage(const QUrl &aUrl)
{
    return aUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}

// Parses a body that should hold one JSON object. Raw line breaks are dropped first, since JSON
// forbids them inside strings; an escaped \n is two ordinary characters at this point and
// survives. aIsObject tells an empty object from a body that is an array or no JSON at all,
// because both give an empty object back.
QJsonObject ParseResponseObject(const QByteArray &aBody, bool &aIsObject)
{
    QString text = QString::fromUtf8(aBody);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    aIsObject = doc.isObject();
    return doc.object();
}

// Accepts a number or a number written as text, so 30 and "30" both give 30. Anything else gives
// aDefault, including a fraction such as 1.5, a value outside the 32-bit range and a missing key.
qint32 JSONInt(const QJsonValue &aValue, qint32 aDefault)
{
    if (aValue.isDouble())
        return aValue.toInt(aDefault);
    if (aValue.isString()) {
        bool ok = false;
        const qint32 v = aValue.toString().toInt(&ok);
        return ok ? v : aDefault;
    }
    return aDefault;
}

// "#rrggbb" as the GUI's colour type ($00BBGGRR); no colour when absent or not six hex digits.
qint32 JSONColor(const QJsonValue &aValue)
{
    const QString text = aValue.toString().remove(QLatin1Char('#'));
    if (text.size() != 6)
        return KGCalendarNoColor;
    // toUInt with base 16 would also accept a prefix such as "0x", so six characters like "0x12ab"
    // must be turned away digit by digit.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return KGCalendarNoColor;
    }
    // Swaps the first and last byte: "#1a2b3c" is read as 0x1a2b3c and returned as 0x3c2b1a. The
    // green byte stays where it is.
    const uint rgb = text.toUInt(nullptr, 16);
    return static_cast<qint32>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Matching is exact and case-sensitive. The caller picks the fallback: ParseEvent passes rmPopup,
// ParseCalendar the method a new reminder starts with.
TZUVGCalendarReminderMethod ReminderMethod(const QString &aText, TZUVGCalendarReminderMethod aDefault)
{
    if (aText == QLatin1String("popup"))
        return rmPopup;
    if (aText == QLatin1String("email"))
        return rmEmail;
    if (aText == QLatin1String("sms"))
        return rmSMS;
    return aDefault;
}

// The reverse of ReminderMethod. A value outside the enumeration also ends as "popup", because the
// final return stands after the switch.
QString ReminderMethodText(TZUVGCalendarReminderMethod aMethod)
{
    switch (aMethod) {
    case rmEmail:
        return QStringLiteral("email");
    case rmSMS:
        return QStringLiteral("sms");
    case rmPopup:
        break;
    }
    return QStringLiteral("popup");
}

// "yyyy-MM-dd" (anything after the date ignored); 0 when it is no date.
TDateTime ISODateToDateTime(const QString &aText)
{
    const QDate d = QDate::fromString(aText.left(10), Qt::ISODate);
    if (!d.isValid())
        return 0;
    return EncodeDate(d.year(), d.month(), d.day());
}

// The instant of an RFC 3339 text in the computer's local time; 0 when unreadable.
TDateTime RFC3339ToLocalDateTime(const QString &aText)
{
    QDateTime dt = QDateTime::fromString(aText, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(aText, Qt::ISODate);
    if (!dt.isValid())
        return 0;
    return QDateTimeToDateTime(dt.toLocalTime());
}

// Begins with '&', so it can only follow a query that already has a parameter; AddEvent and
// PatchEvent put it after "?fields=".
QString SendNotificationsParam(const TZUVGCalendarItem &aItem)
{
    return aItem.SendNotifications ? QStringLiteral("&sendNotifications=true")
                                   : QStringLiteral("&sendNotifications=false");
}

// Encodes an ID for use as one path segment. Calendar IDs often look like mail addresses, so '@'
// becomes %40; a '/' or '#' left as it is would split the path or cut the address short. The
// encoded text is pure ASCII, so the Latin-1 conversion loses nothing.
QString PathPart(const QString &aText)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(aText));
}

// Builds an application/x-www-form-urlencoded body. Names and values are encoded one by one, so an
// '&' or '=' inside a secret cannot be taken for a separator; a space is sent as %20.
QByteArray FormBody(const QList<QPair<QString, QString>> &aForm)
{
    QByteArray body;
    for (const auto &[name, value] : aForm) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// A fresh, unpredictable text for one sign-in, which Authorize compares with the state that the
// browser brings back. Two 64-bit numbers from the system generator are written in hexadecimal
// without padding, so the length varies up to 32 digits; only equality matters.
QString RandomState()
{
    QString state;
    for (int i = 0; i < 2; ++i)
        state += QString::number(QRandomGenerator::system()->generate64(), 16);
    return state;
}

// aInner goes into the page as markup and is not escaped, so pass only fixed text, as both callers
// do.
QString ResultPage(const QString &aInner)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ostrivanplanner</title></head>"
               "<body style=\"text-align:center;color:#808080;font-family:'Open Sans',Arial,sans-serif;\">"
               "<div style=\"margin-top:40px;font-size:28px;font-weight:bold;color:#464646;\">Ostrivanplanner</div>"
               "%1</body></html>")
        .arg(aInner);
}

} // namespace

// ---- TZUVGoogleCalendarSync --------------------------------------------------------------

TZUVGoogleCalendarSync::TZUVGoogleCalendarSync()
    : FAPIBase(kGoogleAPIBase), FAuthorizationURL(kGoogleAuthorizationURL), FTokenURL(kGoogleTokenURL),
      FRequestedEventFields(QStringLiteral("id,summary,start,end,reminders,etag,status,recurrence,description"))
{
    // The service returns only the fields named here. A key newly read in ParseEvent has to be
    // added to FRequestedEventFields too, or it will always look absent. The two next-tokens must
    // stay in the list, since ListEvents pages and synchronises by them.
    FRequestedCalEventsFields =
        QStringLiteral("timeZone,nextPageToken,nextSyncToken,items(") + FRequestedEventFields + QLatin1Char(')');
    FBrowserOpener = [](const QUrl &aUrl) { return QDesktopServices::openUrl(aUrl); };
}

TZUVGoogleCalendarSync::~TZUVGoogleCalendarSync() = default;

// Adapts an opener that knows nothing of cancelling to the stored two-argument form by dropping
// the cancel call.
void TZUVGoogleCalendarSync::SetEmbeddedBrowserOpener(TBrowserOpener aOpener)
{
    // An empty opener must be stored as empty and not wrapped: Authorize tests
    // FEmbeddedBrowserOpener to decide between the host's view and the external browser, and a
    // lambda around an empty function would pass that test and then throw when called.
    if (!aOpener) {
        FEmbeddedBrowserOpener = nullptr;
        return;
    }
    FEmbeddedBrowserOpener = [opener = std::move(aOpener)](const QUrl &aUrl, const TSignInCancel &) {
        return opener(aUrl);
    };
}

// Makes a manager with the proxy rule installed; the manager takes ownership of the factory. API
// requests share one manager in FNetwork, while each sign-in makes its own, which must not outlive
// that sign-in.
std::unique_ptr<QNetworkAccessManager> TZUVGoogleCalendarSync::NewNetworkAccessManager() const
{
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setProxyFactory(new TProxyFactory);
    return network;
}

// Runs aLoop until something quits it. aOver is checked only before the loop starts, so the return
// says nothing about the reason: callers look at their own flags afterwards to tell an answer from
// a timeout.
void TZUVGoogleCalendarSync::Wait(QEventLoop &aLoop, bool aHoldUserInput, const std::function<bool()> &aOver)
{
    // A wake-up sent before the loop runs is lost: an outcome that came first ends the wait here.
    if (aOver())
        return;
    // Waits can nest, since Authorize raises the flag itself before it comes here. Restoring the
    // earlier value, and not simply False, keeps the client closed to other calls until the outer
    // wait ends, and the guard does so on an exception too.
    const bool wasWaiting = FWaiting;
    FWaiting = true;
    const auto done = qScopeGuard([this, wasWaiting] { FWaiting = wasWaiting; });
    // Keys and clicks normally wait for the end of the request: the host's window must not
    // act on a half-done exchange.
    aLoop.exec(aHoldUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

// Entry points call this before they change any state. ListEvents and SendRequest do not check for
// themselves and rely on their callers, so a new entry point needs this call as its first step.
void TZUVGoogleCalendarSync::RefuseWhileWaiting() const
{
    // A timer or socket handler of the host runs while a request waits; a call from there
    // would nest a second request inside the first and change its state underneath it.
    if (FWaiting)
        throw TExZUVGoogleCalendar(
            QStringLiteral("A Google Calendar request is still in progress; try again when it has finished."));
}

// Sends one request and blocks in a local event loop until it ends. An answer with any HTTP status
// is returned, error statuses included, and judging it is left to the caller. An exception means
// that no usable answer came: too large, too late, or no HTTP status at all.
TZUVHttpResponse TZUVGoogleCalendarSync::SendRequest(const QByteArray &aVerb, const QUrl &aUrl,
                                                     const QList<QPair<QByteArray, QByteArray>> &aHeaders,
                                                     const QByteArray &aBody)
{
    if (!FNetwork)
        FNetwork = NewNetworkAccessManager();
    QNetworkRequest request(aUrl);
    for (const auto &[name, value] : aHeaders)
        request.setRawHeader(name, value);
    // Redirects are not followed: a 3xx comes back as an ordinary response, and the headers, which
    // may hold the bearer token, go only to the address the caller built.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = FNetwork->sendCustomRequest(request, aVerb, aBody);
    // Declared before the loop and timer, so the reply is destroyed after them. The handlers below
    // capture local variables and are bound to the loop; once the loop is gone they are
    // disconnected and cannot run while the reply is torn down.
    std::unique_ptr<QNetworkReply> owner(reply);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // Stops an oversized body while it is still arriving, or at once when the announced length is
    // already over the limit. An unknown length is reported as -1 and never trips the second test.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 aReceived, qint64 aTotal) {
        if (aReceived > FMaxResponseBytes || aTotal > FMaxResponseBytes) {
            tooLarge = true;
            loop.quit();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(FRequestTimeoutMs);
    Wait(loop, true, [&] { return reply->isFinished(); });
    if (tooLarge) {
        reply->abort();
        throw TExZUVGoogleCalendar(QStringLiteral("The answer of %1 is larger than %2 bytes.")
                                       .arg(UrlForMessage(aUrl))
                                       .arg(FMaxResponseBytes));
    }
    // The timer and the answer can both arrive before the loop returns. A finished reply then
    // wins, and its answer is used although the limit has passed.
    if (timedOut && !reply->isFinished()) {
        reply->abort();
        throw TExZUVGoogleCalendar(QStringLiteral("Cannot open URL %1: no answer within %2 seconds.")
                                       .arg(UrlForMessage(aUrl))
                                       .arg(FRequestTimeoutMs / 1000.0));
    }
    // The status is missing only when no HTTP answer arrived, for instance after a failed name
    // lookup or a refused connection. A 404 also sets the reply's error but has a status, so it
    // passes through with its body, which holds the service's explanation.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TExZUVGoogleCalendar(
            QStringLiteral("Cannot open URL %1: %2").arg(UrlForMessage(aUrl), reply->errorString()));
    TZUVHttpResponse response;
    response.StatusCode = status.toInt();
    response.ReasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.Body = reply->readAll();
    return response;
}

// aPathAndQuery must begin with a slash and be encoded already. The token is read at each call, so
// a request repeated after ConnectToGoogle uses the new one. A content type is not set here;
// callers with a JSON body pass it as an extra header.
TZUVHttpResponse TZUVGoogleCalendarSync::SendAPIRequest(const QByteArray &aVerb, const QString &aPathAndQuery,
                                                        const QByteArray &aBody,
                                                        const QList<QPair<QByteArray, QByteArray>> &aExtraHeaders)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + Token_Access.toUtf8()}};
    headers += aExtraHeaders;
    return SendRequest(aVerb, QUrl(FAPIBase + aPathAndQuery), headers, aBody);
}

// Takes the inner "error" object, not the whole answer. With {"code":404,"message":"Not
// Found","errors":[{"reason":"notFound"}]} the members become 404 and "Not Found", and aReason
// becomes "notFound". A missing code is stored as 0, which also replaces the code of an earlier
// failure.
void TZUVGoogleCalendarSync::TakeErrorFields(const QJsonObject &aError, QString &aReason)
{
    FLastErrorMessage = aError.value(QLatin1String("message")).toString();
    FLastErrorCode = JSONInt(aError.value(QLatin1String("code")), 0);
    aReason = aError.value(QLatin1String("reason")).toString();
    // The reason usually sits in the first entry of "errors".
    if (aReason.isEmpty()) {
        const QJsonArray errors = aError.value(QLatin1String("errors")).toArray();
        if (!errors.isEmpty())
            aReason = errors.first().toObject().value(QLatin1String("reason")).toString();
    }
}

// Returns the answer's object or throws. When the body is a JSON object, its "error" member
// decides and not the HTTP status; the status counts only for a body that is no object.
QJsonObject TZUVGoogleCalendarSync::CheckResponse(const TZUVHttpResponse &aResponse)
{
    bool isObject = false;
    const QJsonObject object = ParseResponseObject(aResponse.Body, isObject);
    if (!isObject) {
        if (aResponse.StatusCode >= 400) {
            // An error without a JSON body (a proxy's or server's own page) still is an error.
            FLastErrorCode = aResponse.StatusCode;
            FLastErrorMessage = aResponse.ReasonPhrase;
            throw TExZUVGoogleCalendar(QStringLiteral("Google API Error. Code =%1; Message: %2")
                                           .arg(FLastErrorCode)
                                           .arg(FLastErrorMessage),
                                       FLastErrorMessage, QString(), FLastErrorCode);
        }
        // An empty or unreadable body with a status below 400 has no error code of its own. Zero
        // keeps the code of an earlier request from being read as this one's.
        FLastErrorCode = 0;
        throw TExZUVGoogleCalendar(QStringLiteral("JSON response is null."));
    }
    // Only an object counts as an error here. The token address reports errors as plain text under
    // the same key, which is why RefreshAccessToken reads its answer itself.
    if (!object.value(QLatin1String("error")).isObject())
        return object;
    QString reason;
    TakeErrorFields(object.value(QLatin1String("error")).toObject(), reason);
    Log(QStringLiteral("ERROR: ") + QString::fromUtf8(aResponse.Body));
    throw TExZUVGoogleCalendar(
        QStringLiteral("Google API Error. Code =%1; Message: %2").arg(FLastErrorCode).arg(FLastErrorMessage),
        FLastErrorMessage, reason, FLastErrorCode);
}

// ---- Tokens and authorization ------------------------------------------------------------

bool TZUVGoogleCalendarSync::TestTokens()
{
    // Tries the access token on a small request, the user's settings cut down to their "kind". A
    // top-level "kind" proves that the service accepted the token, since an error answer has none
    // there. False therefore means a refused or empty token, while a network failure throws out of
    // SendRequest.
    RefuseWhileWaiting();
    if (Token_Access.isEmpty())
        return false;
    QUrl url(FAPIBase + QStringLiteral("/calendar/v3/users/me/settings"));
    QUrlQuery query;
    // QUrlQuery expects text that is encoded already and leaves a '+' as it is, which a server may
    // read as a space; encoded first, it arrives as %2B.
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(Token_Access)));
    query.addQueryItem(QStringLiteral("fields"), QStringLiteral("kind"));
    url.setQuery(query);
    const TZUVHttpResponse response = SendRequest("GET", url, {}, {});
    bool isObject = false;
    const QJsonObject object = ParseResponseObject(response.Body, isObject);
    return isObject && !object.value(QLatin1String("kind")).toString().isEmpty();
}

// Trades the refresh token for a new access token. A refusal is logged and leaves both tokens
// unchanged without an exception, so callers have to use TestTokens to learn whether the access
// token works. With no refresh token it does nothing.
void TZUVGoogleCalendarSync::RefreshAccessToken()
{
    RefuseWhileWaiting();
    if (Token_Refresh.isEmpty())
        return;
    const QList<QPair<QString, QString>> form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                              {QStringLiteral("refresh_token"), Token_Refresh},
                                              {QStringLiteral("client_id"), AppKey},
                                              {QStringLiteral("client_secret"), AppSecret}};
    const TZUVHttpResponse response =
        SendRequest("POST", QUrl(FTokenURL), {{"Content-Type", "application/x-www-form-urlencoded"}}, FormBody(form));
    bool isObject = false;
    const QJsonObject object = ParseResponseObject(response.Body, isObject);
    const QString access = object.value(QLatin1String("access_token")).toString();
    if (response.StatusCode >= 400 || !isObject || access.isEmpty()) {
        // Only the error name and text: the answer of the token address is never logged whole.
        QString reason = object.value(QLatin1String("error")).toString();
        const QString description = object.value(QLatin1String("error_description")).toString();
        if (!description.isEmpty())
            reason += QStringLiteral(" (") + description + QLatin1Char(')');
        Log(QStringLiteral("WARNING: Token refresh refused. HTTP %1 %2").arg(response.StatusCode).arg(reason));
        return;
    }
    Token_Access = access;
    // The service usually sends no new refresh token with a refresh. Overwriting the stored one
    // with an empty text would force a sign-in next time.
    const QString refresh = object.value(QLatin1String("refresh_token")).toString();
    if (!refresh.isEmpty())
        Token_Refresh = refresh;
}

// Makes the client ready: refresh, test, and only if that does not do, a sign-in by the user. May
// therefore block for as long as the user takes, up to the authorization limit. OnConnected runs
// only after the tokens have passed the test.
void TZUVGoogleCalendarSync::ConnectToGoogle()
{
    RefuseWhileWaiting();
    RefreshAccessToken();
    // Without a refresh token the user is asked to sign in even if the access token still works,
    // because that token could not be renewed once it expires.
    if (Token_Refresh.isEmpty() || !TestTokens()) {
        Token_Refresh.clear();
        AuthorizeWithPortRetry();
        // Authorize logs a refused sign-in and returns normally, so the test is what turns it into
        // an exception. The code -1 cannot be confused with an HTTP status.
        if (!TestTokens())
            throw TExZUVGoogleCalendar(QStringLiteral("Authentication to Google Calendar failed"), QString(),
                                       QString(), -1);
    }
    if (OnConnected)
        OnConnected();
}

// Runs the sign-in on the configured port and moves on to another one when the callback server
// cannot bind. Only that failure is retried; a cancelled sign-in or a browser that does not open
// ends the loop with its exception.
void TZUVGoogleCalendarSync::AuthorizeWithPortRetry()
{
    RefuseWhileWaiting();
    qint32 port = GoogleCalSyncPortFromSettings();
    int failures = 0;
    for (;;) {
        try {
            Authorize(port);
            break;
        } catch (EHTTPServerCouldNotBind &e) {
            Log(QStringLiteral("WARNING: %1 Port: %2 Will try another port...").arg(e.Message()).arg(port));
            // Only the first failure is reported, with its port added to the message; later ones
            // are just logged. The message is changed on the caught object itself, so a rethrow in
            // this same round would carry it too.
            if (failures == 0) {
                e.SetMessage(e.Message() + QStringLiteral(" Port: ") + QString::number(port));
                ReportNonFatalException(nullptr, false);
            }
            // Counted before the next port is chosen: failures 1 to 15 each lead to another port,
            // and the 16th passes the exception on to the caller.
            if (++failures >= kMaxBindFailures)
                throw;
            port = NextGoogleCalSyncPort(port);
        }
    }
    // Remembers the port that worked, so the next sign-in starts there. With no failure the
    // setting is already right and is not written.
    if (failures > 0)
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), port);
}

// Runs one sign-in: listen on the loopback port, open the consent page, take the browser's
// callback, let the flow exchange the code, and store the tokens. Failing to bind, failing to open
// a browser and a cancel by the user throw; any other failure is logged and the method returns, so
// the caller must test the tokens.
void TZUVGoogleCalendarSync::Authorize(int aPort)
{
    // Qt's flow builds the consent address, checks the state and exchanges the code; the
    // handler holds the browser's connection until the exchange is over. The flow ties a
    // pending token request to the handler without a context object: the request belongs to
    // this manager, which goes right after them, so no answer can reach a handler that is gone.
    const std::unique_ptr<QNetworkAccessManager> network = NewNetworkAccessManager();
    network->setTransferTimeout(FRequestTimeoutMs);
    TOAuthLoopbackReplyHandler handler;
    // Listening comes before the flow starts, because the consent address tells the service where
    // to send the browser back, and that port has to be ours by then.
    if (!handler.Listen(aPort))
        throw EHTTPServerCouldNotBind(QStringLiteral("Could not bind the callback server: ") + handler.ErrorString());
    QOAuth2AuthorizationCodeFlow flow(network.get());
    flow.setReplyHandler(&handler);
    flow.setAuthorizationUrl(QUrl(FAuthorizationURL));
    flow.setAccessTokenUrl(QUrl(FTokenURL));
    flow.setClientIdentifier(AppKey);
    flow.setClientIdentifierSharedKey(AppSecret);
    flow.setScope(kCalendarScope);
    flow.setState(RandomState());
    flow.setModifyParametersFunction([](QAbstractOAuth::Stage aStage, QMultiMap<QString, QVariant> *aParameters) {
        // A refresh token comes only with offline access, and again only on consent.
        if (aStage == QAbstractOAuth::Stage::RequestingAuthorization) {
            aParameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
            aParameters->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
        }
    });

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QString code;
    QString error;
    // The browser may drop its connection while the code is being exchanged. QPointer turns null
    // when the socket is deleted, so finish never passes on a dangling pointer.
    QPointer<QTcpSocket> callbackSocket;
    bool callbackTaken = false;
    bool finished = false;
    bool success = false;
    // The page goes out as soon as the outcome is known: a host view that stays open, or runs
    // until the user closes it, shows it then.
    const auto finish = [&](const QString &aError) {
        // Timeout, refusal, cancel, the token answer and the end of the wait can all call this.
        // The first outcome stands and the rest are ignored, so the result cannot change
        // afterwards and the browser gets one page.
        if (finished)
            return;
        finished = true;
        error = aError;
        success = aError.isEmpty();
        TOAuthLoopbackReplyHandler::Answer(callbackSocket, 200, "OK",
                                           success ? AuthorizationSuccessPage() : AuthorizationFailurePage());
        callbackSocket = nullptr;
        loop.quit();
    };
    // The limit stays armed past the outcome, until the sign-in returns: whatever the order of
    // the outcome and the wait, no wait outlasts it.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        finish(callbackTaken ? QStringLiteral("no answer from the token address")
                             : QStringLiteral("no answer from the browser"));
        // finish quits the loop only on its first call. This extra quit ends a wait that is still
        // running although the outcome was settled earlier.
        loop.quit();
    });
    // The flow handles the same callback after this and ignores what is refused here.
    QObject::connect(&handler, &QAbstractOAuthReplyHandler::callbackReceived, &loop, [&](const QVariantMap &aData) {
        if (finished || callbackTaken || aData.value(QStringLiteral("state")).toString() != flow.state()) {
            // Not the answer to our request: refuse it and keep waiting.
            TOAuthLoopbackReplyHandler::Answer(handler.CallbackSocket(), 400, "Bad Request", AuthorizationFailurePage());
            return;
        }
        // From here a repeated callback, such as a reloaded page, is refused. The browser's
        // connection stays unanswered until finish knows whether the code exchange worked, except
        // that a refusal in the callback itself finishes at once.
        callbackTaken = true;
        callbackSocket = handler.CallbackSocket();
        code = aData.value(QStringLiteral("code")).toString();
        QString refused = aData.value(QStringLiteral("error")).toString();
        if (code.isEmpty() && refused.isEmpty())
            refused = QStringLiteral("no authorization code");
        if (!refused.isEmpty())
            finish(refused);
    });
    QObject::connect(&handler, &TOAuthLoopbackReplyHandler::TokenRequestFinished, &loop, [&](const QString &aFailure) {
        // All three conditions are needed for success: the request reported no failure, the flow
        // reached Granted, and there is a token to store.
        if (aFailure.isEmpty() && flow.status() == QAbstractOAuth::Status::Granted && !flow.token().isEmpty())
            finish(QString());
        else
            finish(QStringLiteral("the code exchange was refused. ") + aFailure);
    });

    // The host's view holds its cancel beyond this sign-in only as a call that does nothing.
    bool cancelled = false;
    const auto cancelHere = std::make_shared<std::function<void()>>([&] {
        // A cancel that comes after the outcome is ignored; otherwise closing the view after a
        // successful sign-in would still end in the cancelled exception below.
        if (finished)
            return;
        cancelled = true;
        finish(QStringLiteral("the sign-in was cancelled"));
    });
    // Holds only a weak reference. Once Authorize returns, cancelHere is gone and the lock fails,
    // so a late call from the view never touches the local variables captured above.
    const TSignInCancel cancel = [weak = std::weak_ptr(cancelHere)] {
        if (const auto cancelNow = weak.lock())
            (*cancelNow)();
    };

    // Also decides about input during the wait: with the external browser the host's keys and
    // clicks are held back, with the host's own view they must get through or the user could not
    // type there.
    const bool external = ExternalBrowser || !FEmbeddedBrowserOpener;
    if (!ExternalBrowser && !FEmbeddedBrowserOpener)
        Log(QStringLiteral("No sign-in view of its own here: the Google sign-in opens in the user's browser."));
    bool opened = false;
    QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &loop, [&](const QUrl &aUrl) {
        // The && belongs to the external branch only. An empty FBrowserOpener counts as not opened
        // and leads to the exception after grant.
        opened = external ? FBrowserOpener && FBrowserOpener(aUrl) : FEmbeddedBrowserOpener(aUrl, cancel);
    });
    // A host view may run its own event loop until it closes: the sign-in can end in there,
    // and a call of this client from it is refused as during any wait.
    FWaiting = true;
    const auto notWaiting = qScopeGuard([this] { FWaiting = false; });
    // The limit is the backstop for a view that never reports: a negative interval would
    // leave the timer stopped and the wait without end.
    timer.start(qMax(0, FAuthorizationTimeoutMs));
    // grant emits authorizeWithBrowser directly, so the opener has run and "opened" is set when it
    // returns. A view with its own event loop may even have completed the sign-in by then, which
    // is why "finished" is tested as well.
    flow.grant();
    if (!opened && !finished)
        throw TExZUVGoogleCalendar(QStringLiteral("Could not open the web browser for the Google sign-in."));
    // The host's view is a window of the host: it takes keys and clicks while we wait. An outcome
    // seen in the view's own event loop has come already.
    Wait(loop, external, [&] { return finished; });
    // Only an application that quits ends the wait otherwise.
    finish(QStringLiteral("the wait was ended"));
    handler.Close();

    // Tokens are stored only here, after the outcome is settled; a failed sign-in leaves the
    // access token as it was. The refresh token is replaced only when a new one was given.
    if (success) {
        Token_Access = flow.token();
        if (!flow.refreshToken().isEmpty())
            Token_Refresh = flow.refreshToken();
        Token_Auth = code;
    } else {
        Log(QStringLiteral("WARNING: Google authorization failed: ") + error);
        if (cancelled)
            throw TExZUVGoogleCalendar(QStringLiteral("The Google sign-in was cancelled."));
    }
}

QString TZUVGoogleCalendarSync::AuthorizationSuccessPage() const
{
    return ResultPage(QStringLiteral(
        "<h2>Authorization status: <span style=\"color:#4c9414;\">success!</span></h2>"
        "<p>You can close this browser window, get back to Ostrivanplanner and complete the Google Calendar "
        "sync setup.</p>"));
}

// Shown both for a sign-in that failed and for a callback that was refused because its state did
// not match or another had been taken already.
QString TZUVGoogleCalendarSync::AuthorizationFailurePage() const
{
    return ResultPage(QStringLiteral("<h2 style=\"color:#464646;\">Error: Missing authorization</h2>"
                                     "<p>Get back to Ostrivanplanner and retry the Google Calendar Sync setup.</p>"));
}

// ---- Events ------------------------------------------------------------------------------

bool TZUVGoogleCalendarSync::GetCalendarModifiedEvents(const QString &aCalendarID, QString &aTimeZone,
                                                       bool bGetFirstNotDeletedMode)
{
    // Lists events into FItems and returns whether at least one of them is not deleted, so False
    // can still leave deletions to process. With bGetFirstNotDeletedMode it only answers whether
    // the calendar holds a live event and stops at the first.
    RefuseWhileWaiting();
    return ListEvents(aCalendarID, aTimeZone, bGetFirstNotDeletedMode, false);
}

// Does the listing, page by page, and calls itself again after a reconnect or an expired sync
// token. aReconnected is carried through those calls, so one listing reconnects at most once in
// total.
bool TZUVGoogleCalendarSync::ListEvents(const QString &aCalendarID, QString &aTimeZone, bool bGetFirstNotDeletedMode,
                                        bool aReconnected)
{
    // Every start, the nested ones included, begins from nothing. Pages collected before a
    // reconnect or a full resync are dropped, so events are not listed twice.
    FFullResyncPerformed = false;
    FLastErrorCode = 0;
    FLastErrorMessage.clear();
    FDeletedForeverNumber = 0;
    aTimeZone.clear();
    FItems.clear();
    bool result = false;

    // showDeleted makes deletions arrive as cancelled events; without it a deleted event would
    // just be missing and could not be deleted on this side.
    const QString base = QStringLiteral("/calendar/v3/calendars/") + PathPart(aCalendarID) +
                         QStringLiteral("/events?showDeleted=true&maxResults=200&fields=") + FRequestedCalEventsFields;
    QString pageToken;
    QStringList seenPageTokens;
    for (int page = 0;; ++page) {
        if (page >= kMaxListingPages)
            throw TExZUVGoogleCalendar(
                QStringLiteral("Error getting data from Google Calendar. The listing does not end."));
        QString path = base;
        // With a sync token the service sends only what changed since the listing that gave it.
        // The first-live-event mode neither sends nor stores the token: it needs the whole
        // calendar, and it must not use up changes that a real sync has yet to see.
        if (!FSyncTokenKey.isEmpty() && !bGetFirstNotDeletedMode)
            path += QStringLiteral("&syncToken=") + FSyncTokenKey;
        if (!pageToken.isEmpty())
            path += QStringLiteral("&pageToken=") + pageToken;
        const TZUVHttpResponse response = SendAPIRequest("GET", path, {});

        bool isObject = false;
        const QJsonObject object = ParseResponseObject(response.Body, isObject);
        if (!isObject) {
            // A page that is not JSON would end the listing as if it were complete.
            FLastErrorCode = response.StatusCode;
            FLastErrorMessage = response.ReasonPhrase;
            throw TExZUVGoogleCalendar(QStringLiteral("Error getting data from Google Calendar. Code =%1; Message: %2")
                                           .arg(response.StatusCode)
                                           .arg(response.ReasonPhrase),
                                       response.ReasonPhrase, QString(), response.StatusCode);
        }
        if (object.value(QLatin1String("error")).isObject()) {
            QString reason;
            TakeErrorFields(object.value(QLatin1String("error")).toObject(), reason);
            Log(QStringLiteral("ERROR: ") + QString::fromUtf8(response.Body));
            // Reconnect once: a server that refuses fresh tokens too must not keep us looping.
            if (FLastErrorCode == 401 && !aReconnected) {
                ConnectToGoogle();
                return ListEvents(aCalendarID, aTimeZone, bGetFirstNotDeletedMode, true);
            }
            if (FLastErrorCode == 410 && !FSyncTokenKey.isEmpty() && !bGetFirstNotDeletedMode) {
                // Code 410 says that the service no longer accepts the sync token. Clearing it
                // first makes the nested call a full listing, and also keeps this branch from
                // being taken again there, since it needs a token.
                FSyncTokenKey.clear();
                const bool listed = ListEvents(aCalendarID, aTimeZone, false, aReconnected);
                // Set after the nested call, because that call resets the flag at its start.
                // Callers can tell by it that the items are the whole calendar and not just the
                // changes.
                FFullResyncPerformed = true;
                return listed;
            }
            if (FLastErrorCode == 404)
                throw TExZUVGoogleCalendar(
                    QStringLiteral("Calendar with such ID was not found. It was probably deleted."),
                    FLastErrorMessage, reason, FLastErrorCode);
            throw TExZUVGoogleCalendar(QStringLiteral("Error getting data from Google Calendar. Code =%1; Message: %2")
                                           .arg(FLastErrorCode)
                                           .arg(FLastErrorMessage),
                                       FLastErrorMessage, reason, FLastErrorCode);
        }

        for (const QJsonValue &value : object.value(QLatin1String("items")).toArray()) {
            if (!value.isObject())
                continue;
            FItems.emplace_back();
            TZUVGCalendarItem &item = FItems.back();
            ParseEvent(value.toObject(), aCalendarID, item);
            if (item.DeletedForever())
                ++FDeletedForeverNumber;
            if (!item.Deleted()) {
                result = true;
                // FItems then ends with this live event, after any deleted ones that came before
                // it. The time zone of this page is not read any more.
                if (bGetFirstNotDeletedMode)
                    return true;
            }
        }

        const QString timeZone = object.value(QLatin1String("timeZone")).toString();
        if (!timeZone.isEmpty())
            aTimeZone = timeZone;
        const QString syncToken = object.value(QLatin1String("nextSyncToken")).toString();
        // The service sends this token with the last page only. Until then the old one stays in
        // use, so every page request of one listing carries the same sync token.
        if (!bGetFirstNotDeletedMode && !syncToken.isEmpty())
            FSyncTokenKey = syncToken;
        pageToken = object.value(QLatin1String("nextPageToken")).toString();
        if (pageToken.isEmpty())
            break;
        // A page token seen before means that the listing goes round in a circle. This stops it at
        // the first repeat, long before the page limit.
        if (seenPageTokens.contains(pageToken))
            throw TExZUVGoogleCalendar(
                QStringLiteral("Error getting data from Google Calendar. The listing does not end."));
        seenPageTokens.append(pageToken);
    }
    return result;
}

// Fills aItem from an event object, for a listing as well as for the answer to AddEvent. Times are
// worked out twice: first in the computer's zone, then as written in the event, and the second
// pair is kept.
void TZUVGoogleCalendarSync::ParseEvent(const QJsonObject &aObject, const QString &aCalendarID,
                                        TZUVGCalendarItem &aItem)
{
    aItem.SetSummaryExists(aObject.contains(QLatin1String("summary")));
    const QString status = aObject.value(QLatin1String("status")).toString();
    if (!aItem.SummaryExists()) {
        aItem.CalendarID = aCalendarID;
        aItem.ID = aObject.value(QLatin1String("id")).toString();
        // A cancelled event without a summary may carry little more than its ID. Calendar, ID and
        // status are set and the remaining fields are left as they were, so nothing beyond those
        // three should be relied on.
        if (status == QLatin1String("cancelled")) {
            aItem.SetStatus(stCancelled);
            return;
        }
    }

    aItem.Recurrence.clear();
    aItem.CalendarID = aCalendarID;
    aItem.ID = aObject.value(QLatin1String("id")).toString();
    aItem.Summary = aObject.value(QLatin1String("summary")).toString();
    aItem.Description = aObject.value(QLatin1String("description")).toString();
    aItem.ETag = aObject.value(QLatin1String("etag")).toString();
    if (status == QLatin1String("cancelled"))
        aItem.SetStatus(stCancelled);
    else if (status == QLatin1String("tentative"))
        aItem.SetStatus(stTentative);
    else
        aItem.SetStatus(stConfirmed);
    QStringList recurrence;
    for (const QJsonValue &line : aObject.value(QLatin1String("recurrence")).toArray())
        if (line.isString())
            recurrence.append(line.toString());
    // One recurrence line per text line. EventToJSON splits the text again, so the separator has
    // to stay something that SplitLines divides.
    aItem.Recurrence = recurrence.join(QStringLiteral("\r\n"));

    const QJsonObject start = aObject.value(QLatin1String("start")).toObject();
    const QJsonObject end = aObject.value(QLatin1String("end")).toObject();
    aItem.TimeZone = start.value(QLatin1String("timeZone")).toString();
    // A key that is present but null does not make an all-day event; EventToJSON writes exactly
    // such nulls for the member not in use.
    aItem.IsAllDay = start.contains(QLatin1String("date")) && !start.value(QLatin1String("date")).isNull();
    const auto packTime = [](const QJsonObject &aPoint) -> TDateTime {
        if (aPoint.value(QLatin1String("dateTime")).isString())
            return RFC3339ToLocalDateTime(aPoint.value(QLatin1String("dateTime")).toString());
        if (aPoint.value(QLatin1String("date")).isString())
            return ISODateToDateTime(aPoint.value(QLatin1String("date")).toString());
        return 0;
    };
    aItem.StartTime = packTime(start);
    aItem.EndTime = packTime(end);

    // An answer without "reminders" leaves the item's own reminders alone. When the object is
    // there the old list is replaced, and an unknown method is read as a popup.
    if (const QJsonValue reminders = aObject.value(QLatin1String("reminders")); reminders.isObject()) {
        const QJsonObject r = reminders.toObject();
        aItem.UseDefaultReminders = r.value(QLatin1String("useDefault")).toBool(false);
        aItem.Reminders.clear();
        for (const QJsonValue &o : r.value(QLatin1String("overrides")).toArray()) {
            const QJsonObject ov = o.toObject();
            TZUVGCalendarReminder reminder;
            reminder.Method = ReminderMethod(ov.value(QLatin1String("method")).toString(), rmPopup);
            reminder.Minutes = JSONInt(ov.value(QLatin1String("minutes")), 0);
            aItem.Reminders.append(reminder);
        }
    }

    if (aItem.IsAllDay)
        return;
    // The wall-clock time written in the event, whatever the computer's time zone.
    bool timed = false;
    const auto wallTime = [&](const QJsonObject &aPoint) -> TDateTime {
        if (aPoint.value(QLatin1String("dateTime")).isString()) {
            timed = true;
            return ISOTextToDateTime(aPoint.value(QLatin1String("dateTime")).toString());
        }
        if (aPoint.value(QLatin1String("date")).isString()) {
            aItem.IsAllDay = true;
            return ISODateToDateTime(aPoint.value(QLatin1String("date")).toString());
        }
        return 0;
    };
    const TDateTime newStart = wallTime(start);
    const TDateTime newEnd = wallTime(end);
    // An event with a time at one end and a date at the other counts as timed, whatever order the
    // two were read in.
    if (timed && aItem.IsAllDay)
        aItem.IsAllDay = false;
    // Compares the two readings with a tolerance of half a millisecond, as TDateTime counts in
    // days of 86400000 ms. For "2024-05-01T10:00:00+02:00" on a computer at UTC, StartTime holds
    // 08:00 and newStart 10:00; the difference is logged and 10:00 is kept. An unreadable start is
    // 0 and is not compared.
    if (newStart != 0 && std::fabs(newStart - aItem.StartTime) > 0.5 / 86400000.0)
        Log(QStringLiteral("!!WARNING computer tz<>event tz: ") + DateTimeToISOText(false, aItem.StartTime) +
            QStringLiteral(" <> ") + DateTimeToISOText(false, newStart) + QStringLiteral(". Saved event time to zuv."));
    aItem.StartTime = newStart;
    aItem.EndTime = newEnd;
}

// Writes the body for both AddEvent and PatchEvent. Free text has to go through JSONString; the
// rest is made of fixed words, dates and numbers.
QByteArray TZUVGoogleCalendarSync::EventToJSON(const TZUVGCalendarItem &aItem, bool aSyncReminders)
{
    QString json = QStringLiteral("{\"summary\":") + JSONString(aItem.Summary) + QStringLiteral(",\"description\":") +
                   JSONString(aItem.Description) + QStringLiteral(",\"status\":");
    switch (aItem.Status) {
    case stTentative:
        json += QStringLiteral("\"tentative\"");
        break;
    case stCancelled:
        json += QStringLiteral("\"cancelled\"");
        break;
    case stConfirmed:
        json += QStringLiteral("\"confirmed\"");
        break;
    }
    const auto point = [&](TDateTime aValue) {
        // Sends the unused member as null, so that patching an event from all-day to timed, or
        // back, clears the old value on the server. An all-day 3 June 2024 becomes
        // {"date":"2024-06-03","dateTime":null}.
        if (aItem.IsAllDay) {
            const TDateParts d = DecodeDate(aValue);
            return QStringLiteral("{\"date\":\"%1\",\"dateTime\":null}")
                .arg(QDate(d.Year, d.Month, d.Day).toString(QStringLiteral("yyyy-MM-dd")));
        }
        QString text = QStringLiteral("{\"dateTime\":\"") + DateTimeToISOText(false, aValue) + QLatin1Char('"');
        if (!aItem.TimeZone.isEmpty())
            text += QStringLiteral(",\"timeZone\":") + JSONString(aItem.TimeZone);
        return text + QStringLiteral(",\"date\":null}");
    };
    json += QStringLiteral(",\"start\":") + point(aItem.StartTime) + QStringLiteral(",\"end\":") + point(aItem.EndTime);
    // Each non-empty line becomes one array element, so "RRULE:FREQ=DAILY" followed by an EXDATE
    // line gives two. Blank lines are skipped, as an empty rule means nothing to the service.
    if (!aItem.Recurrence.isEmpty()) {
        QStringList lines;
        for (const QString &line : SplitLines(aItem.Recurrence))
            if (!line.isEmpty())
                lines.append(JSONString(line));
        json += QStringLiteral(",\"recurrence\":[") + lines.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Without aSyncReminders the key is left out altogether, and a patch then leaves the reminders
    // on the server as they are. With default reminders the overrides go out as an empty list.
    // Minutes are written as text, for example {"method":"email","minutes":"30"}; JSONInt reads
    // either form.
    if (aSyncReminders) {
        json += QStringLiteral(",\"reminders\":{\"useDefault\":") +
                (aItem.UseDefaultReminders ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral(",\"overrides\":[");
        if (!aItem.UseDefaultReminders) {
            QStringList overrides;
            for (const TZUVGCalendarReminder &r : aItem.Reminders)
                overrides.append(QStringLiteral("{\"method\":\"%1\",\"minutes\":\"%2\"}")
                                     .arg(ReminderMethodText(r.Method))
                                     .arg(r.Minutes));
            json += overrides.join(QLatin1Char(','));
        }
        json += QStringLiteral("]}");
    }
    json += QLatin1Char('}');
    return json.toUtf8();
}

// Creates the event and then reads the answer back into aItem, which gives it its ID and ETag and
// replaces the caller's values by what the service stored.
void TZUVGoogleCalendarSync::AddEvent(TZUVGCalendarItem &aItem, bool aSyncReminders)
{
    RefuseWhileWaiting();
    const QString path = QStringLiteral("/calendar/v3/calendars/") + PathPart(aItem.CalendarID) +
                         QStringLiteral("/events?fields=") + FRequestedEventFields + SendNotificationsParam(aItem);
    const TZUVHttpResponse response =
        SendAPIRequest("POST", path, EventToJSON(aItem, aSyncReminders), {{"Content-Type", "application/json"}});
    // The second argument refers to the CalendarID of the very item being filled, so ParseEvent
    // must not clear the item before it has assigned that field.
    ParseEvent(CheckResponse(response), aItem.CalendarID, aItem);
}

// Changes an existing event. The request goes out as POST with an override header that makes the
// service treat it as PATCH: members missing from the body keep their value on the server, and a
// null clears one.
void TZUVGoogleCalendarSync::PatchEvent(TZUVGCalendarItem &aItem, bool aSyncReminders)
{
    RefuseWhileWaiting();
    // An empty ID would make the path address the calendar's event collection and not one event,
    // so it is refused before anything is sent.
    if (aItem.ID.isEmpty())
        throw TExZUVGoogleCalendar(QStringLiteral("Calendar Event must be not empty"));
    const QString path = QStringLiteral("/calendar/v3/calendars/") + PathPart(aItem.CalendarID) +
                         QStringLiteral("/events/") + PathPart(aItem.ID) + QStringLiteral("?fields=etag") +
                         SendNotificationsParam(aItem);
    const TZUVHttpResponse response =
        SendAPIRequest("POST", path, EventToJSON(aItem, aSyncReminders),
                       {{"Content-Type", "application/json"}, {"X-HTTP-Method-Override", "PATCH"}});
    // Only the etag is asked for; the rest of the item stays as the caller set it.
    const QJsonObject object = CheckResponse(response);
    aItem.ETag = object.value(QLatin1String("etag")).toString();
}

void TZUVGoogleCalendarSync::DeleteEvent(const QString &aCalendarID, const QString &aEventID)
{
    RefuseWhileWaiting();
    const QString path = QStringLiteral("/calendar/v3/calendars/") + PathPart(aCalendarID) +
                         QStringLiteral("/events/") + PathPart(aEventID);
    const TZUVHttpResponse response = SendAPIRequest("DELETE", path, {});
    // A successful delete answers with an empty body, which CheckResponse would take for an error.
    // It is called only when there is text to read or the status itself says failure.
    if (!response.Body.trimmed().isEmpty() || response.StatusCode >= 400)
        CheckResponse(response);
}

// ---- Calendars ---------------------------------------------------------------------------

void TZUVGoogleCalendarSync::ParseCalendar(const QJsonObject &aObject, TZUVGCalendar &aCalendar)
{
    // The text fields are overwritten even when the answer lacks them, and become empty then.
    // Primary and the default reminders keep their earlier values unless the answer carries them,
    // which matters when GetCalendarProperties refreshes a calendar that is already filled.
    aCalendar.ID = aObject.value(QLatin1String("id")).toString();
    aCalendar.Summary = aObject.value(QLatin1String("summary")).toString();
    aCalendar.Description = aObject.value(QLatin1String("description")).toString();
    aCalendar.TimeZone = aObject.value(QLatin1String("timeZone")).toString();
    aCalendar.Location = aObject.value(QLatin1String("location")).toString();
    if (aObject.contains(QLatin1String("primary")))
        aCalendar.Primary = aObject.value(QLatin1String("primary")).toBool(false);
    // The service sends colorId as text, so "7" becomes 7; a missing or unreadable one becomes 18.
    aCalendar.Color = JSONInt(aObject.value(QLatin1String("colorId")), 18);
    aCalendar.BackgroundColor = JSONColor(aObject.value(QLatin1String("backgroundColor")));
    aCalendar.ForegroundColor = JSONColor(aObject.value(QLatin1String("foregroundColor")));
    if (aObject.value(QLatin1String("defaultReminders")).isArray()) {
        aCalendar.DefaultReminders.clear();
        for (const QJsonValue &value : aObject.value(QLatin1String("defaultReminders")).toArray()) {
            const QJsonObject o = value.toObject();
            TZUVGCalendarReminder reminder;
            reminder.Method = ReminderMethod(o.value(QLatin1String("method")).toString(), reminder.Method);
            if (o.contains(QLatin1String("minutes")))
                reminder.Minutes = JSONInt(o.value(QLatin1String("minutes")), reminder.Minutes);
            aCalendar.DefaultReminders.append(reminder);
        }
    }
}

// Refreshes a calendar in place; only its ID has to be set beforehand. The calendar is changed
// only after CheckResponse has accepted the answer, so a failure leaves it as it was.
void TZUVGoogleCalendarSync::GetCalendarProperties(TZUVGCalendar &aZUVGCalendar)
{
    RefuseWhileWaiting();
    if (aZUVGCalendar.ID.isEmpty())
        throw TExZUVGoogleCalendar(QStringLiteral("Internal error: Calendar ID not set."));
    const TZUVHttpResponse response =
        SendAPIRequest("GET", QStringLiteral("/calendar/v3/users/me/calendarList/") + PathPart(aZUVGCalendar.ID), {});
    ParseCalendar(CheckResponse(response), aZUVGCalendar);
}

// Returns the complete list of the user's calendars or throws: an error on a later page discards
// the pages already read.
QList<TZUVGCalendar> TZUVGoogleCalendarSync::GetCalendars()
{
    RefuseWhileWaiting();
    QList<TZUVGCalendar> calendars;
    QString pageToken;
    QStringList seenPageTokens;
    for (int page = 0; page < kMaxCalendarListPages; ++page) {
        QString path = QStringLiteral("/calendar/v3/users/me/calendarList");
        if (!pageToken.isEmpty())
            path += QStringLiteral("?pageToken=") + pageToken;
        const QJsonObject object = CheckResponse(SendAPIRequest("GET", path, {}));
        for (const QJsonValue &value : object.value(QLatin1String("items")).toArray()) {
            TZUVGCalendar calendar;
            ParseCalendar(value.toObject(), calendar);
            calendars.append(calendar);
        }
        pageToken = object.value(QLatin1String("nextPageToken")).toString();
        if (pageToken.isEmpty())
            return calendars;
        // Leaving the loop here leads to the exception below, the same end as running out of
        // pages; a finished list returns from inside the loop.
        if (seenPageTokens.contains(pageToken))
            break;
        seenPageTokens.append(pageToken);
    }
    throw TExZUVGoogleCalendar(QStringLiteral("Error getting data from Google Calendar. The calendar list does not end."));
}

// Creates a calendar from the summary and whichever of description, location and time zone are
// filled in; empty ones are left out so that the service applies its own defaults. Only the new ID
// is taken from the answer, and later event calls need it in CalendarID.
void TZUVGoogleCalendarSync::AddCalendar(TZUVGCalendar &aCalendar)
{
    RefuseWhileWaiting();
    QString json = QStringLiteral("{\"summary\":") + JSONString(aCalendar.Summary);
    if (!aCalendar.Description.isEmpty())
        json += QStringLiteral(",\"description\":") + JSONString(aCalendar.Description);
    if (!aCalendar.Location.isEmpty())
        json += QStringLiteral(",\"location\":") + JSONString(aCalendar.Location);
    if (!aCalendar.TimeZone.isEmpty())
        json += QStringLiteral(",\"timeZone\":") + JSONString(aCalendar.TimeZone);
    json += QLatin1Char('}');
    const QJsonObject object = CheckResponse(SendAPIRequest(
        "POST", QStringLiteral("/calendar/v3/calendars"), json.toUtf8(), {{"Content-Type", "application/json"}}));
    aCalendar.ID = object.value(QLatin1String("id")).toString();
    if (aCalendar.ID.isEmpty())
        throw TExZUVGoogleCalendar(QStringLiteral("Google API Error. The new calendar has no ID."));
}

// Registers a factory and creates no client yet. Each client it makes has its own tokens, sync
// token and waiting flag, so one that is waiting does not block another.
void InstallGoogleCalendarSyncClient()
{
    SetCalendarSyncClientFactory([] { return std::make_unique<TZUVGoogleCalendarSync>(); });
}
