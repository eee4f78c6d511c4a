#include "conversion/XMLImportHelpers.h"

#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"
#include "model/TaskNode.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

QString ImportSummaryText(int aNewTasks, int aNewContexts)
{
    return QStringLiteral("New tasks: ") + QString::number(aNewTasks) + QStringLiteral(". New contexts: ")
        + QString::number(aNewContexts) + QStringLiteral(".");
}

TTaskNode *ImportTargetNode(TTavoroDataBase &aDataBase, TTaskNode *aTaskNode)
{
    return aTaskNode ? aTaskNode : aDataBase.TaskTreeRootNode();
}

void SetTaskNoteText(TTaskNode &aTaskNode, const QString &aText)
{
    aTaskNode.Note() = SplitLines(aText);
}

QString TaskNoteText(const TTaskNode &aTaskNode)
{
    return JoinLines(aTaskNode.Note());
}

void CheckImportNestingDepth(int aDepth)
{
    if (aDepth >= kMaxTaskTreeDepth)
        throw EXMLError(QStringLiteral("The outline is nested too deeply (more than %1 levels).").arg(kMaxTaskTreeDepth));
}

TDateTime CheckedImportedDate(TDateTime aValue, const QString &aSource)
{
    if (!IsCalendarDateTime(aValue))
        throw EConvertError(QStringLiteral("%1 gives a date outside the calendar.").arg(aSource));
    return aValue;
}

TDateTime ImportedStartDate(TDateTime aDueDate, double aLeadTime)
{
    return CheckedImportedDate(aDueDate - aLeadTime,
                               QStringLiteral("Lead time %1").arg(QString::number(aLeadTime, 'g', 12)));
}

void SetImportedPriority(TTaskNode &aTask, TImportedPriority aPriority)
{
    switch (aPriority) {
    case TImportedPriority::Low:
        aTask.SetPriority(25);
        break;
    case TImportedPriority::Medium:
        aTask.SetPriority(150);
        break;
    case TImportedPriority::High:
        aTask.SetPriority(175);
        aTask.SetTheGoal(1);
        break;
    }
}

QString OneLine(const QString &aText)
{
    if (!aText.contains(QLatin1Char('\n')) && !aText.contains(QLatin1Char('\r')))
        return aText;
    return SplitLines(aText).join(QLatin1Char(' '));
}

QString ShortExcerpt(const QString &aText, qsizetype aLength)
{
    return QuotedExcerpt(OneLine(aText), aLength);
}

// An item as an example names it ('the task "Buy milk" on line 4'), with the text it quotes cut
// as ShortExcerpt cuts; a text cut so already stays as it is.
static QString ShortItemName(const QString &aItem)
{
    const qsizetype open = aItem.indexOf(QLatin1Char('"'));
    const qsizetype close = aItem.lastIndexOf(QLatin1Char('"'));
    if (open < 0 || close <= open)
        return OneLine(aItem);
    const QString text = OneLine(aItem.sliced(open + 1, close - open - 1));
    // A reader may name its items cut already: such a text is within the bounds before its
    // length, which counts at least the characters it shows (one cut inside counts one).
    static const QRegularExpression cut(QStringLiteral("\u2026 \\((\\d+) characters?\\)$"));
    const QRegularExpressionMatch m = cut.match(text);
    if (m.hasMatch()) {
        const QString shown = text.first(m.capturedStart());
        if (ShortExcerpt(shown) == shown && m.captured(1).toLongLong() >= CharacterCount(shown))
            return OneLine(aItem);
    }
    return OneLine(aItem.first(open + 1)) + ShortExcerpt(text) + OneLine(aItem.sliced(close));
}

QString NotAWholeNumber()
{
    return QStringLiteral("not a whole number");
}

QString NotTrueOrFalse()
{
    return QStringLiteral("not true or false");
}

QString NotADateLike(const QString &aExample)
{
    return QStringLiteral("not a date like \"%1\"").arg(aExample);
}

QString LoadErrorCauseText(const std::exception &aError)
{
    // A load error raised further down already starts with its class name: say it once.
    const QString prefix = ExceptionClassName(aError) + QStringLiteral(": ");
    const QString message = ExceptionMessage(aError);
    if (dynamic_cast<const ExLoadError *>(&aError) && message.startsWith(prefix))
        return message;
    return prefix + message;
}

