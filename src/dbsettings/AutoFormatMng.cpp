/*
 * Decides which look and icons a task gets by testing it against the filter conditions of a list
 * of rules, with earlier rules taking precedence. The manager owns the rules and stores them as a
 * binary block or as XML; copies go through the binary form. Rules read and write strings in
 * whatever encoding mode is in force, so the manager, or a rule's own Assign, sets that mode
 * around them. Loading replaces the rules present, and blocks older than version 2 also have their
 * conditions compiled again.
 */
#include "dbsettings/AutoFormatMng.h"
#include "foundation/SafeSave.h"

#include "dbsettings/ImageLibrary.h"
#include "model/SettingsXML.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterScript.h"
#include "foundation/StreamCopy.h"
#include "foundation/Exceptions.h"
#include "foundation/StrUtils.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QFile>
#include <set>

namespace {

const QString KAutoFormatItem = QStringLiteral("AutoFormatItem");

// Inserts the item's heading (after an empty line) in front of the lines it added.
void InsertErrorsHeading(QStringList *aErrors, qsizetype aNoted, const QString &aHeading)
{
    // No lines added since aNoted means no errors for this item, hence no heading.
    if (!aErrors || aErrors->size() <= aNoted)
        return;
    // Both inserts use the same index, so the second pushes the first down: with aNoted at 2, the
    // empty line ends at 2, the heading at 3 and the first error at 4.
    aErrors->insert(aNoted, aHeading);
    aErrors->insert(aNoted, QString());
}

} // namespace

bool FilterConditionHolds(IZUVFilterManager &aCondition, const QString &aFilterObjName, void *aData)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    aCondition.SaveToStream(buffer);
    // Saving leaves the position at the end of the buffer; without going back, the evaluator would
    // find nothing to read.
    buffer.seek(0);
    // Compiled afresh each time: no evaluator outlives the test.
    IZUVFilterEvaluatorPtr evaluator = CreateFilterEvaluator(&buffer, GetObjectFields(aFilterObjName));
    return evaluator->Evaluate(aData);
}

// ---- TAutoFormatItem ---------------------------------------------------------------------

TAutoFormatItem::TAutoFormatItem()
    : FCondition(CreateFilterManager())
{
    InitColorCodingData(FFormat);
    InitColorCodingIcon(FIconStruct);
}

void TAutoFormatItem::SaveToStream(QIODevice &aStream, int aVersion) const
{
    // Refused before anything of the rule is written.
    if (aVersion != StreamVersion)
        throw TZUVInternalError(QStringLiteral("Internal error: incorrect save stream version: ") +
                                QString::number(aVersion));
    WriteStreamString(aStream, FName);
    WriteBool(aStream, FEnabled);
    FCondition->SaveToStream(aStream);
    WriteBool(aStream, FFormatEnabled);
    SaveToStreamCodingStructure(FFormat, aStream, 5);
    WriteBool(aStream, FIconEnabled);
    SaveToStreamIconStructure(FIconStruct, aStream);
}

// Reads no version of its own, as the manager reads one for the whole block. The order of reads
// must mirror SaveToStream.
void TAutoFormatItem::LoadFromStream(QIODevice &aStream)
{
    FName = ReadStreamString(aStream);
    FEnabled = ReadBool(aStream);
    FCondition->LoadFromStream(aStream);
    FFormatEnabled = ReadBool(aStream);
    LoadFromStreamCodingStructure(FFormat, aStream);
    FIconEnabled = ReadBool(aStream);
    LoadFromStreamIconStructure(FIconStruct, aStream);
}

