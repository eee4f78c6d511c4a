#include "foundation/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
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

// The file a name leads to through symbolic links, where it is replaced (a dangling or looping
// link: the name itself).
QString ResolvedName(const QString &aFileName)
{
    QFileInfo info(aFileName);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? aFileName : info.filePath();
}

// A temporary file beside the file, renamed over it on commit.
class TReplacingTarget final : public ISaveTarget
{
public:
    explicit TReplacingTarget(const QString &aFileName) : FFile(aFileName) {}
    bool Open() { return FFile.open(QIODevice::WriteOnly); }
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

// Where the file system cannot make an unnamed temporary file: the temporary file has a fixed
// name beside the file, so that a save killed midway leaves at most that one behind, which the
// next save takes over. A lock on it keeps two saves of one file from sharing it.
class TFixedNameTarget final : public ISaveTarget
{
public:
    TFixedNameTarget(const QString &aFileName, const QString &aTemporarySuffix)
        : FFileName(ResolvedName(aFileName)), FTemporaryName(FFileName + aTemporarySuffix)
    {
    }
    ~TFixedNameTarget() override { Cancel(); }

    bool Open()
    {
        FHandle = ::open(QFile::encodeName(FTemporaryName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FHandle < 0)
            return Fail(errno);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Locked, and still the file of that name (a save that held it may have renamed it): a
        // file system without such locks has no other save to fear either.
        struct stat opened;
        struct stat named;
        if ((fcntl(FHandle, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
            || fstat(FHandle, &opened) != 0 || !StatOf(FTemporaryName, named) || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino) {
            Close();
            FError = QStringLiteral("Another save of the file is under way.");
            return false;
        }
        // Whatever an earlier save left goes; the new file gets the permissions of the old.
        struct stat existing;
        if (ftruncate(FHandle, 0) != 0 || (StatOf(FFileName, existing) && fchmod(FHandle, existing.st_mode & 07777) != 0))
            return Fail(errno);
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

private:
    bool Fail(int aErrno)
    {
        FError = QString::fromLocal8Bit(std::strerror(aErrno));
        Drop();
        return false;
    }
    // Removes the temporary file while it is still this save's.
    void Drop()
    {
        FFile.close();
        if (FHandle >= 0)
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
    QString FTemporaryName;
    QFile FFile;
    int FHandle = -1;
    QString FError;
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

// The file system's target, or null with aError set when it cannot be opened.
std::unique_ptr<ISaveTarget> OpenFileTarget(const QString &aFileName, const QString &aTemporarySuffix,
                                            QString &aError)
{
    if (IsStreamTarget(aFileName))
        return Opened<TStreamTarget>(aError, aFileName);
    if (UnnamedFileBeside(aFileName))
        return Opened<TReplacingTarget>(aError, aFileName);
    return Opened<TFixedNameTarget>(aError, aFileName, aTemporarySuffix);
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

TSafeSave::TSafeSave(const QString &aFileName, const QString &aTemporarySuffix) : FFileName(aFileName)
{
    QString error;
    if (Factory())
        FTarget = Factory()(aFileName);
    else
        FTarget = OpenFileTarget(aFileName, aTemporarySuffix, error);
    if (!FTarget)
        throw ESaveFailure(QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, error), error);
    FOpen = true;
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
