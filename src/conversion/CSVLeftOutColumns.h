#pragma once

#include "conversion/XMLImportHelpers.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

// The header columns of a CSV file whose values an import does not carry, counted in a TLeftOut
// by the reader's TLeftOutRule: a program-state column is never counted, a value that is no
// loss neither. A column declared with words is named in them, any other by its own name, the
// user's or the exporting program's. Each column has a line of its own; a header of more than
// NamedColumns such columns is no export any program writes, and may hold any number of them:
// all share one line then, which counts each column once and gives names as examples, so that a
// file of a million columns costs one line and a few bytes per column.
class TCSVLeftOutColumns
{
public:
    static constexpr int NamedColumns = 20;
    // The name of the header's column aColumn; the text must stay while this is used.
    using TNameOf = std::function<QStringView(int aColumn)>;

    TCSVLeftOutColumns(TLeftOut &aLeftOut, const TLeftOutRule &aRule, TNameOf aNameOf);

    // Adds the header's column aColumn, unless the rule holds it for program state; true then.
    bool AddColumn(int aColumn);
    // Counts a value of an added column unless it is no loss. aItem names the row's item for the
    // example of a set mark ("true"), which says nothing beside its name.
    void Count(int aColumn, QStringView aValue, const std::function<QString()> &aItem = {});

private:
    TLeftOut &FLeftOut;
    const TLeftOutRule &FRule;
    TNameOf FNameOf;
    int FAdded = 0;
    // Per column of the header: its kind in FLeftOut once made.
    std::vector<int> FKinds;
    // On the shared line: the kind, and which columns it counted.
    int FSharedKind = -1;
    std::vector<bool> FCounted;
};
