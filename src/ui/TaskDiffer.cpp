/*
 * Shows two versions of a task side by side, one property after the other, and lets the user edit
 * the notes. ShowTaskDifference hands over the tasks, has BuildRows create the rows and runs the
 * dialog modally. Each property becomes a bold group row with one child row holding both values;
 * groups that differ are red and expanded. FParamsList owns the records behind the rows while
 * FRowItems maps rows to plain pointers into it, so the tree and both containers must be emptied
 * together. An edit goes from HoverEdit's button or a double-click to EditRow, and FillNotesRow
 * then refreshes the two notes rows.
 */
#include "ui/TaskDiffer.h"

#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "model/ColorCodingTypes.h"
#include "model/TaskFlags.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "ui/CmpNotes.h"
#include "ui/GuardedCall.h"
#include "ui/UIHelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum TDiffColumn { colProperty = 0, colLeft = 1, colRight = 2, colEdit = 3 };

QString YesNo(bool aValue)
{
    return aValue ? QStringLiteral("yes") : QStringLiteral("no");
}

QString DateText(TDateTime aValue)
{
    return FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), aValue);
}

QString Duration(double aValue)
{
    return DurationToText(true, true, false, aValue, false);
}

// For display only: text is cut at a limit of 100, so long notes that differ near the end can look
// the same here. FillNotesRow therefore compares the full notes.
QString NotesText(const QStringList &aNote)
{
    const QString text = aNote.join(QStringLiteral("\r\n"));
    return text.isEmpty() ? QStringLiteral("<EMPTY NOTES>") : TruncateWithEllipsis(text, 100);
}

// A due date of 0 means no timing, and the lead time is then ignored. The start is derived: due on
// the 10th at noon with a lead time of 2 days starts on the 8th at noon.
QString TimingText(const TTaskNode &aTask)
{
    if (aTask.DueDateTime() == 0)
        return QString();
    return QStringLiteral("Start: ") + DateText(aTask.DueDateTime() - aTask.LeadTime()) + QStringLiteral(" Due: ") +
           DateText(aTask.DueDateTime());
}

// Only schedule type 2 yields a text. For a task of another type the side stays empty, which marks
// a difference if the other task has a recurrence.
QString RecurrenceText(TTaskNode &aTask)
{
    return aTask.ScheduleType() == 2 ? aTask.RecurrencePattern().TextExplanation() : QString();
}

// Without a next review date the whole text is empty, even if a last review is recorded. Otherwise
// it ends like "Review Every: 2 week"; the unit is not put into the plural.
QString ReviewText(const TTaskNode &aTask)
{
    if (aTask.NextReviewDate() == 0)
        return QString();
    QString unit;
    switch (static_cast<int>(aTask.ReviewRecurrenceType())) {
    case 0:
        unit = QStringLiteral("day");
        break;
    case 1:
        unit = QStringLiteral("week");
        break;
    case 2:
        unit = QStringLiteral("month");
        break;
    case 5:
        unit = QStringLiteral("year");
        break;
    default:
        // Types without a word here appear as their number, so two different ones still give
        // different texts.
        unit = QString::number(static_cast<int>(aTask.ReviewRecurrenceType()));
    }
    const QString last = aTask.LastReviewed() == 0 ? QStringLiteral("(none)") : DateText(aTask.LastReviewed());
    return QStringLiteral("Next Review: ") + DateText(aTask.NextReviewDate()) + QStringLiteral(" Last Reviewed: ") +
           last + QStringLiteral(" Review Every: ") + QString::number(aTask.ReviewEvery()) + QLatin1Char(' ') + unit;
}

// Tells only the ALL or ANY mode and the postponement, not the tasks depended on. Two different
// lists can thus give equal texts, which is why BuildRows compares the lists as well.
QString DependencyText(const TTaskNode &aTask)
{
    if (!aTask.HasDependency())
        return QStringLiteral("Dependency: no");
    QString s = QStringLiteral("Dependency: yes (") +
                (aTask.DependencyListIfCreated()->Operation == 0 ? QStringLiteral("ALL") : QStringLiteral("ANY")) +
                QLatin1Char(')');
    if (aTask.DependencyPostpone() != 0)
        s += QStringLiteral(" Dependency postpone: ") + Duration(aTask.DependencyPostpone());
    return s;
}

