/*
 * Checks the image library, which keeps a list of captioned items in step with a stream of icon
 * blocks: item i belongs to block i through adding, moving, removing, saving and loading. The
 * helpers build small icon files and stream pieces byte by byte, so the tests can compare whole
 * streams and feed in damaged ones. When the two lists disagree on loading, the blocks decide how
 * many items there are. The last test checks that clearing a database empties its library too.
 */
#include "dbsettings/ImageLibrary.h"
#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/Services.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A well-formed one-image icon file whose pixel data is aPayload.
QByteArray Icon(const QByteArray &aPayload)
{
    // The 6-byte file header and one 16-byte directory entry make 22 bytes, which is also the data
    // offset written at 18. The size at 14 must match the payload: with "one" it is 3 and the file
    // has 25 bytes. The payload need not be a picture, as the library accepts such text.
    QByteArray b(22, '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    qToLittleEndian<quint16>(1, d + 2);
    qToLittleEndian<quint16>(1, d + 4);
    d[6] = 16;
    d[7] = 16;
    qToLittleEndian<quint16>(1, d + 10);
    qToLittleEndian<quint16>(32, d + 12);
    qToLittleEndian<quint32>(static_cast<quint32>(aPayload.size()), d + 14);
    qToLittleEndian<quint32>(22, d + 18);
    return b + aPayload;
}

QByteArray Base64Of(const QByteArray &aBytes)
{
    QBuffer b;
    b.setData(aBytes);
    b.open(QIODevice::ReadOnly);
    return StreamToBase64(b);
}

QByteArray Save(const TImageLibraryManager &aLib, qint32 aVersion, bool aOldPositions)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    aLib.SaveToStream(b, aVersion, aOldPositions);
    return b.data();
}

void Load(TImageLibraryManager &aLib, const QByteArray &aBytes)
{
    QBuffer b;
    b.setData(aBytes);
    b.open(QIODevice::ReadOnly);
    aLib.LoadFromStream(b);
}

QStringList Captions(const TImageLibraryManager &aLib)
{
    QStringList result;
    for (int i = 0; i < aLib.Count(); ++i)
        result << aLib.Items(i)->Caption;
    return result;
}

QByteArray I32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

QByteArray I64(qint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian<qint64>(v, b.data());
    return b;
}

// Payloads a to e go under captions 0 to 4, so a block tells which item it belongs to: Icon("c")
// goes with "2".
TImageLibraryManager &FiveIcons(TImageLibraryManager &aLib)
{
    for (int i = 0; i < 5; ++i)
        aLib.AddItem(Icon(QByteArray(1, char('a' + i))), QString::number(i));
    return aLib;
}

} // namespace

TEST(ImageLibrary, Base64IconsAreAddedOnce)
{
    TImageLibraryManager lib;
    // Empty text, and text that decodes to nothing, add no icon and give -1 without raising.
    EXPECT_EQ(lib.FindAddIconFromBase64Format(QByteArray(), QStringLiteral("x")), -1);
    EXPECT_EQ(lib.FindAddIconFromBase64Format(QByteArrayLiteral("===="), QStringLiteral("x")), -1);

    const QByteArray first = Base64Of(Icon("one"));
    EXPECT_EQ(lib.FindAddIconFromBase64Format(first, QStringLiteral("First")), 0);
    EXPECT_EQ(lib.FindAddIconFromBase64Format(Base64Of(Icon("two")), QString()), 1);
    // Known content gives back its old index, and the new caption is dropped.
    EXPECT_EQ(lib.FindAddIconFromBase64Format(first, QStringLiteral("Again")), 0);
    EXPECT_EQ(Captions(lib), (QStringList{"First", "Untitled"}));
    EXPECT_EQ(lib.IconsBlockStream().BlocksCount(), 2);

    QString caption;
    QByteArray text;
    lib.GetIconInBase64Format(0, caption, text);
    EXPECT_EQ(caption, QStringLiteral("First"));
    EXPECT_EQ(text, first);

    // Bytes that are not an icon raise and leave the library as it was.
    for (const QByteArray &bad : {QByteArrayLiteral("not an icon"), Icon("xyz").left(23)}) {
        // The cut icon has 23 bytes: its directory promises 3 bytes of payload and only 1 is
        // there.
        EXPECT_THROW(lib.FindAddIconFromBase64Format(Base64Of(bad), QStringLiteral("bad")), EInvalidGraphic);
        EXPECT_EQ(lib.Count(), 2);
        EXPECT_EQ(lib.IconsBlockStream().BlocksCount(), 2);
    }

    // A stream's content is taken as it stands, icon or not.
    QBuffer raw;
    raw.setData("raw bytes");
    raw.open(QIODevice::ReadOnly);
    EXPECT_EQ(lib.FindAddIconFromStream(raw, QStringLiteral("Raw")), 2);
    // The stream's position does not count: from 4 on only "bytes" is left, yet the whole content
    // is found again.
    raw.seek(4);
    EXPECT_EQ(lib.FindAddIconFromStream(raw, QStringLiteral("Raw")), 2);
}

