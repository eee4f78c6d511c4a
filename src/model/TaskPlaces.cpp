/*
 * Holds the contexts that tasks can be assigned to, with their opening schedule, notes, location
 * and the other contexts they include, and stores them as a versioned binary stream or as XML. A
 * place reports its changes, loading and deletion to the database it points to, if there is one.
 * The list owns its places and hands out plain pointers to them. Inclusion is kept as IDs in the
 * stream and as captions in XML, so both loaders finish by calling UpdateIncludedBy once the
 * places exist. Writer and reader of the stream must stay in step field by field.
 */
#include "model/TaskPlaces.h"

#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QSet>
#include <cmath>

// ---- TTaskPlace -----------------------------------------------------------------------

TTaskPlace::TTaskPlace(IAttributeDatabaseServices *aZUVDataBase) : FZUVDataBase(aZUVDataBase)
{
    // A new place is stamped at once. When it is created for loading, a stream of version 8 or
    // later replaces this stamp with the stored one.
    UpdateModificationStamp();
}

TTaskPlace::~TTaskPlace()
{
    // The destructor calls through the raw pointer, so a database that is set must outlive its
    // places.
    if (FZUVDataBase != nullptr)
        FZUVDataBase->NotifyPlaceDeleted(this);
}

bool TTaskPlace::IsOpen(TDateTime aDateTime, bool bUseTime) const
{
    return FOpenCloseSchedule.IsOpened(aDateTime, bUseTime);
}

bool TTaskPlace::IsOpenInDateRange(TDateTime aDateTimeFrom, TDateTime aDateTimeTo) const
{
    if (aDateTimeTo < aDateTimeFrom)
        return false;
    // A range longer than DaysPerWeek is tested only for its first DaysPerWeek days, so a long
    // range costs no more than a short one. The time of day is ignored, and a reversed range
    // counts as closed.
    for (int i = 0; i < TTaskPlaceOpenCloseSchedule::DaysPerWeek; ++i)
    {
        const TDateTime day = aDateTimeFrom + i;
        if (day > aDateTimeTo)
            break;
        if (FOpenCloseSchedule.IsOpened(day, false))
            return true;
    }
    return false;
}

// Copies the content but leaves the identity of the target alone: its ID, GUID, shortcut,
// FIncludedBy and modification stamp stay as they are.
void TTaskPlace::Assign(const TTaskPlace &aPlace)
{
    if (&aPlace == this)
        return;
    FIncludedIDs = aPlace.FIncludedIDs;
    FOpenCloseSchedule.Assign(aPlace.FOpenCloseSchedule);
    FCaption = aPlace.FCaption;
    FNotes = aPlace.FNotes;
    FDoNotShowInFilter = aPlace.FDoNotShowInFilter;
    FDoNotShowInSelector = aPlace.FDoNotShowInSelector;
    FReductionOutlookCategory = aPlace.FReductionOutlookCategory;
}

// Also takes over ID and GUID, so both objects then claim the same identity. InsertPlace refuses
// such a copy while the original is in the same list.
void TTaskPlace::AssignAllData(const TTaskPlace &aPlace)
{
    Assign(aPlace);
    FGUID = aPlace.FGUID;
    FID = aPlace.FID;
    FIncludedBy = aPlace.FIncludedBy;
    FShortCut = aPlace.FShortCut;
}

void TTaskPlace::UpdateModificationStamp()
{
    if (FZUVDataBase != nullptr)
        FZUVDataBase->UpdatePlaceModificationStamp(this, false);
}

