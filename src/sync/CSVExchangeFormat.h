#pragma once

#include <QString>
#include <QStringList>

class TZUVSyncParams;

// The vocabulary of the CSV exchange file that both the writer and the applier use: section
// names, header lines and the value forms. Sections are written as an empty line, "[name]",
// the header and the records (sectioned UTF-8 CSV, CSVUtils.h).
namespace CSVExchange {

// The format's version, written to [SysVersions] and assumed when a file lacks it.
constexpr int KFileVersion = 3;
inline const QString KEdition = QStringLiteral("ZUV-Windows");

inline const QString SecSysVersions = QStringLiteral("SysVersions");
inline const QString SecPlaces = QStringLiteral("Places");
inline const QString SecPlaceRelations = QStringLiteral("PlaceRelations");
inline const QString SecPlacesDeleted = QStringLiteral("Places.Deleted");
inline const QString SecFlags = QStringLiteral("Flags");
inline const QString SecFlagsDeleted = QStringLiteral("Flags.Deleted");
inline const QString SecTodoItems = QStringLiteral("TodoItems");
inline const QString SecTodoItemsMovedToSyncBranch = QStringLiteral("TodoItems.MovedToSyncBranch");
inline const QString SecTodoItemPlaces = QStringLiteral("TodoItemPlaces");
inline const QString SecTodoItemsDependency = QStringLiteral("TodoItems.Dependency");
inline const QString SecTodoItemsDeleted = QStringLiteral("TodoItems.Deleted");
inline const QString SecTodoItemsChangedOutsideSyncBranch = QStringLiteral("TodoItems.ChangedOutsideSyncBranch");
inline const QString SecStarredOrder = QStringLiteral("TodoView.ManualOrdering.Starred");
inline const QString SecConfig = QStringLiteral("Config");

inline const QString HdrSysVersions = QStringLiteral("FileVersion,ProgramVersion,Edition");
inline const QString HdrPlaces = QStringLiteral(
    "UID,Caption,HideFromTodo,HideFromItemProps,Hotkey,Latitude,Longitude,Radius,NotifyWhenArrive,"
    "NotifyWhenLeave,OpenHours,Note");
inline const QString HdrPlaceRelations = QStringLiteral("PlaceUID,ParentPlaceUID");
inline const QString HdrPlacesDeleted = QStringLiteral("PlaceUID");
inline const QString HdrFlags = QStringLiteral("UID,Caption,HideInSelector,Index,Shortcut,Icon");
inline const QString HdrFlagsDeleted = QStringLiteral("FlagUID");
inline const QString HdrTodoItemPlaces = QStringLiteral("TodoItemUID,PlaceUID");
inline const QString HdrTodoItemsDependency = QStringLiteral("TaskUID,DependencyUID");
inline const QString HdrTodoItemUID = QStringLiteral("TodoItemUID"); // Deleted, ChangedOutsideSyncBranch
inline const QString HdrStarredOrder = QStringLiteral("UID,ItemIndex");
inline const QString HdrConfig = QStringLiteral("Name,Value");

// The 43 columns every task row has, in order.
const QStringList &TaskFixedColumns();
// The optional column groups, each left out by its DoNotSync switch.
const QStringList &TaskColorCodingColumns(); // 21, unless DoNotSyncFormat
const QStringList &TaskReminderColumns();    // 13, unless DoNotSyncReminders
// The task header for the switches (nullptr: every group): the fixed columns, GoalFor,
// FlagUID, Starred and StarToggleDateTime, the colour coding, the reminder, and Note last.
QString TaskHeaderLine(const TZUVSyncParams *aSyncParams);

// "unless X": no switches given, or X off.
bool SyncContexts(const TZUVSyncParams *p);
bool SyncFlags(const TZUVSyncParams *p);
bool SyncFormat(const TZUVSyncParams *p);
bool SyncStars(const TZUVSyncParams *p);
bool SyncReminders(const TZUVSyncParams *p);
bool SyncGoals(const TZUVSyncParams *p);

// Config names of the options; any other name is a profile parameter.
inline const QString CfgSortType = QStringLiteral("SORT_TYPE");
inline const QString CfgComputedSortPriority = QStringLiteral("COMPUTEDSORTPRIORITY");
inline const QString CfgDDW = QStringLiteral("DDW");
inline const QString CfgSDW = QStringLiteral("SDW");
inline const QString CfgWDW = QStringLiteral("WDW");
inline const QString CfgOverdueBoost = QStringLiteral("OverdueBoost");

} // namespace CSVExchange
