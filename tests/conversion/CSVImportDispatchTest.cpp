/*
 * Runs whole conversions through TConverter and checks the three places a result shows: the
 * returned TConversionResult, the box texts kept by TRecordingUI, and the errors file, whose name
 * is the save path plus _errors.txt. Each test gets its own temporary folder, which is also set as
 * the program folder and takes the output and whatever Input writes. Runs within one test share
 * the converter and the save path, so the recorded errors are cleared in between.
 */
#include "conversion/Converter.h"
#include "foundation/Environment.h"
#include "model/TaskNode.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// The CSV readers behind the converter's text-format step: which files they claim, and what
// reaches the user when they do not or when they fail.
namespace {

// Stands in for the user: it keeps each box's text instead of showing it and answers a question
// with its default, so no run waits for input.
class TRecordingUI : public IConverterUI
{
public:
    QStringList Errors, Infos;
    QString SavePath;
    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &aText) override { Errors << aText; }
    void ShowInformationBox(const QString &aText) override { Infos << aText; }
    QString AskSavePath() override { return SavePath; }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }
};

class CSVImportDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDir = zuvtest::NewTempDir();
        TEnvironment::Get().SetProgramFolder(FDir);
        FUI.SavePath = FDir + QStringLiteral("/out.xml");
    }
    void TearDown() override { TEnvironment::Get().SetProgramFolder(QString()); }

    QString Input(const QByteArray &aBytes)
    {
        const QString path = FDir + QStringLiteral("/input.csv");
        zuvtest::WriteFile(path, aBytes);
        return path;
    }

    QString FDir;
    TRecordingUI FUI;
    // Members are built in the order declared: FConverter is constructed from FUI, so FUI has to
    // stay above it.
    TConverter FConverter{FUI};
};

} // namespace

TEST_F(CSVImportDispatch, CSVImportsGoStraightToSaving)
{
    EXPECT_EQ(FConverter.Convert(zuvtest::DataPath(QStringLiteral("csv/ticktick_backup.csv"))), TConversionResult::Saved);
    EXPECT_TRUE(FUI.Infos.isEmpty());
    // The warnings go to the errors file beside the output.
    ASSERT_EQ(FUI.Errors.size(), 1);
    EXPECT_TRUE(FUI.Errors[0].startsWith(QLatin1String("At least one error/warning occurred")));
    const QByteArray errors = zuvtest::ReadFile(FUI.SavePath + QStringLiteral("_errors.txt"));
    EXPECT_TRUE(errors.contains("ERROR: 1 date in the unknown time zone \"Mars/Olympus\" was not converted"));
    EXPECT_TRUE(errors.contains("ERROR: Parent with ID=99 not found"));

    FUI.Errors.clear();
    // The second run writes to the same path; a file left by the first could make the check for no
    // errors file fail.
    QFile::remove(FUI.SavePath + QStringLiteral("_errors.txt"));
    EXPECT_EQ(FConverter.Convert(zuvtest::DataPath(QStringLiteral("csv/todoist_export.csv"))), TConversionResult::Saved);
    EXPECT_TRUE(FUI.Infos.isEmpty());
    // A one-person export whose section becomes a folder loses nothing: no errors file.
    EXPECT_TRUE(FUI.Errors.isEmpty());
    EXPECT_FALSE(QFile::exists(FUI.SavePath + QStringLiteral("_errors.txt")));
    EXPECT_EQ(FConverter.DataBase()->TaskTreeRootNode()->ChildCount(), 2);
}

TEST_F(CSVImportDispatch, FilesNeitherReaderClaimsReachTheXMLReaders)
{
    const struct
    {
        QByteArray Input;
        const char *MessageStart;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<unknown-root/>\n", "Conversion Error: Unknown format."},
        {"TYPE,TEXT\r\ntask,A\r\n", "Conversion Error: "},
        {"   \r\n\r\n", "Conversion Error: "},
        {"[section]\r\nTYPE,CONTENT\r\n", "Conversion Error: "},
    };
    for (const auto &c : cases) {
        FUI.Errors.clear();
        EXPECT_EQ(FConverter.Convert(Input(c.Input)), TConversionResult::ConversionError) << c.Input.constData();
        // Stops the test when no box was shown, as Errors[0] below would then be out of range.
        ASSERT_EQ(FUI.Errors.size(), 1);
        EXPECT_TRUE(FUI.Errors[0].startsWith(QLatin1String(c.MessageStart))) << FUI.Errors[0].toStdString();
        // The CSV readers' own texts never show for a file that is not theirs.
        EXPECT_FALSE(FUI.Errors[0].contains(QLatin1String("Todoist"))) << FUI.Errors[0].toStdString();
        EXPECT_FALSE(FUI.Errors[0].contains(QLatin1String("CSV"))) << FUI.Errors[0].toStdString();
    }
}

TEST_F(CSVImportDispatch, FileFailuresEndTheConversionAndRowFailuresReachTheErrorsFile)
{
    // Eleven columns with no Status among them: the lack of that one column ends the conversion
    // with an error, though the row itself has a value for each column named.
    const QByteArray header = "\"Folder Name\",\"List Name\",\"Title\",\"Content\",\"Start Date\",\"Due Date\",\"Reminder\","
                              "\"Created Time\",\"Completed Time\",\"taskId\",\"parentId\"\r\n";
    EXPECT_EQ(FConverter.Convert(Input(header + "\"a\",\"b\",\"c\",\"\",\"\",\"\",\"\",\"\",\"\",\"1\",\"\"\r\n")),
              TConversionResult::ConversionError);
    ASSERT_EQ(FUI.Errors.size(), 1);
    EXPECT_EQ(FUI.Errors[0], QStringLiteral("Conversion Error: Could not find field \"Status\"\r\nCsv line: \r\n"));

    FUI.Errors.clear();
    EXPECT_EQ(FConverter.Convert(Input("TYPE,CONTENT,INDENT\r\nnote,Orphan,\r\ntask,A,1\r\n")),
              TConversionResult::Saved);
    EXPECT_EQ(zuvtest::ReadFile(FUI.SavePath + QStringLiteral("_errors.txt")),
              "ERROR: The note on line 2 stands before any task; it is left out: Orphan\r\n");
    EXPECT_EQ(FConverter.DataBase()->TaskTreeRootNode()->ChildCount(), 1);
}
