/*
 * Reads and writes CSV records one at a time. TTextLineReader turns a device or a text into lines,
 * and TCSVRecord::Read joins lines until the enclosures balance. ParseText then cuts the joined
 * text into cells, and values are made from the cells only when something asks for them. A
 * malformed record throws with its text; where a quote never closes, the lines after it are first
 * given back to the reader. The functions at the end catch such errors and read the same text
 * again by looser rules.
 */
#include "conversion/CSVRecordReader.h"

#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"

#include <QDateTime>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// The message holds only an excerpt, while the full text is kept apart because the lenient reading
// starts again from it.
ECSVSyntaxError::ECSVSyntaxError(const QString &aRecordText)
    : Exception(QuotedExcerpt(aRecordText)), FRecordText(aRecordText)
{
}

// ---- Line reader -------------------------------------------------------------------------

namespace {
constexpr qint64 kChunkSize = 64 * 1024;

// The first CR or LF in aData[aFrom, aSize), aSize when there is none. Four characters are
// tested at once for any below U+000E, so that only lines with control characters take the
// slow road.
qsizetype FindLineBreak(const char16_t *aData, qsizetype aFrom, qsizetype aSize)
{
    // Always the next character not yet tested, in both the fast and the slow loop.
    qsizetype i = aFrom;
    for (;;) {
        for (; aSize - i >= 4; i += 4) {
            // Copied with memcpy because the address need not be aligned for a 64-bit read.
            quint64 four;
            std::memcpy(&four, aData + i, sizeof four);
            // Subtracting 0x000E sets a lane's top bit when the lane was smaller: 0x000A becomes
            // 0xFFFC, while 0x0041 becomes 0x0033. Lanes whose top bit was set before are masked
            // out. A borrow can mark the lane after a real hit as well, which is harmless, since
            // the marks only send the four characters to the exact test below.
            if ((four - 0x000E000E000E000EULL) & ~four & 0x8000800080008000ULL)
                break;
        }
        // Tests at most four characters one by one, then the fast loop resumes. A tab therefore
        // costs one slow round, and the same loop handles the last one to three characters.
        const qsizetype end = qMin(i + 4, aSize);
        for (; i < end; ++i)
            if (aData[i] == u'\n' || aData[i] == u'\r')
                return i;
        if (i >= aSize)
            return aSize;
    }
}

} // namespace

TTextLineReader::TTextLineReader(QIODevice *aDevice) : FDevice(aDevice) {}

TTextLineReader::TTextLineReader(const QString &aText) : FBuffer(aText) {}

// Adds the next decoded chunk to the buffer and returns false at the end of the input. It may drop
// the text already read and set FPos to 0, so an index into the buffer taken before the call is no
// longer valid after it.
bool TTextLineReader::Fill()
{
    // A reader made from a text has no device, so its buffer is the whole input.
    if (!FDevice)
        return false;
    // A chunk can decode to no text at all, for example when it ends inside its first multi-byte
    // character. Reading on makes true mean that there is new text.
    for (;;) {
        const QByteArray chunk = FDevice->read(kChunkSize);
        // An empty read stands for the end or for an error, and only atEnd tells them apart.
        // Without the test a broken read would pass for a complete, shorter file.
        if (chunk.isEmpty()) {
            if (!FDevice->atEnd())
                throw EReadError(QStringLiteral("Could not read the file: ") + FDevice->errorString());
            return false;
        }
        const QString text = FDecoder.decode(chunk);
        // Text already read is removed only when more is needed, so taking a line from the buffer
        // moves nothing.
        if (FPos > 0) {
            FBuffer.remove(0, FPos);
            FPos = 0;
        }
        FBuffer += text;
        if (!text.isEmpty())
            return true;
    }
}

// Reads from the device only when the buffer is used up. After true, at least one unread character
// stands at FPos.
bool TTextLineReader::HaveText()
{
    return FPos < FBuffer.size() || Fill();
}

bool TTextLineReader::EndOfStream()
{
    return !HaveText();
}

// An empty line has length 0 and still gives true; only the end of the input, reported as -1,
// gives false.
bool TTextLineReader::ReadLine(QString &aLine)
{
    aLine.clear();
    return AppendLine(aLine) >= 0;
}

// After true the buffer starts with whatever followed the line, normally its line break, and FPos
// is still 0. The limit is 262144 characters; shorter lines are copied by the caller.
bool TTextLineReader::TakeLongLine(QString &aText, qsizetype aLength)
{
    // A line of many chunks grew the buffer to hold it. Into an empty text the buffer itself
    // is moved, and a new one keeps the rest: the line is then held once, not twice.
    if (!aText.isEmpty() || FPos != 0 || aLength < 4 * kChunkSize)
        return false;
    // Taken before the move, which leaves nothing in the buffer to copy from.
    QString rest = FBuffer.mid(aLength);
    aText = std::move(FBuffer);
    aText.truncate(aLength);
    // Gives back the spare capacity, which came from the buffer's growth and its cut-off rest.
    aText.squeeze();
    FBuffer = std::move(rest);
    return true;
}

