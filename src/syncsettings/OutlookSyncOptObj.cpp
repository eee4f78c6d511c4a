/*
 * Keeps the Outlook sync settings: resets them to defaults, copies them, compares two sets,
 * reports them to a log and stores them as a binary record or as XML. Both formats rest on one
 * ordered field walk each, which hands every stored field to a visitor; the visitor decides
 * whether the field is written or read, so saving and loading cannot drift apart in order.
 * EncodeMapping and DecodeMapping put a value between marks into a task subject and take it out
 * again. The context reduction list is a working copy: it is filled from the database, edited by
 * callers and then written back, and neither storage format holds it.
 */
#include "syncsettings/OutlookSyncOptObj.h"

#include "foundation/Exceptions.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "model/TaskPlaces.h"
#include "syncsettings/SyncValueText.h"

namespace {
// Built from its character code, so the mark does not depend on the encoding of this source file.
const QString kMiddleDot = QString(QChar(0x00B7));

// Exact, case-sensitive comparison of both marks and the position; CheckSettingsDifference uses it
// for the project and the priority notation.
bool SameNotation(const TEncodingNotation &a, const TEncodingNotation &b)
{
    return a.s1 == b.s1 && a.s2 == b.s2 && a.Prefix == b.Prefix;
}

// 1-based position of aSub in aText from 1-based aFrom; 0 when absent or aSub is empty.
qsizetype PosEx(const QString &aSub, const QString &aText, qsizetype aFrom = 1)
{
    // indexOf finds an empty text at the start position, which would count as a hit; returning 0
    // makes DecodeMapping treat an empty mark as absent.
    if (aSub.isEmpty())
        return 0;
    // indexOf counts from 0 and gives -1 for no match, so adding 1 yields both the 1-based
    // position and the 0 for "absent".
    return aText.indexOf(aSub, aFrom - 1) + 1;
}
} // namespace

// A value outside 0 to 2 gives an empty text, which LogOptions then shows as a pair of quotes with
// nothing between them.
QString OutlookConflictResolutionText(qint32 aValue)
{
    switch (aValue) {
    case 0:
        return QStringLiteral("Add records to both sides");
    case 1:
        return QStringLiteral("Use Outlook data");
    case 2:
        return QStringLiteral("Use ZUV data");
    default:
        return QString();
    }
}

// Clear selects 1 as the default method; a value other than 0 or 1 gives an empty text.
QString OutlookPriorityEncodingMethodText(qint32 aValue)
{
    switch (aValue) {
    case 0:
        return QStringLiteral("Numerical(001)");
    case 1:
        return QStringLiteral("Alphanumeric(A01)");
    default:
        return QString();
    }
}

// The constructor calls this, so these values, not the initial values in the header, are what a
// new object holds; the category and prefix texts, for one, are empty there and filled here.
// LoadFromXML also starts from this state, so a default changed here changes what a missing number
// or switch element means. The database reference is left alone.
void TOutlookSyncOptions::Clear()
{
    FIsPlacesCategoryPrefix = false;
    FAssignTasksToPrjCategories = false;
    FToDoVisibleOnly = false;
    FSyncCategoriesWithPlaces = false;
    FIsLimitCategories = false;
    FUserDefinedFields = false;
    FEncodeProjectName = false;
    FOverrideDetection = true;
    FTrackOpenClosedPlaces = false;
    FEncodePriorityToSubject = false;
    FMapPriority = false;
    FIsProjectCategory = false;
    FIsPrjCategoryPrefix = false;
    FEncodePriorityToOutlookPriority = false;
    FRecurrenceHandling = 2;
    FPriorityEncodingMethod = 1;
    FConflictResolution = 0;
    FProjectCategory = QStringLiteral("Project");
    FPrjCategoryPrefix = QStringLiteral("Prj:");
    FPlacesCategoryPrefix = QStringLiteral("Cntx:");
    FNewOutlookTasks = QStringLiteral("<NewOutlookTasks>");
    FCategoryToDelete.clear();
    FCategoryToProcess.clear();
    FToDoVisibleCategory = false;
    FPlacesLimitedCategories.clear();
    FLimitedPlacesMasterList.Clear();
    FShowWarningOnConflict = true;
    FFirstTimeSetup = true;
    FSettingsDifference.clear();
    FAutoSync = false;
    FUseRedemption = false;
    FAutoSyncInterval = 30;
    FUseGTDAddInUDFFields = false;
    FToDoViewNameToSync.clear();
    FSyncOnlyOnSpecifiedComputer = false;
    FSyncComputerName.clear();
    FSyncReminders = false;
    EncodePrjNameNotation = {QStringLiteral("["), QStringLiteral("]"), false};
    PriorityEncodingNotation = {kMiddleDot, kMiddleDot, true};
}

