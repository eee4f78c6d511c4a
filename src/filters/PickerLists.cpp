/*
 * Holds one process-wide set of pointers to attribute lists and hands them out through plain
 * functions. A setter stores a pointer in the single instance behind Lists(), and the matching
 * getter returns it until a clear call or another setter replaces it. The lists themselves are
 * neither copied nor deleted here.
 */
#include "filters/PickerLists.h"

namespace {
struct TPickerLists
{
    TAttributeListIncluded *Places = nullptr;
    TAttributeListIncluded *Tags = nullptr;
    TAttributeList *People = nullptr;
    TAttributeList *ProjectStatus = nullptr;
    TAttributeList *GoalType = nullptr;
    TAttributeList *Flags = nullptr;
    TAttributeList *RecurPatterns = nullptr;
};

TPickerLists &Lists()
{
    // Built on the first call, so a setter may run from another unit's start-up code. The member
    // initialisers make every pointer nullptr until it is set.
    static TPickerLists lists;
    return lists;
}
} // namespace

void SetPickerPlacesList(TAttributeListIncluded *aList) { Lists().Places = aList; }
void SetPickerTagsList(TAttributeListIncluded *aList) { Lists().Tags = aList; }
void SetPickerPeopleList(TAttributeList *aList) { Lists().People = aList; }
void SetPickerProjectStatusList(TAttributeList *aList) { Lists().ProjectStatus = aList; }
void SetPickerGoalTypeList(TAttributeList *aList) { Lists().GoalType = aList; }
void SetPickerFlagsList(TAttributeList *aList) { Lists().Flags = aList; }
void SetPickerRecurPatternsList(TAttributeList *aList) { Lists().RecurPatterns = aList; }
void ClearPickerPlacesList() { Lists().Places = nullptr; }
void ClearPickerTagsList() { Lists().Tags = nullptr; }
void ClearPickerPeopleList() { Lists().People = nullptr; }
void ClearPickerProjectStatusList() { Lists().ProjectStatus = nullptr; }
void ClearPickerGoalTypeList() { Lists().GoalType = nullptr; }
void ClearPickerFlagsList() { Lists().Flags = nullptr; }
void ClearPickerRecurPatternsList() { Lists().RecurPatterns = nullptr; }
// Assigning a fresh struct puts every member back to its nullptr default, so a list added to
// TPickerLists with that default is cleared here as well.
void DetachPickerLists() { Lists() = TPickerLists(); }

TAttributeListIncluded *PickerPlacesList() { return Lists().Places; }
TAttributeListIncluded *PickerTagsList() { return Lists().Tags; }
TAttributeList *PickerPeopleList() { return Lists().People; }
TAttributeList *PickerProjectStatusList() { return Lists().ProjectStatus; }
TAttributeList *PickerGoalTypeList() { return Lists().GoalType; }
TAttributeList *PickerFlagsList() { return Lists().Flags; }
TAttributeList *PickerRecurPatternsList() { return Lists().RecurPatterns; }