// Adds the next line to the text without its break and returns the line's length, or -1 at the
// end. CR, LF and CR LF each end one line, and a last line without a break counts too. Because the
// text is added to and not replaced, Read can join lines in place.
qsizetype TTextLineReader::AppendLine(QString &aText)
{
    if (!HaveText())
        return -1;
    ++FLinesRead;
    qsizetype i = FPos;
    for (;;) {
        const qsizetype size = FBuffer.size();
        // The search goes on from where it stopped, so a line spread over many chunks is scanned
        // once and not again from its start for each chunk.
        i = FindLineBreak(reinterpret_cast<const char16_t *>(FBuffer.constData()), i, size);
        if (i < size)
            break;
        // Fill moves the unread text to the front of the buffer.
        const qsizetype offset = i - FPos;
        if (!Fill()) {
            if (!TakeLongLine(aText, offset))
                aText += QStringView(FBuffer).mid(FPos);
            // After a moved line the buffer is the empty rest and this gives 0; otherwise it marks
            // all text as read.
            FPos = FBuffer.size();
            return offset;
        }
        // The offset from FPos is still right after Fill has shifted the text, while the old index
        // may not be.
        i = FPos + offset;
    }
    const qsizetype length = i - FPos;
    // The moved line left its break as the first character of the new buffer.
    if (TakeLongLine(aText, length))
        i = 0;
    else
        aText += QStringView(FBuffer).mid(FPos, length);
    FPos = i + 1;
    if (FBuffer.at(i) == QLatin1Char('\r')) {
        // The LF of a CR LF pair may stand at the start of the next chunk. Without this read it
        // would later be taken for an empty line of its own.
        if (FPos >= FBuffer.size())
            Fill();
        if (FPos < FBuffer.size() && FBuffer.at(FPos) == QLatin1Char('\n'))
            ++FPos;
    }
    return length;
}

// Makes the text the next to be read and takes its lines off the count, so that LinesRead stays
// right for later messages. Each line given back must end with a break, or the last one would run
// into the unread text.
void TTextLineReader::PutBack(const QString &aText, qint64 aLines)
{
    FLinesRead -= aLines;
    // The text read last usually still stands before the position: it is written over that,
    // so that giving back a line or two costs those lines, not the rest of the buffer.
    if (aText.size() <= FPos) {
        // With FPos at 10, a text of 4 characters goes to places 6 to 9 and reading resumes at 6.
        // It need not equal what stood there: the breaks may have changed to LF.
        FPos -= aText.size();
        std::copy(aText.cbegin(), aText.cend(), FBuffer.begin() + FPos);
        return;
    }
    // Fill has already dropped the older text, so there is no room before the position and the
    // buffer is built anew.
    FBuffer = aText + FBuffer.mid(FPos);
    FPos = 0;
}

// ---- Conversions of field texts -----------------------------------------------------------

namespace {

// Marked noreturn, so GetFieldAsBoolean can end with this call instead of a return value.
[[noreturn]] void ThrowConvert(const QString &aText, const char *aWhat)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(aText, QLatin1String(aWhat)));
}

// Reads up to aMax digits; false when there are none.
bool ReadNumber(const QString &aText, qsizetype &aPos, int aMax, int &aValue)
{
    const qsizetype start = aPos;
    aValue = 0;
    // isDigit also accepts the digits of other scripts, for which subtracting '0' would give
    // nonsense; the limit of 128 keeps only ASCII ones.
    while (aPos < aText.size() && aPos - start < aMax && aText.at(aPos).isDigit()
           && aText.at(aPos).unicode() < 128) {
        aValue = aValue * 10 + (aText.at(aPos).unicode() - '0');
        ++aPos;
    }
    return aPos > start;
}

// The date in the order of the short date format, separated by the date separator.
bool TryTextToDate(const QString &aText, const TFormatSettings &aSettings, TDateTime &aValue)
{
    // Each letter counts at its first occurrence, so "dd.mm.yyyy" gives the order "dmy". A format
    // that lacks one of the three falls back to month, day, year.
    QString order;
    for (const QChar c : aSettings.ShortDateFormat.toLower()) {
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    }
    if (order.size() != 3)
        order = QStringLiteral("mdy");
    const QStringList parts = aText.split(aSettings.DateSeparator);
    if (parts.size() != 3)
        return false;
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        qsizetype pos = 0;
        int v = 0;
        // A part must be digits from end to end: an empty part, "5a" or a part of five digits
        // fails the whole date.
        if (!ReadNumber(parts[k], pos, 4, v) || pos != parts[k].size())
            return false;
        if (order[k] == QLatin1Char('y')) {
            y = v;
            // The number of digits decides, not the value: "49" becomes 2049 and "50" becomes
            // 1950, but "0049" stays the year 49.
            if (parts[k].size() <= 2)
                y += y < 50 ? 2000 : 1900;
        } else if (order[k] == QLatin1Char('m')) {
            m = v;
        } else {
            d = v;
        }
    }
    return TryEncodeDate(y, m, d, aValue);
}

// Takes one to three numbers of up to two digits, with an optional morning or afternoon marker at
// the end. Parts that are left out are 0, so "9" alone is nine o'clock.
bool TryTextToTime(const QString &aText, const TFormatSettings &aSettings, TDateTime &aValue)
{
    QString s = Trim(aText);
    // -1 stands for no marker and so for a 24-hour clock, 0 for morning, 1 for afternoon.
    int pm = -1;
    const QString upper = s.toUpper();
    for (const auto &[marker, isPM] : {std::pair{aSettings.TimeAMString.toUpper(), 0},
                                       std::pair{aSettings.TimePMString.toUpper(), 1},
                                       std::pair{QStringLiteral("AM"), 0}, std::pair{QStringLiteral("PM"), 1}}) {
        // Every text ends with an empty string, so an empty marker must be passed over or it would
        // match first.
        if (!marker.isEmpty() && upper.endsWith(marker)) {
            pm = isPM;
            s = Trim(s.left(s.size() - marker.size()));
            break;
        }
    }
    const QStringList parts = s.split(aSettings.TimeSeparator);
    if (parts.isEmpty() || parts.size() > 3)
        return false;
    int values[3] = {0, 0, 0};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        qsizetype pos = 0;
        if (!ReadNumber(parts[k], pos, 2, values[k]) || pos != parts[k].size())
            return false;
    }
    int h = values[0];
    if (pm >= 0) {
        if (h < 1 || h > 12)
            return false;
        // The hour 12 counts as 0 before the half day is added: 12 AM gives 0, 12 PM gives 12 and
        // 3 PM gives 15.
        h = h % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(h, values[1], values[2], 0, aValue);
}

