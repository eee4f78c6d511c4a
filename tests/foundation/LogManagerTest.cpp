/*
 * Writes logs to temporary files and checks the exact lines that reach the disk, first with
 * separate TLogManager objects and then with the application's shared logs. The first AddLog opens
 * a run with a start line, Save closes it with an end line and a blank line, and the next AddLog
 * opens another run. FileLines reads a file back and Message strips the prefix, so tests can
 * compare the text alone. The expected prefixes and backup names need a clock that stands at
 * 10:30:00.000 on 15 March 2024. The AppLogsTest cases share global logs and one settings key, so
 * their fixture clears both before a test.
 */
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/RegistryMngr.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

// Readable failure output.
inline void PrintTo(const QString &aText, std::ostream *aOut)
{
    *aOut << '"' << aText.toStdString() << '"';
}

namespace {

QStringList FileLines(const QString &aPath)
{
    // A final line break adds no empty item: twenty lines that end in CR LF come back as 20. An
    // empty string in the result is therefore a real blank line, such as the one that follows a
    // run's end line.
    return SplitLines(QString::fromUtf8(zuvtest::ReadFile(aPath)));
}

QString NewLogPath()
{
    // This forms a name and creates no file, so a test can check whether the log has written
    // anything yet.
    return zuvtest::NewTempDir() + QStringLiteral("/log.txt");
}

// The text after the date, process id and time (from the blank that follows them).
QString Message(const QString &aLine)
{
    // The pattern fits the default date form, so lines made under other format settings have to be
    // compared whole. The process id is padded to six digits but may be longer.
    static const QRegularExpression prefix(QStringLiteral("^3/15/2024 \\[\\d{6,}\\] 10:30:00\\.000"));
    const QRegularExpressionMatch m = prefix.match(aLine);
    // A line without the expected prefix comes back marked, so it fails the comparison and shows
    // its full text in the output.
    return m.hasMatch() ? aLine.mid(m.capturedLength()) : QStringLiteral("<unformatted> ") + aLine;
}

// A log writing at once, without system lines, so files hold exactly what a test adds.
std::unique_ptr<TLogManager> PlainLog(const QString &aPath)
{
    auto log = std::make_unique<TLogManager>();
    log->SetLogFileName(aPath);
    // Without lazy mode the run also lacks the "LogLazyWrite = ON" line, so the first text comes
    // directly after the start line.
    log->SetLazyWrite(false);
    log->SetAddSystemInfoOnStart(false);
    return log;
}

// A file of aLines lines of aWidth bytes (with CR LF) where the listed lines are run ends.
void WriteOldLog(const QString &aPath, int aLines, int aWidth, std::initializer_list<int> aEndLines)
{
    QByteArray data;
    for (int i = 0; i < aLines; ++i)
    {
        // Lines are numbered from 0. The words "--- Log complete" are what makes a line count as
        // the end of a run.
        QByteArray line = (std::find(aEndLines.begin(), aEndLines.end(), i) != aEndLines.end())
                              ? "old --- Log complete " + QByteArray::number(i)
                              : "old line " + QByteArray::number(i);
        line += QByteArray(aWidth - 2 - line.size(), '.');
        data += line + "\r\n";
    }
    zuvtest::WriteFile(aPath, data);
}

TEST(LogManagerTest, LinesCarryDateProcessTimeAndIndent)
{
    TLogManager log;
    // An id of 42 would show as 000042. Text that opens with a bracketed flag follows after one
    // blank and plain text after six, the width of " [!!] ", so the messages line up.
    EXPECT_EQ(log.FormatLine(QStringLiteral("[flag] text")),
              QStringLiteral("3/15/2024 [%1] 10:30:00.000 [flag] text")
                  .arg(TEnvironment::Get().ProcessId(), 6, 10, QLatin1Char('0')));
    EXPECT_EQ(Message(log.FormatLine(QStringLiteral("plain"))), QStringLiteral("      plain"));

    TFormatSettings fs;
    // The slash stands for the date separator, so this form with a point gives 15.03.2024. The
    // time separator replaces the colons in the same way, while the point before the milliseconds
    // stays.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char('-');
    TEnvironment::Get().SetFormatSettings(fs);
    EXPECT_TRUE(log.FormatLine(QStringLiteral("x")).startsWith(QStringLiteral("15.03.2024 [")));
    EXPECT_TRUE(log.FormatLine(QStringLiteral("x")).contains(QStringLiteral("] 10-30-00.000 ")));

    // A locale's own short date: its order of day and month, its leading zeros.
    for (const auto &[locale, date] : {std::pair{"en_US", "3/15/2024"}, std::pair{"en_GB", "15/03/2024"},
                                       std::pair{"de_DE", "15.03.2024"}, std::pair{"ja_JP", "2024/03/15"},
                                       std::pair{"C", "3/15/2024"}}) {
        // The log object is older than these settings, so FormatLine has to read the current ones
        // at the call and not a copy from construction.
        TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale(QString::fromLatin1(locale))));
        EXPECT_EQ(log.FormatLine(QStringLiteral("x")).toStdString(),
                  QStringLiteral("%1 [%2] 10:30:00.000      x")
                      .arg(QString::fromLatin1(date))
                      .arg(TEnvironment::Get().ProcessId(), 6, 10, QLatin1Char('0'))
                      .toStdString())
            << locale;
    }
}