void TAutoFormatItem::SaveToXML(TXMLNode aElement, const TImageLibraryManager *aImageLibrary) const
{
    aElement.SetAttribute(QStringLiteral("Name"), FName);
    // Each switch is written only when it differs from what LoadFromXML assumes for a missing
    // attribute: true for Enabled, false for the other two.
    if (!FEnabled)
        WriteXMLAttrBool(aElement, QStringLiteral("Enabled"), false);
    if (FFormatEnabled)
        WriteXMLAttrBool(aElement, QStringLiteral("FormatEnabled"), true);
    if (FIconEnabled)
        WriteXMLAttrBool(aElement, QStringLiteral("IconEnabled"), true);

    // Handed over right before the export, so the condition works with the handler the rule holds
    // now; LoadFromXML does the same before the import.
    FCondition->SetOnImportExportReplaceDataValue(FOnImportExportReplaceDataValue);
    FCondition->SaveToXML(aElement.AddChild(QStringLiteral("Condition")));
    // The look and the icon settings are written even when switched off, so they survive a round
    // trip.
    TXMLNode fmt = aElement.AddChild(QStringLiteral("Fmt"));
    SaveToXMLCodingStructure(FFormat, fmt);
    TXMLNode ico = aElement.AddChild(QStringLiteral("Ico"));
    SaveToXMLIconStructure(FIconStruct, ico);
    // An index the library does not hold has no picture to carry.
    if (FIconEnabled && FIconStruct.IconIndex != -1 && aImageLibrary && FIconStruct.IconIndex >= 0 &&
        FIconStruct.IconIndex < aImageLibrary->Count()) {
        // An index means something only within one library, so the picture itself travels, with
        // its caption.
        QString caption;
        QByteArray base64;
        aImageLibrary->GetIconInBase64Format(FIconStruct.IconIndex, caption, base64);
        TXMLNode data = aElement.AddChild(QStringLiteral("IcoData"));
        data.SetAttribute(QStringLiteral("Caption"), caption);
        data.SetText(QString::fromLatin1(base64));
    }
}

void TAutoFormatItem::LoadFromXML(const TXMLNode &aElement, TImageLibraryManager *aImageLibrary,
                                  const IZUVFieldDefsPtr &aFieldDef, QStringList *aErrors)
{
    FName = aElement.AttributeOr(QStringLiteral("Name"));
    bool value = true;
    // value counts only when the attribute was read; otherwise the default applies, so a result
    // left over from an earlier read cannot slip in.
    FEnabled = ReadXMLAttrBool(aElement, QStringLiteral("Enabled"), value) ? value : true;
    FCondition->SetOnImportExportReplaceDataValue(FOnImportExportReplaceDataValue);
    FCondition->LoadFromXML(aElement.Child(QStringLiteral("Condition")), aFieldDef, aErrors);
    FFormatEnabled = ReadXMLAttrBool(aElement, QStringLiteral("FormatEnabled"), value) ? value : false;
    LoadFromXMLCodingStructure(FFormat, aElement.Child(QStringLiteral("Fmt")));
    FIconEnabled = ReadXMLAttrBool(aElement, QStringLiteral("IconEnabled"), value) ? value : false;
    LoadFromXMLIconStructure(FIconStruct, aElement.Child(QStringLiteral("Ico")));
    // The index just read belongs to the library of whoever wrote the XML. It is dropped, and a
    // valid one can come only from the picture below.
    FIconStruct.IconIndex = -1;
    const TXMLNode data = aElement.Child(QStringLiteral("IcoData"));
    if (data.IsNull() || !aImageLibrary)
        return;
    try {
        FIconStruct.IconIndex = aImageLibrary->FindAddIconFromBase64Format(
            data.Text().toLatin1(), data.AttributeOr(QStringLiteral("Caption")));
    } catch (const Exception &e) {
        // A picture that cannot be taken in costs the rule its icon only; the name, condition and
        // look already read stay.
        FIconStruct.IconIndex = -1;
        if (aErrors)
            aErrors->append(e.Message());
    }
}

void TAutoFormatItem::Assign(const TAutoFormatItem &aSource)
{
    // The rule's stream methods set no encoding themselves, so this scope makes the writing and
    // the reading half of the copy agree.
    TStreamEncodingScope encoding(2);
    AssignThroughStream(*this, aSource, StreamVersion);
}

// ---- TAutoFormatItems --------------------------------------------------------------------

