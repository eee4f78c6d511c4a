#pragma once

#include "conversion/XMLImportHelpers.h"

#include <QStringList>
#include <QStringView>
#include <vector>

// The header columns of a CSV file whose values an import does not carry, counted in a TLeftOut.
// The first NamedColumns columns added each have a line of their own, by their name; a header
// may hold any number of columns, and all later ones share one line that counts each column
// once, with names as examples: a file of a million columns costs one line and a few bytes per
// column.
class TCSVLeftOutColumns
{
public:
    static constexpr int NamedColumns = 20;

    // aNames are the header's column names; they must outlive this.
    TCSVLeftOutColumns(TLeftOut &aLeftOut, const QStringList &aNames) : FLeftOut(aLeftOut), FNames(aNames) {}

    // Adds the header's column aIndex; its values equal to aDefault (in any case) say nothing.
    // Returns the column's number for Count.
    int AddColumn(int aIndex, const char *aDefault = nullptr);
    // Counts a value of that column: its text trimmed, unless empty or the default.
    void Count(int aColumn, QStringView aValue);

private:
    struct TColumn
    {
        int Kind;
        int Index;
        const char *Default;
    };
    TLeftOut &FLeftOut;
    const QStringList &FNames;
    std::vector<TColumn> FColumns;
    // Which columns of the shared line were counted.
    std::vector<bool> FCounted;
    int FSharedKind = -1;
};
