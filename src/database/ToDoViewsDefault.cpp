// The product's predefined tree of to-do views, merged with the views a user already has.
#include "database/ToDoViewsDefault.h"
#include "dbsettings/ToDoViewsManager.h"

#include "database/DefaultIcons.h"
#include "dbsettings/ImageLibrary.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QBuffer>
#include <map>

namespace {

// Builds the predefined to-do views from a constant table and merges them into a manager's
// existing tree, either all of them or just the one with a given reserved type. Each table row
// becomes a view with its filter, columns, grouping, sorting, counter and icon, and is then placed
// under its parent. A view the user already has under the same name is replaced, or renamed and
// set aside. Icons come from a container that is packed on first use and read by block number,
// with the view name as the key. The builder remembers the two folders for displaced views, so a
// run must end by moving them behind the new views.
const QString KMyViews = QStringLiteral("My Views");
// Both folder names are lookup keys as well as captions: a later run finds the earlier folder by
// this exact text. The icon table repeats them as literals, so a change here has to be made there
// too.
const QString KMyViewsZUV3 = QStringLiteral("My Views ZUV v.3");

// ---- Icons ---------------------------------------------------------------------------------

struct TIconBlock
{
    const char *Name;
    int Block; // -1: no icon
};

// Also the order in which ResetIconsForAllDefaultViews visits the names.
const TIconBlock KIconBlocks[] = {
    {"Inbox", 0},
    {"Starred", 1},
    {"Outline", -1},
    {"All tasks", 3},
    {"Goals", 5},
    {"Projects", 4},
    {"Review", 6},
    {"To-Do", -1},
    {"Active Actions", 8},
    {"Active by Context", 9},
    {"Active by Flag", 12},
    {"Active Starred", 13},
    {"Active Goals", 14},
    {"Start Next 7 days", 17},
    {"Start Next 30 days", 18},
    {"Due Next 7 days", 15},
    {"Due Next 30 days", 16},
    {"Next by Project", 11},
    {"Active by Project", 10},
    {"By Next Alert", 25},
    {"Missed Reminders", 26},
    {"Recent", -1},
    {"Created Recently", 27},
    {"Modified Recently", 27},
    {"More Views", -1},
    {"By Due Date", -1},
    {"By Start Date", -1},
    {"Completed", -1},
    {"Completed Recently", 20},
    {"Completed in Outline", 21},
    {"Completed by Project", 23},
    {"Completed by Context", 22},
    {"Completed by Flag", 24},
    {"My Views ZUV v.3", -1},
    {"My Views", -1},
    {"Active Actions by Context", 9},
    {"Active Actions by Flag", 12},
    {"Next Actions by Project", 10},
    {"Created", 27},
    {"Modified", 27},
    {"Completed recently", 20},
};

// The icon of block aBlock added to the library; false when the block cannot be had.
bool ReadIconBlock(TImageLibraryManager *aImageLibrary, int aBlock, const QString &aCaption, qint32 &aIndex)
{
    // Names without an icon and callers without a library stop here, before the container is
    // unpacked.
    if (!aImageLibrary || aBlock < 0)
        return false;
    QByteArray content;
    try {
        // The container is filled on the first call, so a failure to build it is caught here as
        // well. A view without its icon is acceptable, which is why the exception turns into false
        // and does not stop the creation of views.
        content = DefaultViewIconsContainer().Data().AssignStreamFromData();
    } catch (const Exception &) {
        return false;
    }
    // Anything shorter than the 8-byte header written by DefaultViewIconsContent cannot hold a
    // block.
    if (content.size() < 8)
        return false;
    // The block numbers count from the first byte after the header, so the stream has to stand at
    // offset 8 before the search. Block 0, the Inbox icon, starts right there.
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    stream.seek(8);
    QByteArray block;
    if (!ReadNthStreamBlock(stream, aBlock, block))
        return false;
    QBuffer blockStream(&block);
    blockStream.open(QIODevice::ReadOnly);
    aIndex = aImageLibrary->FindAddIconFromStream(blockStream, aCaption);
    return true;
}

// ---- The table of views --------------------------------------------------------------------

enum TColumnSet { csDefault, csReview, csFlags, csStart, csAlerts, csCompleted, csCompletedByFlag, csModified, csCreated };

// Every set starts with column 0 and differs in the columns and widths after it. In the review set
// the first two numbers of a column differ, as in {7, 29, 79}; in the other sets they are equal.
std::vector<TVTVColumn> ColumnsOf(TColumnSet aSet)
{
    switch (aSet) {
    case csDefault:
        return {{0, 0, 481}, {4, 4, 100}, {7, 7, 79}, {27, 27, 22}};
    case csReview:
        return {{0, 0, 189}, {7, 29, 79}, {27, 36, 22}, {33, 13, 100}, {34, 28, 103}, {35, 14, 100}, {36, 9, 89}};
    case csFlags:
        return {{0, 0, 474}, {1, 1, 21}, {4, 4, 100}, {7, 7, 79}};
    case csStart:
        return {{0, 0, 481}, {3, 3, 100}, {7, 7, 79}, {27, 27, 22}};
    case csAlerts:
        return {{0, 0, 532}, {7, 7, 79}, {18, 18, 131}, {27, 27, 22}};
    case csCompleted:
        return {{0, 0, 347}, {7, 7, 79}, {13, 13, 100}, {27, 27, 22}};
    case csCompletedByFlag:
        return {{0, 0, 378}, {1, 1, 21}, {7, 7, 79}, {13, 13, 145}, {27, 27, 22}};
    case csModified:
        return {{0, 0, 596}, {7, 7, 79}, {12, 12, 180}, {27, 27, 22}};
    case csCreated:
        return {{0, 0, 516}, {7, 7, 79}, {11, 11, 180}, {27, 27, 22}};
    }
    // Reached only by a value outside the enumeration; the view then gets an empty column list.
    return {};
}

// The attributes of the filter rules.
const std::map<QString, const char *> &Rules()
{
    // Built once, on the first call. The values are raw XML attributes that Make pastes between
    // "<Rule " and "/>", so special characters must already be escaped, as in &lt;&gt; for the
    // "not equal" condition. A key missing here makes Rules().at throw std::out_of_range.
    static const std::map<QString, const char *> rules = {
        {"starred", R"r(Field="Starred" ConditionName="is true" ConditionID="310")r"},
        {"project", R"r(Field="IsProject" ConditionName="is true" ConditionID="310")r"},
        {"goal master",
         R"r(Field="GoalMaster" ConditionName="&lt;&gt;" DataValue="None" DataType="Integer" ConditionID="702")r"},
        {"review exists", R"r(Field="NextReview" ConditionName="exists" ConditionID="429")r"},
        {"review due",
         R"r(Field="NextReview" ConditionName="on or before" DataValue="Today" DataType="TDateTime" ConditionID="414")r"},
        {"flagged", R"r(Field="Flag" ConditionName="&lt;&gt;" DataValue="(none)" DataType="Integer" ConditionID="1302")r"},
        {"goal", R"r(Field="Goal" ConditionName="&lt;&gt;" DataValue="None" DataType="Integer" ConditionID="702")r"},
        {"due 7",
         R"r(Field="DueDateTime" ConditionName="on or before" DataValue="Today+7" DataType="TDateTime" ConditionID="414")r"},
        {"due 30",
         R"r(Field="DueDateTime" ConditionName="on or before" DataValue="Today+30" DataType="TDateTime" ConditionID="414")r"},
        {"reminder", R"r(Field="Reminder" ConditionName="is true" ConditionID="310")r"},
        {"missed", R"r(Field="NextAlertTime" ConditionName="on or before" DataValue="Now" ConditionID="414")r"},
        {"completed", R"r(Field="Complete" ConditionName="is true" ConditionID="310")r"},
        {"in project", R"r(Field="ProjectName" ConditionName="is not empty" ConditionID="519")r"},
        {"has start", R"r(Field="StartDateTime" ConditionName="exists" ConditionID="429")r"},
        {"has due", R"r(Field="DueDateTime" ConditionName="exists" ConditionID="429")r"},
    };
    return rules;
}

// Bit flags, so one row can combine several: "Projects" has 1 + 2 + 4 + 8 = 15. Each bit forces
// one setting to a fixed value, and a cleared bit leaves whatever a new TToDoView starts with.
enum TOther : unsigned {
    oNone = 0,
    oParentsOff = 1,
    oChildrenOn = 2,
    oBranchOn = 4,
    oGroupNamesOff = 8,
    oOnlyByDays = 16,
    oHideUndated = 32,
    oManualSorting = 64,
};

// One row of the table. Rows are filled by position, so a field that is added or moved here needs
// the same change in every row of KViews and in KFolderDef.
struct TViewDef
{
    // Identifies the view in three ways: it finds the user's view to merge with, picks the icon,
    // and is what child rows give as their Parent.
    const char *Name;
    // Must name a row that stands earlier in KViews, because the parent is looked up among the
    // views already made.
    const char *Parent; // nullptr: the root
    TToDoViewType Type;
    bool Folder;
    // Goes to UseHierarchy of the filter.
    bool H;
    // Goes to IncludeClosedContexts of the filter.
    bool C;
    TToDoActionFilter A;
    // A key of Rules(), or nullptr for a view without an advanced filter.
    const char *Rule1;
    // Read only when Rule1 is set; on its own it would have no effect.
    const char *Rule2;
    TColumnSet Columns;
    qint32 Grp; // 0: unchanged
    // Has an effect only together with a nonzero Grp.
    bool GrpDescending;
    // Passed on unchanged, sign included: "Active Actions" sets SortBy1 to -13.
    qint32 Srt; // 0: unchanged
    unsigned Other;
    const char *DateMaxStr;
    // In keep mode Place overrides this with the visibility of the view being replaced, or hides
    // the view if there was none.
    bool Shown;
    TCounterType Counter; // ctNone: not enabled
    // Ignored while Counter is ctNone, so the 1 in those rows does nothing.
    quint8 CounterHierarchy;
};

// clang-format off
const TViewDef KViews[] = {
    {"Inbox", nullptr, tdvtInbox, false, true, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, true, ctAll, 2},
    {"Starred", nullptr, tdvtStarred, false, false, true, tdafAll, "starred", nullptr, csDefault, 0, false, 0, oManualSorting, nullptr, true, ctAll, 1},
    {"Outline", nullptr, tdvtRegular, true, false, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, true, ctNone, 1},
    {"To-Do", nullptr, tdvtRegular, true, false, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, true, ctNone, 1},
    {"Completed", nullptr, tdvtRegular, true, false, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, false, ctNone, 1},
    {"Recent", nullptr, tdvtRegular, true, false, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, true, ctNone, 1},
    {"More Views", nullptr, tdvtRegular, true, false, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, false, ctNone, 1},
    {"All tasks", "Outline", tdvtAllTasks, false, true, true, tdafAll, nullptr, nullptr, csDefault, 0, false, 0, oNone, nullptr, true, ctCompleted_All, 1},
    {"Projects", "Outline", tdvtRegular, false, true, true, tdafAll, "project", nullptr, csDefault, 7, false, 0, oParentsOff | oChildrenOn | oBranchOn | oGroupNamesOff, nullptr, true, ctNone, 1},
    {"Goals", "Outline", tdvtRegular, false, true, true, tdafAll, "goal master", nullptr, csDefault, 4, false, 0, oParentsOff | oChildrenOn | oBranchOn | oGroupNamesOff, nullptr, true, ctNone, 1},
    {"Review", "Outline", tdvtRegular, false, true, true, tdafAll, "review exists", "review due", csReview, 0, false, 26, oParentsOff | oChildrenOn, nullptr, true, ctAll, 2},
    {"Active Actions", "To-Do", tdvtRegular, false, false, false, tdafActive, nullptr, nullptr, csDefault, 0, false, -13, oNone, nullptr, true, ctOvedue_All, 1},
    {"Active by Context", "To-Do", tdvtRegular, false, false, false, tdafActive, nullptr, nullptr, csDefault, 2, false, -13, oNone, nullptr, true, ctNone, 1},
    {"Active by Project", "To-Do", tdvtRegular, false, false, true, tdafActive, nullptr, nullptr, csDefault, 6, true, 0, oNone, nullptr, true, ctNone, 1},
    {"Next by Project", "To-Do", tdvtRegular, false, false, true, tdafNextActions, nullptr, nullptr, csDefault, 6, true, 0, oNone, nullptr, false, ctNone, 1},
    {"Active by Flag", "To-Do", tdvtRegular, false, false, false, tdafActive, "flagged", nullptr, csFlags, 26, false, -13, oGroupNamesOff, nullptr, false, ctNone, 1},
    {"Active Starred", "To-Do", tdvtActiveStarred, false, false, false, tdafActive, "starred", nullptr, csDefault, 0, false, 0, oManualSorting, nullptr, false, ctNone, 1},
    {"Active Goals", "To-Do", tdvtRegular, false, false, false, tdafActive, "goal", nullptr, csDefault, 4, false, -13, oGroupNamesOff, nullptr, false, ctNone, 1},
    {"Start Next 7 days", "To-Do", tdvtRegular, false, false, true, tdafAvailable, nullptr, nullptr, csStart, 9, false, 14, oHideUndated | oOnlyByDays | oGroupNamesOff, "Today + 7", false, ctNone, 1},
    {"Start Next 30 days", "To-Do", tdvtRegular, false, false, true, tdafAvailable, nullptr, nullptr, csStart, 9, false, 14, oHideUndated | oOnlyByDays | oGroupNamesOff, "Today + 30", false, ctNone, 1},
    {"Due Next 7 days", "To-Do", tdvtRegular, false, false, true, tdafAvailable, "due 7", nullptr, csDefault, 10, false, 4, oOnlyByDays | oGroupNamesOff, "Today + 7", true, ctOvedue_All, 1},
    {"Due Next 30 days", "To-Do", tdvtRegular, false, false, true, tdafAvailable, "due 30", nullptr, csDefault, 10, false, 4, oOnlyByDays | oGroupNamesOff, "Today + 30", false, ctNone, 1},
    {"By Next Alert", "To-Do", tdvtRegular, false, false, true, tdafAll, "reminder", nullptr, csAlerts, 18, false, 16, oNone, nullptr, false, ctNone, 1},
    {"Missed Reminders", "To-Do", tdvtRegular, false, false, true, tdafAll, "missed", nullptr, csAlerts, 18, false, 16, oOnlyByDays, nullptr, true, ctAll, 1},
    {"Completed in Outline", "Completed", tdvtRegular, false, true, true, tdafAll, "completed", nullptr, csCompleted, 0, false, 0, oNone, nullptr, true, ctNone, 1},
    {"Completed by Context", "Completed", tdvtRegular, false, false, true, tdafAll, "completed", nullptr, csCompleted, 2, false, -2, oNone, nullptr, true, ctNone, 1},
    {"Completed by Project", "Completed", tdvtRegular, false, false, true, tdafAll, "completed", "in project", csCompleted, 6, true, -2, oNone, nullptr, true, ctNone, 1},
    {"Completed by Flag", "Completed", tdvtRegular, false, false, true, tdafAll, "completed", nullptr, csCompletedByFlag, 26, false, -2, oNone, nullptr, true, ctNone, 1},
    {"Completed Recently", "Recent", tdvtRegular, false, false, true, tdafAll, "completed", nullptr, csCompleted, 12, true, -2, oNone, nullptr, true, ctNone, 1},
    {"Modified Recently", "Recent", tdvtRegular, false, false, true, tdafAll, nullptr, nullptr, csModified, 11, true, -10, oNone, nullptr, true, ctNone, 1},
    {"Created Recently", "Recent", tdvtRegular, false, false, true, tdafAll, nullptr, nullptr, csCreated, 20, true, -11, oNone, nullptr, false, ctNone, 1},
    {"By Start Date", "More Views", tdvtRegular, false, false, true, tdafAll, "has start", nullptr, csStart, 9, false, 14, oNone, nullptr, true, ctNone, 1},
    {"By Due Date", "More Views", tdvtRegular, false, false, true, tdafAll, "has due", nullptr, csDefault, 10, false, 4, oNone, nullptr, true, ctNone, 1},
};
// clang-format on

const TViewDef KFolderDef = {"", nullptr, tdvtRegular, true, false, true, tdafAll, nullptr, nullptr, csDefault,
                             0, false, 0, oNone, nullptr, true, ctNone, 1};

// Makes views from table rows and fits them into the tree of one manager. One object serves one
// run: it caches the folders it hands out, and CreateDefaultToDoViews reads those pointers to see
// which folders were used.
class TDefaultViewsBuilder
{
public:
    TDefaultViewsBuilder(TToDoViewManager &aManager, TImageLibraryManager *aImageLibrary, const QString &aPostfix,
                         bool aKeepStructure)
        : M(aManager), FImageLibrary(aImageLibrary), FPostfix(aPostfix), FKeep(aKeepStructure)
    {
    }

