/*
 * Holds the state of a filter panel and carries it between memory, a versioned binary stream and
 * XML. Both loaders start from Clear and then change the defaults in which their format differs,
 * so a field that the input lacks still ends with a known value. The XML writer leaves out values
 * equal to the XML reader's starting values, so those two methods have to change together. Context
 * and flag IDs cross into XML as list item names and are looked up again on reading.
 * GetFilteringExpression turns the effort and time-required bounds into script text; the other
 * fields do not enter that text.
 */
#include "dbsettings/ToDoFilterUIControlsData.h"

#include "model/SettingsXML.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"
#include "model/ListAttributes.h"

namespace {

// The list names under which contexts and flags are looked up, in both directions, by NameOfID and
// AddIDOfName.
const QString KContextsList = QStringLiteral("contexts");
const QString KFlagsList = QStringLiteral("flags");
// These two texts stand in the XML for the special IDs that are not looked up in a list. Writer
// and reader compare against the same constants, so changing one makes older XML fall through to
// the lookup by name.
const QString KAllText = QStringLiteral("(all)");
const QString KNoneText = QStringLiteral("(none)");

void ReadBoolAttr(const TXMLNode &aNode, const char *aName, bool &aValue)
{
    ReadXMLAttrBool(aNode, QString::fromLatin1(aName), aValue);
}

// Goes through a local int because the reader fills an int by reference. aValue changes only when
// the read reports success, so the caller's default survives a missing attribute.
void ReadIntAttr(const TXMLNode &aNode, const char *aName, qint32 &aValue)
{
    int v = aValue;
    if (ReadXMLAttrInt(aNode, QString::fromLatin1(aName), v))
        aValue = v;
}

// A missing attribute keeps the caller's value, while a present one always overwrites it, with 0
// passed as the fallback for text that is not a number.
void ReadFloatAttr(const TXMLNode &aNode, const char *aName, double &aValue)
{
    if (const std::optional<QString> text = aNode.Attribute(QString::fromLatin1(aName)))
        aValue = InvariantTextToFloatDef(*text, 0);
}

// The name of a list item for the XML form; empty when the list has no such ID.
bool NameOfID(const QString &aList, qint32 aID, QString &aName)
{
    // An ID may point to an item that its list does not hold. Turning the exception into false
    // lets SaveToXML skip that one entry and go on with the rest.
    try {
        aName = ProviderListFieldGetNameByID(aList, aID);
        return true;
    } catch (const TExAttrNameNotFound &) {
        return false;
    }
}

// Adds the ID of a named list item; an unknown name goes to aErrors and fails the read.
void AddIDOfName(const QString &aList, const QString &aName, QList<qint32> &aTarget, QStringList *aErrors,
                 bool &aResult)
{
    // The lookup runs before the append, so a name that is not found leaves aTarget as it was.
    // aResult is only ever set to false here, which lets one flag collect the outcome of many
    // calls.
    try {
        aTarget.append(ProviderListFieldGetIDByName(aList, aName));
    } catch (const TExAttrNameNotFound &e) {
        if (aErrors)
            aErrors->append(e.Message());
        aResult = false;
    }
}

} // namespace

// Gives every field its starting value. The constructor and both loaders rely on this, so a new
// field has to be reset here too, or a reload would keep the value of the previous filter.
void ToDoFilterUIData::Clear()
{
    ToDoActionFilter = tdafAll;
    // -1 means no bound, because 0 is a real effort value: GetFilteringExpression tests for >= 0.
    EffortMin = -1;
    EffortMax = -1;
    DateTimeMin = 0;
    DateTimeMinStr.clear();
    DateTimeMax = 0;
    DateTimeMaxStr.clear();
    HideUndated = false;
    // Here 0 means no bound, unlike the effort fields.
    TimeRequiredMin = 0;
    TimeRequiredMax = 0;
    Contexts.clear();
    IncludeClosedContexts = true;
    OperationAND = true;
    UseAdvancedFilter = false;
    UseHierarchy = true;
    IncludeParentTasks = true;
    IncludeChildTasks = false;
    ProcessIncludedBranch = false;
    HighlightMatched = false;
    InitColorCodingData(HighlightMatchedFormat);
    // Has to follow the initialisation of the structure, which would otherwise be free to
    // overwrite it.
    HighlightMatchedFormat.Bold = 1;
    HideCompletedTasksDateTimeOrCode = HideCompletedNotSet;
    TextFilterStr.clear();
    TextFilterCaption = true;
    TextFilterNotes = true;
    TextFilterContexts = false;
    TextFilterTextTag = false;
    DependenciesGuids.clear();
    Dependencies = true;
    DependenciesLinks = true;
    Flags.clear();
}

