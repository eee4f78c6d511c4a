/*
 * Checks typed reads and writes of settings through TRegistryManager, which works on the settings
 * store held by TEnvironment. Tests write below a key of their own and read back through the same
 * manager or a second one, often in other letter case, because key and value names are matched
 * without regard to case. A read that finds nothing, or a value of another kind, gives the
 * caller's default. A write raises ERegistryException when the key is missing or was opened
 * read-only.
 */
#include "foundation/Environment.h"
#include "foundation/RegistryMngr.h"

#include <gtest/gtest.h>

namespace {

// Each test works below its own key, so tests sharing one store file never meet.
QString TestKey()
{
    // The key is built from the name of the running test, so this may be called only while a test
    // runs; outside one there is no test info to read.
    return RegKeySettings + QStringLiteral("\\Test_")
           + QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
}

TEST(RegistryMngrTest, ValuesRoundTripWithTheirKinds)
{
    {
        TRegistryManager reg(TestKey());
        ASSERT_TRUE(reg.OpenKeyResult());
        reg.Write(QStringLiteral("Int"), qint32(-42));
        reg.Write(QStringLiteral("Bool"), true);
        reg.Write(QStringLiteral("Double"), 1.0 / 3);
        reg.Write(QStringLiteral("Str"), QStringLiteral("Grüße"));
        // A plain literal converts to bool more readily than to QString, so without an overload of
        // its own it would be stored as a truth value. The check below expects the text back.
        reg.Write(QStringLiteral("Literal"), "text");
        // The explicit length keeps the leading zero byte, which would otherwise end the data.
        reg.WriteStrAsBinaryAnsi(QStringLiteral("Bin"), QByteArray("\x00\x01\xff", 3));
    }
    // A fresh store reads what the file holds.
    TEnvironment::Get().ResetSettings();
    const TRegistryManager reg(TestKey(), QString(), true);
    EXPECT_EQ(reg.ReadIntDef(QStringLiteral("int"), 0), -42);
    EXPECT_TRUE(reg.ReadBoolDef(QStringLiteral("BOOL"), false));
    // The comparison is exact, so a third has to survive the file without rounding.
    EXPECT_EQ(reg.ReadDoubleDef(QStringLiteral("Double"), 0), 1.0 / 3);
    EXPECT_EQ(reg.ReadStrDef(QStringLiteral("Str"), QString()), QStringLiteral("Grüße"));
    EXPECT_EQ(reg.ReadStrDef(QStringLiteral("Literal"), QString()), QStringLiteral("text"));
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("bin")), QByteArray("\x00\x01\xff", 3));
    // Truth values are stored as integers, so ReadBoolDef and ReadIntDef share one kind.
    EXPECT_EQ(TEnvironment::Get().Settings().ValueType(TestKey(), QStringLiteral("Bool")),
              TSettingsStore::TValueType::Integer);
}

TEST(RegistryMngrTest, ValuesOfAnotherKindGiveTheDefault)
{
    TRegistryManager reg(TestKey());
    reg.Write(QStringLiteral("Str"), QStringLiteral("12"));
    reg.Write(QStringLiteral("Int"), qint32(7));
    reg.WriteStrAsBinaryAnsi(QStringLiteral("Short"), QByteArray("abc"));
    // Binary data is read up to 1024 bytes. One byte more gives an empty result, not a shortened
    // one.
    reg.WriteStrAsBinaryAnsi(QStringLiteral("Long"), QByteArray(1025, 'x'));
    reg.WriteStrAsBinaryAnsi(QStringLiteral("Max"), QByteArray(1024, 'x'));

    // The text "12" is not turned into a number, so the default 5 comes back.
    EXPECT_EQ(reg.ReadIntDef(QStringLiteral("Str"), 5), 5);
    // Both defaults are tried, because one check alone could not tell a default from a stored
    // value.
    EXPECT_TRUE(reg.ReadBoolDef(QStringLiteral("Str"), true));
    EXPECT_FALSE(reg.ReadBoolDef(QStringLiteral("Str"), false));
    EXPECT_EQ(reg.ReadStrDef(QStringLiteral("Int"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(reg.ReadDoubleDef(QStringLiteral("Int"), 2.5), 2.5);
    EXPECT_EQ(reg.ReadDoubleDef(QStringLiteral("Short"), 2.5), 2.5);
    EXPECT_EQ(reg.ReadIntDef(QStringLiteral("Missing"), 9), 9);
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("Str")), QByteArray());
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("Long")), QByteArray());
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("Max")).size(), 1024);

    // This form has no default argument: the variable keeps its 3 on a value of the wrong kind and
    // takes the 7 when the kind fits.
    qint32 kept = 3;
    reg.Read(QStringLiteral("Str"), kept);
    EXPECT_EQ(kept, 3);
    reg.Read(QStringLiteral("Int"), kept);
    EXPECT_EQ(kept, 7);
}