TEST(ImageLibrary, MovingAndRemovingKeepItemsWithTheirBlocks)
{
    TImageLibraryManager lib;
    FiveIcons(lib);
    std::vector<TImageLibItem *> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(lib.Items(i));

    // Moves the items as a group in front of the target and skips the null entry. A null target,
    // as in the next move, means the end.
    lib.MoveItems({items[0], nullptr, items[1]}, items[3]);
    EXPECT_EQ(Captions(lib), (QStringList{"2", "0", "1", "3", "4"}));
    EXPECT_EQ(lib.IconsBlockStream().GetBlock(0), Icon("c"));
    lib.MoveItems({items[2]}, nullptr);
    EXPECT_EQ(Captions(lib), (QStringList{"0", "1", "3", "4", "2"}));
    EXPECT_EQ(lib.IconsBlockStream().GetBlock(4), Icon("c"));

    auto *stranger = new TImageLibItem(QStringLiteral("stranger"));
    EXPECT_THROW(lib.MoveItems({stranger}, nullptr), TZUVInternalError);
    lib.RemoveFreeItem(stranger); // frees it (ASan checks), the library unchanged
    EXPECT_EQ(lib.Count(), 5);

    lib.RemoveFreeItem(items[3]);
    EXPECT_EQ(Captions(lib), (QStringList{"0", "1", "4", "2"}));
    // Item "4" was added with payload e, and its block has moved up from 3 to 2 with it.
    EXPECT_EQ(lib.IconsBlockStream().GetBlock(2), Icon("e"));

    lib.ReplaceImage(Icon("new"), 0);
    EXPECT_EQ(lib.IconsBlockStream().GetBlock(0), Icon("new"));
    EXPECT_THROW(lib.ReplaceImage(QByteArrayLiteral("junk"), 0), EInvalidGraphic);
}

// The version-1 caption further down is written as two joined literals, since the e would
// otherwise be read as one more hex digit of \xdf.
TEST(ImageLibrary, StreamLayoutVersionsAndCopies)
{
    TImageLibraryManager lib;
    lib.AddItem(Icon("a"), QStringLiteral("Grüße"));
    lib.AddItem(Icon("b"), QStringLiteral("B"));
    TStreamEncodingScope ansiAround(sseAnsi); // the writer uses UTF-8 whatever the mode around it
    const QByteArray bytes = Save(lib, 2, false);
    const QByteArray blocks = lib.IconsBlockStream().Data();
    // Version, a zero byte, the 64-bit length of the blocks, the blocks, the item count, then each
    // caption after its length. Lengths count bytes, not letters: "Grüße" has five letters but
    // takes 7 bytes in UTF-8 and 5 in version 1's ANSI.
    EXPECT_EQ(bytes, I32(2) + QByteArray(1, '\0') + I64(blocks.size()) + blocks + I32(2) + I32(7)
                         + QStringLiteral("Grüße").toUtf8() + I32(1) + "B");
    EXPECT_EQ(StreamStringEncoding, sseAnsi);

    TImageLibraryManager back;
    Load(back, bytes);
    EXPECT_EQ(Captions(back), Captions(lib));
    EXPECT_EQ(back.IconsBlockStream().Data(), blocks);
    EXPECT_EQ(back.Items(1)->OldIndex, -1);

    // Version 1 holds ANSI captions.
    const QByteArray v1 = I32(1) + QByteArray(1, '\0') + I64(blocks.size()) + blocks + I32(2) + I32(5)
                          + QByteArray("Gr\xfc\xdf" "e") + I32(1) + "B";
    {
        // A mode that does not fit version 1: the reader must switch to ANSI by itself and put
        // UTF-8 back afterwards.
        TStreamEncodingScope utf8(sseUTF8);
        Load(back, v1);
        EXPECT_EQ(StreamStringEncoding, sseUTF8);
    }
    EXPECT_EQ(back.Items(0)->Caption, QStringLiteral("Grüße"));
    EXPECT_EQ(Save(lib, 1, false), v1); // a version-1 block is written as such a reader expects it
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    EXPECT_THROW(lib.SaveToStream(none, 3, false), TZUVInternalError);

    // A copy carries the source's positions as old indexes.
    TImageLibraryManager copy;
    copy.Assign(lib);
    EXPECT_EQ(Captions(copy), Captions(lib));
    EXPECT_EQ(copy.Items(0)->OldIndex, 0);
    EXPECT_EQ(copy.Items(1)->OldIndex, 1);
}

