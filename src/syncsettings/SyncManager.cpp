/*
 * Stores sync profiles in two forms, an untagged binary stream and XML, and keeps the list that
 * owns them. A save runs from the manager to the list, which writes one version number and a
 * count, and then to each profile; a load follows the same path and uses that version to decide
 * which fields to expect. Stream fields carry no names, so writer and reader must keep the same
 * order. The XML form leaves out session state such as the time stamps.
 */
#include "syncsettings/SyncManager.h"
#include "foundation/SafeSave.h"

#include "foundation/Exceptions.h"
#include "foundation/GUIDs.h"
#include "foundation/InvariantText.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "model/TaskNode.h"
#include "syncsettings/SyncValueText.h"

#include <QFile>

// ---- TZUVSyncParams ----------------------------------------------------------------------

void TZUVSyncParams::Clear()
{
    FDoNotSyncContexts = false;
    FDoNotSyncFlags = false;
    FDoNotSyncFormat = false;
    FDoNotSyncStars = false;
    FDoNotSyncReminders = false;
    FDoNotSyncGoals = false;
}

// ---- TZUVSyncItem ------------------------------------------------------------------------

TZUVSyncItem::TZUVSyncItem() = default;
TZUVSyncItem::~TZUVSyncItem() = default;

// Zeroes the minimum stamps together with the last cloud check, so no old check result is left
// beside them. FLastSyncDateTime stays.
void TZUVSyncItem::ResetSyncTimeStamps()
{
    FLocalMinTimeStamp = 0;
    FRemoteMinTimeStamp = 0;
    FLastCheckedCloudModifStamp = 0;
    FLastCheckCloudModifStampTime = 0;
}

// The block is kept once made, so the reference holds as long as the profile lives. The const
// writers cannot create it; they test the pointer and fall back to defaults.
TFTPConnectionDetails &TZUVSyncItem::FTPConnectionDetails()
{
    if (!FFTPConnectionDetails)
        FFTPConnectionDetails = std::make_unique<TFTPConnectionDetails>();
    return *FFTPConnectionDetails;
}

// Merely calling this creates a lock, which WriteToStream then stores for an FTP profile. Ask
// HasTransactionLockInfo first when only looking.
TTransactionLockInfo &TZUVSyncItem::TransactionLockInfo()
{
    if (!FTransactionLockInfo)
        FTransactionLockInfo = std::make_unique<TTransactionLockInfo>();
    return *FTransactionLockInfo;
}

// The order of fields is the file format, and ReadFromStream takes them in the same sequence.
// Values absent from both methods, such as LANFileOpenTimeoutSec, do not survive a save and load.
void TZUVSyncItem::WriteToStream(QIODevice &aStream, qint32 aVersion) const
{
    WriteStreamString(aStream, FDisplayName);
    WriteStreamString(aStream, FRemoteDBPath);
    // Tells only FTP from not FTP. An Internet profile writes 0 here and its real type in the
    // SyncType field further on.
    WriteByte(aStream, FTPModeOld() ? 1 : 0);
    WriteInt64(aStream, FLocalMinTimeStamp);
    WriteInt64(aStream, FRemoteMinTimeStamp);
    WriteDouble(aStream, FLastSyncDateTime);
    WriteBool(aStream, FQuickSync);
    WriteBool(aStream, FSyncParams.DoNotSyncReminders());
    WriteInt32(aStream, FSyncDirection);
    WriteStreamAnsiString(aStream, ScrambleStoredPassword(FPassword));
    if (FTPModeOld()) {
        // A profile read without details still writes a readable (default) block.
        const TFTPConnectionDetails defaults;
        (FFTPConnectionDetails ? *FFTPConnectionDetails : defaults).SaveToStream(aStream);
        // Tells the reader whether a GUID and a time follow. Lock info of a profile that is not
        // FTP is not stored.
        WriteByte(aStream, FTransactionLockInfo ? 1 : 0);
        if (FTransactionLockInfo) {
            WriteGUID(aStream, FTransactionLockInfo->GUID);
            WriteDouble(aStream, FTransactionLockInfo->TimeStamp);
        }
    }
    WriteStreamString(aStream, FSyncRootGUIDstr);
    WriteStreamString(aStream, FSyncRootCaption);
    WriteBool(aStream, FSyncParams.DoNotSyncContexts());
    WriteBool(aStream, FSyncParams.DoNotSyncFlags());
    WriteBool(aStream, FSyncParams.DoNotSyncStars());
    WriteBool(aStream, FSyncParams.DoNotSyncGoals());
    WriteBool(aStream, FSyncParams.DoNotSyncFormat());
    WriteInt32(aStream, FSyncType);
    WriteStreamString(aStream, FRemoteDataFileUID);
    // FTP profiles have their connection block above, Internet profiles here. A profile has one
    // type, so at most one of the two is written.
    if (FSyncType == mstInternet) {
        const TFTPConnectionDetails defaults;
        (FFTPConnectionDetails ? *FFTPConnectionDetails : defaults).SaveToStream(aStream);
    }
    WriteStreamString(aStream, FSyncSessionGUID);
    WriteDouble(aStream, FCloudFileCreatedDateTime);
    if (aVersion >= 6) {
        WriteInt64(aStream, FLastCheckedCloudModifStamp);
        WriteDouble(aStream, FLastCheckCloudModifStampTime);
        WriteStreamString(aStream, FLastSyncError);
        WriteBool(aStream, FLastSyncErrorNonRecoverable);
        WriteBool(aStream, FAutoSync);
    }
}