// Accepts a date, a date and a time after the first blank, or a time alone. Whether the first word
// holds the date separator decides between them.
bool TryTextToDateTime(const QString &aText, const TFormatSettings &aSettings, TDateTime &aValue)
{
    const QString s = Trim(aText);
    if (s.isEmpty())
        return false;
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QString first = blank < 0 ? s : s.left(blank);
    TDateTime date = 0, time = 0;
    if (first.contains(aSettings.DateSeparator)) {
        if (!TryTextToDate(first, aSettings, date))
            return false;
        // The whole text, not just its first word, goes to the time reader in the other branch, so
        // that "9:30 PM" keeps its marker.
        if (blank >= 0 && !TryTextToTime(s.mid(blank + 1), aSettings, time))
            return false;
    } else if (!TryTextToTime(s, aSettings, time)) {
        return false;
    }
    // In a TDateTime the fraction is the time of day even before day zero, so it counts away from
    // zero: day -2 at six in the morning is -2.25, not -1.75.
    aValue = date < 0 ? date - time : date + time;
    return true;
}

} // namespace

// ---- Record --------------------------------------------------------------------------------

namespace {

// The lanes of four UTF-16 units read at once that are zero, each marked by its top bit alone
// (no borrow marks a lane after a zero one, as the shorter test does).
constexpr quint64 ZeroLanes(quint64 aFour)
{
    // Adding 0x7FFF to the low 15 bits sets a lane's top bit unless they are all zero, and cannot
    // carry into the next lane. Lane 0x0000 ends as 0x8000 after the inversion, lane 0x0001 as 0.
    constexpr quint64 kLow15 = 0x7FFF7FFF7FFF7FFFULL;
    return ~(((aFour & kLow15) + kLow15) | aFour | kLow15);
}

// The first aChar in aText from aFrom on, -1 when there is none; four characters are tested at
// once. QStringView's own search for one character takes the road of a substring search, a
// cost for every field.
qsizetype IndexOfChar(QStringView aText, QChar aChar, qsizetype aFrom)
{
    const char16_t *data = aText.utf16();
    const char16_t c = aChar.unicode();
    // The multiplication copies the character into all four lanes, so a comma gives
    // 0x002C002C002C002C.
    const quint64 pattern = c * 0x0001000100010001ULL;
    const qsizetype n = aText.size();
    qsizetype i = aFrom;
    for (; n - i >= 4; i += 4) {
        quint64 four;
        std::memcpy(&four, data + i, sizeof four);
        // The exclusive or turns matching lanes to zero. On a little-endian machine the first
        // character is the lowest lane, whose mark is bit 15; the third is marked at bit 47, and
        // 47 / 16 gives 2.
        if (const quint64 found = ZeroLanes(four ^ pattern))
            return i + (std::endian::native == std::endian::little ? std::countr_zero(found) : std::countl_zero(found)) / 16;
    }
    for (; i < n; ++i)
        if (data[i] == c)
            return i;
    return -1;
}

// How many times aChar stands in aText.
qsizetype CountChar(QStringView aText, QChar aChar)
{
    const char16_t *data = aText.utf16();
    const char16_t c = aChar.unicode();
    const quint64 pattern = c * 0x0001000100010001ULL;
    const qsizetype n = aText.size();
    qsizetype count = 0, i = 0;
    for (; n - i >= 4; i += 4) {
        quint64 four;
        std::memcpy(&four, data + i, sizeof four);
        // There is exactly one bit for each match, so the number of set bits is the number of
        // matches.
        if (const quint64 found = ZeroLanes(four ^ pattern))
            count += std::popcount(found);
    }
    for (; i < n; ++i)
        count += data[i] == c;
    return count;
}

// The start of the field a separator at the end of a record adds: a null value, no text.
constexpr qsizetype kNullCell = -1;

// The text a value of type QString holds, without a copy.
const QString &HeldString(const QVariant &aValue)
{
    // The value must hold a QString, which callers test first; with another type the cast would
    // read foreign memory. The reference lasts no longer than the value.
    return *static_cast<const QString *>(aValue.constData());
}

} // namespace

TCSVRecord::TCSVRecord()
{
    FFormatSettings = TEnvironment::Get().FormatSettings();
    FMaxRecordLength = 0;
    FForceFieldCount = 0;
    UseRFC4180();
    Clear();
}

TCSVRecord::~TCSVRecord() = default;

// The fields are set directly. The setters compare each new character with the others still in
// force and could refuse one halfway through the change.
void TCSVRecord::UseRFC4180()
{
    FFieldSeparator = QLatin1Char(',');
    FFieldEnclosure = QLatin1Char('"');
    FForceAllFieldsEnclosure = true;
    FNewLineInFields = QStringLiteral("\r\n");
    FIgnoreFSAtEOL = false;
    FIgnoreWhiteSpaces = false;
    FIgnoreEmptyLines = false;
    FCommentaryChar = QChar();
}

// Without a source the record goes back to its defaults and is emptied.
void TCSVRecord::Assign(const TCSVRecord *aSource)
{
    if (!aSource) {
        FFormatSettings = TEnvironment::Get().FormatSettings();
        UseRFC4180();
        FMaxRecordLength = 0;
        FForceFieldCount = 0;
        Clear();
        return;
    }
    FFieldSeparator = aSource->FFieldSeparator;
    FFieldEnclosure = aSource->FFieldEnclosure;
    FIgnoreWhiteSpaces = aSource->FIgnoreWhiteSpaces;
    FIgnoreFSAtEOL = aSource->FIgnoreFSAtEOL;
    FMaxRecordLength = aSource->FMaxRecordLength;
    FForceFieldCount = aSource->FForceFieldCount;
    FIgnoreEmptyLines = aSource->FIgnoreEmptyLines;
    FFormatSettings = aSource->FFormatSettings;
    FCommentaryChar = aSource->FCommentaryChar;
    // The source's cells point into its own texts, so its values are made first and only those are
    // copied. Dropping the cells here keeps this record from making values out of its old text
    // later.
    aSource->MakeValues();
    DropTexts();
    FFields = aSource->FFields;
}