// The assignment operator is private and the copy constructor deleted, so callers copy settings
// through here. The database is copied as a pointer: afterwards both objects refer to the same
// one.
void TOutlookSyncOptions::Assign(const TOutlookSyncOptions &aSource)
{
    if (&aSource != this)
        *this = aSource;
}

// A null value raises before the member is touched, so an earlier reference stays in place. The
// object does not delete the database, which must therefore outlive its use here.
void TOutlookSyncOptions::SetTavoroDataBase(ISyncSettingsDatabase *aValue)
{
    if (!aValue)
        throw Exception(QStringLiteral("TOutlookSyncOptions.SetTavoroDataBase: Value is NOT TTavoroDataBase"));
    FTavoroDataBase = aValue;
}

// Rebuilds the working list from scratch, so edits not yet written back by
// UpdatePlacesWithNewPlacesLimitedCategories are lost. The list is cleared before the database is
// checked: after the exception it is empty.
void TOutlookSyncOptions::FillPlacesLimitedCategories()
{
    FPlacesLimitedCategories.clear();
    TTaskPlacesList *places = FTavoroDataBase ? FTavoroDataBase->SyncPlacesList() : nullptr;
    if (!places)
        throw TZUVInternalError(QStringLiteral(
            "Internal Error: TOutlookSyncOptions.FillPlacesLimitedCategories [TavoroDataBase <> TTavoroDataBase)]"));
    for (int i = 0; i < places->Count(); ++i) {
        auto *place = dynamic_cast<TTaskPlace *>(places->GetAttributeItem(i));
        if (!place)
            continue;
        // The trimmed category is looked up in the master list, so the master list must be loaded
        // before this runs. A category it lacks becomes empty, but the context still gets an
        // entry.
        QString category = Trim(place->ReductionOutlookCategory());
        if (FLimitedPlacesMasterList.IndexOf(category) < 0)
            category.clear();
        FPlacesLimitedCategories.push_back({category, place->ID()});
    }
}

// Unlike FillPlacesLimitedCategories, this quietly does nothing without a database. An entry with
// an empty category is written back too, so a context whose category was not in the master list
// loses it here.
void TOutlookSyncOptions::UpdatePlacesWithNewPlacesLimitedCategories()
{
    TTaskPlacesList *places = FTavoroDataBase ? FTavoroDataBase->SyncPlacesList() : nullptr;
    if (!places)
        return;
    // Contexts are looked up by ID again because one may have been deleted since the list was
    // filled; its entry is skipped.
    for (const TPlacesLimitedCategory &item : FPlacesLimitedCategories)
        if (TTaskPlace *place = places->FindByID(item.PlaceID))
            place->SetReductionOutlookCategory(Trim(item.Category));
}

// With the marks "[" and "]", the value "Project" and the subject "Task" give "[Project] Task" as
// a prefix and "Task [Project]" otherwise. The single blank added between the parts is trimmed off
// again by DecodeMapping.
QString TOutlookSyncOptions::EncodeMapping(const QString &aAddProperty, const QString &aSubject,
                                           const TEncodingNotation &aNotation)
{
    // No value means no marks at all, so the subject does not carry an empty "[]".
    if (aAddProperty.isEmpty())
        return aSubject;
    if (aNotation.Prefix)
        return aNotation.s1 + aAddProperty + aNotation.s2 + QLatin1Char(' ') + aSubject;
    return aSubject + QLatin1Char(' ') + aNotation.s1 + aAddProperty + aNotation.s2;
}

