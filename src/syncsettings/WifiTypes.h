#pragma once

#include "foundation/DateTimeUtils.h"

#include <QIODevice>
#include <QString>

// The pairing of the one device the desktop serves as a Wi-Fi sync server, and the time of
// the last Wi-Fi sync.
class TWiFiServerSyncProfile
{
public:
    TWiFiServerSyncProfile() { Clear(); }

    // The stored values; the two switches keep theirs.
    void Clear();

    // The data file's form: four wide strings and the time, no version of its own (the file
    // version decides whether the block is there).
    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);

    QString ClientID;
    QString ClientName;
    QString PairingCode;
    QString LastSyncProfileName;
    TDateTime LastSyncTime = 0;
    // Not stored in the data file.
    bool LockMorePairingRequests = false;
    bool DisableWiFiSyncServer = false;
};
