/*
 * Keeps a date in a button edit and lets the user pick it from a month calendar in the drop-down
 * window. Keys run both ways: the edit passes its navigation keys to the day grid through SendKey,
 * and the calendar's event filter passes Enter and Escape from the grid back to the edit. A click
 * on a day goes through DayPicked and OnChange to DatePicked, which Enter also reaches while the
 * window is open. FDate is the value; the text is written from it and not read back here.
 */
#include "ui/uCalendar.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

namespace {
bool IsNavigationKey(int aKey)
{
    switch (aKey) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool IsEnterKey(int aKey)
{
    return aKey == Qt::Key_Return || aKey == Qt::Key_Enter;
}
} // namespace

QDate DateTimeToQDate(TDateTime aValue)
{
    try {
        const TDateParts parts = DecodeDate(aValue);
        return QDate(parts.Year, parts.Month, parts.Day);
    } catch (const Exception &) {
        // DecodeDate throws for a value it cannot turn into a date; the invalid QDate returned
        // then is what DropDown tests before it falls back to today.
        return QDate();
    }
}

TDateTime QDateToDateTime(const QDate &aValue)
{
    return EncodeDate(aValue.year(), aValue.month(), aValue.day());
}

QString ShortDateText(TDateTime aValue)
{
    return FormatDateTime(QStringLiteral("ddddd"), DateOf(aValue), TEnvironment::Get().FormatSettings());
}

// ---- TMonthCalendarEx --------------------------------------------------------------------

TMonthCalendarEx::TMonthCalendarEx(QWidget *aParent) : QCalendarWidget(aParent)
{
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Looked up by the name Qt gives its internal grid. If the lookup fails, FDayView stays null,
    // no filter is installed and SendKey does nothing.
    FDayView = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    if (FDayView)
        FDayView->installEventFilter(this);
    // A click on a day (not a scroll of the month) is a pick.
    connect(this, &QCalendarWidget::clicked, this, [this] { DayPicked(); });
}

TCalendarBtnEdit *TMonthCalendarEx::OwnerEdit() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *edit = qobject_cast<TCalendarBtnEdit *>(w))
            return edit;
    }
    return nullptr;
}

void TMonthCalendarEx::DayPicked()
{
    try {
        if (FOnChange)
            FOnChange(this);
    } catch (const std::exception &e) {
        ShowControlError(this, e);
    }
}

void TMonthCalendarEx::SendKey(QKeyEvent *aEvent)
{
    if (!FDayView)
        return;
    // With the filter left in place, the copy sent below would come back to eventFilter, which
    // would call SendKey again without end.
    FDayView->removeEventFilter(this);
    QKeyEvent copy(aEvent->type(), aEvent->key(), aEvent->modifiers(), aEvent->text());
    QApplication::sendEvent(FDayView, &copy);
    FDayView->installEventFilter(this);
}

bool TMonthCalendarEx::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched != FDayView || aEvent->type() != QEvent::KeyPress)
        return QCalendarWidget::eventFilter(aWatched, aEvent);
    auto *key = static_cast<QKeyEvent *>(aEvent);
    TCalendarBtnEdit *owner = OwnerEdit();
    if (!owner)
        return QCalendarWidget::eventFilter(aWatched, aEvent);
    try {
        if (IsEnterKey(key->key()) || key->key() == Qt::Key_Escape) {
            owner->EditKeyDown(key);
            if (owner->ChildEdit()->isEnabled())
                owner->ChildEdit()->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (IsNavigationKey(key->key())) {
            // The grid moves its selection first, so selectedDate already holds the new day when
            // the edit takes it. OnSelectDate does not fire for such a move.
            SendKey(key);
            owner->SetDate(QDateToDateTime(selectedDate()));
            return true;
        }
    } catch (const std::exception &e) {
        ShowControlError(this, e);
        return true;
    }
    return QCalendarWidget::eventFilter(aWatched, aEvent);
}

// ---- TCalendarBtnEdit --------------------------------------------------------------------

TCalendarBtnEdit::TCalendarBtnEdit(QWidget *aParent) : TComboBtnEdit(aParent)
{
    RecreateParts();
    FSelAllOnDateSelect = true;
    SetDate(TEnvironment::Get().Now());
}

TCustomChildEdit *TCalendarBtnEdit::CreateEdit()
{
    return new TCalendarChildEdit(this);
}

QWidget *TCalendarBtnEdit::CreatePopupControl(QWidget *aParent)
{
    auto *calendar = new TMonthCalendarEx(aParent);
    calendar->SetOnChange([this](QObject *) { DatePicked(); });
    return calendar;
}

TMonthCalendarEx *TCalendarBtnEdit::Calendar()
{
    // The cast is unchecked: it relies on CreatePopupControl making a TMonthCalendarEx, so an
    // override must return one too.
    return static_cast<TMonthCalendarEx *>(PopupControl());
}

QSize TCalendarBtnEdit::GetPopupSize()
{
    TMonthCalendarEx *calendar = Calendar();
    const QSize size = calendar->minimumSizeHint().expandedTo(calendar->sizeHint());
    calendar->resize(size);
    return size;
}

void TCalendarBtnEdit::SetDate(TDateTime aValue)
{
    FDate = aValue;
    FEdit->setText(ShortDateText(aValue));
}

void TCalendarBtnEdit::DropDown()
{
    TComboBtnEdit::DropDown();
    TMonthCalendarEx *calendar = Calendar();
    QDate date = DateTimeToQDate(FDate);
    if (date.isValid())
        calendar->setSelectedDate(date);
    // A date the calendar refuses gives way to today.
    if (!date.isValid() || calendar->selectedDate() != date)
        calendar->setSelectedDate(DateTimeToQDate(TEnvironment::Get().Now()));
    // The page shown is separate from the selection: after the user scrolled to another month,
    // selecting the same day again would not bring its month back.
    calendar->setCurrentPage(calendar->selectedDate().year(), calendar->selectedDate().month());
}

void TCalendarBtnEdit::DatePicked()
{
    CloseUp();
    // The picked day replaces FDate whole, so a time of day it held is lost. The OnSelectDate
    // handler runs last and finds both Date and the text up to date.
    SetDate(QDateToDateTime(Calendar()->selectedDate()));
    if (FEdit->isEnabled())
        FEdit->setFocus(Qt::OtherFocusReason);
    if (FSelAllOnDateSelect)
        FEdit->selectAll();
    if (FOnSelectDate)
        FOnSelectDate(this);
}

bool TCalendarBtnEdit::EditKeyDown(QKeyEvent *aEvent)
{
    if (PopupVisible()) {
        if (IsNavigationKey(aEvent->key())) {
            const int caret = FEdit->cursorPosition();
            Calendar()->SendKey(aEvent);
            SetDate(QDateToDateTime(Calendar()->selectedDate()));
            // setText moves the caret to the end, so its place is put back, cut to the new length:
            // caret 10 in 12/31/2024 becomes 8 in 1/1/2025.
            FEdit->setCursorPosition(qMin(caret, FEdit->text().size()));
            return true;
        }
        if (IsEnterKey(aEvent->key())) {
            DatePicked();
            return true;
        }
    }
    return TComboBtnEdit::EditKeyDown(aEvent);
}