int TAutoFormatItems::Add(TAutoFormatItem *aItem)
{
    // The handler is passed on at this moment only: one set on the list later reaches just the
    // rules added after that.
    aItem->SetOnImportExportReplaceDataValue(FOnImportExportReplaceDataValue);
    FItems.Add(std::unique_ptr<TAutoFormatItem>(aItem));
    return Count() - 1;
}

void TAutoFormatItems::Clear()
{
    FItems.Clear();
}

void TAutoFormatItems::SaveToStream(QIODevice &aStream, int aVersion) const
{
    WriteInt32(aStream, Count());
    for (const auto &item : FItems)
        item->SaveToStream(aStream, aVersion);
}

void TAutoFormatItems::LoadFromStream(QIODevice &aStream)
{
    // Frees the present rules, so pointers to them or to their icons, such as those collected by
    // EvaluateColorCodingIcons, are invalid from here on.
    Clear();
    const qint32 count = ReadInt32(aStream);
    // Each rule is added before it is read, so a cut-off stream leaves nothing unowned.
    for (qint32 i = 0; i < count; ++i) {
        auto *item = new TAutoFormatItem();
        Add(item);
        item->LoadFromStream(aStream);
    }
}

// ---- TAutoFormatManager ------------------------------------------------------------------

TAutoFormatManager::TAutoFormatManager(const IZUVFieldDefsPtr &aFieldDef, const QString &aFilterObjName)
    : FIZUVFieldDef(aFieldDef), FFilterObjName(aFilterObjName)
{
}

void TAutoFormatManager::Clear()
{
    FAutoFormatItems.Clear();
    FEnabled = true;
}

void TAutoFormatManager::RemoveFreeAutoFormatItem(TAutoFormatItem *aItem)
{
    FAutoFormatItems.RemoveAndFree(aItem);
}

bool TAutoFormatManager::ConditionHolds(const TAutoFormatItem &aItem, TTaskNode *aTaskNode) const
{
    return FilterConditionHolds(*aItem.Condition(), FFilterObjName, aTaskNode);
}

bool TAutoFormatManager::EvaluateColorCodingFormat(TTaskNode *aTaskNode, recColorCodingData &pResultColorCoding)
{
    if (!FEnabled)
        return false;
    bool applied = false;
    for (int i = 0; i < FAutoFormatItems.Count(); ++i) {
        const TAutoFormatItem &item = *FAutoFormatItems.Items(i);
        // The cheap tests come first because ConditionHolds saves the condition and builds an
        // evaluator on each call. A rule with nothing left to contribute is skipped untested and
        // does not count as applied. If rule 1 has filled one property, a matching rule 2 that
        // sets this and another supplies only the other.
        if (!item.Enabled() || !item.FormatEnabled() || !ColorCodingDataAddsFields(item.Format(), pResultColorCoding))
            continue;
        if (ConditionHolds(item, aTaskNode)) {
            FillUnsetColorCodingData(item.Format(), pResultColorCoding);
            applied = true;
        }
    }
    return applied;
}

bool TAutoFormatManager::EvaluateColorCodingIcons(TTaskNode *aTaskNode,
                                                  std::unique_ptr<TColorCodingIconList> &aColorCodingIcons)
{
    if (!FEnabled)
        return false;
    // Covers this call only; icons already in a list passed in do not block a position.
    std::set<qint8> taken;
    bool added = false;
    for (int i = 0; i < FAutoFormatItems.Count(); ++i) {
        const TAutoFormatItem &item = *FAutoFormatItems.Items(i);
        const qint8 position = item.IconStruct().IconPos;
        // A negative position excludes the rule. Of three matching rules at positions 0, 0 and 1,
        // the first and third are added; if the first does not match, the second gets position 0.
        if (!item.Enabled() || !item.IconEnabled() || position < 0 || taken.count(position))
            continue;
        if (ConditionHolds(item, aTaskNode)) {
            // Created on the first match, so a null list stays null when no rule adds an icon.
            if (!aColorCodingIcons)
                aColorCodingIcons = std::make_unique<TColorCodingIconList>();
            aColorCodingIcons->push_back(&item.IconStruct());
            taken.insert(position);
            added = true;
        }
    }
    return added;
}

