/*
 * Reads and writes text files in which a bracketed section line is followed by a header line and
 * comma-separated records. The reader loads the whole file into a list of lines; opening a section
 * rewinds a shared cursor, finds the header and steps to the first record. Field lookups then work
 * on that record until the next step, and typed getters either raise or fall back to a given
 * default. The writer gathers finished lines in memory and puts them on disk on saving, at the
 * latest in its destructor.
 */
#include "foundation/CSVUtils.h"
#include "foundation/SafeSave.h"

#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <utility>

// ---- Value coding ------------------------------------------------------------------------

QString EncodeCSVValue(const QString &aText)
{
    // Line breaks become two-character escapes, so an encoded value stays on one line. Quotes are
    // doubled, and a comma or quote puts the whole value in quotes: a"b,c becomes "a""b,c".
    QString s;
    s.reserve(aText.size() + 8);
    bool hasComma = false, hasQuote = false;
    for (const QChar c : aText) {
        switch (c.unicode()) {
        case 0:
            s += QLatin1Char(' ');
            break;
        case '\\':
            // Doubling keeps a literal backslash followed by n apart from an encoded line break
            // when the value is decoded.
            s += QLatin1String("\\\\");
            break;
        case '\r':
            s += QLatin1String("\\r");
            break;
        case '\n':
            s += QLatin1String("\\n");
            break;
        case '"':
            s += QLatin1String("\"\"");
            hasQuote = true;
            break;
        case ',':
            s += c;
            hasComma = true;
            break;
        default:
            s += c;
        }
    }
    if (hasComma || hasQuote)
        return QLatin1Char('"') + s + QLatin1Char('"');
    return s;
}

QString DecodeCSVValue(const QString &aField)
{
    QString f = aField;
    // Exactly two quotes stay: they are one escaped quote, not an empty quoted value.
    if (f.size() > 2 && f.front() == QLatin1Char('"') && f.back() == QLatin1Char('"'))
        f = f.mid(1, f.size() - 2);

    // One pass over the backslash escapes: a doubled backslash is one backslash, "\r" and
    // "\n" (either case) are the line-break characters, any other backslash stays as it is.
    QString s;
    s.reserve(f.size());
    const qsizetype n = f.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = f[i];
        // A backslash at the very end has no partner and falls through to be copied as it is.
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar d = f[i + 1];
            if (d == QLatin1Char('\\')) {
                s += QLatin1Char('\\');
                ++i;
                continue;
            }
            if (d == QLatin1Char('r') || d == QLatin1Char('R')) {
                s += QLatin1Char('\r');
                ++i;
                continue;
            }
            if (d == QLatin1Char('n') || d == QLatin1Char('N')) {
                s += QLatin1Char('\n');
                ++i;
                continue;
            }
        }
        s += c;
    }
    // The escapes above never yield a quote, so the pairs found here come from the field itself.
    s.replace(QLatin1String("\"\""), QLatin1String("\""));
    return s;
}

// Splits at commas outside quotes and decodes each part, so 1,"a,b",2 gives three values. A
// doubled quote flips the state twice and so changes nothing. After an unclosed quote the rest of
// the line is one value.
void SplitCSVLine(const QString &aLine, QStringList &aValues)
{
    aValues.clear();
    bool inQuotes = false;
    qsizetype pos = 0;
    const qsizetype n = aLine.size();
    while (pos < n) {
        // Stop when the rest holds nothing but blanks.
        qsizetype k = pos;
        while (k < n && aLine[k].unicode() <= 0x20)
            ++k;
        // An empty value between commas is kept, but one after the last comma is not: "a,,b" gives
        // three values and "a,b," gives two. The lookups return an empty text for the values a
        // short record lacks.
        if (k >= n)
            break;

        qsizetype comma = -1;
        for (qsizetype i = pos; i < n; ++i) {
            const QChar c = aLine[i];
            if (c == QLatin1Char('"'))
                inQuotes = !inQuotes;
            else if (c == QLatin1Char(',') && !inQuotes) {
                comma = i;
                break;
            }
        }
        if (comma < 0) {
            aValues << DecodeCSVValue(aLine.mid(pos));
            break;
        }
        aValues << DecodeCSVValue(aLine.mid(pos, comma - pos));
        pos = comma + 1;
    }
}

