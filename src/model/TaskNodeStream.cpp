#include "model/TaskNode.h"

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

#include <mutex>
#include <vector>

namespace {

// The embedded records' own versions, whatever the data file's version.
constexpr int KRecurrencePatternVersion = 3;
constexpr int KReminderVersion = 3;
constexpr int KColorCodingVersion = 5;

// The smallest record any version can hold (version 1, empty strings, no contexts or
// children); a child count is checked against it before any child is made.
constexpr qint64 KMinNodeRecordSize = 103;

[[noreturn]] void RaiseDamaged(const QString &aWhat)
{
    throw EReadError(QStringLiteral("Damaged task record: ") + aWhat);
}

// The count of a counted group; the values must be present in full.
qint32 ReadGroupCount(TByteReader &aStream, qint64 aValueSize)
{
    const qint32 n = ReadInt32(aStream);
    if (n < 0)
        RaiseDamaged(QStringLiteral("negative value count ") + QString::number(n));
    // Strings are at least their length field.
    if (qint64(n) * aValueSize > StreamRemaining(aStream))
        RaiseDamaged(QStringLiteral("value count ") + QString::number(n) + QStringLiteral(" beyond the end of the data"));
    return n;
}

} // namespace

// ---- Own colour coding --------------------------------------------------------------------------

void TTaskNode::SetUseCustomColorCoding(bool aValue)
{
    if (aValue == (FpCustomColorCoding != nullptr))
        return;
    if (aValue) {
        auto rec = std::make_unique<recColorCodingData>();
        InitColorCodingData(*rec);
        FpCustomColorCoding = std::move(rec);
    } else {
        FpCustomColorCoding.reset();
    }
}

// ---- Writing --------------------------------------------------------------------------------

void TTaskNode::CheckNodeStreamVersion(int aStreamVersion)
{
    if (aStreamVersion != 50 && aStreamVersion != 48 && aStreamVersion != 43)
        throw Exception(QStringLiteral("Internal error: incorrect save stream version: ")
                        + QString::number(aStreamVersion));
}

void TTaskNode::SaveToStream(QIODevice &aStream, int aStreamVersion, bool bSaveChildren) const
{
    TByteWriter records;
    SaveToStream(records, aStreamVersion, bSaveChildren);
    WriteBytes(aStream, records.Take());
}

namespace {

// One piece of a subtree's records in file order: a node's head or its tail.
struct TWriteStep
{
    const TTaskNode *Node;
    bool Tail;
};

// How many siblings ahead the listing fetches.
constexpr qsizetype KListAhead = 4;

// The list's memory, kept for the next save: fresh memory costs a page fault for every page
// written, more than the listing itself. One list for the process, so that it can be freed
// whichever thread saved last; saves at the same time take lists of their own.
class TKeptSteps
{
public:
    TKeptSteps()
    {
        const std::lock_guard lock(Lock());
        FSteps.swap(Kept());
        FSteps.clear();
    }
    ~TKeptSteps()
    {
        if (FSteps.capacity() > KMostKept)
            return;
        const std::lock_guard lock(Lock());
        if (Kept().capacity() < FSteps.capacity())
            Kept().swap(FSteps);
    }
    TKeptSteps(const TKeptSteps &) = delete;
    TKeptSteps &operator=(const TKeptSteps &) = delete;
    std::vector<TWriteStep> &operator*() { return FSteps; }

    static void Free()
    {
        std::vector<TWriteStep> freed;
        const std::lock_guard lock(Lock());
        freed.swap(Kept());
    }

private:
    static constexpr size_t KMostKept = size_t(1) << 22;
    // Never destroyed: a database that lives to the process's exit frees the list after the
    // statics' destructors have run.
    static std::mutex &Lock()
    {
        static std::mutex *const lock = new std::mutex;
        return *lock;
    }
    static std::vector<TWriteStep> &Kept()
    {
        static std::vector<TWriteStep> *const kept = new std::vector<TWriteStep>;
        return *kept;
    }
    std::vector<TWriteStep> FSteps;
};

} // namespace

