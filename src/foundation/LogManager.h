#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

// A plain-text log for support. Lines get the date, the process id and the time; each run
// of the log (from its first line to Save) is framed by a start and an end line; Save keeps
// the file from growing without bound by cutting whole old runs, or by putting a very large
// file aside. Files are UTF-8 with CR LF line ends.
//
// Logging never stops the program: file errors are ignored unless ReportCriticalIOErrors is
// set, and the destructor never throws. Every entry point, the switches included, takes the
// manager's own lock, so helpers may log too and a log shared by threads may be set up anew.
class TLogManager
{
public:
    TLogManager();
    // Saves when SaveOnDestroy; failures are swallowed.
    virtual ~TLogManager();
    TLogManager(const TLogManager &) = delete;
    TLogManager &operator=(const TLogManager &) = delete;

    bool LogEnabled() const { return Get(FLogEnabled); }
    void SetLogEnabled(bool aValue) { Set(FLogEnabled, aValue); }
    qint32 LogDetail() const { return Get(FLogDetail); }
    void SetLogDetail(qint32 aValue) { Set(FLogDetail, aValue); }
    QString LogFileName() const { return Get(FLogFileName); }
    void SetLogFileName(const QString &aValue) { Set(FLogFileName, aValue); }
    qint32 LogFileSize() const { return Get(FLogFileSize); }
    void SetLogFileSize(qint32 aValue) { Set(FLogFileSize, aValue); }
    bool LazyWrite() const { return Get(FLazyWrite); }
    void SetLazyWrite(bool aValue) { Set(FLazyWrite, aValue); }
    qint32 MaxLinesToFlashToFileInLazyMode() const { return Get(FMaxLinesToFlashToFileInLazyMode); }
    void SetMaxLinesToFlashToFileInLazyMode(qint32 aValue) { Set(FMaxLinesToFlashToFileInLazyMode, aValue); }
    // The buffered lines not yet in the file.
    QStringList LogStrs() const { return Get(FLogStrs); }
    bool Modified() const { return Get(FModified); }
    bool LogStartSignatureWritten() const { return Get(FLogStartSignatureWritten); }
    QString LogStartSignature() const { return Get(FLogStartSignature); }
    void SetLogStartSignature(const QString &aValue) { Set(FLogStartSignature, aValue); }
    QString LogEndSignature() const { return Get(FLogEndSignature); }
    void SetLogEndSignature(const QString &aValue) { Set(FLogEndSignature, aValue); }
    QString ErrorSignature() const { return Get(FErrorSignature); }
    void SetErrorSignature(const QString &aValue) { Set(FErrorSignature, aValue); }
    QString WarningSignature() const { return Get(FWarningSignature); }
    void SetWarningSignature(const QString &aValue) { Set(FWarningSignature, aValue); }
    qint32 ErrorsCount() const { return Get(FErrorsCount); }
    qint32 WarningsCount() const { return Get(FWarningsCount); }
    QChar FlagFirstChar() const { return Get(FFlagFirstChar); }
    void SetFlagFirstChar(QChar aValue) { Set(FFlagFirstChar, aValue); }
    qint32 DefIndentLevel() const { return Get(FDefIndentLevel); }
    void SetDefIndentLevel(qint32 aValue) { Set(FDefIndentLevel, aValue); }
    bool SaveOnDestroy() const { return Get(FSaveOnDestroy); }
    void SetSaveOnDestroy(bool aValue) { Set(FSaveOnDestroy, aValue); }
    bool AddSystemInfoOnStart() const { return Get(FAddSystemInfoOnStart); }
    void SetAddSystemInfoOnStart(bool aValue) { Set(FAddSystemInfoOnStart, aValue); }
    bool ReportCriticalIOErrors() const { return Get(FReportCriticalIOErrors); }
    void SetReportCriticalIOErrors(bool aValue) { Set(FReportCriticalIOErrors, aValue); }
    // Runs aSetUp under the lock, so that the users of a shared log, each setting it up as it
    // comes, never let a line find it half set up.
    void SetUp(const std::function<void(TLogManager &aLog)> &aSetUp);

    // Takes s when the log is enabled, LogDetail >= aDetailLevel and s is not empty; the
    // first line of a run brings the start lines. A line from a helper is marked with the
    // helper's id.
    void AddLog(const QString &s, int aDetailLevel = -1, bool aAddTimeAndFormat = true);
    // s with %1, %2, ... replaced by aArgs.
    void AddLog(const QString &s, const QStringList &aArgs, int aDetailLevel = -1);
    // As AddLog, but only when aValue differs from the value last taken under aTopic in this
    // run (the first always is), so a state set again and again is told once per change.
    void AddLogOnChange(const QString &aTopic, const QString &aValue, const QString &s, int aDetailLevel = -1);
    // Lines after ErrorSignature / WarningSignature; each call counts (taken or not).
    void AddError(const QString &s, int aDetailLevel = -1);
    void AddError(const QString &s, const QStringList &aArgs, int aDetailLevel = -1);
    void AddWarning(const QString &s, int aDetailLevel = -1);
    void AddWarning(const QString &s, const QStringList &aArgs, int aDetailLevel = -1);
    // As AddLog / AddWarning, then aParamToInc + 1.
    void AddLogInc(const QString &s, int &aParamToInc, int aDetailLevel = -1);
    void AddLogInc(const QString &s, const QStringList &aArgs, int &aParamToInc, int aDetailLevel = -1);
    void AddWarningInc(const QString &s, int &aParamToInc, int aDetailLevel = -1);
    void AddWarningInc(const QString &s, const QStringList &aArgs, int &aParamToInc, int aDetailLevel = -1);
    void AddSts(const QStringList &aStrs, bool bAddTimeAndFormat);
    void IncIndent(int n)
    {
        const std::lock_guard lock(FLogCriticalSection);
        FDefIndentLevel += n;
    }

