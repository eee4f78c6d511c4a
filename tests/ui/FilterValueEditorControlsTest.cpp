/*
 * Tests the layer that puts a visual control on a filter's property editor and keeps the two in
 * step. Each test wraps an editor in a control created on a host widget, edits the visual part,
 * and reads the result from the editor, mostly as stream bytes. It then goes the other way,
 * setting values from outside and checking what the control shows. The fixture registers a name
 * provider and a goal list for the whole process and withdraws both after each test. A counting
 * listener tells edits made in the control from values set by code.
 */
#include "model/ListAttributes.h"
#include "support/TestSupport.h"
#include "ui/FilterValueEditorControls.h"
#include "ui/SelectListAttributes.h"
#include "ui/fmDateTimeEditControl.h"
#include "ui/tagNodeEditor.h"
#include "ui/trackBarEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <gtest/gtest.h>

namespace {
class TListProvider : public TZUVDataBaseInfo
{
public:
    QHash<QString, QStringList> Lists; // ID = position + 1

    // Turns a name into its position plus 1, so "blue" in "tags" is 2. An unknown list behaves
    // like an empty one, and both cases throw.
    qint32 ListFieldGetIDByName(const QString &aList, const QString &aName) override
    {
        const qsizetype i = Lists.value(aList).indexOf(aName);
        if (i < 0)
            throw Exception(QStringLiteral("Name not found: ") + aName);
        return static_cast<qint32>(i + 1);
    }
    // Accepts IDs from 1 to the size of the list. 0 is rejected like any other unknown ID, which
    // keeps names.at() within its range.
    QString ListFieldGetNameByID(const QString &aList, qint32 aID) override
    {
        const QStringList names = Lists.value(aList);
        if (aID < 1 || aID > names.size())
            throw Exception(QStringLiteral("ID not found"));
        return names.at(aID - 1);
    }
};

class TCountingNotify : public IZuvPropEditNotify
{
public:
    // Goes up once per reported change. Tests compare it before and after a value is set by code
    // to show that this was not taken for typing.
    int Count = 0;
    void ValueChanged() override { ++Count; }
};

class FilterValueEditorControls : public testing::Test
{
protected:
    void SetUp() override
    {
        FProvider.Lists[QStringLiteral("tags")] = {QStringLiteral("red"), QStringLiteral("blue")};
        // The same goals in the same order as in FGoals below. One supplies names and IDs, the
        // other the entries of the combo box, so a different order would make a row and its ID
        // disagree.
        FProvider.Lists[QStringLiteral("goals")] = {QStringLiteral("Life"), QStringLiteral("Work")};
        FGoals.AddNewItem(QStringLiteral("Life"));
        FGoals.AddNewItem(QStringLiteral("Work"));
        SetDataProvider(&FProvider);
        SetPickerGoalTypeList(&FGoals);
        FNotify = std::make_shared<TCountingNotify>();
    }
    // Both registrations point at members of this fixture, so they are withdrawn before the
    // members are destroyed.
    void TearDown() override
    {
        ClearDataProvider();
        DetachPickerLists();
    }
    // Builds the control on FHost with FNotify as its listener. FHost stays hidden; the tests work
    // on the widgets without showing them.
    std::unique_ptr<TZuvPropEditorControl> Make(TZuvNodePropEditorPtr aEditor)
    {
        auto control = std::make_unique<TZuvPropEditorControl>(std::move(aEditor));
        control->CreateEditor(&FHost, QRect(2, 3, 140, 20), 0, FNotify);
        return control;
    }
    // The first byte of a stream value is its kind; in the values below 1 leads one from the
    // control, 2 a converted one and 3 a text. 255 is returned for no value at all.
    static quint8 Kind(const TZuvPropEditorControl &aControl)
    {
        const QByteArray value = aControl.Editor()->GetStreamValue();
        return value.isEmpty() ? 255 : quint8(value.at(0));
    }

    TListProvider FProvider;
    TGoalTypeList FGoals;
    QWidget FHost;
    std::shared_ptr<TCountingNotify> FNotify;
};
} // namespace

