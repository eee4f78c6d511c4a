// The XML readers behind the converter's dispatch on the root element.
#include "conversion/Converter.h"
#include "conversion/LifeBalanceImport.h"
#include "conversion/MindManagerXML.h"
#include "conversion/ToodledoImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Answers for the user so that an import runs without a person. The information texts are
// collected, the save path is empty, so nothing is written, and questions get their default
// answer.
class TRecordingUI : public IConverterUI
{
public:
    QStringList Infos;
    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &) override {}
    void ShowInformationBox(const QString &aText) override { Infos << aText; }
    QString AskSavePath() override { return QString(); }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }
};

// Joins the converter's dispatch to the real readers. Each override passes the converter's own
// database on, which is why the tests can look at DataBase() afterwards.
class TXMLReadersConverter : public TConverter
{
public:
    using TConverter::TConverter;

protected:
    std::optional<QString> LoadFromMindManagerXML(const TXMLNode &aRoot) override
    {
        // The leading colons are needed: without them the lookup stops at the member of the same
        // name, which takes a single argument.
        return ::LoadFromMindManagerXML(*DataBase(), aRoot, nullptr, true);
    }
    std::optional<QString> LoadFromLBXML(const TXMLNode &aRoot) override
    {
        return ::LoadFromLBXML(*DataBase(), aRoot, nullptr);
    }
    std::optional<QString> LoadFromToodledoXML(const TXMLNode &aRoot) override
    {
        // The format check is off because the dispatch has already found the version element.
        return ::LoadFromToodledoXML(*DataBase(), aRoot, nullptr, false);
    }
};

const QString kPressOK = QStringLiteral("\n\r\n\rPress OK to save converted data to a file of your choice in ZUV XML format.");

} // namespace

TEST(XMLReadersDispatch, EachFormatReachesItsReader)
{
    const QString dir = zuvtest::NewTempDir();
    struct TCase
    {
        const char *Name;
        QString Path;
        // Left empty for LifeBalance, where only the start of the message is compared.
        QString Info;
        int TopLevelTasks;
    };
    // Returns the path, so the table below can create its files while it is being filled.
    auto write = [&](const QString &aName, const QByteArray &aText) {
        const QString path = dir + QLatin1Char('/') + aName;
        zuvtest::WriteFile(path, aText);
        return path;
    };
    const TCase cases[] = {
        {"MindManager", zuvtest::DataPath(QStringLiteral("mindmanager/map.xml")),
         QStringLiteral("MindManager XML successfully imported. New tasks: 8. New contexts: 3."), 1},
        {"empty map in another letter case", write(QStringLiteral("empty.xml"), "<AP:MAP Dirty=\"1\"/>"),
         QStringLiteral("MindManager XML successfully imported. New tasks: 0. New contexts: 0."), 0},
        {"LifeBalance", zuvtest::DataPath(QStringLiteral("lifebalance/exchange.lbe")), QString(), 4},
        {"Toodledo", zuvtest::DataPath(QStringLiteral("toodledo/export.xml")),
         QStringLiteral("Toodledo XML file successfully imported. New tasks: 4. New contexts: 3."), 3},
        {"Toodledo under another root",
         write(QStringLiteral("t.xml"), "<export><toodledoversion>6</toodledoversion><item><id>1</id><title>x</title></item></export>"),
         QStringLiteral("Toodledo XML file successfully imported. New tasks: 1. New contexts: 0."), 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingUI ui;
        TXMLReadersConverter converter(ui);
        converter.ImportFromXML(c.Path);
        // Has to stop the test on failure, because Infos[0] is read next.
        ASSERT_EQ(ui.Infos.size(), 1);
        if (c.Info.isEmpty())
            EXPECT_TRUE(ui.Infos[0].startsWith(QStringLiteral("LifeBalance XML successfully imported. New tasks: 8.")));
        else
            EXPECT_EQ(ui.Infos[0], c.Info + kPressOK);
        // Counts children of the root, not tasks: the Toodledo export reports four new tasks but
        // has three nodes on top, two folders and one task.
        EXPECT_EQ(converter.DataBase()->TaskTreeRoot()->ChildCount(), c.TopLevelTasks);
    }
}