void TTaskNode::FreeKeptWriteMemory()
{
    TKeptSteps::Free();
}

void TTaskNode::CheckSubtreeDepth() const
{
    std::vector<std::pair<const TTaskNode *, int>> pending{{this, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > KMaxTreeDepth)
            throw EWriteError(QStringLiteral("The task tree is nested deeper than %1 levels: \"%2\"")
                                  .arg(KMaxTreeDepth)
                                  .arg(node->Path() + node->FCaption));
        for (const TTaskNode *child : node->FChildren)
            pending.emplace_back(child, depth + 1);
    }
}

void TTaskNode::SaveToStream(TByteWriter &aStream, int aStreamVersion, bool bSaveChildren,
                             const TRecordRuns &aRuns) const
{
    CheckNodeStreamVersion(aStreamVersion);
    if (!bSaveChildren) {
        WriteStreamHead(aStream, 0);
        WriteStreamTail(aStream, aStreamVersion);
        return;
    }
    // The records' order as a list, so that the writing neither recurses nor waits on memory
    // (the nodes ahead are fetched while one is written) and can be cut into runs. A tree the
    // reader would refuse is refused before anything is written.
    TKeptSteps kept;
    std::vector<TWriteStep> &steps = *kept;
    steps.push_back({this, false});
    // The nodes below this one that lead to the next step, with the next child of each.
    std::vector<std::pair<const TTaskNode *, qsizetype>> path{{this, 0}};
    while (!path.empty()) {
        const TTaskNode *node = path.back().first;
        const qsizetype next = path.back().second++;
        const qsizetype count = node->FChildren.size();
        if (next == count) {
            steps.push_back({node, true});
            path.pop_back();
            continue;
        }
        if (path.size() > size_t(KMaxTreeDepth))
            CheckSubtreeDepth();
        // The siblings ahead are fetched while this child's subtree is listed.
        for (qsizetype ahead = next == 0 ? 1 : next + KListAhead; ahead <= next + KListAhead && ahead < count; ++ahead)
            __builtin_prefetch(&node->FChildren[ahead]->FChildren);
        const TTaskNode *child = node->FChildren[next];
        steps.push_back({child, false});
        path.emplace_back(child, 0);
    }

    const auto writeSteps = [aStreamVersion, &steps](TByteWriter &aWriter, size_t aFirst, size_t aEnd) {
        constexpr size_t KAhead = 8;
        for (size_t i = aFirst; i < aEnd; ++i) {
            if (i + KAhead < aEnd) {
                const char *ahead = reinterpret_cast<const char *>(steps[i + KAhead].Node);
                for (size_t at = 0; at < sizeof(TTaskNode); at += 64)
                    __builtin_prefetch(ahead + at);
            }
            if (i + KAhead / 2 < aEnd && !steps[i + KAhead / 2].Tail) {
                const TTaskNode *near = steps[i + KAhead / 2].Node;
                __builtin_prefetch(near->FCaption.constData());
                __builtin_prefetch(near->FNote.constData());
                __builtin_prefetch(near->FPlaces.constData());
            }
            const TWriteStep &step = steps[i];
            if (step.Tail)
                step.Node->WriteStreamTail(aWriter, aStreamVersion);
            else
                step.Node->WriteStreamHead(aWriter, static_cast<qint32>(step.Node->FChildren.size()));
        }
    };
    if (aRuns)
        aRuns(aStream, steps.size(), writeSteps);
    else
        writeSteps(aStream, 0, steps.size());
}