    // Ends the run (end line and an empty line), writes the buffer, trims the file and
    // clears; the next line starts a new run. Nothing when unmodified or without file.
    virtual void Save();
    // Statistics, buffer and run state.
    virtual void Clear();
    virtual void ClearStatisticsOnly();
    // Called once per run after the start lines (a hook for descendants).
    virtual void LogStarted();

    // The text of a line as the log writes it (date, process id, time, indentation).
    QString FormatLine(const QString &aText) const;

protected:
    // Appends the buffer to the file and empties it (caller holds the lock).
    void FlushToFile();
    // Trims or puts aside the file after a run (caller holds the lock).
    void TrimFile();
    // Raises the failure when ReportCriticalIOErrors, else drops it.
    void HandleIOError(const QString &aMessage) const;

    // A lock that ThreadSanitizer sees (Qt's recursive mutex locks inside the library).
    mutable std::recursive_mutex FLogCriticalSection;
    QStringList FLogStrs;

private:
    template <class T> T Get(const T &aField) const
    {
        const std::lock_guard lock(FLogCriticalSection);
        return aField;
    }
    template <class T> void Set(T &aField, const T &aValue)
    {
        const std::lock_guard lock(FLogCriticalSection);
        aField = aValue;
    }

    bool FLogEnabled = true;
    qint32 FLogDetail = 0;
    QString FLogFileName;
    qint32 FLogFileSize = 1000000;
    bool FLazyWrite = true;
    qint32 FMaxLinesToFlashToFileInLazyMode = 1000;
    bool FModified = false;
    bool FLogStartSignatureWritten = false;
    QString FLogStartSignature = QStringLiteral("--- Log started");
    QString FLogEndSignature = QStringLiteral("--- Log complete");
    QString FErrorSignature = QStringLiteral("[!!] [--- ERROR ---]");
    QString FWarningSignature = QStringLiteral("[??] [-- WARNING --]");
    // AddLogOnChange's values of this run, by topic.
    QHash<QString, QString> FLastValues;
    qint32 FErrorsCount = 0;
    qint32 FWarningsCount = 0;
    QChar FFlagFirstChar = QLatin1Char('[');
    qint32 FDefIndentLevel = 5;
    bool FSaveOnDestroy = true;
    bool FAddSystemInfoOnStart = true;
    bool FReportCriticalIOErrors = false;
};

// A file this large is put aside whole rather than trimmed.
constexpr qint64 LogMoveAsideSize = 30000001;

// The per-user data folder of the product (created when missing) and its "Logs" and
// "Reports" folders (created with their parents when bCreate). No trailing separator.
QString GetUserDataFolder();
QString GetLogsFolder(bool bCreate);
QString GetReportsFolder(bool bCreate);
// The folder of the running program, ending with "/".
QString GetExeFolder();

// A log enabled by the settings value "LogEnabled" (default True) whose file is aFileName
// in the logs folder, written at once, and whose runs start with the program's version.
std::unique_ptr<TLogManager> CreateAppLog(const QString &aFileName);
// The application's main log ("zuv_log.txt") and error log ("zuv_log_error.txt"), made on
// first use (from the GUI) and saved and freed by FreeAppLogs or at exit.
TLogManager &MainLog();
TLogManager &ErrorLog();
void FreeAppLogs();
// The log of aFileName's kind that the whole process run shares, so that its run ("Log started"
// to "Log complete") is written once however many of its users come and go: every database
// has calendar settings, and the converter's dialog makes one per conversion. Its users set it
// up; it is saved when FreeAppLogs or the process's end has let it go and its last user is gone.
std::shared_ptr<TLogManager> SessionLog(const QString &aFileName);
// Enables a disabled log or one without file as CreateAppLog sets it up.
void EnsureLogFileEnabled(TLogManager &aLog, const QString &aFileName);
void LogLine(const QString &s);

// Log categories 0..7, switched from the settings (read on first use; LoadLogCategories
// reads them again). Category 1 (errors) also goes to the error log.
void LoadLogCategories();
bool LogCategoryEnabled(quint8 aCategory);
// Never raises.
void LogByCategory(const QString &s, quint8 aCategory, bool bForceEnable = false);
QString ShortTextForLog(const QString &s);

// The size of a file in bytes; opening is tried 11 times 100 ms apart, then the last
// failure is raised (EFileError).
qint64 GetFileSizeWithRetries(const QString &aFileName);
// For logs the log manager does not own: a file of at least aLimit bytes is put aside from
// LogMoveAsideSize on, else loses its first half (when that is more than 10 lines). True
// when lines were removed.
bool ShrinkLogFile(const QString &aFileName, qint64 aLimit);
// Moves a log aside as name.yyyy-mm-dd--hh-mm-ss.bak (a counter is added when that name is
// taken); the new name, or empty when the move failed.
QString MoveLogFileAside(const QString &aFileName);

// Marker of the error objects handed to the exception tracker.
class TZUVNonFatalTrackingInfo
{
public:
    virtual ~TZUVNonFatalTrackingInfo() = default;
};
// No tracker is installed in this system, so this has no effect.
void ReportNonFatalException(const TZUVNonFatalTrackingInfo *aInfo, bool aAllowOnlineReport);
