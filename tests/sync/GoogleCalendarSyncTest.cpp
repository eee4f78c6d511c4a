/*
 * Drives the Google Calendar client against an HTTP server inside the test program and checks the
 * requests it sends, the state it ends in and the messages it raises. A test queues the expected
 * requests with their answers, calls the client, and then checks that the queue is used up and
 * nothing unexpected came. Where a wait might not end by itself, the client runs on a worker
 * thread under a time guard while the test thread keeps serving the server's events; results then
 * travel out through captured locals that are read after the thread has ended. Sign-ins use a
 * pretend browser that calls the client's loopback address, whose port is written to the settings
 * before the sign-in starts.
 */
#include "FakeGoogleServer.h"
#include "FlagRecordingDispatcher.h"
#include "support/TestSupport.h"

#include "foundation/InvariantText.h"
#include "foundation/RegistryMngr.h"
#include "sync/ZUVGoogleCalendarSync.h"
#include "syncsettings/CalendarSyncManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The tokens and the client secret share one marker word in capitals, as do several tokens in the
// answers below. A test can then search a whole log or message for that single word instead of for
// each value.
const QString kAccess = QStringLiteral("ya29.access-SECRET-1");
const QString kRefresh = QStringLiteral("1//refresh-SECRET-2");
const QString kClientSecret = QStringLiteral("client-SECRET-3");
const QString kCalendar = QStringLiteral("team@group.calendar.google.com");
// The calendar ID as it must stand in a request path, with the @ as %40. It is written out by
// hand, so a client that leaves the ID unencoded does not match the expected target.
const QString kCalendarPath = QStringLiteral("team%40group.calendar.google.com");

// Gives the request target of an event listing. With no argument it is the first page of a full
// listing; aExtra brings its own leading ampersand and goes last, as in "&pageToken=same". The
// parameters stand in the order in which the client has to send them.
QString EventsTarget(const QString &aExtra = {})
{
    return QStringLiteral("/calendar/v3/calendars/") + kCalendarPath +
           QStringLiteral("/events?showDeleted=true&maxResults=200&fields=timeZone,nextPageToken,nextSyncToken,"
                          "items(id,summary,start,end,reminders,etag,status,recurrence,description)") +
           aExtra;
}

// Aims aClient at the fake server at aBase and gives it the tokens of a connected user.
void AimAtFakeServer(TZUVGoogleCalendarSync &aClient, const QString &aBase)
{
    // API, token and consent addresses are set one by one because the client keeps them apart; all
    // three must point at the fake server, or a test would reach for the real service.
    aClient.SetAPIBase(aBase);
    aClient.SetTokenURL(aBase + QStringLiteral("/token"));
    aClient.SetAuthorizationURL(aBase + QStringLiteral("/auth"));
    // Both limits lie well below kSignInGuardMs (5000 against 15000), so a wait that the client
    // bounds correctly ends by its own limit before the guard of RunOnThreadWithin steps in. Tests
    // that set a longer limit do so after this call.
    aClient.SetRequestTimeoutMs(5000);
    aClient.SetAuthorizationTimeoutMs(5000);
    aClient.AppKey = QStringLiteral("123456789012-abc.apps.googleusercontent.com");
    aClient.AppSecret = kClientSecret;
    aClient.Token_Access = kAccess;
    aClient.Token_Refresh = kRefresh;
    // By default a browser is an error: a test that expects a sign-in must install its own opener
    // after this call. ADD_FAILURE marks the test as failed but lets it run on, and the false
    // tells the client that no browser opened.
    aClient.SetBrowserOpener([](const QUrl &) {
        ADD_FAILURE() << "the browser was opened";
        return false;
    });
}

// Joins the log with line feeds, so a search for a text without a line feed cannot match across
// the border of two entries.
QString LogTextOf(TZUVGoogleCalendarSync &aClient)
{
    return aClient.LogManager().LogStrs().join(QLatin1Char('\n'));
}

// These checks do not end the test when they fail, so a caller that loops over cases goes on with
// the next one. The second prints the mismatches, which usually show the request that differed.
void ExpectAllUsed(const TFakeGoogleServer &aServer)
{
    EXPECT_EQ(aServer.Pending(), 0);
    EXPECT_TRUE(aServer.Mismatches().isEmpty()) << aServer.Mismatches().join(QLatin1Char('\n')).toStdString();
}

// A client aimed at the fake server, with the tokens of a connected user.
struct TClientFixture
{
    // The server is declared before the client, so it is built first, when its address is needed,
    // and destroyed last: members go in reverse order, and the client is gone before the server it
    // talks to.
    TFakeGoogleServer Server;
    TZUVGoogleCalendarSync Client;

    TClientFixture() { AimAtFakeServer(Client, Server.BaseURL()); }

    QString LogText() { return LogTextOf(Client); }
    // The leading :: is needed because the member hides the free function of the same name;
    // without it the call would look up this member, which takes no argument.
    void ExpectAllUsed() { ::ExpectAllUsed(Server); }
};

// What the fake browser got back from the callback.
struct TBrowserResult
{
    // The result is held through a shared pointer by the test and by the socket handlers of
    // FakeBrowser, since those handlers run long after the opener has returned.
    QUrl ConsentUrl;
    QByteArray Page;
    // Set when the connection closes, after the last bytes were added to Page. A test that has
    // seen it true can check the whole page.
    bool Finished = false;
};

// A browser that follows the consent page at once: it calls the redirect address with aQuery
// (the state of the request added unless aState is given).
TZUVGoogleCalendarSync::TBrowserOpener FakeBrowser(std::shared_ptr<TBrowserResult> aResult, const QString &aQuery,
                                                   const QString &aState = QString())
{
    // Everything is captured by value because the returned opener is kept by the client and called
    // later. The call only starts a connection; the request goes out and the page comes in through
    // the event loop of the thread that called the opener, so that thread must keep processing
    // events.
    return [aResult, aQuery, aState](const QUrl &aUrl) {
        aResult->ConsentUrl = aUrl;
        const QUrlQuery consent(aUrl);
        // The callback address is taken from the consent address itself, not from the settings, so
        // the browser goes wherever the client told Google to send the user. This is how the test
        // of the busy port reaches the port that was finally chosen.
        const QUrl redirect(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The test is for null, not for empty: a default QString means "use the state of this
        // request", while a given text such as "forged" is sent in its place.
        const QString state =
            aState.isNull() ? consent.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) : aState;
        auto *socket = new QTcpSocket;
        // The socket is also the context object of the handlers, which ties them to its lifetime
        // and thread. aQuery is written as given, so a test passes it already encoded:
        // "code=4%2F0Ab-code" goes over the wire in that form and the client has to decode it to
        // "4/0Ab-code".
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, redirect, aQuery, state] {
            socket->write("GET /?" + aQuery.toLatin1() + "&state=" + state.toLatin1() +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(redirect.port()) + "\r\n\r\n");
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, aResult] { aResult->Page += socket->readAll(); });
        // Bytes may have arrived since the last readyRead, so they are read before Finished is
        // set. The socket has no parent and ends its own life here; deleteLater is used because
        // this code runs inside one of the socket's own signals.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, aResult] {
            aResult->Page += socket->readAll();
            aResult->Finished = true;
            socket->deleteLater();
        });
        // Connecting comes last, when all handlers are in place. The call returns at once, so the
        // true below means that the browser was started, not that the callback has been answered.
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(redirect.port()));
        return true;
    };
}

// A window of the host: it notes the keys it gets.
class TKeyRecorder : public QObject
{
public:
    // Counted before OnKey runs, so code called from there already sees the new number.
    int Keys = 0;
    std::function<void()> OnKey;

    // A plain QObject has no key handler of its own, so the key press is caught here, at the entry
    // point of all events. Other events go on to QObject, which needs them for things like timers
    // and deferred calls. OnKey may stay empty.
    bool event(QEvent *aEvent) override
    {
        if (aEvent->type() != QEvent::KeyPress)
            return QObject::event(aEvent);
        ++Keys;
        if (OnKey)
            OnKey();
        return true;
    }
};

