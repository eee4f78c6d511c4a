/*
 * Holds the details of an FTP connection and its proxy, and carries them to and from a binary
 * stream, the registry and XML. Passwords are turned into ANSI bytes and combined with a repeating
 * key by XOR, an operation that undoes itself, so ScramblePassword works in both directions. The
 * stream and the registry keep these bytes as they are; XML keeps them as hex text with random
 * padding around the password. Saving and loading must agree on the key, the padding lengths and
 * the field order, or details already stored can no longer be read.
 */
#include "syncsettings/FTPConnectionDetails.h"

#include "foundation/Exceptions.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Streams.h"
#include "syncsettings/SyncValueText.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
// Version 2 added UseHTTPs at the end of the block.
constexpr qint32 kFTPDetailsStreamVersion = 2;
// Padding bytes before and after the password in XML. The lengths are not stored with the text, so
// changing either makes existing XML passwords decode wrongly.
constexpr int kXMLPasswordPrefix = 11;
constexpr int kXMLPasswordSuffix = 7;

// Accepts both letter cases, for example 11 for 'B' and 'b', and returns -1 for a character that
// is no hex digit.
int HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
} // namespace

// Each stored password depends on every byte of this key and on its length, so it has to stay
// exactly as it is.
const QByteArray &BuiltInScrambleKey()
{
    static const QByteArray key = QByteArrayLiteral(
        "EIG.6|vbuirv#,2Q_@cSHn.eZjbZxEMJm.-ykw8*NSt24soA!/#/D06WYrD}efwh&O3PBE}XV]x;<P,,QCFFbE^R>]|82jK-efd{}N<Lb");
    // Stops the build if an edit changes the length of the literal: 105 characters and the closing
    // zero. The key itself has 105 bytes, without that zero.
    static_assert(sizeof("EIG.6|vbuirv#,2Q_@cSHn.eZjbZxEMJm.-ykw8*NSt24soA!/#/D06WYrD}efwh&O3PBE}XV]x;<P,,QCFFbE^R>]|82jK-efd{}N<Lb") == 106);
    return key;
}

// The same call scrambles and restores: 0x61 with key byte 0x45 gives 0x24, and 0x24 with 0x45
// gives 0x61 again.
QByteArray ScramblePassword(const QByteArray &aData, const QByteArray &aKey)
{
    // Also keeps the remainder below from dividing by zero.
    if (aKey.isEmpty())
        return aData;
    QByteArray result = aData;
    // The key starts over when the data is longer; with the built-in key, byte 105 meets key byte
    // 0 again.
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(result[i] ^ aKey[i % aKey.size()]);
    return result;
}

QString ScrambledBytesToHex(const QByteArray &aBytes)
{
    return QString::fromLatin1(aBytes.toHex().toUpper());
}

// Takes two digits per byte and drops an odd last digit, so "4A7" gives the single byte 0x4A.
QByteArray HexToScrambledBytes(const QString &aText)
{
    QByteArray result;
    result.reserve(aText.size() / 2);
    for (qsizetype i = 0; i + 1 < aText.size(); i += 2) {
        const int hi = HexDigitValue(aText[i]);
        const int lo = HexDigitValue(aText[i + 1]);
        // Stops at the first pair that is not hex and returns the bytes before it: "4AZZ10" also
        // gives just 0x4A.
        if (hi < 0 || lo < 0)
            break;
        result.append(static_cast<char>(hi * 16 + lo));
    }
    return result;
}

// With aUpper 0 or equal to aCount the length is exactly aCount. Otherwise it is drawn between the
// two values, and the larger one is never reached because bounded excludes its upper end.
QByteArray RandomPadding(int aCount, int aUpper)
{
    QRandomGenerator *gen = QRandomGenerator::global();
    if (aUpper != 0 && aUpper != aCount) {
        const int lo = std::min(aCount, aUpper);
        const int hi = std::max(aCount, aUpper);
        aCount = static_cast<int>(gen->bounded(lo, hi));
    }
    QByteArray result;
    // The bytes lie between 33 and 199. A count of zero or less gives an empty result.
    for (int i = 0; i < aCount; ++i)
        result.append(static_cast<char>(gen->bounded(33, 200)));
    return result;
}