// Collects one bracketed term for each bound that is set and joins them with AND. With EffortMin
// 20 and EffortMax 80 the result is "(Effort>=20) AND (Effort<=80)"; with no bounds it is an empty
// string, which the caller has to handle.
QString ToDoFilterUIData::GetFilteringExpression() const
{
    // Half a minute of slack either side, so that a bound typed in minutes matches its own value.
    constexpr double halfMinute = 1.0 / 2880.0;
    QStringList terms;
    if (EffortMin >= 0)
        terms << QStringLiteral("(Effort>=%1)").arg(EffortMin);
    if (EffortMax >= 0)
        terms << QStringLiteral("(Effort<=%1)").arg(EffortMax);
    // Times are fractions of a day. A lower bound of 15 minutes is 15/1440, about 0.010417, and
    // less the slack it becomes about 0.010069, which is 14.5 minutes. The comparison then
    // tolerates rounding in the stored value.
    if (TimeRequiredMin > 0)
        terms << QStringLiteral("(TimeRequiredMin>=%1)").arg(FloatToInvariantText(TimeRequiredMin - halfMinute));
    if (TimeRequiredMax > 0)
        terms << QStringLiteral("(TimeRequiredMax<=%1)").arg(FloatToInvariantText(TimeRequiredMax + halfMinute));
    return terms.join(QStringLiteral(" AND "));
}

// Writes the fields in exactly the order in which LoadFromStream reads them. The stream carries no
// field names, so a new field may only go at the end, behind a higher version number.
void ToDoFilterUIData::SaveToStream(QIODevice &aStream, qint32 aStreamVersion) const
{
    // Refused before the first byte is written, so a wrong version leaves the stream untouched.
    if (aStreamVersion != 5 && aStreamVersion != 6)
        throw Exception(QStringLiteral("Internal error: incorrect save stream version: %1").arg(aStreamVersion));
    WriteInt32(aStream, aStreamVersion);
    WriteInt32(aStream, ToDoActionFilter);
    WriteInt32(aStream, EffortMin);
    WriteInt32(aStream, EffortMax);
    WriteDouble(aStream, DateTimeMin);
    WriteStreamString(aStream, DateTimeMinStr);
    WriteDouble(aStream, DateTimeMax);
    WriteStreamString(aStream, DateTimeMaxStr);
    WriteDouble(aStream, TimeRequiredMin);
    WriteDouble(aStream, TimeRequiredMax);
    WriteStreamIntList(aStream, Contexts);
    WriteBool(aStream, IncludeClosedContexts);
    WriteBool(aStream, UseAdvancedFilter);
    // 2
    WriteBool(aStream, HideUndated);
    WriteBool(aStream, OperationAND);
    // 3
    WriteBool(aStream, UseHierarchy);
    WriteBool(aStream, IncludeParentTasks);
    WriteBool(aStream, IncludeChildTasks);
    WriteBool(aStream, ProcessIncludedBranch);
    WriteBool(aStream, HighlightMatched);
    // The format structure has its own version, fixed at 5 for both panel versions.
    SaveToStreamCodingStructure(HighlightMatchedFormat, aStream, 5);
    // 4
    WriteDouble(aStream, HideCompletedTasksDateTimeOrCode);
    // 5
    WriteStreamString(aStream, TextFilterStr);
    WriteBool(aStream, TextFilterCaption);
    WriteBool(aStream, TextFilterNotes);
    WriteBool(aStream, TextFilterContexts);
    WriteStreamGUIDList(aStream, DependenciesGuids);
    WriteBool(aStream, Dependencies);
    WriteBool(aStream, DependenciesLinks);
    WriteStreamIntList(aStream, Flags);
    // The one difference between the two versions: version 5 ends after the flags, and a reader of
    // that version would take an extra byte for the start of whatever follows.
    if (aStreamVersion >= 6)
        WriteBool(aStream, TextFilterTextTag);
}

