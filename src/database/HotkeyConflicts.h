#pragma once

#include "model/ListAttributes.h"

#include <QList>
#include <QString>
#include <vector>

// Who already owns a keyboard shortcut (a command, a flag, a workspace, a view, a dashboard
// or a context), and whether a shortcut without modifier keys is allowed at all.

class TTavoroDataBase;

// One command of the host's command lists, as the checker sees it.
class IZUVHotkeyAction
{
public:
    virtual ~IZUVHotkeyAction() = default;
    virtual QString Caption() const = 0;
    virtual TShortCut ShortCut() const = 0;
    virtual QList<TShortCut> SecondaryShortCuts() const = 0;
};

// A command with fixed values, for hosts that keep no command objects of their own.
class TZUVHotkeyAction : public IZUVHotkeyAction
{
public:
    TZUVHotkeyAction(const QString &aCaption, TShortCut aShortCut, QList<TShortCut> aSecondary = {})
        : FCaption(aCaption), FShortCut(aShortCut), FSecondary(std::move(aSecondary))
    {
    }
    QString Caption() const override { return FCaption; }
    TShortCut ShortCut() const override { return FShortCut; }
    QList<TShortCut> SecondaryShortCuts() const override { return FSecondary; }
    void SetShortCut(TShortCut aValue) { FShortCut = aValue; }

private:
    QString FCaption;
    TShortCut FShortCut;
    QList<TShortCut> FSecondary;
};

using TZUVActionList = std::vector<const IZUVHotkeyAction *>;

// A command whose shortcut is being edited, with the edited shortcut.
struct TZUVEditableAction
{
    const IZUVHotkeyAction *Action = nullptr;
    TShortCut ShortCut = 0;
};
using TZUVEditableActionList = std::vector<TZUVEditableAction>;

// The referenced objects belong to the host, which clears a reference before its object
// goes (a database does so itself).
class TZUVHotkeyConflictsChecker
{
public:
    TTavoroDataBase *ZUVDatabase() const { return FZUVDatabase; }
    void SetZUVDatabase(TTavoroDataBase *aValue) { FZUVDatabase = aValue; }
    const TZUVActionList *MainAppActionList() const { return FMainAppActionList; }
    void SetMainAppActionList(const TZUVActionList *aValue) { FMainAppActionList = aValue; }
    const TZUVActionList *CustomActionList() const { return FCustomActionList; }
    void SetCustomActionList(const TZUVActionList *aValue) { FCustomActionList = aValue; }
    const TZUVEditableActionList *EditableActionList() const { return FEditableActionList; }
    void SetEditableActionList(const TZUVEditableActionList *aValue) { FEditableActionList = aValue; }

    // Empty when nobody owns aHotKey; else the command's caption, or "Flag: \"Name\"" and the
    // like for the database's objects (contexts only with bCheckContexts).
    void CheckHotkeyConflict(qint32 aHotKey, bool bCheckContexts, QString &aOwner) const;
    // False for a letter, a digit or a single punctuation character without modifiers.
    static bool ValidateHotkeyAllowed(TShortCut aShortCut, const QString &aShortCutText, bool aEmptyModifiers);

private:
    QString CommandOwner(const TZUVActionList &aList, qint32 aHotKey) const;

    TTavoroDataBase *FZUVDatabase = nullptr;
    const TZUVActionList *FMainAppActionList = nullptr;
    const TZUVActionList *FCustomActionList = nullptr;
    const TZUVEditableActionList *FEditableActionList = nullptr;
};

// The process's one checker.
TZUVHotkeyConflictsChecker &HotkeyConflictsChecker();

namespace HotkeyOwnerTexts {
inline const QString Flag = QStringLiteral("Flag");
inline const QString Workspace = QStringLiteral("Workspace");
inline const QString View = QStringLiteral("View");
inline const QString Dashboard = QStringLiteral("Dashboard");
inline const QString Context = QStringLiteral("Context");
} // namespace HotkeyOwnerTexts
