#pragma once

#include "database/TavoroDataBase.h"
#include "foundation/XmlLayer.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What a conversion needs from its front end: the dialog shows these as its status line and
// message boxes; the command-line converter prints them.
class IConverterUI
{
public:
    virtual ~IConverterUI() = default;
    // The status line; the front end shows it at once (the conversion may hold its thread).
    virtual void SetStatusText(const QString &aText) = 0;
    virtual void ShowErrorBox(const QString &aText) = 0;
    virtual void ShowInformationBox(const QString &aText) = 0;
    // Where to save the output; an empty text when the user cancels.
    virtual QString AskSavePath() = 0;
    virtual bool AskYesNo(const QString &aQuestion, bool aDefault) = 0;
    // What a reader read, before the save question. The dialog shows an XML reader's text
    // with the sentence that leads to its save question, and nothing for the CSV readers
    // (aFromCSV), whose save question follows at once.
    virtual void ShowReadSummary(const QString &aSuccessText, const QString &aSummary, bool aFromCSV);
    // The input aInputPath could not be read: the dialog's "Conversion Error: " box.
    virtual void ShowConversionError(const QString &aInputPath, const QString &aMessage);
    // True where names arrive exactly as the user gave them (a command line): blanks at their
    // ends are part of them. The dialog's typed names are trimmed.
    virtual bool NamesAsGiven() const { return false; }
};

// A message text with its line breaks (CR LF, LF CR, lone CR or LF) as plain LF, for display.
QString PlainLineBreaks(const QString &aText);

enum class TConversionResult {
    Saved,           // the output (and the errors file, when there were warnings) is written
    Cancelled,       // the user chose no output file
    ConversionError, // the input could not be read; nothing was written
    WriteError       // the output or the errors file could not be written (or either is the input)
};

// One conversion: read a file with whichever reader recognises it into the database, ask where
// to save, write the product's XML document and, when the readers logged warnings, the errors
// file beside it. An output that is a stream (a FIFO, a device) is written into, and its
// warnings go to the front end's error text instead of a file. The output and its errors file
// tell one story: both are complete or the earlier ones stay, and a conversion without
// warnings removes an earlier errors file of the same output. Needs Qt Core only; the front
// end supplies the user interface.
class TConverter
{
public:
    explicit TConverter(IConverterUI &aUI);
    virtual ~TConverter();
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    // Runs a whole conversion of aInputPath (trimmed first, unless the UI's names are as given).
    // Every failure is shown through the UI; nothing escapes.
    TConversionResult Convert(const QString &aInputPath);

    // The steps of a conversion; they raise on failure.
    // Clears the database and tries the CSV readers; false when none claims the file.
    bool ImportFromTextFormats(const QString &aFileName);
    // Clears the database, parses the file as XML and dispatches on its root element.
    void ImportFromXML(const QString &aFileName);
    // The output and, beside it, the errors file (or the removal of an earlier one).
    void SaveOutputAndErrors(const QString &aFileName);

    QStringList &ErrorsLog() { return FErrorsLog; }
    const QStringList &ErrorsLog() const { return FErrorsLog; }
    // The database the last conversion read into; none after LetDataBaseGo until the next one.
    TTavoroDataBase *DataBase() const { return FTavoroDataBase.get(); }
    // Frees the database and what it read, for a front end that is done with a conversion:
    // with the last database the process gives the freed memory back. The next conversion
    // starts on a new one.
    void LetDataBaseGo();

    // "Version 1.4": the status line when idle.
    static QString IdleStatusText();
    // The errors file of an output: the full name followed by "_errors.txt".
    static QString ErrorsFileName(const QString &aOutputFileName);

protected:
    // The readers, each called on the freshly cleared database. A reader raises
    // ExImportXMLFormat when the input is not its format, and adds to ErrorsLog() what it had
    // to leave out of an input it reads.
    // TickTick CSV: true when it read the file.
    virtual bool ImportFromTickTickFormat(const QString &aFileName);
    // Todoist CSV: the summary, '' when it did not read the file.
    virtual QString ImportFromToDoistFormat(const QString &aFileName);
    // The XML readers: the summary; std::nullopt while a reader is not part of the library,
    // which counts as "not this format".
    virtual std::optional<QString> LoadFromMindManagerXML(const TXMLNode &aRoot);
    virtual std::optional<QString> LoadFromLBXML(const TXMLNode &aRoot);
    virtual std::optional<QString> LoadFromOPMLXML(const TXMLNode &aRoot);
    virtual std::optional<QString> LoadFromToodledoXML(const TXMLNode &aRoot);
    virtual std::optional<QString> LoadFromXML(const TXMLNode &aRoot);
    // Writes the database below the output's root element.
    virtual void SaveDataBaseToXML(TXMLNode &aRoot);

private:
    // The database, made anew after LetDataBaseGo.
    TTavoroDataBase &Base();
    void ClearDataBase();
    // The document into aDevice; false when the device did not take all of it.
    bool WriteConvertedXML(QIODevice &aDevice);

    IConverterUI &FUI;
    std::unique_ptr<TTavoroDataBase> FTavoroDataBase;
    QStringList FErrorsLog;
    // What the CSV road read, for ShowReadSummary.
    QString FTextFormatSuccess;
    QString FTextFormatSummary;
    struct TStreamed;
    std::unique_ptr<TStreamed> FStreamedTasks;
};