// Each version block adds to the earlier ones: a version 3 record runs through the blocks for 1, 2
// and 3 and leaves the rest as set before reading. On an exception the object keeps whatever was
// read up to then.
void ToDoFilterUIData::LoadFromStream(QIODevice &aStream)
{
    Clear();
    // Records older than the hierarchy switch showed flat lists.
    UseHierarchy = false;
    const qint32 version = ReadInt32(aStream);
    // A newer record may hold fields of unknown length, and reading on would misplace everything
    // after it in the enclosing stream.
    if (version > StreamVersion)
        throw Exception(QStringLiteral("Filter data version mismatch"));
    if (version >= 1) {
        // The stream holds 32 bits but the enum is one byte wide, so only the low byte is kept.
        // The value is not checked against the named states.
        ToDoActionFilter = static_cast<TToDoActionFilter>(static_cast<quint8>(ReadInt32(aStream)));
        EffortMin = ReadInt32(aStream);
        EffortMax = ReadInt32(aStream);
        DateTimeMin = ReadDouble(aStream);
        DateTimeMinStr = ReadStreamString(aStream);
        DateTimeMax = ReadDouble(aStream);
        DateTimeMaxStr = ReadStreamString(aStream);
        TimeRequiredMin = ReadDouble(aStream);
        TimeRequiredMax = ReadDouble(aStream);
        ReadStreamIntList(aStream, Contexts);
        IncludeClosedContexts = ReadBool(aStream);
        UseAdvancedFilter = ReadBool(aStream);
    }
    if (version >= 2) {
        HideUndated = ReadBool(aStream);
        OperationAND = ReadBool(aStream);
    }
    if (version >= 3) {
        // Replaces the false set at the top, which therefore stays in force only for versions
        // below 3.
        UseHierarchy = ReadBool(aStream);
        IncludeParentTasks = ReadBool(aStream);
        IncludeChildTasks = ReadBool(aStream);
        ProcessIncludedBranch = ReadBool(aStream);
        HighlightMatched = ReadBool(aStream);
        LoadFromStreamCodingStructure(HighlightMatchedFormat, aStream);
    }
    if (version >= 4)
        HideCompletedTasksDateTimeOrCode = ReadDouble(aStream);
    if (version >= 5) {
        TextFilterStr = ReadStreamString(aStream);
        TextFilterCaption = ReadBool(aStream);
        TextFilterNotes = ReadBool(aStream);
        TextFilterContexts = ReadBool(aStream);
        ReadStreamGUIDList(aStream, DependenciesGuids);
        Dependencies = ReadBool(aStream);
        DependenciesLinks = ReadBool(aStream);
        ReadStreamIntList(aStream, Flags);
    }
    if (version >= 6)
        TextFilterTextTag = ReadBool(aStream);
}