    // Returns a view that has not yet been given a place; Place does that. The name is a separate
    // argument because both folders share KFolderDef, whose own name is empty. If a filter fails
    // to load, the unique_ptr frees the half-built view.
    std::unique_ptr<TToDoView> Make(const TViewDef &aDef, const QString &aName)
    {
        auto view = std::make_unique<TToDoView>(&M, nullptr, true);
        view->SetViewName(aName);
        ToDoFilterUIData &ui = view->FilterUIControlsData();
        ui.UseHierarchy = aDef.H;
        ui.ToDoActionFilter = aDef.A;
        ui.IncludeClosedContexts = aDef.C;
        if (aDef.Rule1) {
            // The filter is written as a small XML document and loaded by the view's own filter
            // manager. "Review" gets two Rule elements under one RootRule, "review exists"
            // followed by "review due".
            QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AdvFlt><RootRule> <Rule ") +
                           QString::fromLatin1(Rules().at(QString::fromLatin1(aDef.Rule1))) + QStringLiteral("/>");
            if (aDef.Rule2)
                text += QStringLiteral("<Rule ") + QString::fromLatin1(Rules().at(QString::fromLatin1(aDef.Rule2))) +
                        QStringLiteral("/>");
            text += QStringLiteral("</RootRule></AdvFlt>");
            TXMLDocument doc;
            doc.LoadFromString(text);
            QStringList errors;
            // A failure here means that the text in Rules() does not suit the filter loader, not
            // that user data is bad, so it is raised as an internal error with the loader's
            // messages.
            if (!view->FilterManager()->LoadFromXML(doc.DocumentElement(), M.ZUVFieldDef(), &errors))
                throw TZUVInternalError(QStringLiteral("Internal error: cannot load advanced filter for a default view: ") +
                                        errors.join(QStringLiteral("\r\n")));
            ui.UseAdvancedFilter = true;
        }
        view->Columns().Clear();
        view->Columns().SetColumns(ColumnsOf(aDef.Columns));
        view->SetIsFolder(aDef.Folder);
        if (aDef.Grp != 0) {
            view->Grouping().GroupBy1.GroupBy = aDef.Grp;
            // The table stores the opposite sense: "Active by Project" has GrpDescending true and
            // so gets SortAscending false.
            view->Grouping().GroupBy1.SortAscending = !aDef.GrpDescending;
        }
        if (aDef.Srt != 0)
            view->Sorting().SortBy1 = aDef.Srt;
        if (aDef.Other & oParentsOff)
            ui.IncludeParentTasks = false;
        if (aDef.Other & oChildrenOn)
            ui.IncludeChildTasks = true;
        if (aDef.Other & oBranchOn)
            ui.ProcessIncludedBranch = true;
        if (aDef.Other & oGroupNamesOff)
            view->Grouping().GroupShowName = false;
        if (aDef.Other & oOnlyByDays)
            view->Grouping().GroupOnlyByDays = true;
        if (aDef.Other & oHideUndated)
            ui.HideUndated = true;
        if (aDef.Other & oManualSorting)
            view->Sorting().ManualSorting = true;
        if (aDef.DateMaxStr)
            ui.DateTimeMaxStr = QString::fromLatin1(aDef.DateMaxStr);
        // For ctNone the counter keeps its initial state. The others are hidden at zero, so an
        // empty Inbox shows no number.
        if (aDef.Counter != ctNone) {
            view->TasksCounter().SetEnabled(true);
            view->TasksCounter().SetCounterType(aDef.Counter);
            view->TasksCounter().SetHideIfZero(true);
            view->TasksCounter().SetCounterHierarchy(aDef.CounterHierarchy);
        }
        view->SetToDoViewType(aDef.Type);
        // The icon is chosen by the view's name, so this must come after SetViewName.
        SetIcon(*view);
        if (!aDef.Shown)
            view->SetVisible(false);
        return view;
    }

