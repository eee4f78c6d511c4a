#include "conversion/ToDoistImport.h"

#include "conversion/CSVRecordReader.h"
#include "conversion/XMLImportHelpers.h"
#include "database/TavoroDataBase.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "model/TaskNode.h"

#include <QFile>

namespace {

// The column's index in the header, -1 when it has none; names are compared trimmed and
// without regard to case, the first match winning.
int ColumnIndex(const QStringList &aNames, const QString &aName)
{
    for (qsizetype i = 0; i < aNames.size(); ++i)
        if (AnsiSameText(Trim(aNames.at(i)), aName))
            return static_cast<int>(i);
    return -1;
}

// The cell's text; '' for a column the file or the row lacks.
QString Cell(const TCSVRecord &aRecord, int aColumn)
{
    return aColumn >= 0 && aColumn < aRecord.FieldCount() ? aRecord.GetFieldAsString(aColumn) : QString();
}

} // namespace

QString ImportFromToDoistFormat(TTavoroDataBase &aDataBase, const QString &aFileName, TTaskNode *aTaskNodeRoot,
                                QStringList *aErrors)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    TTextLineReader reader(&file);

    // The header is the first line that is not blank; a file without one, or one that opens
    // with a section line, has no data section and is not ours.
    QString headerLine;
    do {
        if (!reader.ReadLine(headerLine))
            return QString();
    } while (Trim(headerLine).isEmpty());
    if (Trim(headerLine).startsWith(QLatin1Char('[')))
        return QString();
    QStringList names;
    try {
        TCSVRecord header;
        header.SetAsText(headerLine);
        for (int i = 0; i < header.FieldCount(); ++i)
            names << header.GetFieldAsString(i);
    } catch (const ECSVSyntaxError &) {
        throw ExImportXMLFormat(QStringLiteral("Invalid Todoist format"));
    }
    const int type = ColumnIndex(names, QStringLiteral("TYPE"));
    const int content = ColumnIndex(names, QStringLiteral("CONTENT"));
    const int indentColumn = ColumnIndex(names, QStringLiteral("INDENT"));
    if (type < 0 || content < 0)
        throw ExImportXMLFormat(QStringLiteral("Invalid Todoist format"));

    TTaskNode *root = aTaskNodeRoot ? aTaskNodeRoot : aDataBase.TaskTreeRootNode();
    TTaskNode *last = root;
    int level = 0;
    int count = 0;
    // Records follow RFC 4180: a quoted comment may run over several lines.
    TCSVRecord record;
    for (;;) {
        const qint64 line = reader.LinesRead() + 1;
        try {
            if (!record.Read(&reader))
                break;
        } catch (const ECSVSyntaxError &e) {
            // Stray quotes in a record that is otherwise whole are read as they stand; a quote
            // that never closes took the rest of the file, whose text is kept in the log.
            if (!RecoverCSVRecord(record, e)) {
                if (!aErrors)
                    throw;
                *aErrors << QStringLiteral("ERROR: Could not read the record on line %1; it is left out: %2")
                                .arg(line)
                                .arg(e.Message());
                continue;
            }
        }
        const QString kind = Trim(Cell(record, type)).toLower();
        if (kind == QLatin1String("task")) {
            const QString caption = Cell(record, content);
            const QString indentText = Cell(record, indentColumn);
            // A level that cannot be read keeps the current one: the task follows the last.
            int indent = level;
            ReadValueOrReport(aErrors, QStringLiteral("INDENT"), indentText,
                              [&] { return QStringLiteral("the task \"%1\" on line %2").arg(caption).arg(line); },
                              [&] {
                                  int value = 0;
                                  if (indentColumn < 0)
                                      throw EConvertError(QStringLiteral("the file has no \"INDENT\" column"));
                                  if (!TryDecimalTextToInt(Trim(indentText), value))
                                      throw EConvertError(
                                          QStringLiteral("'%1' is not a valid integer value").arg(indentText));
                                  indent = value;
                              });
            // The level follows the numbers in the file, not the depth in the tree.
            TTaskNode *parent = nullptr;
            if (indent == level) {
                parent = last == root ? root : last->Parent();
            } else if (indent > level && aErrors && last->Level() + 1 > TTaskNode::KMaxTreeDepth) {
                // Too deep for the tree: the task stands beside the last one instead of below it.
                *aErrors << QStringLiteral("ERROR: The task \"%1\" on line %2 would be nested more than %3 levels "
                                           "deep; it stands beside the task before it.")
                                .arg(caption)
                                .arg(line)
                                .arg(TTaskNode::KMaxTreeDepth);
                parent = last->Parent();
            } else if (indent > level) {
                level = indent;
                parent = last;
            } else {
                TTaskNode *n = last;
                while (indent < level) {
                    if (!n->Parent() || n->Parent() == root) {
                        parent = root;
                        break;
                    }
                    n = n->Parent();
                    --level;
                }
                if (!parent)
                    parent = n->Parent();
            }
            last = parent->AddChild(caption, -1);
            ++count;
        } else if (kind == QLatin1String("note")) {
            if (last == root) {
                const QString message =
                    QStringLiteral("Invalid Todoist format: \"note\" should be added after \"task\"");
                if (!aErrors)
                    throw ExImportExport(message);
                *aErrors << QStringLiteral("ERROR: The note on line %1 stands before any task; it is left out: %2")
                                .arg(line)
                                .arg(Cell(record, content));
                continue;
            }
            last->Note().append(SplitLines(Cell(record, content)));
        }
    }
    return QStringLiteral("New tasks: ") + QString::number(count);
}
