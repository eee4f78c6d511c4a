#pragma once

#include <QOAuthOobReplyHandler>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// The OAuth reply handler of the sign-in: it receives the browser's redirect on
// http://127.0.0.1:<port>/ and hands the fully decoded query to the authorization flow, and it
// reports how the code exchange ended. Unlike Qt's own HTTP server handler it does not answer
// the browser on arrival: the socket stays open until the exchange is over, so the page the
// user sees tells the outcome. A request longer than a short GET is dropped.
class TOAuthLoopbackReplyHandler : public QOAuthOobReplyHandler
{
    Q_OBJECT

public:
    explicit TOAuthLoopbackReplyHandler(QObject *aParent = nullptr);
    ~TOAuthLoopbackReplyHandler() override;

    // Listens on 127.0.0.1 only; false when the port cannot be bound.
    bool Listen(int aPort);
    QString ErrorString() const { return FServer.errorString(); }
    quint16 Port() const { return FServer.serverPort(); }
    // Takes no further connections.
    void Close() { FServer.close(); }

    QString callback() const override;
    void networkReplyFinished(QNetworkReply *aReply) override;

    // The connection of the callback being delivered by callbackReceived.
    QTcpSocket *CallbackSocket() const { return FCallbackSocket; }
    // Sends the page and closes the connection.
    static void Answer(QTcpSocket *aSocket, int aStatus, const QByteArray &aReason, const QString &aHtml);

Q_SIGNALS:
    // The token address answered: aFailure is empty when the answer was handed to the flow,
    // else the HTTP status and the error the address named (never a token).
    void TokenRequestFinished(const QString &aFailure);

private:
    void ReadRequest(QTcpSocket *aSocket);

    QTcpServer FServer;
    QPointer<QTcpSocket> FCallbackSocket;
};
