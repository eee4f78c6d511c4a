/*
 * Merges, compares and stores colour-coding records, whose fields can hold a marker for "not set":
 * ccUnsetInt, ccUnsetByte or an empty font name. The two merges work in opposite directions: one
 * lets the source win, the other fills only the gaps of the target, and a separate test tells
 * whether a candidate still has something to bring to a result. The record is stored either in a
 * versioned binary stream, where the order of the fields is the format, or as XML attributes,
 * where unset fields are left out. A smaller icon record has the same two forms.
 */
#include "model/ColorCodingTypes.h"

#include "model/SettingsXML.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"

// Assigns a freshly constructed record, so the initial values come from the declaration of the
// type and a field added there is reset here without further work.
void InitColorCodingData(recColorCodingData &aRec)
{
    aRec = recColorCodingData();
}

void InitColorCodingIcon(recColorCodingIcon &aIcon)
{
    aIcon = recColorCodingIcon();
}

// Compares field by field, so a new field has to be added by hand. Options_NotUsed takes no part:
// records that differ only there count as equal. An unset marker is compared like an ordinary
// value, so unset against set is a difference.
bool IsColorCodingDataDifferent(const recColorCodingData &a, const recColorCodingData &b)
{
    return a.Font != b.Font || a.Size != b.Size || a.Bold != b.Bold || a.Italic != b.Italic
           || a.Underline != b.Underline || a.Strikethrough != b.Strikethrough
           || a.FontColor != b.FontColor || a.HighlightColor != b.HighlightColor
           || a.ChildrenIheritColorCoding != b.ChildrenIheritColorCoding
           || a.UnderlineColor != b.UnderlineColor || a.SideBarColor != b.SideBarColor
           || a.BackgroundColor1_1 != b.BackgroundColor1_1 || a.BackgroundColor1_2 != b.BackgroundColor1_2
           || a.BackgroundColor2_1 != b.BackgroundColor2_1 || a.BackgroundColor2_2 != b.BackgroundColor2_2
           || a.UnderlineEntireRowColor != b.UnderlineEntireRowColor
           || a.UnderlineEntireRowthickness != b.UnderlineEntireRowthickness
           || a.UnderlineDotted != b.UnderlineDotted
           || a.BackgroundGradientToCenter != b.BackgroundGradientToCenter
           || a.IndentRowLineAndBackground != b.IndentRowLineAndBackground;
}

namespace {
// T is deduced from all three arguments, so field and marker must have the same type; a marker of
// another integer type does not compile.
template <typename T>
void OverIfSet(T aSource, T &aTarget, T aUnset)
{
    if (aSource != aUnset)
        aTarget = aSource;
}

// The source may be unset as well; the marker is then copied over itself and the field stays open
// for a later source.
template <typename T>
void FillIfUnset(T aSource, T &aTarget, T aUnset)
{
    if (aTarget == aUnset)
        aTarget = aSource;
}

// True only when the candidate has a value and the result has none; two different set values do
// not count.
template <typename T>
bool Adds(T aCandidate, T aResult, T aUnset)
{
    return aCandidate != aUnset && aResult == aUnset;
}
} // namespace

