#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// A stand-in for the calendar service on 127.0.0.1: it answers each request with the next
// recorded response, in order, and keeps what it received. A request beyond the recording
// gets a 500 answer, so a client that loops stops at the first extra request.
class TFakeGoogleServer : public QAbstractHttpServer
{
public:
    struct TExchange
    {
        QByteArray Method;
        // The expected path and query; the test compares it with what arrived.
        QString Target;
        int Status = 200;
        QByteArray Body;
        // Never answers: the client's time limit must end the request.
        bool NoAnswer = false;
        // Runs when the request has arrived, before the answer: the client is waiting then.
        std::function<void()> OnArrival;
    };
    struct TRequest
    {
        QByteArray Method;
        QString Target;
        QMap<QByteArray, QByteArray> Headers; // names in lower case
        QByteArray Body;
    };

    TFakeGoogleServer();
    ~TFakeGoogleServer() override;

    QString BaseURL() const;
    void Expect(const QByteArray &aMethod, const QString &aTarget, int aStatus, const QByteArray &aBody,
                std::function<void()> aOnArrival = {});
    void ExpectNoAnswer(const QByteArray &aMethod, const QString &aTarget);

    const QList<TRequest> &Received() const { return FReceived; }
    // The recorded exchanges that were not used.
    int Pending() const { return FQueue.size(); }
    // Whether every request matched the recording in method and target (messages for gtest).
    QStringList Mismatches() const { return FMismatches; }

protected:
    bool handleRequest(const QHttpServerRequest &aRequest, QTcpSocket *aSocket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    quint16 FPort = 0;
    QList<TExchange> FQueue;
    QList<TRequest> FReceived;
    QStringList FMismatches;
};

// A free port on 127.0.0.1 at the time of the call.
int FreeLoopbackPort();
