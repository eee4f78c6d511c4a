#pragma once

#include "foundation/GUIDs.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

class ITaskDatabaseServices;
class TTaskNode;
class TCustomTaskList;
class TCustomTaskListObject;

// The sub-items of a custom-list node. With DestroyItemsOnClear (the default) the list owns
// its nodes and frees them on Clear; without it the nodes belong to someone else.
class TCustomTaskItems
{
public:
    TCustomTaskItems() = default;
    ~TCustomTaskItems() { Clear(); }
    TCustomTaskItems(const TCustomTaskItems &) = delete;
    TCustomTaskItems &operator=(const TCustomTaskItems &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TCustomTaskListObject *Items(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)); }
    int Add(TCustomTaskListObject *aItem);
    int IndexOf(const TCustomTaskListObject *aItem) const;
    // Takes the node out of the list without freeing it; -1 when it is not there.
    int Remove(TCustomTaskListObject *aItem);
    // Frees the nodes (the last first) when DestroyItemsOnClear, then empties the list.
    void Clear();

    bool DestroyItemsOnClear() const { return FDestroyItemsOnClear; }
    void SetDestroyItemsOnClear(bool aValue) { FDestroyItemsOnClear = aValue; }

private:
    std::vector<TCustomTaskListObject *> FItems;
    bool FDestroyItemsOnClear = true;
};

// A node of a custom list: a group or a task reference, with its sub-items.
class TCustomTaskListObject
{
public:
    explicit TCustomTaskListObject(TCustomTaskList *aCustomTaskList);
    // Frees the sub-items as the custom list's DestroyItemsOnClear says (true without list).
    virtual ~TCustomTaskListObject();
    TCustomTaskListObject(const TCustomTaskListObject &) = delete;
    TCustomTaskListObject &operator=(const TCustomTaskListObject &) = delete;

    // Appends aSubItem and makes this node its parent; returns its index.
    virtual int AddSubItem(TCustomTaskListObject *aSubItem);
    virtual bool IsGroup() const { return false; }
    QString Caption() const { return GetCaption(); }

    // Takes this node out of its parent's sub-items without freeing it.
    void RemoveMyselfFromParent();

    TCustomTaskListObject *Parent() const { return FParent; }
    void *Data() const { return FData; }
    void SetData(void *aValue) { FData = aValue; }
    TCustomTaskItems &SubItems() { return *FSubItems; }
    const TCustomTaskItems &SubItems() const { return *FSubItems; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool aValue) { FExpanded = aValue; }
    TCustomTaskList *CustomTaskList() const { return FRCustomTaskList; }

    virtual void SetCaption(const QString &aValue);
    virtual QString GetCaption() const;

protected:
    friend class TCustomTaskList;
    bool FExpanded = false;
    std::unique_ptr<TCustomTaskItems> FSubItems;
    TCustomTaskListObject *FParent = nullptr;
    void *FData = nullptr;
    TCustomTaskList *FRCustomTaskList = nullptr;
};

class TCustomTaskListGroupItem : public TCustomTaskListObject
{
public:
    explicit TCustomTaskListGroupItem(TCustomTaskList *aCustomTaskList);

    bool IsGroup() const override { return true; }
    void SetCaption(const QString &aValue) override { FGroupName = aValue; }
    QString GetCaption() const override { return FGroupName; }
    int SubItemsCount() const { return FSubItems->Count(); }
    void *LinkToTree() const { return FLinkToTree; }
    void SetLinkToTree(void *aValue) { FLinkToTree = aValue; }

private:
    void *FLinkToTree = nullptr;
    QString FGroupName = QStringLiteral("<New Group>");
};

// A reference to a task by GUID; Data is the task once ReInitializeTaskRefs found it.
class TCustomTaskListTaskItem : public TCustomTaskListObject
{
public:
    TCustomTaskListTaskItem(TCustomTaskList *aCustomTaskList, const TGUID &aGUID);