void TTaskNode::WriteStreamHead(TByteWriter &aStream, qint32 aChildCount) const
{
    WriteInt32(aStream, FIndex);
    WriteStreamString(aStream, FCaption);
    WriteInt32(aStream, FPriority);
    WriteInt32(aStream, FEffort);
    WriteDouble(aStream, Estimate());
    WriteBool(aStream, FHideInToDo);
    WriteStreamLines(aStream, FNote);
    WriteDateTime(aStream, FCompletionDateTime);
    WriteDateTime(aStream, FModifiedDateTime);
    WriteDateTime(aStream, FCreatedDateTime);
    WriteDateTime(aStream, FDueDateTime);
    WriteDateTime(aStream, FStartDateTime);
    WriteInt32(aStream, FScheduleType);
    WriteDateTime(aStream, RoutineSchedule());
    WriteInt32(aStream, FTheGoal);
    WriteInt32(aStream, FTaskNumber);
    WriteBool(aStream, FCompleteSubTasksInOrder);
    WriteBool(aStream, FIsProject);
    WriteInt32(aStream, FProjectStatus);
    WriteStreamIntList(aStream, FPlaces);
    WriteInt32(aStream, aChildCount);
}

void TTaskNode::WriteStreamTail(TByteWriter &aStream, int aStreamVersion) const
{
    // The counted groups (from version 2).
    WriteInt32(aStream, 2);
    WriteBool(aStream, OutlookIsRecurring());
    WriteBool(aStream, FStarred);
    WriteInt32(aStream, 1);
    WriteInt32(aStream, FFlag);
    WriteInt32(aStream, 1);
    WriteDouble(aStream, StarToggleDateTime());
    WriteInt32(aStream, 1);
    WriteStreamString(aStream, OutlookEntryID());

    // From version 4.
    WriteDouble(aStream, EstimateMax());
    WriteBool(aStream, GeneratedByRecurrence());
    WriteBool(aStream, FExpandedInTree);
    WriteBool(aStream, FIsFolder);
    WriteInt32(aStream, FUrgency);
    if (FScheduleType == 2) {
        WriteThroughDevice(aStream, [this](QIODevice &aDevice) {
            if (FRecurrencePattern)
                FRecurrencePattern->SaveToStream(aDevice, KRecurrencePatternVersion);
            else
                TRecurrencePattern().SaveToStream(aDevice, KRecurrencePatternVersion);
        });
    }

    // From version 8.
    WriteInt64(aStream, FModificationStamp);
    WriteGUID(aStream, FGUID);
    WriteBool(aStream, FDoNotArchiveBranch);

    // From version 10: a disabled reminder is not kept.
    const bool hasReminder = FReminderItem && FReminderItem->ReminderState() != rstDisabled;
    WriteBool(aStream, hasReminder);
    if (hasReminder)
        WriteThroughDevice(aStream, [this](QIODevice &aDevice) { FReminderItem->SaveToStream(aDevice, KReminderVersion); });

    // From version 14.
    const bool hasDependencies = HasDependency();
    WriteBool(aStream, hasDependencies);
    if (hasDependencies)
        WriteThroughDevice(aStream,
                           [&](QIODevice &aDevice) { FDependencyList->SaveToStream(aDevice, aStreamVersion); });

    // From version 17.
    WriteBool(aStream, UseCustomColorCoding());
    if (FpCustomColorCoding)
        WriteThroughDevice(aStream, [this](QIODevice &aDevice) {
            SaveToStreamCodingStructure(*FpCustomColorCoding, aDevice, KColorCodingVersion);
        });

    // From version 35.
    WriteDateTime(aStream, NextReviewDate());
    WriteDateTime(aStream, LastReviewed());
    WriteInt32(aStream, FReviewEvery);
    WriteInt32(aStream, static_cast<qint32>(FReviewRecurrenceType));

    // From version 38.
    WriteDateTime(aStream, DependencyPostpone());

    if (aStreamVersion >= 44)
        WriteStreamString(aStream, TextTag());
    if (aStreamVersion >= 46)
        WriteStreamString(aStream, CalendarEventID());
}

// ---- Reading --------------------------------------------------------------------------------

int TTaskNode::LoadFromStream(QIODevice &aStream, int aStreamVersion)
{
    ClearChildren();
    return ReadFromDevice(aStream,
                          [&](TByteReader &aRecords) { return ReadStreamData(aRecords, aStreamVersion, Level(), true, Now()); });
}