// Returns how many characters were taken out, which callers use to decide whether to warn.
int RemoveNULs(QString &aText)
{
    const qsizetype before = aText.size();
    aText.remove(QChar(0));
    return static_cast<int>(before - aText.size());
}

QString DroppedNULsLine(const QString &aName, const QString &aItem, int aCount)
{
    const QString held = aCount == 1 ? QStringLiteral("a NUL character, which was")
                                     : QStringLiteral("%1 NUL characters, which were").arg(aCount);
    // The three texts go in with one arg call, so a percent sign inside a name is not taken for a
    // place marker.
    return QStringLiteral("ERROR: The \"%1\" value of %2 held %3 dropped; the rest of the text is kept.")
        .arg(aName, aItem, held);
}

// ---- Reader ------------------------------------------------------------------------------

int TCSVDataSetUTF8::OpenRetryPauseMs = 800;

namespace {

// Strict decimal integer, as the platform's conversion reads it: leading blanks and a sign
// allowed, nothing after the digits.
qint64 StrToInt64Strict(const QString &aText, qint64 aMin, qint64 aMax, const char *aWhat)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText[i] == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < n && (aText[i] == QLatin1Char('-') || aText[i] == QLatin1Char('+'))) {
        neg = aText[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype digitsStart = i;
    // Accumulate negatively so that the minimum of the range fits.
    qint64 v = 0;
    bool overflow = false;
    for (; i < n; ++i) {
        const ushort c = aText[i].unicode();
        if (c < '0' || c > '9')
            break;
        const int d = c - '0';
        // Tests whether v * 10 - d would fall below the minimum without computing it. For v =
        // -922337203685477580 the digit 8 still fits and gives exactly the minimum, while 9 sets
        // overflow.
        if (v < (std::numeric_limits<qint64>::min() + d) / 10)
            overflow = true;
        else
            v = v * 10 - d;
    }
    // Refuses text without digits, text with anything behind the digits (even a blank), and the
    // one positive value, 9223372036854775808, that fits only as a negative.
    if (i == digitsStart || i != n || overflow || (!neg && v == std::numeric_limits<qint64>::min()))
        throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(aText, QLatin1String(aWhat)));
    const qint64 r = neg ? v : -v;
    if (r < aMin || r > aMax)
        throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(aText, QLatin1String(aWhat)));
    return r;
}

} // namespace

TCSVDataSetUTF8::TCSVDataSetUTF8(const QString &aFileName) : FFileName(aFileName) {}

TCSVDataSetUTF8::~TCSVDataSetUTF8() = default;

void TCSVDataSetUTF8::SetFileName(const QString &aFileName)
{
    // Closing first drops the old file's lines, so the next OpenSection loads the new file.
    SetActive(false);
    FFileName = aFileName;
}

void TCSVDataSetUTF8::SetActive(bool aValue)
{
    // Activating an open data set does not read the file again; it must be closed first to pick up
    // changes on disk.
    if (aValue) {
        if (!FActive)
            LoadFile();
        return;
    }
    FFileStrings.clear();
    FCursorPos = 0;
    FActive = false;
}

