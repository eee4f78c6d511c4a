/*
 * Applies one received CSV exchange to the database and reports whether anything changed. The
 * entry points prepare log, reader and clean-up, then the applier works through the sections in a
 * fixed order: version, contexts, flags, tasks, starred order, options. The reader is a shared
 * cursor: a section is opened, stepped row by row, and the row methods read whatever row it stands
 * on. Received data for an item that was also changed locally go into a detached copy and wait as
 * a conflict. Conflicts are settled after the last section, and task deletions follow only if the
 * user did not abort.
 */
#include "sync/CSVExchangeApplier.h"
#include "sync/CSVExchangeApplierImpl.h"

#include "dbsettings/ManualSortIndex.h"
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/LogManager.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "sync/CSVExchangeFormat.h"
#include "sync/CSVExchangeWriter.h"

#include <functional>

using namespace CSVExchange;

namespace csvapply {

namespace {

QString Quoted(const QString &aText)
{
    return QLatin1Char('"') + aText + QLatin1Char('"');
}

// The stamp is printed as unsigned, so a negative one appears as a large number: -1 gives
// 18446744073709551615.
QString StampText(qint64 aStamp)
{
    return QString::number(static_cast<quint64>(aStamp));
}

// Gives 0 to 15, or -1 for any other character, which HexByte takes as the sign of bad input. For
// example 'c' gives 99 - 97 + 10 = 12.
int HexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// One or two hexadecimal digits as a byte; anything else is a conversion error.
quint8 HexByte(const QString &aDigits)
{
    int value = 0;
    // Builds the value from the left: "1F" gives 1, then 1 * 16 + 15 = 31. It only stops at a bad
    // character; whether the text is acceptable is decided by the second loop.
    for (QChar c : aDigits) {
        const int d = HexDigit(c);
        if (d < 0)
            break;
        value = value * 16 + d;
    }
    // Empty text counts as invalid. DecodeOpenHours relies on this: mid() past the end of a short
    // text returns an empty string, which must raise an error and not become a zero byte.
    bool valid = !aDigits.isEmpty();
    for (QChar c : aDigits)
        valid = valid && HexDigit(c) >= 0;
    if (!valid)
        throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(aDigits));
    // Two digits give at most 255, so nothing is lost in the cast. The limit of two digits is kept
    // by the callers and is not checked here.
    return static_cast<quint8>(value);
}

// The context's schedule from its handheld form: empty text is 84 zero bytes; otherwise each
// byte is two hexadecimal digits, so a short text or a stray character is a conversion error.
TZUVPPCClosedHoursArray DecodeOpenHours(const QString &aText)
{
    TZUVPPCClosedHoursArray bytes{};
    if (aText.isEmpty())
        return bytes;
    // Byte i comes from characters 2i and 2i + 1, so byte 3 is read from characters 6 and 7. Text
    // beyond the last pair needed is not looked at.
    for (int i = 0; i < static_cast<int>(bytes.size()); ++i)
        bytes[static_cast<size_t>(i)] = HexByte(aText.mid(2 * i, 2));
    return bytes;
}

// A flag's icon from its hexadecimal text: nothing for '' or one character, a last odd
// character ignored.
QByteArray IconBytes(const QString &aText)
{
    QByteArray bytes;
    if (aText.size() < 2)
        return bytes;
    bytes.reserve(aText.size() / 2);
    // Stops when no full pair is left: five characters give the pairs at 0 and 2. A bad digit
    // inside a pair still raises the conversion error of HexByte.
    for (qsizetype i = 0; i + 1 < aText.size(); i += 2)
        bytes.append(static_cast<char>(HexByte(aText.mid(i, 2))));
    return bytes;
}

// Runs the clean-up of an apply however it ends.
class TScopeExit
{
public:
    explicit TScopeExit(std::function<void()> aFun) : FFun(std::move(aFun)) {}
    ~TScopeExit()
    {
        // Destructors are noexcept by default, so an exception leaving this one would terminate
        // the program. When a step of FFun throws, the steps after it are not run.
        try {
            FFun();
        } catch (...) {
            // A clean-up failure must not replace the exception that ended the apply.
        }
    }
    // A copy would run the same clean-up a second time.
    TScopeExit(const TScopeExit &) = delete;
    TScopeExit &operator=(const TScopeExit &) = delete;

private:
    std::function<void()> FFun;
};

// Carries over the location values that Assign and AssignAllData leave out, so it has to accompany
// them wherever a context is copied whole. LocationName is not among the values copied.
void CopyLocation(const TTaskPlace &aFrom, TTaskPlace &aTo)
{
    aTo.SetLatitude(aFrom.Latitude());
    aTo.SetLongitude(aFrom.Longitude());
    aTo.SetRadius(aFrom.Radius());
    aTo.SetNotifyWhenArrive(aFrom.NotifyWhenArrive());
    aTo.SetNotifyWhenLeave(aFrom.NotifyWhenLeave());
}

// Any value other than the two one-way directions is described as synchronization in both
// directions.
QString SyncDirectionText(qint32 aDirection)
{
    switch (aDirection) {
    case sdDesktopToDevice:
        return QStringLiteral("Local  -> Remote (local data overrides remote data)");
    case sdDeviceToDesktop:
        return QStringLiteral("Local  <- Remote (remote data overrides local data)");
    default:
        return QStringLiteral("Local <-> Remote (the data are synchronized in both directions)");
    }
}

} // namespace

// Accepts a GUID with or without braces and reports failure by its result, which lets a caller
// skip a bad row. Braces are added only when the opening one is absent; text that starts with one
// is passed on as it is, apart from the trimming.
bool TryGUIDText(const QString &aText, TGUID &aGUID)
{
    const QString t = Trim(aText);
    return TryStrToGUID(t.startsWith(QLatin1Char('{')) ? t : QLatin1Char('{') + t + QLatin1Char('}'), aGUID);
}

