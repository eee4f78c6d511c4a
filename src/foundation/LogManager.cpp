/*
 * Gathers log lines in memory under each log's own lock and appends them to a file, at once or, in
 * lazy mode, when enough have collected. A run opens with a start signature before its first line;
 * Save closes it with the end signature, flushes, trims the file and resets the log, and trimming
 * looks for those end signatures to cut between runs. The application's main, error and session
 * logs live in one locked set made on first use, and lines reach them directly or by category.
 */
#include "foundation/LogManager.h"
#include "foundation/SafeSave.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Ten pauses of 100 ms lie between eleven tries, so a file that stays locked costs about a second
// of waiting.
constexpr int OpenAttempts = 11;
constexpr unsigned long RetryPauseMs = 100;

// Line boundaries of a file's bytes: each line's start and end (without its break), the
// breaks being CR LF, LF or CR; a final break adds no empty line.
struct TLineSpan
{
    // End is exclusive and Next is where the following line starts: ab CR LF cd gives {0, 2, 4}
    // and {4, 6, 6}.
    qsizetype Start, End, Next;
};

std::vector<TLineSpan> SplitLineSpans(const QByteArray &aData)
{
    std::vector<TLineSpan> lines;
    qsizetype start = 0;
    const qsizetype n = aData.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        const char c = aData[i];
        if (c != '\r' && c != '\n')
            continue;
        qsizetype next = i + 1;
        if (c == '\r' && next < n && aData[next] == '\n')
            ++next;
        lines.push_back({start, i, next});
        start = next;
        // The loop's own increment then lands on next; without this the LF of a CR LF would count
        // as an empty line.
        i = next - 1;
    }
    if (start < n)
        lines.push_back({start, n, n});
    return lines;
}

// Replaces the file by its bytes from aFrom on (a new file through a temporary one).
bool RewriteFileFrom(const QString &aFileName, const QByteArray &aData, qsizetype aFrom)
{
    try {
        SaveFileSafely(aFileName, aData.sliced(aFrom));
        return true;
    } catch (const EFileError &) {
        return false;
    }
}

bool ReadWholeFile(const QString &aFileName, QByteArray &aData)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    aData = file.readAll();
    // readAll returns what it got even after a failure; unchecked, a partial read could be written
    // back as the whole file.
    return file.error() == QFileDevice::NoError;
}

bool OffMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() != app->thread();
}

QString SystemNameLine()
{
    QString line = QSysInfo::prettyProductName();
    if (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")))
        line += QStringLiteral(" 64-bit");
    return line + QStringLiteral(", ") + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString SystemDetailsLine()
{
    const QStringList details{QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelType(),
                              QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()};
    return QStringLiteral("More OS details: ") + details.join(QLatin1Char('*'));
}

QString FormatArgs(const QString &s, const QStringList &aArgs)
{
    QString text = s;
    for (const QString &arg : aArgs)
        text = text.arg(arg);
    return text;
}

} // namespace

// ---- TLogManager ---------------------------------------------------------------------

TLogManager::TLogManager() = default;

TLogManager::~TLogManager()
{
    if (!SaveOnDestroy())
        return;
    try
    {
        Save();
    }
    catch (...)
    {
        // A log must never take the program down on its way out.
    }
}

void TLogManager::SetUp(const std::function<void(TLogManager &aLog)> &aSetUp)
{
    const std::lock_guard lock(FLogCriticalSection);
    aSetUp(*this);
}

QString TLogManager::FormatLine(const QString &aText) const
{
    const std::lock_guard lock(FLogCriticalSection);
    const TFormatSettings &fs = TEnvironment::Get().FormatSettings();
    const TDateTime now = Now();
    QString line = FormatDateTime(fs.ShortDateFormat, now, fs) + QStringLiteral(" [")
                   + QStringLiteral("%1").arg(TEnvironment::Get().ProcessId(), 6, 10, QLatin1Char('0'))
                   + QStringLiteral("] ") + FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), now, fs) + QLatin1Char(' ');
    if (!aText.startsWith(FFlagFirstChar))
        line += QString(qMax(0, FDefIndentLevel), QLatin1Char(' '));
    return line + aText;
}