TEST(LogManagerTest, RunIsFramedAndWrittenAtOnce)
{
    const QString path = NewLogPath();
    {
        auto log = PlainLog(path);
        log->AddLog(QStringLiteral("first"));
        EXPECT_EQ(FileLines(path).size(), 2); // start line and the line itself
        // Level 1 is above the detail the log starts with, so this line is dropped. After
        // SetLogDetail(1) the same level is written.
        log->AddLog(QStringLiteral("too detailed"), 1);
        log->SetLogDetail(1);
        log->AddLog(QStringLiteral("detailed"), 1);
        // An empty text adds no line: in the expected list "raw" follows "detailed" directly.
        log->AddLog(QString());
        // The false leaves out date, process id, time and indent, so the bare text is written.
        log->AddLog(QStringLiteral("raw"), -1, false);
        log->Save();
        EXPECT_FALSE(log->Modified());
        log->AddLog(QStringLiteral("second run"));
    } // the destructor saves the second run

    const QStringList lines = FileLines(path);
    QStringList messages;
    // Message would mark the blank lines and "raw" as unformatted, so they are passed through as
    // they are.
    for (const QString &line : lines)
        messages << (line.isEmpty() || line == QStringLiteral("raw") ? line : Message(line));
    const QStringList expected{QStringLiteral("      --- Log started"), QStringLiteral("      first"),
                               QStringLiteral("      detailed"),      QStringLiteral("raw"),
                               QStringLiteral("      --- Log complete"), QString(),
                               QStringLiteral("      --- Log started"), QStringLiteral("      second run"),
                               QStringLiteral("      --- Log complete"), QString()};
    EXPECT_EQ(messages, expected);
}

// A value is told when it changes, per topic; a new run tells it again, and a line the log did
// not take (disabled or too detailed) does not count as told.
TEST(LogManagerTest, ValuesAreToldWhenTheyChange)
{
    const QString path = NewLogPath();
    {
        auto log = PlainLog(path);
        log->SetLogEnabled(false);
        log->AddLogOnChange(QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("key a (disabled)"));
        log->SetLogEnabled(true);
        log->AddLogOnChange(QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("key a (too detailed)"), 1);
        // The sequence a, a, b, a, a gives three lines: a, b, a. A value is compared with the last
        // one told, not with all earlier ones, so going back to a is told again.
        for (const char *value : {"a", "a", "b", "a", "a"})
            log->AddLogOnChange(QStringLiteral("key"), QLatin1String(value), QStringLiteral("key ") + QLatin1String(value));
        log->AddLogOnChange(QStringLiteral("other"), QStringLiteral("a"), QStringLiteral("other a"));
        log->Save();
        // The last value told for this key was already a, so this line appears because Save has
        // ended the run.
        log->AddLogOnChange(QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("key a again"));
    }
    QStringList messages;
    // Start and end lines contain "--- Log" and are skipped together with the blank lines, which
    // leaves the value lines of both runs.
    for (const QString &line : FileLines(path))
        if (!line.isEmpty() && !line.contains(QStringLiteral("--- Log")))
            messages << Message(line).trimmed();
    const QStringList expected{QStringLiteral("key a"), QStringLiteral("key b"), QStringLiteral("key a"),
                               QStringLiteral("other a"), QStringLiteral("key a again")};
    EXPECT_EQ(messages, expected);
}

