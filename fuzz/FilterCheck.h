#pragma once

// The filter readers' targets work on the task filter object of a real database, so that rule
// trees, programs and evaluation meet the fields the program registers.

#include "filters/FilterManager.h"

#include <QByteArray>

class TTavoroDataBase;
class TTaskNode;

namespace zuvfuzz {

struct TFilterWorld
{
    TTavoroDataBase *DataBase;
    TTaskNode *Task; // a task with a little of everything to evaluate on
    IZUVFieldDefsPtr FieldDefs;
};
// One for the whole run; reading filters does not change it.
const TFilterWorld &FilterWorld();

QByteArray FilterStreamOf(IZUVFilterManager &aManager);
// Raises what the manager's stream reader raises.
void LoadFilterStream(IZUVFilterManager &aManager, const QByteArray &aStream);
QByteArray RuleXMLOf(IZUVFilterManager &aManager);

// A manager that read without an error: its stream and its rule XML must read back and write
// again unchanged, and its program must either be refused or evaluate on the task.
void CheckFilterManager(IZUVFilterManager &aManager);

// The program (a filter stream) on the world's task; an Exception is the evaluator's answer.
void EvaluateFilterStream(const QByteArray &aStream);

} // namespace zuvfuzz
