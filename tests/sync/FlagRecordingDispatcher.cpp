#include "FlagRecordingDispatcher.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <algorithm>

bool TFlagRecordingDispatcher::processEvents(QEventLoop::ProcessEventsFlags aFlags)
{
    Flags.push_back(aFlags);
    for (;;) {
        {
            std::lock_guard lock(FMutex);
            FWoken = false;
        }
        Q_EMIT awake();
        QCoreApplication::sendPostedEvents();
        const bool fired = FireDueTimers();
        if (fired || !(aFlags & QEventLoop::WaitForMoreEvents))
            return fired;
        TClock::time_point until = TClock::now() + std::chrono::milliseconds(50);
        for (const TTimer &t : FTimers)
            until = std::min(until, t.Due);
        Q_EMIT aboutToBlock();
        std::unique_lock lock(FMutex);
        FWake.wait_until(lock, until, [this] { return FWoken; });
        if (FWoken)
            return true;
    }
}

bool TFlagRecordingDispatcher::FireDueTimers()
{
    const TClock::time_point now = TClock::now();
    std::vector<int> due;
    for (TTimer &t : FTimers)
        if (t.Due <= now) {
            due.push_back(t.Id);
            t.Due = now + std::chrono::milliseconds(t.Interval);
        }
    for (const int id : due) {
        // A timer's event may stop it or others; look each one up again.
        const auto it = std::find_if(FTimers.begin(), FTimers.end(), [id](const TTimer &t) { return t.Id == id; });
        if (it == FTimers.end())
            continue;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(it->Object, &event);
    }
    return !due.empty();
}

void TFlagRecordingDispatcher::registerTimer(int aTimerId, qint64 aInterval, Qt::TimerType aTimerType, QObject *aObject)
{
    FTimers.push_back({aTimerId, aInterval, aTimerType, aObject, TClock::now() + std::chrono::milliseconds(aInterval)});
}

bool TFlagRecordingDispatcher::unregisterTimer(int aTimerId)
{
    const auto it = std::find_if(FTimers.begin(), FTimers.end(), [aTimerId](const TTimer &t) { return t.Id == aTimerId; });
    if (it == FTimers.end())
        return false;
    FTimers.erase(it);
    return true;
}

bool TFlagRecordingDispatcher::unregisterTimers(QObject *aObject)
{
    const auto before = FTimers.size();
    std::erase_if(FTimers, [aObject](const TTimer &t) { return t.Object == aObject; });
    return FTimers.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo> TFlagRecordingDispatcher::registeredTimers(QObject *aObject) const
{
    QList<TimerInfo> list;
    for (const TTimer &t : FTimers)
        if (t.Object == aObject)
            list.append(TimerInfo(t.Id, static_cast<int>(t.Interval), t.Type));
    return list;
}

int TFlagRecordingDispatcher::remainingTime(int aTimerId)
{
    for (const TTimer &t : FTimers)
        if (t.Id == aTimerId)
            return static_cast<int>(
                std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(t.Due - TClock::now()).count()));
    return -1;
}

void TFlagRecordingDispatcher::wakeUp()
{
    std::lock_guard lock(FMutex);
    FWoken = true;
    FWake.notify_one();
}
