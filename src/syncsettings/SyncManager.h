#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/LogManager.h"
#include "foundation/XmlLayer.h"
#include "syncsettings/FTPConnectionDetails.h"
#include "syncsettings/SyncDatabaseServices.h"
#include "syncsettings/SyncProperty.h"

#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

enum TSyncDirection : quint8 { sdBidirectional = 0, sdDesktopToDevice = 1, sdDeviceToDesktop = 2 };
enum TZUVSyncType : quint8 { mstLocalOrLAN = 0, mstFTP = 1, mstInternet = 2, mstBlackBerryUSB = 3 };

// The newest version of the profiles' stream; the database writes it.
constexpr qint32 ZUVSyncItemsStreamVersion = 6;

// Kinds of data a profile leaves out of the exchange.
class TZUVSyncParams
{
public:
    TZUVSyncParams() { Clear(); }
    void Clear();

    ZUV_SYNC_PROP(bool, DoNotSyncContexts, false)
    ZUV_SYNC_PROP(bool, DoNotSyncFlags, false)
    ZUV_SYNC_PROP(bool, DoNotSyncFormat, false)
    ZUV_SYNC_PROP(bool, DoNotSyncStars, false)
    ZUV_SYNC_PROP(bool, DoNotSyncReminders, false)
    ZUV_SYNC_PROP(bool, DoNotSyncGoals, false)
};

// One partner of synchronisation: a data file on the network, an FTP server, the Internet
// sync service or a device over USB, with the state of its last session.
class TZUVSyncItem
{
public:
    TZUVSyncItem();
    ~TZUVSyncItem();
    TZUVSyncItem(const TZUVSyncItem &) = delete;
    TZUVSyncItem &operator=(const TZUVSyncItem &) = delete;

    void ResetSyncTimeStamps();

    // A new "SyncItem" child of aXMLNodeParent. The profile's own password is always
    // written (scrambled); aSaveFTPPassword decides for the connection details.
    void SaveToXML(TXMLNode aXMLNodeParent, bool aSaveFTPPassword) const;
    void LoadFromXML(const TXMLNode &aXMLNode);

    // True for mstFTP; setting it makes the profile FTP or LAN.
    bool FTPModeOld() const { return FSyncType == mstFTP; }
    void SetFTPModeOld(bool aValue) { FSyncType = aValue ? mstFTP : mstLocalOrLAN; }
    bool IsCloudSync() const { return FSyncType == mstInternet; }

    // Created on first use.
    TFTPConnectionDetails &FTPConnectionDetails();
    bool HasFTPConnectionDetails() const { return FFTPConnectionDetails != nullptr; }
    TTransactionLockInfo &TransactionLockInfo();
    bool HasTransactionLockInfo() const { return FTransactionLockInfo != nullptr; }
    TZUVSyncParams &SyncParams() { return FSyncParams; }
    const TZUVSyncParams &SyncParams() const { return FSyncParams; }

    // One field behind both names.
    const QString &RemoteDeviceUID() const { return FSyncSessionGUID; }
    void SetRemoteDeviceUID(const QString &aValue) { FSyncSessionGUID = aValue; }

    TDateTime LastSyncDateTime() const { return FLastSyncDateTime; }
    TDateTime LastCheckCloudModifStampTime() const { return FLastCheckCloudModifStampTime; }
    qint64 LastSyncDurationSec() const { return FLastSyncDurationSec; }

    // The profiles' stream of one profile (fields of aVersion); used by TZUVSyncItems.
    void WriteToStream(QIODevice &aStream, qint32 aVersion) const;
    void ReadFromStream(QIODevice &aStream, qint32 aVersion);

    ZUV_SYNC_PROP(qint64, LocalMinTimeStamp, 0)
    ZUV_SYNC_PROP(qint64, RemoteMinTimeStamp, 0)
    ZUV_SYNC_PROP(QString, RemoteDBPath, QString())
    ZUV_SYNC_PROP(QString, DisplayName, QString())
    ZUV_SYNC_PROP(bool, QuickSync, true)
    ZUV_SYNC_PROP(TSyncDirection, SyncDirection, sdBidirectional)
    ZUV_SYNC_PROP(qint32, LANFileOpenTimeoutSec, 6)
    ZUV_SYNC_PROP(QString, Password, QString())
    ZUV_SYNC_PROP(QString, SyncRootGUIDstr, QString())
    ZUV_SYNC_PROP(QString, SyncRootCaption, QString())
    ZUV_SYNC_PROP(TZUVSyncType, SyncType, mstInternet)
    ZUV_SYNC_PROP(QString, RemoteDataFileUID, QString())
    ZUV_SYNC_PROP(QString, SyncSessionGUID, QString())
    ZUV_SYNC_PROP(TDateTime, CloudFileCreatedDateTime, 0)
    ZUV_SYNC_PROP(bool, PrevSessionAbortedByUser, false)
    ZUV_SYNC_PROP(qint64, LastCheckedCloudModifStamp, 0)
    ZUV_SYNC_PROP(QString, LastSyncError, QString())
    ZUV_SYNC_PROP(bool, LastSyncErrorNonRecoverable, false)
    ZUV_SYNC_PROP(bool, AutoSync, true)

private:
    TDateTime FLastSyncDateTime = 0;
    std::unique_ptr<TFTPConnectionDetails> FFTPConnectionDetails;
    std::unique_ptr<TTransactionLockInfo> FTransactionLockInfo;
    TZUVSyncParams FSyncParams;
    TDateTime FLastCheckCloudModifStampTime = 0;
    qint64 FLastSyncDurationSec = 0;
};

