#include "conversion/Converter.h"
#include "conversion/HeadlessConverter.h"
#include "foundation/Exceptions.h"
#include "foundation/UserPrompt.h"
#include "foundation/XmlLayer.h"
#include "model/TaskPlaces.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPressOK = QStringLiteral("\n\r\n\rPress OK to save converted data to a file of your choice in ZUV XML format.");

class TFakeUI : public IConverterUI
{
public:
    QStringList Statuses, Errors, Infos, Questions;
    QString SavePath;
    int SaveQuestions = 0;

    void SetStatusText(const QString &aText) override { Statuses << aText; }
    void ShowErrorBox(const QString &aText) override { Errors << aText; }
    void ShowInformationBox(const QString &aText) override { Infos << aText; }
    QString AskSavePath() override
    {
        ++SaveQuestions;
        return SavePath;
    }
    bool AskYesNo(const QString &aQuestion, bool) override
    {
        Questions << aQuestion;
        return true;
    }
};

// A converter whose readers and writer are scripted by the test.
class TScriptedConverter : public TConverter
{
public:
    using TXMLReader = std::function<std::optional<QString>(const TXMLNode &)>;
    using TConverter::TConverter;

    std::function<bool(TConverter &)> TickTick;
    std::function<QString()> Todoist;
    TXMLReader MindManager, LifeBalance, OPML, Toodledo, OwnXML;
    std::function<void(TXMLNode &)> Writer;
    QStringList Called;

protected:
    bool ImportFromTickTickFormat(const QString &) override
    {
        Called << QStringLiteral("TickTick");
        return TickTick ? TickTick(*this) : false;
    }
    QString ImportFromToDoistFormat(const QString &) override
    {
        Called << QStringLiteral("Todoist");
        return Todoist ? Todoist() : QString();
    }
    std::optional<QString> Run(const char *aName, const TXMLReader &aReader, const TXMLNode &aRoot)
    {
        Called << QString::fromLatin1(aName);
        return aReader ? aReader(aRoot) : std::nullopt;
    }
    std::optional<QString> LoadFromMindManagerXML(const TXMLNode &r) override { return Run("MindManager", MindManager, r); }
    std::optional<QString> LoadFromLBXML(const TXMLNode &r) override { return Run("LifeBalance", LifeBalance, r); }
    std::optional<QString> LoadFromOPMLXML(const TXMLNode &r) override { return Run("OPML", OPML, r); }
    std::optional<QString> LoadFromToodledoXML(const TXMLNode &r) override { return Run("Toodledo", Toodledo, r); }
    std::optional<QString> LoadFromXML(const TXMLNode &r) override { return Run("OwnXML", OwnXML, r); }
    void SaveDataBaseToXML(TXMLNode &aRoot) override
    {
        if (Writer)
            Writer(aRoot);
    }
};

std::optional<QString> Summary(const TXMLNode &)
{
    return QStringLiteral("3 tasks");
}

std::optional<QString> NotMine(const TXMLNode &)
{
    throw ExImportXMLFormat(QStringLiteral("not mine"));
}

QString WriteInput(const QString &aDir, const QByteArray &aBytes, const QString &aName = QStringLiteral("in.xml"))
{
    const QString path = aDir + QLatin1Char('/') + aName;
    zuvtest::WriteFile(path, aBytes);
    return path;
}

