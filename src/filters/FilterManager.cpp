/*
 * Keeps a filter in four parts that belong together: compiled byte code, the fields it uses, the
 * packed rule tree and the expression text. From XML, the rules become a TExpressionNode tree,
 * which is packed, turned into expression text, wrapped into a program and compiled by SetupQuery.
 * Export to XML walks the packed bytes directly and builds no tree, so it has to follow the same
 * byte order as the tree writer and reader. Streams store the four parts as length-prefixed
 * blocks. Conditions, editors and field types must be registered before rules are handled, which
 * the start-up object at the end sees to.
 */
#include "filters/FilterManager.h"

#include "filters/FilterConditions.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterValueEditors.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QBuffer>
#include <QtEndian>
#include <cstring>
#include <optional>

namespace {

const char FilterStreamMagic[4] = {'q', 'z', 'f', 's'};
// Version 2 holds the expression text as UTF-8; LoadFromStream decodes the text of lower versions
// as ANSI and refuses higher ones.
constexpr qint32 FilterStreamVersion = 2;
constexpr quint8 DesignDataMarker = 1;
// Stands in the same byte as the active/inactive state, so one byte tells a root from a rule.
// After a root the child count follows at once; after a rule come the expanded byte and the packed
// record first.
constexpr quint8 StateRoot = 255;
constexpr quint8 StateActive = 1;
constexpr quint8 StateInactive = 0;
// State, expanded, packed length, child count: the least a written child takes.
constexpr qint64 MinNodeBytes = 10;

[[noreturn]] void UnknownStreamFormat()
{
    throw EReadError(QStringLiteral("Unknown stream format"));
}

// An Int32 length and that many bytes; a negative length or one beyond the data raises
// before anything is allocated.
QByteArray ReadBlock(QIODevice &aStream)
{
    const qint32 len = ReadInt32(aStream);
    if (len < 0)
        throw EReadError(QStringLiteral("Stream read error"));
    return ReadBytes(aStream, len);
}

// Counterpart of ReadBlock. The length prefix is an Int32, so the data has to fit that range.
void WriteBlock(QIODevice &aStream, const QByteArray &aData)
{
    WriteInt32(aStream, static_cast<qint32>(aData.size()));
    WriteBytes(aStream, aData);
}

// Writes a node before its children, depth first. A root with one childless rule of 30 packed
// bytes takes 1 + 4 bytes for the root and 1 + 1 + 4 + 30 + 4 for the rule, 45 in all.
// ReadExpressionNode and VisualDesignDataToXML depend on this order, so a change here has to be
// made in both.
void WriteExpressionNode(QIODevice &aStream, const TExpressionNode &aNode)
{
    if (aNode.IsRoot()) {
        WriteByte(aStream, StateRoot);
    } else {
        WriteByte(aStream, aNode.GetActive() ? StateActive : StateInactive);
        WriteByte(aStream, aNode.GetIsExpanded() ? 1 : 0);
        WriteBlock(aStream, PackFilterRecData(*aNode.FilterData()));
    }
    WriteInt32(aStream, aNode.GetChildCount());
    for (const TExpressionNodePtr &child : aNode.Children())
        WriteExpressionNode(aStream, *child);
}

// Checks a child count before anyone loops over it: a count of 1000 is accepted only if 10000 more
// bytes are there.
qint32 ReadChildCount(QIODevice &aStream)
{
    const qint32 count = ReadInt32(aStream);
    if (count < 0)
        UnknownStreamFormat();
    // The product is formed in 64 bits because a large Int32 count times 10 would overflow 32
    // bits.
    CheckStreamRemaining(aStream, qint64(count) * MinNodeBytes);
    return count;
}

// Bounds the recursion of the stream and XML readers, whose depth is dictated by the input. The
// root counts as 0, so rules at exactly kMaxRuleTreeDepth still pass and the next level raises.
void CheckDepth(int aDepth)
{
    if (aDepth > kMaxRuleTreeDepth)
        throw EReadError(QStringLiteral("Filter rule tree is nested too deeply"));
}

// Fills aNode with its children, starting at the child count: the caller has already consumed the
// node's own state byte and record. The loop does the same for each child before it recurses.
void ReadExpressionNode(QIODevice &aStream, TExpressionNode &aNode, int aDepth)
{
    CheckDepth(aDepth);
    const qint32 count = ReadChildCount(aStream);
    for (qint32 i = 0; i < count; ++i) {
        const quint8 state = ReadByte(aStream);
        // A root state is refused here, since a root may only stand at the top.
        if (state != StateActive && state != StateInactive)
            UnknownStreamFormat();
        const bool expanded = ReadByte(aStream) == 1;
        // Unpacked before AddChild, so a damaged record raises without leaving an empty child in
        // the tree.
        const TZuvFilterRecData data = UnpackFilterRecData(ReadBlock(aStream));
        auto child = std::static_pointer_cast<TExpressionNode>(aNode.AddChild());
        child->SetIsActive(state == StateActive);
        child->SetIsExpanded(expanded);
        child->SetFilterData(data);
        ReadExpressionNode(aStream, *child, aDepth + 1);
    }
}

// The operand text of a leaf in script or display form.
QString ValueText(const TZuvFilterRecData &aData, TExpressionTextForm aForm)
{
    // An Evalue shorter than its 4-byte type index means the rule has no operand, and the
    // condition is formatted with empty text.
    if (aData.Evalue.size() < 4)
        return QString();
    const TNodeDataRec rec = SplitEvalue(aData.Evalue);
    const PZUVTypeInfo type = IndexToFieldType(static_cast<qint32>(rec.NDRaTypeIndex));
    // In script form an exception from the editor goes on to the caller, because an operand that
    // cannot be expressed must stop the compilation. The display form only shows text, so there
    // the operand becomes empty instead.
    if (aForm == TExpressionTextForm::Script) {
        TZuvNodePropEditorPtr editor = CreatePropEditor(type, aData.Field, nullptr);
        editor->SetStreamValue(rec.NDRaData);
        return editor->GetSRCValue();
    }
    try {
        TZuvNodePropEditorPtr editor = CreatePropEditor(type, aData.Field, nullptr);
        editor->SetStreamValue(rec.NDRaData);
        return editor->GetDisplayValue();
    } catch (const Exception &) {
        return QString();
    }
}

// Looks at direct children only and is what makes a node a group.
bool HasActiveChild(const TExpressionNode &aNode)
{
    for (const TExpressionNodePtr &c : aNode.Children())
        if (c->GetActive())
            return true;
    return false;
}

// Reads one rule element; aProblem receives the message when the value was not accepted.
TZuvFilterRecData ReadRuleFromXML(const TXMLNode &aElement, const std::optional<QString> &aDataValue,
                                  QString &aProblem)
{
    TZuvFilterRecData data;
    data.Field = aElement.AttributeOr(QStringLiteral("Field"));
    const std::optional<QString> link = aElement.Attribute(QStringLiteral("LinkExpr"));
    // Only "OR", in any letter case and with surrounding blanks, gives letOr. A missing attribute
    // or other text means AND, which is why the export writes this attribute for OR alone.
    data.LinkExpr = link && SameText(Trim(*link), QStringLiteral("OR")) ? letOr : letAnd;
    data.DoNot = GetXMLAttrBoolDef(aElement, QStringLiteral("Not"), false);
    // Without a ConditionID the record keeps its initial condition; text that is no integer raises
    // and ends the whole import.
    if (const std::optional<QString> id = aElement.Attribute(QStringLiteral("ConditionID"))) {
        int value = 0;
        if (!TryDecimalTextToInt(Trim(*id), value))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(*id));
        data.Condition = static_cast<quint32>(value);
    }
    // A condition nobody registered cannot be compiled, but the rule is kept with the name it
    // came with, so that it can be written again.
    if (!FindExpressionInfo(data.Condition))
        data.ConditionName = aElement.AttributeOr(QStringLiteral("ConditionName"));
    // No DataValue leaves Evalue empty, the same state that the export writes without a DataValue.
    if (!aDataValue)
        return data;

