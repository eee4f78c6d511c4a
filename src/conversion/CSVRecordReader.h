#pragma once

#include "foundation/CSVUtils.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"

#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <QVector>
#include <functional>
#include <vector>

// Syntax errors quote the offending record in their message, cut to a few hundred characters
// (QuotedExcerpt): one unclosed quote can take the rest of a large file into the record. The
// whole text stays available to whoever recovers the record.
class ECSVSyntaxError : public Exception
{
public:
    explicit ECSVSyntaxError(const QString &aRecordText);
    const char *ClassName() const override { return "ECSVSyntaxError"; }
    const QString &RecordText() const { return FRecordText; }

private:
    QString FRecordText;
};
ZUV_DECLARE_EXCEPTION(ECSVWrongFieldEnclosing, ECSVSyntaxError)
ZUV_DECLARE_EXCEPTION(ECSVMaxRecordLength, ECSVSyntaxError)
ZUV_DECLARE_EXCEPTION(ECSVCharNotAllowed, Exception)
ZUV_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentError)

// Reads text line by line: from a device as UTF-8 (a byte-order mark is skipped) in bounded
// chunks, or from a string. Lines end at CR LF, lone LF or lone CR; a final line break adds
// no empty line.
class TTextLineReader
{
public:
    // The device must be open for reading and outlive the reader.
    explicit TTextLineReader(QIODevice *aDevice);
    explicit TTextLineReader(const QString &aText);
    TTextLineReader(const TTextLineReader &) = delete;
    TTextLineReader &operator=(const TTextLineReader &) = delete;

    // False at the end of the text.
    bool ReadLine(QString &aLine);
    // Appends the next line to aText instead; -1 at the end of the text, else its length.
    qsizetype AppendLine(QString &aText);
    bool EndOfStream();
    // Lines returned so far; a record's first line is one more than this before it is read.
    qint64 LinesRead() const { return FLinesRead; }
    // Gives back the last aLines lines returned, aText holding each ended by LF: they are read
    // again, and counted again, before the rest of the text.
    void PutBack(const QString &aText, qint64 aLines);

private:
    // Decodes the next chunk of the device; false when nothing more came.
    bool Fill();
    // Ensures text is buffered past the current position when there is any.
    bool HaveText();
    // Takes the line of aLength characters at the position as aText when that is cheaper
    // than a copy; false otherwise.
    bool TakeLongLine(QString &aText, qsizetype aLength);
    // Finds the end of the next line: its text is FBuffer[FPos, aEnd), and aNext is where the
    // line after it starts. May move the unread text to the front of the buffer.
    void FindLineEnd(qsizetype &aEnd, qsizetype &aNext);

    QIODevice *FDevice = nullptr;
    QStringDecoder FDecoder{QStringDecoder::Utf8};
    QString FBuffer;
    qsizetype FPos = 0;
    qint64 FLinesRead = 0;
};

// One record of a character-separated file: a list of values converted to and from one line
// of text. RFC 4180 by default (comma, double quote); a quoted field may span physical lines.
class TCSVRecord
{
public:
    TCSVRecord();
    virtual ~TCSVRecord();
    TCSVRecord(const TCSVRecord &) = delete;
    TCSVRecord &operator=(const TCSVRecord &) = delete;

    void Clear();
    // Copies the settings and values; nullptr resets to the defaults without values. The
    // forced enclosure and the line-break text are not copied.
    void Assign(const TCSVRecord *aSource);
    void ForEach(const std::function<void(const QVariant &, int)> &aProc) const;

    // The next record; false when there is no reader or it is at its end. A failure leaves
    // the record without values (the lines read stay consumed). An enclosure still open at the
    // end of the input raises ECSVWrongFieldEnclosing with the record's first line as its text
    // and gives the lines after that one back to the reader: one stray quote would otherwise
    // take the rest of the file into one record. So does an enclosure that closes on a later
    // line where no field can end (it was paired with another line's stray quote): the text
    // runs to the end of the line it opened on, and the lines after are given back.
    bool Read(TTextLineReader *aFrom);
    // After Read raised ECSVWrongFieldEnclosing: the line of the record, counted from 0, on
    // which the enclosure that never closes opened.
    int UnclosedQuoteLine() const { return FUnclosedLine; }
    // AsText as one line ended by CR LF.
    void Write(QTextStream *aTo) const;

