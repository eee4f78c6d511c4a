#include "conversion/CSVLeftOutColumns.h"

#include "foundation/StrUtils.h"

TCSVLeftOutColumns::TCSVLeftOutColumns(TLeftOut &aLeftOut, const TLeftOutRule &aRule, TNameOf aNameOf)
    : FLeftOut(aLeftOut), FRule(aRule), FNameOf(std::move(aNameOf))
{
}

bool TCSVLeftOutColumns::AddColumn(int aColumn)
{
    if (FRule.IsProgramState(FNameOf(aColumn)))
        return false;
    if (static_cast<size_t>(aColumn) >= FKinds.size())
        FKinds.resize(static_cast<size_t>(aColumn) + 1, -1);
    ++FAdded;
    return true;
}

void TCSVLeftOutColumns::Count(int aColumn, QStringView aValue, const std::function<QString()> &aItem)
{
    if (TrimmedView(aValue).isEmpty())
        return;
    const QStringView name = FNameOf(aColumn);
    if (FRule.IsNoLoss(name, aValue))
        return;
    const size_t column = static_cast<size_t>(aColumn);
    if (FAdded <= NamedColumns) {
        // A column's kind is made with its first value: the reader may have made it already,
        // with the reason its own values were not read.
        int &kind = FKinds[column];
        if (kind < 0)
            kind = FRule.Words(name) ? FRule.Kind(FLeftOut, name.toString()) : FLeftOut.ColumnKind(name.toString());
        const QStringView text = TrimmedView(aValue);
        if (IsTruthValue(text) && aItem)
            FLeftOut.Add(kind, [] { return QString(); }, aItem);
        else
            FLeftOut.Add(kind, [&] { return text.toString(); });
        return;
    }
    if (FCounted.empty())
        FCounted.resize(FKinds.size());
    if (FCounted[column])
        return;
    FCounted[column] = true;
    if (FSharedKind < 0)
        FSharedKind = FLeftOut.Kind(QStringLiteral("columns"), QStringLiteral("column with values was"),
                                    QStringLiteral("columns with values were"));
    FLeftOut.Add(FSharedKind, [&] { return name.toString(); });
}