QStringList FilesIn(const QString &aDir)
{
    return QDir(aDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(Converter, InputFailuresEndTheConversionAndWriteNothing)
{
    const QString dir = zuvtest::NewTempDir();
    TXMLDocument probe;
    QString parserMessage;
    try {
        probe.LoadFromBytes("<a><b></a>");
    } catch (const EXMLError &e) {
        parserMessage = e.Message();
    }
    QString emptyMessage;
    try {
        probe.LoadFromBytes(QByteArray());
    } catch (const EXMLError &e) {
        emptyMessage = e.Message();
    }
    ASSERT_FALSE(parserMessage.isEmpty());
    ASSERT_FALSE(emptyMessage.isEmpty());

    struct Case { const char *name; QString path; QString message; };
    const Case cases[] = {
        {"missing", dir + QStringLiteral("/missing.xml"), QStringLiteral("File not found.")},
        {"blank", QStringLiteral("   "), QStringLiteral("File not found.")},
        {"folder", dir, QStringLiteral("File not found.")},
        {"unknown XML", WriteInput(dir, "<tasks><task/></tasks>", QStringLiteral("u.xml")), QStringLiteral("Unknown format.")},
        {"malformed", WriteInput(dir, "<a><b></a>", QStringLiteral("m.xml")), parserMessage},
        {"empty file", WriteInput(dir, "", QStringLiteral("e.xml")), emptyMessage},
    };
    const QStringList before = FilesIn(dir);
    for (const Case &c : cases) {
        TFakeUI ui;
        ui.SavePath = dir + QStringLiteral("/out.xml");
        TConverter converter(ui);
        EXPECT_EQ(converter.Convert(c.path), TConversionResult::ConversionError) << c.name;
        EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Conversion Error: ") + c.message}) << c.name;
        EXPECT_TRUE(ui.Infos.isEmpty()) << c.name;
        EXPECT_EQ(ui.SaveQuestions, 0) << c.name;
        EXPECT_TRUE(ui.Statuses.isEmpty() || ui.Statuses.last() == TConverter::IdleStatusText()) << c.name;
    }
    EXPECT_EQ(FilesIn(dir), before);
}

TEST(Converter, XMLDispatchOrderAndTexts)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        std::function<void(TScriptedConverter &)> setup;
        QStringList called;
        QString info; // '' when the conversion fails
        QString error = QStringLiteral("Unknown format.");
    };
    const auto all = [](TScriptedConverter &c) {
        c.MindManager = c.LifeBalance = c.OPML = c.Toodledo = c.OwnXML = Summary;
    };
    const Case cases[] = {
        {"MindManager in any case", "<AP:MAP/>", all, {"MindManager"}, "MindManager XML successfully imported. 3 tasks"},
        {"LifeBalance", "<life-balance-exchange/>", all, {"LifeBalance"}, "LifeBalance XML successfully imported. 3 tasks"},
        {"OPML", "<OPML><toodledoversion/></OPML>", all, {"OPML"}, "OPML file successfully imported. 3 tasks"},
        {"Toodledo under any root", "<xml><toodledoversion>3</toodledoversion></xml>", all, {"Toodledo"},
         "Toodledo XML file successfully imported. 3 tasks"},
        {"own XML", "<ostrivanplanner-XML ver=\"1.2\"/>", all, {"OwnXML"}, "ZUV XML successfully imported. 3 tasks"},
        {"a refusing reader leaves the next test",
         "<opml><toodledoversion/></opml>",
         [&](TScriptedConverter &c) {
             all(c);
             c.OPML = NotMine;
         },
         {"OPML", "Toodledo"},
         "Toodledo XML file successfully imported. 3 tasks"},
        {"the last test swallows nothing",
         "<Ostrivanplanner-xml/>",
         [&](TScriptedConverter &c) { c.OwnXML = NotMine; },
         {"OwnXML"},
         "",
         "not mine"},
        {"an empty MindManager map",
         "<ap:Map/>",
         [](TScriptedConverter &c) { c.MindManager = [](const TXMLNode &) { return QString(); }; },
         {"MindManager"},
         "MindManager XML successfully imported. "},
    };
    const QString dir = zuvtest::NewTempDir();
    for (const Case &c : cases) {
        TFakeUI ui;
        TScriptedConverter converter(ui);
        c.setup(converter);
        const TConversionResult result = converter.Convert(WriteInput(dir, c.xml));
        QStringList expected{QStringLiteral("TickTick"), QStringLiteral("Todoist")};
        expected += c.called;
        EXPECT_EQ(converter.Called, expected) << c.name;
        if (c.info.isEmpty()) {
            EXPECT_EQ(result, TConversionResult::ConversionError) << c.name;
            EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Conversion Error: ") + c.error}) << c.name;
        } else {
            EXPECT_EQ(result, TConversionResult::Cancelled) << c.name; // SavePath is empty
            EXPECT_EQ(ui.Infos, QStringList{c.info + kPressOK}) << c.name;
            EXPECT_TRUE(ui.Errors.isEmpty()) << c.name;
            EXPECT_EQ(ui.SaveQuestions, 1) << c.name;
        }
    }
}

