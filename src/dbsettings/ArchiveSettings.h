#pragma once

#include "foundation/DateTimeUtils.h"

#include <QIODevice>
#include <QList>
#include <QString>

class TTaskNode;

// What archiving moves out of the working data file and where it goes.
class TZUVArchiveSettings
{
public:
    static constexpr qint32 KStreamVersion = 2;

    TZUVArchiveSettings() { Clear(); }
    void Clear();
    void Assign(const TZUVArchiveSettings &aSource);
    // CompletedDateTime := now - HowOldToArchive.
    void RecalcCompletedDateTime();
    // Takes aTaskNode out of RootTasksForArchive (the task is about to go).
    void RemoveTaskNode(const TTaskNode *aTaskNode);

    // RootTasksForArchive and CompletedDateTime are not stored.
    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    // The force switch never survives a stream: it is off afterwards.
    void LoadFromStream(QIODevice &aStream);

    QList<TTaskNode *> RootTasksForArchive; // not owned; empty means the whole tree
    TDateTime CompletedDateTime = 0;
    bool ArchiveOnlyIfSubtasksCompleted = true;
    bool ForceDoNotArchiveFlag = false;
    QString ArchiveFileName;
    bool RunAutoArchive = false;
    qint32 RunAutoArchiveEveryDays = 10;
    TDateTime HowOldToArchive = 28.0;
    bool DeletePermanantly = false;
    TDateTime LastArchivingDate = 0;
    bool DeleteAfterCopyToArchive = true;
    bool PromptBeforeRun = true;
    bool DoNotArchiveSubtasksForProjectsAndRecurentTasks = true;
};
