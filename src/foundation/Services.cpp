/*
 * Gathers helper functions for text and tokens, HTML, string lists, Base64, files, version texts
 * and XML nodes. The one state they keep between calls is the replaceable sleep function, which
 * the retry helpers reach through RetryPause: MoveFileWithRetries clears its target with
 * DeleteFileWithRetries, which in turn runs on TryWithRetries. HTMLToPlainText walks its text
 * once, and the small tag helpers before it tell it what each tag does to the current line.
 * Failure is reported in two ways that callers must tell apart: some functions return an empty
 * text, a null node or false, others throw.
 */
#include "foundation/Services.h"
#include "foundation/SafeSave.h"

#include "foundation/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

// ---- Text and tokens -------------------------------------------------------------------

QString ExtractToken(const QString &aText, const QString &aSep, int aIndex)
{
    if (aText.isEmpty())
        return QString();
    if (aSep.isEmpty())
        return aText;
    // Pieces are counted from 1, so zero and negative indexes have no piece to name.
    if (aIndex < 1)
        return QString();
    qsizetype start = 0;
    // Each round finds the separator that ends piece number "piece". For "a,b,c" and index 2, the
    // first round moves start to 2 and the second finds the comma at 3, giving "b". The last piece
    // has no separator after it and runs to the end; an index past it gives an empty text.
    for (int piece = 1;; ++piece) {
        const qsizetype at = aText.indexOf(aSep, start);
        if (piece == aIndex)
            return at < 0 ? aText.mid(start) : aText.mid(start, at - start);
        if (at < 0)
            return QString();
        start = at + aSep.size();
    }
}

// Counts the separators and adds one for text after the last of them. An empty piece at the end is
// therefore not counted: "a,b" and "a,b," both give 2, while an empty piece at the start or in the
// middle does count.
int CountTokens(const QString &aText, const QString &aSep)
{
    if (aText.isEmpty() || aSep.isEmpty())
        return 0;
    int count = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = aText.indexOf(aSep, start);
        if (at < 0)
            break;
        ++count;
        start = at + aSep.size();
    }
    if (start < aText.size())
        ++count;
    return count;
}

QString StringReplaceAll(const QString &aText, const QString &aOld, const QString &aNew)
{
    // An empty aOld would be found at every position, so it leaves the text as it is.
    if (aOld.isEmpty() || aOld == aNew)
        return aText;
    // When aNew does not hold aOld, the search goes on until no aOld is left, also where a
    // replacement forms a new one: replacing two blanks by one turns a run of four blanks into a
    // single blank. When aNew holds aOld, searching the inserted text again would never end.
    const bool newHoldsOld = aNew.contains(aOld);
    QString s = aText;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = s.indexOf(aOld, from);
        if (at < 0)
            return s;
        s.replace(at, aOld.size(), aNew);
        // A fresh occurrence can only overlap the inserted text, so the search may restart
        // just before it; text that itself holds aOld is stepped over.
        from = newHoldsOld ? at + aNew.size() : qMax<qsizetype>(0, at - aOld.size() + 1);
    }
}

// The limit counts only the text kept: the result may be three characters longer than aMaxLen. A
// negative limit means no limit.
QString TruncateWithEllipsis(const QString &aText, int aMaxLen)
{
    if (aMaxLen < 0 || aText.size() <= aMaxLen)
        return aText;
    return aText.left(aMaxLen) + QStringLiteral("...");
}

QString PluralText(int aCount, const QString &aSingular, const QString &aPlural, const QString &aZero)
{
    // Exactly 1 takes the singular and 0 takes aZero; every other count, negative ones too, takes
    // the plural. An empty pattern gives an empty text, so a caller can show nothing for zero.
    const QString &pattern = aCount == 1 ? aSingular : (aCount != 0 ? aPlural : aZero);
    if (pattern.isEmpty())
        return QString();
    QString s = pattern;
    // Only the first "%d" is filled in, and a pattern without one is returned as it stands.
    const qsizetype at = s.indexOf(QStringLiteral("%d"));
    if (at >= 0)
        s.replace(at, 2, QString::number(aCount));
    return s;
}

QString DigitsOnly(const QString &aText)
{
    QString s;
    // The range test keeps the ASCII digits only; QChar::isDigit would also let through the digits
    // of other scripts.
    for (QChar c : aText)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            s += c;
    return s;
}

