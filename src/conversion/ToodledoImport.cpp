#include "conversion/ToodledoImport.h"

#include "conversion/XMLImportHelpers.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"
#include "model/ListAttributes.h"
#include "database/TavoroDataBase.h"
#include "model/TaskNode.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The elements of an item that are read.
constexpr const char *KItemElementNames[] = {"title",    "completed", "startdate", "starttime", "duedate",
                                             "duetime",  "repeat",    "repeatfrom", "goal",     "priority",
                                             "tag",      "length",    "star",      "context",   "status",
                                             "note",     "folder",    "id",        "parent"};
// Beside the items, the root holds the export's version.
constexpr const char *KRootNames[] = {"toodledoversion"};

// What an export holds that is not read, as elements or attributes, by what it means to the user.
// Program state, never named: the manual order, the ids of Toodledo's own records (the folder's,
// the context's...), the count of subitems (the tree shows them), the hidden data of other
// programs, and the dates Toodledo stamps its records with.
// Losses, named in Toodledo's words: a task's location, reminder, recorded time, a due date's
// modifier other than "due by" (the output's plain due date), attachments.
const TLeftOutRule &ToodledoItemRule()
{
    static const TLeftOutRule rule({"order", "children", "meta", "id", "added", "modified"},
                                   {{"location", "location of a task was", "locations of tasks were"},
                                    {"remind", "reminder of a task was", "reminders of tasks were"},
                                    {"timer", "time recorded for a task was", "times recorded for tasks were"},
                                    {"duedatemodifier", "due date's modifier (such as \"due on\") was",
                                     "due dates' modifiers (such as \"due on\") were"},
                                    {"modifier", "due date's modifier (such as \"due on\") was",
                                     "due dates' modifiers (such as \"due on\") were"},
                                    {"attachment", "attachment of a task was", "attachments of tasks were"}},
                                   {{"remind", "0"}, {"timer", "0"}, {"duedatemodifier", "0"}, {"modifier", "0"}});
    return rule;
}

// The export's own header beside the items (its title, the address of the site it came from, its
// description) says nothing of the tasks.
const TLeftOutRule &ToodledoRootRule()
{
    static const TLeftOutRule rule({"title", "link", "description", "id"});
    return rule;
}

// What an export holds beyond what is read is named by these.
struct TToodledoNames
{
    TXMLNameSet Root{KRootNames};
    TXMLNameSet Item{KItemElementNames};
};

const TToodledoNames &ToodledoNames()
{
    static const TToodledoNames names;
    return names;
}

QString ChildText(const TXMLNode &aItem, const QString &aName)
{
    return aItem.Child(aName).Text();
}

// Item ids are Int64; an empty text is 0, anything else that is not a whole number fails.
qint64 ItemIDFromText(const QString &aText)
{
    const QString t = Trim(aText);
    if (t.isEmpty())
        return 0;
    bool ok = false;
    qint64 value = 0;
    const qsizetype start = (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) ? 1 : 0;
    bool digitsOnly = t.size() > start;
    for (qsizetype i = start; i < t.size() && digitsOnly; ++i)
        digitsOnly = t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9');
    if (digitsOnly)
        value = t.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
    return value;
}

qint32 GoalFromText(const QString &aText)
{
    if (aText == QLatin1String("week"))
        return 1;
    if (aText == QLatin1String("month"))
        return 2;
    if (aText == QLatin1String("year"))
        return 3;
    return 0;
}

qint32 PriorityFromText(const QString &aText)
{
    if (aText == QLatin1String("Negative"))
        return 0;
    if (aText == QLatin1String("Medium"))
        return 125;
    if (aText == QLatin1String("High"))
        return 150;
    if (aText == QLatin1String("Top"))
        return 200;
    return 100;
}

class TToodledoReader
{
public:
    TToodledoReader(TTaskNode &aTarget, TContextsList &aPlaces, QStringList *aErrors)
        : FTarget(aTarget), FPlaces(aPlaces), FErrors(aErrors)
    {
    }

    int ReadItems(const TXMLNode &aRoot)
    {
        if (FErrors) {
            static const TXMLNameSet noNames{std::span<const char *const>()};
            AddLeftOutAttributes(FLeftOut, aRoot, noNames, ToodledoRootRule());
            AddLeftOutChildren(FLeftOut, aRoot, ToodledoNames().Root, {"item"}, ToodledoRootRule());
        }
        int count = 0;
        for (const TXMLNode &item : aRoot.Children())
            if (SameText(item.NodeName(), QStringLiteral("item"))) {
                ReadItem(item);
                ++count;
            }
        return count;
    }

    // Names what was not read, one line per kind.
    void ReportLeftOut() const
    {
        if (FErrors)
            FLeftOut.Report(*FErrors);
    }

