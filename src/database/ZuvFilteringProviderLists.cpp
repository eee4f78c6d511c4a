// The data provider's look-ups over the database's attribute lists, by which rule values and
// filter panels name contexts, flags and the fixed lists.
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"

#include "foundation/StrUtils.h"

namespace {

TAttributeList &ListByName(TTavoroDataBase &aDataBase, const QString &aListName)
{
    if (SameText(aListName, QStringLiteral("contexts")))
        return aDataBase.PlacesList();
    if (SameText(aListName, QStringLiteral("tags")))
        return aDataBase.TagsList();
    if (SameText(aListName, QStringLiteral("flags")))
        return aDataBase.FlagsList();
    if (SameText(aListName, QStringLiteral("goals")))
        return aDataBase.GoalsList();
    if (SameText(aListName, QStringLiteral("prjstatuses")))
        return aDataBase.ProjectStatusList();
    if (SameText(aListName, QStringLiteral("recurrencepatterns")))
        return aDataBase.RecurPatternsList();
    throw EAbstractError(QStringLiteral("Abstract Error"));
}

} // namespace

qint32 TTavoroDatabaseDataProvider::ListFieldGetIDByName(const QString &aListName, const QString &aName)
{
    return ListByName(*FTavoroDataBase, aListName).GetIDByName(aName);
}

qint32 TTavoroDatabaseDataProvider::ListFieldGetIDByNameCreate(const QString &aListName, const QString &aName)
{
    TAttributeList &list = ListByName(*FTavoroDataBase, aListName);
    // Only the lists the user fills grow; the fixed lists answer as they are.
    const bool growable = SameText(aListName, QStringLiteral("contexts")) ||
                          SameText(aListName, QStringLiteral("tags")) || SameText(aListName, QStringLiteral("flags"));
    if (growable && !list.FindByName(aName) && !Trim(aName).isEmpty())
        return list.AddNewItem(aName)->ID();
    return list.GetIDByName(aName);
}

QString TTavoroDatabaseDataProvider::ListFieldGetNameByID(const QString &aListName, qint32 aID)
{
    return ListByName(*FTavoroDataBase, aListName).GetNameByID(aID);
}
