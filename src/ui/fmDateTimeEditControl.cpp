/*
 * Builds a frame that wraps one calendar button edit and gives its button a menu for filling in a
 * date or a formula. The frame keeps no text of its own: Text, SetText and the change handler go
 * straight to the inner edit. A menu choice either opens the calendar through Calendar1Click or
 * writes a caption into the edit through OnFunctionClick, and both run inside a wrapper that turns
 * exceptions into a message.
 */
#include "ui/fmDateTimeEditControl.h"

#include "filters/FilterValueEditors.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"

#include <QMenu>

TfrDateTrimeEditControl::TfrDateTrimeEditControl(QWidget *aParent) : QFrame(aParent)
{
    resize(142, 20);
    CalendarBtnEdit1 = new TCalendarBtnEdit(this);
    CalendarBtnEdit1->setObjectName(QStringLiteral("CalendarBtnEdit1"));
    CalendarBtnEdit1->SetButtonEnabled(true);
    CalendarBtnEdit1->SetButtonVisible(true);
    CalendarBtnEdit1->SetBorderStyle(bsSingle);
    CalendarBtnEdit1->SetShowCheckBox(false);
    CalendarBtnEdit1->SetDisableEditOnUncheck(true);
    CalendarBtnEdit1->SetSelAllOnCheck(false);
    CalendarBtnEdit1->SetCheckBoxSize(14);
    CalendarBtnEdit1->SetResizePopup(false);
    CalendarBtnEdit1->SetSelAllOnDateSelect(true);
    CalendarBtnEdit1->setGeometry(rect());
    setFocusProxy(CalendarBtnEdit1);

    pmnuDateTimeEdit = new QMenu(this);
    pmnuDateTimeEdit->setObjectName(QStringLiteral("pmnuDateTimeEdit"));
    Calendar1 = pmnuDateTimeEdit->addAction(QStringLiteral("Calendar"));
    N1 = pmnuDateTimeEdit->addSeparator();
    Functions1 = pmnuDateTimeEdit->addMenu(QStringLiteral("Functions"));
    oday1 = Functions1->addAction(QStringLiteral("Today"));
    oday11 = Functions1->addAction(QStringLiteral("Today+1"));
    oday21 = Functions1->addAction(QStringLiteral("Today+2"));
    oday31 = Functions1->addAction(QStringLiteral("Today+3"));
    Fields1 = pmnuDateTimeEdit->addMenu(QStringLiteral("Fields"));
    StartDateTime1 = Fields1->addAction(QStringLiteral("StartDateTime"));
    CalendarBtnEdit1->SetBtnMenu(pmnuDateTimeEdit);

    // Qt does not support exceptions that leave a slot, so each menu handler runs through this
    // wrapper. The connections below capture a copy of it, as the local ends with the constructor.
    auto guarded = [this](auto aBody) {
        try {
            aBody();
        } catch (const std::exception &e) {
            ShowControlError(this, e);
        }
    };
    connect(Calendar1, &QAction::triggered, this, [this, guarded] { guarded([this] { Calendar1Click(); }); });
    // The caption is the value: OnFunctionClick writes it into the edit, so renaming one of these
    // items also changes the text it produces.
    for (QAction *item : {oday1, oday11, oday21, oday31, StartDateTime1})
        connect(item, &QAction::triggered, this, [this, guarded, item] { guarded([this, item] { OnFunctionClick(item); }); });
}

QString TfrDateTrimeEditControl::Text() const
{
    return CalendarBtnEdit1->Text();
}

void TfrDateTrimeEditControl::SetText(const QString &aValue)
{
    CalendarBtnEdit1->SetText(aValue);
}

const TNotifyEvent &TfrDateTrimeEditControl::OnChange() const
{
    return CalendarBtnEdit1->OnChange();
}

void TfrDateTrimeEditControl::SetOnChange(const TNotifyEvent &aValue)
{
    CalendarBtnEdit1->SetOnChange(aValue);
}

void TfrDateTrimeEditControl::Calendar1Click()
{
    // Taken before SetDate so that the user's own text, such as "Today+1", can be put back once
    // the calendar is open.
    const QString kept = CalendarBtnEdit1->Text();
    TDateTime date = TEnvironment::Get().Now();
    if (!Trim(kept).isEmpty()) {
        try {
            date = LocaleTextToDateTime(kept);
        } catch (const Exception &) {
            // A formula or a typo: the calendar opens at today.
        }
    }
    CalendarBtnEdit1->SetDate(date);
    CalendarBtnEdit1->DropDown();
    if (!kept.isEmpty())
        CalendarBtnEdit1->SetText(kept);
}

void TfrDateTrimeEditControl::OnFunctionClick(QAction *aItem)
{
    // A menu caption may carry a mnemonic mark: "&Today" has to reach the edit as "Today".
    CalendarBtnEdit1->SetText(StripAmpersands(aItem->text()));
    CalendarBtnEdit1->ChildEdit()->selectAll();
}

void TfrDateTrimeEditControl::resizeEvent(QResizeEvent *aEvent)
{
    QFrame::resizeEvent(aEvent);
    // No layout manages the edit, so it has to be stretched by hand here.
    CalendarBtnEdit1->setGeometry(rect());
}