    // Leaves the icon index as it is when the name has no block or the block cannot be read,
    // unlike ResetIconsForAllDefaultViews, which clears it for names without a block.
    void SetIcon(TToDoView &aView)
    {
        qint32 index = -1;
        if (ReadIconBlock(FImageLibrary, DefaultViewIconBlock(aView.ViewName()), aView.ViewName(), index))
            aView.SetIconIndex(index);
    }

    // Puts the new view under aParent (at aPosition; -1: the end) and merges it with an
    // existing view of its name.
    TToDoView *Place(std::unique_ptr<TToDoView> aView, TToDoView *aParent, int aPosition = -1)
    {
        // Looked up before the new view joins the tree, because after that two views carry the
        // same name.
        TToDoView *existing = M.GetViewByName(aView->ViewName());
        TToDoView *view = aView.release();
        view->MoveToNewParent(aParent, aPosition);
        if (!existing) {
            // In keep mode the user's layout must not visibly change, so a default view they did
            // not have is added hidden.
            if (FKeep)
                view->SetVisible(false);
            return view;
        }
        if (FKeep) {
            // The new view takes over the visibility and the place of the old one, overriding the
            // table row and the parent the caller passed.
            view->SetVisible(existing->Visible());
            view->MoveToNewParent(existing->Parent(), existing->Position());
        }
        // The Starred view's manual order goes by its ID: it is always taken over, never renamed.
        if (!FPostfix.isEmpty() && existing->ToDoViewType() != tdvtStarred && view->ToDoViewType() != tdvtStarred) {
            // The old view stays complete, with its ID and children, under a new name: with the
            // postfix " old", "Inbox" becomes "Inbox old". Its type becomes regular so that the
            // reserved type belongs to the new view alone. Going in at position 0 puts views
            // renamed later above those renamed earlier.
            existing->SetViewName(existing->ViewName() + FPostfix);
            existing->SetToDoViewType(tdvtRegular);
            existing->MoveToNewParent(ZUV3Folder(), 0);
            return view;
        }
        // The children must leave before the old view is deleted. They go under the new view in
        // keep mode and to the "My Views" folder otherwise; that folder is requested only if there
        // are children, since asking for it can create it.
        TToDoView *target = nullptr;
        if (existing->ChildViews().Count() > 0)
            target = FKeep ? view : MyViewsFolder();
        // Each move shortens the list by one, so taking index 0 until it is empty visits every
        // child, and appending keeps their order.
        while (existing->ChildViews().Count() > 0)
            existing->ChildViews()[0]->MoveToNewParent(target, -1);
        // The new view carries on under the old ID, and so keeps its manual order.
        const qint32 id = existing->ID();
        // The ID is read before the delete and assigned after it, so two views do not hold the
        // same ID at once.
        delete existing;
        SetID(*view, id);
        return view;
    }

