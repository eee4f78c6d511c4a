/*
 * Exercises packing and unpacking of one-entry zip archives, as byte arrays, on streams and
 * through the binary data containers. Most tests pack known bytes, unpack them and compare; others
 * exchange archives with the standard unzip tool or read prepared files. The failure tests alter
 * header fields or data at fixed offsets of a good archive, so they depend on the exact layout of
 * the local header, the central directory and its end record. Password failures and damaged
 * archives have to arrive as different exceptions.
 */
#include "foundation/Streams.h"
#include "foundation/ZipStreams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

#include <functional>
#include <vector>

namespace {

// The local header's compression method of the one entry.
quint16 Method(const QByteArray &aArchive)
{
    // The method follows the 4-byte signature, the 2-byte version and the 2-byte flags, hence
    // offset 8. Zip fields are little-endian whatever the host uses; 8 means deflated and 0
    // stored. The archive must start with its local header.
    return qFromLittleEndian<quint16>(aArchive.constData() + 8);
}

TEST(ZipStreamsTest, RoundTripsGiveTheSameBytes)
{
    // The contents range from empty and a single byte to data that packs well, badly or in a
    // mixture. One of the passwords holds a byte outside ASCII, which has to pass through
    // unchanged.
    const QByteArray contents[] = {QByteArray(), QByteArray("x"), zuvtest::CompressibleBytes(), zuvtest::RandomBytes(3000), zuvtest::MixedBlockBytes()};
    for (const QByteArray &password : {QByteArray(), QByteArray("secret"), QByteArray("p\xe4ss")})
        for (const QByteArray &content : contents)
        {
            const QByteArray archive = ZipBytes(content, password);
            ASSERT_TRUE(archive.startsWith("PK\x03\x04"));
            EXPECT_EQ(UnzipBytes(archive, password), content) << content.size() << " " << password.constData();
        }
    // A password given for an archive without one is not needed and does no harm.
    EXPECT_EQ(UnzipBytes(ZipBytes("plain"), "unneeded"), QByteArray("plain"));
}

// The reader checks the entry's CRC: content of any length and at any alignment reads back.
TEST(ZipStreamsTest, ChecksumsHoldForAnyLength)
{
    // 70000 bytes are enough for the largest request: 69000 bytes from offset 8 end at 69008.
    const QByteArray noise = zuvtest::RandomBytes(70000);
    std::vector<qsizetype> sizes;
    for (qsizetype n = 1; n <= 200; ++n)
        sizes.push_back(n);
    // These lengths lie at or near powers of two, and 65551 is 65536 plus 15, so it starts at
    // offset 15 as well.
    for (qsizetype n : {1023, 1024, 4097, 65536, 65551, 69000})
        sizes.push_back(n);
    for (qsizetype n : sizes) {
        // fromRawData does not copy, so the content really starts at the shifted address, and the
        // noise has to outlive it. Taking n modulo 16 moves the start through all 16 offsets as n
        // grows.
        const QByteArray content = QByteArray::fromRawData(noise.constData() + n % 16, n);
        ASSERT_EQ(UnzipBytes(ZipBytes(content)), content) << n;
    }
}

TEST(ZipStreamsTest, DeflatesOrStoresWhicheverIsSmaller)
{
    const QByteArray text = zuvtest::CompressibleBytes();
    const QByteArray packedText = ZipBytes(text);
    EXPECT_EQ(Method(packedText), 8);
    EXPECT_LT(packedText.size(), text.size() / 4);

    const QByteArray noise = zuvtest::RandomBytes(3000);
    const QByteArray packedNoise = ZipBytes(noise);
    EXPECT_EQ(Method(packedNoise), 0);
    // Stored data keeps its size, so the allowance of 200 bytes is for the headers alone.
    EXPECT_LT(packedNoise.size(), noise.size() + 200);
}

TEST(ZipStreamsTest, ReadsArchiveOfTheStandardTool)
{
    const QByteArray archive = zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/password-secret.zip")));
    const QByteArray expected = zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/password-secret.txt")));
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(UnzipBytes(archive, "secret"), expected);
    // The password is case-sensitive, and giving none for an encrypted archive raises the same
    // error type as giving a wrong one.
    EXPECT_THROW(UnzipBytes(archive, "Secret"), EZipPasswordError);
    EXPECT_THROW(UnzipBytes(archive), EZipPasswordError);
}

TEST(ZipStreamsTest, StandardToolReadsOurArchive)
{
    const QString dir = zuvtest::NewTempDir();
    for (const QByteArray &content : {zuvtest::CompressibleBytes(), zuvtest::MixedBlockBytes()})
        for (const QByteArray &password : {QByteArray(), QByteArray("secret")})
        {
            zuvtest::WriteFile(dir + QStringLiteral("/packed.zip"), ZipBytes(content, password));
            QProcess unzip;
            // With -p the tool prints the entry to standard output and nothing else; -P hands over
            // the password. Naming ZIPDATA also checks the entry name that our archives carry.
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QString::fromLatin1(password),
                                                  dir + QStringLiteral("/packed.zip"), QStringLiteral("ZIPDATA")});
            // A machine without the tool skips the test instead of failing it.
            if (!unzip.waitForStarted())
                GTEST_SKIP() << "unzip is not installed";
            ASSERT_TRUE(unzip.waitForFinished());
            EXPECT_EQ(unzip.exitCode(), 0) << content.size() << " " << password.constData();
            // Comparing inside EXPECT_TRUE keeps the whole content out of the failure message.
            EXPECT_TRUE(unzip.readAllStandardOutput() == content) << content.size() << " " << password.constData();
        }
}

