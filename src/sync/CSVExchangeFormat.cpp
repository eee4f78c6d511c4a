/*
 * Supplies the column names of the task sections, joins them into the header line, and turns the
 * DoNotSync switches into positive tests. Each list is split once from its literal, on the first
 * call, and then handed out by reference. The header and the task rows are built separately, so
 * the order and number of names here must match the values that WriteTaskRow puts out.
 */
#include "sync/CSVExchangeFormat.h"

#include "syncsettings/SyncManager.h"

namespace CSVExchange {

const QStringList &TaskFixedColumns()
{
    // The first 27 names cover the task itself. The 16 from RecType on are filled by
    // RecurrenceColumns, which leaves them empty when the schedule type is not 2.
    static const QStringList columns = QStringLiteral(
        "UID,ParentUID,ItemIndex,Caption,Importance,Urgency,HideInToDo,HideInToDoThisTask,ScheduleType,"
        "CompletionDateTime,DueDateTime,StartDateTime,EstimateMin,EstimateMax,NextReviewDate,LastReviewed,"
        "ReviewEvery,ReviewRecurrenceType,CompleteInOrder,Effort,IsProject,ProjectStatus,DependOper,"
        "DependPostpone,CreatedDate,LastModified,TextTag,RecType,RecStartDate,RecEndDate,RecOccurrences,"
        "RecInterval,RecInstance,RecDOWMask,RecDayOfMonth,RecMonthOfYear,RecUseCompletionDate,"
        "RecUncompleteSubtasks,RecGeneratedCount,RecUncomplIfCompl,RecHourDelta,RecDNCCCopy,RecRecurWSC")
                                          .split(QLatin1Char(','));
    return columns;
}

const QStringList &TaskColorCodingColumns()
{
    static const QStringList columns = QStringLiteral(
        "ccUseCustomColorCoding,ccFont,ccSize,ccBold,ccItalic,ccUnderline,ccStrikethrough,ccFontColor,"
        "ccHighlightColor,ccChildrenIheritColorCoding,ccUnderlineColor,ccSideBarColor,ccBackgroundColor1_1,"
        "ccBackgroundColor1_2,ccBackgroundColor2_1,ccBackgroundColor2_2,ccUnderlineEntireRowColor,"
        "ccUnderlineEntireRowthickness,ccUnderlineDotted,ccBackgroundGradientToCenter,"
        "ccIndentRowLineAndBackground")
                                          .split(QLatin1Char(','));
    return columns;
}

const QStringList &TaskReminderColumns()
{
    static const QStringList columns = QStringLiteral(
        "Reminder,NextAlert,AutoAlert,AutoAlertDelta,LimitAutoAlertCount,MaxAutoAlertCount,AutoAlertIndex,"
        "ReminderState,AlertAction,Email,AppPath,AudioFile,PPCAudioFile")
                                          .split(QLatin1Char(','));
    return columns;
}

QString TaskHeaderLine(const TZUVSyncParams *aSyncParams)
{
    QString s;
    const auto add = [&s](const QStringList &aColumns) {
        for (const QString &c : aColumns)
            s += c + QLatin1Char(',');
    };
    add(TaskFixedColumns());
    if (SyncGoals(aSyncParams))
        s += QStringLiteral("GoalFor,");
    if (SyncFlags(aSyncParams))
        s += QStringLiteral("FlagUID,");
    if (SyncStars(aSyncParams))
        s += QStringLiteral("Starred,StarToggleDateTime,");
    if (SyncFormat(aSyncParams))
        add(TaskColorCodingColumns());
    if (SyncReminders(aSyncParams))
        add(TaskReminderColumns());
    // Note closes the line without a comma, since each name before it has brought its own. With
    // every group on, the line has 43 + 1 + 1 + 2 + 21 + 13 + 1 = 82 names.
    return s + QStringLiteral("Note");
}

// The null test must stay on the left: it ends the expression before p is dereferenced. Header,
// rows and sections all ask these functions, which keeps their choices in step.
bool SyncContexts(const TZUVSyncParams *p) { return !p || !p->DoNotSyncContexts(); }
bool SyncFlags(const TZUVSyncParams *p) { return !p || !p->DoNotSyncFlags(); }
bool SyncFormat(const TZUVSyncParams *p) { return !p || !p->DoNotSyncFormat(); }
bool SyncStars(const TZUVSyncParams *p) { return !p || !p->DoNotSyncStars(); }
bool SyncReminders(const TZUVSyncParams *p) { return !p || !p->DoNotSyncReminders(); }
bool SyncGoals(const TZUVSyncParams *p) { return !p || !p->DoNotSyncGoals(); }

} // namespace CSVExchange
