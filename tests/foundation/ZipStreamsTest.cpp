#include "foundation/Streams.h"
#include "foundation/ZipStreams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

#include <functional>
#include <vector>

namespace {

QByteArray Compressible()
{
    QByteArray b;
    for (int i = 0; i < 500; ++i)
        b += "task " + QByteArray::number(i % 7) + " in context Home\r\n";
    return b;
}

QByteArray Random(int aSize)
{
    QByteArray b(aSize, '\0');
    QRandomGenerator gen(42);
    for (char &c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// Several of the blocks that are deflated apart, with repeats across their borders and a
// stretch that does not compress.
QByteArray Large()
{
    QByteArray b;
    while (b.size() < 2500000)
        b += Compressible();
    b.insert(1500000, Random(300000));
    return b;
}

// The local header's compression method of the one entry.
quint16 Method(const QByteArray &aArchive)
{
    return qFromLittleEndian<quint16>(aArchive.constData() + 8);
}

TEST(ZipStreamsTest, RoundTripsGiveTheSameBytes)
{
    const QByteArray contents[] = {QByteArray(), QByteArray("x"), Compressible(), Random(3000), Large()};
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
    const QByteArray noise = Random(70000);
    std::vector<qsizetype> sizes;
    for (qsizetype n = 1; n <= 200; ++n)
        sizes.push_back(n);
    for (qsizetype n : {1023, 1024, 4097, 65536, 65551, 69000})
        sizes.push_back(n);
    for (qsizetype n : sizes) {
        const QByteArray content = QByteArray::fromRawData(noise.constData() + n % 16, n);
        ASSERT_EQ(UnzipBytes(ZipBytes(content)), content) << n;
    }
}

TEST(ZipStreamsTest, DeflatesOrStoresWhicheverIsSmaller)
{
    const QByteArray text = Compressible();
    const QByteArray packedText = ZipBytes(text);
    EXPECT_EQ(Method(packedText), 8);
    EXPECT_LT(packedText.size(), text.size() / 4);

    const QByteArray noise = Random(3000);
    const QByteArray packedNoise = ZipBytes(noise);
    EXPECT_EQ(Method(packedNoise), 0);
    EXPECT_LT(packedNoise.size(), noise.size() + 200);
}

// Content written piece by piece into a TZipWriter packs to the very bytes ZipBytes gives for
// it: around the borders of the blocks deflated apart, in pieces larger than a block (copied
// or shared), with bytes given back at a border, empty, and when storing wins.
TEST(ZipStreamsTest, WriterPacksAsZipBytesDoes)
{
    constexpr qsizetype KBlock = qsizetype(1) << 20;
    const QByteArray large = Large();
    const QByteArray larger = large + Large().right(2 * KBlock);
    struct TCase
    {
        const char *Name;
        QByteArray Content;
        qsizetype First; // the first piece; the others are Piece long
        qsizetype Piece;
        bool Shared;
    };
    const TCase cases[] = {
        {"empty", QByteArray(), 1, 1, false},
        {"one byte", QByteArray("x"), 1, 1, false},
        {"noise is stored", Random(3000), 7, 7, false},
        {"a block less one", large.left(KBlock - 1), 13, 13, false},
        {"one block", large.left(KBlock), 13, 13, false},
        {"a block and one", large.left(KBlock + 1), 13, 13, false},
        {"two blocks in records", large.left(2 * KBlock), 61, 61, false},
        {"larger pieces than a block", large, 3 * KBlock / 2 + 5, 3 * KBlock / 2 + 5, false},
        {"one piece", large, large.size(), 1, false},
        {"one shared piece", larger, larger.size(), 1, true},
        {"shared after a block", larger, KBlock, larger.size(), true},
        {"shared just before a border", larger, KBlock - 100, larger.size(), true},
        {"shared just after a border", larger, KBlock + 100, larger.size(), true},
        {"shared in turns", larger, 5, 2 * KBlock + 40000, true},
    };
    for (const QByteArray &password : {QByteArray(), QByteArray("secret")})
        for (const TCase &c : cases) {
            TZipWriter writer;
            for (qsizetype at = 0; at < c.Content.size();) {
                const qsizetype n = qMin(at == 0 ? c.First : c.Piece, c.Content.size() - at);
                // A record that turns out to be written otherwise gives its room back.
                writer.Writer().Grow(n + 9);
                writer.Writer().Shrink(n + 9);
                if (c.Shared)
                    writer.Writer().AppendShared(c.Content.mid(at, n));
                else
                    writer.Writer().Append(c.Content.constData() + at, n);
                at += n;
            }
            EXPECT_EQ(writer.Writer().Size(), c.Content.size()) << c.Name;
            const QByteArray archive = writer.Finish(password);
            // Encrypted archives differ per run: their header is random.
            if (password.isEmpty())
                EXPECT_TRUE(archive == ZipBytes(c.Content)) << c.Name;
            else
                EXPECT_EQ(UnzipBytes(archive, password), c.Content) << c.Name;
        }
}

// A writer dropped half way (a failed save) stops its workers without waiting for more.
TEST(ZipStreamsTest, WriterDroppedHalfWayStops)
{
    const QByteArray large = Large();
    TZipWriter writer;
    writer.Writer().Append(large.constData(), large.size());
    writer.Writer().Append("x", 1);
}

TEST(ZipStreamsTest, ReadsArchiveOfTheStandardTool)
{
    const QByteArray archive = zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/password-secret.zip")));
    const QByteArray expected = zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/password-secret.txt")));
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(UnzipBytes(archive, "secret"), expected);
    EXPECT_THROW(UnzipBytes(archive, "Secret"), EZipPasswordError);
    EXPECT_THROW(UnzipBytes(archive), EZipPasswordError);
}

TEST(ZipStreamsTest, StandardToolReadsOurArchive)
{
    const QString dir = zuvtest::NewTempDir();
    for (const QByteArray &content : {Compressible(), Large()})
        for (const QByteArray &password : {QByteArray(), QByteArray("secret")})
        {
            zuvtest::WriteFile(dir + QStringLiteral("/packed.zip"), ZipBytes(content, password));
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), QString::fromLatin1(password),
                                                  dir + QStringLiteral("/packed.zip"), QStringLiteral("ZIPDATA")});
            if (!unzip.waitForStarted())
                GTEST_SKIP() << "unzip is not installed";
            ASSERT_TRUE(unzip.waitForFinished());
            EXPECT_EQ(unzip.exitCode(), 0) << content.size() << " " << password.constData();
            EXPECT_TRUE(unzip.readAllStandardOutput() == content) << content.size() << " " << password.constData();
        }
}