void TLogManager::AddLog(const QString &s, int aDetailLevel, bool aAddTimeAndFormat)
{
    const std::lock_guard lock(FLogCriticalSection);
    // A line passes when its level is at most FLogDetail. Empty text is dropped too, which is why
    // Save adds its blank line directly.
    if (!FLogEnabled || FLogDetail < aDetailLevel || s.isEmpty())
        return;
    // Without lazy mode the buffer is empty again after each line, so the flag, which Clear
    // resets, keeps the signature to one per run.
    if (FLogStrs.isEmpty() && !FLogStartSignatureWritten)
    {
        // Set first, so a LogStarted that logs does not start the run again.
        FLogStartSignatureWritten = true;
        FLogStrs << FormatLine(FLogStartSignature);
        if (FAddSystemInfoOnStart)
        {
            try
            {
                const QString name = SystemNameLine();
                const QString details = SystemDetailsLine();
                FLogStrs << FormatLine(name) << FormatLine(details);
            }
            catch (...)
            {
            }
        }
        if (FLazyWrite)
            FLogStrs << FormatLine(QStringLiteral("LogLazyWrite = ON"));
        LogStarted();
    }
    QString text = s;
    if (OffMainThread())
        text = QStringLiteral("[thread=%1] ").arg(reinterpret_cast<quintptr>(QThread::currentThreadId())) + text;
    FLogStrs << (aAddTimeAndFormat ? FormatLine(text) : text);
    FModified = true;
    if (!FLazyWrite || FLogStrs.size() >= FMaxLinesToFlashToFileInLazyMode)
        FlushToFile();
}

void TLogManager::AddLog(const QString &s, const QStringList &aArgs, int aDetailLevel)
{
    AddLog(FormatArgs(s, aArgs), aDetailLevel, true);
}

void TLogManager::AddLogOnChange(const QString &aTopic, const QString &aValue, const QString &s, int aDetailLevel)
{
    const std::lock_guard lock(FLogCriticalSection);
    if (!FLogEnabled || FLogDetail < aDetailLevel || s.isEmpty())
        return;
    // Values 1, 1, 2 under one topic log twice. A line dropped by the test above does not become
    // the last value, so the same value can still be logged later.
    const auto last = FLastValues.constFind(aTopic);
    if (last != FLastValues.cend() && *last == aValue)
        return;
    FLastValues.insert(aTopic, aValue);
    AddLog(s, aDetailLevel, true);
}

void TLogManager::AddError(const QString &s, int aDetailLevel)
{
    // AddLog takes this lock again, so it must be a recursive one; holding it here keeps the line
    // and the counter together.
    const std::lock_guard lock(FLogCriticalSection);
    AddLog(FErrorSignature + QLatin1Char(' ') + s, aDetailLevel, true);
    // Counted even when the detail level or a disabled log dropped the line.
    ++FErrorsCount;
}

void TLogManager::AddError(const QString &s, const QStringList &aArgs, int aDetailLevel)
{
    AddError(FormatArgs(s, aArgs), aDetailLevel);
}

void TLogManager::AddWarning(const QString &s, int aDetailLevel)
{
    const std::lock_guard lock(FLogCriticalSection);
    AddLog(FWarningSignature + QLatin1Char(' ') + s, aDetailLevel, true);
    ++FWarningsCount;
}

void TLogManager::AddWarning(const QString &s, const QStringList &aArgs, int aDetailLevel)
{
    AddWarning(FormatArgs(s, aArgs), aDetailLevel);
}

void TLogManager::AddLogInc(const QString &s, int &aParamToInc, int aDetailLevel)
{
    AddLog(s, aDetailLevel, true);
    ++aParamToInc;
}

void TLogManager::AddLogInc(const QString &s, const QStringList &aArgs, int &aParamToInc, int aDetailLevel)
{
    AddLogInc(FormatArgs(s, aArgs), aParamToInc, aDetailLevel);
}

void TLogManager::AddWarningInc(const QString &s, int &aParamToInc, int aDetailLevel)
{
    AddWarning(s, aDetailLevel);
    ++aParamToInc;
}

void TLogManager::AddWarningInc(const QString &s, const QStringList &aArgs, int &aParamToInc, int aDetailLevel)
{
    AddWarningInc(FormatArgs(s, aArgs), aParamToInc, aDetailLevel);
}

void TLogManager::AddSts(const QStringList &aStrs, bool bAddTimeAndFormat)
{
    for (const QString &line : aStrs)
        AddLog(line, -1, bAddTimeAndFormat);
}

void TLogManager::HandleIOError(const QString &aMessage) const
{
    // Returns quietly when reporting is off, so callers must stop by themselves after the call.
    if (FReportCriticalIOErrors)
        throw EFileError(aMessage);
}

