#pragma once

#include "syncsettings/SyncManager.h"

#include <QString>
#include <QtGlobal>

// The plain records through which a device-sync engine outside this library drives an
// exchange. They cross that boundary as they are: fixed-size fields, UTF-16 texts as
// zero-terminated pointers owned by the caller. TSyncDirection (0 both ways, 1 desktop to
// device, 2 device to desktop) is the sync profiles' own enumeration.

enum TConflictResolution : qint32 { crDesktopWins = 0, crDeviceWins = 1, crLeaveIntact = 2 };

// One apply of an exchange file received from a device.
struct TApplyModificationsParams
{
    qint32 Size = sizeof(TApplyModificationsParams);
    const char16_t *QZFileName = nullptr; // logged only
    const char16_t *CsvFileName = nullptr;
    qint32 SyncDirection = sdBidirectional;    // TSyncDirection
    qint32 ConflictResolution = crDesktopWins; // TConflictResolution; consulted for the options only
    const char16_t *LogFileName = nullptr;
    qint32 LogEnabled = 0; // 32-bit Boolean
    qint64 MinTimeStamp = 0;
    qint32 IsUTF8 = 1; // must be 1
};

// The question whether the database has anything to send.
struct TGetHasModificationsParams
{
    qint32 Size = sizeof(TGetHasModificationsParams);
    const char16_t *QZFileName = nullptr;
    qint64 MinTimeStamp = 0;
    const char16_t *LogFileName = nullptr;
    qint32 LogEnabled = 0;      // 32-bit Boolean
    qint64 CurrentTimeStamp = 0; // filled by the database
};

// A text field of the records; '' for nullptr.
inline QString SyncParamText(const char16_t *aText)
{
    return aText ? QString::fromUtf16(aText) : QString();
}
