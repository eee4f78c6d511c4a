/*
 * An event dispatcher built on poll that notes the flags of each processEvents call. A pass sends
 * posted events, fires due timers, delivers queued user input unless it is excluded, and then
 * polls the wake descriptor and the sockets. It blocks only if waiting was asked for and nothing
 * has been delivered yet. Event handlers may change the timer and notifier lists, so both are
 * looked up again before each delivery.
 */
#include "FlagRecordingDispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Non-blocking, so reading the counter when it is zero returns at once instead of hanging the
// loop.
TFlagRecordingDispatcher::TFlagRecordingDispatcher() : FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TFlagRecordingDispatcher::~TFlagRecordingDispatcher()
{
    if (FWakeFd >= 0)
        close(FWakeFd);
}

bool TFlagRecordingDispatcher::processEvents(QEventLoop::ProcessEventsFlags aFlags)
{
    Flags.push_back(aFlags);
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();
    bool delivered = FireDueTimers();
    // Excluded input stays queued for a later pass. The delivery stands before the ||, so it runs
    // even if a timer has already fired.
    if (!aFlags.testFlag(QEventLoop::ExcludeUserInputEvents))
        delivered = DeliverUserInput() || delivered;
    int timeoutMs = 0;
    if (!delivered && aFlags.testFlag(QEventLoop::WaitForMoreEvents)) {
        // A wait lasts at most 50 ms and ends earlier for the next timer: one due in 20 ms cuts it
        // to 20, an overdue one to 0.
        TClock::time_point until = TClock::now() + std::chrono::milliseconds(50);
        for (const TTimer &t : FTimers)
            until = std::min(until, t.Due);
        timeoutMs = static_cast<int>(std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count()));
        Q_EMIT aboutToBlock();
    }
    // Poll is called first, so sockets get their turn with a timeout of 0 even when something was
    // already delivered.
    return Poll(!aFlags.testFlag(QEventLoop::ExcludeSocketNotifiers), timeoutMs) || delivered;
}

bool TFlagRecordingDispatcher::Poll(bool aSockets, int aTimeoutMs)
{
    // The wake descriptor takes slot 0, so polled[i] belongs to fds[i + 1].
    std::vector<pollfd> fds{{FWakeFd, POLLIN, 0}};
    std::vector<QSocketNotifier *> polled;
    if (aSockets)
        for (QSocketNotifier *n : FNotifiers) {
            const short events = n->type() == QSocketNotifier::Read    ? POLLIN
                                 : n->type() == QSocketNotifier::Write ? POLLOUT
                                                                       : POLLPRI;
            fds.push_back({static_cast<int>(n->socket()), events, 0});
            polled.push_back(n);
        }
    // A timeout (0) and an error (-1) both count as nothing delivered.
    if (poll(fds.data(), fds.size(), aTimeoutMs) <= 0)
        return false;
    bool any = false;
    if (fds[0].revents & POLLIN) {
        eventfd_t count = 0;
        // Reading sets the counter back to zero, so several wake-ups end as one. Left unread, it
        // would make each later poll return at once.
        eventfd_read(FWakeFd, &count);
        any = true;
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
        // poll reports a hang-up or an error without being asked, and the notifier has to hear of
        // them too.
        if (!(fds[i + 1].revents & (fds[i + 1].events | POLLHUP | POLLERR)))
            continue;
        // A notification may remove other notifiers; look each one up again.
        if (std::find(FNotifiers.begin(), FNotifiers.end(), polled[i]) == FNotifiers.end())
            continue;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(polled[i], &event);
        any = true;
    }
    return any;
}

void TFlagRecordingDispatcher::registerSocketNotifier(QSocketNotifier *aNotifier)
{
    FNotifiers.push_back(aNotifier);
}

void TFlagRecordingDispatcher::unregisterSocketNotifier(QSocketNotifier *aNotifier)
{
    std::erase(FNotifiers, aNotifier);
}

// Takes ownership of the event, and wakes the loop so that a blocked poll does not delay the
// input.
void TFlagRecordingDispatcher::PostUserInput(QObject *aReceiver, QEvent *aEvent)
{
    FUserInput.emplace_back(aReceiver, std::unique_ptr<QEvent>(aEvent));
    wakeUp();
}

bool TFlagRecordingDispatcher::DeliverUserInput()
{
    if (FUserInput.empty())
        return false;
    // The queue is emptied before delivery, so input posted by a handler waits for the next pass
    // and cannot disturb this loop.
    const auto batch = std::move(FUserInput);
    FUserInput.clear();
    for (const auto &[receiver, event] : batch)
        if (receiver)
            QCoreApplication::sendEvent(receiver, event.get());
    return true;
}

bool TFlagRecordingDispatcher::FireDueTimers()
{
    const TClock::time_point now = TClock::now();
    std::vector<int> due;
    for (TTimer &t : FTimers)
        if (t.Due <= now) {
            due.push_back(t.Id);
            // The next due time counts from now, not from the missed one: a 100 ms timer due at
            // 100 but seen at 130 fires next at 230, and lost ticks are not made up.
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
    // No timer has this id; a known but overdue timer gives 0 instead.
    return -1;
}

void TFlagRecordingDispatcher::wakeUp()
{
    // Adds one to the counter, which makes the current or the next poll return; this also works
    // from another thread.
    eventfd_write(FWakeFd, 1);
}
