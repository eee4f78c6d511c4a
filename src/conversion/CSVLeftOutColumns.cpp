#include "conversion/CSVLeftOutColumns.h"

#include "foundation/StrUtils.h"

namespace {
// A named column whose kind is made with its first value, and one of the shared line.
constexpr int kUnmade = -1;
constexpr int kShared = -2;
} // namespace

int TCSVLeftOutColumns::AddColumn(int aIndex, const char *aDefault)
{
    FColumns.push_back({FColumns.size() < static_cast<size_t>(NamedColumns) ? kUnmade : kShared, aIndex, aDefault});
    FCounted.push_back(false);
    return static_cast<int>(FColumns.size()) - 1;
}

void TCSVLeftOutColumns::Count(int aColumn, QStringView aValue)
{
    if (aValue.isEmpty())
        return;
    TColumn &column = FColumns[static_cast<size_t>(aColumn)];
    const QStringView text = TrimmedView(aValue);
    if (text.isEmpty()
        || (column.Default && text.compare(QLatin1StringView(column.Default), Qt::CaseInsensitive) == 0))
        return;
    if (column.Kind != kShared) {
        // A column's kind is made with its first value: a reader may have made it already, with
        // the reason its own values were not read.
        if (column.Kind == kUnmade)
            column.Kind = FLeftOut.ColumnKind(FNames.at(column.Index));
        FLeftOut.Add(column.Kind, [&] { return text.toString(); });
    } else if (!FCounted[static_cast<size_t>(aColumn)]) {
        // The examples of the shared line are the columns' names.
        FCounted[static_cast<size_t>(aColumn)] = true;
        if (FSharedKind < 0)
            FSharedKind = FLeftOut.Kind(QStringLiteral("more columns"), QStringLiteral("more column was"),
                                        QStringLiteral("more columns were"));
        FLeftOut.Add(FSharedKind, [&] { return FNames.at(column.Index); });
    }
}
