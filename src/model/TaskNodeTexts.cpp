/*
 * Builds display texts for a task from its fields, its ancestors and the lists of the database it
 * belongs to, and maps its priority to small numbers and codes. Most methods return an empty
 * string when there is nothing to say, and callers here use that as a test. The ancestor searches
 * follow FParent upwards and feed the inactivity reason and the to-do caption. FZUVDatabase may be
 * null, so it is tested before use. GetReasonOfTaskInactivity changes the postponement of a
 * dependency for a moment and puts it back. Free functions at the end turn importance into words
 * and levels into values.
 */
#include "model/TaskNode.h"

#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/Services.h"
#include "model/TaskFlags.h"
#include "model/TaskPlaces.h"

#include <cmath>

namespace {

// The Int32 as text with at least aDigits digits (leading zeros), as "%.Nd" gives it.
QString ZeroPadded(qint64 aValue, int aDigits)
{
    // The digits are taken without the sign, so the minus does not count towards the width: -7
    // with three digits gives "-007". A longer number is not cut.
    QString digits = QString::number(aValue < 0 ? -aValue : aValue);
    if (digits.size() < aDigits)
        digits.prepend(QString(aDigits - digits.size(), QLatin1Char('0')));
    return aValue < 0 ? QLatin1Char('-') + digits : digits;
}

// A caption quoted in a reason text: an empty caption still shows as a blank.
QString CaptionOrBlank(const QString &aCaption)
{
    // The blank also keeps the result non-empty. GetReasonOfTaskInactivity takes an empty caption
    // from the ancestor searches to mean that there is no such ancestor, so an untitled one must
    // not look like that.
    return aCaption.isEmpty() ? QStringLiteral(" ") : aCaption;
}

QString DateForReason(TDateTime aValue)
{
    return FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), aValue);
}

// Rank texts below this one are those of the lowest band.
const QString KLowRankBound = QStringLiteral("B0500050505050505050505050505050505550505000505050505050505E");

// An empty text and "-1" both stand for no rank. Both would sort below KLowRankBound, so without
// this test OutlookPriority would give an unranked task 0 instead of 1.
bool HasRank(const QString &aRank)
{
    return !aRank.isEmpty() && aRank != QLatin1String("-1");
}

} // namespace

// ---- Paths and simple texts -----------------------------------------------------------------

QString TTaskNode::GetPathEx(const QString &aSep, int aPathDepth, int aAncesNameLimit) const
{
    // Walks from the parent upwards and prepends, so the outermost ancestor comes first. With
    // separator "/" and depth 2, a task under Home, Garden, Shed gives "Garden/Shed/"; the
    // separator also follows the last name, ready for a caption to be joined on. An untitled
    // ancestor adds no text but still uses up one level of the depth.
    QString path;
    int depth = 0;
    for (const TTaskNode *p = FParent; p && depth < aPathDepth; p = p->FParent, ++depth)
        if (!p->FCaption.isEmpty())
            path.prepend(TruncateWithEllipsis(p->FCaption, aAncesNameLimit) + aSep);
    return path;
}

QString TTaskNode::SayGoal(const QString &w, const QString &m, const QString &y) const
{
    // The caller supplies the three words; 1, 2 and 3 pick the first, second and third, and
    // another value gives an empty text.
    switch (FGoalInherited) {
    case 1:
        return w;
    case 2:
        return m;
    case 3:
        return y;
    default:
        return QString();
    }
}

QString TTaskNode::SayProjectStatus() const
{
    if (!FIsProject)
        return QString();
    switch (FProjectStatus) {
    case 0:
        return QStringLiteral("Not Started");
    case 1:
        return QStringLiteral("In Progress");
    case 2:
        return QStringLiteral("Suspended");
    case 3:
        return QStringLiteral("Completed");
    default:
        return QString();
    }
}

QString TTaskNode::SayTaskPlaces() const
{
    // PlacesIDListToStr adds a blank after the separator, so the captions are parted by ", ".
    return ContextsToStr(QStringLiteral(","));
}