TEST_F(FilterValueEditorControls, ControlKindsFollowTheEditor)
{
    EXPECT_EQ(EditorControlKind(*TDateTimePropEditor::Create()), TZuvEditorControlKind::Date);
    EXPECT_EQ(EditorControlKind(*TContextsPropertyEditor::Create()), TZuvEditorControlKind::Tags);
    EXPECT_EQ(EditorControlKind(*TFlagPropertyEditor::Create()), TZuvEditorControlKind::Combo);
    EXPECT_EQ(EditorControlKind(*TEffortValueEditor::Create()), TZuvEditorControlKind::Effort);
    EXPECT_EQ(EditorControlKind(*TPriorityValueEditor::Create()), TZuvEditorControlKind::Priority);
    EXPECT_EQ(EditorControlKind(*TEstimatePropertyEditor::Create()), TZuvEditorControlKind::EditBox);
}

TEST_F(FilterValueEditorControls, DateControl)
{
    auto control = Make(TDateTimePropEditor::Create());
    auto *frame = qobject_cast<TfrDateTrimeEditControl *>(control->VisualEditor());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(2, 3, 140, 20));
    // Without a value it shows today and the value stays empty.
    EXPECT_EQ(frame->Text(), QStringLiteral("3/15/2024"));
    EXPECT_TRUE(control->Editor()->GetStreamValue().isEmpty());

    // Changing the frame's text counts as an edit. A text that reads as a date is stored as a
    // number, while the function below, which does not, is kept as text.
    frame->SetText(QStringLiteral("3/20/2024"));
    EXPECT_EQ(Kind(*control), svkControl);
    EXPECT_EQ(control->Editor()->GetSRCValue(), QString::number(EncodeDate(2024, 3, 20), 'g', 15));
    frame->OnFunctionClick(frame->oday11);
    EXPECT_EQ(Kind(*control), svkText);
    EXPECT_EQ(control->Editor()->GetSRCValue(), QStringLiteral("Today+1"));
    // One report for the date and one for the function. The count must still be 2 after the value
    // is set from outside.
    EXPECT_EQ(FNotify->Count, 2);

    // A value set from outside shows without being taken for typing.
    control->SetXMLValue(QStringLiteral("Today+7"));
    EXPECT_EQ(frame->Text(), QStringLiteral("Today+7"));
    EXPECT_EQ(FNotify->Count, 2);
    // An empty value brings back today's date as a mere display: the value itself must not turn
    // into today.
    control->SetStreamValue(QByteArray());
    EXPECT_EQ(frame->Text(), QStringLiteral("3/15/2024"));
    EXPECT_TRUE(control->Editor()->GetStreamValue().isEmpty());
}

TEST_F(FilterValueEditorControls, BooleanControl)
{
    auto control = Make(TBooleanPropertyEditor::Create());
    auto *box = qobject_cast<QCheckBox *>(control->VisualEditor());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Check/Uncheck"));
    // A check box has no text to offer as a value, which is why asking for its text at the end of
    // this test throws.
    EXPECT_FALSE(control->EditorIsStrSupport());
    box->click();
    // The kind byte 1, then 1 for checked.
    EXPECT_EQ(control->Editor()->GetStreamValue(), QByteArray("\x01\x01", 2));
    EXPECT_EQ(FNotify->Count, 1);
    // A converted value does not show in the check box: it falls back to unchecked.
    control->SetStreamValue(QByteArray("\x02\x01", 2));
    EXPECT_FALSE(box->isChecked());
    control->SetStreamValue(QByteArray("\x01\x01", 2));
    EXPECT_TRUE(box->isChecked());
    // Re-created, the control shows a converted value too.
    control->SetStreamValue(QByteArray("\x02\x01", 2));
    // CreateEditor makes a new widget, so the check box is fetched again from the control and the
    // old pointer is no longer used.
    control->CreateEditor(&FHost, QRect(0, 0, 100, 20), 0, nullptr);
    EXPECT_TRUE(qobject_cast<QCheckBox *>(control->VisualEditor())->isChecked());
    EXPECT_THROW(control->GetVisualEditorText(), EZUVPropertyAbstractException);
}

TEST_F(FilterValueEditorControls, TagsControl)
{
    auto control = Make(TTagsPropertyEditor::Create());
    auto *frame = qobject_cast<TfrTagNodeEdit *>(control->VisualEditor());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->ListName(), QStringLiteral("tags"));
    // Both names are known to the provider, so the value is stored as the control's own. Shown
    // again, the names are joined without the blank but keep the order typed.
    frame->edTags->setText(QStringLiteral("blue; red"));
    EXPECT_EQ(Kind(*control), svkControl);
    EXPECT_EQ(control->Editor()->GetDisplayValue(), QStringLiteral("blue;red"));
    // The provider has no "green", so the typed text itself is kept, behind the kind byte 3.
    frame->edTags->setText(QStringLiteral("green"));
    EXPECT_EQ(control->Editor()->GetStreamValue(), QByteArray("\x03green"));
    // Text values do not show in the tag frame.
    control->SetStreamValue(QByteArray("\x03green"));
    // The frame is emptied by code, and that must not be taken for an edit, or the stored "green"
    // would be lost.
    EXPECT_TRUE(frame->edTags->text().isEmpty());
    EXPECT_EQ(control->Editor()->GetStreamValue(), QByteArray("\x03green"));
}