TCSVExchangeApplier::TCSVExchangeApplier(TTavoroDataBase &aDataBase, const TApplyModificationsParams &aParams,
                                         TLogManager &aLog, TCSVDataSetUTF8 &aReader, bool aSlaveMode,
                                         const TZUVSyncParams *aSyncParams, const QString &aSyncRootGUIDstr,
                                         qint64 aStartStamp)
    : FDB(aDataBase), FParams(aParams), FLog(aLog), FDS(aReader), FSlaveMode(aSlaveMode), FSyncParams(aSyncParams),
      FSyncRootGUIDstr(aSyncRootGUIDstr), FStartStamp(aStartStamp)
{
    TGUID root;
    // Empty or unreadable text leaves FSyncRoot unset by this constructor. DeletionStandsFor tests
    // the text and not the task found, so a root that cannot be found still counts there as a
    // given root.
    if (!aSyncRootGUIDstr.isEmpty() && TryGUIDText(aSyncRootGUIDstr, root))
        FSyncRoot = FDB.FindTaskByGUIDExSearch(root);
    // This index serves every context lookup by GUID during the apply. Code that adds or removes a
    // context has to change the index too, otherwise a lookup could return a destroyed context or
    // miss a new one.
    FPlacesByGUID.Rebuild(FDB.PlacesList());
}

TCSVExchangeApplier::~TCSVExchangeApplier() = default;

// Runs the sections and then the follow-up steps. Contexts, flags and starred order depend on the
// sync parameters, while tasks and options are always processed. Failures surface as exceptions,
// and this method does not undo rows that were applied before one.
bool TCSVExchangeApplier::Run()
{
    const qint32 errorsBefore = FLog.ErrorsCount();
    LogSettings();
    ProcessSysVersions();
    if (SyncContexts(FSyncParams))
        ProcessContexts();
    if (SyncFlags(FSyncParams))
        ProcessFlags();
    ProcessTasks();
    if (SyncStars(FSyncParams))
        ProcessStarredOrder();
    ProcessConfig();

    // An abort is remembered, not thrown at once, because PostProcessing has to run for the rows
    // already applied. Only the task deletions are left out.
    bool aborted = false;
    if (FConflicts.Count() > 0 && !ResolveConflicts()) {
        FLog.AddWarning(QStringLiteral("The conflict resolution process has been aborted by user."));
        aborted = true;
    }
    if (!aborted)
        ProcessTaskDeletions();
    PostProcessing();

    if (aborted)
        throw TExSyncConflictResolutionAbortedByUser(QStringLiteral("Conflict resolution process has been aborted"));
    // Errors a caller's log counted before this apply are not this apply's.
    if (FLog.ErrorsCount() > errorsBefore)
        throw TExErrorsDuringCSVProcessing(QStringLiteral("Errors during processing"));
    // Deleted contexts and flags set FChanged. The comparison adds whatever moved the database's
    // stamp on since the apply began, such as stamps given to updated items.
    return FChanged || FDB.ActiveSyncModificationStamp() != FStartStamp;
}

void TCSVExchangeApplier::LogSettings()
{
    FLog.AddLog(QStringLiteral("Applying data received from remote storage via CSV file"));
    FLog.AddLog(QStringLiteral("Sync settings (Desktop side):"));
    FLog.AddLog(QStringLiteral("  ZUV data file:          ") + SyncParamText(FParams.QZFileName));
    FLog.AddLog(QStringLiteral("  CSV file:               ") + SyncParamText(FParams.CsvFileName));
    FLog.AddLog(QStringLiteral("  Synchronization method: ") + SyncDirectionText(FParams.SyncDirection));
    FLog.AddLog(QStringLiteral("  Log file:               ") + SyncParamText(FParams.LogFileName));
    FLog.AddLog(QStringLiteral("  Min modification stamp: %1").arg(FParams.MinTimeStamp));
    FLog.AddLog(SyncVersionLogLine());
}

void TCSVExchangeApplier::ProcessSysVersions()
{
    if (!FDS.OpenSection(SecSysVersions))
        return;
    FLog.AddLog(QStringLiteral("--- Process CSV version"));
    // Only the first row of the section is read. KFileVersion is the fallback when the row does
    // not give a version.
    FFileVersion = FDS.AsInteger(QStringLiteral("FileVersion"), KFileVersion);
}

// Tells whether an item was changed locally after the last exchange but before this apply. With a
// minimum of 100 and a start stamp of 250, stamps 101 to 250 conflict; 100 is old news, and 251
// was given during this apply, so it is no local edit. When the device's data override the
// desktop's, there are no conflicts.
bool TCSVExchangeApplier::IsConflict(qint64 aStamp) const
{
    if (FParams.SyncDirection == sdDeviceToDesktop)
        return false;
    return FParams.MinTimeStamp < aStamp && aStamp <= FStartStamp;
}

// Writes the row the reader stands on as "name=value; " pairs. In the error handlers this is the
// row being worked on when the exception came.
QString TCSVExchangeApplier::RecordText() const
{
    QString s;
    for (int i = 0; i < FDS.FieldCount(); ++i)
        s += FDS.FieldNames(i) + QLatin1Char('=') + FDS.Fields(i) + QStringLiteral("; ");
    return s;
}

