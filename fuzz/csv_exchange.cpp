// The CSV exchange file a device or a remote store sends, applied to a database that already
// holds what the seed exchange created (so updates, moves and deletions meet real objects).
// After a successful apply the database's own exchange file must apply to an empty database
// and give the same file again.

#include "FuzzSupport.h"
#include "ProductXMLCheck.h"

#include "foundation/LogManager.h"
#include "sync/CSVExchangeApplier.h"
#include "sync/CSVExchangeWriter.h"

#include <QBuffer>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Apply(TTavoroDataBase &aDataBase, const QString &aFile, bool bClear, bool aSlaveMode)
{
    const std::u16string name = aFile.toStdU16String();
    TApplyModificationsParams params;
    params.CsvFileName = name.c_str();
    TLogManager log;
    log.SetMaxLinesToFlashToFileInLazyMode(1000000);
    return ApplyCSVExchangeFile(aDataBase, &params, bClear, &log, aSlaveMode, nullptr, QString());
}

QByteArray ExchangeFileOf(TTavoroDataBase &aDataBase, const QString &aName)
{
    const QString file = zuvfuzz::ScratchPath(aName);
    QFile::remove(file);
    TLogManager log;
    log.SetMaxLinesToFlashToFileInLazyMode(1000000);
    CreateCSVFile(aDataBase, file, 0, QString(), nullptr, QString(), nullptr, &log, 0);
    return zuvfuzz::ReadWholeFile(file);
}

// The base state every input is applied to: the exchange of the test fixture, taken as a
// device takes it (no conflicts).
void ApplyBase(TTavoroDataBase &aDataBase)
{
    static const QString base = [] {
        const QByteArray bytes = zuvfuzz::ReadWholeFile(QStringLiteral(ZUV_TEST_DATA_DIR "/csvexchange/small_database.csv"));
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "the base exchange file is missing\n");
            std::abort();
        }
        return zuvfuzz::WriteScratchFile(QStringLiteral("base.csv"), bytes);
    }();
    Apply(aDataBase, base, true, true);
}

} // namespace

void FuzzOneInput(const QByteArray &aInput)
{
    std::unique_ptr<TTavoroDataBase> db = zuvfuzz::NewDataBase();
    db->StartModificationStampUpdating();
    ApplyBase(*db);
    const QString file = zuvfuzz::WriteScratchFile(QStringLiteral("received.csv"), aInput);
    try {
        Apply(*db, file, false, false);
    } catch (const Exception &) {
        return;
    }

    const QByteArray written = ExchangeFileOf(*db, QStringLiteral("first.csv"));
    std::unique_ptr<TTavoroDataBase> again = zuvfuzz::NewDataBase();
    again->StartModificationStampUpdating();
    try {
        Apply(*again, zuvfuzz::WriteScratchFile(QStringLiteral("written.csv"), written), true, true);
    } catch (const Exception &e) {
        std::fprintf(stderr, "applying the written exchange file raised %s: %s\n", e.ClassName(), e.what());
        zuvfuzz::Fail("the written exchange file does not apply", written, QByteArray());
    }
    zuvfuzz::CheckSame("the exchange file changed on its way through the applier", written,
                       ExchangeFileOf(*again, QStringLiteral("second.csv")));
}
