#pragma once

#include "conversion/XMLImportHelpers.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <utility>
#include <vector>

// The header columns of a CSV file whose values an import does not carry, counted in a TLeftOut:
// each column on a line of its own, by its name. A header of more than NamedColumns such
// columns is no export any program writes, and may hold any number of them: all share one line
// then, which counts each column once and gives names as examples, so that a file of a million
// columns costs one line and a few bytes per column.
class TCSVLeftOutColumns
{
public:
    static constexpr int NamedColumns = 20;
    // The name of the header's column aColumn; asked only for a line and its examples.
    using TNameOf = std::function<QString(int aColumn)>;

    TCSVLeftOutColumns(TLeftOut &aLeftOut, TNameOf aNameOf) : FLeftOut(aLeftOut), FNameOf(std::move(aNameOf)) {}

    // Adds the header's column aColumn; its values equal to aDefault (in any case) say nothing.
    void AddColumn(int aColumn, const char *aDefault = nullptr);
    // Counts a value of an added column: its text trimmed, unless empty or the default.
    void Count(int aColumn, QStringView aValue);

private:
    TLeftOut &FLeftOut;
    TNameOf FNameOf;
    int FAdded = 0;
    // Per column of the header: its kind in FLeftOut once made.
    std::vector<int> FKinds;
    std::vector<std::pair<int, const char *>> FDefaults;
    // On the shared line: the kind, and which columns it counted.
    int FSharedKind = -1;
    std::vector<bool> FCounted;
};