// Follows FieldCount and GetField: with a forced count, missing fields are passed as null and
// surplus ones are left out.
void TCSVRecord::ForEach(const std::function<void(const QVariant &, int)> &aProc) const
{
    if (!aProc)
        return;
    const int n = FieldCount();
    for (int i = 0; i < n; ++i)
        aProc(GetField(i), i);
}

// Returns false without a reader or at the end of the input. Lines are joined while the number of
// enclosures is odd: the line a,"b has one, and a following c" makes it two and completes the
// record.
bool TCSVRecord::Read(TTextLineReader *aFrom)
{
    Clear();
    if (!aFrom || aFrom->EndOfStream())
        return false;

    // Emptied, not released: the storage serves the next record.
    QString &text = FText;
    bool balanced = true;
    bool skip = false;
    do {
        text.resize(0);
        FLineStarts.resize(0);
        qint64 length = 0;
        // Counted line by line: recounting the whole joined text would make a stray
        // quote at the top of a long file quadratic.
        qint64 enclosures = 0;
        do {
            // Line starts are kept so that a position in the joined text can later be traced to
            // its line.
            const qsizetype start = text.size();
            FLineStarts.append(start);
            const qsizetype lineLength = qMax<qsizetype>(aFrom->AppendLine(text), 0);
            length += lineLength;
            // A limit of 0 means none. The breaks added between joined lines count towards the
            // length as well.
            if (FMaxRecordLength > 0 && length > FMaxRecordLength)
                throw ECSVMaxRecordLength(QString());
            // Without an enclosure character the count stays 0, so each line is a record of its
            // own.
            if (!FFieldEnclosure.isNull())
                enclosures += CountChar(QStringView(text).sliced(start, lineLength), FFieldEnclosure);
            balanced = enclosures % 2 == 0;
            // The record holds this text in place of the file's own break. It is added even when
            // no line follows, which GiveBackLinesAfter allows for.
            if (!balanced && !FNewLineInFields.isEmpty()) {
                text += FNewLineInFields;
                length += FNewLineInFields.size();
            }
        } while (!aFrom->EndOfStream() && !balanced);
        skip = (FIgnoreEmptyLines && length == 0)
               || (!FCommentaryChar.isNull() && length > 0 && text.startsWith(FCommentaryChar));
    } while (skip && !aFrom->EndOfStream());

    if (!balanced) {
        // Only the first line is taken: the lines after it had an even number of enclosures
        // each, or one of them would have closed the record, so they read as records of their
        // own and this happens once per input.
        FUnclosedLine = 0;
        // The argument is evaluated before the throw, so the lines are back in the reader when the
        // caller sees the error.
        throw ECSVWrongFieldEnclosing(GiveBackLinesAfter(aFrom, 0, false));
    }
    try {
        ParseText();
    } catch (const ECSVSyntaxError &) {
        // An enclosure that closes on a later line than it opened, where no field can end, was
        // paired with the stray enclosure of another line: its own line never closes it. The
        // record ends with that line and the lines after it are read again, so each stray
        // enclosure costs its own line and the records between them are read as written.
        if (FBadEnclosureOpen < 0 || FLineStarts.size() < 2)
            throw;
        const auto lineOf = [&](qsizetype aPos) {
            return std::upper_bound(FLineStarts.cbegin(), FLineStarts.cend(), aPos) - FLineStarts.cbegin() - 1;
        };
        const qsizetype openLine = lineOf(FBadEnclosureOpen);
        // An error within a single line is plain bad syntax: no other line is involved and none is
        // given back.
        if (lineOf(FBadEnclosureClose) == openLine)
            throw;
        // Counted from 0 within the record; ReadHandEditedCSVRecord adds it to the number of the
        // record's first line.
        FUnclosedLine = static_cast<int>(openLine);
        throw ECSVWrongFieldEnclosing(GiveBackLinesAfter(aFrom, openLine, true));
    }
    return true;
}

QString TCSVRecord::GiveBackLinesAfter(TTextLineReader *aFrom, qsizetype aLine, bool bBalanced)
{
    // Every line of FText but a balanced record's last was followed by the line-break text.
    const qsizetype breakLength = FNewLineInFields.size();
    const qsizetype lines = FLineStarts.size();
    const QString &text = FText;
    const qsizetype textEnd = text.size() - (bBalanced ? 0 : breakLength);
    if (aLine + 1 < lines) {
        QString rest;
        rest.reserve(text.size() - FLineStarts[aLine + 1]);
        for (qsizetype k = aLine + 1; k < lines; ++k) {
            const qsizetype end = k + 1 < lines ? FLineStarts[k + 1] - breakLength : textEnd;
            rest += QStringView(text).sliced(FLineStarts[k], end - FLineStarts[k]);
            // This is harmless after a file's last line, even if it had no break there, because
            // AppendLine reports no empty line after a final break.
            rest += QLatin1Char('\n');
        }
        aFrom->PutBack(rest, lines - aLine - 1);
    }
    const qsizetype end = aLine + 1 < lines ? FLineStarts[aLine + 1] - breakLength : textEnd;
    return text.left(qMax<qsizetype>(end, 0));
}

// FText is left alone on purpose: ParseText calls this first and then parses that text, and its
// errors quote it.
void TCSVRecord::Clear()
{
    FFields.clear();
    FValuesMade = true;
    // Emptied, not released: the storage serves the next record.
    FCells.clear();
    FCellTexts.resize(0);
    FDroppedNULs.clear();
}