    // Reuses a view of that name if there is one, moving it to the end of the root, and otherwise
    // creates it. Later calls return the cached pointer without moving it again.
    TToDoView *MyViewsFolder()
    {
        if (FMyViews)
            return FMyViews;
        TToDoView *root = M.RootView();
        if (TToDoView *existing = M.GetViewByName(KMyViews)) {
            existing->MoveToNewParent(root, -1);
            FMyViews = existing;
        } else {
            FMyViews = Make(KFolderDef, KMyViews).release();
            FMyViews->MoveToNewParent(root, -1);
        }
        return FMyViews;
    }

    // Unlike MyViewsFolder, the first call makes a new folder even if one exists, and the old one
    // is emptied into it and deleted.
    TToDoView *ZUV3Folder()
    {
        if (FZUV3)
            return FZUV3;
        // The old folder has to be found before the new one of the same name enters the tree.
        TToDoView *existing = M.GetViewByName(KMyViewsZUV3);
        FZUV3 = Make(KFolderDef, KMyViewsZUV3).release();
        FZUV3->MoveToNewParent(M.RootView(), -1);
        if (existing) {
            // The old folder's views stay: they join the new one.
            while (existing->ChildViews().Count() > 0)
                existing->ChildViews()[0]->MoveToNewParent(FZUV3, -1);
            delete existing;
        }
        return FZUV3;
    }