TEST(LogManagerTest, LazyModeWritesInBatches)
{
    const QString path = NewLogPath();
    TLogManager log;
    log.SetLogFileName(path);
    log.SetAddSystemInfoOnStart(false);
    // With the start line and the lazy marker this makes 992 lines, still too few for a write, so
    // no file may exist yet.
    for (int i = 0; i < 990; ++i)
        log.AddLog(QStringLiteral("line %1").arg(i));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Start line, lazy marker and 998 lines make the batch of 1000.
    for (int i = 990; i < 998; ++i)
        log.AddLog(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(FileLines(path).size(), 1000);
    EXPECT_EQ(Message(FileLines(path)[1]), QStringLiteral("      LogLazyWrite = ON"));
    // The batch has to leave the memory list once it is written, or the next write would put it in
    // the file again.
    EXPECT_TRUE(log.LogStrs().isEmpty());

    log.AddLog(QStringLiteral("after the batch"));
    // The new line waits in memory. Save then adds three lines to the 1000: this one, the end line
    // and a blank one.
    EXPECT_EQ(FileLines(path).size(), 1000);
    log.Save();
    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), 1003);
    EXPECT_EQ(Message(lines[1000]), QStringLiteral("      after the batch"));
    EXPECT_EQ(Message(lines[1001]), QStringLiteral("      --- Log complete"));
}

TEST(LogManagerTest, ErrorsWarningsAndCounters)
{
    const QString path = NewLogPath();
    auto log = PlainLog(path);
    int counter = 0;
    log->AddError(QStringLiteral("disk %1 full"), {QStringLiteral("C")});
    log->AddWarning(QStringLiteral("slow"));
    // The Inc forms raise the caller's counter too. This call and the AddLogInc below bring it to
    // 2, and this one also counts as a warning.
    log->AddWarningInc(QStringLiteral("slower"), counter);
    log->AddLogInc(QStringLiteral("%1 of %2"), {QStringLiteral("1"), QStringLiteral("2")}, counter);
    // Level 5 keeps this error out of the file, but it is still counted. That gives two errors,
    // while the file has five lines: the start line and the four other messages.
    log->AddError(QStringLiteral("hidden"), 5);
    EXPECT_EQ(log->ErrorsCount(), 2);
    EXPECT_EQ(log->WarningsCount(), 2);
    EXPECT_EQ(counter, 2);

    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(Message(lines[1]), QStringLiteral(" [!!] [--- ERROR ---] disk C full"));
    EXPECT_EQ(Message(lines[2]), QStringLiteral(" [??] [-- WARNING --] slow"));
    EXPECT_EQ(Message(lines[4]), QStringLiteral("      1 of 2"));

    // The counts belong to a run, so saving sets them back to zero.
    log->Save();
    EXPECT_EQ(log->ErrorsCount(), 0);
    EXPECT_EQ(log->WarningsCount(), 0);
}