// Each condition below mirrors the value LoadFromXML starts from, not the one Clear sets, wherever
// the two differ. If a default changes on one side only, an omitted attribute comes back as a
// different value.
void ToDoFilterUIData::SaveToXML(TXMLNode aXMLNodeParent) const
{
    TXMLNode &n = aXMLNodeParent;
    // tdafActive is the XML default, whereas Clear sets tdafAll, so tdafAll is written out as 4.
    if (ToDoActionFilter != tdafActive)
        WriteXMLAttrInt(n, QStringLiteral("ActionFlt"), ToDoActionFilter);
    if (EffortMin != -1)
        WriteXMLAttrInt(n, QStringLiteral("EffMin"), EffortMin);
    if (EffortMax != -1)
        WriteXMLAttrInt(n, QStringLiteral("EffMax"), EffortMax);
    if (DateTimeMin != 0)
        n.SetAttribute(QStringLiteral("DTmin"), FloatToInvariantText(DateTimeMin));
    if (DateTimeMax != 0)
        n.SetAttribute(QStringLiteral("DTmax"), FloatToInvariantText(DateTimeMax));
    if (!DateTimeMinStr.isEmpty())
        n.SetAttribute(QStringLiteral("DTminS"), DateTimeMinStr);
    if (!DateTimeMaxStr.isEmpty())
        n.SetAttribute(QStringLiteral("DTmaxS"), DateTimeMaxStr);
    if (HideUndated)
        WriteXMLAttrBool(n, QStringLiteral("HideUndated"), true);
    if (TimeRequiredMin != 0)
        n.SetAttribute(QStringLiteral("TimeReqMin"), FloatToInvariantText(TimeRequiredMin));
    if (TimeRequiredMax != 0)
        n.SetAttribute(QStringLiteral("TimeReqMax"), FloatToInvariantText(TimeRequiredMax));
    if (!IncludeClosedContexts)
        WriteXMLAttrBool(n, QStringLiteral("InclClosedCntx"), false);
    if (UseAdvancedFilter)
        WriteXMLAttrBool(n, QStringLiteral("UseAdvFlt"), true);
    if (!OperationAND)
        WriteXMLAttrInt(n, QStringLiteral("ContextOperation"), 0);
    // Written when true although true is the cleared value, because LoadFromXML starts from false.
    if (UseHierarchy)
        WriteXMLAttrBool(n, QStringLiteral("UseHierarchy"), true);
    if (!IncludeParentTasks)
        WriteXMLAttrBool(n, QStringLiteral("IncludeParents"), false);
    if (IncludeChildTasks)
        WriteXMLAttrBool(n, QStringLiteral("IncludeChild"), true);
    if (ProcessIncludedBranch)
        WriteXMLAttrBool(n, QStringLiteral("ProcessInclBranch"), true);
    if (HighlightMatched)
        WriteXMLAttrBool(n, QStringLiteral("HighlightMatched"), true);
    if (HideCompletedTasksDateTimeOrCode != HideCompletedNotSet)
        n.SetAttribute(QStringLiteral("HideCompleted"), FloatToInvariantText(HideCompletedTasksDateTimeOrCode));
    // The four switches matter only together with a search text, and then all four are written,
    // since the reader turns each one off before it looks for its attribute.
    if (!TextFilterStr.isEmpty()) {
        n.SetAttribute(QStringLiteral("TextFilterStr"), TextFilterStr);
        WriteXMLAttrBool(n, QStringLiteral("TextFilterCaption"), TextFilterCaption);
        WriteXMLAttrBool(n, QStringLiteral("TextFilterNotes"), TextFilterNotes);
        WriteXMLAttrBool(n, QStringLiteral("TextFilterContexts"), TextFilterContexts);
        WriteXMLAttrBool(n, QStringLiteral("TextFilterTextTag"), TextFilterTextTag);
    }
    // Both switches are left out when there are no dependencies; the reader then keeps the cleared
    // value true for each.
    if (!DependenciesGuids.empty()) {
        WriteXMLAttrBool(n, QStringLiteral("Dependencies"), Dependencies);
        WriteXMLAttrBool(n, QStringLiteral("DepLinks"), DependenciesLinks);
    }

    // The spelling of this element name is part of the format: LoadFromXML asks for the same one.
    TXMLNode format = n.AddChild(QStringLiteral("HightlightFormat"));
    SaveToXMLCodingStructure(HighlightMatchedFormat, format);
    // The special IDs are tested first, as they have fixed texts. An ID without a name is left out
    // silently, so the XML can hold fewer contexts than the list.
    for (qint32 id : Contexts) {
        QString name;
        if (id == FilterContextAll)
            name = KAllText;
        else if (id == FilterContextNone)
            name = KNoneText;
        else if (!NameOfID(KContextsList, id, name))
            continue;
        n.AddChild(QStringLiteral("Cntx")).SetText(name);
    }
    for (qint32 id : Flags) {
        QString name;
        if (id == FilterFlagNone)
            name = KNoneText;
        else if (!NameOfID(KFlagsList, id, name))
            continue;
        n.AddChild(QStringLiteral("Flag")).SetText(name);
    }
    for (const TGUID &guid : DependenciesGuids)
        n.AddChild(QStringLiteral("Depend")).SetText(GUIDToStrAlways(guid));
}

