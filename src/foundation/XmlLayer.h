#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// A thin layer over pugixml with the operations the readers and writers use. A null node
// stands for "absent": every read on it answers as an empty element would (no name, no
// children, no attributes, no text) and never changes the document.
// The deepest level of a task tree (its root is level 0). The tree's walks descend one call per
// level, so every road that builds a tree keeps to it.
constexpr int kMaxTaskTreeDepth = 256;
// Deeper documents are refused. A task tree at its deepest still fits with the document's frame
// and each task's own elements on top.
constexpr int kMaxXMLDepth = kMaxTaskTreeDepth + 8;

class TXMLNode
{
public:
    TXMLNode() = default;
    explicit TXMLNode(pugi::xml_node aNode) : FNode(aNode) {}

    bool IsNull() const { return !FNode; }
    explicit operator bool() const { return static_cast<bool>(FNode); }
    pugi::xml_node Raw() const { return FNode; }
    bool operator==(const TXMLNode &aOther) const { return FNode == aOther.FNode; }
    // Where the node starts in the text it was parsed from (in bytes of that text, so that
    // nodes compare as the file orders them); -1 for a node built in memory.
    std::ptrdiff_t SourceOffset() const { return FNode.offset_debug(); }

    QString NodeName() const;
    // Whether the name is aName (UTF-8), exactly or with ASCII letters in any case.
    bool HasName(const char *aName) const;
    bool HasNameCI(const char *aName) const;
    TXMLNode Parent() const;

    // Element children in document order.
    std::vector<TXMLNode> Children() const;
    int ChildCount() const;
    TXMLNode FirstChild() const;
    TXMLNode NextSibling() const;
    // The first element child of that exact name, else a null node.
    TXMLNode Child(const QString &aName) const;
    // The same for a name given as UTF-8 (an ASCII constant), which needs no conversion.
    TXMLNode Child(const char *aName) const { return TXMLNode(FNode.child(aName)); }
    // The same with a case-insensitive name.
    TXMLNode ChildCI(const QString &aName) const;
    std::vector<TXMLNode> ChildrenNamed(const QString &aName) const;

    bool HasAttribute(const QString &aName) const;
    // Absent versus empty: nullopt when the attribute is missing.
    std::optional<QString> Attribute(const QString &aName) const;
    std::optional<QString> Attribute(const char *aName) const;
    QString AttributeOr(const QString &aName, const QString &aDefault = QString()) const;
    // The attribute of that name compared without case.
    std::optional<QString> AttributeCI(const QString &aName) const;
    std::vector<std::pair<QString, QString>> Attributes() const;

    // The concatenated text and CDATA of the element's direct children.
    QString Text() const;
    // The text of every descendant, in document order.
    QString InnerText() const;
    // The raw XML text of this subtree.
    QString XML() const;

    // Writing (the node must not be null).
    void SetAttribute(const QString &aName, const QString &aValue);
    void SetAttribute(const char *aName, const QString &aValue);
    void RemoveAttribute(const QString &aName);
    void SetText(const QString &aText);
    TXMLNode AddChild(const QString &aName);
    TXMLNode AddChild(const char *aName) { return TXMLNode(FNode.append_child(aName)); }
    void RemoveChild(const TXMLNode &aChild);

private:
    pugi::xml_node FNode;
};

// A fixed set of ASCII names, each known by its position in the list it was made from, so that
// an element's children or attributes can be matched against all of them in one pass.
class TXMLNameSet
{
public:
    // The most names a set holds.
    static constexpr int KMaxNames = 48;
    explicit TXMLNameSet(std::span<const char *const> aNames);
    int Size() const { return FSize; }
    // The position of aName in the list, or -1.
    int IndexOf(const char *aName) const;

private:
    // The names by length, each with its position.
    std::vector<std::vector<std::pair<std::string_view, int>>> FByLength;
    int FSize = 0;
};

// The first element child of each name of a set (exact names), found in one pass over the children.
class TXMLChildTable
{
public:
    TXMLChildTable(const TXMLNode &aNode, const TXMLNameSet &aNames);
    // The child of the name at aIndex in the set, else a null node.
    TXMLNode operator[](int aIndex) const { return TXMLNode(FChildren[static_cast<size_t>(aIndex)]); }

private:
    std::array<pugi::xml_node, TXMLNameSet::KMaxNames> FChildren;
};

// The first attribute of each name of a set (exact names), found in one pass over the attributes.
class TXMLAttributeTable
{
public:
    TXMLAttributeTable(const TXMLNode &aNode, const TXMLNameSet &aNames);
    // Absent versus empty: nullopt when the element has no attribute of the name at aIndex.
    std::optional<QString> Value(int aIndex) const;

private:
    std::array<pugi::xml_attribute, TXMLNameSet::KMaxNames> FAttributes;
};

class QIODevice;

// Writes a document to a device piece by piece, so that a large part (a whole task tree) need
// not be held as elements: the text is the one TXMLDocument::SaveToBytes gives for the same tree.
class TXMLStreamWriter
{
public:
    explicit TXMLStreamWriter(QIODevice &aDevice);
    ~TXMLStreamWriter();
    TXMLStreamWriter(const TXMLStreamWriter &) = delete;
    TXMLStreamWriter &operator=(const TXMLStreamWriter &) = delete;

