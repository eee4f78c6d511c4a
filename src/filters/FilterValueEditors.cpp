/*
 * Converts the operands of filter rules between the tagged bytes stored in a rule, the text shown
 * to the user, the XML text and the text put into the filter program. The base class reads the
 * first byte of a stored value to decide whether the rest is text or binary, and calls the virtual
 * conversions of the concrete editor for the binary kinds. Text that does not convert is normally
 * kept as text, so an unfinished input or an expression survives in the rule. A registry shared by
 * the whole program maps a type and field name to a creation function, and has to be filled before
 * an editor is requested.
 */
#include "filters/FilterValueEditors.h"

#include "filters/FilterEvaluator.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "foundation/StrUtils.h"

#include <QtEndian>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// One registration. Several records may share a type; the field name then tells them apart, and
// the order in the list decides between equals.
struct TPropEditorRec
{
    QString PropName; // empty = any field
    PZUVTypeInfo PropType;
    TZuvPropEditorClass Editor;
};

// The list is a local static, so it exists from the first call on, whichever code registers first.
std::vector<TPropEditorRec> &PropEditors()
{
    static std::vector<TPropEditorRec> editors;
    return editors;
}

[[noreturn]] void NotAValue(const QString &aText, const char *aWhat)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(aText, QString::fromLatin1(aWhat)));
}

// Raised for a binary too short for its type or with an unknown kind byte. SetStreamValue and
// GetXMLValue add the editor's class name to the message on the way out.
[[noreturn]] void BadBinary()
{
    throw EConvertError(QStringLiteral("Invalid binary filter value"));
}

// The byte order is fixed because these bytes are stored in rules and also spelled out byte by
// byte in the script: 7 gives 07 00 00 00 on any machine.
QByteArray Int32Bytes(qint32 aValue)
{
    QByteArray r(4, '\0');
    qToLittleEndian<qint32>(aValue, r.data());
    return r;
}

// Looks at the first four bytes and ignores the rest. List items rely on this, as their binary has
// a fifth byte, and so does the tag count, which is followed by the IDs.
qint32 Int32Of(const QByteArray &aValue)
{
    if (aValue.size() < 4)
        BadBinary();
    return qFromLittleEndian<qint32>(aValue.constData());
}

QByteArray DoubleBytes(double aValue)
{
    QByteArray r(8, '\0');
    qToLittleEndian<double>(aValue, r.data());
    return r;
}

double DoubleOf(const QByteArray &aValue)
{
    if (aValue.size() < 8)
        BadBinary();
    return qFromLittleEndian<double>(aValue.constData());
}