// Lays the source over the target. Without aFullCopy, a source with Size 12 and Bold unset, put
// over a target with Size 9 and Bold 1, gives Size 12 and Bold 1.
void CopyColorCodingData(const recColorCodingData &aSource, recColorCodingData &aTarget, bool aFullCopy)
{
    // A full copy takes the unset markers too, so the target can lose values it had.
    if (aFullCopy) {
        aTarget = aSource;
        return;
    }
    if (!aSource.Font.isEmpty())
        aTarget.Font = aSource.Font;
    OverIfSet(aSource.Size, aTarget.Size, ccUnsetInt);
    OverIfSet(aSource.FontColor, aTarget.FontColor, ccUnsetInt);
    OverIfSet(aSource.HighlightColor, aTarget.HighlightColor, ccUnsetInt);
    OverIfSet(aSource.UnderlineColor, aTarget.UnderlineColor, ccUnsetInt);
    OverIfSet(aSource.SideBarColor, aTarget.SideBarColor, ccUnsetInt);
    OverIfSet(aSource.BackgroundColor1_1, aTarget.BackgroundColor1_1, ccUnsetInt);
    OverIfSet(aSource.BackgroundColor1_2, aTarget.BackgroundColor1_2, ccUnsetInt);
    OverIfSet(aSource.BackgroundColor2_1, aTarget.BackgroundColor2_1, ccUnsetInt);
    OverIfSet(aSource.BackgroundColor2_2, aTarget.BackgroundColor2_2, ccUnsetInt);
    OverIfSet(aSource.Bold, aTarget.Bold, ccUnsetByte);
    OverIfSet(aSource.Italic, aTarget.Italic, ccUnsetByte);
    OverIfSet(aSource.Underline, aTarget.Underline, ccUnsetByte);
    OverIfSet(aSource.UnderlineDotted, aTarget.UnderlineDotted, ccUnsetByte);
    OverIfSet(aSource.Strikethrough, aTarget.Strikethrough, ccUnsetByte);
    OverIfSet(aSource.BackgroundGradientToCenter, aTarget.BackgroundGradientToCenter, ccUnsetByte);
    OverIfSet(aSource.IndentRowLineAndBackground, aTarget.IndentRowLineAndBackground, ccUnsetByte);
    // The thickness is not tested against a marker; it belongs to the line colour and travels with
    // it. A source without a row line colour leaves both of the target's values alone, whatever
    // its own thickness says.
    if (aSource.UnderlineEntireRowColor != ccUnsetInt) {
        aTarget.UnderlineEntireRowColor = aSource.UnderlineEntireRowColor;
        aTarget.UnderlineEntireRowthickness = aSource.UnderlineEntireRowthickness;
    }
    // These two are taken over untested, even when the source holds the unset marker.
    aTarget.ChildrenIheritColorCoding = aSource.ChildrenIheritColorCoding;
    aTarget.Options_NotUsed = aSource.Options_NotUsed;
}

// The counterpart of CopyColorCodingData: values already in the target win. Size 12 in the source
// and 9 in the target leaves 9. When several sources are applied in turn, the first one that sets
// a plain field decides it, so the strongest source has to come first.
void FillUnsetColorCodingData(const recColorCodingData &aSource, recColorCodingData &aTarget)
{
    if (aTarget.Font.isEmpty())
        aTarget.Font = aSource.Font;
    FillIfUnset(aSource.Size, aTarget.Size, ccUnsetInt);
    FillIfUnset(aSource.FontColor, aTarget.FontColor, ccUnsetInt);
    FillIfUnset(aSource.HighlightColor, aTarget.HighlightColor, ccUnsetInt);
    FillIfUnset(aSource.UnderlineColor, aTarget.UnderlineColor, ccUnsetInt);
    FillIfUnset(aSource.SideBarColor, aTarget.SideBarColor, ccUnsetInt);
    FillIfUnset(aSource.Bold, aTarget.Bold, ccUnsetByte);
    FillIfUnset(aSource.Italic, aTarget.Italic, ccUnsetByte);
    FillIfUnset(aSource.Underline, aTarget.Underline, ccUnsetByte);
    FillIfUnset(aSource.UnderlineDotted, aTarget.UnderlineDotted, ccUnsetByte);
    FillIfUnset(aSource.Strikethrough, aTarget.Strikethrough, ccUnsetByte);
    FillIfUnset(aSource.BackgroundGradientToCenter, aTarget.BackgroundGradientToCenter, ccUnsetByte);
    FillIfUnset(aSource.IndentRowLineAndBackground, aTarget.IndentRowLineAndBackground, ccUnsetByte);
    // The gradient is one look: a target that has its own first colour keeps all four.
    if (aTarget.BackgroundColor1_1 == ccUnsetInt) {
        // The test above is made once, before the first colour is filled, so filling it does not
        // block the other three. Each colour is still checked by itself: a target that has only
        // BackgroundColor2_1 keeps it and receives the rest.
        FillIfUnset(aSource.BackgroundColor1_1, aTarget.BackgroundColor1_1, ccUnsetInt);
        FillIfUnset(aSource.BackgroundColor1_2, aTarget.BackgroundColor1_2, ccUnsetInt);
        FillIfUnset(aSource.BackgroundColor2_1, aTarget.BackgroundColor2_1, ccUnsetInt);
        FillIfUnset(aSource.BackgroundColor2_2, aTarget.BackgroundColor2_2, ccUnsetInt);
    }
    // Colour and thickness move as a pair here too, but the target's colour decides: a target with
    // its own row line keeps its own thickness.
    if (aTarget.UnderlineEntireRowColor == ccUnsetInt) {
        aTarget.UnderlineEntireRowColor = aSource.UnderlineEntireRowColor;
        aTarget.UnderlineEntireRowthickness = aSource.UnderlineEntireRowthickness;
    }
    // Unlike the fields above, these come from the source even if the target has a value, so after
    // several calls the last source decides them.
    aTarget.ChildrenIheritColorCoding = aSource.ChildrenIheritColorCoding;
    aTarget.Options_NotUsed = aSource.Options_NotUsed;
}

