#include "foundation/XmlLayer.h"

#include "foundation/SafeSave.h"

#include "foundation/Exceptions.h"
#include "foundation/XmlText.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {
std::string U8(const QString &s)
{
    return s.toStdString();
}
QString Q(const char *s)
{
    return QString::fromUtf8(s);
}

struct TStringWriter : pugi::xml_writer
{
    std::string Out;
    void write(const void *data, size_t size) override
    {
        Out.append(static_cast<const char *>(data), size);
    }
};

// Ill-formed input the parser lets through: what is wrong, and where in its buffer.
struct TIllFormed
{
    QString What;
    ptrdiff_t Offset;
};

// Where in the parse buffer aText, inside aNode's start tag or aNode's own text, begins. The
// parser counts a tag from its name and anything else from its value.
ptrdiff_t OffsetOf(const pugi::xml_node &aNode, const char *aText)
{
    const ptrdiff_t node = aNode.offset_debug();
    const pugi::xml_node_type type = aNode.type();
    const bool named = type == pugi::node_element || type == pugi::node_declaration || type == pugi::node_pi;
    return node < 0 ? 0 : std::max<ptrdiff_t>(0, node + (aText - (named ? aNode.name() : aNode.value())));
}

// Two attributes of one name: the parser keeps both, and a reader would see only the first.
// A handful is compared pair by pair; only an element with many attributes pays for a sort.
void CheckAttributes(const pugi::xml_node &aElement)
{
    constexpr int kPairwise = 16;
    pugi::xml_attribute first = aElement.first_attribute();
    std::vector<std::pair<std::string_view, const char *>> names;
    int count = 0;
    for (pugi::xml_attribute a = first; a; a = a.next_attribute()) {
        if (++count > kPairwise) {
            for (pugi::xml_attribute b = first; b; b = b.next_attribute())
                names.emplace_back(b.name(), b.name());
            break;
        }
        for (pugi::xml_attribute b = first; b != a; b = b.next_attribute()) {
            if (std::strcmp(a.name(), b.name()) == 0)
                throw TIllFormed{QStringLiteral("Attribute \"%1\" given twice").arg(Q(a.name())),
                                 OffsetOf(aElement, a.name())};
        }
    }
    if (names.empty())
        return;
    // The second of two in the input's order is the one named.
    std::stable_sort(names.begin(), names.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    const char *repeated = nullptr;
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i].first == names[i - 1].first && (!repeated || names[i].second < repeated))
            repeated = names[i].second;
    }
    if (repeated)
        throw TIllFormed{QStringLiteral("Attribute \"%1\" given twice").arg(Q(repeated)), OffsetOf(aElement, repeated)};
}

bool IsBlank(char aChar)
{
    return aChar == ' ' || aChar == '\t' || aChar == '\n' || aChar == '\r';
}

bool IsBlank(const char *aText)
{
    for (; *aText; ++aText)
        if (!IsBlank(*aText))
            return false;
    return true;
}

// What the parser takes outside the document element without a word: a second element (a
// second document after the first), text or a declaration after it, text before it.
void CheckTopLevel(const pugi::xml_document &aDocument)
{
    pugi::xml_node root;
    for (pugi::xml_node n = aDocument.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_element:
        case pugi::node_declaration:
            if (root)
                throw TIllFormed{QStringLiteral("Content after the document element"),
                                 OffsetOf(n, n.name()) - (n.type() == pugi::node_element ? 1 : 2)};
            if (n.type() == pugi::node_element)
                root = n;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (!IsBlank(n.value()))
                throw TIllFormed{root ? QStringLiteral("Content after the document element")
                                      : QStringLiteral("Text before the document element"),
                                 OffsetOf(n, n.value()) - (n.type() == pugi::node_cdata ? 9 : 0)};
            break;
        default:
            break;
        }
    }
}