TEST(LogManagerTest, FilesAreUTF8AndLinesFromOtherThreadsAreMarked)
{
    const QString path = NewLogPath();
    auto log = PlainLog(path);
    log->AddLog(QStringLiteral("Grüße ✓"));
    std::thread worker([&] { log->AddLog(QStringLiteral("from a worker")); });
    // The join makes sure the worker's line has been written before the file is read, and that the
    // thread has ended before the log goes away.
    worker.join();

    const QByteArray bytes = zuvtest::ReadFile(path);
    // The literal is split after \x9f because a hex escape takes as many hex digits as follow, and
    // the letter e would be read as one.
    EXPECT_TRUE(bytes.contains("      Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93\r\n"));
    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(Message(lines[2]).startsWith(QStringLiteral(" [thread=")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] from a worker")));
}

TEST(LogManagerTest, SystemLinesFollowTheStartLine)
{
    const QString path = NewLogPath();
    auto log = PlainLog(path);
    log->SetAddSystemInfoOnStart(true);
    log->AddLog(QStringLiteral("x"));
    const QStringList lines = FileLines(path);
    // Two system lines stand between the start line and the first text, which makes four.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(Message(lines[2]).startsWith(QStringLiteral("      More OS details: ")));
    EXPECT_EQ(Message(lines[3]), QStringLiteral("      x"));
}

TEST(LogManagerTest, SaveCutsWholeOldRunsFromLargeFiles)
{
    struct TCase
    {
        const char *Name;
        std::initializer_list<int> EndLines;
        int FirstKeptOldLine; // -1: nothing cut
    };
    const TCase cases[] = {
        {"end in the first half", {20, 40}, 41},
        {"only end after the middle", {70}, 0},
        {"end too early to cut", {8}, 0},
    };
    for (const TCase &c : cases)
    {
        const QString path = NewLogPath();
        WriteOldLog(path, 100, 12000, c.EndLines); // 1,200,000 bytes
        auto log = PlainLog(path);
        log->AddLog(QStringLiteral("new run"));
        log->Save();
        const QStringList lines = FileLines(path);
        ASSERT_FALSE(lines.isEmpty()) << c.Name;
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("old line %1.").arg(c.FirstKeptOldLine))) << c.Name;
        // The four extra lines are the new run's start line, its text, its end line and the blank
        // line. A cut at 41 leaves 59 old lines, 63 in all.
        EXPECT_EQ(lines.size(), 100 - c.FirstKeptOldLine + 4) << c.Name;
        EXPECT_EQ(Message(lines[lines.size() - 2]), QStringLiteral("      --- Log complete")) << c.Name;
    }
}

TEST(LogManagerTest, HugeFileIsPutAsideWithoutOverwritingEarlierOnes)
{
    const QString path = NewLogPath();
    const QString target = path + QStringLiteral(".2024-03-15--10-30-00.bak");
    // The name the log would choose at this clock time is already taken, so the move has to find a
    // free one by adding a counter.
    zuvtest::WriteFile(target, "an earlier rotation");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Setting the length is enough to reach the limit, without the test writing that much
        // data.
        ASSERT_TRUE(f.resize(LogMoveAsideSize));
    }
    auto log = PlainLog(path);
    log->AddLog(QStringLiteral("run"));
    log->Save();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(zuvtest::ReadFile(target), QByteArray("an earlier rotation"));
    const QString counted = path + QStringLiteral(".2024-03-15--10-30-00.1.bak");
    // The run was appended before the file was moved, so the moved file may be larger than the
    // limit but not smaller.
    EXPECT_GE(QFileInfo(counted).size(), LogMoveAsideSize);

    log->AddLog(QStringLiteral("next run"));
    // The old file is gone from this path, so a new one begins with a start line and this text.
    EXPECT_EQ(FileLines(path).size(), 2);
}

TEST(LogManagerTest, FileErrorsAreIgnoredUnlessReported)
{
    const QString folderAsFile = zuvtest::NewTempDir(); // a folder cannot be opened as the log
    {
        auto log = PlainLog(folderAsFile);
        log->SetReportCriticalIOErrors(true);
        EXPECT_THROW(log->AddLog(QStringLiteral("lost")), EFileError);
        // The line is given up when the write fails and is not kept for a later attempt.
        EXPECT_TRUE(log->LogStrs().isEmpty());
        // The destructor's save fails as well, and must not throw.
    }
    auto quiet = PlainLog(folderAsFile);
    quiet->SetSaveOnDestroy(false);
    // In lazy mode AddLog keeps the line in memory, so Save is the first call to meet the file
    // error.
    quiet->SetLazyWrite(true);
    quiet->AddLog(QStringLiteral("dropped"));
    EXPECT_NO_THROW(quiet->Save());
    // The log counts as saved although nothing could be written, so the lost line is not tried
    // again.
    EXPECT_FALSE(quiet->Modified());
}

