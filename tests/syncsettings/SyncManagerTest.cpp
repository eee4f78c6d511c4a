/*
 * Checks sync profiles and the manager that owns them, loads and saves their list, and sets up the
 * sync log. The stream tests save profiles at a chosen version and compare the bytes with a list
 * built by hand or load them into a manager. The order of the fields matters throughout, because
 * the stream has no field names: the FTP byte and the type decide where a connection block stands,
 * and the version decides where a profile ends. XML holds one element for each profile and leaves
 * out switches that are off.
 */
#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "support/TestSupport.h"
#include "syncsettings/SyncManager.h"
#include "SyncTestBytes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// A database with one tree and no contexts.
class TFakeSyncDatabase : public ISyncSettingsDatabase
{
public:
    TFakeSyncDatabase() : Root(nullptr), Places(nullptr) {}
    TTaskNode *SyncFindTaskByGUID(const QString &aGUID) override
    {
        return Root.FindTaskByGUIDExSearch(StrToGUIDOrNull(aGUID));
    }
    TTaskPlacesList *SyncPlacesList() override { return &Places; }

    TTaskNode Root;
    TTaskPlacesList Places;
};

QByteArray SaveItems(const TZUVSyncManager &aManager, qint32 aVersion)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aManager.SaveToStream(buffer, aVersion);
    return buffer.data();
}

// The manager's list takes the profile over; the returned pointer is for further changes and is
// good only as long as the profile lives. New profiles start with quick sync and auto sync on, so
// tests switch these off where it matters.
TZUVSyncItem *AddProfile(TZUVSyncManager &aManager, const QString &aName, TZUVSyncType aType)
{
    auto item = std::make_unique<TZUVSyncItem>();
    item->SetDisplayName(aName);
    item->SetSyncType(aType);
    return aManager.SyncItems().Add(std::move(item));
}
} // namespace

TEST(ZUVSyncItem, NewProfileAndFTPMode)
{
    TZUVSyncItem item;
    EXPECT_EQ(item.SyncType(), mstInternet);
    EXPECT_TRUE(item.IsCloudSync());
    EXPECT_EQ(item.SyncDirection(), sdBidirectional);
    EXPECT_TRUE(item.QuickSync());
    EXPECT_TRUE(item.AutoSync());
    EXPECT_EQ(item.LANFileOpenTimeoutSec(), 6);
    EXPECT_FALSE(item.HasFTPConnectionDetails());
    EXPECT_FALSE(item.FTPModeOld());
    // The old FTP flag knows only two types. An Internet profile reads as false, but writing false
    // turns it into a LAN profile, so reading the flag and writing it back loses the type.
    item.SetFTPModeOld(false);
    EXPECT_EQ(item.SyncType(), mstLocalOrLAN);
    item.SetFTPModeOld(true);
    EXPECT_EQ(item.SyncType(), mstFTP);
    // Without a session GUID of its own the profile gives the device UID instead.
    item.SetRemoteDeviceUID(QStringLiteral("dev"));
    EXPECT_EQ(item.SyncSessionGUID(), QStringLiteral("dev"));

    item.SetLocalMinTimeStamp(5);
    item.SetRemoteMinTimeStamp(6);
    item.SetLastCheckedCloudModifStamp(7);
    item.ResetSyncTimeStamps();
    EXPECT_EQ(item.LocalMinTimeStamp() + item.RemoteMinTimeStamp() + item.LastCheckedCloudModifStamp(), 0);
}