TEST(ZipStreamsTest, WrongPasswordIsItsOwnError)
{
    // Traditional encryption lets about one wrong password in 256 through its header check;
    // those must still fail (CRC or inflate) rather than give garbage.
    // The standard tool's archive checks the password against its time stamp instead.
    const QByteArray archives[] = {ZipBytes(zuvtest::CompressibleBytes(), "right"),
                                   zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/password-secret.zip")))};
    for (const QByteArray &archive : archives)
    {
        // With about one in 256 getting past the header check, 600 attempts let roughly two
        // through for each archive, so the later checks are very likely to be reached too.
        for (int i = 0; i < 600; ++i)
            EXPECT_THROW(UnzipBytes(archive, "wrong" + QByteArray::number(i)), EZipPasswordError) << i;
        EXPECT_THROW(UnzipBytes(archive), EZipPasswordError);
    }
}

TEST(ZipStreamsTest, BadArchivesRaiseZipErrors)
{
    const QByteArray good = ZipBytes(zuvtest::RandomBytes(64));
    // The data must be stored rather than deflated, because the next step changes a content byte
    // at a known position.
    ASSERT_EQ(Method(good), 0);
    QByteArray flipped = good;
    // The data starts after the 30 fixed header bytes and the 7 letters of ZIPDATA, so this is its
    // fourth byte. Flipping one bit leaves the headers valid and only the CRC wrong.
    flipped[30 + 7 + 3] = static_cast<char>(flipped[30 + 7 + 3] ^ 0x20); // a byte of the stored data
    // The strong-encryption flag set on a traditionally encrypted entry: a method the zip
    // library cannot open (and leaks memory on when asked to).
    QByteArray strong = ZipBytes(zuvtest::CompressibleBytes(), "pw");
    // The flags lie at offset 6 in the local header but at offset 8 in the central one. Both
    // copies are changed so that they still agree.
    for (qsizetype flags : {qsizetype(6), strong.lastIndexOf("PK\x01\x02") + 8})
        strong[flags] = static_cast<char>(strong[flags] | 0x40);

    struct TCase
    {
        const char *Name;
        QByteArray Archive;
        QString Message; // empty: any zip error
        QByteArray Password = QByteArray();
    };
    const QString oneFile = QStringLiteral("Invalid archive. Must contain only one file.");
    const TCase cases[] = {
        {"two entries", zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/two-entries.zip"))), oneFile},
        {"other name", zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/other-name.zip"))), QString()},
        // Only stored and deflated sizes can be judged before they are allocated.
        {"bzip2", zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/bzip2.zip"))),
         QStringLiteral("Zip archive error: Compression method not supported")},
        {"not a zip", QByteArray("just some text, not an archive"), QString()},
        {"cut off", good.left(good.size() - 10), QString()},
        {"crc mismatch", flipped, QString()},
        {"strong encryption", strong, QStringLiteral("Zip archive error: Encryption method not supported"), "pw"},
    };
    for (const TCase &c : cases)
    {
        // An empty array here would mean that the test data did not load, and the case would then
        // not test what its name says.
        ASSERT_FALSE(c.Archive.isEmpty()) << c.Name;
        try
        {
            UnzipBytes(c.Archive, c.Password);
            ADD_FAILURE() << c.Name;
        }
        catch (const EZipPasswordError &e)
        {
            // Damage must not be reported as a wrong password, which would send the user looking
            // for another one. This handler stands before the general one so that a password error
            // lands here even if its class derives from EZipError.
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
        catch (const EZipError &e)
        {
            if (!c.Message.isEmpty())
            {
                EXPECT_EQ(e.Message(), c.Message) << c.Name;
            }
        }
    }
}

TEST(ZipStreamsTest, ForgedSizesAndCountsAreRefused)
{
    const QByteArray good = ZipBytes(zuvtest::CompressibleBytes());
    // Searching from the end finds the real records, as both lie behind the packed data, which
    // might contain the same bytes by chance.
    const qsizetype eocd = good.lastIndexOf("PK\x05\x06");
    const qsizetype central = good.lastIndexOf("PK\x01\x02");
    ASSERT_GT(eocd, 0);
    ASSERT_GT(central, 0);

    QByteArray manyEntries = good;
    // Offsets 8 and 10 of the end record hold the number of entries on this disk and in total.
    // Both become 65535 while the directory still lists one, and the count has to be refused with
    // the usual message.
    qToLittleEndian<quint16>(0xFFFF, manyEntries.data() + eocd + 8);
    qToLittleEndian<quint16>(0xFFFF, manyEntries.data() + eocd + 10);
    try
    {
        UnzipBytes(manyEntries);
        ADD_FAILURE();
    }
    catch (const EZipError &e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid archive. Must contain only one file."));
    }

    // An unpacked size far beyond what the packed bytes can give (in both headers).
    QByteArray bomb = good;
    // The unpacked size is at offset 22 in the local header and at offset 24 in the central one.
    // The forged value is close to 4 GB, so it must be refused rather than allocated.
    qToLittleEndian<quint32>(0xF0000000u, bomb.data() + 22);
    qToLittleEndian<quint32>(0xF0000000u, bomb.data() + central + 24);
    EXPECT_THROW(UnzipBytes(bomb), EZipError);
}

TEST(ZipStreamsTest, StreamOperations)
{
    const QByteArray content = zuvtest::CompressibleBytes();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write(content);
    // The write above left the position at the end, yet the whole content has to be packed.
    // Afterwards the stream holds the archive and stands at 0, ready for reading.
    ZipStreamInPlace(stream, "pw");
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(stream.data().startsWith("PK"));

    QBuffer plain;
    // The target has not been opened by the test. The source keeps its archive, which the in-place
    // call further down unpacks again.
    UnzipStreamTo(stream, plain, "pw");
    EXPECT_EQ(plain.data(), content);
    EXPECT_EQ(plain.pos(), 0);

    UnzipStreamInPlace(stream, "pw");
    EXPECT_EQ(stream.data(), content);

    QBuffer packed;
    packed.open(QIODevice::ReadWrite);
    packed.write("old content to be replaced");
    // The old bytes in the target must be gone, not merely overwritten at the front. The empty
    // password gives an archive that opens without one.
    ZipStreamTo(stream, packed, QByteArray());
    EXPECT_EQ(UnzipBytes(packed.data()), content);

    // An empty archive stream stays empty; an empty content still makes a one-entry archive.
    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    UnzipStreamInPlace(empty, "pw");
    EXPECT_TRUE(empty.data().isEmpty());
    ZipStreamInPlace(empty, QByteArray());
    EXPECT_FALSE(empty.data().isEmpty());
    EXPECT_EQ(UnzipBytes(empty.data()), QByteArray());
}

TEST(ZipStreamsTest, BinaryDataMovesBetweenPlainAndZipped)
{
    const QByteArray content = zuvtest::CompressibleBytes();
    TBinaryContainer plain;
    plain.Data().AssignDataFromStream(content);
    EXPECT_EQ(plain.Data().StoredBytes(), content);

    TZipBinaryContainer zipped;
    zipped.SetPassword(QStringLiteral("pässword"));
    // The password is set first, because assigning the data packs it at once. The bytes are then
    // an archive that UnzipBytes opens with the password in its ANSI encoding, not in UTF-8.
    zipped.SetData(plain.Data());
    EXPECT_TRUE(zipped.Data().StoredBytes().startsWith("PK"));
    EXPECT_EQ(UnzipBytes(zipped.Data().StoredBytes(), EncodeAnsi(QStringLiteral("pässword"))), content);
    EXPECT_EQ(zipped.Data().AssignStreamFromData(), content);

    TBinaryContainer back;
    // Assigning from a zipped container to a plain one unpacks, so the stored bytes are the
    // content again and not the archive.
    back.SetData(zipped.Data());
    EXPECT_EQ(back.Data().StoredBytes(), content);

    TZipBinaryData empty;
    // Unlike ZipStreamInPlace, which makes an archive even for empty content, the data object
    // stores nothing at all here and reads back as empty.
    empty.AssignDataFromStream(QByteArray());
    EXPECT_FALSE(empty.HasResourceData());
    EXPECT_EQ(empty.AssignStreamFromData(), QByteArray());

    // Resource bytes are the archive as it is.
    TZipBinaryData fromResource;
    // The archive is taken over without being packed a second time, so reading unpacks it just
    // once to the content.
    fromResource.ReadResourceData(ZipBytes(content));
    EXPECT_EQ(fromResource.AssignStreamFromData(), content);
}

} // namespace
