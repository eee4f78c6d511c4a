/*
 * Holds sheets of pages together with their options and moves them to and from a versioned binary
 * stream. The manager owns the sheets and a set of shared options; a sheet owns its pages and uses
 * either those shared options or its own. Saving and loading run down the same chain, from manager
 * to sheet to page and options. The fields carry no tags, so a reader must take them in exactly
 * the order in which the writer puts them, and the version from the manager's header is handed
 * down to each level.
 */
#include "dbsettings/PocketModList.h"

#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/Services.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

#include <algorithm>

namespace {
const QByteArray KMagic = QByteArrayLiteral("PocketModList");
const QString CRLF = QStringLiteral("\r\n");
// The smallest page on disk: every length and count at its minimum.
constexpr qint64 KMinPageSize = 64;
// A sheet is a name length, its pages and one flag byte. The 64 bytes of a page are the item code,
// an integer count with one integer, a string count with four empty strings (32 so far), then an
// empty caption, the date mode, four flags, a GUID and an empty task name.
constexpr qint64 KMinSheetSize = 4 + TPocketModSheet::KPageCount * KMinPageSize + 1;

bool HasFolder(const QString &aPath)
{
    return aPath.contains(QLatin1Char('/')) || aPath.contains(QLatin1Char('\\'));
}

// Both separators count, and the later one wins. Without a separator the index is -1, so mid(0)
// returns the whole text.
QString FileNamePart(const QString &aPath)
{
    const qsizetype i = std::max(aPath.lastIndexOf(QLatin1Char('/')), aPath.lastIndexOf(QLatin1Char('\\')));
    return aPath.mid(i + 1);
}

// Called before the first byte goes out, so an unsupported version leaves the target stream
// untouched.
void CheckWriteVersion(qint32 aVersion)
{
    if (aVersion < 1 || aVersion > TPocketModListManager::KStreamVersion)
        throw TZUVInternalError(QStringLiteral("Internal error: unsupported PocketMod stream version %1").arg(aVersion));
}
} // namespace

// ---- TToDoViewQueryOptions -----------------------------------------------------------------

void TToDoViewQueryOptions::Clear()
{
    CustomCaption.clear();
    ShowDateTime = sdtmHide;
    ShowContext = false;
    ShowProject = false;
    UseColor = false;
    ZoomTaskGUID = TGUID();
    ZoomTaskName.clear();
    // The one flag that is on by default.
    StrikethroughCompleted = true;
}

// ---- TPocketModPage ------------------------------------------------------------------------

void TPocketModPage::Clear()
{
    ItemCode = pmitBlank;
    ItemIntParam = 0;
    ItemIntParam2 = 0;
    ItemStrParam.clear();
    ItemStrParam2.clear();
    ItemStrParam3.clear();
    ItemStrParam4.clear();
    ToDoViewQueryOptions.Clear();
}

void TPocketModPage::Assign(const TPocketModPage &aSource)
{
    ItemCode = aSource.ItemCode;
    ItemIntParam = aSource.ItemIntParam;
    ItemStrParam = aSource.ItemStrParam;
    ItemStrParam2 = aSource.ItemStrParam2;
    ItemStrParam3 = aSource.ItemStrParam3;
    ItemStrParam4 = aSource.ItemStrParam4;
    const TToDoViewQueryOptions &src = aSource.ToDoViewQueryOptions;
    ToDoViewQueryOptions.CustomCaption = src.CustomCaption;
    ToDoViewQueryOptions.ShowDateTime = src.ShowDateTime;
    ToDoViewQueryOptions.ShowContext = src.ShowContext;
    ToDoViewQueryOptions.ShowProject = src.ShowProject;
    ToDoViewQueryOptions.UseColor = src.UseColor;
    ToDoViewQueryOptions.ZoomTaskGUID = src.ZoomTaskGUID;
    ToDoViewQueryOptions.ZoomTaskName = src.ZoomTaskName;
}