void TLogManager::FlushToFile()
{
    // The buffer is emptied before anything can fail: lines that cannot be written, or have no
    // file to go to, are dropped and not retried, which keeps the buffer from growing.
    const QStringList lines = std::exchange(FLogStrs, QStringList());
    if (FLogFileName.isEmpty() || lines.isEmpty())
        return;
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";

    QDir().mkpath(QFileInfo(FLogFileName).absolutePath());
    QFile file(FLogFileName);
    bool opened = false;
    // AddLog and Save hold the log's lock during these pauses, so other threads that log wait as
    // well.
    for (int attempt = 1; attempt <= OpenAttempts && !opened; ++attempt)
    {
        opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!opened && attempt < OpenAttempts)
            QThread::msleep(RetryPauseMs);
    }
    if (!opened)
    {
        HandleIOError(QStringLiteral("Cannot open the log file %1: %2").arg(FLogFileName, file.errorString()));
        return;
    }
    // write may only fill the buffer; a full disk can show first at flush, so both are checked.
    if (file.write(bytes) != bytes.size() || !file.flush())
        HandleIOError(QStringLiteral("Cannot write the log file %1: %2").arg(FLogFileName, file.errorString()));
}

// Below FLogFileSize the file stays, from LogMoveAsideSize on it is renamed unread, and in between
// its older part is cut off.
void TLogManager::TrimFile()
{
    if (!QFileInfo(FLogFileName).isFile())
        return;
    qint64 size = 0;
    try
    {
        size = GetFileSizeWithRetries(FLogFileName);
    }
    catch (const Exception &e)
    {
        HandleIOError(e.Message());
        return;
    }
    if (size < FLogFileSize)
        return;
    if (size >= LogMoveAsideSize)
    {
        if (MoveLogFileAside(FLogFileName).isEmpty())
            HandleIOError(QStringLiteral("Cannot move the log file %1 aside").arg(FLogFileName));
        return;
    }
    QByteArray data;
    if (!ReadWholeFile(FLogFileName, data))
    {
        HandleIOError(QStringLiteral("Cannot read the log file %1").arg(FLogFileName));
        return;
    }
    // Cut at the end of the last run that ends in the first half, so at least the second
    // half stays and no run is cut in two.
    const std::vector<TLineSpan> lines = SplitLineSpans(data);
    const QByteArray endSignature = FLogEndSignature.toUtf8();
    // Goes back from the middle line: with 100 lines and end signatures at indexes 20 and 45 the
    // search starts at 50, stops at 45, and the file then begins with index 46. With no signature
    // found the file stays as it is.
    for (qsizetype k = static_cast<qsizetype>(lines.size()) / 2; k >= 0; --k)
    {
        // Only an empty file gets here, with k and the size both 0.
        if (k >= static_cast<qsizetype>(lines.size()))
            continue;
        const TLineSpan &line = lines[static_cast<size_t>(k)];
        // Searched within the line, since FormatLine puts date, process id and time before the
        // signature.
        if (!QByteArrayView(data.constData() + line.Start, line.End - line.Start).contains(endSignature))
            continue;
        // At index 10 or lower the file is left whole; an earlier signature would remove even
        // less, so the search ends either way.
        if (k > 10 && !RewriteFileFrom(FLogFileName, data, line.Next))
            HandleIOError(QStringLiteral("Cannot rewrite the log file %1").arg(FLogFileName));
        return;
    }
}

void TLogManager::Save()
{
    const std::lock_guard lock(FLogCriticalSection);
    // FModified is set by AddLog and reset by Clear, so a second Save in a row writes no empty
    // run.
    if (!FModified || FLogFileName.isEmpty())
        return;
    AddLog(FLogEndSignature, -1, true);
    FLogStrs << QString();
    // The run ends whatever happens to the file.
    struct TEndRun
    {
        TLogManager &Log;
        // As a destructor it also runs when HandleIOError throws out of the two calls below, and
        // the next line then starts a new run.
        ~TEndRun() { Log.Clear(); }
    } endRun{*this};
    FlushToFile();
    TrimFile();
}

// Discards pending lines unwritten. Forgetting the start flag and the last values makes the next
// run write its signature and log each topic's first value again.
void TLogManager::Clear()
{
    const std::lock_guard lock(FLogCriticalSection);
    ClearStatisticsOnly();
    FLogStrs.clear();
    FModified = false;
    FLogStartSignatureWritten = false;
    FLastValues.clear();
}

void TLogManager::ClearStatisticsOnly()
{
    const std::lock_guard lock(FLogCriticalSection);
    FErrorsCount = 0;
    FWarningsCount = 0;
}

void TLogManager::LogStarted()
{
}

// ---- Folders -------------------------------------------------------------------------

QString GetUserDataFolder()
{
    const QString folder = TEnvironment::Get().LocalAppDataFolder();
    QDir().mkpath(folder);
    return folder;
}