// Also checks each element's attributes on the way, which costs one more walk of the tree.
void CheckDepth(const pugi::xml_node &aRoot)
{
    // Iterative walk: hostile nesting must not exhaust the stack here or in the readers.
    int depth = 0;
    pugi::xml_node n = aRoot.first_child();
    while (n) {
        const pugi::xml_attribute first = n.first_attribute();
        if (first && first.next_attribute())
            CheckAttributes(n);
        if (n.first_child()) {
            n = n.first_child();
            if (++depth > kMaxXMLDepth)
                throw EXMLError(QStringLiteral("The XML document is nested deeper than %1 levels.")
                                    .arg(kMaxXMLDepth));
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
            if (n == aRoot)
                return;
        }
        if (n)
            n = n.next_sibling();
    }
}

void LineAndColumn(const QByteArray &aBytes, ptrdiff_t aOffset, int &aLine, int &aCol)
{
    aLine = 1;
    aCol = 1;
    const qsizetype end = std::clamp<qsizetype>(static_cast<qsizetype>(aOffset), 0, aBytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (aBytes[i] == '\n') {
            ++aLine;
            aCol = 1;
        } else if ((static_cast<unsigned char>(aBytes[i]) & 0xC0) != 0x80) {
            ++aCol;
        }
    }
}
} // namespace

// ---- Characters XML cannot hold ----------------------------------------------------

namespace {

thread_local TXMLLeftOutCharacters *tlLeftOutScope = nullptr;
thread_local const TXMLLeftOutCharacters::TOwner *tlLeftOutOwner = nullptr;

// Whether the UTF-16 unit at aText is a character XML cannot hold; the high unit of a valid
// surrogate pair is not.
inline bool IsNonXMLUnit(const char16_t *aText, const char16_t *aEnd)
{
    const char16_t c = *aText;
    if (c >= 0x20 && c < 0xD800)
        return false;
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != '\r';
    if (c >= 0xE000)
        return c >= 0xFFFE;
    // A high surrogate with its low one is a character beyond the first plane; anything else
    // in the surrogate range stands alone.
    return !(c < 0xDC00 && aText + 1 != aEnd && aText[1] >= 0xDC00 && aText[1] < 0xE000);
}

inline bool IsHighSurrogatePair(const char16_t *aText, const char16_t *aEnd)
{
    return *aText >= 0xD800 && *aText < 0xDC00 && aText + 1 != aEnd;
}

} // namespace

bool HoldsNonXMLCharacters(QStringView aText)
{
    const char16_t *end = aText.utf16() + aText.size();
    for (const char16_t *c = aText.utf16(); c != end; ++c) {
        if (IsNonXMLUnit(c, end))
            return true;
        if (IsHighSurrogatePair(c, end))
            ++c;
    }
    return false;
}

QString XMLWritableText(const QString &aText, QString *aLeftOut)
{
    if (!HoldsNonXMLCharacters(aText))
        return aText;
    QString result;
    result.reserve(aText.size());
    const char16_t *begin = reinterpret_cast<const char16_t *>(aText.constData());
    const char16_t *end = begin + aText.size();
    for (const char16_t *c = begin; c != end; ++c) {
        if (IsNonXMLUnit(c, end)) {
            if (aLeftOut)
                aLeftOut->append(QChar(*c));
            continue;
        }
        result.append(QChar(*c));
        if (IsHighSurrogatePair(c, end))
            result.append(QChar(*++c));
    }
    return result;
}

QString NonXMLCharactersText(const QString &aCharacters)
{
    QStringList codes;
    for (const QChar c : aCharacters) {
        const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        if (!codes.contains(code))
            codes << code;
    }
    return codes.join(QStringLiteral(", "));
}

TXMLLeftOutCharacters::TXMLLeftOutCharacters() : FPrevious(tlLeftOutScope)
{
    tlLeftOutScope = this;
}

TXMLLeftOutCharacters::~TXMLLeftOutCharacters()
{
    tlLeftOutScope = FPrevious;
}

