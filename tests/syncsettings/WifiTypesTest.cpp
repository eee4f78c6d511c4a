/*
 * Holds the Wi-Fi sync profile to two promises: clearing it empties the identity and time but
 * spares both switches, and its stream form has one exact byte layout. The expected bytes are
 * spelled out with TBytes, compared with what SaveToStream wrote, and then fed back through
 * LoadFromStream, so writer and reader are tied to the same bytes rather than only to each other.
 */
#include "foundation/Exceptions.h"
#include "syncsettings/WifiTypes.h"
#include "SyncTestBytes.h"

#include <gtest/gtest.h>

TEST(WiFiServerSyncProfile, ClearKeepsTheSwitches)
{
    TWiFiServerSyncProfile p;
    EXPECT_FALSE(p.LockMorePairingRequests);
    EXPECT_FALSE(p.DisableWiFiSyncServer);
    p.ClientID = QStringLiteral("id");
    p.LastSyncTime = 5;
    p.DisableWiFiSyncServer = true;
    p.LockMorePairingRequests = true;
    p.Clear();
    EXPECT_TRUE(p.ClientID.isEmpty());
    EXPECT_EQ(p.LastSyncTime, 0);
    EXPECT_TRUE(p.DisableWiFiSyncServer);
    EXPECT_TRUE(p.LockMorePairingRequests);
}

TEST(WiFiServerSyncProfile, StreamIsWideStringsAndTime)
{
    TWiFiServerSyncProfile p;
    p.ClientID = QStringLiteral("A");
    p.ClientName = QStringLiteral("Ph\u00F6ne");
    p.PairingCode = QString();
    p.LastSyncProfileName = QStringLiteral("Wi");
    p.LastSyncTime = 45000.5;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    p.SaveToStream(buffer);
    // Each string is a count of UTF-16 units followed by two bytes per unit, so five letters give
    // 5 and then 10 bytes; a null string is just the count 0. The explicit QByteArray lengths
    // matter, because without them the literal would end at its first zero byte.
    const QByteArray expected = TBytes()
                                    .I32(1)
                                    .Append(QByteArray("A\0", 2))
                                    .I32(5)
                                    .Append(QByteArray("P\0h\0\xF6\0n\0e\0", 10))
                                    .I32(0)
                                    .I32(2)
                                    .Append(QByteArray("W\0i\0", 4))
                                    .D(45000.5)
                                    .Data();
    EXPECT_EQ(buffer.data(), expected);

    TWiFiServerSyncProfile r;
    r.DisableWiFiSyncServer = true;
    r.LoadFromStream(*ReadBuffer(expected));
    EXPECT_EQ(r.ClientName, p.ClientName);
    EXPECT_EQ(r.LastSyncTime, 45000.5);
    EXPECT_TRUE(r.DisableWiFiSyncServer); // not part of the stream

    // A cut-off block fails and leaves the profile alone.
    TWiFiServerSyncProfile c;
    c.ClientID = QStringLiteral("keep");
    // The block is 40 bytes, so 37 still hold all four strings and only 5 of the 8 time bytes.
    // ClientID is therefore readable before the failure, and keeping the old value means nothing
    // may be assigned until everything has been read.
    EXPECT_THROW(c.LoadFromStream(*ReadBuffer(expected.left(expected.size() - 3))), EReadError);
    EXPECT_EQ(c.ClientID, QStringLiteral("keep"));
    // A huge count with no characters behind it must fail the same way; doubled to bytes it no
    // longer fits a signed 32-bit integer.
    EXPECT_THROW(c.LoadFromStream(*ReadBuffer(TBytes().I32(0x7fffffff).Data())), EReadError);
}