QString GetLogsFolder(bool bCreate)
{
    const QString folder = TEnvironment::Get().LogFolder();
    if (bCreate)
        QDir().mkpath(folder);
    return folder;
}

QString GetReportsFolder(bool bCreate)
{
    const QString folder = GetUserDataFolder() + QStringLiteral("/Reports");
    if (bCreate)
        QDir().mkpath(folder);
    return folder;
}

QString GetExeFolder()
{
    return TEnvironment::Get().ProgramFolder();
}

// ---- Application logs ----------------------------------------------------------------

namespace {

struct TAppLogs
{
    // Databases are made on any thread: the logs are made and let go under this lock.
    std::mutex Lock;
    std::unique_ptr<TLogManager> Main;
    std::unique_ptr<TLogManager> Error;
    // Shared with the callers, so a session log lives on after it leaves this table until its last
    // user lets go.
    QHash<QString, std::shared_ptr<TLogManager>> Session;
};

TAppLogs &AppLogs()
{
    // The environment is made first so that it outlives the logs, which save at exit.
    TEnvironment::Get();
    static TAppLogs logs;
    return logs;
}

void SetUpAppLog(TLogManager &aLog, const QString &aFileName)
{
    // A disabled log gets no file name and no folder is created; EnsureLogFileEnabled recognises
    // such a log by that.
    aLog.SetLogFileName(aLog.LogEnabled() ? GetLogsFolder(true) + QLatin1Char('/') + aFileName : QString());
    aLog.SetLazyWrite(false);
    aLog.SetLogStartSignature(QStringLiteral("--- Log started") + QStringLiteral(" Ver. ") + GetAppVersionText(false));
}

// The set is published after it is filled, so a thread that sees it loaded sees it whole.
std::atomic<quint8> GLogCategories = 0;
std::atomic<bool> GLogCategoriesLoaded = false;

// The application log *aLog, made on first use.
TLogManager &AppLog(std::unique_ptr<TLogManager> TAppLogs::*aLog, const QString &aFileName, bool bAddSystemInfo)
{
    TAppLogs &logs = AppLogs();
    const std::lock_guard lock(logs.Lock);
    // The member pointer picks the slot, so both logs share this code. The reference stays valid
    // after the lock is released, until FreeAppLogs.
    std::unique_ptr<TLogManager> &log = logs.*aLog;
    if (!log)
    {
        log = CreateAppLog(aFileName);
        log->SetAddSystemInfoOnStart(bAddSystemInfo);
    }
    return *log;
}

} // namespace

std::unique_ptr<TLogManager> CreateAppLog(const QString &aFileName)
{
    auto log = std::make_unique<TLogManager>();
    // Must come before SetUpAppLog, which gives a file name only to an enabled log.
    log->SetLogEnabled(RegReadBool(RegKeySettings, QStringLiteral("LogEnabled"), true));
    SetUpAppLog(*log, aFileName);
    return log;
}

TLogManager &MainLog()
{
    return AppLog(&TAppLogs::Main, QStringLiteral("zuv_log.txt"), true);
}

TLogManager &ErrorLog()
{
    return AppLog(&TAppLogs::Error, QStringLiteral("zuv_log_error.txt"), false);
}

// References from MainLog and ErrorLog end here, so their users must be done; a later call makes a
// new log. Session logs held elsewhere survive.
void FreeAppLogs()
{
    TAppLogs &logs = AppLogs();
    // Saved outside the lock: a log's last user may be saving it on another thread.
    std::unique_ptr<TLogManager> mainLog, errorLog;
    QHash<QString, std::shared_ptr<TLogManager>> session;
    {
        const std::lock_guard lock(logs.Lock);
        mainLog.swap(logs.Main);
        errorLog.swap(logs.Error);
        session.swap(logs.Session);
    }
    mainLog.reset();
    errorLog.reset();
}

std::shared_ptr<TLogManager> SessionLog(const QString &aFileName)
{
    TAppLogs &logs = AppLogs();
    const std::lock_guard lock(logs.Lock);
    // A new name inserts an empty pointer, filled below under the same lock. The name is only the
    // key: the log itself gets no file here.
    std::shared_ptr<TLogManager> &log = logs.Session[aFileName];
    if (!log)
        log = std::make_shared<TLogManager>();
    return log;
}

void EnsureLogFileEnabled(TLogManager &aLog, const QString &aFileName)
{
    aLog.SetUp([&](TLogManager &aSetUp) {
        if (aSetUp.LogEnabled() && !aSetUp.LogFileName().isEmpty())
            return;
        aSetUp.SetLogEnabled(true);
        SetUpAppLog(aSetUp, aFileName);
    });
}