// Cells keep offsets and not views, because FCellTexts may move in memory while it grows.
void TCSVRecord::AddCell(qsizetype aStart, QStringView aText, bool aEnclosed)
{
    // A text read as it stands is a view into FText; another is copied to FCellTexts.
    if (aStart >= 0) {
        FCells.push_back({aStart, static_cast<quint64>(aText.size()), aEnclosed, false});
    } else {
        // The size before the text is added is the place where the text will start.
        FCells.push_back({FCellTexts.size(), static_cast<quint64>(aText.size()), aEnclosed, true});
        FCellTexts += aText;
    }
}

// Splits FText into cells; a,"b""c", gives a, then b"c, then a null field for the separator at the
// end. An empty text gives no field. On an error the record is left empty and the exception goes
// on.
void TCSVRecord::ParseText()
{
    Clear();
    const QStringView aText(FText);
    const qsizetype len = aText.size();
    // Searched once for the whole record, so that fields are copied for this reason only in the
    // rare record that holds a NUL.
    const bool hasNUL = IndexOfChar(aText, QChar(0), 0) >= 0;
    if (!FCommentaryChar.isNull() && len > 0 && aText.at(0) == FCommentaryChar) {
        // The record stays without fields, and the line is only passed on.
        CommentaryLine(FText);
        return;
    }
    const QChar sep = FFieldSeparator;
    const QChar enc = FFieldEnclosure;
    // Read looks at these after a syntax error, so positions left from an earlier record must not
    // remain.
    FBadEnclosureOpen = FBadEnclosureClose = -1;
    // The text of a field with doubled enclosures or NULs, as read.
    QString changed;
    FValuesMade = false;
    try {
        qsizetype pos = 0;
        bool any = false, lastAtSep = false, lastEnclosed = false, lastEmpty = false;
        while (pos < len) {
            if (FIgnoreWhiteSpaces)
                while (pos < len && aText.at(pos) == QLatin1Char(' '))
                    ++pos;
            QStringView field;
            bool atSep = false, enclosed = false, inText = true;
            const qsizetype start = pos;
            if (start >= len) {
                // blanks only: an empty, unenclosed field without separator
            } else if (!enc.isNull() && aText.at(start) == enc) {
                qsizetype i = start + 1;
                bool doubledAny = false;
                for (;;) {
                    // Everything up to the next enclosure is field text, including separators and
                    // line breaks.
                    const qsizetype j = IndexOfChar(aText, enc, i);
                    if (j < 0)
                        throw ECSVWrongFieldEnclosing(FText);
                    const bool doubled = j + 1 < len && aText.at(j + 1) == enc;
                    // Most fields are one piece: a view of the record, without a copy.
                    if (!doubledAny && !doubled) {
                        field = aText.sliced(i, j - i);
                    } else {
                        // The buffer is emptied at the first doubled enclosure only; later pieces
                        // of the same field are added to it. For "a""b" it collects a, then one
                        // quote, then b.
                        if (!doubledAny)
                            changed.resize(0);
                        doubledAny = true;
                        changed += aText.sliced(i, j - i);
                    }
                    if (doubled) {
                        changed += enc;
                        i = j + 2;
                        continue;
                    }
                    i = j + 1;
                    break;
                }
                if (doubledAny) {
                    // This view lasts only until the buffer is used for the next field, so AddCell
                    // has to copy the text.
                    field = changed;
                    inText = false;
                }
                if (FIgnoreWhiteSpaces)
                    while (i < len && aText.at(i) == QLatin1Char(' '))
                        ++i;
                // Only a separator or the end of the record may follow a closing enclosure. The
                // two positions let Read find out whether the field crossed a line.
                if (i < len && aText.at(i) != sep) {
                    FBadEnclosureOpen = start;
                    FBadEnclosureClose = i;
                    throw ECSVSyntaxError(FText);
                }
                atSep = i < len;
                pos = atSep ? i + 1 : len;
                enclosed = true;
            } else {
                const qsizetype j = IndexOfChar(aText, sep, start);
                const QStringView piece = j < 0 ? aText.sliced(start) : aText.sliced(start, j - start);
                if (j < 0) {
                    pos = len;
                } else {
                    atSep = true;
                    pos = j + 1;
                }
                // A text such as 5" pipe ends here. The positions stay at -1, so Read passes this
                // error on without giving lines back.
                if (!enc.isNull() && IndexOfChar(piece, enc, 0) >= 0)
                    throw ECSVSyntaxError(FText);
                field = FIgnoreWhiteSpaces ? TrimmedView(piece) : piece;
            }
            if (hasNUL) {
                // A copy comes first, because the field may be a view of the very buffer that is
                // overwritten below.
                QString text = field.toString();
                if (const int dropped = RemoveNULs(text)) {
                    // The field is not added yet, so the present number of cells is its index.
                    FDroppedNULs.append({static_cast<int>(FCells.size()), dropped});
                    changed = text;
                    field = changed;
                    inText = false;
                }
            }
            lastEmpty = field.isEmpty();
            AddCell(inText ? field.data() - aText.data() : -1, field, enclosed);
            any = true;
            lastAtSep = atSep;
            lastEnclosed = enclosed;
        }
        if (any && lastAtSep) {
            // The record a,b, has three fields, the last one null, or two when a separator at the
            // end is to be ignored.
            if (!FIgnoreFSAtEOL)
                FCells.push_back({kNullCell, 0, false, false});
        } else if (FIgnoreWhiteSpaces && any && !lastEnclosed && lastEmpty) {
            // With blanks ignored, blanks after the last separator made an empty field, which is
            // taken off again. A record of nothing but blanks ends up with no field.
            FCells.pop_back();
        }
    } catch (...) {
        Clear();
        throw;
    }
}