// Tells whether aCandidate has a value for a field that aResult still lacks.
// ChildrenIheritColorCoding and Options_NotUsed are not looked at, so a candidate that differs
// only in them adds nothing.
bool ColorCodingDataAddsFields(const recColorCodingData &aCandidate, const recColorCodingData &aResult)
{
    const recColorCodingData &c = aCandidate;
    const recColorCodingData &r = aResult;
    if (!c.Font.isEmpty() && r.Font.isEmpty())
        return true;
    if (Adds(c.FontColor, r.FontColor, ccUnsetInt) || Adds(c.HighlightColor, r.HighlightColor, ccUnsetInt)
        || Adds(c.Size, r.Size, ccUnsetInt) || Adds(c.UnderlineColor, r.UnderlineColor, ccUnsetInt)
        || Adds(c.SideBarColor, r.SideBarColor, ccUnsetInt)
        || Adds(c.BackgroundColor1_1, r.BackgroundColor1_1, ccUnsetInt)
        || Adds(c.BackgroundColor1_2, r.BackgroundColor1_2, ccUnsetInt)
        || Adds(c.BackgroundColor2_1, r.BackgroundColor2_1, ccUnsetInt)
        || Adds(c.BackgroundColor2_2, r.BackgroundColor2_2, ccUnsetInt)
        || Adds(c.UnderlineEntireRowColor, r.UnderlineEntireRowColor, ccUnsetInt))
        return true;
    if (Adds(c.Bold, r.Bold, ccUnsetByte) || Adds(c.Italic, r.Italic, ccUnsetByte)
        || Adds(c.Underline, r.Underline, ccUnsetByte) || Adds(c.UnderlineDotted, r.UnderlineDotted, ccUnsetByte)
        || Adds(c.Strikethrough, r.Strikethrough, ccUnsetByte)
        || Adds(c.BackgroundGradientToCenter, r.BackgroundGradientToCenter, ccUnsetByte)
        || Adds(c.IndentRowLineAndBackground, r.IndentRowLineAndBackground, ccUnsetByte))
        return true;
    // Both have a row line: another thickness still counts, another colour does not. Thickness 3
    // against 1 gives true; two colours with equal thickness give false.
    return c.UnderlineEntireRowColor != ccUnsetInt && r.UnderlineEntireRowColor != ccUnsetInt
           && c.UnderlineEntireRowthickness != r.UnderlineEntireRowthickness;
}

// ---- Binary form ------------------------------------------------------------------------

namespace {
// The stream holds unsigned bytes, so -1 is written as 255 and ReadSByte turns 255 back into -1.
void WriteSByte(QIODevice &aStream, qint8 aValue)
{
    WriteByte(aStream, static_cast<quint8>(aValue));
}

qint8 ReadSByte(QIODevice &aStream)
{
    return static_cast<qint8>(ReadByte(aStream));
}
} // namespace

