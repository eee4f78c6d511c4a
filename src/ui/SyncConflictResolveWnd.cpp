/*
 * Lets the user choose, for each object changed on both sides, which side replaces the other.
 * ShowSyncConflictResolutionWnd copies the list's actions into temporary ones, the dialog edits
 * only those, and they are copied back only on OK, so Cancel or an expired countdown leaves the
 * real actions as they were. FRowItems ties each tree row to its conflict item; a choice is
 * written to the item first and PaintRow then redraws the row from it. The Action and Details
 * editors are widgets placed in one cell at a time under the mouse, tracked by FEditRow and
 * FEditColumn.
 */
#include "ui/SyncConflictResolveWnd.h"

#include "foundation/InvariantText.h"
#include "model/TaskNode.h"
#include "ui/GuardedCall.h"
#include "ui/TaskDiffer.h"
#include "ui/UIHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString ModifiedText(TDateTime aValue)
{
    return FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), aValue);
}

// Green and blue are the colours PaintRow gives the newer Modified date, so an action whose colour
// matches the coloured date in its row keeps the newer side.
QColor ActionColour(TConflictResolution aAction)
{
    switch (aAction) {
    case crDesktopWins:
        return QColor(0, 128, 0);
    case crDeviceWins:
        return QColor(0, 0, 255);
    case crLeaveIntact:
        return QColor(255, 0, 0);
    }
    return QColor();
}

} // namespace