// Fields newer than aVersion keep their present values. With version 3, for example, the root and
// the switches are read, while the type comes from the FTP byte alone. If a read raises, the
// profile is left half filled, so TZUVSyncItems lists it only after this returns.
void TZUVSyncItem::ReadFromStream(QIODevice &aStream, qint32 aVersion)
{
    FDisplayName = ReadStreamString(aStream);
    FRemoteDBPath = ReadStreamString(aStream);
    const bool ftpMode = ReadByte(aStream) != 0;
    // Settles the type for versions before 4: 1 gives mstFTP, 0 gives mstLocalOrLAN. From version
    // 4 on, the stored SyncType replaces it.
    SetFTPModeOld(ftpMode);
    FLocalMinTimeStamp = ReadInt64(aStream);
    FRemoteMinTimeStamp = ReadInt64(aStream);
    FLastSyncDateTime = ReadDouble(aStream);
    FQuickSync = ReadBool(aStream);
    FSyncParams.SetDoNotSyncReminders(ReadBool(aStream));
    // The enum is one byte wide while the stream holds an Int32, so just the low byte counts: 2
    // gives sdDeviceToDesktop, and so would 258 (256 + 2).
    FSyncDirection = static_cast<TSyncDirection>(ReadInt32(aStream) & 0xFF);
    FPassword = UnscrambleStoredPassword(ReadStreamAnsiString(aStream));
    if (ftpMode) {
        FTPConnectionDetails().LoadFromStream(aStream);
        if (ReadByte(aStream) == 1) {
            TTransactionLockInfo &lock = TransactionLockInfo();
            lock.GUID = ReadGUID(aStream);
            lock.TimeStamp = ReadDouble(aStream);
        }
    }
    if (aVersion >= 2) {
        FSyncRootGUIDstr = ReadStreamString(aStream);
        FSyncRootCaption = ReadStreamString(aStream);
    }
    if (aVersion >= 3) {
        FSyncParams.SetDoNotSyncContexts(ReadBool(aStream));
        FSyncParams.SetDoNotSyncFlags(ReadBool(aStream));
        FSyncParams.SetDoNotSyncStars(ReadBool(aStream));
        FSyncParams.SetDoNotSyncGoals(ReadBool(aStream));
        FSyncParams.SetDoNotSyncFormat(ReadBool(aStream));
    }
    if (aVersion >= 4) {
        // Must be set before the test below, which decides whether a connection block follows in
        // the stream.
        FSyncType = static_cast<TZUVSyncType>(ReadInt32(aStream) & 0xFF);
        FRemoteDataFileUID = ReadStreamString(aStream);
        if (FSyncType == mstInternet)
            FTPConnectionDetails().LoadFromStream(aStream);
    }
    if (aVersion >= 5) {
        FSyncSessionGUID = ReadStreamString(aStream);
        FCloudFileCreatedDateTime = ReadDouble(aStream);
    }
    if (aVersion >= 6) {
        FLastCheckedCloudModifStamp = ReadInt64(aStream);
        FLastCheckCloudModifStampTime = ReadDouble(aStream);
        FLastSyncError = ReadStreamString(aStream);
        FLastSyncErrorNonRecoverable = ReadBool(aStream);
        FAutoSync = ReadBool(aStream);
    }
}