    // The text field aIndex was read from (Read, AsText, the lenient readers), before
    // TextToValue: a view into the record, valid until it next changes. Empty beyond the texts
    // read, and for a record whose values were set since (SetField, FieldCount, Assign).
    // Importers read every cell of large files through it: no value is made.
    QStringView FieldText(int aIndex) const;
    // An empty text reads as a null value.
    QVariant GetField(int aIndex) const;
    void SetField(int aIndex, const QVariant &aValue);
    QString GetFieldAsString(int aIndex) const;
    qint32 GetFieldAsInteger(int aIndex) const;
    qint64 GetFieldAsInt64(int aIndex) const;
    quint32 GetFieldAsCardinal(int aIndex) const;
    quint64 GetFieldAsUInt64(int aIndex) const;
    double GetFieldAsFloat(int aIndex) const;
    double GetFieldAsCurrency(int aIndex) const;
    TDateTime GetFieldAsDateTime(int aIndex) const;
    bool GetFieldAsBoolean(int aIndex) const;

    int FieldCount() const;
    void SetFieldCount(int aCount);
    QString AsText() const;
    void SetAsText(const QString &aText);

    QChar FieldSeparator() const { return FFieldSeparator; }
    void SetFieldSeparator(QChar aValue);
    // QChar() (#0) means no enclosure.
    QChar FieldEnclosure() const { return FFieldEnclosure; }
    void SetFieldEnclosure(QChar aValue);
    QChar CommentaryChar() const { return FCommentaryChar; }
    void SetCommentaryChar(QChar aValue);
    bool ForceAllFieldsEnclosure() const { return FForceAllFieldsEnclosure; }
    void SetForceAllFieldsEnclosure(bool aValue) { FForceAllFieldsEnclosure = aValue; }
    QString NewLineInFields() const { return FNewLineInFields; }
    void SetNewLineInFields(const QString &aValue) { FNewLineInFields = aValue; }
    bool IgnoreWhiteSpaces() const { return FIgnoreWhiteSpaces; }
    void SetIgnoreWhiteSpaces(bool aValue) { FIgnoreWhiteSpaces = aValue; }
    bool IgnoreFieldSeparatorAtEndOfLine() const { return FIgnoreFSAtEOL; }
    void SetIgnoreFieldSeparatorAtEndOfLine(bool aValue) { FIgnoreFSAtEOL = aValue; }
    qint32 MaxRecordLength() const { return FMaxRecordLength; }
    void SetMaxRecordLength(qint32 aValue) { FMaxRecordLength = aValue; }
    qint32 ForceFieldCount() const { return FForceFieldCount; }
    void SetForceFieldCount(qint32 aValue) { FForceFieldCount = aValue; }
    bool IgnoreEmptyLines() const { return FIgnoreEmptyLines; }
    void SetIgnoreEmptyLines(bool aValue) { FIgnoreEmptyLines = aValue; }
    const TFormatSettings &FormatSettings() const { return FFormatSettings; }
    void SetFormatSettings(const TFormatSettings &aValue) { FFormatSettings = aValue; }

    // The fields of the record last read or parsed from which NUL characters were dropped (a
    // stored text would end at the first), with how many each lost; empty for most records.
    struct TDroppedNULs
    {
        int Field;
        int Count;
    };
    const QVector<TDroppedNULs> &DroppedNULs() const { return FDroppedNULs; }

    virtual QString ValueToText(int aIndex, const QVariant &aValue) const;
    virtual void CommentaryLine(const QString &aLine);
    virtual QVariant TextToValue(int aIndex, const QString &aText, bool aEnclosed);
    virtual void UseRFC4180();

private:
    friend void ReadCSVRecordLeniently(TCSVRecord &aRecord, const QString &aText);
    // Parses FText into FCells.
    void ParseText();
    // Gives the lines of the record read after line aLine back to aFrom; returns the text up
    // to the end of that line. bBalanced: the record was whole, its last line not followed by
    // the line-break text.
    QString GiveBackLinesAfter(TTextLineReader *aFrom, qsizetype aLine, bool bBalanced);
    // aStart is where aText lies in FText, -1 when it is another text.
    void AddCell(qsizetype aStart, QStringView aText, bool aEnclosed);
    // Makes the values from the texts read, which most records never need.
    void MakeValues() const;
    // The values stand as set: the texts read no longer describe them.
    void DropTexts();
    void CheckIndex(int aIndex) const;
    QString NumberText(int aIndex) const;