// A reminder that is not enabled reads the same as none at all, so that pair is not reported as a
// difference.
QString ReminderText(TTaskNode &aTask)
{
    if (!aTask.ReminderCreated())
        return QString();
    const TReminderItem &r = aTask.ReminderItem();
    if (r.ReminderState() != rstEnabled)
        return QString();
    return QStringLiteral("Reminder: ") + DateText(r.ReminderDateTime()) + QStringLiteral(" Next Alert: ") +
           DateText(r.NextAlertDateTime()) + QStringLiteral(" Alerts: ") + r.AlertsDescription() + QLatin1Char(' ') +
           r.AdvancedDescription();
}

QString ContextsText(const TTaskPlacesList &aPlaces, const QList<qint32> &aIDs)
{
    // The list object is the database's own; only its sorting buffer changes.
    QList<qint32> ids = aIDs;
    return const_cast<TTaskPlacesList &>(aPlaces).PlacesIDListToStr(ids, QStringLiteral(";"), QString(), false);
}

// Takes the list by value, so the task's order is untouched. Sorting makes 3, 1 equal to 1, 3,
// while a duplicate ID still counts as a difference.
QList<qint32> Sorted(QList<qint32> aIDs)
{
    std::sort(aIDs.begin(), aIDs.end());
    return aIDs;
}

// A missing remote list matches a local one that is missing or empty; with a remote list present,
// the local one must exist and be equal.
bool SameDependencyLists(const TTaskNode &aLocal, const TTaskNode &aRemote)
{
    const TDependTaskList *local = aLocal.DependencyListIfCreated();
    const TDependTaskList *remote = aRemote.DependencyListIfCreated();
    if (!remote)
        return !local || local->IsEmpty();
    return local && local->IsEqualTo(*remote);
}

} // namespace

TfrmTaskDiffer::TfrmTaskDiffer(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmTaskDiffer"));
    setWindowTitle(QStringLiteral("Task Difference"));
    resize(629, 544);

    pnlInfo = new QWidget(this);
    auto *infoLayout = new QVBoxLayout(pnlInfo);
    lbInfo = new QLabel(QStringLiteral("Some parameters of the task listed below have differences. Review the "
                                       "differences before sync conflict resolution. Click Edit to change parameters "
                                       "(available only for some parameters)"),
                        pnlInfo);
    lbInfo->setWordWrap(true);
    infoLayout->addWidget(lbInfo);

    VTV = new QTreeWidget(this);
    VTV->setColumnCount(4);
    VTV->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Desktop Computer"),
                          QStringLiteral("Device or Remote data"), QStringLiteral("Edit")});
    VTV->setColumnWidth(colProperty, 150);
    VTV->setColumnWidth(colLeft, 200);
    VTV->setColumnWidth(colRight, 200);
    // The expand marks are needed because the values sit in child rows and equal groups start
    // collapsed.
    VTV->setRootIsDecorated(true);
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    VTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VTV->setMouseTracking(true);
    // Moves over the cells reach the viewport rather than the tree; HoverEdit depends on this
    // filter and on mouse tracking.
    VTV->viewport()->installEventFilter(this);
    connect(VTV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *aRow, int) {
        GuardedCall(this, [&] {
            if (aRow == VTV->currentItem())
                EditRow(aRow, false);
        });
    });

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    // Closing always rejects, and the result is not used: edited notes are kept however the dialog
    // is closed.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlInfo);
    layout->addWidget(VTV, 1);
    layout->addLayout(buttons);
    layout->addWidget(new QStatusBar(this));

    InitStandardAppFontDPI(this, false);
    ApplyTreeSelectionStyle(VTV);
    SetRemoteName(QStringLiteral("Remote"));
    SetLocalName(QStringLiteral("Local"));
}

TfrmTaskDiffer::~TfrmTaskDiffer() = default;

// Only stores the pointers; the rows change with the next BuildRows. The tasks are not owned and
// must live as long as the dialog can read or edit them.
void TfrmTaskDiffer::SetTasks(TTaskNode *aTaskNode1, TTaskNode *aTaskNode2, const TGUID &aParentGUID1,
                              const TGUID &aParentGUID2)
{
    FTaskNode1 = aTaskNode1;
    FTaskNode2 = aTaskNode2;
    FParentGUID1 = aParentGUID1;
    FPArentGUID2 = aParentGUID2;
}