// Splits a subject built by EncodeMapping, given the same notation. When either mark is empty or
// missing from the text, the property comes back empty and the subject is the whole trimmed text.
// The value and the remaining subject are worked out separately, both from the same unchanged copy
// of the text.
void TOutlookSyncOptions::DecodeMapping(const QString &Str, QString &aAddProperty, QString &aSubject,
                                        const TEncodingNotation &aNotation)
{
    aAddProperty.clear();
    // Trimming comes first because the later steps test whether a mark stands at the very start or
    // end; outer blanks would hide it.
    aSubject = Trim(Str);
    // A copy is needed, as aSubject is overwritten below while the text is still being searched.
    const QString text = aSubject;
    const QString &s1 = aNotation.s1;
    const QString &s2 = aNotation.s2;
    if (s1.isEmpty() || PosEx(s1, text) == 0 || PosEx(s2, text) == 0)
        return;
    const int c = CountTokens(text, s1);
    if (c == 0)
        return;
    QString property;
    if (aNotation.Prefix) {
        const QString first = ExtractToken(text, s1, 1);
        // With differing marks and several tokens, whatever stands before the first s1 is not the
        // value, so the second token is taken. With equal marks the first token serves unless it
        // is empty.
        property = (first.isEmpty() || (s1 != s2 && c > 1)) ? ExtractToken(text, s1, 2) : first;
    } else {
        // A suffix is the last thing in the text, so the last token holds the value even when the
        // subject itself contains s1.
        property = ExtractToken(text, s1, c);
    }
    property = Trim(property);
    // With differing marks, splitting at s1 leaves the closing mark and what follows it in the
    // token: "Project] Task" is cut to "Project". Equal marks were already consumed by the split.
    if (s1 != s2 && !s2.isEmpty() && property.contains(s2))
        property = Trim(ExtractToken(property, s2, 1));
    aAddProperty = property;

    if (aNotation.Prefix) {
        // The subject is what follows the first closing mark. For "[Project] Task [x]" e is 9, and
        // mid(9) trimmed gives "Task [x]", so later brackets belong to the subject.
        qsizetype e = PosEx(s2, text);
        // With equal marks the first hit at position 1 is the opening one, so the search goes on
        // from position 2. For "·A01· Task" this finds 5, and mid(5) trimmed gives "Task".
        if (e == 1 && s1 == s2)
            e = PosEx(s2, text, 2);
        if (e > 0)
            aSubject = Trim(text.mid(e));
    } else {
        // Searching from the end keeps marks inside the subject: for "Fix [old] [Project]" i is
        // 11, and left(10) trimmed gives "Fix [old]".
        qsizetype i = text.lastIndexOf(s1) + 1;
        // With equal marks the last hit is the closing one, so the search steps back to the
        // opening one. In "Task ·A01·" i goes from 10 to 6, and left(5) trimmed gives "Task". If
        // there is no earlier mark, i becomes 0 and the subject stays whole.
        if (s1 == s2 && text.endsWith(s2, Qt::CaseInsensitive) && i > 1)
            i = text.lastIndexOf(s1, i - 2) + 1;
        if (i > 0)
            aSubject = Trim(text.left(i - 1));
    }
}