const QString &TXMLLeftOutCharacters::Writable(std::string_view aName, const QString &aText, QString &aStorage)
{
    if (!HoldsNonXMLCharacters(aText))
        return aText;
    QString leftOut;
    aStorage = XMLWritableText(aText, &leftOut);
    if (tlLeftOutScope) {
        TItem item{QString::fromUtf8(aName.data(), static_cast<qsizetype>(aName.size())), aStorage, leftOut, {}, {}};
        if (tlLeftOutOwner) {
            item.OwnerKind = QString::fromLatin1(tlLeftOutOwner->FKind);
            item.OwnerName = tlLeftOutOwner->FName;
        }
        tlLeftOutScope->FItems.push_back(std::move(item));
    }
    return aStorage;
}

TXMLLeftOutCharacters::TOwner::TOwner(const char *aKind, const QString &aName)
    : FKind(aKind), FName(aName), FPrevious(tlLeftOutOwner)
{
    tlLeftOutOwner = this;
}

TXMLLeftOutCharacters::TOwner::~TOwner()
{
    tlLeftOutOwner = FPrevious;
}

// ---- TXMLNode -----------------------------------------------------------------------

QString TXMLNode::NodeName() const
{
    return Q(FNode.name());
}

bool TXMLNode::HasName(const char *aName) const
{
    return std::strcmp(FNode.name(), aName) == 0;
}

bool TXMLNode::HasNameCI(const char *aName) const
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const char *n = FNode.name();
    for (; *n && *aName; ++n, ++aName)
        if (lower(static_cast<unsigned char>(*n)) != lower(static_cast<unsigned char>(*aName)))
            return false;
    return *n == *aName;
}

TXMLNode TXMLNode::Parent() const
{
    return TXMLNode(FNode.parent());
}

std::vector<TXMLNode> TXMLNode::Children() const
{
    std::vector<TXMLNode> r;
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            r.emplace_back(c);
    return r;
}

int TXMLNode::ChildCount() const
{
    int n = 0;
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            ++n;
    return n;
}

TXMLNode TXMLNode::FirstChild() const
{
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return TXMLNode(c);
    return TXMLNode();
}

TXMLNode TXMLNode::NextSibling() const
{
    for (pugi::xml_node c = FNode.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return TXMLNode(c);
    return TXMLNode();
}

TXMLNode TXMLNode::Child(const QString &aName) const
{
    return TXMLNode(FNode.child(U8(aName).c_str()));
}

TXMLNode TXMLNode::ChildCI(const QString &aName) const
{
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Q(c.name()).compare(aName, Qt::CaseInsensitive) == 0)
            return TXMLNode(c);
    return TXMLNode();
}

std::vector<TXMLNode> TXMLNode::ChildrenNamed(const QString &aName) const
{
    std::vector<TXMLNode> r;
    const std::string n = U8(aName);
    for (pugi::xml_node c = FNode.child(n.c_str()); c; c = c.next_sibling(n.c_str()))
        r.emplace_back(c);
    return r;
}

bool TXMLNode::HasAttribute(const QString &aName) const
{
    return static_cast<bool>(FNode.attribute(U8(aName).c_str()));
}

std::optional<QString> TXMLNode::Attribute(const QString &aName) const
{
    return Attribute(U8(aName).c_str());
}

std::optional<QString> TXMLNode::Attribute(const char *aName) const
{
    pugi::xml_attribute a = FNode.attribute(aName);
    if (!a)
        return std::nullopt;
    return Q(a.value());
}

QString TXMLNode::AttributeOr(const QString &aName, const QString &aDefault) const
{
    pugi::xml_attribute a = FNode.attribute(U8(aName).c_str());
    return a ? Q(a.value()) : aDefault;
}

std::optional<QString> TXMLNode::AttributeCI(const QString &aName) const
{
    for (pugi::xml_attribute a = FNode.first_attribute(); a; a = a.next_attribute())
        if (Q(a.name()).compare(aName, Qt::CaseInsensitive) == 0)
            return Q(a.value());
    return std::nullopt;
}

std::vector<std::pair<QString, QString>> TXMLNode::Attributes() const
{
    std::vector<std::pair<QString, QString>> r;
    for (pugi::xml_attribute a = FNode.first_attribute(); a; a = a.next_attribute())
        r.emplace_back(Q(a.name()), Q(a.value()));
    return r;
}

QString TXMLNode::Text() const
{
    QString s;
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += Q(c.value());
    return s;
}