void TAutoFormatManager::SaveToStream(QIODevice &aStream, int aVersion) const
{
    TStreamEncodingScope encoding(2);
    // Goes ahead of all strings, because the loader needs it to choose their encoding.
    WriteByte(aStream, static_cast<quint8>(aVersion));
    WriteBool(aStream, FEnabled);
    FAutoFormatItems.SaveToStream(aStream, aVersion);
}

void TAutoFormatManager::LoadFromStream(QIODevice &aStream)
{
    const quint8 version = ReadByte(aStream);
    if (version > StreamVersion)
        throw ExNewerVersionOfFile(NewerRecordVersionMessage(QStringLiteral("autoformat stream format error.")));
    {
        // Older blocks hold their strings in the ANSI code page.
        TStreamEncodingScope encoding(version >= 2 ? 2 : 0);
        FEnabled = ReadBool(aStream);
        FAutoFormatItems.LoadFromStream(aStream);
    }
    // Done once the encoding scope for the old strings has ended.
    if (version < 2)
        RebuildOldConditions();
}

// Conditions of older blocks carry programs of a former script form: compile them again from
// their expression text; a rule whose condition cannot be rebuilt is switched off.
void TAutoFormatManager::RebuildOldConditions()
{
    for (int i = 0; i < FAutoFormatItems.Count(); ++i) {
        TAutoFormatItem &item = *FAutoFormatItems.Items(i);
        if (!item.Enabled())
            continue;
        try {
            const QString program = ExpressionToFilterProgram(item.Condition()->GetVisualExpression());
            item.Condition()->SetupQuery(FIZUVFieldDef, program);
        } catch (const std::exception &) {
            // The rule stays in the list with its name and look, and the loop goes on, so one bad
            // condition does not cost the others.
            item.SetEnabled(false);
        }
    }
}

void TAutoFormatManager::SaveToFile(const QString &aFileName) const
{
    SaveFileSafely(aFileName, [this](QIODevice &aFile) { SaveToStream(aFile, StreamVersion); });
}

void TAutoFormatManager::LoadFromFile(const QString &aFileName)
{
    QFile file(aFileName);
    // Thrown before anything is cleared, so the present rules survive a file that cannot be
    // opened.
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    LoadFromStream(file);
}

void TAutoFormatManager::Assign(const TAutoFormatManager &aSource)
{
    // Needs no encoding scope here, since the manager's stream methods set their own. Only the
    // switch and the rules are in the stream, so OnChange, the field definitions and the filter
    // object name stay those of the target.
    AssignThroughStream(*this, aSource, StreamVersion);
}

// Writes the rules but not the manager's own switch, which LoadFromXML leaves on through Clear.
void TAutoFormatManager::SaveToXML(TXMLNode aXMLNodeParent, const TImageLibraryManager *aImageLibrary) const
{
    for (int i = 0; i < FAutoFormatItems.Count(); ++i)
        FAutoFormatItems.Items(i)->SaveToXML(aXMLNodeParent.AddChild(KAutoFormatItem), aImageLibrary);
}

int TAutoFormatManager::LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibrary,
                                    QStringList *aErrors)
{
    if (aXMLNodeParent.IsNull())
        return 0;
    Clear();
    int count = 0;
    for (const TXMLNode &child : aXMLNodeParent.Children()) {
        // Other children are passed over and not counted, so the parent may hold more than rules.
        if (!SameText(child.NodeName(), KAutoFormatItem))
            continue;
        auto *item = new TAutoFormatItem();
        // Added before it is read, for two reasons: the list then owns it should reading throw,
        // and Add gives it the replacement handler its condition needs during the import.
        FAutoFormatItems.Add(item);
        // Marks where this rule's errors will start, so that its heading lands in front of them
        // and behind those of earlier rules.
        const qsizetype noted = aErrors ? aErrors->size() : 0;
        item->LoadFromXML(child, aImageLibrary, FIZUVFieldDef, aErrors);
        InsertErrorsHeading(aErrors, noted, QStringLiteral("Rule: \"") + item->Name() + QLatin1Char('"'));
        ++count;
    }
    return count;
}