TBackwardsChildBatch::TBackwardsChildBatch(TTaskNode &aParent, int aPosition)
    : FParent(aParent), FFirst(aParent.ChildCount()), FPosition(aPosition)
{
}

TBackwardsChildBatch::~TBackwardsChildBatch()
{
    Finish();
}

void TBackwardsChildBatch::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    FParent.PlaceChildrenAddedBackwards(FFirst, FPosition);
}

int TLeftOut::Entry(TForm aForm, const QString &aKey, const QString &aOne, const QString &aMany,
                    const QString &aReason)
{
    if (FLast >= 0 && FEntries[FLast].Key == aKey)
        return FLast;
    const auto it = FKinds.constFind(aKey);
    if (it != FKinds.constEnd())
        return FLast = it.value();
    FLast = static_cast<int>(FEntries.size());
    TEntry &e = FEntries.emplace_back();
    e.Form = aForm;
    e.Key = aKey;
    e.One = aOne;
    e.Many = aMany;
    e.Reason = aReason;
    FKinds.insert(aKey, FLast);
    return FLast;
}

int TLeftOut::Kind(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason)
{
    return Entry(TForm::Values, aKey, aOne, aMany, aReason);
}

int TLeftOut::ColumnKind(const QString &aColumn, const QString &aReason)
{
    // The kind met last is tried first without building its key: a column is met in every row.
    static constexpr QLatin1StringView kPrefix("column ");
    if (FLast >= 0) {
        const QString &last = FEntries[FLast].Key;
        if (last.size() == kPrefix.size() + aColumn.size() && last.startsWith(kPrefix)
            && QStringView(last).sliced(kPrefix.size()) == aColumn)
            return FLast;
    }
    const QString key = kPrefix + aColumn;
    // A column's texts are built once, for its first value.
    const auto it = FKinds.constFind(key);
    if (it != FKinds.constEnd())
        return FLast = it.value();
    return Entry(TForm::Values, key, QStringLiteral("value of the \"%1\" column was").arg(aColumn),
                 QStringLiteral("values of the \"%1\" column were").arg(aColumn), aReason);
}

TLeftOut::TPlace::TPlace(TLeftOut *aLeftOut, std::ptrdiff_t aOffset) : FLeftOut(aLeftOut)
{
    if (FLeftOut) {
        FPrevious = FLeftOut->FPlace;
        FLeftOut->FPlace = aOffset;
    }
}

TLeftOut::TPlace::~TPlace()
{
    if (FLeftOut)
        FLeftOut->FPlace = FPrevious;
}

bool TLeftOut::Count(TEntry &aEntry)
{
    if (aEntry.Count++ == 0)
        aEntry.FirstMet = FMet++;
    aEntry.FirstPlace = std::min(aEntry.FirstPlace, FPlace);
    // A large file repeats a kind many times: once two are kept, a value is looked at only when
    // it stands before one of them, which a file read in its order never holds.
    return aEntry.Examples.size() < 2 || FPlace < aEntry.Examples.back().Place;
}

QString TLeftOut::ExampleText(TForm aForm, const QString &aValue, const QString &aItem)
{
    // One line each, and short: the examples only show what kind of value it was.
    QString example = aForm == TForm::Unread ? ShortItemName(aItem) : OneLine(aItem);
    if (aForm == TForm::Unread || (aForm != TForm::Items && !aValue.isEmpty())) {
        const QString item = example;
        example = QLatin1Char('"') + ShortExcerpt(aValue) + QLatin1Char('"');
        if (!item.isEmpty())
            example += QStringLiteral(" of ") + item;
    }
    return example;
}