void TCSVDataSetUTF8::LoadFile()
{
    // Another program (a sync client) may still hold the file, so a few attempts are made.
    constexpr int kAttempts = 5;
    QString message;
    // A missing file is retried like a locked one. With the pause at 800 ms the four waits add up
    // to about 3.2 seconds, during which the calling thread is blocked.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        FFileStrings.clear();
        QString inner;
        if (!QFileInfo::exists(FFileName)) {
            inner = QStringLiteral("File not found.");
        } else {
            QFile f(FFileName);
            if (!f.open(QIODevice::ReadOnly)) {
                inner = f.errorString();
            } else {
                QByteArray bytes = f.readAll();
                if (f.error() != QFileDevice::NoError) {
                    inner = f.errorString();
                } else {
                    // The UTF-8 byte order mark is not part of the first line's text.
                    if (bytes.startsWith("\xEF\xBB\xBF"))
                        bytes.remove(0, 3);
                    FFileStrings = SplitLines(QString::fromUtf8(bytes));
                    FActive = true;
                    FCursorPos = 0;
                    return;
                }
            }
        }
        message = QStringLiteral("Could not open file: \"%1\" %2. Error code: 0").arg(FFileName, inner);
        // There is no wait after the last attempt, and a pause of 0 turns the waiting off.
        if (attempt < kAttempts && OpenRetryPauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(OpenRetryPauseMs));
    }
    FFileStrings.clear();
    throw EFileError(message);
}

bool TCSVDataSetUTF8::ReadLine(QString &aLine)
{
    // The cursor ends one past the line handed out, which Next relies on to work out line numbers.
    // At the end aLine is left as it was.
    if (FCursorPos >= FFileStrings.size())
        return false;
    aLine = FFileStrings.at(FCursorPos++);
    return true;
}

bool TCSVDataSetUTF8::OpenSection(const QString &aSectionName)
{
    // The section counts as ended until its header is read, so after a failed opening Next raises
    // instead of reading records from somewhere else.
    FSectionEnd = true;
    FFieldValues.clear();
    FSectionName.clear();
    if (!FActive)
        SetActive(true);
    // Each opening searches from the top, so sections can be opened in any order, and again, from
    // one load.
    FCursorPos = 0;

    QString line;
    // With an empty name there is no search: the first line that is not blank serves as the
    // header.
    if (!aSectionName.isEmpty()) {
        const QString wanted = QLatin1Char('[') + aSectionName + QLatin1Char(']');
        bool found = false;
        while (ReadLine(line)) {
            if (AnsiSameText(Trim(line), wanted)) {
                found = true;
                break;
            }
        }
        // A section that is not there gives False, while one without a header line raises below.
        if (!found)
            return false;
    }

    FSectionName = aSectionName;
    bool haveHeader = false;
    while (ReadLine(line)) {
        if (!Trim(line).isEmpty()) {
            haveHeader = true;
            break;
        }
    }
    if (!haveHeader || Trim(line).startsWith(QLatin1Char('[')))
        throw ECSVError(QStringLiteral("Invalid CSV file format. No fields in section ") + aSectionName);

    SplitCSVLine(line, FFieldNames);
    // Blanks around header names are dropped, so "id, name" yields a field that is found as
    // "name".
    for (QString &name : FFieldNames)
        name = Trim(name);

    FSectionEnd = false;
    // Steps to the first record at once. A section with a header but no records still returns
    // True, with FSectionEnd already set.
    Next();
    return true;
}

// Running out of records only sets FSectionEnd and leaves the values empty; calling again after
// that raises. Callers therefore have to test for the end before each step.
void TCSVDataSetUTF8::Next()
{
    FFieldValues.clear();
    if (FSectionEnd)
        throw ECSVError(QStringLiteral("CSVDataSet : EOF"));
    QString line;
    while (true) {
        if (!ReadLine(line)) {
            FSectionEnd = true;
            return;
        }
        const QString t = Trim(line);
        if (t.isEmpty())
            continue;
        // The line of the next section is used up here, which does no harm because OpenSection
        // rewinds.
        if (t.startsWith(QLatin1Char('['))) {
            FSectionEnd = true;
            return;
        }
        SplitCSVLine(line, FFieldValues);
        if (line.contains(QChar(0))) {
            const qsizetype lineIndex = FCursorPos - 1;
            // Looked up before the insert and once for the whole line, so every affected field
            // gets its warning the first time and none when the section is read again. The
            // characters are removed on each pass.
            const bool report = !FReportedLines.contains(lineIndex);
            FReportedLines.insert(lineIndex);
            for (qsizetype i = 0; i < FFieldValues.size(); ++i) {
                const int dropped = RemoveNULs(FFieldValues[i]);
                if (dropped > 0 && report)
                    FWarnings << DroppedNULsLine(FieldNames(static_cast<int>(i)),
                                                 QStringLiteral("the record on line %1").arg(lineIndex + 1), dropped);
            }
        }
        return;
    }
}

