#include "foundation/Environment.h"

#include "foundation/Exceptions.h"
#include "foundation/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <vector>

TEnvironment &TEnvironment::Get()
{
    static TEnvironment env;
    return env;
}

TEnvironment::TEnvironment()
{
    QByteArray cp = qgetenv("ZUV_ANSI_CODEPAGE");
    FAnsiCodePage = cp.isEmpty() ? QStringLiteral("windows-1252") : QString::fromLatin1(cp);
}

TEnvironment::~TEnvironment() = default;

TDateTime TEnvironment::Now() const
{
    if (FClock)
        return FClock();
    // Converting every reading to local time is slow (filters ask for "now" per task), so the
    // offset from UTC is looked up again only when a new quarter hour begins, the finest step
    // at which offsets change.
    static thread_local qint64 cachedSlot = -1;
    static thread_local qint64 cachedOffsetMs = 0;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 slot = utcMs / (15 * 60 * 1000);
    if (slot != cachedSlot) {
        cachedOffsetMs = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        cachedSlot = slot;
    }
    return static_cast<double>(utcMs + cachedOffsetMs) / MSecsPerDay + 25569.0;
}

void TEnvironment::SetClock(std::function<TDateTime()> aClock)
{
    FClock = std::move(aClock);
}

void TEnvironment::SetFixedNow(TDateTime aNow)
{
    FClock = [aNow] { return aNow; };
}

TGUID TEnvironment::NewGUID()
{
    if (FGUIDSource)
        return FGUIDSource();
    QUuid u = QUuid::createUuid();
    if (u.isNull())
        throw TZUVInternalError(QStringLiteral("Can not generate GUID"));
    return TGUID::FromQUuid(u);
}

void TEnvironment::SetGUIDSource(std::function<TGUID()> aSource)
{
    FGUIDSource = std::move(aSource);
}

void TEnvironment::UseSequentialGUIDs(uint32_t aFirst)
{
    // Databases made on several threads at once draw from one counter.
    auto next = std::make_shared<std::atomic<uint32_t>>(aFirst);
    FGUIDSource = [next] {
        TGUID g;
        g.D1 = next->fetch_add(1);
        return g;
    };
}

QString TEnvironment::ProgramFolder() const
{
    if (!FProgramFolder.isEmpty())
        return FProgramFolder;
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void TEnvironment::SetProgramFolder(const QString &aFolder)
{
    FProgramFolder = aFolder;
    if (!FProgramFolder.isEmpty() && !FProgramFolder.endsWith(QLatin1Char('/')))
        FProgramFolder += QLatin1Char('/');
}

static QString XdgFolder(const char *aVar, const char *aFallback)
{
    QByteArray v = qgetenv(aVar);
    if (!v.isEmpty())
        return QString::fromLocal8Bit(v);
    return QDir::homePath() + QLatin1String(aFallback);
}

QString TEnvironment::ConfigFolder() const
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/ZUV");
}

QString TEnvironment::LocalAppDataFolder() const
{
    // The product's own folder name, as its logs and reports folders are known by.
    return XdgFolder("XDG_DATA_HOME", "/.local/share") + QStringLiteral("/Ostrivanplanner");
}

QString TEnvironment::LogFolder() const
{
    return LocalAppDataFolder() + QStringLiteral("/Logs");
}

TSettingsStore &TEnvironment::Settings()
{
    const std::lock_guard lock(FSettingsLock);
    if (!FSettings)
        FSettings = std::make_unique<TSettingsStore>(ConfigFolder() + QStringLiteral("/registry.json"));
    return *FSettings;
}

void TEnvironment::ResetSettings()
{
    const std::lock_guard lock(FSettingsLock);
    FSettings.reset();
}

qint64 TEnvironment::ProcessId() const
{
    return QCoreApplication::applicationPid();
}