QString TXMLNode::InnerText() const
{
    QString s;
    if (!FNode)
        return s;
    for (pugi::xml_node n = FNode.first_child(); n;) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            s += Q(n.value());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != FNode && !n.next_sibling())
            n = n.parent();
        if (!n || n == FNode)
            break;
        n = n.next_sibling();
    }
    return s;
}

QString TXMLNode::XML() const
{
    if (!FNode)
        return QString();
    TStringWriter w;
    FNode.print(w, "", pugi::format_raw);
    return QString::fromStdString(w.Out);
}

void TXMLNode::SetAttribute(const QString &aName, const QString &aValue)
{
    SetAttribute(U8(aName).c_str(), aValue);
}

void TXMLNode::SetAttribute(const char *aName, const QString &aValue)
{
    pugi::xml_attribute a = FNode.attribute(aName);
    if (!a)
        a = FNode.append_attribute(aName);
    QString storage;
    a.set_value(TXMLLeftOutCharacters::Writable(aName, aValue, storage).toUtf8().constData());
}

void TXMLNode::RemoveAttribute(const QString &aName)
{
    FNode.remove_attribute(U8(aName).c_str());
}

void TXMLNode::SetText(const QString &aText)
{
    QString storage;
    FNode.text().set(TXMLLeftOutCharacters::Writable(FNode.name(), aText, storage).toUtf8().constData());
}

TXMLNode TXMLNode::AddChild(const QString &aName)
{
    return TXMLNode(FNode.append_child(U8(aName).c_str()));
}

void TXMLNode::RemoveChild(const TXMLNode &aChild)
{
    FNode.remove_child(aChild.FNode);
}

// ---- Name tables ------------------------------------------------------------------

TXMLNameSet::TXMLNameSet(std::span<const char *const> aNames)
{
    if (aNames.size() > static_cast<size_t>(KMaxNames))
        throw EXMLError(QStringLiteral("A name set holds at most %1 names.").arg(KMaxNames));
    for (const char *name : aNames) {
        const std::string_view view(name);
        if (FByLength.size() <= view.size())
            FByLength.resize(view.size() + 1);
        FByLength[view.size()].emplace_back(view, FSize++);
    }
}

int TXMLNameSet::IndexOf(const char *aName) const
{
    const std::string_view name(aName);
    if (name.size() >= FByLength.size())
        return -1;
    for (const auto &[candidate, index] : FByLength[name.size()]) {
        if (std::memcmp(candidate.data(), name.data(), name.size()) == 0)
            return index;
    }
    return -1;
}

TXMLChildTable::TXMLChildTable(const TXMLNode &aNode, const TXMLNameSet &aNames)
{
    for (pugi::xml_node c = aNode.Raw().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const int index = aNames.IndexOf(c.name());
        if (index >= 0 && !FChildren[static_cast<size_t>(index)])
            FChildren[static_cast<size_t>(index)] = c;
    }
}

TXMLAttributeTable::TXMLAttributeTable(const TXMLNode &aNode, const TXMLNameSet &aNames)
{
    for (pugi::xml_attribute a = aNode.Raw().first_attribute(); a; a = a.next_attribute()) {
        const int index = aNames.IndexOf(a.name());
        if (index >= 0 && !FAttributes[static_cast<size_t>(index)])
            FAttributes[static_cast<size_t>(index)] = a;
    }
}

std::optional<QString> TXMLAttributeTable::Value(int aIndex) const
{
    const pugi::xml_attribute a = FAttributes[static_cast<size_t>(aIndex)];
    if (!a)
        return std::nullopt;
    return Q(a.value());
}

// ---- TXMLDocument -------------------------------------------------------------------

TXMLDocument::TXMLDocument() = default;