// Each block was added by a later stream version, and a stream of version N holds all the blocks
// up to N. LoadFromStream must read the same fields in the same order under the same version
// tests, because nothing in the stream marks where a field begins.
void TTaskPlace::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    WriteInt32(aStream, FID);
    WriteStreamString(aStream, FCaption);
    WriteStreamIntList(aStream, FIncludedIDs);
    if (aStreamVersion >= 2)
    {
        FOpenCloseSchedule.SaveToStream(aStream, aStreamVersion);
        WriteStreamString(aStream, FNotes);
    }
    if (aStreamVersion >= 5)
    {
        WriteBool(aStream, FDoNotShowInFilter);
        WriteBool(aStream, FDoNotShowInSelector);
        // Ten filler bytes, one word and two integers, which the reader skips as 2 + 2 * 4. Their
        // size must not change, or the fields after them shift.
        WriteWord(aStream, 0);
        WriteInt32(aStream, 0);
        WriteInt32(aStream, 0);
    }
    if (aStreamVersion >= 6)
        WriteStreamString(aStream, FReductionOutlookCategory);
    if (aStreamVersion >= 8)
    {
        WriteInt64(aStream, FModificationStamp);
        WriteGUID(aStream, FGUID);
    }
    if (aStreamVersion >= 14)
    {
        WriteWord(aStream, FShortCut);
        WriteDateTime(aStream, FDefaultTimeRequired);
        WriteInt32(aStream, FDefaultEffort);
    }
    if (aStreamVersion >= 20)
    {
        WriteDouble(aStream, FLatitude);
        WriteDouble(aStream, FLongitude);
        WriteInt32(aStream, FRadius);
    }
    if (aStreamVersion >= 44)
    {
        WriteBool(aStream, FNotifyWhenArrive);
        WriteBool(aStream, FNotifyWhenLeave);
    }
}

// The last occurrence of each ID stays, in list order: [3, 5, 3] gives [5, 3].
static void RemoveDuplicatesKeepLast(QList<qint32> &aIDs)
{
    QSet<qint32> seen;
    QList<qint32> kept;
    // Going backwards makes the last occurrence the first one met, and prepending restores the
    // list order.
    for (qsizetype i = aIDs.size() - 1; i >= 0; --i)
        if (!seen.contains(aIDs[i]))
        {
            seen.insert(aIDs[i]);
            kept.prepend(aIDs[i]);
        }
    aIDs = kept;
}

void TTaskPlace::LoadFromStream(QIODevice &aStream, int aStreamVersion)
{
    FID = ReadInt32(aStream);
    FCaption = ReadStreamString(aStream);
    ReadStreamIntList(aStream, FIncludedIDs);
    // Later code can then count on one entry per ID, whatever the stream held.
    RemoveDuplicatesKeepLast(FIncludedIDs);
    if (aStreamVersion >= 2)
    {
        FOpenCloseSchedule.LoadFromStream(aStream, aStreamVersion);
        FNotes = ReadStreamString(aStream);
    }
    if (aStreamVersion >= 5)
    {
        FDoNotShowInFilter = ReadBool(aStream);
        FDoNotShowInSelector = ReadBool(aStream);
        SkipBytes(aStream, 2 + 2 * 4);
    }
    if (aStreamVersion >= 6)
        FReductionOutlookCategory = ReadStreamString(aStream);
    if (aStreamVersion >= 8)
    {
        // Blocks absent from an older stream leave the fields as the constructor set them, so a
        // version 7 stream keeps the stamp given at creation.
        FModificationStamp = ReadInt64(aStream);
        FGUID = ReadGUID(aStream);
    }
    if (aStreamVersion >= 14)
    {
        FShortCut = ReadWord(aStream);
        FDefaultTimeRequired = ReadDateTime(aStream);
        FDefaultEffort = ReadInt32(aStream);
    }
    if (aStreamVersion >= 20)
    {
        FLatitude = ReadDouble(aStream);
        FLongitude = ReadDouble(aStream);
        FRadius = ReadInt32(aStream);
    }
    if (aStreamVersion >= 44)
    {
        FNotifyWhenArrive = ReadBool(aStream);
        FNotifyWhenLeave = ReadBool(aStream);
    }
    // The database is told only after the last field has been read, so it sees the complete
    // record. A read that throws earlier never gets here.
    if (aStreamVersion >= 7 && FZUVDataBase != nullptr)
        FZUVDataBase->PlaceLoadedFromStream(this);
}

// ---- TTaskPlacesList ------------------------------------------------------------------------

TTaskPlacesList::TTaskPlacesList(IAttributeDatabaseServices *aTavoroDataBase) : FZUVDataBase(aTavoroDataBase)
{
}

TTaskPlacesList::~TTaskPlacesList()
{
    Clear();
}

TTaskPlace *TTaskPlacesList::AddNewItem(const QString &aName)
{
    // Ownership passes to the list and the returned pointer is only a view of the item. The static
    // cast holds because the item was created here as a TTaskPlace.
    return static_cast<TTaskPlace *>(InsertNewItem(std::make_unique<TTaskPlace>(FZUVDataBase), aName));
}

