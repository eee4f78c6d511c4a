// The data file on disk: saving through a temporary file with a ".bak" of the previous file
// and the backup copies, loading, and the lock that keeps other writers off an open file.

#include "database/TavoroDataBase.h"

#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/SafeSave.h"
#include "foundation/Services.h"
#include "foundation/UserPrompt.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace Texts {
const QString OverwriteReadOnly = QStringLiteral("Could not overwrite data file opened in ReadOnly mode.");
const QString CouldNotWrite = QStringLiteral("Could not write file \"%1\". Make sure it is not readonly, ZUV has "
                                             "write access to it and there is enough space on the disk.");
const QString SaveUnderWay = QStringLiteral("Could not write file \"%1\". Another save of the file is under way.");
const QString NotSaved = QStringLiteral("Could not write file \"%1\". %2");
const QString NoPreviousCopy =
    QStringLiteral("The previous file was not kept as \"%1\": %2 The data file was saved without it.");
const QString CouldNotBackup = QStringLiteral("Could not backup data file");
const QString FileNotFound = QStringLiteral("File not found");
const QString FileLocked = QStringLiteral("File is readonly or locked by another user");
const QString DatabaseOrProgram =
    QStringLiteral("The file is open in another database, or another program holds it locked for writing.");
const QString ProgramOfProcess = QStringLiteral("Another program (process %1) holds the file locked for writing.");
const QString Program = QStringLiteral("Another program holds the file locked for writing.");
const QString ReadLocked = QStringLiteral("Another program holds a read lock on the file, so no database can lock it "
                                          "for writing until that lock goes; it can be opened read-only.");
} // namespace Texts

const QString KBakSuffix = QStringLiteral(".bak");
const QString KTemporarySuffix = QStringLiteral(".$ZUVTmpQzFile$");

QByteArray NativePath(const QString &aFileName)
{
    return QFile::encodeName(aFileName);
}