TEST_F(FilterValueEditorControls, ComboControl)
{
    auto control = Make(TGoalTypePropertyEditor::Create());
    auto *combo = qobject_cast<QComboBox *>(control->VisualEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // No row is chosen while there is no value, so an untouched filter does not look like "Life".
    EXPECT_EQ(combo->currentIndex(), -1);
    combo->setCurrentIndex(1);
    // Row 1 is "Work" with ID 2, stored after the kind byte with the low byte first. The explicit
    // length is needed because the array would otherwise end at the first zero byte.
    EXPECT_EQ(control->Editor()->GetStreamValue(), QByteArray("\x01\x02\x00\x00\x00\x00", 6));
    control->SetXMLValue(QStringLiteral("Life"));
    EXPECT_EQ(combo->currentIndex(), 0);
    // Still the one report from choosing a row; the value set from outside added none.
    EXPECT_EQ(FNotify->Count, 1);

    // Without the list the control cannot be made: none is left, nothing is reported.
    ClearPickerGoalTypeList();
    control->CreateEditor(&FHost, QRect(0, 0, 100, 20), 0, nullptr);
    EXPECT_EQ(control->VisualEditor(), nullptr);
}

TEST_F(FilterValueEditorControls, ScaleControls)
{
    // defaultText is what the scale shows without a value; it is only displayed and not stored.
    struct TCase { TZuvNodePropEditorPtr editor; const char *defaultText; };
    const TCase cases[] = {{TPriorityValueEditor::Create(), "100"}, {TEffortValueEditor::Create(), "50"}};
    for (const TCase &c : cases) {
        auto control = Make(c.editor);
        auto *frame = qobject_cast<TfrTrackBarEdit *>(control->VisualEditor());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->edText->text(), QString::fromLatin1(c.defaultText));
        EXPECT_TRUE(control->Editor()->GetStreamValue().isEmpty());
        frame->TrackBar->setValue(30);
        // 30 is 0x1e, in four bytes after the kind byte, low byte first.
        EXPECT_EQ(control->Editor()->GetStreamValue(), QByteArray("\x01\x1e\0\0\0", 5));
        // A converted value is not shown by a scale: its default comes back.
        control->SetStreamValue(QByteArray("\x02\x28\0\0\0", 5));
        EXPECT_EQ(frame->edText->text(), QString::fromLatin1(c.defaultText));
        // 0x28 is 40. The same number was ignored with kind 2 above, so the kind byte alone
        // decides whether the scale shows it.
        control->SetStreamValue(QByteArray("\x01\x28\0\0\0", 5));
        EXPECT_EQ(frame->edText->text(), QStringLiteral("40"));
        EXPECT_EQ(frame->TrackBar->value(), 40);
    }
}

TEST_F(FilterValueEditorControls, EditBoxAndFreeing)
{
    auto control = Make(TIntegerPropertyEditor::Create());
    // A QPointer turns null when its widget is deleted, so the check after FreeEditor proves that
    // the widget is gone at once and not just hidden or released.
    QPointer<QLineEdit> edit = qobject_cast<QLineEdit *>(control->VisualEditor());
    ASSERT_TRUE(edit);
    edit->setText(QStringLiteral("12"));
    // "12" reads as an integer and is stored converted. "12.5" does not, so it is kept as text.
    EXPECT_EQ(Kind(*control), svkConverted);
    edit->setText(QStringLiteral("12.5"));
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 1
    // and 2 would become part of the escape.
    EXPECT_EQ(control->Editor()->GetStreamValue(), QByteArray("\x03" "12.5"));
    control->FreeEditor();
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(control->VisualEditor(), nullptr);
    // The value outlives the control and shows in the next one.
    control->CreateEditor(&FHost, QRect(0, 0, 100, 20), 0, nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit *>(control->VisualEditor())->text(), QStringLiteral("12.5"));
}
