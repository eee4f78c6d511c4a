/*
 * Plays back prepared answers over HTTP on a loopback port. Expect and ExpectNoAnswer fill a
 * queue; the request handler records what arrived, takes the front entry, notes any difference in
 * method or target and then sends that entry's answer. A mismatch is noted but still answered, so
 * a test has to look at Mismatches, and at Pending for entries that were not reached.
 */
#include "FakeGoogleServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpServer>

TFakeGoogleServer::TFakeGoogleServer()
{
    // Port 0 lets the system choose a free port, and listen returns the one it chose.
    FPort = listen(QHostAddress(QHostAddress::LocalHost), 0);
}

TFakeGoogleServer::~TFakeGoogleServer() = default;

QString TFakeGoogleServer::BaseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

void TFakeGoogleServer::Expect(const QByteArray &aMethod, const QString &aTarget, int aStatus, const QByteArray &aBody,
                               std::function<void()> aOnArrival)
{
    FQueue.append({aMethod, aTarget, aStatus, aBody, false, std::move(aOnArrival)});
}

void TFakeGoogleServer::ExpectNoAnswer(const QByteArray &aMethod, const QString &aTarget)
{
    FQueue.append({aMethod, aTarget, 0, {}, true, {}});
}

bool TFakeGoogleServer::handleRequest(const QHttpServerRequest &aRequest, QTcpSocket *aSocket)
{
    TRequest request;
    // The enum's key is written like "Get"; upper case makes it comparable with "GET".
    request.Method =
        QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(aRequest.method()))).toUpper();
    const QUrl url = aRequest.url();
    // Kept encoded, so a "%20" in the path is compared as "%20" and not as a space.
    request.Target = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        request.Target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    for (const auto &[name, value] : aRequest.headers())
        request.Headers.insert(name.toLower(), value);
    request.Body = aRequest.body();
    FReceived.append(request);

    if (FQueue.isEmpty()) {
        QHttpServerResponder responder = makeResponder(aRequest, aSocket);
        FMismatches.append(QStringLiteral("unexpected request ") + QString::fromLatin1(request.Method) +
                           QLatin1Char(' ') + request.Target);
        responder.write(QByteArray(R"({"error":{"code":500,"message":"No recorded answer"}})"),
                        {{"Content-Type", "application/json"}}, QHttpServerResponder::StatusCode::InternalServerError);
        return true;
    }
    // Taken out of the queue before the callback runs, so the callback may add further exchanges.
    const TExchange exchange = FQueue.takeFirst();
    if (exchange.Method != request.Method || exchange.Target != request.Target)
        FMismatches.append(QStringLiteral("expected %1 %2, got %3 %4")
                               .arg(QString::fromLatin1(exchange.Method), exchange.Target,
                                    QString::fromLatin1(request.Method), request.Target));
    if (exchange.OnArrival)
        exchange.OnArrival();
    // Returning true without a responder marks the request as handled but leaves the client
    // waiting.
    if (exchange.NoAnswer)
        return true;
    QHttpServerResponder responder = makeResponder(aRequest, aSocket);
    responder.write(exchange.Body, {{"Content-Type", "application/json; charset=UTF-8"}},
                    static_cast<QHttpServerResponder::StatusCode>(exchange.Status));
    return true;
}

// The port is released on return, so another process could take it before the caller does.
int FreeLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return server.serverPort();
}