TEST(ZUVSyncManager, StreamBytesOfALANProfile)
{
    TZUVSyncManager m(QString(), nullptr);
    TZUVSyncItem *p = AddProfile(m, QStringLiteral("Office"), mstLocalOrLAN);
    p->SetRemoteDBPath(QStringLiteral("//srv/d.zuv"));
    p->SetLocalMinTimeStamp(10);
    p->SetRemoteMinTimeStamp(11);
    p->SetPassword(QStringLiteral("pw"));
    // The bytes of these two switches lie apart: reminders stand before the direction, goals
    // fourth among the five switches after the root caption.
    p->SyncParams().SetDoNotSyncReminders(true);
    p->SyncParams().SetDoNotSyncGoals(true);
    p->SetSyncDirection(sdDeviceToDesktop);
    p->SetAutoSync(false);
    // After the version and the profile count come name, path, FTP byte, the two minimum time
    // stamps, last sync time, quick sync and the fields up to the password. The type follows only
    // after the five switches, which is why a reader has to rely on the FTP byte until then. The
    // final byte is auto sync, switched off above.
    const QByteArray expected = TBytes()
                                    .I32(6)
                                    .I32(1)
                                    .S("Office")
                                    .S("//srv/d.zuv")
                                    .B(0)
                                    .I64(10)
                                    .I64(11)
                                    .D(0)
                                    .B(1)
                                    .B(1)
                                    .I32(2)
                                    .Bytes(ScrambleStoredPassword(QStringLiteral("pw")))
                                    .S("")
                                    .S("")
                                    .B(0)
                                    .B(0)
                                    .B(0)
                                    .B(1)
                                    .B(0)
                                    .I32(0)
                                    .S("")
                                    .S("")
                                    .D(0)
                                    .I64(0)
                                    .D(0)
                                    .S("")
                                    .B(0)
                                    .B(0)
                                    .Data();
    EXPECT_EQ(SaveItems(m, 6), expected);
    EXPECT_FALSE(expected.contains("pw"));

    TZUVSyncManager r(QString(), nullptr);
    r.LoadFromStream(*ReadBuffer(expected));
    ASSERT_EQ(r.SyncItems().Count(), 1);
    const TZUVSyncItem *q = r.SyncItems().GetSyncItem(0);
    EXPECT_EQ(q->Password(), QStringLiteral("pw"));
    EXPECT_EQ(q->SyncType(), mstLocalOrLAN);
    EXPECT_EQ(q->SyncDirection(), sdDeviceToDesktop);
    EXPECT_TRUE(q->SyncParams().DoNotSyncGoals());
    EXPECT_FALSE(q->SyncParams().DoNotSyncStars());
    EXPECT_FALSE(q->AutoSync());
}

