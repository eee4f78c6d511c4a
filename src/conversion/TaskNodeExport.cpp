/*
 * Writes a task and its descendants in three formats: tab-indented text, SpreadsheetML rows and MS
 * Project XML elements. Each format visits the subtree through the same pre-order walker, so a
 * parent comes out before its children and siblings keep their order. The text export goes line by
 * line to a device, and the whole-file variant commits only after the last write. The two XML
 * exports append to a parent node supplied by the caller and leave saving to it. Both write a flat
 * list of siblings, so nesting survives only as a level computed from the root level passed in.
 */
#include "conversion/TaskNodeExport.h"
#include "foundation/SafeSave.h"

#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString KString = QStringLiteral("String");
const QString KDateTime = QStringLiteral("DateTime");
const QString KNumber = QStringLiteral("Number");
constexpr int KMaxIndentStyle = 15;

// Visits aTask and its descendants in pre-order without recursion: task trees may be nested
// deeper than the call stack allows.
template <typename TTask, typename TVisit>
void WalkSubtree(TTask &aTask, TVisit aVisit)
{
    std::vector<TTask *> pending{&aTask};
    while (!pending.empty()) {
        TTask *task = pending.back();
        pending.pop_back();
        aVisit(*task);
        const TTaskNodeList &children = task->Children();
        // The stack pops from its end, so children are pushed last to first. With children A and
        // B, B is pushed before A; A is popped next and its own children are visited before B.
        // Children are read after the visit, so aVisit must not delete the task it gets.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.push_back(*it);
    }
}

// In the user's number format.
QString UserFloatText(double aValue)
{
    QString text = FloatToGeneralText(aValue);
    text.replace(QLatin1Char('.'), TEnvironment::Get().FormatSettings().DecimalSeparator);
    return text;
}

// Column positions depend on the order of the calls here. Only the first cell carries an index, 2,
// and the rest follow on from it: caption in column 3, start in 4, due in 5. Adding, removing or
// moving a call shifts every later column against the sheet's headings. Without aDataBase the
// context and flag cells are empty and the computed priorities are 0.
void AddExcelRow(TTaskNode &aTask, TTavoroDataBase *aDataBase, TXMLNode aXMLNodeParent, int aRootTaskLevel)
{
    TXMLNode row = aXMLNodeParent.AddChild(QStringLiteral("Row"));
    if (row.IsNull())
        throw EXMLError(QStringLiteral("The element \"Row\" could not be added."));
    AddExcelCell(row, ExcelBoolText(aTask.IsCompleted()), KString).SetAttribute(QStringLiteral("ss:Index"), QStringLiteral("2"));
    AddExcelCell(row, aTask.Caption(), KString);
    AddExcelCell(row, ExcelDateText(aTask.StartDateTime()), KDateTime);
    AddExcelCell(row, ExcelDateText(aTask.DueDateTime()), KDateTime);
    AddExcelCell(row, ExcelRecurrenceText(aTask), KString);
    QString contexts;
    if (aDataBase) {
        // A copy: the list drops IDs without context, and an export must not change the task.
        QList<qint32> ids = aTask.PlacesIDs();
        contexts = aDataBase->PlacesList().PlacesIDListToStr(ids, QStringLiteral(";"), QString(), false);
    }
    AddExcelCell(row, contexts, KString);
    AddExcelCell(row, aTask.TextTag(), KString);
    AddExcelCell(row, aDataBase ? aDataBase->FlagsList().FlagIDToStr(aTask.Flag()) : QString(), KString);
    AddExcelCell(row, ExcelBoolText(aTask.Starred()), KString);
    AddExcelCell(row, JoinLines(aTask.Note()), KString);
    // The caption is written a second time, styled by depth. With root level 1, a task at level 4
    // gets sIndent3, and one at level 20 is held at sIndent15. The clamp keeps the style names
    // within sIndent0 to sIndent15.
    const int indent = std::clamp(aTask.Level() - aRootTaskLevel, 0, KMaxIndentStyle);
    AddExcelCell(row, aTask.Caption(), KString)
        .SetAttribute(QStringLiteral("ss:StyleID"), QStringLiteral("sIndent") + QString::number(indent));
    AddExcelCell(row, aTask.Path(), KString);
    AddExcelCell(row, ExcelDateText(aTask.CreatedDateTime()), KDateTime);
    AddExcelCell(row, ExcelDateText(aTask.ModifiedDateTime()), KDateTime);
    AddExcelCell(row, ExcelDateText(aTask.CompletionDateTime()), KDateTime);
    AddExcelCell(row, QString::number(aTask.Priority()), KNumber);
    AddExcelCell(row, QString::number(aTask.Urgency()), KNumber);
    AddExcelCell(row, aTask.SayGoal(QStringLiteral("w"), QStringLiteral("m"), QStringLiteral("y")), KString);
    AddExcelCell(row, aTask.MyImmediateProject(), KString);
    AddExcelCell(row, aTask.MyTopLevelProject(), KString);
    AddExcelCell(row, ExcelBoolText(aTask.IsProject()), KString);
    AddExcelCell(row, aTask.SayProjectStatus(), KString);
    AddExcelCell(row, ExcelProjectPercentText(aTask), KString);
    AddExcelCell(row, QString::number(aTask.Effort()), KNumber);
    AddExcelCell(row, DurationToText(true, true, false, aTask.Estimate(), false), KString);
    AddExcelCell(row, DurationToText(true, true, false, aTask.EstimateMax(), false), KString);
    AddExcelCell(row, ExcelBoolText(aTask.ComplexHideInToDo()), KString);
    AddExcelCell(row, ExcelBoolText(aTask.CompleteSubTasksInOrder()), KString);
    AddExcelCell(row, ExcelBoolText(aTask.ChildCount() > 0), KString);
    AddExcelCell(row, ExcelBoolText(!aTask.MyChildrenCompleted()), KString);
    const TMPriorityCalc &calc = aTask.MPriorityCalc();
    // The three values stand or fall together: a negative importance priority, or another ordering
    // method, makes all of them "0".
    const bool computed = aDataBase && aDataBase->ToDoOrderingMethod() == 2 && calc.PriorityByImportance() >= 0;
    AddExcelCell(row, computed ? UserFloatText(calc.PriorityByImportance()) : QStringLiteral("0"), KNumber);
    AddExcelCell(row, computed ? UserFloatText(calc.PriorityByUrgency()) : QStringLiteral("0"), KNumber);
    AddExcelCell(row, computed ? UserFloatText(calc.PriorityByBoth()) : QStringLiteral("0"), KNumber);
}