namespace {

// One piece of a date or time pattern in Qt's notation: a run of one pattern letter, or
// literal text (Letter null).
struct TQtPatternPiece
{
    QChar Letter;
    int Count = 0;
    QString Literal;
};

bool IsQtPatternLetter(QChar aChar)
{
    switch (aChar.unicode()) {
    case 'd': case 'M': case 'y': case 'h': case 'H': case 'm': case 's': case 'z':
    case 'a': case 'A': case 't':
        return true;
    default:
        return false;
    }
}

void AppendLiteral(std::vector<TQtPatternPiece> &aPieces, const QString &aText)
{
    if (aPieces.empty() || !aPieces.back().Letter.isNull())
        aPieces.push_back({QChar(), 0, QString()});
    aPieces.back().Literal += aText;
}

// Qt's rules: letters of one kind in a row form one field; 'text' is literal and '' a quote.
// "AP", "ap" and the lone "A"/"a" are the day half, kept as one piece with their spelling.
std::vector<TQtPatternPiece> SplitQtPattern(const QString &aPattern)
{
    std::vector<TQtPatternPiece> pieces;
    qsizetype i = 0;
    while (i < aPattern.size()) {
        const QChar c = aPattern[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < aPattern.size() && aPattern[i + 1] == QLatin1Char('\'')) {
                AppendLiteral(pieces, QStringLiteral("'"));
                i += 2;
                continue;
            }
            qsizetype end = i + 1;
            QString text;
            while (end < aPattern.size()) {
                if (aPattern[end] == QLatin1Char('\'')) {
                    if (end + 1 < aPattern.size() && aPattern[end + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        end += 2;
                        continue;
                    }
                    break;
                }
                text += aPattern[end++];
            }
            AppendLiteral(pieces, text);
            i = end + 1;
            continue;
        }
        // CLDR's flexible day period ("B", as in the evening) has no place in Qt's notation;
        // it is read as the day half, which Qt would print as the bare letter.
        if (c == QLatin1Char('B')) {
            pieces.push_back({QLatin1Char('a'), 1, QStringLiteral("aP")});
            ++i;
            continue;
        }
        if (!IsQtPatternLetter(c)) {
            AppendLiteral(pieces, QString(c));
            ++i;
            continue;
        }
        if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            const bool withP = i + 1 < aPattern.size() && aPattern[i + 1].toLower() == QLatin1Char('p');
            pieces.push_back({QLatin1Char('a'), 1, aPattern.mid(i, withP ? 2 : 1)});
            i += withP ? 2 : 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < aPattern.size() && aPattern[i + run] == c)
            ++run;
        pieces.push_back({c, int(run), QString()});
        i += run;
    }
    return pieces;
}

bool IsSeparatorFiller(QChar aChar)
{
    return aChar.isSpace() || aChar.category() == QChar::Other_Format;
}

// The first separating character of the literal that follows the first field of aFirst
// (a letter of the pattern); aDefault when that literal has none.
QChar SeparatorAfter(const std::vector<TQtPatternPiece> &aPieces, const QString &aFirst, QChar aDefault)
{
    for (size_t k = 0; k + 1 < aPieces.size(); ++k) {
        if (aPieces[k].Letter.isNull() || !aFirst.contains(aPieces[k].Letter))
            continue;
        if (!aPieces[k + 1].Letter.isNull())
            return aDefault;
        for (const QChar c : aPieces[k + 1].Literal)
            if (!IsSeparatorFiller(c))
                return c.isLetterOrNumber() || c == QLatin1Char('\'') || c == QLatin1Char('"') ? aDefault : c;
        return aDefault;
    }
    return aDefault;
}

bool IsZoneFiller(QChar aChar)
{
    return aChar.isSpace() || aChar == QLatin1Char(',') || aChar == QLatin1Char('(') || aChar == QLatin1Char(')')
           || aChar == QLatin1Char('[') || aChar == QLatin1Char(']');
}

// Drops the time-zone field: our times are the wall-clock times of the data, in no zone. The
// locales put it first or last, alone, after a comma or in brackets; what held it goes too.
void DropZone(std::vector<TQtPatternPiece> &aPieces)
{
    const auto isField = [](const TQtPatternPiece &p) { return !p.Letter.isNull(); };
    const auto zone = std::find_if(aPieces.begin(), aPieces.end(),
                                   [](const TQtPatternPiece &p) { return p.Letter == QLatin1Char('t'); });
    if (zone == aPieces.end())
        return;
    const bool first = std::none_of(aPieces.begin(), zone, isField);
    const bool last = std::none_of(zone + 1, aPieces.end(), isField);
    aPieces.erase(zone);
    // Only the literal text between the zone and the end of the pattern is trimmed.
    const auto trim = [&](bool aFront) {
        while (!aPieces.empty()) {
            TQtPatternPiece &p = aFront ? aPieces.front() : aPieces.back();
            if (isField(p))
                return;
            QString &t = p.Literal;
            while (!t.isEmpty() && IsZoneFiller(aFront ? t.front() : t.back())) {
                if (aFront)
                    t.remove(0, 1);
                else
                    t.chop(1);
            }
            if (!t.isEmpty())
                return;
            aPieces.erase(aFront ? aPieces.begin() : aPieces.end() - 1);
        }
    };
    if (first)
        trim(true);
    if (last)
        trim(false);
}