TEST(ZUVSyncManager, FTPAndInternetProfilesRoundTrip)
{
    TZUVSyncManager m(QString(), nullptr);
    TZUVSyncItem *ftp = AddProfile(m, QStringLiteral("FTP"), mstFTP);
    ftp->FTPConnectionDetails().Hostname = QStringLiteral("ftp.host");
    ftp->FTPConnectionDetails().Password = QStringLiteral("ftppw");
    // Two FTP profiles cover both values of the lock flag: the first never asks for lock data and
    // gets none, this one does and stores a GUID and a time stamp.
    TZUVSyncItem *ftpLocked = AddProfile(m, QStringLiteral("FTP2"), mstFTP);
    ftpLocked->TransactionLockInfo().GUID = StrToGUIDOrNull(QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    // Fractions like .25 and .5 are exact in binary, so the loaded value can be compared with
    // EXPECT_EQ.
    ftpLocked->TransactionLockInfo().TimeStamp = 45000.25;
    TZUVSyncItem *inet = AddProfile(m, QStringLiteral("Cloud"), mstInternet);
    inet->SetRemoteDataFileUID(QStringLiteral("uid"));
    inet->FTPConnectionDetails().UseProxy = true;
    inet->FTPConnectionDetails().ProxyHost = QStringLiteral("proxy");
    inet->SetLastSyncError(QStringLiteral("err"));
    inet->SetSyncSessionGUID(QStringLiteral("sess"));
    inet->SetCloudFileCreatedDateTime(45001.5);
    inet->SetLastCheckedCloudModifStamp(99);

    const QByteArray bytes = SaveItems(m, 6);
    TZUVSyncManager r(QString(), nullptr);
    r.LoadFromStream(*ReadBuffer(bytes));
    ASSERT_EQ(r.SyncItems().Count(), 3);
    TZUVSyncItem *a = r.SyncItems().GetSyncItem(0);
    EXPECT_EQ(a->SyncType(), mstFTP);
    EXPECT_EQ(a->FTPConnectionDetails().Password, QStringLiteral("ftppw"));
    EXPECT_FALSE(a->HasTransactionLockInfo()); // lock flag 0
    TZUVSyncItem *b = r.SyncItems().GetSyncItem(1);
    ASSERT_TRUE(b->HasTransactionLockInfo());
    EXPECT_EQ(GUIDToStr(b->TransactionLockInfo().GUID), QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    EXPECT_EQ(b->TransactionLockInfo().TimeStamp, 45000.25);
    TZUVSyncItem *c = r.SyncItems().GetSyncItem(2);
    EXPECT_EQ(c->SyncType(), mstInternet);
    EXPECT_EQ(c->FTPConnectionDetails().ProxyHost, QStringLiteral("proxy"));
    EXPECT_EQ(c->RemoteDataFileUID(), QStringLiteral("uid"));
    EXPECT_EQ(c->LastSyncError(), QStringLiteral("err"));
    EXPECT_EQ(c->SyncSessionGUID(), QStringLiteral("sess"));
    EXPECT_EQ(c->CloudFileCreatedDateTime(), 45001.5);
    EXPECT_EQ(c->LastCheckedCloudModifStamp(), 99);
    EXPECT_EQ(SaveItems(r, 6), bytes);
}

TEST(ZUVSyncManager, OlderStreamsGiveAutoSyncToTheFirstQuickInternetProfile)
{
    TZUVSyncManager m(QString(), nullptr);
    // Four candidates for one auto sync: a LAN profile, which has the wrong type; i1, without
    // quick sync; i2, the first that fits; and i3, which would fit but comes later.
    AddProfile(m, QStringLiteral("lan"), mstLocalOrLAN);
    AddProfile(m, QStringLiteral("i1"), mstInternet)->SetQuickSync(false);
    AddProfile(m, QStringLiteral("i2"), mstInternet);
    AddProfile(m, QStringLiteral("i3"), mstInternet);
    const QByteArray v5 = SaveItems(m, 5);
    // Version 6 adds 22 bytes to each profile: two 8-byte values, the length of an empty string
    // and two switches. For four profiles that's 88.
    EXPECT_EQ(v5.size(), SaveItems(m, 6).size() - 4 * (8 + 8 + 4 + 1 + 1));

    TZUVSyncManager r(QString(), nullptr);
    r.LoadFromStream(*ReadBuffer(v5));
    ASSERT_EQ(r.SyncItems().Count(), 4);
    EXPECT_FALSE(r.SyncItems().GetSyncItem(0)->AutoSync());
    EXPECT_FALSE(r.SyncItems().GetSyncItem(1)->AutoSync());
    EXPECT_TRUE(r.SyncItems().GetSyncItem(2)->AutoSync());
    EXPECT_FALSE(r.SyncItems().GetSyncItem(3)->AutoSync());

    // Version 6 keeps what was stored.
    r.LoadFromStream(*ReadBuffer(SaveItems(m, 6)));
    // Loading replaced the earlier list. AutoSync was on in all four when saved, and the LAN
    // profile keeps it too, since the rule for old streams doesn't apply.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(r.SyncItems().GetSyncItem(i)->AutoSync()) << i;
}

TEST(ZUVSyncManager, VersionOneStreamHasTheTypeFromTheFTPByteOnly)
{
    // Version 1 ends after the password block, so root, switches, type and cloud fields are
    // missing. The zero FTP byte then means a LAN profile, not the Internet type a new profile
    // starts with.
    const QByteArray v1 = TBytes()
                              .I32(1)
                              .I32(1)
                              .S("old")
                              .S("path")
                              .B(0)
                              .I64(1)
                              .I64(2)
                              .D(3)
                              .B(1)
                              .B(0)
                              .I32(0)
                              .Bytes(QByteArray())
                              .Data();
    TZUVSyncManager r(QString(), nullptr);
    r.LoadFromStream(*ReadBuffer(v1));
    ASSERT_EQ(r.SyncItems().Count(), 1);
    const TZUVSyncItem *p = r.SyncItems().GetSyncItem(0);
    EXPECT_EQ(p->SyncType(), mstLocalOrLAN);
    EXPECT_EQ(p->LastSyncDateTime(), 3);
    // Only an Internet profile gets auto sync from an old stream, so a LAN profile loads without
    // it even though quick sync is on.
    EXPECT_FALSE(p->AutoSync());
}

TEST(ZUVSyncManager, NewerOrBrokenStreamsAreRefused)
{
    TZUVSyncManager m(QString(), nullptr);
    AddProfile(m, QStringLiteral("a"), mstFTP);
    QByteArray bytes = SaveItems(m, 6);
    bytes[0] = 7;
    try {
        // The same manager still holds a profile here; a refused stream costs it that profile, so
        // a caller can't count on the old list after an error.
        m.LoadFromStream(*ReadBuffer(bytes));
        FAIL() << "newer stream accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream version mismatch: TZUVSyncItems"));
    }
    EXPECT_EQ(m.SyncItems().Count(), 0); // cleared before the error

    AddProfile(m, QStringLiteral("a"), mstFTP);
    bytes = SaveItems(m, 6);
    // A profile ends with a string length and two switches, six bytes for an empty string. Cutting
    // off five leaves one byte of the length.
    EXPECT_THROW(m.LoadFromStream(*ReadBuffer(bytes.left(bytes.size() - 5))), EReadError);
    // A huge count or string length fails without allocating for it.
    EXPECT_THROW(m.LoadFromStream(*ReadBuffer(TBytes().I32(6).I32(0x7fffffff).Data())), EReadError);
    EXPECT_THROW(m.LoadFromStream(*ReadBuffer(TBytes().I32(6).I32(1).I32(0x7ffffff0).Data())), EReadError);
}

