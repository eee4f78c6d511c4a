/*
 * Checks that FTP connection settings and their passwords survive storage as a byte stream, as
 * registry values and as XML. The password functions are tested first, since the stream test
 * builds its expected proxy password from the built-in key and the registry test compares the
 * stored value with ScrambleStoredPassword. The storage tests fill one object, write it, look at
 * the written form itself and then load it into another object, so that matching mistakes in
 * writing and reading can't cancel out.
 */
#include "foundation/Exceptions.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Streams.h"
#include "syncsettings/FTPConnectionDetails.h"
#include "SyncTestBytes.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
const QString kKey = QStringLiteral("Software\\OstrivanplannerNet\\Tavoro\\FTPTest");

// Writes version 2, as there is no version argument; tests that need another version patch the
// bytes.
QByteArray SaveDetails(const TFTPConnectionDetails &aDetails)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aDetails.SaveToStream(buffer);
    return buffer.data();
}
} // namespace

TEST(PasswordScrambler, ScramblingTwiceGivesTheInputBack)
{
    const QByteArray data("secret password \x01\xff", 18);
    const QByteArray key("k3y");
    const QByteArray scrambled = ScramblePassword(data, key);
    EXPECT_NE(scrambled, data);
    // Each byte is XORed with the key byte at its position modulo the key length: 's' (0x73) with
    // 'k' (0x6B) gives 0x18. With a three-byte key, position 3 uses 'k' again.
    EXPECT_EQ(scrambled[0], static_cast<char>('s' ^ 'k'));
    EXPECT_EQ(scrambled[3], static_cast<char>('r' ^ 'k')); // the key starts over after its end
    EXPECT_EQ(ScramblePassword(scrambled, key), data);
    EXPECT_EQ(ScramblePassword(data, QByteArray()), data);
    EXPECT_EQ(BuiltInScrambleKey().size(), 105);
    for (char c : BuiltInScrambleKey())
        EXPECT_TRUE(c > 32 && c < 127);
}

TEST(PasswordScrambler, HexText)
{
    // The length 4 is needed because the first byte is zero; without it the array would end there
    // and be empty. Writing gives capital digits, while the next check reads mixed case.
    EXPECT_EQ(ScrambledBytesToHex(QByteArray("\x00\x0f\xab\xff", 4)), QStringLiteral("000FABFF"));
    EXPECT_EQ(HexToScrambledBytes(QStringLiteral("000FabFF")), QByteArray("\x00\x0f\xab\xff", 4));
    EXPECT_EQ(HexToScrambledBytes(QStringLiteral("41424")), QByteArray("AB")); // odd last digit ignored
    EXPECT_EQ(HexToScrambledBytes(QStringLiteral("41zz42")), QByteArray("A"));  // stops at a bad pair
}