// The pieces in the notation of FormatDateTime. Literal text is quoted wherever that notation
// would read it as a field; "/" and ":" stay bare only where they are the settings' separators.
QString ToClassicPattern(const std::vector<TQtPatternPiece> &aPieces, const TFormatSettings &aSettings)
{
    QString out;
    QString quoted;
    const auto flush = [&] {
        if (quoted.isEmpty())
            return;
        const QChar mark = quoted.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
        out += mark + quoted + mark;
        quoted.clear();
    };
    for (const TQtPatternPiece &p : aPieces) {
        if (p.Letter.isNull()) {
            for (const QChar c : p.Literal) {
                const bool bare = (c == QLatin1Char('/') && aSettings.DateSeparator == c)
                                  || (c == QLatin1Char(':') && aSettings.TimeSeparator == c)
                                  || (!c.isLetter() && !c.isMark() && c != QLatin1Char('/') && c != QLatin1Char(':')
                                      && c != QLatin1Char('"') && c != QLatin1Char('\''));
                if (bare) {
                    flush();
                    out += c;
                } else {
                    // A text holding both quote marks is split so that each part can be quoted.
                    if ((c == QLatin1Char('"') && quoted.contains(QLatin1Char('\'')))
                        || (c == QLatin1Char('\'') && quoted.contains(QLatin1Char('"'))))
                        flush();
                    quoted += c;
                }
            }
            continue;
        }
        flush();
        switch (p.Letter.unicode()) {
        case 'd':
            out += QString(qMin(p.Count, 4), QLatin1Char('d'));
            break;
        case 'M':
            out += QString(qMin(p.Count, 4), QLatin1Char('m'));
            break;
        case 'y':
            // Four digits always: a note or a log keeps its date for years.
            out += QStringLiteral("yyyy");
            break;
        case 'h':
        case 'H':
            out += QString(qMin(p.Count, 2), QLatin1Char('h'));
            break;
        case 'm':
            out += QString(qMin(p.Count, 2), QLatin1Char('n'));
            break;
        case 's':
            out += QString(qMin(p.Count, 2), QLatin1Char('s'));
            break;
        case 'z':
            out += p.Count >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
            break;
        case 'a':
            out += QStringLiteral("ampm");
            break;
        }
    }
    flush();
    return out;
}

bool HasFields(const std::vector<TQtPatternPiece> &aPieces, const QString &aLetters)
{
    for (const QChar letter : aLetters)
        if (std::none_of(aPieces.begin(), aPieces.end(), [letter](const TQtPatternPiece &p) {
                return p.Letter == letter || (letter == QLatin1Char('h') && p.Letter == QLatin1Char('H'));
            }))
            return false;
    return true;
}

// Qt writes the day-half word as the pattern spells it: "AP" upper-cased, "ap" lower-cased,
// "Ap" and "aP" as the locale has it.
QString DayHalfText(const QString &aSpelling, const QString &aText)
{
    if (aSpelling == QLatin1String("AP") || aSpelling == QLatin1String("A"))
        return aText.toUpper();
    if (aSpelling == QLatin1String("ap") || aSpelling == QLatin1String("a"))
        return aText.toLower();
    return aText;
}

} // namespace

TFormatSettings FormatSettingsForLocale(const QLocale &aLocale)
{
    TFormatSettings fs;
    fs.Locale = aLocale;
    fs.DecimalSeparator = aLocale.decimalPoint().isEmpty() ? QLatin1Char('.') : aLocale.decimalPoint().at(0);
    fs.ThousandSeparator = aLocale.groupSeparator().isEmpty() ? QLatin1Char(',') : aLocale.groupSeparator().at(0);
    if (!aLocale.amText().isEmpty())
        fs.TimeAMString = aLocale.amText();
    if (!aLocale.pmText().isEmpty())
        fs.TimePMString = aLocale.pmText();
    // No regional settings: the built-in forms, as the tests and a bare environment know them.
    if (aLocale.language() == QLocale::C)
        return fs;

    const std::vector<TQtPatternPiece> shortDate = SplitQtPattern(aLocale.dateFormat(QLocale::ShortFormat));
    if (HasFields(shortDate, QStringLiteral("dMy"))) {
        fs.DateSeparator = SeparatorAfter(shortDate, QStringLiteral("dMy"), fs.DateSeparator);
        fs.ShortDateFormat = ToClassicPattern(shortDate, fs);
    }
    const std::vector<TQtPatternPiece> longDate = SplitQtPattern(aLocale.dateFormat(QLocale::LongFormat));
    if (HasFields(longDate, QStringLiteral("dMy")))
        fs.LongDateFormat = ToClassicPattern(longDate, fs);

    std::vector<TQtPatternPiece> shortTime = SplitQtPattern(aLocale.timeFormat(QLocale::ShortFormat));
    std::vector<TQtPatternPiece> longTime = SplitQtPattern(aLocale.timeFormat(QLocale::LongFormat));
    DropZone(shortTime);
    DropZone(longTime);
    if (!HasFields(shortTime, QStringLiteral("hm")) || !HasFields(longTime, QStringLiteral("hms")))
        return fs;
    fs.TimeSeparator = SeparatorAfter(shortTime, QStringLiteral("hH"), fs.TimeSeparator);
    for (const auto *pieces : {&longTime, &shortTime}) {
        const auto half = std::find_if(pieces->begin(), pieces->end(),
                                       [](const TQtPatternPiece &p) { return p.Letter == QLatin1Char('a'); });
        if (half != pieces->end()) {
            fs.TimeAMString = DayHalfText(half->Literal, fs.TimeAMString);
            fs.TimePMString = DayHalfText(half->Literal, fs.TimePMString);
            break;
        }
    }
    fs.ShortTimeFormat = ToClassicPattern(shortTime, fs);
    fs.LongTimeFormat = ToClassicPattern(longTime, fs);
    return fs;
}