// Writes the layout of the requested version, so an older one can be produced on purpose; fields
// that came later are dropped. Version 2, for example, ends after SideBarColor and loses the
// gradient and the row line.
void SaveToStreamCodingStructure(const recColorCodingData &aRec, QIODevice &aStream, int aVersion)
{
    // Checked before the first write, so a refused version leaves the stream untouched.
    if (aVersion > ColorCodingStreamVersion || aVersion < 1)
        throw TZUVInternalError(QStringLiteral("SaveToStreamCodingStructure: Color data verions mismatch"));
    // The version goes first because the loader decides by it which blocks follow.
    WriteByte(aStream, static_cast<quint8>(aVersion));
    WriteStreamString(aStream, aRec.Font);
    WriteInt32(aStream, aRec.Size);
    WriteSByte(aStream, aRec.Bold);
    WriteSByte(aStream, aRec.Italic);
    WriteSByte(aStream, aRec.Underline);
    WriteSByte(aStream, aRec.Strikethrough);
    WriteInt32(aStream, aRec.FontColor);
    WriteInt32(aStream, aRec.HighlightColor);
    WriteSByte(aStream, aRec.ChildrenIheritColorCoding);
    // Each version only appends to the one before. A new field belongs at the end under a new
    // version number, with the loader extended alike; inserting it earlier would shift everything
    // behind it in existing data.
    if (aVersion >= 2) {
        WriteInt32(aStream, aRec.UnderlineColor);
        WriteInt32(aStream, aRec.SideBarColor);
    }
    if (aVersion >= 3) {
        WriteInt32(aStream, aRec.BackgroundColor1_1);
        WriteInt32(aStream, aRec.BackgroundColor1_2);
        WriteInt32(aStream, aRec.BackgroundColor2_1);
        WriteInt32(aStream, aRec.BackgroundColor2_2);
        WriteInt32(aStream, aRec.UnderlineEntireRowColor);
        WriteSByte(aStream, aRec.UnderlineEntireRowthickness);
        WriteInt32(aStream, aRec.Options_NotUsed);
    }
    if (aVersion >= 4)
        WriteSByte(aStream, aRec.UnderlineDotted);
    if (aVersion >= 5) {
        WriteSByte(aStream, aRec.BackgroundGradientToCenter);
        WriteSByte(aStream, aRec.IndentRowLineAndBackground);
    }
}

// Does not reset aRec first: fields that the stored version lacks keep what the caller had in
// them, so pass an initialised record. The reads must follow the order of
// SaveToStreamCodingStructure exactly.
void LoadFromStreamCodingStructure(recColorCodingData &aRec, QIODevice &aStream)
{
    const int version = ReadByte(aStream);
    // The length of a newer layout is unknown, so reading on would leave the stream at a wrong
    // position for whatever follows. Version 0 is accepted and read like version 1.
    if (version > ColorCodingStreamVersion)
        throw ExNewerVersionOfFile(NewerRecordVersionMessage(
            QStringLiteral("LoadFromStreamCodingStructure: new color coding version cannot read with this "
                           "version of ZUV")));
    aRec.Font = ReadStreamString(aStream);
    aRec.Size = ReadInt32(aStream);
    aRec.Bold = ReadSByte(aStream);
    aRec.Italic = ReadSByte(aStream);
    aRec.Underline = ReadSByte(aStream);
    aRec.Strikethrough = ReadSByte(aStream);
    aRec.FontColor = ReadInt32(aStream);
    aRec.HighlightColor = ReadInt32(aStream);
    aRec.ChildrenIheritColorCoding = ReadSByte(aStream);
    // A version 1 record ends here; reading further would consume bytes that belong to the next
    // item in the stream.
    if (version >= 2) {
        aRec.UnderlineColor = ReadInt32(aStream);
        aRec.SideBarColor = ReadInt32(aStream);
    }
    if (version >= 3) {
        aRec.BackgroundColor1_1 = ReadInt32(aStream);
        aRec.BackgroundColor1_2 = ReadInt32(aStream);
        aRec.BackgroundColor2_1 = ReadInt32(aStream);
        aRec.BackgroundColor2_2 = ReadInt32(aStream);
        aRec.UnderlineEntireRowColor = ReadInt32(aStream);
        aRec.UnderlineEntireRowthickness = ReadSByte(aStream);
        // Stored as a 32-bit number, but only the low byte is kept: 259 becomes 3.
        aRec.Options_NotUsed = static_cast<TColorCodingOptions>(ReadInt32(aStream) & 0xFF);
    }
    if (version >= 4)
        aRec.UnderlineDotted = ReadSByte(aStream);
    if (version >= 5) {
        aRec.BackgroundGradientToCenter = ReadSByte(aStream);
        aRec.IndentRowLineAndBackground = ReadSByte(aStream);
    }
}

// ---- XML form ---------------------------------------------------------------------------

