/*
 * Gives the tests a private place on disk and a repeatable state in memory. One temporary folder,
 * made on first use, holds the home, runtime and temporary folders and the scratch folders handed
 * to tests. The environment variables must point there before anything reads them; after that
 * ResetEnvironment() sets the shared environment object back to fixed values. TFolderSnapshot
 * reads a folder tree into a sorted map when constructed and later makes the disk match that map.
 * The rest are plain file helpers, a device that fails at a limit and payloads that come out the
 * same in each run.
 */
#include "support/TestSupport.h"

#include "foundation/Environment.h"
#include "foundation/LogManager.h"

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace zuvtest {

static QTemporaryDir &Root()
{
    // Made on the first call and removed with its contents at a normal exit. The X's become random
    // characters, so test programs running side by side do not share a folder.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zuv-test-XXXXXX"));
    return dir;
}

QString TempRoot()
{
    return Root().path();
}

QString UserFolder()
{
    return TempRoot() + QStringLiteral("/home");
}

void UsePrivateUserFolders()
{
    const QByteArray root = QFile::encodeName(TempRoot());
    const QByteArray home = QFile::encodeName(UserFolder());
    qputenv("HOME", home);
    // Set one by one, because inherited XDG values would take precedence over the defaults below
    // HOME.
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    // Qt refuses a runtime folder that others may read.
    const QString runtime = TempRoot() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Whatever asks for the system's temporary folder gets one of the test's own.
    QDir().mkpath(TempRoot() + QStringLiteral("/tmp"));
    // TempRoot() has already run above, so the root itself lies in the system's temporary folder
    // and does not move with this change.
    qputenv("TMPDIR", root + "/tmp");
    QDir().mkpath(UserFolder());
}

QString NewTempDir()
{
    static int counter = 0;
    // The counter gives t1, t2 and so on; a name is not handed out twice in one process, which
    // keeps the folder empty for its caller.
    QString p = TempRoot() + QStringLiteral("/t%1").arg(++counter);
    QDir().mkpath(p);
    return p;
}

QString DataPath(const QString &aRelative)
{
    return QStringLiteral(ZUV_TEST_DATA_DIR "/") + aRelative;
}

QByteArray ReadFile(const QString &aPath)
{
    QFile f(aPath);
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    if (f.open(QIODevice::WriteOnly))
        f.write(aBytes);
}

TDateTime FixedNow()
{
    return EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);
}

void ResetEnvironment()
{
    TEnvironment &env = TEnvironment::Get();
    env.SetFixedNow(FixedNow());
    env.UseSequentialGUIDs(1);
    env.SetFormatSettings(TFormatSettings());
    env.SetAnsiCodePage(QStringLiteral("windows-1252"));
    // The application logs and the settings store are read again from the per-user folders.
    FreeAppLogs();
    env.ResetSettings();
    LoadLogCategories();
}

// ---- Snapshots of a folder -----------------------------------------------------------

namespace fs = std::filesystem;

