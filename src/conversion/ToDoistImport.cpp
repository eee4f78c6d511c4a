#include "conversion/ToDoistImport.h"

#include "database/TavoroDataBase.h"
#include "foundation/CSVUtils.h"
#include "foundation/StrUtils.h"
#include "model/TaskNode.h"

QString ImportFromToDoistFormat(TTavoroDataBase &aDataBase, const QString &aFileName, TTaskNode *aTaskNodeRoot)
{
    TCSVDataSetUTF8 reader(aFileName);
    try {
        if (!reader.OpenSection(QString()))
            return QString();
    } catch (const ECSVError &) {
        // No header line at all (an empty or blank file, or one that opens with a section
        // line): no data section, so not ours.
        return QString();
    }
    const QString type = QStringLiteral("TYPE");
    const QString content = QStringLiteral("CONTENT");
    const QString indentColumn = QStringLiteral("INDENT");
    if (!reader.IsFieldExists(type) || !reader.IsFieldExists(content))
        throw ExImportXMLFormat(QStringLiteral("Invalid Todoist format"));

    TTaskNode *root = aTaskNodeRoot ? aTaskNodeRoot : aDataBase.TaskTreeRootNode();
    TTaskNode *last = root;
    int level = 0;
    int count = 0;
    for (; !reader.Eof(); reader.Next()) {
        const QString kind = Trim(reader.AsString(type)).toLower();
        if (kind == QLatin1String("task")) {
            const QString caption = reader.AsString(content);
            const int indent = reader.AsInteger(indentColumn);
            // The level follows the numbers in the file, not the depth in the tree.
            TTaskNode *parent = nullptr;
            if (indent == level) {
                parent = last == root ? root : last->Parent();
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
            if (last == root)
                throw ExImportExport(QStringLiteral("Invalid Todoist format: \"note\" should be added after \"task\""));
            last->Note().append(SplitLines(reader.AsString(content)));
        }
    }
    return QStringLiteral("New tasks: ") + QString::number(count);
}
