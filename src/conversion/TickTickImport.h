#pragma once

#include "conversion/CSVLeftOutColumns.h"
#include "conversion/CSVRecordReader.h"
#include "conversion/TimeZonesUtils.h"
#include "conversion/XMLImportHelpers.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TTavoroDataBase;
class TTaskNode;

// A task whose parent is named by an identity that may appear later in the file.
struct TTaskNodeWithNewParent
{
    TTaskNodeWithNewParent(TTaskNode *aTaskNode, qint32 aNewParentID) : TaskNode(aTaskNode), NewParentID(aNewParentID) {}
    TTaskNode *TaskNode;
    qint32 NewParentID;
};

// Reads a TickTick backup (comma-separated, UTF-8) into a database: folders and lists become
// folder tasks, rows become tasks with their dates moved from UTC into the row's time zone.
// Warnings (unknown zones, missing parents) become lines of the errors log, and so does every
// cell that cannot be read: it costs that value, not the row or the file.
class TTickTickImport
{
public:
    TTickTickImport(TTavoroDataBase &aDataBase, QStringList &aErrorsLog);
    ~TTickTickImport();
    TTickTickImport(const TTickTickImport &) = delete;
    TTickTickImport &operator=(const TTickTickImport &) = delete;

    // False, with the database untouched, when no header line stands among the first 31
    // lines. Otherwise clears the database, reads the file and returns true; a failure raises
    // with "Csv line: " and the current record appended to its message (what was read stays).
    bool Import(const QString &aFileName);

    // Whether a line holds every quoted column name that marks a TickTick header.
    static bool IsTickTickHeader(const QString &aLine);
    // Lines searched for the header.
    static constexpr int HeaderSearchLines = 31;

    // Where the zone overrides are read from, a later file winning per zone; by default the
    // program's "ZUV_Converter.ini", then the user's (ConverterIniFileNames).
    void SetIniFileNames(const QStringList &aFileNames) { FIniFileNames = aFileNames; }

private:
    // Number of lines before the header, or -1 when there is none near the top.
    static int FindHeaderLine(const QString &aFileName);
    void ReadFile(const QString &aFileName, int aLinesBefore);
    int Column(const QString &aName) const;
    // The cell's text; '' for a cell the row lacks.
    const QString &Value(int aColumn) const;
    // Takes the texts of FRecord's cells, which the row's values are read from.
    void TakeCells();
    // The row being read, as the errors file names it.
    QString RowName() const;
    // Runs aRead for the cell; when it raises, the cell's value is left out and counted for the
    // errors log with aReason, why in the user's words. False then.
    template <typename F> bool ReadCell(int aColumn, const QString &aReason, F &&aRead);
    // aValue, the UTC date aText of a cell, in the row's time zone.
    TDateTime ZonedColumnDate(TDateTime aValue, const QString &aText, bool aKeepTimes, TTaskNode *aTask);
    TTaskNode *ListTask(const QString &aListName, const QString &aFolderName);
    void FillTask(TTaskNode *aTask);
    TDateTime ColumnDate(int aColumn, bool aKeepTimes, TTaskNode *aTask);
    void ReadReminders(TTaskNode *aTask);
    qint32 ContextID(const QString &aName);
    void LinkParents();
    // Sorts the header's columns into those read, those of the source's own layout, and those
    // whose values are named in the errors log as not converted.
    void ClassifyColumns();
    // Counts the row's values that FillTask does not carry.
    void CountLeftOut();

    TTavoroDataBase &FDataBase;
    QStringList &FErrorsLog;
    QStringList FIniFileNames;

    TCSVRecord FRecord;
    TUnclosedQuotes FUnclosedQuotes;
    // FRecord's cells as texts, taken once per row: a row reads most of them more than once.
    std::vector<QString> FCells;
    QStringList FColumnNames;
    // First line of the current record in the file, and its task.
    qint64 FRecordLine = 0;
    TTaskNode *FRowTask = nullptr;
    TTimeZonesUtils FTimeZones;
    // What the rows hold that no task takes: one line per kind for the whole file.
    TLeftOut FLeftOut;
    // The columns whose values are counted as left out.
    std::vector<int> FLeftOutColumns;
    TCSVLeftOutColumns FColumnsLeftOut;
    // The zones no table knows, as written, with their kinds in FLeftOut; looked up before the
    // table, which would raise for each of their dates.
    QHash<QString, int> FUnknownZones;
    QHash<QString, int> FColumns;
    QHash<QString, TTaskNode *> FFolders;
    QHash<QString, TTaskNode *> FLists;
    // The list of the row before: rows of a list follow one another.
    QString FLastListName;
    TTaskNode *FLastList = nullptr;
    QHash<qint32, TTaskNode *> FTasksByID;
    std::vector<TTaskNodeWithNewParent> FNewParents;

    // Column indexes, looked up once from the header.
    int FColFolder = -1, FColList = -1, FColTitle = -1, FColContent = -1, FColStatus = -1,
        FColCompleted = -1, FColCreated = -1, FColAllDay = -1, FColStart = -1, FColDue = -1,
        FColTimeZone = -1, FColRepeat = -1, FColTags = -1, FColKind = -1, FColPriority = -1,
        FColReminder = -1, FColTaskID = -1, FColParentID = -1;
};

// The converter's call: true when aFileName was read as a TickTick backup into aDataBase.
bool ImportFromTickTickFormat(TTavoroDataBase &aDataBase, const QString &aFileName, QStringList &aErrorsLog);
