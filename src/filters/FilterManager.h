#pragma once

#include "filters/FilterScript.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/XmlLayer.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A stored filter: the rule tree (rules on the fields of a filter object, joined by AND/OR,
// with negatable groups) in binary form, the expression text built from it, and the compiled
// program with the fields it reads. Persisted as a "qzfs" filter stream and as "RootRule" XML.

enum TZUVLinkExprType : quint8 { letAnd = 0, letOr = 1 };

// One rule of the tree.
struct TZuvFilterRecData
{
    QString Field;           // 8-bit on disk
    quint32 Condition = 0;   // index into the condition table
    QByteArray Evalue;       // Int32 field-type index + the value editor's stream value; empty: no operand
    TZUVLinkExprType LinkExpr = letAnd;
    bool DoNot = false;      // negates a group
    // The caption a rule read from XML gave a condition the table does not know, so that the
    // rule can be written out again; empty for a known condition.
    QString ConditionName;
};

// The two halves of an Evalue.
struct TNodeDataRec
{
    quint32 NDRaTypeIndex = 0xFFFFFFFFu; // all bits set when Evalue is shorter than 4 bytes
    QByteArray NDRaData;
};
TNodeDataRec SplitEvalue(const QByteArray &aEvalue);
QByteArray MakeEvalue(PZUVTypeInfo aType, const QByteArray &aStreamValue);

// Int32 field length, field, Int32 condition, Int32 value length, value, link byte, not
// byte, 4 reserved zero bytes; then, only for a ConditionName, its Int32 length and UTF-8
// bytes (readers that stop at the reserved bytes ignore them).
QByteArray PackFilterRecData(const TZuvFilterRecData &aData);
// Reads up to the not byte; raises EReadError when the data is cut short. A condition name
// after the reserved bytes is taken when it is whole, else ignored.
TZuvFilterRecData UnpackFilterRecData(const QByteArray &aPacked);

// ---- Rule tree ---------------------------------------------------------------------------

class IExpressionNode;
using IExpressionNodePtr = std::shared_ptr<IExpressionNode>;

class IExpressionNode
{
public:
    virtual ~IExpressionNode() = default;
    virtual bool GetActive() const = 0;
    virtual bool IsRoot() const = 0;
    virtual bool GetIsExpanded() const = 0;
    virtual int GetChildCount() const = 0;
    virtual const TZuvFilterRecData *FilterData() const = 0;
    virtual IExpressionNodePtr GetFirstChild() const = 0;
    // None for the last child and for the root.
    virtual IExpressionNodePtr GetNextSibling() const = 0;
    virtual bool GetDoNot() const = 0;
    virtual QString GetField() const = 0;
    virtual QByteArray GetEvalue() const = 0;
    virtual qint32 GetCondition() const = 0;
    virtual TZUVLinkExprType GetLinkExpression() const = 0;
};

class IInternalExpressionNode;
using IInternalExpressionNodePtr = std::shared_ptr<IInternalExpressionNode>;

class IInternalExpressionNode : public IExpressionNode
{
public:
    virtual void DeleteParent() = 0;
    virtual void SetIsActive(bool aValue) = 0;
    virtual void SetIsExpanded(bool aValue) = 0;
    virtual void SetFilterData(const TZuvFilterRecData &aValue) = 0;
    virtual IInternalExpressionNodePtr AddChild() = 0;
};

// A node holds its children; the parent is a plain back pointer that a going node clears in
// its children, so children still referenced elsewhere become roots.
class TExpressionNode : public IInternalExpressionNode, public std::enable_shared_from_this<TExpressionNode>
{
public:
    static std::shared_ptr<TExpressionNode> Create(TExpressionNode *aParent);
    static std::shared_ptr<TExpressionNode> Create(TExpressionNode *aParent, const TZuvFilterRecData &aFilterData,
                                                   bool aIsActive, bool aIsExpanded);
    ~TExpressionNode() override;
    TExpressionNode(const TExpressionNode &) = delete;
    TExpressionNode &operator=(const TExpressionNode &) = delete;

    bool GetActive() const override { return FIsActive; }
    bool IsRoot() const override { return FParent == nullptr; }
    bool GetIsExpanded() const override { return FIsExpanded; }
    int GetChildCount() const override { return static_cast<int>(FChilds.size()); }
    const TZuvFilterRecData *FilterData() const override { return &FFilterData; }
    IExpressionNodePtr GetFirstChild() const override;
    IExpressionNodePtr GetNextSibling() const override;
    bool GetDoNot() const override { return FFilterData.DoNot; }
    QString GetField() const override { return FFilterData.Field; }
    QByteArray GetEvalue() const override { return FFilterData.Evalue; }
    qint32 GetCondition() const override { return static_cast<qint32>(FFilterData.Condition); }
    TZUVLinkExprType GetLinkExpression() const override { return FFilterData.LinkExpr; }

    void DeleteParent() override;
    void SetIsActive(bool aValue) override { FIsActive = aValue; }
    void SetIsExpanded(bool aValue) override { FIsExpanded = aValue; }
    void SetFilterData(const TZuvFilterRecData &aValue) override { FFilterData = aValue; }
    IInternalExpressionNodePtr AddChild() override;

    const std::vector<std::shared_ptr<TExpressionNode>> &Children() const { return FChilds; }
    // A group has at least one active child; otherwise the node's own rule is its condition.
    bool IsGroup() const;

private:
    TExpressionNode() = default;

    TZuvFilterRecData FFilterData;
    std::vector<std::shared_ptr<TExpressionNode>> FChilds;
    TExpressionNode *FParent = nullptr;
    int FIndex = -1;
    bool FIsActive = false;
    bool FIsExpanded = false;
};
using TExpressionNodePtr = std::shared_ptr<TExpressionNode>;

