#include "conversion/CSVLeftOutColumns.h"

#include "foundation/StrUtils.h"

#include <algorithm>
#include <string_view>

TCSVLeftOutColumns::TCSVLeftOutColumns(TLeftOut &aLeftOut, const TLeftOutRule &aRule, TNameOf aNameOf)
    : FLeftOut(aLeftOut), FRule(aRule), FNameOf(std::move(aNameOf))
{
}

bool TCSVLeftOutColumns::AddColumn(int aColumn)
{
    // The rule's names are ASCII: a name is looked up as such, without a text made for it.
    const QStringView name = FNameOf(aColumn);
    char ascii[64];
    if (name.size() < qsizetype(sizeof ascii)
        && std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        std::transform(name.begin(), name.end(), ascii, [](QChar c) { return static_cast<char>(c.unicode()); });
        if (FRule.IsProgramState(std::string_view(ascii, static_cast<size_t>(name.size()))))
            return false;
    }
    if (static_cast<size_t>(aColumn) >= FKinds.size())
        FKinds.resize(static_cast<size_t>(aColumn) + 1, -1);
    ++FAdded;
    return true;
}

void TCSVLeftOutColumns::Count(int aColumn, QStringView aValue, const std::function<QString()> &aItem)
{
    if (TrimmedView(aValue).isEmpty())
        return;
    const size_t column = static_cast<size_t>(aColumn);
    // A column of the shared line is counted once.
    if (FAdded > NamedColumns && !FCounted.empty() && FCounted[column])
        return;
    const QStringView name = FNameOf(aColumn);
    if (FRule.IsNoLoss(name, aValue))
        return;
    if (FAdded <= NamedColumns) {
        // A column's kind is made with its first value: the reader may have made it already,
        // with the reason its own values were not read.
        int &kind = FKinds[column];
        if (kind < 0)
            kind = FRule.Words(name) ? FRule.Kind(FLeftOut, name.toString()) : FLeftOut.ColumnKind(name.toString());
        const QStringView text = TrimmedView(aValue);
        if (IsSetMark(text) && aItem)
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
