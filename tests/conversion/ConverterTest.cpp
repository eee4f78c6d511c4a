/*
 * Exercises conversions on three levels: TConverter with a front end that records what it is told,
 * a subclass whose readers and writer are lambdas, and the command-line converter, called in
 * process or started as a program. The tests share one path: make a temporary folder, write an
 * input there, run the conversion, then compare the result or exit status, the texts shown and the
 * bytes left on disk. Some tests change process-wide settings, such as the factory of save targets
 * or the kind of temporary file, and have to put them back for the tests that run after them in
 * the same process. Tests that need the built program, a mount or a device node skip themselves
 * where these cannot be had.
 */
#include "conversion/Converter.h"
#include "conversion/HeadlessConverter.h"
#include "foundation/Exceptions.h"
#include "foundation/SafeSave.h"
#include "foundation/UserPrompt.h"
#include "foundation/XmlLayer.h"
#include "model/TaskPlaces.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The tail the dialog's text carries after the reader's summary. The breaks are LF CR pairs and
// are compared exactly; on the command line this lead to the save question is left out of the
// output.
const QString kPressOK = QStringLiteral("\n\r\n\rPress OK to save converted data to a file of your choice in ZUV XML format.");

// A front end that never waits: it keeps each text in call order and answers at once from its
// fields. With SavePath left empty, a conversion that gets as far as saving ends as Cancelled,
// which lets a test look at the reading alone.
class TFakeUI : public IConverterUI
{
public:
    QStringList Statuses, Errors, Infos, Questions;
    QString SavePath;
    // Counts the requests for a save path. 0 shows that a conversion ended before the saving
    // stage, 1 that it got there.
    int SaveQuestions = 0;

    void SetStatusText(const QString &aText) override { Statuses << aText; }
    void ShowErrorBox(const QString &aText) override { Errors << aText; }
    void ShowInformationBox(const QString &aText) override { Infos << aText; }
    // Hands back SavePath exactly as the test set it, blanks included, so that any trimming seen
    // in a result is the converter's own.
    QString AskSavePath() override
    {
        ++SaveQuestions;
        return SavePath;
    }
    // The unnamed second argument is ignored and the answer is yes, so a question asked with false
    // that comes back true has really passed through here.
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

    // Gets the converter itself so that a script can write to its ErrorsLog. Left unset, the
    // reader returns false, which sends the file on to the next reader.
    std::function<bool(TConverter &)> TickTick;
    // Unset gives an empty string, by which this reader declines; a text that is not empty means
    // that the file was read.
    std::function<QString()> Todoist;
    // Unset gives no value at all. That differs from an empty string, which counts as a successful
    // import with nothing to report.
    TXMLReader MindManager, LifeBalance, OPML, Toodledo, OwnXML;
    // Fills the output's root element, and may throw to play a failure in the middle of writing.
    std::function<void(TXMLNode &)> Writer;
    // The readers in the order they were asked. It grows over the converter's whole life, so tests
    // that compare it make a new converter for each run.
    QStringList Called;

protected:
    // The name is noted before the script runs, so a reader that throws is listed as well. The
    // path is not used: the script alone decides.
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
    // The shared body of the five XML readers. An exception from the script passes through
    // untouched, since its type is what decides between trying the next reader and ending the
    // conversion.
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
    // Without a Writer nothing is added, so the saved document consists of what the converter
    // itself puts around the data.
    void SaveDataBaseToXML(TXMLNode &aRoot) override
    {
        if (Writer)
            Writer(aRoot);
    }
};

// Accepts any document. The fixed text lets the expected messages end in "3 tasks" whichever
// reader was chosen.
std::optional<QString> Summary(const TXMLNode &)
{
    return QStringLiteral("3 tasks");
}

// Throws the one exception type by which a reader says that a document is not its own, so that the
// dispatch goes on to the next test.
std::optional<QString> NotMine(const TXMLNode &)
{
    throw ExImportXMLFormat(QStringLiteral("not mine"));
}

// Returns the full path for passing straight to Convert. A second call with the same name writes
// to the same path, so loops using the default name work on a single file.
QString WriteInput(const QString &aDir, const QByteArray &aBytes, const QString &aName = QStringLiteral("in.xml"))
{
    const QString path = aDir + QLatin1Char('/') + aName;
    zuvtest::WriteFile(path, aBytes);
    return path;
}

