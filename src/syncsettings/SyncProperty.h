#pragma once

// A getter and a plain setter over the field F<Name>.
#define ZUV_SYNC_PROP(Type, Name, Default)                                   \
public:                                                                      \
    const Type &Name() const { return F##Name; }                             \
    void Set##Name(const Type &aValue) { F##Name = aValue; }                 \
                                                                             \
private:                                                                     \
    Type F##Name = Default;