    // Where a field's text lies: in FText, or in FCellTexts when reading changed it (doubled
    // enclosures, dropped NULs).
    // Two words: a record of a million fields holds a million cells.
    struct TCell
    {
        qsizetype Start;
        quint64 Length : 62;
        quint64 Enclosed : 1;
        quint64 InCellTexts : 1;
    };
    // The values; made from FCells only when asked for (FValuesMade false until then).
    mutable QVector<QVariant> FFields;
    mutable bool FValuesMade = true;
    std::vector<TCell> FCells;
    QString FCellTexts;
    QVector<TDroppedNULs> FDroppedNULs;
    // The text of the record being read, kept to reuse its storage.
    QString FText;
    // Where each line of a record joined from several starts in FText.
    QVector<qsizetype> FLineStarts;
    // Set by a parse that failed behind a closing enclosure: where that field's opening and
    // closing enclosures stand in FText; -1 otherwise.
    qsizetype FBadEnclosureOpen = -1;
    qsizetype FBadEnclosureClose = -1;
    int FUnclosedLine = 0;
    QChar FFieldSeparator = QLatin1Char(',');
    QChar FFieldEnclosure = QLatin1Char('"');
    bool FForceAllFieldsEnclosure = true;
    QString FNewLineInFields = QStringLiteral("\r\n");
    bool FIgnoreWhiteSpaces = false;
    bool FIgnoreFSAtEOL = false;
    qint32 FMaxRecordLength = 0;
    qint32 FForceFieldCount = 0;
    bool FIgnoreEmptyLines = false;
    TFormatSettings FFormatSettings;
    QChar FCommentaryChar;
};

// Fills aRecord from aText, a record whose quoting breaks the rules, the way spreadsheets read
// such a record: an enclosure opening a field runs to its closing one (a doubled enclosure
// stands for itself) and every other character, stray enclosures included, is taken as it
// stands. An enclosure that never closes is taken as text too, and so is every enclosure after
// it. So a hand-edited row keeps its text instead of failing.
void ReadCSVRecordLeniently(TCSVRecord &aRecord, const QString &aText);

// After TCSVRecord::Read raised aError: when the record is whole and only its quoting is wrong,
// fills aRecord from its text as ReadCSVRecordLeniently does and returns true. False when an
// enclosure never closed, so that the text ran to the end of the input.
bool RecoverCSVRecord(TCSVRecord &aRecord, const ECSVSyntaxError &aError);

// The lines of one input whose quote never closes, named in one line of aErrors for them all:
// the first alone as "A quote opened on line N is never closed", several with their number and
// the first two. The line stands where the first was met; Finish completes it. Without a list
// such a quote fails the read.
class TUnclosedQuotes
{
public:
    explicit TUnclosedQuotes(QStringList *aErrors) : FErrors(aErrors) {}
    bool HasErrors() const { return FErrors; }
    void Add(qint64 aLine);
    void Finish();

private:
    QStringList *FErrors;
    qsizetype FAt = -1;
    qint64 FCount = 0;
    QList<qint64> FExamples;
};

// The importers' read of the next record of a file that may have been edited by hand: a record
// whose quoting breaks the rules keeps its text (RecoverCSVRecord). A quote that never closes
// (also one paired with the stray quote of a later line, TCSVRecord::Read) is counted in
// aUnclosed, its line read with the quote as text (ReadCSVRecordLeniently), and reading goes on
// from the next line; when aUnclosed has no errors list it raises ECSVWrongFieldEnclosing.
// False at the end of the input.
bool ReadHandEditedCSVRecord(TCSVRecord &aRecord, TTextLineReader &aReader, TUnclosedQuotes &aUnclosed);
