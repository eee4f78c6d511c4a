/*
 * Supplies text helpers: trimming, line splitting, counting and shortening by visible character,
 * two families of comparison, and a string list built on them. CompareText and SameText go unit by
 * unit and ignore the locale, while the order of the Ansi functions comes from a collator for the
 * environment's locale. TStringList sends its ordering and lookups through Compare. A sorted list
 * has to stay in that order because Find halves the range by it, so Add picks the place itself,
 * and Insert and Put refuse a sorted list.
 */
#include "foundation/StrUtils.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"

#include <QCollator>
#include <QTextBoundaryFinder>
#include <algorithm>

// The view points into the caller's text and must not outlive it. The second loop stops at b, so a
// text of blanks alone gives an empty view.
QStringView TrimmedView(QStringView aText)
{
    qsizetype b = 0, e = aText.size();
    while (b < e && aText[b].unicode() <= 0x20)
        ++b;
    while (e > b && aText[e - 1].unicode() <= 0x20)
        --e;
    return aText.sliced(b, e - b);
}

QString Trim(const QString &aText)
{
    const QStringView trimmed = TrimmedView(aText);
    // Nothing to trim: the text itself, shared.
    return trimmed.size() == aText.size() ? aText : trimmed.toString();
}

// The no-break space U+00A0 lies above the limit and stays.
QString TrimLeft(const QString &aText)
{
    qsizetype b = 0;
    while (b < aText.size() && aText[b].unicode() <= 0x20)
        ++b;
    return aText.mid(b);
}

QString TrimRight(const QString &aText)
{
    qsizetype e = aText.size();
    while (e > 0 && aText[e - 1].unicode() <= 0x20)
        --e;
    return aText.left(e);
}

// "a\n\nb" gives "a", "" and "b"; an empty text gives an empty list, and a lone line break gives
// one empty line.
QStringList SplitLines(const QString &aText)
{
    const auto *text = reinterpret_cast<const char16_t *>(aText.utf16());
    QStringList lines;
    // Counted first, so that the list is allocated once.
    const qsizetype count = ForEachLine(text, aText.size(), [](qsizetype, qsizetype) {});
    // A single line without a closing break is the text itself, so it is shared instead of copied.
    // With a closing break the general path is needed to leave the break out.
    if (count == 1 && !aText.endsWith(QLatin1Char('\n')) && !aText.endsWith(QLatin1Char('\r'))) {
        lines.append(aText);
        return lines;
    }
    lines.reserve(count);
    ForEachLine(text, aText.size(), [&](qsizetype aStart, qsizetype aLength) {
        lines.append(QString(reinterpret_cast<const QChar *>(text + aStart), aLength));
    });
    return lines;
}

// The last line gets its break too, which SplitLines drops again, so lines that hold no breaks
// themselves survive the round trip.
QString JoinLines(const QStringList &aLines)
{
    QString s;
    for (const QString &l : aLines) {
        s += l;
        s += QLatin1String("\r\n");
    }
    return s;
}

