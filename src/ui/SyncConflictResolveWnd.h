#pragma once

#include "sync/SyncConflictList.h"

#include <QDialog>
#include <QHash>

class QAction;
class QLabel;
class QModelIndex;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// "Resolve Sync Conflict": one row per object changed on both sides, with the action that
// decides which side replaces the other. Left alone, the dialog cancels itself after a
// countdown; working with the list stops the countdown.
class TfrmSyncConflictResolveWnd : public QDialog
{
    Q_OBJECT
public:
    enum TColumn { colType, colLocal, colLocalModified, colAction, colRemote, colRemoteModified, colDetails };

    explicit TfrmSyncConflictResolveWnd(QWidget *aParent = nullptr);
    ~TfrmSyncConflictResolveWnd() override;

    // One row per item; the list is not owned and must outlive the dialog.
    void SetSyncConflictList(TSyncConflictList *aList);
    TSyncConflictList *SyncConflictList() const { return FSyncConflictList; }
    TSyncConflictItem *ItemOfRow(const QTreeWidgetItem *aRow) const { return FRowItems.value(aRow); }

    const QString &LocalName() const { return FLocalName; }
    void SetLocalName(const QString &aValue);
    const QString &RemoteName() const { return FRemoteName; }
    void SetRemoteName(const QString &aValue);

    // The countdown: aCounter ticks of the one-second timer; the first aMouseMoves moves
    // over the list do not count as working with it.
    void StartAutoClose(int aCounter = 20, int aMouseMoves = 5);
    // One tick: counts down on the Cancel button and cancels at 0.
    void TimerAutoCloseTimer();
    // The user works with the dialog: the countdown ends and Cancel gets its caption back.
    void StopAutoClose();
    bool AutoCloseRunning() const;
    int AutoCloseCounter() const { return FAutoCloseCounter; }

    // A mouse move over the list at a point of its viewport.
    void ListMouseMove(const QPoint &aViewportPos);
    // Ends a running edit and, over an Action cell or a task's Details cell, opens its editor.
    void HoverEdit(const QModelIndex &aIndex);
    // The temporary action of every selected row.
    void SetSelectedActions(TConflictResolution aAction);
    void SelectAll();
    void InvertSelection();
    // OK: skipped rows are confirmed first; No keeps the dialog open.
    void OKClick();
    // The Task Difference dialog of a task row (with the names when aWithNames).
    void ShowDetails(QTreeWidgetItem *aRow, bool aWithNames);

    QWidget *pnlInfo = nullptr;
    QLabel *lbInfo = nullptr;
    QTreeWidget *VTV = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *TimerAutoClose = nullptr;
    QAction *actSelectAll = nullptr;
    QAction *actInvertSelection = nullptr;
    QAction *actDesktopWins = nullptr;
    QAction *actDeviceWins = nullptr;
    QAction *actSkip = nullptr;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void PaintRow(QTreeWidgetItem *aRow);
    void EndEdit();

    QString FRemoteName;
    QString FLocalName;
    TSyncConflictList *FSyncConflictList = nullptr;
    QHash<const QTreeWidgetItem *, TSyncConflictItem *> FRowItems;
    QString FCancelCaption;
    int FAutoCloseCounter = 0;
    int FMouseMoveCount = 0;
    QTreeWidgetItem *FEditRow = nullptr;
    int FEditColumn = -1;
};

// Shows the dialog modally for aList (aOwner may be nullptr); on OK the chosen actions
// become the items' actions and True is returned; otherwise nothing changes. Empty names
// keep the dialog's own.
bool ShowSyncConflictResolutionWnd(TSyncConflictList &aList, const QString &aDataFileName, QWidget *aOwner,
                                   const QString &aLocalName, const QString &aRemoteName);

// Lets the sync layer's ShowSyncConflictResolution open this dialog.
void InstallSyncConflictResolutionHandler();
