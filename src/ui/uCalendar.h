#pragma once

#include "foundation/DateTimeUtils.h"
#include "ui/uBtnEdit.h"

#include <QCalendarWidget>

class QAbstractItemView;

// The calendar button edit: a combo-style button edit whose drop-down holds a month calendar.

class TCalendarBtnEdit;

// A month calendar that tells when the user picked a day (not when the month scrolls) and
// hands Enter, Escape and its navigation keys to the button edit that owns it.
class TMonthCalendarEx : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit TMonthCalendarEx(QWidget *aParent = nullptr);

    const TNotifyEvent &OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent &aValue) { FOnChange = aValue; }
    // The day grid, which receives the calendar's keys.
    QAbstractItemView *DayView() const { return FDayView; }
    // Hands a key to the day grid as if typed there.
    void SendKey(QKeyEvent *aEvent);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void DayPicked();
    TCalendarBtnEdit *OwnerEdit() const;

    TNotifyEvent FOnChange;
    QAbstractItemView *FDayView = nullptr;
};

class TCalendarChildEdit : public TPopupChildEdit
{
    Q_OBJECT
public:
    using TPopupChildEdit::TPopupChildEdit;
};

class TCalendarBtnEdit : public TComboBtnEdit
{
    Q_OBJECT
public:
    explicit TCalendarBtnEdit(QWidget *aParent = nullptr);

    TDateTime Date() const { return FDate; }
    // The edit shows the date part in the user's short date format; typing does not change
    // Date.
    void SetDate(TDateTime aValue);
    bool SelAllOnDateSelect() const { return FSelAllOnDateSelect; }
    void SetSelAllOnDateSelect(bool aValue) { FSelAllOnDateSelect = aValue; }
    const TNotifyEvent &OnSelectDate() const { return FOnSelectDate; }
    void SetOnSelectDate(const TNotifyEvent &aValue) { FOnSelectDate = aValue; }
    TMonthCalendarEx *Calendar();

    void DropDown() override;
    // A day was picked: close, take the calendar's date, focus and select the edit.
    void DatePicked();
    bool EditKeyDown(QKeyEvent *aEvent) override;

protected:
    TCustomChildEdit *CreateEdit() override;
    QWidget *CreatePopupControl(QWidget *aParent) override;
    QSize GetPopupSize() override;

    TDateTime FDate = 0;
    TNotifyEvent FOnSelectDate;
    bool FSelAllOnDateSelect = true;
};

// A date as the calendar's day and back (the time of day is dropped).
QDate DateTimeToQDate(TDateTime aValue);
TDateTime QDateToDateTime(const QDate &aValue);
// The date part of aValue in the user's short date format.
QString ShortDateText(TDateTime aValue);
