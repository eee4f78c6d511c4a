#pragma once

class TAttributeList;
class TAttributeListIncluded;

// The attribute lists that the value editors and pickers offer (contexts, tags, people,
// project statuses, goal types, flags, recurrence types). Not owned: the database that
// registers the filter data provider sets them when it is created and clears them before its
// lists go, so no picker reaches a freed list. Unset lists are nullptr.

void SetPickerPlacesList(TAttributeListIncluded *aList);
void SetPickerTagsList(TAttributeListIncluded *aList);
void SetPickerPeopleList(TAttributeList *aList);
void SetPickerProjectStatusList(TAttributeList *aList);
void SetPickerGoalTypeList(TAttributeList *aList);
void SetPickerFlagsList(TAttributeList *aList);
void SetPickerRecurPatternsList(TAttributeList *aList);
void ClearPickerPlacesList();
void ClearPickerTagsList();
void ClearPickerPeopleList();
void ClearPickerProjectStatusList();
void ClearPickerGoalTypeList();
void ClearPickerFlagsList();
void ClearPickerRecurPatternsList();
// Clears every list reference.
void DetachPickerLists();

TAttributeListIncluded *PickerPlacesList();
TAttributeListIncluded *PickerTagsList();
TAttributeList *PickerPeopleList();
TAttributeList *PickerProjectStatusList();
TAttributeList *PickerGoalTypeList();
TAttributeList *PickerFlagsList();
TAttributeList *PickerRecurPatternsList();