// The meaning of the parameters depends on ItemCode: ItemStrParam is a name on a cover, a view on
// a to-do page and a widget on a widget page. Lines end in CRLF, except in the single-line blank
// and widget texts.
QString TPocketModPage::InfoAsText() const
{
    const TToDoViewQueryOptions &q = ToDoViewQueryOptions;
    // Yields an empty string when nothing is shown, so that no bare "Show:" line appears. A start
    // date with the project gives "Show: start date; project; ".
    auto showList = [&q]() {
        QString show;
        if (q.ShowDateTime == sdtmStart)
            show += QStringLiteral("start date; ");
        else if (q.ShowDateTime == sdtmDue)
            show += QStringLiteral("due date; ");
        if (q.ShowProject)
            show += QStringLiteral("project; ");
        if (q.ShowContext)
            show += QStringLiteral("contexts; ");
        return show.isEmpty() ? QString() : QStringLiteral("Show: ") + show + CRLF;
    };
    auto caption = [&q]() {
        return q.CustomCaption.isEmpty() ? QString() : QStringLiteral("Caption: ") + q.CustomCaption + CRLF;
    };
    const QString pageNo = QStringLiteral("Page #") + QString::number(ItemIntParam) + CRLF;

    // There is no default branch: a code outside the known ones, which LoadFromStream lets
    // through, drops out of the switch to the error text at the end.
    switch (ItemCode) {
    case pmitCover:
        return QStringLiteral("Ostrivanplanner PocketMod Cover.") + CRLF + QStringLiteral("Name: ") + ItemStrParam
               + CRLF + QStringLiteral("Address: ") + ItemStrParam2 + CRLF + QStringLiteral("Telephone: ")
               + ItemStrParam3 + CRLF + QStringLiteral("Email: ") + ItemStrParam4 + CRLF;
    case pmitBlank:
        return QStringLiteral("Blank page");
    case pmitToDoView: {
        QString s = QStringLiteral("To-Do View: ") + ItemStrParam + CRLF + pageNo;
        if (!q.ZoomTaskName.isEmpty())
            s += QStringLiteral("Zoom: ") + q.ZoomTaskName + CRLF;
        return s + caption() + showList();
    }
    case pmitWidget:
        if (!ItemStrParam.isEmpty())
            return QStringLiteral("Widget: ") + ItemStrParam;
        return QStringLiteral("Widget from file: ") + ItemStrParam2;
    case pmitOutline:
        // For an outline, -1 in place of a page number marks a single task with its notes, so the
        // page line is left out.
        if (ItemIntParam == -1)
            return QStringLiteral("Task with notes: ") + q.ZoomTaskName + CRLF + caption();
        return QStringLiteral("Branch: ") + q.ZoomTaskName + CRLF + pageNo + showList() + caption();
    }
    return QStringLiteral("Internal Error: No description for new PocketMod item");
}

void TPocketModPage::SaveToStream(QIODevice &aStream, qint32 aVersion) const
{
    Q_UNUSED(aVersion); // a page looks the same in every version
    WriteInt32(aStream, ItemCode);
    // The counts written before the integers and the strings let LoadFromStream step over extra
    // values that it does not know.
    WriteInt32(aStream, 2);
    WriteInt32(aStream, ItemIntParam);
    WriteInt32(aStream, ItemIntParam2);
    WriteInt32(aStream, 4);
    WriteStreamString(aStream, ItemStrParam);
    WriteStreamString(aStream, ItemStrParam2);
    WriteStreamString(aStream, ItemStrParam3);
    WriteStreamString(aStream, ItemStrParam4);
    const TToDoViewQueryOptions &q = ToDoViewQueryOptions;
    WriteStreamString(aStream, q.CustomCaption);
    WriteInt32(aStream, q.ShowDateTime);
    WriteBool(aStream, q.ShowContext);
    WriteBool(aStream, q.ShowProject);
    WriteBool(aStream, q.UseColor);
    WriteBool(aStream, q.StrikethroughCompleted);
    WriteGUID(aStream, q.ZoomTaskGUID);
    WriteStreamString(aStream, q.ZoomTaskName);
}

