// The data file body as found on disk; a protected body is given the seeds' password when
// it asks for one.

#include "DataFileCheck.h"
#include "FuzzSupport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    zuvfuzz::CheckDataFileBody(aInput, QByteArray());
}
