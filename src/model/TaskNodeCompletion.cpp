// Completing tasks and moving recurring tasks on to their next occurrence.

#include "model/TaskNode.h"

#include "foundation/Exceptions.h"

// Zero reopens the task; any other value completes it and lets a recurring parent react.
void TTaskNode::SetCompletionDateTime(TDateTime aValue)
{
    SetCompletionDateTimeEx(aValue, true);
}

// Completing a recurring task first moves it to its next occurrence, and valueToKeep becomes zero
// only if that worked; when the series has ended the task stays completed at aValue. With
// bCascadeToParent false the parent is left alone, which the completed copy relies on.
void TTaskNode::SetCompletionDateTimeEx(TDateTime aValue, bool bCascadeToParent)
{
    // Zero still passes for a folder, so a completion date copied into one can be cleared. The
    // test stands before NotifyBeforeUpdate so that a refused call sends no notification.
    if (FIsFolder && aValue != 0)
        return;
    NotifyBeforeUpdate();
    const bool completing = FCompletionDateTime == 0 && aValue != 0;
    const bool reopening = FCompletionDateTime != 0 && aValue == 0;
    TDateTime valueToKeep = aValue;
    if (FScheduleType == 2 && completing && CompleteRecurringOccurrence(aValue))
        valueToKeep = 0; // stays open at its next occurrence

    // Completed for the moment, so that the parent counts this task as done.
    FCompletionDateTime = aValue;
    try {
        TTaskNode *parent = FParent;
        // Only a change from open to completed reaches the parent. The parent goes through the
        // same setter, so a chain of recurring ancestors can advance one after another.
        if (bCascadeToParent && completing && parent && parent->FScheduleType == 2 && parent->FCompletionDateTime == 0) {
            TRecurrencePattern &pattern = parent->RecurrencePattern();
            if (pattern.RecurWhenNextSubtaskCompleted())
                parent->SetCompletionDateTime(aValue);
            else if (pattern.RecurWhenAllSubtasksCompleted() && parent->MyChildrenCompleted())
                parent->SetCompletionDateTime(aValue);
        }
    } catch (...) {
        // The dates of a recurring task have already moved by now, so its temporary completion
        // must not outlive the exception.
        if (FCompletionDateTime != 0)
            FCompletionDateTime = valueToKeep;
        throw;
    }
    // The parent's next occurrence may have reopened this task meanwhile.
    if (FCompletionDateTime != 0)
        FCompletionDateTime = valueToKeep;

    // A recurring task that moved on is open again here and keeps the reminder that
    // CompleteRecurringOccurrence enabled.
    if (FReminderItem && FCompletionDateTime != 0 && FReminderItem->ReminderState() == rstEnabled)
        FReminderItem->SetReminderState(rstDismissed);
    // A reopened copy becomes an ordinary task. While marked as generated it would be passed over
    // by UncompleteBranchTask and by the reset of subtasks.
    if (reopening && GeneratedByRecurrence())
        SetGeneratedByRecurrence(false);
    NotifyAfterUpdate();
}

// With due 45000, start 44998 and next 45007 the shift is 7, so the start becomes 45005. The old
// due date must be read before SetDueDateTime replaces it.
void TTaskNode::MoveDatesToOccurrence(TDateTime aNext)
{
    const TDateTime oldDue = FDueDateTime;
    SetDueDateTime(aNext);
    // The start keeps its distance to the due date.
    if (FStartDateTime != 0)
        SetStartDateTime(FStartDateTime + (FDueDateTime - oldDue));
}

void TTaskNode::EnableDismissedReminder()
{
    if (FReminderItem && FReminderItem->ReminderState() == rstDismissed)
        FReminderItem->SetReminderState(rstEnabled);
}

