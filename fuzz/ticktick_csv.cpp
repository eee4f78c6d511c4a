/*
 * Saves the input as a scratch file first, because ImportFromTickTickFormat is given a file name,
 * not bytes.
 */
#include "ImportCommon.h"

#include "conversion/TickTickImport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    const QString file = zuvfuzz::WriteScratchFile(QStringLiteral("ticktick.csv"), aInput);
    zuvfuzz::CheckImport([&](TTavoroDataBase &aDataBase) {
        QStringList errors;
        ImportFromTickTickFormat(aDataBase, file, errors);
    });
}