    void CreateFolders()
    {
        for (int i = FFolderNames.Count() - 1; i >= 0; --i) {
            TTaskNode *folder = FTarget.AddChild(FFolderNames[i], 0);
            folder->SetIsFolder(true);
            FFolderTasks.insert(FFolderNames[i].toLower(), folder);
        }
    }

    // From the last child to the first, each moved to position 0 of its new parent, so
    // siblings keep their order in the file.
    void LinkParents()
    {
        for (int i = FTarget.ChildCount() - 1; i >= 0; --i) {
            if (i >= FTarget.ChildCount())
                continue;
            TTaskNode *task = FTarget.Child(i);
            const auto rec = FByGUID.constFind(task->GUID());
            if (rec == FByGUID.constEnd())
                continue;
            TTaskNode *newParent = nullptr;
            if ((*rec)->ParentID == 0)
                newParent = FFolderTasks.value((*rec)->Folder.toLower(), nullptr);
            else if (TToodledoTaskFolderParent *parentRec = FByID.value((*rec)->ParentID, nullptr))
                newParent = parentRec->TaskNode;
            // An item naming itself or one of its own subitems as parent stays where it is.
            if (!newParent || newParent == task || newParent->IsDescendantOf(task))
                continue;
            if (!task->FitsBelow(newParent)) {
                const QString message =
                    QStringLiteral("Toodledo items are nested more than %1 levels deep.").arg(kMaxTaskTreeDepth);
                if (!FErrors)
                    throw ExImportExport(message);
                // Only the link is lost: the item stays where it is.
                *FErrors << QStringLiteral("%1 The item \"%2\" stays where it is.").arg(message, task->Caption());
                continue;
            }
            task->MoveToNewParent(newParent, 0, true);
        }
    }

private:
    // A date as Toodledo writes it.
    static const QString &DateReason()
    {
        static const QString reason = NotADateLike(QStringLiteral("2024-07-25"));
        return reason;
    }

    // Runs aRead for one element of the item; with an errors list, what it cannot read costs
    // that element only, aReason saying why.
    template <typename F>
    bool ReadElement(const QString &aName, const QString &aValue, const QString &aReason, F &&aRead)
    {
        return ReadValueOrReport(FErrors ? &FLeftOut : nullptr, aName, aValue, FItem, aReason, aRead);
    }