// Collects a fixed text for each difference, in the order of the tests, each with a leading blank
// and a closing semicolon. Dependent settings count only while the switch above them makes them
// effective. Others, such as auto sync, conflict resolution and the contents of the reduction
// master list, are not compared. The priority tests look at this object's own switches, so
// swapping the two objects can change the result.
QString TOutlookSyncOptions::CheckSettingsDifference(const TOutlookSyncOptions &aOptionsToCompareWith) const
{
    const TOutlookSyncOptions &b = aOptionsToCompareWith;
    QString result;
    auto add = [&result](bool aCondition, const char *aText) {
        if (aCondition)
            result += QString::fromLatin1(aText);
    };
    add(FEncodeProjectName != b.FEncodeProjectName, " Encode ZUV project name;");
    // The notation matters only when both sides encode the name; if just one does, the line above
    // has already reported it.
    add(FEncodeProjectName && b.FEncodeProjectName && !SameNotation(EncodePrjNameNotation, b.EncodePrjNameNotation),
        " Encode ZUV project notation;");
    add(FSyncCategoriesWithPlaces != b.FSyncCategoriesWithPlaces, " Sync Contexts with categories;");
    // The process and delete categories apply only without category sync, so they are compared
    // when neither side has it on.
    add(!FSyncCategoriesWithPlaces && !b.FSyncCategoriesWithPlaces &&
            (FCategoryToProcess != b.FCategoryToProcess || FCategoryToDelete != b.FCategoryToDelete),
        " Process/delete category;");
    // Everything that depends on category sync is compared only if both sides use it; a change of
    // the switch itself is reported on its own above.
    const bool bothSync = FSyncCategoriesWithPlaces && b.FSyncCategoriesWithPlaces;
    // This test and the next exclude each other: one needs the switches to differ, the other needs
    // both on. The shared text therefore appears at most once; two switched-on prefixes "Cntx:"
    // and "Ctx:" are reported by the second.
    add(bothSync && FIsPlacesCategoryPrefix != b.FIsPlacesCategoryPrefix, " Contexts categories prefix;");
    add(bothSync && FIsPlacesCategoryPrefix && b.FIsPlacesCategoryPrefix &&
            FPlacesCategoryPrefix != b.FPlacesCategoryPrefix,
        " Contexts categories prefix;");
    add(bothSync && FAssignTasksToPrjCategories != b.FAssignTasksToPrjCategories,
        " Assign task to corresponding project category;");
    add(bothSync && FIsPrjCategoryPrefix != b.FIsPrjCategoryPrefix, " Project categories prefix;");
    add(bothSync && FIsPrjCategoryPrefix && b.FIsPrjCategoryPrefix && FPrjCategoryPrefix != b.FPrjCategoryPrefix,
        " Project categories prefix;");
    add(bothSync && FIsProjectCategory != b.FIsProjectCategory, " Special category for projects;");
    add(bothSync && FIsProjectCategory && b.FIsProjectCategory && FProjectCategory != b.FProjectCategory,
        " Special category for projects;");
    add(bothSync && FToDoVisibleCategory != b.FToDoVisibleCategory, " Place categories only for To-Do visible tasks;");
    add(bothSync && FIsLimitCategories != b.FIsLimitCategories, " Contexts reduction;");
    // Reports a change of the mapping while this side encodes into the subject, or a change of the
    // encoding while both sides map priorities.
    add((FMapPriority != b.FMapPriority && FEncodePriorityToSubject) ||
            (FMapPriority && b.FMapPriority && FEncodePriorityToSubject != b.FEncodePriorityToSubject),
        " Encode Priority to subject;");
    const bool encodesPriority = FMapPriority && FEncodePriorityToSubject;
    add(encodesPriority && FPriorityEncodingMethod != b.FPriorityEncodingMethod,
        " Encode Priority to subject-Encoding method;");
    add(encodesPriority && !SameNotation(PriorityEncodingNotation, b.PriorityEncodingNotation),
        " Encode Priority to subject-notation;");
    add(FUserDefinedFields != b.FUserDefinedFields, " UDF;");
    add(FUseGTDAddInUDFFields != b.FUseGTDAddInUDFFields, " GTD AddIn UDF;");
    return result;
}

