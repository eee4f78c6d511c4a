#include "conversion/Converter.h"

#include "conversion/DataBaseXML.h"
#include "conversion/LifeBalanceImport.h"
#include "conversion/MindManagerXML.h"
#include "conversion/OPMLXML.h"
#include "conversion/TickTickImport.h"
#include "conversion/ToodledoImport.h"
#include "conversion/ToDoistImport.h"
#include "conversion/XMLTextCheck.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/SafeSave.h"
#include "foundation/StrUtils.h"
#include "foundation/UserPrompt.h"

#include <QFileInfo>
#include <QFile>

namespace {

const QString kStatusReading = QStringLiteral("Reading...");
const QString kStatusWriting = QStringLiteral("Writing...");

// The library's own questions and notices go to the same front end while a conversion runs.
class TConverterPrompt final : public IUserPrompt
{
public:
    explicit TConverterPrompt(IConverterUI &aUI) : FUI(aUI), FPrevious(SetUserPrompt(this)) {}
    ~TConverterPrompt() override { SetUserPrompt(FPrevious); }
    TConverterPrompt(const TConverterPrompt &) = delete;
    TConverterPrompt &operator=(const TConverterPrompt &) = delete;

    bool AskYesNo(const QString &aQuestion, bool aDefault) override { return FUI.AskYesNo(aQuestion, aDefault); }
    void ShowInformation(const QString &aText) override { FUI.ShowInformationBox(aText); }
    void ShowError(const QString &aText) override { FUI.ShowErrorBox(aText); }

private:
    IConverterUI &FUI;
    IUserPrompt *FPrevious;
};

// Shows a busy text and puts the idle text back when the stage ends, also by an exception.
class TStatusStage
{
public:
    TStatusStage(IConverterUI &aUI, const QString &aText) : FUI(aUI) { FUI.SetStatusText(aText); }
    ~TStatusStage() { FUI.SetStatusText(TConverter::IdleStatusText()); }
    TStatusStage(const TStatusStage &) = delete;
    TStatusStage &operator=(const TStatusStage &) = delete;

private:
    IConverterUI &FUI;
};

} // namespace

// The settings of a save and the tasks it leaves to be written while the file is.
struct TConverter::TStreamed
{
    TXMLImportExportSettings Settings;
    TStreamedTaskTree Tasks;
};

