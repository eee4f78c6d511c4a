#include "foundation/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <sys/stat.h>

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

template <class TTarget>
std::unique_ptr<ISaveTarget> Opened(const QString &aFileName, QString &aError)
{
    auto target = std::make_unique<TTarget>(aFileName);
    if (target->Open())
        return target;
    aError = target->ErrorString();
    return nullptr;
}

// The file system's target, or null with aError set when it cannot be opened.
std::unique_ptr<ISaveTarget> OpenFileTarget(const QString &aFileName, QString &aError)
{
    if (IsStreamTarget(aFileName))
        return Opened<TStreamTarget>(aFileName, aError);
    return Opened<TReplacingTarget>(aFileName, aError);
}

bool StatOf(const QString &aFileName, struct stat &aStat)
{
    return !aFileName.isEmpty() && ::stat(QFile::encodeName(aFileName).constData(), &aStat) == 0;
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

TSafeSave::TSafeSave(const QString &aFileName) : FFileName(aFileName)
{
    QString error;
    if (Factory())
        FTarget = Factory()(aFileName);
    else
        FTarget = OpenFileTarget(aFileName, error);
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
