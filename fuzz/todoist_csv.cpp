/*
 * Saves the input as a scratch file first, because ImportFromToDoistFormat is given a file name
 * and not bytes.
 */
#include "ImportCommon.h"

#include "conversion/ToDoistImport.h"

void FuzzOneInput(const QByteArray &aInput)
{
    const QString file = zuvfuzz::WriteScratchFile(QStringLiteral("todoist.csv"), aInput);
    zuvfuzz::CheckImport([&](TTavoroDataBase &aDataBase) {
        QStringList errors;
        ImportFromToDoistFormat(aDataBase, file, nullptr, &errors);
    });
}