    const TGUID &TaskGUID() const { return FTaskGUID; }
    void SetTaskGUID(const TGUID &aValue) { FTaskGUID = aValue; }
    TTaskNode *TaskNodeRef() const { return static_cast<TTaskNode *>(FData); }
    // The task's caption, "REF ERROR" without a task; setting it renames the task.
    void SetCaption(const QString &aValue) override;
    QString GetCaption() const override;

private:
    TGUID FTaskGUID;
};

// A named tree of groups and task references.
class TCustomTaskList
{
public:
    TCustomTaskList();
    ~TCustomTaskList();
    TCustomTaskList(const TCustomTaskList &) = delete;
    TCustomTaskList &operator=(const TCustomTaskList &) = delete;

    TCustomTaskListGroupItem *Root() const { return FRoot.get(); }
    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    quint16 HotKey() const { return FHotKey; }
    void SetHotKey(quint16 aValue) { FHotKey = aValue; }
    bool DestroyItemsOnClear() const { return FDestroyItemsOnClear; }
    void SetDestroyItemsOnClear(bool aValue) { FDestroyItemsOnClear = aValue; }

    // Attaches every task reference to its task through the database's GUID index; a
    // reference whose task is gone is freed with everything below it. Groups stay.
    void ReInitializeTaskRefs(ITaskDatabaseServices &aZUVDataBaseManager);
    // Frees every reference to aGUID, with everything below it.
    void DeleteTaskRef(const TGUID &aGUID);
    // References to aTaskNode lose their task (the task is about to go).
    void DetachTaskNode(const TTaskNode *aTaskNode);
    // Every reference to another task than aKeep loses its task (the tree below aKeep goes).
    void DetachTaskNodesOtherThan(const TTaskNode *aKeep);

    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream, qint32 aVersion);

private:
    std::unique_ptr<TCustomTaskListGroupItem> FRoot;
    QString FName = QStringLiteral("<New List>");
    quint16 FHotKey = 0;
    bool FDestroyItemsOnClear = true;
};

// The user's custom task lists with their two shared settings.
class TCustomTaskListsManager
{
public:
    static constexpr qint32 KStreamVersion = 1;

    TCustomTaskListsManager() = default;
    ~TCustomTaskListsManager() { Clear(); }
    TCustomTaskListsManager(const TCustomTaskListsManager &) = delete;
    TCustomTaskListsManager &operator=(const TCustomTaskListsManager &) = delete;

    // Frees every list (the last first); the settings stay.
    void Clear();
    // The first list named aName (ignoring case), nullptr when none.
    TCustomTaskList *GetCustomListByName(const QString &aName) const;
    TCustomTaskList *AddNewCustomList(const QString &aName);

    std::vector<std::unique_ptr<TCustomTaskList>> &CustomTaskLists() { return FCustomTaskLists; }
    const std::vector<std::unique_ptr<TCustomTaskList>> &CustomTaskLists() const { return FCustomTaskLists; }
    int Count() const { return static_cast<int>(FCustomTaskLists.size()); }
    TCustomTaskList *Items(int aIndex) const { return FCustomTaskLists.at(static_cast<size_t>(aIndex)).get(); }

    bool MoveCompletedTasksDown() const { return FMoveCompletedTasksDown; }
    void SetMoveCompletedTasksDown(bool aValue) { FMoveCompletedTasksDown = aValue; }
    qint32 ActiveListIndex() const { return FActiveListIndex; }
    void SetActiveListIndex(qint32 aValue) { FActiveListIndex = aValue; }

    // Every list's references to aTaskNode lose their task.
    void DetachTaskNode(const TTaskNode *aTaskNode);
    void DetachTaskNodesOtherThan(const TTaskNode *aKeep);

    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    // Replaces the lists; a newer block is refused after they are freed.
    void LoadFromStream(QIODevice &aStream);

private:
    std::vector<std::unique_ptr<TCustomTaskList>> FCustomTaskLists;
    bool FMoveCompletedTasksDown = true;
    qint32 FActiveListIndex = -1;
};