void TLeftOut::AddExample(TEntry &aEntry, const QString &aValue, const QString &aItem) const
{
    std::vector<TExample> &kept = aEntry.Examples;
    if (FPlace == kUnplaced) {
        const QString text = ExampleText(aEntry.Form, aValue, aItem);
        if (!text.isEmpty()
            && std::none_of(kept.begin(), kept.end(), [&](const TExample &e) { return e.Text == text; }))
            kept.push_back(TExample{text, QString(), QString(), kUnplaced});
        return;
    }
    // What the example shows of the value.
    const QString value = aEntry.Form == TForm::Items ? QString() : aValue;
    if (aEntry.Form != TForm::Unread && value.isEmpty() && aItem.isEmpty())
        return;
    const auto same = std::find_if(kept.begin(), kept.end(),
                                   [&](const TExample &e) { return e.Value == value && e.Item == aItem; });
    if (same != kept.end()) {
        if (FPlace >= same->Place)
            return;
        kept.erase(same);
    }
    // Among values of one place, the one that came first stays first.
    const auto at = std::upper_bound(kept.begin(), kept.end(), FPlace,
                                     [](std::ptrdiff_t aPlace, const TExample &e) { return aPlace < e.Place; });
    kept.insert(at, TExample{QString(), value, aItem, FPlace});
    if (kept.size() > 2)
        kept.pop_back();
}

void TLeftOut::Add(int aKind, const QString &aValue)
{
    TEntry &e = FEntries[aKind];
    if (Count(e))
        AddExample(e, aValue, QString());
}

void TLeftOut::Add(const QString &aKey, const QString &aOne, const QString &aMany, const QString &aReason,
                   const QString &aValue)
{
    Add(Kind(aKey, aOne, aMany, aReason), aValue);
}

void TLeftOut::AddColumn(const QString &aColumn, const QString &aValue, const QString &aReason)
{
    Add(ColumnKind(aColumn, aReason), aValue);
}

void TLeftOut::AddBeyondHeader(const QString &aValue)
{
    Add(QStringLiteral("beyond"), QStringLiteral("value beyond the header's last column was"),
        QStringLiteral("values beyond the header's last column were"), QString(), aValue);
}

void TLeftOut::AddColumnIfVaried(const QString &aColumn, const QString &aValue, const QString &aReason)
{
    TEntry &e = FEntries[ColumnKind(aColumn, aReason)];
    e.OnlyIfVaried = true;
    if (e.Count == 0) {
        e.First = aValue;
    } else if (aValue == e.First) {
        ++e.Count; // the common case, the same value again, builds nothing
        return;
    } else {
        e.Varied = true;
    }
    if (Count(e))
        AddExample(e, aValue, QString());
}

void TLeftOut::Report(QStringList &aErrors) const
{
    std::vector<const TEntry *> met;
    for (const TEntry &e : FEntries)
        if (e.Count > 0 && (!e.OnlyIfVaried || e.Varied))
            met.push_back(&e);
    std::sort(met.begin(), met.end(), [](const TEntry *a, const TEntry *b) { return a->FirstMet < b->FirstMet; });
    // A list read last-first meets its kinds in another order than the file holds them.
    std::vector<size_t> turns;
    std::vector<const TEntry *> placed;
    for (size_t i = 0; i < met.size(); ++i)
        if (met[i]->FirstPlace != kUnplaced) {
            turns.push_back(i);
            placed.push_back(met[i]);
        }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const TEntry *a, const TEntry *b) { return a->FirstPlace < b->FirstPlace; });
    for (size_t i = 0; i < turns.size(); ++i)
        met[turns[i]] = placed[i];
    for (const TEntry *entry : met) {
        const TEntry &e = *entry;
        const QString &what = e.Count == 1 ? e.One : e.Many;
        QStringList texts;
        for (const TExample &example : e.Examples) {
            const QString text =
                example.Place == kUnplaced ? example.Text : ExampleText(e.Form, example.Value, example.Item);
            if (!texts.contains(text))
                texts << text;
        }
        const QString examples =
            texts.isEmpty() ? QString() : QStringLiteral(", e.g. ") + texts.join(QStringLiteral(", "));
        if (e.Form == TForm::Unread && e.Count == 1)
            aErrors << QStringLiteral("ERROR: Could not read the \"%1\" value %2; it is left out (%3).")
                           .arg(e.One, texts.value(0), e.Reason);
        else if (e.Form == TForm::Unread)
            aErrors << QStringLiteral("ERROR: Could not read %1 \"%2\" values%3; they are left out (%4).")
                           .arg(QString::number(e.Count), e.One, examples, e.Reason);
        else if (e.Form == TForm::Items)
            aErrors << QStringLiteral("ERROR: %1 %2%3.").arg(QString::number(e.Count), what, examples);
        else
            aErrors << QStringLiteral("ERROR: %1 %2 not converted%3%4.")
                           .arg(QString::number(e.Count), what, e.Reason, examples);
    }
}

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// A number, with an optional sign, decimal separators, exponent, and a unit of up to three
// letters or a percent sign after it (12, -0.5, 1e3, 12pt, 2.5cm, 100%).
bool IsMeasure(QStringView t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsFrom = i;
    bool digits = false;
    while (i < t.size() && (IsDigit(t[i]) || t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))) {
        digits = digits || IsDigit(t[i]);
        ++i;
    }
    if (!digits || i == digitsFrom)
        return false;
    if (i + 1 < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E')) && IsDigit(t[i + 1])) {
        i += 2;
        while (i < t.size() && IsDigit(t[i]))
            ++i;
    }
    const QStringView unit = t.sliced(i);
    if (unit == QLatin1String("%"))
        return true;
    return unit.size() <= 3 && std::all_of(unit.begin(), unit.end(), IsAsciiLetter);
}