// The padding makes the same password give a different text on each call. With 11 and 7 bytes of
// padding, a password of 8 bytes becomes 26 bytes and so 52 hex digits.
QString EncodeScrambledText(const QByteArray &aText, int aPrefixLen, int aSuffixLen, const QByteArray &aKey)
{
    // Padding is added before scrambling, so the first password byte meets the key byte at index
    // aPrefixLen. An aUpper of 0 keeps the lengths fixed, which decoding relies on.
    const QByteArray plain = RandomPadding(aPrefixLen, 0) + aText + RandomPadding(aSuffixLen, 0);
    return ScrambledBytesToHex(ScramblePassword(plain, aKey.isEmpty() ? BuiltInScrambleKey() : aKey));
}

// Needs the same padding lengths and key as the encoding. 52 digits become 26 bytes, and taking
// off 11 and 7 leaves the 8 of the password.
QByteArray DecodeScrambledText(const QString &aHexText, int aPrefixLen, int aSuffixLen, const QByteArray &aKey)
{
    const QByteArray plain =
        ScramblePassword(HexToScrambledBytes(aHexText), aKey.isEmpty() ? BuiltInScrambleKey() : aKey);
    const qsizetype len = plain.size() - aPrefixLen - aSuffixLen;
    // Covers text too short to hold the padding, and also an encoded empty password, which is
    // padding alone.
    if (aPrefixLen < 0 || aSuffixLen < 0 || len <= 0)
        return QByteArray();
    return plain.mid(aPrefixLen, len);
}

// No padding is added here, so the result has as many bytes as the ANSI text and is the same on
// each call.
QByteArray ScrambleStoredPassword(const QString &aPassword)
{
    return ScramblePassword(EncodeAnsi(aPassword), BuiltInScrambleKey());
}

QString UnscrambleStoredPassword(const QByteArray &aStored)
{
    return DecodeAnsi(ScramblePassword(aStored, BuiltInScrambleKey()));
}

QString EncodeXMLPassword(const QString &aPassword)
{
    return EncodeScrambledText(EncodeAnsi(aPassword), kXMLPasswordPrefix, kXMLPasswordSuffix);
}

QString DecodeXMLPassword(const QString &aHexText)
{
    return DecodeAnsi(DecodeScrambledText(aHexText, kXMLPasswordPrefix, kXMLPasswordSuffix));
}

// ---- TFTPConnectionDetails ---------------------------------------------------------------

void TFTPConnectionDetails::Assign(const TFTPConnectionDetails &aSrc)
{
    SetProxyTypeUI(aSrc.ProxyTypeUI());
    Hostname = aSrc.Hostname;
    UserName = aSrc.UserName;
    Password = aSrc.Password;
    Port = aSrc.Port;
    Passive = aSrc.Passive;
    UseProxy = aSrc.UseProxy;
    ProxyHost = aSrc.ProxyHost;
    ProxyPort = aSrc.ProxyPort;
    ProxyUserName = aSrc.ProxyUserName;
    ProxyPassword = aSrc.ProxyPassword;
    UseHTTPs = aSrc.UseHTTPs;
}

void TFTPConnectionDetails::FillProxyTypes(QStringList &aStrs)
{
    // The assignment replaces whatever the list held before.
    aStrs = {QStringLiteral("User Site (command USER user@hostname)"),
             QStringLiteral("Site (command SITE (with logon))"),
             QStringLiteral("Open (command OPEN)"),
             QStringLiteral("UserPass"),
             QStringLiteral("Transparent"),
             QStringLiteral("User Host Firewall ID"),
             QStringLiteral("Novell BorderManager Proxy"),
             QStringLiteral("HTTP Proxy with FTP support")};
}