// Writes one log entry per setting. Dependent settings are indented and mostly left out while the
// switch above them is off, so a missing line means "not in effect". The labels are padded with
// blanks to line up the values; a new label needs the same width.
void TOutlookSyncOptions::LogOptions(TLogManager &aLogManager) const
{
    auto str = [&aLogManager](const char *aLabel, const QString &aValue) {
        aLogManager.AddLog(QString::fromLatin1(aLabel) + QLatin1Char('"') + aValue + QLatin1Char('"'));
    };
    auto flag = [&aLogManager](const char *aLabel, bool aValue) {
        aLogManager.AddLog(QString::fromLatin1(aLabel) + (aValue ? QStringLiteral("ON") : QStringLiteral("OFF")));
    };
    str("ZUV Version: ", GetAppVersionText(true));
    aLogManager.AddLog(QStringLiteral("Outlook sync settings:"));
    str("  ZUV project for new Outlook tasks                            ", FNewOutlookTasks);
    flag("  Remove tasks from Outlook not visible in ZUV To-Do View.     ", FToDoVisibleOnly);
    str("    To-Do View                                                 ", FToDoViewNameToSync);
    if (FToDoVisibleOnly)
        flag("    To-Do visible option tracks Open and Closed contexts       ", FTrackOpenClosedPlaces);
    str("  Conflict resolving                                           ", OutlookConflictResolutionText(FConflictResolution));
    flag("  Show warning on conflict                                     ", FShowWarningOnConflict);
    flag("  AutoSync                                                     ", FAutoSync);
    if (FAutoSync)
        aLogManager.AddLog(QStringLiteral("    AutoSyncInterval                                           ") +
                           QString::number(FAutoSyncInterval));
    flag("  Use Redemption                                               ", FUseRedemption);
    flag("  Sync Reminders                                               ", FSyncReminders);
    flag("  Encode project name to subject                               ", FEncodeProjectName);
    // The notation is shown by running sample words through EncodeMapping; the defaults appear as
    // "[ProjectName] TaskName".
    if (FEncodeProjectName)
        str("    Encode notation                                            ",
            EncodeMapping(QStringLiteral("ProjectName"), QStringLiteral("TaskName"), EncodePrjNameNotation));
    // These categories are logged only without category sync, the same condition under which
    // CheckSettingsDifference compares them.
    if (!FSyncCategoriesWithPlaces && !FCategoryToProcess.isEmpty()) {
        str("  Sync only Outlook tasks with this string in the category     ", FCategoryToProcess);
        if (!FCategoryToDelete.isEmpty())
            str("    Category for deleted in ZUV tasks                          ", FCategoryToDelete);
    }
    flag("  Sync categories with contexts                                ", FSyncCategoriesWithPlaces);
    if (FSyncCategoriesWithPlaces) {
        flag("    Add prefix to \"Contexts\" categories                        ", FIsPlacesCategoryPrefix);
        if (FIsPlacesCategoryPrefix)
            str("      Contexts categories prefix                               ", FPlacesCategoryPrefix);
        flag("    Assign task to corresponding project category              ", FAssignTasksToPrjCategories);
        if (FAssignTasksToPrjCategories) {
            flag("      Add prefix to \"Project\" categories                       ", FIsPrjCategoryPrefix);
            if (FIsPrjCategoryPrefix)
                str("        Project categories prefix                              ", FPrjCategoryPrefix);
        }
        flag("    Assign ZUV projects to Outlook category only               ", FIsProjectCategory);
        if (FIsProjectCategory)
            str("      Outlook category for ZUV projects                        ", FProjectCategory);
        flag("    Add categories only for ZUV To-Do Visible tasks            ", FToDoVisibleCategory);
        if (FIsLimitCategories)
            flag("    Context reduction to 15(14) categories                     ", FIsLimitCategories);
    }
    flag("  Map ZUV task priority to Outlook                             ", FMapPriority);
    if (FMapPriority) {
        if (FEncodePriorityToOutlookPriority)
            flag("    Map ZUV priority to Outlook's priority                    ", true);
        if (FEncodePriorityToSubject) {
            flag("    Encode ZUV task priority into the Outlook task subject     ", true);
            str("    Encoding method                                            ",
                OutlookPriorityEncodingMethodText(FPriorityEncodingMethod));
            str("    Encoding notation                                          ",
                EncodeMapping(QStringLiteral("Priority"), QStringLiteral("TaskName"), PriorityEncodingNotation));
        }
    }
    flag("  Outlook User Defined Fields                                  ", FUserDefinedFields);
    flag("  GTD AddIn UDF fields                                         ", FUseGTDAddInUDFFields);
    flag("  Allow Outlook sync only on specified computer                ", FSyncOnlyOnSpecifiedComputer);
    if (FSyncOnlyOnSpecifiedComputer)
        str("  Computer name where Outlook sync allowed                     ", FSyncComputerName);
    // This is the text stored in the settings, not a comparison made now; it is also part of the
    // binary record.
    if (!FSettingsDifference.isEmpty())
        aLogManager.AddLog(QStringLiteral("[ i] Sync settings were changed: ") + FSettingsDifference);
}