namespace {
// Byte fields and their marker are both widened to int with their sign, so the comparison also
// holds for negative values.
void WriteIntUnless(TXMLNode &aElement, const QString &aName, int aValue, int aSkip)
{
    if (aValue != aSkip)
        WriteXMLAttrInt(aElement, aName, aValue);
}

// The number goes through a local, so the field keeps its value when no number was read.
void ReadIntAttr(const TXMLNode &aElement, const QString &aName, qint32 &aField)
{
    int v = 0;
    if (ReadXMLAttrInt(aElement, aName, v))
        aField = v;
}

// Byte fields keep the low byte of the number.
void ReadByteAttr(const TXMLNode &aElement, const QString &aName, qint8 &aField)
{
    int v = 0;
    // The result is signed: 255 becomes -1 and 300 becomes 44.
    if (ReadXMLAttrInt(aElement, aName, v))
        aField = static_cast<qint8>(v & 0xFF);
}
} // namespace

// Unset fields get no attribute, which the loader reads back as the initial value. Nothing is
// removed from aElement, so it should not carry attributes of an earlier save. The attribute names
// are the file format: keep their spelling, odd as it is, and change them only together with the
// loader.
void SaveToXMLCodingStructure(const recColorCodingData &aRec, TXMLNode &aElement)
{
    if (!aRec.Font.isEmpty())
        aElement.SetAttribute(QStringLiteral("Font"), aRec.Font);
    WriteIntUnless(aElement, QStringLiteral("size"), aRec.Size, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("bold"), aRec.Bold, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("italic"), aRec.Italic, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("underline"), aRec.Underline, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("strike"), aRec.Strikethrough, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("fontcolor"), aRec.FontColor, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("hightlColor"), aRec.HighlightColor, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("inherit"), aRec.ChildrenIheritColorCoding, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("UnderlColor"), aRec.UnderlineColor, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("SideBarColor"), aRec.SideBarColor, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("underlDotted"), aRec.UnderlineDotted, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("bgcolor1_1"), aRec.BackgroundColor1_1, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("bgcolor1_2"), aRec.BackgroundColor1_2, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("bgcolor2_1"), aRec.BackgroundColor2_1, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("bgcolor2_2"), aRec.BackgroundColor2_2, ccUnsetInt);
    WriteIntUnless(aElement, QStringLiteral("underlRowColor"), aRec.UnderlineEntireRowColor, ccUnsetInt);
    // Here the value left out is 1, not a marker. The loader then leaves the thickness of a fresh
    // record, so that initial value has to be 1 for the number to survive.
    WriteIntUnless(aElement, QStringLiteral("underlRowThick"), aRec.UnderlineEntireRowthickness, 1);
    // Written even when it is zero.
    WriteXMLAttrInt(aElement, QStringLiteral("options"), aRec.Options_NotUsed);
    WriteIntUnless(aElement, QStringLiteral("BgGrToCenter"), aRec.BackgroundGradientToCenter, ccUnsetByte);
    WriteIntUnless(aElement, QStringLiteral("IndentLnBg"), aRec.IndentRowLineAndBackground, ccUnsetByte);
}

