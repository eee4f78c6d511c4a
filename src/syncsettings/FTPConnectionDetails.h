#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/GUIDs.h"
#include "foundation/XmlLayer.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

// ---- Password scrambler ------------------------------------------------------------------
// Stored passwords are XORed with a key (the built-in one unless a caller passes another);
// in XML they are also wrapped in random characters and written as hexadecimal text. This
// keeps passwords from casual reading; it is not encryption.

// The built-in key (105 printable ASCII characters), the same in every installation.
const QByteArray &BuiltInScrambleKey();
// Each byte of aData XORed with the key's bytes in turn, cycling; an empty key changes
// nothing. The same call scrambles and unscrambles.
QByteArray ScramblePassword(const QByteArray &aData, const QByteArray &aKey);
// Two upper-case hexadecimal digits per byte.
QString ScrambledBytesToHex(const QByteArray &aBytes);
// The bytes of a hexadecimal text (an odd last character is ignored). Conversion stops at
// the first pair that is not hexadecimal; the result is cut there.
QByteArray HexToScrambledBytes(const QString &aText);
// aCount bytes with codes 33 to 199. With aUpper not 0 and not aCount, the count is a random
// value between the two (the smaller included, the larger excluded).
QByteArray RandomPadding(int aCount, int aUpper);
// Random padding of aPrefixLen and aSuffixLen bytes around aText, scrambled with aKey (the
// built-in key when empty), as hexadecimal text.
QString EncodeScrambledText(const QByteArray &aText, int aPrefixLen, int aSuffixLen,
                            const QByteArray &aKey = QByteArray());
// The inverse: unscrambles and drops the first aPrefixLen and the last aSuffixLen bytes
// (empty when the text is shorter than both).
QByteArray DecodeScrambledText(const QString &aHexText, int aPrefixLen, int aSuffixLen,
                               const QByteArray &aKey = QByteArray());

// A password as the stream and registry store it: in the ANSI code page, scrambled with the
// built-in key; and back.
QByteArray ScrambleStoredPassword(const QString &aPassword);
QString UnscrambleStoredPassword(const QByteArray &aStored);
// The XML form of a password (11 leading and 7 trailing random characters) and back.
QString EncodeXMLPassword(const QString &aPassword);
QString DecodeXMLPassword(const QString &aHexText);

// ---- FTP connection details ------------------------------------------------------------

// An FTP server, or the connection and proxy of the Internet sync service.
class TFTPConnectionDetails
{
public:
    TFTPConnectionDetails() = default;

    void Assign(const TFTPConnectionDetails &aSrc);

    qint32 ProxyTypeUI() const { return FProxyTypeUI; }
    void SetProxyTypeUI(qint32 aValue) { FProxyTypeUI = aValue; }
    // 0 when no proxy is used, else ProxyTypeUI + 1.
    qint32 ProxyType() const { return UseProxy ? FProxyTypeUI + 1 : 0; }
    // The proxy types in the order of ProxyTypeUI.
    static void FillProxyTypes(QStringList &aStrs);

    // Version 2; a newer stream raises "Stream version mismatch: TFTPConnectionDetails".
    void SaveToStream(QIODevice &aStream) const;
    void LoadFromStream(QIODevice &aStream);

    // Values under the current user's key aRegKey; value names get aPrefix, except the two
    // binary password values, which one key shares between all prefixes.
    void SaveToRegistry(const QString &aRegKey, const QString &aPrefix, bool bSavePassword) const;
    // Nothing is read when "UserName" is missing or empty.
    void LoadFromRegistry(const QString &aRegKey, const QString &aPrefix);

    // Child elements of aXMLNodeParent; the password only when aSaveFTPPassword.
    void SaveToXML(TXMLNode aXMLNodeParent, bool aSaveFTPPassword) const;
    // Nothing for a null element.
    void LoadFromXML(const TXMLNode &aXMLNode);

    QString Hostname;
    QString UserName;
    QString Password;
    qint32 Port = 21;
    bool Passive = false;
    bool UseProxy = false;
    QString ProxyHost;
    qint32 ProxyPort = 80;
    QString ProxyUserName;
    QString ProxyPassword;
    bool UseHTTPs = true;

private:
    qint32 FProxyTypeUI = 0;
};

// The lock of an FTP transaction.
class TTransactionLockInfo
{
public:
    TGUID GUID;
    TDateTime TimeStamp = 0;
};
