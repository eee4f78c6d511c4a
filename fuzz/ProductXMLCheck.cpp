/*
 * Writes a database as product XML, reads such a document into another database and compares the
 * bytes of the two writings. ProductXMLOf also writes each document twice, with and without
 * streamed tasks, and stops the run if the two differ. ReadAndWrite is the round trip under both
 * checks: one compares its result with the input, the other only from the second pass on. The
 * databases take their folder from TEnvironment, so Initialise must have run before.
 */
#include "ProductXMLCheck.h"

#include "FuzzSupport.h"

#include "conversion/DataBaseXML.h"
#include "conversion/XMLImportCfg.h"
#include "foundation/Environment.h"
#include "foundation/XmlLayer.h"

#include <cstdio>
#include <cstdlib>

namespace zuvfuzz {

namespace {

void SetAllContent(TXMLImportExportSettings &aSettings)
{
    aSettings.ToDoViews = true;
    aSettings.Workspaces = true;
    aSettings.AutoFormats = true;
    aSettings.TriggersActions = true;
    aSettings.Dashboards = true;
    aSettings.Hotkeys = true;
}

} // namespace

std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    return std::make_unique<TTavoroDataBase>(TEnvironment::Get().ProgramFolder());
}

namespace {

// The file the converter writes: its tasks streamed while the file is written (aStreamed), or
// the whole document built first.
QByteArray ProductXMLFile(TTavoroDataBase &aDataBase, TXMLImportExportSettings &aSettings, bool aStreamed)
{
    TXMLDocument document;
    TXMLNode root = document.CreateDocument(QStringLiteral("Ostrivanplanner-xml"));
    root.SetAttribute(QStringLiteral("ver"), QStringLiteral("1.2"));
    // Declared outside the save call because the lambda below still uses it while the file is
    // being written. For the unstreamed form it is never handed to the save.
    TStreamedTaskTree tasks;
    SaveDataBaseToProductXML(aDataBase, root, aSettings, nullptr, true, false, false, true,
                             aStreamed ? &tasks : nullptr);
    // Both forms go to the same file name, so the bytes are read back before the next call
    // overwrites them.
    const QString path = ScratchPath(QStringLiteral("written.xml"));
    document.SaveToFile(path, tasks.Element(), [&tasks](TXMLStreamWriter &aWriter, int aDepth) {
        tasks.Write(aWriter, aDepth);
    });
    return ReadWholeFile(path);
}

} // namespace

QByteArray ProductXMLOf(TTavoroDataBase &aDataBase, bool aAllContent)
{
    TXMLImportExportSettings settings;
    if (aAllContent)
        SetAllContent(settings);
    // The converter streams its tasks; written whole they must be the same bytes.
    const QByteArray whole = ProductXMLFile(aDataBase, settings, false);
    // The second writing runs on the same database straight after the first, so this also stops
    // the run if writing itself changes what is written next.
    CheckSame("the streamed tasks differ from the document written whole", whole,
              ProductXMLFile(aDataBase, settings, true));
    return whole;
}

void ReadProductXML(TTavoroDataBase &aDataBase, const QByteArray &aXML, bool aAllContent)
{
    aDataBase.Clear(true);
    TXMLDocument document;
    document.LoadFromBytes(aXML);
    TXMLImportExportSettings settings;
    // Without all content only the views are switched off; the other settings keep their defaults.
    if (aAllContent)
        SetAllContent(settings);
    else
        settings.ToDoViews = false;
    // Messages gathered here go no further than this function; the caller learns of a refusal only
    // through an exception.
    QStringList errors;
    LoadDataBaseFromProductXML(aDataBase, document.DocumentElement(), nullptr, settings, 0, true, false, &errors);
}

namespace {

// Uses a fresh database, so nothing left from the one that wrote aXML can hide a loss. Fail does
// not return, hence the last line runs only after a successful read.
QByteArray ReadAndWrite(const QByteArray &aXML, bool aAllContent)
{
    std::unique_ptr<TTavoroDataBase> again = NewDataBase();
    try {
        ReadProductXML(*again, aXML, aAllContent);
    } catch (const Exception &e) {
        std::fprintf(stderr, "reading the written document raised %s: %s\n", e.ClassName(), e.what());
        Fail("the written product XML does not read back", aXML, QByteArray());
    }
    return ProductXMLOf(*again, aAllContent);
}

} // namespace

void CheckConvertsAgain(const QByteArray &aXML, bool aAllContent)
{
    CheckSame("the product XML changed on its way through the reader", aXML, ReadAndWrite(aXML, aAllContent));
}

void CheckImportConvertsAgain(const QByteArray &aXML)
{
    // The differences between aXML and this first result are accepted. A task that arrives without
    // a creation date may gain one here, but the next pass must then keep it.
    const QByteArray settled = ReadAndWrite(aXML, false);
    CheckSame("the converted document changed on its second way through the reader", settled,
              ReadAndWrite(settled, false));
}

} // namespace zuvfuzz