TEST(ImageLibrary, ItemsFollowTheBlocksAndBadBlocksAreRefused)
{
    TImageLibraryManager lib;
    FiveIcons(lib);
    const QByteArray blocks = lib.IconsBlockStream().Data();
    // The valid start of a version-2 stream with five blocks, to which a case adds its captions.
    // The cases use head.mid(4) to cut off the 4-byte version and put their own in front.
    const QByteArray head = I32(2) + QByteArray(1, '\0') + I64(blocks.size()) + blocks;

    // One caption for five blocks: the items without a caption are still made and named
    // "Untitled".
    Load(lib, head + I32(1) + I32(3) + "One");
    EXPECT_EQ(Captions(lib), (QStringList{"One", "Untitled", "Untitled", "Untitled", "Untitled"}));

    TImageLibraryManager small;
    small.AddItem(Icon("z"), QStringLiteral("z"));
    const QByteArray one = small.IconsBlockStream().Data();
    // One block for three captions: only "a" has a block, so "b" and the empty caption are
    // dropped.
    Load(lib, I32(2) + QByteArray(1, '\0') + I64(one.size()) + one + I32(3) + I32(1) + "a" + I32(1) + "b" + I32(0));
    EXPECT_EQ(Captions(lib), (QStringList{"a"}));

    const struct {
        const char *Name;
        QByteArray Bytes;
        // Left empty where only the raising matters; otherwise the start of the expected message.
        QString Message;
    } cases[] = {
        {"newer", I32(3) + head + I32(0), FormatNewerVersionMessage()},
        // Otherwise well-formed: only the version refuses them, as a damaged file's.
        {"negative version", I32(-1) + head.mid(4) + I32(0), QStringLiteral("Image Library stream format mismatch")},
        {"lowest version", I32(std::numeric_limits<qint32>::min()) + head.mid(4) + I32(0),
         QStringLiteral("Image Library stream format mismatch")},
        {"debug format", I32(0) + head + I32(0),
         QStringLiteral("This debug datafile format is not supported anymore. Please delete file *.zuvV252 and try again.")},
        {"block size beyond the data", I32(2) + QByteArray(1, '\0') + I64(1LL << 40), QString()},
        {"item count beyond the data", head + I32(1000000), QString()},
        {"cut-off caption", head + I32(1) + I32(50) + "ab", QString()},
        {"damaged block image", I32(2) + QByteArray(1, '\0') + I64(8) + I64(1000) + I32(0), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TImageLibraryManager target;
        // Filled first, so that a count of 0 after the failure shows the old icons were cleared
        // and not kept.
        FiveIcons(target);
        try {
            Load(target, c.Bytes);
            // Reached when nothing was raised; FAIL also leaves the test, so the remaining cases
            // do not run.
            FAIL();
        } catch (const Exception &e) {
            if (!c.Message.isEmpty()) {
                EXPECT_TRUE(e.Message().startsWith(c.Message)) << qPrintable(e.Message());
            }
            // A damaged or older-than-known file is the user's to read about, not a fault.
            if (QByteArray(c.Name).endsWith("version")) {
                // Applies to the cases whose names end in "version", the negative and the lowest
                // one, so renaming a case can change what is checked.
                EXPECT_NE(dynamic_cast<const TZUVExceptionNoOnlineReport *>(&e), nullptr);
            }
        }
        EXPECT_EQ(target.Count(), 0); // the reader starts by clearing
        EXPECT_EQ(target.IconsBlockStream().BlocksCount(), 0);
    }
}

TEST(ImageLibrary, TheDatabaseOwnsTheLibraryAndTheSearchResultColumns)
{
    TTavoroDataBase db(zuvtest::NewTempDir() + QLatin1Char('/'));
    EXPECT_EQ(db.AutoFormatImageLibrary().Count(), 0);
    EXPECT_EQ(db.SearchResultColumns().Count(), 0);
    db.AutoFormatImageLibrary().AddItem(Icon("a"), QStringLiteral("a"));
    db.SearchResultColumns().SetColumns({{1, 0, 10}});
    // The library and the columns were filled just before, so the zeros below come from Clear and
    // not from a new database.
    db.Clear(false);
    EXPECT_EQ(db.AutoFormatImageLibrary().Count(), 0);
    EXPECT_EQ(db.AutoFormatImageLibrary().IconsBlockStream().BlocksCount(), 0);
    EXPECT_EQ(db.SearchResultColumns().Count(), 0);
}
