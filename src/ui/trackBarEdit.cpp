/*
 * Couples a line edit and a slider so that a change in either is copied to the other and then
 * reported through FOnChange. Both handlers share fInChange: the one that starts a change sets it,
 * and the signal that its own write causes in the other control returns at once.
 */
#include "ui/trackBarEdit.h"

#include "foundation/StrUtils.h"

#include <QLineEdit>
#include <QSlider>

namespace {
// The text as a whole number, as the user typed it (blanks around it allowed).
bool TryReadInt(const QString &aText, int &aValue)
{
    bool ok = false;
    aValue = Trim(aText).toInt(&ok, 10);
    return ok;
}

class TInChangeGuard
{
public:
    explicit TInChangeGuard(bool &aFlag) : FFlag(aFlag) { FFlag = true; }
    // Clears the flag instead of restoring it, so a guard may be made only after checking that the
    // flag is off.
    ~TInChangeGuard() { FFlag = false; }
    TInChangeGuard(const TInChangeGuard &) = delete;
    TInChangeGuard &operator=(const TInChangeGuard &) = delete;

private:
    bool &FFlag;
};
} // namespace

TfrTrackBarEdit::TfrTrackBarEdit(QWidget *aParent) : QFrame(aParent)
{
    resize(115, 21);
    edText = new QLineEdit(QStringLiteral("0"), this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setGeometry(0, 0, 34, 21);
    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setTickPosition(QSlider::NoTicks);
    TrackBar->setGeometry(28, 0, 94, 21);
    InitRange();

    connect(TrackBar, &QSlider::valueChanged, this, [this] {
        try {
            TrackBarChange();
        } catch (const std::exception &e) {
            ShowControlError(this, e);
        }
    });
    connect(edText, &QLineEdit::textChanged, this, [this] {
        try {
            edTextChange();
        } catch (const std::exception &e) {
            ShowControlError(this, e);
        }
    });
}

void TfrTrackBarEdit::InitRange()
{
    const bool old = fInChange;
    fInChange = true;
    // A new range can move the slider and emit valueChanged; the flag keeps that away from the
    // text and FOnChange.
    TrackBar->setRange(GetMin(), GetMax());
    fInChange = old;
}

void TfrTrackBarEdit::TrackBarChange()
{
    if (fInChange)
        return;
    TInChangeGuard guard(fInChange);
    edText->setText(QString::number(TrackBar->value()));
    if (FOnChange)
        FOnChange(this);
}

void TfrTrackBarEdit::edTextChange()
{
    if (fInChange)
        return;
    TInChangeGuard guard(fInChange);
    int value = 0;
    // Unfinished input such as "-" or an empty text stays as typed; the slider keeps its value and
    // FOnChange is not called.
    if (!TryReadInt(edText->text(), value))
        return;
    // With a range of 0 to 200, "250" becomes 200: the text is rewritten, the slider follows and
    // FOnChange runs once.
    value = qMax(value, GetMin());
    value = qMin(value, GetMax());
    const QString text = QString::number(value);
    if (edText->text() != text)
        edText->setText(text);
    TrackBar->setValue(value);
    if (FOnChange)
        FOnChange(this);
}

TEfortControl::TEfortControl(QWidget *aParent) : TfrTrackBarEdit(aParent)
{
    InitRange();
}
