#pragma once

#include "foundation/BlockStream.h"
#include "foundation/Exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The database's icon library: one block of icon-file bytes (Windows ICO) per item, referred
// to by index from auto-format rules, workspaces and views.

// Bytes that are not an icon.
ZUV_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

class TImageLibItem
{
public:
    // An empty caption becomes "Untitled".
    explicit TImageLibItem(const QString &aCaption = QString());

    QString Caption;
    qint32 OldIndex = -1;
};

class TImageLibraryManager
{
public:
    static constexpr qint32 StreamVersion = 2;

    TImageLibraryManager() = default;
    TImageLibraryManager(const TImageLibraryManager &) = delete;
    TImageLibraryManager &operator=(const TImageLibraryManager &) = delete;

    void Clear();

    int Count() const { return static_cast<int>(FItems.size()); }
    TImageLibItem *Items(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)).get(); }
    int IndexOf(const TImageLibItem *aItem) const;
    const TBlockStream &IconsBlockStream() const { return FIconsBlockStream; }

    const std::function<void()> &OnChange() const { return FOnChange; }
    void SetOnChange(std::function<void()> aHandler) { FOnChange = std::move(aHandler); }

    // Appends an icon (the bytes of an icon file; anything else raises EInvalidGraphic).
    void AddItem(const QByteArray &aIcon, const QString &aCaption);
    void ReplaceImage(const QByteArray &aIcon, int aIndex);
    // The index of the first block equal to the stream's whole content; when none, the
    // content is appended as it stands.
    int FindAddIconFromStream(QIODevice &aStream, const QString &aCaption);
    // -1 for empty text or empty decoded bytes; an equal block's index; else the icon is
    // added. Bytes that are not an icon raise EInvalidGraphic and change nothing.
    int FindAddIconFromBase64Format(const QByteArray &aIconBase64Str, const QString &aIconCaption);
    void GetIconInBase64Format(int aIconIndex, QString &aCaption, QByteArray &aBase64) const;

    // Removes aItem and its block when it is in the library; frees aItem in either case.
    void RemoveFreeItem(TImageLibItem *aItem);
    void MoveItem(int aCurIndex, int aNewIndex);
    // Moves the items, in list order, before aItemToMoveTo (nullptr: to the end).
    void MoveItems(const std::vector<TImageLibItem *> &aItemList, const TImageLibItem *aItemToMoveTo);

    void Assign(const TImageLibraryManager &aSource);

    // With bSaveOldPosition each item carries its current index, which a copy reads into
    // OldIndex.
    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion, bool bSaveOldPosition) const;
    void LoadFromStream(QIODevice &aStream);

    // Whether aBytes hold a well-formed icon file.
    static bool IsIconData(const QByteArray &aBytes);

private:
    void SyncItemsWithBlocks(const QString &aCaption);

    std::vector<std::unique_ptr<TImageLibItem>> FItems;
    TBlockStream FIconsBlockStream;
    std::function<void()> FOnChange;
};
