#include "FakeGoogleServer.h"

#include <QTcpSocket>

namespace {
constexpr qsizetype kMaxRequest = 4 * 1024 * 1024;

QByteArray ReasonOf(int aStatus)
{
    switch (aStatus) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}
} // namespace

TFakeGoogleServer::TFakeGoogleServer()
{
    FServer.listen(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] { HandleConnection(); });
}

TFakeGoogleServer::~TFakeGoogleServer() = default;

QString TFakeGoogleServer::BaseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort());
}

void TFakeGoogleServer::Expect(const QByteArray &aMethod, const QString &aTarget, int aStatus, const QByteArray &aBody)
{
    FQueue.append({aMethod, aTarget, aStatus, aBody, false});
}

void TFakeGoogleServer::ExpectNoAnswer(const QByteArray &aMethod, const QString &aTarget)
{
    FQueue.append({aMethod, aTarget, 0, {}, true});
}

void TFakeGoogleServer::HandleConnection()
{
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(&FServer);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > kMaxRequest) {
                socket->abort();
                return;
            }
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            TRequest request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.Method = first.value(0);
            request.Target = QString::fromLatin1(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.Body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            FReceived.append(request);

            if (FQueue.isEmpty()) {
                FMismatches.append(QStringLiteral("unexpected request ") + QString::fromLatin1(request.Method) +
                                   QLatin1Char(' ') + request.Target);
                const QByteArray body = R"({"error":{"code":500,"message":"No recorded answer"}})";
                socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
                return;
            }
            const TExchange exchange = FQueue.takeFirst();
            if (exchange.Method != request.Method || exchange.Target != request.Target)
                FMismatches.append(QStringLiteral("expected %1 %2, got %3 %4")
                                       .arg(QString::fromLatin1(exchange.Method), exchange.Target,
                                            QString::fromLatin1(request.Method), request.Target));
            if (exchange.NoAnswer)
                return;
            socket->write("HTTP/1.1 " + QByteArray::number(exchange.Status) + ' ' + ReasonOf(exchange.Status) +
                          "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                          QByteArray::number(exchange.Body.size()) + "\r\nConnection: close\r\n\r\n" + exchange.Body);
            socket->disconnectFromHost();
        });
    }
}

int FreeLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return server.serverPort();
}
