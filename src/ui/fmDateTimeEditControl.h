#pragma once

#include "ui/uCalendar.h"

#include <QFrame>

class QAction;
class QMenu;

// The date frame of filter values: a calendar button edit whose button opens a menu with the
// calendar, date functions ("Today", "Today+1", ...) and date fields; the text may be a date
// or such a formula.
class TfrDateTrimeEditControl : public QFrame
{
    Q_OBJECT
public:
    explicit TfrDateTrimeEditControl(QWidget *aParent = nullptr);

    QString Text() const;
    void SetText(const QString &aValue);
    const TNotifyEvent &OnChange() const;
    void SetOnChange(const TNotifyEvent &aValue);

    TCalendarBtnEdit *CalendarBtnEdit1 = nullptr;
    QMenu *pmnuDateTimeEdit = nullptr;
    QAction *Calendar1 = nullptr;
    QAction *N1 = nullptr;
    QMenu *Functions1 = nullptr;
    QAction *oday1 = nullptr;
    QAction *oday11 = nullptr;
    QAction *oday21 = nullptr;
    QAction *oday31 = nullptr;
    QMenu *Fields1 = nullptr;
    QAction *StartDateTime1 = nullptr;

    // Shows the calendar at the text's date (today when the text is no date) and keeps a
    // formula text in the edit.
    void Calendar1Click();
    // The item's caption, without "&", becomes the text, all selected.
    void OnFunctionClick(QAction *aItem);

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
};
