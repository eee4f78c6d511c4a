#pragma once

#include "foundation/Exceptions.h"
#include "ui/uBtnEdit.h"

#include <QWidget>
#include <exception>

// Runs the body of a slot or event handler; an exception is shown, never let through to Qt.
template <typename F>
void GuardedCall(QWidget *aWidget, F &&aBody)
{
    try {
        aBody();
    } catch (const std::exception &e) {
        ShowControlError(aWidget, e);
    } catch (...) {
        ShowControlError(aWidget, Exception(QStringLiteral("Unknown error")));
    }
}
