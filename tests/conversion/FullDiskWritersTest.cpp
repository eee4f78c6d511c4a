// Every writer of a whole file, run against a disk that fills up after a given number of bytes:
// a save either reports success with the whole content in place, or fails and leaves the
// earlier file as it was.
#include "conversion/Converter.h"
#include "conversion/TaskNodeExport.h"
#include "dbsettings/AutoFormatMng.h"
#include "foundation/CSVUtils.h"
#include "foundation/LogManager.h"
#include "foundation/SafeSave.h"
#include "foundation/Services.h"
#include "foundation/SettingsStore.h"
#include "foundation/XmlLayer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A file's write buffer as QFileDevice keeps it: writes land in memory and reach the disk
// when the buffer is full or flushed.
constexpr qint64 kBufferSize = 16384;

// A disk with room for a given number of bytes. What does not fit fails when it is written out,
// which for the buffer's last part is only at the final flush.
class TDiskFullDevice final : public QIODevice
{
public:
    explicit TDiskFullDevice(qint64 aRoom) : FRoom(aRoom)
    {
        open(QIODevice::WriteOnly);
        setErrorString(QStringLiteral("No space left on device"));
    }
    QByteArray Content; // all the writer gave
    qint64 OnDisk = 0;
    bool WriteFailed = false; // a write() that reported the failure

    bool WriteOut()
    {
        if (Content.size() > FRoom) {
            OnDisk = FRoom;
            return false;
        }
        OnDisk = Content.size();
        return true;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *aData, qint64 aSize) override
    {
        if (WriteFailed)
            return -1;
        Content.append(aData, aSize);
        if (Content.size() - OnDisk >= kBufferSize && !WriteOut()) {
            WriteFailed = true;
            return -1;
        }
        return aSize;
    }

private:
    qint64 FRoom;
};

// A temporary file on that disk, renamed over the file as QSaveFile does: its commit sees the
// failures that write() reported, not one of its own final flush.
class TDiskFullTarget final : public ISaveTarget
{
public:
    TDiskFullTarget(const QString &aFileName, qint64 aRoom, std::vector<qint64> &aSizes)
        : FFileName(aFileName), FDevice(aRoom), FSizes(aSizes)
    {
    }
    ~TDiskFullTarget() override { FSizes.push_back(FDevice.Content.size()); }
    TDiskFullTarget(const TDiskFullTarget &) = delete;
    TDiskFullTarget &operator=(const TDiskFullTarget &) = delete;

    QIODevice &Device() override { return FDevice; }
    bool Flush() override { return FDevice.WriteOut(); }
    bool Commit() override
    {
        FDevice.WriteOut();
        if (FDevice.WriteFailed)
            return false;
        zuvtest::WriteFile(FFileName, FDevice.Content.left(FDevice.OnDisk));
        return true;
    }
    void Cancel() override {}
    QString ErrorString() const override { return FDevice.errorString(); }

private:
    QString FFileName;
    TDiskFullDevice FDevice;
    std::vector<qint64> &FSizes;
};

// Puts the full disk in place of the file system while it lives.
class TFullDisk
{
public:
    explicit TFullDisk(qint64 aRoom)
        : FPrevious(SetSaveTargetFactory([this, aRoom](const QString &aFileName) {
              return std::make_unique<TDiskFullTarget>(aFileName, aRoom, Sizes);
          }))
    {
    }
    ~TFullDisk() { SetSaveTargetFactory(FPrevious); }
    TFullDisk(const TFullDisk &) = delete;
    TFullDisk &operator=(const TFullDisk &) = delete;

    std::vector<qint64> Sizes; // of each file the writer started

private:
    TSaveTargetFactory FPrevious;
};

class TQuietUI final : public IConverterUI
{
public:
    QString SavePath;
    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &) override {}
    void ShowInformationBox(const QString &) override {}
    QString AskSavePath() override { return SavePath; }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }
};

// A converter whose TickTick reader logs many warnings, so that the errors file is large too.
class TWarningConverter final : public TConverter
{
public:
    using TConverter::TConverter;

protected:
    bool ImportFromTickTickFormat(const QString &) override
    {
        for (int i = 0; i < 1500; ++i)
            ErrorsLog() << QStringLiteral("Line %1: unknown priority «x»").arg(i);
        return true;
    }
};

// An outline big enough to fill several write buffers.
QByteArray BigOPML()
{
    QByteArray xml = "<?xml version=\"1.0\"?><opml version=\"2.0\"><body>";
    for (int i = 0; i < 600; ++i)
        xml += "<outline text=\"Task " + QByteArray::number(i) + "\" _note=\"A note for task " + QByteArray::number(i)
               + "\"><outline text=\"Sub\"/></outline>";
    return xml + "</body></opml>";
}

} // namespace