QString ErrnoText(int aErrno)
{
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

// Open-file-description locks belong to one open file, not to the process, so two databases
// of one process exclude each other as two programs do, and closing another descriptor of
// the same file (a backup copy reading it) does not drop the lock.
bool SetFileLock(int aHandle, short aType)
{
    struct flock lock {};
    lock.l_type = aType;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(aHandle, F_OFD_SETLK, &lock) == 0;
}

// aHandle when it now holds the database's write lock, else -1 with aHandle closed.
int LockedOrClosed(int aHandle)
{
    if (aHandle >= 0 && !SetFileLock(aHandle, F_WRLCK)) {
        ::close(aHandle);
        return -1;
    }
    return aHandle;
}

// What the write lock another open file holds on aHandle's file tells of its holder. A database
// locks the whole file through its own open file; a lock of a process (the classic kind) or on
// a part of the file is another program's. Called where such a lock was seen.
QString WriteLockHolder(int aHandle)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(aHandle, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return Texts::Program;
    if (lock.l_pid > 0)
        return Texts::ProgramOfProcess.arg(lock.l_pid);
    return lock.l_pid < 0 && lock.l_start == 0 && lock.l_len == 0 ? Texts::DatabaseOrProgram : Texts::Program;
}

bool SameFile(int aHandle, int aOtherHandle)
{
    struct stat a;
    struct stat b;
    return aHandle >= 0 && aOtherHandle >= 0 && ::fstat(aHandle, &a) == 0 && ::fstat(aOtherHandle, &b) == 0
           && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the copy at the data file's name followed by aSuffix in the save's folder, trying
// again for a while where something holds it.
bool RemoveBesideWithRetries(TSafeSave &aFile, const QString &aSuffix)
{
    return TryWithRetries([&] { return aFile.RemoveBeside(aSuffix); });
}

// A copy beside the data file whose errors are ignored: whatever stands at its name is removed
// first, and what cannot be removed keeps the copy from being made.
void CopyBeside(int aSource, const QString &aCopy)
{
    QFile::remove(aCopy);
    QString ignored;
    CopyFileSafely(aSource, aCopy, ignored);
}

} // namespace

void TTavoroDataBase::SaveToFile(const QString &aFileName, const QByteArray &aPassword, bool bForceDeleteBak,
                                 bool aDoNOTPerformAdvancedBackup, qint32 aStreamVersion)
{
    const QString preUpgradeSuffix = FStreamVersionOfOpenedFile != KDataFileVersion
                                         ? QStringLiteral(".ver") + QString::number(FStreamVersionOfOpenedFile)
                                         : QString();
    if (FDBReadOnlyMode && aFileName == FDBLoadedFromFile)
        throw ExSaveError(Texts::OverwriteReadOnly);
    const bool wasReadOnly = FDBReadOnlyMode;
    FDBReadOnlyMode = false;
    const QString couldNotWrite = Texts::CouldNotWrite.arg(aFileName);
    try {
        std::optional<TSafeSave> file;
        try {
            file.emplace(aFileName, KTemporarySuffix, TSaveName::LinksToRegularFile);
        } catch (const ESaveUnderWay &) {
            // Nothing the user can change about the file: it is only busy.
            throw ExSaveError(Texts::SaveUnderWay.arg(aFileName));
        } catch (const ESaveRefused &e) {
            // Advice on read-only files and disk space would not fit a name that is refused.
            throw ExSaveError(Texts::NotSaved.arg(aFileName, e.Reason()));
        } catch (const ESaveFailure &e) {
            throw ExSaveError(couldNotWrite + QStringLiteral("(EFCreateError: ") + e.Reason() + QLatin1Char(')'));
        }
        try {
            SaveToStream(file->Device(), aPassword, aStreamVersion);
            file->Flush();
        } catch (const ESaveFailure &e) {
            throw ExSaveError(couldNotWrite + QStringLiteral("(EWriteError: ") + e.Reason() + QLatin1Char(')'));
        } catch (const EWriteError &e) {
            file->Cancel();
            throw ExSaveError(couldNotWrite + QStringLiteral("(EWriteError: ") + e.Message() + QLatin1Char(')'));
        }
        FDBFileSize = qint32(qMin<qint64>(file->Device().size(), std::numeric_limits<qint32>::max()));

        // Every copy of the previous file is made from it as the save opened it at the start,
        // never from its name, and in the folder the name's path led to at the start, never by
        // that path again: either may lead elsewhere by now.
        const int previous = file->PreviousHandle();
        if (!preUpgradeSuffix.isEmpty() && previous >= 0) {
            QString ignored;
            file->RemoveBeside(preUpgradeSuffix + KBakSuffix);
            file->KeepPrevious(preUpgradeSuffix + KBakSuffix, ignored, false);
        }

        bool deleteBak = FSaveBackupOptions->PerformKeepLastNBackups() || bForceDeleteBak;
        if (!aDoNOTPerformAdvancedBackup && previous >= 0) {
            try {
                FSaveBackupOptions->Backup(aFileName, previous);
            } catch (const Exception &e) {
                ShowUserError(Texts::CouldNotBackup + QStringLiteral(": ") + e.Message());
                deleteBak = false;
            }
        }

        // The previous file stays under its name until the new one takes it in one step. A
        // ".bak" that cannot be made (its name taken by what the user cannot remove) costs
        // only the ".bak".
        const QString bak = aFileName + KBakSuffix;
        RemoveBesideWithRetries(*file, KBakSuffix);
        RunSaveStep(TSaveStep::KeepingPrevious, aFileName);
        if (previous >= 0) {
            // Another open database or program holds the file; while this one holds it, none can.
            if (!SameFile(FLockFileHandle, previous) && WriteLockedElsewhere(previous))
                throw ExSaveError(Texts::NotSaved.arg(aFileName, WriteLockHolder(previous)));
            QString reason;
            if (!file->KeepPrevious(KBakSuffix, reason))
                MainLog().AddWarning(Texts::NoPreviousCopy.arg(bak, reason.endsWith(QLatin1Char('.'))
                                                                        ? reason
                                                                        : reason + QLatin1Char('.')));
        }
        try {
            file->Commit();
        } catch (const ESaveFailure &) {
            throw ExSaveError(couldNotWrite);
        }

        // The lock goes over to the saved file through the save's own descriptor, which
        // already holds it; until now the previous file kept it, also when the save failed.
        UnlockCurrentDBFile();
        FLockFileHandle = LockedOrClosed(file->TakeCommitted());
        if (deleteBak)
            RemoveBesideWithRetries(*file, KBakSuffix);
        FDBLoadedFromFile = aFileName;
    } catch (...) {
        FDBReadOnlyMode = wasReadOnly;
        throw;
    }
}

void TTavoroDataBase::LoadFromFile(const QString &aFileName, const QByteArray &aPassword, bool bLoadModifStampOnly,
                                   bool bReadOnly)
{
    if (!QFileInfo(aFileName).isFile())
        throw ExFileNotFound(Texts::FileNotFound + QStringLiteral(": ") + aFileName);
    UnlockCurrentDBFile();
    FDBReadOnlyMode = bReadOnly;

    // For writing, the file is opened for reading and writing and must carry no other
    // database's lock; read-only opens are always let in.
    const int handle = ::open(NativePath(aFileName).constData(), (bReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (handle < 0)
        throw ExFileLocked(Texts::FileLocked + QStringLiteral(": ") + ErrnoText(errno));
    // An open for writing holds the write lock or is refused with what stops it: another
    // database's write lock, or a read lock, which anybody who may read the file can take (a
    // file system without such locks has no database to keep apart).
    const bool locked = !bReadOnly && SetFileLock(handle, F_WRLCK);
    if (!bReadOnly && !locked && (errno == EAGAIN || errno == EACCES)) {
        const QString reason = WriteLockedElsewhere(handle) ? WriteLockHolder(handle) : Texts::ReadLocked;
        ::close(handle);
        throw ExFileLocked(Texts::FileLocked + QStringLiteral(": ") + reason);
    }

    struct TLoadScope
    {
        TTavoroDataBase &DB;
        int Handle;
        ~TLoadScope()
        {
            DB.FDBWillLoadFromFile.clear();
            if (Handle >= 0)
                ::close(Handle);
        }
    } scope{*this, handle};

    {
        QFile file;
        if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            throw ExFileLocked(Texts::FileLocked + QStringLiteral(": ") + file.errorString());
        FDBWillLoadFromFile = aFileName;
        LoadFromStream(file, aPassword, bLoadModifStampOnly);
        FDBFileSize = qint32(qMin<qint64>(file.size(), std::numeric_limits<qint32>::max()));
    }

    // The lock of the read stays the open database's, without a moment in which another
    // writer could take the file.
    if (!bReadOnly && (locked || SetFileLock(handle, F_WRLCK))) {
        FLockFileHandle = handle;
        scope.Handle = -1;
    }
    FDBLoadedFromFile = aFileName;
}

void TTavoroDataBase::LockCurrentDBFile(const QString &aFileName)
{
    UnlockCurrentDBFile();
    if (FDBReadOnlyMode)
        return;
    // A write lock, which only those who may write the file can take; a link or a terminal
    // at the name is nobody's data file.
    FLockFileHandle = LockedOrClosed(::open(NativePath(aFileName).constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
}

void TTavoroDataBase::UnlockCurrentDBFile()
{
    if (FLockFileHandle < 0)
        return;
    ::close(FLockFileHandle);
    FLockFileHandle = -1;
}

void TTavoroDataBase::BackupDatabaseFile(const QString &aFileFullName, const QString &aFilePostfix)
{
    if (aFileFullName.isEmpty())
        return;
    const int source = ::open(NativePath(aFileFullName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (source < 0)
        return;
    CopyBeside(source, aFileFullName + aFilePostfix + KBakSuffix);
    ::close(source);
}
