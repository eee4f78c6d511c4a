// The dependency rules of a task node: targets are kept by GUID on the dependent task and
// looked up through the database's GUID index; each target counts its dependents.

#include "model/TaskNode.h"

#include "foundation/ListSort.h"
#include "model/ListSortGUID.h"

#include <algorithm>
#include <utility>
#include <vector>

TDependTaskList &TTaskNode::DependencyList()
{
    if (!FDependencyList)
        FDependencyList = std::make_unique<TDependTaskList>();
    return *FDependencyList;
}

void TTaskNode::AddToDependency(TTaskNode *aTaskNode)
{
    if (aTaskNode == nullptr)
        return;
    TDependTaskList &list = DependencyList();
    if (list.FindByGUID(aTaskNode->GUID()) != nullptr)
        return;
    list.AddGUID(aTaskNode->GUID());
    aTaskNode->SetDependencyCounter(aTaskNode->DependencyCounter() + 1);
}

static void DecrementDependencyCounter(TTaskNode *aTarget)
{
    if (aTarget != nullptr && aTarget->DependencyCounter() > 0)
        aTarget->SetDependencyCounter(aTarget->DependencyCounter() - 1);
}

bool TTaskNode::RemoveFromDependency(TTaskNode *aTaskNode)
{
    if (aTaskNode == nullptr || !FDependencyList)
        return false;
    const bool removed = FDependencyList->RemoveFreeItemByGUID(aTaskNode->GUID());
    if (removed)
        DecrementDependencyCounter(aTaskNode);
    return removed;
}

bool TTaskNode::RemoveFromDependency(const TGUID &aGUID)
{
    if (!FDependencyList)
        return false;
    const bool removed = FDependencyList->RemoveFreeItemByGUID(aGUID);
    if (removed && FZUVDatabase != nullptr)
        DecrementDependencyCounter(FZUVDatabase->TaskNodesGUIDIndex().FindTaskNode(aGUID));
    return removed;
}

void TTaskNode::ClearDependency()
{
    if (!HasDependency())
        return;
    if (FZUVDatabase != nullptr)
    {
        const TListTaskNodesGUID &index = FZUVDatabase->TaskNodesGUIDIndex();
        for (int i = 0; i < FDependencyList->Count(); ++i)
            DecrementDependencyCounter(index.FindTaskNode(FDependencyList->GetItem(i)->GUID));
    }
    FDependencyList->Clear();
}

bool TTaskNode::HasIncompleteDependency()
{
    if (!HasDependency() || FZUVDatabase == nullptr || !FZUVDatabase->UseToDoDependency())
        return false;
    TDependTaskList &list = *FDependencyList;
    const bool anyOne = list.Operation == 1;
    TDateTime limit = anyOne ? 2147483647.0 : 0;
    bool anyCompleted = false;
    // A target created since the last rebuild must be found, or its dependency would be
    // dropped as dangling: the index is brought up to date when it is marked.
    const TListTaskNodesGUID &index = FZUVDatabase->TaskNodesGUIDIndex();
    for (int i = list.Count() - 1; i >= 0; --i)
    {
        const TTaskNode *target = index.FindTaskNode(list.GetItem(i)->GUID);
        if (target == nullptr)
        {
            list.Delete(i);
            if (list.IsEmpty())
                return false;
            continue;
        }
        if (target->IsCompleted())
        {
            anyCompleted = true;
            if (DependencyPostpone() != 0)
                limit = anyOne ? std::min(limit, target->CompletionDateTime())
                               : std::max(limit, target->CompletionDateTime());
            else if (anyOne)
                return false;
        }
        else if (!anyOne)
            return true;
    }
    if (!anyCompleted)
        return true;
    if (DependencyPostpone() == 0)
        return false;
    return Now() - limit < DependencyPostpone();
}

TTaskNode *TTaskNode::AncestorWithIncompleteDependency() const
{
    for (TTaskNode *p = FParent; p != nullptr; p = p->FParent)
        if (p->HasIncompleteDependency())
            return p;
    return nullptr;
}

bool TTaskNode::HasInDependency(const TTaskNode *aTaskToFind, QString &aCyclingTaskName, bool bRecursivelly)
{
    if (FZUVDatabase == nullptr)
        return false;
    TListSortedPointers visited;
    // Depth-first in list order with an explicit stack, so long chains cannot exhaust the
    // call stack: each frame is a task and the next of its dependency items to visit.
    std::vector<std::pair<TTaskNode *, int>> stack{{this, 0}};
    while (!stack.empty())
    {
        TTaskNode *task = stack.back().first;
        const int i = stack.back().second;
        const TDependTaskList *list = task->FDependencyList.get();
        if (list == nullptr || i >= list->Count())
        {
            stack.pop_back();
            continue;
        }
        ++stack.back().second;
        TTaskNode *target = FZUVDatabase->FindTaskByGUIDIndexed(list->GetItem(i)->GUID, true);
        if (target == nullptr || target->IsCompleted() || visited.FindObject(target) >= 0)
            continue;
        visited.Add(target);
        if (target == aTaskToFind)
        {
            aCyclingTaskName = task->Caption();
            return true;
        }
        if (bRecursivelly)
            stack.emplace_back(target, 0);
    }
    return false;
}