// Hands over the warnings gathered so far and empties the list, so each is delivered once.
QStringList TCSVDataSetUTF8::TakeWarnings()
{
    return std::exchange(FWarnings, QStringList());
}

bool TCSVDataSetUTF8::IsFieldExists(const QString &aFieldName) const
{
    for (const QString &name : FFieldNames)
        if (AnsiSameText(name, aFieldName))
            return true;
    return false;
}

// The first matching name wins when the header repeats one. A record shorter than the header gives
// an empty text for the missing fields; only an unknown name raises.
QString TCSVDataSetUTF8::FieldByName(const QString &aFieldName) const
{
    for (qsizetype i = 0; i < FFieldNames.size(); ++i)
        if (AnsiSameText(FFieldNames.at(i), aFieldName))
            return i < FFieldValues.size() ? FFieldValues.at(i) : QString();
    throw ECSVError(QStringLiteral("Error in CSVDataSet.FieldByName. Can not read field. Field name not found: \"%1\"")
                        .arg(aFieldName));
}

QString TCSVDataSetUTF8::Fields(int aIndex) const
{
    return (aIndex >= 0 && aIndex < FFieldValues.size()) ? FFieldValues.at(aIndex) : QString();
}

void TCSVDataSetUTF8::SetFields(int aIndex, const QString &aValue)
{
    // Changes the current record in memory only, and the next step discards it. An index outside
    // the record is ignored.
    if (aIndex >= 0 && aIndex < FFieldValues.size())
        FFieldValues[aIndex] = aValue;
}

QString TCSVDataSetUTF8::FieldNames(int aIndex) const
{
    return (aIndex >= 0 && aIndex < FFieldNames.size()) ? FFieldNames.at(aIndex) : QString();
}

void TCSVDataSetUTF8::SetFieldNames(int aIndex, const QString &aValue)
{
    // A new name changes what FieldByName finds until a section is opened again and the header is
    // reread.
    if (aIndex >= 0 && aIndex < FFieldNames.size())
        FFieldNames[aIndex] = aValue;
}

QString TCSVDataSetUTF8::AsString(const QString &aFieldName) const
{
    return FieldByName(aFieldName);
}

qint32 TCSVDataSetUTF8::AsInteger(const QString &aFieldName) const
{
    // The range is checked before the cast, so 2147483648 raises instead of wrapping to a negative
    // number. An empty field raises as well, since it has no digits.
    return static_cast<qint32>(StrToInt64Strict(FieldByName(aFieldName), std::numeric_limits<qint32>::min(),
                                                std::numeric_limits<qint32>::max(), "integer"));
}

qint64 TCSVDataSetUTF8::AsInt64(const QString &aFieldName) const
{
    return StrToInt64Strict(FieldByName(aFieldName), std::numeric_limits<qint64>::min(),
                            std::numeric_limits<qint64>::max(), "integer");
}

bool TCSVDataSetUTF8::AsBoolean(const QString &aFieldName) const
{
    // The field must hold a number; a word such as "true" raises in the conversion.
    return IntToBoolean(AsInteger(aFieldName));
}

TDateTime TCSVDataSetUTF8::AsDateTime(const QString &aFieldName) const
{
    return ISOTextToDateTime(FieldByName(aFieldName));
}

double TCSVDataSetUTF8::AsDouble(const QString &aFieldName) const
{
    return InvariantTextToFloat(FieldByName(aFieldName));
}