    PZUVTypeInfo type = nullptr;
    // An explicit DataType wins over the type the condition itself prescribes, and an unregistered
    // name raises.
    if (const std::optional<QString> typeName = aElement.Attribute(QStringLiteral("DataType"))) {
        const qint32 index = FieldTypeNameToIndex(*typeName);
        if (index < 0)
            throw EZUVTypeException(QStringLiteral("type %1 not registered in ZUV").arg(*typeName));
        type = IndexToFieldType(index);
    } else {
        type = GetExpressionValueType(data.Condition);
    }
    TZuvNodePropEditorPtr editor = CreatePropEditor(type, data.Field, nullptr);
    try {
        editor->SetXMLValue(*aDataValue);
    } catch (const Exception &e) {
        // A value refused as XML text is handed over once more as display text, and the message
        // goes to the caller, who switches the rule off. An exception from this second attempt is
        // not caught here.
        editor->SetDisplayValue(*aDataValue);
        aProblem = e.Message();
    }
    data.Evalue = MakeEvalue(type, editor->GetStreamValue());
    return data;
}

} // namespace

// ---- Rule records ------------------------------------------------------------------------

TNodeDataRec SplitEvalue(const QByteArray &aEvalue)
{
    // Too short an input returns the record as constructed, without an error. Otherwise the bytes
    // 03 00 00 00 41 split into type index 3 and the single data byte 41.
    TNodeDataRec rec;
    if (aEvalue.size() < 4)
        return rec;
    rec.NDRaTypeIndex = qFromLittleEndian<quint32>(aEvalue.constData());
    rec.NDRaData = aEvalue.mid(4);
    return rec;
}

