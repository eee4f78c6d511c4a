/*
 * Creates the widget that suits a property editor and keeps the widget and the editor's stream
 * value in step. That value is a byte array whose first byte gives its kind and whose rest is the
 * content. Values set from outside go to the editor first and then to the widget through
 * ReinitEditor or SetEditorDefaultValue. Changes by the user go the other way, through
 * ControlChanged to VisualEditorChange, which stores them and calls the notifier. FUpdating is set
 * while code fills the widget, so that this does not count as a user's change. FKind, found at
 * construction, decides the widget's class, and the casts rely on it.
 */
#include "ui/FilterValueEditorControls.h"

#include "foundation/Environment.h"
#include "ui/SelectListAttributes.h"
#include "ui/fmDateTimeEditControl.h"
#include "ui/tagNodeEditor.h"
#include "ui/trackBarEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

// The first class that matches wins. Where one of these classes derives from another, the derived
// one has to be tested first. An editor of none of them gets a plain edit box.
TZuvEditorControlKind EditorControlKind(const TZuvNodePropEditor &aEditor)
{
    if (dynamic_cast<const TDateTimePropEditor *>(&aEditor))
        return TZuvEditorControlKind::Date;
    if (dynamic_cast<const TBooleanPropertyEditor *>(&aEditor))
        return TZuvEditorControlKind::Boolean;
    if (dynamic_cast<const TTagsPropertyEditor *>(&aEditor))
        return TZuvEditorControlKind::Tags;
    if (dynamic_cast<const TComboPropertyEditor *>(&aEditor))
        return TZuvEditorControlKind::Combo;
    if (dynamic_cast<const TEffortValueEditor *>(&aEditor))
        return TZuvEditorControlKind::Effort;
    if (dynamic_cast<const TTrackBarPropertyEditor *>(&aEditor))
        return TZuvEditorControlKind::Priority;
    return TZuvEditorControlKind::EditBox;
}

namespace {
// Sets the flag for a scope and then puts back its former value, not false. CreateEditor's scope
// encloses the one in ReinitEditor, and the inner one must not end the outer one's protection. An
// exception restores the flag too.
class TUpdatingScope
{
public:
    explicit TUpdatingScope(bool &aFlag) : FFlag(aFlag), FOld(aFlag) { FFlag = true; }
    ~TUpdatingScope() { FFlag = FOld; }
    TUpdatingScope(const TUpdatingScope &) = delete;
    TUpdatingScope &operator=(const TUpdatingScope &) = delete;

private:
    bool &FFlag;
    bool FOld;
};

void FillComboItems(QComboBox *aCombo, const QString &aListName)
{
    TAttributeItemEntries items;
    if (aListName == QStringLiteral("prjstatuses"))
        FillProjectStatusItems(items);
    else if (aListName == QStringLiteral("goals"))
        FillGoalTypeItems(items);
    else if (aListName == QStringLiteral("flags"))
        FillFlagItems(items);
    else if (aListName == QStringLiteral("recurrencepatterns"))
        FillRecurPatternItems(items);
    else if (aListName == QStringLiteral("people"))
        FillPeopleItems(items, false);
    // An unknown list name leaves items empty, and the combo is then filled from an empty list.
    FillComboBoxItems(aCombo, items);
}
} // namespace

// FKind is read from FEditor, as aEditor has been moved from, so FEditor must be initialised
// first. aEditor must not be null.
TZuvPropEditorControl::TZuvPropEditorControl(TZuvNodePropEditorPtr aEditor, QObject *aParent)
    : QObject(aParent), FEditor(std::move(aEditor)), FKind(EditorControlKind(*FEditor))
{
}

TZuvPropEditorControl::~TZuvPropEditorControl()
{
    FreeEditor();
}

void TZuvPropEditorControl::FreeEditor()
{
    // Deleting null does nothing, so this can be called with no control present, as CreateEditor
    // does the first time.
    delete FControl.data();
    FControl = nullptr;
}

