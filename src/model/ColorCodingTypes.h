#pragma once

#include "foundation/XmlLayer.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>
#include <vector>

// The look of a task row and the icon an auto-format rule puts beside it. Every field has an
// unset value, so that several records (the task's own, inherited ones, auto-format rules,
// database-wide looks) can be laid over one another field by field.

using TColor = qint32;

constexpr qint32 ccUnsetInt = 2147483647; // numbers and colours
constexpr qint8 ccUnsetByte = -1;         // style bytes

enum TColorCodingOption : quint8 {
    cctfBackgroundGradientToCenter = 0,
    cctfIndentRowLineAndBackground = 1
};
// A set of TColorCodingOption as bits (bit n = option n).
using TColorCodingOptions = quint8;

struct recColorCodingData
{
    QString Font;
    qint32 Size = ccUnsetInt;
    qint8 Bold = ccUnsetByte;
    qint8 Italic = ccUnsetByte;
    qint8 Underline = ccUnsetByte;
    qint8 Strikethrough = ccUnsetByte;
    TColor FontColor = ccUnsetInt;
    TColor HighlightColor = ccUnsetInt;
    qint8 ChildrenIheritColorCoding = 0;
    TColor UnderlineColor = ccUnsetInt;
    TColor SideBarColor = ccUnsetInt;
    TColor BackgroundColor1_1 = ccUnsetInt;
    TColor BackgroundColor1_2 = ccUnsetInt;
    TColor BackgroundColor2_1 = ccUnsetInt;
    TColor BackgroundColor2_2 = ccUnsetInt;
    TColor UnderlineEntireRowColor = ccUnsetInt;
    qint8 UnderlineEntireRowthickness = 1;
    TColorCodingOptions Options_NotUsed = 0;
    qint8 UnderlineDotted = ccUnsetByte;
    qint8 BackgroundGradientToCenter = ccUnsetByte;
    qint8 IndentRowLineAndBackground = ccUnsetByte;
};

struct recColorCodingIcon
{
    qint8 IconPos = -1;
    qint32 IconIndex = -1; // into the image library; -1 = no icon
    QString IconHint;
    quint8 IconType = 254;
};

// References to the icon records of auto-format rules, in the order the rules matched.
using TColorCodingIconList = std::vector<const recColorCodingIcon *>;
// Icons a task keeps: copies, so that they outlive the rules they came from.
using TColorCodingIcons = std::vector<recColorCodingIcon>;

// The version every owner writes.
constexpr int ColorCodingStreamVersion = 5;

void InitColorCodingData(recColorCodingData &aRec);
void InitColorCodingIcon(recColorCodingIcon &aIcon);

// Any field but Options_NotUsed differs; Font is compared case-sensitively.
bool IsColorCodingDataDifferent(const recColorCodingData &a, const recColorCodingData &b);
// aFullCopy copies every field; otherwise the set fields of aSource are laid over aTarget.
void CopyColorCodingData(const recColorCodingData &aSource, recColorCodingData &aTarget, bool aFullCopy);
// aTarget keeps its set fields and takes aSource's values where its own are unset.
void FillUnsetColorCodingData(const recColorCodingData &aSource, recColorCodingData &aTarget);
// True when aCandidate sets a field that aResult leaves unset (so laying it over changes something).
bool ColorCodingDataAddsFields(const recColorCodingData &aCandidate, const recColorCodingData &aResult);

// Binary form, version 1 to 5. The reader does not reset aRec: fields an older version lacks
// keep their values.
void SaveToStreamCodingStructure(const recColorCodingData &aRec, QIODevice &aStream,
                                 int aVersion = ColorCodingStreamVersion);
void LoadFromStreamCodingStructure(recColorCodingData &aRec, QIODevice &aStream);
// Attributes of aElement (created by the owner). Reading initialises aRec first; a null
// element leaves it initialised.
void SaveToXMLCodingStructure(const recColorCodingData &aRec, TXMLNode &aElement);
void LoadFromXMLCodingStructure(recColorCodingData &aRec, const TXMLNode &aElement);

void SaveToStreamIconStructure(const recColorCodingIcon &aIcon, QIODevice &aStream);
void LoadFromStreamIconStructure(recColorCodingIcon &aIcon, QIODevice &aStream);
// IconIndex is not part of the XML form: the owner carries the picture beside it.
void SaveToXMLIconStructure(const recColorCodingIcon &aIcon, TXMLNode &aElement);
void LoadFromXMLIconStructure(recColorCodingIcon &aIcon, const TXMLNode &aElement);
