// The entry points libFuzzer calls; each target supplies FuzzOneInput.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zuvfuzz::Initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize)
{
    zuvfuzz::ResetEnvironment();
    FuzzOneInput(zuvfuzz::Bytes(aData, aSize));
    return 0;
}