TEST(ZipStreamsTest, WrongPasswordIsItsOwnError)
{
    // Traditional encryption lets about one wrong password in 256 through its header check;
    // those must still fail (CRC or inflate) rather than give garbage.
    // The standard tool's archive checks the password against its time stamp instead.
    const QByteArray archives[] = {ZipBytes(Compressible(), "right"),
                                   zuvtest::ReadFile(zuvtest::DataPath(QStringLiteral("zip/password-secret.zip")))};
    for (const QByteArray &archive : archives)
    {
        for (int i = 0; i < 600; ++i)
            EXPECT_THROW(UnzipBytes(archive, "wrong" + QByteArray::number(i)), EZipPasswordError) << i;
        EXPECT_THROW(UnzipBytes(archive), EZipPasswordError);
    }
}

TEST(ZipStreamsTest, BadArchivesRaiseZipErrors)
{
    const QByteArray good = ZipBytes(Random(64));
    ASSERT_EQ(Method(good), 0);
    QByteArray flipped = good;
    flipped[30 + 7 + 3] = static_cast<char>(flipped[30 + 7 + 3] ^ 0x20); // a byte of the stored data
    // The strong-encryption flag set on a traditionally encrypted entry: a method the zip
    // library cannot open (and leaks memory on when asked to).
    QByteArray strong = ZipBytes(Compressible(), "pw");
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
        ASSERT_FALSE(c.Archive.isEmpty()) << c.Name;
        try
        {
            UnzipBytes(c.Archive, c.Password);
            ADD_FAILURE() << c.Name;
        }
        catch (const EZipPasswordError &e)
        {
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
    const QByteArray good = ZipBytes(Compressible());
    const qsizetype eocd = good.lastIndexOf("PK\x05\x06");
    const qsizetype central = good.lastIndexOf("PK\x01\x02");
    ASSERT_GT(eocd, 0);
    ASSERT_GT(central, 0);

    QByteArray manyEntries = good;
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
    qToLittleEndian<quint32>(0xF0000000u, bomb.data() + 22);
    qToLittleEndian<quint32>(0xF0000000u, bomb.data() + central + 24);
    EXPECT_THROW(UnzipBytes(bomb), EZipError);
}

TEST(ZipStreamsTest, StreamOperations)
{
    const QByteArray content = Compressible();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write(content);
    ZipStreamInPlace(stream, "pw");
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(stream.data().startsWith("PK"));

    QBuffer plain;
    UnzipStreamTo(stream, plain, "pw");
    EXPECT_EQ(plain.data(), content);
    EXPECT_EQ(plain.pos(), 0);

    UnzipStreamInPlace(stream, "pw");
    EXPECT_EQ(stream.data(), content);

    QBuffer packed;
    packed.open(QIODevice::ReadWrite);
    packed.write("old content to be replaced");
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
    const QByteArray content = Compressible();
    TBinaryContainer plain;
    plain.Data().AssignDataFromStream(content);
    EXPECT_EQ(plain.Data().StoredBytes(), content);

    TZipBinaryContainer zipped;
    zipped.SetPassword(QStringLiteral("pässword"));
    zipped.SetData(plain.Data());
    EXPECT_TRUE(zipped.Data().StoredBytes().startsWith("PK"));
    EXPECT_EQ(UnzipBytes(zipped.Data().StoredBytes(), EncodeAnsi(QStringLiteral("pässword"))), content);
    EXPECT_EQ(zipped.Data().AssignStreamFromData(), content);

    TBinaryContainer back;
    back.SetData(zipped.Data());
    EXPECT_EQ(back.Data().StoredBytes(), content);

    TZipBinaryData empty;
    empty.AssignDataFromStream(QByteArray());
    EXPECT_FALSE(empty.HasResourceData());
    EXPECT_EQ(empty.AssignStreamFromData(), QByteArray());

    // Resource bytes are the archive as it is.
    TZipBinaryData fromResource;
    fromResource.ReadResourceData(ZipBytes(content));
    EXPECT_EQ(fromResource.AssignStreamFromData(), content);
}

} // namespace