// Inverse of SplitEvalue: the type index as 4 little-endian bytes, then the editor's stream value
// unchanged.
QByteArray MakeEvalue(PZUVTypeInfo aType, const QByteArray &aStreamValue)
{
    QByteArray result(4, '\0');
    qToLittleEndian<qint32>(FieldTypeToIndex(aType), result.data());
    return result + aStreamValue;
}

// Layout: field name, condition, Evalue block, link byte, NOT byte, 4 reserved bytes and an
// optional name block. A 4-character ANSI field with an 8-byte Evalue and no name takes 8 + 4 + 12
// + 1 + 1 + 4 = 30 bytes. UnpackFilterRecData must read the parts in this order.
QByteArray PackFilterRecData(const TZuvFilterRecData &aData)
{
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    WriteStreamAnsiString(buffer, EncodeAnsi(aData.Field));
    WriteUInt32(buffer, aData.Condition);
    WriteBlock(buffer, aData.Evalue);
    WriteByte(buffer, aData.LinkExpr == letOr ? 1 : 0);
    WriteByte(buffer, aData.DoNot ? 1 : 0);
    WriteUInt32(buffer, 0);
    // Written only when there is a name, so a record without one ends with the reserved bytes.
    if (!aData.ConditionName.isEmpty())
        WriteBlock(buffer, aData.ConditionName.toUtf8());
    return result;
}