    static void SetID(TToDoView &aView, qint32 aID);

    TToDoViewManager &M;
    // May be null; views are then made without setting an icon.
    TImageLibraryManager *FImageLibrary;
    QString FPostfix;
    bool FKeep;
    // Both folder pointers stay null until the folder is first requested. The views belong to the
    // tree, so the builder does not delete them.
    TToDoView *FMyViews = nullptr;
    TToDoView *FZUV3 = nullptr;
};

} // namespace

// The match is exact, including case, which is why "Completed recently" and "Completed Recently"
// are separate entries. An unknown name gives -1, the same as a known name without an icon.
int DefaultViewIconBlock(const QString &aViewName)
{
    for (const TIconBlock &b : KIconBlocks)
        if (QString::fromLatin1(b.Name) == aViewName)
            return b.Block;
    return -1;
}

// Writes the 8-byte header and then each icon as its size followed by its bytes. A block's number
// is its position, so the order must agree with KIconBlocks. An empty icon still writes a size of
// 0, and the icons after it keep their numbers.
QByteArray DefaultViewIconsContent()
{
    QByteArray content("ZUVVICON", 8);
    QBuffer stream(&content);
    // Append starts writing behind the header; without it the first write would go to position 0,
    // over the header.
    stream.open(QIODevice::WriteOnly | QIODevice::Append);
    for (int block = 0; block < DefaultViewIconBlockCount; ++block) {
        const QByteArray icon = DefaultViewIconFile(block);
        WriteInt32(stream, static_cast<qint32>(icon.size()));
        WriteBytes(stream, icon);
    }
    return content;
}