// The binary record's fields in their order; fields of later versions follow aVersion.
template <class TSelf, class TVisit>
void TOutlookSyncOptions::WalkStreamFields(TSelf &aSelf, qint32 aVersion, TVisit &&aVisit)
{
    // The record holds no field names, so a reader finds each value by its place alone. Inserting,
    // removing or reordering a line here makes existing records unreadable from that point on. A
    // new field goes at the end, under a new version test, together with a raised
    // OutlookSyncOptionsStreamVersion; a new field type also needs an overload in both stream
    // visitors.
    aVisit(aSelf.FFirstTimeSetup);
    aVisit(aSelf.FSettingsDifference);
    aVisit(aSelf.FNewOutlookTasks);
    aVisit(aSelf.FToDoVisibleOnly);
    aVisit(aSelf.FTrackOpenClosedPlaces);
    aVisit(aSelf.FOverrideDetection);
    aVisit(aSelf.FRecurrenceHandling);
    aVisit(aSelf.FConflictResolution);
    aVisit(aSelf.FShowWarningOnConflict);
    aVisit(aSelf.FEncodeProjectName);
    aVisit(aSelf.EncodePrjNameNotation.s1);
    aVisit(aSelf.EncodePrjNameNotation.s2);
    aVisit(aSelf.EncodePrjNameNotation.Prefix);
    aVisit(aSelf.FAutoSync);
    aVisit(aSelf.FAutoSyncInterval);
    aVisit(aSelf.FUseRedemption);
    aVisit(aSelf.FSyncCategoriesWithPlaces);
    aVisit(aSelf.FCategoryToProcess);
    aVisit(aSelf.FCategoryToDelete);
    aVisit(aSelf.FIsPlacesCategoryPrefix);
    aVisit(aSelf.FPlacesCategoryPrefix);
    aVisit(aSelf.FAssignTasksToPrjCategories);
    aVisit(aSelf.FIsPrjCategoryPrefix);
    aVisit(aSelf.FPrjCategoryPrefix);
    aVisit(aSelf.FIsProjectCategory);
    aVisit(aSelf.FProjectCategory);
    aVisit(aSelf.FToDoVisibleCategory);
    aVisit(aSelf.FIsLimitCategories);
    aVisit(aSelf.FLimitedPlacesMasterList);
    aVisit(aSelf.FMapPriority);
    aVisit(aSelf.FEncodePriorityToOutlookPriority);
    aVisit(aSelf.FEncodePriorityToSubject);
    aVisit(aSelf.FPriorityEncodingMethod);
    aVisit(aSelf.PriorityEncodingNotation.s1);
    aVisit(aSelf.PriorityEncodingNotation.s2);
    aVisit(aSelf.PriorityEncodingNotation.Prefix);
    aVisit(aSelf.FUserDefinedFields);
    // A record below version 2 ends before this field. When such a record is loaded, this field
    // and the ones after it are not visited and keep what the object held.
    if (aVersion >= 2)
        aVisit(aSelf.FUseGTDAddInUDFFields);
    if (aVersion >= 3)
        aVisit(aSelf.FToDoViewNameToSync);
    if (aVersion >= 4) {
        aVisit(aSelf.FSyncOnlyOnSpecifiedComputer);
        aVisit(aSelf.FSyncComputerName);
    }
    if (aVersion >= 5)
        aVisit(aSelf.FSyncReminders);
}