TEST(PasswordScrambler, EncodedTextsDifferButDecodeAlike)
{
    // The two padding lengths count even without text: 11 + 0 + 7 bytes, at two hex digits each,
    // make 36.
    const QString empty = EncodeScrambledText(QByteArray(), 11, 7);
    EXPECT_EQ(empty.size(), 36);
    EXPECT_EQ(DecodeScrambledText(empty, 11, 7), QByteArray());

    const QString a = EncodeScrambledText("pass", 11, 7);
    const QString b = EncodeScrambledText("pass", 11, 7);
    EXPECT_EQ(a.size(), (11 + 4 + 7) * 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(DecodeScrambledText(a, 11, 7), QByteArray("pass"));
    EXPECT_EQ(DecodeScrambledText(b, 11, 7), QByteArray("pass"));
    EXPECT_EQ(DecodeScrambledText(EncodeScrambledText("x", 2, 3, "other"), 2, 3, "other"), QByteArray("x"));
    // Shorter than its padding: nothing, not a crash.
    EXPECT_EQ(DecodeScrambledText(QStringLiteral("4142"), 11, 7), QByteArray());

    const QByteArray padding = RandomPadding(200, 0);
    ASSERT_EQ(padding.size(), 200);
    for (char c : padding) {
        // The cast matters where char is signed: code 199 would otherwise read as -57 and fail the
        // lower bound.
        const int code = static_cast<quint8>(c);
        EXPECT_TRUE(code >= 33 && code <= 199) << code;
    }
    // The upper length is exclusive, so 5 and 9 allow 5 to 8 bytes; fifty draws make a wrong bound
    // likely to show. The 0 above asks for exactly 200.
    for (int i = 0; i < 50; ++i) {
        const int n = RandomPadding(5, 9).size();
        EXPECT_TRUE(n >= 5 && n < 9) << n;
    }
}

TEST(FTPConnectionDetails, DefaultsAndProxyType)
{
    TFTPConnectionDetails d;
    EXPECT_EQ(d.Port, 21);
    EXPECT_EQ(d.ProxyPort, 80);
    EXPECT_TRUE(d.UseHTTPs);
    // The UI index is kept while the proxy is off, but ProxyType reports 0 for no proxy. Once
    // UseProxy is set, it gives the index plus one, here 4 + 1 = 5.
    d.SetProxyTypeUI(4);
    EXPECT_EQ(d.ProxyType(), 0);
    d.UseProxy = true;
    EXPECT_EQ(d.ProxyType(), 5);
    QStringList types{QStringLiteral("old")};
    TFTPConnectionDetails::FillProxyTypes(types);
    ASSERT_EQ(types.size(), 8);
    EXPECT_EQ(types.first(), QStringLiteral("User Site (command USER user@hostname)"));
    EXPECT_EQ(types.last(), QStringLiteral("HTTP Proxy with FTP support"));
}

TEST(FTPConnectionDetails, StreamBytes)
{
    TFTPConnectionDetails d;
    d.Hostname = QStringLiteral("h");
    d.UserName = QStringLiteral("u");
    d.UseProxy = true;
    d.ProxyPassword = QStringLiteral("ab");
    d.SetProxyTypeUI(3);
    const QByteArray key = BuiltInScrambleKey();
    QByteArray proxyPassword;
    proxyPassword.append(static_cast<char>('a' ^ key[0])).append(static_cast<char>('b' ^ key[1]));
    // The fields follow the version in a fixed order without names, so moving one breaks stored
    // data. The empty password is a block of length zero, the proxy type is stored as its UI index
    // 3, and the last byte is UseHTTPs.
    const QByteArray expected = TBytes()
                                    .I32(2)
                                    .S("h")
                                    .S("u")
                                    .Bytes(QByteArray())
                                    .I32(21)
                                    .B(0)
                                    .B(1)
                                    .S("")
                                    .I32(80)
                                    .S("")
                                    .Bytes(proxyPassword)
                                    .I32(3)
                                    .B(1)
                                    .Data();
    EXPECT_EQ(SaveDetails(d), expected);

    TFTPConnectionDetails r;
    r.LoadFromStream(*ReadBuffer(expected));
    EXPECT_EQ(r.ProxyPassword, QStringLiteral("ab"));
    EXPECT_EQ(r.ProxyTypeUI(), 3);
    EXPECT_EQ(r.Hostname, QStringLiteral("h"));
}

TEST(FTPConnectionDetails, OlderVersionKeepsUseHTTPsNewerIsRefused)
{
    TFTPConnectionDetails d;
    d.Password = QStringLiteral("pw");
    QByteArray bytes = SaveDetails(d);
    // The version is a 32-bit number stored with its low byte first, so changing byte 0 turns
    // version 2 into 1.
    bytes[0] = 1;
    bytes.chop(1); // version 1 has no UseHTTPs byte
    TFTPConnectionDetails r;
    // Starting from false here and from the default true in the next object shows that an old
    // stream leaves the field alone and doesn't set it to a fixed value.
    r.UseHTTPs = false;
    r.LoadFromStream(*ReadBuffer(bytes));
    EXPECT_FALSE(r.UseHTTPs);
    EXPECT_EQ(r.Password, QStringLiteral("pw"));
    TFTPConnectionDetails fresh;
    fresh.LoadFromStream(*ReadBuffer(bytes));
    EXPECT_TRUE(fresh.UseHTTPs);

    // One above the version written. The array still lacks its last byte, yet the version error is
    // expected, so the version is checked before the fields.
    bytes[0] = 3;
    try {
        r.LoadFromStream(*ReadBuffer(bytes));
        FAIL() << "newer stream accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream version mismatch: TFTPConnectionDetails"));
    }
    // Twelve bytes hold the version and the lengths of two empty strings, so the data ends just
    // before the password.
    EXPECT_THROW(r.LoadFromStream(*ReadBuffer(SaveDetails(d).left(12))), EReadError);
}