QByteArray NormaliseXMLEncoding(const QByteArray &aBytes)
{
    if (aBytes.startsWith("\xEF\xBB\xBF") || aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF"))
        return aBytes;
    if (!aBytes.startsWith("<?xml"))
        return aBytes;
    const qsizetype end = aBytes.indexOf("?>");
    if (end < 0)
        return aBytes;
    const QString decl = QString::fromLatin1(aBytes.left(end + 2));
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch m = re.match(decl);
    if (!m.hasMatch())
        return aBytes;
    const QString enc = m.captured(2).trimmed();
    const QString lower = enc.toLower();
    if (lower == QLatin1String("utf-8") || lower == QLatin1String("utf8")
        || lower == QLatin1String("us-ascii") || lower == QLatin1String("ascii")
        || lower.startsWith(QLatin1String("utf-16")))
        return aBytes;
    QStringDecoder dec(enc.toLatin1().constData());
    if (!dec.isValid())
        throw EXMLError(QStringLiteral("The XML document declares an unsupported encoding \"%1\".").arg(enc));
    QString text = dec.decode(aBytes);
    QString newDecl = decl;
    newDecl.replace(m.capturedStart(0), m.capturedLength(0), QStringLiteral("encoding=\"UTF-8\""));
    text.replace(0, decl.size(), newDecl);
    return text.toUtf8();
}

void TXMLDocument::LoadFromBytes(const QByteArray &aBytes, bool aKeepWhiteSpaceText)
{
    Parse(QByteArray(aBytes), [&aBytes] { return aBytes; }, aKeepWhiteSpaceText);
}

void TXMLDocument::Parse(QByteArray aBytes, const std::function<QByteArray()> &aOriginal, bool aKeepWhiteSpaceText)
{
    FDoc.reset();
    FBuffer = NormaliseXMLEncoding(aBytes);
    aBytes.clear();
    // Parsed in place: the document's strings point into FBuffer, which it keeps.
    FBuffer.detach();
    // Whitespace-only text is kept where it is an element's only content (a note of blanks),
    // never between elements unless asked for.
    // As a fragment, so that text outside the document element is kept for the check rather
    // than dropped.
    const unsigned opts = pugi::parse_default | pugi::parse_declaration | pugi::parse_fragment |
                          (aKeepWhiteSpaceText ? pugi::parse_ws_pcdata : pugi::parse_ws_pcdata_single);
    pugi::xml_parse_result r =
        FDoc.load_buffer_inplace(FBuffer.data(), static_cast<size_t>(FBuffer.size()), opts, pugi::encoding_auto);
    // The parse has rewritten the text; a position is counted in the input as it was.
    const auto fail = [&](const QString &aWhat, ptrdiff_t aOffset, bool aSkipBlanks) {
        Clear();
        const QByteArray original = NormaliseXMLEncoding(aOriginal());
        aOffset = std::max<ptrdiff_t>(aOffset, 0);
        while (aSkipBlanks && aOffset < original.size() && IsBlank(original.at(qsizetype(aOffset))))
            ++aOffset;
        int line = 0, col = 0;
        LineAndColumn(original, aOffset, line, col);
        throw EXMLError(QStringLiteral("%1 (line %2, column %3)").arg(aWhat).arg(line).arg(col));
    };
    if (!r)
        fail(Q(r.description()), r.offset, false);
    if (!FDoc.document_element()) {
        Clear();
        throw EXMLError(QStringLiteral("No document element found (line 1, column 1)"));
    }
    try {
        CheckTopLevel(FDoc);
        CheckDepth(FDoc);
    } catch (const TIllFormed &e) {
        fail(e.What, e.Offset, true);
    } catch (...) {
        Clear();
        throw;
    }
}

void TXMLDocument::LoadFromFile(const QString &aFileName, bool aKeepWhiteSpaceText)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, f.errorString()));
    QByteArray bytes = f.readAll();
    f.close();
    Parse(std::move(bytes), [&aFileName] {
        QFile again(aFileName);
        return again.open(QIODevice::ReadOnly) ? again.readAll() : QByteArray();
    }, aKeepWhiteSpaceText);
}

void TXMLDocument::LoadFromString(const QString &aText, bool aKeepWhiteSpaceText)
{
    LoadFromBytes(aText.toUtf8(), aKeepWhiteSpaceText);
}