// Answers whether a locally deleted item must stay deleted although the device still sends it. It
// is more than a query: when the device's data win, it also removes the deletion record. Call it
// only when the item is about to be created again.
bool TCSVExchangeApplier::DeletionStandsFor(TDeletedKind aKind, const TGUID &aGUID, bool aTask)
{
    const TListDeletedItemsGUID &list = aKind == dkPlace ? FDB.ASyncDeletedPlaces()
        : aKind == dkFlag                                ? FDB.ASyncDeletedFlags()
                                                         : FDB.ASyncDeletedTasks();
    // Without a deletion record nothing stands against creating the item.
    if (!list.FindItem(aGUID))
        return false;
    // The local deletion wins unless the device's data do (for tasks: without a sync root).
    if (FParams.SyncDirection != sdDeviceToDesktop && (!aTask || FSyncRootGUIDstr.isEmpty()))
        return true;
    // The item is coming back, so its deletion record has to go; left in place, the database would
    // hold both the item and the note that it was deleted.
    if (aKind == dkPlace)
        FDB.ForgetASyncDeletedPlace(aGUID);
    else if (aKind == dkFlag)
        FDB.ForgetASyncDeletedFlag(aGUID);
    else
        FDB.ForgetASyncDeletedTask(aGUID);
    return false;
}

// ---- Contexts ------------------------------------------------------------------------------

TTaskPlace *TCSVExchangeApplier::FindCreatePlace(const TGUID &aGUID, bool &aCreated)
{
    // The result is nullptr when the local deletion stands, and callers then skip the row or the
    // relation. aCreated becomes true only for a context made by this call, which is what permits
    // DropNewPlace later.
    aCreated = false;
    if (TTaskPlace *place = FPlacesByGUID.FindTaskPlace(aGUID))
        return place;
    if (DeletionStandsFor(dkPlace, aGUID, false))
        return nullptr;
    // The context starts without a name, and its own row fills it in. The GUID must be set before
    // the context enters the index, which is searched by GUID.
    TTaskPlace *place = FDB.PlacesList().AddNewItem(QString());
    place->SetGUID(aGUID);
    FPlacesByGUID.Add(place);
    aCreated = true;
    return place;
}

// Takes back a context created for a row that then failed, so that no half-filled one remains.
// aPlace must not be used after this call.
void TCSVExchangeApplier::DropNewPlace(TTaskPlace *aPlace)
{
    int pos = -1;
    // The entry leaves the index while the context still exists, since its GUID is needed to find
    // the position. The comparison makes sure that the entry removed belongs to this very context.
    if (FPlacesByGUID.FindTaskPlace(aPlace->GUID(), pos) == aPlace)
        FPlacesByGUID.Delete(pos);
    // Never existed as far as any device knows: no deletion record.
    FDB.IncProcessDeletion();
    FDB.PlacesList().RemovePlace(aPlace->ID());
    FDB.DecProcessDeletion();
}

// Works in three passes: deletions, relations, then the context rows. The relations are collected
// first because ApplyPlaceRow needs the complete set of included contexts for its row. An
// exception in any pass is logged with the current row and passed on, which ends the apply.
void TCSVExchangeApplier::ProcessContexts()
{
    try {
        FLog.AddLog(QStringLiteral("--- Process Deleted Contexts"));
        if (FDS.OpenSection(SecPlacesDeleted)) {
            for (; !FDS.Eof(); FDS.Next()) {
                const QString text = FDS.AsString(QStringLiteral("PlaceUID"), QString());
                TGUID guid;
                // An unreadable GUID costs only this deletion: it is logged as a warning and the
                // loop goes on.
                if (!TryGUIDText(text, guid)) {
                    FLog.AddWarning(QStringLiteral("Invalid GUID in deleted places: \"%1\". Skipped.").arg(text));
                    continue;
                }
                int pos = -1;
                TTaskPlace *place = FPlacesByGUID.FindTaskPlace(guid, pos);
                if (!place) {
                    FLog.AddLog(
                        QStringLiteral("[-c] Trying to delete context with GUID %1. It was not found on desktop "
                                       "(already deleted?)")
                            .arg(GUIDToStrAlways(guid)));
                    continue;
                }
                // The log line and the index entry come before RemovePlace, because the caption
                // and the context are gone afterwards.
                FLog.AddLog(QStringLiteral("[-c] context DELETED: %1").arg(ShortTextForLog(place->Caption())));
                FPlacesByGUID.Delete(pos);
                FDB.PlacesList().RemovePlace(place->ID());
                FChanged = true;
            }
        }

        FLog.AddLog(QStringLiteral("--- Process Included Contexts"));
        if (FDS.OpenSection(SecPlaceRelations)) {
            for (; !FDS.Eof(); FDS.Next()) {
                const QString parent = FDS.AsString(QStringLiteral("ParentPlaceUID"), QString());
                // A relation without a parent is skipped, but it is logged as an error. The
                // remaining rows are still applied, and Run throws at its end because the error
                // count has risen.
                if (Trim(parent).isEmpty()) {
                    FLog.AddError(QStringLiteral("Skipping CSV line: ") + RecordText());
                    continue;
                }
                const QString included = FDS.AsString(QStringLiteral("PlaceUID"), QString());
                // All rows with the same parent are gathered in one entry. A row with an empty
                // PlaceUID still creates the parent's entry but adds nothing to it.
                TGUIDIncludedGUIDs *entry = FPlaceRelations.FindCreateGUIDItem(parent);
                if (!included.isEmpty())
                    entry->AddIncludedGUID(included);
            }
        }

        FLog.AddLog(QStringLiteral("--- Process Contexts"));
        if (FDS.OpenSection(SecPlaces)) {
            for (; !FDS.Eof(); FDS.Next()) {
                const TGUID guid = StrToGUIDBraced(FDS.AsString(QStringLiteral("UID")));
                bool created = false;
                TTaskPlace *place = FindCreatePlace(guid, created);
                // The context was deleted locally and that deletion wins, so the received row is
                // ignored.
                if (!place)
                    continue;
                try {
                    ApplyPlaceRow(place, created);
                } catch (...) {
                    // Only a context created for this row is removed again. One that existed
                    // before stays, and in both cases the exception goes on to the outer handler.
                    if (created)
                        DropNewPlace(place);
                    throw;
                }
            }
        }
    } catch (const Exception &e) {
        FLog.AddError(QStringLiteral("Error during processing contexts: ") + e.Message());
        FLog.AddError(QStringLiteral("CSV state: ") + RecordText());
        throw;
    }
}