// Inner quotes are doubled, as the script's string literals need: it's becomes 'it''s'.
QString QuotedLiteral(const QString &aText)
{
    QString r = aText;
    r.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// The kind byte is written even for an empty text, so the result is never an empty stream value,
// which would mean "no value".
QByteArray TextStreamValue(const QString &aText)
{
    return QByteArray(1, char(svkText)) + aText.toUtf8();
}

// Reads through the floating point parser, so a whole number written with decimals passes: with
// "." as separator, 3.0 gives 3 and 3.5 is refused.
qint32 WholeNumberOfText(const QString &aText)
{
    const double v = LocaleTextToFloat(aText);
    // Not-a-number fails the first test because it differs from itself, and the infinities fail
    // the range tests. The cast below therefore gets a value that fits.
    if (v != std::trunc(v) || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        NotAValue(aText, "integer value");
    return static_cast<qint32>(v);
}

} // namespace

// ---- Locale texts ------------------------------------------------------------------------

QString FloatToLocaleText(double aValue)
{
    // The general text uses "." and only the separator is exchanged. Script texts call
    // FloatToGeneralText directly, since the program must not depend on the user's locale.
    QString r = FloatToGeneralText(aValue);
    r.replace(QLatin1Char('.'), TEnvironment::Get().FormatSettings().DecimalSeparator);
    return r;
}

double LocaleTextToFloat(const QString &aText)
{
    double v = 0;
    if (!TryTextToFloatWithSeparator(aText, TEnvironment::Get().FormatSettings().DecimalSeparator, v))
        NotAValue(aText, "floating point value");
    return v;
}

bool TextToBoolean(const QString &aText)
{
    const QString text = Trim(aText);
    if (SameText(text, QStringLiteral("True")))
        return true;
    if (SameText(text, QStringLiteral("False")))
        return false;
    double v = 0;
    // Numbers are read here with the invariant format, not the user's separator. "2" is true and
    // "0" is false.
    if (TryInvariantTextToFloat(text, v))
        return v != 0;
    NotAValue(aText, "boolean value");
}

// ---- Base editor -------------------------------------------------------------------------

void TZuvNodePropEditor::AbstractCall(const char *aOperation) const
{
    // ClassName is virtual, so the message names the concrete editor that lacks the conversion.
    throw EZUVPropertyAbstractException(
        QStringLiteral("internal error:function/procedure must be overriden %1:%2")
            .arg(QString::fromLatin1(ClassName()), QString::fromLatin1(aOperation)));
}

void TZuvNodePropEditor::NotifyValueChanged()
{
    if (FEditNotifier)
        FEditNotifier->ValueChanged();
}

QByteArray TZuvNodePropEditor::GetStreamValueFromDisplayValue(const QString &)
{
    AbstractCall("GetStreamValueFromDisplayValue");
}

QString TZuvNodePropEditor::GetDisplayValueFromStreamValue(const QByteArray &, bool)
{
    AbstractCall("GetDisplayValueFromStreamValue");
}

// By default the XML text equals the display text in both directions; an editor overrides this
// pair when its XML form must differ or when missing list names have to be created.
QString TZuvNodePropEditor::GetXMLValueFromStreamValue(const QByteArray &aValue, bool aFromText)
{
    return GetDisplayValueFromStreamValue(aValue, aFromText);
}

QByteArray TZuvNodePropEditor::GetStreamValueFromXMLValue(const QString &aValue)
{
    return GetStreamValueFromDisplayValue(aValue);
}

QString TZuvNodePropEditor::IntGetSRCValue(const QByteArray &, bool)
{
    AbstractCall("IntGetSRCValue");
}

// Doing nothing lets SetXMLValue keep the rejected text. An override that raises makes the load
// fail instead.
void TZuvNodePropEditor::XMLValueRejected(const QString &, const Exception &) {}

// Quotation is opt-in: an editor that does not override this refuses QuoteValue altogether.
void TZuvNodePropEditor::PrepareQuotation(bool &)
{
    throw TZUVInternalError(QStringLiteral("Internal error: class: %1 does not support quotation")
                                .arg(QString::fromLatin1(ClassName())));
}

// Derives the display text from the stored bytes. For an integer editor, 02 05 00 00 00 is kind 2
// followed by the value 5 and shows "5"; 03 61 62 63 is kind 3 and shows "abc" without any
// conversion.
void TZuvNodePropEditor::SetStreamValue(const QByteArray &aValue)
{
    FStreamValue = aValue;
    try {
        if (aValue.isEmpty()) {
            FDisplayValue.clear();
            return;
        }
        const QByteArray rest = aValue.mid(1);
        switch (quint8(aValue.at(0))) {
        case svkAnsiText: FDisplayValue = DecodeAnsi(rest); break;
        case svkControl:
        case svkConverted:
            FDisplayValue = GetDisplayValueFromStreamValue(rest, quint8(aValue.at(0)) == svkConverted);
            break;
        case svkText: FDisplayValue = QString::fromUtf8(rest); break;
        default: BadBinary();
        }
    } catch (Exception &e) {
        // The exception is caught by reference and rethrown with a bare throw, so its type is kept
        // and the caller sees the extended message.
        e.SetMessage(e.Message() + QLatin1Char(' ') + QString::fromLatin1(ClassName()));
        throw;
    }
}

// The display text stays exactly as typed and is not rebuilt from the binary. An integer typed as
// "007" still shows "007" here, but shows "7" once its bytes go through SetStreamValue.
void TZuvNodePropEditor::SetDisplayValue(const QString &aValue)
{
    FDisplayValue = aValue;
    if (aValue.isEmpty()) {
        FStreamValue.clear();
        return;
    }
    try {
        FStreamValue = QByteArray(1, char(svkConverted)) + GetStreamValueFromDisplayValue(aValue);
    } catch (const Exception &) {
        // A text that is no value is not an error at this point: it is stored as kind 3, and
        // GetSRCValue later passes it to the program unchanged.
        FStreamValue = TextStreamValue(aValue);
    }
}

// Kinds 0 and 3 give their text as it is; the binary kinds go through the editor's XML conversion,
// which for dates differs from the display form.
QString TZuvNodePropEditor::GetXMLValue()
{
    if (FStreamValue.isEmpty())
        return QString();
    const QByteArray rest = FStreamValue.mid(1);
    try {
        switch (quint8(FStreamValue.at(0))) {
        case svkAnsiText: return DecodeAnsi(rest);
        case svkControl:
        case svkConverted:
            return GetXMLValueFromStreamValue(rest, quint8(FStreamValue.at(0)) == svkConverted);
        case svkText: return QString::fromUtf8(rest);
        default: BadBinary();
        }
    } catch (Exception &e) {
        e.SetMessage(e.Message() + QLatin1Char(' ') + QString::fromLatin1(ClassName()));
        throw;
    }
}

void TZuvNodePropEditor::SetXMLValue(const QString &aValue)
{
    QByteArray value;
    if (!aValue.isEmpty()) {
        try {
            value = QByteArray(1, char(svkConverted)) + GetStreamValueFromXMLValue(aValue);
        } catch (const Exception &e) {
            // May raise. SetStreamValue has not run yet at this point, so the editor then keeps
            // its previous value.
            XMLValueRejected(aValue, e);
            value = TextStreamValue(aValue);
        }
    }
    // Going through SetStreamValue rebuilds the display text from the bytes, so an ISO date read
    // from XML is shown in the user's format.
    SetStreamValue(value);
}

// Text kinds are returned without quotes, which lets a rule hold an expression or a field name. A
// text meant as a string literal must have gone through QuoteValue first.
QString TZuvNodePropEditor::GetSRCValue()
{
    if (FStreamValue.isEmpty())
        return GetEmptySRCValue();
    const QByteArray rest = FStreamValue.mid(1);
    switch (quint8(FStreamValue.at(0))) {
    case svkAnsiText: return DecodeAnsi(rest);
    case svkControl: return IntGetSRCValue(rest, false);
    case svkConverted: return IntGetSRCValue(rest, true);
    case svkText: return QString::fromUtf8(rest);
    default: BadBinary();
    }
}

void TZuvNodePropEditor::QuoteValue()
{
    bool goOn = true;
    // The override may do the whole job itself and clear the flag, as the string editor does; the
    // steps below serve an override that leaves it set.
    PrepareQuotation(goOn);
    if (!goOn)
        return;
    // Quoting needs text. The program text of a binary value, such as a number, would change its
    // type if put in quotes.
    if (FStreamValue.isEmpty() ||
        (quint8(FStreamValue.at(0)) != svkAnsiText && quint8(FStreamValue.at(0)) != svkText))
        throw Exception(QStringLiteral("This procedure should not be executed for binary values."));
    SetStreamValue(TextStreamValue(QuotedLiteral(GetSRCValue())));
}

// The result is never null: without a field list it is simply empty. Fields keep the order they
// have in the full list.
IZUVFieldDefsPtr TZuvNodePropEditor::GetFieldsByType(PZUVTypeInfo aType) const
{
    auto result = std::make_shared<TZUVStringFieldDefs>();
    if (!FAllFields)
        return result;
    for (int i = 0; i < FAllFields->GetFieldCount(); ++i)
        if (!aType || FAllFields->GetFieldType(i) == aType)
            result->AddField(FAllFields->GetFieldName(i), FAllFields->GetFieldType(i));
    return result;
}

// ---- Editors -----------------------------------------------------------------------------

#define ZUV_EDITOR_CREATE(Name)                                                                  \
    std::shared_ptr<TZuvNodePropEditor> Name::Create()                                           \
    {                                                                                            \
        struct TShared : Name                                                                    \
        {                                                                                        \
        };                                                                                       \
        return std::make_shared<TShared>();                                                      \
    }

// Each line defines the Create function whose address the registry stores. A new concrete editor
// needs ZUV_PROP_EDITOR_CLASS in its class, a line here and a registration. The combo and
// track-bar bases have no line, as they declare no Create.
ZUV_EDITOR_CREATE(TDateTimePropEditor)
ZUV_EDITOR_CREATE(TIntegerPropertyEditor)
ZUV_EDITOR_CREATE(TFloatPropertyEditor)
ZUV_EDITOR_CREATE(TEstimatePropertyEditor)
ZUV_EDITOR_CREATE(TStringPropertyEditor)
ZUV_EDITOR_CREATE(TBooleanPropertyEditor)
ZUV_EDITOR_CREATE(TTagsPropertyEditor)
ZUV_EDITOR_CREATE(TContextsPropertyEditor)
ZUV_EDITOR_CREATE(TPeoplePropertyEditor)
ZUV_EDITOR_CREATE(TProjectStatusPropertyEditor)
ZUV_EDITOR_CREATE(TGoalTypePropertyEditor)
ZUV_EDITOR_CREATE(TRecurPatternPropertyEditor)
ZUV_EDITOR_CREATE(TFlagPropertyEditor)
ZUV_EDITOR_CREATE(TPriorityValueEditor)
ZUV_EDITOR_CREATE(TEffortValueEditor)
#undef ZUV_EDITOR_CREATE

// Date and time

QByteArray TDateTimePropEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    return DoubleBytes(LocaleTextToDateTime(aValue));
}

