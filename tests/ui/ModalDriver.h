#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs aAction on the next modal window of class T once it is open (a modal call blocks the
// test until the window closes); gives up after about two seconds.
template <class T> void WhenModal(std::function<void(T *)> aAction, int aTriesLeft = 200)
{
    QTimer::singleShot(10, [aAction, aTriesLeft] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (window && window->isVisible())
            aAction(window);
        else if (aTriesLeft > 0)
            WhenModal<T>(aAction, aTriesLeft - 1);
    });
}