QString StripAmpersands(const QString &aText)
{
    QString s = aText;
    s.remove(QLatin1Char('&'));
    return s;
}

namespace {
// Narrower than QChar::isSpace: a no-break space is not white space here, so HTMLToPlainText
// treats it as text and does not fold it into a run of blanks.
bool IsWhiteSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// How HTMLToPlainText acts on a tag: Other leaves no trace, Block and Pre start and end lines, and
// Pre also keeps its content's white space. Break, Cell, Link and Picture each have a branch of
// their own there.
enum class TTagKind { Other, Break, Block, Pre, Cell, Link, Picture };

// What a tag does to the lines of the text: its local name (a prefix such as "xhtml:" does not
// count) in any case, ended by a blank, "/" or ">".
TTagKind TagKind(QStringView aName)
{
    const qsizetype colon = aName.lastIndexOf(QLatin1Char(':'));
    const QStringView name = colon >= 0 ? aName.mid(colon + 1) : aName;
    const auto is = [&](const char *aWanted) { return name.compare(QLatin1String(aWanted), Qt::CaseInsensitive) == 0; };
    if (is("br"))
        return TTagKind::Break;
    if (is("pre"))
        return TTagKind::Pre;
    if (is("td") || is("th"))
        return TTagKind::Cell;
    if (is("a"))
        return TTagKind::Link;
    if (is("img"))
        return TTagKind::Picture;
    for (const char *block : {"p", "div", "li", "tr", "blockquote", "h1", "h2", "h3", "h4", "h5", "h6"})
        if (is(block))
            return TTagKind::Block;
    return TTagKind::Other;
}

// The value of the attribute aName in the text of a tag (its name and attributes), as it
// stands there, its entities not replaced; empty when absent.
QString TagAttribute(QStringView aTag, QLatin1StringView aName)
{
    qsizetype i = 0;
    while (i < aTag.size()) {
        while (i < aTag.size() && (IsWhiteSpace(aTag[i]) || aTag[i] == QLatin1Char('/')))
            ++i;
        const qsizetype nameStart = i;
        while (i < aTag.size() && aTag[i] != QLatin1Char('=') && !IsWhiteSpace(aTag[i]) && aTag[i] != QLatin1Char('/'))
            ++i;
        const QStringView name = aTag.mid(nameStart, i - nameStart);
        while (i < aTag.size() && IsWhiteSpace(aTag[i]))
            ++i;
        // An attribute without a value, such as "hidden" in "hidden href=x", ends here. The blanks
        // after it are already skipped, so the next round starts at the next name.
        if (i >= aTag.size() || aTag[i] != QLatin1Char('='))
            continue;
        ++i;
        while (i < aTag.size() && IsWhiteSpace(aTag[i]))
            ++i;
        qsizetype valueStart = i;
        qsizetype valueEnd;
        // A quoted value runs to the same kind of quote, so the other kind may stand inside it;
        // without a closing quote it takes the rest of the tag. An unquoted value ends only at
        // white space, as an address may hold "/".
        if (i < aTag.size() && (aTag[i] == QLatin1Char('"') || aTag[i] == QLatin1Char('\''))) {
            const QChar quote = aTag[i];
            valueStart = i + 1;
            valueEnd = aTag.indexOf(quote, valueStart);
            if (valueEnd < 0)
                valueEnd = aTag.size();
            // This may step one past the end when the closing quote is absent; the loops test i
            // against the size before they read.
            i = valueEnd + 1;
        } else {
            while (i < aTag.size() && !IsWhiteSpace(aTag[i]))
                ++i;
            valueEnd = i;
        }
        if (name.compare(aName, Qt::CaseInsensitive) == 0)
            return aTag.mid(valueStart, valueEnd - valueStart).toString();
    }
    return QString();
}

// "&amp;" must come last: replaced first, it would turn "&amp;lt;" into "&lt;" and then into "<",
// although the text stands for a literal "&lt;".
void ReplaceBasicEntities(QString &aText)
{
    aText.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    aText.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    aText.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    aText.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    aText.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString BasicEntitiesReplaced(QString aText)
{
    ReplaceBasicEntities(aText);
    return aText;
}

// Whether a link's text is its address: blanks around it (no-break ones too) and a closing
// slash do not count.
bool IsSameAddress(const QString &aText, const QString &aAddress)
{
    const auto bare = [](QString aValue) {
        aValue = Trim(aValue.replace(QChar(0x00A0), QLatin1Char(' ')));
        if (aValue.endsWith(QLatin1Char('/')))
            aValue.chop(1);
        return aValue;
    };
    return bare(aText) == bare(aAddress);
}
} // namespace

QString HTMLToPlainText(const QString &aHTML)
{
    return HTMLToPlainText(aHTML, nullptr);
}

QString HTMLToPlainText(const QString &aHTML, THTMLTextFound *aFound)
{
    // White space as HTML shows it: a run of blanks, tabs and line breaks in the text is one
    // blank (a tab ending the run stays a tab), also across tags such as <b>; the run before a
    // break or at the end is dropped, and so is one at the start of a block. A block ends its
    // line (the last line needs no break); an empty block, such as the <p/> of an empty note
    // line or a <p> holding only a <br>, is one blank line. A <pre> keeps its text as it stands.
    const QString text = Trim(aHTML);
    QString out;
    // The white space read but not yet written; a null character means none. Holding it back until
    // text follows is what allows a run to be folded or dropped.
    QChar pending;
    bool cellGap = false;     // a cell ended on this line
    bool dropPending = true;  // at the start of the text or of a block's line
    bool blockEmpty = false;  // nothing since the last block began
    bool lastIsBlockBreak = false;
    int preDepth = 0;
    // The link being read: where its text begins in the output, and its address.
    qsizetype linkStart = -1;
    QString linkAddress;
    // A lone carriage return is the line break of the output, and later tests for the start of a
    // line look for exactly that character.
    const auto lineBreak = [&] {
        out += QLatin1Char('\r');
        pending = QChar();
        cellGap = false;
    };
    // Text outside a pre, after the white space before it.
    const auto addText = [&](QStringView aText) {
        // The tab between cells takes the place of white space between their tags, so "<td>a</td>
        // <td>b</td>" gives "a", a tab and "b".
        if (cellGap)
            out += QLatin1Char('\t');
        else if (!pending.isNull() && !dropPending)
            out += pending;
        pending = QChar();
        cellGap = false;
        out += aText;
        blockEmpty = false;
        dropPending = false;
        lastIsBlockBreak = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('<')) {
            const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
            const qsizetype tagEnd = close < 0 ? text.size() : close;
            const bool closing = i + 1 < tagEnd && text[i + 1] == QLatin1Char('/');
            const qsizetype nameStart = i + 1 + (closing ? 1 : 0);
            qsizetype nameEnd = nameStart;
            while (nameEnd < tagEnd && text[nameEnd] != QLatin1Char('/') && !IsWhiteSpace(text[nameEnd]))
                ++nameEnd;
            const bool selfClosing = close > i + 1 && text[close - 1] == QLatin1Char('/');
            // The loop's own increment then steps past the ">", so every "continue" below goes on
            // with the character after the tag.
            i = tagEnd;
            if (close < 0)
                break; // a tag that never ends holds the rest
            const TTagKind kind = TagKind(QStringView(text).mid(nameStart, nameEnd - nameStart));
            // Pending white space is left alone here, which is how a run of blanks on both sides
            // of a <b> still becomes one blank.
            if (kind == TTagKind::Other)
                continue;
            if (kind == TTagKind::Picture) {
                if (aFound)
                    ++aFound->Pictures;
                continue;
            }
            if (kind == TTagKind::Link) {
                // A link keeps its address after its own text, which says it once when the two
                // are the same (also for a mail address without its "mailto:").
                if (!closing) {
                    linkAddress = Trim(TagAttribute(QStringView(text).mid(nameEnd, tagEnd - nameEnd), QLatin1StringView("href")));
                    linkStart = linkAddress.isEmpty() ? -1 : out.size();
                    // A self-closing link has no closing tag to wait for, so it goes straight on
                    // to the step that writes its address.
                    if (!selfClosing)
                        continue;
                }
                if (linkStart >= 0) {
                    // The output from linkStart may begin with the blank that stood before the
                    // link, as white space is written only with the text after it; hence the trim.
                    // Entities are replaced in these copies for comparing only: what goes to the
                    // output keeps its entities for the single replacement at the end.
                    const QString linkText = BasicEntitiesReplaced(Trim(out.mid(linkStart)));
                    const QString address = BasicEntitiesReplaced(linkAddress);
                    // An address starting with "#" is looked up by the caller's function when
                    // there is one. If that gives no name, the link's own text stands alone and
                    // the address is not shown.
                    if (aFound && aFound->LinkedItemName && address.startsWith(QLatin1Char('#'))) {
                        const QString name = aFound->LinkedItemName(address);
                        if (!name.isEmpty()) {
                            // Escaped, as the text around it is replaced at the end.
                            const QString see = QStringLiteral("see \"")
                                                + QString(name).replace(QLatin1Char('&'), QLatin1String("&amp;"))
                                                + QLatin1Char('"');
                            if (linkText.isEmpty())
                                addText(see);
                            else
                                out += QStringLiteral(" (") + see + QLatin1Char(')');
                        }
                    } else if (linkText.isEmpty()) {
                        addText(linkAddress);
                    } else if (!IsSameAddress(linkText, address) && QStringLiteral("mailto:") + linkText != address) {
                        // Text "docs" with address "a/b" becomes "docs (a/b)". White space read
                        // before the closing tag is still pending and so comes after the bracket.
                        out += QStringLiteral(" (") + linkAddress + QLatin1Char(')');
                    }
                    linkStart = -1;
                }
                continue;
            }
            if (kind == TTagKind::Break) {
                lineBreak();
                // The break counts as the block's content, so the closing tag of "<p><br></p>"
                // adds no second line break.
                blockEmpty = false;
                dropPending = false;
                lastIsBlockBreak = false;
                continue;
            }
            if (kind == TTagKind::Cell) {
                // Cells of a row stand apart by a tab, which a row's end drops.
                if (closing && !out.isEmpty() && !out.endsWith(QLatin1Char('\r')))
                    cellGap = true;
                continue;
            }
            // Taken before the opening part may add its own line break, and deliberately not
            // updated after it: in "a<p/>b" the first break ends the line of "a" and the second
            // makes the blank line, giving "a", two breaks and "b".
            const bool atLineStart = out.isEmpty() || out.endsWith(QLatin1Char('\r'));
            if (!closing) {
                if (!atLineStart) {
                    lineBreak();
                    lastIsBlockBreak = false;
                }
                blockEmpty = true;
                // A self-closing <pre/> must not raise the depth, as no closing tag would come to
                // lower it and the rest of the text would be read as preformatted.
                if (kind == TTagKind::Pre && !selfClosing) {
                    ++preDepth;
                    // As in HTML, a line break right after the opening tag is not part of the text.
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\r'))
                        ++i;
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                        ++i;
                }
            } else if (kind == TTagKind::Pre && preDepth > 0) {
                --preDepth;
            }
            if (closing || selfClosing) {
                // A block ends its line once: in "<div><p>a</p></div>" the </p> writes the break,
                // and the </div> finds itself at the start of a line with blockEmpty false and
                // adds nothing.
                if (!atLineStart || blockEmpty) {
                    lineBreak();
                    lastIsBlockBreak = true;
                }
                blockEmpty = false;
            }
            pending = QChar();
            cellGap = false;
            dropPending = true;
            continue;
        }
        // Inside a pre, characters skip the pending mechanism and go straight to the output; CR,
        // LF and the pair CR LF each become one line break.
        if (preDepth > 0) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                lineBreak();
            } else {
                out += c;
            }
            blockEmpty = false;
            dropPending = false;
            lastIsBlockBreak = false;
            continue;
        }
        if (IsWhiteSpace(c)) {
            pending = c == QLatin1Char('\t') ? c : QLatin1Char(' ');
            continue;
        }
        addText(QStringView(&c, 1));
    }
    // Only a break written by a block's end is taken off: "<p>a</p><p>b</p>" gives "a", a break
    // and "b", while a <br> at the very end keeps its break.
    if (lastIsBlockBreak)
        out.chop(1);
    // Done last, so that "&lt;b&gt;" in the text comes out as "<b>" rather than being read as a
    // tag.
    ReplaceBasicEntities(out);
    return out;
}