TEST(ZUVSyncManager, Files)
{
    const QString dir = zuvtest::NewTempDir();
    const QString fileName = dir + QStringLiteral("/profiles.dat");
    zuvtest::WriteFile(fileName, "keep me");
    TZUVSyncManager m(dir, nullptr);
    // An empty list isn't saved: the file keeps its old content. So removing the last profile and
    // saving doesn't clear a stored list.
    m.SaveToFile(fileName);
    EXPECT_EQ(zuvtest::ReadFile(fileName), QByteArray("keep me"));

    AddProfile(m, QStringLiteral("p"), mstLocalOrLAN);
    m.SaveToFile(fileName);
    EXPECT_EQ(zuvtest::ReadFile(fileName), SaveItems(m, 6));

    TZUVSyncManager r(dir, nullptr);
    AddProfile(r, QStringLiteral("x"), mstFTP);
    AddProfile(r, QStringLiteral("y"), mstFTP);
    r.LoadFromFile(fileName);
    ASSERT_EQ(r.SyncItems().Count(), 1);
    EXPECT_EQ(r.SyncItems().GetSyncItem(0)->DisplayName(), QStringLiteral("p"));
    // A missing file is no error but means no profiles: the list is emptied, not left as it was.
    r.LoadFromFile(dir + QStringLiteral("/missing.dat"));
    EXPECT_EQ(r.SyncItems().Count(), 0);
}

TEST(ZUVSyncManager, ListOwnershipAndQuickSync)
{
    TZUVSyncManager m(QString(), nullptr);
    EXPECT_FALSE(m.HasQuickSyncItem());
    TZUVSyncItem *a = AddProfile(m, QStringLiteral("a"), mstLocalOrLAN);
    a->SetQuickSync(false);
    EXPECT_FALSE(m.HasQuickSyncItem());
    TZUVSyncItem *b = AddProfile(m, QStringLiteral("b"), mstLocalOrLAN);
    EXPECT_TRUE(m.HasQuickSyncItem());

    // The manager keeps a plain pointer to a listed profile. Removing b deletes it, so the pointer
    // must be reset with it or it would point to freed memory.
    m.SetSyncProfileToCheckCloudModificationsCount(b);
    EXPECT_EQ(m.SyncProfileToCheckCloudModificationsCount(), b);
    m.SyncItems().RemoveItem(b);
    EXPECT_EQ(m.SyncItems().Count(), 1);
    EXPECT_EQ(m.SyncProfileToCheckCloudModificationsCount(), nullptr);
    m.SyncItems().RemoveItem(new TZUVSyncItem()); // not listed: freed all the same
    EXPECT_EQ(m.SyncItems().Count(), 1);

    auto replacement = std::make_unique<TZUVSyncItem>();
    replacement->SetDisplayName(QStringLiteral("r"));
    // The list takes the new profile over at the same index, so a no longer points to a listed
    // profile and must not be used after this.
    m.SyncItems().PutSyncItem(0, std::move(replacement));
    EXPECT_EQ(m.SyncItems().GetSyncItem(0)->DisplayName(), QStringLiteral("r"));
    // Ownership passes to the returned container: the list is empty, and the profiles live until
    // taken goes out of scope.
    auto taken = m.SyncItems().ClearNoFree();
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(m.SyncItems().Count(), 0);
}