TZuvFilterRecData UnpackFilterRecData(const QByteArray &aPacked)
{
    // QBuffer needs a non-const array to work on; the copy shares its data with aPacked.
    QByteArray packed = aPacked;
    QBuffer buffer(&packed);
    buffer.open(QIODevice::ReadOnly);
    TZuvFilterRecData data;
    data.Field = DecodeAnsi(ReadBlock(buffer));
    data.Condition = ReadUInt32(buffer);
    data.Evalue = ReadBlock(buffer);
    const quint8 link = ReadByte(buffer);
    // Tested before the cast so that a stray byte cannot become an enum value beyond letOr.
    if (link > letOr)
        UnknownStreamFormat();
    data.LinkExpr = static_cast<TZUVLinkExprType>(link);
    // From here on a record may end without an error, as the tail is optional.
    data.DoNot = ReadByte(buffer) != 0;
    // Whatever follows the reserved bytes is only ours when it is a whole name block.
    if (StreamRemaining(buffer) >= 8) {
        // Eight bytes are the reserved four plus a length. With a 4-byte name 12 bytes remain at
        // first, and after both reads the length 4 equals the 4 bytes left. A tail that does not
        // match exactly is ignored.
        SkipBytes(buffer, 4);
        const qint32 len = ReadInt32(buffer);
        if (len >= 0 && len == StreamRemaining(buffer))
            data.ConditionName = QString::fromUtf8(ReadBytes(buffer, len));
    }
    return data;
}

// ---- Rule tree ---------------------------------------------------------------------------

TExpressionNodePtr TExpressionNode::Create(TExpressionNode *aParent)
{
    // The parent owns its children through shared pointers, while a child points back with a plain
    // pointer, so the two form no ownership cycle. FIndex is the position in the parent's list (2
    // for the third child) and stays right because children are only appended here.
    TExpressionNodePtr node(new TExpressionNode());
    if (aParent) {
        aParent->FChilds.push_back(node);
        node->FParent = aParent;
        node->FIndex = static_cast<int>(aParent->FChilds.size()) - 1;
    }
    return node;
}

TExpressionNodePtr TExpressionNode::Create(TExpressionNode *aParent, const TZuvFilterRecData &aFilterData,
                                           bool aIsActive, bool aIsExpanded)
{
    TExpressionNodePtr node = Create(aParent);
    node->FFilterData = aFilterData;
    node->FIsActive = aIsActive;
    node->FIsExpanded = aIsExpanded;
    return node;
}

// Someone else may still hold a child when its parent goes, so the back pointers are cleared
// rather than left dangling.
TExpressionNode::~TExpressionNode()
{
    for (const TExpressionNodePtr &child : FChilds)
        child->DeleteParent();
}

IExpressionNodePtr TExpressionNode::GetFirstChild() const
{
    return FChilds.empty() ? nullptr : FChilds.front();
}

// Finds the neighbour by the stored index, without searching. The last child, a root and a child
// detached by DeleteParent have none.
IExpressionNodePtr TExpressionNode::GetNextSibling() const
{
    if (!FParent || FIndex < 0 || FIndex + 1 >= static_cast<int>(FParent->FChilds.size()))
        return nullptr;
    return FParent->FChilds.at(static_cast<size_t>(FIndex + 1));
}

void TExpressionNode::DeleteParent()
{
    FParent = nullptr;
    FIndex = -1;
}

IInternalExpressionNodePtr TExpressionNode::AddChild()
{
    return Create(this);
}

// Inactive children do not count: a rule whose children are all switched off is treated as a leaf
// again and its own condition is used.
bool TExpressionNode::IsGroup() const
{
    return HasActiveChild(*this);
}

// The marker byte comes before the tree, so a root without rules packs to 1 + 1 + 4 = 6 bytes and
// the result is not empty even then.
QByteArray WriteVisualDesignData(const TExpressionNode &aRoot)
{
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    WriteByte(buffer, DesignDataMarker);
    WriteExpressionNode(buffer, aRoot);
    return result;
}

TExpressionNodePtr ReadVisualDesignData(const QByteArray &aData)
{
    QByteArray data = aData;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    ReadByte(buffer); // format marker
    // The root's state is consumed here because ReadExpressionNode begins at the child count.
    if (ReadByte(buffer) != StateRoot)
        UnknownStreamFormat();
    TExpressionNodePtr root = TExpressionNode::Create(nullptr);
    ReadExpressionNode(buffer, *root, 0);
    return root;
}

