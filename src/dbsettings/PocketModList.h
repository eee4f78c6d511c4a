#pragma once

#include "foundation/GUIDs.h"

#include <QIODevice>
#include <QString>
#include <array>
#include <memory>
#include <vector>

// What a PocketMod page shows.
enum TPocketModeItemCode : quint8 { pmitCover = 0, pmitBlank = 1, pmitToDoView = 2, pmitWidget = 3, pmitOutline = 4 };
// Which date is printed with each task.
enum TShowDateTimeMode : quint8 { sdtmHide = 0, sdtmStart = 1, sdtmDue = 2 };

// The options of one to-do-view or branch page.
class TToDoViewQueryOptions
{
public:
    TToDoViewQueryOptions() { Clear(); }
    void Clear();

    QString CustomCaption;
    TShowDateTimeMode ShowDateTime = sdtmHide;
    bool ShowContext = false;
    bool ShowProject = false;
    bool UseColor = false;
    TGUID ZoomTaskGUID;
    QString ZoomTaskName;
    bool StrikethroughCompleted = true;
};

// One page of a PocketMod; the meaning of the parameters depends on ItemCode.
class TPocketModPage
{
public:
    TPocketModPage() { Clear(); }
    void Clear();
    // Copies everything but ItemIntParam2 and StrikethroughCompleted.
    void Assign(const TPocketModPage &aSource);
    QString InfoAsText() const;
    void SaveToStream(QIODevice &aStream, qint32 aVersion) const;
    void LoadFromStream(QIODevice &aStream, qint32 aVersion);

    TPocketModeItemCode ItemCode = pmitBlank;
    qint32 ItemIntParam = 0;  // page number of the printed list; -1 on a branch page: one task with notes
    qint32 ItemIntParam2 = 0; // kept and streamed only
    QString ItemStrParam;     // cover: name; to-do view: view name; widget: widget name
    QString ItemStrParam2;    // cover: address; widget: widget file
    QString ItemStrParam3;    // cover: telephone
    QString ItemStrParam4;    // cover: e-mail
    TToDoViewQueryOptions ToDoViewQueryOptions;
};

// Print options of PocketMods, shared or of one sheet.
class TPocketModOptions
{
public:
    TPocketModOptions() { Clear(); }
    void Clear();
    // Copies all but LastPocketModUsed.
    void Assign(const TPocketModOptions &aSource);
    void SaveToStream(QIODevice &aStream, qint32 aVersion) const;
    // Fields the version lacks keep their values.
    void LoadFromStream(QIODevice &aStream, qint32 aVersion);

    // The stored name when it has a folder, else that name in the template folder.
    QString TemplateFileName() const;
    // Stores only the file name of a template inside the template folder.
    void SetTemplateFileName(const QString &aValue);
    QString GetTemplateShortFileName() const { return FTemplateFileName; }
    qint32 LinesPerPage() const { return FLinesPerPage; }
    void SetLinesPerPage(qint32 aValue) { FLinesPerPage = aValue; }
    qint32 MaxTextWidthInPixels() const { return FMaxTextWidthInPixels; }
    void SetMaxTextWidthInPixels(qint32 aValue) { FMaxTextWidthInPixels = aValue; }
    const QString &ApplicationToRun() const { return FApplicationToRun; }
    void SetApplicationToRun(const QString &aValue) { FApplicationToRun = aValue; }
    // The stored path, or the default report file when none is stored.
    QString ReportFilePath() const;
    // Stores nothing for the default report file.
    void SetReportFilePath(const QString &aValue);
    const QString &LastPocketModUsed() const { return FLastPocketModUsed; }
    void SetLastPocketModUsed(const QString &aValue) { FLastPocketModUsed = aValue; }

    // "ZUVPocketModReport.rtf" in the per-user reports folder (created when missing).
    static QString DefaultReportFile();
    // "Reports/PocketMod" in the program's folder.
    static QString TemplateFolder();

private:
    qint32 FLinesPerPage = 25;
    QString FApplicationToRun;
    QString FTemplateFileName;
    QString FReportFilePath;
    QString FLastPocketModUsed;
    qint32 FMaxTextWidthInPixels = 235;
};