void TZUVSyncItem::SaveToXML(TXMLNode aXMLNodeParent, bool aSaveFTPPassword) const
{
    TXMLNode node = aXMLNodeParent.AddChild(QStringLiteral("SyncItem"));
    node.SetAttribute(QStringLiteral("Name"), FDisplayName);
    AddSyncTextNode(node, QStringLiteral("RemoteDBPath"), FRemoteDBPath);
    AddSyncTextNode(node, QStringLiteral("SyncDirection"), QString::number(FSyncDirection));
    // Written only when on, so a missing element means off for a new profile. The names must match
    // the table in LoadFromXML.
    const std::pair<const char *, bool> switches[] = {
        {"DoNotSyncReminders", FSyncParams.DoNotSyncReminders()}, {"DoNotSyncContexts", FSyncParams.DoNotSyncContexts()},
        {"DoNotSyncFlags", FSyncParams.DoNotSyncFlags()},         {"DoNotSyncStars", FSyncParams.DoNotSyncStars()},
        {"DoNotSyncGoals", FSyncParams.DoNotSyncGoals()},         {"DoNotSyncFormat", FSyncParams.DoNotSyncFormat()}};
    for (const auto &[name, on] : switches)
        if (on)
            AddSyncTextNode(node, QString::fromLatin1(name), SyncBoolText(true));
    if (!FPassword.isEmpty())
        AddSyncTextNode(node, QStringLiteral("Password"), EncodeXMLPassword(FPassword));
    if (!FSyncRootGUIDstr.isEmpty()) {
        AddSyncTextNode(node, QStringLiteral("SyncRootGUID"), FSyncRootGUIDstr);
        AddSyncTextNode(node, QStringLiteral("SyncRootCaption"), FSyncRootCaption);
    }
    AddSyncTextNode(node, QStringLiteral("SyncType"), QString::number(FSyncType));
    // Declared outside the branches because details may refer to it until the end of the method.
    const TFTPConnectionDetails defaults;
    const TFTPConnectionDetails &details = FFTPConnectionDetails ? *FFTPConnectionDetails : defaults;
    if (FSyncType == mstInternet) {
        AddSyncTextNode(node, QStringLiteral("RemoteDataFileUID"), FRemoteDataFileUID);
        AddSyncTextNode(node, QStringLiteral("RemoteDataFileCreated"), DateTimeToISOText(true, FCloudFileCreatedDateTime));
        details.SaveToXML(node.AddChild(QStringLiteral("InetSyncDetails")), aSaveFTPPassword);
    } else if (FSyncType == mstFTP) {
        details.SaveToXML(node.AddChild(QStringLiteral("FTPDetails")), aSaveFTPPassword);
    }
}

