#pragma once

#include <QString>
#include <QStringList>

// Trimming removes every character up to U+0020 (control characters included), not Qt's
// white-space set.
QString Trim(const QString &aText);
// The same as a view, for a reader that only looks at the text.
QStringView TrimmedView(QStringView aText);
QString TrimLeft(const QString &aText);
QString TrimRight(const QString &aText);

// Lines split at CR LF, lone LF and lone CR; a final line break adds no empty line.
QStringList SplitLines(const QString &aText);
// The same split over code units of any width: aLine(start, length) for each line, in order;
// gives the number of lines.
template <typename TUnit, typename TLine> qsizetype ForEachLine(const TUnit *aText, qsizetype aSize, TLine &&aLine)
{
    qsizetype count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aSize; ++i) {
        const TUnit c = aText[i];
        if (c != TUnit('\r') && c != TUnit('\n'))
            continue;
        aLine(start, i - start);
        ++count;
        if (c == TUnit('\r') && i + 1 < aSize && aText[i + 1] == TUnit('\n'))
            ++i;
        start = i + 1;
    }
    if (start < aSize) {
        aLine(start, aSize - start);
        ++count;
    }
    return count;
}
// Every line ended with CR LF.
QString JoinLines(const QStringList &aLines);

// The characters of aText as a user counts them: what is seen as one (a letter with its accents,
// an emoji of two units or of several joined ones, CR LF) is one.
qsizetype CharacterCount(QStringView aText);
// The units a quote may take per character it may hold: a letter with an accent or two, an
// emoji, most joined forms of a script take one to three, so a real text is cut by its
// characters; a character made of thousands of marks is cut by its units.
inline constexpr qsizetype ExcerptUnitsPerCharacter = 3;
// A text as a message quotes it: whole up to aMaxChars characters, else its first aMaxChars
// followed by "… (N characters)", so that one huge record cannot flood a log or a message box.
// Characters are counted as CharacterCount counts them, and a cut never splits one, except a
// first character longer than the quote's bound in units (aMaxChars times
// ExcerptUnitsPerCharacter), which is cut at that bound; the quote stops at whichever bound
// comes first.
QString QuotedExcerpt(const QString &aText, qsizetype aMaxChars = 300);

// Case-insensitive for ASCII letters only.
bool SameText(const QString &a, const QString &b);
int CompareText(const QString &a, const QString &b);
// Case-insensitive for every letter; the order follows the environment's locale.
bool AnsiSameText(const QString &a, const QString &b);
int AnsiCompareText(const QString &a, const QString &b);
int AnsiCompareStr(const QString &a, const QString &b);

// A list of strings that can be kept sorted, with a duplicates rule and a case rule, and
// that reads "name=value" lines. Sorting and searching follow the environment's locale.
class TStringList
{
public:
    enum class TDuplicates { Accept, Ignore, Error };

    TStringList() = default;
    explicit TStringList(bool aSorted, TDuplicates aDuplicates = TDuplicates::Ignore,
                         bool aCaseSensitive = false);

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QString &operator[](int aIndex) const { return FItems.at(aIndex); }
    const QStringList &Strings() const { return FItems; }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool aSorted);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool aValue);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates aValue) { FDuplicates = aValue; }

    // Returns the index of the new (or, with Ignore, the existing) string; -1 when ignored.
    int Add(const QString &aText);
    void Insert(int aIndex, const QString &aText);
    void Delete(int aIndex);
    void Clear() { FItems.clear(); }
    void Put(int aIndex, const QString &aText);
    int IndexOf(const QString &aText) const;
    // Binary search of a sorted list; aIndex is the match or the insertion place.
    bool Find(const QString &aText, int &aIndex) const;
    void Sort();

    QString Text() const { return JoinLines(FItems); }
    void SetText(const QString &aText);
    void Assign(const QStringList &aItems);

    QString Names(int aIndex) const;
    QString ValueFromIndex(int aIndex) const;
    QString Values(const QString &aName) const;
    void SetValue(const QString &aName, const QString &aValue);
    int IndexOfName(const QString &aName) const;

    int Compare(const QString &a, const QString &b) const;

private:
    QStringList FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::Ignore;
};