TEST(Converter, ReaderErrorsOtherThanNotMineEndTheConversion)
{
    const QString dir = zuvtest::NewTempDir();
    TFakeUI ui;
    TScriptedConverter converter(ui);
    converter.MindManager = [](const TXMLNode &) -> std::optional<QString> {
        throw EConvertError(QStringLiteral("'x' is not a valid date"));
    };
    converter.Toodledo = Summary;
    EXPECT_EQ(converter.Convert(WriteInput(dir, "<ap:Map><toodledoversion/></ap:Map>")),
              TConversionResult::ConversionError);
    EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Conversion Error: 'x' is not a valid date")});
    EXPECT_EQ(ui.Statuses, (QStringList{QStringLiteral("Reading..."), QStringLiteral("Version 1.4")}));

    // A CSV reader's own error is not swallowed either.
    TFakeUI ui2;
    TScriptedConverter csv(ui2);
    csv.Todoist = []() -> QString { throw ExImportExport(QStringLiteral("Bad line")); };
    EXPECT_EQ(csv.Convert(WriteInput(dir, "a,b\n", QStringLiteral("t.csv"))), TConversionResult::ConversionError);
    EXPECT_EQ(ui2.Errors, QStringList{QStringLiteral("Conversion Error: Bad line")});
}

TEST(Converter, TextFormatsGoStraightToSaving)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "\"Folder Name\",\"Title\"\n", QStringLiteral("in.csv"));
    {
        TFakeUI ui;
        ui.SavePath = QStringLiteral("  ") + dir + QStringLiteral("/tick.xml  ");
        TScriptedConverter converter(ui);
        converter.TickTick = [](TConverter &) { return true; };
        EXPECT_EQ(converter.Convert(QStringLiteral(" ") + input + QStringLiteral(" ")), TConversionResult::Saved);
        EXPECT_EQ(converter.Called, QStringList{QStringLiteral("TickTick")});
        EXPECT_TRUE(ui.Infos.isEmpty());
        EXPECT_TRUE(ui.Errors.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/tick.xml")));
        EXPECT_EQ(ui.Statuses, (QStringList{QStringLiteral("Reading..."), QStringLiteral("Version 1.4"),
                                            QStringLiteral("Writing..."), QStringLiteral("Version 1.4")}));
    }
    {
        // A TickTick reader that raises "not mine" ends the CSV road: the XML parser has the word.
        TFakeUI ui;
        TScriptedConverter converter(ui);
        converter.TickTick = [](TConverter &) -> bool { throw ExImportXMLFormat(QStringLiteral("no")); };
        converter.Todoist = [] { return QStringLiteral("1 task"); };
        EXPECT_EQ(converter.Convert(input), TConversionResult::ConversionError);
        EXPECT_EQ(converter.Called, (QStringList{QStringLiteral("TickTick")}));
    }
    {
        TFakeUI ui;
        TScriptedConverter converter(ui);
        converter.Todoist = [] { return QStringLiteral("1 task"); };
        EXPECT_EQ(converter.Convert(input), TConversionResult::Cancelled);
        EXPECT_EQ(converter.Called, (QStringList{QStringLiteral("TickTick"), QStringLiteral("Todoist")}));
        EXPECT_TRUE(ui.Infos.isEmpty());
        EXPECT_EQ(ui.SaveQuestions, 1);
    }
    {
        // An empty file is offered to no CSV reader.
        TFakeUI ui;
        TScriptedConverter converter(ui);
        converter.Todoist = [] { return QStringLiteral("1 task"); };
        EXPECT_EQ(converter.Convert(WriteInput(dir, "", QStringLiteral("empty.csv"))),
                  TConversionResult::ConversionError);
        EXPECT_TRUE(converter.Called.isEmpty());
    }
}