TEST(RegistryMngrTest, PrefixAppliesToTypedValuesOnly)
{
    TRegistryManager reg(TestKey(), QStringLiteral("XMLcfg"));
    // This is stored as XMLcfgToDoItems, so a manager without the prefix finds it under the full
    // name and gets the default for the short one. The binary value below keeps its bare name.
    reg.Write(QStringLiteral("ToDoItems"), false);
    reg.WriteStrAsBinaryAnsi(QStringLiteral("Password"), QByteArray("pw"));

    const TRegistryManager plain(TestKey(), QString(), true);
    EXPECT_FALSE(plain.ReadBoolDef(QStringLiteral("xmlcfgtodoitems"), true));
    EXPECT_TRUE(plain.ReadBoolDef(QStringLiteral("ToDoItems"), true));
    EXPECT_EQ(plain.ReadBinaryToStrAnsi(QStringLiteral("Password")), QByteArray("pw"));
    EXPECT_FALSE(reg.ReadBoolDef(QStringLiteral("ToDoItems"), true));
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("Password")), QByteArray("pw"));
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("XMLcfgPassword")), QByteArray());
}

TEST(RegistryMngrTest, StringListsAreCutAndJoined)
{
    TRegistryManager reg(TestKey());
    QStringList lines;
    for (int i = 1; i <= 7; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // Write cuts the caller's own list to five lines, not just the stored text. A limit of 0, used
    // further down, keeps the whole list.
    reg.Write(QStringLiteral("Recent"), lines, 5);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.last(), QStringLiteral("line 5"));
    // The last line has its line break too, yet reading the list back gives five items without an
    // empty one at the end.
    EXPECT_EQ(reg.ReadStrDef(QStringLiteral("Recent"), QString()),
              QStringLiteral("line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n"));

    QStringList read{QStringLiteral("default")};
    reg.Read(QStringLiteral("Recent"), read);
    EXPECT_EQ(read, lines);
    QStringList missing{QStringLiteral("default")};
    reg.Read(QStringLiteral("Missing"), missing);
    EXPECT_EQ(missing, QStringList{QStringLiteral("default")});

    QStringList all = lines;
    reg.Write(QStringLiteral("All"), all, 0);
    EXPECT_EQ(all.size(), 5);
}

TEST(RegistryMngrTest, MissingKeysReadDefaultsAndRefuseWrites)
{
    TRegistryManager reg(TestKey() + QStringLiteral("\\Nowhere"), QString(), true);
    EXPECT_FALSE(reg.OpenKeyResult());
    EXPECT_EQ(reg.ReadIntDef(QStringLiteral("X"), 4), 4);
    EXPECT_EQ(reg.ReadStrDef(QStringLiteral("X"), QStringLiteral("s")), QStringLiteral("s"));
    EXPECT_THROW(reg.Write(QStringLiteral("X"), qint32(1)), ERegistryException);

    // An empty key name is refused even though creating keys is allowed here.
    EXPECT_FALSE(reg.OpenKeyAbsolute(QString(), false, true));
    // The last argument decides whether a missing key may be created: with false the open fails,
    // with true the next call makes the key.
    EXPECT_FALSE(reg.OpenKeyAbsolute(TestKey() + QStringLiteral("\\New"), false, false));
    EXPECT_TRUE(reg.OpenKeyAbsolute(TestKey() + QStringLiteral("\\New"), false, true));
    reg.Write(QStringLiteral("X"), qint32(1));
    EXPECT_TRUE(reg.OpenKeyAbsolute(TestKey() + QStringLiteral("\\new"), true, false));
    EXPECT_EQ(reg.ReadIntDef(QStringLiteral("x"), 0), 1);
    // Opened read-only: writes are refused.
    EXPECT_THROW(reg.Write(QStringLiteral("X"), qint32(2)), ERegistryException);
}

TEST(RegistryMngrTest, KeyAndValueHousekeeping)
{
    TRegistryManager reg(TestKey() + QStringLiteral("\\HotKeys"));
    reg.Write(QStringLiteral("ActionA"), qint32(10));
    reg.Write(QStringLiteral("ActionB"), QStringLiteral("not a number"));
    EXPECT_EQ(reg.GetValueNames().size(), 2);
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("actiona")));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("ActionB")), TSettingsStore::TValueType::String);
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("ActionB")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("ActionB")));

    // The manager still stands on this key, and the delete works all the same.
    EXPECT_TRUE(reg.DeleteKey(TestKey() + QStringLiteral("\\HotKeys")));
    EXPECT_FALSE(reg.KeyExists(TestKey() + QStringLiteral("\\HotKeys")));
}

TEST(RegistryMngrTest, SingleValueFunctionsAndRoots)
{
    EXPECT_TRUE(RegReadBool(TestKey(), QStringLiteral("LogEnabled"), true));
    EXPECT_EQ(RegReadInt(TestKey(), QStringLiteral("Level"), 3), 3);
    RegWriteInt(TestKey(), QStringLiteral("Level"), 0);
    // A stored 0 is a value like any other, so the default 3 is not used. Read as a truth value it
    // is false.
    EXPECT_EQ(RegReadInt(TestKey(), QStringLiteral("Level"), 3), 0);
    EXPECT_FALSE(RegReadBool(TestKey(), QStringLiteral("Level"), true));
    // Another root keeps its own values.
    EXPECT_EQ(RegReadInt(TestKey(), QStringLiteral("Level"), 3, HKEY_LOCAL_MACHINE), 3);
}

} // namespace
