#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Runs aAction on the next modal window of class T once it is open (a modal call blocks the
// test until the window closes). When none opens within about two seconds the test fails and
// whatever modal window is open is closed, so the test cannot hang.
template <class T> void WhenModal(std::function<void(T *)> aAction, int aTriesLeft = 200)
{
    QTimer::singleShot(10, [aAction, aTriesLeft] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (window && window->isVisible()) {
            aAction(window);
        } else if (aTriesLeft > 0) {
            WhenModal<T>(aAction, aTriesLeft - 1);
        } else {
            ADD_FAILURE() << "the expected modal window did not open";
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
        }
    });
}