TTaskPlace *TTaskPlacesList::FindByID(qint32 aPlaceID) const
{
    // A cast of null stays null, so a missing ID gives null and callers must test for it.
    return dynamic_cast<TTaskPlace *>(TAttributeList::FindByID(aPlaceID));
}

TTaskPlace *TTaskPlacesList::FindPlaceByName(const QString &aPlaceName, const TTaskPlace *aTaskPlaceToSkip) const
{
    return dynamic_cast<TTaskPlace *>(FindByName(aPlaceName, aTaskPlaceToSkip));
}

TTaskPlace *TTaskPlacesList::FindPlaceByGUID(const TGUID &aGUID) const
{
    return dynamic_cast<TTaskPlace *>(FindByGUID(aGUID));
}

TTaskPlace *TTaskPlacesList::GetTaskPlace(int aIndex) const
{
    return static_cast<TTaskPlace *>(GetAttributeItem(aIndex));
}

void TTaskPlacesList::PutTaskPlace(int aIndex, std::unique_ptr<TTaskPlace> aValue)
{
    PutAttributeItem(aIndex, std::move(aValue));
}

std::unique_ptr<TAttributeItem> TTaskPlacesList::RemovePlace(qint32 aPlaceID, bool bDestroy)
{
    return RemoveItem(aPlaceID, bDestroy);
}

TTaskPlace *TTaskPlacesList::InsertPlace(std::unique_ptr<TTaskPlace> &&aTaskPlace)
{
    if (!aTaskPlace)
        return nullptr;
    // Tasks and included lists refer to places by ID, so two places with one ID would make those
    // references ambiguous. The argument is an rvalue reference and is moved from only at the
    // append, so after this exception the caller still owns the place.
    if (const TTaskPlace *existing = FindByID(aTaskPlace->ID()))
        throw TZUVInternalError(QStringLiteral("Can not insert place: \"") + aTaskPlace->Caption()
                                + QStringLiteral("\". Place ") + existing->Caption() + QStringLiteral(" with same ID=")
                                + QString::number(aTaskPlace->ID()) + QStringLiteral(" already exists."));
    return static_cast<TTaskPlace *>(AppendItem(std::move(aTaskPlace)));
}

void TTaskPlacesList::RemoveFromIDList(QList<qint32> &aIDList, qint32 aIDToRemove)
{
    aIDList.removeAll(aIDToRemove);
}

void TTaskPlacesList::RemovePlaceFromIncluded(qint32 aPlaceID, qint64 aModifTimeStamp)
{
    for (int i = 0; i < Count(); ++i)
    {
        TTaskPlace *place = GetTaskPlace(i);
        // Places stamped later than the given time keep the reference. With a limit of 500, a
        // place stamped 500 loses it and one stamped 501 does not.
        if (place->ModificationStamp() <= aModifTimeStamp)
            RemoveFromIDList(place->IncludedIDs(), aPlaceID);
    }
}

QString TTaskPlacesList::PlacesIDListToStr(QList<qint32> &aPlacesIdList, const QString &aSeparator,
                                           const QString &aPrefix, bool aReductionCategoryOnly)
{
    if (aPlacesIdList.isEmpty())
        return QString();
    // A single known ID needs no sorting, so this path returns before the lock is taken. A single
    // unknown ID goes on to the loop, where it is removed and gives an empty text.
    if (aPlacesIdList.size() == 1 && !aReductionCategoryOnly)
        if (const TTaskPlace *place = FindByID(aPlacesIdList.first()))
            return aPrefix + place->Caption();

    // FSortedList is a member used as a work area, so two calls at once would mix their captions.
    // The lock is held until the result is built.
    QMutexLocker lock(&FPlacesListCriticalSection);
    QString result;
    FSortedList.Clear();
    // IDs without a place are removed from the caller's own list, so a caller that must not change
    // passes a copy. Running backwards keeps the indexes still to be visited valid after a
    // removal.
    for (qsizetype i = aPlacesIdList.size() - 1; i >= 0; --i)
    {
        const TTaskPlace *place = FindByID(aPlacesIdList[i]);
        if (place == nullptr)
        {
            aPlacesIdList.removeAt(i);
            continue;
        }
        if (!aReductionCategoryOnly)
            FSortedList.Add(place->Caption());
        else if (!place->ReductionOutlookCategory().isEmpty())
            result += aPrefix + place->ReductionOutlookCategory();
    }
    for (int i = 0; i < FSortedList.Count(); ++i)
    {
        // The separator goes between captions and gets a blank of its own: Shop and Home with ","
        // and prefix "@" give "@Home, @Shop".
        if (i > 0)
            result += aSeparator + QLatin1Char(' ');
        result += aPrefix + FSortedList[i];
    }
    return result;
}