void TPocketModPage::LoadFromStream(QIODevice &aStream, qint32 aVersion)
{
    Q_UNUSED(aVersion);
    const QString badFormat = QStringLiteral("Invalid stream format: TPocketModPage");
    // Only the low byte is kept, so 0x0103 becomes 3; the value is not compared with the known
    // codes.
    ItemCode = static_cast<TPocketModeItemCode>(ReadInt32(aStream) & 0xFF);
    const qint32 intCount = ReadInt32(aStream);
    if (intCount < 1)
        throw Exception(badFormat);
    ItemIntParam = ReadInt32(aStream);
    // A record with a single integer leaves ItemIntParam2 as it was.
    if (intCount >= 2)
        ItemIntParam2 = ReadInt32(aStream);
    // Unknown integers have a fixed size and can be skipped in one go: a count of 5 leaves 3 of
    // them, 12 bytes.
    if (intCount > 2)
        SkipBytes(aStream, static_cast<qint64>(intCount - 2) * 4);
    const qint32 strCount = ReadInt32(aStream);
    if (strCount < 4)
        throw Exception(badFormat);
    ItemStrParam = ReadStreamString(aStream);
    ItemStrParam2 = ReadStreamString(aStream);
    ItemStrParam3 = ReadStreamString(aStream);
    ItemStrParam4 = ReadStreamString(aStream);
    if (strCount > 4) {
        // Strings vary in length and have to be read one by one to find the end. Each takes at
        // least its 4-byte length, so a count of 6 needs 8 more bytes, which is checked before the
        // loop.
        CheckStreamRemaining(aStream, static_cast<qint64>(strCount - 4) * 4);
        for (qint32 i = 4; i < strCount; ++i)
            ReadStreamString(aStream);
    }
    TToDoViewQueryOptions &q = ToDoViewQueryOptions;
    q.CustomCaption = ReadStreamString(aStream);
    q.ShowDateTime = static_cast<TShowDateTimeMode>(ReadInt32(aStream) & 0xFF);
    q.ShowContext = ReadBool(aStream);
    q.ShowProject = ReadBool(aStream);
    q.UseColor = ReadBool(aStream);
    q.StrikethroughCompleted = ReadBool(aStream);
    q.ZoomTaskGUID = ReadGUID(aStream);
    q.ZoomTaskName = ReadStreamString(aStream);
}

// ---- TPocketModOptions ---------------------------------------------------------------------

void TPocketModOptions::Clear()
{
    FLinesPerPage = 25;
    FApplicationToRun.clear();
    // A bare file name, which TemplateFileName looks up in TemplateFolder.
    FTemplateFileName = QStringLiteral("PocketModTemplate-Letter.rtf");
    FReportFilePath.clear();
    FLastPocketModUsed.clear();
    FMaxTextWidthInPixels = 235;
}

void TPocketModOptions::Assign(const TPocketModOptions &aSource)
{
    FLinesPerPage = aSource.FLinesPerPage;
    FApplicationToRun = aSource.FApplicationToRun;
    FTemplateFileName = aSource.FTemplateFileName;
    FReportFilePath = aSource.FReportFilePath;
    FMaxTextWidthInPixels = aSource.FMaxTextWidthInPixels;
}

QString TPocketModOptions::DefaultReportFile()
{
    return JoinPath(GetReportsFolder(true), QStringLiteral("ZUVPocketModReport.rtf"));
}

QString TPocketModOptions::TemplateFolder()
{
    return IncludeTrailingBackslash(GetExeFolder()) + QStringLiteral("Reports/PocketMod");
}

// A stored value with any folder in it is used as it stands; only a bare name is joined to the
// template folder.
QString TPocketModOptions::TemplateFileName() const
{
    if (HasFolder(FTemplateFileName))
        return FTemplateFileName;
    return JoinPath(TemplateFolder(), FTemplateFileName);
}

// A file in the template folder is stored by name alone, so it is found again when the program
// folder changes. The comparison is on text: the same folder written with other separators does
// not match and is kept as a full path.
void TPocketModOptions::SetTemplateFileName(const QString &aValue)
{
    const QString value = Trim(aValue);
    if (HasFolder(value) && AnsiSameText(value, JoinPath(TemplateFolder(), FileNamePart(value))))
        FTemplateFileName = FileNamePart(value);
    else
        FTemplateFileName = value;
}