// The "OutlookSyncSettings" elements in their order; the computer's name is kept only while
// the sync is limited to it.
template <class TSelf, class TVisit>
void TOutlookSyncOptions::WalkXMLFields(TSelf &aSelf, TVisit &&aVisit)
{
    // Loading looks elements up by name, so here the names are the format and the order shapes
    // only the written file. FFirstTimeSetup and FSettingsDifference are not in the list: after
    // LoadFromXML they hold the values from Clear, true and empty.
    aVisit("NewOutlookTasks", aSelf.FNewOutlookTasks);
    aVisit("ToDoVisibleOnly", aSelf.FToDoVisibleOnly);
    aVisit("ToDoViewName", aSelf.FToDoViewNameToSync);
    aVisit("TrackOpenClosedPlaces", aSelf.FTrackOpenClosedPlaces);
    aVisit("OverrideDetection", aSelf.FOverrideDetection);
    aVisit("RecurrenceHandling", aSelf.FRecurrenceHandling);
    aVisit("ConflictResolution", aSelf.FConflictResolution);
    aVisit("ShowWarningOnConflict", aSelf.FShowWarningOnConflict);
    aVisit("EncodeProjectName", aSelf.FEncodeProjectName);
    aVisit("EncodePrjNameNotation", aSelf.EncodePrjNameNotation);
    aVisit("AutoSync", aSelf.FAutoSync);
    aVisit("AutoSyncInterval", aSelf.FAutoSyncInterval);
    aVisit("UseRedemption", aSelf.FUseRedemption);
    aVisit("SyncReminders", aSelf.FSyncReminders);
    aVisit("SyncCategoriesWithPlaces", aSelf.FSyncCategoriesWithPlaces);
    aVisit("CategoryToProcess", aSelf.FCategoryToProcess);
    aVisit("CategoryToDelete", aSelf.FCategoryToDelete);
    aVisit("IsPlacesCategoryPrefix", aSelf.FIsPlacesCategoryPrefix);
    aVisit("PlacesCategoryPrefix", aSelf.FPlacesCategoryPrefix);
    aVisit("AssignTasksToPrjCategories", aSelf.FAssignTasksToPrjCategories);
    aVisit("IsPrjCategoryPrefix", aSelf.FIsPrjCategoryPrefix);
    aVisit("PrjCategoryPrefix", aSelf.FPrjCategoryPrefix);
    aVisit("IsProjectCategory", aSelf.FIsProjectCategory);
    aVisit("ProjectCategory", aSelf.FProjectCategory);
    aVisit("ToDoVisibleCategory", aSelf.FToDoVisibleCategory);
    aVisit("IsLimitCategories", aSelf.FIsLimitCategories);
    aVisit("ReductionMasterList", aSelf.FLimitedPlacesMasterList);
    aVisit("MapPriority", aSelf.FMapPriority);
    aVisit("EncodePriorityToOutlookPriority", aSelf.FEncodePriorityToOutlookPriority);
    aVisit("EncodePriorityToSubject", aSelf.FEncodePriorityToSubject);
    aVisit("PriorityEncodingMethod", aSelf.FPriorityEncodingMethod);
    aVisit("PriorityEncodingNotation", aSelf.PriorityEncodingNotation);
    aVisit("UserDefinedFields", aSelf.FUserDefinedFields);
    aVisit("UseGTDAddInUDFFields", aSelf.FUseGTDAddInUDFFields);
    aVisit("AllowSyncOnlyOnSpecifiedComputer", aSelf.FSyncOnlyOnSpecifiedComputer);
    // The switch has to be visited before this test, because on a load it has only just been read.
    // When it is off, the name stays empty from Clear.
    if (aSelf.FSyncOnlyOnSpecifiedComputer)
        aVisit("SyncComputerName", aSelf.FSyncComputerName);
}