// A child appended for its record to fill, with what AddChildEx("New Task", -1, false) gives
// a new child beyond the values every record overwrites (dates, caption, marks): the database's
// review defaults, a GUID (kept from files without one), a task number drawn from the database
// and the stamps asked for. The clock is read once for the whole read.
TTaskNode *TTaskNode::AddChildForRecord(TDateTime aNow)
{
    TTaskNode *child = NewChild(aNow);
    child->SetModifiedDateTime(aNow);
    return child;
}

// The hide and goal marks as re-applying every node's own marks with force, children before
// their parent, leaves them; set from the parent's, which are final by then, as the node is read.
void TTaskNode::DeriveMarksOnRead(bool bTop)
{
    if (!bTop) {
        FTmpHideInToDo = FHideInToDo || FParent->FTmpHideInToDo;
    } else {
        // Below a hidden ancestor an unmarked node keeps its flag (its mark changes nothing).
        bool hiddenAbove = false;
        for (const TTaskNode *p = FParent; p && !hiddenAbove; p = p->FParent)
            hiddenAbove = p->FHideInToDo;
        if (FHideInToDo || !hiddenAbove)
            FTmpHideInToDo = FHideInToDo;
    }
    FGoalInherited = FTheGoal != 0 ? FTheGoal : (FParent && FParent->FGoalInherited == 1 ? 1 : 0);
}