// False means that no next date exists; no copy has been made and the task's dates are untouched,
// so the caller completes it for good.
bool TTaskNode::CompleteRecurringOccurrence(TDateTime aCompletionDateTime)
{
    TRecurrencePattern &pattern = RecurrencePattern();
    const TDateTime next = pattern.RegenerateNextDate(FDueDateTime, aCompletionDateTime, true, true, 1);
    if (next == 0)
        return false;

    // The completed copy stands right below the task; a task outside any tree has no place
    // for one.
    if (!pattern.DoNotCreateCompletedCopy() && FParent) {
        // The copy gets schedule type 1 before it is completed, otherwise its completion would
        // start another recurrence. Completing it without the cascade keeps it from advancing the
        // parent, which the original task does itself.
        TTaskNode *copy = FParent->AddChild(QStringLiteral(" "), Position() + 1);
        copy->AssignForCompletedCopy(*this);
        copy->SetScheduleType(1);
        copy->SetGeneratedByRecurrence(true);
        copy->SetCompletionDateTimeEx(aCompletionDateTime, false);
        copy->NotifyInserted();
    }

    const TDateTime oldDue = FDueDateTime;
    const TDateTime oldStart = FStartDateTime;
    MoveDatesToOccurrence(next);
    SetModifiedDateTime(Now());
    EnableDismissedReminder();
    UnCompleteRecurenceChildrenIfNeeded(oldDue, oldStart);
    return true;
}

// Moves on without completing anything or leaving a copy. True means the task has a new
// occurrence; false means it was not recurring or its series has ended.
bool TTaskNode::SkipOccurrences(TDateTime aCurrentDueDate)
{
    if (FScheduleType != 2)
        return false;
    TDateTime oldDue = 0;
    TDateTime oldStart = 0;
    auto skip = [&]() -> bool {
        SetModifiedDateTime(Now());
        const TDateTime next = RecurrencePattern().RegenerateNextDate(aCurrentDueDate, Now(), true, true, 1);
        if (next == 0) {
            // The series has ended: the task becomes an undated one.
            FScheduleType = 0;
            SetDueDateTime(0);
            SetStartDateTime(0);
            return false;
        }
        oldDue = FDueDateTime;
        oldStart = FStartDateTime;
        MoveDatesToOccurrence(next);
        EnableDismissedReminder();
        return true;
    };
    NotifyBeforeUpdate();
    bool moved = false;
    try {
        moved = skip();
    } catch (...) {
        NotifyAfterUpdate();
        throw;
    }
    NotifyAfterUpdate();
    // Subtasks follow after the task's own update is closed, and each sends its own pair of
    // notifications.
    if (moved)
        UnCompleteRecurenceChildrenIfNeeded(oldDue, oldStart);
    return moved;
}

// Resets the subtasks for the new occurrence, either unconditionally or only when all direct
// children were completed. It must run after the task's dates have moved, as the shift is new
// minus old.
void TTaskNode::UnCompleteRecurenceChildrenIfNeeded(TDateTime aOldDue, TDateTime aOldStart)
{
    TRecurrencePattern &pattern = RecurrencePattern();
    if (!pattern.UncompleteSubtasks() && !(pattern.UncompleteSubtasksIfAllChecked() && MyChildrenCompleted()))
        return;
    if (!FZUVDatabase)
        throw TZUVInternalError(
            QStringLiteral("Internal error: FZUVDataBase not assigned in TTaskNode.UnCompleteRecurenceChildrenIfNeeded"));

    const TDateTime newDue = FDueDateTime;
    const TDateTime newStart = FStartDateTime;
    IterateThroughAllChildren(
        [&](TTaskNode *d) {
            // Copies of past occurrences stay completed as they are.
            if (d->GeneratedByRecurrence())
                return;
            d->NotifyBeforeUpdate();
            d->SetCompletionDateTime(0);
            // With the parent's due date going from 100 to 107, a subtask due at 98 moves to 105.
            // Deeper descendants are reopened but keep their dates.
            if (d->FScheduleType == 1 && d->FParent == this) {
                // A dated subtask moves along with its parent.
                if (d->FDueDateTime != 0)
                    d->SetDueDateTime(d->FDueDateTime - aOldDue + newDue);
                if (d->FStartDateTime != 0)
                    d->SetStartDateTime(d->FStartDateTime - aOldStart + newStart);
            }
            if (d->FReminderItem && (d->FDueDateTime != 0 || d->FStartDateTime != 0))
                d->EnableDismissedReminder();
            d->SetModifiedDateTime(Now());
            d->NotifyAfterUpdate();
        },
        false);
}

void TTaskNode::CompleteBranchTask()
{
    // A task completed earlier keeps its original completion date when its branch is completed.
    if (FCompletionDateTime != 0)
        return;
    SetCompletionDateTime(Now());
    SetModifiedDateTime(Now());
}

void TTaskNode::UncompleteBranchTask()
{
    if (FCompletionDateTime == 0 || GeneratedByRecurrence())
        return;
    SetCompletionDateTime(0);
    SetModifiedDateTime(Now());
}