// Processes the calling thread's events until aFlag turns true or three seconds have passed. The
// flag is taken by reference because a handler changes it during processEvents; a copy would keep
// its first value. Nothing reports a timeout: the caller's checks after it have to show that
// something is missing. It works on a worker thread as well, where it serves that thread's
// sockets.
void WaitFor(const bool &aFlag)
{
    QDeadlineTimer deadline(3000);
    while (!aFlag && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// How long a test lets a sign-in run before it ends the sign-in's waits itself: well past the
// short time limits the tests give, far below the long ones no sign-in here may reach.
constexpr int kSignInGuardMs = 15000;

// Runs aBody on a thread of its own (with aDispatcher when given) while this thread serves its
// own events (the fake server's). The body's waits are bounded from here: once aTimeoutMs have
// passed, every event loop of the thread is ended and any it starts later returns at once, so a
// wait that nothing wakes fails the test instead of hanging it. False when the body did not end
// in time.
bool RunOnThreadWithin(const std::function<void()> &aBody, int aTimeoutMs,
                       QAbstractEventDispatcher *aDispatcher = nullptr)
{
    // The body's end is also published through an atomic that ThreadSanitizer sees: QThread's own
    // end-of-thread hand-off is a lock inside Qt it cannot see.
    std::atomic<bool> done{false};
    // The thread borrows aBody and done by reference. That holds because the function does not
    // return before wait() below has seen the thread end, even when the time limit has passed.
    std::unique_ptr<QThread> worker(QThread::create([&aBody, &done] {
        // A body whose waits were ended from here may meet an error it did not expect.
        try {
            // An exception that left the thread's function would end the whole test program, so
            // the errors of the client and its libraries based on Exception are turned into a test
            // failure here.
            aBody();
        } catch (const Exception &e) {
            ADD_FAILURE() << "the body raised: " << e.Message().toStdString();
        }
        // Stored as the last step, after the body has written its results into the caller's
        // variables. The release here pairs with the acquire in the return statement, which orders
        // those writes before the caller's reads.
        done.store(true, std::memory_order_release);
    }));
    // A dispatcher can be set only while the thread has none yet, hence before start(). The thread
    // takes ownership of it, so the caller must neither delete it nor use it again for another
    // run.
    if (aDispatcher)
        worker->setEventDispatcher(aDispatcher);
    worker->start();
    const QDeadlineTimer deadline(aTimeoutMs);
    // This thread must go on processing events while it waits: the fake server lives here, and a
    // client on the worker would get no answer from a thread that simply blocked.
    while (!worker->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Noted before exit() is called, because a body that ends only after its loops were cut short
    // still counts as late.
    const bool inTime = worker->isFinished();
    if (!inTime) {
        ADD_FAILURE() << "the body was still waiting after " << aTimeoutMs << " ms";
        // This ends event loops, not running code: a body that calculates or blocks in some other
        // way is still waited for below. WaitFor has a limit of its own and so needs no help from
        // here.
        worker->exit();
    }
    // Waits in steps of 20 ms and serves the server's events in between, since the body may still
    // need an answer to finish. The wait cannot be skipped: destroying a QThread that is still
    // running aborts the program.
    while (!worker->wait(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return inTime && done.load(std::memory_order_acquire);
}

// The same on a thread whose dispatcher records its passes (TFlagRecordingDispatcher).
bool RunOnRecordingThread(const std::function<void()> &aBody, int aTimeoutMs)
{
    // Each run gets a new dispatcher, which goes away with the thread. A body that wants the
    // recorded flags has to copy them out before it ends.
    return RunOnThreadWithin(aBody, aTimeoutMs, new TFlagRecordingDispatcher);
}

QByteArray Json(const QJsonObject &aObject)
{
    return QJsonDocument(aObject).toJson(QJsonDocument::Indented);
}

// A confirmed event of one hour. The quotation marks in the etag are part of its value, as HTTP
// writes it, and the client has to keep them: the test of adding events expects them back in the
// item.
QJsonObject TimedEvent(const QString &aId, const QString &aSummary)
{
    return QJsonObject{{"id", aId},
                       {"summary", aSummary},
                       {"status", "confirmed"},
                       {"etag", "\"3181\""},
                       {"start", QJsonObject{{"dateTime", "2024-03-15T10:00:00Z"}}},
                       {"end", QJsonObject{{"dateTime", "2024-03-15T11:00:00Z"}}}};
}

// The answer to an exchange of an authorization code. It brings a new refresh token, unlike the
// shorter answers that the tests give to a plain refresh.
const QByteArray kTokenAnswer = R"({"access_token":"ya29.new-SECRET-4","expires_in":3599,
  "refresh_token":"1//new-refresh-SECRET-5","scope":"https://www.googleapis.com/auth/calendar","token_type":"Bearer"})";
const QByteArray kSettingsKind = R"({"kind":"calendar#settings"})";
const QByteArray kInvalidCredentials =
    R"({"error":{"errors":[{"domain":"global","reason":"authError","message":"Invalid Credentials"}],"code":401,"message":"Invalid Credentials"}})";

// The target of the request with which the client tests a token. The token is part of the target,
// so an expectation built here also fixes which token, the old or the new one, is being tested.
QString SettingsTarget(const QString &aToken)
{
    return QStringLiteral("/calendar/v3/users/me/settings?access_token=") +
           QString::fromLatin1(QUrl::toPercentEncoding(aToken)) + QStringLiteral("&fields=kind");
}

// Splits the form body at its separators first and decodes the value afterwards, so an encoded &
// inside a value stays in it. A name that is not there gives an empty text, which then fails the
// comparison with the expected value.
QString FormValue(const QByteArray &aBody, const QString &aName)
{
    return QUrlQuery(QString::fromLatin1(aBody)).queryItemValue(aName, QUrl::FullyDecoded);
}

} // namespace

// ---- Tokens and authorization ------------------------------------------------------------

TEST(GoogleCalendarSync, TestTokensAsksForTheSettingsKind)
{
    // Three answers are queued for the same target and used up in that order, one for each of the
    // first three calls: accepted, refused, and accepted by status but unreadable.
    TClientFixture f;
    f.Server.Expect("GET", SettingsTarget(kAccess), 200, kSettingsKind);
    f.Server.Expect("GET", SettingsTarget(kAccess), 401, kInvalidCredentials);
    // Status 200 alone must not count as a valid token. A proxy or a login page of a network can
    // answer 200 with HTML, so the body has to be the expected JSON as well.
    f.Server.Expect("GET", SettingsTarget(kAccess), 200, "<html>not json</html>");
    EXPECT_TRUE(f.Client.TestTokens());
    EXPECT_FALSE(f.Client.TestTokens());
    EXPECT_FALSE(f.Client.TestTokens());
    // The token travels in the query only: no Authorization header on this request.
    EXPECT_FALSE(f.Server.Received()[0].Headers.contains("authorization"));
    // With no token there is nothing to test; no fourth answer is queued for this call.
    f.Client.Token_Access.clear();
    EXPECT_FALSE(f.Client.TestTokens());
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, ConnectRefreshesTheAccessToken)
{
    // The client holds a refresh token here, so connecting takes two requests and no browser: a
    // refresh, then a test of the token it brought. The opener set by the fixture would fail the
    // test if the client fell back to a sign-in.
    TClientFixture f;
    f.Server.Expect("POST", QStringLiteral("/token"), 200,
                    R"({"access_token":"ya29.refreshed-SECRET-6","expires_in":3599,"token_type":"Bearer"})");
    f.Server.Expect("GET", SettingsTarget(QStringLiteral("ya29.refreshed-SECRET-6")), 200, kSettingsKind);
    int connected = 0;
    // The check inside the callback matters for the order: whoever is told about the connection
    // must already find the new access token in the client.
    f.Client.OnConnected = [&] {
        ++connected;
        EXPECT_EQ(f.Client.Token_Access, QStringLiteral("ya29.refreshed-SECRET-6"));
    };
    f.Client.ConnectToGoogle();
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(f.Client.Token_Access, QStringLiteral("ya29.refreshed-SECRET-6"));
    EXPECT_EQ(f.Client.Token_Refresh, kRefresh); // kept when the answer brings none
    const QByteArray body = f.Server.Received()[0].Body;
    EXPECT_EQ(FormValue(body, QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    EXPECT_EQ(FormValue(body, QStringLiteral("refresh_token")), kRefresh);
    EXPECT_EQ(FormValue(body, QStringLiteral("client_id")), f.Client.AppKey);
    EXPECT_EQ(FormValue(body, QStringLiteral("client_secret")), kClientSecret);
    EXPECT_EQ(f.Server.Received()[0].Headers.value("content-type"), "application/x-www-form-urlencoded");
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, AuthorizationCodeExchangeThroughTheLoopbackCallback)
{
    TClientFixture f;
    // A port that is free now is chosen for the callback, so the test does not depend on a fixed
    // port that another program may hold. The setting has to be written before the sign-in begins.
    const int port = FreeLoopbackPort();
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), port);
    auto browser = std::make_shared<TBrowserResult>();
    // This replaces the fixture's failing opener. With both tokens cleared below, the client has
    // nothing to refresh and must go through the browser.
    f.Client.SetBrowserOpener(FakeBrowser(browser, QStringLiteral("code=4%2F0Ab-code&scope=x")));
    f.Client.Token_Access.clear();
    f.Client.Token_Refresh.clear();
    // A user's own client secret may hold characters that a form body must encode.
    f.Client.AppSecret = QStringLiteral("s+e&cret-SECRET-7");
    f.Server.Expect("POST", QStringLiteral("/token"), 200, kTokenAnswer);
    f.Server.Expect("GET", SettingsTarget(QStringLiteral("ya29.new-SECRET-4")), 200, kSettingsKind);
    int connected = 0;
    f.Client.OnConnected = [&] { ++connected; };

    f.Client.ConnectToGoogle();
    // The client can be done while the browser's socket still has bytes to read or its close to
    // notice, so the page is complete only after this wait.
    WaitFor(browser->Finished);
    EXPECT_EQ(connected, 1);

    EXPECT_EQ(f.Client.Token_Access, QStringLiteral("ya29.new-SECRET-4"));
    EXPECT_EQ(f.Client.Token_Refresh, QStringLiteral("1//new-refresh-SECRET-5"));
    // The browser sent "4%2F0Ab-code"; the client must keep the decoded text and encode it anew in
    // the token request, which the form value "code" below shows.
    EXPECT_EQ(f.Client.Token_Auth, QStringLiteral("4/0Ab-code"));
    const QUrlQuery consent(browser->ConsentUrl);
    EXPECT_EQ(browser->ConsentUrl.path(), QStringLiteral("/auth"));
    EXPECT_EQ(consent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(consent.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("https://www.googleapis.com/auth/calendar"));
    EXPECT_EQ(consent.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    // The consent address is seen by the browser and its history, so the client secret may appear
    // only in the direct request to the token address.
    EXPECT_FALSE(consent.hasQueryItem(QStringLiteral("client_secret")));
    const QByteArray body = f.Server.Received()[0].Body;
    EXPECT_EQ(FormValue(body, QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(FormValue(body, QStringLiteral("code")), QStringLiteral("4/0Ab-code"));
    // The token request has to repeat the redirect address of the consent request exactly; OAuth
    // servers refuse the code when the two differ.
    EXPECT_EQ(FormValue(body, QStringLiteral("redirect_uri")), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(FormValue(body, QStringLiteral("client_id")), f.Client.AppKey);
    // An & that went out unencoded would cut the value to "s+e" and begin a new form field, so
    // this comparison fails when the client forgets the encoding.
    EXPECT_EQ(FormValue(body, QStringLiteral("client_secret")), QStringLiteral("s+e&cret-SECRET-7"));
    EXPECT_TRUE(browser->Page.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(browser->Page.contains("Authorization status: ")) << browser->Page.toStdString();
    EXPECT_TRUE(browser->Page.contains("success!"));
    EXPECT_TRUE(browser->Page.contains("#4c9414"));
    // No port change, no setting written back beyond what was there.
    EXPECT_EQ(GoogleCalSyncPortFromSettings(), port);
    const QString log = f.LogText();
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET"))) << log.toStdString();
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, RefusedOrForgedAuthorizationFails)
{
    struct TCase
    {
        const char *Name;
        QString Query;
        QString State; // null: the request's own state
        // None: the browser brings no code, so no token request is made. Refused: the token
        // address answers 400. Silent: it takes the request and does not answer; the sign-in's
        // limit of 3000 ms then runs out before the 5000 ms of the request itself.
        enum { None, Refused, Silent } Exchange;
    };
    const TCase cases[] = {
        {"user denied", QStringLiteral("error=access_denied"), QString(), TCase::None},
        {"code refused by the token address", QStringLiteral("code=4%2Fbad"), QString(), TCase::Refused},
        // The sign-in gives up while the exchange is under way; its answer must find nobody.
        {"token address silent", QStringLiteral("code=4%2Fslow"), QString(), TCase::Silent},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeGoogleServer server;
        const QString base = server.BaseURL();
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
        if (c.Exchange == TCase::Refused)
            server.Expect("POST", QStringLiteral("/token"), 400,
                          R"({"error":"invalid_grant","error_description":"Bad Request"})");
        if (c.Exchange == TCase::Silent)
            server.ExpectNoAnswer("POST", QStringLiteral("/token"));
        // A failed sign-in leaves the old access token in place, and ConnectToGoogle still tests
        // it. It has to be refused here, or the client would count as connected in spite of the
        // failed sign-in.
        server.Expect("GET", SettingsTarget(kAccess), 401, kInvalidCredentials);
        int connected = 0;
        QString message;
        QString refresh;
        QString log;
        auto browser = std::make_shared<TBrowserResult>();
        // The client is built, used and destroyed on the worker thread; what the checks need is
        // copied into locals. The ASSERT leaves the test when the body ran too long, before
        // results that mean nothing are compared.
        ASSERT_TRUE(RunOnThreadWithin([&] {
            TZUVGoogleCalendarSync client;
            AimAtFakeServer(client, base);
            client.SetBrowserOpener(FakeBrowser(browser, c.Query, c.State));
            // With a refresh token the client would fetch a new access token without any browser,
            // so it is cleared to force the sign-in.
            client.Token_Refresh.clear();
            // Long enough for the callback and the token request to arrive on a loaded machine.
            if (c.Exchange == TCase::Silent)
                client.SetAuthorizationTimeoutMs(3000);
            client.OnConnected = [&] { ++connected; };
            message = zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { client.ConnectToGoogle(); });
            // The browser's socket belongs to this worker thread, so the wait has to be here; the
            // test thread could not deliver its events.
            WaitFor(browser->Finished);
            refresh = client.Token_Refresh;
            log = LogTextOf(client);
        }, kSignInGuardMs));
        EXPECT_EQ(message, QStringLiteral("Authentication to Google Calendar failed"));
        EXPECT_EQ(connected, 0);
        // The browser gets its page only when the outcome is known, and in all three cases that
        // outcome is a failure, also when the token address stays silent.
        EXPECT_TRUE(browser->Page.contains("Error: Missing authorization")) << browser->Page.toStdString();
        EXPECT_TRUE(refresh.isEmpty());
        EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
        ExpectAllUsed(server);
    }
}

TEST(GoogleCalendarSync, CallbackWithAnotherStateIsIgnoredUntilTheTimeLimit)
{
    TFakeGoogleServer server;
    const QString base = server.BaseURL();
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
    auto browser = std::make_shared<TBrowserResult>();
    QString access;
    QString auth;
    QString log;
    ASSERT_TRUE(RunOnThreadWithin([&] {
        TZUVGoogleCalendarSync client;
        AimAtFakeServer(client, base);
        // The callback carries a code but not the state of this request. It must be answered with
        // 400 and otherwise ignored: the sign-in goes on waiting for the real callback, which does
        // not come, until its 3000 ms are over.
        client.SetBrowserOpener(FakeBrowser(browser, QStringLiteral("code=4%2Fforged"), QStringLiteral("forged")));
        client.SetAuthorizationTimeoutMs(3000);
        // Cleared so that an empty value at the end proves that no token was taken over; the token
        // given by AimAtFakeServer would hide that.
        client.Token_Access.clear();
        // Called directly and not through ConnectToGoogle: running out of time shows here as a log
        // entry, and no test of the old token follows, so no request has to be queued.
        client.AuthorizeWithPortRetry();
        WaitFor(browser->Finished);
        access = client.Token_Access;
        auth = client.Token_Auth;
        log = LogTextOf(client);
    }, kSignInGuardMs));
    EXPECT_TRUE(browser->Page.startsWith("HTTP/1.1 400"));
    EXPECT_TRUE(access.isEmpty());
    EXPECT_TRUE(auth.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("no answer from the browser")));
    ExpectAllUsed(server); // no token request was made
}

TEST(GoogleCalendarSync, SignInFollowsTheExternalBrowserSwitch)
{
    struct TCase
    {
        const char *Name;
        bool External;
        bool HostView;
        // The expected choice is spelled out for each case: the host's view is used only when the
        // switch is off and a view is there; in the other two cases the user's browser opens.
        bool UsesHostView;
    };
    const TCase cases[] = {
        {"switch on", true, true, false},
        {"switch off, the host has a sign-in view", false, true, true},
        {"switch off, no sign-in view: the user's browser", false, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Written before the fixture is built, since the new client must already show the value of
        // this switch, as the check after it demands.
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalExternalBrowser"), c.External ? 1 : 0);
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
        TClientFixture f;
        EXPECT_EQ(f.Client.ExternalBrowser, c.External);
        auto browser = std::make_shared<TBrowserResult>();
        const auto follow = FakeBrowser(browser, QStringLiteral("code=abc"));
        int external = 0;
        int hostView = 0;
        // The comma expression counts the call and then hands on the result of the pretend
        // browser, so the sign-in completes whichever opener is chosen and the two counters tell
        // which one it was.
        f.Client.SetBrowserOpener([&](const QUrl &aUrl) { return ++external, follow(aUrl); });
        if (c.HostView)
            f.Client.SetEmbeddedBrowserOpener([&](const QUrl &aUrl) { return ++hostView, follow(aUrl); });
        f.Server.Expect("POST", QStringLiteral("/token"), 200, kTokenAnswer);
        f.Client.AuthorizeWithPortRetry();
        WaitFor(browser->Finished);
        EXPECT_EQ(hostView, c.UsesHostView ? 1 : 0);
        EXPECT_EQ(external, c.UsesHostView ? 0 : 1);
        // The log tells about the user's browser only when it stands in for a missing view. When
        // the switch asks for that browser, there is nothing to explain.
        EXPECT_EQ(f.LogText().contains(QStringLiteral("the Google sign-in opens in the user's browser")),
                  !c.External && !c.HostView);
        EXPECT_EQ(f.Client.Token_Access, QStringLiteral("ya29.new-SECRET-4"));
        f.ExpectAllUsed();
    }
}

TEST(GoogleCalendarSync, SignInViewWithItsOwnEventLoopShowsTheOutcomeAndEndsTheSignIn)
{
    // The host's view runs its own event loop until the user closes it, as a modal dialog does:
    // the outcome, a grant or a refusal, comes in there, before the client would wait; the view
    // shows it, and the sign-in returns with it at once, long before its time limit.
    struct TCase
    {
        const char *Name;
        QString Query;
        bool Granted;
    };
    const TCase cases[] = {
        {"signed in", QStringLiteral("code=abc"), true},
        {"refused", QStringLiteral("error=access_denied"), false},
    };
    // One server serves both cases. Only the granted one queues a token request, so a token
    // request after a refusal would show up as a mismatch at the end.
    TFakeGoogleServer server;
    const QString base = server.BaseURL();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalExternalBrowser"), 0);
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
        if (c.Granted)
            server.Expect("POST", QStringLiteral("/token"), 200, kTokenAnswer);
        auto browser = std::make_shared<TBrowserResult>();
        bool outcomeShown = false;
        QString nestedCall;
        QString access;
        bool inProgress = true;
        ASSERT_TRUE(RunOnThreadWithin([&] {
            TZUVGoogleCalendarSync client;
            AimAtFakeServer(client, base);
            // Far above the guard of 15 seconds on purpose: if the sign-in ignored the outcome and
            // waited for its limit, the guard would end it and the test would fail.
            client.SetAuthorizationTimeoutMs(60000);
            const auto follow = FakeBrowser(browser, c.Query);
            client.SetEmbeddedBrowserOpener([&](const QUrl &aUrl) {
                // The browser only starts here. Callback, token exchange and page all happen
                // inside view.exec() below, while the client is still within the call of its
                // opener.
                follow(aUrl);
                QEventLoop view;
                QTimer user; // closes the view once it shows the outcome
                QObject::connect(&user, &QTimer::timeout, &view, [&] {
                    if (browser->Finished)
                        view.quit();
                });
                user.start(10);
                view.exec();
                // Read again after the loop, because the guard can end the loop too, and then no
                // outcome was shown.
                outcomeShown = browser->Finished;
                // The outcome is known by now, but the sign-in has not returned yet, so a call
                // from the view must still be refused with the message for a request in progress.
                nestedCall = zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { client.TestTokens(); });
                return true;
            });
            client.AuthorizeWithPortRetry();
            access = client.Token_Access;
            inProgress = client.RequestInProgress();
        }, kSignInGuardMs));
        EXPECT_TRUE(outcomeShown);
        EXPECT_TRUE(browser->Page.contains(c.Granted ? "success!" : "Error: Missing authorization"))
            << browser->Page.toStdString();
        // A refusal must leave the access token as it was; it neither clears nor replaces it.
        EXPECT_EQ(access, c.Granted ? QStringLiteral("ya29.new-SECRET-4") : kAccess);
        EXPECT_EQ(nestedCall,
                  QStringLiteral("A Google Calendar request is still in progress; try again when it has finished."));
        EXPECT_FALSE(inProgress);
    }
    ExpectAllUsed(server); // the calls from the view sent nothing
}

TEST(GoogleCalendarSync, SignInViewThatStaysOpenGetsTheUsersKeys)
{
    // The client runs on a thread whose dispatcher queues keys and clicks as a window system
    // does. The host's view stays open and the user signs in with a key press in it; with the
    // user's browser the host's windows get their keys once the sign-in is over.
    struct TCase
    {
        const char *Name;
        bool External;
    };
    TFakeGoogleServer server;
    const QString base = server.BaseURL();
    for (const TCase &c : {TCase{"host view", false}, TCase{"user's browser", true}}) {
        SCOPED_TRACE(c.Name);
        // Both cases end in a successful sign-in with one token request. They differ in who starts
        // the browser, the key press or the opener, and in when the key may arrive.
        server.Expect("POST", QStringLiteral("/token"), 200, kTokenAnswer);
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
        QString access;
        qint64 elapsed = -1;
        int keysDuringSignIn = -1;
        int keysAfter = -1;
        // Made here: the keyboard it names belongs to the application's thread.
        auto key = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        ASSERT_TRUE(RunOnRecordingThread([&] {
            // The cast relies on RunOnRecordingThread, which installed exactly this type of
            // dispatcher on the thread.
            auto *dispatcher = static_cast<TFlagRecordingDispatcher *>(QThread::currentThread()->eventDispatcher());
            TZUVGoogleCalendarSync client;
            // The switch is set on the client itself, so this test does not depend on what the
            // setting holds.
            client.ExternalBrowser = c.External;
            client.SetTokenURL(base + QStringLiteral("/token"));
            client.SetAuthorizationURL(base + QStringLiteral("/auth"));
            client.SetAuthorizationTimeoutMs(60000);
            client.AppKey = QStringLiteral("123456789012-abc.apps.googleusercontent.com");
            client.AppSecret = kClientSecret;
            auto browser = std::make_shared<TBrowserResult>();
            const auto follow = FakeBrowser(browser, QStringLiteral("code=abc"));
            TKeyRecorder window;
            QUrl consent;
            // In the host's view the key press is what starts the browser. If the sign-in held
            // user input back as a request does, the key would not arrive, nothing would call
            // back, and the guard would end the test.
            window.OnKey = [&] {
                if (!c.External)
                    follow(consent);
            };
            const auto open = [&](const QUrl &aUrl) {
                consent = aUrl;
                // Hands the key over to the dispatcher, which owns it from here on. The key can be
                // given away only once, so the client must call its opener a single time in each
                // case.
                dispatcher->PostUserInput(&window, key.release());
                // For the host's view this is true at once: the view is open, but nobody has
                // signed in yet. For the user's browser the callback starts right here, without
                // waiting for the key.
                return !c.External || follow(aUrl);
            };
            client.SetBrowserOpener(open);
            client.SetEmbeddedBrowserOpener(open);
            QElapsedTimer clock;
            clock.start();
            client.AuthorizeWithPortRetry();
            elapsed = clock.elapsed();
            // Taken before WaitFor, whose passes do not exclude user input and may therefore
            // deliver a key that the sign-in held back. Hence 0 during the sign-in and 1
            // afterwards with the user's browser, and 1 both times with the host's view.
            keysDuringSignIn = window.Keys;
            access = client.Token_Access;
            WaitFor(browser->Finished);
            keysAfter = window.Keys;
        }, kSignInGuardMs));
        EXPECT_EQ(access, QStringLiteral("ya29.new-SECRET-4"));
        EXPECT_LT(elapsed, 30000);
        EXPECT_EQ(keysDuringSignIn, c.External ? 0 : 1);
        EXPECT_EQ(keysAfter, 1);
    }
    EXPECT_EQ(server.Pending(), 0);
    EXPECT_TRUE(server.Mismatches().isEmpty()) << server.Mismatches().join(QLatin1Char('\n')).toStdString();
}

// ---- Waiting -----------------------------------------------------------------------------

TEST(GoogleCalendarSync, SignInViewClosedWithoutSigningInEndsTheSignInAtOnce)
{
    // The user closes the host's view without signing in: the sign-in ends with a message that
    // says so, long before its time limit, and the client takes calls again. A view that cannot
    // tell still ends at the limit.
    struct TCase
    {
        const char *Name;
        // WhileOpening: cancelled in the view's own event loop, before the opener returns.
        // WhileWaiting: the opener returns true and the cancel comes while the client waits.
        // NeverTells: the opener takes no cancel function at all.
        enum { WhileOpening, WhileWaiting, NeverTells } Close;
        int LimitMs;
    };
    // The limit of 300000 ms is twenty times the guard, so in the first two cases only the cancel
    // can end the sign-in in time. The last two have to end by a time limit, and a limit of -1
    // must not turn into a wait without end.
    const TCase cases[] = {
        {"view with its own event loop", TCase::WhileOpening, 300000},
        {"view that stays open", TCase::WhileWaiting, 300000},
        {"view that cannot tell", TCase::NeverTells, 300},
        {"view that cannot tell, no usable limit", TCase::NeverTells, -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalExternalBrowser"), 0);
        RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
        TFakeGoogleServer server;
        const QString base = server.BaseURL();
        // The same request has two roles. Without a cancel, ConnectToGoogle itself tests the old
        // token, and the 401 makes it fail. After a cancel it raises an error before any such
        // test, and the 200 answers the separate TestTokens call at the end.
        if (c.Close == TCase::NeverTells) // the failed sign-in leaves the old token to test
            server.Expect("GET", SettingsTarget(kAccess), 401, kInvalidCredentials);
        else
            server.Expect("GET", SettingsTarget(kAccess), 200, kSettingsKind);
        QString message;
        QString log;
        QString access;
        bool inProgress = true;
        bool tokensValid = false;
        ASSERT_TRUE(RunOnThreadWithin([&] {
            TZUVGoogleCalendarSync client;
            AimAtFakeServer(client, base);
            client.SetAuthorizationTimeoutMs(c.LimitMs);
            client.Token_Refresh.clear();
            // Keeps a copy of the cancel function beyond the sign-in, to call it once more when
            // there is nothing left to cancel.
            TZUVGoogleCalendarSync::TSignInCancel kept;
            if (c.Close == TCase::NeverTells) {
                client.SetEmbeddedBrowserOpener([](const QUrl &) { return true; });
            } else {
                client.SetEmbeddedBrowserOpener(
                    [&](const QUrl &, const TZUVGoogleCalendarSync::TSignInCancel &aCancel) {
                        kept = aCancel;
                        if (c.Close == TCase::WhileWaiting) {
                            // The cancel function is captured by value: the timer fires after the
                            // opener has returned, when the reference parameter no longer exists.
                            QTimer::singleShot(20, [aCancel] { aCancel(); });
                            return true;
                        }
                        QEventLoop view;
                        // Here the references are fine, since the opener stays in view.exec()
                        // until this handler has run. Cancelling comes before quit(), so the
                        // client already knows the reason when the opener returns false.
                        QTimer::singleShot(20, &view, [&] {
                            aCancel();
                            view.quit();
                        });
                        view.exec();
                        return false; // the view is gone
                    });
            }
            message = zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { client.ConnectToGoogle(); });
            log = LogTextOf(client);
            access = client.Token_Access;
            inProgress = client.RequestInProgress();
            if (c.Close != TCase::NeverTells) {
                // A late cancel must not leave a mark on the client: the token test right after it
                // has to go through as usual.
                kept(); // too late: nothing happens
                tokensValid = client.TestTokens();
            }
        }, kSignInGuardMs));
        if (c.Close == TCase::NeverTells) {
            EXPECT_EQ(message, QStringLiteral("Authentication to Google Calendar failed"));
            EXPECT_TRUE(log.contains(QStringLiteral("no answer from the browser"))) << log.toStdString();
        } else {
            EXPECT_EQ(message, QStringLiteral("The Google sign-in was cancelled."));
            EXPECT_TRUE(log.contains(QStringLiteral("the sign-in was cancelled"))) << log.toStdString();
            EXPECT_TRUE(tokensValid);
        }
        EXPECT_EQ(access, kAccess);
        EXPECT_FALSE(inProgress);
        ExpectAllUsed(server);
    }
}

TEST(GoogleCalendarSync, TheTimeLimitEndsAWaitEnteredAfterTheOutcome)
{
    // A wait the host enters its own way after the sign-in's outcome (the view cancels inside its
    // own event loop, so the outcome's wake-up came before the wait) is ended by the time limit,
    // which stays armed past the outcome, and not only by the test's guard.
    struct TLateWait : TZUVGoogleCalendarSync
    {
        // Lets waits that hold back user input run as usual and enters the others without asking
        // aOver. QEventLoop::exec() forgets a quit that came before it, so such a wait misses an
        // outcome that is already there, and something else has to wake it.
        void Wait(QEventLoop &aLoop, bool aHoldUserInput, const std::function<bool()> &aOver) override
        {
            if (aHoldUserInput)
                TZUVGoogleCalendarSync::Wait(aLoop, aHoldUserInput, aOver);
            else
                aLoop.exec();
        }
    };
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalExternalBrowser"), 0);
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), FreeLoopbackPort());
    TFakeGoogleServer server;
    const QString base = server.BaseURL();
    QString message;
    ASSERT_TRUE(RunOnThreadWithin([&] {
        TLateWait client;
        AimAtFakeServer(client, base);
        // With the outcome's wake-up already spent, this limit of 300 ms is what ends the wait. A
        // client that stopped the timer on the outcome would hang until the guard at 15 seconds.
        client.SetAuthorizationTimeoutMs(300);
        client.Token_Refresh.clear();
        // Cancels before the opener has even returned, which puts the outcome ahead of the wait.
        client.SetEmbeddedBrowserOpener([](const QUrl &, const TZUVGoogleCalendarSync::TSignInCancel &aCancel) {
            aCancel();
            return false;
        });
        message = zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { client.ConnectToGoogle(); });
    }, kSignInGuardMs));
    // The time limit ends the wait but does not change the outcome: the message is still that of
    // the cancel and not that of a sign-in without an answer.
    EXPECT_EQ(message, QStringLiteral("The Google sign-in was cancelled."));
    ExpectAllUsed(server);
}

TEST(GoogleCalendarSync, CallWhileARequestWaitsIsRefused)
{
    // A host's timer or socket handler runs while a request waits: its call must neither nest
    // a second request nor change the state of the first.
    TClientFixture f;
    QStringList answers;
    // Collects either the refusal or a note that the call went through, so one comparison at the
    // end covers all five calls and names the one that was let in.
    const auto tryCall = [&](const char *aWhat, const std::function<void()> &aCall) {
        try {
            aCall();
            answers.append(QLatin1String(aWhat) + QStringLiteral(" was not refused"));
        } catch (const TExZUVGoogleCalendar &e) {
            answers.append(e.Message());
        }
    };
    const QJsonObject page{{"items", QJsonArray{TimedEvent("a", "A")}}, {"nextSyncToken", "next"}};
    // The last argument is a function that the server runs while it handles the request. Server
    // and client share this thread, so it runs inside the wait of the outer listing, just as a
    // timer of the host would.
    f.Server.Expect("GET", EventsTarget(), 200, Json(page), [&] {
        EXPECT_TRUE(f.Client.RequestInProgress());
        QString timeZone;
        TZUVGCalendarItem item;
        item.CalendarID = kCalendar;
        item.ID = QStringLiteral("a");
        // This call asks for another mode and has a time zone variable of its own; if it were let
        // in, it would clear or replace the items that the outer listing is about to fill.
        tryCall("listing", [&] { f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, true); });
        tryCall("connect", [&] { f.Client.ConnectToGoogle(); });
        tryCall("token test", [&] { f.Client.TestTokens(); });
        tryCall("sign-in", [&] { f.Client.AuthorizeWithPortRetry(); });
        tryCall("patch", [&] { f.Client.PatchEvent(item, false); });
    });
    QString timeZone;
    EXPECT_TRUE(f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false));
    ASSERT_EQ(answers.size(), 5);
    for (const QString &answer : answers)
        EXPECT_EQ(answer, QStringLiteral("A Google Calendar request is still in progress; try again when it has finished."));
    // The outer listing must end as if nothing had happened, with its one item and its sync token.
    EXPECT_EQ(f.Client.Items().size(), 1u);
    EXPECT_EQ(f.Client.SyncTokenKey(), QStringLiteral("next"));

    // The mark for a running request has to be cleared at the end; the token test that follows
    // proves that the client takes calls again.
    EXPECT_FALSE(f.Client.RequestInProgress());
    f.Server.Expect("GET", SettingsTarget(kAccess), 200, kSettingsKind);
    EXPECT_TRUE(f.Client.TestTokens());
    f.ExpectAllUsed(); // the refused calls sent nothing
}