int TTaskNode::ReadStreamData(TByteReader &aStream, int aStreamVersion, int aDepth, bool bTop, TDateTime aNow)
{
    if (aDepth > KMaxTreeDepth)
        RaiseDamaged(QStringLiteral("tasks nested deeper than %1 levels").arg(KMaxTreeDepth));

    FIndex = ReadInt32(aStream);
    FCaption = ReadStreamString(aStream);
    FPriority = ReadInt32(aStream);
    FEffort = ReadInt32(aStream);
    SetRare(&TTaskNodeRare::Estimate, ReadDouble(aStream));
    FHideInToDo = ReadBool(aStream);
    FNote = ReadStreamLines(aStream);
    FCompletionDateTime = ReadDateTime(aStream);
    FModifiedDateTime = ReadDateTime(aStream);
    FCreatedDateTime = ReadDateTime(aStream);
    FDueDateTime = ReadDateTime(aStream);
    const TDateTime startOrLead = ReadDateTime(aStream);
    if (aStreamVersion >= 16)
        FStartDateTime = startOrLead;
    else
        FStartDateTime = FDueDateTime != 0 ? FDueDateTime - startOrLead : 0;
    FScheduleType = ReadInt32(aStream);
    SetRoutineSchedule(ReadDateTime(aStream));
    FTheGoal = ReadInt32(aStream);
    FTaskNumber = ReadInt32(aStream);
    if (FTaskNumber < 1)
        FTaskNumber = FZUVDatabase ? FZUVDatabase->GetNextTaskNumber() : 0;
    FCompleteSubTasksInOrder = ReadBool(aStream);
    FIsProject = ReadBool(aStream);
    FProjectStatus = ReadInt32(aStream);
    FPlaces.clear();
    ReadStreamIntList(aStream, FPlaces);
    DeriveMarksOnRead(bTop);

    const qint32 childCount = ReadInt32(aStream);
    if (childCount < 0)
        RaiseDamaged(QStringLiteral("negative child count ") + QString::number(childCount));
    if (qint64(childCount) * KMinNodeRecordSize > StreamRemaining(aStream))
        RaiseDamaged(QStringLiteral("child count ") + QString::number(childCount)
                     + QStringLiteral(" beyond the end of the data"));
    int descendants = 0;
    FChildren.reserve(FChildren.size() + childCount);
    for (qint32 i = 0; i < childCount; ++i) {
        // Appended without a sibling key of its own: the record brings it, and the keys read
        // so far must stay as they were read.
        TTaskNode *child = AddChildForRecord(aNow);
        descendants += 1 + child->ReadStreamData(aStream, aStreamVersion, aDepth + 1, false, aNow);
    }
    // Files from before sibling keys: number the children in file order.
    if (!FChildren.isEmpty() && FChildren.first()->FIndex < 0)
        RenumberChildIndexes(false, 0, 100);

    if (aStreamVersion >= 2) {
        qint32 n = ReadGroupCount(aStream, 1);
        if (n >= 1)
            SetOutlookIsRecurring(ReadBool(aStream));
        if (n >= 2)
            FStarred = ReadBool(aStream);
        if (n > 2)
            SkipBytes(aStream, n - 2);

        n = ReadGroupCount(aStream, 4);
        if (n >= 1)
            FFlag = ReadInt32(aStream);
        if (n > 1)
            SkipBytes(aStream, qint64(n - 1) * 4);

        n = ReadGroupCount(aStream, 8);
        if (n >= 1)
            SetStarToggleDateTime(ReadDateTime(aStream));
        if (n > 1)
            SkipBytes(aStream, qint64(n - 1) * 8);

        n = ReadGroupCount(aStream, 4);
        for (qint32 i = 0; i < n; ++i) {
            QString value = ReadStreamString(aStream);
            if (i == 0)
                SetRare(&TTaskNodeRare::OutlookEntryID, value);
        }
    }

    if (aStreamVersion >= 4) {
        SetRare(&TTaskNodeRare::EstimateMax, ReadDouble(aStream));
        SetGeneratedByRecurrence(ReadBool(aStream));
        FExpandedInTree = ReadBool(aStream);
        FIsFolder = ReadBool(aStream);
        FUrgency = ReadInt32(aStream);
        if (FScheduleType == 2)
            ReadThroughDevice(aStream, [this](QIODevice &aDevice) { RecurrencePattern().LoadFromStream(aDevice); });
    }
    if (aStreamVersion >= 8) {
        FModificationStamp = ReadInt64(aStream);
        SetGUID(ReadGUID(aStream));
        FDoNotArchiveBranch = ReadBool(aStream);
    }
    if (aStreamVersion >= 10 && ReadBool(aStream))
        ReadThroughDevice(aStream, [this](QIODevice &aDevice) { ReminderItem().LoadFromStream(aDevice); });
    if (aStreamVersion >= 14 && ReadBool(aStream))
        ReadThroughDevice(aStream,
                          [&](QIODevice &aDevice) { DependencyList().LoadFromStream(aDevice, aStreamVersion); });
    if (aStreamVersion >= 17) {
        const bool useCustom = ReadBool(aStream);
        if (useCustom) {
            // Read into a fresh record first, so that a damaged one is not kept half read.
            recColorCodingData rec;
            InitColorCodingData(rec);
            ReadThroughDevice(aStream, [&rec](QIODevice &aDevice) { LoadFromStreamCodingStructure(rec, aDevice); });
            SetUseCustomColorCoding(true);
            *FpCustomColorCoding = rec;
        } else {
            SetUseCustomColorCoding(false);
        }
    }
    if (aStreamVersion >= 35) {
        SetNextReviewDate(ReadDateTime(aStream));
        SetLastReviewed(ReadDateTime(aStream));
        FReviewEvery = ReadInt32(aStream);
        FReviewRecurrenceType = static_cast<TRecurrenceType>(static_cast<quint8>(ReadInt32(aStream) & 0xFF));
    }
    if (aStreamVersion >= 38)
        SetDependencyPostpone(ReadDateTime(aStream));
    if (aStreamVersion >= 44)
        SetTextTag(ReadStreamString(aStream));
    if (aStreamVersion >= 46)
        SetCalendarEventID(ReadStreamString(aStream));

    // Repairs of what older writers let through.
    if (FIsFolder && FCompletionDateTime != 0)
        FCompletionDateTime = 0;
    if (FFlag < -1)
        FFlag = -1;
    if (FZUVDatabase)
        FZUVDatabase->TaskNodeLoadedFromStream(this);
    return descendants;
}