// Sorted by name and with folders included, so two listings can be compared as whole lists.
QStringList FilesIn(const QString &aDir)
{
    return QDir(aDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The command-line converter built beside the tests; '' when it is not built.
QString ConverterProgram()
{
    // Found from the test program's own folder and not from the current one, so the tests can be
    // started from anywhere.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/zuv-convert");
    // isExecutable is false for a file that is not there as well, so this one check covers both
    // reasons for an empty result.
    return QFileInfo(program).isExecutable() ? program : QString();
}

// A disk as a save meets it: a write that does not fit is cut short, as write(2) cuts it, and
// only the next one fails, with the system's reason.
class TTightDevice final : public QIODevice
{
public:
    // Opens itself, because QIODevice refuses writes to a device that is not open.
    explicit TTightDevice(qint64 aRoom) : FRoom(aRoom) { open(QIODevice::WriteOnly); }
    // The bytes accepted so far. Its size is also the count of used room, so nothing else may add
    // to it.
    QByteArray Content;

protected:
    // QIODevice requires this override; the device is only ever opened for writing.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *aData, qint64 aSize) override
    {
        // With a room of 20 and 16 bytes stored, a write of 10 takes min(10, 20 - 16) = 4 and
        // reports 4. The write after it finds 20 - 20 = 0 bytes left and fails.
        const qint64 taken = std::min(aSize, FRoom - Content.size());
        if (taken <= 0) {
            // Set only on the refusing call, not on the short one. A saver that sees a short count
            // and stops there would have no reason to show, which is what the "cut short" cases
            // look for.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        Content.append(aData, taken);
        return taken;
    }

private:
    // The whole capacity, not what is left; it stays the same while Content grows.
    qint64 FRoom;
};

// Saves onto a TTightDevice; the commit puts the content in the file's place, or fails.
class TTightTarget final : public ISaveTarget
{
public:
    TTightTarget(const QString &aFileName, qint64 aRoom, bool aCommitFails)
        : FFileName(aFileName), FDevice(aRoom), FCommitFails(aCommitFails)
    {
    }
    QIODevice &Device() override { return FDevice; }
    // Always succeeds, so a failure in these tests comes either from a write or from the commit.
    bool Flush() override { return true; }
    bool Commit() override
    {
        // The failure comes before the file is touched, so whatever stood at that name before has
        // to be there afterwards.
        if (FCommitFails) {
            FError = QStringLiteral("Input/output error");
            return false;
        }
        // The one place where the real file changes. Until here the content is only in memory, so
        // an abandoned save leaves the earlier file alone.
        zuvtest::WriteFile(FFileName, FDevice.Content);
        return true;
    }
    // Nothing to undo: before the commit there is nothing on disk.
    void Cancel() override {}
    // The commit's reason goes before the device's, because after a failed commit the device has
    // no error of its own and would give Qt's general text.
    QString ErrorString() const override { return FError.isEmpty() ? FDevice.errorString() : FError; }

private:
    QString FFileName;
    TTightDevice FDevice;
    bool FCommitFails;
    QString FError;
};

// Puts a factory of save targets in place while it lives.
class TSaveTargets
{
public:
    // Setting a factory returns the one it replaces, which is kept for the destructor.
    explicit TSaveTargets(TSaveTargetFactory aFactory) : FPrevious(SetSaveTargetFactory(std::move(aFactory))) {}
    // Runs also when a failed ASSERT leaves the test early, so the scripted disk cannot reach the
    // tests that follow.
    ~TSaveTargets() { SetSaveTargetFactory(FPrevious); }
    // A copy would put the previous factory back a second time, perhaps in the middle of another
    // test.
    TSaveTargets(const TSaveTargets &) = delete;
    TSaveTargets &operator=(const TSaveTargets &) = delete;

private:
    TSaveTargetFactory FPrevious;
};

} // namespace

// Six inputs that cannot be converted, each run through the real readers. The user has to see
// exactly one error, no import message and no save question, and the folder must stay as it was.
TEST(Converter, InputFailuresEndTheConversionAndWriteNothing)
{
    const QString dir = zuvtest::NewTempDir();
    // Asks the parser itself for its messages on the same bytes, so the table below does not
    // depend on their wording.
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
    // If the parser had thrown nothing, the text would still be empty and the table would expect a
    // message without a reason. The test stops here instead.
    ASSERT_FALSE(parserMessage.isEmpty());
    ASSERT_FALSE(emptyMessage.isEmpty());

    struct Case { const char *name; QString path; QString message; };
    // The three names that lead to no readable file, among them one of blanks alone and one of a
    // folder, share one message. Setting up the table also writes the other three inputs.
    const Case cases[] = {
        {"missing", dir + QStringLiteral("/missing.xml"), QStringLiteral("File not found.")},
        {"blank", QStringLiteral("   "), QStringLiteral("File not found.")},
        {"folder", dir, QStringLiteral("File not found.")},
        {"unknown XML", WriteInput(dir, "<tasks><task/></tasks>", QStringLiteral("u.xml")), QStringLiteral("Unknown format.")},
        {"malformed", WriteInput(dir, "<a><b></a>", QStringLiteral("m.xml")), parserMessage},
        {"empty file", WriteInput(dir, "", QStringLiteral("e.xml")), emptyMessage},
    };
    // Taken after the table has written its inputs, so a difference at the end can only come from
    // the conversions.
    const QStringList before = FilesIn(dir);
    for (const Case &c : cases) {
        TFakeUI ui;
        // A usable path is offered on purpose: a conversion that wrongly went on to save would
        // leave out.xml in the listing.
        ui.SavePath = dir + QStringLiteral("/out.xml");
        TConverter converter(ui);
        EXPECT_EQ(converter.Convert(c.path), TConversionResult::ConversionError) << c.name;
        EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Conversion Error: ") + c.message}) << c.name;
        EXPECT_TRUE(ui.Infos.isEmpty()) << c.name;
        EXPECT_EQ(ui.SaveQuestions, 0) << c.name;
        // Some failures come before any status is set. Where one was set, the last must be the
        // idle text, or the window would go on showing work in progress.
        EXPECT_TRUE(ui.Statuses.isEmpty() || ui.Statuses.last() == TConverter::IdleStatusText()) << c.name;
    }
    EXPECT_EQ(FilesIn(dir), before);
}

// Checks which reader a document goes to, in which order the readers are tried and how the import
// message is put together. The expected lists hold the XML readers only; the two CSV readers are
// added in the loop.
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
    // Makes all five XML readers willing, so the one that gets called was picked by the document
    // and not by the others declining.
    const auto all = [](TScriptedConverter &c) {
        c.MindManager = c.LifeBalance = c.OPML = c.Toodledo = c.OwnXML = Summary;
    };
    // Root names match in any mix of cases, as "<AP:MAP/>" shows. An OPML root with a
    // toodledoversion child fits two tests: OPML comes first and is called alone, and only when it
    // throws "not mine" does Toodledo get its turn.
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
        // Both CSV readers are asked before any XML test, even for a plain XML document. Here they
        // are unset and decline.
        QStringList expected{QStringLiteral("TickTick"), QStringLiteral("Todoist")};
        expected += c.called;
        EXPECT_EQ(converter.Called, expected) << c.name;
        // An empty info marks the cases that must fail. The empty map is not one of them: its
        // message still has the fixed part, with nothing after "imported. ".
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

// An error in the data must not be taken for "not mine". Otherwise the next reader would get the
// document and the real reason would be lost.
TEST(Converter, ReaderErrorsOtherThanNotMineEndTheConversion)
{
    const QString dir = zuvtest::NewTempDir();
    TFakeUI ui;
    TScriptedConverter converter(ui);
    // The document below fits both MindManager and Toodledo, and Toodledo would accept it. If this
    // exception only moved the dispatch on, the conversion would get past reading and no error
    // would be shown.
    converter.MindManager = [](const TXMLNode &) -> std::optional<QString> {
        throw EConvertError(QStringLiteral("'x' is not a valid date"));
    };
    converter.Toodledo = Summary;
    EXPECT_EQ(converter.Convert(WriteInput(dir, "<ap:Map><toodledoversion/></ap:Map>")),
              TConversionResult::ConversionError);
    EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Conversion Error: 'x' is not a valid date")});
    // The idle text comes back although the reading ended in an exception.
    EXPECT_EQ(ui.Statuses, (QStringList{QStringLiteral("Reading..."), QStringLiteral("Version 1.4")}));

    // A CSV reader's own error is not swallowed either.
    TFakeUI ui2;
    TScriptedConverter csv(ui2);
    // TickTick is unset and declines, so this reader is reached. Its error ends the conversion
    // before any XML parsing, so the message is the reader's own.
    csv.Todoist = []() -> QString { throw ExImportExport(QStringLiteral("Bad line")); };
    EXPECT_EQ(csv.Convert(WriteInput(dir, "a,b\n", QStringLiteral("t.csv"))), TConversionResult::ConversionError);
    EXPECT_EQ(ui2.Errors, QStringList{QStringLiteral("Conversion Error: Bad line")});
}

// The CSV readers skip the import message of the XML ones. Each block uses a new converter, so
// Called and the recorded texts belong to one run.
TEST(Converter, TextFormatsGoStraightToSaving)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "\"Folder Name\",\"Title\"\n", QStringLiteral("in.csv"));
    {
        TFakeUI ui;
        // On this road blanks around both paths are cut: the file checked below is "tick.xml"
        // without them. The command line differs, as NamesAreTakenAsGiven shows.
        ui.SavePath = QStringLiteral("  ") + dir + QStringLiteral("/tick.xml  ");
        TScriptedConverter converter(ui);
        converter.TickTick = [](TConverter &) { return true; };
        EXPECT_EQ(converter.Convert(QStringLiteral(" ") + input + QStringLiteral(" ")), TConversionResult::Saved);
        EXPECT_EQ(converter.Called, QStringList{QStringLiteral("TickTick")});
        EXPECT_TRUE(ui.Infos.isEmpty());
        EXPECT_TRUE(ui.Errors.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/tick.xml")));
        // Reading and writing each set their own text and each return to the idle one, giving two
        // pairs for a conversion that is saved.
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
        // A summary that is not empty counts as read, yet no information box appears: the save
        // question follows at once. SavePath is empty, so the result is Cancelled.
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

// Checks the fixed frame around the data and the errors file beside it, over two runs of one
// converter.
TEST(Converter, OutputFrameAndErrorsFile)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "x;y\n", QStringLiteral("in.csv"));
    // The name has two dots to show that the suffix goes after the whole name: "a.b.xml" gives
    // "a.b.xml_errors.txt" and no extension is replaced.
    const QString output = dir + QStringLiteral("/a.b.xml");
    const QString errorsFile = dir + QStringLiteral("/a.b.xml_errors.txt");
    EXPECT_EQ(TConverter::ErrorsFileName(output), errorsFile);

    TFakeUI ui;
    ui.SavePath = output;
    TScriptedConverter converter(ui);
    converter.TickTick = [](TConverter &c) {
        // The second line goes beyond ASCII, so the byte comparison below also settles the file's
        // encoding.
        c.ErrorsLog() << QStringLiteral("Line 2: unknown priority") << QStringLiteral("Задача «пример»: bad date");
        return true;
    };
    // An ASSERT, since the checks that follow read files which exist only after a successful save.
    ASSERT_EQ(converter.Convert(input), TConversionResult::Saved);

    TXMLDocument doc;
    // Root name and version are read through the parser; the declaration is checked on the raw
    // bytes, which also shows that nothing comes before it.
    doc.LoadFromFile(output);
    EXPECT_EQ(doc.DocumentElement().NodeName(), QStringLiteral("Ostrivanplanner-xml"));
    EXPECT_EQ(doc.DocumentElement().AttributeOr(QStringLiteral("ver")), QStringLiteral("1.2"));
    EXPECT_TRUE(zuvtest::ReadFile(output).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // UTF-8 with CR LF after each line, the last one included.
    EXPECT_EQ(zuvtest::ReadFile(errorsFile),
              QStringLiteral("Line 2: unknown priority\r\nЗадача «пример»: bad date\r\n").toUtf8());
    // The conversion counts as Saved, but the user still learns of the warnings, through the error
    // box and with the log's full name.
    EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("At least one error/warning occurred during conversion. The "
                                                    "details are in this log file: ") +
                                     errorsFile});

    // The next conversion starts with an empty log; the errors file beside the output belongs
    // to it, so the earlier one goes.
    converter.TickTick = [](TConverter &) { return true; };
    // The fake keeps the texts of both runs, so the first run's message has to go before the
    // second is checked.
    ui.Errors.clear();
    ASSERT_EQ(converter.Convert(input), TConversionResult::Saved);
    // Convert has to empty the log itself: the same converter is used again, and old warnings
    // would otherwise be written beside a new output.
    EXPECT_TRUE(converter.ErrorsLog().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(errorsFile));
    EXPECT_TRUE(ui.Errors.isEmpty());
}