void TFTPConnectionDetails::SaveToStream(QIODevice &aStream) const
{
    // LoadFromStream reads the fields back in this same order, so a new field belongs at the end
    // together with a higher version.
    WriteInt32(aStream, kFTPDetailsStreamVersion);
    WriteStreamString(aStream, Hostname);
    WriteStreamString(aStream, UserName);
    WriteStreamAnsiString(aStream, ScrambleStoredPassword(Password));
    WriteInt32(aStream, Port);
    WriteBool(aStream, Passive);
    WriteBool(aStream, UseProxy);
    WriteStreamString(aStream, ProxyHost);
    WriteInt32(aStream, ProxyPort);
    WriteStreamString(aStream, ProxyUserName);
    WriteStreamAnsiString(aStream, ScrambleStoredPassword(ProxyPassword));
    WriteInt32(aStream, FProxyTypeUI);
    WriteBool(aStream, UseHTTPs);
}

void TFTPConnectionDetails::LoadFromStream(QIODevice &aStream)
{
    const qint32 version = ReadInt32(aStream);
    // Raised before the first field is read, so the details remain unchanged.
    if (version > kFTPDetailsStreamVersion)
        throw Exception(QStringLiteral("Stream version mismatch: TFTPConnectionDetails"));
    Hostname = ReadStreamString(aStream);
    UserName = ReadStreamString(aStream);
    Password = UnscrambleStoredPassword(ReadStreamAnsiString(aStream));
    Port = ReadInt32(aStream);
    Passive = ReadBool(aStream);
    UseProxy = ReadBool(aStream);
    ProxyHost = ReadStreamString(aStream);
    ProxyPort = ReadInt32(aStream);
    ProxyUserName = ReadStreamString(aStream);
    ProxyPassword = UnscrambleStoredPassword(ReadStreamAnsiString(aStream));
    SetProxyTypeUI(ReadInt32(aStream));
    // A version 1 block has no such value, and UseHTTPs then keeps the one it had.
    if (version >= 2)
        UseHTTPs = ReadBool(aStream);
}

void TFTPConnectionDetails::SaveToRegistry(const QString &aRegKey, const QString &aPrefix, bool bSavePassword) const
{
    TRegistryManager reg(aRegKey, aPrefix, false);
    reg.Write(QStringLiteral("Hostname"), Hostname);
    reg.Write(QStringLiteral("UserName"), UserName);
    // Scrambled bytes can take any value, including zero where a character equals its key byte, so
    // they are stored as binary instead of text.
    if (bSavePassword)
        reg.WriteStrAsBinaryAnsi(QStringLiteral("Password"), ScrambleStoredPassword(Password));
    reg.Write(QStringLiteral("Port"), Port);
    reg.Write(QStringLiteral("Passive"), Passive);
    reg.Write(QStringLiteral("UseProxy"), UseProxy);
    reg.Write(QStringLiteral("ProxyHost"), ProxyHost);
    reg.Write(QStringLiteral("ProxyPort"), ProxyPort);
    reg.Write(QStringLiteral("ProxyUserName"), ProxyUserName);
    reg.WriteStrAsBinaryAnsi(QStringLiteral("ProxyPassword"), ScrambleStoredPassword(ProxyPassword));
    reg.Write(QStringLiteral("ProxyTypeUI"), FProxyTypeUI);
}

void TFTPConnectionDetails::LoadFromRegistry(const QString &aRegKey, const QString &aPrefix)
{
    TRegistryManager reg(aRegKey, aPrefix, false);
    // An empty or absent user name means that no details were saved under this key, and all fields
    // stay as they are.
    if (reg.ReadStrDef(QStringLiteral("UserName"), QString()).isEmpty())
        return;
    reg.Read(QStringLiteral("Hostname"), Hostname);
    reg.Read(QStringLiteral("UserName"), UserName);
    Password = UnscrambleStoredPassword(reg.ReadBinaryToStrAnsi(QStringLiteral("Password")));
    reg.Read(QStringLiteral("Port"), Port);
    reg.Read(QStringLiteral("Passive"), Passive);
    reg.Read(QStringLiteral("UseProxy"), UseProxy);
    reg.Read(QStringLiteral("ProxyHost"), ProxyHost);
    reg.Read(QStringLiteral("ProxyPort"), ProxyPort);
    reg.Read(QStringLiteral("ProxyUserName"), ProxyUserName);
    ProxyPassword = UnscrambleStoredPassword(reg.ReadBinaryToStrAnsi(QStringLiteral("ProxyPassword")));
    reg.Read(QStringLiteral("ProxyTypeUI"), FProxyTypeUI);
}

