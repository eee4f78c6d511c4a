/*
 * Keeps an ordered list of named section settings and streams it as one block: version, count, the
 * sections, then the panel's width and visibility. Saving and loading must keep the same field
 * order, since nothing in the block labels the fields.
 */
#include "dbsettings/SectionSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

int TSectionSettingsList::IndexOf(const QString &aName) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(FItems[static_cast<size_t>(i)].first, aName))
            return i;
    return -1;
}

int TSectionSettingsList::AddObject(const QString &aName, std::unique_ptr<TSectionSettings> aSettings)
{
    // IndexOf compares this key, but SaveToStream writes the section's own Name, which becomes the
    // key on loading.
    FItems.emplace_back(aName, std::move(aSettings));
    return Count() - 1;
}

void TSectionSettingsList::Delete(int aIndex)
{
    // aIndex is not checked and must be in 0..Count()-1; later sections move down by one.
    FItems.erase(FItems.begin() + aIndex);
}

void TSectionSettingsList::Clear()
{
    // vector::clear() would not promise this order.
    while (!FItems.empty())
        FItems.pop_back();
}

void TSectionSettingsList::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    // Checked before the first write, so a refused version leaves the stream untouched.
    if (aStreamVersion != KStreamVersion)
        throw TZUVInternalError(
            QStringLiteral("Internal error: unsupported stream version %1 of sections settings.").arg(aStreamVersion));
    WriteInt32(aStream, aStreamVersion);
    WriteInt32(aStream, Count());
    for (const auto &item : FItems) {
        const TSectionSettings *s = item.second.get();
        WriteStreamString(aStream, s->Name());
        WriteInt32(aStream, s->Index());
        WriteBool(aStream, s->Visible());
        WriteBool(aStream, s->Expanded());
        WriteInt32(aStream, s->Height());
    }
    WriteInt32(aStream, FSectionsWidth);
    WriteBool(aStream, FSectionsVisible);
}

void TSectionSettingsList::LoadFromStream(QIODevice &aStream)
{
    Clear();
    const qint32 version = ReadInt32(aStream);
    if (version > KStreamVersion)
        throw Exception(QStringLiteral("Invalid stream version of sections settings."));
    // The size is computed in 64 bits because a count of 200000000 times 14 would overflow 32.
    const qint32 count = ReadInt32(aStream);
    // A section takes at least 14 bytes (an empty name).
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * 14);
    for (qint32 i = 0; i < count; ++i) {
        auto s = std::make_unique<TSectionSettings>();
        s->SetName(ReadStreamString(aStream));
        s->SetIndex(ReadInt32(aStream));
        s->SetVisible(ReadBool(aStream));
        s->SetExpanded(ReadBool(aStream));
        s->SetHeight(ReadInt32(aStream));
        // Copied first, because s may already be empty when the other argument is evaluated.
        const QString name = s->Name();
        AddObject(name, std::move(s));
    }
    FSectionsWidth = ReadInt32(aStream);
    FSectionsVisible = ReadBool(aStream);
}
