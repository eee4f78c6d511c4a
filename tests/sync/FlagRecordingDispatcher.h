#pragma once

#include <QAbstractEventDispatcher>
#include <QList>
#include <QPointer>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;

// A small event dispatcher for a worker thread that notes the flags of every pass of its
// event loop. It delivers posted events, timers and socket notifications, and it keeps user
// input as a window system does: an event handed to PostUserInput reaches its receiver only in
// a pass that does not exclude user input. Tests use it to see how a piece of code runs its
// local event loop.
class TFlagRecordingDispatcher : public QAbstractEventDispatcher
{
public:
    TFlagRecordingDispatcher();
    ~TFlagRecordingDispatcher() override;

    std::vector<QEventLoop::ProcessEventsFlags> Flags;

    // A key or click for aReceiver, as the window system would queue it; takes aEvent. Call
    // it on the dispatcher's own thread.
    void PostUserInput(QObject *aReceiver, QEvent *aEvent);

    bool processEvents(QEventLoop::ProcessEventsFlags aFlags) override;
    void registerSocketNotifier(QSocketNotifier *aNotifier) override;
    void unregisterSocketNotifier(QSocketNotifier *aNotifier) override;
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
    bool DeliverUserInput();
    // Waits up to aTimeoutMs for a wake-up or, with aSockets, a socket; true when either came.
    bool Poll(bool aSockets, int aTimeoutMs);

    std::vector<TTimer> FTimers;
    std::vector<QSocketNotifier *> FNotifiers;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FUserInput;
    int FWakeFd = -1;
};