// Compares the current row with the context. Fields and fallback values must match those in
// ApplyPlaceRow: a field missing here would let a real change be skipped, and a different fallback
// would report a change where writing the row alters nothing.
bool TCSVExchangeApplier::PlaceRowDiffers(const TTaskPlace &p, const TGUIDIncludedGUIDs *aRelations)
{
    if (FDS.AsString(QStringLiteral("Caption")) != p.Caption())
        return true;
    if (FDS.AsBoolean(QStringLiteral("HideFromTodo"), false) != p.DoNotShowInFilter())
        return true;
    if (FDS.AsBoolean(QStringLiteral("HideFromItemProps"), false) != p.DoNotShowInSelector())
        return true;
    if (FDS.AsInteger(QStringLiteral("Hotkey"), p.ShortCut()) != p.ShortCut())
        return true;
    if (FDS.AsString(QStringLiteral("Note"), QString()) != p.Notes())
        return true;
    // The Latitude column stands for the whole location group. A file without it says nothing
    // about locations, so the local ones are neither compared nor overwritten.
    if (FDS.IsFieldExists(QStringLiteral("Latitude"))) {
        if (FDS.AsDouble(QStringLiteral("Latitude"), -1000) != p.Latitude()
            || FDS.AsDouble(QStringLiteral("Longitude"), -1000) != p.Longitude()
            || FDS.AsInteger(QStringLiteral("Radius"), -1) != p.Radius()
            || FDS.AsBoolean(QStringLiteral("NotifyWhenArrive"), p.NotifyWhenArrive()) != p.NotifyWhenArrive()
            || FDS.AsBoolean(QStringLiteral("NotifyWhenLeave"), p.NotifyWhenLeave()) != p.NotifyWhenLeave())
            return true;
    }
    // The received hours are decoded into a schedule and compared in that form, so differences in
    // the text alone, such as upper or lower case digits, do not count as a change.
    TTaskPlaceOpenCloseSchedule schedule;
    schedule.DecodeFromZUVPPC(DecodeOpenHours(FDS.AsString(QStringLiteral("OpenHours"), QString())));
    if (!schedule.IsEqual(p.OpenCloseSchedule()))
        return true;
    // Included contexts are compared by GUID because the numeric IDs are local to this database. A
    // context without relation rows is compared with nullptr.
    return !FDB.SameIncludedPlacesAsGUIDList(&p, aRelations ? &aRelations->IncludedGUIDs : nullptr);
}

// Writes the current row either into the context itself or, on a conflict, into a copy that waits
// for the user's decision. An unchanged row leaves the context alone and gives it no new stamp, so
// it does not look edited at the next exchange.
void TCSVExchangeApplier::ApplyPlaceRow(TTaskPlace *aPlace, bool aNew)
{
    // Read before anything is written, since the update at the end replaces it. It decides about
    // the conflict and is also the stamp shown in the log, so the log gives the old value.
    const qint64 stamp = aPlace->ModificationStamp();
    TGUIDIncludedGUIDs *relations = FPlaceRelations.FindGUIDItem(aPlace->GUID());
    if (!PlaceRowDiffers(*aPlace, relations)) {
        FLog.AddLog(QStringLiteral("[ i] context was not changed (skipped): ")
                    + Quoted(ShortTextForLog(aPlace->Caption())));
        return;
    }

    // A context created for this row has no local edits to protect, and in slave mode the received
    // data are taken without asking.
    const bool conflict = !aNew && !FSlaveMode && IsConflict(stamp);
    std::unique_ptr<TTaskPlace> copy;
    TTaskPlace *target = aPlace;
    if (conflict) {
        // The copy is bound to no database, so creating and destroying it takes no stamp and
        // records no deletion.
        copy = std::make_unique<TTaskPlace>(nullptr);
        // The copy starts as a full image of the local context, location included. Fields that the
        // row does not give, such as an absent Hotkey, therefore keep their local values in the
        // copy.
        copy->AssignAllData(*aPlace);
        CopyLocation(*aPlace, *copy);
        target = copy.get();
    }

    // The row defines the complete set of included contexts. The old IDs are cleared first and
    // refilled below, so a context without relation rows ends up including none.
    target->IncludedIDs().clear();
    const QString caption = FDS.AsString(QStringLiteral("Caption"));
    // Outside slave mode the received caption goes through GetUniqName, so the stored name may
    // differ from the one in the file. In slave mode it is stored exactly as received.
    if (caption != target->Caption())
        target->SetCaption(FSlaveMode ? caption : FDB.PlacesList().GetUniqName(caption, target));
    target->SetDoNotShowInFilter(FDS.AsBoolean(QStringLiteral("HideFromTodo"), false));
    target->SetDoNotShowInSelector(FDS.AsBoolean(QStringLiteral("HideFromItemProps"), false));
    target->OpenCloseSchedule().DecodeFromZUVPPC(DecodeOpenHours(FDS.AsString(QStringLiteral("OpenHours"), QString())));
    target->SetShortCut(static_cast<TShortCut>(FDS.AsInteger(QStringLiteral("Hotkey"), target->ShortCut())));
    target->SetNotes(FDS.AsString(QStringLiteral("Note"), QString()));
    if (FDS.IsFieldExists(QStringLiteral("Latitude"))) {
        target->SetLatitude(FDS.AsDouble(QStringLiteral("Latitude"), -1000));
        target->SetLongitude(FDS.AsDouble(QStringLiteral("Longitude"), -1000));
        target->SetRadius(FDS.AsInteger(QStringLiteral("Radius"), -1));
        target->SetNotifyWhenArrive(FDS.AsBoolean(QStringLiteral("NotifyWhenArrive"), target->NotifyWhenArrive()));
        target->SetNotifyWhenLeave(FDS.AsBoolean(QStringLiteral("NotifyWhenLeave"), target->NotifyWhenLeave()));
    }
    if (relations) {
        // An included context whose own row comes later is created here without a name, so that
        // its ID can be stored now. Its row then finds it by GUID and fills it in. One whose local
        // deletion stands is left out.
        for (const QString &text : relations->IncludedGUIDs.Strings()) {
            bool created = false;
            if (TTaskPlace *included = FindCreatePlace(StrToGUIDBraced(text), created))
                target->IncludedIDs().append(included->ID());
        }
    }

    if (conflict) {
        const TGUID guid = aPlace->GUID();
        // The item takes over the copy, while aPlace keeps its data and its stamp until
        // ResolveConflicts. The same GUID is given for both sides.
        FConflicts.Add(std::make_unique<TSyncConflictItem>(aPlace, std::move(copy), 0.0, 0.0, guid, guid));
        FLog.AddWarning(QStringLiteral("CONFLICT: Context was changed on Desktop and Remote storage. Asking user for "
                                       "resolution. ")
                        + Quoted(ShortTextForLog(aPlace->Caption())));
        return;
    }
    // Reached only when aPlace itself was written.
    aPlace->UpdateModificationStamp();
    FLog.AddLog((aNew ? QStringLiteral("[+c] new context ADDED: \"%1\" (TimeStamp: %2)")
                      : QStringLiteral("[*c] context UPDATED: \"%1\" (TimeStamp: %2)"))
                    .arg(ShortTextForLog(aPlace->Caption()), StampText(stamp)));
}

