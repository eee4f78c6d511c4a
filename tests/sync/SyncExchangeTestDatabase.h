#pragma once

#include "database/TavoroDataBase.h"
#include "foundation/CSVUtils.h"
#include "support/TestSupport.h"

#include <memory>

// A small database for the exchange tests: two contexts (one including the other, one with
// a location and a note that needs quoting), a flag, a project with a dated subtask that has
// a context, the flag, a two-line note and a dependency on a weekly recurring task with a
// reminder, and a task with its own colour coding. Stamping is on; every object carries a
// stamp above StampBefore.
struct TSyncTestDatabase
{
    TSyncTestDatabase();

    std::unique_ptr<TTavoroDataBase> DB;
    qint64 StampBefore = 0;
    TTaskPlace *Office = nullptr;
    TTaskPlace *Phone = nullptr;
    TTaskFlag *Red = nullptr;
    TTaskNode *Project = nullptr;
    TTaskNode *Call = nullptr;
    TTaskNode *Weekly = nullptr;
    TTaskNode *Styled = nullptr;
};

inline TSyncTestDatabase::TSyncTestDatabase()
{
    DB = std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
    DB->StartModificationStampUpdating();
    StampBefore = DB->ActiveSyncModificationStamp();

    Office = DB->PlacesList().AddNewItem(QStringLiteral("Office"));
    Office->SetNotes(QStringLiteral("desk, \"corner\""));
    Office->SetLatitude(50.4501);
    Office->SetLongitude(30.5234);
    Office->SetRadius(200);
    Phone = DB->PlacesList().AddNewItem(QStringLiteral("Phone"));
    Office->AddIncludedItem(Phone);
    Red = DB->FlagsList().AddNewItem(QStringLiteral("Red"));

    TTaskNode *root = DB->TaskTreeRoot();
    Project = root->AddChild(QStringLiteral("Project"), -1);
    Project->SetIsProject(true);
    Project->SetCreatedDateTime(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
    Call = Project->AddChild(QStringLiteral("Call, Bob"), -1);
    Call->PlacesIDs().append(Phone->ID());
    Call->SetFlag(Red->ID());
    Call->SetScheduleType(1);
    Call->SetDueDateTime(EncodeDateTime(2024, 3, 20, 9, 0, 0, 0));
    Call->Note() = QStringList{QStringLiteral("line 1"), QStringLiteral("C:\\path")};
    Weekly = root->AddChild(QStringLiteral("Weekly"), -1);
    Weekly->SetScheduleType(2);
    TRecurrencePattern &r = Weekly->RecurrencePattern();
    r.SetRecurrenceType(olRecursWeekly);
    r.SetPatternStartDate(EncodeDate(2024, 3, 11));
    r.SetDayOfWeekMask(dowMonday);
    Weekly->SetDueDateTime(EncodeDateTime(2024, 3, 18, 10, 0, 0, 0));
    Weekly->ReminderItem().SetNewReminderDateTime(EncodeDateTime(2024, 3, 18, 9, 45, 0, 0), true);
    Call->AddToDependency(Weekly);
    Styled = root->AddChild(QStringLiteral("Styled"), -1);
    Styled->SetUseCustomColorCoding(true);
    Styled->GetCustomColorCoding()->Bold = 1;
    Styled->GetCustomColorCoding()->FontColor = 255;
    Styled->GetCustomColorCoding()->Font = QStringLiteral("Arial");
}
