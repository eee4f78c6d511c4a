#pragma once

#include <QAbstractEventDispatcher>
#include <QList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// A small event dispatcher for a worker thread that notes the flags of every pass of its
// event loop: it delivers posted events and timers, and nothing else (no socket notifiers).
// Tests use it to see how a piece of code runs its local event loop.
class TFlagRecordingDispatcher : public QAbstractEventDispatcher
{
public:
    std::vector<QEventLoop::ProcessEventsFlags> Flags;
    int SocketNotifiers = 0;

    bool processEvents(QEventLoop::ProcessEventsFlags aFlags) override;
    void registerSocketNotifier(QSocketNotifier *) override { ++SocketNotifiers; }
    void unregisterSocketNotifier(QSocketNotifier *) override {}
    void registerTimer(int aTimerId, qint64 aInterval, Qt::TimerType aTimerType, QObject *aObject) override;
    bool unregisterTimer(int aTimerId) override;
    bool unregisterTimers(QObject *aObject) override;
    QList<TimerInfo> registeredTimers(QObject *aObject) const override;
    int remainingTime(int aTimerId) override;
    void wakeUp() override;
    void interrupt() override { wakeUp(); }

private:
    using TClock = std::chrono::steady_clock;
    struct TTimer
    {
        int Id;
        qint64 Interval;
        Qt::TimerType Type;
        QObject *Object;
        TClock::time_point Due;
    };
    bool FireDueTimers();

    std::vector<TTimer> FTimers;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FWoken = false;
};