void TfrmTaskDiffer::SetLocalName(const QString &aValue)
{
    FLocalName = aValue;
    VTV->headerItem()->setText(colLeft, aValue + QStringLiteral(" data"));
}

void TfrmTaskDiffer::SetRemoteName(const QString &aValue)
{
    FRemoteName = aValue;
    VTV->headerItem()->setText(colRight, aValue + QStringLiteral(" data"));
}

// Needs the exact caption, including the colon and blank in "Reminder: ". Returns nullptr for a
// row that was not built, such as Recurrence when neither task recurs.
QTreeWidgetItem *TfrmTaskDiffer::GroupRow(const QString &aCaption) const
{
    for (int i = 0; i < VTV->topLevelItemCount(); ++i)
        if (VTV->topLevelItem(i)->text(colProperty) == aCaption)
            return VTV->topLevelItem(i);
    return nullptr;
}

// Adds a group row with the caption and below it a detail row with the values. Both carry the
// difference flag, but only the detail row can get an editor.
void TfrmTaskDiffer::AddEntry(const QString &aCaption, const QString &aLeft, const QString &aRight,
                              bool aHasDifference, bool aEditorEnabled)
{
    auto group = std::make_unique<TTaskDifferenceItem>();
    group->PropertyCaption = aCaption;
    group->HasDifference = aHasDifference;
    auto detail = std::make_unique<TTaskDifferenceItem>();
    detail->TextLeft = aLeft;
    detail->TextRight = aRight;
    detail->HasDifference = aHasDifference;
    detail->EditorEnabled = aEditorEnabled;

    auto *groupRow = new QTreeWidgetItem(VTV);
    auto *detailRow = new QTreeWidgetItem(groupRow);
    // The plain pointers are taken before the records move into FParamsList. They stay valid
    // afterwards, since moving a unique_ptr does not move the object it owns.
    FRowItems.insert(groupRow, group.get());
    FRowItems.insert(detailRow, detail.get());
    FParamsList.push_back(std::move(group));
    FParamsList.push_back(std::move(detail));
    PaintRow(groupRow);
    PaintRow(detailRow);
}

void TfrmTaskDiffer::PaintRow(QTreeWidgetItem *aRow)
{
    const TTaskDifferenceItem *item = ItemOfRow(aRow);
    if (!item)
        return;
    aRow->setText(colProperty, item->PropertyCaption);
    aRow->setText(colLeft, item->TextLeft);
    aRow->setText(colRight, item->TextRight);
    aRow->setText(colEdit, item->EditorEnabled ? QStringLiteral("...") : QString());
    // Red for a difference wins over the blue of a property name; equal detail rows get the empty
    // brush, which also removes an earlier red.
    QBrush colour;
    if (item->HasDifference)
        colour = QBrush(Qt::red);
    else if (item->IsPropertyName())
        colour = QBrush(QColor(55, 105, 185));
    for (int c = 0; c < VTV->columnCount(); ++c) {
        aRow->setForeground(c, colour);
        QFont f = aRow->font(c);
        f.setBold(item->IsPropertyName());
        aRow->setFont(c, f);
    }
    // Opens groups that differ and closes the others, so a group collapses once an edit has made
    // its two sides equal.
    if (item->IsPropertyName())
        aRow->setExpanded(item->HasDifference);
}

