/*
 * Exercises a settings store that keeps typed values under backslash-separated keys in a JSON
 * file. One test writes through a first store and reads back through a second on the same path,
 * one checks where the shared environment's store lives, and one feeds a handwritten file to the
 * loader.
 */
#include "foundation/Environment.h"
#include "foundation/SettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(SettingsStore, TypedValuesWithCaseInsensitiveNamesPersist)
{
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/reg.json");
    const QString key = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\Settings");
    {
        // The inner block ends this store's life before the next one opens the same path, so the
        // later reads depend on what reached the file.
        TSettingsStore s(path);
        s.WriteString(key, QStringLiteral("Name"), QStringLiteral("42"));
        s.WriteInteger(key + QStringLiteral("\\Backup"), QStringLiteral("Count"), 7);
        // The explicit size 2 is needed because the data begins with a zero byte, where a plain
        // literal would end.
        s.WriteBinary(key, QStringLiteral("Blob"), QByteArray("\0\1", 2));
    }
    TSettingsStore s(path);
    EXPECT_EQ(s.ReadString(key.toUpper(), QStringLiteral("NAME")), QStringLiteral("42"));
    // A string stays a string: reading it as an integer gives nothing.
    EXPECT_FALSE(s.ReadInteger(key, QStringLiteral("Name")).has_value());
    EXPECT_EQ(s.ReadInteger(key + QStringLiteral("\\backup"), QStringLiteral("count")), 7);
    EXPECT_EQ(s.ReadBinary(key, QStringLiteral("Blob")), QByteArray("\0\1", 2));
    EXPECT_EQ(s.SubKeyNames(key), QStringList{QStringLiteral("Backup")});
    EXPECT_TRUE(s.DeleteKey(key));
    EXPECT_FALSE(s.KeyExists(key));
}

TEST(SettingsStore, EnvironmentStoreLivesInTheTestConfigFolder)
{
    const QString path = TEnvironment::Get().Settings().FilePath();
    EXPECT_TRUE(path.startsWith(zuvtest::TempRoot())) << path.toStdString();
}

TEST(SettingsStore, StoredIntegersOutsideInt32AreDropped)
{
    const QString path = zuvtest::NewTempDir() + QStringLiteral("/reg.json");
    zuvtest::WriteFile(path, R"({"Key": {
        "Ok": {"type": "int", "value": -2147483648},
        "Huge": {"type": "int", "value": 1e300},
        "TooBig": {"type": "int", "value": 2147483648},
        "Half": {"type": "int", "value": 2.5},
        "Text": {"type": "int", "value": "7"}}})");
    const TSettingsStore s(path);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would give a
    // wider type.
    EXPECT_EQ(s.ReadInteger(QStringLiteral("Key"), QStringLiteral("Ok")), -2147483647 - 1);
    for (const char *name : {"Huge", "TooBig", "Half", "Text"})
        EXPECT_FALSE(s.ValueExists(QStringLiteral("Key"), QLatin1String(name))) << name;
}
