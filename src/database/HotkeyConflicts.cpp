/*
 * Answers two questions about a keyboard shortcut: who already holds it, and whether it may be
 * used without modifiers. The conflict check walks the host's two command lists first, then the
 * flags, workspaces, views, dashboards and, on request, contexts of the database the checker
 * refers to, and stops at the first owner. The sources are set from outside and a null one is
 * skipped, so the check also works before a database is set. The modifier check uses none of this
 * state.
 */
#include "database/HotkeyConflicts.h"

#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoViewsManager.h"
#include "dbsettings/ZUVDashboards.h"
#include "dbsettings/ZUVWorkspaces.h"

namespace {

// The modifier bits of a shortcut (Shift, Ctrl, Alt).
constexpr TShortCut kModifierBits = 0x2000 | 0x4000 | 0x8000;

QString OwnerText(const QString &aKind, const QString &aName)
{
    return aKind + QStringLiteral(": \"") + aName + QLatin1Char('"');
}

} // namespace

TZUVHotkeyConflictsChecker &HotkeyConflictsChecker()
{
    static TZUVHotkeyConflictsChecker checker;
    return checker;
}

// While shortcuts are being edited, the value in the editable list replaces the action's own main
// shortcut, so a key just taken away counts as free. Secondary shortcuts are compared as they are.
QString TZUVHotkeyConflictsChecker::CommandOwner(const TZUVActionList &aList, qint32 aHotKey) const
{
    for (const IZUVHotkeyAction *action : aList) {
        if (!action)
            continue;
        TShortCut shortCut = action->ShortCut();
        if (FEditableActionList)
            for (const TZUVEditableAction &edited : *FEditableActionList)
                if (edited.Action == action) {
                    shortCut = edited.ShortCut;
                    break;
                }
        if (shortCut == aHotKey)
            return action->Caption();
        for (TShortCut secondary : action->SecondaryShortCuts())
            if (secondary == aHotKey)
                return action->Caption();
    }
    return QString();
}

void TZUVHotkeyConflictsChecker::CheckHotkeyConflict(qint32 aHotKey, bool bCheckContexts, QString &aOwner) const
{
    aOwner.clear();
    if (aHotKey == 0)
        return;
    for (const TZUVActionList *list : {FMainAppActionList, FCustomActionList})
        if (list) {
            aOwner = CommandOwner(*list, aHotKey);
            if (!aOwner.isEmpty())
                return;
        }
    if (!FZUVDatabase)
        return;
    // Flags, views and contexts keep 16-bit shortcuts: a wider key is none of theirs.
    const bool shortCutRange = aHotKey > 0 && aHotKey <= 0xFFFF;
    // For a wide key this keeps only the low 16 bits: 0x10041 would become 0x0041 and match
    // another key's owner, hence each use stands behind shortCutRange.
    const TShortCut shortCut = static_cast<TShortCut>(aHotKey);
    if (shortCutRange) {
        const TTaskFlagList &flags = FZUVDatabase->FlagsList();
        for (int i = 0; i < flags.Count(); ++i)
            if (const TTaskFlag *flag = flags.GetTaskFlag(i); flag && flag->ShortCut() == shortCut) {
                aOwner = OwnerText(HotkeyOwnerTexts::Flag, flag->Caption());
                return;
            }
    }
    const TZUVWorkSpaces &workspaces = FZUVDatabase->Workspaces();
    // Workspaces and dashboards are asked with the full 32-bit key, so they stand outside the
    // range test.
    if (const int index = workspaces.GetWorkspaceIndexByHotkey(aHotKey); index >= 0) {
        aOwner = OwnerText(HotkeyOwnerTexts::Workspace, workspaces.Items(index)->Name());
        return;
    }
    if (shortCutRange)
        if (const TToDoView *view = FZUVDatabase->ToDoViewManager().GetViewByShortCut(shortCut)) {
            aOwner = OwnerText(HotkeyOwnerTexts::View, view->ViewName());
            return;
        }
    if (const TZUVDashboard *dashboard = FZUVDatabase->ZUVDashboardManager().GetDasboardByHotkey(aHotKey)) {
        aOwner = OwnerText(HotkeyOwnerTexts::Dashboard, dashboard->Name());
        return;
    }
    if (bCheckContexts && shortCutRange) {
        const TTaskPlacesList &places = FZUVDatabase->PlacesList();
        for (int i = 0; i < places.Count(); ++i)
            if (const TTaskPlace *place = places.GetTaskPlace(i); place && place->ShortCut() == shortCut) {
                aOwner = OwnerText(HotkeyOwnerTexts::Context, place->Caption());
                return;
            }
    }
}

bool TZUVHotkeyConflictsChecker::ValidateHotkeyAllowed(TShortCut aShortCut, const QString &aShortCutText,
                                                       bool aEmptyModifiers)
{
    if (aShortCut == 0 || !aEmptyModifiers)
        return true;
    // The key code without its modifier bits: 0x2041 gives 0x41, which is 'A', so the ranges below
    // see the plain letter.
    const int key = aShortCut & ~kModifierBits;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return false;
    static const QString kPunctuation = QStringLiteral("~!#$%^&*()_+-=[]\\|}{/?<>,.;:@`\"'");
    // Punctuation is judged by its text; longer texts, such as the name of a function key, pass.
    return !(aShortCutText.size() == 1 && kPunctuation.contains(aShortCutText.at(0)));
}
