#pragma once

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Comma-separated text files, optionally divided into "[Section]" blocks that each start with
// their own header line. Values never span lines: line breaks and backslashes inside a value
// are backslash escapes, and double quotes only protect commas and quotes.

// Format and cursor errors of the reader ("Invalid CSV file format...", "CSVDataSet : EOF",
// an unknown column). Opening and saving files raise EFileError.
ZUV_DECLARE_EXCEPTION(ECSVError, Exception)

// One free text as one field of a record line.
QString EncodeCSVValue(const QString &aText);
// One field as split from its line (blanks kept) back to its text.
QString DecodeCSVValue(const QString &aField);
// Splits a record line into decoded values. A trailing comma or a blank-only last value adds
// no value; an empty value between two commas stays; values are never trimmed.
void SplitCSVLine(const QString &aLine, QStringList &aValues);

// Removes every U+0000 from aText and gives how many there were. A stored text ends at its
// first NUL, so a reader drops them rather than let one cut the rest of a value.
int RemoveNULs(QString &aText);
// The errors-file line for aCount NUL characters dropped from the aName value of aItem.
QString DroppedNULsLine(const QString &aName, const QString &aItem, int aCount);

// Reads a whole UTF-8 file into memory and gives access, section by section, to the named
// columns of the current record. A file without section lines is read with OpenSection("").
class TCSVDataSetUTF8
{
public:
    explicit TCSVDataSetUTF8(const QString &aFileName);
    ~TCSVDataSetUTF8();
    TCSVDataSetUTF8(const TCSVDataSetUTF8 &) = delete;
    TCSVDataSetUTF8 &operator=(const TCSVDataSetUTF8 &) = delete;

    // Searches from the top of the file (loading it first when inactive), so sections may
    // stand in any order and the first one of a name wins. True with the first record
    // current (or Eof for a section without records); False with Eof when not found.
    bool OpenSection(const QString &aSectionName);
    // Makes the next record current; Eof at the end of the section. Raises when Eof already.
    void Next();

    // The current record's value of the column ('' when the record has fewer values); a
    // column that the header lacks raises.
    QString FieldByName(const QString &aFieldName) const;
    bool IsFieldExists(const QString &aFieldName) const;

    // By position; reading past the end gives '', writing past it does nothing.
    QString Fields(int aIndex) const;
    void SetFields(int aIndex, const QString &aValue);
    QString FieldNames(int aIndex) const;
    void SetFieldNames(int aIndex, const QString &aValue);
    int FieldCount() const { return static_cast<int>(FFieldNames.size()); }

    QString FileName() const { return FFileName; }
    // Makes the reader inactive, then sets the name.
    void SetFileName(const QString &aFileName);
    QString SectionName() const { return FSectionName; }
    void SetSectionName(const QString &aName) { FSectionName = aName; }
    bool Active() const { return FActive; }
    // True loads the file (up to five attempts, 800 ms apart); False drops the lines.
    void SetActive(bool aValue);
    bool Eof() const { return FSectionEnd; }
    bool EofSys() const { return FCursorPos >= FFileStrings.size(); }

    // Strict typed readers: malformed text raises EConvertError.
    QString AsString(const QString &aFieldName) const;
    qint32 AsInteger(const QString &aFieldName) const;
    qint64 AsInt64(const QString &aFieldName) const;
    // Any non-zero integer is true; "True" or '' raise.
    bool AsBoolean(const QString &aFieldName) const;
    // ISO date-time text; '' gives 0.
    TDateTime AsDateTime(const QString &aFieldName) const;
    double AsDouble(const QString &aFieldName) const;

    // The same readings, but any failure at all (unknown column, empty or malformed text)
    // yields aDef.
    QString AsString(const QString &aFieldName, const QString &aDef) const;
    qint32 AsInteger(const QString &aFieldName, qint32 aDef) const;
    qint64 AsInt64(const QString &aFieldName, qint32 aDef) const;
    bool AsBoolean(const QString &aFieldName, bool aDef) const;
    TDateTime AsDateTime(const QString &aFieldName, TDateTime aDef) const;
    double AsDouble(const QString &aFieldName, double aDef) const;

    // Lines for what reading records had to change (NUL characters dropped from values), each
    // line of the file named once; emptied by the call.
    QStringList TakeWarnings();

    // Pause between failed attempts to load the file; tests shorten it.
    static int OpenRetryPauseMs;

private:
    void LoadFile();
    // The next line, advancing the cursor; false at the end of the file.
    bool ReadLine(QString &aLine);

    bool FActive = false;
    QString FFileName;
    QString FSectionName;
    QStringList FFileStrings;
    QStringList FFieldNames;
    QStringList FFieldValues;
    bool FSectionEnd = true;
    qsizetype FCursorPos = 0;
    QStringList FWarnings;
    // Lines whose NULs are already in FWarnings: a section may be read more than once.
    QSet<qsizetype> FReportedLines;
};

// Collects lines in memory and saves them as one UTF-8 file (no byte-order mark, CR LF after
// every line), replacing the file or, in append mode, extending it. The caller composes every
// line itself.
class TCSVWritterUTF8
{
public:
    TCSVWritterUTF8(const QString &aFileName, bool bAppendToFile);
    // Saves what is still collected. A destructor cannot report a failure, so callers that
    // must know call Save() themselves first.
    ~TCSVWritterUTF8();
    TCSVWritterUTF8(const TCSVWritterUTF8 &) = delete;
    TCSVWritterUTF8 &operator=(const TCSVWritterUTF8 &) = delete;

    void WriteLn(const QString &s);
    void WriteStrings(const QStringList &aWideStrs);
    void WriteParameters(const QString &aSection, const QString &aFields, const QString &aValues);
    // Writes the collected lines and empties the list; nothing collected writes nothing.
    void Save();

    const QStringList &Lines() const { return FStrs; }

private:
    QStringList FStrs;
    QString FFileName;
    bool FAppend = false;
};