namespace {

// Whether each unit of aText is a character of its own. Below the combining marks (U+0300) no
// unit joins another, surrogates and every other joining character lie above, and only CR joins
// the LF after it: most texts are told so without looking for graphemes.
bool IsOneUnitPerCharacter(QStringView aText)
{
    return std::all_of(aText.begin(), aText.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

} // namespace

qsizetype CharacterCount(QStringView aText)
{
    if (IsOneUnitPerCharacter(aText))
        return aText.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, aText);
    qsizetype count = 0;
    // The finder starts at 0 and gives -1 past the end, so each positive result closes one
    // character: "e", U+0301, "x" has boundaries at 2 and 3 and counts 2.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString QuotedExcerpt(const QString &aText, qsizetype aMaxChars)
{
    // A negative limit acts as 0, which leaves only the ellipsis and the count.
    const qsizetype max = qMax<qsizetype>(aMaxChars, 0);
    // A text has no more characters than units.
    if (aText.size() <= max)
        return aText;
    qsizetype count = aText.size();
    qsizetype cut = max;
    if (!IsOneUnitPerCharacter(aText)) {
        // Cut after the last whole character that fits both bounds, never inside one.
        const qsizetype maxUnits = max * ExcerptUnitsPerCharacter;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, aText);
        count = 0;
        cut = 0;
        // Runs to the end of the text even after cut has stopped moving, as the message needs the
        // total. With a limit of 2 and three accented letters of two units each, the boundaries
        // are 2, 4 and 6: cut ends at 4 and count at 3.
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            if (++count <= max && at <= maxUnits)
                cut = at;
        }
        // More units than the limit may still be few enough characters: two such letters under a
        // limit of 2 fit whole.
        if (cut == aText.size())
            return aText;
        // Only a first character longer than the whole bound is cut inside: the quote shows its
        // start rather than nothing.
        if (cut == 0 && max > 0) {
            cut = maxUnits;
            // Steps back so that the quote does not end in half a surrogate pair.
            if (aText[cut - 1].isHighSurrogate())
                --cut;
        }
    }
    return aText.left(cut) + (count == 1 ? QStringLiteral("\u2026 (1 character)")
                                         : QStringLiteral("\u2026 (%1 characters)").arg(count));
}

static QChar AsciiLower(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c;
}

// Orders by code unit after lowering A to Z, so "abc" comes before "ABD" and "_" before any
// letter. A text that is the start of the other comes first.
int CompareText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const ushort x = AsciiLower(a[i]).unicode(), y = AsciiLower(b[i]).unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(const QString &a, const QString &b)
{
    // ASCII folding keeps the length, so texts of different sizes can be refused without
    // comparing.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

bool AnsiSameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Builds the collator on each call, so a changed environment locale takes effect at once. The
// result is narrowed to -1, 0 or 1.
static int Collate(const QString &a, const QString &b, Qt::CaseSensitivity aCase)
{
    QCollator c(TEnvironment::Get().FormatSettings().Locale);
    c.setCaseSensitivity(aCase);
    int r = c.compare(a, b);
    if (r == 0 && aCase == Qt::CaseSensitive)
        r = a.compare(b); // keep distinct strings distinct
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Gives 0 exactly when AnsiSameText holds. Texts the collator ranks equal though they differ are
// told apart by a plain caseless comparison, so a sorted list does not take them for duplicates.
int AnsiCompareText(const QString &a, const QString &b)
{
    if (AnsiSameText(a, b))
        return 0;
    int r = Collate(a, b, Qt::CaseInsensitive);
    return r != 0 ? r : (a.compare(b, Qt::CaseInsensitive) < 0 ? -1 : 1);
}

int AnsiCompareStr(const QString &a, const QString &b)
{
    return Collate(a, b, Qt::CaseSensitive);
}

TStringList::TStringList(bool aSorted, TDuplicates aDuplicates, bool aCaseSensitive)
    : FSorted(aSorted), FCaseSensitive(aCaseSensitive), FDuplicates(aDuplicates)
{
}

int TStringList::Compare(const QString &a, const QString &b) const
{
    return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Turning sorting on orders the present items but removes no duplicates; turning it off leaves the
// order as it is.
void TStringList::SetSorted(bool aSorted)
{
    if (aSorted && !FSorted)
        Sort();
    FSorted = aSorted;
}

void TStringList::SetCaseSensitive(bool aValue)
{
    FCaseSensitive = aValue;
    // The case rule is part of the order, so a sorted list must be sorted anew or Find would
    // search the wrong half.
    if (FSorted)
        Sort();
}

void TStringList::Sort()
{
    // The stable sort keeps items that compare equal in their former order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const QString &a, const QString &b) { return Compare(a, b) < 0; });
}

// Needs a list ordered by Compare. Without a match aIndex is the first greater item: "b" in {"a",
// "c"} gives 1.
bool TStringList::Find(const QString &aText, int &aIndex) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(FItems.at(mid), aText);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Where duplicates cannot be added, the first hit ends the search, as lo passes
                // hi. With Accept the search goes on to the left: "b" in {"a", "b", "b", "c"}
                // gives 1, the first of the equals.
                if (FDuplicates != TDuplicates::Accept)
                    lo = mid;
            }
        }
    }
    aIndex = lo;
    return found;
}