QString TTaskNode::ContextsToStr(const QString &aSeparator) const
{
    const TTaskPlacesList *places = FZUVDatabase ? FZUVDatabase->TaskPlacesList() : nullptr;
    if (!places)
        return QString();
    // A text never changes the task: IDs of contexts that are gone stay until the task is edited.
    QList<qint32> ids = FPlaces;
    // The list's sort buffer is scratch space guarded by its own lock.
    return const_cast<TTaskPlacesList *>(places)->PlacesIDListToStr(ids, aSeparator, QString(), false);
}

QString TTaskNode::FlagToStr() const
{
    const TTaskFlagList *flags = FZUVDatabase ? FZUVDatabase->TaskFlagsList() : nullptr;
    if (!flags)
        return QString();
    return FlagToStr(*flags);
}

QString TTaskNode::FlagToStr(const TTaskFlagList &aFlagsList) const
{
    // The value -1 means that the task has no flag, so the list is not searched for it.
    if (FFlag == -1)
        return QString();
    return aFlagsList.GetNameByID(FFlag);
}

QString TTaskNode::SayFlag() const
{
    const TTaskFlagList *flags = FZUVDatabase ? FZUVDatabase->TaskFlagsList() : nullptr;
    if (!flags || FFlag == -1)
        return QString();
    return flags->FlagIDToStr(FFlag);
}

QString TTaskNode::HiddenAncestorCaption() const
{
    // The search starts at the parent, so the task's own state is not looked at and the nearest
    // matching ancestor is the one named.
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FHideInToDo)
            return CaptionOrBlank(p->FCaption);
    return QString();
}

QString TTaskNode::CompletedAncestorCaption() const
{
    for (const TTaskNode *p = FParent; p; p = p->FParent)
        if (p->FCompletionDateTime != 0)
            return CaptionOrBlank(p->FCaption);
    return QString();
}

// ---- To-do caption and parameter summary ----------------------------------------------------

QString TTaskNode::GetToDoCaption(const QString &aCaption) const
{
    // A caption passed in replaces the task's own one as the text to be decorated; an empty one
    // means the task's own.
    QString result = aCaption.isEmpty() ? FCaption : aCaption;
    if (!FZUVDatabase)
        return result;
    const recToDoEncodingSettings &enc = FZUVDatabase->ToDoEncodingSettings();
    if (!enc.ToDoEncodeInfo)
        return result;
    // A project name wins over the path: once it is added the method returns, and the path
    // settings play no part. With "[" and "] " around it, project Home as a prefix turns "Buy"
    // into "[Home] Buy". A task without a project name falls through to the path.
    if (enc.ToDoEncodePrj) {
        const QString project = enc.ToDoEncodeTopLevel ? MyTopLevelProject() : MyImmediateProject();
        if (!project.isEmpty()) {
            const QString wrapped = enc.ToDoEncodePrjS1 + project + enc.ToDoEncodePrjS2;
            return enc.ToDoEncodePrjPrefix ? wrapped + result : result + wrapped;
        }
    }
    if (enc.ToDoEncodePath) {
        QString path = GetPathEx(enc.ToDoEncodePathSepar, enc.ToDoEncodePathDepth, enc.ToDoEncodePathLimit);
        // The surrounding marks are added only to a path that has text, so a top-level task does
        // not get an empty pair.
        if (!path.isEmpty())
            path = enc.ToDoEncodePathS1 + path + enc.ToDoEncodePathS2;
        result = enc.ToDoEncodePathPrefix ? path + result : result + path;
    }
    return result;
}

