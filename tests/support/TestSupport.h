#pragma once

#include "foundation/DateTimeUtils.h"

#include <QByteArray>
#include <QBuffer>
#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <string>

// Every test runs with its XDG folders and HOME in a private temporary folder, a fixed
// clock, sequential GUIDs and fixed US-English format settings, and finds the per-user folders
// as the test before it found them.
namespace zuvtest {

// The temporary folder of this test process (ends without "/").
QString TempRoot();
// The per-user folder: HOME, with the XDG config, data, cache and state folders inside.
QString UserFolder();
// Points HOME, the XDG folders and TMPDIR into TempRoot(); done once, before anything runs.
void UsePrivateUserFolders();
// A fresh empty folder below TempRoot().
QString NewTempDir();
// Path of a fixture in tests/data.
QString DataPath(const QString &aRelative);
QByteArray ReadFile(const QString &aPath);
void WriteFile(const QString &aPath, const QByteArray &aBytes);

// The fixed "now" of the tests: 2024-03-15 10:30:00.
TDateTime FixedNow();
// Restores the test environment (clock, GUIDs, format settings, settings store, application logs).
void ResetEnvironment();

// What a folder holds (files with their bytes, folders, links, permissions), to put back after
// a test: Restore() removes what was added and rewrites what was changed or removed.
class TFolderSnapshot
{
public:
    explicit TFolderSnapshot(const QString &aFolder);
    void Restore() const;

private:
    struct TEntry
    {
        enum class TKind { Folder, File, Link, Other } Kind;
        std::string Data; // a file's bytes, a link's target
        int Permissions;
    };
    std::string FRoot;
    std::map<std::string, TEntry> FEntries; // by path below the root; a parent sorts before its children
};

// The message of the exception of class E that aCall raises; a test failure when it raises none.
template <class E, class F> QString MessageOf(F aCall)
{
    try {
        aCall();
    } catch (const E &e) {
        return e.Message();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// A device that accepts only aLimit bytes and then fails every write.
class TFailingDevice : public QIODevice
{
public:
    explicit TFailingDevice(qint64 aLimit);
    QByteArray Written() const { return FData; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *aData, qint64 aLen) override;

private:
    qint64 FLimit;
    QByteArray FData;
};

// Payloads for the packing tests: text that compresses well, bytes that do not (the same for a
// given size every run), and several deflate blocks of the first with a stretch of the second
// across their borders.
QByteArray CompressibleBytes();
QByteArray RandomBytes(int aSize);
QByteArray MixedBlockBytes();

} // namespace zuvtest