// An ISO 8601 duration: P1D, PT30M, P1DT4H30M.
bool IsDuration(QStringView t)
{
    if (t.size() < 3 || (t[0] != QLatin1Char('P') && t[0] != QLatin1Char('p')))
        return false;
    bool digitBefore = false;
    for (qsizetype i = 1; i < t.size(); ++i) {
        const QChar c = t[i].toUpper();
        if (IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char(','))
            digitBefore = true;
        else if (c == QLatin1Char('T'))
            continue;
        else if (QStringLiteral("YMWDHS").contains(c) && digitBefore)
            digitBefore = false;
        else
            return false;
    }
    return !digitBefore;
}

// Words a date or time is written with beside its numbers: month and day names (or their first
// three letters), time marks and zones.
bool IsDateWord(QStringView w)
{
    static const QStringList marks{QStringLiteral("t"), QStringLiteral("z"), QStringLiteral("am"), QStringLiteral("pm"),
                                   QStringLiteral("gmt"), QStringLiteral("utc")};
    static const QStringList names{QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
                                   QStringLiteral("april"), QStringLiteral("may"), QStringLiteral("june"),
                                   QStringLiteral("july"), QStringLiteral("august"), QStringLiteral("september"),
                                   QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december"),
                                   QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                   QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
                                   QStringLiteral("sunday")};
    const QString word = w.toString().toLower();
    if (marks.contains(word))
        return true;
    return word.size() >= 3
        && std::any_of(names.begin(), names.end(), [&](const QString &n) { return n.startsWith(word); });
}

// Digits in the groups of a date or time, with its punctuation and at most the words of a date:
// 2024-01-05, 2024-01-05T10:00:00.000Z, 10:30, 20240105T103000, Mon, 01 Jan 2024 10:00:00 GMT.
// Groups of three digits other than fractions of a second are not a date's: a phone number is
// something a person wrote.
bool IsDateTime(QStringView t)
{
    qsizetype i = 0;
    int digitRuns = 0;
    bool punctuation = false;
    while (i < t.size()) {
        const QChar c = t[i];
        if (IsDigit(c)) {
            const qsizetype from = i;
            while (i < t.size() && IsDigit(t[i]))
                ++i;
            const qsizetype length = i - from;
            const bool fraction = from > 0 && t[from - 1] == QLatin1Char('.') && length == 3;
            // A compact date (20240105) or time (103000).
            const bool compact = length == 8 || (length == 6 && from > 0 && (t[from - 1] == QLatin1Char('T')));
            if (length != 1 && length != 2 && length != 4 && !fraction && !compact)
                return false;
            ++digitRuns;
            if (compact)
                ++digitRuns;
            continue;
        }
        if (IsAsciiLetter(c)) {
            qsizetype end = i;
            while (end < t.size() && IsAsciiLetter(t[end]))
                ++end;
            if (!IsDateWord(t.sliced(i, end - i)))
                return false;
            punctuation = true;
            i = end;
            continue;
        }
        if (!QStringLiteral("-/:.,+ ").contains(c))
            return false;
        punctuation = punctuation || c != QLatin1Char(' ');
        ++i;
    }
    // One number alone is a number; a date or time has at least two parts.
    return digitRuns >= 2 && punctuation;
}