QString PlainLineBreaks(const QString &aText)
{
    QString s = aText;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

void IConverterUI::ShowReadSummary(const QString &aSuccessText, const QString &aSummary, bool aFromCSV)
{
    if (aFromCSV)
        return;
    ShowInformationBox(aSuccessText + QLatin1Char(' ') + aSummary + QStringLiteral("\n\r\n\r") +
                       QStringLiteral("Press OK to save converted data to a file of your choice in ZUV XML format."));
}

void IConverterUI::ShowConversionError(const QString &, const QString &aMessage)
{
    ShowErrorBox(QStringLiteral("Conversion Error: ") + aMessage);
}

TConverter::TConverter(IConverterUI &aUI)
    : FUI(aUI)
{
    Base();
}

TConverter::~TConverter() = default;

QString TConverter::IdleStatusText()
{
    return QStringLiteral("Version 1.4");
}

QString TConverter::ErrorsFileName(const QString &aOutputFileName)
{
    return aOutputFileName + QStringLiteral("_errors.txt");
}

TConversionResult TConverter::Convert(const QString &aInputPath)
{
    TConverterPrompt prompt(FUI);
    FErrorsLog.clear();
    const auto named = [this](const QString &aName) { return FUI.NamesAsGiven() ? aName : Trim(aName); };
    const QString path = named(aInputPath);
    try {
        const QFileInfo input(path);
        if (path.isEmpty() || !input.exists() || input.isDir())
            throw EFileError(QStringLiteral("File not found."));
        // The readers each read the file from its start: what a pipe gave the first is gone
        // for the next.
        if (!input.isFile())
            throw EFileError(QStringLiteral("Not a regular file: the input must be a file, not a pipe or a device."));
        TStatusStage stage(FUI, kStatusReading);
        if (ImportFromTextFormats(path))
            FUI.ShowReadSummary(FTextFormatSuccess, FTextFormatSummary, true);
        else
            ImportFromXML(path);
    } catch (const std::exception &e) {
        FUI.ShowConversionError(path, ExceptionMessage(e));
        return TConversionResult::ConversionError;
    }

    // What the document cannot hold is named in the errors file, not lost without a word.
    LeaveOutNonXMLCharacters(Base(), FErrorsLog);

    const QString name = named(FUI.AskSavePath());
    if (name.isEmpty())
        return TConversionResult::Cancelled;
    // Neither the output nor its errors file may take the input's place: a conversion would
    // delete or overwrite what it reads.
    // Nor may a temporary file of either, which a save would remove or write into.
    for (const QString &written : {name, ErrorsFileName(name)}) {
        if (IsSameFile(path, written)) {
            FUI.ShowErrorBox(QStringLiteral("Cannot write file \"%1\": it is the file being converted.").arg(written));
            return TConversionResult::WriteError;
        }
        const QString temporary = FixedTemporaryName(written);
        if (IsSameFile(path, temporary)) {
            FUI.ShowErrorBox(QStringLiteral("Cannot write file \"%1\": its temporary file \"%2\" is the file being "
                                            "converted.")
                                 .arg(written, temporary));
            return TConversionResult::WriteError;
        }
    }

    // A failure while writing is shown like any other; the files are replaced only when
    // complete, so an earlier output survives a failed save.
    try {
        TStatusStage stage(FUI, kStatusWriting);
        SaveOutputAndErrors(name);
    } catch (const std::exception &e) {
        FUI.ShowErrorBox(ExceptionMessage(e));
        return TConversionResult::WriteError;
    }
    return TConversionResult::Saved;
}

void TConverter::ClearDataBase()
{
    Base().Clear(true);
}

TTavoroDataBase &TConverter::Base()
{
    if (!FTavoroDataBase)
        FTavoroDataBase = std::make_unique<TTavoroDataBase>(TEnvironment::Get().ProgramFolder());
    return *FTavoroDataBase;
}

void TConverter::LetDataBaseGo()
{
    FStreamedTasks.reset();
    FTavoroDataBase.reset();
}

bool TConverter::ImportFromTextFormats(const QString &aFileName)
{
    ClearDataBase();
    // An empty file is nobody's CSV; the XML parser names the problem.
    if (QFileInfo(aFileName).size() == 0)
        return false;
    bool result = false;
    try {
        result = ImportFromTickTickFormat(aFileName);
        if (result) {
            // The reader counts nothing itself; the database was empty before it.
            FTextFormatSuccess = QStringLiteral("TickTick backup successfully imported.");
            FTextFormatSummary =
                QStringLiteral("New tasks: ") + QString::number(Base().TaskTreeRoot()->GetTotalCount() - 1);
        } else {
            FTextFormatSummary = ImportFromToDoistFormat(aFileName);
            FTextFormatSuccess = QStringLiteral("ToDoist export successfully imported.");
            result = !FTextFormatSummary.isEmpty();
        }
    } catch (const ExImportXMLFormat &) {
    }
    return result;
}

bool TConverter::ImportFromTickTickFormat(const QString &aFileName)
{
    return ::ImportFromTickTickFormat(Base(), aFileName, FErrorsLog);
}

QString TConverter::ImportFromToDoistFormat(const QString &aFileName)
{
    return ::ImportFromToDoistFormat(Base(), aFileName, nullptr, &FErrorsLog);
}

void TConverter::ImportFromXML(const QString &aFileName)
{
    ClearDataBase();
    TXMLDocument document;
    document.LoadFromFile(aFileName);
    TXMLNode root = document.DocumentElement();
    const QString rootName = root.NodeName();
    // A map's notes are XHTML, where the blank between two inline elements separates words:
    // such a file is read again keeping that white space.
    TXMLDocument mapDocument;
    if (AnsiSameText(rootName, QStringLiteral("ap:Map"))) {
        document.Clear();
        mapDocument.LoadFromFile(aFileName, true);
        root = mapDocument.DocumentElement();
    }

    QString successText;
    QString summary;
    // A reader that finds the input is not its format leaves the next test to run on the
    // same database; any other error ends the conversion.
    auto tryReader = [&](bool aCondition, auto aReader, const QString &aSuccessText) {
        if (!successText.isEmpty() || !aCondition)
            return;
        try {
            if (std::optional<QString> result = (this->*aReader)(root)) {
                summary = *result;
                successText = aSuccessText;
            }
        } catch (const ExImportXMLFormat &) {
        }
    };
    tryReader(AnsiSameText(rootName, QStringLiteral("ap:Map")), &TConverter::LoadFromMindManagerXML,
              QStringLiteral("MindManager XML successfully imported."));
    tryReader(AnsiSameText(rootName, QStringLiteral("life-balance-exchange")), &TConverter::LoadFromLBXML,
              QStringLiteral("LifeBalance XML successfully imported."));
    tryReader(AnsiSameText(rootName, QStringLiteral("opml")), &TConverter::LoadFromOPMLXML,
              QStringLiteral("OPML file successfully imported."));
    tryReader(!root.Child(QStringLiteral("toodledoversion")).IsNull(), &TConverter::LoadFromToodledoXML,
              QStringLiteral("Toodledo XML file successfully imported."));
    if (successText.isEmpty()) {
        std::optional<QString> result;
        if (AnsiSameText(rootName, QStringLiteral("Ostrivanplanner-xml")))
            result = LoadFromXML(root);
        if (!result)
            throw ExImportXMLFormat(QStringLiteral("Unknown format."));
        summary = *result;
        successText = QStringLiteral("ZUV XML successfully imported.");
    }

    FUI.ShowReadSummary(successText, summary, false);
}

// The readers, each on the freshly cleared database; a null task node means the tree root.
std::optional<QString> TConverter::LoadFromMindManagerXML(const TXMLNode &aRoot)
{
    return ::LoadFromMindManagerXML(Base(), aRoot, nullptr, true, &FErrorsLog);
}

std::optional<QString> TConverter::LoadFromLBXML(const TXMLNode &aRoot)
{
    return ::LoadFromLBXML(Base(), aRoot, nullptr, &FErrorsLog);
}

std::optional<QString> TConverter::LoadFromOPMLXML(const TXMLNode &aRoot)
{
    TXMLImportExportSettings settings;
    TOPMLHelper helper;
    // The document is not read again: each outline leaves it once read, which keeps the
    // input's tree and the tasks from being held in full at the same time.
    return LoadDataBaseFromOPMLXML(Base(), aRoot, nullptr, settings, helper, 0, true, false, &FErrorsLog,
                                   true);
}

std::optional<QString> TConverter::LoadFromToodledoXML(const TXMLNode &aRoot)
{
    return ::LoadFromToodledoXML(Base(), aRoot, nullptr, false, &FErrorsLog);
}

std::optional<QString> TConverter::LoadFromXML(const TXMLNode &aRoot)
{
    TXMLImportExportSettings settings;
    settings.ToDoViews = false;
    return LoadDataBaseFromProductXML(Base(), aRoot, nullptr, settings, 0, true, false, &FErrorsLog);
}

bool TConverter::WriteConvertedXML(QIODevice &aDevice)
{
    TXMLDocument document;
    TXMLNode root = document.CreateDocument(QStringLiteral("Ostrivanplanner-xml"));
    root.SetAttribute(QStringLiteral("ver"), QStringLiteral("1.2"));
    FStreamedTasks.reset();
    SaveDataBaseToXML(root);
    // The tasks go out while the file is written rather than as a second tree in memory.
    if (!FStreamedTasks)
        return document.SaveToDevice(aDevice);
    const TStreamedTaskTree &tasks = FStreamedTasks->Tasks;
    const bool written = document.SaveToDevice(
        aDevice, tasks.Element(), [&tasks](TXMLStreamWriter &aWriter, int aDepth) { tasks.Write(aWriter, aDepth); });
    FStreamedTasks.reset();
    return written;
}

void TConverter::SaveOutputAndErrors(const QString &aFileName)
{
    // Both files are written out and checked before either replaces its earlier version.
    TSafeSave output(aFileName);
    {
        TXMLLeftOutCharacters leftOut;
        if (!WriteConvertedXML(output.Device()))
            throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, output.Device().errorString()));
        ReportLeftOutCharacters(leftOut, FErrorsLog);
    }
    output.Flush();

    // A stream has no place beside it for an errors file.
    if (IsStreamTarget(aFileName)) {
        output.Commit();
        if (!FErrorsLog.isEmpty())
            FUI.ShowErrorBox(QStringLiteral("At least one error/warning occurred during conversion:\n") +
                             FErrorsLog.join(QLatin1Char('\n')));
        return;
    }

    const QString errorsFile = ErrorsFileName(aFileName);
    std::optional<TSafeSave> errors;
    if (!FErrorsLog.isEmpty()) {
        // A name the user never typed: a link or a FIFO there is nobody's errors file.
        errors.emplace(errorsFile, KSaveTemporarySuffix, TSaveName::RegularFileOnly);
        errors->Write(JoinLines(FErrorsLog).toUtf8());
        errors->Flush();
    }
    // The output goes first: when its commit fails, the earlier errors file still tells the
    // earlier output's story.
    output.Commit();
    if (!errors) {
        // The errors file beside an output belongs to it: an earlier conversion's goes, and so
        // does what a killed save of it left, as every save of it sweeps.
        RemoveSaveLeftovers(errorsFile);
        const QFileInfo stale(errorsFile);
        if ((stale.isFile() || stale.isSymLink()) && !QFile::remove(errorsFile))
            throw EFileError(QStringLiteral("Cannot delete file \"%1\".").arg(errorsFile));
        return;
    }
    errors->Commit();
    FUI.ShowErrorBox(QStringLiteral("At least one error/warning occurred during conversion. The details are in this "
                                    "log file: ") +
                     errorsFile);
}

void TConverter::SaveDataBaseToXML(TXMLNode &aRoot)
{
    // The whole tree, completion kept, no task GUIDs, no template, creation dates always written.
    FStreamedTasks = std::make_unique<TStreamed>();
    SaveDataBaseToProductXML(Base(), aRoot, FStreamedTasks->Settings, nullptr, true, false, false, true,
                             &FStreamedTasks->Tasks);
}

