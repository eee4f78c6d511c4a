/*
 * Saves and restores the Wi-Fi pairing as an untagged run of four wide strings and a time, so both
 * methods must keep the same order.
 */
#include "syncsettings/WifiTypes.h"

#include "foundation/Streams.h"

void TWiFiServerSyncProfile::Clear()
{
    ClientID.clear();
    ClientName.clear();
    PairingCode.clear();
    LastSyncProfileName.clear();
    LastSyncTime = 0;
}

void TWiFiServerSyncProfile::SaveToStream(QIODevice &aStream) const
{
    WriteStreamWideString(aStream, ClientID);
    WriteStreamWideString(aStream, ClientName);
    WriteStreamWideString(aStream, PairingCode);
    WriteStreamWideString(aStream, LastSyncProfileName);
    WriteDouble(aStream, LastSyncTime);
}

void TWiFiServerSyncProfile::LoadFromStream(QIODevice &aStream)
{
    // Read whole before anything changes, so a cut-off block leaves the profile as it was.
    const QString clientID = ReadStreamWideString(aStream);
    const QString clientName = ReadStreamWideString(aStream);
    const QString pairingCode = ReadStreamWideString(aStream);
    const QString lastProfile = ReadStreamWideString(aStream);
    const TDateTime lastSync = ReadDouble(aStream);
    // Reached only once the five reads have returned. An assignment moved up among them could
    // leave new and old values mixed when a later read raises.
    ClientID = clientID;
    ClientName = clientName;
    PairingCode = pairingCode;
    LastSyncProfileName = lastProfile;
    LastSyncTime = lastSync;
}