void LoadFromXMLCodingStructure(recColorCodingData &aRec, const TXMLNode &aElement)
{
    // Comes before the null check, so a missing element gives a fresh record and not the caller's
    // old contents; missing attributes rely on the same reset.
    InitColorCodingData(aRec);
    if (aElement.IsNull())
        return;
    if (const auto font = aElement.Attribute(QStringLiteral("Font")))
        aRec.Font = *font;
    ReadIntAttr(aElement, QStringLiteral("size"), aRec.Size);
    ReadByteAttr(aElement, QStringLiteral("bold"), aRec.Bold);
    ReadByteAttr(aElement, QStringLiteral("italic"), aRec.Italic);
    ReadByteAttr(aElement, QStringLiteral("underline"), aRec.Underline);
    ReadByteAttr(aElement, QStringLiteral("strike"), aRec.Strikethrough);
    ReadIntAttr(aElement, QStringLiteral("fontcolor"), aRec.FontColor);
    ReadIntAttr(aElement, QStringLiteral("hightlColor"), aRec.HighlightColor);
    ReadByteAttr(aElement, QStringLiteral("inherit"), aRec.ChildrenIheritColorCoding);
    ReadIntAttr(aElement, QStringLiteral("UnderlColor"), aRec.UnderlineColor);
    ReadIntAttr(aElement, QStringLiteral("SideBarColor"), aRec.SideBarColor);
    ReadByteAttr(aElement, QStringLiteral("underlDotted"), aRec.UnderlineDotted);
    ReadIntAttr(aElement, QStringLiteral("bgcolor1_1"), aRec.BackgroundColor1_1);
    ReadIntAttr(aElement, QStringLiteral("bgcolor1_2"), aRec.BackgroundColor1_2);
    ReadIntAttr(aElement, QStringLiteral("bgcolor2_1"), aRec.BackgroundColor2_1);
    ReadIntAttr(aElement, QStringLiteral("bgcolor2_2"), aRec.BackgroundColor2_2);
    ReadIntAttr(aElement, QStringLiteral("underlRowColor"), aRec.UnderlineEntireRowColor);
    ReadByteAttr(aElement, QStringLiteral("underlRowThick"), aRec.UnderlineEntireRowthickness);
    int options = 0;
    // Same low-byte rule as in the binary form.
    if (ReadXMLAttrInt(aElement, QStringLiteral("options"), options))
        aRec.Options_NotUsed = static_cast<TColorCodingOptions>(options & 0xFF);
    ReadByteAttr(aElement, QStringLiteral("BgGrToCenter"), aRec.BackgroundGradientToCenter);
    ReadByteAttr(aElement, QStringLiteral("IndentLnBg"), aRec.IndentRowLineAndBackground);
}

// ---- Icon ---------------------------------------------------------------------------------

void SaveToStreamIconStructure(const recColorCodingIcon &aIcon, QIODevice &aStream)
{
    // A fixed leading byte marks the format; the loader refuses any other value, so a changed
    // layout needs both sides adapted.
    WriteByte(aStream, 0);
    WriteSByte(aStream, aIcon.IconPos);
    WriteInt32(aStream, aIcon.IconIndex);
    WriteStreamString(aStream, aIcon.IconHint);
    WriteByte(aStream, aIcon.IconType);
}

void LoadFromStreamIconStructure(recColorCodingIcon &aIcon, QIODevice &aStream)
{
    // Tested before the first assignment, so a refused record leaves aIcon as it was.
    if (ReadByte(aStream) != 0)
        throw EReadError(QStringLiteral("Icon structure stream format mismatch"));
    aIcon.IconPos = ReadSByte(aStream);
    aIcon.IconIndex = ReadInt32(aStream);
    aIcon.IconHint = ReadStreamString(aStream);
    aIcon.IconType = ReadByte(aStream);
}

// IconIndex is stored only in the binary form; after loading from XML it has its initial value.
void SaveToXMLIconStructure(const recColorCodingIcon &aIcon, TXMLNode &aElement)
{
    WriteXMLAttrInt(aElement, QStringLiteral("IconPos"), aIcon.IconPos);
    if (!aIcon.IconHint.isEmpty())
        aElement.SetAttribute(QStringLiteral("IconHint"), aIcon.IconHint);
    // 254 is left out and comes back through the reset in the loader, so the initial IconType has
    // to stay equal to this number.
    if (aIcon.IconType != 254)
        WriteXMLAttrInt(aElement, QStringLiteral("IconType"), aIcon.IconType);
}

void LoadFromXMLIconStructure(recColorCodingIcon &aIcon, const TXMLNode &aElement)
{
    // Resets the whole icon first, so a null element or a missing attribute gives initial values.
    InitColorCodingIcon(aIcon);
    if (aElement.IsNull())
        return;
    int v = 0;
    if (ReadXMLAttrInt(aElement, QStringLiteral("IconPos"), v))
        aIcon.IconPos = static_cast<qint8>(v & 0xFF);
    if (const auto hint = aElement.Attribute(QStringLiteral("IconHint")))
        aIcon.IconHint = *hint;
    // IconType is unsigned, unlike IconPos: 254 stays 254 here, while as a position it would
    // become -2.
    if (ReadXMLAttrInt(aElement, QStringLiteral("IconType"), v))
        aIcon.IconType = static_cast<quint8>(v & 0xFF);
}