// The two formats are date alone and date with time; FormatDateTimeAuto gets both and the value.
QString TDateTimePropEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    return FormatDateTimeAuto(QStringLiteral("ddddd"), QStringLiteral("ddddd t"), DoubleOf(aValue));
}

// XML uses ISO text so that a stored filter does not depend on the date format of the user who
// saved it.
QString TDateTimePropEditor::GetXMLValueFromStreamValue(const QByteArray &aValue, bool)
{
    return DateTimeToISOText(false, DoubleOf(aValue));
}

QByteArray TDateTimePropEditor::GetStreamValueFromXMLValue(const QString &aValue)
{
    // A blank text is no date, though the file reader takes it as day 0: it is kept as it came,
    // as a blank typed text is, and compiles like an empty value.
    if (Trim(aValue).isEmpty())
        NotAValue(aValue, "date and time");
    return DoubleBytes(ISOTextToDateTime(aValue));
}

// The program receives the date as a plain number with "." as separator, not as a date text.
QString TDateTimePropEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    return FloatToGeneralText(DoubleOf(aValue));
}

// Integer

QByteArray TIntegerPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    // Follows the user's decimal separator, unlike the track-bar editors, which take decimal
    // integers alone.
    return Int32Bytes(WholeNumberOfText(aValue));
}