// Three ways a save can fail, in one folder holding an earlier output. Each must give WriteError
// with one message and leave that output's bytes alone.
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
        // Adds an element before throwing, so the document is partly built when the failure comes.
        converter.Writer = [](TXMLNode &aRoot) {
            aRoot.AddChild(QStringLiteral("tasks"));
            throw ExSaveError(QStringLiteral("Disk full"));
        };
        EXPECT_EQ(converter.Convert(input), TConversionResult::WriteError);
        // A save error is shown as it is, without the "Conversion Error: " that reading errors
        // get.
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
        // Stops the test if the list is empty, as the next line reads its first entry.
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
    // Listed after all three blocks, so a temporary file left by any of them would show up.
    const QStringList files = FilesIn(dir);
    for (const QString &f : files)
        EXPECT_FALSE(f.contains(QStringLiteral(".tmp")) || f.startsWith(QLatin1Char('.'))) << f.toStdString();
}

// An output and its errors file belong together: when either cannot be saved, both earlier files
// must stay. The failures come from TTightTarget, so no full or broken disk is needed.
TEST(Converter, AFailedSaveKeepsBothEarlierFilesAndSaysWhy)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "x;y\n", QStringLiteral("in.csv"));
    const QString output = dir + QStringLiteral("/out.xml");
    const QString errorsFile = TConverter::ErrorsFileName(output);
    // 1 << 20 is 1,048,576 bytes, far more than these small files take, so a file given this room
    // is never cut short.
    constexpr qint64 kRoom = 1 << 20;
    struct Case
    {
        const char *name;
        // Decides what the converter has to do with the errors file: write a new one, or take the
        // earlier one away.
        bool warnings;
        // How many bytes each of the two files may take before its disk is full.
        qint64 outputRoom, errorsRoom;
        bool outputCommitFails;
        QString error;
    };
    // The texts end in the reason given by the device or by the commit, which shows that the
    // reason gets through the save layer unchanged.
    const QString outputCut = QStringLiteral("Cannot write file \"%1\". No space left on device").arg(output);
    const QString outputCommit = QStringLiteral("Cannot write file \"%1\". Input/output error").arg(output);
    // A room of 20 ends inside the XML declaration, which alone has 38 characters. A room of 3
    // takes "war" of the 9 bytes "warning" and CR LF.
    const Case cases[] = {
        // The disk fills up in the middle of a write: the system's reason, not "Unknown error".
        {"output cut short", true, 20, kRoom, false, outputCut},
        {"errors file cut short", true, kRoom, 3, false,
         QStringLiteral("Cannot write file \"%1\". No space left on device").arg(errorsFile)},
        // The output's commit fails after everything was written: the earlier errors file
        // still belongs to the earlier output.
        {"output not committed, with warnings", true, kRoom, kRoom, true, outputCommit},
        {"output not committed, without warnings", false, kRoom, kRoom, true, outputCommit},
    };
    for (const Case &c : cases) {
        // Written again for each case, so one that damaged a file cannot affect the next.
        zuvtest::WriteFile(output, "earlier output");
        zuvtest::WriteFile(errorsFile, "earlier errors");
        // Tells the two files apart by name and lets only the output fail at its commit. The
        // captured variables outlive the factory, which is put back at the end of each round.
        const TSaveTargets targets([&c, &errorsFile](const QString &aFileName) {
            const bool errors = aFileName == errorsFile;
            return std::make_unique<TTightTarget>(aFileName, errors ? c.errorsRoom : c.outputRoom,
                                                  !errors && c.outputCommitFails);
        });
        TFakeUI ui;
        ui.SavePath = output;
        TScriptedConverter converter(ui);
        converter.TickTick = [&c](TConverter &aConverter) {
            if (c.warnings)
                aConverter.ErrorsLog() << QStringLiteral("warning");
            return true;
        };
        EXPECT_EQ(converter.Convert(input), TConversionResult::WriteError) << c.name;
        EXPECT_EQ(ui.Errors, QStringList{c.error}) << c.name;
        EXPECT_EQ(zuvtest::ReadFile(output), QByteArrayLiteral("earlier output")) << c.name;
        // In the case without warnings a successful save would have removed this file. It must
        // therefore not go before the output is in place.
        EXPECT_EQ(zuvtest::ReadFile(errorsFile), QByteArrayLiteral("earlier errors")) << c.name;
    }
}

// Code below the converter asks the user through global functions. Convert must point these at its
// own front end while it runs, and let go of them afterwards.
TEST(Converter, LibraryPromptsReachTheFrontEndDuringAConversion)
{
    const QString dir = zuvtest::NewTempDir();
    TFakeUI ui;
    TScriptedConverter converter(ui);
    // Starts as false and is asked with false, so a true at the end must be the fake's answer.
    bool answer = false;
    converter.OPML = [&](const TXMLNode &) -> std::optional<QString> {
        answer = AskUserYesNo(QStringLiteral("Merge?"), false);
        ShowUserInformation(QStringLiteral("note"));
        return QStringLiteral("");
    };
    // No prompt is set before the conversion; the same check at the end shows that none is left
    // pointing to a front end that is about to go.
    ASSERT_EQ(UserPrompt(), nullptr);
    converter.Convert(WriteInput(dir, "<opml/>"));
    EXPECT_TRUE(answer);
    EXPECT_EQ(ui.Questions, QStringList{QStringLiteral("Merge?")});
    // The note comes first because the reader sends it while running; the converter's own import
    // message follows once the reader has returned.
    EXPECT_EQ(ui.Infos.first(), QStringLiteral("note"));
    EXPECT_EQ(UserPrompt(), nullptr);
}

// The same road with the real LifeBalance reader. Answering yes must skip only the range that
// cannot be read and keep the rest of the place.
TEST(Converter, OpeningHoursQuestionGoesToTheFrontEnd)
{
    // A LifeBalance place with one unreadable range: the reader asks whether to go on.
    const QString dir = zuvtest::NewTempDir();
    // The first range has "9 am" where a time such as "10:00" is expected; the second one is
    // sound.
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
    // The save was cancelled, but the data read stays in the converter and can be looked at.
    const TTaskPlace *shop = converter.DataBase()->PlacesList().FindPlaceByName(QStringLiteral("Shop"));
    // Without this stop the next lines would go through a null pointer if the place had not been
    // read.
    ASSERT_NE(shop, nullptr);
    // A day has twelve cells to the hour, so 9:00 is cell 108 and 10:00 is cell 120. Monday is day
    // 1 here and Tuesday day 2: the bad range left Monday closed, the good one opened Tuesday.
    EXPECT_FALSE(shop->OpenCloseSchedule().IsCellOpen(1, 9 * 12));
    EXPECT_TRUE(shop->OpenCloseSchedule().IsCellOpen(2, 10 * 12));
    EXPECT_EQ(UserPrompt(), nullptr);
}

TEST(HeadlessConverter, FailuresGoToStandardErrorWithExitStatus)
{
    const QString dir = zuvtest::NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    struct Case { const char *name; QStringList args; int status; QString err; };
    // Each line is the program's name, the input and the reason. The case with options shows that
    // a fixed clock, GUIDs and locale are taken and change nothing in the report of a failure.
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
        // The list is laid out as a process gets its arguments, with the program's own name first.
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
    // The input exists and has a known format, so in the cases that name it in full the command
    // line is the only thing that can be wrong.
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
        // The reason and the hint stand on two lines, and the program's name is put before the
        // first one only.
        EXPECT_EQ(err, QStringLiteral("zuv-convert: ") + c.err + QStringLiteral("\nTry 'zuv-convert --help'.\n"))
            << c.name;
        EXPECT_EQ(out, QString()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(output)) << c.name;
    }
    // LF CR and CR LF pairs each become one LF, and so does a single CR. The first four characters
    // after "a" are two such pairs and give two breaks, not four.
    EXPECT_EQ(PlainLineBreaks(QStringLiteral("a\n\r\n\rb\r\nc\rd")), QStringLiteral("a\n\nb\nc\nd"));
}