TEST(GoogleCalendarSync, RequestWaitsWithUserInputHeldBack)
{
    // The client runs on a thread whose dispatcher notes how each pass of the wait was asked for.
    TFakeGoogleServer server;
    server.Expect("GET", SettingsTarget(kAccess), 200, kSettingsKind);
    const QString base = server.BaseURL();
    bool tokensValid = false;
    std::vector<QEventLoop::ProcessEventsFlags> passes;
    ASSERT_TRUE(RunOnRecordingThread([&] {
        TZUVGoogleCalendarSync client;
        client.SetAPIBase(base);
        client.SetRequestTimeoutMs(5000);
        client.Token_Access = kAccess;
        tokensValid = client.TestTokens();
        // Copied inside the body, since the dispatcher goes away with the thread. No WaitFor may
        // run before this copy: its passes allow user input and would be recorded among those of
        // the request.
        passes = static_cast<TFlagRecordingDispatcher *>(QThread::currentThread()->eventDispatcher())->Flags;
    }, 10000));
    EXPECT_TRUE(tokensValid);
    // Without this check the loop below would pass on an empty list, and a request that did not
    // use the dispatcher at all would go unnoticed.
    ASSERT_FALSE(passes.empty());
    for (const QEventLoop::ProcessEventsFlags flags : passes)
        EXPECT_TRUE(flags.testFlag(QEventLoop::ExcludeUserInputEvents));
    EXPECT_EQ(server.Pending(), 0);
}