TEST(ZUVSyncManager, UpdateSyncRootCaption)
{
    TFakeSyncDatabase db;
    TTaskNode *task = db.Root.AddChild(QStringLiteral("Branch"), -1);
    TZUVSyncManager m(QString(), &db);
    TZUVSyncItem *p = AddProfile(m, QStringLiteral("p"), mstLocalOrLAN);
    p->SetSyncRootCaption(QStringLiteral("old"));
    m.UpdateSyncRootCaption(p); // no root GUID: unchanged
    EXPECT_EQ(p->SyncRootCaption(), QStringLiteral("old"));
    p->SetSyncRootGUIDstr(GUIDToStr(task->GUID()));
    m.UpdateSyncRootCaption(p);
    EXPECT_EQ(p->SyncRootCaption(), QStringLiteral("Branch"));
    // A valid GUID that no task in the tree has: the caption stays, so a root missing from the
    // tree doesn't blank out its last known name.
    p->SetSyncRootGUIDstr(QStringLiteral("{00000000-0000-0000-0000-0000000000AB}"));
    p->SetSyncRootCaption(QStringLiteral("kept"));
    m.UpdateSyncRootCaption(p);
    EXPECT_EQ(p->SyncRootCaption(), QStringLiteral("kept"));
    m.UpdateSyncRootCaption(nullptr);
}

TEST(ZUVSyncManager, LogSetUpFromTheSettings)
{
    {
        TZUVSyncManager m(QString(), nullptr);
        EXPECT_TRUE(m.LogManager().LogEnabled());
        EXPECT_EQ(m.LogManager().LogFileName(), GetLogsFolder(false) + QStringLiteral("/zuv_log_sync.txt"));
        EXPECT_FALSE(m.LogManager().ReportCriticalIOErrors());
        EXPECT_FALSE(m.LogCsvFiles());
    }
    TRegistryManager settings(RegKeySettings);
    settings.Write(QStringLiteral("LogEnabledSync"), false);
    TRegistryManager debug(RegKeyDebug);
    debug.Write(QStringLiteral("LogSyncCSVFiles"), true);
    debug.Write(QStringLiteral("LogLazyWrite"), false);
    // The settings are read when the manager is created, so the writes have to come first and a
    // second manager is needed to see them. A disabled log also gets no file name.
    TZUVSyncManager m(QString(), nullptr);
    EXPECT_FALSE(m.LogManager().LogEnabled());
    EXPECT_TRUE(m.LogManager().LogFileName().isEmpty());
    EXPECT_FALSE(m.LogManager().LazyWrite());
    EXPECT_TRUE(m.LogCsvFiles());
}