QString TPocketModOptions::ReportFilePath() const
{
    return FReportFilePath.isEmpty() ? DefaultReportFile() : FReportFilePath;
}

// The default path is stored as an empty string and worked out again on each read, so it follows
// the reports folder. Setting an empty value therefore also selects the default.
void TPocketModOptions::SetReportFilePath(const QString &aValue)
{
    const QString value = Trim(aValue);
    FReportFilePath = AnsiSameText(value, DefaultReportFile()) ? QString() : value;
}

void TPocketModOptions::SaveToStream(QIODevice &aStream, qint32 aVersion) const
{
    WriteInt32(aStream, FLinesPerPage);
    WriteStreamString(aStream, FApplicationToRun);
    WriteStreamString(aStream, FTemplateFileName);
    WriteStreamString(aStream, FReportFilePath);
    WriteStreamString(aStream, FLastPocketModUsed);
    // Version 1 has no text width. LoadFromStream must test the same condition, or it would take
    // the following bytes for the width.
    if (aVersion >= 2)
        WriteInt32(aStream, FMaxTextWidthInPixels);
}

void TPocketModOptions::LoadFromStream(QIODevice &aStream, qint32 aVersion)
{
    // The fields are filled directly and not through the setters, since the stream holds the
    // shortened forms that the setters produce.
    FLinesPerPage = ReadInt32(aStream);
    FApplicationToRun = ReadStreamString(aStream);
    FTemplateFileName = ReadStreamString(aStream);
    FReportFilePath = ReadStreamString(aStream);
    FLastPocketModUsed = ReadStreamString(aStream);
    if (aVersion >= 2)
        FMaxTextWidthInPixels = ReadInt32(aStream);
}

// ---- TPocketModSheet -----------------------------------------------------------------------

TPocketModSheet::TPocketModSheet(TPocketModListManager *aPocketModListManager)
    : FRPocketModListManager(aPocketModListManager)
{
    // Saving and loading use the pages without a null check, so each one must exist from the
    // start.
    for (auto &page : FPages)
        page = std::make_unique<TPocketModPage>();
}

// Creates the options on first use; the reference stays good for as long as the sheet keeps them.
TPocketModOptions &TPocketModSheet::GetLocalSettings()
{
    if (!FLocalSettings)
        FLocalSettings = std::make_unique<TPocketModOptions>();
    return *FLocalSettings;
}

// A change made through the result reaches the manager's shared options unless the sheet uses its
// own. A sheet without a manager falls back to its own options, whatever the flag says.
TPocketModOptions &TPocketModSheet::ActiveSettings()
{
    if (FUseLocalSettings || !FRPocketModListManager)
        return GetLocalSettings();
    return FRPocketModListManager->PocketModOptions();
}

// The source cannot be const because GetLocalSettings may have to create its options. They are
// copied even when the flag is off, so switching it on later gives the same options as in the
// source. The name is not copied.
void TPocketModSheet::Assign(TPocketModSheet &aSource)
{
    if (&aSource == this)
        return;
    for (int i = 0; i < KPageCount; ++i)
        Pages(i).Assign(aSource.Pages(i));
    FUseLocalSettings = aSource.FUseLocalSettings;
    GetLocalSettings().Assign(aSource.GetLocalSettings());
}

void TPocketModSheet::SaveToStream(QIODevice &aStream, qint32 aVersion) const
{
    WriteStreamString(aStream, FName);
    for (const auto &page : FPages)
        page->SaveToStream(aStream, aVersion);
    // A sheet that uses local options but never made them writes the defaults.
    WriteBool(aStream, FUseLocalSettings);
    // The options follow only when the flag is set, which is why the flag goes first. The
    // expression makes a temporary, so this const method creates no lasting options in the sheet.
    if (FUseLocalSettings)
        (FLocalSettings ? *FLocalSettings : TPocketModOptions()).SaveToStream(aStream, aVersion);
}

void TPocketModSheet::LoadFromStream(QIODevice &aStream, qint32 aVersion)
{
    FName = ReadStreamString(aStream);
    for (auto &page : FPages)
        page->LoadFromStream(aStream, aVersion);
    FUseLocalSettings = ReadBool(aStream);
    if (FUseLocalSettings)
        GetLocalSettings().LoadFromStream(aStream, aVersion);
}

