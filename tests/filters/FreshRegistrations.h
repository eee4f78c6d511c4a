#pragma once

// The filter registries (types, conditions, objects) last as long as the process and never
// forget an entry. A test that registers entries of its own takes new ones on every run, so
// that a repeated run (--gtest_repeat) finds them unregistered as the first run did.

#include "filters/ZuvTypInfo.h"

#include <deque>

namespace filtertest {

struct TFreshType
{
    PZUVTypeInfo Type;
    qint32 Index; // an index no registered type has
};

// A type of kind Integer that is not registered yet.
inline TFreshType FreshType(const char *aName)
{
    static std::deque<TZUVTypeInfo> types; // registered addresses stay valid
    static qint32 lastIndex = 1000;
    types.push_back(TZUVTypeInfo{aName, TZUVTypeKind::Integer});
    return {&types.back(), ++lastIndex};
}

} // namespace filtertest