// Meant for a new profile: an optional element that is missing or empty leaves its member as it
// was, so values of an earlier load would remain. A malformed number, Boolean or GUID raises, and
// what was read before it stays set.
void TZUVSyncItem::LoadFromXML(const TXMLNode &aXMLNode)
{
    FDisplayName = aXMLNode.AttributeOr(QStringLiteral("Name"));
    FRemoteDBPath = SyncChildText(aXMLNode, QStringLiteral("RemoteDBPath"));
    QString s = SyncChildText(aXMLNode, QStringLiteral("SyncDirection"));
    if (!s.isEmpty())
        FSyncDirection = static_cast<TSyncDirection>(SyncTextToInt(s) & 0xFF);
    // Pointers to the setters let one loop handle the switches. The text "-1", as SaveToXML writes
    // it, turns a switch on; "0" turns it off.
    const std::pair<const char *, void (TZUVSyncParams::*)(const bool &)> switches[] = {
        {"DoNotSyncReminders", &TZUVSyncParams::SetDoNotSyncReminders},
        {"DoNotSyncContexts", &TZUVSyncParams::SetDoNotSyncContexts},
        {"DoNotSyncFlags", &TZUVSyncParams::SetDoNotSyncFlags},
        {"DoNotSyncStars", &TZUVSyncParams::SetDoNotSyncStars},
        {"DoNotSyncGoals", &TZUVSyncParams::SetDoNotSyncGoals},
        {"DoNotSyncFormat", &TZUVSyncParams::SetDoNotSyncFormat}};
    for (const auto &[name, setter] : switches) {
        s = SyncChildText(aXMLNode, QString::fromLatin1(name));
        if (!s.isEmpty())
            (FSyncParams.*setter)(SyncTextToBool(s));
    }
    // Read before the connection details, because the type picks the element that holds them.
    // Without it a new profile stays mstInternet and looks for InetSyncDetails.
    s = SyncChildText(aXMLNode, QStringLiteral("SyncType"));
    if (!s.isEmpty())
        FSyncType = static_cast<TZUVSyncType>(SyncTextToInt(s) & 0xFF);
    s = SyncChildText(aXMLNode, QStringLiteral("Password"));
    if (!s.isEmpty())
        FPassword = DecodeXMLPassword(s);
    s = SyncChildText(aXMLNode, QStringLiteral("SyncRootGUID"));
    if (!s.isEmpty()) {
        // Checked before the assignment, so a malformed GUID does not replace the one the profile
        // has.
        StrToGUIDOrNull(s); // raises for a malformed GUID
        FSyncRootGUIDstr = s;
        FSyncRootCaption = SyncChildText(aXMLNode, QStringLiteral("SyncRootCaption"));
    }
    if (FSyncType == mstInternet) {
        FRemoteDataFileUID = SyncChildText(aXMLNode, QStringLiteral("RemoteDataFileUID"));
        s = SyncChildText(aXMLNode, QStringLiteral("RemoteDataFileCreated"));
        if (!s.isEmpty())
            FCloudFileCreatedDateTime = ISOTextToDateTime(s);
        const TXMLNode details = aXMLNode.Child(QStringLiteral("InetSyncDetails"));
        if (!details.IsNull())
            FTPConnectionDetails().LoadFromXML(details);
    } else if (FSyncType == mstFTP) {
        const TXMLNode details = aXMLNode.Child(QStringLiteral("FTPDetails"));
        if (!details.IsNull())
            FTPConnectionDetails().LoadFromXML(details);
    }
}

// ---- TZUVSyncItems -----------------------------------------------------------------------

void TZUVSyncItems::PutSyncItem(int aIndex, std::unique_ptr<TZUVSyncItem> aItem)
{
    // The checked at() raises std::out_of_range for a bad index; a negative one becomes a huge
    // size_t and is caught the same way.
    FItems.at(static_cast<size_t>(aIndex)) = std::move(aItem);
}

// Takes ownership. The vector may move its unique_ptrs when it grows, but the profiles stay in
// place, so the returned pointer is good until the entry is removed or replaced.
TZUVSyncItem *TZUVSyncItems::Add(std::unique_ptr<TZUVSyncItem> aItem)
{
    FItems.push_back(std::move(aItem));
    return FItems.back().get();
}

// Compares addresses and never looks inside aItem. Returns -1 when it is not listed.
int TZUVSyncItems::IndexOf(const TZUVSyncItem *aItem) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == aItem)
            return static_cast<int>(i);
    return -1;
}

// The caller must not use or free the profile afterwards. Erasing the entry destroys its
// unique_ptr and the profile with it, so a delete there too would free it twice.
void TZUVSyncItems::RemoveItem(TZUVSyncItem *aZUVSyncItem)
{
    const int i = IndexOf(aZUVSyncItem);
    if (i >= 0)
        FItems.erase(FItems.begin() + i);
    else
        delete aZUVSyncItem;
}

// The swap moves no profile in memory, so plain pointers to them stay good while the caller keeps
// the returned vector.
std::vector<std::unique_ptr<TZUVSyncItem>> TZUVSyncItems::ClearNoFree()
{
    std::vector<std::unique_ptr<TZUVSyncItem>> result;
    result.swap(FItems);
    return result;
}

void TZUVSyncItems::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    WriteInt32(aStream, aStreamVersion);
    WriteInt32(aStream, Count());
    for (const auto &item : FItems)
        item->WriteToStream(aStream, aStreamVersion);
}