// Puts every node in parentheses and, with aLinkFlag, appends the node's own link operator. The
// link of a rule thus joins it to the next active one: active rules A (OR) and B (AND) under the
// root give "((A) OR (B))", and B's AND is not used.
QString BuildExpressionText(const TExpressionNode *aNode, bool aLinkFlag, TExpressionTextForm aForm)
{
    if (!aNode)
        return QString();
    QString text;
    if (aNode->IsGroup()) {
        const auto &children = aNode->Children();
        for (size_t i = 0; i < children.size(); ++i) {
            const TExpressionNode &child = *children[i];
            if (!child.GetActive())
                continue;
            // Looks past inactive siblings, because a link is only wanted when another active one
            // follows. With three children of which the last is inactive, the second gets no
            // operator that would be left dangling.
            bool activeFollows = false;
            for (size_t j = i + 1; j < children.size() && !activeFollows; ++j)
                activeFollows = children[j]->GetActive();
            // The negation of a group goes before the group's opening parenthesis, as in "NOT((A)
            // AND (B))", and so covers the group as a whole.
            if (child.IsGroup() && child.GetDoNot())
                text += QStringLiteral("NOT");
            text += BuildExpressionText(&child, activeFollows, aForm);
        }
    } else {
        // A leaf takes the script or display pattern of its condition and has the field name and
        // operand text put in.
        const TZuvFilterRecData &data = *aNode->FilterData();
        const TZUVExpressionInfo info = GetExpressionInfo(data.Condition);
        text = FormatCondition(aForm == TExpressionTextForm::Script ? info.PascalSrcFormat
                                                                    : info.DisplayExpressionFormat,
                               data.Field, ValueText(data, aForm));
    }
    text = QLatin1Char('(') + text + QLatin1Char(')');
    if (aLinkFlag)
        text += aNode->GetLinkExpression() == letOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    return text;
}

void RuleTreeToFilterProgram(const TExpressionNode &aRoot, QString &aExpression, QString &aProgram)
{
    // A root without active rules would be taken for a leaf by BuildExpressionText though it
    // carries no rule, so the expression becomes "true". IsVisualFilterEmpty recognises that very
    // text.
    aExpression = aRoot.IsGroup() ? BuildExpressionText(&aRoot, false, TExpressionTextForm::Script)
                                  : QStringLiteral("true");
    aProgram = ExpressionToFilterProgram(aExpression);
}

// ---- Manager: stream ---------------------------------------------------------------------

void TRemObjFilterManager::SaveToStream(QIODevice &aStream)
{
    // The order of the four blocks is fixed by LoadFromStream, and the UTF-8 text goes with the
    // version number written before it.
    WriteRaw(aStream, FilterStreamMagic, 4);
    WriteInt32(aStream, FilterStreamVersion);
    WriteBlock(aStream, FExecData);
    WriteBlock(aStream, FUsedFields);
    WriteBlock(aStream, FVisualDesignData);
    WriteBlock(aStream, FVisualExpression.toUtf8());
}

// Reads into locals and assigns the members only at the end, so a stream that raises midway leaves
// the manager with its former filter.
void TRemObjFilterManager::LoadFromStream(QIODevice &aStream)
{
    char magic[4] = {0, 0, 0, 0};
    if (aStream.read(magic, 4) != 4 || memcmp(magic, FilterStreamMagic, 4) != 0)
        throw EReadError(QStringLiteral("Invalid ZUV filter stream format"));
    const qint32 version = ReadInt32(aStream);
    if (version > FilterStreamVersion)
        throw EReadError(QStringLiteral("ZUV filter stream version mismatch"));
    QByteArray execData = ReadBlock(aStream);
    QByteArray usedFields = ReadBlock(aStream);
    const QByteArray designData = ReadBlock(aStream);
    const QByteArray expressionBytes = ReadBlock(aStream);
    const QString expression = version == FilterStreamVersion ? QString::fromUtf8(expressionBytes)
                                                              : DecodeAnsi(expressionBytes);
    if (!execData.isEmpty() && !IsFilterByteCode(execData)) {
        // Byte code of the original platform: rebuild it from the stored expression. When the
        // expression does not compile the stored bytes stay, and the evaluator reports it.
        try {
            // A separate list receives the new fields, so a failed compilation leaves the stored
            // byte code paired with the stored field list.
            QByteArray newUsed;
            execData = RecompileFilterExpression(expression, usedFields, &newUsed);
            usedFields = newUsed;
        } catch (const ECompileException &) {
        }
    }
    FExecData = execData;
    FUsedFields = usedFields;
    FVisualDesignData = designData;
    FVisualExpression = expression;
}

