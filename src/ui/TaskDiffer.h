#pragma once

#include "foundation/GUIDs.h"

#include <QDialog>
#include <QHash>
#include <memory>
#include <vector>

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TTaskNode;

// One row of the "Task Difference" list: a group row names a property, the detail row below
// it holds the two values.
class TTaskDifferenceItem
{
public:
    QString PropertyCaption;
    QString TextLeft;
    QString TextRight;
    bool EditorEnabled = false;
    bool HasDifference = false;
    bool IsPropertyName() const { return !PropertyCaption.isEmpty(); }
};

// "Task Difference": the properties of the local task and of the received copy side by side,
// one expandable group per property; the groups that differ are expanded and marked. The
// notes can be edited in "Compare Notes".
class TfrmTaskDiffer : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTaskDiffer(QWidget *aParent = nullptr);
    ~TfrmTaskDiffer() override;

    // The local task, the received copy and their parents' GUIDs; not owned.
    void SetTasks(TTaskNode *aTaskNode1, TTaskNode *aTaskNode2, const TGUID &aParentGUID1, const TGUID &aParentGUID2);
    // Fills the list (only when both tasks are set).
    void BuildRows();

    const QString &LocalName() const { return FLocalName; }
    void SetLocalName(const QString &aValue);
    const QString &RemoteName() const { return FRemoteName; }
    void SetRemoteName(const QString &aValue);
    // A note was changed in "Compare Notes".
    bool Modified() const { return FModified; }

    TTaskDifferenceItem *ItemOfRow(const QTreeWidgetItem *aRow) const { return FRowItems.value(aRow); }
    // The group row of a property caption; nullptr when the list has none.
    QTreeWidgetItem *GroupRow(const QString &aCaption) const;

    // Ends a running edit and, over the Edit cell of a row that has one, opens its button.
    void HoverEdit(const QModelIndex &aIndex);
    // Opens "Compare Notes" for the row's notes (with the dialog's names when aWithNames) and,
    // after OK, refreshes the row.
    void EditRow(QTreeWidgetItem *aRow, bool aWithNames);

    QLabel *lbInfo = nullptr;
    QWidget *pnlInfo = nullptr;
    QTreeWidget *VTV = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void AddEntry(const QString &aCaption, const QString &aLeft, const QString &aRight, bool aHasDifference,
                  bool aEditorEnabled = false);
    void PaintRow(QTreeWidgetItem *aRow);
    void FillNotesRow();
    void EndEdit();

    bool FModified = false;
    TTaskNode *FTaskNode1 = nullptr;
    TTaskNode *FTaskNode2 = nullptr;
    TGUID FParentGUID1;
    TGUID FPArentGUID2;
    std::vector<std::unique_ptr<TTaskDifferenceItem>> FParamsList;
    QHash<const QTreeWidgetItem *, TTaskDifferenceItem *> FRowItems;
    QTreeWidgetItem *FNotesRow = nullptr;
    QTreeWidgetItem *FEditRow = nullptr;
    QString FRemoteName;
    QString FLocalName;
};

// Shows the differences of the local task and the received copy. Empty names keep the
// dialog's own.
void ShowTaskDifference(TTaskNode *aDesktopTask, TTaskNode *aRemoteTask, const TGUID &aDesktopParentGUID,
                        const TGUID &aRemoteParentGUID, const QString &aLocalName, const QString &aRemoteName,
                        QWidget *aParent = nullptr);