// ---- Flags ---------------------------------------------------------------------------------

TTaskFlag *TCSVExchangeApplier::FindCreateFlag(const TGUID &aGUID, bool &aCreated)
{
    // Same contract as FindCreatePlace, but flags are looked up in the database's own list, so
    // there is no second index to keep in step.
    aCreated = false;
    if (TTaskFlag *flag = FDB.FlagsList().FindByGUID(aGUID))
        return flag;
    if (DeletionStandsFor(dkFlag, aGUID, false))
        return nullptr;
    TTaskFlag *flag = FDB.FlagsList().AddNewItem(QString());
    flag->SetGUID(aGUID);
    aCreated = true;
    return flag;
}

// Undoes FindCreateFlag for a row that failed. Deletion processing is raised around the removal,
// as in DropNewPlace, because this flag needs no deletion record.
void TCSVExchangeApplier::DropNewFlag(TTaskFlag *aFlag)
{
    FDB.IncProcessDeletion();
    FDB.FlagsList().RemoveFlag(aFlag->ID());
    FDB.DecProcessDeletion();
}

void TCSVExchangeApplier::ProcessFlags()
{
    // Follows ProcessContexts without the relations pass: deletions first, then the rows. An
    // exception is logged with the current row and ends the apply.
    try {
        FLog.AddLog(QStringLiteral("--- Process Deleted Flags"));
        if (FDS.OpenSection(SecFlagsDeleted)) {
            for (; !FDS.Eof(); FDS.Next()) {
                const QString text = FDS.AsString(QStringLiteral("FlagUID"), QString());
                TGUID guid;
                if (!TryGUIDText(text, guid)) {
                    FLog.AddWarning(QStringLiteral("Invalid GUID in deleted flags: \"%1\". Skipped.").arg(text));
                    continue;
                }
                TTaskFlag *flag = FDB.FlagsList().FindByGUID(guid);
                if (!flag) {
                    FLog.AddLog(QStringLiteral("[-c] Trying to delete flag with GUID %1. It was not found on desktop "
                                               "(already deleted?)")
                                    .arg(GUIDToStrAlways(guid)));
                    continue;
                }
                // The caption is logged before RemoveFlag because the flag is gone afterwards.
                FLog.AddLog(QStringLiteral("[-c] flag DELETED: %1").arg(flag->Caption()));
                FDB.FlagsList().RemoveFlag(flag->ID());
                FChanged = true;
            }
        }

        FLog.AddLog(QStringLiteral("--- Process Flags"));
        if (FDS.OpenSection(SecFlags)) {
            for (; !FDS.Eof(); FDS.Next()) {
                const TGUID guid = StrToGUIDBraced(FDS.AsString(QStringLiteral("UID")));
                bool created = false;
                TTaskFlag *flag = FindCreateFlag(guid, created);
                if (!flag)
                    continue;
                try {
                    ApplyFlagRow(flag, created);
                } catch (...) {
                    // A new flag whose row could not be applied is removed before the exception
                    // goes on; an existing one stays.
                    if (created)
                        DropNewFlag(flag);
                    throw;
                }
            }
        }
    } catch (const Exception &e) {
        FLog.AddError(QStringLiteral("Error during processing flags: ") + e.Message());
        FLog.AddError(QStringLiteral("CSV state: ") + RecordText());
        throw;
    }
}