// ---- Lists -----------------------------------------------------------------------------

bool CompareStringListsNoOrder(const TStringList &aSorted, const TStringList &aOther)
{
    // Only aSorted is checked, as it is the list that is searched; aOther is walked in its own
    // order and may be unsorted.
    if (!aSorted.Sorted())
        throw TZUVInternalError(
            QStringLiteral("Internal error. CompareStringListsNoOrder function should take SORTED lists"));
    if (aSorted.Count() != aOther.Count())
        return false;
    int index = 0;
    for (const QString &s : aOther.Strings())
        if (!aSorted.Find(s, index))
            return false;
    return true;
}

void CopyStringsViaStream(const TStringList &aSource, TStringList &aTarget)
{
    aTarget.SetText(aSource.Text());
}

// ---- Base64 ----------------------------------------------------------------------------

namespace {
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The reverse of kBase64Alphabet. It gives -1 for any other character, the padding "=" included,
// and Base64ToStream stops at that.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

QByteArray StreamToBase64(QIODevice &aStream)
{
    // Encodes the whole stream wherever its position was, which is why a device that cannot seek
    // raises.
    if (!aStream.seek(0))
        throw EReadError(QStringLiteral("Stream read error"));
    const QByteArray data = aStream.readAll();
    QByteArray out;
    // Four characters for every three bytes begun: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    qsizetype i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    const qsizetype rest = data.size() - i;
    // One or two bytes are left, padded with zero bits to a full group. The single byte 0x4D gives
    // the values 19 and 16, so "TQ" and then "==".
    if (rest > 0) {
        uint32_t v = uint8_t(data[i]) << 16;
        if (rest == 2)
            v |= uint8_t(data[i + 1]) << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void Base64ToStream(const QByteArray &aText, QBuffer &aStream)
{
    QByteArray bytes;
    bytes.reserve(aText.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    // Each character adds six bits, and a byte is taken as soon as eight are there. For "TQ==" the
    // accumulator reaches 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 gives 0x4D back; "="
    // ends the loop and the four bits left are dropped. Bits already used move out at the top of
    // the unsigned accumulator, which needs no clearing.
    for (char c : aText) {
        const int v = Base64Value(c);
        if (v < 0)
            break;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((acc >> bits) & 0xFF);
        }
    }
    // Replace the whole content: bytes left over from earlier data would corrupt the result.
    const bool wasOpen = aStream.isOpen();
    const QIODevice::OpenMode mode = wasOpen ? aStream.openMode() : QIODevice::ReadWrite;
    // QBuffer does not accept setData while it is open, so it is closed and then opened again in
    // its earlier mode. A buffer that came closed is left open for reading and writing.
    if (wasOpen)
        aStream.close();
    aStream.setData(bytes);
    aStream.open(mode);
    aStream.seek(0);
}

// ---- Files, folders and versions ---------------------------------------------------------

QString SpecialFolderPath(TSpecialFolder aFolder, bool aCreate)
{
    TEnvironment &env = TEnvironment::Get();
    QString path;
    switch (aFolder) {
    case TSpecialFolder::LocalAppData:
        path = env.LocalAppDataFolder();
        break;
    case TSpecialFolder::AppData:
        path = env.ConfigFolder();
        break;
    case TSpecialFolder::Documents:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case TSpecialFolder::Desktop:
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case TSpecialFolder::Temp:
        path = QDir::tempPath();
        break;
    }
    if (path.isEmpty())
        return QString();
    // Callers add their own separator, so trailing slashes go; the size test keeps the root folder
    // "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // An empty result thus means either that the folder is not known or that it could not be made.
    if (aCreate && !QDir().mkpath(path))
        return QString();
    return path;
}

QString LocalAppDataFolder()
{
    return SpecialFolderPath(TSpecialFolder::LocalAppData, true);
}

QString IncludeTrailingBackslash(const QString &aPath)
{
    // The separator added is "/". An empty path stays empty, as adding one would turn it into the
    // root folder.
    if (aPath.isEmpty() || aPath.endsWith(QLatin1Char('/')))
        return aPath;
    return aPath + QLatin1Char('/');
}

QString JoinPath(const QString &aFolder, const QString &aName)
{
    if (aName.isEmpty())
        return aFolder;
    // A name with a leading slash is still taken as relative to aFolder: "/a" and "/b" give
    // "/a/b".
    if (aName.startsWith(QLatin1Char('/')))
        return aFolder + aName;
    return aFolder + QLatin1Char('/') + aName;
}

namespace {
QString DecodeText(const QByteArray &aBytes)
{
    // A byte order mark decides the encoding and is cut off. Without one, the bytes are read as
    // UTF-8, and only when they are not valid UTF-8 as the ANSI code page.
    if (aBytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(aBytes.mid(3));
    if (aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(aBytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec.decode(aBytes.mid(2));
    }
    // Stateless makes a character cut off at the end count as an error; otherwise the decoder
    // would wait for more bytes and the fallback below would be missed.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString s = utf8.decode(aBytes);
    if (!utf8.hasError())
        return s;
    // When Qt does not know the code page, the UTF-8 reading is returned with its replacement
    // characters.
    QStringDecoder ansi(TEnvironment::Get().AnsiCodePage().toLatin1().constData());
    if (!ansi.isValid())
        return s;
    return ansi.decode(aBytes);
}

// Used by every pause of the retry functions; while it is empty, the thread really sleeps.
TRetrySleep GRetrySleep;

void RetryPause(int aMilliseconds)
{
    if (GRetrySleep)
        GRetrySleep(aMilliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(aMilliseconds));
}
} // namespace

// Returns the function in place before, so that a caller can put it back; an empty one brings the
// real sleep back.
TRetrySleep SetRetrySleep(TRetrySleep aSleep)
{
    TRetrySleep old = std::move(GRetrySleep);
    GRetrySleep = std::move(aSleep);
    return old;
}

QString ReadTextFile(const QString &aFileName)
{
    QFile f(aFileName);
    // A file that is missing or cannot be opened is no error here and reads as an empty text, so
    // AppendTextFile with such a source still adds its header and a line break.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    return JoinLines(SplitLines(DecodeText(f.readAll())));
}

void AppendTextFile(const QString &aSourceFile, const QString &aTargetFile, const QString &aHeader)
{
    QDir().mkpath(QFileInfo(aTargetFile).absolutePath());
    QFile f(aTargetFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aTargetFile, f.errorString()));
    QByteArray bytes;
    if (!aHeader.isEmpty())
        bytes += aHeader.toUtf8() + "\r\n";
    // The source is decoded and written as UTF-8, whatever encoding it had. Header and text are
    // joined first so that they go out in one write.
    bytes += ReadTextFile(aSourceFile).toUtf8() + "\r\n";
    if (f.write(bytes) != bytes.size())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(aTargetFile, f.errorString()));
}

bool MoveFileWithRetries(const QString &aFrom, const QString &aTo)
{
    // A rename refuses an existing target, so the retries clear it first.
    if (QFile::rename(aFrom, aTo))
        return true;
    // Without a source there is nothing to move, and returning here keeps the retries from
    // deleting aTo for nothing.
    if (!QFileInfo::exists(aFrom))
        return false;
    // With the last try below this makes six renames and 4.6 seconds of pauses, plus up to 0.4
    // seconds in each of the four deletions. When the result is false after these rounds, aTo may
    // already be gone.
    for (int pause : {100, 300, 1200, 2000}) {
        RetryPause(pause);
        DeleteFileWithRetries(aTo);
        if (QFile::rename(aFrom, aTo))
            return true;
    }
    RetryPause(1000);
    return QFile::rename(aFrom, aTo);
}

bool DeleteFileWithRetries(const QString &aFileName)
{
    return TryWithRetries([&aFileName] {
        // The result of the removal is ignored: what counts is that nothing stands at the name, so
        // a file that was never there is a success. exists() follows links and is false for a
        // dangling one, hence the separate link test.
        QFile::remove(aFileName);
        const QFileInfo info(aFileName);
        return !info.exists() && !info.isSymLink();
    });
}

bool TryWithRetries(const std::function<bool()> &aAttempt)
{
    // Five attempts with four pauses between them, none after the last, as nothing would follow
    // it. aAttempt must therefore bear being called again after a failure.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (aAttempt())
            return true;
        if (attempt < 5)
            RetryPause(100);
    }
    return false;
}

void DeleteTempFile(const QString &aFileName)
{
    if (!DeleteFileWithRetries(aFileName))
        throw EFileError(QStringLiteral("Could not delete temp file: ") + aFileName);
}

void CopyFileOrRaise(const QString &aFrom, const QString &aTo)
{
    QFile in(aFrom);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot copy file \"%1\" to \"%2\". %3").arg(aFrom, aTo, in.errorString()));
    const QByteArray bytes = in.readAll();
    // readAll returns what it got before a read error, so without this test a part of the file
    // would be saved as a whole copy.
    if (in.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot copy file \"%1\" to \"%2\". %3").arg(aFrom, aTo, in.errorString()));
    try {
        SaveFileSafely(aTo, bytes);
    } catch (const ESaveFailure &e) {
        throw EFileError(QStringLiteral("Cannot copy file \"%1\" to \"%2\". %3").arg(aFrom, aTo, e.Reason()));
    }
}

