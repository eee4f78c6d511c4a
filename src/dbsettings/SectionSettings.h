#pragma once

#include <QIODevice>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// One section of a side panel: its place, visibility, expansion and height.
class TSectionSettings
{
public:
    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 aValue) { FIndex = aValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool aValue) { FVisible = aValue; }
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool aValue) { FExpanded = aValue; }
    qint32 Height() const { return FHeight; }
    void SetHeight(qint32 aValue) { FHeight = aValue; }

private:
    QString FName = QStringLiteral("(none)");
    qint32 FIndex = -1;
    bool FVisible = true;
    bool FExpanded = false;
    qint32 FHeight = -1;
};

// The sections of one side panel in their stored order, each under its name. Names compare
// without case and may repeat; the list owns its section objects.
class TSectionSettingsList
{
public:
    static constexpr qint32 KStreamVersion = 1;

    TSectionSettingsList() = default;
    TSectionSettingsList(const TSectionSettingsList &) = delete;
    TSectionSettingsList &operator=(const TSectionSettingsList &) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    const QString &Strings(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)).first; }
    TSectionSettings *Objects(int aIndex) const { return FItems.at(static_cast<size_t>(aIndex)).second.get(); }
    // The first section named aName (ignoring case), -1 when none.
    int IndexOf(const QString &aName) const;
    // Appends aSettings under aName; returns its index.
    int AddObject(const QString &aName, std::unique_ptr<TSectionSettings> aSettings);
    void Delete(int aIndex);
    // Frees the sections, the last first.
    void Clear();

    qint32 SectionsWidth() const { return FSectionsWidth; }
    void SetSectionsWidth(qint32 aValue) { FSectionsWidth = aValue; }
    bool SectionsVisible() const { return FSectionsVisible; }
    void SetSectionsVisible(bool aValue) { FSectionsVisible = aValue; }

    void SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const;
    // Replaces the sections; a newer block is refused after they are freed.
    void LoadFromStream(QIODevice &aStream);

private:
    std::vector<std::pair<QString, std::unique_ptr<TSectionSettings>>> FItems;
    qint32 FSectionsWidth = -1;
    bool FSectionsVisible = true;
};