void TfrmTaskDiffer::BuildRows()
{
    // Pointers to rows are dropped along with the rows: the edit ends before the tree is cleared,
    // and the map is emptied before the records it points to.
    EndEdit();
    VTV->clear();
    FRowItems.clear();
    FParamsList.clear();
    FNotesRow = nullptr;
    // With either task missing the list stays empty.
    if (!FTaskNode1 || !FTaskNode2)
        return;
    TTaskNode &l = *FTaskNode1;
    TTaskNode &r = *FTaskNode2;
    // Compares what is displayed, so two values that print alike count as equal; the number and
    // yes/no variants compare the values themselves.
    const auto text = [this](const QString &aCaption, const QString &aLeft, const QString &aRight) {
        AddEntry(aCaption, aLeft, aRight, aLeft != aRight);
    };
    const auto number = [this](const QString &aCaption, qint64 aLeft, qint64 aRight) {
        AddEntry(aCaption, QString::number(aLeft), QString::number(aRight), aLeft != aRight);
    };
    const auto yesNo = [this](const QString &aCaption, bool aLeft, bool aRight) {
        AddEntry(aCaption, YesNo(aLeft), YesNo(aRight), aLeft != aRight);
    };

    yesNo(QStringLiteral("Completed"), l.Completed(), r.Completed());
    text(QStringLiteral("Caption"), l.Caption(), r.Caption());
    // Added blank and filled by FillNotesRow, so that building and refreshing after an edit share
    // the same code.
    AddEntry(QStringLiteral("Notes"), QString(), QString(), false, true);
    // Relies on the Notes group being the last one added; its only child is the detail row.
    FNotesRow = VTV->topLevelItem(VTV->topLevelItemCount() - 1)->child(0);
    FillNotesRow();
    text(QStringLiteral("Timing"), TimingText(l), TimingText(r));
    if (l.ScheduleType() == 2 || r.ScheduleType() == 2)
        text(QStringLiteral("Recurrence"), RecurrenceText(l), RecurrenceText(r));
    text(QStringLiteral("Review"), ReviewText(l), ReviewText(r));

    QString depLeft = DependencyText(l);
    QString depRight = DependencyText(r);
    bool depDiffers = depLeft != depRight;
    // When the texts match they are blanked. If both read "Dependency: yes (ALL)" but the lists
    // differ, the left side gets the message instead. Asking only the local task is enough, as
    // equal texts mean that both have a dependency or neither has.
    if (!depDiffers) {
        depLeft.clear();
        depRight.clear();
        if (l.HasDependency() && !SameDependencyLists(l, r)) {
            depLeft = QStringLiteral("The dependency list differs from other task.");
            depDiffers = true;
        }
    }
    AddEntry(QStringLiteral("Dependency"), depLeft, depRight, depDiffers);

    if (l.ReminderCreated() || r.ReminderCreated())
        text(QStringLiteral("Reminder: "), ReminderText(l), ReminderText(r));
    // The local task's database turns the IDs of both tasks into names; without it or its lists
    // the Contexts and Flag rows are left out.
    const ITaskDatabaseServices *db = l.ZUVDatabase();
    // The difference comes from the sorted IDs and not from the texts, so contexts in another
    // order count as equal.
    if (db && db->TaskPlacesList())
        AddEntry(QStringLiteral("Contexts"), ContextsText(*db->TaskPlacesList(), l.PlacesIDs()),
                 ContextsText(*db->TaskPlacesList(), r.PlacesIDs()), Sorted(l.PlacesIDs()) != Sorted(r.PlacesIDs()));
    text(QStringLiteral("Text Tag"), l.TextTag(), r.TextTag());
    if (db && db->TaskFlagsList())
        text(QStringLiteral("Flag"), db->TaskFlagsList()->FlagIDToStr(l.Flag()),
             db->TaskFlagsList()->FlagIDToStr(r.Flag()));
    number(QStringLiteral("Importance"), l.Priority(), r.Priority());
    number(QStringLiteral("Urgency"), l.Urgency(), r.Urgency());
    AddEntry(QStringLiteral("Parent GUID"), GUIDToStr(FParentGUID1), GUIDToStr(FPArentGUID2),
             !(FParentGUID1 == FPArentGUID2));
    number(QStringLiteral("Position at parent"), l.Index(), r.Index());
    number(QStringLiteral("Goal ID"), l.TheGoal(), r.TheGoal());
    yesNo(QStringLiteral("Is Project"), l.IsProject(), r.IsProject());
    number(QStringLiteral("Project status ID"), l.ProjectStatus(), r.ProjectStatus());
    text(QStringLiteral("Time required"),
         QStringLiteral("min: ") + Duration(l.Estimate()) + QStringLiteral(" max: ") + Duration(l.EstimateMax()),
         QStringLiteral("min: ") + Duration(r.Estimate()) + QStringLiteral(" max: ") + Duration(r.EstimateMax()));
    number(QStringLiteral("Effort"), l.Effort(), r.Effort());
    yesNo(QStringLiteral("Hide in ToDo"), l.HideInToDo(), r.HideInToDo());
    yesNo(QStringLiteral("Folder"), l.IsFolder(), r.IsFolder());
    yesNo(QStringLiteral("Complete subtasks in order"), l.CompleteSubTasksInOrder(), r.CompleteSubTasksInOrder());
    yesNo(QStringLiteral("Starred"), l.Starred(), r.Starred());
    yesNo(QStringLiteral("Custom format"), l.UseCustomColorCoding(), r.UseCustomColorCoding());
    // Only when both tasks have a custom format is there something to compare; if just one has it,
    // the row above already shows that. The two fixed texts always differ, so the flag is passed
    // explicitly.
    if (l.UseCustomColorCoding() && r.UseCustomColorCoding())
        AddEntry(QStringLiteral("Custom format details"), QStringLiteral("Multiple1"), QStringLiteral("Multiple2"),
                 IsColorCodingDataDifferent(*l.GetCustomColorCoding(), *r.GetCustomColorCoding()));
}

