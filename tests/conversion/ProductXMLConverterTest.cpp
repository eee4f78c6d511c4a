// The converter with the product XML reader and writer connected the way the program
// connects them.
#include "conversion/Converter.h"
#include "conversion/DataBaseXML.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the program's dialogs. Boxes are collected in order instead of shown, so a test
// can compare their exact text after Convert returns, and yes/no questions get the caller's own
// default. Set SavePath before a conversion that should succeed.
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

class TProductXMLConverter : public TConverter
{
public:
    using TConverter::TConverter;

protected:
    std::optional<QString> LoadFromXML(const TXMLNode &aRoot) override
    {
        // The null errors list makes an unreadable value throw instead of being noted and left
        // out, which is what the second test relies on. To-do views are on by default and are
        // switched off for reading. The returned summary ends up in the middle of the information
        // box text.
        TXMLImportExportSettings settings;
        settings.ToDoViews = false;
        return LoadDataBaseFromProductXML(*DataBase(), aRoot, nullptr, settings, 0, true, false, nullptr);
    }
    void SaveDataBaseToXML(TXMLNode &aRoot) override
    {
        TXMLImportExportSettings settings;
        SaveDataBaseToProductXML(*DataBase(), aRoot, settings, nullptr, true, false, false, true);
    }
};

} // namespace

TEST(ProductXMLConverter, OlderDocumentIsReadAndWrittenAsTheCurrentVersion)
{
    TRecordingUI ui;
    ui.SavePath = zuvtest::NewTempDir() + QStringLiteral("/out.xml");
    TProductXMLConverter converter(ui);
    ASSERT_EQ(converter.Convert(zuvtest::DataPath(QStringLiteral("productxml/version-1.0.xml"))),
              TConversionResult::Saved);
    EXPECT_TRUE(ui.Errors.isEmpty()) << ui.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.Infos, QStringList{QStringLiteral(
                            "ZUV XML successfully imported. New tasks: 2. New contexts: 1. New flags: 0. "
                            "New To-Do views: 0. New autoformat rules: 0. New workspaces: 0. New Hotkeys: 0. "
                            "\n\r\n\rPress OK to save converted data to a file of your choice in ZUV XML format.")});

    TXMLDocument out;
    out.LoadFromFile(ui.SavePath);
    const TXMLNode root = out.DocumentElement();
    EXPECT_EQ(root.NodeName(), QStringLiteral("Ostrivanplanner-xml"));
    EXPECT_EQ(root.AttributeOr(QStringLiteral("ver")), QStringLiteral("1.2"));
    EXPECT_EQ(root.Child(QStringLiteral("TaskTree")).XML().toStdString(),
              "<TaskTree><TaskNode Caption=\"\"><Created>2024-03-15T10:30:00</Created>"
              "<TaskNode Caption=\"Call the bank\"><Importance>50</Importance>"
              "<DueDateTime>2024-05-10T12:00:00</DueDateTime><StartDateTime>2024-05-08T12:00:00</StartDateTime>"
              "<LeadTime>2</LeadTime><ScheduleType>1</ScheduleType><Places><Place>Phone</Place></Places>"
              "<Created>2024-03-15T10:30:00</Created></TaskNode>"
              "<TaskNode Caption=\"Tidy up\"><Importance>120</Importance>"
              "<DueDateTime>2024-05-10T12:00:00</DueDateTime><StartDateTime>2024-05-09T12:00:00</StartDateTime>"
              "<ScheduleType>1</ScheduleType><Created>2024-03-15T10:30:00</Created></TaskNode>"
              "</TaskNode></TaskTree>");
    EXPECT_EQ(root.Child(QStringLiteral("PlacesList")).Child(QStringLiteral("TaskPlace")).AttributeOr(QStringLiteral("Caption")),
              QStringLiteral("Phone"));

    // Its own output reads back to the same document.
    TRecordingUI again;
    again.SavePath = ui.SavePath + QStringLiteral(".2.xml");
    TProductXMLConverter second(again);
    ASSERT_EQ(second.Convert(ui.SavePath), TConversionResult::Saved);
    // Byte equality is possible because no task GUIDs are written; tasks get new ones on each
    // read.
    EXPECT_EQ(zuvtest::ReadFile(again.SavePath), zuvtest::ReadFile(ui.SavePath));
}

// With no errors list, the unreadable date "yesterday" ends the conversion with a single error
// box. The text ends with the caption of the task being read; "A" stands at the top of the tree,
// so no parent names follow it.
TEST(ProductXMLConverter, UnreadableTaskEndsTheConversion)
{
    TRecordingUI ui;
    const QString input = zuvtest::NewTempDir() + QStringLiteral("/bad.xml");
    zuvtest::WriteFile(input, "<Ostrivanplanner-xml ver=\"1.2\"><TaskTree><TaskNode Caption=\"A\">"
                              "<CompletionDateTime>yesterday</CompletionDateTime></TaskNode></TaskTree>"
                              "</Ostrivanplanner-xml>");
    TProductXMLConverter converter(ui);
    EXPECT_EQ(converter.Convert(input), TConversionResult::ConversionError);
    ASSERT_EQ(ui.Errors.size(), 1);
    EXPECT_TRUE(ui.Errors[0].startsWith(QStringLiteral("Conversion Error: EConvertError: ")));
    EXPECT_TRUE(ui.Errors[0].endsWith(QStringLiteral(" XML Node: \"A\" Property: \"\"")));
}