void TTaskPlacesList::SaveToStream(QIODevice &aStream, int aStreamVersion) const
{
    // The next ID is stored ahead of the records, so that it survives even when the place with the
    // highest ID has been deleted.
    WriteInt32(aStream, NextID());
    WriteInt32(aStream, Count());
    for (int i = 0; i < Count(); ++i)
        GetTaskPlace(i)->SaveToStream(aStream, aStreamVersion);
}

void TTaskPlacesList::LoadFromStream(QIODevice &aStream, int aStreamVersion)
{
    const qint32 nextID = ReadInt32(aStream);
    // A count of zero or below reads no records, and the list ends up empty.
    const qint32 count = ReadInt32(aStream);
    // The smallest record is ID, caption length and included count.
    if (count > 0)
        CheckStreamRemaining(aStream, static_cast<qint64>(count) * 12);

    // Read aside first, so that a damaged record leaves the list as it was. Contexts that
    // never joined the list go away without deletion records.
    std::vector<std::unique_ptr<TTaskPlace>> places;
    try
    {
        for (qint32 i = 0; i < count; ++i)
        {
            places.push_back(std::make_unique<TTaskPlace>(FZUVDataBase));
            places.back()->LoadFromStream(aStream, aStreamVersion);
        }
    }
    catch (...)
    {
        // The places are destroyed by hand while the bulk scope is alive, because their
        // destructors notify the database. Left to stack unwinding, they would go only after the
        // scope had ended.
        TAttributeBulkDeletionScope bulk(FZUVDataBase);
        places.clear();
        throw;
    }

    // The old content is given up only now, when all records have been read without an exception.
    Clear();
    for (auto &place : places)
        AppendItem(std::move(place));
    // Set after the appends, so that the stored value is the one that remains.
    SetNextID(nextID);

    // References to unknown places can be dropped only when the whole list is filled, since a
    // place may include one that comes later in the stream. The inner loop runs backwards because
    // it removes while it goes.
    for (int i = 0; i < Count(); ++i)
    {
        QList<qint32> &ids = GetTaskPlace(i)->IncludedIDs();
        for (qsizetype k = ids.size() - 1; k >= 0; --k)
            if (FindByID(ids[k]) == nullptr)
                ids.removeAt(k);
    }
    UpdateIncludedBy(QStringLiteral(";"));
}

void TTaskPlacesList::SaveToXML(TXMLNode aXMLNodeParent, const QList<TTaskPlace *> *aContextsExportList) const
{
    const QString minusOne = QStringLiteral("-1");
    for (int i = 0; i < Count(); ++i)
    {
        TTaskPlace *place = GetTaskPlace(i);
        // A null export list means that the whole list is written; otherwise places are matched by
        // pointer, so it must hold pointers from this very list.
        if (aContextsExportList != nullptr && !aContextsExportList->contains(place))
            continue;
        TXMLNode node = aXMLNodeParent.AddChild(QStringLiteral("TaskPlace"));
        node.SetAttribute(QStringLiteral("Caption"), place->Caption());
        // Attributes are written only when they differ from the default that LoadFromXML assumes
        // for a missing one: false for the flags, 0 for the hotkey, -1000 for the coordinates and
        // -1 for the radius. Change such a default in both places.
        if (place->DoNotShowInFilter())
            node.SetAttribute(QStringLiteral("DoNotShowInToDoFilter"), minusOne);
        if (place->DoNotShowInSelector())
            node.SetAttribute(QStringLiteral("DoNotShowInPlaceSelector"), minusOne);
        if (place->ShortCut() != 0)
            node.SetAttribute(QStringLiteral("Hotkey"), QString::number(place->ShortCut()));
        if (place->Latitude() != -1000)
            node.SetAttribute(QStringLiteral("Latitude"), FloatToInvariantTextDigits(6, place->Latitude()));
        if (place->Longitude() != -1000)
            node.SetAttribute(QStringLiteral("Longitude"), FloatToInvariantTextDigits(6, place->Longitude()));
        if (place->Radius() != -1)
            node.SetAttribute(QStringLiteral("Radius"), QString::number(place->Radius()));
        if (place->NotifyWhenArrive())
            node.SetAttribute(QStringLiteral("NotifyWhenArrive"), minusOne);
        if (place->NotifyWhenLeave())
            node.SetAttribute(QStringLiteral("NotifyWhenLeave"), minusOne);
        place->OpenCloseSchedule().SaveToXML(node);
        if (!place->Notes().isEmpty())
            node.AddChild(QStringLiteral("Note")).SetText(place->Notes());
        // Inclusion is written by caption, as IDs need not agree between databases. An included
        // place is named here even if the export list leaves it out, and loading then creates it
        // with just its name.
        for (qint32 id : place->IncludedIDs())
            if (const TTaskPlace *included = FindByID(id))
                node.AddChild(QStringLiteral("Includes")).SetAttribute(QStringLiteral("Place"), included->Caption());
    }
}