// The same failures seen from outside, through a real process with its exit code and its two
// streams.
TEST(HeadlessConverter, RunsAsAProgram)
{
    const QString program = ConverterProgram();
    // Leaves the test as skipped, not failed, so a build without the program can still run the
    // rest.
    if (program.isEmpty())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    struct Case { QByteArray input; QByteArray err; };
    // An empty input stands for a file that is not written at all. The texts start after the
    // file's name and are compared as beginnings, so the parser may add more after "mismatch".
    const Case cases[] = {
        {QByteArray(), ": File not found.\n"},
        {"<?xml version=\"1.0\"?><list><item/></list>", ": Unknown format.\n"},
        {"<list><item></list>", ": Start-end tags mismatch"},
    };
    int n = 0;
    for (const Case &c : cases) {
        QString input = dir + QStringLiteral("/missing");
        // The counter moves only when a file is written, giving in1.xml and in2.xml.
        if (!c.input.isEmpty())
            input = WriteInput(dir, c.input, QStringLiteral("in%1.xml").arg(++n));
        QProcess p;
        p.start(program, {input, output});
        // Limits the wait to a minute, so a program that hangs fails the test instead of stopping
        // the run.
        ASSERT_TRUE(p.waitForFinished(60000));
        // An exit code means something only after a normal end, so a crash has to be told apart
        // first.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1) << c.err.constData();
        // The path is compared in the bytes the system uses for it, since the program's output is
        // read here as bytes.
        EXPECT_TRUE(p.readAllStandardError().startsWith("zuv-convert: " + QFile::encodeName(input) + c.err))
            << c.err.constData();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
    }

    // The program names itself and its version, and its help says which exit status means what.
    struct Call { QStringList args; int status; QRegularExpression out; };
    // The patterns search the whole text unless they carry an anchor. The one for the statuses
    // lets lines indented by six blanks stand between 2 and 64, so a wrapped description does not
    // break it; "^$" asks for no output at all.
    const Call calls[] = {
        {{QStringLiteral("--version")}, 0,
         QRegularExpression(QStringLiteral("^zuv-convert \\d+\\.\\d+(\\.\\d+)?\n$"))},
        {{QStringLiteral("--help")}, 0,
         QRegularExpression(QStringLiteral("\n  1 +conversion error.*\n  2 +the output.*\n( {6}.*\n)*  64 +wrong command line"))},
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

// Status 2 stands for an output that cannot be written, apart from 1 for an input that cannot be
// read.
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
    // The import message is printed although the run fails, because reading is complete before the
    // output is tried.
    EXPECT_TRUE(out.contains(QStringLiteral("ZUV XML successfully imported.")));

    // A successful conversion replaces an earlier output whole.
    const QString output = dir + QStringLiteral("/out.xml");
    zuvtest::WriteFile(output, "old");
    // The streams go on writing to these two strings, so they are emptied to hold the second run
    // alone.
    out.clear();
    err.clear();
    EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0);
    EXPECT_TRUE(zuvtest::ReadFile(output).contains("Caption=\"a\""));
}

// A document in the converter's own format must come out with its task tree as it went in,
// formatting included.
TEST(HeadlessConverter, OwnColourCodingPassesThroughUnchanged)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = zuvtest::DataPath(QStringLiteral("productxml/customformat.xml"));
    const QString output = dir + QStringLiteral("/out.xml");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    ASSERT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0)
        << err.toStdString();
    // Takes the tree back out through the parser, so only that part is compared and differences
    // elsewhere in the files do not matter.
    const auto taskTree = [](const QString &aPath) {
        TXMLDocument doc;
        doc.LoadFromFile(aPath);
        return doc.DocumentElement().Child(QStringLiteral("TaskTree")).XML();
    };
    // Makes sure that the sample has a custom format at all; without one the comparison below
    // would show little.
    EXPECT_TRUE(taskTree(input).contains(QStringLiteral("<CustomFormat>")));
    EXPECT_EQ(taskTree(output), taskTree(input));
}

// The reader's summary goes to standard output for CSV as well as XML, though in the dialog the
// CSV readers show none.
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
    // The cases write to the same output, so each one after the first also replaces an earlier
    // file.
    for (const Case &c : cases) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), c.input, output}, outStream, errStream), 0)
            << err.toStdString();
        EXPECT_EQ(out.toStdString(), c.out.toStdString());
    }
}

// A name on the command line is the file's whole name, blanks at its ends included: trimmed, it
// would name another file. "-" is not standard input.
TEST(HeadlessConverter, NamesAreTakenAsGiven)
{
    const QString dir = zuvtest::NewTempDir();
    // A decoy under the trimmed name. If the blank at the end of the real input's name were cut,
    // "other" would be converted instead of "given".
    WriteInput(dir, "<opml><body><outline text=\"other\"/></body></opml>", QStringLiteral("in.opml"));
    const QString input =
        WriteInput(dir, "<opml><body><outline text=\"given\"/></body></opml>", QStringLiteral("in.opml "));
    // One file name ends in a blank, the other begins with one.
    for (const QString &output : {dir + QStringLiteral("/out.xml "), dir + QStringLiteral("/ out.xml")}) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0)
            << err.toStdString();
        EXPECT_TRUE(zuvtest::ReadFile(output).contains("given")) << output.toStdString();
    }
    // This is the name either output would get if blanks were cut from the file name.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/out.xml")));

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // A single "-" as the input is refused with a hint at how to name such a file, and no output
    // is made.
    EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), QStringLiteral("-"), dir + QStringLiteral("/o.xml")},
                                   outStream, errStream),
              1);
    EXPECT_EQ(err, QStringLiteral("zuv-convert: -: Standard input is not read: the input must be a file (a file named "
                                  "- is ./-).\n"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/o.xml")));
}

// Saving over the input would destroy the source, so the run must find out that both names lead to
// one file, however they are written, and stop with status 2.
TEST(HeadlessConverter, OutputThatIsTheInputIsRefused)
{
    const QString dir = zuvtest::NewTempDir();
    const QByteArray source = "<opml><body><outline text=\"a\"/></body></opml>";
    const QString input = WriteInput(dir, source, QStringLiteral("in.opml"));
    const QString symlink = dir + QStringLiteral("/link.opml");
    const QString hardLink = dir + QStringLiteral("/hard.opml");
    // QFile::link makes a symbolic link; the hard link below needs the system call.
    ASSERT_TRUE(QFile::link(input, symlink));
    ASSERT_EQ(::link(QFile::encodeName(input).constData(), QFile::encodeName(hardLink).constData()), 0);
    // The same file by its own name, by a path with "./" in it, by a symbolic link and by a hard
    // link. Comparing texts would catch only the first.
    const QString outputs[] = {input, dir + QStringLiteral("/./in.opml"), symlink, hardLink};
    for (const QString &output : outputs) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 2)
            << output.toStdString();
        EXPECT_EQ(err, QStringLiteral("zuv-convert: Cannot write file \"%1\": it is the file being converted.\n")
                           .arg(output));
        // Checked after each refusal, so the run that did the damage would be the one reported.
        EXPECT_EQ(zuvtest::ReadFile(input), source) << output.toStdString();
        // Still a link: a save that moved a new file over the name would have left a plain file
        // here.
        EXPECT_TRUE(QFileInfo(symlink).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(TConverter::ErrorsFileName(output)));
    }
}