// The old profiles are freed first, so after a version error the list is empty. If a later read
// raises, the profiles finished before it remain.
void TZUVSyncItems::LoadFromStream(QIODevice &aStream)
{
    Clear();
    const qint32 version = ReadInt32(aStream);
    // A newer stream may hold fields this reader does not know, and nothing in it tells how many
    // bytes to skip.
    if (version > ZUVSyncItemsStreamVersion)
        throw Exception(QStringLiteral("Stream version mismatch: TZUVSyncItems"));
    const qint32 count = ReadInt32(aStream);
    for (qint32 i = 0; i < count; ++i) {
        auto item = std::make_unique<TZUVSyncItem>();
        item->ReadFromStream(aStream, version);
        FItems.push_back(std::move(item));
    }
    if (version <= 5) {
        // Automatic sync came with version 6: the first quick Internet profile takes it.
        bool assigned = false;
        // AutoSync is true in a new profile, so the others must be switched off explicitly. One
        // LAN profile followed by two quick Internet ones gives false, true, false.
        for (const auto &item : FItems) {
            const bool first = !assigned && item->QuickSync() && item->SyncType() == mstInternet;
            item->SetAutoSync(first);
            assigned = assigned || first;
        }
    }
}

// ---- TZUVSyncManager ---------------------------------------------------------------------

TZUVSyncManager::TZUVSyncManager(const QString &aAppPath, ISyncSettingsDatabase *aZUVDatabase)
    : FAppPath(aAppPath), FLocalZUVDatabase(aZUVDatabase)
{
    FLogManager = std::make_unique<TLogManager>();
    // Logging is on unless the registry says otherwise. When it is off, the file name is empty and
    // GetLogsFolder is not called.
    const bool enabled = RegReadBool(RegKeySettings, QStringLiteral("LogEnabledSync"), true);
    FLogManager->SetLogEnabled(enabled);
    FLogManager->SetLogFileName(enabled ? JoinPath(GetLogsFolder(true), QStringLiteral("zuv_log_sync.txt")) : QString());
    FLogManager->SetReportCriticalIOErrors(false);
    // The log's own current setting is the default, so a missing registry value changes nothing.
    FLogManager->SetLazyWrite(RegReadBool(RegKeyDebug, QStringLiteral("LogLazyWrite"), FLogManager->LazyWrite()));
    FLogCsvFiles = RegReadBool(RegKeyDebug, QStringLiteral("LogSyncCSVFiles"), false);
}

TZUVSyncManager::~TZUVSyncManager()
{
    FLogManager.reset();
    FSyncItems.Clear();
}

void TZUVSyncManager::Clear()
{
    FSyncItems.Clear();
}

void TZUVSyncManager::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    FSyncItems.SaveToStream(aStream, aStreamVersion);
}

void TZUVSyncManager::LoadFromStream(QIODevice &aStream)
{
    FSyncItems.LoadFromStream(aStream);
}

void TZUVSyncManager::SaveToFile(const QString &aFileName) const
{
    if (FSyncItems.Count() == 0)
        return;
    SaveFileSafely(aFileName, [this](QIODevice &aFile) { SaveToStream(aFile, ZUVSyncItemsStreamVersion); });
}

void TZUVSyncManager::LoadFromFile(const QString &aFileName)
{
    // Cleared before the file is looked for, so a missing file gives an empty list, not the
    // previous profiles. A file that exists but cannot be opened raises.
    FSyncItems.Clear();
    if (!QFile::exists(aFileName))
        return;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    LoadFromStream(file);
}

bool TZUVSyncManager::HasQuickSyncItem() const
{
    for (int i = 0; i < FSyncItems.Count(); ++i)
        if (FSyncItems.GetSyncItem(i)->QuickSync())
            return true;
    return false;
}

// The caption is a copy stored with the profile. When the task is not found, or there is no
// database, the last known one stays.
void TZUVSyncManager::UpdateSyncRootCaption(TZUVSyncItem *aSyncItem)
{
    if (!aSyncItem || !FLocalZUVDatabase || aSyncItem->SyncRootGUIDstr().isEmpty())
        return;
    if (TTaskNode *task = FLocalZUVDatabase->SyncFindTaskByGUID(aSyncItem->SyncRootGUIDstr()))
        aSyncItem->SetSyncRootCaption(task->Caption());
}

TZUVSyncItem *TZUVSyncManager::SyncProfileToCheckCloudModificationsCount() const
{
    // The stored pointer owns nothing and may outlive its profile, so it is handed out only while
    // the list holds that address.
    return FSyncItems.IndexOf(FSyncProfileToCheckCloudModificationsCount) >= 0
               ? FSyncProfileToCheckCloudModificationsCount
               : nullptr;
}