TEST(ZUVSyncItem, XMLForm)
{
    TZUVSyncItem p;
    p.SetDisplayName(QStringLiteral("Cloud"));
    p.SetRemoteDBPath(QStringLiteral("path"));
    p.SetPassword(QStringLiteral("secret"));
    p.SetSyncDirection(sdDesktopToDevice);
    p.SyncParams().SetDoNotSyncFlags(true);
    p.SetSyncRootGUIDstr(QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    p.SetSyncRootCaption(QStringLiteral("Root"));
    p.SetRemoteDataFileUID(QStringLiteral("uid"));
    // The fraction .4375 is 10.5 / 24, so it's half past ten, and as 7/16 it is exact in binary,
    // which lets the value come back equal.
    p.SetCloudFileCreatedDateTime(45366.4375); // 2024-03-15 10:30
    p.FTPConnectionDetails().UserName = QStringLiteral("inet");
    p.FTPConnectionDetails().Password = QStringLiteral("inetpw");

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("Profiles"));
    p.SaveToXML(root, false);
    const TXMLNode item = root.Child(QStringLiteral("SyncItem"));
    ASSERT_FALSE(item.IsNull());
    EXPECT_EQ(item.AttributeOr(QStringLiteral("Name")), QStringLiteral("Cloud"));
    QStringList names;
    for (const TXMLNode &n : item.Children())
        names << n.NodeName();
    // The one switch that is on has an element, the others have none. The false passed to
    // SaveToXML doesn't remove the profile's own password, which is written in encoded form; it
    // removes the one inside InetSyncDetails.
    EXPECT_EQ(names, (QStringList{"RemoteDBPath", "SyncDirection", "DoNotSyncFlags", "Password", "SyncRootGUID",
                                  "SyncRootCaption", "SyncType", "RemoteDataFileUID", "RemoteDataFileCreated",
                                  "InetSyncDetails"}));
    EXPECT_EQ(item.Child(QStringLiteral("DoNotSyncFlags")).Text(), QStringLiteral("-1"));
    EXPECT_EQ(item.Child(QStringLiteral("RemoteDataFileCreated")).Text(), QStringLiteral("2024-03-15T10:30:00"));
    EXPECT_FALSE(item.Child(QStringLiteral("Password")).Text().contains(QStringLiteral("secret")));
    EXPECT_TRUE(item.Child(QStringLiteral("InetSyncDetails")).Child(QStringLiteral("Password")).IsNull());

    TZUVSyncItem r;
    r.SyncParams().SetDoNotSyncStars(true); // no element: stays
    r.LoadFromXML(item);
    EXPECT_EQ(r.DisplayName(), QStringLiteral("Cloud"));
    EXPECT_EQ(r.Password(), QStringLiteral("secret"));
    EXPECT_EQ(r.SyncDirection(), sdDesktopToDevice);
    EXPECT_TRUE(r.SyncParams().DoNotSyncFlags());
    EXPECT_TRUE(r.SyncParams().DoNotSyncStars());
    EXPECT_EQ(r.SyncRootCaption(), QStringLiteral("Root"));
    EXPECT_EQ(r.CloudFileCreatedDateTime(), 45366.4375);
    EXPECT_EQ(r.FTPConnectionDetails().UserName, QStringLiteral("inet"));
    EXPECT_TRUE(r.FTPConnectionDetails().Password.isEmpty());

    // An FTP profile writes its details as "FTPDetails", with the password when asked.
    TZUVSyncItem f;
    f.SetSyncType(mstFTP);
    f.FTPConnectionDetails().Password = QStringLiteral("ftppw");
    f.SaveToXML(root, true);
    const TXMLNode fNode = root.Children().back();
    EXPECT_TRUE(fNode.Child(QStringLiteral("RemoteDataFileUID")).IsNull());
    TZUVSyncItem fr;
    fr.LoadFromXML(fNode);
    EXPECT_EQ(fr.SyncType(), mstFTP);
    EXPECT_EQ(fr.FTPConnectionDetails().Password, QStringLiteral("ftppw"));
}

TEST(ZUVSyncItem, XMLErrorsAndSwitchesOff)
{
    TZUVSyncItem p;
    p.SetSyncType(mstLocalOrLAN);
    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("P"));
    p.SaveToXML(root, true);
    const TXMLNode item = root.Child(QStringLiteral("SyncItem"));
    // A LAN profile with cleared settings writes none of these, even with passwords asked for.
    // Absent and off mean the same only when loading into a new object, since a switch without an
    // element stays as it was, as DoNotSyncStars shows above.
    for (const char *name : {"DoNotSyncReminders", "DoNotSyncContexts", "DoNotSyncFlags", "DoNotSyncStars",
                             "DoNotSyncGoals", "DoNotSyncFormat", "Password", "SyncRootGUID", "FTPDetails"})
        EXPECT_TRUE(item.Child(QString::fromLatin1(name)).IsNull()) << name;

    // One bad value for each kind of field: GUID, direction, type and boolean. "1.5" is a number
    // but not a whole one, and "yes" isn't an accepted boolean word.
    const struct
    {
        const char *xml;
    } bad[] = {{"<SyncItem><SyncRootGUID>not-a-guid</SyncRootGUID></SyncItem>"},
               {"<SyncItem><SyncDirection>two</SyncDirection></SyncItem>"},
               {"<SyncItem><SyncType>1.5</SyncType></SyncItem>"},
               {"<SyncItem><DoNotSyncFlags>yes</DoNotSyncFlags></SyncItem>"}};
    for (const auto &c : bad) {
        TXMLDocument d;
        d.LoadFromString(QString::fromLatin1(c.xml));
        TZUVSyncItem r;
        EXPECT_THROW(r.LoadFromXML(d.DocumentElement()), EConvertError) << c.xml;
    }
    TXMLDocument d;
    // Words are accepted besides -1. Type 0 is the LAN type, which differs from a new profile's
    // Internet type, so the check can't pass by default.
    d.LoadFromString(QStringLiteral("<SyncItem><DoNotSyncFlags>True</DoNotSyncFlags><SyncType>0</SyncType></SyncItem>"));
    TZUVSyncItem r;
    r.LoadFromXML(d.DocumentElement());
    EXPECT_TRUE(r.SyncParams().DoNotSyncFlags());
    EXPECT_EQ(r.SyncType(), mstLocalOrLAN);
}