// ---- Manager: XML ------------------------------------------------------------------------

void TRemObjFilterManager::CallReplaceHook(TXMLNode aElement, bool bImport)
{
    // Needs both Field and DataValue; an empty answer from the hook means that the value stays as
    // it is.
    if (!FOnImportExportReplaceDataValue)
        return;
    const std::optional<QString> field = aElement.Attribute(QStringLiteral("Field"));
    const std::optional<QString> value = aElement.Attribute(QStringLiteral("DataValue"));
    if (!field || !value)
        return;
    const QString replaced = FOnImportExportReplaceDataValue(*field, *value, bImport);
    if (!replaced.isEmpty())
        aElement.SetAttribute(QStringLiteral("DataValue"), replaced);
}

// Consumes one node of the packed tree and writes it to an element the caller has already created,
// then does the same for each child. Bytes must be read in WriteExpressionNode's order even where
// no attribute results.
void TRemObjFilterManager::VisualDesignDataToXML(QIODevice &aData, TXMLNode aElement, int aDepth)
{
    CheckDepth(aDepth);
    const quint8 state = ReadByte(aData);
    if (state != StateRoot && state != StateActive && state != StateInactive)
        UnknownStreamFormat();
    // The root and only the root stands at the top: "RootRule" carries no rule of its own, so a
    // rule there would be dropped by the XML reader, as the tree reader refuses it.
    if ((state == StateRoot) != (aDepth == 0))
        UnknownStreamFormat();
    if (state != StateRoot) {
        // Expanded, NodeState, Not and LinkExpr are written only when they differ from what the
        // XML reader assumes for a missing attribute: collapsed, active, not negated and AND.
        if (ReadByte(aData) == 1)
            aElement.SetAttribute(QStringLiteral("Expanded"), QStringLiteral("TRUE"));
        if (state != StateActive)
            aElement.SetAttribute(QStringLiteral("NodeState"), QStringLiteral("InActive"));
        const TZuvFilterRecData data = UnpackFilterRecData(ReadBlock(aData));
        aElement.SetAttribute(QStringLiteral("Field"), data.Field);
        const TZUVExpressionInfo *info = FindExpressionInfo(data.Condition);
        // A registered condition is written with its current display name; the name kept in the
        // record serves only conditions that are not registered.
        aElement.SetAttribute(QStringLiteral("ConditionName"), info ? info->DisplayCondition : data.ConditionName);
        // Without a type index there is no operand, so DataValue and DataType are both left out
        // and the reader gets an empty Evalue back.
        if (data.Evalue.size() >= 4) {
            const TNodeDataRec rec = SplitEvalue(data.Evalue);
            const PZUVTypeInfo type = IndexToFieldType(static_cast<qint32>(rec.NDRaTypeIndex));
            TZuvNodePropEditorPtr editor = CreatePropEditor(type, data.Field, nullptr);
            editor->SetStreamValue(rec.NDRaData);
            aElement.SetAttribute(QStringLiteral("DataValue"), editor->GetXMLValue());
            aElement.SetAttribute(QStringLiteral("DataType"), FieldTypeName(type));
        }
        aElement.SetAttribute(QStringLiteral("ConditionID"), QString::number(data.Condition));
        if (data.DoNot)
            aElement.SetAttribute(QStringLiteral("Not"), QStringLiteral("true"));
        if (data.LinkExpr == letOr)
            aElement.SetAttribute(QStringLiteral("LinkExpr"), QStringLiteral("OR"));
        // Called after the attributes are set, because the hook takes field and value from the
        // element.
        CallReplaceHook(aElement, false);
    }
    const qint32 count = ReadChildCount(aData);
    for (qint32 i = 0; i < count; ++i)
        VisualDesignDataToXML(aData, aElement.AddChild(QStringLiteral("Rule")), aDepth + 1);
}

