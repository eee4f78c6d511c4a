#pragma once

#include "filters/ZuvTypInfo.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Value editors of filter rules: each rule operand is held by an editor chosen for the
// operand's type and the rule's field, which converts it between the stream value stored in
// the rule, the display text, the XML text ("DataValue") and the script text of the program.
// The controls that edit a value on screen live above this layer.

ZUV_DECLARE_EXCEPTION(EZUVPropertyAbstractException, Exception)

// The first byte of a non-empty stream value: what the rest holds.
enum TZuvStreamValueKind : quint8 {
    svkAnsiText = 0,  // text in the ANSI code page (read only)
    svkControl = 1,   // the editor's binary value, set by a control
    svkConverted = 2, // the editor's binary value, converted from a display or XML text
    svkText = 3,      // UTF-8 text kept as typed (also quoted texts and expressions)
};

// Told when the value changed.
class IZuvPropEditNotify
{
public:
    virtual ~IZuvPropEditNotify() = default;
    virtual void ValueChanged() = 0;
};
using IZuvPropEditNotifyPtr = std::shared_ptr<IZuvPropEditNotify>;

class IZuvPropEditor
{
public:
    virtual ~IZuvPropEditor() = default;
    virtual IZuvPropEditNotifyPtr GetNotifier() const = 0;
    virtual void SetNotifier(const IZuvPropEditNotifyPtr &Value) = 0;
    virtual QByteArray GetStreamValue() const = 0;
    // The operand as script text.
    virtual QString GetSRCValue() = 0;
    virtual void SetStreamValue(const QByteArray &aValue) = 0;
    virtual QString GetDisplayValue() const = 0;
    virtual QString GetXMLValue() = 0;
    virtual void SetDisplayValue(const QString &aValue) = 0;
    virtual void SetXMLValue(const QString &aValue) = 0;
    // Turns a text value into a quoted string literal of the script.
    virtual void QuoteValue() = 0;
};
using IZuvPropEditorPtr = std::shared_ptr<IZuvPropEditor>;

class TZuvNodePropEditor : public IZuvPropEditor
{
public:
    ~TZuvNodePropEditor() override = default;

    virtual const char *ClassName() const { return "TZuvNodePropEditor"; }

    IZuvPropEditNotifyPtr GetNotifier() const override { return FEditNotifier; }
    void SetNotifier(const IZuvPropEditNotifyPtr &Value) override { FEditNotifier = Value; }
    QByteArray GetStreamValue() const override { return FStreamValue; }
    QString GetSRCValue() override;
    void SetStreamValue(const QByteArray &aValue) override;
    QString GetDisplayValue() const override { return FDisplayValue; }
    QString GetXMLValue() override;
    void SetDisplayValue(const QString &aValue) override;
    void SetXMLValue(const QString &aValue) override;
    void QuoteValue() override;

    IZUVFieldDefsPtr AllFields() const { return FAllFields; }
    void SetAllFields(const IZUVFieldDefsPtr &aFields) { FAllFields = aFields; }
    // The fields of AllFields of type aType (all of them for none).
    IZUVFieldDefsPtr GetFieldsByType(PZUVTypeInfo aType) const;

protected:
    TZuvNodePropEditor() = default;

    virtual void NotifyValueChanged();
    // The binary value of a display text; raises when the text is not a value.
    virtual QByteArray GetStreamValueFromDisplayValue(const QString &aValue);
    // aFromText: the binary was converted from a text (kind 2) rather than set by a control.
    virtual QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText);
    virtual QString GetXMLValueFromStreamValue(const QByteArray &aValue, bool aFromText);
    virtual QByteArray GetStreamValueFromXMLValue(const QString &aValue);
    virtual QString IntGetSRCValue(const QByteArray &aValue, bool aFromText);
    // An XML text that did not convert; it is then kept as text unless this raises.
    virtual void XMLValueRejected(const QString &aValue, const Exception &aError);
    virtual QString GetEmptySRCValue() { return QString(); }
    // Clear aGoOn to take the quotation over.
    virtual void PrepareQuotation(bool &aGoOn);

    [[noreturn]] void AbstractCall(const char *aOperation) const;

    QString FDisplayValue;
    QByteArray FStreamValue;
    IZuvPropEditNotifyPtr FEditNotifier;
    IZUVFieldDefsPtr FAllFields;
};
using TZuvNodePropEditorPtr = std::shared_ptr<TZuvNodePropEditor>;

// ---- Editors ---------------------------------------------------------------------------

