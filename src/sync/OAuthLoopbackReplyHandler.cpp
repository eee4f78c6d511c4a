/*
 * Receives the browser's redirect on a local port and reports how the token request ended. Each
 * connection gathers its bytes until the request header is complete, then the decoded query values
 * go out through callbackReceived. The buffer and the done mark are properties of the socket, so
 * they vanish with it. Listening must succeed before the callback address is asked for, since the
 * port is taken from the server.
 */
#include "sync/OAuthLoopbackReplyHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QVariantMap>

namespace {
// The callback is a short GET; anything longer is not our browser.
constexpr qint64 kMaxCallbackRequestSize = 16384;
const char *const kBufferProperty = "zuvRequest";
const char *const kDoneProperty = "zuvRequestDone";
} // namespace

TOAuthLoopbackReplyHandler::TOAuthLoopbackReplyHandler(QObject *aParent) : QOAuthOobReplyHandler(aParent)
{
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = FServer.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        }
    });
}

TOAuthLoopbackReplyHandler::~TOAuthLoopbackReplyHandler() = default;

bool TOAuthLoopbackReplyHandler::Listen(int aPort)
{
    // A port outside the valid range would wrap around to another one.
    if (aPort < 1 || aPort > 65535)
        return false;
    return FServer.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(aPort));
}

QString TOAuthLoopbackReplyHandler::callback() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FServer.serverPort());
}

void TOAuthLoopbackReplyHandler::ReadRequest(QTcpSocket *aSocket)
{
    // Bytes after a handled request are read and dropped, so a connection delivers its callback at
    // most once.
    if (aSocket->property(kDoneProperty).toBool()) {
        aSocket->readAll();
        return;
    }
    QByteArray data = aSocket->property(kBufferProperty).toByteArray() + aSocket->readAll();
    if (data.size() > kMaxCallbackRequestSize) {
        aSocket->abort();
        return;
    }
    aSocket->setProperty(kBufferProperty, data);
    // A request may arrive in pieces; the blank line ends its header, and until then the data just
    // stays buffered.
    if (!data.contains("\r\n\r\n"))
        return;
    aSocket->setProperty(kDoneProperty, true);
    // "GET /?code=a%2Fb HTTP/1.1" splits into method, target and version; value() yields an empty
    // item for a malformed line, which then ends in the 404 branch.
    const QList<QByteArray> requestLine = data.left(data.indexOf("\r\n")).split(' ');
    const QUrl target = QUrl::fromEncoded(requestLine.value(1));
    if (requestLine.value(0) != "GET" || target.path() != QLatin1String("/")) {
        Answer(aSocket, 404, "Not Found", QString());
        return;
    }
    // The flow takes the values as they are: decode them fully here, or a code with "%2F"
    // in it would travel encoded twice.
    QVariantMap values;
    const QUrlQuery query(target);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
        values.insert(name, value);
    // Set only while the signal is emitted: a directly connected slot finds the socket here, a
    // queued one would find null.
    FCallbackSocket = aSocket;
    Q_EMIT callbackReceived(values);
    FCallbackSocket = nullptr;
}

void TOAuthLoopbackReplyHandler::Answer(QTcpSocket *aSocket, int aStatus, const QByteArray &aReason,
                                        const QString &aHtml)
{
    if (!aSocket)
        return;
    // Content-Length counts bytes, not characters: "é" takes two in UTF-8.
    const QByteArray body = aHtml.toUtf8();
    aSocket->write("HTTP/1.1 " + QByteArray::number(aStatus) + ' ' + aReason +
                   "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body);
    aSocket->flush();
    // Blocks the calling thread for up to two seconds.
    aSocket->waitForBytesWritten(2000);
    aSocket->disconnectFromHost();
}

void TOAuthLoopbackReplyHandler::networkReplyFinished(QNetworkReply *aReply)
{
    // Qt's handler drops a refused exchange with a warning only; the waiting sign-in must
    // learn of it.
    if (aReply->error() != QNetworkReply::NoError) {
        // Without an HTTP response there is no status and toInt() gives 0, so the network error
        // text is reported instead.
        const int status = aReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            Q_EMIT TokenRequestFinished(aReply->errorString());
            return;
        }
        // Status 400 with error "invalid_grant" and description "Expired" becomes "HTTP 400
        // invalid_grant (Expired)"; a body that is not JSON leaves only the status.
        const QJsonObject object = QJsonDocument::fromJson(aReply->readAll()).object();
        QString reason = object.value(QLatin1String("error")).toString();
        const QString description = object.value(QLatin1String("error_description")).toString();
        if (!description.isEmpty())
            reason += QStringLiteral(" (") + description + QLatin1Char(')');
        Q_EMIT TokenRequestFinished(QStringLiteral("HTTP %1 %2").arg(status).arg(reason));
        return;
    }
    QOAuthOobReplyHandler::networkReplyFinished(aReply);
    // Emitted after the base handler has processed the reply; the empty text means there was no
    // network error.
    Q_EMIT TokenRequestFinished(QString());
}