TXMLNode TXMLDocument::CreateDocument(const QString &aRootName)
{
    Clear();
    pugi::xml_node decl = FDoc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return TXMLNode(FDoc.append_child(U8(aRootName).c_str()));
}

void TXMLDocument::Clear()
{
    FDoc.reset();
    FBuffer = QByteArray();
}

TXMLNode TXMLDocument::DocumentElement() const
{
    return TXMLNode(FDoc.document_element());
}

QByteArray TXMLDocument::SaveToBytes() const
{
    TStringWriter w;
    FDoc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
    return QByteArray::fromStdString(w.Out);
}

void TXMLDocument::SaveToFile(const QString &aFileName) const
{
    SaveToFile(aFileName, TXMLNode(), TStreamedChildren());
}

namespace {

bool IsAncestorOf(const pugi::xml_node &aNode, pugi::xml_node aOther)
{
    for (; aOther; aOther = aOther.parent())
        if (aOther == aNode)
            return true;
    return false;
}

// Writes aNode; the element aStreamed gets its children from aWriteChildren.
void WriteAround(TXMLStreamWriter &aWriter, const pugi::xml_node &aNode, int aDepth, const pugi::xml_node &aStreamed,
                 const TXMLDocument::TStreamedChildren &aWriteChildren)
{
    if (!aStreamed || aNode.type() != pugi::node_element || !IsAncestorOf(aNode, aStreamed)) {
        aWriter.WriteNode(TXMLNode(aNode), aDepth);
        return;
    }
    if (aNode == aStreamed) {
        aWriter.OpenElement(TXMLNode(aNode), aDepth);
        if (aWriteChildren)
            aWriteChildren(aWriter, aDepth + 1);
        aWriter.CloseElement();
        return;
    }
    // An ancestor of the streamed element: its start tag alone, then its children one by one.
    pugi::xml_document shell;
    pugi::xml_node copy = shell.append_child(aNode.name());
    for (const pugi::xml_attribute &a : aNode.attributes())
        copy.append_attribute(a.name()) = a.value();
    aWriter.OpenElement(TXMLNode(copy), aDepth);
    for (pugi::xml_node c = aNode.first_child(); c; c = c.next_sibling())
        WriteAround(aWriter, c, aDepth + 1, aStreamed, aWriteChildren);
    aWriter.CloseElement();
}

} // namespace

void TXMLDocument::SaveToFile(const QString &aFileName, const TXMLNode &aStreamed,
                              const TStreamedChildren &aWriteChildren) const
{
    TSafeSave save(aFileName);
    if (!SaveToDevice(save.Device(), aStreamed, aWriteChildren))
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, save.Device().errorString()));
    save.Commit();
}

bool TXMLDocument::SaveToDevice(QIODevice &aDevice, const TXMLNode &aStreamed,
                                const TStreamedChildren &aWriteChildren) const
{
    TXMLStreamWriter writer(aDevice);
    // As pugixml's own save: a document without a declaration gets the plain one.
    bool declared = false;
    for (pugi::xml_node n = FDoc.first_child(); n; n = n.next_sibling())
        declared = declared || n.type() == pugi::node_declaration;
    if (!declared)
        writer.WriteText("<?xml version=\"1.0\"?>\n");
    for (pugi::xml_node n = FDoc.first_child(); n; n = n.next_sibling())
        WriteAround(writer, n, 0, aStreamed.Raw(), aWriteChildren);
    return writer.Flush();
}

// ---- TXMLStreamWriter ---------------------------------------------------------------