QString TTaskNode::GetAllParamsToText(bool bExcludeDefault, ITaskDatabaseServices *aZUVDB) const
{
    QString result;
    // Each entry ends in "; ", the last one included. An entry is dropped only when defaults are
    // to be excluded and its value is the default, which the caller states in bDefault.
    auto word = [&](bool bDefault, const QString &aWord) {
        if (!bExcludeDefault || !bDefault)
            result += aWord + QStringLiteral("; ");
    };
    auto named = [&](bool bDefault, const QString &aName, const QString &aValue) {
        if (!bExcludeDefault || !bDefault)
            result += aName + QLatin1Char('=') + aValue + QStringLiteral("; ");
    };
    auto duration = [](double aValue) { return DurationToText(true, true, false, aValue, false); };

    word(!FStarred, FStarred ? QStringLiteral("starred") : QStringLiteral("not starred"));
    named(FPriority == 100, QStringLiteral("Importance"), ImportanceValueToWord(FPriority, 200));
    named(FUrgency == 100, QStringLiteral("Urgency"), ImportanceValueToWord(FUrgency, 200));
    named(FEffort == 50, QStringLiteral("Effort"), ImportanceValueToWord(FEffort, 100));
    // A zero estimate is left out even when defaults are wanted, unlike the entries made through
    // the two helpers. The lead time also needs a schedule type other than 0.
    if (Estimate() != 0)
        result += QStringLiteral("Time min=") + duration(Estimate()) + QStringLiteral("; ");
    if (EstimateMax() != 0)
        result += QStringLiteral("Time max=") + duration(EstimateMax()) + QStringLiteral("; ");
    const TDateTime lead = LeadTime();
    if (lead != 0 && FScheduleType != 0)
        result += QStringLiteral("Lead=") + duration(lead) + QStringLiteral("; ");
    word(!FTmpHideInToDo, FTmpHideInToDo ? QStringLiteral("hide") : QStringLiteral("show"));
    word(!FIsFolder, FIsFolder ? QStringLiteral("folder") : QStringLiteral("actionable"));
    if (!bExcludeDefault || FFlag != -1) {
        // The database passed in takes precedence over the task's own one, which is used only when
        // the argument is null.
        const TTaskFlagList *flags = aZUVDB ? aZUVDB->TaskFlagsList()
                                            : (FZUVDatabase ? FZUVDatabase->TaskFlagsList() : nullptr);
        result += (flags ? FlagToStr(*flags) : QString()) + QStringLiteral("; ");
    }
    named(TextTag().isEmpty(), QStringLiteral("Text tag"), TextTag());
    word(!FCompleteSubTasksInOrder,
         FCompleteSubTasksInOrder ? QStringLiteral("complete in order") : QStringLiteral("complete normally"));
    word(!FIsProject, FIsProject ? QStringLiteral("project") : QStringLiteral("task"));
    return result;
}

// ---- Reason of inactivity -------------------------------------------------------------------

