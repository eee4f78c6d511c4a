/*
 * Points the process's per-user folders at a given directory, makes an empty database there, and
 * fills one with generated tasks. The benchmark programs call UseUserFoldersIn first, before the
 * application object and any database exist, so that settings land in their temporary directory.
 * BuildBenchDataBase starts from NewBenchDataBase. Its random fields come from a fixed seed, so
 * they repeat between runs, while the dates follow the current day.
 */
#pragma once

// The data-file benchmarks' set-up, and the database they save and load: folders of ten folders
// of ten tasks with the fields a to-do list fills in.
#include "database/TavoroDataBase.h"
#include "foundation/DateTimeUtils.h"

#include <memory>
#include <random>

// Per-user folders in aDir: the database keeps settings there.
inline void UseUserFoldersIn(const QString &aDir)
{
    const QByteArray root = aDir.toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
}

inline std::unique_ptr<TTavoroDataBase> NewBenchDataBase(const QString &aWorkDir)
{
    auto db = std::make_unique<TTavoroDataBase>(aWorkDir + QLatin1Char('/'));
    db->Clear(true);
    return db;
}

inline std::unique_ptr<TTavoroDataBase> BuildBenchDataBase(const QString &aWorkDir, int aTasks)
{
    auto db = NewBenchDataBase(aWorkDir);
    // The draws below share this one sequence, some of them conditional: adding, dropping or
    // reordering one changes the fields of the tasks after it.
    std::mt19937 rng(42);
    QList<qint32> places;
    for (int i = 0; i < 6; ++i)
        places.append(db->PlacesList().AddNewItem(QStringLiteral("Context %1").arg(i))->ID());
    const TDateTime today = Date();
    TTaskNode *root = db->TaskTreeRootNode();
    TTaskNode *top = nullptr;
    TTaskNode *folder = nullptr;
    for (int i = 0; i < aTasks; ++i) {
        TTaskNode *parent = root;
        // A top folder takes 111 indices: itself and ten groups of a folder with ten tasks. Index
        // 0 is the top, 1 its first folder, 2 to 11 that folder's tasks, 12 the next folder.
        if (i % 111 == 0) {
            parent = root;
        } else if (i % 111 % 11 == 1) {
            parent = top;
        } else {
            parent = folder;
        }
        TTaskNode *task = parent->AddChild(QStringLiteral("Task %1").arg(i), -1);
        if (parent == root)
            top = task;
        else if (parent == top)
            folder = task;
        if (parent != folder) {
            task->SetIsFolder(true);
            continue;
        }
        task->SetEffort(static_cast<qint32>(rng() % 100));
        task->SetPriority(static_cast<qint32>(50 + rng() % 150));
        if (rng() % 3 != 0) {
            task->SetScheduleType(1);
            // Due from ten days ago to just under thirty days ahead.
            task->SetDueDateTime(today - 10 + (rng() % 4000) / 100.0);
        }
        if (rng() % 4 == 0)
            task->SetCompletionDateTimeRaw(today - 1);
        if (rng() % 3 == 0)
            task->Note() = QStringList{QStringLiteral("First line of %1").arg(i), QStringLiteral("Second line")};
        for (unsigned c = rng() % 3; c > 0; --c) {
            const qint32 id = places.at(static_cast<qsizetype>(rng() % 6));
            if (!task->PlacesIDs().contains(id))
                task->PlacesIDs().append(id);
        }
    }
    return db;
}