QString TIntegerPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    return QString::number(Int32Of(aValue));
}

QString TIntegerPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    return QString::number(Int32Of(aValue));
}

// Float

QByteArray TFloatPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    return DoubleBytes(LocaleTextToFloat(aValue));
}

QString TFloatPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    return FloatToLocaleText(DoubleOf(aValue));
}

QString TFloatPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    return FloatToGeneralText(DoubleOf(aValue));
}

// Estimate

QByteArray TEstimatePropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    return DoubleBytes(TextToDuration(aValue, false));
}

QString TEstimatePropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    const QString text = DurationToText(false, true, false, DoubleOf(aValue), false);
    // A duration with no text to show would look like an unset value, so it is shown as zero
    // minutes. The script text is inherited from the float editor and stays a plain number.
    return text.isEmpty() ? QStringLiteral("0 min") : text;
}

// String

QByteArray TStringPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    // Raising on purpose makes SetDisplayValue and SetXMLValue store the text as kind 3, which
    // keeps it unquoted until QuoteValue is called.
    NotAValue(aValue, "binary text value");
}

QString TStringPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    return QString::fromUtf8(aValue);
}

QString TStringPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    return QString::fromUtf8(aValue);
}

// Works from the display text, so any kind of value can be quoted, and an empty one becomes the
// literal ''. The quoted text is then also the display text, so a second call would quote it
// again: 'a' would become '''a'''.
void TStringPropertyEditor::PrepareQuotation(bool &aGoOn)
{
    aGoOn = false;
    SetStreamValue(TextStreamValue(QuotedLiteral(FDisplayValue)));
}

// Boolean

QByteArray TBooleanPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    // The binary is a single byte, and reading it back treats any non-zero byte as true.
    return QByteArray(1, TextToBoolean(aValue) ? char(1) : char(0));
}

QString TBooleanPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    if (aValue.isEmpty())
        BadBinary();
    return aValue.at(0) != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

// The display words are also the script's boolean constants, so they are not translated.
QString TBooleanPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool aFromText)
{
    return GetDisplayValueFromStreamValue(aValue, aFromText);
}

// Tags and contexts

QByteArray TTagsPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    // Empty parts are skipped and leading blanks dropped, but trailing blanks stay part of the
    // name. If "home; work;" finds the IDs 7 and 9, the bytes are 02 00 00 00, 07 00 00 00, 09 00
    // 00 00. A name given twice is stored twice.
    QList<qint32> ids;
    for (const QString &part : aValue.split(QLatin1Char(';'))) {
        const QString name = TrimLeft(part);
        if (!name.isEmpty())
            ids.append(ProviderListFieldGetIDByName(GetListName(), name));
    }
    QByteArray result = Int32Bytes(static_cast<qint32>(ids.size()));
    for (qint32 id : ids)
        result += Int32Bytes(id);
    return result;
}