// The profiles, owned.
class TZUVSyncItems
{
public:
    TZUVSyncItems() = default;
    TZUVSyncItems(const TZUVSyncItems &) = delete;
    TZUVSyncItems &operator=(const TZUVSyncItems &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TZUVSyncItem *GetSyncItem(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)).get(); }
    // Frees the entry it replaces.
    void PutSyncItem(int aIndex, std::unique_ptr<TZUVSyncItem> aItem);
    TZUVSyncItem *Add(std::unique_ptr<TZUVSyncItem> aItem);
    int IndexOf(const TZUVSyncItem *aItem) const;
    // Removes the entry when it is listed; frees it in any case.
    void RemoveItem(TZUVSyncItem *aZUVSyncItem);
    void Clear() { FItems.clear(); }
    // Empties the list and hands the entries over to the caller.
    std::vector<std::unique_ptr<TZUVSyncItem>> ClearNoFree();

    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream);

private:
    std::vector<std::unique_ptr<TZUVSyncItem>> FItems;
};

class TZUVSyncManager;
using TUpdateStatusFunc = std::function<void(TZUVSyncManager *aSyncManager, const QString &aStatus)>;
using TCheckAportedByUserFunc = std::function<bool()>;
using TWarnSyncChangesFunc =
    std::function<bool(TZUVSyncManager *aSender, const QString &aCSVFileName, TSyncDirection aSyncDirection)>;
using TServerMessage = std::function<void(const QString &aServerMsg)>;

// The sync profiles of a database and the sync log. The engine that runs sessions with
// them, and fires the events, is not part of this library.
class TZUVSyncManager
{
public:
    TZUVSyncManager(const QString &aAppPath, ISyncSettingsDatabase *aZUVDatabase);
    ~TZUVSyncManager();
    TZUVSyncManager(const TZUVSyncManager &) = delete;
    TZUVSyncManager &operator=(const TZUVSyncManager &) = delete;

    void Clear();
    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream);
    // Written only when there are profiles (an existing file is otherwise left alone).
    void SaveToFile(const QString &aFileName) const;
    // Frees the profiles, then reads the file when it exists.
    void LoadFromFile(const QString &aFileName);

    bool HasQuickSyncItem() const;
    void UpdateSyncRootCaption(TZUVSyncItem *aSyncItem);

    TZUVSyncItems &SyncItems() { return FSyncItems; }
    const TZUVSyncItems &SyncItems() const { return FSyncItems; }
    ISyncSettingsDatabase *LocalZUVDatabase() const { return FLocalZUVDatabase; }
    TLogManager &LogManager() { return *FLogManager; }
    bool LogCsvFiles() const { return FLogCsvFiles; }
    void SetLogCsvFiles(bool aValue) { FLogCsvFiles = aValue; }
    const QString &AppPath() const { return FAppPath; }
    // nullptr once that profile has left the list.
    TZUVSyncItem *SyncProfileToCheckCloudModificationsCount() const;
    void SetSyncProfileToCheckCloudModificationsCount(TZUVSyncItem *aValue)
    {
        FSyncProfileToCheckCloudModificationsCount = aValue;
    }

    ZUV_SYNC_PROP(TUpdateStatusFunc, OnStatus, nullptr)
    ZUV_SYNC_PROP(TCheckAportedByUserFunc, OnCheckAbortedByUser, nullptr)
    ZUV_SYNC_PROP(TUpdateStatusFunc, OnSyncFinished, nullptr)
    ZUV_SYNC_PROP(TWarnSyncChangesFunc, OnWarnSyncChanges, nullptr)
    ZUV_SYNC_PROP(TServerMessage, OnMessageFromServer, nullptr)
    ZUV_SYNC_PROP(bool, CheckSyncStatusBeforeInetSync, false)
    ZUV_SYNC_PROP(bool, UpdateMainWindowWhenSync, false)
    ZUV_SYNC_PROP(QString, DefWebServiceURL, QString())
    ZUV_SYNC_PROP(bool, DoNotUseThreadsInSync, false)
    ZUV_SYNC_PROP(qint32, CloudModificationCheckEnabled, 0)

private:
    TZUVSyncItems FSyncItems;
    QString FAppPath;
    ISyncSettingsDatabase *FLocalZUVDatabase = nullptr;
    std::unique_ptr<TLogManager> FLogManager;
    bool FLogCsvFiles = false;
    TZUVSyncItem *FSyncProfileToCheckCloudModificationsCount = nullptr;
};