TEST(Converter, OutputFrameAndErrorsFile)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "x;y\n", QStringLiteral("in.csv"));
    const QString output = dir + QStringLiteral("/a.b.xml");
    const QString errorsFile = dir + QStringLiteral("/a.b.xml_errors.txt");
    EXPECT_EQ(TConverter::ErrorsFileName(output), errorsFile);

    TFakeUI ui;
    ui.SavePath = output;
    TScriptedConverter converter(ui);
    converter.TickTick = [](TConverter &c) {
        c.ErrorsLog() << QStringLiteral("Line 2: unknown priority") << QStringLiteral("Задача «пример»: bad date");
        return true;
    };
    ASSERT_EQ(converter.Convert(input), TConversionResult::Saved);

    TXMLDocument doc;
    doc.LoadFromFile(output);
    EXPECT_EQ(doc.DocumentElement().NodeName(), QStringLiteral("Ostrivanplanner-xml"));
    EXPECT_EQ(doc.DocumentElement().AttributeOr(QStringLiteral("ver")), QStringLiteral("1.2"));
    EXPECT_TRUE(zuvtest::ReadFile(output).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    EXPECT_EQ(zuvtest::ReadFile(errorsFile),
              QStringLiteral("Line 2: unknown priority\r\nЗадача «пример»: bad date\r\n").toUtf8());
    EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("At least one error/warning occurred during conversion. The "
                                                    "details are in this log file: ") +
                                     errorsFile});

    // The next conversion starts with an empty log; the errors file beside the output belongs
    // to it, so the earlier one goes.
    converter.TickTick = [](TConverter &) { return true; };
    ui.Errors.clear();
    ASSERT_EQ(converter.Convert(input), TConversionResult::Saved);
    EXPECT_TRUE(converter.ErrorsLog().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(errorsFile));
    EXPECT_TRUE(ui.Errors.isEmpty());
}

TEST(Converter, WriteFailuresAreShownAndKeepEarlierFiles)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "x;y\n", QStringLiteral("in.csv"));
    const QString output = dir + QStringLiteral("/out.xml");
    zuvtest::WriteFile(output, "earlier output");
    {
        // The writer fails half-way: the earlier output stays as it was.
        TFakeUI ui;
        ui.SavePath = output;
        TScriptedConverter converter(ui);
        converter.TickTick = [](TConverter &) { return true; };
        converter.Writer = [](TXMLNode &aRoot) {
            aRoot.AddChild(QStringLiteral("tasks"));
            throw ExSaveError(QStringLiteral("Disk full"));
        };
        EXPECT_EQ(converter.Convert(input), TConversionResult::WriteError);
        EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Disk full")});
        EXPECT_EQ(ui.Statuses.last(), QStringLiteral("Version 1.4"));
        EXPECT_EQ(zuvtest::ReadFile(output), QByteArrayLiteral("earlier output"));
    }
    {
        // The output's folder does not exist.
        TFakeUI ui;
        ui.SavePath = dir + QStringLiteral("/no/such/out.xml");
        TScriptedConverter converter(ui);
        converter.TickTick = [](TConverter &) { return true; };
        EXPECT_EQ(converter.Convert(input), TConversionResult::WriteError);
        ASSERT_EQ(ui.Errors.size(), 1);
        EXPECT_TRUE(ui.Errors[0].startsWith(QStringLiteral("Cannot write file"))) << ui.Errors[0].toStdString();
    }
    {
        // The errors file's place is taken by a folder.
        QDir().mkpath(TConverter::ErrorsFileName(output));
        TFakeUI ui;
        ui.SavePath = output;
        TScriptedConverter converter(ui);
        converter.TickTick = [](TConverter &c) {
            c.ErrorsLog() << QStringLiteral("warning");
            return true;
        };
        EXPECT_EQ(converter.Convert(input), TConversionResult::WriteError);
        ASSERT_EQ(ui.Errors.size(), 1);
        EXPECT_TRUE(ui.Errors[0].startsWith(QStringLiteral("Cannot write file"))) << ui.Errors[0].toStdString();
        // The failure is the whole story: the output is not replaced either.
        EXPECT_EQ(zuvtest::ReadFile(output), QByteArrayLiteral("earlier output"));
    }
    const QStringList files = FilesIn(dir);
    for (const QString &f : files)
        EXPECT_FALSE(f.contains(QStringLiteral(".tmp")) || f.startsWith(QLatin1Char('.'))) << f.toStdString();
}

TEST(Converter, LibraryPromptsReachTheFrontEndDuringAConversion)
{
    const QString dir = zuvtest::NewTempDir();
    TFakeUI ui;
    TScriptedConverter converter(ui);
    bool answer = false;
    converter.OPML = [&](const TXMLNode &) -> std::optional<QString> {
        answer = AskUserYesNo(QStringLiteral("Merge?"), false);
        ShowUserInformation(QStringLiteral("note"));
        return QStringLiteral("");
    };
    ASSERT_EQ(UserPrompt(), nullptr);
    converter.Convert(WriteInput(dir, "<opml/>"));
    EXPECT_TRUE(answer);
    EXPECT_EQ(ui.Questions, QStringList{QStringLiteral("Merge?")});
    EXPECT_EQ(ui.Infos.first(), QStringLiteral("note"));
    EXPECT_EQ(UserPrompt(), nullptr);
}