// Applies the current row to the flag or, on a conflict, to a copy. All values are read into
// locals first, so a value that cannot be converted raises its error before the flag is touched.
void TCSVExchangeApplier::ApplyFlagRow(TTaskFlag *aFlag, bool aNew)
{
    const qint64 stamp = aFlag->ModificationStamp();
    const QString caption = FDS.AsString(QStringLiteral("Caption"));
    const bool hidden = FDS.AsBoolean(QStringLiteral("HideInSelector"), false);
    const qint32 index = FDS.AsInteger(QStringLiteral("Index"));
    const qint32 shortcut = FDS.AsInteger(QStringLiteral("Shortcut"));
    const QString icon = FDS.AsString(QStringLiteral("Icon"), QString());
    // Icons are compared as hexadecimal text without regard to case, so "0a" and "0A" are the same
    // icon and cause no update.
    const bool changed = caption != aFlag->Caption() || hidden != aFlag->DoNotShowInFlagSelector()
        || index != aFlag->Index() || shortcut != aFlag->ShortCut()
        || QString::compare(FDB.FlagsList().FlagIconToHexStr(aFlag), icon, Qt::CaseInsensitive) != 0;
    if (!changed) {
        FLog.AddLog(QStringLiteral("[ i] flag was not changed (skipped): ") + Quoted(aFlag->Caption()));
        return;
    }
    // Decoded before any field is set, so a bad digit cannot leave the flag with a new caption and
    // an old icon.
    const QByteArray iconBytes = IconBytes(icon);

    const bool conflict = !aNew && !FSlaveMode && IsConflict(stamp);
    std::unique_ptr<TTaskFlag> copy;
    TTaskFlag *target = aFlag;
    if (conflict) {
        // As with contexts, the copy has no database and begins as an image of the local flag.
        copy = std::make_unique<TTaskFlag>(nullptr);
        copy->AssignAllData(*aFlag);
        target = copy.get();
    }
    // Unlike a context's caption, this one is stored as received in either mode, without
    // GetUniqName.
    target->SetCaption(caption);
    target->SetDoNotShowInFlagSelector(hidden);
    target->SetIndex(index);
    target->SetShortCut(static_cast<TShortCut>(shortcut));

    if (conflict) {
        const TGUID guid = aFlag->GUID();
        auto item = std::make_unique<TSyncConflictItem>(aFlag, std::move(copy), 0.0, 0.0, guid, guid);
        // The copy does not hold the received icon. The bytes travel with the conflict item
        // instead, to be available if the device's side is chosen.
        item->SetDataStream(iconBytes);
        FConflicts.Add(std::move(item));
        FLog.AddWarning(
            QStringLiteral("CONFLICT: Flag was changed on Desktop and Remote storage. Asking user for resolution. ")
            + Quoted(aFlag->Caption()));
        return;
    }
    // Only the direct path sets the icon here; on a conflict the local flag keeps its own until
    // the user decides.
    aFlag->SetIcon(iconBytes);
    aFlag->UpdateModificationStamp();
    FLog.AddLog((aNew ? QStringLiteral("[+c] new flag ADDED: \"%1\" (TimeStamp: %2)")
                      : QStringLiteral("[*c] flag UPDATED: \"%1\" (TimeStamp: %2)"))
                    .arg(aFlag->Caption(), StampText(stamp)));
}

// ---- Starred order and options -------------------------------------------------------------

void TCSVExchangeApplier::ProcessStarredOrder()
{
    if (!FDS.OpenSection(SecStarredOrder))
        return;
    FLog.AddLog(QStringLiteral("--- Process Starred Manual Ordering"));
    TToDoView *view = FDB.GetStarredView();
    // A database without a starred view gets one now and the lookup is repeated. If there is still
    // no view, or it has no manual order, the section is left unapplied.
    if (!view) {
        FDB.ToDoViewManager().CreateDefaultToDoViews(&FDB.AutoFormatImageLibrary(), -1, tdvtStarred, QString(), false,
                                                     false);
        view = FDB.GetStarredView();
    }
    if (!view)
        return;
    TToDoManualSortIndex *index = view->ToDoManualSortIndex();
    if (!index)
        return;
    TGroupManualSortIndex *group = index->GetGroupManualSortIndexByName(QString(), true);
    // Each row has its own try block, unlike the context and flag rows, where one failure ends the
    // apply.
    for (; !FDS.Eof(); FDS.Next()) {
        try {
            recGUIDPos rec;
            rec.GUID = StrToGUIDBraced(FDS.AsString(QStringLiteral("UID")));
            rec.Pos = FDS.AsInteger(QStringLiteral("ItemIndex"));
            group->UpdateAddGUIDWithIndex(rec);
        } catch (const Exception &) {
            // A damaged row of the order only loses its own place.
        }
    }
}

// Stores one name and value pair among the custom parameters and keeps its stamp in step. An empty
// value deletes the parameter together with its stamp, and a value equal to the stored one changes
// nothing, not even the stamp.
void TCSVExchangeApplier::ApplyProfileParameter(const QString &aName, const QString &aValue)
{
    TStringList &params = FDB.CustomProfileConfigParams();
    QMap<QString, qint64> &stamps = FDB.CustomProfileConfigStamps();
    // The database's own creation date is kept nowhere else: a received value that is no date
    // would lose it with the next save, so only a readable date may take its place.
    if (aName.compare(TTavoroDataBase::ProfileDateParamName(), Qt::CaseInsensitive) == 0) {
        bool isDate = false;
        try {
            // The conversion is run only to see whether it throws; the comma operator drops its
            // result and yields true. An empty value is no date, so the creation date cannot be
            // deleted by sending it empty.
            isDate = !aValue.isEmpty() && (ISOTextToDateTime(aValue), true);
        } catch (const EConvertError &) {
        }
        if (!isDate) {
            FLog.AddLog(QStringLiteral("[ i] creation date kept (received \"%1\" is not a date)").arg(aValue));
            return;
        }
    }
    const int i = params.IndexOfName(aName);
    if (aValue.isEmpty()) {
        if (i >= 0) {
            // The stamp goes first because its key is read from the entry that the next line
            // deletes. The stored spelling of the name is used, which may differ from aName in
            // case.
            stamps.remove(params.Names(i));
            params.Delete(i);
        }
        return;
    }
    if (i < 0) {
        params.Add(aName + QLatin1Char('=') + aValue);
        stamps[aName] = FDB.NextModificationStamp(false);
        return;
    }
    const QString stored = params.ValueFromIndex(i);
    if (stored == aValue)
        return;
    // A profile date only ever moves back: the earliest one known on either side stays.
    const bool isDate = aName.startsWith(QStringLiteral("ProfileDate_"), Qt::CaseInsensitive);
    // The dates are compared as text, which follows the calendar for ISO dates of the same form.
    // With 2024-01-10 stored, a received 2023-12-31 replaces it and 2024-02-01 does not. Other
    // parameters take the received value in any case.
    if (!isDate || aValue < stored)
        params.Put(i, params.Names(i) + QLatin1Char('=') + aValue);
    // The stamp is renewed whenever the two values differed, even if the earlier stored date was
    // kept.
    stamps[params.Names(i)] = FDB.NextModificationStamp(false);
}