void TZuvPropEditorControl::CreateEditor(QWidget *aParent, const QRect &aBoundsRect, int aTabOrder,
                                         const IZuvPropEditNotifyPtr &aNewNotifierIfAssign)
{
    Q_UNUSED(aTabOrder); // the grid orders its controls' tab chain itself
    FreeEditor();
    // Declared outside the try so that the handler can delete a control that is only half set up.
    QWidget *control = nullptr;
    try {
        // Filling a control emits the same signals as typing. Without the flag the initial value
        // would be written back to the editor as a change.
        TUpdatingScope updating(FUpdating);
        // The one handler behind all the controls' change signals. It shows failures at the
        // control, because an exception must not pass through Qt's signal delivery.
        auto changed = [this] {
            try {
                ControlChanged();
            } catch (const std::exception &e) {
                ShowControlError(FControl, e);
            }
        };
        switch (FKind) {
        case TZuvEditorControlKind::EditBox: {
            auto *edit = new QLineEdit(aParent);
            connect(edit, &QLineEdit::textChanged, this, changed);
            control = edit;
            break;
        }
        case TZuvEditorControlKind::Date: {
            auto *frame = new TfrDateTrimeEditControl(aParent);
            frame->SetOnChange([changed](QObject *) { changed(); });
            control = frame;
            break;
        }
        case TZuvEditorControlKind::Boolean: {
            auto *box = new QCheckBox(QStringLiteral("Check/Uncheck"), aParent);
            // clicked, unlike toggled, is not emitted by setChecked, so it reports the user's
            // action alone.
            connect(box, &QCheckBox::clicked, this, changed);
            control = box;
            break;
        }
        case TZuvEditorControlKind::Tags: {
            auto *frame = new TfrTagNodeEdit(aParent);
            frame->SetListName(static_cast<TTagsPropertyEditor &>(*FEditor).GetListName());
            connect(frame->edTags, &QLineEdit::textChanged, this, changed);
            control = frame;
            break;
        }
        case TZuvEditorControlKind::Combo: {
            auto *combo = new QComboBox(aParent);
            // Assigned before the list is filled, so that the combo is deleted if filling throws.
            control = combo;
            FillComboItems(combo, static_cast<TComboPropertyEditor &>(*FEditor).GetFieldTypeName());
            combo->setCurrentIndex(-1);
            connect(combo, &QComboBox::currentIndexChanged, this, changed);
            break;
        }
        case TZuvEditorControlKind::Priority:
        // Both kinds use a TfrTrackBarEdit, which is why later code can cast either of them to
        // that class.
        case TZuvEditorControlKind::Effort: {
            TfrTrackBarEdit *frame = FKind == TZuvEditorControlKind::Effort ? new TEfortControl(aParent)
                                                                            : new TfrTrackBarEdit(aParent);
            frame->SetOnChange([changed](QObject *) { changed(); });
            control = frame;
            break;
        }
        }
        // Must precede loading the value: ReinitEditor and SetEditorDefaultValue return at once
        // without FControl.
        FControl = control;
        if (FEditor->GetStreamValue().isEmpty())
            SetEditorDefaultValue();
        else
            UpdateEditorFromStreamValue();
    } catch (const std::exception &) {
        // A failure leaves the object without a control and is not reported to the caller. The
        // other methods test FControl and still work on the editor's value.
        delete control;
        FControl = nullptr;
        return;
    }
    control->setGeometry(aBoundsRect);
    // Without a new notifier the editor keeps the one it has.
    if (aNewNotifierIfAssign)
        FEditor->SetNotifier(aNewNotifierIfAssign);
    // A child added to a parent that is already visible stays hidden until it is shown.
    control->show();
}