QString GetExeName()
{
    // Qt knows the program's path only once the application object exists; before that, the
    // system's link to the running executable is resolved.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

namespace {
// The program's own file version; Linux executables carry no version resource.
const char kProgramFileVersion[] = "1.4.0.0";
} // namespace

QString CutVersionText(const QString &aVersion, bool aWithBuild, bool aWithRelease, bool aWithMinor)
{
    QString s = aVersion;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    s.remove(QLatin1Char(' '));
    int keep = 4;
    // The first part left out decides, whatever the later flags say: without the minor number only
    // the major one stays, even when aWithBuild is true.
    if (!aWithMinor)
        keep = 1;
    else if (!aWithRelease)
        keep = 2;
    else if (!aWithBuild)
        keep = 3;
    else
        return s;
    qsizetype at = -1;
    for (int i = 0; i < keep; ++i) {
        at = s.indexOf(QLatin1Char('.'), at + 1);
        if (at < 0)
            return s;
    }
    return s.left(at);
}

QString GetFileVersionText(const QString &aFileName, bool aWithBuild, bool aWithRelease, bool aWithMinor)
{
    const QFileInfo info(aFileName);
    if (!info.exists())
        return QString();
    // Only the running program has a version text here; any other file gives an empty one. Both
    // paths are made canonical, so a link to the program is recognised as well.
    const QString exe = QFileInfo(GetExeName()).canonicalFilePath();
    if (exe.isEmpty() || info.canonicalFilePath() != exe)
        return QString();
    return CutVersionText(QString::fromLatin1(kProgramFileVersion), aWithBuild, aWithRelease, aWithMinor);
}

QString GetAppVersionText(bool aWithBuild, const QString &aSuffix, bool aWithRelease)
{
    return GetFileVersionText(GetExeName(), aWithBuild, aWithRelease, true) + aSuffix;
}

QString ProductDownloadAddress()
{
    return QStringLiteral("https://www.ostrivanplanner.net/download/");
}

QString FormatNewerVersionMessage()
{
    return QStringLiteral("This file was created with newer version of ZUV. Please download new version of "
                          "application from %1 to read this file. ")
               .arg(ProductDownloadAddress()) +
           QStringLiteral("\n\r\n\r") +
           QStringLiteral("If you still want to use this file in current version you can load it in new version, "
                          "select File->Save as... and save in previous major format to load in old version. Or "
                          "you can export to ZUV-XML and then import this XML in old version.");
}

bool IsRussianLocalization()
{
    // The program ships in English only; the language tag is that of the English texts.
    const QString tag = QStringLiteral("en");
    return tag.contains(QStringLiteral("ru")) || tag.contains(QStringLiteral("русский"));
}

void ValidateParamRange(int aValue, quint8 aLow, quint8 aHigh, const QString &aMessage, const QString &aText)
{
    // Both bounds are inclusive. aValue is an int, so that -1 or 300 is rejected as it stands
    // instead of first being wrapped into a byte.
    if (aValue >= aLow && aValue <= aHigh && aValue <= 255)
        return;
    const QString prefix = aMessage.isEmpty() ? QStringLiteral("Parameter value validation error: ") : aMessage;
    throw EArgumentError(prefix + aText);
}

// ---- XML navigation ----------------------------------------------------------------------

TXMLNode FindXMLNodeByPath(const QString &aPath, const TXMLNode &aNode)
{
    // An empty path names the starting node itself, even when that is null.
    if (aPath.isEmpty())
        return aNode;
    TXMLNode node = aNode;
    // Each name is looked up among the children of the node found before it, and the first one
    // missing ends the search with a null node. The split keeps empty parts, so a leading or
    // doubled "/" asks for a child with an empty name.
    for (const QString &name : aPath.split(QLatin1Char('/'))) {
        node = FindXMLChildByName(name, node);
        if (node.IsNull())
            return TXMLNode();
    }
    return node;
}

TXMLNode FindXMLChildByName(const QString &aName, const TXMLNode &aNode)
{
    // A null node is accepted and gives a null node, so lookups can be chained and tested once at
    // the end.
    return aNode.IsNull() ? TXMLNode() : aNode.Child(aName);
}