TEST(GoogleCalendarSync, BusyCallbackPortMovesToTheNextAndIsRemembered)
{
    QTcpServer busy;
    // The port has to be busy, no matter who holds it. Either this server gets it, or the first
    // listen fails and the second one, on a temporary server, must fail too, which shows that
    // another program has it.
    ASSERT_TRUE(busy.listen(QHostAddress(QHostAddress::LocalHost), 58100) ||
                !QTcpServer().listen(QHostAddress(QHostAddress::LocalHost), 58100));
    TClientFixture f;
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), 58100);
    auto browser = std::make_shared<TBrowserResult>();
    f.Client.SetBrowserOpener(FakeBrowser(browser, QStringLiteral("code=abc")));
    f.Server.Expect("POST", QStringLiteral("/token"), 200, kTokenAnswer);
    f.Client.AuthorizeWithPortRetry();
    WaitFor(browser->Finished);
    EXPECT_EQ(f.Client.Token_Access, QStringLiteral("ya29.new-SECRET-4"));
    // The consent address has to name the port that was really opened. The first attempt at 58100
    // fails, the next one takes 58101, and the browser reaches the client there.
    EXPECT_EQ(QUrl(QUrlQuery(browser->ConsentUrl).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port(),
              58101);
    // The working port is saved, so the next sign-in begins with it and does not run into the busy
    // one again.
    EXPECT_EQ(GoogleCalSyncPortFromSettings(), 58101);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral(" Port: 58100 Will try another port..."))) << f.LogText().toStdString();
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, EveryCallbackPortBusyGivesUpAfterFifteenChanges)
{
    // Hold every port of the cycle that starts at 56691 (and the ports above it, all taken).
    std::vector<std::unique_ptr<QTcpServer>> held;
    qint32 port = 56691;
    QList<qint32> tried;
    // Sixteen ports: the first one and those after fifteen changes. The client's own function
    // gives the next port, so the test blocks the very ports that the client will try.
    for (int i = 0; i < 16; ++i) {
        tried.append(port);
        auto server = std::make_unique<QTcpServer>();
        // The result is not checked, because a port that somebody else holds is just as busy as
        // one that is held here.
        server->listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
        held.push_back(std::move(server));
        port = NextGoogleCalSyncPort(port);
    }
    TClientFixture f;
    RegWriteInt(RegKeySettings, QStringLiteral("GoogleCalSyncPort"), 56691);
    bool bindFailed = false;
    try {
        f.Client.AuthorizeWithPortRetry();
    } catch (const EHTTPServerCouldNotBind &) {
        bindFailed = true;
    }
    EXPECT_TRUE(bindFailed);
    // There is one entry for each failed attempt, the last one included, so fifteen changes give
    // sixteen entries.
    EXPECT_EQ(f.Client.LogManager().LogStrs().filter(QStringLiteral("Will try another port...")).size(), 16);
    // Giving up must not leave some port from the middle of the cycle in the settings; the next
    // sign-in begins at the same place as this one.
    EXPECT_EQ(GoogleCalSyncPortFromSettings(), 56691);
}

