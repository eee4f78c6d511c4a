#pragma once

#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

// A save's failure; Reason() is the system's own text, for callers that word the message
// themselves.
class ESaveFailure : public EFileError
{
public:
    ESaveFailure(const QString &aMessage, const QString &aReason) : EFileError(aMessage), FReason(aReason) {}
    const QString &Reason() const { return FReason; }

private:
    QString FReason;
};

// The save refuses the name itself: a link it does not follow, what is not a file it may
// replace, or a file there that it cannot open (so cannot keep as it was). Reason() says which.
class ESaveRefused : public ESaveFailure
{
public:
    using ESaveFailure::ESaveFailure;
};

// The save could not start: another save of the file holds its temporary file.
class ESaveUnderWay : public ESaveFailure
{
public:
    using ESaveFailure::ESaveFailure;
};

// Where a file's new content goes before it takes the file's place. The default target is a
// temporary file in the file's folder, or the file itself when it is a stream (see
// IsStreamTarget). Tests put a device of their own in its place.
class ISaveTarget
{
public:
    virtual ~ISaveTarget() = default;
    virtual QIODevice &Device() = 0;
    // Writes out what the device still buffers; false when that fails.
    virtual bool Flush() = 0;
    // Puts the new content in the file's place.
    virtual bool Commit() = 0;
    // Drops the new content; the earlier file stays as it was.
    virtual void Cancel() = 0;
    virtual QString ErrorString() const = 0;
    // After Commit: the committed file's descriptor, handed over; -1 where there is none.
    virtual int TakeCommitted() { return -1; }
};

using TSaveTargetFactory = std::function<std::unique_ptr<ISaveTarget>(const QString &aFileName)>;
// Replaces the factory of every save's target (an empty one restores the file system's);
// returns the one in place before.
TSaveTargetFactory SetSaveTargetFactory(TSaveTargetFactory aFactory);

// The temporary file's name after the file's, where the file system cannot make an unnamed one.
inline const QString KSaveTemporarySuffix = QStringLiteral(".$ZUVTmp$");

// The fixed temporary name a save of aFileName uses where no unnamed file can be made: the
// name (through links) followed by aTemporarySuffix, shortened to fit the folder's limit.
QString FixedTemporaryName(const QString &aFileName, const QString &aTemporarySuffix = KSaveTemporarySuffix);

// What a save does with the name it is given. FollowLinks: a link's target is replaced, and a
// FIFO or device written into. LinksToRegularFile: a link is followed as there, but what the
// name leads to must be a regular file or nothing. RegularFileOnly: a name that is a link or
// anything but a regular file is refused; for files beside another that the user never named.
// A link in a sticky folder that others may write is followed only when it is the saving
// user's or the folder owner's: another user's link there is refused (ESaveRefused).
enum class TSaveName { FollowLinks, LinksToRegularFile, RegularFileOnly };

// For tests: the points between a save's steps where a test acts as another user would in the
// meantime. Checked: the name was resolved and checked (aName: the name given). Creating: before
// each try to create the temporary file at its name (aName: that name). Committing: before the
// new file takes the name (aName: the name given). KeepingPrevious: before the previous file is
// kept as the ".bak" (aName: the data file's name). CopyWritten: a copy's content is written, its
// mode not yet set nor the copy put in place (aName: the copy's temporary name). Linked: the new
// file holds a fresh name beside the file and is about to be renamed over it (aName: that name).
enum class TSaveStep { Checked, Creating, Committing, KeepingPrevious, CopyWritten, Linked };
using TSaveStepHook = std::function<void(TSaveStep aStep, const QString &aName)>;
// Sets the hook (an empty one removes it); returns the one in place before.
TSaveStepHook SetSaveStepHook(TSaveStepHook aHook);
void RunSaveStep(TSaveStep aStep, const QString &aName);

// For tests: false makes every save use the named temporary file, as on a file system that
// cannot make unnamed ones.
void SetUnnamedTemporaryFiles(bool aAllowed);
// For tests: false makes LinkOrCopyFile copy, as on a file system without hard links.
void SetHardLinks(bool aAllowed);
// For tests: a non-zero aErrno makes every save's open of the file that stands at its name fail
// with that error, as a failing disk or a process out of descriptors would; 0 ends it.
void SetPreviousFileOpenFailure(int aErrno);
// For tests: false makes giving a new file an access list fail, as where the file system cannot
// take one at that moment.
void SetAccessListsSettable(bool aAllowed);
// For tests: how many names saves have looked at for what killed saves left, since the process
// began. A save looks at the same few names however many files others put beside the file.
qint64 SaveLeftoverNamesLookedAt();

