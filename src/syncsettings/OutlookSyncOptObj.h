#pragma once

#include "foundation/LogManager.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "syncsettings/SyncDatabaseServices.h"
#include "syncsettings/SyncProperty.h"

#include <QIODevice>
#include <QString>
#include <vector>

// Marks around a value put into an Outlook subject: before the subject (Prefix) or after it.
struct TEncodingNotation
{
    QString s1;
    QString s2;
    bool Prefix = false;
};

// One context, by ID, and the category it is reduced to. The ID, not the object, names the
// context: one deleted meanwhile is not mistaken for a newer one at the same address.
struct TPlacesLimitedCategory
{
    QString Category;
    qint32 PlaceID = -1; // -1: no context
};

// The newest version of the options' binary record; the database writes it.
constexpr qint32 OutlookSyncOptionsStreamVersion = 5;

// The settings of the task synchronisation with Outlook. The engine that uses them is not
// part of this library; here they are kept, stored, reported and compared.
class TOutlookSyncOptions
{
public:
    TOutlookSyncOptions() { Clear(); }
    TOutlookSyncOptions(const TOutlookSyncOptions &) = delete;

    void Clear();
    // Every option, both notations, both lists and the database reference.
    void Assign(const TOutlookSyncOptions &aSource);

    ISyncSettingsDatabase *TavoroDataBase() const { return FTavoroDataBase; }
    // Raises for a null database.
    void SetTavoroDataBase(ISyncSettingsDatabase *aValue);

    // Per context of the database, its reduction category (empty when not in the master list).
    void FillPlacesLimitedCategories();
    // Writes the working list back into the contexts that still exist.
    void UpdatePlacesWithNewPlacesLimitedCategories();
    std::vector<TPlacesLimitedCategory> &PlacesLimitedCategories() { return FPlacesLimitedCategories; }
    TStringList &LimitedPlacesMasterList() { return FLimitedPlacesMasterList; }
    const TStringList &LimitedPlacesMasterList() const { return FLimitedPlacesMasterList; }

    static QString EncodeMapping(const QString &aAddProperty, const QString &aSubject, const TEncodingNotation &aNotation);
    static void DecodeMapping(const QString &Str, QString &aAddProperty, QString &aSubject,
                              const TEncodingNotation &aNotation);

    // The changed settings that matter to a sync, as one text ('' when none).
    QString CheckSettingsDifference(const TOutlookSyncOptions &aOptionsToCompareWith) const;
    // A readable report of the settings.
    void LogOptions(TLogManager &aLogManager) const;
    qint32 CategoriesLimit1415() const { return FIsProjectCategory ? 14 : 15; }

    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    // A newer record raises ExNewerVersionOfFile; fields of later versions keep their values.
    void LoadFromStream(QIODevice &aStream);
    // A child "OutlookSyncSettings" of aXMLNodeRoot.
    void SaveToXML(TXMLNode aXMLNodeRoot) const;
    // Reads the "OutlookSyncSettings" child of aXMLNodeRoot (over cleared settings).
    void LoadFromXML(const TXMLNode &aXMLNodeRoot);

    TEncodingNotation EncodePrjNameNotation;
    TEncodingNotation PriorityEncodingNotation;

    ZUV_SYNC_PROP(bool, IsPlacesCategoryPrefix, false)
    ZUV_SYNC_PROP(bool, AssignTasksToPrjCategories, false)
    ZUV_SYNC_PROP(bool, ToDoVisibleOnly, false)
    ZUV_SYNC_PROP(bool, SyncCategoriesWithPlaces, false)
    ZUV_SYNC_PROP(bool, IsLimitCategories, false)
    ZUV_SYNC_PROP(bool, UserDefinedFields, false)
    ZUV_SYNC_PROP(bool, EncodeProjectName, false)
    ZUV_SYNC_PROP(bool, OverrideDetection, true)
    ZUV_SYNC_PROP(bool, TrackOpenClosedPlaces, false)
    ZUV_SYNC_PROP(bool, EncodePriorityToSubject, false)
    ZUV_SYNC_PROP(bool, MapPriority, false)
    ZUV_SYNC_PROP(bool, IsProjectCategory, false)
    ZUV_SYNC_PROP(bool, IsPrjCategoryPrefix, false)
    ZUV_SYNC_PROP(bool, EncodePriorityToOutlookPriority, false)
    ZUV_SYNC_PROP(qint32, RecurrenceHandling, 2)
    ZUV_SYNC_PROP(qint32, PriorityEncodingMethod, 1)
    ZUV_SYNC_PROP(qint32, ConflictResolution, 0)
    ZUV_SYNC_PROP(QString, ProjectCategory, QString())
    ZUV_SYNC_PROP(QString, PrjCategoryPrefix, QString())
    ZUV_SYNC_PROP(QString, PlacesCategoryPrefix, QString())
    ZUV_SYNC_PROP(QString, NewOutlookTasks, QString())
    ZUV_SYNC_PROP(QString, CategoryToDelete, QString())
    ZUV_SYNC_PROP(QString, CategoryToProcess, QString())
    ZUV_SYNC_PROP(bool, ToDoVisibleCategory, false)
    ZUV_SYNC_PROP(bool, ShowWarningOnConflict, true)
    ZUV_SYNC_PROP(bool, FirstTimeSetup, true)
    ZUV_SYNC_PROP(QString, SettingsDifference, QString())
    ZUV_SYNC_PROP(bool, AutoSync, false)
    ZUV_SYNC_PROP(bool, UseRedemption, false)
    ZUV_SYNC_PROP(qint32, AutoSyncInterval, 30)
    ZUV_SYNC_PROP(bool, UseGTDAddInUDFFields, false)
    ZUV_SYNC_PROP(QString, ToDoViewNameToSync, QString())
    ZUV_SYNC_PROP(bool, SyncOnlyOnSpecifiedComputer, false)
    ZUV_SYNC_PROP(QString, SyncComputerName, QString())
    ZUV_SYNC_PROP(bool, SyncReminders, false)

private:
    TOutlookSyncOptions &operator=(const TOutlookSyncOptions &) = default;

    // Each field of the binary record and of the XML, in order, handed to aVisit (const for a
    // save, not for a load): one list serves both ways.
    template <class TSelf, class TVisit>
    static void WalkStreamFields(TSelf &aSelf, qint32 aVersion, TVisit &&aVisit);
    template <class TSelf, class TVisit>
    static void WalkXMLFields(TSelf &aSelf, TVisit &&aVisit);

    std::vector<TPlacesLimitedCategory> FPlacesLimitedCategories;
    ISyncSettingsDatabase *FTavoroDataBase = nullptr;
    TStringList FLimitedPlacesMasterList{false, TStringList::TDuplicates::Error, false};
};

// The report texts of the conflict resolution and of the priority encoding method ('' for
// a value without one).
QString OutlookConflictResolutionText(qint32 aValue);
QString OutlookPriorityEncodingMethodText(qint32 aValue);
