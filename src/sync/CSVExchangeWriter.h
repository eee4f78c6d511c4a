#pragma once

#include "foundation/LogManager.h"
#include "sync/SyncExchangeParams.h"

#include <QString>
#include <functional>

class TTavoroDataBase;
class TTaskNode;
class TZUVArchiveSettings;
class TZUVSyncParams;

// Archive mode of the writer: the tasks chosen by the database's archiving rules go into the
// file whatever their stamps. The archive operation hands in its settings and its two rules.
struct TCSVArchiveSelection
{
    TZUVArchiveSettings *Settings = nullptr;
    // False: the task's whole branch stays out.
    std::function<bool(TTaskNode *)> CanArchiveTaskBranch;
    // The task (with its ancestors and its archivable branch) goes in.
    std::function<bool(TTaskNode *)> IsTaskArchivable;
};

// A recurrence value outside its range, written as the range's lower bound.
class TZUVNonFatalReccurencyRange : public TZUVNonFatalTrackingInfo
{
public:
    explicit TZUVNonFatalReccurencyRange(const QString &aMessage) : FMessage(aMessage) {}
    const QString &Message() const { return FMessage; }

private:
    QString FMessage;
};

// aValue when it lies in [aLow, aHigh], else aLow; the first few such values of a file
// (counted in aReports) are reported.
int RecurrenceValueInRange(int aValue, int aLow, int aHigh, const char *aLabel, int &aReports);

// Writes the CSV exchange file: everything whose sync stamp is greater than aModifStamp
// (contexts, flags, tasks, the starred order, the options and profile parameters) and the
// deletions recorded since. Without aArchive the file is extended when it exists; with it the
// file is replaced and holds the archivable tasks. aSyncParams: the profile's DoNotSync
// switches (nullptr: everything). aSyncRootGUIDstr: the sync root ('' for the whole tree).
// aInLogMngr is used when given, else a log on aLogFile. Captions longer than a positive
// aTitleMaxLength are shortened in the database first (the rest goes to the note); the
// result says whether that happened. Errors of the file or the log propagate.
bool CreateCSVFile(TTavoroDataBase &aDataBase, const QString &aFileName, qint64 aModifStamp,
                   const QString &aLogFile, const TZUVSyncParams *aSyncParams, const QString &aSyncRootGUIDstr,
                   const TCSVArchiveSelection *aArchive, TLogManager *aInLogMngr, int aTitleMaxLength);

// Whether the database has changes since aHasModifParams->MinTimeStamp; fills its
// CurrentTimeStamp and switches stamping on when it was off. Logs to aInLogMngr when given.
bool HasActiveSyncModifications(TTavoroDataBase &aDataBase, TGetHasModificationsParams *aHasModifParams,
                                TLogManager *aInLogMngr);

// "ZUV Desktop Application Version      : " and the version with the program's path, or ''
// when there is no such text.
QString SyncVersionLogLine();