TEST(LogManagerTest, ShrinkLogFileDropsTheFirstHalf)
{
    const QString path = NewLogPath();
    // The file has 40 * 50 = 2000 bytes, which lies between the two limits tried below.
    WriteOldLog(path, 40, 50, {});
    EXPECT_FALSE(ShrinkLogFile(path, 5000)); // below the limit
    EXPECT_TRUE(ShrinkLogFile(path, 1000));
    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("old line 21.")));

    WriteOldLog(path, 20, 50, {});
    // The 1000 bytes are far above the limit of 10, so here it is the small number of lines that
    // prevents the cut.
    EXPECT_FALSE(ShrinkLogFile(path, 10)); // half of 20 is not more than 10
    EXPECT_EQ(FileLines(path).size(), 20);
    EXPECT_FALSE(ShrinkLogFile(path + QStringLiteral(".missing"), 0));

    // A very large one is put aside whole, under the time-stamped name.
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(LogMoveAsideSize));
    }
    // False means that the file was not shortened. It does not mean that the file is still in
    // place, as the next check shows.
    EXPECT_FALSE(ShrinkLogFile(path, 1000));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".2024-03-15--10-30-00.bak")).size(), LogMoveAsideSize);
    // A missing file raises an error here, while ShrinkLogFile just returns false for one.
    EXPECT_THROW(GetFileSizeWithRetries(path + QStringLiteral(".missing")), EFileError);
}

class AppLogsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters. Freeing the logs saves their open runs, so it has to come before the
        // folder is removed, and the categories are loaded after the settings key has been
        // deleted, so they start from the defaults.
        FreeAppLogs();
        QDir(GetLogsFolder(false)).removeRecursively();
        TEnvironment::Get().Settings().DeleteKey(RegKeySettings);
        LoadLogCategories();
    }
    void TearDown() override { FreeAppLogs(); }

    static QString LogPath(const char *aName) { return GetLogsFolder(false) + QLatin1Char('/') + QLatin1String(aName); }
};