TEST(FTPConnectionDetails, RegistryForm)
{
    TFTPConnectionDetails d;
    d.Hostname = QStringLiteral("ftp.example.org");
    d.UserName = QStringLiteral("me");
    d.Password = QStringLiteral("one");
    d.Port = 2121;
    d.Passive = true;
    d.ProxyPassword = QStringLiteral("proxy");
    d.SetProxyTypeUI(2);
    d.SaveToRegistry(kKey, QStringLiteral("A_"), true);

    TRegistryManager reg(kKey, QString(), true);
    EXPECT_EQ(reg.ReadStrDef(QStringLiteral("A_Hostname"), QString()), QStringLiteral("ftp.example.org"));
    EXPECT_EQ(reg.ReadIntDef(QStringLiteral("A_Port"), 0), 2121);
    EXPECT_EQ(reg.ReadBinaryToStrAnsi(QStringLiteral("Password")), ScrambleStoredPassword(QStringLiteral("one")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("A_Password")));

    TFTPConnectionDetails r;
    r.LoadFromRegistry(kKey, QStringLiteral("A_"));
    EXPECT_EQ(r.Hostname, d.Hostname);
    EXPECT_EQ(r.Password, QStringLiteral("one"));
    EXPECT_EQ(r.Port, 2121);
    EXPECT_TRUE(r.Passive);
    EXPECT_EQ(r.ProxyPassword, QStringLiteral("proxy"));
    EXPECT_EQ(r.ProxyTypeUI(), 2);

    // A second prefix under the same key shares the two binary values.
    d.Password = QStringLiteral("two");
    d.SaveToRegistry(kKey, QStringLiteral("B_"), true);
    TFTPConnectionDetails first;
    first.LoadFromRegistry(kKey, QStringLiteral("A_"));
    EXPECT_EQ(first.Password, QStringLiteral("two"));
    int passwordValues = 0;
    for (const QString &name : reg.GetValueNames())
        if (name.endsWith(QStringLiteral("Password"), Qt::CaseInsensitive) && !name.contains(QStringLiteral("Proxy")))
            ++passwordValues;
    EXPECT_EQ(passwordValues, 1);

    // Without a user name nothing is read.
    TRegistryManager w(kKey, QStringLiteral("C_"), false);
    w.Write(QStringLiteral("Hostname"), QStringLiteral("other"));
    w.Write(QStringLiteral("UserName"), QString());
    TFTPConnectionDetails untouched;
    untouched.LoadFromRegistry(kKey, QStringLiteral("C_"));
    EXPECT_TRUE(untouched.Hostname.isEmpty());
    // The shared Password value still holds "two", so an empty result means that loading stopped
    // at the empty user name, not that there was nothing to read.
    EXPECT_TRUE(untouched.Password.isEmpty());
    EXPECT_EQ(untouched.Port, 21);
}

TEST(FTPConnectionDetails, XMLForm)
{
    TFTPConnectionDetails d;
    d.Hostname = QStringLiteral("host");
    d.UserName = QStringLiteral("user");
    d.Password = QStringLiteral("pw");
    d.Port = 990;
    d.UseProxy = true;
    d.ProxyHost = QStringLiteral("proxy");
    d.ProxyPort = 8080;
    d.ProxyPassword = QStringLiteral("pp");
    d.SetProxyTypeUI(7);

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("D"));
    d.SaveToXML(root, false);
    QStringList names;
    for (const TXMLNode &n : root.Children())
        names << n.NodeName();
    // With false as second argument Password is left out, but ProxyPassword is still written, in
    // encoded form. The empty ProxyUserName gets an element too.
    EXPECT_EQ(names, (QStringList{"Hostname", "UserName", "Port", "UseProxy", "ProxyHost", "ProxyPort",
                                  "ProxyUserName", "ProxyPassword", "ProxyTypeUI"}));
    EXPECT_EQ(root.Child(QStringLiteral("UseProxy")).Text(), QStringLiteral("-1"));
    EXPECT_FALSE(root.Child(QStringLiteral("ProxyPassword")).Text().contains(QStringLiteral("pp")));

    TFTPConnectionDetails r;
    r.Password = QStringLiteral("old");
    r.LoadFromXML(root);
    EXPECT_TRUE(r.Password.isEmpty()); // no element: empty
    EXPECT_EQ(r.Port, 990);
    EXPECT_EQ(r.ProxyPassword, QStringLiteral("pp"));
    EXPECT_EQ(r.ProxyPort, 8080);
    EXPECT_EQ(r.ProxyTypeUI(), 7);

    TXMLNode withPassword = root.AddChild(QStringLiteral("W"));
    d.SaveToXML(withPassword, true);
    r.LoadFromXML(withPassword);
    EXPECT_EQ(r.Password, QStringLiteral("pw"));

    r.LoadFromXML(TXMLNode()); // nothing for a null element
    EXPECT_EQ(r.Password, QStringLiteral("pw"));

    TXMLDocument bad;
    bad.LoadFromString(QStringLiteral("<D><Port>x1</Port></D>"));
    // A port that isn't a number raises an error and isn't replaced by the default 21.
    EXPECT_THROW(r.LoadFromXML(bad.DocumentElement()), EConvertError);
}
