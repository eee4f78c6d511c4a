/*
 * Holds one set of counts, sizes and estimates as plain public members, with no checks or links
 * between them in the class itself. Each value member starts at zero or empty through its
 * initializer, so a new object can be filled at once. Clear goes back to the same state for reuse,
 * which means a member added here is reset without any change to Clear.
 */
#pragma once

#include "foundation/DateTimeUtils.h"

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

// Statistics of a database or of a branch, filled by TTavoroDataBase::PrepareDatabaseInfo.
// The fields marked heavy are computed only with AddCalcForHeavyParams.
class TZUVdbInfo
{
public:
    // Defaulted, so the start values come from the member initializers alone; a number added
    // without one would be indeterminate in an object declared without braces.
    TZUVdbInfo() = default;

    // Zeroes every counter and value; keeps AddCalcForHeavyParams.
    void Clear();

    // An input for the code that fills the record, not a result, which is why a reset must not
    // lose it.
    bool AddCalcForHeavyParams = false;
    // Days as a double with the time of day as the fraction; 0 until filled.
    TDateTime DBCreated = 0;
    qint32 DBSize = 0;
    qint32 TaskCount = 0;
    qint32 Completed = 0;
    qint32 CompletedToday = 0;
    qint32 CompletedYesterday = 0;
    qint32 CompletedThisWeek = 0;
    qint32 CompletedLastWeek = 0;
    qint32 CompletedThisMonth = 0;
    qint32 CompletedLastMonth = 0;
    qint32 CompletedThisYear = 0;
    qint32 CompletedLastYear = 0;
    qint32 ModifiedToday = 0;
    qint32 ModifiedYesterday = 0;
    qint32 ModifiedThisWeek = 0;
    qint32 ModifiedLastWeek = 0;
    qint32 ModifiedThisMonth = 0;
    qint32 ModifiedLastMonth = 0;
    qint32 ModifiedThisYear = 0;
    qint32 ModifiedLastYear = 0;
    qint32 CreatedToday = 0;
    qint32 CreatedYesterday = 0;
    qint32 CreatedThisWeek = 0;
    qint32 CreatedLastWeek = 0;
    qint32 CreatedThisMonth = 0;
    qint32 CreatedLastMonth = 0;
    qint32 CreatedThisYear = 0;
    qint32 CreatedLastYear = 0;
    qint32 StarredNow = 0;
    qint32 StarredToday = 0;
    qint32 StarredYesterday = 0;
    qint32 StarredThisWeek = 0;
    qint32 StarredLastWeek = 0;
    qint32 StarredThisMonth = 0;
    qint32 StarredLastMonth = 0;
    qint32 StarredThisYear = 0;
    qint32 StarredLastYear = 0;
    qint32 ProjectCount = 0;
    qint32 ProjectInProgress = 0;
    qint32 ProjectSuspended = 0;
    qint32 ProjectNotStarted = 0;
    qint32 ProjectCompleted = 0;
    qint32 Overdue = 0;
    qint32 RecurrentItems = 0;
    qint32 Folders = 0;
    qint32 Reminders = 0;
    qint32 Dependency = 0;
    qint32 CompletedDependency = 0;
    qint32 NonCompletedDependency = 0;
    qint32 Contexts = 0;
    qint32 ContextsAssigned = 0;
    qint32 Flags = 0;
    qint32 FlagsAssigned = 0;
    qint32 DeletedTasks = 0;
    qint32 DeletedContexts = 0;
    qint32 DeletedFlags = 0;
    qint32 TasksWithNotesCount = 0;
    qint32 NotesSumSize = 0;
    qint32 MaxNotesSize = 0;
    QString ParentNameWithMaxNumberOfSubtasks;
    qint32 MaxNumberOfSubtasks = 0;
    // Heavy: per view with a non-empty manual order, its name and number of entries.
    std::vector<std::pair<QString, qint32>> ViewsManualIndexes;
    qint32 ActiveActions = 0;
    qint32 HideInToDo = 0;
    qint32 HideInToDoCompleted = 0;
    qint32 HideInToDoNotCompleted = 0;
    qint32 HideInToDoFolders = 0;
    // Kept as double, unlike the counts, so fractional amounts are not cut off.
    double EstimateMin = 0;
    double EstimateMax = 0;
};
