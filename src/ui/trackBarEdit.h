#pragma once

#include "ui/uBtnEdit.h"

#include <QFrame>

class QLineEdit;
class QSlider;

// A whole number typed or picked on a scale; the text and the track bar follow each other.
class TfrTrackBarEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TfrTrackBarEdit(QWidget *aParent = nullptr);

    virtual int GetMin() const { return 0; }
    virtual int GetMax() const { return 200; }

    const TNotifyEvent &OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent &aValue) { FOnChange = aValue; }

    QLineEdit *edText = nullptr;
    QSlider *TrackBar = nullptr;

    void TrackBarChange();
    void edTextChange();

protected:
    // Applies GetMin and GetMax to the track bar; a subclass that narrows the range calls it
    // from its own constructor, as a base constructor cannot reach the override.
    void InitRange();

    bool fInChange = false;
    TNotifyEvent FOnChange;
};

// The effort scale: 0 to 100.
class TEfortControl : public TfrTrackBarEdit
{
    Q_OBJECT
public:
    explicit TEfortControl(QWidget *aParent = nullptr);
    int GetMax() const override { return 100; }
};