// Reads as much as it can: an unknown name makes the result false, but the remaining entries are
// still loaded. Lists are filled by appending, which depends on Clear having emptied them.
bool ToDoFilterUIData::LoadFromXML(const TXMLNode &aXMLNodeParent, QStringList *aErrors)
{
    Clear();
    // The defaults of the XML form.
    ToDoActionFilter = tdafActive;
    UseHierarchy = false;
    // The object is usable even then, holding the XML defaults set above.
    if (aXMLNodeParent.IsNull())
        return false;
    const TXMLNode &n = aXMLNodeParent;
    bool result = true;

    // Read through a qint32, because the helper takes its target by reference and the enum is only
    // one byte wide.
    qint32 action = ToDoActionFilter;
    ReadIntAttr(n, "ActionFlt", action);
    ToDoActionFilter = static_cast<TToDoActionFilter>(static_cast<quint8>(action));
    ReadIntAttr(n, "EffMin", EffortMin);
    ReadIntAttr(n, "EffMax", EffortMax);
    ReadFloatAttr(n, "DTmin", DateTimeMin);
    ReadFloatAttr(n, "DTmax", DateTimeMax);
    DateTimeMinStr = n.AttributeOr(QStringLiteral("DTminS"));
    DateTimeMaxStr = n.AttributeOr(QStringLiteral("DTmaxS"));
    ReadBoolAttr(n, "HideUndated", HideUndated);
    ReadFloatAttr(n, "TimeReqMin", TimeRequiredMin);
    ReadFloatAttr(n, "TimeReqMax", TimeRequiredMax);
    ReadBoolAttr(n, "InclClosedCntx", IncludeClosedContexts);
    ReadBoolAttr(n, "UseAdvFlt", UseAdvancedFilter);
    // Any number except 0 means AND, and a missing attribute leaves the cleared value, which is
    // also AND.
    qint32 operation = 1;
    if (n.HasAttribute(QStringLiteral("ContextOperation"))) {
        ReadIntAttr(n, "ContextOperation", operation);
        OperationAND = operation != 0;
    }
    ReadBoolAttr(n, "UseHierarchy", UseHierarchy);
    ReadBoolAttr(n, "IncludeParents", IncludeParentTasks);
    ReadBoolAttr(n, "IncludeChild", IncludeChildTasks);
    ReadBoolAttr(n, "ProcessInclBranch", ProcessIncludedBranch);
    ReadBoolAttr(n, "HighlightMatched", HighlightMatched);
    ReadFloatAttr(n, "HideCompleted", HideCompletedTasksDateTimeOrCode);
    TextFilterStr = n.AttributeOr(QStringLiteral("TextFilterStr"));
    // Turned off here because Clear leaves two of them on; an absent attribute thus means off.
    TextFilterCaption = false;
    TextFilterNotes = false;
    TextFilterContexts = false;
    TextFilterTextTag = false;
    ReadBoolAttr(n, "TextFilterCaption", TextFilterCaption);
    ReadBoolAttr(n, "TextFilterNotes", TextFilterNotes);
    ReadBoolAttr(n, "TextFilterContexts", TextFilterContexts);
    ReadBoolAttr(n, "TextFilterTextTag", TextFilterTextTag);

    LoadFromXMLCodingStructure(HighlightMatchedFormat, n.Child(QStringLiteral("HightlightFormat")));

    for (const TXMLNode &child : n.ChildrenNamed(QStringLiteral("Cntx"))) {
        const QString text = child.Text();
        if (text == KAllText)
            Contexts.append(FilterContextAll);
        else if (text == KNoneText)
            Contexts.append(FilterContextNone);
        else
            AddIDOfName(KContextsList, text, Contexts, aErrors, result);
    }
    for (const TXMLNode &child : n.ChildrenNamed(QStringLiteral("Flag"))) {
        const QString text = child.Text();
        if (text == KNoneText)
            Flags.append(FilterFlagNone);
        else
            AddIDOfName(KFlagsList, text, Flags, aErrors, result);
    }
    ReadBoolAttr(n, "Dependencies", Dependencies);
    ReadBoolAttr(n, "DepLinks", DependenciesLinks);
    for (const TXMLNode &child : n.ChildrenNamed(QStringLiteral("Depend"))) {
        TGUID guid;
        // Text that is not a GUID is skipped without a message and without changing the result,
        // unlike an unknown context or flag name.
        if (TryStrToGUID(Trim(child.Text()), guid))
            DependenciesGuids.push_back(guid);
    }
    return result;
}
