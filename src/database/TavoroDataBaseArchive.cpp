// The database's rules of archiving: which tasks an archive takes, which branches stay, and
// the pruning of the working tree once the archive file holds the tasks.

#include "database/TavoroDataBase.h"

#include <QSet>

namespace {

// Adds to aFreed, children before their parent, the tasks of aTask's subtree that go: a task
// goes when its branch can be archived and every task below it goes. True when aTask goes.
// The walk keeps its own stack, so that no depth of the tree can exhaust the call stack.
template <class TCanGo> bool CollectDeletable(TTaskNode *aTask, const TCanGo &aCanGo, std::vector<TTaskNode *> &aFreed)
{
    if (!aCanGo(aTask))
        return false;
    struct TFrame
    {
        TTaskNode *Task;
        int Next; // children are taken from the last to the first
        bool AllGo;
    };
    std::vector<TFrame> stack{{aTask, aTask->ChildCount() - 1, true}};
    bool goes = false;
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        if (stack[top].Next >= 0) {
            TTaskNode *child = stack[top].Task->Child(stack[top].Next--);
            if (aCanGo(child))
                stack.push_back({child, child->ChildCount() - 1, true});
            else
                stack[top].AllGo = false;
            continue;
        }
        goes = stack[top].AllGo;
        if (goes)
            aFreed.push_back(stack[top].Task);
        stack.pop_back();
        if (!goes && !stack.empty())
            stack.back().AllGo = false;
    }
    return goes;
}

} // namespace

bool TTavoroDataBase::IsTaskArchivable(TTaskNode *aTaskNode, const TZUVArchiveSettings &aSettings) const
{
    return aTaskNode->IsCompleted() && aTaskNode->CompletionDateTime() <= aSettings.CompletedDateTime
        && aTaskNode->Parent() != nullptr && (aSettings.ForceDoNotArchiveFlag || !aTaskNode->DoNotArchiveBranch())
        && (!aSettings.ArchiveOnlyIfSubtasksCompleted || aTaskNode->AllMyChildrenCompletedRecursively());
}

bool TTavoroDataBase::CanArchiveTaskBranch(TTaskNode *aTaskNode, const TZUVArchiveSettings &aSettings) const
{
    if (aTaskNode->DoNotArchiveBranch() && !aSettings.ForceDoNotArchiveFlag)
        return false;
    if (aSettings.DoNotArchiveSubtasksForProjectsAndRecurentTasks && !aTaskNode->IsCompleted()
        && (aTaskNode->IsProject() || aTaskNode->ScheduleType() == 2))
        return false;
    return !FGUIDsToSkipArchiveDueToDelayedDependency
        || FGUIDsToSkipArchiveDueToDelayedDependency->FindItem(aTaskNode->GUID()) == nullptr;
}

void TTavoroDataBase::BuildArchiveSkipList()
{
    auto list = std::make_unique<TListGUIDsWithCounter>();
    std::vector<TTaskNode *> stack{FTaskTreeRoot.get()};
    while (!stack.empty()) {
        TTaskNode *n = stack.back();
        stack.pop_back();
        // A task that waits for others with a postponement keeps what it waits for.
        if (!n->IsCompleted() && n->DependencyPostpone() != 0)
            if (const TDependTaskList *deps = n->DependencyListIfCreated())
                for (int i = 0; i < deps->Count(); ++i)
                    list->AddUpdateGUIDCounter(deps->GetItem(i)->GUID);
        for (TTaskNode *child : n->Children())
            stack.push_back(child);
    }
    FGUIDsToSkipArchiveDueToDelayedDependency = std::move(list);
}

std::vector<TTaskNode *> TTavoroDataBase::TasksToPruneAfterArchive(const TZUVArchiveSettings &aSettings) const
{
    const auto canGo = [&](TTaskNode *aTask) { return CanArchiveTaskBranch(aTask, aSettings); };
    std::vector<TTaskNode *> freed; // children before parents
    for (TTaskNode *root : aSettings.RootTasksForArchive) {
        std::vector<TTaskNode *> stack{root};
        while (!stack.empty()) {
            TTaskNode *n = stack.back();
            stack.pop_back();
            if (!canGo(n))
                continue;
            if (IsTaskArchivable(n, aSettings)) {
                CollectDeletable(n, canGo, freed);
                continue;
            }
            // Pushed first to last, so that the last child is searched first.
            for (TTaskNode *child : n->Children())
                stack.push_back(child);
        }
    }
    // Each task once, and only the top of each freed subtree: freeing it frees the rest, so
    // nested roots of the settings cannot free a task twice.
    const QSet<TTaskNode *> all(freed.begin(), freed.end());
    QSet<TTaskNode *> taken;
    std::vector<TTaskNode *> tops;
    for (TTaskNode *n : freed)
        if (!all.contains(n->Parent()) && !taken.contains(n)) {
            taken.insert(n);
            tops.push_back(n);
        }
    return tops;
}

void TTavoroDataBase::DeleteArchivedTasks(const std::vector<TTaskNode *> &aTasks)
{
    // The destructor takes each task out of its parent and records its deletion.
    for (TTaskNode *n : aTasks)
        delete n;
    MarkToRebuildTaskNodesGUIDList();
    RebuildGUIDIndexAndDependencyCounters();
}