namespace {

// Visitor for saving: the overload chosen by the field's type fixes its binary form, so changing a
// member's type also changes the record.
struct TStreamFieldWriter
{
    QIODevice &Stream;
    void operator()(bool aValue) const { WriteBool(Stream, aValue); }
    void operator()(qint32 aValue) const { WriteInt32(Stream, aValue); }
    void operator()(const QString &aValue) const { WriteStreamString(Stream, aValue); }
    void operator()(const TStringList &aValue) const { WriteStreamStrings(Stream, aValue.Strings()); }
};

// Counterpart of TStreamFieldWriter; both need matching overloads that read exactly what the other
// wrote. The parameters are non-const references, so a field binds only to the overload of its own
// type.
struct TStreamFieldReader
{
    QIODevice &Stream;
    void operator()(bool &aValue) const { aValue = ReadBool(Stream); }
    void operator()(qint32 &aValue) const { aValue = ReadInt32(Stream); }
    void operator()(QString &aValue) const { aValue = ReadStreamString(Stream); }
    void operator()(TStringList &aValue) const
    {
        // The list is emptied first because a binary load does not begin with Clear, and old
        // entries may still be present.
        aValue.Clear();
        QStringList strings;
        ReadStreamStrings(Stream, strings);
        aValue.Assign(strings);
    }
};

// Visitor for saving to XML. Switches and numbers are turned into text and passed on to the text
// overload; a notation becomes one element with three attributes, and a list becomes an element
// with one "Category" child per entry.
struct TXMLFieldWriter
{
    TXMLNode &Root;
    void operator()(const char *aName, const QString &aValue) const
    {
        AddSyncTextNode(Root, QString::fromLatin1(aName), aValue);
    }
    void operator()(const char *aName, bool aValue) const { (*this)(aName, SyncBoolText(aValue)); }
    void operator()(const char *aName, qint32 aValue) const { (*this)(aName, QString::number(aValue)); }
    void operator()(const char *aName, const TEncodingNotation &aNotation) const
    {
        TXMLNode node = Root.AddChild(QString::fromLatin1(aName));
        node.SetAttribute(QStringLiteral("s1"), aNotation.s1);
        node.SetAttribute(QStringLiteral("s2"), aNotation.s2);
        node.SetAttribute(QStringLiteral("Prefix"), SyncBoolText(aNotation.Prefix));
    }
    void operator()(const char *aName, const TStringList &aList) const
    {
        TXMLNode list = Root.AddChild(QString::fromLatin1(aName));
        for (const QString &item : aList.Strings())
            AddSyncTextNode(list, QStringLiteral("Category"), item);
    }
};

// An element that is absent or empty keeps the value the settings were cleared to, but for
// the texts, which take the empty text.
struct TXMLFieldReader
{
    const TXMLNode &Root;
    // Trimming makes an element that holds only blanks count as empty, so the numbers and switches
    // below keep their defaults for it.
    QString Text(const char *aName) const { return Trim(SyncChildText(Root, QString::fromLatin1(aName))); }
    void operator()(const char *aName, QString &aValue) const { aValue = Text(aName); }
    void operator()(const char *aName, bool &aValue) const
    {
        const QString s = Text(aName);
        if (!s.isEmpty())
            aValue = SyncTextToBool(s);
    }
    void operator()(const char *aName, qint32 &aValue) const
    {
        // Without a "RecurrenceHandling" element, for example, the value stays at the 2 set by
        // Clear.
        const QString s = Text(aName);
        if (!s.isEmpty())
            aValue = SyncTextToInt(s);
    }
    void operator()(const char *aName, TEncodingNotation &aNotation) const
    {
        const TXMLNode node = Root.Child(QString::fromLatin1(aName));
        if (node.IsNull())
            return;
        // The marks are taken untrimmed, unlike the other texts, so blanks that belong to a mark
        // are kept. Only an absent element preserves the default marks; an existing one replaces
        // both.
        aNotation.s1 = node.AttributeOr(QStringLiteral("s1"));
        aNotation.s2 = node.AttributeOr(QStringLiteral("s2"));
        const QString prefix = Trim(node.AttributeOr(QStringLiteral("Prefix")));
        if (!prefix.isEmpty())
            aNotation.Prefix = SyncTextToBool(prefix);
    }
    void operator()(const char *aName, TStringList &aList) const
    {
        // Entries are added without emptying the list, which relies on LoadFromXML having called
        // Clear first.
        for (const TXMLNode &item : Root.Child(QString::fromLatin1(aName)).ChildrenNamed(QStringLiteral("Category")))
            aList.Add(item.Text());
    }
};

} // namespace

// The version goes first, since it tells the reader how many fields follow. A lower version drops
// the later fields: version 3 ends after FToDoViewNameToSync. A version above
// OutlookSyncOptionsStreamVersion would produce a record that LoadFromStream refuses.
void TOutlookSyncOptions::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    WriteInt32(aStream, aStreamVersion);
    WalkStreamFields(*this, aStreamVersion, TStreamFieldWriter{aStream});
}

// Does not call Clear, unlike LoadFromXML: after a version 3 record, the computer restriction, the
// computer name and the reminder switch still have their earlier values. A caller that wants
// defaults for them must clear the settings beforehand.
void TOutlookSyncOptions::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    // Checked before the first field is read, so a refused record leaves the settings unchanged.
    if (version > OutlookSyncOptionsStreamVersion)
        throw ExNewerVersionOfFile(FormatNewerVersionMessage());
    WalkStreamFields(*this, version, TStreamFieldReader{aStream});
}

void TOutlookSyncOptions::SaveToXML(TXMLNode aXMLNodeRoot) const
{
    TXMLNode root = aXMLNodeRoot.AddChild(QStringLiteral("OutlookSyncSettings"));
    WalkXMLFields(*this, TXMLFieldWriter{root});
}

// Clearing comes before the search for the element, so when "OutlookSyncSettings" is missing the
// exception leaves default settings behind, not the previous ones. The clearing also empties the
// working list of reduction categories, which has to be filled again afterwards.
void TOutlookSyncOptions::LoadFromXML(const TXMLNode &aXMLNodeRoot)
{
    Clear();
    const TXMLNode root = aXMLNodeRoot.Child(QStringLiteral("OutlookSyncSettings"));
    if (root.IsNull())
        throw EXMLError(QStringLiteral("XML node not found: \"OutlookSyncSettings\""));
    WalkXMLFields(*this, TXMLFieldReader{root});
}