// Turns the cells into values on first use, although it is const. TextToValue must not ask this
// record for a value: the flag is not set until the end, so that would start the whole conversion
// again.
void TCSVRecord::MakeValues() const
{
    if (FValuesMade)
        return;
    // TextToValue may be a descendant's; it sees every field in order, as a parse gives them.
    TCSVRecord *self = const_cast<TCSVRecord *>(this);
    try {
        FFields.reserve(static_cast<qsizetype>(FCells.size()));
        for (size_t i = 0; i < FCells.size(); ++i)
            FFields.append(FCells[i].Start == kNullCell
                               ? QVariant()
                               : self->TextToValue(static_cast<int>(i), FieldText(static_cast<int>(i)).toString(),
                                                   FCells[i].Enclosed != 0));
    } catch (...) {
        // A partial list must not stay. The flag is still false, so the next call starts from the
        // first cell.
        FFields.clear();
        throw;
    }
    FValuesMade = true;
}

// Called before a value is changed or the list resized. Values are made while the cells still
// exist; from then on they are the only copy, and FieldText returns nothing.
void TCSVRecord::DropTexts()
{
    MakeValues();
    FCells.clear();
    FCellTexts.resize(0);
}

// Unlike GetField this makes no values and does not throw: a bad index, a null field and a record
// whose values were set directly all give a null view. The view is good only until the record is
// read or changed again.
QStringView TCSVRecord::FieldText(int aIndex) const
{
    if (aIndex < 0 || static_cast<size_t>(aIndex) >= FCells.size())
        return QStringView();
    const TCell &cell = FCells[static_cast<size_t>(aIndex)];
    if (cell.Start == kNullCell)
        return QStringView();
    return QStringView(cell.InCellTexts ? FCellTexts : FText).sliced(cell.Start, static_cast<qsizetype>(cell.Length));
}

// Ends the record with CR LF, whatever break is used inside fields.
void TCSVRecord::Write(QTextStream *aTo) const
{
    if (!aTo)
        return;
    const QString text = AsText();
    if (FIgnoreEmptyLines && text.isEmpty())
        return;
    *aTo << text << QLatin1String("\r\n");
}