// ---- Listing -----------------------------------------------------------------------------

TEST(GoogleCalendarSync, ListingOf450EventsInThreePagesEndsWithASyncToken)
{
    TClientFixture f;
    for (int page = 0; page < 3; ++page) {
        QJsonArray items;
        // Pages of 200 events: page 0 holds 0 to 199, page 1 holds 200 to 399, and page 2 stops at
        // min(450, 600), so it holds the 50 events from 400 to 449.
        for (int i = page * 200; i < qMin(450, page * 200 + 200); ++i)
            items.append(TimedEvent(QStringLiteral("ev%1").arg(i), QStringLiteral("Event %1").arg(i)));
        QJsonObject answer{{"timeZone", "Europe/Kyiv"}, {"items", items}};
        // A page carries either a token for the next page or, when it is the last, the sync token.
        // The answer to page 0 names "page1", which the second request has to send back.
        if (page < 2)
            answer.insert("nextPageToken", QStringLiteral("page%1").arg(page + 1));
        else
            answer.insert("nextSyncToken", "CPDAlvWDx70CEPDAlvWDx70CGAU=");
        f.Server.Expect("GET", EventsTarget(page == 0 ? QString() : QStringLiteral("&pageToken=page%1").arg(page)), 200,
                        Json(answer));
    }
    // Starts with a wrong value to prove that the listing overwrites it and does not only fill an
    // empty one.
    QString timeZone = QStringLiteral("stale");
    EXPECT_TRUE(f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false));
    EXPECT_EQ(f.Client.Items().size(), 450u);
    EXPECT_EQ(f.Client.Items()[449].ID, QStringLiteral("ev449"));
    EXPECT_EQ(f.Client.Items()[0].CalendarID, kCalendar);
    EXPECT_EQ(timeZone, QStringLiteral("Europe/Kyiv"));
    EXPECT_EQ(f.Client.SyncTokenKey(), QStringLiteral("CPDAlvWDx70CEPDAlvWDx70CGAU="));
    EXPECT_FALSE(f.Client.FullResyncPerformed());
    for (const auto &request : f.Server.Received())
        EXPECT_EQ(request.Headers.value("authorization"), "Bearer " + kAccess.toUtf8());
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, IncrementalListingWithDeletionMarkersAndExpiredToken)
{
    TClientFixture f;
    // The plus sign is part of the token and is expected unchanged in the request target.
    f.Client.SetSyncTokenKey(QStringLiteral("old+token"));
    // The stored token has expired: the listing starts over without it.
    f.Server.Expect("GET", EventsTarget(QStringLiteral("&syncToken=old+token")), 410,
                    R"({"error":{"errors":[{"domain":"global","reason":"fullSyncRequired","message":"Sync token is no longer valid, a full sync is required."}],"code":410,"message":"Sync token is no longer valid, a full sync is required."}})");
    const QJsonObject full{{"items", QJsonArray{TimedEvent("a", "A")}}, {"nextSyncToken", "fresh"}};
    f.Server.Expect("GET", EventsTarget(), 200, Json(full));
    // Then an incremental listing that only brings deletions.
    const QJsonObject incremental{
        {"items", QJsonArray{QJsonObject{{"id", "a"}, {"status", "cancelled"}},
                             QJsonObject{{"id", "b"}, {"status", "cancelled"}, {"summary", "Kept title"}}}},
        {"nextSyncToken", "fresher"}};
    f.Server.Expect("GET", EventsTarget(QStringLiteral("&syncToken=fresh")), 200, Json(incremental));

    QString timeZone;
    // One call, two requests: the 410 for the old token and the full listing that replaces it. The
    // caller sees only the flag for the full listing; the error code is back at 0 because the
    // client recovered.
    EXPECT_TRUE(f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false));
    EXPECT_TRUE(f.Client.FullResyncPerformed());
    EXPECT_EQ(f.Client.SyncTokenKey(), QStringLiteral("fresh"));
    EXPECT_EQ(f.Client.LastErrorCode(), 0);

    // Two items arrive, but both are cancelled, so the result is false. The flag for a full
    // listing belongs to the latest call and is false again.
    EXPECT_FALSE(f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false));
    EXPECT_FALSE(f.Client.FullResyncPerformed());
    ASSERT_EQ(f.Client.Items().size(), 2u);
    // The first item has only an ID and a status and counts as deleted forever. The second still
    // has its title, so it is deleted but not forever, and the counter below stays at 1.
    EXPECT_TRUE(f.Client.Items()[0].DeletedForever());
    EXPECT_EQ(f.Client.Items()[0].ID, QStringLiteral("a"));
    EXPECT_TRUE(f.Client.Items()[1].Deleted());
    EXPECT_FALSE(f.Client.Items()[1].DeletedForever());
    EXPECT_EQ(f.Client.DeletedForeverNumber(), 1);
    EXPECT_EQ(f.Client.SyncTokenKey(), QStringLiteral("fresher"));
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, FirstNotDeletedModeStopsEarlyWithoutTokens)
{
    TClientFixture f;
    f.Client.SetSyncTokenKey(QStringLiteral("kept"));
    // The mode stops at the first event that is not cancelled: "x" and "live" are taken and
    // "later" is left out, which gives two items. The page token is not followed, and the sync
    // token is not stored, since a listing cut short must not move the point where the next one
    // resumes.
    const QJsonObject page{{"items", QJsonArray{QJsonObject{{"id", "x"}, {"status", "cancelled"}},
                                                TimedEvent("live", "Live"), TimedEvent("later", "Later")}},
                           {"nextPageToken", "more"},
                           {"nextSyncToken", "ignored"}};
    // The target has no sync token although the client holds one: this mode looks at the calendar
    // from its start.
    f.Server.Expect("GET", EventsTarget(), 200, Json(page));
    QString timeZone;
    EXPECT_TRUE(f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, true));
    EXPECT_EQ(f.Client.Items().size(), 2u);
    EXPECT_EQ(f.Client.SyncTokenKey(), QStringLiteral("kept"));
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, ExpiredAccessTokenReconnectsOnceAndListsAgain)
{
    TClientFixture f;
    // The full path of a recovery: the listing is refused, the token is refreshed, the new token
    // is tested, and the listing is sent again with it. The caller sees a single successful call.
    f.Server.Expect("GET", EventsTarget(), 401, kInvalidCredentials);
    f.Server.Expect("POST", QStringLiteral("/token"), 200, R"({"access_token":"ya29.second","expires_in":3599})");
    f.Server.Expect("GET", SettingsTarget(QStringLiteral("ya29.second")), 200, kSettingsKind);
    f.Server.Expect("GET", EventsTarget(), 200, Json({{"items", QJsonArray{TimedEvent("a", "A")}}}));
    QString timeZone;
    EXPECT_TRUE(f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false));
    EXPECT_EQ(f.Server.Received().last().Headers.value("authorization"), "Bearer ya29.second");
    f.ExpectAllUsed();

    // A server that refuses the new token too ends with the error, not with a loop.
    TClientFixture g;
    g.Server.Expect("GET", EventsTarget(), 401, kInvalidCredentials);
    g.Server.Expect("POST", QStringLiteral("/token"), 200, R"({"access_token":"ya29.second","expires_in":3599})");
    g.Server.Expect("GET", SettingsTarget(QStringLiteral("ya29.second")), 200, kSettingsKind);
    // The second refusal comes with the new token. No further refresh is queued, so the client has
    // to stop after these four requests and raise the error.
    g.Server.Expect("GET", EventsTarget(), 401, kInvalidCredentials);
    try {
        g.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false);
        ADD_FAILURE() << "no exception";
    } catch (const TExZUVGoogleCalendar &e) {
        EXPECT_EQ(e.ErrorCode, 401);
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Error getting data from Google Calendar. Code =401; Message: Invalid Credentials"));
    }
    g.ExpectAllUsed();
}