void AddTextChild(TXMLNode &aNode, const QString &aName, const QString &aText)
{
    aNode.AddChild(aName).SetText(aText);
}

void WriteLine(QIODevice &aFile, const QString &aLine)
{
    // The check below compares encoded bytes, not characters, so a partial write also counts as a
    // failure.
    const QByteArray bytes = EncodeAnsi(aLine + QStringLiteral("\r\n"));
    if (aFile.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Error writing the file: %1").arg(aFile.errorString()));
}

} // namespace

// ---- Tab text ---------------------------------------------------------------------------------

void SaveTaskNodeToTabFormat(const TTaskNode &aTask, QIODevice &aFile)
{
    WalkSubtree(aTask, [&](const TTaskNode &aNode) {
        if (!aNode.Parent())
            return;
        // The indent follows the level in the whole tree, not in the exported part: a top-level
        // task (level 1) gets no tab, and a level 3 task gets two even when it is exported alone.
        WriteLine(aFile, QString(aNode.Level() - 1, QLatin1Char('\t')) + aNode.Caption());
        // Note lines are joined with a pilcrow so that a note stays on one line of the file: "a"
        // and "b" become "<Note: a¶b>".
        if (!aNode.Note().isEmpty())
            WriteLine(aFile, QStringLiteral("<Note: ") + aNode.Note().join(QChar(0x00B6)) + QLatin1Char('>'));
    });
}

void SaveDataBaseToTabFormat(TTavoroDataBase &aDataBase, const QString &aFileName, const TTaskNodeList *aTaskList)
{
    TSafeSave file(aFileName);
    try {
        // A null list means the whole tree, while an empty list writes no tasks. Listed tasks
        // bring their subtrees, so a task listed along with its ancestor is written twice.
        if (aTaskList) {
            for (const TTaskNode *task : *aTaskList)
                SaveTaskNodeToTabFormat(*task, file.Device());
        } else {
            SaveTaskNodeToTabFormat(*aDataBase.TaskTreeRoot(), file.Device());
        }
    } catch (const EStreamError &e) {
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, e.Message()));
    }
    // Reached only when no write has thrown.
    file.Commit();
}