QString TCSVRecord::AsText() const
{
    MakeValues();
    const QChar sep = FFieldSeparator;
    const QChar enc = FFieldEnclosure;
    const int count = static_cast<int>(FFields.size());
    // A forced count cuts off surplus fields here, and the loop further down fills up missing
    // ones. With a count of 3, five fields give three, and two fields give two plus an empty one.
    const int n = FForceFieldCount > 0 && FForceFieldCount < count ? FForceFieldCount : count;
    QString s;
    for (int i = 0; i < n; ++i) {
        QString t = ValueToText(i, FFields.at(i));
        if (FIgnoreWhiteSpaces)
            t = Trim(t);
        if (!enc.isNull()
            && (FForceAllFieldsEnclosure || t.contains(QLatin1Char(' ')) || t.contains(sep) || t.contains(enc)
                || t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')))) {
            // Doubling comes before the outer pair is added, or that pair would be doubled as
            // well: a"b becomes "a""b".
            t.replace(enc, QString(2, enc));
            t = enc + t + enc;
        }
        if (i > 0)
            s += sep;
        s += t;
    }
    for (int k = count; k < FForceFieldCount; ++k) {
        // With no fields at all the first filler must not follow a separator, or the record would
        // gain one field.
        if (k > 0)
            s += sep;
        if (!enc.isNull())
            s += QString(2, enc);
    }
    // Reading with the same setting ignores this separator again, so it adds no field.
    if (FIgnoreFSAtEOL)
        s += sep;
    return s;
}

// The text is taken as a single record: line breaks outside enclosures do not end it. Errors come
// straight from ParseText.
void TCSVRecord::SetAsText(const QString &aText)
{
    FText = aText;
    ParseText();
}

int TCSVRecord::FieldCount() const
{
    if (FForceFieldCount > 0)
        return FForceFieldCount;
    // The cells already tell the number, so counting does not force the values to be made.
    return static_cast<int>(FValuesMade ? FFields.size() : FCells.size());
}

// Added fields are null. Under a forced count, only that same count is accepted.
void TCSVRecord::SetFieldCount(int aCount)
{
    if (aCount < 0 || (FForceFieldCount > 0 && aCount != FForceFieldCount))
        throw EArgumentError(QStringLiteral("FieldCount<>ForceFieldCount or negative"));
    DropTexts();
    FFields.resize(aCount);
}

void TCSVRecord::CheckIndex(int aIndex) const
{
    if (aIndex < 0 || aIndex >= FieldCount())
        throw EArgumentOutOfRangeException(QStringLiteral("Index out of bounds"));
}

// An empty text comes back as null, so callers cannot tell an empty field from a missing one.
// Indexes between the fields read and a forced count are null too; others out of range throw.
QVariant TCSVRecord::GetField(int aIndex) const
{
    MakeValues();
    if (FForceFieldCount > 0 && aIndex >= FFields.size() && aIndex < FForceFieldCount)
        return QVariant();
    CheckIndex(aIndex);
    const QVariant &v = FFields.at(aIndex);
    if (v.typeId() == QMetaType::QString && HeldString(v).isEmpty())
        return QVariant();
    return v;
}

void TCSVRecord::SetField(int aIndex, const QVariant &aValue)
{
    // Checked first, so that a bad index leaves the cells and their texts as they were.
    CheckIndex(aIndex);
    DropTexts();
    // A forced count can allow an index beyond the fields present; those in between become null.
    if (aIndex >= FFields.size())
        FFields.resize(aIndex + 1);
    FFields[aIndex] = aValue;
}

QString TCSVRecord::GetFieldAsString(int aIndex) const
{
    // GetField without copying the value.
    MakeValues();
    // Goes through ValueToText with a null value, so the result matches what GetField would return
    // for this index.
    if (FForceFieldCount > 0 && aIndex >= FFields.size() && aIndex < FForceFieldCount)
        return ValueToText(aIndex, QVariant());
    CheckIndex(aIndex);
    const QVariant &v = FFields.at(aIndex);
    if (v.typeId() == QMetaType::QString && HeldString(v).isEmpty())
        return ValueToText(aIndex, QVariant());
    return ValueToText(aIndex, v);
}

// Removes the thousand separators for all numeric getters: with a comma as separator, 1,234 is
// read as 1234.
QString TCSVRecord::NumberText(int aIndex) const
{
    QString s = GetFieldAsString(aIndex);
    if (!FFormatSettings.ThousandSeparator.isNull())
        s.remove(FFormatSettings.ThousandSeparator);
    return s;
}

// Empty fields, fractions and values outside 32 bits all throw EConvertError.
qint32 TCSVRecord::GetFieldAsInteger(int aIndex) const
{
    const QString s = NumberText(aIndex);
    bool ok = false;
    const qint32 v = s.toInt(&ok, 10);
    if (!ok)
        ThrowConvert(s, "integer value");
    return v;
}

qint64 TCSVRecord::GetFieldAsInt64(int aIndex) const
{
    const QString s = NumberText(aIndex);
    bool ok = false;
    const qint64 v = s.toLongLong(&ok, 10);
    if (!ok)
        ThrowConvert(s, "integer value");
    return v;
}

quint32 TCSVRecord::GetFieldAsCardinal(int aIndex) const
{
    const QString s = NumberText(aIndex);
    bool ok = false;
    // For a text with a minus sign ok stays false, so it is refused by the test below without
    // relying on how toUInt treats signs.
    const quint32 v = Trim(s).startsWith(QLatin1Char('-')) ? 0 : s.toUInt(&ok, 10);
    if (!ok)
        ThrowConvert(s, "integer value");
    return v;
}

quint64 TCSVRecord::GetFieldAsUInt64(int aIndex) const
{
    const QString s = NumberText(aIndex);
    bool ok = false;
    const quint64 v = Trim(s).startsWith(QLatin1Char('-')) ? 0 : s.toULongLong(&ok, 10);
    if (!ok)
        ThrowConvert(s, "integer value");
    return v;
}

double TCSVRecord::GetFieldAsFloat(int aIndex) const
{
    const QString s = NumberText(aIndex);
    double v = 0;
    if (!TryTextToFloatWithSeparator(s, FFormatSettings.DecimalSeparator, v))
        ThrowConvert(s, "floating point value");
    return v;
}

// The currency symbol may stand before or after the number and often leaves a blank behind, hence
// the second trim. Rounding turns 1.23456 into 1.2346.
double TCSVRecord::GetFieldAsCurrency(int aIndex) const
{
    QString s = NumberText(aIndex);
    const QString symbol = FFormatSettings.Locale.currencySymbol();
    if (!symbol.isEmpty())
        s.remove(symbol);
    s = Trim(s);
    double v = 0;
    if (!TryTextToFloatWithSeparator(s, FFormatSettings.DecimalSeparator, v))
        ThrowConvert(s, "floating point value");
    // A currency keeps four decimals.
    return std::round(v * 10000.0) / 10000.0;
}

TDateTime TCSVRecord::GetFieldAsDateTime(int aIndex) const
{
    // Not NumberText: in many locales the thousand separator is also the date separator, and
    // 11.03.2024 would lose its dots.
    const QString s = GetFieldAsString(aIndex);
    TDateTime v = 0;
    if (!TryTextToDateTime(s, FFormatSettings, v))
        ThrowConvert(s, "date and time");
    return v;
}

// A whole number counts as true unless it is 0, which covers the -1 that ValueToText writes.
// Otherwise only the words True and False are accepted; an empty field throws.
bool TCSVRecord::GetFieldAsBoolean(int aIndex) const
{
    const QString s = GetFieldAsString(aIndex);
    bool ok = false;
    const qint64 n = Trim(s).toLongLong(&ok, 10);
    if (ok)
        return n != 0;
    if (AnsiSameText(s, QStringLiteral("True")))
        return true;
    if (AnsiSameText(s, QStringLiteral("False")))
        return false;
    ThrowConvert(s, "boolean value");
}

QString TCSVRecord::ValueToText(int aIndex, const QVariant &aValue) const
{
    Q_UNUSED(aIndex);
    if (!aValue.isValid())
        return QString();
    switch (aValue.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
        return QString::number(aValue.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return QString::number(aValue.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // The general text has a point, which is replaced by the configured separator that
        // GetFieldAsFloat expects.
        QString t = FloatToGeneralText(aValue.toDouble());
        t.replace(QLatin1Char('.'), FFormatSettings.DecimalSeparator);
        return t;
    }
    case QMetaType::QDateTime:
        return FormatDateTime(QStringLiteral("c"), QDateTimeToDateTime(aValue.toDateTime()), FFormatSettings);
    case QMetaType::Bool:
        return aValue.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::QString:
        return HeldString(aValue);
    default:
        return aValue.toString();
    }
}

void TCSVRecord::CommentaryLine(const QString &aLine)
{
    Q_UNUSED(aLine);
}

// Keeps the text as it is. The index and the enclosed flag are there for descendants that choose a
// type by them.
QVariant TCSVRecord::TextToValue(int aIndex, const QString &aText, bool aEnclosed)
{
    Q_UNUSED(aIndex);
    Q_UNUSED(aEnclosed);
    return QVariant(aText);
}

// Blanks and line breaks have a meaning of their own in reading, and the special characters must
// differ from one another. To use the present enclosure as separator, change the enclosure first.
void TCSVRecord::SetFieldSeparator(QChar aValue)
{
    if (aValue.isNull() || aValue == QLatin1Char(' ') || aValue == QLatin1Char('\n') || aValue == QLatin1Char('\r')
        || (!FFieldEnclosure.isNull() && aValue == FFieldEnclosure)
        || (!FCommentaryChar.isNull() && aValue == FCommentaryChar))
        throw ECSVCharNotAllowed(QStringLiteral("Field separator char not allowed"));
    FFieldSeparator = aValue;
}

// A null character is allowed and switches enclosing off, for reading as well as for writing.
void TCSVRecord::SetFieldEnclosure(QChar aValue)
{
    if (!aValue.isNull()
        && (aValue == QLatin1Char(' ') || aValue == QLatin1Char('\n') || aValue == QLatin1Char('\r')
            || aValue == FFieldSeparator || aValue == FCommentaryChar))
        throw ECSVCharNotAllowed(QStringLiteral("Enclosure char not allowed"));
    FFieldEnclosure = aValue;
}

// A null character switches commentary lines off.
void TCSVRecord::SetCommentaryChar(QChar aValue)
{
    if (!aValue.isNull()
        && (aValue == QLatin1Char(' ') || aValue == QLatin1Char('\n') || aValue == QLatin1Char('\r')
            || aValue == FFieldSeparator || aValue == FFieldEnclosure))
        throw ECSVCharNotAllowed(QStringLiteral("Commentary char not allowed"));
    FCommentaryChar = aValue;
}

// Accepts text that ParseText refuses. An enclosure counts only as the first character of a field,
// and text after the closing one is kept: "a"b,c gives ab and c, while 5" pipe keeps its quote.
void ReadCSVRecordLeniently(TCSVRecord &aRecord, const QString &aText)
{
    const QChar separator = aRecord.FieldSeparator();
    const QChar enclosure = aRecord.FieldEnclosure();
    QStringList fields;
    QString field;
    bool enclosed = false;
    bool atStart = true;
    // After an enclosure that never closes every enclosure is text: all after it are doubled
    // pairs, and reading on from each again would take time growing with its square.
    bool enclosuresAsText = enclosure.isNull();
    qsizetype openedAt = 0;
    const qsizetype n = aText.size();
    for (qsizetype i = 0;; ++i) {
        // The end was reached inside an enclosure. Fields before it stay, and x,"ab,c ends up as
        // x, then "ab, then c.
        if (i >= n) {
            if (!enclosed)
                break;
            // The field is read again from its opening enclosure, which it keeps as text.
            enclosed = false;
            enclosuresAsText = true;
            field.clear();
            i = openedAt;
        }
        const QChar c = aText[i];
        if (enclosed) {
            if (c != enclosure)
                field += c;
            else if (i + 1 < n && aText[i + 1] == enclosure)
                field += aText[++i];
            else
                enclosed = false;
        } else if (c == separator) {
            fields << field;
            field.clear();
            atStart = true;
            continue;
        } else if (atStart && !enclosuresAsText && c == enclosure) {
            enclosed = true;
            openedAt = i;
        } else {
            field += c;
        }
        atStart = false;
    }
    // The last field has no separator after it. This also means that an empty text gives one
    // field, not none.
    fields << field;
    // Emptied first, or SetFieldCount would make the values of the previous record, which could
    // throw.
    aRecord.Clear();
    // Checks the count against a forced one.
    aRecord.SetFieldCount(static_cast<int>(fields.size()));
    // Removes the null values that SetFieldCount made, as the real ones come from the cells added
    // below.
    aRecord.Clear();
    aRecord.FValuesMade = false;
    for (int i = 0; i < fields.size(); ++i) {
        // NULs go before the test for empty text, so a field of nothing but NULs becomes a null
        // field.
        if (const int dropped = RemoveNULs(fields[i]))
            aRecord.FDroppedNULs.append({i, dropped});
        if (fields.at(i).isEmpty())
            aRecord.FCells.push_back({kNullCell, 0, false, false});
        else
            aRecord.AddCell(-1, fields.at(i), false);
    }
}

// Returns false for an odd number of enclosures, which means one of them never closes and the
// caller has to decide. With an even number the whole text is read again leniently.
bool RecoverCSVRecord(TCSVRecord &aRecord, const ECSVSyntaxError &aError)
{
    // Read joins lines only while the enclosures are unbalanced.
    const QString &text = aError.RecordText();
    if (!aRecord.FieldEnclosure().isNull() && text.count(aRecord.FieldEnclosure()) % 2 != 0)
        return false;
    ReadCSVRecordLeniently(aRecord, text);
    return true;
}

void TUnclosedQuotes::Add(qint64 aLine)
{
    // The line stands where the first such quote was met; Finish completes it for several.
    if (FCount++ == 0) {
        // Finish replaces the entry at this index, so errors may be added to the list until then
        // but none before it removed.
        FAt = FErrors->size();
        *FErrors << QStringLiteral("ERROR: A quote opened on line %1 is never closed; the line was read with the quote "
                                  "as text.")
                       .arg(aLine);
    }
    // Two examples are all that Finish shows, so a file with many such lines does not make the
    // list grow.
    if (FExamples.size() < 2)
        FExamples << aLine;
}

// To be called after the last record. With a single quote the message from Add is already right.
void TUnclosedQuotes::Finish()
{
    if (FCount < 2)
        return;
    (*FErrors)[FAt] = QStringLiteral("ERROR: Quotes opened on %1 lines are never closed; each of those lines was read "
                                  "with its quote as text, e.g. line %2, line %3.")
                       .arg(FCount)
                       .arg(FExamples.at(0))
                       .arg(FExamples.at(1));
}

// Reads the next record and repairs what it can: bad syntax with paired quotes is read leniently
// without a message, while an unclosed quote is also reported. Without an error list the latter is
// thrown on.
bool ReadHandEditedCSVRecord(TCSVRecord &aRecord, TTextLineReader &aReader, TUnclosedQuotes &aUnclosed)
{
    // Taken before the read, since the count moves on with each line of the record.
    const qint64 line = aReader.LinesRead() + 1;
    try {
        return aRecord.Read(&aReader);
    } catch (const ECSVSyntaxError &e) {
        if (RecoverCSVRecord(aRecord, e))
            return true;
        if (!aUnclosed.HasErrors())
            throw;
        // Read gave back the lines after the one the quote opened on.
        ReadCSVRecordLeniently(aRecord, e.RecordText());
        aUnclosed.Add(line + aRecord.UnclosedQuoteLine());
        return true;
    }
}