// Outputs that are not plain files must be written into. Replacing one by a new file, as is done
// for a plain output, would cut off whoever reads from it.
TEST(HeadlessConverter, StreamsAreWrittenIntoNotReplaced)
{
    const QString program = ConverterProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "<opml><body><outline text=\"a\"/></body></opml>", QStringLiteral("in.opml"));

    // A FIFO keeps being one, and its reader gets the document.
    const QString fifo = dir + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    // The reader starts first because opening a FIFO for writing waits until someone has it open
    // for reading.
    reader.start(QStringLiteral("cat"), {fifo});
    ASSERT_TRUE(reader.waitForStarted());
    QProcess p;
    p.start(program, {input, fifo});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // cat ends by itself when the converter closes the pipe. If a file had taken the pipe's place,
    // cat would wait for ever, so it is stopped after ten seconds.
    if (!reader.waitForFinished(10000))
        reader.kill();
    EXPECT_TRUE(reader.readAllStandardOutput().contains("<Ostrivanplanner-xml ver=\"1.2\">"));
    // Something is still there and it is no plain file, so the pipe was not replaced.
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    EXPECT_FALSE(QFileInfo::exists(TConverter::ErrorsFileName(fifo)));

    // Standard output, by whatever name, gets the document alone: the other texts go to
    // standard error, also when a shell redirected standard output to the output file.
    const QString redirected = dir + QStringLiteral("/redirected.xml");
    // Four names for standard output, and one plain file that the loop also makes the process's
    // standard output.
    const QString outputs[] = {QStringLiteral("-"), QStringLiteral("/dev/stdout"), QStringLiteral("/dev/fd/1"),
                               QStringLiteral("/proc/self/fd/1"), redirected};
    for (const QString &output : outputs) {
        QProcess run;
        // A file really named "-" would be made in this folder, where the check after the loop
        // looks for it.
        run.setWorkingDirectory(dir);
        // Set before the start, as a shell does with ">": the output's name and standard output
        // are then the same file.
        if (output == redirected)
            run.setStandardOutputFile(redirected);
        run.start(program, {input, output});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // When redirected, nothing arrives through the process's pipe and the document has to be
        // read from the file.
        const QByteArray document = output == redirected ? zuvtest::ReadFile(redirected) : run.readAllStandardOutput();
        EXPECT_TRUE(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << output.toStdString();
        // The summary moves to standard error, as it would otherwise be mixed into the document.
        EXPECT_EQ(run.readAllStandardError(), QByteArray("OPML file successfully imported. New tasks: 1.\n"))
            << output.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/-")));

    // A device that takes nothing: the failure is reported, and the device stays. The node is
    // made here: were the device replaced, only this folder's copy would be.
    const QString full = dir + QStringLiteral("/full");
    const QByteArray fullName = QFile::encodeName(full);
    // Making a device node takes a privilege that ordinary runs do not have. The checks above have
    // already been made by then; only the device part is skipped.
    if (::mknod(fullName.constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device node can be made here (needs CAP_MKNOD): " << std::strerror(errno);
    // A node can often be made on a file system that does not let it be opened, so one opening is
    // tried before the converter gets it.
    const int fd = ::open(fullName.constData(), O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "a device node made here does not open (nodev mount?): " << std::strerror(errno);
    ::close(fd);
    p.start(program, {input, full});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(p.readAllStandardError(),
              "zuv-convert: Cannot write file \"" + fullName + "\". No space left on device\n");
    struct stat st;
    // The name must still lead to a character device, which a replaced output would not be.
    ASSERT_EQ(::stat(fullName.constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(HeadlessConverter, FullFileSystemKeepsTheEarlierOutput)
{
    // A 64 KB file system of its own in a private mount namespace, full before the conversion
    // or filling up in the middle of the output: of a write, or of the last part's flush.
    const QString program = ConverterProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    // Builds an OPML document with the given number of tasks. The number sets the size of the
    // output and so the moment at which the small disk is full.
    const auto outline = [](int aTasks) {
        QByteArray opml = "<opml><body>";
        for (int i = 0; i < aTasks; ++i)
            opml += "<outline text=\"task " + QByteArray::number(i) + "\"/>";
        return opml + "</body></opml>";
    };
    // The last case in numbers: 65536 - 53248 leaves 12288 bytes, and with pages of 4096 bytes the
    // earlier output takes one of them, so 8192 are left for the new file.
    const struct
    {
        const char *name;
        QByteArray input;
        QString fill; // "all", or how many bytes, before the conversion
    } cases[] = {
        {"full before", outline(1), QStringLiteral("all")},
        {"fills up in a write", outline(3000), QString()},
        // About 15 KB of output, all of it buffered until the last flush, onto 8 KB of room.
        {"fills up in the last flush", outline(150), QStringLiteral("53248")},
    };
    for (const auto &c : cases) {
        const QString input = WriteInput(dir, c.input, QStringLiteral("in.opml"));
        const QString mountPoint = dir + QStringLiteral("/small");
        QDir().mkpath(mountPoint);
        // $1 is the mount point, $2 the program, $3 the input and $4 the filling. The logs lie
        // beside the mount and take none of its room. An empty $4 matches neither pattern, so
        // nothing is filled in beforehand; the closing cat shows what the output holds after the
        // failure.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=64k tmpfs \"$1\" 2>\"$1/../log\" || exit 77\n"
            "printf 'earlier output' > \"$1/out.xml\"\n"
            "case \"$4\" in all) yes > \"$1/fill\" 2>>\"$1/../log\" ;; ?*) yes | head -c \"$4\" > \"$1/fill\" ;; esac\n"
            "\"$2\" \"$3\" \"$1/out.xml\" >>\"$1/../log\" 2>\"$1/../err\"\n"
            "echo \"status $?\"\n"
            "cat \"$1/out.xml\"\n");
        QProcess p;
        // unshare -m gives the shell mounts of its own, which go away with it and are not seen by
        // other processes. The second "sh" fills $0, so that the mount point becomes $1.
        p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                            QStringLiteral("sh"), mountPoint, program, input,
                                            c.fill});
        if (!p.waitForStarted())
            GTEST_SKIP() << "unshare is not available";
        ASSERT_TRUE(p.waitForFinished(60000));
        // Covers a refused unshare as well as a refused mount, for which the script ends with 77.
        if (p.exitCode() != 0)
            GTEST_SKIP() << "no private mount of a small file system here (needs root and unshare -m)";
        // The file is printed by the script because the small file system can no longer be reached
        // once the shell has ended.
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray("status 2\nearlier output")) << c.name;
        EXPECT_EQ(zuvtest::ReadFile(dir + QStringLiteral("/err")).toStdString(),
                  ("zuv-convert: Cannot write file \"" + QFile::encodeName(mountPoint) +
                   "/out.xml\". No space left on device\n")
                      .toStdString())
            << c.name;
    }
}

// The name of the errors file is made from the output's, so an input can be hit without being
// named as the output. Such a run must stop with status 2 before it writes or deletes anything.
TEST(HeadlessConverter, InputThatIsTheOutputsErrorsFileIsRefused)
{
    const QString program = ConverterProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    // This is the errors file's name for an output called "notes".
    const QString input = dir + QStringLiteral("/notes_errors.txt");
    zuvtest::WriteFile(input, "x");
    const QString symlink = dir + QStringLiteral("/linked_errors.txt");
    ASSERT_TRUE(QFile::link(input, symlink));
    ASSERT_EQ(::link(QFile::encodeName(input).constData(), QFile::encodeName(dir + QStringLiteral("/hard_errors.txt")).constData()), 0);
    // Without warnings a conversion would delete its errors file, with one overwrite it.
    const QByteArray sources[] = {"<opml><body><outline text=\"a\"/></body></opml>",
                                  "<opml><body><outline text=\"a&#7;\"/></body></opml>"};
    // Their errors files are the input by its plain name, by a path with "./", by a symbolic link
    // and by a hard link.
    const QString outputs[] = {dir + QStringLiteral("/notes"), dir + QStringLiteral("/./notes"),
                               dir + QStringLiteral("/linked"), dir + QStringLiteral("/hard")};
    for (const QByteArray &source : sources) {
        for (const QString &output : outputs) {
            // Written anew for each run, as the two sources differ and an earlier run might have
            // damaged it.
            zuvtest::WriteFile(input, source);
            QProcess p;
            p.start(program, {input, output});
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 2) << output.toStdString();
            // The message names the errors file, not the output, since that is the name that
            // clashes.
            EXPECT_EQ(p.readAllStandardError(), "zuv-convert: Cannot write file \"" +
                                                    QFile::encodeName(TConverter::ErrorsFileName(output)) +
                                                    "\": it is the file being converted.\n");
            EXPECT_EQ(zuvtest::ReadFile(input), source) << output.toStdString();
            EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(symlink).isSymLink());
}

// The errors file's name is one the user never typed: a link there is not followed, a FIFO not
// waited on. The run ends before anything is written.
TEST(HeadlessConverter, AnErrorsFileNameThatIsNotAFileIsRefused)
{
    const QString dir = zuvtest::NewTempDir();
    // The control character makes a warning certain, so the run really needs an errors file.
    const QString input =
        WriteInput(dir, "<opml><body><outline text=\"a&#7;\"/></body></opml>", QStringLiteral("in.opml"));
    const QString output = dir + QStringLiteral("/out.xml");
    const QString errors = TConverter::ErrorsFileName(output);
    const QString target = dir + QStringLiteral("/target.txt");
    const struct
    {
        const char *Name;
        // Puts the obstacle at the errors file's name, after the loop has cleared that name.
        std::function<void()> Plant;
        QString Reason;
    } cases[] = {
        {"a link to another file",
         [&] {
             zuvtest::WriteFile(target, "not the converter's");
             ASSERT_TRUE(QFile::link(target, errors));
         },
         QStringLiteral("It is a symbolic link.")},
        {"a dangling link", [&] { ASSERT_TRUE(QFile::link(target, errors)); },
         QStringLiteral("It is a symbolic link.")},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(errors).constData(), 0600), 0); },
         QStringLiteral("It is not a regular file.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Removing a link takes the link and not its target, so both names are cleared one by one.
        QFile::remove(target);
        QFile::remove(errors);
        zuvtest::WriteFile(output, "earlier output");
        c.Plant();
        // False for the dangling link, where the target must not come into being: that would mean
        // the link had been followed.
        const bool hadTarget = QFileInfo::exists(target);
        // Were the FIFO written into, its reader would take the text rather than the run wait.
        const int reader = ::open(QFile::encodeName(errors).constData(), O_RDONLY | O_NONBLOCK);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 2);
        // With the dangling link there was nothing to open, and the handle is negative.
        if (reader >= 0)
            ::close(reader);
        // Compared as std::string so that a failed check prints readable text.
        EXPECT_EQ(err.toStdString(),
                  QStringLiteral("zuv-convert: Cannot write file \"%1\". %2\n").arg(errors, c.Reason).toStdString());
        EXPECT_EQ(zuvtest::ReadFile(output), "earlier output");
        EXPECT_EQ(QFileInfo::exists(target), hadTarget);
        if (hadTarget) {
            EXPECT_EQ(zuvtest::ReadFile(target), "not the converter's");
        }
        struct stat st;
        // lstat looks at the name itself. stat would follow the first link to a regular file and
        // would fail on the dangling one.
        ASSERT_EQ(::lstat(QFile::encodeName(errors).constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        // The input, the output, the thing at the errors name and its target: no temporary file.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  hadTarget ? 4 : 3);
    }
}

// An input named as the output's temporary file (or its errors file's) would be removed or
// written into by the save, as an input that is the output would.
TEST(HeadlessConverter, InputThatIsATemporaryFileOfTheOutputIsRefused)
{
    // Makes saves use named temporary files. Their names follow from the output's, so an input can
    // be given exactly such a name.
    SetUnnamedTemporaryFiles(false);
    struct TRestore
    {
        // Goes back to unnamed files however the test ends, as the setting holds for the whole
        // process.
        ~TRestore() { SetUnnamedTemporaryFiles(true); }
    } restore;
    const QByteArray source = "<opml><body><outline text=\"a&#7;\"/></body></opml>";
    const QString dir = zuvtest::NewTempDir();
    const QString output = dir + QStringLiteral("/out.xml");
    // A run with warnings writes two files and so has two temporary names that the input might
    // have.
    for (const QString &written : {output, TConverter::ErrorsFileName(output)}) {
        // For the output this gives "out.xml" followed by the suffix, which is where the save
        // would put its unfinished content.
        const QString input = WriteInput(dir, source, QFileInfo(written).fileName() + KSaveTemporarySuffix);
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 2);
        EXPECT_EQ(err.toStdString(), QStringLiteral("zuv-convert: Cannot write file \"%1\": its temporary file \"%2\" "
                                                    "is the file being converted.\n")
                                         .arg(written, input)
                                         .toStdString());
        EXPECT_EQ(zuvtest::ReadFile(input), source);
        EXPECT_FALSE(QFileInfo::exists(output));
        // Leaves the next round with its own input only.
        QFile::remove(input);
    }
}

// Names near the file system's limit: an errors file whose name would not fit stops the run
// before the output is replaced, and an output of up to the limit is replaced as any other,
// whichever temporary file the save uses.
TEST(HeadlessConverter, LongOutputNames)
{
    const QString dir = zuvtest::NewTempDir();
    // The lengths below are chosen for a limit of 255 bytes and would mean nothing under another
    // one.
    if (::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "the temporary folder's file system does not take names of 255 bytes";
    const QString warned =
        WriteInput(dir, "<opml><body><outline text=\"a&#7;\"/></body></opml>", QStringLiteral("w.opml"));
    const QString clean = WriteInput(dir, "<opml><body><outline text=\"a\"/></body></opml>", QStringLiteral("c.opml"));

    // The name of 249 bytes fits, but with the 11 of "_errors.txt" it comes to 260 and does not.
    const QString output = dir + QLatin1Char('/') + QString(249, QLatin1Char('o'));
    zuvtest::WriteFile(output, "earlier output");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The input gives a warning, so the errors file is needed. That it cannot be made has to come
    // out before the output is replaced.
    EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), warned, output}, outStream, errStream), 2);
    EXPECT_EQ(err.toStdString(), QStringLiteral("zuv-convert: Cannot write file \"%1\". File name too long\n")
                                     .arg(TConverter::ErrorsFileName(output))
                                     .toStdString());
    EXPECT_EQ(zuvtest::ReadFile(output), "earlier output");

    // Goes through both ways of saving. A temporary name made by adding to the output's name is
    // where a long name could get into trouble.
    for (const bool unnamed : {true, false}) {
        SetUnnamedTemporaryFiles(unnamed);
        // These runs give no warnings, so no errors file has to fit and even 255 can succeed.
        for (const int length : {240, 249, 255}) {
            SCOPED_TRACE(length);
            // The accented letter takes two bytes in UTF-8: for 249 there are 124 of them, making
            // 248 bytes, and one "x". Limits counted in characters instead of bytes would be
            // noticed here.
            const QString replaced = dir + QLatin1Char('/') + QString(length, QChar(u'\u00e9')).left(length / 2) +
                                     QString(length % 2, QLatin1Char('x'));
            // The limit applies to the encoded name, so the length is checked in bytes.
            ASSERT_EQ(QFile::encodeName(QFileInfo(replaced).fileName()).size(), length);
            zuvtest::WriteFile(replaced, "earlier output");
            err.clear();
            EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), clean, replaced}, outStream, errStream), 0)
                << err.toStdString();
            EXPECT_TRUE(zuvtest::ReadFile(replaced).contains("<Ostrivanplanner-xml"));
            QFile::remove(replaced);
        }
    }
    SetUnnamedTemporaryFiles(true);
    // The two inputs and the first output are all that remains; a temporary file left by any of
    // the runs would be listed too.
    EXPECT_EQ(FilesIn(dir),
              (QStringList{QStringLiteral("c.opml"), QFileInfo(output).fileName(), QStringLiteral("w.opml")}));
}