void TRemObjFilterManager::SaveToXML(TXMLNode aXMLNodeParent)
{
    // With no rule tree stored, the document gets no RootRule at all, which LoadFromXML accepts as
    // nothing to load.
    if (FVisualDesignData.isEmpty() || !aXMLNodeParent)
        return;
    QByteArray data = FVisualDesignData;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    ReadByte(buffer); // format marker
    TXMLNode root = aXMLNodeParent.AddChild(QStringLiteral("RootRule"));
    try {
        VisualDesignDataToXML(buffer, root, 0);
    } catch (...) {
        // No half-written rule tree in the document.
        aXMLNodeParent.RemoveChild(root);
        throw;
    }
}

// A RootRule element fills aNode itself, while an element of any other name becomes a new child of
// aNode. The element's children are then read into whichever node was chosen.
void TRemObjFilterManager::LoadRuleTreeFromXML(TXMLNode aElement, TExpressionNode &aNode, QStringList *aErrors,
                                               bool &aError, int aDepth)
{
    CheckDepth(aDepth);
    TExpressionNode *target = &aNode;
    TExpressionNodePtr created;
    if (aElement.NodeName() == u"RootRule") {
        if (!aNode.IsRoot() || aDepth != 0)
            throw EXMLError(QStringLiteral("Unknown XML format"));
    } else {
        // The hook rewrites the value as read; the document itself stays as it is.
        std::optional<QString> dataValue = aElement.Attribute(QStringLiteral("DataValue"));
        const std::optional<QString> field = aElement.Attribute(QStringLiteral("Field"));
        if (FOnImportExportReplaceDataValue && field && dataValue) {
            const QString replaced = FOnImportExportReplaceDataValue(*field, *dataValue, true);
            if (!replaced.isEmpty())
                dataValue = replaced;
        }
        const std::optional<QString> nodeState = aElement.Attribute(QStringLiteral("NodeState"));
        // A missing NodeState counts as active; any text other than "Active" switches the rule
        // off.
        const bool active = !nodeState || SameText(Trim(*nodeState), QStringLiteral("Active"));
        created = std::static_pointer_cast<TExpressionNode>(aNode.AddChild());
        created->SetIsActive(active);
        created->SetIsExpanded(SameText(aElement.AttributeOr(QStringLiteral("Expanded")), QStringLiteral("TRUE")));
        QString problem;
        created->SetFilterData(ReadRuleFromXML(aElement, dataValue, problem));
        // A refused value does not end the import: the rule stays in the tree but inactive, so the
        // expression is built without it. The flag makes LoadFromXML return false in the end. A
        // message reads like "Size Equal abc" in quotes, then a colon and the problem.
        if (!problem.isEmpty()) {
            aError = true;
            created->SetIsActive(false);
            if (aErrors) {
                QString text;
                if (field)
                    text += *field + QLatin1Char(' ');
                if (const std::optional<QString> name = aElement.Attribute(QStringLiteral("ConditionName")))
                    text += *name + QLatin1Char(' ');
                if (dataValue)
                    text += *dataValue;
                aErrors->append(QLatin1Char('"') + text + QStringLiteral("\" : ") + problem);
            }
        }
        target = created.get();
    }
    for (const TXMLNode &child : aElement.Children())
        LoadRuleTreeFromXML(child, *target, aErrors, aError, aDepth + 1);
}

