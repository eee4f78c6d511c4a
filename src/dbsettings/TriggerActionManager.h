#pragma once

#include "filters/FilterManager.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/OwnedList.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TTaskNode;

// Triggers: actions run when a task meeting a condition is completed or reviewed.

enum TTriggerTypes : quint8 { trtComplete = 0, trtReview = 1 };
enum TTriggerActionTypes : quint8 {
    tratNone = 0,
    tratPlaySound = 1,
    tratVibration = 2,
    tratToast = 3,
    tratURL = 4,
    tratRunApp = 5
};

// Handlers of the owner (the host application plays sounds, opens URLs and shows messages).
using TOnStartPlaySound = std::function<bool(const QString &aFilePathToPlay)>;
using TOnShowToastMessage = std::function<void(const QString &aTitle, const QString &aMsg, bool bShowModal)>;
using TOnOpenURLFunc = std::function<bool(const QString &aURL)>;

class TTriggerActionData
{
public:
    QString Title;      // message text; the command line of a run-application action
    QString SongArtist; // stored only
    QString SongName;   // the sound file
    QString URL;
    QString Caption;    // message title

    void Assign(const TTriggerActionData &aSource) { *this = aSource; }
};

// Owns its data items.
class TTriggerActionDataList
{
public:
    TTriggerActionDataList() = default;
    ~TTriggerActionDataList() { Clear(); }
    TTriggerActionDataList(const TTriggerActionDataList &) = delete;
    TTriggerActionDataList &operator=(const TTriggerActionDataList &) = delete;

    int Add(TTriggerActionData *aItem);
    void Clear();
    void RemoveAndFreeItem(TTriggerActionData *aItem) { FItems.RemoveAndFree(aItem); }
    void RemoveAllItems() { FItems.ReleaseAll(); }
    int Count() const { return FItems.Count(); }
    TTriggerActionData *Items(int aIndex) const { return FItems.Items(aIndex); }

private:
    TOwnedList<TTriggerActionData> FItems;
};

class TTriggerActionTypeBase
{
public:
    TTriggerActionTypeBase() = default;
    virtual ~TTriggerActionTypeBase() = default;
    TTriggerActionTypeBase(const TTriggerActionTypeBase &) = delete;
    TTriggerActionTypeBase &operator=(const TTriggerActionTypeBase &) = delete;

    virtual TTriggerActionTypes GetTriggerActionType() const = 0;
    virtual void ExecuteAction() = 0;

    // Copies the switches and the data items; handlers and the pick state stay.
    void Assign(const TTriggerActionTypeBase &aSource);

    TTriggerActionDataList &ActionDataList() { return FActionDataList; }
    const TTriggerActionDataList &ActionDataList() const { return FActionDataList; }
    void SetOnStartPlaySound(const TOnStartPlaySound &aValue) { FOnStartPlaySound = aValue; }
    void SetOnShowToastMessage(const TOnShowToastMessage &aValue) { FOnShowToastMessage = aValue; }
    void SetOnOpenURL(const TOnOpenURLFunc &aValue) { FOnOpenURL = aValue; }
    const TOnStartPlaySound &OnStartPlaySound() const { return FOnStartPlaySound; }
    const TOnShowToastMessage &OnShowToastMessage() const { return FOnShowToastMessage; }
    const TOnOpenURLFunc &OnOpenURL() const { return FOnOpenURL; }

    bool ShowAsAlert = false;
    bool ActionsDataRandomSelection = true;

    // The index of the data item to use next (in turn, or at random without repetition
    // until every item was used); -1 when there is none.
    int PickDataIndex();

protected:
    void ShowError(const QString &aTitle) const;

    TTriggerActionDataList FActionDataList;
    TOnStartPlaySound FOnStartPlaySound;
    TOnShowToastMessage FOnShowToastMessage;
    TOnOpenURLFunc FOnOpenURL;
    std::unique_ptr<QList<qint32>> FUsedIndexes;
    qint32 FLastUsedIndex = -1;
};

class TTriggerActionPlaySound : public TTriggerActionTypeBase
{
public:
    TTriggerActionTypes GetTriggerActionType() const override { return tratPlaySound; }
    void ExecuteAction() override;
};

class TTriggerActionVibration : public TTriggerActionTypeBase
{
public:
    TTriggerActionTypes GetTriggerActionType() const override { return tratVibration; }
    void ExecuteAction() override;
};

class TTriggerActionToast : public TTriggerActionTypeBase
{
public:
    TTriggerActionTypes GetTriggerActionType() const override { return tratToast; }
    void ExecuteAction() override;
};

class TTriggerActionURL : public TTriggerActionTypeBase
{
public:
    TTriggerActionTypes GetTriggerActionType() const override { return tratURL; }
    void ExecuteAction() override;
};

class TTriggerActionRunApp : public TTriggerActionTypeBase
{
public:
    TTriggerActionTypes GetTriggerActionType() const override { return tratRunApp; }
    void ExecuteAction() override;
};

// A new action of a type 1 to 5; nullptr for tratNone; "Unknown action type: " otherwise.
std::unique_ptr<TTriggerActionTypeBase> CreateTriggerAction(qint32 aActionType);

// Starts aCommandLine as a detached program; false when it cannot be started.
using TProcessLauncher = std::function<bool(const QString &aCommandLine)>;
bool StartProcessFromCommandLine(const QString &aCommandLine);
// Tests replace the launcher; an empty function restores the default.
void SetTriggerProcessLauncher(const TProcessLauncher &aLauncher);