void TZuvPropEditorControl::SetStreamValue(const QByteArray &aValue)
{
    FEditor->SetStreamValue(aValue);
    if (!FControl)
        return;
    // A check box or track bar shows its default for a non-empty value of a kind other than
    // svkControl. The editor keeps the value it was given even then, and the user's next change
    // replaces it.
    if (aValue.isEmpty())
        SetEditorDefaultValue();
    else if (quint8(aValue.at(0)) == svkControl || EditorIsStrSupport())
        UpdateEditorFromStreamValue();
    else
        SetEditorDefaultValue();
}

void TZuvPropEditorControl::SetXMLValue(const QString &aValue)
{
    FEditor->SetXMLValue(aValue);
    // The editor turns the XML into its stream form; setting that form again brings the control up
    // to date.
    SetStreamValue(FEditor->GetStreamValue());
}

void TZuvPropEditorControl::UpdateEditorFromStreamValue()
{
    const QByteArray value = FEditor->GetStreamValue();
    // Splits the value into kind and content: the bytes svkControl, 1 give kind svkControl and
    // content 1. An empty value has no first byte to read and passes as empty text.
    ReinitEditor(value.isEmpty() ? quint8(svkAnsiText) : quint8(value.at(0)), value.mid(1));
}

void TZuvPropEditorControl::ReinitEditor(quint8 aKind, const QByteArray &aRest)
{
    if (!FControl)
        return;
    TUpdatingScope updating(FUpdating);
    const bool binary = aKind == svkControl || aKind == svkConverted;
    switch (FKind) {
    case TZuvEditorControlKind::EditBox:
    case TZuvEditorControlKind::Date:
    case TZuvEditorControlKind::Combo:
        SetControlText(FEditor->GetDisplayValue());
        break;
    case TZuvEditorControlKind::Boolean:
        // Ticked only for a binary value whose first content byte is not zero; text or missing
        // content clears the box.
        static_cast<QCheckBox *>(FControl.data())->setChecked(binary && !aRest.isEmpty() && aRest.at(0) != 0);
        break;
    case TZuvEditorControlKind::Tags:
    case TZuvEditorControlKind::Priority:
    case TZuvEditorControlKind::Effort:
        // Text that is not in binary form is not shown by these controls; they are emptied
        // instead.
        SetControlText(binary ? FEditor->GetDisplayValue() : QString());
        break;
    }
}

void TZuvPropEditorControl::SetEditorDefaultValue()
{
    if (!FControl)
        return;
    // The default appears in the control alone. With FUpdating set it is not stored, so an empty
    // stream value stays empty until the user changes something.
    TUpdatingScope updating(FUpdating);
    switch (FKind) {
    case TZuvEditorControlKind::EditBox:
    case TZuvEditorControlKind::Tags:
        SetControlText(QString());
        break;
    case TZuvEditorControlKind::Date:
        static_cast<TfrDateTrimeEditControl *>(FControl.data())->CalendarBtnEdit1->SetDate(TEnvironment::Get().Now());
        break;
    case TZuvEditorControlKind::Boolean:
        static_cast<QCheckBox *>(FControl.data())->setChecked(false);
        break;
    case TZuvEditorControlKind::Combo:
        static_cast<QComboBox *>(FControl.data())->setCurrentIndex(-1);
        break;
    case TZuvEditorControlKind::Priority:
        SetControlText(QStringLiteral("100"));
        break;
    case TZuvEditorControlKind::Effort:
        SetControlText(QStringLiteral("50"));
        break;
    }
}

bool TZuvPropEditorControl::EditorIsStrSupport() const
{
    // Tells SetStreamValue which controls can show a value that is not of kind svkControl.
    return FKind != TZuvEditorControlKind::Boolean && FKind != TZuvEditorControlKind::Priority &&
           FKind != TZuvEditorControlKind::Effort;
}