// The words of a name in lower case, each given to aWord: apart at blanks and punctuation, where
// a small letter or a digit meets a capital, before the last capital of a run that goes on in small
// letters (URLPath: url, path), and where letters meet digits. A word of other than ASCII letters
// and digits, or too long to be one of the words looked for, is given as an empty view. A callback
// that takes a second argument is told whether the word was written in capitals alone.
template <typename F> void ForEachNameWord(QStringView aName, F &&aWord)
{
    char word[24];
    size_t length = 0;
    bool tooLong = false;
    bool capitals = true;
    const auto flush = [&] {
        if (length > 0 || tooLong) {
            const std::string_view view = tooLong ? std::string_view() : std::string_view(word, length);
            if constexpr (std::is_invocable_v<F &, std::string_view, bool>)
                aWord(view, capitals);
            else
                aWord(view);
        }
        length = 0;
        tooLong = false;
        capitals = true;
    };
    for (qsizetype i = 0; i < aName.size(); ++i) {
        const QChar c = aName[i];
        if (!c.isLetterOrNumber()) {
            flush();
            continue;
        }
        if (i > 0 && aName[i - 1].isLetterOrNumber()) {
            const QChar p = aName[i - 1];
            const bool capitalAfterSmall = c.isUpper() && (p.isLower() || p.isDigit());
            const bool endOfCapitals = c.isUpper() && p.isUpper() && i + 1 < aName.size() && aName[i + 1].isLower();
            if (capitalAfterSmall || endOfCapitals || p.isDigit() != c.isDigit())
                flush();
        }
        capitals = capitals && !c.isLower();
        if (c.unicode() >= 0x80 || length == sizeof word)
            tooLong = true;
        else
            word[length++] = static_cast<char>(c.toLower().unicode());
    }
    flush();
}

// Whether a run of letters reads as a word: three letters or more with a vowel. A letter held three
// to eight times is a word's drawn out ("Yesss", "Goood", "yaaay") when bDrawnOut says the run
// was written so (in small letters, or in a value of capitals alone); a longer run, or one of
// capitals amid other letters, fills base64 ("Q+b4AQAAAAAAAAAAAAAAAA").
bool IsWordLike(std::string_view aWord, bool bDrawnOut)
{
    if (aWord.size() < 3 || aWord.find_first_of("aeiouy") == std::string_view::npos)
        return false;
    for (size_t from = 0, to = 0; from < aWord.size(); from = to) {
        while (to < aWord.size() && aWord[to] == aWord[from])
            ++to;
        if (to - from >= 3 && (!bDrawnOut || to - from > 8))
            return false;
    }
    return true;
}

// A sum jotted down with its result left open or given: terms of up to four letters and digits
// joined by + - * /, then one "=" ("Q1+Q2+Q3+Q4=", "2x+5y/3=", "Q3+Q4=H2"). Base64, whose "+" and
// "/" fall where they may, does not read so.
bool IsSum(QStringView t)
{
    const qsizetype equals = t.indexOf(QLatin1Char('='));
    if (equals <= 0 || t.indexOf(QLatin1Char('='), equals + 1) >= 0)
        return false;
    const auto isTermChar = [](QChar c) { return IsDigit(c) || IsAsciiLetter(c) || c == QLatin1Char('.'); };
    const auto isTerm = [&](QStringView aTerm) {
        return !aTerm.isEmpty() && aTerm.size() <= 4 && std::all_of(aTerm.begin(), aTerm.end(), isTermChar);
    };
    int terms = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= equals; ++i) {
        if (i < equals && !QStringLiteral("+-*/").contains(t[i]))
            continue;
        if (!isTerm(t.sliced(from, i - from)))
            return false;
        ++terms;
        from = i + 1;
    }
    const QStringView result = t.sliced(equals + 1);
    return terms >= 2 && (result.isEmpty() || isTerm(result));
}