TfrmSyncConflictResolveWnd::TfrmSyncConflictResolveWnd(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmSyncConflictResolveWnd"));
    setWindowTitle(QStringLiteral("Resolve Sync Conflict"));
    resize(888, 329);
    setMinimumSize(280, 190);

    pnlInfo = new QWidget(this);
    auto *infoLayout = new QVBoxLayout(pnlInfo);
    lbInfo = new QLabel(QStringLiteral("The items below have been modified on both sides. To resolve the conflict, "
                                       "choose which item to replace using Action column. Click Details if available "
                                       "to see more information on difference."),
                        pnlInfo);
    lbInfo->setWordWrap(true);
    infoLayout->addWidget(lbInfo);

    VTV = new QTreeWidget(this);
    VTV->setColumnCount(7);
    VTV->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Desktop Computer"),
                          QStringLiteral("Desktop Modified"), QStringLiteral("Action"), QStringLiteral("Remote Data"),
                          QStringLiteral("Remote Modified"), QStringLiteral("Details")});
    // In TColumn order; the action column, for example, gets 90.
    const int widths[] = {60, 180, 145, 90, 180, 145, 60};
    for (int c = 0; c < 7; ++c)
        VTV->setColumnWidth(c, widths[c]);
    // Dragging a header changes only the visual order. Cells are addressed by logical column, so
    // the TColumn values stay valid.
    VTV->header()->setSectionsMovable(true);
    VTV->setRootIsDecorated(false);
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    VTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events arrive only while a button is held, and hovering would open no
    // editor.
    VTV->setMouseTracking(true);
    // Mouse events of an item view go to its viewport, so the filter has to sit there and not on
    // the tree.
    VTV->viewport()->installEventFilter(this);
    connect(VTV, &QTreeWidget::itemSelectionChanged, this, [this] { StopAutoClose(); });
    connect(VTV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *aRow, int) {
        GuardedCall(this, [&] {
            if (aRow == VTV->currentItem())
                ShowDetails(aRow, false);
        });
    });

    // The list's pop-up menu.
    VTV->setContextMenuPolicy(Qt::ActionsContextMenu);
    actSelectAll = new QAction(QStringLiteral("Select All"), VTV);
    actSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    actSelectAll->setShortcutContext(Qt::WidgetShortcut);
    actInvertSelection = new QAction(QStringLiteral("Invert Selection"), VTV);
    auto *separator = new QAction(VTV);
    separator->setSeparator(true);
    actDesktopWins = new QAction(ConflictResolutionAsText(crDesktopWins), VTV);
    actDeviceWins = new QAction(ConflictResolutionAsText(crDeviceWins), VTV);
    actSkip = new QAction(ConflictResolutionAsText(crLeaveIntact), VTV);
    actSkip->setVisible(false);
    VTV->addActions({actSelectAll, actInvertSelection, separator, actDesktopWins, actDeviceWins, actSkip});
    connect(actSelectAll, &QAction::triggered, this, [this] { GuardedCall(this, [&] { SelectAll(); }); });
    connect(actInvertSelection, &QAction::triggered, this, [this] { GuardedCall(this, [&] { InvertSelection(); }); });
    connect(actDesktopWins, &QAction::triggered, this,
            [this] { GuardedCall(this, [&] { SetSelectedActions(crDesktopWins); }); });
    connect(actDeviceWins, &QAction::triggered, this,
            [this] { GuardedCall(this, [&] { SetSelectedActions(crDeviceWins); }); });
    connect(actSkip, &QAction::triggered, this, [this] { GuardedCall(this, [&] { SetSelectedActions(crLeaveIntact); }); });

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Enter on the default OK button even while Cancel has the focus.
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, [this] { GuardedCall(this, [&] { OKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlInfo);
    layout->addWidget(VTV, 1);
    layout->addLayout(buttons);
    layout->addWidget(new QStatusBar(this));

    TimerAutoClose = new QTimer(this);
    // One tick a second: the default counter of 20 cancels the dialog after about 20 seconds.
    TimerAutoClose->setInterval(1000);
    connect(TimerAutoClose, &QTimer::timeout, this, [this] { GuardedCall(this, [&] { TimerAutoCloseTimer(); }); });

    InitStandardAppFontDPI(this, false);
    ApplyTreeSelectionStyle(VTV);
    // Replaces four of the header labels set above, here with "Local data", "Local modified" and
    // so on, so the tree must exist by now.
    SetLocalName(QStringLiteral("Local"));
    SetRemoteName(QStringLiteral("Remote"));
    // Taken before the first tick, because each tick builds the button text from it; built from
    // the current text instead, it would grow to "Cancel (19) (18)".
    FCancelCaption = btnCancel->text();
    FMouseMoveCount = 0;
}

TfrmSyncConflictResolveWnd::~TfrmSyncConflictResolveWnd() = default;

void TfrmSyncConflictResolveWnd::SetSyncConflictList(TSyncConflictList *aList)
{
    // Must come before the rows are deleted, or FEditRow would point to a freed row.
    EndEdit();
    VTV->clear();
    // The keys are addresses of the rows just deleted; a new row could reuse one and find the
    // wrong item.
    FRowItems.clear();
    FSyncConflictList = aList;
    if (!aList)
        return;
    for (int i = 0; i < aList->Count(); ++i) {
        auto *row = new QTreeWidgetItem(VTV);
        // Registered before painting, since PaintRow finds the item through this map and leaves an
        // unknown row blank.
        FRowItems.insert(row, aList->Items(i));
        PaintRow(row);
    }
}

void TfrmSyncConflictResolveWnd::SetLocalName(const QString &aValue)
{
    FLocalName = aValue;
    VTV->headerItem()->setText(colLocal, aValue + QStringLiteral(" data"));
    VTV->headerItem()->setText(colLocalModified, aValue + QStringLiteral(" modified"));
}

void TfrmSyncConflictResolveWnd::SetRemoteName(const QString &aValue)
{
    FRemoteName = aValue;
    VTV->headerItem()->setText(colRemote, aValue + QStringLiteral(" data"));
    VTV->headerItem()->setText(colRemoteModified, aValue + QStringLiteral(" modified"));
}

// Can be called again at any time: every text and colour is set anew from the item, and empty
// brushes clear a colour that no longer applies.
void TfrmSyncConflictResolveWnd::PaintRow(QTreeWidgetItem *aRow)
{
    const TSyncConflictItem *item = ItemOfRow(aRow);
    if (!item)
        return;
    aRow->setText(colType, item->ItemTypeAsText());
    aRow->setText(colLocal, item->DesktopItemCaption());
    aRow->setText(colLocalModified, ModifiedText(item->DesktopModified()));
    aRow->setText(colAction, item->TmpActionAsText());
    aRow->setText(colRemote, item->RemoteItemCaption());
    aRow->setText(colRemoteModified, ModifiedText(item->RemoteModified()));
    aRow->setText(colDetails, item->DesktopTask() ? QStringLiteral("...") : QString());
    // The selection's own colours win; these show on rows that are not selected.
    aRow->setForeground(colAction, ActionColour(item->TmpConflictResolutionAction()));
    // Both comparisons are strict, so with equal dates neither side is coloured.
    aRow->setForeground(colLocalModified, item->DesktopModified() > item->RemoteModified() ? QBrush(QColor(0, 128, 0))
                                                                                           : QBrush());
    aRow->setForeground(colRemoteModified, item->RemoteModified() > item->DesktopModified()
                                               ? QBrush(QColor(0, 0, 255))
                                               : QBrush());
}

void TfrmSyncConflictResolveWnd::StartAutoClose(int aCounter, int aMouseMoves)
{
    FAutoCloseCounter = aCounter;
    FMouseMoveCount = aMouseMoves;
    TimerAutoClose->start();
}

// Counts down before testing: started with 20, the first tick shows "Cancel (19)", the nineteenth
// "Cancel (1)", and the twentieth cancels.
void TfrmSyncConflictResolveWnd::TimerAutoCloseTimer()
{
    --FAutoCloseCounter;
    if (FAutoCloseCounter > 0) {
        btnCancel->setText(QStringLiteral("%1 (%2)").arg(FCancelCaption).arg(FAutoCloseCounter));
        return;
    }
    TimerAutoClose->stop();
    // Goes through the button, so running out of time takes the same path as a click by the user.
    btnCancel->click();
}

void TfrmSyncConflictResolveWnd::StopAutoClose()
{
    btnCancel->setText(FCancelCaption);
    TimerAutoClose->stop();
}

bool TfrmSyncConflictResolveWnd::AutoCloseRunning() const
{
    return TimerAutoClose->isActive();
}

// With a count of 5 the first five moves only use it up and the sixth stops the countdown. Editors
// open on all of them.
void TfrmSyncConflictResolveWnd::ListMouseMove(const QPoint &aViewportPos)
{
    if (FMouseMoveCount > 0)
        --FMouseMoveCount;
    else
        StopAutoClose();
    HoverEdit(VTV->indexAt(aViewportPos));
}

// Row and column are reset together: SetSelectedActions takes a FEditColumn of colAction as proof
// that FEditRow is set.
void TfrmSyncConflictResolveWnd::EndEdit()
{
    if (FEditRow) {
        VTV->removeItemWidget(FEditRow, FEditColumn);
        FEditRow = nullptr;
        FEditColumn = -1;
    }
}

void TfrmSyncConflictResolveWnd::HoverEdit(const QModelIndex &aIndex)
{
    QTreeWidgetItem *row = aIndex.isValid() ? VTV->itemFromIndex(aIndex) : nullptr;
    const int column = aIndex.column();
    // Moving within the cell being edited keeps its editor, so a combo box in use is not replaced
    // by a new one.
    if (row && row == FEditRow && column == FEditColumn)
        return;
    // From here on the old editor is gone even when the new cell has none, such as a Type cell or
    // the empty area below the rows, where the row is null and has no item.
    EndEdit();
    TSyncConflictItem *item = ItemOfRow(row);
    if (!item)
        return;
    if (column == colAction) {
        auto *combo = new QComboBox;
        combo->addItem(ConflictResolutionAsText(crDesktopWins), int(crDesktopWins));
        combo->addItem(ConflictResolutionAsText(crDeviceWins), int(crDeviceWins));
        // A skipped row selects neither entry.
        combo->setCurrentIndex(combo->findData(int(item->TmpConflictResolutionAction())));
        // The activated signal comes only from the user's choice, not from setting the index in
        // code. The item is looked up again at that moment rather than captured.
        connect(combo, &QComboBox::activated, this, [this, row, combo](int aIndex) {
            GuardedCall(this, [&] {
                TSyncConflictItem *edited = ItemOfRow(row);
                if (!edited || aIndex < 0)
                    return;
                edited->SetTmpConflictResolutionAction(static_cast<TConflictResolution>(combo->itemData(aIndex).toInt()));
                PaintRow(row);
            });
        });
        VTV->setItemWidget(row, colAction, combo);
    } else if (column == colDetails && item->DesktopTask()) {
        auto *button = new QPushButton(QStringLiteral("..."));
        connect(button, &QPushButton::clicked, this,
                [this, row] { GuardedCall(this, [&] { ShowDetails(row, true); }); });
        VTV->setItemWidget(row, colDetails, button);
    } else {
        return;
    }
    FEditRow = row;
    FEditColumn = column;
}

void TfrmSyncConflictResolveWnd::SetSelectedActions(TConflictResolution aAction)
{
    const QList<QTreeWidgetItem *> selected = VTV->selectedItems();
    // Rows without an item are passed over; each changed item has its row repainted at once.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (TSyncConflictItem *item = ItemOfRow(*it)) {
            item->SetTmpConflictResolutionAction(aAction);
            PaintRow(*it);
        }
    }
    // An open Action editor shows the new choice.
    if (FEditColumn == colAction) {
        // The row is saved because EndEdit clears FEditRow. Ending the edit first is needed, since
        // HoverEdit returns early for the cell already being edited and the combo box would keep
        // the old choice.
        QTreeWidgetItem *row = FEditRow;
        EndEdit();
        HoverEdit(VTV->indexFromItem(row, colAction));
    }
}