void TCSVExchangeApplier::ProcessConfig()
{
    if (!FDS.OpenSection(SecConfig))
        return;
    FLog.AddLog(QStringLiteral("--- Process Configuration"));
    // The desktop's options are kept if they changed after the minimum stamp, the device is not
    // set to win, and the minimum is not 0. With a minimum of 100 and an options stamp of 120 they
    // are kept; with a minimum of 0 the received ones are taken. This covers the named options
    // below, while profile parameters are applied regardless.
    const bool keepLocal = FDB.OptionsModificationStamp() > FParams.MinTimeStamp
        && FParams.ConflictResolution != crDeviceWins && FParams.MinTimeStamp != 0;
    if (keepLocal)
        FLog.AddLog(QStringLiteral("[ i] leave desktop options due to conflict resolution method."));
    for (; !FDS.Eof(); FDS.Next()) {
        try {
            const QString name = FDS.AsString(QStringLiteral("Name"));
            const QString value = FDS.AsString(QStringLiteral("Value"));
            // A reference, so the setters below change the database's own constants and not a
            // copy.
            TMPriorityConsts &consts = FDB.PriorityCalcConsts();
            if (name.compare(CfgSortType, Qt::CaseInsensitive) == 0) {
                // The file counts this option one lower than the database does: a received 0 is
                // set as 1. The option in the next branch is taken over without a shift.
                if (!keepLocal)
                    FDB.SetToDoOrderingMethod(FDS.AsInteger(QStringLiteral("Value")) + 1);
            } else if (name.compare(CfgComputedSortPriority, Qt::CaseInsensitive) == 0) {
                if (!keepLocal)
                    FDB.SetToDoOrderedBy(FDS.AsInteger(QStringLiteral("Value")));
            } else if (name.compare(CfgDDW, Qt::CaseInsensitive) == 0) {
                if (!keepLocal)
                    consts.Setddw(FDS.AsDouble(QStringLiteral("Value")));
            } else if (name.compare(CfgSDW, Qt::CaseInsensitive) == 0) {
                if (!keepLocal)
                    consts.Setsdw(FDS.AsDouble(QStringLiteral("Value")));
            } else if (name.compare(CfgWDW, Qt::CaseInsensitive) == 0) {
                if (!keepLocal)
                    consts.Setwgw(FDS.AsDouble(QStringLiteral("Value")));
            } else if (name.compare(CfgOverdueBoost, Qt::CaseInsensitive) == 0) {
                if (!keepLocal)
                    consts.SetOverdueBoosting(FDS.AsBoolean(QStringLiteral("Value")));
            } else {
                // A name that the name=value list cannot hold, or a value that would split
                // into several lines, would corrupt the stored parameters.
                const QString trimmedValue = Trim(value);
                // The test uses the trimmed value because that is the text stored. An equals sign
                // is refused only in the name, where it would move the border between name and
                // value.
                if (name.isEmpty() || name.contains(QLatin1Char('=')) || name.contains(QLatin1Char('\r'))
                    || name.contains(QLatin1Char('\n')) || trimmedValue.contains(QLatin1Char('\r'))
                    || trimmedValue.contains(QLatin1Char('\n')))
                    continue;
                ApplyProfileParameter(name, trimmedValue);
            }
        } catch (const Exception &) {
            // A damaged option row is left out.
        }
    }
}

// ---- Conflicts -----------------------------------------------------------------------------

bool TCSVExchangeApplier::ResolveConflicts()
{
    // The two sides are given names only for sync type 0; otherwise empty texts are passed.
    const bool named = FDB.CurrentSyncType() == 0;
    // The user decides about all conflicts before any item is touched, so returning false here
    // leaves every conflicting item with its local data and stamp.
    if (!ShowSyncConflictResolution(FConflicts, FDB.DBLoadedFromFile(), named ? QStringLiteral("Desktop") : QString(),
                                    named ? QStringLiteral("Device") : QString()))
        return false;

    FLog.AddLog(QStringLiteral("--- Process conflicted items: %1").arg(FConflicts.Count()));
    for (int i = 0; i < FConflicts.Count(); ++i) {
        TSyncConflictItem &item = *FConflicts.Items(i);
        switch (item.ConflictResolutionAction()) {
        case crDesktopWins:
            // The local data stay as they are and only the stamp is renewed; the received copy is
            // not used.
            item.UpdateDesktopModificationStamp();
            break;
        case crDeviceWins: {
            // The data are replaced first, because the reminder callback, the move and the new
            // stamps below have to work on the received state.
            item.ReplaceDesktopData();
            if (TTaskNode *task = item.DesktopTask()) {
                if (FDB.OnSyncUpdateTaskInRemindersWindow && task->ReminderCreated())
                    FDB.OnSyncUpdateTaskInRemindersWindow(task);
                // The copy's Index travelled with the data; the move keeps it.
                if (item.DesktopItemParentGUID() != item.RemoteItemParentGUID())
                    MoveOrQueue(task, item.RemoteItemParentGUID());
            } else if (TTaskPlace *place = item.DesktopPlace()) {
                // The copy of a context leaves the location out; it is received data too.
                if (const TTaskPlace *remote = item.RemotePlace())
                    CopyLocation(*remote, *place);
                place->UpdateModificationStamp();
            } else if (TTaskFlag *flag = item.DesktopFlag()) {
                flag->UpdateModificationStamp();
            }
            break;
        }
        default:
            // Without a decision the desktop item keeps its data and gets no new stamp.
            FLog.AddWarning(
                QStringLiteral("Conflict skipped: Desktop: \"%1\" Remote: \"%2\" ")
                    .arg(ShortTextForLog(item.DesktopItemCaption()), ShortTextForLog(item.RemoteItemCaption())));
            break;
        }
    }
    return true;
}

} // namespace csvapply

