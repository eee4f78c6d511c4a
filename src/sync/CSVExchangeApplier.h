#pragma once

#include "foundation/Exceptions.h"
#include "sync/SyncExchangeParams.h"

#include <QString>

class TLogManager;
class TTavoroDataBase;
class TZUVSyncParams;

// An exchange stopped by the user.
ZUV_DECLARE_EXCEPTION(TExZUVSync, Exception)
ZUV_DECLARE_EXCEPTION(TExSyncAbortedByUser, TExZUVSync)
// The conflict dialog was cancelled; what was applied before it stays applied.
ZUV_DECLARE_EXCEPTION(TExSyncConflictResolutionAbortedByUser, TExSyncAbortedByUser)
// The apply went to its end, but the transfer log counted errors.
ZUV_DECLARE_EXCEPTION(TExErrorsDuringCSVProcessing, TZUVExceptionMinorReport)

// Applies a CSV exchange file received from a device or a remote store to the database:
// contexts, flags and tasks are created, updated, moved and deleted, the starred order and the
// options are taken over, and objects changed on both sides since the last sync
// (MinTimeStamp) go to the conflict dialog (ShowSyncConflictResolution). The result is True
// when the database changed.
//
// bClearQZDatabase empties the database first. aInLogMngr is the transfer log (nullptr: one
// on the record's LogFileName when LogEnabled). aSlaveMode detects no conflicts and takes
// context captions as received. aSyncParams: the DoNotSync switches (nullptr: everything).
// aSyncRootGUIDstr: the sync root task ('' for the whole tree).
//
// The file is untrusted: a malformed context, flag or task row, or a cancelled dialog, ends
// the apply with an exception after the working state is released; what was applied before
// stays applied. Rows the format allows to skip are skipped with a log line, and logged
// errors end the apply with TExErrorsDuringCSVProcessing once all its work is done.
bool ApplyCSVExchangeFile(TTavoroDataBase &aDataBase, const TApplyModificationsParams *anApplyModificationsParams,
                          bool bClearQZDatabase, TLogManager *aInLogMngr, bool aSlaveMode,
                          const TZUVSyncParams *aSyncParams, const QString &aSyncRootGUIDstr);

// The device-sync engine's entry: switches stamping on (the last sync time becomes now),
// applies the file and, unless the apply raised, records the stamp reached as the stamp of
// the last sync.
bool ActiveSyncGetDataFromCSVFile(TTavoroDataBase &aDataBase,
                                  const TApplyModificationsParams *anApplyModificationsParams, bool bClearQZDatabase,
                                  TLogManager *aInLogMngr, bool aSlaveMode, const TZUVSyncParams *aSyncParams,
                                  const QString &aSyncRootGUIDstr);