void TfrmSyncConflictResolveWnd::SelectAll()
{
    VTV->selectAll();
}

// Collects one index per row and lets the Rows flag widen it to the full row. Toggling them in one
// call turns a selection of row 1 out of 3 into rows 2 and 3.
void TfrmSyncConflictResolveWnd::InvertSelection()
{
    QItemSelection all;
    for (int i = 0; i < VTV->topLevelItemCount(); ++i) {
        const QModelIndex index = VTV->indexFromItem(VTV->topLevelItem(i));
        all.select(index, index);
    }
    VTV->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void TfrmSyncConflictResolveWnd::OKClick()
{
    // Pressing OK is working with the dialog: the countdown must not cancel it under the
    // question below.
    StopAutoClose();
    int skipped = 0;
    // Without a list nothing counts as skipped and OK accepts at once.
    if (FSyncConflictList)
        for (int i = 0; i < FSyncConflictList->Count(); ++i)
            if (FSyncConflictList->Items(i)->TmpConflictResolutionAction() == crLeaveIntact)
                ++skipped;
    // No is the preselected button, and any answer but Yes returns to the dialog with the choices
    // kept.
    if (skipped > 0 &&
        MessageDlgDefButton(QStringLiteral("You have selected to skip the conflict resolution for %1 item(s). These "
                                           "items will be different on both sides until you change them on either "
                                           "side and sync again. Are you sure you want to skip the conflict "
                                           "resolution for these items now? (not recommended)")
                                .arg(skipped),
                            TMsgDlgType::mtWarning, TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo, 0,
                            TMsgDlgBtn::mbNo) != mrYes)
        return;
    accept();
}

// The button in the Details cell passes the side names; a double-click passes empty ones, and the
// opened dialog then keeps its own "Local" and "Remote".
void TfrmSyncConflictResolveWnd::ShowDetails(QTreeWidgetItem *aRow, bool aWithNames)
{
    const TSyncConflictItem *item = ItemOfRow(aRow);
    if (!item || !item->DesktopTask())
        return;
    // The countdown must not close this dialog while the user reads the details.
    StopAutoClose();
    ShowTaskDifference(item->DesktopTask(), item->RemoteTask(), item->DesktopItemParentGUID(),
                       item->RemoteItemParentGUID(), aWithNames ? FLocalName : QString(),
                       aWithNames ? FRemoteName : QString(), this);
    PaintRow(aRow);
}

bool TfrmSyncConflictResolveWnd::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == VTV->viewport()) {
        switch (aEvent->type()) {
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent *>(aEvent)->position().toPoint();
            GuardedCall(this, [&] { ListMouseMove(pos); });
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Pressing on a row that is already selected changes no selection, so the selection
            // signal alone would miss it.
            StopAutoClose();
            break;
        default:
            break;
        }
    }
    // The event is passed on after being looked at, so selection, double-clicks and scrolling work
    // as usual.
    return QDialog::eventFilter(aWatched, aEvent);
}