TEST(ZUVSyncItem, PasswordsOutsideTheAnsiCodePageAreNotKept)
{
    // A Cyrillic and a Chinese character follow "pa"; neither fits the Western code page. The
    // stored form holds code page bytes, so these two are lost while the letters before them
    // survive.
    const QString password = QStringLiteral("pa\u0436\u4E2D");
    TZUVSyncManager m(QString(), nullptr);
    AddProfile(m, QStringLiteral("p"), mstLocalOrLAN)->SetPassword(password);
    TZUVSyncManager r(QString(), nullptr);
    r.LoadFromStream(*ReadBuffer(SaveItems(m, 6)));
    EXPECT_NE(r.SyncItems().GetSyncItem(0)->Password(), password);
    EXPECT_TRUE(r.SyncItems().GetSyncItem(0)->Password().startsWith(QStringLiteral("pa")));

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("P"));
    m.SyncItems().GetSyncItem(0)->SaveToXML(root, true);
    TZUVSyncItem x;
    x.LoadFromXML(root.Child(QStringLiteral("SyncItem")));
    EXPECT_NE(x.Password(), password);

    // Characters of the code page survive.
    const QString western = QStringLiteral("caf\u00E9");
    EXPECT_EQ(UnscrambleStoredPassword(ScrambleStoredPassword(western)), western);
    EXPECT_EQ(DecodeXMLPassword(EncodeXMLPassword(western)), western);
}

TEST(ZUVSyncManager, ConnectionBlocksSitWhereTheTypeSays)
{
    TFTPConnectionDetails details;
    details.Hostname = QStringLiteral("srv");
    QBuffer detailsBuffer;
    detailsBuffer.open(QIODevice::WriteOnly);
    // The block's own format is tested with the connection details; its bytes are taken as they
    // are, so that a change in it doesn't break this check of where the block stands.
    details.SaveToStream(detailsBuffer);
    const QByteArray detailBytes = detailsBuffer.data();

    auto head = [](TBytes &b, const char *aName, quint8 aFTPByte) {
        b.S(aName).S("").B(aFTPByte).I64(0).I64(0).D(0).B(1).B(0).I32(0).Bytes(QByteArray());
    };
    auto middle = [](TBytes &b, qint32 aType) {
        b.S("").S("").B(0).B(0).B(0).B(0).B(0).I32(aType).S("uid");
    };
    // The last byte is 1 because a new profile has auto sync on.
    auto tail = [](TBytes &b) { b.S("").D(0).I64(0).D(0).S("").B(0).B(1); };

    TZUVSyncManager m(QString(), nullptr);
    TZUVSyncItem *ftp = AddProfile(m, QStringLiteral("f"), mstFTP);
    ftp->FTPConnectionDetails().Hostname = QStringLiteral("srv");
    ftp->SetRemoteDataFileUID(QStringLiteral("uid"));
    // Just the time stamp is set, so the GUID stays null and is written as 16 zero bytes.
    ftp->TransactionLockInfo().TimeStamp = 2.5;
    TZUVSyncItem *inet = AddProfile(m, QStringLiteral("i"), mstInternet);
    inet->FTPConnectionDetails().Hostname = QStringLiteral("srv");
    inet->SetRemoteDataFileUID(QStringLiteral("uid"));

    TBytes expected;
    expected.I32(6).I32(2);
    head(expected, "f", 1);
    // The FTP byte already announces this block, so it comes straight after the password, followed
    // by the lock flag, GUID and time stamp. An Internet profile has FTP byte 0, just like a LAN
    // one, so its block has to wait until the type is known, and it has no lock data.
    expected.Append(detailBytes).B(1).Append(QByteArray(16, '\0')).D(2.5);
    middle(expected, mstFTP);
    tail(expected);
    head(expected, "i", 0);
    middle(expected, mstInternet);
    expected.Append(detailBytes);
    tail(expected);
    EXPECT_EQ(SaveItems(m, 6), expected.Data());
}
