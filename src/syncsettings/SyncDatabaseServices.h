#pragma once

#include <QString>

class TTaskNode;
class TTaskPlacesList;

// The few services the sync settings ask of the database that owns them. The database
// implements this; settings objects outside a database have none.
class ISyncSettingsDatabase
{
public:
    virtual ~ISyncSettingsDatabase() = default;

    // The task with that GUID text anywhere in the tree (a full search), or nullptr.
    virtual TTaskNode *SyncFindTaskByGUID(const QString &aGUID) = 0;
    // The database's contexts.
    virtual TTaskPlacesList *SyncPlacesList() = 0;
};