// A name whose bytes are not UTF-8 cannot be passed on through Qt as it is. The run must say so
// instead of opening or writing a file with a similar name.
TEST(HeadlessConverter, NamesThatAreNotUTF8AreRefusedNeverReplaced)
{
    // The arguments as the process gets them: each byte that is not UTF-8 stays apart.
    const struct
    {
        QByteArray bytes;
        QString text;
    } decoded[] = {
        {"in \xc3\xa9 \xf0\x9f\x98\x80", QStringLiteral("in \u00e9 \U0001F600")},
        {"out\xe9.xml", QStringLiteral("out\xdce9.xml")},
        // An encoded surrogate and an overlong "/" are no UTF-8 either, byte for byte.
        {"\xed\xa0\x80/\xc0\xaf", QStringLiteral("\xdced\xdca0\xdc80/\xdcc0\xdcaf")},
        // A sequence cut short leaves the next character whole.
        {"\xe2\x82x", QStringLiteral("\xdce2\xdc82x")},
    };
    // A byte that does not decode becomes one code unit, 0xDC00 plus the byte: 0xE9 gives U+DCE9.
    // Such lone surrogates do not occur in decoded UTF-8, so these names can be recognised later.
    for (const auto &d : decoded) {
        const char *argv[] = {"zuv-convert", d.bytes.constData()};
        EXPECT_EQ(CommandLineArguments(2, argv), (QStringList{QStringLiteral("zuv-convert"), d.text}))
            << d.bytes.toHex().constData();
    }

    const QString program = ConverterProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QByteArray opml = "<opml><body><outline text=\"a\"/></body></opml>";
    WriteInput(dir, opml, QStringLiteral("in.opml"));
    // A file named by its bytes, as another program may have made it; Qt cannot name it to
    // remove it with the folder.
    const QByteArray latin1Name = QFile::encodeName(dir + QStringLiteral("/in")) + "\xe9.opml";
    // Uses unlink as the deleter, so the file goes whenever the test ends. The pointer belongs to
    // latin1Name, which is declared earlier and therefore lives longer.
    const std::unique_ptr<const char, int (*)(const char *)> removed(latin1Name.constData(), ::unlink);
    // Written with the C library, which takes the name's bytes as they are.
    std::FILE *f = std::fopen(latin1Name.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(opml.constData(), f);
    std::fclose(f);
    // Names as printf formats, so that the shell passes their bytes as they are.
    const struct
    {
        // The escapes are octal: \351 is the byte 0xE9, and \303\274 are the two bytes of a "ü" in
        // correct UTF-8.
        const char *input, *output;
        int status;
        // The name of the file the run should make, empty where it should make none.
        QByteArray err, made;
    } cases[] = {
        {"in.opml", "out\\351.xml", 2,
         "zuv-convert: out\\xE9.xml: The file name is not UTF-8: the converter cannot write a file by that name.\n",
         {}},
        {"in\\351.opml", "out.xml", 1,
         "zuv-convert: in\\xE9.opml: The file name is not UTF-8: the converter cannot open a file by that name.\n",
         {}},
        {"in.opml", "\\303\\274ber.xml", 0, "", "\xc3\xbc" "ber.xml"},
    };
    for (const auto &c : cases) {
        const QStringList before = FilesIn(dir);
        QProcess p;
        p.setWorkingDirectory(dir);
        // printf turns the escapes into bytes inside the shell, as QProcess takes its arguments as
        // QString. exec puts the converter in the shell's place, so the exit code and the messages
        // are its own.
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf \"$1\")\" \"$(printf \"$2\")\""),
                                       program, QString::fromLatin1(c.input), QString::fromLatin1(c.output)});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.status) << c.output;
        EXPECT_EQ(p.readAllStandardError(), c.err) << c.output;
        // The count catches a file made under any other name, which a check for the expected name
        // alone would not.
        EXPECT_EQ(FilesIn(dir).size(), before.size() + (c.made.isEmpty() ? 0 : 1)) << c.output;
        if (!c.made.isEmpty()) {
            EXPECT_EQ(::access(QFile::encodeName(dir) + "/" + c.made, F_OK), 0) << c.output;
        }
    }
}