TEST(Converter, OpeningHoursQuestionGoesToTheFrontEnd)
{
    // A LifeBalance place with one unreadable range: the reader asks whether to go on.
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir,
                                     "<life-balance-exchange version=\"3\"><outline/><places><place name=\"Shop\">"
                                     "<open days=\"MO\" startTime=\"9 am\" endTime=\"10:00\"/>"
                                     "<open days=\"TU\" startTime=\"10:00\" endTime=\"11:00\"/>"
                                     "</place></places></life-balance-exchange>",
                                     QStringLiteral("in.lbe"));
    TFakeUI ui; // answers Yes, then cancels the save
    TConverter converter(ui);
    EXPECT_EQ(converter.Convert(input), TConversionResult::Cancelled);
    EXPECT_EQ(ui.Questions, QStringList{QStringLiteral("Error reading place Open/Close schedule XML: '9 am' is not a "
                                                       "valid date and time. Continue reading XML?")});
    const TTaskPlace *shop = converter.DataBase()->PlacesList().FindPlaceByName(QStringLiteral("Shop"));
    ASSERT_NE(shop, nullptr);
    EXPECT_FALSE(shop->OpenCloseSchedule().IsCellOpen(1, 9 * 12));
    EXPECT_TRUE(shop->OpenCloseSchedule().IsCellOpen(2, 10 * 12));
    EXPECT_EQ(UserPrompt(), nullptr);
}

TEST(HeadlessConverter, FailuresGoToStandardErrorWithExitStatus)
{
    const QString dir = zuvtest::NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    struct Case { const char *name; QStringList args; int status; QString err; };
    const Case cases[] = {
        {"missing", {dir + QStringLiteral("/none.xml"), output}, 1,
         QStringLiteral("zuv-convert: %1/none.xml: File not found.\n").arg(dir)},
        {"unknown", {WriteInput(dir, "<x/>", QStringLiteral("x.xml")), output}, 1,
         QStringLiteral("zuv-convert: %1/x.xml: Unknown format.\n").arg(dir)},
        {"fixed environment", {QStringLiteral("--now=2020-01-02T03:04:05"), QStringLiteral("--sequential-guids"),
                               QStringLiteral("--locale=de_DE"), dir + QStringLiteral("/none"), output}, 1,
         QStringLiteral("zuv-convert: %1/none: File not found.\n").arg(dir)},
        {"folder", {dir, output}, 1, QStringLiteral("zuv-convert: %1: Is a folder, not a file.\n").arg(dir)},
    };
    for (const Case &c : cases) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter(QStringList{QStringLiteral("zuv-convert")} + c.args, outStream, errStream),
                  c.status)
            << c.name;
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_EQ(out, QString()) << c.name;
    }

    // A wrong command line has a status of its own, so that scripts can tell it from a file that
    // does not convert; nothing is read or written. A blank output name is a wrong command line,
    // not a silent cancelled save. One line says what was wrong, the next where to look.
    const QString input = WriteInput(dir, "<opml/>", QStringLiteral("o.opml"));
    const Case usage[] = {
        {"bad clock", {QStringLiteral("--now=yesterday"), input, output}, 64,
         QStringLiteral("Invalid --now value \"yesterday\" (expected yyyy-mm-ddThh:nn:ss).")},
        {"bad GUID start", {QStringLiteral("--sequential-guids=x"), input, output}, 64,
         QStringLiteral("Invalid --sequential-guids value \"x\".")},
        {"bad locale", {QStringLiteral("--locale=xx_nowhere"), input, output}, 64,
         QStringLiteral("Unknown --locale value \"xx_nowhere\".")},
        {"unknown option", {QStringLiteral("--frobnicate"), input, output}, 64,
         QStringLiteral("Unknown option 'frobnicate'.")},
        {"one argument", {input}, 64, QStringLiteral("Missing file name: INPUT and OUTPUT are needed.")},
        {"three arguments", {input, output, output}, 64,
         QStringLiteral("Too many file names: only INPUT and OUTPUT are taken.")},
        {"blank output", {input, QStringLiteral(" ")}, 64, QStringLiteral("No output file given.")},
    };
    for (const Case &c : usage) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter(QStringList{QStringLiteral("zuv-convert")} + c.args, outStream, errStream),
                  c.status)
            << c.name;
        EXPECT_EQ(err, QStringLiteral("zuv-convert: ") + c.err + QStringLiteral("\nTry 'zuv-convert --help'.\n"))
            << c.name;
        EXPECT_EQ(out, QString()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(output)) << c.name;
    }
    EXPECT_EQ(PlainLineBreaks(QStringLiteral("a\n\r\n\rb\r\nc\rd")), QStringLiteral("a\n\nb\nc\nd"));
}