TEST(GoogleCalendarSync, ListingErrorsAreClear)
{
    // Code and reason are checked besides the message, because callers can tell the cases apart by
    // them without reading the text.
    struct TCase
    {
        int Status;
        QByteArray Body;
        QString Message;
        qint32 Code;
        QString Reason;
    };
    const TCase cases[] = {
        {404, R"({"error":{"errors":[{"domain":"global","reason":"notFound","message":"Not Found"}],"code":404,"message":"Not Found"}})",
         QStringLiteral("Calendar with such ID was not found. It was probably deleted."), 404, QStringLiteral("notFound")},
        {403, R"({"error":{"errors":[{"reason":"rateLimitExceeded"}],"code":403,"message":"Rate Limit Exceeded"}})",
         QStringLiteral("Error getting data from Google Calendar. Code =403; Message: Rate Limit Exceeded"), 403,
         QStringLiteral("rateLimitExceeded")},
        {502, "<html><body>Bad gateway</body></html>",
         QStringLiteral("Error getting data from Google Calendar. Code =502; Message: Bad Gateway"), 502, QString()},
    };
    for (const TCase &c : cases) {
        // The status names the case in a failure report; it is different in each row.
        SCOPED_TRACE(c.Status);
        TClientFixture f;
        f.Server.Expect("GET", EventsTarget(), c.Status, c.Body);
        QString timeZone;
        try {
            f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false);
            ADD_FAILURE() << "no exception";
        } catch (const TExZUVGoogleCalendar &e) {
            // The 404 has a text of its own. For the 502 the body is HTML, so the message comes
            // from the status: it reads "Bad Gateway", while the body writes "Bad gateway". The
            // reason is empty then.
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.ErrorCode, c.Code);
            EXPECT_EQ(e.ErrorReason, c.Reason);
        }
        EXPECT_EQ(f.Client.LastErrorCode(), c.Code);
        f.ExpectAllUsed();
    }
}

TEST(GoogleCalendarSync, ListingThatRepeatsItsPageTokenStops)
{
    TClientFixture f;
    // The page is empty and names "same" as the next page each time. After the second answer the
    // client has got back the token it just sent and must stop; otherwise it would ask forever.
    const QJsonObject page{{"items", QJsonArray{}}, {"nextPageToken", "same"}};
    f.Server.Expect("GET", EventsTarget(), 200, Json(page));
    f.Server.Expect("GET", EventsTarget(QStringLiteral("&pageToken=same")), 200, Json(page));
    QString timeZone;
    EXPECT_TRUE(zuvtest::MessageOf<TExZUVGoogleCalendar>([&] {
                    f.Client.GetCalendarModifiedEvents(kCalendar, timeZone, false);
                }).contains(QStringLiteral("does not end")));
    f.ExpectAllUsed();
}

// ---- Event parsing and writing -----------------------------------------------------------

