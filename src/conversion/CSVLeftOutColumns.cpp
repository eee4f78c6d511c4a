#include "conversion/CSVLeftOutColumns.h"

#include "foundation/StrUtils.h"

#include <algorithm>

void TCSVLeftOutColumns::AddColumn(int aColumn, const char *aDefault)
{
    if (static_cast<size_t>(aColumn) >= FKinds.size())
        FKinds.resize(static_cast<size_t>(aColumn) + 1, -1);
    ++FAdded;
    if (aDefault)
        FDefaults.emplace_back(aColumn, aDefault);
}

void TCSVLeftOutColumns::Count(int aColumn, QStringView aValue)
{
    if (aValue.isEmpty())
        return;
    const QStringView text = TrimmedView(aValue);
    if (text.isEmpty())
        return;
    const auto d = std::find_if(FDefaults.cbegin(), FDefaults.cend(), [&](const auto &aD) { return aD.first == aColumn; });
    if (d != FDefaults.cend() && text.compare(QLatin1StringView(d->second), Qt::CaseInsensitive) == 0)
        return;
    const size_t column = static_cast<size_t>(aColumn);
    if (FAdded <= NamedColumns) {
        // A column's kind is made with its first value: the reader may have made it already,
        // with the reason its own values were not read.
        int &kind = FKinds[column];
        if (kind < 0)
            kind = FLeftOut.ColumnKind(FNameOf(aColumn));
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
    FLeftOut.Add(FSharedKind, [&] { return FNameOf(aColumn); });
}
