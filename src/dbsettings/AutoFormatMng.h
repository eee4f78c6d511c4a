#pragma once

#include "model/ColorCodingTypes.h"
#include "filters/FilterManager.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/OwnedList.h"
#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TImageLibraryManager;
class TTaskNode;

// Auto-format rules: a look and an icon that tasks get when a filter condition holds for them.

class TAutoFormatItem
{
public:
    static constexpr int StreamVersion = 2;

    TAutoFormatItem();
    TAutoFormatItem(const TAutoFormatItem &) = delete;
    TAutoFormatItem &operator=(const TAutoFormatItem &) = delete;

    const QString &Name() const { return FName; }
    void SetName(const QString &aValue) { FName = aValue; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    bool FormatEnabled() const { return FFormatEnabled; }
    void SetFormatEnabled(bool aValue) { FFormatEnabled = aValue; }
    bool IconEnabled() const { return FIconEnabled; }
    void SetIconEnabled(bool aValue) { FIconEnabled = aValue; }
    const recColorCodingIcon &IconStruct() const { return FIconStruct; }
    recColorCodingIcon &IconStruct() { return FIconStruct; }
    void SetIconStruct(const recColorCodingIcon &aValue) { FIconStruct = aValue; }
    const IZUVFilterManagerPtr &Condition() const { return FCondition; }
    recColorCodingData &Format() { return FFormat; }
    const recColorCodingData &Format() const { return FFormat; }
    const TOnImportExportReplaceDataValue &OnImportExportReplaceDataValue() const
    {
        return FOnImportExportReplaceDataValue;
    }
    void SetOnImportExportReplaceDataValue(const TOnImportExportReplaceDataValue &aValue)
    {
        FOnImportExportReplaceDataValue = aValue;
    }

    // Only version 2 can be written; the caller owns the string-encoding mode.
    void SaveToStream(QIODevice &aStream, int aVersion) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToXML(TXMLNode aElement, const TImageLibraryManager *aImageLibrary) const;
    void LoadFromXML(const TXMLNode &aElement, TImageLibraryManager *aImageLibrary, const IZUVFieldDefsPtr &aFieldDef,
                     QStringList *aErrors);
    // A copy through the binary form; the replacement handler is not copied.
    void Assign(const TAutoFormatItem &aSource);

private:
    bool FEnabled = true;
    QString FName;
    IZUVFilterManagerPtr FCondition;
    recColorCodingData FFormat;
    bool FFormatEnabled = false;
    bool FIconEnabled = false;
    recColorCodingIcon FIconStruct;
    TOnImportExportReplaceDataValue FOnImportExportReplaceDataValue;
};

// The rules in evaluation order; owns them.
class TAutoFormatItems
{
public:
    TAutoFormatItems() = default;
    ~TAutoFormatItems() { Clear(); }
    TAutoFormatItems(const TAutoFormatItems &) = delete;
    TAutoFormatItems &operator=(const TAutoFormatItems &) = delete;

    // Takes ownership and hands the rule the replacement handler.
    int Add(TAutoFormatItem *aItem);
    // Frees every rule.
    void Clear();
    // Forgets the rules without freeing them.
    void RemoveAllItems() { FItems.ReleaseAll(); }
    int Count() const { return FItems.Count(); }
    TAutoFormatItem *Items(int aIndex) const { return FItems.Items(aIndex); }
    int IndexOf(const TAutoFormatItem *aItem) const { return FItems.IndexOf(aItem); }
    // Removes the rule when listed and frees it in any case.
    void RemoveAndFree(TAutoFormatItem *aItem) { FItems.RemoveAndFree(aItem); }
    // Removes the entry without freeing the rule.
    void Extract(int aIndex) { static_cast<void>(FItems.Extract(aIndex).release()); }

    const TOnImportExportReplaceDataValue &OnImportExportReplaceDataValue() const
    {
        return FOnImportExportReplaceDataValue;
    }
    void SetOnImportExportReplaceDataValue(const TOnImportExportReplaceDataValue &aValue)
    {
        FOnImportExportReplaceDataValue = aValue;
    }

    void SaveToStream(QIODevice &aStream, int aVersion) const;
    void LoadFromStream(QIODevice &aStream);

private:
    TOwnedList<TAutoFormatItem> FItems;
    TOnImportExportReplaceDataValue FOnImportExportReplaceDataValue;
};

class TAutoFormatManager
{
public:
    static constexpr int StreamVersion = 2;

    TAutoFormatManager(const IZUVFieldDefsPtr &aFieldDef, const QString &aFilterObjName);
    TAutoFormatManager(const TAutoFormatManager &) = delete;
    TAutoFormatManager &operator=(const TAutoFormatManager &) = delete;

    TAutoFormatItems &AutoFormatItems() { return FAutoFormatItems; }
    const TAutoFormatItems &AutoFormatItems() const { return FAutoFormatItems; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool aValue) { FEnabled = aValue; }
    const std::function<void()> &OnChange() const { return FOnChange; }
    void SetOnChange(std::function<void()> aValue) { FOnChange = std::move(aValue); }
    const IZUVFieldDefsPtr &IZUVFieldDef() const { return FIZUVFieldDef; }
    const QString &FilterObjName() const { return FFilterObjName; }

    // Frees all rules; Enabled becomes true.
    void Clear();
    // Removes aItem when listed and frees it in either case.
    void RemoveFreeAutoFormatItem(TAutoFormatItem *aItem);
    void RemoveAllItems() { FAutoFormatItems.RemoveAllItems(); }

    // Fills the properties pResultColorCoding leaves unset from the formats of the matching
    // rules, the first rule in list order winning each property. True when a rule applied.
    bool EvaluateColorCodingFormat(TTaskNode *aTaskNode, recColorCodingData &pResultColorCoding);
    // Appends references to the icons of the matching rules (the first rule per position);
    // the entries stay valid while the rules live.
    bool EvaluateColorCodingIcons(TTaskNode *aTaskNode, std::unique_ptr<TColorCodingIconList> &aColorCodingIcons);

    void SaveToStream(QIODevice &aStream, int aVersion) const;
    void LoadFromStream(QIODevice &aStream);
    void SaveToFile(const QString &aFileName) const;
    void LoadFromFile(const QString &aFileName);
    void Assign(const TAutoFormatManager &aSource);

    void SaveToXML(TXMLNode aXMLNodeParent, const TImageLibraryManager *aImageLibrary) const;
    // Returns the number of rules read; a null parent changes nothing and gives 0.
    int LoadFromXML(const TXMLNode &aXMLNodeParent, TImageLibraryManager *aImageLibrary, QStringList *aErrors);

private:
    bool ConditionHolds(const TAutoFormatItem &aItem, TTaskNode *aTaskNode) const;
    void RebuildOldConditions();

    std::function<void()> FOnChange;
    TAutoFormatItems FAutoFormatItems;
    bool FEnabled = true;
    IZUVFieldDefsPtr FIZUVFieldDef;
    QString FFilterObjName;
};

// True when the condition of a filter manager holds for aData, through an evaluator built
// from its filter stream over the accessors of the filter object aFilterObjName.
bool FilterConditionHolds(IZUVFilterManager &aCondition, const QString &aFilterObjName, void *aData);
