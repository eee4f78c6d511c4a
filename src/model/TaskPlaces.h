#pragma once

#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "model/AttributeDatabaseServices.h"
#include "model/ListAttributes.h"
#include "model/PlaceComponent.h"

#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QString>

// A context: a place, situation or tool under which a task can be done, with a weekly
// open/close schedule, an optional location and defaults for new tasks.
class TTaskPlace : public TContext
{
public:
    // Takes a stamp from aZUVDataBase (may be nullptr).
    explicit TTaskPlace(IAttributeDatabaseServices *aZUVDataBase);
    // Tells the database first, which records the deletion for sync.
    ~TTaskPlace() override;

    IAttributeDatabaseServices *ZUVDataBase() const { return FZUVDataBase; }

    const QString &ReductionOutlookCategory() const { return FReductionOutlookCategory; }
    void SetReductionOutlookCategory(const QString &aValue) { FReductionOutlookCategory = aValue; }
    qint32 NumberOfTasksAssigned() const { return FNumberOfTasksAssigned; }
    void SetNumberOfTasksAssigned(qint32 aValue) { FNumberOfTasksAssigned = aValue; }
    qint32 DefaultEffort() const { return FDefaultEffort; }
    void SetDefaultEffort(qint32 aValue) { FDefaultEffort = aValue; }
    TDateTime DefaultTimeRequired() const { return FDefaultTimeRequired; }
    void SetDefaultTimeRequired(TDateTime aValue) { FDefaultTimeRequired = aValue; }
    double Latitude() const { return FLatitude; }
    void SetLatitude(double aValue) { FLatitude = aValue; }
    double Longitude() const { return FLongitude; }
    void SetLongitude(double aValue) { FLongitude = aValue; }
    qint32 Radius() const { return FRadius; }
    void SetRadius(qint32 aValue) { FRadius = aValue; }
    // Kept in memory only.
    const QString &LocationName() const { return FLocationName; }
    void SetLocationName(const QString &aValue) { FLocationName = aValue; }
    bool NotifyWhenArrive() const { return FNotifyWhenArrive; }
    void SetNotifyWhenArrive(bool aValue) { FNotifyWhenArrive = aValue; }
    bool NotifyWhenLeave() const { return FNotifyWhenLeave; }
    void SetNotifyWhenLeave(bool aValue) { FNotifyWhenLeave = aValue; }
    TTaskPlaceOpenCloseSchedule &OpenCloseSchedule() { return FOpenCloseSchedule; }
    const TTaskPlaceOpenCloseSchedule &OpenCloseSchedule() const { return FOpenCloseSchedule; }

    // For readers restoring a stored identity and for the database's stamps.
    void SetGUID(const TGUID &aValue) { FGUID = aValue; }
    void SetModificationStamp(qint64 aValue) { FModificationStamp = aValue; }

    bool IsOpen(TDateTime aDateTime, bool bUseTime) const override;
    // Whole day numbers; at most the first seven days matter, the schedule being weekly.
    bool IsOpenInDateRange(TDateTime aDateTimeFrom, TDateTime aDateTimeTo) const override;

    // Included IDs, schedule, caption, notes, the two visibility marks and the reduction
    // category (not the location, the defaults or the shortcut).
    void Assign(const TTaskPlace &aPlace);
    // Assign, then GUID, ID, IncludedBy and ShortCut.
    void AssignAllData(const TTaskPlace &aPlace);

    void UpdateModificationStamp();
    void ResetModificationStamp() { FModificationStamp = 1; }

    // The context record of the data file; aStreamVersion is the file's stream version.
    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream, int aStreamVersion);

private:
    QString FReductionOutlookCategory;
    qint32 FNumberOfTasksAssigned = 0;
    qint32 FDefaultEffort = -1;
    TDateTime FDefaultTimeRequired = 0;
    double FLatitude = -1000;
    double FLongitude = -1000;
    qint32 FRadius = -1;
    QString FLocationName;
    bool FNotifyWhenArrive = false;
    bool FNotifyWhenLeave = false;
    TTaskPlaceOpenCloseSchedule FOpenCloseSchedule;
    IAttributeDatabaseServices *FZUVDataBase = nullptr;
};

// The contexts of a database, which may include one another.
class TTaskPlacesList : public TContextsList
{
public:
    explicit TTaskPlacesList(IAttributeDatabaseServices *aTavoroDataBase);
    ~TTaskPlacesList() override;

    IAttributeDatabaseServices *ZUVDataBase() const { return FZUVDataBase; }

    // A new context bound to the list's database, with the next ID and the trimmed name.
    TTaskPlace *AddNewItem(const QString &aName) override;

    TTaskPlace *FindByID(qint32 aPlaceID) const;
    // Trimmed, case-insensitive.
    TTaskPlace *FindPlaceByName(const QString &aPlaceName, const TTaskPlace *aTaskPlaceToSkip = nullptr) const;
    TTaskPlace *FindPlaceByGUID(const TGUID &aGUID) const;
    TTaskPlace *GetTaskPlace(int aIndex) const;
    void PutTaskPlace(int aIndex, std::unique_ptr<TTaskPlace> aValue);

    std::unique_ptr<TAttributeItem> RemovePlace(qint32 aPlaceID, bool bDestroy = true);
    // Appends the context as it is (its ID kept). An ID already in use raises
    // TZUVInternalError; the list is unchanged and aTaskPlace still holds the context.
    // nullptr is ignored.
    TTaskPlace *InsertPlace(std::unique_ptr<TTaskPlace> &&aTaskPlace);

    static void RemoveFromIDList(QList<qint32> &aIDList, qint32 aIDToRemove);
    // Removes the ID from the included IDs of every context stamped at or before
    // aModifTimeStamp.
    void RemovePlaceFromIncluded(qint32 aPlaceID, qint64 aModifTimeStamp);

    // Captions sorted case-insensitively, or with aReductionCategoryOnly the reduction
    // categories. IDs without context are deleted from aPlacesIdList. Safe to call from
    // several threads at once.
    QString PlacesIDListToStr(QList<qint32> &aPlacesIdList, const QString &aSeparator, const QString &aPrefix,
                              bool aReductionCategoryOnly);

    // NextID, count, then the context records.
    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    // A failed read leaves the list as it was.
    void LoadFromStream(QIODevice &aStream, int aStreamVersion);

    // One "TaskPlace" element per context into aXMLNodeParent; with an export list only the
    // contexts on it.
    void SaveToXML(TXMLNode aXMLNodeParent, const QList<TTaskPlace *> *aContextsExportList = nullptr) const;
    // aVersion is the document's version text; location attributes are read from "1.2" on.
    void LoadFromXML(TXMLNode aXMLNodeParent, const QString &aVersion, bool aIgnoreIfExists);

private:
    IAttributeDatabaseServices *FZUVDataBase = nullptr;
    TStringList FSortedList{true, TStringList::TDuplicates::Ignore, false};
    QMutex FPlacesListCriticalSection;
};