TEST(GoogleCalendarSync, EventParserKeepsTheWrittenWallClockTime)
{
    // No server is needed, since ParseEvent works on a JSON object alone.
    TZUVGoogleCalendarSync client;
    TZUVGCalendarItem item;
    // The offset is chosen to make a conversion visible: 10:00 at +14:00 is 20:00 UTC on the day
    // before, so a parser that applied it would change the date as well as the hour. The two
    // reminders give their minutes once as a number and once as text, and both forms must be read.
    const QJsonObject event{{"id", "e1"},
                            {"summary", "Call"},
                            {"description", "Line"},
                            {"status", "tentative"},
                            {"etag", "\"7\""},
                            {"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE:20240318T100000Z"}},
                            {"start", QJsonObject{{"dateTime", "2024-03-15T10:00:00+14:00"}, {"timeZone", "Pacific/Kiritimati"}}},
                            {"end", QJsonObject{{"dateTime", "2024-03-15T10:45:00+14:00"}}},
                            {"reminders", QJsonObject{{"useDefault", false},
                                                      {"overrides", QJsonArray{QJsonObject{{"method", "email"}, {"minutes", 30}},
                                                                               QJsonObject{{"method", "popup"}, {"minutes", "15"}}}}}}};
    client.ParseEvent(event, kCalendar, item);
    EXPECT_EQ(item.ID, QStringLiteral("e1"));
    EXPECT_EQ(item.Summary, QStringLiteral("Call"));
    EXPECT_EQ(item.Status, stTentative);
    EXPECT_EQ(item.ETag, QStringLiteral("\"7\""));
    EXPECT_EQ(item.TimeZone, QStringLiteral("Pacific/Kiritimati"));
    // The recurrence rules come as a list and are kept as one text with a carriage return and line
    // feed between them.
    EXPECT_EQ(item.Recurrence, QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO\r\nEXDATE:20240318T100000Z"));
    EXPECT_FALSE(item.IsAllDay);
    EXPECT_EQ(DateTimeToISOText(false, item.StartTime), QStringLiteral("2024-03-15T10:00:00"));
    EXPECT_EQ(DateTimeToISOText(false, item.EndTime), QStringLiteral("2024-03-15T10:45:00"));
    EXPECT_FALSE(item.UseDefaultReminders);
    ASSERT_EQ(item.Reminders.size(), 2);
    EXPECT_EQ(item.Reminders[0].Method, rmEmail);
    EXPECT_EQ(item.Reminders[0].Minutes, 30);
    EXPECT_EQ(item.Reminders[1].Minutes, 15);
    // No computer sits at UTC+14 in these tests, so the pack's local time differs.
    if (QDateTime::currentDateTime().offsetFromUtc() != 14 * 3600) {
        EXPECT_TRUE(client.LogManager().LogStrs().join(QString()).contains(
            QStringLiteral("!!WARNING computer tz<>event tz: ")));
    }

    TZUVGCalendarItem allDay;
    client.ParseEvent(QJsonObject{{"id", "d"}, {"summary", "Day"}, {"start", QJsonObject{{"date", "2024-03-20"}}},
                                  {"end", QJsonObject{{"date", "2024-03-21"}}}},
                      kCalendar, allDay);
    EXPECT_TRUE(allDay.IsAllDay);
    EXPECT_EQ(allDay.StartTime, EncodeDate(2024, 3, 20));
    // For an all-day event the end date is the first day after it. It is kept as sent: an event on
    // the 20th ends on the 21st.
    EXPECT_EQ(allDay.EndTime, EncodeDate(2024, 3, 21));
}

TEST(GoogleCalendarSync, EventJSON)
{
    TZUVGCalendarItem item;
    item.Summary = QStringLiteral("Say \"hi\"\\ now");
    item.Description = QStringLiteral("two\nlines");
    item.StartTime = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
    item.EndTime = EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);
    item.TimeZone = QStringLiteral("Europe/Kyiv");
    item.Recurrence = QStringLiteral("RRULE:FREQ=DAILY;COUNT=3");
    item.UseDefaultReminders = false;
    item.Reminders = {{rmPopup, 30}, {rmSMS, 5}};
    // The comparison is by bytes, so the order of the fields, the missing spaces, the escapes and
    // the minutes written as text are all fixed. The null beside each dateTime clears a date that
    // the event may have had as an all-day event; the all-day form below does the reverse.
    EXPECT_EQ(TZUVGoogleCalendarSync::EventToJSON(item, true),
              QByteArray(R"({"summary":"Say \"hi\"\\ now","description":"two\nlines","status":"confirmed",)"
                         R"("start":{"dateTime":"2024-03-15T09:30:00","timeZone":"Europe/Kyiv","date":null},)"
                         R"("end":{"dateTime":"2024-03-15T10:00:00","timeZone":"Europe/Kyiv","date":null},)"
                         R"("recurrence":["RRULE:FREQ=DAILY;COUNT=3"],)"
                         R"("reminders":{"useDefault":false,"overrides":[{"method":"popup","minutes":"30"},{"method":"sms","minutes":"5"}]}})"));

    TZUVGCalendarItem day;
    day.Summary = QStringLiteral("Day");
    day.IsAllDay = true;
    day.Status = stCancelled;
    day.StartTime = EncodeDate(2024, 3, 20);
    day.EndTime = EncodeDate(2024, 3, 21);
    day.Reminders = {{rmEmail, 10}};
    // The item has a reminder in its list, but UseDefaultReminders is on by default, so the list
    // is written empty. An item without a recurrence gets no such field at all.
    EXPECT_EQ(TZUVGoogleCalendarSync::EventToJSON(day, true),
              QByteArray(R"({"summary":"Day","description":"","status":"cancelled",)"
                         R"("start":{"date":"2024-03-20","dateTime":null},"end":{"date":"2024-03-21","dateTime":null},)"
                         R"("reminders":{"useDefault":true,"overrides":[]}})"));
    // The second argument decides whether reminders are written. Without them the field is missing
    // altogether, so a change leaves the reminders on the server alone.
    EXPECT_FALSE(TZUVGoogleCalendarSync::EventToJSON(day, false).contains("reminders"));
    // The text is put together by the client, so Qt's parser confirms that the quotation marks,
    // the backslash and the line break were escaped correctly.
    EXPECT_TRUE(QJsonDocument::fromJson(TZUVGoogleCalendarSync::EventToJSON(item, true)).isObject());
}

// ---- Adding, changing, deleting ----------------------------------------------------------

TEST(GoogleCalendarSync, AddPatchAndDeleteEvents)
{
    TClientFixture f;
    TZUVGCalendarItem item;
    item.CalendarID = kCalendar;
    item.Summary = QStringLiteral("Plan");
    item.StartTime = EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    item.EndTime = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
    item.SendNotifications = true;
    QJsonObject created = TimedEvent("new1", "Plan");
    // The sample event starts at 10:00; the answer must repeat the item's own times, because
    // AddEvent takes the answer over into the item.
    created["start"] = QJsonObject{{"dateTime", "2024-03-15T09:00:00"}};
    created["end"] = QJsonObject{{"dateTime", "2024-03-15T09:30:00"}};
    f.Server.Expect("POST",
                    QStringLiteral("/calendar/v3/calendars/") + kCalendarPath +
                        QStringLiteral("/events?fields=id,summary,start,end,reminders,etag,status,recurrence,description"
                                       "&sendNotifications=true"),
                    200, Json(created));
    f.Client.AddEvent(item, true);
    EXPECT_EQ(item.ID, QStringLiteral("new1"));
    EXPECT_EQ(item.ETag, QStringLiteral("\"3181\""));
    EXPECT_EQ(DateTimeToISOText(false, item.StartTime), QStringLiteral("2024-03-15T09:00:00"));
    const auto &add = f.Server.Received()[0];
    EXPECT_EQ(add.Headers.value("content-type"), "application/json");
    EXPECT_EQ(add.Headers.value("authorization"), "Bearer " + kAccess.toUtf8());
    // The item is written out again after the answer has filled it. The text still equals what was
    // sent because the answer repeats the title and times, and neither the ID nor the etag is part
    // of the JSON.
    EXPECT_EQ(add.Body, TZUVGoogleCalendarSync::EventToJSON(item, true).replace("new1", "new1"));

    item.Summary = QStringLiteral("Plan B");
    item.SendNotifications = false;
    // The change travels as a POST with a header that names PATCH as the real method, so the
    // expectation says POST. Only the etag is asked for in return.
    f.Server.Expect("POST",
                    QStringLiteral("/calendar/v3/calendars/") + kCalendarPath +
                        QStringLiteral("/events/new1?fields=etag&sendNotifications=false"),
                    200, R"({"etag":"\"3182\""})");
    f.Client.PatchEvent(item, false);
    const auto &patch = f.Server.Received()[1];
    EXPECT_EQ(patch.Headers.value("x-http-method-override"), "PATCH");
    EXPECT_TRUE(patch.Body.contains("\"summary\":\"Plan B\""));
    EXPECT_EQ(item.ETag, QStringLiteral("\"3182\""));
    // The answer holds only the etag; the item keeps what it had.
    EXPECT_EQ(item.ID, QStringLiteral("new1"));
    EXPECT_EQ(item.Summary, QStringLiteral("Plan B"));
    EXPECT_EQ(DateTimeToISOText(false, item.StartTime), QStringLiteral("2024-03-15T09:00:00"));

    const QString deleteTarget = QStringLiteral("/calendar/v3/calendars/") + kCalendarPath + QStringLiteral("/events/new1");
    // Status 204 has no body by definition, and for this status that is a success. A 200 with an
    // unreadable body is an error, as the next test shows.
    f.Server.Expect("DELETE", deleteTarget, 204, {});
    f.Client.DeleteEvent(kCalendar, QStringLiteral("new1"));
    f.ExpectAllUsed();

    TZUVGCalendarItem noId;
    EXPECT_EQ(zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { f.Client.PatchEvent(noId, false); }),
              QStringLiteral("Calendar Event must be not empty"));
}