// A GUID ({8-4-4-4-12} hex), or a token a program generated: a hex hash or id of eight digits or
// more, or, from sixteen characters on, letters and digits mixed with no word in them, alone or
// with id punctuation (base64 with or without its padding, a random id). Below sixteen
// characters any other code is a person's: a voucher or Wi-Fi code ("Jw4pT8zQ"), a ticker and
// quarter ("MSFT2024q3"), a product ("RTX4090Ti"). Digits alone are a number, which may be a
// person's (a phone number, a compact date); a code built of words ("release-2024-q3-launch",
// "Goood-morning-2025-yaaay") and a sum are a person's at any length.
bool IsIdentifier(QStringView t)
{
    QStringView g = t;
    if (g.size() == 38 && g.front() == QLatin1Char('{') && g.back() == QLatin1Char('}'))
        g = g.sliced(1, 36);
    if (g.size() == 36) {
        bool guid = true;
        for (qsizetype i = 0; i < g.size() && guid; ++i)
            guid = (i == 8 || i == 13 || i == 18 || i == 23) ? g[i] == QLatin1Char('-') : IsHexDigit(g[i]);
        if (guid)
            return true;
    }
    if (t.size() < 8 || !std::any_of(t.begin(), t.end(), IsDigit) || !std::any_of(t.begin(), t.end(), IsAsciiLetter))
        return false;
    const bool hex = std::all_of(t.begin(), t.end(), IsHexDigit);
    if (!hex
        && (t.size() < 16 || !std::all_of(t.begin(), t.end(), [](QChar c) {
               return IsDigit(c) || IsAsciiLetter(c) || QStringLiteral("-_+/=").contains(c);
           })))
        return false;
    if (IsSum(t))
        return false;
    // Split where case, letters and digits change, a generated token leaves short scraps of
    // letters. A token is taken for generated while words hold fewer than half of its letters.
    const bool capitalsAlone = std::none_of(t.begin(), t.end(), [](QChar c) { return c.isLower(); });
    qsizetype letters = 0;
    qsizetype inWords = 0;
    ForEachNameWord(t, [&](std::string_view aWord, bool bCapitals) {
        if (aWord.empty() || IsDigit(QLatin1Char(aWord.front())))
            return;
        letters += static_cast<qsizetype>(aWord.size());
        if (IsWordLike(aWord, !bCapitals || capitalsAlone))
            inWords += static_cast<qsizetype>(aWord.size());
    });
    return inWords * 2 < letters;
}

// #rgb, #rrggbb, #aarrggbb, rgb(...), rgba(...).
bool IsColour(QStringView t)
{
    if (t.startsWith(QLatin1Char('#')) && (t.size() == 4 || t.size() == 7 || t.size() == 9))
        return std::all_of(t.begin() + 1, t.end(), IsHexDigit);
    return (t.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive)
            || t.startsWith(QLatin1String("rgba("), Qt::CaseInsensitive))
        && t.endsWith(QLatin1Char(')'));
}

// A language with its region: en-GB, de_CH, zh-Hans.
bool IsLanguageCode(QStringView t)
{
    const qsizetype sep = t.indexOf(QLatin1Char('-')) >= 0 ? t.indexOf(QLatin1Char('-')) : t.indexOf(QLatin1Char('_'));
    if (sep < 2 || sep > 3 || t.size() - sep - 1 < 2 || t.size() - sep - 1 > 4)
        return false;
    const QStringView language = t.first(sep);
    const QStringView region = t.sliced(sep + 1);
    return std::all_of(language.begin(), language.end(), [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); })
        && std::all_of(region.begin(), region.end(), IsAsciiLetter);
}

QStringView LocalName(QStringView aName)
{
    const qsizetype colon = aName.indexOf(QLatin1Char(':'));
    return colon < 0 ? aName : aName.sliced(colon + 1);
}

// What a program writes for a value it does not have.
bool IsNoValueWord(QStringView t)
{
    return t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0;
}

// The text a value shows: percent escapes decoded, markup and entities as plain text, white
// space as one blank.
QString ShownText(const QString &aValue)
{
    QString text = aValue;
    if (text.contains(QLatin1Char('%')))
        text = QUrl::fromPercentEncoding(text.toUtf8());
    if (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('&')))
        text = HTMLToPlainText(text);
    return text.simplified();
}

} // namespace

bool RepeatsText(const QString &aValue, const QString &aText)
{
    if (aValue == aText)
        return true;
    const QString shown = ShownText(aValue);
    return !shown.isEmpty() && shown == ShownText(aText);
}

bool IsTruthValue(QStringView aText)
{
    const QStringView t = TrimmedView(aText);
    for (const char *word : {"false", "no", "n", "off"})
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return IsSetMark(t);
}