// Returns the same container each time. The second static runs the fill exactly once, even with
// concurrent first calls, and if the fill throws, the next call tries again.
TZipBinaryContainer &DefaultViewIconsContainer()
{
    static TZipBinaryContainer container;
    static const bool filled = [] {
        container.Data().AssignDataFromStream(DefaultViewIconsContent());
        return true;
    }();
    Q_UNUSED(filled);
    return container;
}

// Writes the ID without checking that it is free; the caller has to make sure no other view still
// uses it.
void TToDoViewManager::SetViewID(TToDoView &aView, qint32 aID)
{
    aView.FID = aID;
}

void TDefaultViewsBuilder::SetID(TToDoView &aView, qint32 aID)
{
    TToDoViewManager::SetViewID(aView, aID);
}

// With aOnlyByThisType other than tdvtRegular, only that one view is rebuilt and the rest of the
// tree keeps its types. Otherwise the user's top-level views are first gathered in a folder, then
// the whole table is built. A nonempty postfix makes Place rename existing views instead of
// replacing them.
void TToDoViewManager::CreateDefaultToDoViews(TImageLibraryManager *aImageLibrary, int aIconSize,
                                              TToDoViewType aOnlyByThisType, const QString &aRenameExistingWithPostfix,
                                              bool aMoveExistingToZUV3Group, bool bKeepExitingViewsStructure)
{
    Q_UNUSED(aIconSize);
    TDefaultViewsBuilder b(*this, aImageLibrary, aRenameExistingWithPostfix, bKeepExitingViewsStructure);
    TToDoView *root = FRootView.get();

    if (aOnlyByThisType != tdvtRegular) {
        const TViewDef *def = nullptr;
        for (const TViewDef &d : KViews)
            if (d.Type == aOnlyByThisType)
                def = &d;
        // Raised when no row has the requested type, since there is nothing to build the view
        // from.
        if (!def || aOnlyByThisType > tdvtActiveStarred)
            throw Exception(QStringLiteral("Internal error: invalid reserved view type."));
        const QString name = QString::fromLatin1(def->Name);
        TToDoView *parent = root;
        int position = -1;
        // The rebuilt view goes where the old one was. If there is none it goes to the end of the
        // root, not under the row's Parent: a missing "All tasks" is not put into "Outline".
        if (TToDoView *existing = GetViewByName(name)) {
            parent = existing->Parent();
            position = existing->Position();
        }
        b.Place(b.Make(*def, name), parent, position);
        return;
    }

    // The user's views go into a folder of their own.
    if (aMoveExistingToZUV3Group) {
        // An empty tree needs no folder, so none is created.
        if (root->ChildViews().Count() > 0) {
            TToDoView *folder = b.ZUV3Folder();
            // The folder was just put last, so moving the first child repeatedly clears everything
            // before it: A, B, folder becomes B, folder and then the folder alone.
            while (root->ChildViews().Count() > 1 && root->ChildViews()[0] != folder)
                root->ChildViews()[0]->MoveToNewParent(folder, -1);
        }
    } else {
        TToDoView *folder = b.MyViewsFolder();
        while (root->ChildViews().Count() > 1 && root->ChildViews()[0] != folder)
            root->ChildViews()[0]->MoveToNewParent(folder, -1);
    }
    // Takes the reserved types away from all present views, so that only the views made below
    // carry them. Place therefore sees the user's old Starred view as regular and recognises the
    // case by the new view's type.
    ForEachView([](TToDoView *v) { v->SetToDoViewType(tdvtRegular); });

    // Parents are found through this map and not by name in the manager, so child rows attach to
    // the view just made for their parent row.
    std::map<QString, TToDoView *> made;
    for (const TViewDef &def : KViews) {
        const QString name = QString::fromLatin1(def.Name);
        TToDoView *parent = def.Parent ? made.at(QString::fromLatin1(def.Parent)) : root;
        TToDoView *view = b.Place(b.Make(def, name), parent);
        made[name] = view;
        if (def.Type == tdvtStarred)
            b.SetIcon(*view);
    }

    // The default views were appended behind the folders, so the folders are moved to the end
    // again, "My Views" last.
    if (b.FZUV3)
        b.FZUV3->MoveToNewParent(root, -1);
    if (b.FMyViews) {
        b.FMyViews->MoveToNewParent(root, -1);
        // MyViewsFolder may have created the folder with nothing to put in it. Nothing uses the
        // builder's pointer after this delete.
        if (b.FMyViews->ChildViews().Count() == 0)
            delete b.FMyViews;
    }
}

// Goes through the icon table rather than KViews, so views with names that only the icon table
// has, such as "Next Actions by Project", are reset too.
void TToDoViewManager::ResetIconsForAllDefaultViews(TImageLibraryManager *aImageLibrary)
{
    for (const TIconBlock &b : KIconBlocks) {
        TToDoView *view = GetViewByName(QString::fromLatin1(b.Name));
        if (!view)
            continue;
        // Folders and other names without a block lose any icon they had.
        if (b.Block < 0) {
            view->SetIconIndex(-1);
            continue;
        }
        qint32 index = -1;
        // If the block cannot be read, the view keeps its present icon.
        if (ReadIconBlock(aImageLibrary, b.Block, view->ViewName(), index))
            view->SetIconIndex(index);
    }
}
