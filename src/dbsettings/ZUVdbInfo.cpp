/*
 * Resets the statistics record by assigning a default-constructed one over it.
 */
#include "dbsettings/ZUVdbInfo.h"

void TZUVdbInfo::Clear()
{
    const bool heavy = AddCalcForHeavyParams;
    *this = TZUVdbInfo{};
    AddCalcForHeavyParams = heavy;
}