TEST(HeadlessConverter, RunsAsAProgram)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/zuv-convert");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    struct Case { QByteArray input; QByteArray err; };
    const Case cases[] = {
        {QByteArray(), ": File not found.\n"},
        {"<?xml version=\"1.0\"?><list><item/></list>", ": Unknown format.\n"},
        {"<list><item></list>", ": Start-end tags mismatch"},
    };
    int n = 0;
    for (const Case &c : cases) {
        QString input = dir + QStringLiteral("/missing");
        if (!c.input.isEmpty())
            input = WriteInput(dir, c.input, QStringLiteral("in%1.xml").arg(++n));
        QProcess p;
        p.start(program, {input, output});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << c.err.constData();
        EXPECT_TRUE(p.readAllStandardError().startsWith("zuv-convert: " + QFile::encodeName(input) + c.err))
            << c.err.constData();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
    }

    // The program names itself and its version, and its help says which exit status means what.
    struct Call { QStringList args; int status; QRegularExpression out; };
    const Call calls[] = {
        {{QStringLiteral("--version")}, 0,
         QRegularExpression(QStringLiteral("^zuv-convert \\d+\\.\\d+(\\.\\d+)?\n$"))},
        {{QStringLiteral("--help")}, 0,
         QRegularExpression(QStringLiteral("\n  1 +conversion error.*\n  2 +the output.*\n  64 +wrong command line"))},
        {{QStringLiteral("--help")}, 0,
         QRegularExpression(QStringLiteral("\n +--sequential-guids\\[=N\\] +Sequential"))},
        {{QStringLiteral("--help-all")}, 0, QRegularExpression(QStringLiteral("^Usage: .*INPUT OUTPUT\n"))},
        {{QStringLiteral("--frobnicate"), dir + QStringLiteral("/missing"), output}, 64,
         QRegularExpression(QStringLiteral("^$"))},
    };
    for (const Call &c : calls) {
        QProcess p;
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(c.out.match(out).hasMatch()) << out.toStdString();
    }
}

TEST(HeadlessConverter, UnwritableOutputExitsWithTwoAndKeepsTheEarlierFile)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "<Ostrivanplanner-xml ver=\"1.2\"><TaskTree><TaskNode Caption=\"\">"
                                          "<TaskNode Caption=\"a\"/></TaskNode></TaskTree></Ostrivanplanner-xml>",
                                     QStringLiteral("in.xml"));
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, dir + QStringLiteral("/no/such/folder.xml")},
                                   outStream, errStream),
              2);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(out.contains(QStringLiteral("ZUV XML successfully imported.")));

    // A successful conversion replaces an earlier output whole.
    const QString output = dir + QStringLiteral("/out.xml");
    zuvtest::WriteFile(output, "old");
    out.clear();
    err.clear();
    EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0);
    EXPECT_TRUE(zuvtest::ReadFile(output).contains("Caption=\"a\""));
}

TEST(HeadlessConverter, OwnColourCodingPassesThroughUnchanged)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = zuvtest::DataPath(QStringLiteral("productxml/customformat.xml"));
    const QString output = dir + QStringLiteral("/out.xml");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    ASSERT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0)
        << err.toStdString();
    const auto taskTree = [](const QString &aPath) {
        TXMLDocument doc;
        doc.LoadFromFile(aPath);
        return doc.DocumentElement().Child(QStringLiteral("TaskTree")).XML();
    };
    EXPECT_TRUE(taskTree(input).contains(QStringLiteral("<CustomFormat>")));
    EXPECT_EQ(taskTree(output), taskTree(input));
}

