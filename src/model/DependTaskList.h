#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

class TTaskNode;
class TListTaskNodesGUID;

// One task that a task depends on. Only the GUID is stored; the caption and completion are
// a cache filled by AddTask and InitializeList.
class TDependTaskItem
{
public:
    explicit TDependTaskItem(const TGUID &aGUID) : GUID(aGUID) {}

    const QString &Caption() const { return FCaption; }
    bool Completed() const { return FCompleted; }
    TDateTime CompletedDateTime() const { return FCompletedDateTime; }

    TGUID GUID;

private:
    friend class TDependTaskList;

    QString FCaption = QStringLiteral("REF ERROR");
    bool FCompleted = false;
    TDateTime FCompletedDateTime = 0;
};

// The tasks a task waits for, by GUID: all of them (Operation 0) or any one (Operation 1).
class TDependTaskList
{
public:
    TDependTaskList() = default;
    TDependTaskList(const TDependTaskList &) = delete;
    TDependTaskList &operator=(const TDependTaskList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TDependTaskItem *GetItem(int aIndex) const;
    TDependTaskItem *operator[](int aIndex) const { return GetItem(aIndex); }
    void PutItem(int aIndex, std::unique_ptr<TDependTaskItem> aValue);
    void Delete(int aIndex);
    void Clear() { FItems.clear(); }

    // Append without duplicate check; the new item's position.
    int AddGUID(const TGUID &aGUID);
    // Append with the task's caption and completion cached.
    int AddTask(const TTaskNode *aTaskNode);
    TDependTaskItem *FindByGUID(const TGUID &aGUID) const;
    bool RemoveFreeItem(const TDependTaskItem *aDependItem);
    bool RemoveFreeItemByGUID(const TGUID &aGUID);

    // Refreshes the caches from the index; items whose task is not found are deleted.
    void InitializeList(const TListTaskNodesGUID &aTaskNodesGUIDIndex);
    // Same count and every GUID of aDependLst present here; Operation is not compared.
    bool IsEqualTo(const TDependTaskList &aDependLst) const;
    // GUIDs and Operation; the caches are reset.
    void AssignCopy(const TDependTaskList &aCopyFrom);

    // Int32 count, the GUIDs, Int32 Operation. The version is accepted and not used.
    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    // A failed read leaves the list as it was.
    void LoadFromStream(QIODevice &aStream, int aStreamVersion);

    qint32 Operation = 0;

private:
    std::vector<std::unique_ptr<TDependTaskItem>> FItems;
};