int TStringList::IndexOf(const QString &aText) const
{
    if (FSorted) {
        int i = 0;
        return Find(aText, i) ? i : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(FItems.at(i), aText) == 0)
            return i;
    return -1;
}

// The duplicates rule applies only to a sorted list; an unsorted one appends whatever comes.
// Ignore returns the index of the string already there.
int TStringList::Add(const QString &aText)
{
    if (!FSorted) {
        FItems.append(aText);
        return Count() - 1;
    }
    int i = 0;
    if (Find(aText, i)) {
        if (FDuplicates == TDuplicates::Ignore)
            return i;
        if (FDuplicates == TDuplicates::Error)
            throw EArgumentError(QStringLiteral("String list does not allow duplicates"));
    }
    // With Accept, i is the first equal item, so a new duplicate goes in front of its equals.
    FItems.insert(i, aText);
    return i;
}

void TStringList::Insert(int aIndex, const QString &aText)
{
    if (FSorted)
        throw EArgumentError(QStringLiteral("Operation not allowed on sorted list"));
    // An index equal to Count is allowed and appends.
    if (aIndex < 0 || aIndex > Count())
        throw EArgumentError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    FItems.insert(aIndex, aText);
}

void TStringList::Delete(int aIndex)
{
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    FItems.removeAt(aIndex);
}

void TStringList::Put(int aIndex, const QString &aText)
{
    if (FSorted)
        throw EArgumentError(QStringLiteral("Operation not allowed on sorted list"));
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    FItems[aIndex] = aText;
}

void TStringList::SetText(const QString &aText)
{
    Assign(SplitLines(aText));
}

// Goes through Add, so order and duplicates rule apply to each item. If Add throws on a duplicate,
// the items added before it remain and the old content is gone.
void TStringList::Assign(const QStringList &aItems)
{
    FItems.clear();
    for (const QString &s : aItems)
        Add(s);
}

// Splits at the first "=", so "a=b=c" has the name "a" and the value "b=c". A line without "=" has
// neither. The index must be in range, as no exception guards it here.
QString TStringList::Names(int aIndex) const
{
    const QString &s = FItems.at(aIndex);
    const qsizetype p = s.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : s.left(p);
}

QString TStringList::ValueFromIndex(int aIndex) const
{
    const QString &s = FItems.at(aIndex);
    const qsizetype p = s.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : s.mid(p + 1);
}

// Searches line by line even when sorted, because the order is that of whole lines, not of names.
// Lines without "=" are passed over, and the first match counts.
int TStringList::IndexOfName(const QString &aName) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString &s = FItems.at(i);
        const qsizetype p = s.indexOf(QLatin1Char('='));
        if (p >= 0 && Compare(s.left(p), aName) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString &aName) const
{
    const int i = IndexOfName(aName);
    return i < 0 ? QString() : ValueFromIndex(i);
}

// Setting an empty value removes the line, which suits Values, where a missing name also reads as
// empty. A replaced line takes the spelling of aName.
void TStringList::SetValue(const QString &aName, const QString &aValue)
{
    const int i = IndexOfName(aName);
    if (aValue.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = aName + QLatin1Char('=') + aValue;
    if (i < 0) {
        Add(line);
    } else if (FSorted) {
        // A new value can change the line's place in the order, so it is removed and added again
        // rather than overwritten.
        Delete(i);
        Add(line);
    } else {
        FItems[i] = line;
    }
}
