#include "foundation/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes out what aFile buffers. QFileDevice takes a short write (the disk filled up part-way)
// for a failure without a reason; the next try meets the system's own.
bool FlushFile(QFileDevice &aFile)
{
    if (aFile.flush() && aFile.error() == QFileDevice::NoError)
        return true;
    aFile.flush();
    return false;
}

bool StatOf(const QString &aFileName, struct stat &aStat)
{
    return !aFileName.isEmpty() && ::stat(QFile::encodeName(aFileName).constData(), &aStat) == 0;
}

// The kernel's own rule for links in shared folders, which a name resolved here never meets: a
// link in a sticky folder that others may write is followed only when it is the user's or the
// folder owner's. Another user could otherwise turn the save onto any file the user may write.
bool LinkMayBeFollowed(const QString &aLink)
{
    struct stat link;
    struct stat folder;
    if (::lstat(QFile::encodeName(aLink).constData(), &link) != 0
        || ::stat(QFile::encodeName(QFileInfo(aLink).absolutePath()).constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

// The file a name leads to through symbolic links, where it is replaced (a dangling or looping
// link: the name itself). With aRefusedLink, a link that may not be followed stops the walk:
// the result is empty and aRefusedLink names that link.
QString ResolvedName(const QString &aFileName, QString *aRefusedLink = nullptr)
{
    QFileInfo info(aFileName);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) {
        if (aRefusedLink && !LinkMayBeFollowed(info.filePath())) {
            *aRefusedLink = info.filePath();
            return {};
        }
        info.setFile(info.symLinkTarget());
    }
    return info.isSymLink() ? aFileName : info.filePath();
}

// The longest file name the folder of aFileName takes, in bytes.
qsizetype NameMax(const QString &aFileName)
{
    const long limit = ::pathconf(QFile::encodeName(QFileInfo(aFileName).absolutePath()).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

qsizetype NameLength(const QString &aFileName)
{
    return QFile::encodeName(QFileInfo(aFileName).fileName()).size();
}

// aFileName followed by aSuffix, the file's own part shortened where the whole would not fit
// the folder's limit on names.
QString TemporaryNameBeside(const QString &aFileName, const QString &aSuffix)
{
    const qsizetype room = NameMax(aFileName) - QFile::encodeName(aSuffix).size();
    QString name = aFileName;
    qsizetype kept = QFileInfo(aFileName).fileName().size();
    while (kept > 1 && NameLength(name) > room) {
        const qsizetype cut = name.at(name.size() - 1).isLowSurrogate() && kept > 2 ? 2 : 1;
        name.chop(cut);
        kept -= cut;
    }
    return name + aSuffix;
}

// The mode a new file gets: 0666 less the process's umask, read without changing it.
mode_t NewFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
        }
    }
    return 0644;
}

// The mode of a file that takes the place of (or copies) the file aExisting describes: that
// file's own where it is the user's; another user's file (one left in a shared folder at the
// name) would otherwise hand the user's data its mode, 0666 as well as any.
mode_t ModeAfter(const struct stat &aExisting)
{
    return aExisting.st_uid == geteuid() ? aExisting.st_mode & 07777 : NewFileMode();
}

// A temporary file beside the file, renamed over it on commit.
class TReplacingTarget final : public ISaveTarget
{
public:
    explicit TReplacingTarget(const QString &aFileName) : FFile(aFileName) {}
    bool Open()
    {
        if (!FFile.open(QIODevice::WriteOnly))
            return false;
        // QSaveFile gives the new file the old one's mode, whoever owns it.
        struct stat existing;
        if (StatOf(FFile.fileName(), existing) && existing.st_uid != geteuid()
            && fchmod(FFile.handle(), ModeAfter(existing)) != 0) {
            FFile.cancelWriting();
            return false;
        }
        return true;
    }
    QIODevice &Device() override { return FFile; }
    // QSaveFile's commit does not see a failure of its final flush (the write buffer's last
    // bytes on a full disk): it would rename the cut file over the earlier one.
    bool Flush() override { return FlushFile(FFile); }
    bool Commit() override { return FFile.commit(); }
    void Cancel() override
    {
        if (FFile.isOpen())
            FFile.cancelWriting();
    }
    QString ErrorString() const override { return FFile.errorString(); }

private:
    QSaveFile FFile;
};

// A name beside aFileName that nobody has used: aSuffix, a dot and a random part.
QString FreshNameBeside(const QString &aFileName, const QString &aSuffix)
{
    return TemporaryNameBeside(aFileName, aSuffix + QLatin1Char('.')
                                              + QString::number(QRandomGenerator::global()->generate64(), 36));
}

// Creates a file of mode 0600 at a fresh name beside aFileName (never following or taking over
// anything there) and sets aName to it; -1 with errno set when no name could be made.
int CreateFreshFile(const QString &aFileName, const QString &aSuffix, QString &aName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        aName = FreshNameBeside(aFileName, aSuffix);
        const int handle = ::open(QFile::encodeName(aName).constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (handle >= 0 || errno != EEXIST)
            return handle;
    }
    return -1;
}

// Where the file system cannot make an unnamed temporary file: the temporary file has a fixed
// name beside the file, so that a save killed midway leaves at most that one behind, which the
// next save removes. The name is always created anew, never followed nor taken over: whatever
// another user put there (a link, a file with a second name) stays theirs. A lock on it keeps
// two saves of one file from sharing it.
class TFixedNameTarget final : public ISaveTarget
{
public:
    TFixedNameTarget(const QString &aFileName, const QString &aTemporarySuffix)
        : FFileName(aFileName), FSuffix(aTemporarySuffix),
          FTemporaryName(TemporaryNameBeside(aFileName, aTemporarySuffix))
    {
    }
    ~TFixedNameTarget() override { Cancel(); }

    bool Open()
    {
        const QByteArray name = QFile::encodeName(FTemporaryName);
        for (int attempt = 0; FHandle < 0; ++attempt) {
            FHandle = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FHandle < 0 && (errno != EEXIST || attempt == 3))
                return Fail(errno);
            if (FHandle >= 0)
                break;
            const TLeftover leftover = RemoveLeftover(name);
            if (leftover == TLeftover::Stays)
                return false;
            // What the user cannot remove must not stop the save: a fresh name serves this once.
            if (leftover == TLeftover::NotTheUsers) {
                QString fresh;
                FHandle = CreateFreshFile(FFileName, FSuffix, fresh);
                if (FHandle < 0)
                    return Fail(errno);
                FTemporaryName = fresh;
            }
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Locked, and still the file of that name (another save may have removed it before
        // the lock): a file system without such locks has no other save to fear either.
        if ((fcntl(FHandle, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) || !StillNamed()) {
            Close();
            return Busy();
        }
        if (!FFile.open(FHandle, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            FError = FFile.errorString();
            Drop();
            return false;
        }
        return true;
    }
    QIODevice &Device() override { return FFile; }
    bool Flush() override { return FlushFile(FFile); }
    bool Commit() override
    {
        if (!Flush()) {
            FError = FFile.errorString();
            Drop();
            return false;
        }
        FFile.close();
        // The new file gets its mode only now, when it is about to leave the owner's hands.
        struct stat existing;
        if (fchmod(FHandle, StatOf(FFileName, existing) ? ModeAfter(existing) : NewFileMode()) != 0)
            return Fail(errno);
        if (!StillNamed()) {
            Close();
            FError = QStringLiteral("The temporary file \"%1\" was replaced during the save.").arg(FTemporaryName);
            return false;
        }
        // Renamed while locked, so that no other save can have taken the name meanwhile.
        if (::rename(QFile::encodeName(FTemporaryName).constData(), QFile::encodeName(FFileName).constData()) != 0)
            return Fail(errno);
        Close();
        return true;
    }
    void Cancel() override
    {
        if (FHandle >= 0)
            Drop();
    }
    QString ErrorString() const override { return FError.isEmpty() ? FFile.errorString() : FError; }
    bool SaveUnderWay() const { return FSaveUnderWay; }

private:
    bool Fail(int aErrno)
    {
        FError = QString::fromLocal8Bit(std::strerror(aErrno));
        Drop();
        return false;
    }
    bool Busy()
    {
        FSaveUnderWay = true;
        FError = QStringLiteral("Another save of the file is under way.");
        return false;
    }
    // Whether the temporary name still leads to the file this save opened.
    bool StillNamed() const
    {
        struct stat opened;
        struct stat named;
        return fstat(FHandle, &opened) == 0 && ::lstat(QFile::encodeName(FTemporaryName).constData(), &named) == 0
               && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }
    enum class TLeftover { Removed, Stays, NotTheUsers };
    // Removes what stands at the temporary name, unless it is another save's file or a folder.
    // Stays (with the reason set) where the save must not go on; NotTheUsers where the thing
    // there is out of the user's hands (another user's folder, a file the user may not read
    // or remove).
    TLeftover RemoveLeftover(const QByteArray &aName)
    {
        struct stat st;
        if (::lstat(aName.constData(), &st) != 0)
            return errno == ENOENT ? TLeftover::Removed : (Fail(errno), TLeftover::Stays);
        if (S_ISDIR(st.st_mode)) {
            if (st.st_uid != geteuid())
                return TLeftover::NotTheUsers;
            FError = QStringLiteral("A folder is in the way of the temporary file \"%1\".").arg(FTemporaryName);
            return TLeftover::Stays;
        }
        if (S_ISREG(st.st_mode)) {
            // A save under way holds a lock on its file; one that cannot be checked is left alone.
            const int handle = ::open(aName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (handle < 0) {
                if (errno == ENOENT)
                    return TLeftover::Removed;
                if (errno == EACCES || errno == EPERM)
                    return TLeftover::NotTheUsers;
                FError = QStringLiteral("Cannot tell whether another save is using \"%1\": %2")
                             .arg(FTemporaryName, QString::fromLocal8Bit(std::strerror(errno)));
                return TLeftover::Stays;
            }
            const bool locked = WriteLockedElsewhere(handle);
            ::close(handle);
            if (locked)
                return (Busy(), TLeftover::Stays);
        }
        if (::unlink(aName.constData()) == 0 || errno == ENOENT)
            return TLeftover::Removed;
        if (errno == EACCES || errno == EPERM)
            return TLeftover::NotTheUsers;
        FError = QStringLiteral("Cannot remove \"%1\", left by an earlier save: %2")
                     .arg(FTemporaryName, QString::fromLocal8Bit(std::strerror(errno)));
        return TLeftover::Stays;
    }
    // Removes the temporary file while it is still this save's.
    void Drop()
    {
        FFile.close();
        if (FHandle >= 0 && StillNamed())
            ::unlink(QFile::encodeName(FTemporaryName).constData());
        Close();
    }
    void Close()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
    }

    QString FFileName;
    QString FSuffix;
    QString FTemporaryName;
    QFile FFile;
    int FHandle = -1;
    QString FError;
    bool FSaveUnderWay = false;
};

// A FIFO or a device: written into, never replaced.
class TStreamTarget final : public ISaveTarget
{
public:
    explicit TStreamTarget(const QString &aFileName) : FFile(aFileName) {}
    bool Open() { return FFile.open(QIODevice::WriteOnly); }
    QIODevice &Device() override { return FFile; }
    bool Flush() override { return FlushFile(FFile); }
    bool Commit() override
    {
        const bool flushed = Flush();
        FFile.close();
        return flushed && FFile.error() == QFileDevice::NoError;
    }
    void Cancel() override { FFile.close(); }
    QString ErrorString() const override { return FFile.errorString(); }

private:
    QFile FFile;
};

TSaveTargetFactory &Factory()
{
    static TSaveTargetFactory factory;
    return factory;
}

std::atomic<bool> UnnamedFilesAllowed{true};
std::atomic<bool> HardLinksAllowed{true};

template <class TTarget, typename... TArgs> std::unique_ptr<ISaveTarget> Opened(QString &aError, TArgs &&...aArgs)
{
    auto target = std::make_unique<TTarget>(std::forward<TArgs>(aArgs)...);
    if (target->Open())
        return target;
    aError = target->ErrorString();
    return nullptr;
}

// Whether QSaveFile's temporary file beside aFileName will be an unnamed one, which no killed
// save leaves behind (its fallback is a randomly named file). Faults other than a file system
// without unnamed files are left to it to report.
bool UnnamedFileBeside(const QString &aFileName)
{
    if (!UnnamedFilesAllowed)
        return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(ResolvedName(aFileName)).absolutePath());
    const int handle = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (handle < 0)
        return errno != EOPNOTSUPP && errno != EISDIR;
    ::close(handle);
    return ::access("/proc/self/fd", F_OK) == 0;
}

// The part QSaveFile adds to a file's name for the temporary name it replaces an existing
// file from (a dot and six random characters).
constexpr qsizetype KQSaveFileSuffixLength = 7;

enum class TOpenFailure { None, Failed, Refused, UnderWay };

// The file system's target, or null with aError and aFailure set when it cannot be opened.
std::unique_ptr<ISaveTarget> OpenFileTarget(const QString &aFileName, const QString &aTemporarySuffix,
                                            TSaveName aRule, QString &aError, TOpenFailure &aFailure)
{
    aFailure = TOpenFailure::Refused;
    const QByteArray native = QFile::encodeName(aFileName);
    struct stat st;
    if (aRule == TSaveName::RegularFileOnly && ::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        aError = S_ISLNK(st.st_mode) ? QStringLiteral("It is a symbolic link.")
                                     : QStringLiteral("It is not a regular file.");
        return nullptr;
    }
    QString fileName = aFileName;
    if (aRule != TSaveName::RegularFileOnly) {
        QString refusedLink;
        fileName = ResolvedName(aFileName, &refusedLink);
        if (!refusedLink.isEmpty()) {
            aError = QStringLiteral("\"%1\" is a symbolic link another user made in a folder others may write: it "
                                    "is not followed.")
                         .arg(refusedLink);
            return nullptr;
        }
    }
    if (aRule == TSaveName::FollowLinks && IsStreamTarget(aFileName)) {
        aFailure = TOpenFailure::Failed;
        return Opened<TStreamTarget>(aError, aFileName);
    }
    // Nothing but a file is replaced: a FIFO would take the content and then hold the save.
    if (aRule == TSaveName::LinksToRegularFile && ::stat(QFile::encodeName(fileName).constData(), &st) == 0
        && !S_ISREG(st.st_mode)) {
        aError = S_ISDIR(st.st_mode) ? QStringLiteral("It is a folder, not a file.")
                                     : QStringLiteral("It is not a regular file (a FIFO, a device or a socket).");
        return nullptr;
    }
    aFailure = TOpenFailure::Failed;
    const qsizetype nameMax = NameMax(fileName);
    if (NameLength(fileName) > nameMax) {
        aError = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        return nullptr;
    }
    // QSaveFile follows a link at the name, and replaces an existing file from a longer name.
    if (aRule != TSaveName::RegularFileOnly && NameLength(fileName) + KQSaveFileSuffixLength <= nameMax
        && UnnamedFileBeside(fileName))
        return Opened<TReplacingTarget>(aError, fileName);
    auto target = std::make_unique<TFixedNameTarget>(fileName, aTemporarySuffix);
    if (target->Open())
        return target;
    aError = target->ErrorString();
    if (target->SaveUnderWay())
        aFailure = TOpenFailure::UnderWay;
    return nullptr;
}

bool SameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

TSaveTargetFactory SetSaveTargetFactory(TSaveTargetFactory aFactory)
{
    TSaveTargetFactory previous = std::move(Factory());
    Factory() = std::move(aFactory);
    return previous;
}

void SetUnnamedTemporaryFiles(bool aAllowed)
{
    UnnamedFilesAllowed = aAllowed;
}

void SetHardLinks(bool aAllowed)
{
    HardLinksAllowed = aAllowed;
}

bool CopyFileSafely(const QString &aSource, const QString &aTarget, QString &aError)
{
    const auto fail = [&aError](int aErrno) {
        aError = QString::fromLocal8Bit(std::strerror(aErrno));
        return false;
    };
    const int in = ::open(QFile::encodeName(aSource).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct TClose
    {
        int Handle;
        ~TClose() { ::close(Handle); }
    } closeIn{in};
    struct stat source;
    if (::fstat(in, &source) != 0)
        return fail(errno);
    if (!S_ISREG(source.st_mode)) {
        aError = QStringLiteral("\"%1\" is not a regular file.").arg(aSource);
        return false;
    }
    QString temporary;
    const int out = CreateFreshFile(aTarget, KSaveTemporarySuffix, temporary);
    if (out < 0)
        return fail(errno);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    int error = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            done += put > 0 ? put : 0;
        }
        if (error != 0)
            break;
    }
    // The mode is set on the open file: a name can be swapped for a link meanwhile.
    if (error == 0 && fchmod(out, ModeAfter(source)) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    // Put in place only while the name is free: what another user made there stays theirs.
    if (error == 0 && ::renameat2(AT_FDCWD, temporaryName.constData(), AT_FDCWD,
                                  QFile::encodeName(aTarget).constData(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system that cannot refuse to replace: the name is checked just before.
        struct stat st;
        if ((error == EINVAL || error == ENOSYS || error == ENOTSUP)
            && ::lstat(QFile::encodeName(aTarget).constData(), &st) != 0 && errno == ENOENT)
            error = ::rename(temporaryName.constData(), QFile::encodeName(aTarget).constData()) == 0 ? 0 : errno;
    }
    if (error == 0)
        return true;
    ::unlink(temporaryName.constData());
    return fail(error);
}

bool LinkOrCopyFile(const QString &aSource, const QString &aTarget, QString &aError)
{
    if (HardLinksAllowed) {
        // A data file reached through the user's own link keeps its content, not the link: a
        // second name for the link would show the new file once the save is done.
        if (::linkat(AT_FDCWD, QFile::encodeName(aSource).constData(), AT_FDCWD, QFile::encodeName(aTarget).constData(),
                     AT_SYMLINK_FOLLOW)
            == 0)
            return true;
        if (errno == EEXIST) {
            aError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return CopyFileSafely(aSource, aTarget, aError);
}

TSafeSave::TSafeSave(const QString &aFileName, const QString &aTemporarySuffix, TSaveName aRule)
    : FFileName(aFileName)
{
    QString error;
    TOpenFailure failure = TOpenFailure::Failed;
    if (Factory())
        FTarget = Factory()(aFileName);
    else
        FTarget = OpenFileTarget(aFileName, aTemporarySuffix, aRule, error, failure);
    if (!FTarget) {
        const QString message = QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, error);
        if (failure == TOpenFailure::UnderWay)
            throw ESaveUnderWay(message, error);
        if (failure == TOpenFailure::Refused)
            throw ESaveRefused(message, error);
        throw ESaveFailure(message, error);
    }
    FOpen = true;
}

QString FixedTemporaryName(const QString &aFileName, const QString &aTemporarySuffix)
{
    return TemporaryNameBeside(ResolvedName(aFileName), aTemporarySuffix);
}

TSafeSave::~TSafeSave()
{
    Cancel();
}

QIODevice &TSafeSave::Device()
{
    return FTarget->Device();
}

void TSafeSave::Write(const QByteArray &aBytes)
{
    if (!WriteAll(FTarget->Device(), aBytes.constData(), aBytes.size()))
        Fail(FTarget->ErrorString());
}

void TSafeSave::Flush()
{
    if (!FTarget->Flush())
        Fail(FTarget->ErrorString());
}

void TSafeSave::Commit()
{
    Flush();
    FOpen = false;
    if (!FTarget->Commit())
        Fail(FTarget->ErrorString());
}

void TSafeSave::Cancel()
{
    if (FOpen)
        FTarget->Cancel();
    FOpen = false;
}

void TSafeSave::Fail(const QString &aReason)
{
    Cancel();
    throw ESaveFailure(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, aReason), aReason);
}

bool WriteAll(QIODevice &aDevice, const char *aData, qint64 aSize)
{
    while (aSize > 0) {
        const qint64 written = aDevice.write(aData, aSize);
        if (written <= 0)
            return false;
        aData += written;
        aSize -= written;
    }
    return true;
}

void SaveFileSafely(const QString &aFileName, const std::function<void(QIODevice &)> &aWrite)
{
    TSafeSave save(aFileName);
    aWrite(save.Device());
    save.Commit();
}

void SaveFileSafely(const QString &aFileName, const QByteArray &aBytes)
{
    TSafeSave save(aFileName);
    save.Write(aBytes);
    save.Commit();
}

bool IsStreamTarget(const QString &aFileName)
{
    // A descriptor's name may lead to a regular file a shell opened: replacing that file would
    // leave the descriptor on the old one.
    static const QRegularExpression descriptor(
        QStringLiteral("^/(dev/(stdout|stderr|fd/\\d+)|proc/(self|thread-self|\\d+)/fd/\\d+)$"));
    if (descriptor.match(QDir::cleanPath(QFileInfo(aFileName).absoluteFilePath())).hasMatch())
        return true;
    struct stat st;
    return StatOf(aFileName, st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool IsSameFile(const QString &aFileName, const QString &aOtherName)
{
    struct stat a;
    struct stat b;
    return StatOf(aFileName, a) && StatOf(aOtherName, b) && SameInode(a, b);
}

bool IsSameFileAsDescriptor(const QString &aFileName, int aDescriptor)
{
    struct stat a;
    struct stat b;
    return StatOf(aFileName, a) && ::fstat(aDescriptor, &b) == 0 && SameInode(a, b);
}

bool WriteLockedElsewhere(int aHandle)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(aHandle, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}