// Returns true without touching the manager when the node or its RootRule is missing. False can
// mean that nothing was taken over, or that the rules were loaded with some of them switched off
// or without a successful compilation; aErrors, which may be null, tells which.
bool TRemObjFilterManager::LoadFromXML(TXMLNode aXMLNodeParent, const IZUVFieldDefsPtr &aFieldDef,
                                       QStringList *aErrors)
{
    if (!aXMLNodeParent)
        return true;
    TExpressionNodePtr root = TExpressionNode::Create(nullptr);
    const TXMLNode element = aXMLNodeParent.Child(QStringLiteral("RootRule"));
    if (!element)
        return true;
    bool error = false;
    try {
        // Works on a separate tree, so an exception here leaves the manager's members unchanged.
        LoadRuleTreeFromXML(element, *root, aErrors, error, 0);
    } catch (const Exception &e) {
        if (aErrors)
            aErrors->append(QStringLiteral("error: ") + e.Message());
        return false;
    }
    try {
        // Stored before compiling, so the rules are kept for later editing or export even if the
        // expression does not compile.
        FVisualDesignData = WriteVisualDesignData(*root);
        QString expression;
        QString program;
        RuleTreeToFilterProgram(*root, expression, program);
        FVisualExpression = expression;
        SetupQuery(aFieldDef, program);
    } catch (const Exception &e) {
        error = true;
        if (aErrors)
            aErrors->append(QStringLiteral("Filter compilation error: ") + e.Message());
    }
    return !error;
}

// ---- Manager: compile ----------------------------------------------------------------------

bool TRemObjFilterManager::VisualSetup(const IZUVFieldDefsPtr &, const QString &)
{
    throw TZUVInternalError(QStringLiteral("Internal error: do not call method VisualSetup from DLL"));
}

void TRemObjFilterManager::SetupQuery(const IZUVFieldDefsPtr &aFields, const QString &aQuery)
{
    // Drops both field lists on every way out, including an exception from the compiler, since
    // they are meant to live for one compilation only.
    struct TScope
    {
        TRemObjFilterManager &M;
        ~TScope()
        {
            M.FInternalFields.reset();
            M.FInternalUsedFields.reset();
        }
    } scope{*this};
    // Starts empty for each compilation and is turned into text after it; the compiler is handed
    // this manager, through which the used fields are gathered.
    FInternalUsedFields = std::make_shared<TZUVStringFieldDefs>();
    FInternalFields = aFields;
    const QByteArray execData = CompileFilterProgram(aQuery.toUtf8(), this);
    const QByteArray usedFields = FieldDefsToString(*FInternalUsedFields);
    // Both results exist before either member changes, so a failed compilation cannot pair new
    // byte code with an old field list.
    FExecData = execData;
    FUsedFields = usedFields;
}

bool TRemObjFilterManager::IsVisualFilterEmpty()
{
    // Empty text means no expression was set; "true" is what a tree without active rules yields,
    // although byte code exists for it.
    return FVisualExpression.isEmpty() || FVisualExpression == u"true";
}

// ---- Factory and start-up ------------------------------------------------------------------

std::shared_ptr<IZUVFilterManager> CreateRemObjFilterManager()
{
    return std::make_shared<TRemObjFilterManager>();
}

void InitFilterManagerUnit()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a nested or later call returns at once and nothing is
    // registered twice.
    done = true;
    InitFilterEvaluatorUnit();
    RegisterFilterConditions();
    RegisterFilterValueEditors();
    // Comes last, so a manager made through the factory finds types, conditions and editors in
    // place.
    RegisterFilterManagerFactory(&CreateRemObjFilterManager);
}

namespace {
// Runs the start-up during static initialisation and withdraws the factory at exit. The order
// between source files is not fixed by the language, so other static objects must not count on a
// registered factory in their constructors.
struct TFilterManagerStartup
{
    TFilterManagerStartup() { InitFilterManagerUnit(); }
    ~TFilterManagerStartup() { UnregisterFilterManagerFactory(&CreateRemObjFilterManager); }
} GFilterManagerStartup;
} // namespace