namespace {

constexpr const char *kIndent = "  ";
constexpr size_t kFlushSize = 1 << 16;
constexpr std::string_view kEmptyEnd = " />\n";

struct TAppendWriter : pugi::xml_writer
{
    std::string &Out;
    explicit TAppendWriter(std::string &aOut) : Out(aOut) {}
    void write(const void *data, size_t size) override { Out.append(static_cast<const char *>(data), size); }
};

// Which ASCII characters need an entity in element text and in attribute values.
struct TEscapeTable
{
    bool Text[128] = {};
    bool Attribute[128] = {};
    constexpr TEscapeTable()
    {
        for (int c = 0; c < 32; ++c) {
            Text[c] = c != '\t' && c != '\n' && c != '\r';
            Attribute[c] = true;
        }
        for (const unsigned char c : {'&', '<', '>'})
            Text[c] = true;
        for (const unsigned char c : {'&', '<', '"'})
            Attribute[c] = true;
    }
};
constexpr TEscapeTable KEscapes;

// Appends the text from aText to aEnd, up to its first NUL (where a stored value ends), escaped
// as the library escapes element text or, with aAttribute, attribute values. The units are UTF-8
// bytes, or UTF-16 units of ASCII characters only.
template <typename TUnit>
void AppendEscapedUnits(std::string &aOut, const TUnit *aText, const TUnit *aEnd, bool aAttribute)
{
    const bool *special = aAttribute ? KEscapes.Attribute : KEscapes.Text;
    const auto isSpecial = [special](TUnit aUnit) {
        const auto c = static_cast<std::make_unsigned_t<TUnit>>(aUnit);
        return c < 128 && special[c];
    };
    for (const TUnit *s = aText; s != aEnd;) {
        // The run up to the next character that needs an entity goes as it stands.
        const TUnit *run = s;
        while (s != aEnd && !isSpecial(*s))
            ++s;
        const size_t at = aOut.size();
        aOut.resize(at + static_cast<size_t>(s - run));
        std::copy(run, s, aOut.begin() + static_cast<std::ptrdiff_t>(at));
        if (s == aEnd)
            return;
        const auto c = static_cast<std::make_unsigned_t<TUnit>>(*s++);
        if (c == 0)
            return;
        if (c == '&') {
            aOut += "&amp;";
        } else if (c == '<') {
            aOut += "&lt;";
        } else if (c == '>') {
            aOut += "&gt;";
        } else if (c == '"') {
            aOut += "&quot;";
        } else {
            const char code[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            aOut.append(code, sizeof code);
        }
    }
}

void AppendEscaped(std::string &aOut, const QString &aValue, bool aAttribute)
{
    const char16_t *begin = reinterpret_cast<const char16_t *>(aValue.constData());
    const char16_t *end = begin + aValue.size();
    char16_t any = 0;
    for (const char16_t *c = begin; c != end; ++c)
        any |= *c;
    if (any >= 0x80) {
        const QByteArray utf8 = aValue.toUtf8();
        AppendEscapedUnits(aOut, utf8.constData(), utf8.constData() + utf8.size(), aAttribute);
        return;
    }
    AppendEscapedUnits(aOut, begin, end, aAttribute);
}

} // namespace

TXMLStreamWriter::TXMLStreamWriter(QIODevice &aDevice) : FDevice(aDevice) {}

TXMLStreamWriter::~TXMLStreamWriter() = default;

void TXMLStreamWriter::Print(const TXMLNode &aNode, int aDepth)
{
    TAppendWriter w(FBuffer);
    aNode.Raw().print(w, kIndent, pugi::format_default, pugi::encoding_utf8, static_cast<unsigned>(aDepth));
}

void TXMLStreamWriter::CompletePendingStartTag()
{
    if (!FPendingEmpty)
        return;
    FPendingEmpty = false;
    // "<name ... />\n" becomes "<name ...>\n".
    FBuffer.resize(FBuffer.size() - kEmptyEnd.size());
    FBuffer += ">\n";
}

void TXMLStreamWriter::FlushWhenFull()
{
    if (!FPendingEmpty && FBuffer.size() >= kFlushSize)
        Flush();
}

void TXMLStreamWriter::WriteText(std::string_view aText)
{
    CompletePendingStartTag();
    FBuffer += aText;
    FlushWhenFull();
}

void TXMLStreamWriter::WriteNode(const TXMLNode &aNode, int aDepth)
{
    CompletePendingStartTag();
    Print(aNode, aDepth);
    FlushWhenFull();
}

void TXMLStreamWriter::OpenElement(const TXMLNode &aNode, int aDepth)
{
    CompletePendingStartTag();
    Print(aNode, aDepth);
    // The element as printed, closed: take its end tag off again, or keep the empty-element
    // form until a child comes.
    std::string endTag;
    for (int i = 0; i < aDepth; ++i)
        endTag += kIndent;
    endTag = "\n" + endTag + "</" + aNode.Raw().name() + ">\n";
    const std::string_view text(FBuffer);
    if (text.ends_with(endTag))
        FBuffer.resize(FBuffer.size() - endTag.size() + 1);
    else if (text.ends_with(kEmptyEnd))
        FPendingEmpty = true;
    else
        throw EXMLError(QStringLiteral("The element \"%1\" cannot be written in parts.").arg(Q(aNode.Raw().name())));
    FOpen.push_back({aNode.Raw().name(), aDepth});
    FlushWhenFull();
}

void TXMLStreamWriter::CloseElement()
{
    if (FOpen.empty())
        return;
    const TOpen open = FOpen.back();
    FOpen.pop_back();
    if (FPendingEmpty) {
        FPendingEmpty = false;
        FlushWhenFull();
        return;
    }
    Indent(open.Depth);
    FBuffer += "</";
    FBuffer += open.Name;
    FBuffer += ">\n";
    FlushWhenFull();
}

void TXMLStreamWriter::Indent(int aDepth)
{
    // Two blanks a level, as kIndent.
    if (aDepth > 0)
        FBuffer.append(2 * static_cast<size_t>(aDepth), ' ');
}

void TXMLStreamWriter::BeginTag(std::string_view aName, int aDepth)
{
    CompletePendingStartTag();
    Indent(aDepth);
    FBuffer += '<';
    FBuffer += aName;
}

void TXMLStreamWriter::StartElement(std::string_view aName, int aDepth)
{
    BeginTag(aName, aDepth);
    FBuffer += kEmptyEnd;
    FPendingEmpty = true;
    FOpen.push_back({std::string(aName), aDepth});
}

void TXMLStreamWriter::AddAttribute(std::string_view aName, const QString &aValue)
{
    if (!FPendingEmpty)
        throw EXMLError(QStringLiteral("The attribute \"%1\" has no start tag to go to.")
                            .arg(QString::fromUtf8(aName.data(), static_cast<qsizetype>(aName.size()))));
    FBuffer.resize(FBuffer.size() - kEmptyEnd.size());
    FBuffer += ' ';
    FBuffer += aName;
    FBuffer += "=\"";
    QString storage;
    AppendEscaped(FBuffer, TXMLLeftOutCharacters::Writable(aName, aValue, storage), true);
    FBuffer += '"';
    FBuffer += kEmptyEnd;
}

void TXMLStreamWriter::TextElement(std::string_view aName, const QString &aText, int aDepth)
{
    BeginTag(aName, aDepth);
    FBuffer += '>';
    QString storage;
    AppendEscaped(FBuffer, TXMLLeftOutCharacters::Writable(aName, aText, storage), false);
    FBuffer += "</";
    FBuffer += aName;
    FBuffer += ">\n";
    FlushWhenFull();
}

bool TXMLStreamWriter::Flush()
{
    if (FPendingEmpty)
        return !FFailed;
    if (!FFailed && !FBuffer.empty()) {
        const qint64 size = static_cast<qint64>(FBuffer.size());
        FFailed = !WriteAll(FDevice, FBuffer.data(), size);
    }
    FBuffer.clear();
    return !FFailed;
}

// ---- Element sinks ------------------------------------------------------------------

void TXMLNodeSink::Attribute(const char *aName, const QString &aValue)
{
    FStack.back().SetAttribute(aName, aValue);
}

void TXMLNodeSink::StartChild(const char *aName)
{
    FStack.push_back(FStack.back().AddChild(aName));
}

void TXMLNodeSink::EndChild()
{
    FStack.pop_back();
}

void TXMLStreamSink::Attribute(const char *aName, const QString &aValue)
{
    FWriter.AddAttribute(aName, aValue);
}

void TXMLStreamSink::StartChild(const char *aName)
{
    FWriter.StartElement(aName, ++FDepth);
}

void TXMLStreamSink::EndChild()
{
    FWriter.CloseElement();
    --FDepth;
}