namespace {

std::string ReadAllBytes(const fs::path &aPath)
{
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TFolderSnapshot::TFolderSnapshot(const QString &aFolder)
    : FRoot(QFile::encodeName(aFolder).toStdString())
{
    // An error in walk ends the loop, while ec takes those of single entries and is ignored. A
    // folder that does not exist gives an empty snapshot.
    std::error_code walk, ec;
    for (fs::recursive_directory_iterator it(FRoot, walk), end; !walk && it != end; it.increment(walk)) {
        const fs::path path = it->path();
        // The status of the entry itself: a link is kept as a link with its target text, not as
        // what it points to.
        const fs::file_status status = fs::symlink_status(path, ec);
        TEntry entry{TEntry::TKind::Other, {}, static_cast<int>(status.permissions())};
        if (fs::is_directory(status)) {
            entry.Kind = TEntry::TKind::Folder;
        } else if (fs::is_regular_file(status)) {
            entry.Kind = TEntry::TKind::File;
            entry.Data = ReadAllBytes(path);
        } else if (fs::is_symlink(status)) {
            entry.Kind = TEntry::TKind::Link;
            entry.Data = fs::read_symlink(path, ec).string();
        }
        FEntries.emplace(path.lexically_relative(FRoot).string(), std::move(entry));
    }
}

void TFolderSnapshot::Restore() const
{
    std::error_code ec;
    const fs::path root(FRoot);
    if (!fs::is_directory(fs::symlink_status(root, ec))) {
        fs::remove(root, ec); // a file or link, never what a link points to
        fs::create_directories(root, ec);
    }
    // Without the owner's rights here the walk and the rewriting below would fail.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);

    // What was added, or is now of another kind, goes; a test may have taken write permission
    // away from a folder, so every folder is opened to its owner on the way.
    std::vector<fs::path> added;
    std::error_code walk;
    for (fs::recursive_directory_iterator it(root, walk), end; !walk && it != end; it.increment(walk)) {
        const fs::path path = it->path();
        const fs::file_status status = fs::symlink_status(path, ec);
        const auto kept = FEntries.find(path.lexically_relative(root).string());
        bool same = kept != FEntries.end();
        if (same) {
            switch (kept->second.Kind) {
            case TEntry::TKind::Folder: same = fs::is_directory(status); break;
            case TEntry::TKind::File: same = fs::is_regular_file(status); break;
            case TEntry::TKind::Link:
                same = fs::is_symlink(status) && fs::read_symlink(path, ec).string() == kept->second.Data;
                break;
            case TEntry::TKind::Other: same = status.type() != fs::file_type::not_found; break;
            }
        }
        if (!same) {
            // Only collected here and removed after the walk, so that the iterator does not lose
            // the folder it stands in. An added folder is not entered, as it goes with its
            // contents.
            added.push_back(path);
            if (fs::is_directory(status))
                it.disable_recursion_pending();
        } else if (fs::is_directory(status)) {
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    for (const fs::path &path : added)
        fs::remove_all(path, ec); // removes links, not what they point to

    // What was removed or changed comes back; parents sort before their children.
    for (const auto &[relative, entry] : FEntries) {
        const fs::path path = root / relative;
        switch (entry.Kind) {
        case TEntry::TKind::Folder:
            fs::create_directory(path, ec);
            break;
        case TEntry::TKind::File:
            // Unchanged files are left alone and keep their modification time. A file made
            // unreadable reads as empty, so it differs from any bytes kept for it and is written
            // again.
            if (!fs::exists(fs::symlink_status(path, ec)) || ReadAllBytes(path) != entry.Data) {
                fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
                std::ofstream(path, std::ios::binary | std::ios::trunc) << entry.Data;
            }
            break;
        case TEntry::TKind::Link:
            if (!fs::is_symlink(fs::symlink_status(path, ec)))
                fs::create_symlink(entry.Data, path, ec);
            break;
        case TEntry::TKind::Other:
            break;
        }
    }
    // Permissions last, children before their folders.
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it)
        if (it->second.Kind != TEntry::TKind::Link)
            fs::permissions(root / it->first, static_cast<fs::perms>(it->second.Permissions), ec);
}

TFailingDevice::TFailingDevice(qint64 aLimit)
    : FLimit(aLimit)
{
    open(QIODevice::WriteOnly);
}

qint64 TFailingDevice::writeData(const char *aData, qint64 aLen)
{
    // A write that would pass the limit is refused whole: with a limit of 10 and 8 bytes held, 3
    // more give -1 and FData stays at 8 bytes.
    if (FData.size() + aLen > FLimit)
        return -1;
    FData.append(aData, aLen);
    return aLen;
}

QByteArray CompressibleBytes()
{
    QByteArray b;
    for (int i = 0; i < 500; ++i)
        b += "task " + QByteArray::number(i % 7) + " in context Home\r\n";
    return b;
}

QByteArray RandomBytes(int aSize)
{
    QByteArray b(aSize, '\0');
    // The fixed seed is what makes the bytes repeatable.
    QRandomGenerator gen(42);
    for (char &c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

QByteArray MixedBlockBytes()
{
    QByteArray b;
    // Each piece is 500 lines of 24 bytes, 12000 in all, so the loop stops after 209 pieces at
    // 2508000 bytes. The random stretch then fills 1500000 to 1800000 and the total is 2808000.
    while (b.size() < 2500000)
        b += CompressibleBytes();
    b.insert(1500000, RandomBytes(300000));
    return b;
}

} // namespace zuvtest