QString TTagsPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    // An empty ID text holds no IDs.
    if (aValue.size() < 4)
        return QString();
    const qint32 count = Int32Of(aValue);
    const QList<qint32> ids = IDsOfIDText(aValue);
    QStringList names;
    // The stored count is an upper limit: IDs after it are ignored, and fewer IDs than announced
    // are accepted.
    for (qsizetype i = 0; i < ids.size() && i < count; ++i) {
        try {
            names.append(ProviderListFieldGetNameByID(GetListName(), ids.at(i)));
        } catch (const TExDatabaseCriticalException &) {
            throw;
        } catch (const Exception &) {
            // An ID the list no longer holds shows no name.
        }
    }
    return names.join(QLatin1Char(';'));
}

QByteArray TTagsPropertyEditor::GetStreamValueFromXMLValue(const QString &aValue)
{
    // A first pass makes sure that each name is in the list, so that the conversion below can look
    // all of them up. Typed text does not take this path and creates nothing.
    for (const QString &part : aValue.split(QLatin1Char(';'))) {
        const QString name = TrimLeft(part);
        if (!name.isEmpty())
            ProviderListFieldGetIDByNameCreate(GetListName(), name);
    }
    return GetStreamValueFromDisplayValue(aValue);
}

QString TTagsPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    if (aValue.isEmpty())
        return QStringLiteral("''");
    QString r;
    // The program gets the ID text as a string of character codes: one tag with ID 7 gives
    // #1#0#0#0#7#0#0#0. The cast keeps bytes from 128 up positive. An empty rule value yields
    // #0#0#0#0 instead, which is the same form with a count of zero.
    for (const char c : aValue)
        r += QLatin1Char('#') + QString::number(quint8(c));
    return r;
}

// Stops the load instead of keeping the names as text. The new exception carries the message
// alone, not the original type.
void TTagsPropertyEditor::XMLValueRejected(const QString &, const Exception &aError)
{
    throw Exception(aError.Message());
}

// Combo family

QByteArray TComboPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    // The name is looked up exactly as given, blanks included.
    return Int32Bytes(ProviderListFieldGetIDByName(GetFieldTypeName(), aValue)) + QByteArray(1, '\0');
}

QString TComboPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    // Read outside the try block, so a damaged binary raises while an ID without a name merely
    // shows an empty text. The ID itself stays in the stream value and still reaches the program.
    const qint32 id = Int32Of(aValue);
    try {
        return ProviderListFieldGetNameByID(GetFieldTypeName(), id);
    } catch (const TExDatabaseCriticalException &) {
        throw;
    } catch (const Exception &) {
        return QString();
    }
}

QString TComboPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    return QString::number(Int32Of(aValue));
}

void TComboPropertyEditor::XMLValueRejected(const QString &, const Exception &aError)
{
    throw Exception(aError.Message());
}

QByteArray TFlagPropertyEditor::GetStreamValueFromXMLValue(const QString &aValue)
{
    // The returned ID is not used; the call is made so that the lookup in the next line finds the
    // name and builds the usual five-byte binary.
    ProviderListFieldGetIDByNameCreate(GetFieldTypeName(), aValue);
    return GetStreamValueFromDisplayValue(aValue);
}

// Track-bar family

QByteArray TTrackBarPropertyEditor::GetStreamValueFromDisplayValue(const QString &aValue)
{
    int v = 0;
    if (!TryDecimalTextToInt(Trim(aValue), v))
        NotAValue(aValue, "integer value");
    return Int32Bytes(v);
}

QString TTrackBarPropertyEditor::GetDisplayValueFromStreamValue(const QByteArray &aValue, bool)
{
    return QString::number(Int32Of(aValue));
}

QString TTrackBarPropertyEditor::IntGetSRCValue(const QByteArray &aValue, bool)
{
    return QString::number(Int32Of(aValue));
}

// ---- Registry ----------------------------------------------------------------------------

void RegisterPropEditor(PZUVTypeInfo aType, TZuvPropEditorClass aEditor, const QString &aPropName)
{
    // The check comes before the append, so a type it rejects leaves the list unchanged.
    // Duplicates are not refused.
    CheckFieldType(aType);
    PropEditors().push_back({aPropName, aType, aEditor});
}