// ---- SpreadsheetML ----------------------------------------------------------------------------

QString ExcelBoolText(bool aValue)
{
    return aValue ? QStringLiteral("+") : QString();
}

QString ExcelDateText(TDateTime aValue)
{
    return DateTimeToISOText(true, aValue);
}

QString ExcelRecurrenceText(TTaskNode &aTask)
{
    return aTask.ScheduleType() == 2 ? aTask.RecurrencePattern().TextExplanation() : QString();
}

QString ExcelProjectPercentText(TTaskNode &aTask)
{
    if (!aTask.IsProject())
        return QString();
    // Must run before the percentage is read, and is why the task cannot be const. The fraction is
    // cut off, not rounded, so 99.9 gives "99 %".
    aTask.UpdateProjectProperties();
    return QString::number(static_cast<qint64>(std::trunc(aTask.PrjCompletionPercent()))) + QStringLiteral(" %");
}

// An empty text still adds the Cell, which keeps later cells in their columns, but no Data, so no
// empty value is declared as a date or number. The Cell is returned, not the Data, so that callers
// can set its index or style.
TXMLNode AddExcelCell(TXMLNode aRow, const QString &aText, const QString &aType)
{
    TXMLNode cell = aRow.AddChild(QStringLiteral("Cell"));
    if (!aText.isEmpty()) {
        TXMLNode data = cell.AddChild(QStringLiteral("Data"));
        data.SetAttribute(QStringLiteral("ss:Type"), aType);
        data.SetText(aText);
    }
    return cell;
}

void ExportTaskNodeToExcelXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, int aRootTaskLevel)
{
    if (aXMLNodeParent.IsNull() || !aTask.ZUVDatabase())
        return;
    // Null when the database is of another type; the rows are then written without what depends on
    // it.
    auto *dataBase = dynamic_cast<TTavoroDataBase *>(aTask.ZUVDatabase());
    // Below the tree root the top-level tasks are level 1.
    const int rootTaskLevel = aTask.Parent() ? aRootTaskLevel : 1;
    WalkSubtree(aTask, [&](TTaskNode &aNode) {
        if (!aNode.Parent())
            return;
        // The error names the failing task by path and caption. Rows already added, including the
        // unfinished one, stay in the document.
        try {
            AddExcelRow(aNode, dataBase, aXMLNodeParent, rootTaskLevel);
        } catch (const std::exception &e) {
            throw TZUVExceptionMinorReport(QStringLiteral("Error saving this ZUV task to XML: \"") + aNode.Path()
                                           + aNode.Caption() + QStringLiteral("\". (") + ExceptionMessage(e)
                                           + QLatin1Char(')'));
        }
    });
}

// ---- MS Project XML ---------------------------------------------------------------------------

void ExportTaskNodeToProjectXML(TTaskNode &aTask, TXMLNode aXMLNodeParent, int aRootTaskLevel)
{
    if (aXMLNodeParent.IsNull())
        return;
    // Unlike the other exports, this walk does not skip the tree root: it gets a Task element too.
    // Exceptions pass through without a task name.
    WalkSubtree(aTask, [&](TTaskNode &aNode) {
        TXMLNode task = aXMLNodeParent.AddChild(QStringLiteral("Task"));
        const int level = aNode.Level() - aRootTaskLevel;
        QString outlineNumber = QString::number(level);
        if (aNode.Position() > 0 && level > 0)
            outlineNumber += QLatin1Char('.') + QString::number(aNode.Position());
        AddTextChild(task, QStringLiteral("Name"), aNode.Caption());
        AddTextChild(task, QStringLiteral("OutlineLevel"), QString::number(level));
        AddTextChild(task, QStringLiteral("OutlineNumber"), outlineNumber);
        AddTextChild(task, QStringLiteral("Type"), QStringLiteral("0"));
        AddTextChild(task, QStringLiteral("IsNull"), QStringLiteral("0"));
    });
}