bool IsSetMark(QStringView aText)
{
    const QStringView t = TrimmedView(aText);
    for (const char *word : {"true", "yes", "y", "on"})
        if (t.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsPersonText(QStringView aText)
{
    const QStringView t = TrimmedView(aText);
    return !t.isEmpty() && !IsTruthValue(t) && !IsNoValueWord(t) && !IsMeasure(t) && !IsDuration(t)
        && !IsDateTime(t) && !IsIdentifier(t) && !IsColour(t) && !IsLanguageCode(t);
}

bool IsNoPersonValue(QStringView aText)
{
    const QStringView t = TrimmedView(aText);
    return t.isEmpty() || IsNoValueWord(t) || IsIdentifier(t) || IsColour(t);
}

namespace {

// Words that say what a program keeps for itself: when an item was made, changed or saved (and
// how often), ids, positions, sizes, colours, fonts, view state, language and version. "update"
// alone may head a person's notes; "updated" is a time.
constexpr std::string_view kStateWords[] = {
    "creation", "create",   "created",   "modification", "modify",   "modified", "updated",   "changed",
    "edited",   "added",    "saved",     "save",         "saves",    "timestamp", "stamp",    "mtime",
    "ctime",    "id",       "ids",       "uid",          "uids",     "uuid",     "guid",      "guids",
    "oid",      "position", "pos",       "offset",       "scroll",   "size",     "width",     "height",
    "color",    "colour",   "colors",    "colours",      "font",     "fonts",    "expansion", "expanded",
    "collapsed", "folded",  "lang",      "language",     "locale",   "version",  "ver"};
// Words that go with those in a program's names run together in lower case ("datemodified",
// "bgcolor", "parentid", "postid"); alone or together they say nothing of whose a value is.
constexpr std::string_view kCompanionWords[] = {
    "date",   "time",  "last",  "first", "when",    "at",      "by",     "on",      "bg",     "fg",
    "background", "foreground", "text", "line", "border", "fill", "label", "parent", "child", "user",
    "owner",  "author", "creator", "task", "item",  "node",    "list",   "folder",  "project", "note",
    "post",   "page",  "doc",   "file",  "goal",    "tag",     "section", "comment", "wp"};

// Whether aWord is one word of program state, or made wholly of the words above with one of
// state among them. The split is tried at every place a word of the lists ends, so a word
// merely inside a longer one ("guide", "fontaine", "recreated") is none.
bool IsProgramStateWord(std::string_view aWord)
{
    if (std::find(std::begin(kStateWords), std::end(kStateWords), aWord) != std::end(kStateWords))
        return true;
    // reached[i]: 0, the first i letters are no run of listed words; 1, they are, of companions
    // only; 2, of listed words with one of state.
    unsigned char reached[25] = {1};
    if (aWord.size() < 4 || aWord.size() >= std::size(reached))
        return false;
    const auto step = [&](size_t aFrom, std::string_view aListed, unsigned char aState) {
        if (aListed.front() == aWord[aFrom] && aWord.substr(aFrom).starts_with(aListed)) {
            unsigned char &to = reached[aFrom + aListed.size()];
            to = std::max(to, std::max(reached[aFrom], aState));
        }
    };
    for (size_t i = 0; i < aWord.size(); ++i) {
        if (!reached[i])
            continue;
        for (const std::string_view w : kStateWords)
            step(i, w, 2);
        for (const std::string_view w : kCompanionWords)
            step(i, w, 1);
    }
    return reached[aWord.size()] == 2;
}

} // namespace

bool IsProgramStateName(QStringView aName)
{
    bool found = false;
    ForEachNameWord(LocalName(aName), [&](std::string_view aWord) { found = found || IsProgramStateWord(aWord); });
    return found;
}

bool IsNothingSet(QStringView aText)
{
    QStringView t = TrimmedView(aText);
    if ((IsTruthValue(t) && !IsSetMark(t)) || t.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return true;
    // An empty list: [], {}, ().
    if (t.size() >= 2
        && ((t.front() == QLatin1Char('[') && t.back() == QLatin1Char(']'))
            || (t.front() == QLatin1Char('{') && t.back() == QLatin1Char('}'))
            || (t.front() == QLatin1Char('(') && t.back() == QLatin1Char(')'))))
        return TrimmedView(t.sliced(1, t.size() - 2)).isEmpty();
    // A zero: 0, -0, 0.0, 0. (as some programs write a decimal), 0,00.
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')))
        t = t.sliced(1);
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c == QLatin1Char('0'); })
        && std::all_of(t.begin(), t.end(),
                       [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.') || c == QLatin1Char(','); });
}

TLeftOutRule::TLeftOutRule(std::initializer_list<const char *> aProgramState, std::initializer_list<TLeftOutWords> aWords,
                           std::initializer_list<TLeftOutDefault> aDefaults, TNameFamily aProgramStateFamily)
    : FWords(aWords), FProgramStateFamily(aProgramStateFamily)
{
    for (const char *name : aProgramState) {
        FNames[QString::fromUtf8(name)].ProgramState = true;
        FRawProgramState.insert(name);
    }
    for (const TLeftOutWords &words : FWords)
        FNames[QString::fromUtf8(words.Name)].Words = &words;
    for (const TLeftOutDefault &value : aDefaults)
        FNames[QString::fromUtf8(value.Name)].Defaults << QString::fromUtf8(value.Value);
}

const TLeftOutRule::TName *TLeftOutRule::Find(QStringView aName) const
{
    const auto it = FNames.constFind(aName.toString());
    return it == FNames.constEnd() ? nullptr : &it.value();
}

bool TLeftOutRule::IsProgramState(QStringView aName) const
{
    const TName *name = Find(aName);
    return (name && name->ProgramState) || InProgramStateFamily(aName);
}

bool TLeftOutRule::InProgramStateFamily(QStringView aName) const
{
    if (!FProgramStateFamily)
        return false;
    const QByteArray name = aName.toUtf8();
    return FProgramStateFamily(std::string_view(name.constData(), static_cast<size_t>(name.size())));
}

const TLeftOutWords *TLeftOutRule::Words(QStringView aName) const
{
    const TName *name = Find(aName);
    return name ? name->Words : nullptr;
}

bool TLeftOutRule::IsNoLoss(QStringView aName, QStringView aValue) const
{
    const QStringView value = TrimmedView(aValue);
    if (value.isEmpty())
        return true;
    const TName *name = Find(aName);
    if ((name && name->ProgramState) || InProgramStateFamily(aName))
        return true;
    if (name && std::any_of(name->Defaults.begin(), name->Defaults.end(),
                            [&](const QString &d) { return value.compare(d, Qt::CaseInsensitive) == 0; }))
        return true;
    if (name && name->Words)
        return false;
    // A value's shape alone says nothing of whose it is: a date or a number may be a person's;
    // a value that sets nothing loses nothing.
    return IsNoPersonValue(value) || IsNothingSet(value) || IsProgramStateName(aName);
}

int TLeftOutRule::Kind(TLeftOut &aLeftOut, const QString &aName) const
{
    if (const TLeftOutWords *words = Words(aName))
        return aLeftOut.Kind(QStringLiteral("named ") + aName, QString::fromUtf8(words->One), QString::fromUtf8(words->Many));
    const QString shown = LocalName(aName).toString();
    return aLeftOut.Kind(QStringLiteral("named ") + aName, QStringLiteral("value of \"%1\" was").arg(shown),
                         QStringLiteral("values of \"%1\" were").arg(shown));
}

bool TLeftOutRule::HoldsValues(const TXMLNode &aElement) const
{
    if (aElement.ChildCount() > 0 || !Trim(aElement.Text()).isEmpty())
        return true;
    for (pugi::xml_attribute a = aElement.Raw().first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name(a.name());
        if (name != "xmlns" && !name.starts_with("xmlns:") && !IsProgramState(name)
            && !IsNoLoss(QString::fromUtf8(name), QString::fromUtf8(a.value())))
            return true;
    }
    return false;
}

QString TLeftOutRule::FirstPersonText(const TXMLNode &aElement) const
{
    // An explicit stack: what a reader does not know may be nested deeply.
    std::vector<pugi::xml_node> pending{aElement.Raw()};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            const QString text = QString::fromUtf8(node.value());
            if (IsPersonText(text))
                return Trim(text);
            continue;
        }
        if (node.type() != pugi::node_element || IsProgramState(std::string_view(node.name())))
            continue;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name(a.name());
            if (name == "xmlns" || name.starts_with("xmlns:") || IsProgramState(name))
                continue;
            const QString value = QString::fromUtf8(a.value());
            if (IsPersonText(value))
                return Trim(value);
        }
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return QString();
}