TEST(HeadlessConverter, SaysWhatTheReaderRead)
{
    // The CSV readers' summary too; the dialog's lead to its save question is not printed.
    const QString dir = zuvtest::NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    struct Case { QString input; QString out; };
    const Case cases[] = {
        {zuvtest::DataPath(QStringLiteral("csv/ticktick_backup.csv")),
         QStringLiteral("TickTick backup successfully imported. New tasks: 8\n")},
        {zuvtest::DataPath(QStringLiteral("csv/todoist_export.csv")),
         QStringLiteral("ToDoist export successfully imported. New tasks: 4\n")},
        {WriteInput(dir, "<opml><body><outline text=\"a\"/></body></opml>", QStringLiteral("in.opml")),
         QStringLiteral("OPML file successfully imported. New tasks: 1.\n")},
    };
    for (const Case &c : cases) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), c.input, output}, outStream, errStream), 0)
            << err.toStdString();
        EXPECT_EQ(out.toStdString(), c.out.toStdString());
    }
}

TEST(HeadlessConverter, OutputThatIsTheInputIsRefused)
{
    const QString dir = zuvtest::NewTempDir();
    const QByteArray source = "<opml><body><outline text=\"a\"/></body></opml>";
    const QString input = WriteInput(dir, source, QStringLiteral("in.opml"));
    const QString symlink = dir + QStringLiteral("/link.opml");
    const QString hardLink = dir + QStringLiteral("/hard.opml");
    ASSERT_TRUE(QFile::link(input, symlink));
    ASSERT_EQ(::link(QFile::encodeName(input).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString outputs[] = {input, dir + QStringLiteral("/./in.opml"), symlink, hardLink};
    for (const QString &output : outputs) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 2)
            << output.toStdString();
        EXPECT_EQ(err, QStringLiteral("zuv-convert: Cannot write file \"%1\": it is the file being converted.\n")
                           .arg(output));
        EXPECT_EQ(zuvtest::ReadFile(input), source) << output.toStdString();
        EXPECT_TRUE(QFileInfo(symlink).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(TConverter::ErrorsFileName(output)));
    }
}

TEST(HeadlessConverter, StreamsAreWrittenIntoNotReplaced)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/zuv-convert");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "<opml><body><outline text=\"a\"/></body></opml>", QStringLiteral("in.opml"));

    // A FIFO keeps being one, and its reader gets the document.
    const QString fifo = dir + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    QProcess p;
    p.start(program, {input, fifo});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    if (!reader.waitForFinished(10000))
        reader.kill();
    EXPECT_TRUE(reader.readAllStandardOutput().contains("<Ostrivanplanner-xml ver=\"1.2\">"));
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    EXPECT_FALSE(QFileInfo::exists(TConverter::ErrorsFileName(fifo)));

    // "-" is standard output; the other texts go to standard error.
    p.start(program, {input, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(p.readAllStandardError(), QByteArray("OPML file successfully imported. New tasks: 1.\n"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("-")));

    // A device that takes nothing: the failure is reported, and the device stays.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        p.start(program, {input, QStringLiteral("/dev/full")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains("zuv-convert: Cannot write file \"/dev/full\"."));
        EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
    }
}

TEST(HeadlessConverter, FullFileSystemKeepsTheEarlierOutput)
{
    // A 64 KB file system of its own, filled up, in a private mount namespace.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/zuv-convert");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "<opml><body><outline text=\"a\"/></body></opml>", QStringLiteral("in.opml"));
    const QString mountPoint = dir + QStringLiteral("/small");
    QDir().mkpath(mountPoint);
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k tmpfs \"$1\" 2>/dev/null || exit 77\n"
        "printf 'earlier output' > \"$1/out.xml\"\n"
        "cat /dev/zero > \"$1/fill\" 2>/dev/null\n"
        "\"$2\" \"$3\" \"$1/out.xml\" >/dev/null 2>\"$1/../err\"\n"
        "echo \"status $?\"\n"
        "cat \"$1/out.xml\"\n");
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                        QStringLiteral("sh"), mountPoint, program, input});
    if (!p.waitForStarted())
        GTEST_SKIP() << "unshare is not available";
    ASSERT_TRUE(p.waitForFinished(60000));
    if (p.exitCode() != 0)
        GTEST_SKIP() << "no private mount of a small file system here (needs root and unshare -m)";
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("status 2\nearlier output"));
    EXPECT_TRUE(zuvtest::ReadFile(dir + QStringLiteral("/err")).startsWith("zuv-convert: Cannot write file"));
}
