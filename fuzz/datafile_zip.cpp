// The data file body packed with a password: the seeds are protected bodies, so the mutations
// reach the packed sections and their unpacking.

#include "DataFileCheck.h"
#include "FuzzSupport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckDataFileBody(aInput, zuvfuzz::kFuzzPassword);
}