// Owns its actions.
class TTriggerActionsList
{
public:
    TTriggerActionsList() = default;
    ~TTriggerActionsList() { Clear(); }
    TTriggerActionsList(const TTriggerActionsList &) = delete;
    TTriggerActionsList &operator=(const TTriggerActionsList &) = delete;

    int Add(TTriggerActionTypeBase *aItem);
    void Clear();
    void RemoveAllItems() { FItems.ReleaseAll(); }
    int Count() const { return FItems.Count(); }
    TTriggerActionTypeBase *Items(int aIndex) const { return FItems.Items(aIndex); }
    void ExecuteActions();
    void FillUsedActionTypes(QList<TTriggerActionTypes> &aList) const;

private:
    TOwnedList<TTriggerActionTypeBase> FItems;
};

class TTriggerActionItem
{
public:
    static constexpr int StreamVersion = 1;

    TTriggerActionItem(const QString &aName, TTriggerTypes aTriggerType);
    TTriggerActionItem(const TTriggerActionItem &) = delete;
    TTriggerActionItem &operator=(const TTriggerActionItem &) = delete;

    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    TTriggerTypes TriggerType() const { return FTriggerType; }
    void SetTriggerType(TTriggerTypes aValue) { FTriggerType = aValue; }
    const IZUVFilterManagerPtr &Condition() const { return FCondition; }
    TTriggerActionsList &TriggerActionsList() { return FTriggerActionsList; }
    const TTriggerActionsList &TriggerActionsList() const { return FTriggerActionsList; }
    const TOnImportExportReplaceDataValue &OnImportExportReplaceDataValue() const
    {
        return FOnImportExportReplaceDataValue;
    }
    void SetOnImportExportReplaceDataValue(const TOnImportExportReplaceDataValue &aValue)
    {
        FOnImportExportReplaceDataValue = aValue;
    }

    void ClearFilter() { FCondition = CreateFilterManager(); }
    QString TriggerTypeAsText() const;
    void Assign(const TTriggerActionItem &aSource);

    void SaveToStream(QIODevice &aStream, int aVersion) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode aElement) const;
    void LoadFromXML(const TXMLNode &aElement, const IZUVFieldDefsPtr &aFieldDef, QStringList *aErrors);

private:
    QString FName;
    IZUVFilterManagerPtr FCondition;
    TTriggerTypes FTriggerType;
    TTriggerActionsList FTriggerActionsList;
    bool FEnabled = true;
    TOnImportExportReplaceDataValue FOnImportExportReplaceDataValue;
};

// The triggers in list order; owns them.
class TTriggerActionManager
{
public:
    static constexpr int StreamVersion = 1;

    TTriggerActionManager(const IZUVFieldDefsPtr &aFieldDef, const QString &aFilterObjName);
    ~TTriggerActionManager() { Clear(); }
    TTriggerActionManager(const TTriggerActionManager &) = delete;
    TTriggerActionManager &operator=(const TTriggerActionManager &) = delete;

    // Frees the triggers; Enabled stays.
    void Clear();
    int Add(TTriggerActionItem *aItem);
    int Count() const { return FItems.Count(); }
    TTriggerActionItem *Items(int aIndex) const { return FItems.Items(aIndex); }
    void RemoveAndFreeItem(TTriggerActionItem *aItem) { FItems.RemoveAndFree(aItem); }
    void RemoveAllItems() { FItems.ReleaseAll(); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    const IZUVFieldDefsPtr &IZUVFieldDef() const { return FIZUVFieldDef; }
    const QString &FilterObjName() const { return FFilterObjName; }

    // Each setter hands the handler on to every action.
    void SetOnStartPlaySound(const TOnStartPlaySound &aValue);
    void SetOnShowToastMessage(const TOnShowToastMessage &aValue);
    void SetOnOpenURL(const TOnOpenURLFunc &aValue);
    const TOnImportExportReplaceDataValue &OnImportExportReplaceDataValue() const
    {
        return FOnImportExportReplaceDataValue;
    }
    void SetOnImportExportReplaceDataValue(const TOnImportExportReplaceDataValue &aValue)
    {
        FOnImportExportReplaceDataValue = aValue;
    }
    void InitializeTriggers();

    // Runs the actions of the first enabled trigger of aTriggerType whose condition is empty
    // or holds for the task; false when none fires or the manager is disabled.
    bool ProcessTrigger(TTriggerTypes aTriggerType, TTaskNode *aTaskNode);

    void Assign(const TTriggerActionManager &aSource);
    void SaveToStream(QIODevice &aStream, int aStreamVersion) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode aXMLNodeParent) const;
    // The number of "TriggerAction" elements met; a null parent changes nothing and gives 0.
    int LoadFromXML(const TXMLNode &aXMLNodeParent, QStringList *aErrors);

private:
    TOwnedList<TTriggerActionItem> FItems;
    bool FEnabled = false;
    IZUVFieldDefsPtr FIZUVFieldDef;
    QString FFilterObjName;
    TOnStartPlaySound FOnStartPlaySound;
    TOnShowToastMessage FOnShowToastMessage;
    TOnOpenURLFunc FOnOpenURL;
    TOnImportExportReplaceDataValue FOnImportExportReplaceDataValue;
};