#define ZUV_PROP_EDITOR_CLASS(Name)                                                    \
public:                                                                                \
    static std::shared_ptr<TZuvNodePropEditor> Create();                               \
    const char *ClassName() const override { return #Name; }

class TDateTimePropEditor : public TZuvNodePropEditor
{
    ZUV_PROP_EDITOR_CLASS(TDateTimePropEditor)
protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString GetXMLValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QByteArray GetStreamValueFromXMLValue(const QString &aValue) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
};

class TIntegerPropertyEditor : public TZuvNodePropEditor
{
    ZUV_PROP_EDITOR_CLASS(TIntegerPropertyEditor)
protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
};

class TFloatPropertyEditor : public TZuvNodePropEditor
{
    ZUV_PROP_EDITOR_CLASS(TFloatPropertyEditor)
protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
};

// Durations in days, shown in hours and minutes.
class TEstimatePropertyEditor : public TFloatPropertyEditor
{
    ZUV_PROP_EDITOR_CLASS(TEstimatePropertyEditor)
protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
};

// Texts have no binary form: they stay as typed until quoted.
class TStringPropertyEditor : public TZuvNodePropEditor
{
    ZUV_PROP_EDITOR_CLASS(TStringPropertyEditor)
protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
    void PrepareQuotation(bool &aGoOn) override;
};

class TBooleanPropertyEditor : public TZuvNodePropEditor
{
    ZUV_PROP_EDITOR_CLASS(TBooleanPropertyEditor)
protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
};

// Names of a list joined by ";"; the binary is an ID text (Int32 count, then the IDs).
class TTagsPropertyEditor : public TZuvNodePropEditor
{
    ZUV_PROP_EDITOR_CLASS(TTagsPropertyEditor)
public:
    virtual QString GetListName() const { return QStringLiteral("tags"); }

protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QByteArray GetStreamValueFromXMLValue(const QString &aValue) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
    void XMLValueRejected(const QString &aValue, const Exception &aError) override;
    QString GetEmptySRCValue() override { return QStringLiteral("#0#0#0#0"); }
};

class TContextsPropertyEditor : public TTagsPropertyEditor
{
    ZUV_PROP_EDITOR_CLASS(TContextsPropertyEditor)
public:
    QString GetListName() const override { return QStringLiteral("contexts"); }
};

// One item of a named list; the binary is the Int32 ID followed by a zero byte.
class TComboPropertyEditor : public TZuvNodePropEditor
{
public:
    const char *ClassName() const override { return "TComboPropertyEditor"; }
    virtual QString GetFieldTypeName() const = 0;

protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
    void XMLValueRejected(const QString &aValue, const Exception &aError) override;
};

#define ZUV_COMBO_EDITOR(Name, ListName)                                               \
    class Name : public TComboPropertyEditor                                           \
    {                                                                                  \
        ZUV_PROP_EDITOR_CLASS(Name)                                                    \
    public:                                                                            \
        QString GetFieldTypeName() const override { return QStringLiteral(ListName); } \
    };

ZUV_COMBO_EDITOR(TPeoplePropertyEditor, "people")
ZUV_COMBO_EDITOR(TProjectStatusPropertyEditor, "prjstatuses")
ZUV_COMBO_EDITOR(TGoalTypePropertyEditor, "goals")
ZUV_COMBO_EDITOR(TRecurPatternPropertyEditor, "recurrencepatterns")
#undef ZUV_COMBO_EDITOR

// Reading XML creates a flag name that the list does not hold yet.
class TFlagPropertyEditor : public TComboPropertyEditor
{
    ZUV_PROP_EDITOR_CLASS(TFlagPropertyEditor)
public:
    QString GetFieldTypeName() const override { return QStringLiteral("flags"); }

protected:
    QByteArray GetStreamValueFromXMLValue(const QString &aValue) override;
};

// Whole numbers picked on a scale.
class TTrackBarPropertyEditor : public TZuvNodePropEditor
{
public:
    const char *ClassName() const override { return "TTrackBarPropertyEditor"; }

protected:
    QByteArray GetStreamValueFromDisplayValue(const QString &aValue) override;
    QString GetDisplayValueFromStreamValue(const QByteArray &aValue, bool aFromText) override;
    QString IntGetSRCValue(const QByteArray &aValue, bool aFromText) override;
};

class TPriorityValueEditor : public TTrackBarPropertyEditor
{
    ZUV_PROP_EDITOR_CLASS(TPriorityValueEditor)
};

class TEffortValueEditor : public TTrackBarPropertyEditor
{
    ZUV_PROP_EDITOR_CLASS(TEffortValueEditor)
};

#undef ZUV_PROP_EDITOR_CLASS

// ---- Registry --------------------------------------------------------------------------

// An editor class is its creation function.
using TZuvPropEditorClass = std::shared_ptr<TZuvNodePropEditor> (*)();

// Checks the type and appends; an empty field name stands for any field.
void RegisterPropEditor(PZUVTypeInfo aType, TZuvPropEditorClass aEditor, const QString &aPropName);
// An editor registered for exactly this field name wins; else the earliest registered for
// any field; else the latest registered for the type.
TZuvPropEditorClass FindBestEditor(PZUVTypeInfo aType, const QString &aPropName);
TZuvNodePropEditorPtr CreatePropEditor(PZUVTypeInfo aType, const QString &aPropName,
                                       const IZUVFieldDefsPtr &aAllFields);
// The 18 editors of the filter engine, once; later calls do nothing.
void RegisterFilterValueEditors();
void ClearPropEditors();

// ---- Locale texts of the display forms ---------------------------------------------------

// Numbers with the user's decimal separator.
QString FloatToLocaleText(double aValue);
double LocaleTextToFloat(const QString &aText);
// "True", "False" in any case, or a number (non-zero is true); raises EConvertError.
bool TextToBoolean(const QString &aText);