void TFTPConnectionDetails::SaveToXML(TXMLNode aXMLNodeParent, bool aSaveFTPPassword) const
{
    AddSyncTextNode(aXMLNodeParent, QStringLiteral("Hostname"), Hostname);
    AddSyncTextNode(aXMLNodeParent, QStringLiteral("UserName"), UserName);
    // Without the node, LoadFromXML ends up with an empty password.
    if (aSaveFTPPassword)
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("Password"), EncodeXMLPassword(Password));
    AddSyncTextNode(aXMLNodeParent, QStringLiteral("Port"), QString::number(Port));
    // Written only when set. For a missing flag or number LoadFromXML keeps the value the object
    // already has, so the result also depends on its state before loading.
    if (Passive)
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("Passive"), SyncBoolText(true));
    // The proxy fields are stored only while the proxy is in use; otherwise their values do not
    // reach the XML.
    if (UseProxy) {
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("UseProxy"), SyncBoolText(true));
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("ProxyHost"), ProxyHost);
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("ProxyPort"), QString::number(ProxyPort));
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("ProxyUserName"), ProxyUserName);
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("ProxyPassword"), EncodeXMLPassword(ProxyPassword));
        AddSyncTextNode(aXMLNodeParent, QStringLiteral("ProxyTypeUI"), QString::number(FProxyTypeUI));
    }
}

void TFTPConnectionDetails::LoadFromXML(const TXMLNode &aXMLNode)
{
    // A null node leaves the details untouched.
    if (aXMLNode.IsNull())
        return;
    Hostname = SyncChildText(aXMLNode, QStringLiteral("Hostname"));
    UserName = SyncChildText(aXMLNode, QStringLiteral("UserName"));
    // The field holds the hex text for a moment and is then replaced by the decoded password. An
    // empty text needs no decoding.
    Password = SyncChildText(aXMLNode, QStringLiteral("Password"));
    if (!Password.isEmpty())
        Password = DecodeXMLPassword(Password);
    // Numbers and flags change only when their text is not empty, unlike the host and user name
    // above, which are always assigned.
    QString s = SyncChildText(aXMLNode, QStringLiteral("Port"));
    if (!s.isEmpty())
        Port = SyncTextToInt(s);
    s = SyncChildText(aXMLNode, QStringLiteral("Passive"));
    if (!s.isEmpty())
        Passive = SyncTextToBool(s);
    s = SyncChildText(aXMLNode, QStringLiteral("UseProxy"));
    if (!s.isEmpty())
        UseProxy = SyncTextToBool(s);
    // Tests the field and not the node, so a proxy already switched on in the object also has its
    // details read when the node is missing.
    if (UseProxy) {
        ProxyHost = SyncChildText(aXMLNode, QStringLiteral("ProxyHost"));
        ProxyUserName = SyncChildText(aXMLNode, QStringLiteral("ProxyUserName"));
        ProxyPassword = SyncChildText(aXMLNode, QStringLiteral("ProxyPassword"));
        if (!ProxyPassword.isEmpty())
            ProxyPassword = DecodeXMLPassword(ProxyPassword);
        s = SyncChildText(aXMLNode, QStringLiteral("ProxyPort"));
        if (!s.isEmpty())
            ProxyPort = SyncTextToInt(s);
        s = SyncChildText(aXMLNode, QStringLiteral("ProxyTypeUI"));
        if (!s.isEmpty())
            SetProxyTypeUI(SyncTextToInt(s));
    }
}