TEST(FullDisk, EveryWriterKeepsTheEarlierFileOrWritesAll)
{
    const QString dir = zuvtest::NewTempDir();
    const QString opml = dir + QStringLiteral("/in.opml");
    zuvtest::WriteFile(opml, BigOPML());
    const QString csv = dir + QStringLiteral("/in.csv");
    zuvtest::WriteFile(csv, "x;y\n");
    TQuietUI ui;
    TConverter source(ui);
    ASSERT_EQ(source.Convert(opml), TConversionResult::Cancelled);
    TTavoroDataBase &db = *source.DataBase();

    const QString log = dir + QStringLiteral("/app.log");
    QByteArray logLines;
    for (int i = 0; i < 3000; ++i)
        logLines += "log line " + QByteArray::number(i) + "\r\n";

    // Settings with many values: one more rewrites them all.
    QByteArray settings;
    {
        const QString path = dir + QStringLiteral("/settings.json");
        TSettingsStore store(path);
        for (int i = 0; i < 300; ++i)
            store.WriteString(QStringLiteral("Key"), QStringLiteral("Name%1").arg(i), QStringLiteral("value"));
        settings = zuvtest::ReadFile(path);
    }

    // Each writer saves aFile, which holds `earlier` before (or "earlier file"), and, with
    // `second`, its errors file; false or an exception is a reported failure.
    struct Writer
    {
        const char *name;
        std::function<bool(const QString &aFile)> save;
        bool second = false;
        QByteArray earlier = "earlier file";
    };
    const Writer writers[] = {
        {"XML document", [](const QString &f) {
             TXMLDocument doc;
             TXMLNode root = doc.CreateDocument(QStringLiteral("root"));
             for (int i = 0; i < 2000; ++i)
                 root.AddChild(QStringLiteral("item")).SetAttribute(QStringLiteral("n"), QString::number(i));
             doc.SaveToFile(f);
             return true;
         }},
        {"converter output", [&](const QString &f) {
             TQuietUI out;
             out.SavePath = f;
             TConverter converter(out);
             return converter.Convert(opml) == TConversionResult::Saved;
         }},
        {"converter output and errors file", [&](const QString &f) {
             TQuietUI out;
             out.SavePath = f;
             TWarningConverter converter(out);
             return converter.Convert(csv) == TConversionResult::Saved;
         }, true},
        {"tab export", [&](const QString &f) { SaveDataBaseToTabFormat(db, f, nullptr); return true; }},
        {"data file", [&](const QString &f) {
             db.SaveToFile(f, QByteArray(), false, true, TTavoroDataBase::KDataFileVersion);
             db.UnlockCurrentDBFile();
             return true;
         }},
        {"auto-format rules", [&](const QString &f) { db.AutoFormatManager().SaveToFile(f); return true; }},
        {"CSV writer", [](const QString &f) {
             TCSVWritterUTF8 w(f, false);
             for (int i = 0; i < 2000; ++i)
                 w.WriteLn(QStringLiteral("field;%1;value").arg(i));
             w.Save();
             return true;
         }},
        {"settings store", [](const QString &f) {
             TSettingsStore(f).WriteString(QStringLiteral("Key"), QStringLiteral("Extra"), QStringLiteral("value"));
             return true;
         }, false, settings},
        {"file copy", [&](const QString &f) { CopyFileOrRaise(opml, f); return true; }},
        {"log shrink", [](const QString &f) { return ShrinkLogFile(f, 1000); }, false, logLines},
    };
    for (const Writer &w : writers) {
        // The largest file the writer makes, on a disk with room enough: one byte less leaves
        // the last buffered part to fail at the final flush.
        qint64 size = 0;
        {
            zuvtest::WriteFile(dir + QStringLiteral("/out"), w.earlier);
            TFullDisk disk(qint64(1) << 40);
            ASSERT_TRUE(w.save(dir + QStringLiteral("/out"))) << w.name;
            for (const qint64 s : disk.Sizes)
                size = std::max(size, s);
        }
        const qint64 rooms[] = {0, 1, 4095, 4096, kBufferSize - 1, kBufferSize, kBufferSize + 1, size - 1, size};
        for (const qint64 room : rooms) {
            const std::string label = std::string(w.name) + ", room " + std::to_string(room);
            const QString file = dir + QStringLiteral("/out");
            const QString second = TConverter::ErrorsFileName(file);
            const QByteArray &earlier = w.earlier;
            zuvtest::WriteFile(file, earlier);
            zuvtest::WriteFile(second, "earlier errors");
            bool saved = false;
            bool fits = true;
            {
                TFullDisk disk(room);
                try {
                    saved = w.save(file);
                } catch (const std::exception &e) {
                    saved = false;
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("out")))
                        << label << ": " << e.what();
                }
                ASSERT_FALSE(disk.Sizes.empty()) << label;
                for (const qint64 size : disk.Sizes)
                    fits = fits && size <= room;
            }
            EXPECT_EQ(saved, fits) << label;
            if (!saved) {
                EXPECT_EQ(zuvtest::ReadFile(file), earlier) << label;
                if (w.second) {
                    EXPECT_EQ(zuvtest::ReadFile(second), QByteArray("earlier errors")) << label;
                }
            } else {
                EXPECT_NE(zuvtest::ReadFile(file), earlier) << label;
            }
            QFile::remove(file);
            QFile::remove(second);
        }
    }
}