QString TTaskNode::GetReasonOfTaskInactivity()
{
    // The checks run in order and the first that applies gives the reason, so a completed folder
    // is reported as "Folder". An empty result means that none of them applied.
    if (FIsFolder)
        return QStringLiteral("Folder");
    if (FCompletionDateTime != 0)
        return QStringLiteral("Completed ") + DateForReason(FCompletionDateTime)
               + TimeAgoText(QString(), FCompletionDateTime);
    if (FHideInToDo)
        return QStringLiteral("Hidden branch");
    // Ancestors are examined only after the task itself, and a completed one is reported before a
    // hidden one, even if the hidden one is nearer.
    const QString completedAncestor = CompletedAncestorCaption();
    if (!completedAncestor.isEmpty())
        return QStringLiteral("Completed parent: \"%1\"").arg(completedAncestor);
    const QString hiddenAncestor = HiddenAncestorCaption();
    if (!hiddenAncestor.isEmpty())
        return QStringLiteral("Subtask of this hidden branch: \"%1\"").arg(hiddenAncestor);
    if (!MyChildrenCompletedExceptHideInToDo())
        return QStringLiteral("There are open subtasks");

    const TDateTime now = Now();
    if (FStartDateTime != 0 && FStartDateTime > now) {
        // A start without a time of day is counted in whole days. If now is 100.75 and the start
        // is 102, the text says 2 days, not 1.25; with a time part the exact difference is used.
        const double untilStart = HasTimePart(FStartDateTime) ? FStartDateTime - now
                                                              : std::trunc(FStartDateTime) - std::trunc(now);
        const QString when = DateForReason(FStartDateTime) + QStringLiteral(" (") + QStringLiteral("in")
                             + QLatin1Char(' ') + DurationToText(true, false, true, untilStart, false)
                             + QLatin1Char(')');
        return QStringLiteral("Start time in future: ") + when + QStringLiteral("\n\r");
    }
    if (!EnabledByCompleteSubtasksInOrder() || !IsAnyMyParentEnabledByCompleteSubtasksInOrder())
        return QStringLiteral("Due to \"Complete Subtasks in Order\" property");

    if (FZUVDatabase && FZUVDatabase->UseToDoDependency()) {
        // The task's own dependency is tried first, then that of an ancestor. From here on waiting
        // is the task that holds this one up, and its caption is added below only if it is an
        // ancestor.
        TTaskNode *waiting = HasIncompleteDependency() ? this : AncestorWithIncompleteDependency();
        if (waiting) {
            QString reason = QStringLiteral("Due to incomplete dependency");
            const TDateTime postpone = waiting->DependencyPostpone();
            if (postpone != 0) {
                // Without the postponement a finished dependency no longer holds the task:
                // then it is only the delay that does.
                waiting->SetDependencyPostpone(0);
                bool stillIncomplete = false;
                // The postponement is cleared only for this question and must be restored on both
                // ways out; otherwise asking for a text would alter the task, also when the check
                // throws.
                try {
                    stillIncomplete = waiting->HasIncompleteDependency();
                } catch (...) {
                    waiting->SetDependencyPostpone(postpone);
                    throw;
                }
                waiting->SetDependencyPostpone(postpone);
                if (!stillIncomplete)
                    reason = QStringLiteral("Due to delayed dependency");
            }
            if (waiting != this)
                reason += QStringLiteral(" \"") + waiting->FCaption + QLatin1Char('"');
            return reason;
        }
    }
    if (AllAssignedContextsClosed())
        return QStringLiteral("All assigned contexts are closed: ") + SayTaskPlaces();
    return QString();
}

bool TTaskNode::AllAssignedContextsClosed() const
{
    const TTaskPlacesList *places = FZUVDatabase ? FZUVDatabase->TaskPlacesList() : nullptr;
    if (!places || FPlaces.isEmpty())
        return false;
    const TDateTime now = Now();
    bool anyExists = false;
    // One open context is enough to answer false. IDs without a context are skipped, and if none
    // of the IDs is found the answer is also false, so a task that only refers to vanished
    // contexts is not reported as closed.
    for (qint32 id : FPlaces) {
        const TTaskPlace *place = places->FindByID(id);
        if (!place)
            continue;
        anyExists = true;
        if (place->IsOpen(now, true))
            return false;
    }
    return anyExists;
}

// ---- Priority texts -------------------------------------------------------------------------

int TTaskNode::OutlookPriority() const
{
    const qint32 method = FZUVDatabase ? FZUVDatabase->ToDoOrderingMethod() : 0;
    if (method == 2) {
        // A negative importance priority or comparator gives the middle value 1. Otherwise the
        // comparator decides: 0.5 gives 0, 2 gives 1 and 3.5 gives 2, while exactly 1 and exactly
        // 3 still give 1.
        if (MPriorityCalc().PriorityByImportance() < 0)
            return 1;
        const double c = MPriorityCalc().CurrentComparator();
        if (c < 0)
            return 1;
        if (c > 3)
            return 2;
        if (c < 1)
            return 0;
        return 1;
    }
    if (method == 1) {
        // An inherited goal of 1 outranks the rank text, so the rank is compared only for other
        // tasks.
        if (FGoalInherited == 1)
            return 2;
        if (HasRank(CurrentRank()))
            return CurrentRank() < KLowRankBound ? 0 : 1;
        return 1;
    }
    return 1;
}

double TTaskNode::SayZUVPriority() const
{
    const qint32 method = FZUVDatabase ? FZUVDatabase->ToDoOrderingMethod() : 0;
    // The meaning of the number depends on the ordering method: the comparator for 2, the list
    // position for 1. Other methods, and tasks without a usable priority or rank, give 0.
    if (method == 2)
        return MPriorityCalc().PriorityByImportance() >= 0 ? MPriorityCalc().CurrentComparator() : 0;
    if (method == 1 && HasRank(CurrentRank()))
        return ToDoListPosition();
    return 0;
}