// ---- TPocketModListManager -----------------------------------------------------------------

std::unique_ptr<TPocketModSheet> TPocketModListManager::PutPocketMod(int aIndex, std::unique_ptr<TPocketModSheet> aSheet)
{
    // The displaced sheet goes back to the caller, who then owns it. An index out of range makes
    // at() throw before anything is swapped.
    std::swap(FItems.at(static_cast<size_t>(aIndex)), aSheet);
    return aSheet;
}

int TPocketModListManager::Add(std::unique_ptr<TPocketModSheet> aSheet)
{
    FItems.push_back(std::move(aSheet));
    return Count() - 1;
}

int TPocketModListManager::IndexOf(const TPocketModSheet *aSheet) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == aSheet)
            return i;
    return -1;
}

// Ignores case and returns the first match in list order. The list keeps ownership of the sheet.
TPocketModSheet *TPocketModListManager::GetPocketModByName(const QString &aName) const
{
    for (const auto &sheet : FItems)
        if (AnsiSameText(sheet->Name(), aName))
            return sheet.get();
    return nullptr;
}

// aExclude is for a sheet being renamed, whose present name must not count as taken; with nullptr
// every sheet is compared.
bool TPocketModListManager::IsPocketModNameUniq(const QString &aNewName, const TPocketModSheet *aExclude) const
{
    for (const auto &sheet : FItems)
        if (sheet.get() != aExclude && AnsiSameText(sheet->Name(), aNewName))
            return false;
    return true;
}

// With "Plan" and "Plan 1" taken the result is "Plan 2"; a free base name comes back unchanged.
QString TPocketModListManager::GetUniqPocketModName(const QString &aNameBase, const TPocketModSheet *aExclude) const
{
    if (IsPocketModNameUniq(aNameBase, aExclude))
        return aNameBase;
    // Each sheet can take one counter only, so a free one is found within Count() + 1 steps.
    for (int i = 1;; ++i) {
        const QString name = aNameBase + QLatin1Char(' ') + QString::number(i);
        if (IsPocketModNameUniq(name, aExclude))
            return name;
    }
}

// Erasing the entry destroys the sheet, so aSheet must not be used afterwards. A null pointer or a
// sheet that is not in the list is ignored and not freed.
void TPocketModListManager::RemoveFreeItem(TPocketModSheet *aSheet)
{
    const int i = aSheet ? IndexOf(aSheet) : -1;
    if (i >= 0)
        FItems.erase(FItems.begin() + i);
}

void TPocketModListManager::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    CheckWriteVersion(aStreamVersion);
    WriteBytes(aStream, KMagic);
    WriteInt32(aStream, aStreamVersion);
    WriteInt32(aStream, Count());
    for (const auto &sheet : FItems)
        sheet->SaveToStream(aStream, aStreamVersion);
    FPocketModOptions.SaveToStream(aStream, aStreamVersion);
}

void TPocketModListManager::LoadFromStream(QIODevice &aStream)
{
    // Clearing comes before the signature check, so a failed load does not bring back the earlier
    // sheets.
    Clear();
    if (ReadBytes(aStream, KMagic.size()) != KMagic)
        throw Exception(QStringLiteral("Invalid PocketMod stream format"));
    const qint32 version = ReadInt32(aStream);
    // A version above the known one is refused, since its layout cannot be told from here.
    if (version > KStreamVersion)
        throw Exception(QStringLiteral("PocketMod stream version mismatch"));
    const qint32 count = ReadInt32(aStream);
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * KMinSheetSize);
    for (qint32 i = 0; i < count; ++i) {
        // The sheet gets this manager so that ActiveSettings can reach the shared options. It
        // joins the list only once it is read completely; if a later one fails, those before it
        // remain.
        auto sheet = std::make_unique<TPocketModSheet>(this);
        sheet->LoadFromStream(aStream, version);
        FItems.push_back(std::move(sheet));
    }
    // The shared options come after the last sheet, as in SaveToStream, and are read even when
    // there are no sheets.
    FPocketModOptions.LoadFromStream(aStream, version);
}