TZuvPropEditorClass FindBestEditor(PZUVTypeInfo aType, const QString &aPropName)
{
    if (!aType)
        throw TZUVInternalError(QStringLiteral("Internal error. FindBestEditor: aType=nil. Type not set for editor"));
    const auto &editors = PropEditors();
    if (editors.empty())
        throw TZUVInternalError(
            QStringLiteral("Internal error. FindBestEditor: ZuvPropEditors=nil. Editors not registered."));
    TZuvPropEditorClass candidate = nullptr;
    // Runs from the newest entry to the oldest, so a later registration for the same type and
    // field name replaces an earlier one.
    for (auto it = editors.rbegin(); it != editors.rend(); ++it) {
        if (it->PropType != aType)
            continue;
        // The comparison is case-sensitive, and the type must match as well: "Tags" as a string
        // gets the tags editor, "tags" gets the plain string editor. An empty requested name never
        // matches here.
        if (!it->PropName.isEmpty() && it->PropName == aPropName)
            return it->Editor;
        // The first entry seen is a fallback, and each entry for any field overwrites it. An
        // integer field with an unlisted name first picks the Recurrence editor, the newest for
        // integers, and ends with the plain integer editor.
        if (!candidate || it->PropName.isEmpty())
            candidate = it->Editor;
    }
    if (!candidate)
        throw Exception(QStringLiteral("Type \"%1\" does not have associated editor or editor for this type was not registred")
                            .arg(FieldTypeName(aType)));
    return candidate;
}

TZuvNodePropEditorPtr CreatePropEditor(PZUVTypeInfo aType, const QString &aPropName,
                                       const IZUVFieldDefsPtr &aAllFields)
{
    // The registry returns a function and the second pair of parentheses calls it, so each call
    // yields a new editor. The field list must be set afterwards, since creation functions take no
    // arguments; GetFieldsByType depends on it.
    TZuvNodePropEditorPtr editor = FindBestEditor(aType, aPropName)();
    editor->SetAllFields(aAllFields);
    return editor;
}

// Does not reset the flag in RegisterFilterValueEditors, so calling that again adds nothing; after
// this, editors have to be added through RegisterPropEditor.
void ClearPropEditors()
{
    PropEditors().clear();
}

void RegisterFilterValueEditors()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Types come before editors, because RegisterPropEditor starts by checking the type.
    RegisterZUVFilterTypes();
    // One general editor for each of the five types, used for fields without an entry of their
    // own.
    RegisterPropEditor(tiDateTime, &TDateTimePropEditor::Create, QString());
    RegisterPropEditor(tiInteger, &TIntegerPropertyEditor::Create, QString());
    RegisterPropEditor(tiString, &TStringPropertyEditor::Create, QString());
    RegisterPropEditor(tiDouble, &TFloatPropertyEditor::Create, QString());
    RegisterPropEditor(tiBoolean, &TBooleanPropertyEditor::Create, QString());
    // From here on the entries are tied to one field name each. The name must match the filter
    // object's field exactly, or the field silently gets the general editor of its type.
    RegisterPropEditor(tiString, &TTagsPropertyEditor::Create, QStringLiteral("Tags"));
    RegisterPropEditor(tiString, &TContextsPropertyEditor::Create, QStringLiteral("Contexts"));
    RegisterPropEditor(tiInteger, &TGoalTypePropertyEditor::Create, QStringLiteral("Goal"));
    RegisterPropEditor(tiInteger, &TGoalTypePropertyEditor::Create, QStringLiteral("GoalMaster"));
    RegisterPropEditor(tiInteger, &TFlagPropertyEditor::Create, QStringLiteral("Flag"));
    RegisterPropEditor(tiInteger, &TPeoplePropertyEditor::Create, QStringLiteral("AssignedTo"));
    RegisterPropEditor(tiInteger, &TProjectStatusPropertyEditor::Create, QStringLiteral("ProjectStatus"));
    RegisterPropEditor(tiDouble, &TEstimatePropertyEditor::Create, QStringLiteral("TimeRequiredMin"));
    RegisterPropEditor(tiDouble, &TEstimatePropertyEditor::Create, QStringLiteral("TimeRequiredMax"));
    RegisterPropEditor(tiInteger, &TPriorityValueEditor::Create, QStringLiteral("Importance"));
    RegisterPropEditor(tiInteger, &TPriorityValueEditor::Create, QStringLiteral("Urgency"));
    RegisterPropEditor(tiInteger, &TEffortValueEditor::Create, QStringLiteral("Effort"));
    RegisterPropEditor(tiInteger, &TRecurPatternPropertyEditor::Create, QStringLiteral("Recurrence"));
}