QString TTaskNode::SayPriorityMap100() const
{
    // Positions count from 0 and the text from 1: position 0 gives "001" and 122 gives "123". A
    // negative position gives an empty text, which SayPriorityMapA01 relies on.
    if (ToDoListPosition() < 0)
        return QString();
    return ZeroPadded(qint64(ToDoListPosition()) + 1, 3);
}

QString TTaskNode::SayPriorityMapA01() const
{
    bool ok = false;
    // The number is read back from the text above; an empty text fails to convert, and the result
    // is then empty too.
    const qint64 n = SayPriorityMap100().toLongLong(&ok);
    if (!ok)
        return QString();
    // Each letter covers ten places: 1 gives "A01", 10 gives "A10" and 11 gives "B01". Subtracting
    // 1 keeps the tenth place with its own letter, and the remainder 0 is turned into 10 for the
    // same reason.
    qint64 letter = (n - 1) / 10;
    qint64 number = n % 10;
    if (number == 0)
        number = 10;
    // Past the 260th place there are no letters left, so Z goes on counting: 260 is "Z10", 261 is
    // "Z11" and 350 is "Z100".
    if (letter > 25) {
        letter = 25;
        number = n - 250;
    }
    return QChar(char16_t(65 + letter)) + ZeroPadded(number, 2);
}

// ---- Helpers --------------------------------------------------------------------------------

TDateTime SafeDateTime(TDateTime aValue)
{
    // NaN needs the separate test, because it compares false with the limit and would get through.
    // Negative finite values pass unchanged.
    if (!std::isfinite(aValue) || aValue > 106751990167.301)
        return 0;
    return aValue;
}

QString ProgramVersionText(int aWithRelease)
{
    return GetFileVersionText(GetExeName(), false, aWithRelease != 0, true);
}

QString ProgramVersionWithExePath()
{
    const QString exe = GetExeName();
    const QString lower = exe.toLower();
    // Both parts are looked for anywhere in the text and regardless of case; if either is absent
    // the result is empty.
    if (!lower.contains(QLatin1String(".exe")) || !lower.contains(QLatin1String("zuv")))
        return QString();
    return ProgramVersionText(1) + QStringLiteral(" (") + exe + QLatin1Char(')');
}

QString ImportanceValueToWord(qint32 aValue, qint32 aScale)
{
    if (aValue <= 0)
        return QStringLiteral("min");
    struct TStep
    {
        qint32 Upto;
        const char *Word;
    };
    // Upper bounds are inclusive and must rise, since the first that fits wins. On the 200 scale,
    // 120 is still "normal" and 121 is "more".
    static const TStep scale100[] = {{20, "little"}, {40, "less"}, {60, "normal"}, {78, "more"}, {99, "a lot"}};
    static const TStep scale200[] = {{40, "little"}, {80, "less"}, {120, "normal"}, {160, "more"}, {199, "a lot"}};
    const TStep *steps = aScale == 100 ? scale100 : (aScale == 200 ? scale200 : nullptr);
    if (steps)
        for (int i = 0; i < 5; ++i)
            if (aValue <= steps[i].Upto)
                return QString::fromLatin1(steps[i].Word);
    // Reached by values above the last bound, and by a positive value on a scale other than 100 or
    // 200.
    return QStringLiteral("max");
}

qint32 ImportanceLevelToValue(int aLevel, bool b100Scale)
{
    // Level 3 is the middle and is also what a level outside 0 to 6 yields. Each value falls into
    // a different step of ImportanceValueToWord: on the 100 scale levels 0 to 6 read min, little,
    // less, normal, more, a lot, max. Changing a value or a bound can break that match.
    static const qint32 values100[] = {0, 10, 25, 50, 75, 90, 100};
    static const qint32 values200[] = {0, 25, 50, 100, 150, 175, 200};
    if (aLevel < 0 || aLevel > 6)
        return b100Scale ? 50 : 100;
    return b100Scale ? values100[aLevel] : values200[aLevel];
}