class TPocketModListManager;

// One PocketMod layout: eight pages and optional print options of its own.
class TPocketModSheet
{
public:
    static constexpr int KPageCount = 8;

    explicit TPocketModSheet(TPocketModListManager *aPocketModListManager);
    TPocketModSheet(const TPocketModSheet &) = delete;
    TPocketModSheet &operator=(const TPocketModSheet &) = delete;

    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    // The pages in stored order: Front, Back, Page1 to Page6.
    TPocketModPage &Pages(int aIndex) { return *FPages.at(static_cast<size_t>(aIndex)); }
    const TPocketModPage &Pages(int aIndex) const { return *FPages.at(static_cast<size_t>(aIndex)); }
    TPocketModPage &Front() { return Pages(0); }
    TPocketModPage &Back() { return Pages(1); }
    // aNumber 1..6.
    TPocketModPage &Page(int aNumber) { return Pages(aNumber + 1); }

    bool UseLocalSettings() const { return FUseLocalSettings; }
    void SetUseLocalSettings(bool aValue) { FUseLocalSettings = aValue; }
    // Created on first use.
    TPocketModOptions &GetLocalSettings();
    bool HasLocalSettings() const { return FLocalSettings != nullptr; }
    // The local options when UseLocalSettings, else the manager's.
    TPocketModOptions &ActiveSettings();
    TPocketModListManager *PocketModListManager() const { return FRPocketModListManager; }

    // Copies the pages and the local options; not the name.
    void Assign(TPocketModSheet &aSource);
    void SaveToStream(QIODevice &aStream, qint32 aVersion) const;
    void LoadFromStream(QIODevice &aStream, qint32 aVersion);

private:
    QString FName;
    std::array<std::unique_ptr<TPocketModPage>, KPageCount> FPages;
    bool FUseLocalSettings = false;
    std::unique_ptr<TPocketModOptions> FLocalSettings;
    TPocketModListManager *FRPocketModListManager = nullptr;
};

// The user's PocketMod layouts and their shared print options.
class TPocketModListManager
{
public:
    static constexpr qint32 KStreamVersion = 2;

    TPocketModListManager() = default;
    TPocketModListManager(const TPocketModListManager &) = delete;
    TPocketModListManager &operator=(const TPocketModListManager &) = delete;

    // Frees the sheets; the options stay.
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TPocketModSheet *GetPocketMod(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)).get(); }
    // Puts aSheet at aIndex and hands back the sheet that was there.
    std::unique_ptr<TPocketModSheet> PutPocketMod(int aIndex, std::unique_ptr<TPocketModSheet> aSheet);
    // Appends aSheet; returns its index.
    int Add(std::unique_ptr<TPocketModSheet> aSheet);
    int IndexOf(const TPocketModSheet *aSheet) const;
    // The first sheet named aName (ignoring case), nullptr when none.
    TPocketModSheet *GetPocketModByName(const QString &aName) const;
    // True when no sheet other than aExclude is named aNewName (ignoring case).
    bool IsPocketModNameUniq(const QString &aNewName, const TPocketModSheet *aExclude) const;
    // aNameBase when unique, else aNameBase, a blank and the smallest counter from 1 that is.
    QString GetUniqPocketModName(const QString &aNameBase, const TPocketModSheet *aExclude) const;
    // Frees aSheet and takes it out when it is in the list; nothing otherwise.
    void RemoveFreeItem(TPocketModSheet *aSheet);

    TPocketModOptions &PocketModOptions() { return FPocketModOptions; }
    const TPocketModOptions &PocketModOptions() const { return FPocketModOptions; }

    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    // Replaces the sheets (freed before the magic and version are checked) and reads the
    // shared options.
    void LoadFromStream(QIODevice &aStream);

private:
    std::vector<std::unique_ptr<TPocketModSheet>> FItems;
    TPocketModOptions FPocketModOptions;
};
