/*
 * Holds the archiving options and carries them to and from a versioned binary record. Fields in
 * the record are told apart only by their order, so SaveToStream and LoadFromStream must change
 * together, and a new field needs a new version. The cut-off moment is derived, not stored:
 * RecalcCompletedDateTime has to run after a load or a change of age for it to match.
 */
#include "dbsettings/ArchiveSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"

void TZUVArchiveSettings::Clear()
{
    RootTasksForArchive.clear();
    CompletedDateTime = 0;
    ArchiveOnlyIfSubtasksCompleted = true;
    ForceDoNotArchiveFlag = false;
    ArchiveFileName.clear();
    RunAutoArchive = false;
    RunAutoArchiveEveryDays = 10;
    HowOldToArchive = 28.0;
    DeletePermanantly = false;
    LastArchivingDate = 0;
    DeleteAfterCopyToArchive = true;
    PromptBeforeRun = true;
    DoNotArchiveSubtasksForProjectsAndRecurentTasks = true;
}

void TZUVArchiveSettings::Assign(const TZUVArchiveSettings &aSource)
{
    if (&aSource != this)
        *this = aSource;
}

void TZUVArchiveSettings::RecalcCompletedDateTime()
{
    // TDateTime counts in days, so the default of 28.0 gives the moment four weeks ago, and 0.5
    // would give twelve hours ago.
    CompletedDateTime = Now() - HowOldToArchive;
}

void TZUVArchiveSettings::RemoveTaskNode(const TTaskNode *aTaskNode)
{
    // Only the pointer is compared, and removing a task that is not listed does nothing. The
    // const_cast just fits the list's element type.
    RootTasksForArchive.removeAll(const_cast<TTaskNode *>(aTaskNode));
}

void TZUVArchiveSettings::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    // Checked before the first write, so a refused version leaves the stream untouched.
    if (aStreamVersion < 1 || aStreamVersion > KStreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: unsupported stream version %1 of archive settings.").arg(aStreamVersion));
    WriteInt32(aStream, aStreamVersion);
    WriteBool(aStream, ArchiveOnlyIfSubtasksCompleted);
    WriteBool(aStream, ForceDoNotArchiveFlag);
    WriteStreamString(aStream, ArchiveFileName);
    WriteBool(aStream, RunAutoArchive);
    WriteInt32(aStream, RunAutoArchiveEveryDays);
    WriteDouble(aStream, HowOldToArchive);
    WriteBool(aStream, DeletePermanantly);
    WriteDouble(aStream, LastArchivingDate);
    WriteBool(aStream, DeleteAfterCopyToArchive);
    WriteBool(aStream, PromptBeforeRun);
    // Version 1 readers stop before this byte.
    if (aStreamVersion > 1)
        WriteBool(aStream, DoNotArchiveSubtasksForProjectsAndRecurentTasks);
}

void TZUVArchiveSettings::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    if (version > KStreamVersion)
        throw ExNewerVersionOfFile(FormatNewerVersionMessage());
    // Read into a copy, so that a cut-off record changes nothing.
    TZUVArchiveSettings s = *this;
    s.ArchiveOnlyIfSubtasksCompleted = ReadBool(aStream);
    // Read to move past its byte; the value is dropped further down.
    s.ForceDoNotArchiveFlag = ReadBool(aStream);
    s.ArchiveFileName = ReadStreamString(aStream);
    s.RunAutoArchive = ReadBool(aStream);
    s.RunAutoArchiveEveryDays = ReadInt32(aStream);
    s.HowOldToArchive = ReadDouble(aStream);
    s.DeletePermanantly = ReadBool(aStream);
    s.LastArchivingDate = ReadDouble(aStream);
    s.DeleteAfterCopyToArchive = ReadBool(aStream);
    s.PromptBeforeRun = ReadBool(aStream);
    // A version 1 record has no such byte, so the object keeps the value it had before the load.
    if (version > 1)
        s.DoNotArchiveSubtasksForProjectsAndRecurentTasks = ReadBool(aStream);
    s.ForceDoNotArchiveFlag = false;
    *this = s;
}