namespace {
// Runs the raising getter and turns anything derived from std::exception into aDef, whether the
// name was unknown or the text did not convert.
template <typename T, typename F> T OrDefault(F aRead, T aDef)
{
    try {
        return aRead();
    } catch (const std::exception &) {
        return aDef;
    }
}
} // namespace

QString TCSVDataSetUTF8::AsString(const QString &aFieldName, const QString &aDef) const
{
    // An empty field or a short record is no error, so it gives an empty text and not aDef.
    return OrDefault<QString>([&] { return AsString(aFieldName); }, aDef);
}

qint32 TCSVDataSetUTF8::AsInteger(const QString &aFieldName, qint32 aDef) const
{
    return OrDefault<qint32>([&] { return AsInteger(aFieldName); }, aDef);
}

qint64 TCSVDataSetUTF8::AsInt64(const QString &aFieldName, qint32 aDef) const
{
    // The default comes in as 32 bits and is widened, while the field itself may use the full
    // 64-bit range.
    return OrDefault<qint64>([&] { return AsInt64(aFieldName); }, static_cast<qint64>(aDef));
}

bool TCSVDataSetUTF8::AsBoolean(const QString &aFieldName, bool aDef) const
{
    return OrDefault<bool>([&] { return AsBoolean(aFieldName); }, aDef);
}

TDateTime TCSVDataSetUTF8::AsDateTime(const QString &aFieldName, TDateTime aDef) const
{
    return OrDefault<TDateTime>([&] { return AsDateTime(aFieldName); }, aDef);
}

double TCSVDataSetUTF8::AsDouble(const QString &aFieldName, double aDef) const
{
    return OrDefault<double>([&] { return AsDouble(aFieldName); }, aDef);
}

// ---- Writer ------------------------------------------------------------------------------

TCSVWritterUTF8::TCSVWritterUTF8(const QString &aFileName, bool bAppendToFile)
    : FFileName(aFileName), FAppend(bAppendToFile)
{
}

TCSVWritterUTF8::~TCSVWritterUTF8()
{
    // An exception leaving a destructor would end the program, so it is stopped here.
    try {
        Save();
    } catch (const std::exception &) {
        // Nothing can be reported from here; callers that must know call Save() first.
    }
}

void TCSVWritterUTF8::WriteLn(const QString &s)
{
    // The line is stored as given. Values with commas, quotes or line breaks have to go through
    // EncodeCSVValue before the caller joins them.
    FStrs << s;
}

void TCSVWritterUTF8::WriteStrings(const QStringList &aWideStrs)
{
    FStrs << aWideStrs;
}

void TCSVWritterUTF8::WriteParameters(const QString &aSection, const QString &aFields, const QString &aValues)
{
    // aSection is written unchanged, so it needs its own brackets for OpenSection to find it
    // later.
    FStrs << aSection << aFields << aValues;
}

void TCSVWritterUTF8::Save()
{
    // With nothing gathered the file is neither created nor emptied.
    if (FStrs.isEmpty())
        return;

    const QFileInfo info(FFileName);
    QStringList lines;
    // Appending rewrites the whole file: the existing lines are read and the new ones put behind
    // them. If the file does not exist yet, it starts with the new lines alone.
    if (FAppend && info.exists()) {
        QFile f(FFileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, f.errorString()));
        QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw EFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(FFileName, f.errorString()));
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        lines = SplitLines(QString::fromUtf8(bytes));
    } else if (info.exists() && !info.isFile()) {
        // Only a file can be replaced.
        throw EFileError(QStringLiteral("Could not delete temp file: ") + FFileName);
    }
    lines << FStrs;

    // The old file stays in place until the new one is complete; the lines are kept for
    // another attempt when the write fails.
    try {
        SaveFileSafely(FFileName, JoinLines(lines).toUtf8());
    } catch (const EFileError &) {
        throw EFileError(QStringLiteral("Could not create temp file: ") + FFileName);
    }
    // Emptied only after a successful write, so the destructor's Save does nothing more and
    // appended lines do not go in twice. Without append, lines written later replace the file's
    // content at the next Save.
    FStrs.clear();
}