// Each failed request has to give a message and a code that a user can act on. With an empty body
// the text comes from the status, as for the 500; an unreadable body with status 200 has no error
// code to give, so the code is 0.
TEST(GoogleCalendarSync, EventRequestErrorsAreClear)
{
    struct TCase
    {
        int Status;
        QByteArray Body;
        QString Message;
        qint32 Code;
    };
    const TCase cases[] = {
        {404, R"({"error":{"errors":[{"reason":"notFound"}],"code":404,"message":"Not Found"}})",
         QStringLiteral("Google API Error. Code =404; Message: Not Found"), 404},
        {410, R"({"error":{"code":410,"message":"Resource has been deleted"}})",
         QStringLiteral("Google API Error. Code =410; Message: Resource has been deleted"), 410},
        {500, {}, QStringLiteral("Google API Error. Code =500; Message: Internal Server Error"), 500},
        {200, "garbage", QStringLiteral("JSON response is null."), 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Status);
        TClientFixture f;
        f.Server.Expect("DELETE", QStringLiteral("/calendar/v3/calendars/") + kCalendarPath + QStringLiteral("/events/e"),
                        c.Status, c.Body);
        try {
            f.Client.DeleteEvent(kCalendar, QStringLiteral("e"));
            ADD_FAILURE() << "no exception";
        } catch (const TExZUVGoogleCalendar &e) {
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.ErrorCode, c.Code);
        }
        // The log entry is required only when an error status brought a body; for the empty 500
        // and the unreadable 200 the test asks for none.
        if (!c.Body.isEmpty() && c.Status >= 400) {
            EXPECT_TRUE(f.LogText().contains(QStringLiteral("ERROR: ")));
        }
        f.ExpectAllUsed();
    }
}

TEST(GoogleCalendarSync, TransportFailuresNameTheAddressButNoToken)
{
    TClientFixture f;
    // This server takes the connection and never reads or answers it: only the time limit can
    // end the request, however late the request gets there.
    QTcpServer silent;
    // Port 0 lets the system choose a free one, which serverPort() then reports. The system
    // completes connections for a listening socket by itself, so the client gets as far as waiting
    // for an answer.
    ASSERT_TRUE(silent.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const QString silentBase = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    f.Client.SetAPIBase(silentBase);
    f.Client.SetRequestTimeoutMs(300);
    const QString timeout = zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { f.Client.TestTokens(); });
    // The limit of 300 ms appears as "0.3 seconds". The address is cut before its query, because
    // this request carries the access token there and error messages are shown and stored.
    EXPECT_EQ(timeout, QStringLiteral("Cannot open URL ") + silentBase +
                           QStringLiteral("/calendar/v3/users/me/settings: no answer within 0.3 seconds."));
    EXPECT_FALSE(timeout.contains(QStringLiteral("SECRET")));

    // An answer beyond the limit is refused, not held.
    f.Client.SetAPIBase(f.Server.BaseURL());
    f.Client.SetRequestTimeoutMs(5000);
    f.Client.SetMaxResponseBytes(100);
    // The body is valid JSON of 1012 bytes, 10 before and 2 after a thousand spaces, so its size
    // over the limit of 100 is the only reason to refuse it.
    f.Server.Expect("GET", QStringLiteral("/calendar/v3/users/me/calendarList"), 200,
                    "{\"items\":[" + QByteArray(1000, ' ') + "]}");
    EXPECT_EQ(zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { f.Client.GetCalendars(); }),
              QStringLiteral("The answer of ") + f.Server.BaseURL() +
                  QStringLiteral("/calendar/v3/users/me/calendarList is larger than 100 bytes."));
    f.ExpectAllUsed();

    // Nobody listens at this port: the calendar-sync settings turn this into "No Internet Connection".
    TZUVGoogleCalendarSync client;
    // Only the start of the message is compared below, since the port changes from run to run and
    // the reason comes from the network layer.
    client.SetAPIBase(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    client.Token_Access = kAccess;
    EXPECT_TRUE(zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { client.GetCalendars(); })
                    .startsWith(QStringLiteral("Cannot open URL http://127.0.0.1:")));
}

// ---- Calendars ---------------------------------------------------------------------------

TEST(GoogleCalendarSync, CalendarPropertiesAndList)
{
    TClientFixture f;
    TZUVGCalendar calendar;
    // A new calendar object has no ID, and without one the request path would name the whole list
    // instead of one calendar, so the client raises an error.
    EXPECT_EQ(zuvtest::MessageOf<TExZUVGoogleCalendar>([&] { f.Client.GetCalendarProperties(calendar); }),
              QStringLiteral("Internal error: Calendar ID not set."));

    const QByteArray entry = R"({"kind":"calendar#calendarListEntry","id":"team@group.calendar.google.com",
      "summary":"Team","timeZone":"Europe/Kyiv","colorId":"7","backgroundColor":"#42d692","primary":true,
      "defaultReminders":[{"method":"email","minutes":10},{"method":"fax","minutes":3}]})";
    f.Server.Expect("GET", QStringLiteral("/calendar/v3/users/me/calendarList/") + kCalendarPath, 200, entry);
    calendar.ID = kCalendar;
    f.Client.GetCalendarProperties(calendar);
    EXPECT_EQ(calendar.Summary, QStringLiteral("Team"));
    EXPECT_EQ(calendar.TimeZone, QStringLiteral("Europe/Kyiv"));
    EXPECT_EQ(calendar.Color, 7);
    EXPECT_EQ(calendar.BackgroundColor, 0x92D642); // the colour type holds blue, green, red
    // The entry has no foreground colour, and that must read as "no colour", not as black, which
    // is 0.
    EXPECT_EQ(calendar.ForegroundColor, KGCalendarNoColor);
    EXPECT_TRUE(calendar.Primary);
    ASSERT_EQ(calendar.DefaultReminders.size(), 2);
    EXPECT_EQ(calendar.DefaultReminders[0].Method, rmEmail);
    // The entry says "fax", a method the client does not know. Such a reminder is kept as a popup
    // with its minutes instead of being dropped.
    EXPECT_EQ(calendar.DefaultReminders[1].Method, rmPopup);
    EXPECT_EQ(calendar.DefaultReminders[1].Minutes, 3);

    f.Server.Expect("GET", QStringLiteral("/calendar/v3/users/me/calendarList"), 200,
                    R"({"items":[{"id":"a","summary":"A"}],"nextPageToken":"p2"})");
    f.Server.Expect("GET", QStringLiteral("/calendar/v3/users/me/calendarList?pageToken=p2"), 200,
                    R"({"items":[{"id":"b","summary":"B"}]})");
    const QList<TZUVGCalendar> list = f.Client.GetCalendars();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].ID, QStringLiteral("b"));
    // The second calendar, from the second page, names no colour, and 18 is what the client gives
    // it in that case.
    EXPECT_EQ(list[1].Color, 18);

    // A colour that is no six-digit hex text is no colour.
    for (const QByteArray &colour : {QByteArray("\"#fff\""), QByteArray("\"#0x1234\""), QByteArray("\" 12345\""),
                                      QByteArray("\"#gg0000\""), QByteArray("16777215")}) {
        // What each value tests: too short; six characters with a 0x that a lenient number parser
        // would accept; a leading space in place of the #; letters beyond f; and a number instead
        // of text. The foreground "000000" shows that six digits without the # are accepted.
        SCOPED_TRACE(colour.constData());
        f.Server.Expect("GET", QStringLiteral("/calendar/v3/users/me/calendarList/") + kCalendarPath, 200,
                        R"({"id":"x","backgroundColor":)" + colour + R"(,"foregroundColor":"000000"})");
        calendar.ID = kCalendar;
        f.Client.GetCalendarProperties(calendar);
        // The object is reused from above, so the background colour set there must be reset and
        // not merely left alone.
        EXPECT_EQ(calendar.BackgroundColor, KGCalendarNoColor);
        EXPECT_EQ(calendar.ForegroundColor, 0);
    }

    f.Server.Expect("POST", QStringLiteral("/calendar/v3/calendars"), 200, R"({"id":"created@group.calendar.google.com"})");
    TZUVGCalendar created;
    created.Summary = QStringLiteral("Tasks");
    created.TimeZone = QStringLiteral("UTC");
    f.Client.AddCalendar(created);
    EXPECT_EQ(created.ID, QStringLiteral("created@group.calendar.google.com"));
    // The server's answer holds only the new ID, which goes into the object; the request holds
    // just the title and the time zone.
    EXPECT_EQ(f.Server.Received().last().Body, QByteArray(R"({"summary":"Tasks","timeZone":"UTC"})"));
    f.ExpectAllUsed();
}

TEST(GoogleCalendarSync, SettingsCreateThisClientAndTranslateMissingConnection)
{
    // Registers this client as the one the calendar settings create. It must come before the
    // manager is asked for its client, and the registration outlives the test unless it is taken
    // back, as the last line does.
    InstallGoogleCalendarSyncClient();
    TCalendarSyncManager manager(nullptr);
    // The manager hands out its client by a general type; the cast checks that the registered
    // factory was really used and gives access to the test addresses.
    auto *client = dynamic_cast<TZUVGoogleCalendarSync *>(&manager.ZUVGoogleCalendarSync());
    ASSERT_NE(client, nullptr);
    client->SetAPIBase(QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
    client->Token_Access = kAccess;
    try {
        manager.GetCalendars(false);
        ADD_FAILURE() << "no exception";
    } catch (const TExZUVGoogleCalendar &e) {
        // The client itself reports "Cannot open URL" when nobody listens. The manager turns that
        // into a text for the user and the code -2, which cannot be mistaken for an HTTP status.
        EXPECT_EQ(e.Message(), QStringLiteral("No Internet Connection"));
        EXPECT_EQ(e.ErrorCode, -2);
    }
    SetCalendarSyncClientFactory(nullptr);
}