// One file written whole or not at all. The content goes to Device(); Commit() writes out the
// rest, checks it arrived and only then replaces the file. A save that fails, or is destroyed
// uncommitted, leaves the earlier file untouched. Failures raise ESaveFailure naming the file
// and the system's reason: "Cannot write file "<name>". <reason>".
// The name is resolved once, at the start, into a place: its folder, kept open, and its last
// name there (links followed by the rule above). Every later step works on that place and never
// walks the name again: a link put at the last name meanwhile is replaced, not followed.
// The content goes to an unnamed temporary file in the folder where the file system can make
// one, else to the file's name followed by aTemporarySuffix, which a save killed midway leaves
// behind until the next save of the file. That name is always made anew: whatever stands there
// (a link, another user's file) is removed, never written into; what the user cannot remove, or
// what takes the name again after it was removed, is left alone and the content goes to a fresh
// name beside it instead. The user's own folder there refuses the save, and so does the lock of
// another save of the user's (ESaveUnderWay); a save's file never has a second name, so a locked
// file with other names there (one another user may write and lock) is left alone as theirs.
// The new file is write-locked from its start to its commit, so that the user's own unlocked
// files at the temporary names of the file and of its copies are what killed saves left: each
// save removes them, at the fixed name and at the few fresh names a save tries first, whichever
// way it saves itself; it never lists the folder. The new file keeps the mode the file it
// replaces had at the start when that was the saving user's regular file with a single name; the
// user's file with other names gives no more than both its mode and a new file's; anything else
// (a link, another user's file) gives the mode of a new file. The user's regular file also gives
// the new file its group (where the user may set it) and its access list, in place of the
// process's or a setgid folder's group and the folder's default list; where either cannot be
// set, the new file gives no more than the earlier one did (no group bits for a group that is
// not the earlier one's, only the owner's where the list is not the earlier one's). A regular
// file at the name that cannot be opened (a failing disk, no descriptors left) stops the save
// before anything changes (ESaveRefused): only a name where nothing stands is new.
// The folder of the name as given is held open from the start too: the copies made beside the
// file (KeepPrevious, RemoveBeside) go there, wherever that path leads by then.
class TSafeSave
{
public:
    explicit TSafeSave(const QString &aFileName, const QString &aTemporarySuffix = KSaveTemporarySuffix,
                       TSaveName aRule = TSaveName::FollowLinks);
    ~TSafeSave();
    TSafeSave(const TSafeSave &) = delete;
    TSafeSave &operator=(const TSafeSave &) = delete;

    QIODevice &Device();
    // Writes all of aBytes, raising when the device takes less.
    void Write(const QByteArray &aBytes);
    // Writes out the buffered rest and raises (and cancels) when any of it did not arrive.
    void Flush();
    // Flush, then replace the file.
    void Commit();
    void Cancel();
    const QString &FileName() const { return FFileName; }
    // The file the name held when the save began, as it was opened then (for reading); -1 when
    // there was none.
    int PreviousHandle() const { return FPrevious; }
    // Makes the name as given followed by aSuffix, in its folder held since the start, the
    // previous file as opened at the start, never following nor replacing what stands there:
    // with aSecondName a second name where the file system has hard links, else a copy whose
    // mode is set on its open file. False with aError set when that fails.
    bool KeepPrevious(const QString &aSuffix, QString &aError, bool aSecondName = true);
    // Removes the file or link at the name as given followed by aSuffix in that held folder;
    // true when nothing stands there any more.
    bool RemoveBeside(const QString &aSuffix);
    // After the commit: the new file, open for reading and writing and write-locked where the
    // file system has such locks; the caller owns it. -1 where the save has none (a stream).
    int TakeCommitted();

private:
    [[noreturn]] void Fail(const QString &aReason);

    QString FFileName;
    std::unique_ptr<ISaveTarget> FTarget;
    int FPrevious = -1;
    int FBesideFolder = -1;
    bool FOpen = false;
};

// Writes all of aSize bytes at aData; false when the device stops taking them. A short write
// (a disk that filled up part-way) is tried again for the rest, so that the device's error
// string holds the system's reason rather than none.
bool WriteAll(QIODevice &aDevice, const char *aData, qint64 aSize);

// Writes the file whole through TSafeSave; aWrite fills the device, and an exception from it
// cancels the save.
void SaveFileSafely(const QString &aFileName, const std::function<void(QIODevice &)> &aWrite);
void SaveFileSafely(const QString &aFileName, const QByteArray &aBytes);

// Makes aTarget a copy of the regular file open as aSource (read from its start) without
// following or replacing anything at aTarget: the copy is made under a fresh name, given its
// mode, group and access list on the open file (the source's when it is the user's, as TSafeSave
// gives them, else a new file's) and put in place only while it still holds that name and
// aTarget is free. False with aError set when aTarget is taken or the copy fails; nothing is left
// behind then.
bool CopyFileSafely(int aSource, const QString &aTarget, QString &aError);
// The same from the file aSource names.
bool CopyFileSafely(const QString &aSource, const QString &aTarget, QString &aError);

// Removes what killed saves of aFileName left beside it (the user's own files that no save
// holds, at its fixed temporary name and at the fresh names a save tries first), as every save
// of the file does; for a file that is removed rather than saved again. The name is not followed.
void RemoveSaveLeftovers(const QString &aFileName, const QString &aTemporarySuffix = KSaveTemporarySuffix);

// True when aFileName is written into rather than replaced: a FIFO, a device, a socket, or the
// name of a descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, whatever file it leads to). A
// missing or regular file is replaced.
bool IsStreamTarget(const QString &aFileName);

// True when both names lead to one file (the same device and inode), through links or not.
bool IsSameFile(const QString &aFileName, const QString &aOtherName);
// True when aFileName leads to the file open as aDescriptor (/dev/stdout, the tty or the file a
// shell redirected standard output to, whatever the name).
bool IsSameFileAsDescriptor(const QString &aFileName, int aDescriptor);

// Another open file description holds a write lock on the file open at aHandle (a save under
// way, or another open database). A read lock, which anybody who may read the file can take,
// does not count.
bool WriteLockedElsewhere(int aHandle);