void TZuvPropEditorControl::SetControlText(const QString &aText)
{
    switch (FKind) {
    case TZuvEditorControlKind::EditBox:
        static_cast<QLineEdit *>(FControl.data())->setText(aText);
        break;
    case TZuvEditorControlKind::Date:
        static_cast<TfrDateTrimeEditControl *>(FControl.data())->SetText(aText);
        break;
    case TZuvEditorControlKind::Tags:
        static_cast<TfrTagNodeEdit *>(FControl.data())->edTags->setText(aText);
        break;
    case TZuvEditorControlKind::Combo: {
        auto *combo = static_cast<QComboBox *>(FControl.data());
        // findText returns -1 for a text not in the list, which leaves the combo without a
        // selection.
        combo->setCurrentIndex(combo->findText(aText, Qt::MatchExactly));
        break;
    }
    case TZuvEditorControlKind::Priority:
    case TZuvEditorControlKind::Effort:
        static_cast<TfrTrackBarEdit *>(FControl.data())->edText->setText(aText);
        break;
    // A check box has no text. ReinitEditor and SetEditorDefaultValue set its state themselves and
    // do not come here for it.
    case TZuvEditorControlKind::Boolean:
        throw EZUVPropertyAbstractException(QStringLiteral("internal error:function/procedure must be overriden %1:%2")
                                                .arg(QString::fromLatin1(FEditor->ClassName()), QStringLiteral("InitVisualEditor")));
    }
}

QString TZuvPropEditorControl::GetVisualEditorText() const
{
    if (!FControl)
        return QString();
    switch (FKind) {
    case TZuvEditorControlKind::EditBox:
        return static_cast<QLineEdit *>(FControl.data())->text();
    case TZuvEditorControlKind::Date:
        return static_cast<TfrDateTrimeEditControl *>(FControl.data())->Text();
    case TZuvEditorControlKind::Tags:
        return static_cast<TfrTagNodeEdit *>(FControl.data())->edTags->text();
    case TZuvEditorControlKind::Combo:
        return static_cast<QComboBox *>(FControl.data())->currentText();
    case TZuvEditorControlKind::Priority:
    case TZuvEditorControlKind::Effort:
        return static_cast<TfrTrackBarEdit *>(FControl.data())->edText->text();
    // Leads to the exception below; VisualEditorChange reads the box's state directly and does not
    // ask for its text.
    case TZuvEditorControlKind::Boolean:
        break;
    }
    throw EZUVPropertyAbstractException(QStringLiteral("internal error:function/procedure must be overriden %1:%2")
                                            .arg(QString::fromLatin1(FEditor->ClassName()), QStringLiteral("GetVisualEditorText")));
}

void TZuvPropEditorControl::ControlChanged()
{
    if (!FUpdating)
        VisualEditorChange();
}

void TZuvPropEditorControl::VisualEditorChange()
{
    if (!FControl)
        return;
    if (FKind == TZuvEditorControlKind::Boolean) {
        // Two bytes, the kind and the state: a ticked box gives svkControl, 1 and a cleared one
        // svkControl, 0.
        QByteArray value(2, '\0');
        value[0] = char(svkControl);
        value[1] = static_cast<QCheckBox *>(FControl.data())->isChecked() ? 1 : 0;
        FEditor->SetStreamValue(value);
    } else if (FKind == TZuvEditorControlKind::EditBox) {
        FEditor->SetDisplayValue(GetVisualEditorText());
    } else {
        // The control's text as the editor's binary (a control's value), or kept as typed when
        // it does not convert.
        FEditor->SetDisplayValue(GetVisualEditorText());
        QByteArray value = FEditor->GetStreamValue();
        // Only the kind byte changes; the converted content stays. SetStreamValue restores a track
        // bar's position from svkControl alone, so under svkConverted the chosen value would come
        // back as the default.
        if (!value.isEmpty() && quint8(value.at(0)) == svkConverted) {
            value[0] = char(svkControl);
            FEditor->SetStreamValue(value);
        }
    }
    // Comes last, so that the listener already finds the new value in the editor. If storing
    // throws, it is not called.
    if (const IZuvPropEditNotifyPtr notifier = FEditor->GetNotifier())
        notifier->ValueChanged();
}
