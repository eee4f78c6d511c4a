#include "foundation/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <acl/libacl.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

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

QString ErrorText(int aErrno)
{
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

// An open descriptor, closed with its owner.
class THandle
{
public:
    THandle() = default;
    explicit THandle(int aHandle) : FHandle(aHandle) {}
    THandle(THandle &&aOther) noexcept : FHandle(std::exchange(aOther.FHandle, -1)) {}
    THandle &operator=(THandle &&aOther) noexcept
    {
        if (this != &aOther) {
            Reset();
            FHandle = std::exchange(aOther.FHandle, -1);
        }
        return *this;
    }
    ~THandle() { Reset(); }
    int Get() const { return FHandle; }
    int Release() { return std::exchange(FHandle, -1); }
    explicit operator bool() const { return FHandle >= 0; }
    void Reset()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
    }

private:
    int FHandle = -1;
};

// Where a file is: its folder, open, and its last name there. Each step of a save after the
// name was checked works on the place, never on the name again, so that nothing swapped in
// along the way after the check can turn the save elsewhere.
struct TPlace
{
    THandle Folder;
    QByteArray Name;
    QString Path; // as resolved; for messages and the names made beside it

    // What stands at aName in the folder, never through a link; false when nothing does.
    bool Stat(struct stat &aStat, const QByteArray &aName) const
    {
        return ::fstatat(Folder.Get(), aName.constData(), &aStat, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool Stat(struct stat &aStat) const { return Stat(aStat, Name); }
    // The path of aName in the folder.
    QString PathOf(const QByteArray &aName) const
    {
        return QFileInfo(Path).path() + QLatin1Char('/') + QFile::decodeName(aName);
    }
};

// Opens the folder of aPath (its links followed as the kernel follows them) and keeps its last
// name; false with errno set when the folder cannot be opened or the name is no file's.
bool OpenPlace(const QString &aPath, TPlace &aPlace)
{
    const QFileInfo info(aPath);
    aPlace.Path = aPath;
    aPlace.Name = QFile::encodeName(info.fileName());
    if (aPlace.Name.isEmpty() || aPlace.Name == "." || aPlace.Name == "..") {
        errno = EISDIR;
        return false;
    }
    aPlace.Folder = THandle(::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return bool(aPlace.Folder);
}

// The kernel's own rule for links in shared folders, which a name resolved here never meets: a
// link in a sticky folder that others may write is followed only when it is the user's or the
// folder owner's. Another user could otherwise turn the save onto any file the user may write.
bool LinkMayBeFollowed(const TPlace &aLink, const struct stat &aLinkStat)
{
    struct stat folder;
    if (::fstat(aLink.Folder.Get(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    return !shared || aLinkStat.st_uid == geteuid() || aLinkStat.st_uid == folder.st_uid;
}

enum class TResolved { Place, Refused, Failed };

// The place of the file aFileName leads to through symbolic links, link by link (with aFollow
// false, of the name itself). A dangling link leads to where its target would be; a loop to
// the name itself. A link that may not be followed stops the walk: aRefusedLink names it.
TResolved Resolve(const QString &aFileName, bool aFollow, TPlace &aPlace, QString &aRefusedLink, int &aErrno)
{
    QString path = aFileName;
    for (int depth = 0; depth < 40; ++depth) {
        TPlace place;
        if (!OpenPlace(path, place)) {
            aErrno = errno;
            return TResolved::Failed;
        }
        struct stat st;
        if (!aFollow || !place.Stat(st) || !S_ISLNK(st.st_mode)) {
            aPlace = std::move(place);
            return TResolved::Place;
        }
        if (!LinkMayBeFollowed(place, st)) {
            aRefusedLink = path;
            return TResolved::Refused;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(place.Folder.Get(), place.Name.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) >= sizeof target)
            break;
        const QString next = QFile::decodeName(QByteArray(target, length));
        path = QDir::isAbsolutePath(next) ? next : QFileInfo(path).path() + QLatin1Char('/') + next;
    }
    if (!OpenPlace(aFileName, aPlace)) {
        aErrno = errno;
        return TResolved::Failed;
    }
    return TResolved::Place;
}

// The path aFileName leads to through links as a save resolves it; the name itself where it
// cannot be resolved.
QString ResolvedName(const QString &aFileName)
{
    TPlace place;
    QString refused;
    int error = 0;
    return Resolve(aFileName, true, place, refused, error) == TResolved::Place ? place.Path : aFileName;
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

// The last name of aPath's fixed temporary name: aPath followed by aSuffix, shortened to fit.
QByteArray FixedNameBeside(const QString &aPath, const QString &aSuffix)
{
    return QFile::encodeName(QFileInfo(TemporaryNameBeside(aPath, aSuffix)).fileName());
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
// file's own where it is the user's regular file with a single name. Another user's file (one
// left in a shared folder at the name) would otherwise hand the user's data its mode, 0666 as
// well as any, and a link its target's: such a file gets a new file's mode. The user's file
// with other names (their own hard link, a ".bak" a killed save left, or a name another user
// gave it, which the kernel allows for a file they may read and write) gets no more than both
// its own mode and a new file's: a private file stays private, a planted 0666 one gives no 0666.
mode_t ModeAfter(const struct stat &aExisting)
{
    if (!S_ISREG(aExisting.st_mode) || aExisting.st_uid != geteuid())
        return NewFileMode();
    const mode_t earlier = aExisting.st_mode & 07777;
    return aExisting.st_nlink == 1 ? earlier : earlier & NewFileMode();
}

std::atomic<bool> UnnamedFilesAllowed{true};
std::atomic<bool> HardLinksAllowed{true};
std::atomic<bool> AccessListsSettable{true};
std::atomic<int> PreviousOpenFailure{0};

QByteArray DescriptorPath(int aHandle)
{
    return "/proc/self/fd/" + QByteArray::number(aHandle);
}

// An access list, freed with its owner.
using TAccessList = std::shared_ptr<std::remove_pointer_t<acl_t>>;

TAccessList AccessList(acl_t aList)
{
    return aList ? TAccessList(aList, [](acl_t aOwned) { acl_free(aOwned); }) : TAccessList();
}

// Who may use a file that takes the place of (or copies) another: the mode, and for the user's
// own regular file its group and access list too.
struct TAccess
{
    mode_t Mode = 0644;
    bool Keep = false; // the earlier file's group and list go over
    gid_t Group = 0;
    TAccessList List; // none where the file system keeps no lists, or it could not be read
    bool ListUnknown = false; // the file system keeps lists, but the earlier one could not be read
};

// What the file open as aHandle, which aExisting describes, gives the file that takes its place:
// the mode by ModeAfter, and where it is the user's own regular file (the same rule) its group
// and access list, read here, before the save gives it any other name.
TAccess AccessAfter(const struct stat &aExisting, int aHandle)
{
    TAccess access;
    access.Mode = ModeAfter(aExisting);
    if (!S_ISREG(aExisting.st_mode) || aExisting.st_uid != geteuid())
        return access;
    access.Keep = true;
    access.Group = aExisting.st_gid;
    acl_t list = acl_get_fd(aHandle);
    // A file the user may not read is held by its place alone, which the list is read through.
    if (!list && errno == EBADF)
        list = acl_get_file(DescriptorPath(aHandle).constData(), ACL_TYPE_ACCESS);
    const int error = list ? 0 : errno;
    access.List = AccessList(list);
    access.ListUnknown = !list && error != EOPNOTSUPP && error != ENOTSUP && error != ENOSYS;
    return access;
}

// Takes every permission from the owning group's entry of aList.
void ClearOwningGroup(acl_t aList)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(aList, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_GROUP_OBJ && acl_get_permset(entry, &permissions) == 0) {
            acl_clear_perms(permissions);
            acl_set_permset(entry, permissions);
        }
    }
}

// Whether the file open as aHandle carries an access list beyond its mode (one a folder's
// default list gave it); true where that cannot be told.
bool CarriesAccessList(int aHandle)
{
    if (::fgetxattr(aHandle, "system.posix_acl_access", nullptr, 0) >= 0)
        return true;
    return errno != ENODATA && errno != EOPNOTSUPP && errno != ENOTSUP;
}

// Gives the file open as aHandle what aAccess says, the mode last (it bounds the list's named
// entries). Where the earlier group cannot be set, the group the file has instead gets nothing;
// where the earlier list cannot be set, only the owner keeps access. 0, or the error of the mode.
int GiveAccess(int aHandle, const TAccess &aAccess)
{
    mode_t mode = aAccess.Mode;
    if (aAccess.Keep) {
        struct stat now;
        const bool groupKept = (::fstat(aHandle, &now) == 0 && now.st_gid == aAccess.Group)
                               || ::fchown(aHandle, uid_t(-1), aAccess.Group) == 0;
        if (aAccess.List) {
            // In a list with named entries the mode's group bits are its mask, not the group's.
            const bool named = acl_equiv_mode(aAccess.List.get(), nullptr) != 0;
            if (!groupKept && !named)
                mode &= ~mode_t(070);
            // A list without named entries is the mode alone, which a file without a list of
            // its own takes from the mode: only a list the folder gave it needs replacing.
            if (named || CarriesAccessList(aHandle)) {
                const TAccessList list = AccessList(acl_dup(aAccess.List.get()));
                if (list && !groupKept && named)
                    ClearOwningGroup(list.get());
                if (!list || !AccessListsSettable || acl_set_fd(aHandle, list.get()) != 0)
                    mode &= ~mode_t(077);
            }
        } else if (aAccess.ListUnknown) {
            mode &= ~mode_t(077);
        } else if (!groupKept) {
            mode &= ~mode_t(070);
        }
    }
    return ::fchmod(aHandle, mode) == 0 ? 0 : errno;
}

// Write-locks the whole file open as aHandle for its open file; false only when another open
// file holds a lock on it (a file system without such locks has no other save to fear).
bool WriteLock(int aHandle)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(aHandle, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

// The random part of a fresh name: up to 13 base-36 digits.
constexpr qsizetype KRandomLength = 13;

// The last name of every fresh name beside aPath, before its random part: aSuffix and a dot
// after the name, shortened so that the longest random part fits.
QByteArray FreshPrefix(const QString &aPath, const QString &aSuffix)
{
    const QString name = TemporaryNameBeside(aPath, aSuffix + QLatin1Char('.') + QString(KRandomLength, u'0'));
    return QFile::encodeName(QFileInfo(name).fileName()).chopped(KRandomLength);
}

// A save takes its fresh names from a few known ones first, the user's own for the file, so
// that the next save finds what a killed one left by looking at these names alone: a save never
// lists a folder, which other users may fill with as many names as they like. Where others took
// all of them, a random name serves; what a save killed then leaves stays (the lesser harm).
constexpr int KKnownFreshNames = 8;

QByteArray KnownFreshName(const QByteArray &aPrefix, int aIndex)
{
    return aPrefix + QByteArray::number(qulonglong(geteuid()), 36) + 's' + QByteArray::number(aIndex);
}

// The aAttempt-th fresh name to try: the known ones, then random ones.
QByteArray FreshName(const QByteArray &aPrefix, int aAttempt)
{
    return aAttempt < KKnownFreshNames ? KnownFreshName(aPrefix, aAttempt)
                                       : aPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// How many tries a fresh name gets: the known names and a hundred random ones.
constexpr int KFreshNameAttempts = KKnownFreshNames + 100;

std::atomic<qint64> NamesLookedAt{0};

// Whether aName in aPlace's folder still leads to the file open as aHandle.
bool StillNamed(const TPlace &aPlace, const QByteArray &aName, int aHandle)
{
    struct stat opened;
    struct stat named;
    return ::fstat(aHandle, &opened) == 0 && aPlace.Stat(named, aName) && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

// Creates a file of mode 0600 at a fresh name in aPlace's folder (never following or taking
// over anything there), write-locked so that no other save takes it for a leftover, and sets
// aName to it; an invalid handle with errno set when no name could be made.
THandle CreateFreshFile(const TPlace &aPlace, const QByteArray &aPrefix, QByteArray &aName)
{
    for (int attempt = 0; attempt < KFreshNameAttempts; ++attempt) {
        aName = FreshName(aPrefix, attempt);
        THandle handle(::openat(aPlace.Folder.Get(), aName.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!handle && errno != EEXIST)
            return handle;
        // Another save may have swept it as a leftover before the lock: a fresh name again.
        if (handle && WriteLock(handle.Get()) && StillNamed(aPlace, aName, handle.Get()))
            return handle;
    }
    errno = EEXIST;
    return THandle();
}

// Who holds the file at aName in aPlace's folder write-locked. A save locks its file, which is
// the user's regular file with a single name: another user may lock a file of the user's that
// they may write and give it a second name at a temporary name, which is no save of the user's.
enum class TLockHolder { None, Save, Other };

// The holder of the file at aName; None when it cannot be opened to tell (a save's file can
// always be opened by its user), with aError set where something else stops the look.
TLockHolder LockHolder(const TPlace &aPlace, const QByteArray &aName, QString *aError = nullptr)
{
    const THandle handle(
        ::openat(aPlace.Folder.Get(), aName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!handle) {
        if (aError && errno != ENOENT && errno != EACCES && errno != EPERM)
            *aError = ErrorText(errno);
        return TLockHolder::None;
    }
    if (!WriteLockedElsewhere(handle.Get()))
        return TLockHolder::None;
    struct stat st;
    return ::fstat(handle.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1
               ? TLockHolder::Save
               : TLockHolder::Other;
}

// Removes what a killed save left at aName in aPlace's folder: the user's own regular file
// that nobody holds (a save holds its file locked from its start).
void RemoveIfLeftover(const TPlace &aPlace, const QByteArray &aName)
{
    ++NamesLookedAt;
    struct stat st;
    if (aPlace.Stat(st, aName) && S_ISREG(st.st_mode) && st.st_uid == geteuid()
        && LockHolder(aPlace, aName) == TLockHolder::None)
        ::unlinkat(aPlace.Folder.Get(), aName.constData(), 0);
}

// Removes what killed saves left at the known fresh names of aPrefix in aPlace's folder,
// aExcept aside.
void RemoveFreshLeftovers(const TPlace &aPlace, const QByteArray &aPrefix, const QByteArray &aExcept = {})
{
    for (int index = 0; index < KKnownFreshNames; ++index) {
        const QByteArray name = KnownFreshName(aPrefix, index);
        if (name != aExcept)
            RemoveIfLeftover(aPlace, name);
    }
}

// Writes the whole of the regular file open as aSource (from its start) to aOut.
int CopyContent(int aSource, int aOut)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(aSource, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : 0;
        at += got;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(aOut, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                return errno;
            done += put > 0 ? put : 0;
        }
    }
}

// Makes aTarget a copy of the regular file open as aSource without following or replacing
// anything at its name: the copy is made under a fresh name, given its mode on the open file
// and put in place only while it still holds that fresh name and the target's name is free.
bool CopyInto(int aSource, const TPlace &aTarget, QString &aError)
{
    const auto fail = [&aError](int aErrno) {
        aError = ErrorText(aErrno);
        return false;
    };
    struct stat source;
    if (::fstat(aSource, &source) != 0)
        return fail(errno);
    if (!S_ISREG(source.st_mode)) {
        aError = QStringLiteral("\"%1\" is not a regular file.").arg(aTarget.Path);
        return false;
    }
    QByteArray temporary;
    THandle out = CreateFreshFile(aTarget, FreshPrefix(aTarget.Path, KSaveTemporarySuffix), temporary);
    if (!out)
        return fail(errno);
    int error = CopyContent(aSource, out.Get());
    if (error == 0)
        RunSaveStep(TSaveStep::CopyWritten, aTarget.PathOf(temporary));
    if (error == 0)
        error = GiveAccess(out.Get(), AccessAfter(source, aSource));
    const bool ours = StillNamed(aTarget, temporary, out.Get());
    if (::close(out.Release()) != 0 && error == 0)
        error = errno;
    if (!ours)
        return fail(error != 0 ? error : EEXIST);
    const int folder = aTarget.Folder.Get();
    if (error == 0 && ::renameat2(folder, temporary.constData(), folder, aTarget.Name.constData(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system that cannot refuse to replace: the name is checked just before.
        struct stat st;
        if ((error == EINVAL || error == ENOSYS || error == ENOTSUP) && !aTarget.Stat(st) && errno == ENOENT)
            error = ::renameat(folder, temporary.constData(), folder, aTarget.Name.constData()) == 0 ? 0 : errno;
    }
    if (error == 0)
        return true;
    ::unlinkat(folder, temporary.constData(), 0);
    return fail(error);
}

// Makes aTarget a second name of the file open as aSource where aSecondName and the file
// system has hard links, else a copy as CopyInto makes it. Never follows nor replaces what
// stands at aTarget. What killed copies left beside aTarget goes first.
bool LinkOrCopyInto(int aSource, const TPlace &aTarget, bool aSecondName, QString &aError)
{
    RemoveFreshLeftovers(aTarget, FreshPrefix(aTarget.Path, KSaveTemporarySuffix));
    if (aSecondName && HardLinksAllowed) {
        if (::linkat(AT_FDCWD, DescriptorPath(aSource).constData(), aTarget.Folder.Get(), aTarget.Name.constData(),
                     AT_SYMLINK_FOLLOW)
            == 0)
            return true;
        if (errno == EEXIST) {
            aError = ErrorText(errno);
            return false;
        }
    }
    return CopyInto(aSource, aTarget, aError);
}

// The unnamed temporary file in the file's folder, given the name on commit: linked to the name
// where it is free, else linked to a fresh name and renamed over it, which replaces whatever
// stands at the name (a link swapped in there too), never its target.
class TUnnamedTarget final : public ISaveTarget
{
public:
    TUnnamedTarget(TPlace &&aPlace, const QString &aTemporarySuffix, const TAccess &aAccess)
        : FPlace(std::move(aPlace)), FPrefix(FreshPrefix(FPlace.Path, aTemporarySuffix)),
          FFixedName(FixedNameBeside(FPlace.Path, aTemporarySuffix)), FAccess(aAccess)
    {
    }
    // False with errno set when the folder cannot hold an unnamed file.
    bool Open()
    {
        FHandle = THandle(::openat(FPlace.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!FHandle)
            return false;
        // Locked before it has any name, so that the fresh name it may take at the commit is
        // never anybody's leftover while this save lives.
        WriteLock(FHandle.Get());
        // A save killed where no unnamed file could be made left its file at the fixed name.
        RemoveIfLeftover(FPlace, FFixedName);
        RemoveFreshLeftovers(FPlace, FPrefix);
        if (!FFile.open(FHandle.Get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            FError = FFile.errorString();
            FHandle.Reset();
            errno = EIO;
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
            Cancel();
            return false;
        }
        FFile.close();
        // Written out before it takes the name, so that a crash leaves the earlier file whole.
        ::fdatasync(FHandle.Get());
        if (const int error = GiveAccess(FHandle.Get(), FAccess))
            return Fail(error);
        const QByteArray self = DescriptorPath(FHandle.Get());
        const int folder = FPlace.Folder.Get();
        if (::linkat(AT_FDCWD, self.constData(), folder, FPlace.Name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            FCommitted = std::move(FHandle);
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
        QByteArray fresh;
        for (int attempt = 0;; ++attempt) {
            fresh = FreshName(FPrefix, attempt);
            if (::linkat(AT_FDCWD, self.constData(), folder, fresh.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            if (errno != EEXIST || attempt == KFreshNameAttempts - 1)
                return Fail(errno);
        }
        RunSaveStep(TSaveStep::Linked, FPlace.PathOf(fresh));
        if (::renameat(folder, fresh.constData(), folder, FPlace.Name.constData()) != 0) {
            const int error = errno;
            ::unlinkat(folder, fresh.constData(), 0);
            return Fail(error);
        }
        FCommitted = std::move(FHandle);
        return true;
    }
    void Cancel() override
    {
        FFile.close();
        FHandle.Reset();
    }
    QString ErrorString() const override { return FError.isEmpty() ? FFile.errorString() : FError; }
    int TakeCommitted() override { return FCommitted.Release(); }

private:
    bool Fail(int aErrno)
    {
        FError = ErrorText(aErrno);
        Cancel();
        return false;
    }

    TPlace FPlace;
    QByteArray FPrefix;
    QByteArray FFixedName;
    TAccess FAccess;
    THandle FHandle;
    THandle FCommitted;
    QFile FFile;
    QString FError;
};

// Where the file system cannot make an unnamed temporary file: the temporary file has a fixed
// name beside the file, so that a save killed midway leaves at most that one behind, which the
// next save removes. The name is always created anew, never followed nor taken over: whatever
// another user put there (a link, a file with a second name) stays theirs. A lock on it keeps
// two saves of one file from sharing it.
class TFixedNameTarget final : public ISaveTarget
{
public:
    TFixedNameTarget(TPlace &&aPlace, const QString &aTemporarySuffix, const TAccess &aAccess)
        : FPlace(std::move(aPlace)), FPrefix(FreshPrefix(FPlace.Path, aTemporarySuffix)),
          FTemporary(FixedNameBeside(FPlace.Path, aTemporarySuffix)), FAccess(aAccess)
    {
    }
    ~TFixedNameTarget() override { Cancel(); }

    bool Open()
    {
        for (int attempt = 0; !FHandle; ++attempt) {
            RunSaveStep(TSaveStep::Creating, FPlace.PathOf(FTemporary));
            FHandle = THandle(::openat(FPlace.Folder.Get(), FTemporary.constData(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (FHandle)
                break;
            if (errno != EEXIST)
                return Fail(errno);
            if (attempt == 0) {
                const TLeftover leftover = RemoveLeftover();
                if (leftover == TLeftover::Stays)
                    return false;
                if (leftover == TLeftover::Removed)
                    continue;
            } else {
                // The name was taken again since: a save of the user's own holds it, or
                // another program races for it, which the save leaves to it.
                struct stat st;
                if (FPlace.Stat(st, FTemporary) && S_ISREG(st.st_mode) && st.st_uid == geteuid()
                    && LockHolder(FPlace, FTemporary) == TLockHolder::Save)
                    return Busy();
            }
            // What the user cannot remove, or a lost race, must not stop the save: a fresh
            // name serves this once.
            QByteArray fresh;
            FHandle = CreateFreshFile(FPlace, FPrefix, fresh);
            if (!FHandle)
                return Fail(errno);
            FTemporary = fresh;
        }
        // Locked, and still the file of that name (another save may have removed it before
        // the lock).
        if (!WriteLock(FHandle.Get()) || !StillNamed(FPlace, FTemporary, FHandle.Get())) {
            FHandle.Reset();
            return Busy();
        }
        RemoveFreshLeftovers(FPlace, FPrefix, FTemporary);
        if (!FFile.open(FHandle.Get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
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
        // The new file gets its mode, group and list only now, when it is about to leave the
        // owner's hands.
        if (const int error = GiveAccess(FHandle.Get(), FAccess))
            return Fail(error);
        if (!StillNamed(FPlace, FTemporary, FHandle.Get())) {
            FHandle.Reset();
            FError = QStringLiteral("The temporary file \"%1\" was replaced during the save.")
                         .arg(FPlace.PathOf(FTemporary));
            return false;
        }
        // Renamed while locked, so that no other save can have taken the name meanwhile.
        if (::renameat(FPlace.Folder.Get(), FTemporary.constData(), FPlace.Folder.Get(), FPlace.Name.constData())
            != 0)
            return Fail(errno);
        FCommitted = std::move(FHandle);
        return true;
    }
    void Cancel() override
    {
        if (FHandle)
            Drop();
    }
    QString ErrorString() const override { return FError.isEmpty() ? FFile.errorString() : FError; }
    int TakeCommitted() override { return FCommitted.Release(); }
    bool SaveUnderWay() const { return FSaveUnderWay; }

private:
    bool Fail(int aErrno)
    {
        FError = ErrorText(aErrno);
        Drop();
        return false;
    }
    bool Busy()
    {
        FSaveUnderWay = true;
        FError = QStringLiteral("Another save of the file is under way.");
        return false;
    }
    enum class TLeftover { Removed, Stays, NotTheUsers };
    // Removes what the user left at the temporary name, unless it is a save's file of theirs
    // or a folder. Stays (with the reason set) where the save must not go on; NotTheUsers where
    // the thing there is another user's or out of the user's hands. Only the user's own file
    // with a single name can be a save of theirs: a lock on anything else (one anybody who may
    // write it may take, a second name included) holds nothing, and such a file is left as
    // another user's.
    TLeftover RemoveLeftover()
    {
        const QString shown = FPlace.PathOf(FTemporary);
        struct stat st;
        if (!FPlace.Stat(st, FTemporary))
            return errno == ENOENT ? TLeftover::Removed : (Fail(errno), TLeftover::Stays);
        // Another user's thing stays theirs, whether the user could remove it or not.
        if (st.st_uid != geteuid())
            return TLeftover::NotTheUsers;
        if (S_ISDIR(st.st_mode)) {
            FError = QStringLiteral("A folder is in the way of the temporary file \"%1\".").arg(shown);
            return TLeftover::Stays;
        }
        if (S_ISREG(st.st_mode)) {
            QString unknown;
            switch (LockHolder(FPlace, FTemporary, &unknown)) {
            case TLockHolder::Save:
                return (Busy(), TLeftover::Stays);
            case TLockHolder::Other:
                return TLeftover::NotTheUsers;
            case TLockHolder::None:
                break;
            }
            if (!unknown.isEmpty()) {
                FError = QStringLiteral("Cannot tell whether another save is using \"%1\": %2").arg(shown, unknown);
                return TLeftover::Stays;
            }
        }
        if (::unlinkat(FPlace.Folder.Get(), FTemporary.constData(), 0) == 0 || errno == ENOENT)
            return TLeftover::Removed;
        if (errno == EACCES || errno == EPERM)
            return TLeftover::NotTheUsers;
        FError = QStringLiteral("Cannot remove \"%1\", left by an earlier save: %2").arg(shown, ErrorText(errno));
        return TLeftover::Stays;
    }
    // Removes the temporary file while it is still this save's.
    void Drop()
    {
        FFile.close();
        if (FHandle && StillNamed(FPlace, FTemporary, FHandle.Get()))
            ::unlinkat(FPlace.Folder.Get(), FTemporary.constData(), 0);
        FHandle.Reset();
    }

    TPlace FPlace;
    QByteArray FPrefix;
    QByteArray FTemporary;
    TAccess FAccess;
    QFile FFile;
    THandle FHandle;
    THandle FCommitted;
    QString FError;
    bool FSaveUnderWay = false;
};

// A FIFO or a device: written into, never replaced.
class TStreamTarget final : public ISaveTarget
{
public:
    // A descriptor's name (/dev/stdout and the like), opened by its name.
    explicit TStreamTarget(const QString &aFileName) : FFile(aFileName) {}
    // What stands at a place, opened there.
    explicit TStreamTarget(TPlace &&aPlace) : FPlace(std::move(aPlace)) {}
    bool Open()
    {
        if (!FPlace.Folder)
            return FFile.open(QIODevice::WriteOnly);
        const int handle =
            ::openat(FPlace.Folder.Get(), FPlace.Name.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        if (handle >= 0 && ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode)) {
            // Swapped for a file since it was checked: that file is not written into.
            ::close(handle);
            FError = QStringLiteral("It was replaced by a file during the save.");
            return false;
        }
        if (handle < 0) {
            FError = ErrorText(errno);
            return false;
        }
        return FFile.open(handle, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    }
    QIODevice &Device() override { return FFile; }
    bool Flush() override { return FlushFile(FFile); }
    bool Commit() override
    {
        const bool flushed = Flush();
        FFile.close();
        return flushed && FFile.error() == QFileDevice::NoError;
    }
    void Cancel() override { FFile.close(); }
    QString ErrorString() const override { return FError.isEmpty() ? FFile.errorString() : FError; }

private:
    TPlace FPlace;
    QFile FFile;
    QString FError;
};

TSaveStepHook &StepHook()
{
    static TSaveStepHook hook;
    return hook;
}

TSaveTargetFactory &Factory()
{
    static TSaveTargetFactory factory;
    return factory;
}

template <class TTarget, typename... TArgs> std::unique_ptr<ISaveTarget> Opened(QString &aError, TArgs &&...aArgs)
{
    auto target = std::make_unique<TTarget>(std::forward<TArgs>(aArgs)...);
    if (target->Open())
        return target;
    aError = target->ErrorString();
    return nullptr;
}

// A name that stands for a descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N): written into,
// whatever file it leads to. Replacing a regular file a shell opened there would leave the
// descriptor on the old one.
bool IsDescriptorName(const QString &aFileName)
{
    static const QRegularExpression descriptor(
        QStringLiteral("^/(dev/(stdout|stderr|fd/\\d+)|proc/(self|thread-self|\\d+)/fd/\\d+)$"));
    return descriptor.match(QDir::cleanPath(QFileInfo(aFileName).absoluteFilePath())).hasMatch();
}

bool IsStream(const struct stat &aStat)
{
    return !S_ISREG(aStat.st_mode) && !S_ISDIR(aStat.st_mode) && !S_ISLNK(aStat.st_mode);
}

enum class TOpenFailure { None, Failed, Refused, UnderWay };

// The file system's target, or null with aError and aFailure set when it cannot be opened.
// aPrevious gets the file the name holds now, opened for reading without following a link.
std::unique_ptr<ISaveTarget> OpenFileTarget(const QString &aFileName, const QString &aTemporarySuffix,
                                            TSaveName aRule, QString &aError, TOpenFailure &aFailure,
                                            THandle &aPrevious)
{
    aFailure = TOpenFailure::Failed;
    if (aRule == TSaveName::FollowLinks && IsDescriptorName(aFileName))
        return Opened<TStreamTarget>(aError, aFileName);
    TPlace place;
    QString refusedLink;
    int error = 0;
    switch (Resolve(aFileName, aRule != TSaveName::RegularFileOnly, place, refusedLink, error)) {
    case TResolved::Place:
        break;
    case TResolved::Refused:
        aFailure = TOpenFailure::Refused;
        aError = QStringLiteral("\"%1\" is a symbolic link another user made in a folder others may write: it is not "
                                "followed.")
                     .arg(refusedLink);
        return nullptr;
    case TResolved::Failed:
        aError = ErrorText(error);
        return nullptr;
    }
    struct stat st;
    const bool standing = place.Stat(st);
    // Only a name where nothing stands is new: what cannot be looked at may be a file to keep.
    if (!standing && errno != ENOENT && errno != ENAMETOOLONG) {
        aFailure = TOpenFailure::Refused;
        aError = QStringLiteral("What stands at the name cannot be looked at: %1. Nothing was changed.")
                     .arg(ErrorText(errno));
        return nullptr;
    }
    if (standing) {
        aFailure = TOpenFailure::Refused;
        if (aRule == TSaveName::RegularFileOnly && !S_ISREG(st.st_mode)) {
            aError = S_ISLNK(st.st_mode) ? QStringLiteral("It is a symbolic link.")
                                         : QStringLiteral("It is not a regular file.");
            return nullptr;
        }
        // Nothing but a file is replaced: a FIFO would take the content and then hold the save.
        if (aRule == TSaveName::LinksToRegularFile && (S_ISDIR(st.st_mode) || IsStream(st))) {
            aError = S_ISDIR(st.st_mode) ? QStringLiteral("It is a folder, not a file.")
                                         : QStringLiteral("It is not a regular file (a FIFO, a device or a socket).");
            return nullptr;
        }
        aFailure = TOpenFailure::Failed;
        if (IsStream(st)) {
            RunSaveStep(TSaveStep::Checked, aFileName);
            return Opened<TStreamTarget>(aError, std::move(place));
        }
        if (S_ISDIR(st.st_mode)) {
            aError = ErrorText(EISDIR);
            return nullptr;
        }
        if (S_ISREG(st.st_mode)) {
            errno = PreviousOpenFailure;
            if (errno == 0)
                aPrevious = THandle(::openat(place.Folder.Get(), place.Name.constData(),
                                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            // A file the user may not read can still be given a second name.
            if (!aPrevious && (errno == EACCES || errno == EPERM))
                aPrevious = THandle(::openat(place.Folder.Get(), place.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            // A file that stands there but cannot be opened is no new name: going on would drop
            // its mode, its ".bak" and the check that another database holds it.
            if (!aPrevious && errno != ENOENT) {
                aFailure = TOpenFailure::Refused;
                aError = QStringLiteral("The file already there cannot be opened: %1. Nothing was changed.")
                             .arg(ErrorText(errno));
                return nullptr;
            }
        }
    }
    // The mode, group and list are the previous file's as they were before the save gave it any
    // name of its own (the ".bak" may be its second name by the commit).
    struct stat previous;
    TAccess access;
    access.Mode = NewFileMode();
    if (aPrevious && ::fstat(aPrevious.Get(), &previous) == 0)
        access = AccessAfter(previous, aPrevious.Get());
    RunSaveStep(TSaveStep::Checked, aFileName);
    if (NameLength(place.Path) > NameMax(place.Path)) {
        aError = ErrorText(ENAMETOOLONG);
        return nullptr;
    }
    // The errors file keeps to its fixed name, whose lock tells two saves of it apart.
    if (aRule != TSaveName::RegularFileOnly && UnnamedFilesAllowed && ::access("/proc/self/fd", F_OK) == 0) {
        const QString path = place.Path;
        auto target = std::make_unique<TUnnamedTarget>(std::move(place), aTemporarySuffix, access);
        if (target->Open())
            return target;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            aError = ErrorText(errno);
            return nullptr;
        }
        if (!OpenPlace(path, place)) {
            aError = ErrorText(errno);
            return nullptr;
        }
    }
    auto target = std::make_unique<TFixedNameTarget>(std::move(place), aTemporarySuffix, access);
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

TSaveStepHook SetSaveStepHook(TSaveStepHook aHook)
{
    TSaveStepHook previous = std::move(StepHook());
    StepHook() = std::move(aHook);
    return previous;
}

void RunSaveStep(TSaveStep aStep, const QString &aName)
{
    if (StepHook())
        StepHook()(aStep, aName);
}

void SetUnnamedTemporaryFiles(bool aAllowed)
{
    UnnamedFilesAllowed = aAllowed;
}

void SetHardLinks(bool aAllowed)
{
    HardLinksAllowed = aAllowed;
}

void SetPreviousFileOpenFailure(int aErrno)
{
    PreviousOpenFailure = aErrno;
}

void SetAccessListsSettable(bool aAllowed)
{
    AccessListsSettable = aAllowed;
}

void RemoveSaveLeftovers(const QString &aFileName, const QString &aTemporarySuffix)
{
    TPlace place;
    if (!OpenPlace(aFileName, place))
        return;
    RemoveIfLeftover(place, FixedNameBeside(place.Path, aTemporarySuffix));
    RemoveFreshLeftovers(place, FreshPrefix(place.Path, aTemporarySuffix));
}

qint64 SaveLeftoverNamesLookedAt()
{
    return NamesLookedAt;
}

bool CopyFileSafely(int aSource, const QString &aTarget, QString &aError)
{
    TPlace target;
    if (!OpenPlace(aTarget, target)) {
        aError = ErrorText(errno);
        return false;
    }
    return LinkOrCopyInto(aSource, target, false, aError);
}

bool CopyFileSafely(const QString &aSource, const QString &aTarget, QString &aError)
{
    const THandle in(::open(QFile::encodeName(aSource).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in) {
        aError = ErrorText(errno);
        return false;
    }
    return CopyFileSafely(in.Get(), aTarget, aError);
}

TSafeSave::TSafeSave(const QString &aFileName, const QString &aTemporarySuffix, TSaveName aRule)
    : FFileName(aFileName),
      FBesideFolder(::open(QFile::encodeName(QFileInfo(aFileName).path()).constData(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC))
{
    QString error;
    TOpenFailure failure = TOpenFailure::Failed;
    THandle previous;
    if (Factory())
        FTarget = Factory()(aFileName);
    else
        FTarget = OpenFileTarget(aFileName, aTemporarySuffix, aRule, error, failure, previous);
    FPrevious = std::exchange(previous, THandle()).Release();
    if (!FTarget) {
        if (FBesideFolder >= 0)
            ::close(FBesideFolder);
        if (FPrevious >= 0)
            ::close(FPrevious);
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
    if (FPrevious >= 0)
        ::close(FPrevious);
    if (FBesideFolder >= 0)
        ::close(FBesideFolder);
}

namespace {

// The name given followed by aSuffix in aFolder, held open since the save began.
bool PlaceBeside(int aFolder, const QString &aFileName, const QString &aSuffix, TPlace &aPlace)
{
    aPlace.Folder = THandle(aFolder >= 0 ? ::fcntl(aFolder, F_DUPFD_CLOEXEC, 0) : -1);
    aPlace.Name = QFile::encodeName(QFileInfo(aFileName).fileName() + aSuffix);
    aPlace.Path = aFileName + aSuffix;
    return bool(aPlace.Folder);
}

} // namespace

bool TSafeSave::KeepPrevious(const QString &aSuffix, QString &aError, bool aSecondName)
{
    TPlace copy;
    if (FPrevious < 0 || !PlaceBeside(FBesideFolder, FFileName, aSuffix, copy)) {
        aError = ErrorText(FPrevious < 0 ? ENOENT : EBADF);
        return false;
    }
    return LinkOrCopyInto(FPrevious, copy, aSecondName, aError);
}

bool TSafeSave::RemoveBeside(const QString &aSuffix)
{
    TPlace place;
    if (!PlaceBeside(FBesideFolder, FFileName, aSuffix, place))
        return false;
    ::unlinkat(place.Folder.Get(), place.Name.constData(), 0);
    struct stat st;
    return !place.Stat(st) && errno == ENOENT;
}

int TSafeSave::TakeCommitted()
{
    return FTarget->TakeCommitted();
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
    RunSaveStep(TSaveStep::Committing, FFileName);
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
    struct stat st;
    return IsDescriptorName(aFileName) || (StatOf(aFileName, st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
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
    // Probed as a read lock, which only a write lock stops: a read lock, which anybody who may
    // read the file can take, is no save's.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(aHandle, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}