// ---- Entry points ------------------------------------------------------------------------------

bool ApplyCSVExchangeFile(TTavoroDataBase &aDataBase, const TApplyModificationsParams *anApplyModificationsParams,
                          bool bClearQZDatabase, TLogManager *aInLogMngr, bool aSlaveMode,
                          const TZUVSyncParams *aSyncParams, const QString &aSyncRootGUIDstr)
{
    if (!anApplyModificationsParams)
        throw TZUVInternalError(QStringLiteral("Internal error: no parameters for ApplyCSVExchangeFile."));
    const TApplyModificationsParams &params = *anApplyModificationsParams;
    // The database is cleared before the start stamp is read, so a stamp used up by the clearing
    // does not count as a change made by the apply.
    if (bClearQZDatabase)
        aDataBase.Clear(true);
    // Has two uses: it is the upper limit for local edits in IsConflict, and the baseline that Run
    // compares with to report a change. It must be read before the first row is applied.
    const qint64 startStamp = aDataBase.ActiveSyncModificationStamp();
    const QString csvFile = SyncParamText(params.CsvFileName);

    // A copy for support; the apply does not depend on it.
    const QString syncLog = aDataBase.ZUVSyncManager().LogManager().LogFileName();
    if (aDataBase.LogCSVFiles() && !syncLog.isEmpty()) {
        const QString header =
            QStringLiteral("\r\n\r\n\r\nv v v v v v v v v v v v v v v v v v v v v v Desktop received csv "
                           "v v v v v \r\n\r\n")
            + FormatDateTime(QStringLiteral("c"), Now(), TEnvironment::Get().FormatSettings())
            + QStringLiteral("\r\n\r\n");
        try {
            AppendTextFile(csvFile, syncLog + QStringLiteral(".csv"), header);
        } catch (const Exception &) { }
    }

    aDataBase.RebuildTaskNodesGUIDList();
    if (params.IsUTF8 != 1)
        throw TZUVInternalError(QStringLiteral("Internal error: only UTF8 encoding supported."));

    // Declared before cleanUp so that it is destroyed after it: the clean-up still writes to the
    // log. A log passed in by the caller stays the caller's.
    std::unique_ptr<TLogManager> ownLog;
    TLogManager *log = aInLogMngr;
    if (!log) {
        ownLog = std::make_unique<TLogManager>();
        if (params.LogEnabled)
            ownLog->SetLogFileName(SyncParamText(params.LogFileName));
        log = ownLog.get();
    }

    // The reader is created before the apply mode is raised, so an exception from its constructor
    // leaves the mode as it was.
    auto reader = std::make_unique<TCSVDataSetUTF8>(csvFile);
    // The mode is a counter and not a switch, so an apply inside another one does not end the
    // outer one's mode when it finishes.
    aDataBase.SetApplyCSVMode(aDataBase.ApplyCSVMode() + 1);
    std::unique_ptr<csvapply::TCSVExchangeApplier> applier;
    // Runs on success and on any exception from here on. The applier goes first because it refers
    // to the reader; the reader's warnings are taken before it is destroyed. The GUID index and
    // dependency counters are rebuilt last, when the apply mode is back at its former value.
    const csvapply::TScopeExit cleanUp([&] {
        applier.reset();
        aDataBase.SetApplyCSVMode(aDataBase.ApplyCSVMode() - 1);
        for (const QString &warning : reader->TakeWarnings())
            log->AddLog(warning);
        reader.reset();
        aDataBase.MarkToRebuildTaskNodesGUIDList();
        log->AddLog(QStringLiteral("   Before RebuildDependencyCounter"));
        aDataBase.RebuildGUIDIndexAndDependencyCounters();
        log->AddLog(QStringLiteral("   After RebuildDependencyCounter"));
    });
    applier = std::make_unique<csvapply::TCSVExchangeApplier>(aDataBase, params, *log, *reader, aSlaveMode, aSyncParams,
                                                              aSyncRootGUIDstr, startStamp);
    // The result is fixed before the clean-up runs, so what the clean-up does cannot alter it.
    return applier->Run();
}

// Wraps the apply with the bookkeeping of the last synchronization. The date is set before the
// apply, the stamp only after it has succeeded.
bool ActiveSyncGetDataFromCSVFile(TTavoroDataBase &aDataBase,
                                  const TApplyModificationsParams *anApplyModificationsParams, bool bClearQZDatabase,
                                  TLogManager *aInLogMngr, bool aSlaveMode, const TZUVSyncParams *aSyncParams,
                                  const QString &aSyncRootGUIDstr)
{
    aDataBase.SetActiveSyncLastSyncDateTime(Now());
    const bool result = ApplyCSVExchangeFile(aDataBase, anApplyModificationsParams, bClearQZDatabase, aInLogMngr,
                                             aSlaveMode, aSyncParams, aSyncRootGUIDstr);
    // An exception skips this line, so the previous stamp stays after a failed or aborted apply.
    // After a success the stamp includes the changes the apply itself made, so they lie at or
    // below it and not above.
    aDataBase.SetLastActiveSyncModifStamp(aDataBase.ActiveSyncModificationStamp());
    return result;
}