// An input that can be read only once must be turned down at the start with a clear message,
// without opening it and without waiting.
TEST(HeadlessConverter, AnInputThatIsNotARegularFileIsNamedSo)
{
    // The readers each start from the beginning of the file, which a pipe cannot give twice.
    const QString program = ConverterProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "zuv-convert is not built";
    const QString dir = zuvtest::NewTempDir();
    const QString regular =
        WriteInput(dir, "<opml><body><outline text=\"a\"/></body></opml>", QStringLiteral("in.opml"));
    const QString fifo = dir + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray notRegular = ": Not a regular file: the input must be a file, not a pipe or a device.\n";
    const struct
    {
        const char *name;
        // Empty leaves the process with the pipe QProcess gives it; otherwise the named file
        // becomes its standard input.
        QString input, standardInput;
        int status;
        QByteArray err;
    } cases[] = {
        {"FIFO", fifo, {}, 1, "zuv-convert: " + QFile::encodeName(fifo) + notRegular},
        {"standard input from a pipe", QStringLiteral("/dev/stdin"), {}, 1, "zuv-convert: /dev/stdin" + notRegular},
        {"standard input from a file", QStringLiteral("/dev/stdin"), regular, 0, ""},
    };
    // The same name, /dev/stdin, is refused when a pipe is behind it and accepted when it is a
    // plain file: what counts is what the name leads to.
    for (const auto &c : cases) {
        QProcess p;
        if (!c.standardInput.isEmpty())
            p.setStandardInputFile(c.standardInput);
        p.start(program, {c.input, dir + QStringLiteral("/out.xml")});
        // Opening the FIFO would wait for a writer that never comes.
        if (!p.waitForFinished(60000))
            p.kill();
        // Also catches the run that had to be killed, which cannot end with the expected status
        // and message.
        EXPECT_EQ(p.exitCode(), c.status) << c.name;
        EXPECT_EQ(p.readAllStandardError(), c.err) << c.name;
    }
}

// Characters that XML cannot hold are dropped from the output, and each loss is written to the
// errors file with the name of the text and, where there is one, its task.
TEST(HeadlessConverter, CharactersLeftOutOfOtherTextsAreNamedWithTheirTask)
{
    // The lines do not follow the input: the caption comes first, then the setting, though it
    // stands last in the document, then the reminder and the format. In the messages the code
    // point is hexadecimal, so &#27; appears as U+001B, and the CR LF inside a caption becomes one
    // blank.
    const struct
    {
        QByteArray Input;
        QString Errors;
    } cases[] = {
        // A reminder's and a custom format's text of a task, and a text of no task; a caption with
        // a line break is named on one line.
        {"<Ostrivanplanner-xml ver=\"1.2\"><TaskTree><TaskNode Caption=\"\"><TaskNode Caption=\"Call Anna\">"
         "<Reminder ReminderDateTime=\"45383.375\" NextAlertDateTime=\"45383.375\" ReminderState=\"1\">"
         "<Alert AlertType=\"2\" Emails=\"anna&#7;@example.org\"/></Reminder>"
         "<CustomFormat><Font>Ari&#27;al</Font></CustomFormat>"
         "</TaskNode><TaskNode Caption=\"Ring&#13;&#10;the bell&#1;\"/></TaskNode></TaskTree>"
         "<PConfig><i0>Colour=bl&#7;ue</i0></PConfig></Ostrivanplanner-xml>",
         QStringLiteral("ERROR: The \"Caption\" of the task \"Ring the bell\" held a character XML cannot hold "
                        "(U+0001); it is left out.\r\n"
                        "ERROR: The \"i1\" text \"Colour=blue\" held a character XML cannot hold (U+0007); it "
                        "is left out.\r\n"
                        "ERROR: The \"Emails\" text \"anna@example.org\" of the task \"Call Anna\" held a "
                        "character XML cannot hold (U+0007); it is left out.\r\n"
                        "ERROR: The \"Font\" text \"Arial\" of the task \"Call Anna\" held a character XML "
                        "cannot hold (U+001B); it is left out.\r\n")},
        // A long caption is quoted as every example is, where it is the text and where it names
        // the task.
        {"<Ostrivanplanner-xml ver=\"1.2\"><TaskTree><TaskNode Caption=\"\">"
         "<TaskNode Caption=\"Plan the quarterly review with every team lead, then write the agenda&#1;\">"
         "<CustomFormat><Font>Ari&#27;al</Font></CustomFormat></TaskNode></TaskNode></TaskTree></Ostrivanplanner-xml>",
         QStringLiteral("ERROR: The \"Caption\" of the task \"Plan the quarterly review with every team lead, "
                        "then write t\u2026 (69 characters)\" held a character XML cannot hold (U+0001); it is "
                        "left out.\r\n"
                        "ERROR: The \"Font\" text \"Arial\" of the task \"Plan the quarterly review with every "
                        "team lead, then write t\u2026 (69 characters)\" held a character XML cannot hold "
                        "(U+001B); it is left out.\r\n")},
    };
    // The long caption has 69 characters once the control character is gone. The message quotes
    // the first 60, adds an ellipsis and gives the full number.
    for (const auto &c : cases) {
        const QString dir = zuvtest::NewTempDir();
        const QString input = WriteInput(dir, c.Input);
        const QString output = dir + QStringLiteral("/out.xml");
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        // Dropped characters are warnings, so the run still ends with 0.
        ASSERT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0)
            << err.toStdString();
        EXPECT_EQ(QString::fromUtf8(zuvtest::ReadFile(TConverter::ErrorsFileName(output))).toStdString(),
                  c.Errors.toStdString());
    }
}