TEST_F(AppLogsTest, AppLogsLiveInTheLogsFolder)
{
    EXPECT_TRUE(GetLogsFolder(false).startsWith(zuvtest::TempRoot()));
    EXPECT_TRUE(GetLogsFolder(false).endsWith(QStringLiteral("/Ostrivanplanner/Logs")));
    EXPECT_EQ(MainLog().LogFileName(), LogPath("zuv_log.txt"));
    // SetUp removed this folder, so it has been made again by now.
    EXPECT_TRUE(QFileInfo(GetLogsFolder(false)).isDir());
    EXPECT_FALSE(MainLog().LazyWrite());
    EXPECT_TRUE(MainLog().LogStartSignature().startsWith(QStringLiteral("--- Log started Ver. ")));
    EXPECT_EQ(ErrorLog().LogFileName(), LogPath("zuv_log_error.txt"));
    EXPECT_FALSE(ErrorLog().AddSystemInfoOnStart());
    EXPECT_TRUE(GetReportsFolder(true).endsWith(QStringLiteral("/Reports")));

    LogLine(QStringLiteral("hello"));
    // The four lines are the start line, two system lines and this text. Freeing the logs adds the
    // end line and a blank one.
    EXPECT_EQ(FileLines(LogPath("zuv_log.txt")).size(), 4);

    // The run is framed by its start line (with the version) and, once saved, its end line.
    FreeAppLogs();
    const QStringList lines = FileLines(LogPath("zuv_log.txt"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(Message(lines[0]), QStringLiteral("      --- Log started Ver. ") + GetAppVersionText(false));
    EXPECT_EQ(Message(lines[3]), QStringLiteral("      hello"));
    EXPECT_EQ(Message(lines[4]), QStringLiteral("      --- Log complete"));
    EXPECT_EQ(lines[5], QString());
}

TEST_F(AppLogsTest, DisabledInSettingsUnlessForced)
{
    // The setting is written before this test first uses MainLog. With 0 the log is off and has no
    // file name, so even a message of the enabled category 1 leaves no file.
    RegWriteInt(RegKeySettings, QStringLiteral("LogEnabled"), 0);
    EXPECT_FALSE(MainLog().LogEnabled());
    EXPECT_TRUE(MainLog().LogFileName().isEmpty());
    LogByCategory(QStringLiteral("not written"), 1);
    EXPECT_FALSE(QFileInfo::exists(LogPath("zuv_log.txt")));

    // Forcing a message switches the main log on and gives it a file, and it stays on after the
    // call.
    LogByCategory(QStringLiteral("forced"), 1, true);
    EXPECT_TRUE(MainLog().LogEnabled());
    EXPECT_TRUE(zuvtest::ReadFile(LogPath("zuv_log.txt")).contains("forced"));
    EXPECT_TRUE(zuvtest::ReadFile(LogPath("zuv_log_error.txt")).contains("forced"));
}

TEST_F(AppLogsTest, CategoriesFollowTheSettings)
{
    struct TCase
    {
        const char *Value; // set to 1 before loading; nullptr: none
        std::vector<quint8> On;
        std::vector<quint8> Off;
    };
    // Categories 1 and 3 are on without any setting. LogEnabledUserActions adds 0, LogDetailed
    // adds 0 and 2, and LogDPIDetailed adds 4.
    const TCase cases[] = {
        {nullptr, {1, 3}, {0, 2, 4, 5, 7, 8}},
        {"LogEnabledUserActions", {0, 1, 3}, {2, 4}},
        {"LogDetailed", {0, 1, 2, 3}, {4}},
        {"LogDPIDetailed", {1, 3, 4}, {0, 2}},
    };
    for (const TCase &c : cases)
    {
        // The key is cleared for each case, or a value from the case before would keep its
        // categories on.
        TEnvironment::Get().Settings().DeleteKey(RegKeySettings);
        if (c.Value)
            RegWriteInt(RegKeySettings, QLatin1String(c.Value), 1);
        LoadLogCategories();
        for (quint8 on : c.On)
            EXPECT_TRUE(LogCategoryEnabled(on)) << (c.Value ? c.Value : "-") << " " << int(on);
        for (quint8 off : c.Off)
            EXPECT_FALSE(LogCategoryEnabled(off)) << (c.Value ? c.Value : "-") << " " << int(off);
    }
}

TEST_F(AppLogsTest, LogByCategoryRoutesMessages)
{
    // Category 2 is off by default, so this text is dropped, while category 1 goes to both logs.
    // Once LogDetailed is set and loaded, category 2 reaches the main log but not the error log.
    LogByCategory(QStringLiteral("layout detail"), 2);
    LogByCategory(QStringLiteral("error text"), 1);
    EXPECT_FALSE(zuvtest::ReadFile(LogPath("zuv_log.txt")).contains("layout detail"));
    EXPECT_TRUE(zuvtest::ReadFile(LogPath("zuv_log.txt")).contains("error text"));
    EXPECT_TRUE(zuvtest::ReadFile(LogPath("zuv_log_error.txt")).contains("error text"));

    RegWriteInt(RegKeySettings, QStringLiteral("LogDetailed"), 1);
    LoadLogCategories();
    LogByCategory(QStringLiteral("layout detail"), 2);
    EXPECT_TRUE(zuvtest::ReadFile(LogPath("zuv_log.txt")).contains("layout detail"));
    EXPECT_FALSE(zuvtest::ReadFile(LogPath("zuv_log_error.txt")).contains("layout detail"));

    FreeAppLogs(); // saves both runs
    // The blank line is written when a run is saved, so finding it shows that freeing the logs
    // saved the error log as well.
    EXPECT_TRUE(FileLines(LogPath("zuv_log_error.txt")).contains(QString()));
    // Ten characters are kept and three dots added.
    EXPECT_EQ(ShortTextForLog(QStringLiteral("0123456789abc")), QStringLiteral("0123456789..."));
}

} // namespace
