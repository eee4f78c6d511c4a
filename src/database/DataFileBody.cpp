// The data-file body: header, version, plain values, counted option groups and the two
// zip-packed sections holding the task tree and the settings objects.

#include "database/TavoroDataBase.h"
#include "dbsettings/AutoFormatMng.h"
#include "database/DataFileCodec.h"
#include "dbsettings/OutlineVTVColumns.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/TriggerActionManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/LogManager.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <cmath>
#include <functional>
#include <optional>
#include <limits>
#include <vector>

namespace {

// These 14 bytes open the file and are compared whole, so a changed letter would make existing
// files unreadable.
const QByteArray KHeader = QByteArrayLiteral("TavoroDataFile");
// Readers only test whether this string is empty; its wording is not compared.
const QString KAskPasswordMarker = QStringLiteral("AskPassword");

namespace Texts {
const QString InvalidFileFormat = QStringLiteral("Invalid file format");
const QString UnableToOpenProtected = QStringLiteral("Unable to open password protected file");
const QString AbortedByUser = QStringLiteral("Aborted by user.");
const QString InvalidPassword = QStringLiteral("Could not read the file. Invalid password?");
const QString ErrorWritingDataFile = QStringLiteral(
    "Error writing data file to disk. Please make sure you have sufficient disk space and that ZUV has write "
    "access to the folder with data file. ");
// Section names looked up once a body is read, to learn whether dependencies are in use.
const QString Dependencies = QStringLiteral("Dependencies");
const QString DependenciesRu = QStringLiteral("Зависимости");
} // namespace Texts

// Stream versions the writer gives the objects whose format follows the file version.
struct TObjectVersions
{
    // Goes to the view manager and also to the workspaces, which are saved with both numbers.
    qint32 Views;
    qint32 Workspaces;
};

// Doubles as the list of versions that can be written: 50, 48 and 43. Any other number throws,
// even 49, which AfterBodyRead still handles when reading. A new writable version needs its case
// here.
TObjectVersions ObjectVersionsFor(qint32 aFileVersion)
{
    switch (aFileVersion) {
    case 50:
        return {12, 6};
    case 48:
        return {11, 6};
    case 43:
        return {10, 5};
    default:
        throw Exception(QStringLiteral("Internal error: incorrect save stream version: ")
                        + QString::number(aFileVersion));
    }
}

// Version 27 still means ANSI and 28 is the first with UTF-8. The versions ObjectVersionsFor
// accepts are all later, so the ANSI branch matters to reading alone.
quint8 EncodingForVersion(qint32 aVersion)
{
    return aVersion < 28 ? sseAnsi : sseUTF8;
}

// A counted group as a reader sees it: values are taken while the count allows, the rest is
// skipped. The count is checked against the bytes left before any value is read.
class TCountedGroupReader
{
public:
    // For fixed-size values aUnitBytes is the exact size of a unit. For strings the callers pass 4
    // as the least a string takes, which is enough for checking the count but not for skipping, so
    // string groups must end with SkipRestStrings.
    TCountedGroupReader(QIODevice &aStream, qint64 aUnitBytes)
        : FStream(aStream), FUnitBytes(aUnitBytes), FLeft(ReadItemCount(aStream, aUnitBytes))
    {
    }
    // True (and the units used up) when aUnits more units remain.
    bool Take(qint32 aUnits = 1)
    {
        // A refusal uses nothing up: with 1 unit left, Take(2) is false and that unit can still be
        // taken or skipped.
        if (FLeft < aUnits)
            return false;
        FLeft -= aUnits;
        return true;
    }
    // Skips the units the reader does not know (fixed-size values).
    void SkipRest()
    {
        // Widened before multiplying, as a large count times 8 would overflow 32 bits.
        SkipBytes(FStream, qint64(FLeft) * FUnitBytes);
        FLeft = 0;
    }
    // Skips the strings the reader does not know.
    void SkipRestStrings()
    {
        // Strings differ in length, so each must be read to find where the next one starts.
        for (; FLeft > 0; --FLeft)
            ReadStreamString(FStream);
    }

private:
    // Shared with the caller, who reads the value after a successful Take. The group counts units
    // and does not watch the position, so each Take must be followed by a read of just that many
    // units.
    QIODevice &FStream;
    qint64 FUnitBytes;
    qint32 FLeft;
};

// Text that is empty or no GUID gives a default TGUID and no exception, so a bad reference does
// not stop the load. The result is built anew on failure, whatever the attempt left in guid.
TGUID GUIDFromText(const QString &aText)
{
    TGUID guid;
    if (aText.isEmpty() || !TryStrToGUID(aText, guid))
        return TGUID();
    return guid;
}

// Writes the count, then GUID, stamp and date for each item; ReadDeletedItems relies on this order
// and on these sizes.
void WriteDeletedItems(QIODevice &aStream, const TListDeletedItemsGUID &aList)
{
    WriteInt32(aStream, aList.Count());
    for (const recActiveSyncDeletedItem &item : aList) {
        WriteGUID(aStream, item.GUID);
        WriteInt64(aStream, item.ModificationStamp);
        WriteDateTime(aStream, item.delDateTime);
    }
}

// Adds to what aList already holds; nothing is cleared here.
void ReadDeletedItems(QIODevice &aStream, TListDeletedItemsGUID &aList)
{
    // The three fields take 32 bytes, so a count of 10 is only plausible with 320 bytes left in
    // the stream.
    constexpr qint64 KRecordBytes = 16 + 8 + 8;
    const qint32 n = ReadItemCount(aStream, KRecordBytes);
    for (qint32 i = 0; i < n; ++i) {
        recActiveSyncDeletedItem item;
        item.GUID = ReadGUID(aStream);
        item.ModificationStamp = ReadInt64(aStream);
        item.delDateTime = ReadDateTime(aStream);
        aList.Add(item);
    }
}

// An archive, written as Int32 size and bytes.
void WriteArchive(QIODevice &aStream, const QByteArray &archive)
{
    // The size travels as Int32, and a larger one would wrap to a wrong number. The test comes
    // before the first write, so a refused archive leaves no half-written section.
    if (archive.size() > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Stream write error"));
    WriteInt32(aStream, static_cast<qint32>(archive.size()));
    WriteBytes(aStream, archive);
}

// Raises a password fault of the packed section as the data file's own.
template <typename TUnpack> void AsDataFileFault(TUnpack &&aUnpack)
{
    // aUnpack runs at once, so lambdas may capture locals by reference. Exceptions of other types
    // pass through unchanged.
    try {
        aUnpack();
    } catch (const EZipPasswordError &) {
        throw ExInvalidPassword(Texts::InvalidPassword);
    }
}

// A section's archive of aSize bytes, in memory of the sections read or written before.
QByteArray ReadArchive(QIODevice &aStream, qint32 aSize)
{
    if (aSize <= 0)
        return QByteArray();
    // Checked before memory is asked for, so that a damaged size cannot claim far more than the
    // file holds.
    CheckStreamRemaining(aStream, aSize);
    QByteArray bytes = SectionMemory(aSize);
    ReadExact(aStream, bytes.data(), aSize);
    return bytes;
}

} // namespace

// The task section of a file without a password, unpacking since before the database was
// cleared for it: the archive at Pos of the stream, Size bytes.
struct TEarlySection
{
    // Set only once unpacking has begun. Pos and Size then tell ReadPackedSection whether this is
    // the archive it stands at.
    std::optional<TUnpackingSection> Content;
    // No stream position is negative, so the initial value matches no section.
    qint64 Pos = -1;
    qint32 Size = 0;
};

namespace {

// The strings of the body's top group: zoomed task, rapid-entry parent, password marker.
void ReadTopGroup(QIODevice &aStream, const std::function<void(int, QIODevice &)> &aRead)
{
    // Hands at most three strings to aRead, with their index, and passes over further ones. aRead
    // must read exactly one string per call, otherwise the group's count and the stream position
    // drift apart. A shorter group simply means fewer calls.
    TCountedGroupReader group(aStream, 4);
    for (int i = 0; i < 3 && group.Take(); ++i)
        aRead(i, aStream);
    group.SkipRestStrings();
}

// Starts unpacking the task section of a body without a password before the database is
// cleared for it, reading the top of the body as ReadBodyTopLevel does, without effects; the
// stream is put back. Anything else, faults included, is left to the read itself.
TEarlySection UnpackTaskSectionEarly(QIODevice &aStream, qint32 aLatestVersion)
{
    TEarlySection early;
    // A sequential device cannot seek back, and the real read needs the same bytes again.
    if (aStream.isSequential())
        return early;
    const qint64 start = aStream.pos();
    auto begin = [&]() {
        if (ReadBytes(aStream, qMin<qint64>(KHeader.size(), StreamRemaining(aStream))) != KHeader)
            return;
        // The same limits as in ReadBodyTopLevel, but here a version out of range just ends the
        // attempt; the exception comes from there.
        const qint32 v = ReadInt32(aStream);
        if (v < 1 || v > aLatestVersion)
            return;
        // Next task number and modification stamp, read only to get past them. Any change to the
        // top of the body has to be made here as well as in ReadBodyTopLevel.
        ReadInt32(aStream);
        if (v > 7)
            ReadInt64(aStream);
        // Only whether the marker is there counts, whatever its code page.
        bool marked = false;
        if (v > 8)
            ReadTopGroup(aStream, [&](int aIndex, QIODevice &aGroup) {
                const bool present = !ReadStreamAnsiString(aGroup).isEmpty();
                if (aIndex == 2)
                    marked = present;
            });
        const qint32 size = ReadInt32(aStream);
        // With a marker the password may still have to be asked for, so unpacking cannot start
        // yet.
        if (marked || size <= 0)
            return;
        // Noted before the archive is read: this is where ReadPackedSection stands once it has
        // read the size.
        early.Pos = aStream.pos();
        early.Size = size;
        early.Content.emplace(ReadArchive(aStream, size));
    };
    try {
        begin();
    } catch (...) {
        // A fault may come after Pos and Size were set, so the whole record is reset. The ordinary
        // read meets the same bytes again and reports the fault.
        early = TEarlySection();
    }
    // Reached on each way out of begin, so the ordinary read starts at the header.
    aStream.seek(start);
    return early;
}

// Reads the next section with aRead once it is unpacked (aEarly may have begun that).
template <typename TRead>
void ReadPackedSection(QIODevice &aStream, const QByteArray &aPassword, TEarlySection *aEarly, TRead &&aRead)
{
    // Zero passes this test; it is the check for empty content further down that decides about
    // such a section.
    const qint32 size = ReadInt32(aStream);
    if (size < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    QByteArray content;
    // The early result counts only if no password applies and both position and size agree;
    // otherwise the archive is read and unpacked here in the ordinary way.
    if (aEarly && aEarly->Content && aPassword.isEmpty() && aEarly->Pos == aStream.pos() && aEarly->Size == size) {
        // The bytes were read early, so the stream only has to move past them to reach the field
        // after the section.
        SkipBytes(aStream, size);
        AsDataFileFault([&] { content = aEarly->Content->Take(); });
    } else {
        QByteArray archive = ReadArchive(aStream, size);
        AsDataFileFault([&] { content = UnpackSection(archive, aPassword); });
        // Returned as soon as it is unpacked, so its memory can serve a later section; archive
        // must not be used after this.
        RecycleSection(std::move(archive));
    }
    // A packed section is expected to hold something, so empty content is treated like a wrong
    // password.
    if (content.isEmpty())
        throw ExInvalidPassword(Texts::InvalidPassword);
    {
        // QBuffer works on content itself, not on a copy. The inner block ends the buffer before
        // content is moved away below.
        QBuffer section(&content);
        section.open(QIODevice::ReadOnly);
        aRead(static_cast<QIODevice &>(section));
    }
    RecycleSection(std::move(content));
}

} // namespace

// ---- Writing ---------------------------------------------------------------------------------

void TTavoroDataBase::SaveToStream(QIODevice &aStream, const QByteArray &aPassword, qint32 aStreamVersion)
{
    const TSectionWorkScope work;
    // Set before the first string is written; the choice holds for the strings of the nested
    // objects too.
    const TStreamEncodingScope encoding(EncodingForVersion(aStreamVersion));
    WriteBytes(aStream, KHeader);
    WriteInt32(aStream, aStreamVersion);
    FStreamVersionOfOpenedFile = aStreamVersion;
    ObjectVersionsFor(aStreamVersion); // refuses the versions the writer does not produce
    // Notes that the file was written in another format than the current one. A save in the
    // current format leaves the field as it is.
    if (aStreamVersion != KDataFileVersion)
        FRolledBackFromStreamVersion = KDataFileVersion;
    WriteBodyTopLevel(aStream, aPassword, aStreamVersion);
}

// The top level has one layout for all writable versions; v only matters inside the two packed
// sections. ReadBodyTopLevel takes the fields in this same order, so an insertion on one side
// alone would shift everything after it.
void TTavoroDataBase::WriteBodyTopLevel(QIODevice &aStream, const QByteArray &aPassword, qint32 v)
{
    WriteInt32(aStream, FNextTaskNumber);
    WriteInt64(aStream, FActiveSyncModificationStamp);
    // Must equal the number of strings that follow, since ReadTopGroup goes by it to find the
    // group's end.
    WriteInt32(aStream, 3);
    WriteStreamString(aStream, GUIDToStr(FZoomedTaskGUID));
    WriteStreamString(aStream, GUIDToStr(FRapidEntryParentGUID));
    // Tells a reader to have a password ready before it unpacks. Only the marker is written here,
    // not the password.
    WriteStreamString(aStream, aPassword.isEmpty() ? QString() : KAskPasswordMarker);

    {
        // The task tree is packed while it is written.
        TSectionPacker section;
        WriteSection1(section.Writer(), v, section.RecordRuns());
        // The archive's size stands in front of its bytes, so packing has to be finished before
        // any of it can go to aStream.
        WriteArchive(aStream, section.Finish(aPassword));
    }

    // This is the block's length; the reader skips as many bytes as it says.
    WriteInt32(aStream, 0); // reserved block
    // The two bytes of 1 and the -10 are read and dropped by ReadBodyTopLevel. They have to stay,
    // as the fields around them are found by position alone.
    WriteByte(aStream, 1);
    for (bool b : {FShowTaskProperties, FShowPriority, FShowPlacesSheet, FShowGoals, FShowTimePage,
                   FShowStatisticsPage, FShowProjectPage})
        WriteBool(aStream, b);
    WriteByte(aStream, 1);
    WriteBool(aStream, FAutoUpdateToDo);
    WriteInt32(aStream, -10);

    // Nine flags from the list and the reminder flag after it make 10. A new flag goes to the end,
    // with the count raised: older readers skip what they do not know, while one put in the middle
    // would change the meaning of those after it.
    WriteInt32(aStream, 10);
    for (bool b : {FSplitterMaximized, FSaveOptShowToDoFilter, FSaveOptShowTaskTreeFilter,
                   FOutlkAskForUsingLastSyncMethod, FSaveOptHideCompletedTasks, FSaveOptIncludeClosedPlaces,
                   FShowEffortPage, FShowNotesPreview, FUseMarkdownForNotes})
        WriteBool(aStream, b);
    WriteBool(aStream, FZUVCalendarSyncManager->SyncReminders());

    // Counted in units of 4 bytes, not in values: two tabs, the section bits, 2 for the stamp, the
    // state, 8 for four Int64, three Int32 and the day give 2 + 1 + 2 + 1 + 8 + 3 + 1 = 18.
    WriteInt32(aStream, 18);
    WriteInt32(aStream, FActiveWorkspaceTab);
    WriteInt32(aStream, FActiveProperyTab);
    // The open sections are packed as one bit per ordinal: ordinals 0 and 3 give 1 + 8 = 9. Their
    // order is lost, and renumbering the enumeration would change what stored files mean.
    qint32 sections = 0;
    for (TOpenPropertySection section : FOpenPropertySections)
        sections |= 1 << int(section);
    WriteInt32(aStream, sections);
    WriteInt64(aStream, FOptionsModificationStamp);
    WriteInt32(aStream, FSaveOptHideCompletedTasksState);
    // These zeros hold the places of values the reader takes and drops; without them the day below
    // would be read too early.
    for (int i = 0; i < 4; ++i)
        WriteInt64(aStream, 0);
    for (int i = 0; i < 3; ++i)
        WriteInt32(aStream, 0);
    WriteInt32(aStream, FDBLatestOptimizationDate);

    WriteInt32(aStream, 3);
    WriteDateTime(aStream, FActiveSyncLastSyncDateTime);
    WriteDateTime(aStream, FSaveOptHideCompletedTasksDateTime);
    WriteDateTime(aStream, FSaveOptHideCompletedTasksCustomDateTime);

    // The strings are told apart by position only, so the empty sixth one must be written for the
    // view name to stay seventh.
    WriteInt32(aStream, 8);
    WriteStreamString(aStream, FOutlkLastUsedFolder);
    WriteStreamString(aStream, FOutlkLastUsedFolderEntryID);
    WriteStreamString(aStream, FSaveOptTaskTree_View);
    WriteStreamString(aStream, FOutlkLastUsedFolderStoreID);
    WriteStreamString(aStream, FSelectedTaskGUID);
    WriteStreamString(aStream, QString()); // the zoomed task lives in the first string group
    WriteStreamString(aStream, FOutlookSyncOptions->ToDoViewNameToSync());
    WriteStreamString(aStream, FSaveOptViewInTaskSelDlg);

    // From here on the fields have no group count in front. The reader decides by the file version
    // which of them to expect, so a field cannot simply be added at the end of a run.
    WriteStreamStrings(aStream, FOutlookDeletedTasksSortedByEntryID.Strings());
    WriteDateTime(aStream, FOutlkLastSyncDateTime);
    WriteStreamString(aStream, FOutlkProjectForNewTasks_Old);
    WriteStreamString(aStream, FOutlkCategoryToProcess_Old);
    // This byte and the Int32 zero below are read and dropped, and keep the fields after them in
    // place.
    WriteByte(aStream, 0);
    WriteStreamString(aStream, FOutlkDelCategory_Old);
    WriteBool(aStream, FOutlkArchiveTavoroTasks);
    WriteInt32(aStream, 0);
    WriteStreamString(aStream, FOutlkArcCategory);
    WriteInt32(aStream, qint32(FOutlkLastSyncMethod));
    WriteDateTime(aStream, FOutlkLastNoSyncWarning);

    WriteInt32(aStream, FToDoOrderingMethod);
    WriteInt32(aStream, FToDoOrderedBy);
    // One set of constants is written; the reader accepts several but uses the first.
    WriteInt32(aStream, 1);
    WriteStreamString(aStream, FPriorityCalcConsts.Name());
    WriteDouble(aStream, FPriorityCalcConsts.ddw());
    WriteDouble(aStream, FPriorityCalcConsts.sdw());
    WriteDouble(aStream, FPriorityCalcConsts.wgw());

    FOutlookSyncOptions->SaveToStream(aStream, 5);

    const recToDoEncodingSettings &e = FToDoEncodingSettings;
    WriteBool(aStream, e.ToDoEncodeInfo);
    WriteBool(aStream, e.ToDoEncodePrj);
    WriteBool(aStream, e.ToDoEncodeTopLevel);
    WriteStreamString(aStream, e.ToDoEncodePrjS1);
    WriteStreamString(aStream, e.ToDoEncodePrjS2);
    WriteBool(aStream, e.ToDoEncodePrjPrefix);
    WriteBool(aStream, e.ToDoEncodePath);
    WriteInt32(aStream, e.ToDoEncodePathDepth);
    WriteInt32(aStream, e.ToDoEncodePathLimit);
    WriteStreamString(aStream, e.ToDoEncodePathSepar);
    WriteStreamString(aStream, e.ToDoEncodePathS1);
    WriteStreamString(aStream, e.ToDoEncodePathS2);
    WriteBool(aStream, e.ToDoEncodePathPrefix);
    WriteBool(aStream, FToDoOrderingShowComputedScoreParams);

    // The second section is built whole in memory and packed afterwards. WriteSection2 stands
    // outside the try, so its exceptions keep their own type; only a failure to pack or to write
    // the archive becomes an ExSaveError, with the original message in brackets.
    QBuffer section;
    section.open(QIODevice::ReadWrite);
    WriteSection2(section, v);
    try {
        WriteArchive(aStream, ZipBytes(section.data(), aPassword));
    } catch (const Exception &e) {
        throw ExSaveError(Texts::ErrorWritingDataFile + QStringLiteral(" (") + e.Message() + QLatin1Char(')'));
    }
}

// The task tree writes straight to the packer, while the context list needs a QIODevice, which
// WriteThroughDevice supplies. ReadSection1 expects the contexts first.
void TTavoroDataBase::WriteSection1(TByteWriter &aStream, qint32 aVersion, const TTaskNode::TRecordRuns &aRuns) const
{
    WriteThroughDevice(aStream, [&](QIODevice &aDevice) { FPlacesList->SaveToStream(aDevice, aVersion); });
    FTaskTreeRoot->SaveToStream(aStream, aVersion, true, aRuns);
}

void TTavoroDataBase::WriteSection2(QIODevice &aStream, qint32 v)
{
    const TObjectVersions versions = ObjectVersionsFor(v);
    // The objects follow one another with no length in between, so each must load exactly what it
    // saved. ReadSection2 has to keep this order.
    FArchiveSettings->SaveToStream(aStream, 2);
    // No count is written: both sides walk FOutlineBookmarks, so its size is part of the format.
    // One more entry would shift all that follows.
    for (const TGUID &bookmark : FOutlineBookmarks)
        WriteGUID(aStream, bookmark);
    WriteDeletedItems(aStream, FASyncDeletedTasks);
    WriteDeletedItems(aStream, FASyncDeletedPlaces);
    FDefaultReminderSettings->SaveToStream(aStream, 3);
    FZUVSyncManager->SaveToStream(aStream, 6);
    FToDoViewManager->SaveToStream(aStream, versions.Views);
    FTaskPropertisSectionsSettings->SaveToStream(aStream, 1);
    FToDoFilterSectionsSettings->SaveToStream(aStream, 1);
    FCustomListManager->SaveToStream(aStream, 1);
    WriteStreamString(aStream, FRTEContentToSave);
    // Read and dropped by ReadSection2; it only holds its place.
    WriteInt32(aStream, -10);
    FPocketModListManager->SaveToStream(aStream, 2);
    // A temporary object fills this part of the stream, and another reads it back; nothing of it
    // is kept in the database.
    TOutlineViewsColumns_Deprecated().SaveToStream(aStream);
    FAutoFormatImageLibrary->SaveToStream(aStream, 2, false);
    FAutoFormatManager->SaveToStream(aStream, 2);
    FFlagsList->SaveToStream(aStream);
    WriteDeletedItems(aStream, FASyncDeletedFlags);
    WriteBool(aStream, FPriorityCalcConsts.OverdueBoosting());
    FSearchResultColumns->SaveToStream(aStream);
    FWiFiServerSyncProfile->SaveToStream(aStream);
    FWorkspaces->SaveToStream(aStream, versions.Workspaces, versions.Views);
    WriteStreamString(aStream, FAutoSyncLastFileLocation);
    WriteBool(aStream, FAutoSyncIfTooManyModifications);
    WriteInt32(aStream, FCustomProfileConfigParams.Count());
    for (int i = 0; i < FCustomProfileConfigParams.Count(); ++i) {
        WriteStreamString(aStream, FCustomProfileConfigParams[i]);
        // Stamps are kept by parameter name. One without a stamp is written as 0, which the reader
        // takes as having none.
        WriteInt64(aStream, FCustomProfileConfigStamps.value(FCustomProfileConfigParams.Names(i), 0));
    }
    // A version 43 section ends before this block, 48 ends after it, and 50 has the next block
    // too. The same limits stand in ReadSection2 and have to change together with these.
    if (v > 45) {
        FZUVCalendarSyncManager->SaveToStream(aStream, 2);
        WriteStreamStrings(aStream, FCalendarSyncDeletedTasks.Strings());
    }
    if (v > 48) {
        FTriggerActionManager->SaveToStream(aStream, 1);
        FZUVDashboardManager->SaveToStream(aStream, 1);
        WriteInt32(aStream, qint32(FDefaultReviewRecurrenceType));
        WriteInt32(aStream, FDefaultReviewEvery);
    }
}

// ---- Reading ---------------------------------------------------------------------------------

void TTavoroDataBase::LoadFromStream(QIODevice &aStream, const QByteArray &aPassword, bool bLoadModifStampOnly)
{
    const TSectionWorkScope work;
    // The file's version is not known yet, so the scope opens with the encoding in force.
    // ReadBodyTopLevel sets the fitting one before it reads any string.
    const TStreamEncodingScope encoding(StreamStringEncoding);
    FTmpForReadZoomedTask = nullptr;
    FTmpForReadRapidTaskEntryParent = nullptr;
    // A worker unpacks the task section meanwhile.
    TEarlySection early;
    // A read of the stamp alone stops before the task section, so unpacking it would be wasted.
    if (!bLoadModifStampOnly)
        early = UnpackTaskSectionEarly(aStream, KDataFileVersion);
    Clear(false);
    // Whatever happens, the stamps run again and the index matches the tree that was read.
    struct TReadScope
    {
        TTavoroDataBase &DB;
        // Counted rather than set to true, so that scopes can nest without the inner one ending
        // the outer one's effect.
        explicit TReadScope(TTavoroDataBase &aDB) : DB(aDB) { ++DB.FProcessModifStamp; }
        // Runs when the read throws as well, so even a partly read tree gets its index.
        // Destructors are noexcept by default, so an exception let out of these calls would end
        // the program.
        ~TReadScope()
        {
            --DB.FProcessModifStamp;
            DB.MarkToRebuildTaskNodesGUIDList();
            DB.RebuildGUIDIndexAndDependencyCounters();
        }
    };
    {
        // The block ends the scope before AfterBodyRead, whose repairs need modification stamps
        // running and an index of the new tree.
        const TReadScope scope(*this);
        ReadBodyTopLevel(aStream, aPassword, bLoadModifStampOnly, &early);
    }
    if (bLoadModifStampOnly)
        return;
    AfterBodyRead(FStreamVersionOfOpenedFile);
}

// Each v > n test admits a block from version n + 1 on; v > 7, for instance, is first true for
// version 8. For older files the block's fields are left untouched. aPassword is a copy because it
// may be cleared or asked for here.
void TTavoroDataBase::ReadBodyTopLevel(QIODevice &aStream, QByteArray aPassword, bool bLoadModifStampOnly,
                                       TEarlySection *aEarlyTasks)
{
    if (ReadBytes(aStream, qMin<qint64>(KHeader.size(), StreamRemaining(aStream))) != KHeader)
        throw ExInvalidFileFormat(Texts::InvalidFileFormat);
    const qint32 v = ReadInt32(aStream);
    // Stored before the limits are tested, so the version is known even when the file is refused.
    FStreamVersionOfOpenedFile = v;
    if (v > KDataFileVersion)
        throw ExNewerVersionOfFile(FormatNewerVersionMessage());
    if (v < 1)
        throw ExInvalidFileFormat(Texts::InvalidFileFormat);
    // Has to come before the first string; the fields read up to here are numbers.
    StreamStringEncoding = EncodingForVersion(v);

    FNextTaskNumber = ReadInt32(aStream);
    if (v > 7) {
        FActiveSyncModificationStamp = ReadInt64(aStream);
        // A stored stamp of 0 is raised to 1, so a file from version 8 on does not load with 0.
        if (FActiveSyncModificationStamp == 0)
            FActiveSyncModificationStamp = 1;
    }
    // What this kind of read needs lies before the password marker and the packed sections, so it
    // never asks for a password.
    if (bLoadModifStampOnly)
        return;

    QString marker;
    // Files up to version 8 have no such group. Their marker stays empty, so they are read as
    // unprotected, and their zoomed task comes from the string group further down.
    if (v > 8)
        ReadTopGroup(aStream, [&](int aIndex, QIODevice &aGroup) {
            const QString text = ReadStreamString(aGroup);
            if (aIndex == 0)
                FZoomedTaskGUID = GUIDFromText(text);
            else if (aIndex == 1)
                FRapidEntryParentGUID = GUIDFromText(text);
            else
                marker = text;
        });
    if (marker.isEmpty()) {
        // A password passed in for an unprotected file is dropped. FPasswordForSave then becomes
        // empty too.
        aPassword.clear();
    } else if (aPassword.isEmpty()) {
        // A password given by the caller is used without asking. Having no handler and having a
        // user who declines raise different exceptions, so callers can tell them apart.
        if (!OnAskPassword)
            throw ExLoadError(Texts::UnableToOpenProtected);
        if (!OnAskPassword(FDBWillLoadFromFile, aPassword))
            throw ExUserAbortedPasswordEntry(Texts::AbortedByUser);
    }

    ReadPackedSection(aStream, aPassword, aEarlyTasks, [&](QIODevice &aSection) {
        // Set inside the callback, which runs only after the section was unpacked with this
        // password; a wrong one is therefore not kept for saving.
        FPasswordForSave = aPassword;
        ReadSection1(aSection, v);
    });

    // The length is read and checked inside the argument, so that a negative one is refused before
    // anything is skipped.
    SkipBytes(aStream, [&] {
        const qint32 reserved = ReadInt32(aStream);
        if (reserved < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        return reserved;
    }());
    ReadByte(aStream);
    FShowTaskProperties = ReadBool(aStream);
    FShowPriority = ReadBool(aStream);
    FShowPlacesSheet = ReadBool(aStream);
    FShowGoals = ReadBool(aStream);
    FShowTimePage = ReadBool(aStream);
    FShowStatisticsPage = ReadBool(aStream);
    FShowProjectPage = ReadBool(aStream);
    ReadByte(aStream);
    FAutoUpdateToDo = ReadBool(aStream);
    ReadInt32(aStream);

    QString viewNameToSync;
    if (v > 1) {
        {
            TCountedGroupReader group(aStream, 1);
            // Starts with the current setting, so a group of fewer than ten flags hands the same
            // value back below.
            bool syncReminders = FZUVCalendarSyncManager->SyncReminders();
            // The order is the writer's. A count of 4 fills the first four flags and leaves the
            // others as they were.
            for (bool *b : {&FSplitterMaximized, &FSaveOptShowToDoFilter, &FSaveOptShowTaskTreeFilter,
                            &FOutlkAskForUsingLastSyncMethod, &FSaveOptHideCompletedTasks,
                            &FSaveOptIncludeClosedPlaces, &FShowEffortPage, &FShowNotesPreview,
                            &FUseMarkdownForNotes, &syncReminders})
                if (group.Take())
                    *b = ReadBool(aStream);
            group.SkipRest();
            FZUVCalendarSyncManager->SetSyncReminders(syncReminders);
            // For files before version 34 the preview is switched on, whatever the group held.
            if (v < 34)
                FShowNotesPreview = true;
        }
        {
            TCountedGroupReader group(aStream, 4);
            if (group.Take())
                FActiveWorkspaceTab = ReadInt32(aStream);
            if (group.Take())
                FActiveProperyTab = ReadInt32(aStream);
            // The list is emptied only when the bits are present. It is rebuilt in the order of
            // the ordinals, and bits beyond opsTaskNotes are ignored.
            if (group.Take()) {
                const qint32 bits = ReadInt32(aStream);
                FOpenPropertySections.clear();
                for (int bit = opsGeneral; bit <= opsTaskNotes; ++bit)
                    if (bits & (1 << bit))
                        FOpenPropertySections.append(TOpenPropertySection(bit));
            }
            // An Int64 uses two of the group's 4-byte units.
            if (group.Take(2))
                FOptionsModificationStamp = ReadInt64(aStream);
            if (group.Take())
                FSaveOptHideCompletedTasksState = ReadInt32(aStream);
            for (int i = 0; i < 4; ++i)
                if (group.Take(2))
                    ReadInt64(aStream);
            for (int i = 0; i < 3; ++i)
                if (group.Take())
                    ReadInt32(aStream);
            if (group.Take())
                FDBLatestOptimizationDate = ReadInt32(aStream);
            group.SkipRest();
        }
        {
            TCountedGroupReader group(aStream, 8);
            for (TDateTime *d : {&FActiveSyncLastSyncDateTime, &FSaveOptHideCompletedTasksDateTime,
                                 &FSaveOptHideCompletedTasksCustomDateTime})
                if (group.Take())
                    *d = ReadDateTime(aStream);
            group.SkipRest();
        }
        {
            TCountedGroupReader group(aStream, 4);
            QString zoomed;
            for (QString *s : {&FOutlkLastUsedFolder, &FOutlkLastUsedFolderEntryID, &FSaveOptTaskTree_View,
                               &FOutlkLastUsedFolderStoreID, &FSelectedTaskGUID, &zoomed, &viewNameToSync,
                               &FSaveOptViewInTaskSelDlg})
                if (group.Take())
                    *s = ReadStreamString(aStream);
            group.SkipRestStrings();
            // From version 9 on the top group has already set the zoomed task; this slot is then
            // written empty and must not overwrite it.
            if (v < 9)
                FZoomedTaskGUID = GUIDFromText(zoomed);
        }
    }
    if (v > 2) {
        QStringList deleted;
        ReadStreamStrings(aStream, deleted);
        for (const QString &id : deleted)
            FOutlookDeletedTasksSortedByEntryID.Add(id);
        FOutlkLastSyncDateTime = ReadDateTime(aStream);
        FOutlkProjectForNewTasks_Old = ReadStreamString(aStream);
        FOutlkCategoryToProcess_Old = ReadStreamString(aStream);
        ReadByte(aStream);
        FOutlkDelCategory_Old = ReadStreamString(aStream);
        FOutlkArchiveTavoroTasks = ReadBool(aStream);
        ReadInt32(aStream);
        FOutlkArcCategory = ReadStreamString(aStream);
        const qint32 method = ReadInt32(aStream);
        // An ordinal outside the enumeration (a damaged file) keeps the default.
        if (method >= ocmOutlookToTavoro && method <= ocmSyncTavoroWithOutlook)
            FOutlkLastSyncMethod = TOutlookConnectMethod(method);
        FOutlkLastNoSyncWarning = ReadDateTime(aStream);
        // The three old settings move into the sync options when they hold something. They are
        // emptied afterwards, so the next save writes them blank and a later load does not apply
        // them again.
        if (!FOutlkProjectForNewTasks_Old.isEmpty()) {
            FOutlookSyncOptions->SetNewOutlookTasks(FOutlkProjectForNewTasks_Old);
            FOutlkProjectForNewTasks_Old.clear();
        }
        if (!FOutlkCategoryToProcess_Old.isEmpty()) {
            FOutlookSyncOptions->SetCategoryToProcess(FOutlkCategoryToProcess_Old);
            FOutlkCategoryToProcess_Old.clear();
        }
        if (!FOutlkDelCategory_Old.isEmpty()) {
            FOutlookSyncOptions->SetCategoryToDelete(FOutlkDelCategory_Old);
            FOutlkDelCategory_Old.clear();
        }
    }
    if (v > 4) {
        FToDoOrderingMethod = ReadInt32(aStream);
        FToDoOrderedBy = ReadInt32(aStream);
        // A set takes at least 28 bytes: 4 for the name and 24 for three doubles. Sets after the
        // first must still be read in full, as the next field follows them.
        const qint32 n = ReadItemCount(aStream, 4 + 3 * 8);
        for (qint32 i = 0; i < n; ++i) {
            const QString name = ReadStreamString(aStream);
            const double ddw = ReadDouble(aStream);
            const double sdw = ReadDouble(aStream);
            const double wgw = ReadDouble(aStream);
            if (i == 0) {
                FPriorityCalcConsts.SetName(name);
                FPriorityCalcConsts.Setddw(ddw);
                FPriorityCalcConsts.Setsdw(sdw);
                FPriorityCalcConsts.Setwgw(wgw);
            }
        }
    }
    if (v > 5)
        FOutlookSyncOptions->LoadFromStream(aStream);
    // Files of versions 2 to 13 keep this name in the string group. It is set after the options
    // have been loaded, so the group's value is the one that stands.
    if (v > 1 && v <= 13)
        FOutlookSyncOptions->SetToDoViewNameToSync(viewNameToSync);
    if (v > 6) {
        recToDoEncodingSettings &e = FToDoEncodingSettings;
        e.ToDoEncodeInfo = ReadBool(aStream);
        e.ToDoEncodePrj = ReadBool(aStream);
        e.ToDoEncodeTopLevel = ReadBool(aStream);
        e.ToDoEncodePrjS1 = ReadStreamString(aStream);
        e.ToDoEncodePrjS2 = ReadStreamString(aStream);
        e.ToDoEncodePrjPrefix = ReadBool(aStream);
        e.ToDoEncodePath = ReadBool(aStream);
        e.ToDoEncodePathDepth = ReadInt32(aStream);
        e.ToDoEncodePathLimit = ReadInt32(aStream);
        e.ToDoEncodePathSepar = ReadStreamString(aStream);
        e.ToDoEncodePathS1 = ReadStreamString(aStream);
        e.ToDoEncodePathS2 = ReadStreamString(aStream);
        e.ToDoEncodePathPrefix = ReadBool(aStream);
        FToDoOrderingShowComputedScoreParams = ReadBool(aStream);
    }
    // The second section exists from version 8 on. It is not unpacked ahead, hence no early
    // section is passed, and it opens with the same password as the first.
    if (v > 7)
        ReadPackedSection(aStream, aPassword, nullptr, [&](QIODevice &aSection) { ReadSection2(aSection, v); });

    // Fix-ups of every full read.
    if (EnsureDefaultWorkspace())
        FActiveWorkspaceTab = 0;
    // Not stored as such but derived from whether the dependency section is visible. The first of
    // the two names found decides; if neither is there, the setting stays off.
    FUseToDoDependency = false;
    for (const QString &name : {Texts::Dependencies, Texts::DependenciesRu}) {
        const int i = FTaskPropertisSectionsSettings->IndexOf(name);
        if (i >= 0) {
            FUseToDoDependency = FTaskPropertisSectionsSettings->Objects(i)->Visible();
            break;
        }
    }
    // The creation date travels as a profile parameter from version 42 on.
    if (v < 42) {
        SetProfileDateParam(true, true, FCreationDateTime);
    } else {
        // A stored 0 means the file has no date, so the current one is recorded. Otherwise the
        // stored date wins, and nothing is touched when both agree by SameDateTimeWithinSecond.
        const TDateTime stored = FileDateInCustomProfileConfigParam();
        if (stored == 0)
            SetProfileDateParam(false, true, FCreationDateTime);
        else if (!SameDateTimeWithinSecond(stored, FCreationDateTime))
            ResetCreateModificationDateTime(stored, true);
    }
}

void TTavoroDataBase::ReadSection1(QIODevice &aStream, qint32 aVersion)
{
    // No length separates the contexts from the tree, so the first load has to end exactly where
    // the second begins.
    FPlacesList->LoadFromStream(aStream, aVersion);
    FDBTasksCountOnOpen = FTaskTreeRoot->LoadFromStream(aStream, aVersion);
}

void TTavoroDataBase::ReadSection2(QIODevice &aStream, qint32 v)
{
    // Since no object is marked in the stream, the version alone tells which ones are there. A
    // wrong limit or a swapped pair would make each later object read foreign bytes.
    FArchiveSettings->LoadFromStream(aStream);
    if (v > 8) {
        for (TGUID &bookmark : FOutlineBookmarks)
            bookmark = ReadGUID(aStream);
        ReadDeletedItems(aStream, FASyncDeletedTasks);
        ReadDeletedItems(aStream, FASyncDeletedPlaces);
    }
    if (v > 10)
        FDefaultReminderSettings->LoadFromStream(aStream);
    if (v > 12)
        FZUVSyncManager->LoadFromStream(aStream);
    if (v > 13) {
        FToDoViewManager->LoadFromStream(aStream);
        CheckFixManualOderingIngegrity();
        FTaskPropertisSectionsSettings->LoadFromStream(aStream);
        FToDoFilterSectionsSettings->LoadFromStream(aStream);
        FCustomListManager->LoadFromStream(aStream);
        FRTEContentToSave = ReadStreamString(aStream);
        ReadInt32(aStream);
    }
    if (v > 14)
        FPocketModListManager->LoadFromStream(aStream);
    if (v > 17) {
        TOutlineViewsColumns_Deprecated().LoadFromStream(aStream);
        FAutoFormatImageLibrary->LoadFromStream(aStream);
        FAutoFormatManager->LoadFromStream(aStream);
        FFlagsList->LoadFromStream(aStream);
        ReadDeletedItems(aStream, FASyncDeletedFlags);
    }
    if (v > 19)
        FPriorityCalcConsts.SetOverdueBoosting(ReadBool(aStream));
    if (v > 21)
        FSearchResultColumns->LoadFromStream(aStream);
    if (v > 26)
        FWiFiServerSyncProfile->LoadFromStream(aStream);
    if (v > 30)
        FWorkspaces->LoadFromStream(aStream);
    if (v > 40) {
        FAutoSyncLastFileLocation = ReadStreamString(aStream);
        ReadBool(aStream); // the option is always on after loading
    }
    if (v > 41) {
        // A line takes at least 4 bytes and its stamp 8, so a count of 5 needs at least 60 bytes.
        const qint32 n = ReadItemCount(aStream, 4 + 8);
        for (qint32 i = 0; i < n; ++i) {
            const QString line = ReadStreamString(aStream);
            const qint64 stamp = ReadInt64(aStream);
            // A stored line replaces the one that clearing the database made (the creation
            // date), so that the file's value is the one found by name.
            const qsizetype separator = line.indexOf(QLatin1Char('='));
            // "Name=Value" gives "Name". A line with no "=" or one at its very start has an empty
            // name; it is added and replaces nothing.
            const QString name = separator < 0 ? QString() : line.left(separator);
            const int existing = name.isEmpty() ? -1 : FCustomProfileConfigParams.IndexOfName(name);
            if (existing >= 0)
                FCustomProfileConfigParams.Put(existing, line);
            else
                FCustomProfileConfigParams.Add(line);
            // A stamp of 0 stands for none, as in WriteSection2, so an entry left under this name
            // is removed.
            if (stamp != 0)
                FCustomProfileConfigStamps.insert(name, stamp);
            else
                FCustomProfileConfigStamps.remove(name);
        }
    }
    if (v > 45) {
        FZUVCalendarSyncManager->LoadFromStream(aStream);
        QStringList deleted;
        ReadStreamStrings(aStream, deleted);
        for (const QString &id : deleted)
            FCalendarSyncDeletedTasks.Add(id);
    }
    if (v > 48) {
        FTriggerActionManager->LoadFromStream(aStream);
        FZUVDashboardManager->LoadFromStream(aStream);
        const qint32 reviewType = ReadInt32(aStream);
        // Ordinals outside the recurrence types (a damaged file) keep the default.
        if (reviewType >= olRecursDaily && reviewType <= olRecursHourly && reviewType != olNop)
            FDefaultReviewRecurrenceType = quint8(reviewType);
        FDefaultReviewEvery = ReadInt32(aStream);
    }
}

void TTavoroDataBase::AfterBodyRead(qint32 aVersion)
{
    // Manual orders are compacted every few days, or when the clock went back.
    // The stored day comes from the file: any Int32 is compared without overflow.
    const qint32 today = qint32(std::floor(TEnvironment::Get().Now()));
    // With a stored day of 100, nothing happens on day 102, while day 103 and day 99 both compact.
    // The day is then renewed, so the next run is three days off.
    if (qint64(today) - FDBLatestOptimizationDate >= 3 || today < FDBLatestOptimizationDate) {
        CompactManualSortIndexesAllViews();
        FDBLatestOptimizationDate = today;
    }
    // The writer refuses version 49, so a database saved after the repair carries another number
    // and is not repaired again.
    if (aVersion == 49)
        RepairDuplicateGUIDs();
}

// Files of one release could give two tasks one GUID; each such task gets a fresh identity
// (recorded as deleted under the old one when a device knows it).
void TTavoroDataBase::RepairDuplicateGUIDs()
{
    std::vector<TTaskNode *> duplicates;
    {
        // The index is emptied and serves as the lookup for the walk, so its lock is held until it
        // has been emptied again at the end.
        QMutexLocker lock(&FTaskNodesSortedByGUIDs.CriticalSection());
        FTaskNodesSortedByGUIDs.Clear();
        // With A, B and C sharing one GUID, meeting B lists A and B, and meeting C finds A again
        // but lists only C. The first holder is listed as well, so no task keeps the shared GUID.
        auto listOnce = [&duplicates](TTaskNode *aTask) {
            if (std::find(duplicates.begin(), duplicates.end(), aTask) == duplicates.end())
                duplicates.push_back(aTask);
        };
        FTaskTreeRoot->IterateThroughAllChildren(
            [&](TTaskNode *aTask) {
                if (TTaskNode *first = FTaskNodesSortedByGUIDs.FindTaskNode(aTask->GUID())) {
                    listOnce(first);
                    listOnce(aTask);
                } else {
                    FTaskNodesSortedByGUIDs.Add(aTask);
                }
            },
            true);
        // GUIDs change only after the walk, which has to compare them as they were read.
        for (TTaskNode *task : duplicates) {
            // A date of 0 means there has been no sync, so there is no device to be told about the
            // old GUID.
            if (FActiveSyncLastSyncDateTime != 0) {
                // The deletion is the device's business: no calendar deletion goes with it.
                const QString eventID = task->CalendarEventID();
                task->SetCalendarEventID(QString());
                // Must come before SetGUID, since the old GUID is the one to record. The event ID
                // is put back right after, as the task itself lives on.
                RecordDeletedTask(task);
                task->SetCalendarEventID(eventID);
            }
            task->SetGUID(TEnvironment::Get().NewGUID());
            task->UpdateModificationStamp();
            LogByCategory(QStringLiteral("[d] ") + task->Caption(), 1);
        }
        // The entries were added under the old GUIDs, so they are dropped and the index is flagged
        // for rebuilding while the lock is still held.
        FTaskNodesSortedByGUIDs.Clear();
        FTasksGUIDIndexRebuildNeeded = true;
    }
    // No tracker is installed: the report of the duplicates goes nowhere.
}
