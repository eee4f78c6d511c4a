#pragma once

class TTaskPlace;
class TTaskFlag;
class TTaskFlagList;

// The services contexts and flags ask of the database that owns their lists. The database
// implements this; a context or flag outside any database has none.
class IAttributeDatabaseServices
{
public:
    virtual ~IAttributeDatabaseServices() = default;

    // Give the item the next sync modification stamp (when stamping is on, or forced).
    virtual void UpdatePlaceModificationStamp(TTaskPlace *aPlace, bool bForce) = 0;
    virtual void UpdateFlagModificationStamp(TTaskFlag *aFlag, bool bForce) = 0;
    // Told first by the destructors; records the deletion outside a bulk deletion.
    virtual void NotifyPlaceDeleted(TTaskPlace *aPlace) = 0;
    virtual void NotifyFlagDeleted(TTaskFlag *aFlag) = 0;
    // Hooks called after an item was read from a data file.
    virtual void PlaceLoadedFromStream(TTaskPlace *aPlace) = 0;
    virtual void FlagLoadedFromStream(TTaskFlag *aFlag) = 0;
    // Bulk deletion: while raised, no deletion is recorded.
    virtual void IncProcessDeletion() = 0;
    virtual void DecProcessDeletion() = 0;
    // The database's own flag list (flags find their position and icon there); nullptr while
    // the database is still building it.
    virtual TTaskFlagList *AttributeFlagsList() = 0;
};

// Raises the database's bulk-deletion counter for a scope (no database: nothing), so that
// items freed inside it leave no deletion records; lowered again also on an exception.
class TAttributeBulkDeletionScope
{
public:
    explicit TAttributeBulkDeletionScope(IAttributeDatabaseServices *aDatabase) : FDatabase(aDatabase)
    {
        if (FDatabase != nullptr)
            FDatabase->IncProcessDeletion();
    }
    ~TAttributeBulkDeletionScope()
    {
        if (FDatabase != nullptr)
            FDatabase->DecProcessDeletion();
    }
    TAttributeBulkDeletionScope(const TAttributeBulkDeletionScope &) = delete;
    TAttributeBulkDeletionScope &operator=(const TAttributeBulkDeletionScope &) = delete;

private:
    IAttributeDatabaseServices *FDatabase;
};