bool ShowSyncConflictResolutionWnd(TSyncConflictList &aList, const QString &aDataFileName, QWidget *aOwner,
                                   const QString &aLocalName, const QString &aRemoteName)
{
    TfrmSyncConflictResolveWnd form(aOwner);
    // Must precede SetSyncConflictList, whose painting reads the temporary actions.
    aList.CopyActionsToTmpActions();
    form.SetSyncConflictList(&aList);
    // Runs once exec has started the event loop and the window is shown; with the form as context
    // it is dropped if the form goes first.
    QTimer::singleShot(0, &form, [&form] {
        form.raise();
        form.activateWindow();
    });
    if (!aLocalName.isEmpty())
        form.SetLocalName(aLocalName);
    if (!aRemoteName.isEmpty())
        form.SetRemoteName(aRemoteName);
    form.setWindowTitle(form.windowTitle() + QLatin1Char(' ') + aDataFileName);
    form.StartAutoClose();
    // On rejection the edited temporary actions are simply left behind; the next opening
    // overwrites them from the real ones.
    if (form.exec() != QDialog::Accepted)
        return false;
    aList.CopyTmpActionsToActions();
    return true;
}

void InstallSyncConflictResolutionHandler()
{
    SetSyncConflictResolutionHandler([](TSyncConflictList &aList, const QString &aDataFileName,
                                        const QString &aLocalName, const QString &aRemoteName) {
        return ShowSyncConflictResolutionWnd(aList, aDataFileName, nullptr, aLocalName, aRemoteName);
    });
}
