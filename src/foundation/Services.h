#pragma once

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// Small shared operations of the library: text and tokens, list helpers, base64, files with
// retries, version texts and XML navigation. GUID helpers live in foundation/GUIDs.h.

// ---- Text and tokens -------------------------------------------------------------------

// The aIndex-th (1-based) piece of aText split at every aSep; '' when there are fewer pieces
// or aText is empty; aText itself when aSep is empty.
QString ExtractToken(const QString &aText, const QString &aSep, int aIndex);
// Separators found, plus 1 when text follows the last one; 0 for an empty text or separator.
int CountTokens(const QString &aText, const QString &aSep);
// Replaces aOld until none is left, searching again from the start after each replacement so
// that collapsing replacements ("aa" -> "a") reach their fixed point. When aNew contains aOld
// the search resumes after the inserted text instead, which would otherwise never end.
QString StringReplaceAll(const QString &aText, const QString &aOld, const QString &aNew);
// The first aMaxLen characters plus "..." when longer; the whole text when aMaxLen < 0.
QString TruncateWithEllipsis(const QString &aText, int aMaxLen);
inline QString IIFStr(bool aCondition, const QString &aTrue, const QString &aFalse)
{
    return aCondition ? aTrue : aFalse;
}
// aCount put in place of "%d" in aSingular (1), aPlural (other non-zero counts) or aZero (0).
QString PluralText(int aCount, const QString &aSingular, const QString &aPlural,
                   const QString &aZero = QString());
QString DigitsOnly(const QString &aText);
QString StripAmpersands(const QString &aText);
// Mark the places where captions and names are written, displayed and imported.
inline QString UnchangedStr(const QString &aText) { return aText; }
inline QString UnchangedText(const QString &aText) { return aText; }
inline QString UnchangedImportText(const QString &aText) { return aText; }
// Tags dropped, lines broken (as CR) by br and at the end of each block (p, div, li, tr,
// h1 to h6, blockquote, pre; with any namespace prefix), the text of a pre kept as it stands,
// white-space runs elsewhere shrunk, table cells parted by a tab, the five basic entities replaced.
// A link's address follows its text in brackets, unless the text says it already.
QString HTMLToPlainText(const QString &aHTML);
// What the text cannot hold, for a caller that names it.
struct THTMLTextFound
{
    int Pictures = 0; // img tags
    // Set by the caller: the name of the item a link within the document ("#...") leads to, or
    // an empty text when there is none. Such a link is written as its text and, where the item
    // is found, (see "name"); its address means nothing outside the document.
    std::function<QString(const QString &aAddress)> LinkedItemName;
};
QString HTMLToPlainText(const QString &aHTML, THTMLTextFound *aFound);

// ---- Lists -----------------------------------------------------------------------------

// Deletes every non-null item of a list of owning raw pointers, then empties the list.
template <typename TList>
void FreeListObjects(TList &aList)
{
    for (auto *item : aList)
        delete item;
    aList.clear();
}

// Walking from the last item to the first, removes every item already seen, so that the last
// occurrence of each item remains.
template <typename TList>
void RemoveDuplicateItems(TList &aList)
{
    QHash<typename TList::value_type, bool> seen;
    for (qsizetype i = static_cast<qsizetype>(aList.size()) - 1; i >= 0; --i) {
        const auto item = aList[i];
        if (seen.contains(item))
            aList.erase(aList.begin() + i);
        else
            seen.insert(item, true);
    }
}

// Same count and the same items with the same multiplicities, in any order.
template <typename TList>
bool SameListItems(const TList &a, const TList &b)
{
    if (a.size() != b.size())
        return false;
    QHash<typename TList::value_type, qsizetype> counts;
    for (const auto &item : a)
        ++counts[item];
    for (const auto &item : b) {
        auto it = counts.find(item);
        if (it == counts.end() || it.value() == 0)
            return false;
        --it.value();
    }
    return true;
}

// aSorted must be sorted (else TZUVInternalError); true when the counts are equal and every
// string of aOther is found in aSorted by the sorted list's own search.
bool CompareStringListsNoOrder(const TStringList &aSorted, const TStringList &aOther);

