#pragma once

#include "filters/FilterValueEditors.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

// The on-screen side of a filter value editor: the control that edits one rule value inside
// the rule grid. It shows the editor's value and hands the user's changes back to the editor
// as the value kinds the filter stores (a control's value, or the text as typed).

// What kind of control an editor gets.
enum class TZuvEditorControlKind { EditBox, Date, Boolean, Tags, Combo, Priority, Effort };
TZuvEditorControlKind EditorControlKind(const TZuvNodePropEditor &aEditor);

class TZuvPropEditorControl : public QObject
{
    Q_OBJECT
public:
    explicit TZuvPropEditorControl(TZuvNodePropEditorPtr aEditor, QObject *aParent = nullptr);
    ~TZuvPropEditorControl() override;

    const TZuvNodePropEditorPtr &Editor() const { return FEditor; }
    // The control, or nullptr before CreateEditor and after FreeEditor.
    QWidget *VisualEditor() const { return FControl; }

    // Frees an existing control and makes a new one in aParent at aBoundsRect showing the
    // value; aNewNotifierIfAssign, when given, replaces the editor's notifier. A failure to
    // make the control leaves none and is not reported.
    void CreateEditor(QWidget *aParent, const QRect &aBoundsRect, int aTabOrder,
                      const IZuvPropEditNotifyPtr &aNewNotifierIfAssign);
    void FreeEditor();

    // The editor's SetStreamValue, then the control follows the new value.
    void SetStreamValue(const QByteArray &aValue);
    // The editor's SetXMLValue, then the control follows the new value.
    void SetXMLValue(const QString &aValue);

    // The control shows the stored value / its default.
    void UpdateEditorFromStreamValue();
    void ReinitEditor(quint8 aKind, const QByteArray &aRest);
    void SetEditorDefaultValue();
    // Whether the control can show a text value (not the check box nor the scales).
    bool EditorIsStrSupport() const;
    // The control's text.
    QString GetVisualEditorText() const;
    // The user changed the control: store its value and tell the notifier.
    void VisualEditorChange();

private:
    void SetControlText(const QString &aText);
    QByteArray ControlValue();
    void ControlChanged();

    TZuvNodePropEditorPtr FEditor;
    TZuvEditorControlKind FKind;
    QPointer<QWidget> FControl;
    // Set while the value is put into the control, so that loading is not taken for typing.
    bool FUpdating = false;
};