namespace {

// The fresh names a save of the user's tries first beside aFile: its temporary name, a dot, the
// user's number and the name's own.
QString KnownFreshName(const QString &aFile, int aIndex)
{
    // For user number 1000 the number is "rs" in base 36, as 1000 = 27 * 36 + 28. Index 0 then
    // gives the temporary name followed by ".rss0". The tests depend on this matching the names
    // the save makes up.
    return aFile + KSaveTemporarySuffix + QLatin1Char('.') + QString::number(qulonglong(geteuid()), 36)
           + QLatin1Char('s') + QString::number(aIndex);
}

// An open file of this test's holding a write lock on aFile, as a save under way holds its
// temporary file, until destroyed.
struct TWriteLocked
{
    // Opened for reading and writing because a write lock needs a handle that can write. O_CLOEXEC
    // keeps the handle, and the lock with it, from programs started meanwhile.
    explicit TWriteLocked(const QString &aFile) : Handle(::open(QFile::encodeName(aFile).constData(), O_RDWR | O_CLOEXEC))
    {
        // Set to zero throughout: start and length 0 cover the whole file, and this kind of lock
        // requires the process number to be 0.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The lock belongs to this opening of the file and not to the process. An ordinary fcntl
        // lock would not stand in the way of the converter, which runs in the same process here.
        Held = Handle >= 0 && ::fcntl(Handle, F_OFD_SETLK, &lock) == 0;
    }
    // Closing the handle gives up the lock.
    ~TWriteLocked()
    {
        if (Handle >= 0)
            ::close(Handle);
    }
    int Handle;
    // Stays false if the file could not be opened or locked. Tests must check it, as without the
    // lock they would show nothing.
    bool Held = false;
};

} // namespace

// A conversion without warnings removes the errors file of an earlier one, and with it what
// killed saves of that errors file left (its temporary file and the fresh names a save tries
// first), as every save of it does; a save under way keeps its file, and other files stay.
TEST(Converter, AConversionWithoutWarningsSweepsTheErrorsFilesLeftovers)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "x;y\n", QStringLiteral("in.csv"));
    const QString output = dir + QStringLiteral("/out.xml");
    const QString errorsFile = TConverter::ErrorsFileName(output);
    // The earlier errors file, its temporary file and two of the fresh names, the first and one
    // further on.
    const QStringList gone = {errorsFile, errorsFile + KSaveTemporarySuffix, KnownFreshName(errorsFile, 0),
                              KnownFreshName(errorsFile, 7)};
    // The first is a fresh name too and stays only because it is locked below. The second does not
    // have the form of a fresh name, and the third belongs to the output and has an extra ending.
    const QStringList kept = {KnownFreshName(errorsFile, 1), errorsFile + KSaveTemporarySuffix + QStringLiteral(".Not-random"),
                              KnownFreshName(output, 0) + QStringLiteral(".other")};
    for (const QString &name : gone + kept)
        zuvtest::WriteFile(name, "left");
    // Plays a save still under way; it has to live until the checks at the end.
    const TWriteLocked underWay(kept.at(0));
    ASSERT_TRUE(underWay.Held);

    TFakeUI ui;
    ui.SavePath = output;
    TScriptedConverter converter(ui);
    converter.TickTick = [](TConverter &) { return true; };
    ASSERT_EQ(converter.Convert(input), TConversionResult::Saved);
    EXPECT_EQ(ui.Errors, QStringList());
    for (const QString &name : gone)
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
    // The content is compared as well, so a file that was emptied or written into does not pass as
    // kept.
    for (const QString &name : kept)
        EXPECT_EQ(zuvtest::ReadFile(name), "left") << name.toStdString();
}

// A file of the user's that another user may write, given a second name at the errors file's
// temporary name and held locked, stops no conversion: the errors file is saved through a fresh
// name, and that file stays as it was.
TEST(HeadlessConverter, ALockedSecondNameAtTheErrorsFilesTemporaryNameStopsNoConversion)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input =
        WriteInput(dir, "<opml><body><outline text=\"a&#7;\"/></body></opml>", QStringLiteral("in.opml"));
    const QString output = dir + QStringLiteral("/out.xml");
    const QString errorsFile = TConverter::ErrorsFileName(output);
    const QString mine = dir + QStringLiteral("/shared-notes");
    // Made open to writing by others in the next line, which is the condition described above.
    zuvtest::WriteFile(mine, "mine");
    ::chmod(QFile::encodeName(mine).constData(), 0666);
    const QString temporary = errorsFile + KSaveTemporarySuffix;
    // A hard link: both names are one file, so writing to the temporary name would change the
    // user's notes.
    ASSERT_EQ(::link(QFile::encodeName(mine).constData(), QFile::encodeName(temporary).constData()), 0);
    // The lock is taken through the second name but holds for the file itself.
    const TWriteLocked other(temporary);
    ASSERT_TRUE(other.Held);

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The input gives a warning, so the errors file must really be saved, and the run may neither
    // wait for the lock nor fail on it.
    EXPECT_EQ(RunHeadlessConverter({QStringLiteral("zuv-convert"), input, output}, outStream, errStream), 0)
        << err.toStdString();
    EXPECT_TRUE(zuvtest::ReadFile(output).startsWith("<?xml"));
    EXPECT_FALSE(zuvtest::ReadFile(errorsFile).isEmpty());
    // Reads the user's file through its second name, which shows both that the name is still there
    // and that its content is unchanged.
    EXPECT_EQ(zuvtest::ReadFile(temporary), "mine");
}

// A file at the output's name that the save cannot open (a failing disk) ends the conversion
// with a message that says so; the earlier output and errors file stay as they were.
TEST(Converter, AnOutputThatCannotBeOpenedIsNotReplaced)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = WriteInput(dir, "x;y\n", QStringLiteral("in.csv"));
    const QString output = dir + QStringLiteral("/out.xml");
    const QString errorsFile = TConverter::ErrorsFileName(output);
    zuvtest::WriteFile(output, "earlier output");
    zuvtest::WriteFile(errorsFile, "earlier errors");
    ::chmod(QFile::encodeName(output).constData(), 0600);
    // Makes the save's opening of the file already there fail with EIO, as a failing disk would,
    // without needing one.
    SetPreviousFileOpenFailure(EIO);
    struct TRestore
    {
        // 0 turns the made-up failure off again, also when the test ends early; left on, it would
        // reach later saves in this process.
        ~TRestore() { SetPreviousFileOpenFailure(0); }
    } restore;
    TFakeUI ui;
    ui.SavePath = output;
    TScriptedConverter converter(ui);
    converter.TickTick = [](TConverter &) { return true; };
    EXPECT_EQ(converter.Convert(input), TConversionResult::WriteError);
    // The reason is the system's text for EIO, asked for here in the same way, so the check holds
    // in any language the system uses.
    EXPECT_EQ(ui.Errors, QStringList{QStringLiteral("Cannot write file \"%1\". The file already there cannot be opened: "
                                                    "%2. Nothing was changed.")
                                         .arg(output, QString::fromLocal8Bit(std::strerror(EIO)))});
    EXPECT_EQ(zuvtest::ReadFile(output), "earlier output");
    // A conversion without warnings would normally remove this file, so it shows that the run
    // stopped before any clearing up.
    EXPECT_EQ(zuvtest::ReadFile(errorsFile), "earlier errors");
    // The input and the two earlier files, and no temporary file beside them.
    EXPECT_EQ(FilesIn(dir), (QStringList{QStringLiteral("in.csv"), QStringLiteral("out.xml"),
                                         QStringLiteral("out.xml_errors.txt")}));
}