void TfrmTaskDiffer::FillNotesRow()
{
    if (!FNotesRow || !FTaskNode1 || !FTaskNode2)
        return;
    const bool differs = FTaskNode1->Note() != FTaskNode2->Note();
    TTaskDifferenceItem *detail = ItemOfRow(FNotesRow);
    detail->TextLeft = NotesText(FTaskNode1->Note());
    detail->TextRight = NotesText(FTaskNode2->Note());
    detail->HasDifference = differs;
    // The group carries its own flag, which decides its colour and whether it is expanded, so it
    // has to be updated together with the detail row.
    ItemOfRow(FNotesRow->parent())->HasDifference = differs;
    PaintRow(FNotesRow->parent());
    PaintRow(FNotesRow);
}

void TfrmTaskDiffer::EndEdit()
{
    if (FEditRow) {
        VTV->removeItemWidget(FEditRow, colEdit);
        FEditRow = nullptr;
    }
}

void TfrmTaskDiffer::HoverEdit(const QModelIndex &aIndex)
{
    QTreeWidgetItem *row = aIndex.isValid() ? VTV->itemFromIndex(aIndex) : nullptr;
    // Moving within the cell keeps the button that is already there.
    if (row && row == FEditRow && aIndex.column() == colEdit)
        return;
    // Leaving the cell removes the button, whether or not the new cell gets one.
    EndEdit();
    const TTaskDifferenceItem *item = ItemOfRow(row);
    if (!item || aIndex.column() != colEdit || !item->EditorEnabled)
        return;
    auto *button = new QPushButton(QStringLiteral("..."));
    connect(button, &QPushButton::clicked, this, [this, row] { GuardedCall(this, [&] { EditRow(row, true); }); });
    VTV->setItemWidget(row, colEdit, button);
    FEditRow = row;
}

// Serves the Notes detail row only; another row would do nothing here even with its editor
// enabled.
void TfrmTaskDiffer::EditRow(QTreeWidgetItem *aRow, bool aWithNames)
{
    const TTaskDifferenceItem *item = ItemOfRow(aRow);
    if (!item || !item->EditorEnabled || aRow != FNotesRow || !FTaskNode1 || !FTaskNode2)
        return;
    // A result of false leaves the rows and FModified as they are.
    if (!ShowCompareNotes(FTaskNode1->Note(), FTaskNode2->Note(), aWithNames ? FLocalName : QString(),
                          aWithNames ? FRemoteName : QString(), this))
        return;
    FModified = true;
    FillNotesRow();
}

bool TfrmTaskDiffer::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == VTV->viewport() && aEvent->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent *>(aEvent)->position().toPoint();
        GuardedCall(this, [&] { HoverEdit(VTV->indexAt(pos)); });
    }
    // Moves are only observed and still reach the tree.
    return QDialog::eventFilter(aWatched, aEvent);
}

void ShowTaskDifference(TTaskNode *aDesktopTask, TTaskNode *aRemoteTask, const TGUID &aDesktopParentGUID,
                        const TGUID &aRemoteParentGUID, const QString &aLocalName, const QString &aRemoteName,
                        QWidget *aParent)
{
    TfrmTaskDiffer form(aParent);
    form.SetTasks(aDesktopTask, aRemoteTask, aDesktopParentGUID, aRemoteParentGUID);
    form.BuildRows();
    // The names touch only the header, so they can follow BuildRows; an empty name keeps the
    // constructor's "Local" or "Remote".
    if (!aLocalName.isEmpty())
        form.SetLocalName(aLocalName);
    if (!aRemoteName.isEmpty())
        form.SetRemoteName(aRemoteName);
    // Blocks until the dialog is closed, so the caller's tasks need to stay alive only until this
    // returns.
    form.exec();
}