// Deepest rule tree the readers accept.
constexpr int kMaxRuleTreeDepth = 200;

// The rule tree in binary form: marker byte 1, then the root (state 255) and its children.
QByteArray WriteVisualDesignData(const TExpressionNode &aRoot);
// Rebuilds the tree of design data; bad data raises "Unknown stream format" or EReadError.
TExpressionNodePtr ReadVisualDesignData(const QByteArray &aData);

enum class TExpressionTextForm { Script, Display };
// The condition of a leaf, or the bracketed conditions of a group's active children joined
// by their link words; aLinkFlag appends this node's own link word.
QString BuildExpressionText(const TExpressionNode *aNode, bool aLinkFlag, TExpressionTextForm aForm);
// The stored expression ("true" when the root has no active child) and its program text.
void RuleTreeToFilterProgram(const TExpressionNode &aRoot, QString &aExpression, QString &aProgram);

// ---- Manager -----------------------------------------------------------------------------

// Rewrites a rule's "DataValue" on XML import and export; an empty result keeps the value.
using TOnImportExportReplaceDataValue =
    std::function<QString(const QString &aField, const QString &oldValue, bool bImport)>;

class IZUVFilterManager
{
public:
    virtual ~IZUVFilterManager() = default;
    virtual std::shared_ptr<IZUVFilterManager> GetSelf() = 0;
    virtual void SaveToStream(QIODevice &aStream) = 0;
    // Replaces all four stored values; a damaged stream raises and changes nothing.
    virtual void LoadFromStream(QIODevice &aStream) = 0;
    // Adds a "RootRule" child with the rule tree (nothing without design data).
    virtual void SaveToXML(TXMLNode aXMLNodeParent) = 0;
    // Reads the "RootRule" child, rebuilds design data and expression and compiles them
    // against aFieldDef. False (with lines in aErrors, when given) when anything failed.
    virtual bool LoadFromXML(TXMLNode aXMLNodeParent, const IZUVFieldDefsPtr &aFieldDef, QStringList *aErrors) = 0;
    // The interactive rule editor belongs to the host application: always raises.
    virtual bool VisualSetup(const IZUVFieldDefsPtr &aFields, const QString &aTitle) = 0;
    virtual QString GetVisualExpression() = 0;
    // Compiles the complete program text; a compile error raises and keeps the old program.
    virtual void SetupQuery(const IZUVFieldDefsPtr &aFields, const QString &aQuery) = 0;
    // The filter selects everything.
    virtual bool IsVisualFilterEmpty() = 0;
    virtual TOnImportExportReplaceDataValue GetOnImportExportReplaceDataValue() const = 0;
    virtual void SetOnImportExportReplaceDataValue(const TOnImportExportReplaceDataValue &aValue) = 0;
};
using IZUVFilterManagerPtr = std::shared_ptr<IZUVFilterManager>;

class TRemObjFilterManager : public IZUVFilterManager,
                             public IRemObjCompilerSupport,
                             public std::enable_shared_from_this<TRemObjFilterManager>
{
public:
    TRemObjFilterManager() = default;

    std::shared_ptr<IZUVFilterManager> GetSelf() override { return shared_from_this(); }
    void SaveToStream(QIODevice &aStream) override;
    void LoadFromStream(QIODevice &aStream) override;
    void SaveToXML(TXMLNode aXMLNodeParent) override;
    bool LoadFromXML(TXMLNode aXMLNodeParent, const IZUVFieldDefsPtr &aFieldDef, QStringList *aErrors) override;
    bool VisualSetup(const IZUVFieldDefsPtr &aFields, const QString &aTitle) override;
    QString GetVisualExpression() override { return FVisualExpression; }
    void SetupQuery(const IZUVFieldDefsPtr &aFields, const QString &aQuery) override;
    bool IsVisualFilterEmpty() override;
    TOnImportExportReplaceDataValue GetOnImportExportReplaceDataValue() const override
    {
        return FOnImportExportReplaceDataValue;
    }
    void SetOnImportExportReplaceDataValue(const TOnImportExportReplaceDataValue &aValue) override
    {
        FOnImportExportReplaceDataValue = aValue;
    }

    IZUVFieldDefsPtr GetInternalFields() override { return FInternalFields; }
    TZUVStringFieldDefs *GetInternalUsedFields() override { return FInternalUsedFields.get(); }

    const QByteArray &ExecData() const { return FExecData; }
    const QByteArray &UsedFields() const { return FUsedFields; }
    const QByteArray &VisualDesignData() const { return FVisualDesignData; }

private:
    void VisualDesignDataToXML(QIODevice &aData, TXMLNode aElement, int aDepth);
    void CallReplaceHook(TXMLNode aElement, bool bImport);
    void LoadRuleTreeFromXML(TXMLNode aElement, TExpressionNode &aNode, QStringList *aErrors, bool &aError,
                             int aDepth);

    QByteArray FExecData;
    QByteArray FUsedFields;
    QByteArray FVisualDesignData;
    QString FVisualExpression;
    TOnImportExportReplaceDataValue FOnImportExportReplaceDataValue;
    std::shared_ptr<TZUVStringFieldDefs> FInternalUsedFields;
    IZUVFieldDefsPtr FInternalFields;
};

// The factory registered with RegisterFilterManagerFactory.
std::shared_ptr<IZUVFilterManager> CreateRemObjFilterManager();

// Start-up of the filter manager: the value editors, the condition table, the evaluator unit
// and the manager factory. Calling it again does nothing.
void InitFilterManagerUnit();