// Classic quicksort of aItems[aLow..aHigh] by aCompare (negative, 0, positive). Every swap of
// positions i and j also calls aSwap(i, j), so that a parallel structure follows the items.
template <typename TList, typename TCompare>
void QuickSortWithSwap(TList &aItems, int aLow, int aHigh, const std::function<void(int, int)> &aSwap,
                       TCompare aCompare)
{
    while (aLow < aHigh) {
        int i = aLow;
        int j = aHigh;
        const auto pivot = aItems[(aLow + aHigh) / 2];
        do {
            while (aCompare(aItems[i], pivot) < 0)
                ++i;
            while (aCompare(aItems[j], pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    std::swap(aItems[i], aItems[j]);
                    if (aSwap)
                        aSwap(i, j);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (aLow < j)
            QuickSortWithSwap(aItems, aLow, j, aSwap, aCompare);
        aLow = i;
    }
}

// aValue when aMin <= aValue <= aMax, otherwise aMin.
inline int ValueInRangeOrMin(int aValue, int aMin, int aMax)
{
    return (aValue >= aMin && aValue <= aMax) ? aValue : aMin;
}

// aSource's lines copied into aTarget.
void CopyStringsViaStream(const TStringList &aSource, TStringList &aTarget);

// ---- Base64 (standard alphabet, "=" padding, no line breaks) ------------------------------

// The whole content of aStream from position 0.
QByteArray StreamToBase64(QIODevice &aStream);
// Decodes up to the first character outside the alphabet (the padding, a line break). aStream
// is emptied first, receives the bytes and is left at position 0.
void Base64ToStream(const QByteArray &aText, QBuffer &aStream);

// ---- Files, folders and versions ---------------------------------------------------------

// The per-user folders of the platform (XDG), standing in for the Windows special folders.
enum class TSpecialFolder {
    LocalAppData, // the program's per-user data folder (logs, reports)
    AppData,      // the program's per-user configuration folder
    Documents,
    Desktop,
    Temp
};

// The folder (without a trailing "/"), created when aCreate; '' on failure.
QString SpecialFolderPath(TSpecialFolder aFolder, bool aCreate);
// The program's per-user data folder, created when missing.
QString LocalAppDataFolder();
// Paths use "/" as the separator.
QString IncludeTrailingBackslash(const QString &aPath);
QString JoinPath(const QString &aFolder, const QString &aName);
// '' when the file does not exist or cannot be read; else its text with lines ended by CR LF.
// A byte-order mark decides the encoding; without one UTF-8, else the ANSI code page.
QString ReadTextFile(const QString &aFileName);
// Appends aHeader (when not empty) as a line and the whole text of aSourceFile to aTargetFile,
// creating the target and its folder when missing. Raises EFileError when it cannot write.
void AppendTextFile(const QString &aSourceFile, const QString &aTargetFile, const QString &aHeader);
// Moves a file; when the first attempt fails and the source exists, retries after pauses of
// 100, 300, 1200 and 2000 ms, each time deleting the target first, and once more after 1000 ms.
bool MoveFileWithRetries(const QString &aFrom, const QString &aTo);
// Up to 5 deletion attempts 100 ms apart; true as soon as the file no longer exists.
bool DeleteFileWithRetries(const QString &aFileName);
// Up to 5 attempts of aAttempt 100 ms apart; true as soon as one succeeds.
bool TryWithRetries(const std::function<bool()> &aAttempt);
// DeleteFileWithRetries, raising EFileError "Could not delete temp file: " + name on failure.
void DeleteTempFile(const QString &aFileName);
// Copies over aTo (through a temporary file); raises EFileError on failure.
void CopyFileOrRaise(const QString &aFrom, const QString &aTo);
// Replaces the pause of the retry loops (tests); returns the previous one. nullptr restores
// the real pause.
using TRetrySleep = std::function<void(int aMilliseconds)>;
TRetrySleep SetRetrySleep(TRetrySleep aSleep);

// The full path of the running program file.
QString GetExeName();
// The version text of a file: the running program carries its own version compiled in; other
// files carry none and give ''.
QString GetFileVersionText(const QString &aFileName, bool aWithBuild, bool aWithRelease, bool aWithMinor);
// A "FileVersion" text cut to its parts: "," becomes ".", blanks go, then cut before a dot:
// to one part without aWithMinor, two without aWithRelease, three without aWithBuild.
QString CutVersionText(const QString &aVersion, bool aWithBuild, bool aWithRelease, bool aWithMinor);
QString GetAppVersionText(bool aWithBuild, const QString &aSuffix = QString(), bool aWithRelease = true);
// The text shown when a file or record comes from a newer version of the program.
QString FormatNewerVersionMessage();
// The product's download page, quoted in that text.
QString ProductDownloadAddress();
bool IsRussianLocalization();
// Raises EArgumentError aMessage + aText (or "Parameter value validation error: " + aText for
// an empty aMessage) unless aLow <= aValue <= aHigh.
void ValidateParamRange(int aValue, quint8 aLow, quint8 aHigh, const QString &aMessage, const QString &aText);

// ---- XML navigation ----------------------------------------------------------------------

// Descends one child name per "/"-separated piece; a null node when a step is missing; aNode
// itself for an empty path.
TXMLNode FindXMLNodeByPath(const QString &aPath, const TXMLNode &aNode);
// The first child whose name equals aName exactly; a null node when none.
TXMLNode FindXMLChildByName(const QString &aName, const TXMLNode &aNode);