void LogLine(const QString &s)
{
    MainLog().AddLog(s, -1, true);
}

void LoadLogCategories()
{
    // One bit per category: 1 and 3 are in every set, giving 10 with no setting on, and
    // LogDetailed adds 0 and 2, giving 15.
    quint8 set = (1u << 1) | (1u << 3);
    if (RegReadInt(RegKeySettings, QStringLiteral("LogEnabledUserActions"), 0) != 0)
        set |= 1u << 0;
    if (RegReadBool(RegKeySettings, QStringLiteral("LogDetailed"), false))
        set |= (1u << 0) | (1u << 2);
    if (RegReadBool(RegKeySettings, QStringLiteral("LogDPIDetailed"), false))
        set |= 1u << 4;
    GLogCategories = set;
    GLogCategoriesLoaded = true;
}

bool LogCategoryEnabled(quint8 aCategory)
{
    if (!GLogCategoriesLoaded)
        LoadLogCategories();
    // The set has eight bits, so higher numbers are off. Category 3 tests the bit worth 8, which
    // is present in 10.
    return aCategory < 8 && (GLogCategories & (1u << aCategory)) != 0;
}

void LogByCategory(const QString &s, quint8 aCategory, bool bForceEnable)
{
    // Failures of the settings or the files end here, so callers need no handler of their own.
    try
    {
        if (bForceEnable)
        {
            // Turns the logs on in spite of the LogEnabled setting, and they stay on for later
            // lines.
            EnsureLogFileEnabled(MainLog(), QStringLiteral("zuv_log.txt"));
            EnsureLogFileEnabled(ErrorLog(), QStringLiteral("zuv_log_error.txt"));
        }
        if (LogCategoryEnabled(aCategory))
            MainLog().AddLog(s, -1, true);
        if (aCategory == 1)
            ErrorLog().AddLog(s, -1, true);
    }
    catch (...)
    {
    }
}

QString ShortTextForLog(const QString &s)
{
    return TruncateWithEllipsis(s, 10);
}

// ---- Files ---------------------------------------------------------------------------

qint64 GetFileSizeWithRetries(const QString &aFileName)
{
    QFile file(aFileName);
    for (int attempt = 1;; ++attempt)
    {
        if (file.open(QIODevice::ReadOnly))
            return file.size();
        if (attempt >= OpenAttempts)
            throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
        QThread::msleep(RetryPauseMs);
    }
}

QString MoveLogFileAside(const QString &aFileName)
{
    const TDateTime now = Now();
    const TDateParts d = DecodeDate(now);
    const TTimeParts t = DecodeTime(now);
    // Zero-padded from year to second, so names sort by time, and without colons, which Windows
    // forbids in file names.
    const QString stamp = QString::asprintf("%04d-%02d-%02d--%02d-%02d-%02d", d.Year, d.Month, d.Day, t.Hour,
                                            t.Minute, t.Second);
    const QString base = aFileName + QLatin1Char('.') + stamp;
    // Two rotations within one second would meet at one name: count on instead.
    for (int n = 0; n < 1000; ++n)
    {
        // With stamp S the names tried are file.S.bak, file.S.1.bak, file.S.2.bak and so on.
        const QString target = base + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n)) + QStringLiteral(".bak");
        if (QFileInfo::exists(target))
            continue;
        return QFile::rename(aFileName, target) ? target : QString();
    }
    return QString();
}

// True only when the file was rewritten shorter; moving it aside counts as false. A file that
// exists but cannot be opened raises EFileError.
bool ShrinkLogFile(const QString &aFileName, qint64 aLimit)
{
    if (!QFileInfo::exists(aFileName))
        return false;
    const qint64 size = GetFileSizeWithRetries(aFileName);
    if (size < aLimit)
        return false;
    if (size >= LogMoveAsideSize)
    {
        MoveLogFileAside(aFileName);
        return false;
    }
    QByteArray data;
    if (!ReadWholeFile(aFileName, data))
        return false;
    const std::vector<TLineSpan> lines = SplitLineSpans(data);
    const size_t half = lines.size() / 2;
    // Files of up to 21 lines are left alone, 21 / 2 being 10.
    if (half <= 10)
        return false;
    // Cuts by line count and ignores run ends, unlike TrimFile: of 100 lines, indexes 0 to 50 go
    // and 49 lines stay.
    return RewriteFileFrom(aFileName, data, lines[half].Next);
}

void ReportNonFatalException(const TZUVNonFatalTrackingInfo *, bool)
{
}