namespace {

// What unpacking gave: the content, or the class and text of the fault.
QString Outcome(const std::function<QByteArray()> &aUnpack)
{
    try
    {
        return QString::fromLatin1(aUnpack().toBase64());
    }
    catch (const Exception &e)
    {
        return QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
    }
}

} // namespace

TEST(ZipStreamsTest, UnpackingWhileReadingFailsWhereUnzipBytesFails)
{
    const QByteArray good = ZipBytes(Large());
    ASSERT_EQ(Method(good), 8);
    const qsizetype central = good.lastIndexOf("PK\x01\x02");
    const qsizetype data = 30 + qFromLittleEndian<quint16>(good.constData() + 26)
                           + qFromLittleEndian<quint16>(good.constData() + 28);
    // A field of the local header and its twin in the central directory.
    auto bothHeaders = [&](qsizetype aLocal, quint32 aDelta) {
        QByteArray a = good;
        for (qsizetype at : {aLocal, central + aLocal + 2})
            qToLittleEndian<quint32>(qFromLittleEndian<quint32>(a.constData() + at) + aDelta, a.data() + at);
        return a;
    };
    std::vector<std::pair<const char *, QByteArray>> cases = {
        {"intact", good},
        {"crc", bothHeaders(14, 1)},
        {"packed size short", bothHeaders(18, quint32(-100))},
        {"stated size short", bothHeaders(22, quint32(-1))},
        {"stated size long", bothHeaders(22, 1)},
        {"unpacked by the zip library", ZipBytes(Large(), "pw")},
    };
    for (qsizetype at : {data, data + 1000, (data + central) / 2, central - 20, central - 2})
    {
        QByteArray flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        cases.emplace_back("flipped data", flipped);
    }
    for (const auto &[name, archive] : cases)
    {
        const QByteArray password = QByteArray(name).startsWith("unpacked") ? "pw" : "";
        const QString expected = Outcome([&] { return UnzipBytes(archive, password); });
        EXPECT_EQ(Outcome([&] {
                      TUnzipStream stream(archive, password);
                      // The wait ends also when unpacking stops short.
                      EXPECT_LE(stream.WaitFor(stream.Size()), stream.Size());
                      stream.Finish();
                      return QByteArray(stream.Data(), static_cast<qsizetype>(stream.Size()));
                  }),
                  expected)
            << name;
    }
    // Given up half way, the helper stops.
    for (int i = 0; i < 20; ++i)
        TUnzipStream(good, QByteArray()).WaitFor(i * 50000);
}