void TTaskPlacesList::LoadFromXML(TXMLNode aXMLNodeParent, const QString &aVersion, bool aIgnoreIfExists)
{
    // Files of earlier versions say nothing about location, so those fields of an existing place
    // are left alone instead of being reset to the defaults.
    const bool withLocation = !aVersion.isEmpty() && QString::compare(aVersion, QStringLiteral("1.2")) >= 0;
    // Contexts created in this load as the target of an "Includes": their own element is read
    // even when existing contexts are to be left alone.
    QSet<const TTaskPlace *> createdAsIncluded;

    for (const TXMLNode &node : aXMLNodeParent.Children())
    {
        const QString name = node.AttributeOr(QStringLiteral("Caption"));
        // Places are matched by caption. An existing one is updated in place, or skipped together
        // with its inclusions when aIgnoreIfExists is set.
        TTaskPlace *place = FindPlaceByName(name);
        if (place == nullptr)
            place = AddNewItem(name);
        else if (aIgnoreIfExists && !createdAsIncluded.contains(place))
            continue;

        place->SetDoNotShowInFilter(GetXMLAttrBoolDef(node, QStringLiteral("DoNotShowInToDoFilter"), false));
        place->SetDoNotShowInSelector(GetXMLAttrBoolDef(node, QStringLiteral("DoNotShowInPlaceSelector"), false));
        place->SetShortCut(static_cast<TShortCut>(GetXMLAttrIntDef(node, QStringLiteral("Hotkey"), 0)));
        place->OpenCloseSchedule().LoadFromXML(node, false);
        if (withLocation)
        {
            place->SetLatitude(GetXMLAttrFloatDef(node, QStringLiteral("Latitude"), -1000));
            place->SetLongitude(GetXMLAttrFloatDef(node, QStringLiteral("Longitude"), -1000));
            place->SetRadius(GetXMLAttrIntDef(node, QStringLiteral("Radius"), -1));
            place->SetNotifyWhenArrive(GetXMLAttrBoolDef(node, QStringLiteral("NotifyWhenArrive"), false));
            place->SetNotifyWhenLeave(GetXMLAttrBoolDef(node, QStringLiteral("NotifyWhenLeave"), false));
        }
        const TXMLNode note = node.Child(QStringLiteral("Note"));
        // A missing note keeps the notes the place already has, whereas a missing flag or hotkey
        // attribute resets the field to its default.
        if (!note.IsNull())
            place->SetNotes(note.Text());

        for (const TXMLNode &child : node.Children())
        {
            if (!SameText(child.NodeName(), QStringLiteral("Includes")))
                continue;
            const QString includedName = child.AttributeOr(QStringLiteral("Place"));
            if (includedName.isEmpty())
                continue;
            // The target may come later in the file. If Home includes Garden before Garden's own
            // element, Garden is created here with only its name, and its element fills in the
            // rest when the outer loop reaches it.
            TTaskPlace *included = FindPlaceByName(includedName);
            if (included == nullptr)
            {
                included = AddNewItem(includedName);
                createdAsIncluded.insert(included);
            }
            // Inclusions are only added; those an existing place had before the load remain.
            place->AddIncludedItem(included);
        }
    }
    // Runs after the outer loop, when the inclusions of all loaded places are known.
    UpdateIncludedBy(QStringLiteral(";"));
}