    void ReadItem(const TXMLNode &aItem)
    {
        TTaskNode *task = FTarget.AddChild(ChildText(aItem, QStringLiteral("title")), -1);
        FItem = QStringLiteral("the item \"%1\"").arg(task->Caption());
        auto rec = std::make_unique<TToodledoTaskFolderParent>();
        rec->TaskNode = task;
        if (FErrors) {
            static const TXMLNameSet noNames{std::span<const char *const>()};
            const auto item = [&] { return QStringLiteral("the task \"%1\"").arg(QuotedExcerpt(task->Caption(), 60)); };
            AddLeftOutAttributes(FLeftOut, aItem, noNames, ToodledoItemRule(), item);
            AddLeftOutChildren(FLeftOut, aItem, ToodledoNames().Item, {}, ToodledoItemRule(), item, true);
        }

        const QString completed = ChildText(aItem, QStringLiteral("completed"));
        if (!completed.isEmpty() && completed != QLatin1String("0000-00-00"))
            ReadElement(QStringLiteral("completed"), completed, DateReason(),
                        [&] { task->SetCompletionDateTimeRaw(ISOTextToDateTime(completed)); });

        const QString startDate = ChildText(aItem, QStringLiteral("startdate"));
        const QString dueDate = ChildText(aItem, QStringLiteral("duedate"));
        if (!startDate.isEmpty() || !dueDate.isEmpty()) {
            task->SetScheduleType(1);
            task->SetDueDateTime(0);
            task->SetStartDateTime(0);
            if (!startDate.isEmpty()) {
                const QString text = startDate + QLatin1Char(' ') + ChildText(aItem, QStringLiteral("starttime"));
                ReadElement(QStringLiteral("startdate"), text, DateReason(),
                            [&] { task->SetStartDateTime(ISOTextToDateTime(text)); });
            }
            if (!dueDate.isEmpty()) {
                const QString text = dueDate + QLatin1Char(' ') + ChildText(aItem, QStringLiteral("duetime"));
                ReadElement(QStringLiteral("duedate"), text, DateReason(), [&] { task->SetDueDateTime(ISOTextToDateTime(text)); });
            }
        }

        const QString repeat = ChildText(aItem, QStringLiteral("repeat"));
        if (!repeat.isEmpty() && repeat != QLatin1String("None")) {
            if (task->DueDateTime() == 0)
                task->SetDueDateTime(task->StartDateTime() != 0 ? task->StartDateTime() : Date());
            if (task->StartDateTime() == 0)
                task->SetStartDateTime(task->DueDateTime());
            TRecurrencePattern &pattern = task->RecurrencePattern();
            pattern.InitWithNaturalLangParsing(repeat, task->DueDateTime());
            if (ChildText(aItem, QStringLiteral("repeatfrom")) == QLatin1String("1"))
                pattern.SetUseCompletionDate(true);
            task->SetScheduleType(2);
        }

        const QString goal = ChildText(aItem, QStringLiteral("goal"));
        if (!goal.isEmpty())
            task->SetTheGoal(GoalFromText(goal));
        const QString priority = ChildText(aItem, QStringLiteral("priority"));
        if (!priority.isEmpty())
            task->SetPriority(PriorityFromText(priority));
        const QString tag = ChildText(aItem, QStringLiteral("tag"));
        if (!tag.isEmpty())
            task->SetTextTag(tag);
        const QString length = ChildText(aItem, QStringLiteral("length"));
        if (!length.isEmpty())
            task->SetEstimateMax(TextToDuration(length, false));
        const QString star = ChildText(aItem, QStringLiteral("star"));
        if (!star.isEmpty())
            task->SetStarred(star == QLatin1String("1"));

        QString contexts = ChildText(aItem, QStringLiteral("context"));
        const QString status = ChildText(aItem, QStringLiteral("status"));
        if (status != QLatin1String("None")) {
            if (!contexts.isEmpty())
                contexts += QStringLiteral("; ");
            contexts += status;
        }
        if (!contexts.isEmpty())
            ParseAttributeNamesAddNew(contexts, FPlaces, task->PlacesIDs(), QStringLiteral(";"));

        const QString note = ChildText(aItem, QStringLiteral("note"));
        if (!note.isEmpty())
            SetTaskNoteText(*task, note);

        rec->Folder = ChildText(aItem, QStringLiteral("folder"));
        // An id that cannot be read, or one taken already, leaves the item where no other item
        // can name it as parent. Items without id clash as id 0 only when nothing may be left out.
        const QString idText = ChildText(aItem, QStringLiteral("id"));
        bool haveID = false;
        if (!FErrors || !Trim(idText).isEmpty()) {
            haveID = ReadElement(QStringLiteral("id"), idText, NotAWholeNumber(),
                                 [&] { rec->ID = ItemIDFromText(idText); })
                && ReadElement(QStringLiteral("id"), idText, QStringLiteral("the same id as an earlier item"), [&] {
                       if (FByID.contains(rec->ID))
                           throw ExImportExport(
                               QStringLiteral("Toodledo item id %1 occurs more than once.").arg(rec->ID));
                   });
        }
        const QString parentText = ChildText(aItem, QStringLiteral("parent"));
        ReadElement(QStringLiteral("parent"), parentText, NotAWholeNumber(), [&] { rec->ParentID = ItemIDFromText(parentText); });
        if (!rec->Folder.isEmpty())
            FFolderNames.Add(rec->Folder);
        if (haveID)
            FByID.insert(rec->ID, rec.get());
        FByGUID.insert(task->GUID(), std::shared_ptr<TToodledoTaskFolderParent>(std::move(rec)));
    }

    TTaskNode &FTarget;
    TContextsList &FPlaces;
    QStringList *FErrors;
    TLeftOut FLeftOut;
    QString FItem;
    TStringList FFolderNames{true, TStringList::TDuplicates::Ignore, false};
    QHash<QString, TTaskNode *> FFolderTasks; // by lower-case folder name
    QHash<TGUID, std::shared_ptr<TToodledoTaskFolderParent>> FByGUID;
    QHash<qint64, TToodledoTaskFolderParent *> FByID;
};

} // namespace

QString LoadFromToodledoXML(TTaskNode &aTarget, TContextsList &aPlaces, const TXMLNode &aXMLNodeParent,
                            bool bCheckFormat, QStringList *aErrors)
{
    if (bCheckFormat && aXMLNodeParent.Child(QStringLiteral("toodledoversion")).IsNull())
        throw ExImportXMLFormat(QStringLiteral("Invalid Toodledo XML format."));
    const int contextsBefore = aPlaces.Count();
    TToodledoReader reader(aTarget, aPlaces, aErrors);
    const int count = reader.ReadItems(aXMLNodeParent);
    reader.CreateFolders();
    reader.LinkParents();
    reader.ReportLeftOut();
    if (ITaskDatabaseServices *db = aTarget.ZUVDatabase())
        db->MarkToRebuildTaskNodesGUIDList();
    return ImportSummaryText(count, aPlaces.Count() - contextsBefore);
}

QString LoadFromToodledoXML(TTavoroDataBase &aDataBase, const TXMLNode &aXMLNodeParent, TTaskNode *aTaskNode,
                            bool bCheckFormat, QStringList *aErrors)
{
    return LoadFromToodledoXML(*ImportTargetNode(aDataBase, aTaskNode), aDataBase.PlacesList(), aXMLNodeParent,
                               bCheckFormat, aErrors);
}