    // Text as it stands (markup already escaped).
    void WriteText(std::string_view aText);
    // A node with its subtree, indented for nesting level aDepth.
    void WriteNode(const TXMLNode &aNode, int aDepth);
    // The element's start tag and the children it has; what is written next belongs to it
    // until CloseElement.
    void OpenElement(const TXMLNode &aNode, int aDepth);
    void CloseElement();
    // Markup written directly, for elements not held as nodes (names are ASCII constants), as
    // the same elements would print: a start tag, written as empty until its first child comes
    // and ended by CloseElement,
    void StartElement(std::string_view aName, int aDepth);
    // an attribute of the start tag just written (at most one of each name),
    void AddAttribute(std::string_view aName, const QString &aValue);
    // and an element holding only text.
    void TextElement(std::string_view aName, const QString &aText, int aDepth);
    // Hands what is buffered to the device; false when the device refused a write.
    bool Flush();

private:
    struct TOpen
    {
        std::string Name;
        int Depth;
    };
    void Print(const TXMLNode &aNode, int aDepth);
    void CompletePendingStartTag();
    void FlushWhenFull();
    void Indent(int aDepth);
    // "<name", indented, after whatever start tag was pending.
    void BeginTag(std::string_view aName, int aDepth);

    QIODevice &FDevice;
    std::string FBuffer;
    std::vector<TOpen> FOpen;
    // A start tag written as an empty element until its first child shows it is not.
    bool FPendingEmpty = false;
    bool FFailed = false;
};

// An element being written, in a document or straight to a stream: its attributes (at most one
// of each name), then its child elements, each ended before the next starts.
class IXMLElementSink
{
public:
    virtual void Attribute(const char *aName, const QString &aValue) = 0;
    // What follows belongs to a new child element until EndChild.
    virtual void StartChild(const char *aName) = 0;
    virtual void EndChild() = 0;

protected:
    ~IXMLElementSink() = default;
};

// Into a document: aNode's attributes and children.
class TXMLNodeSink final : public IXMLElementSink
{
public:
    explicit TXMLNodeSink(TXMLNode aNode) : FStack{aNode} {}
    void Attribute(const char *aName, const QString &aValue) override;
    void StartChild(const char *aName) override;
    void EndChild() override;

private:
    std::vector<TXMLNode> FStack;
};

// Onto a stream: the element whose start tag aWriter has just written at aDepth.
class TXMLStreamSink final : public IXMLElementSink
{
public:
    TXMLStreamSink(TXMLStreamWriter &aWriter, int aDepth) : FWriter(aWriter), FDepth(aDepth) {}
    void Attribute(const char *aName, const QString &aValue) override;
    void StartChild(const char *aName) override;
    void EndChild() override;

private:
    TXMLStreamWriter &FWriter;
    int FDepth;
};

class TXMLDocument
{
public:
    TXMLDocument();
    TXMLDocument(const TXMLDocument &) = delete;
    TXMLDocument &operator=(const TXMLDocument &) = delete;

    // Parse; a malformed or too deeply nested input raises EXMLError with the parser's
    // message. A declared single-byte encoding (windows-1252 and the like) is transcoded
    // first. Document type declarations are skipped and never expanded.
    // With aKeepWhiteSpaceText, white space between elements is kept as text too, as mixed
    // content such as XHTML needs ("<b>a</b> <i>b</i>").
    void LoadFromFile(const QString &aFileName, bool aKeepWhiteSpaceText = false);
    void LoadFromBytes(const QByteArray &aBytes, bool aKeepWhiteSpaceText = false);
    void LoadFromString(const QString &aText, bool aKeepWhiteSpaceText = false);

    // A new empty document with the UTF-8 declaration and one root element.
    TXMLNode CreateDocument(const QString &aRootName);
    void Clear();

    TXMLNode DocumentElement() const;

    // UTF-8 with the declaration, indented. Saving to a file goes through a temporary file
    // that replaces the target only when complete; failures raise EFileError.
    QByteArray SaveToBytes() const;
    void SaveToFile(const QString &aFileName) const;
    // The same, with the children of aStreamed (an element of this document, empty here)
    // written by aWriteChildren at nesting level aDepth as the save reaches it.
    using TStreamedChildren = std::function<void(TXMLStreamWriter &aWriter, int aDepth)>;
    void SaveToFile(const QString &aFileName, const TXMLNode &aStreamed, const TStreamedChildren &aWriteChildren) const;
    // The same into a device; false when the device did not take all of it.
    bool SaveToDevice(QIODevice &aDevice, const TXMLNode &aStreamed = TXMLNode(),
                      const TStreamedChildren &aWriteChildren = TStreamedChildren()) const;

    pugi::xml_document &Raw() { return FDoc; }

private:
    // Parses aBytes in place; aOriginal gives the input again to place an error.
    void Parse(QByteArray aBytes, const std::function<QByteArray()> &aOriginal, bool aKeepWhiteSpaceText);

    pugi::xml_document FDoc;
    // The parsed text, which the document's names and values point into.
    QByteArray FBuffer;
};

// Transcodes input declared in an encoding other than UTF-8 or UTF-16 to UTF-8 and rewrites
// the declaration accordingly; other input is returned unchanged.
QByteArray NormaliseXMLEncoding(const QByteArray &aBytes);
