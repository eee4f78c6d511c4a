/*
 * Shows two versions of a note side by side for editing and hands the texts back on OK.
 * ShowCompareNotes is the way in: it joins each note's lines, fills the panes, runs the dialog
 * modally and splits the changed texts into lines again. The dialog itself knows only plain text
 * and the names above the panes.
 */
#include "ui/CmpNotes.h"

#include "ui/MyRichEdit.h"
#include "ui/UIHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The most characters a note pane takes from the user.
constexpr int KNoteMaxLength = 65533;

// Hands the new label back through aLabel. Adding aEdit to the layout makes the panel its parent
// in place of the dialog, and the stretch of 1 gives it the spare height.
QWidget *NotePanel(QWidget *aParent, QLabel *&aLabel, TMyRichEdit *aEdit)
{
    auto *panel = new QWidget(aParent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    aLabel = new QLabel(panel);
    layout->addWidget(aLabel);
    layout->addWidget(aEdit, 1);
    return panel;
}

// A note's lines as one text and back, exactly: the lines joined by line feeds.
QString NoteText(const QStringList &aNote)
{
    return aNote.join(QLatin1Char('\n'));
}

// Empty parts are kept, so "a" plus a line feed gives two lines, "a" and an empty one. Empty text
// gives no lines at all.
QStringList NoteLines(const QString &aText)
{
    return aText.isEmpty() ? QStringList() : aText.split(QLatin1Char('\n'));
}

} // namespace

TfrmCmpNotes::TfrmCmpNotes(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmCmpNotes"));
    setWindowTitle(QStringLiteral("Compare Notes"));
    resize(698, 470);

    FMyRichEditLeft = new TMyRichEdit(this);
    FMyRichEditRight = new TMyRichEdit(this);
    for (TMyRichEdit *edit : {FMyRichEditLeft, FMyRichEditRight}) {
        edit->SetMaxLength(KNoteMaxLength);
        connect(edit, &QTextEdit::textChanged, this, [this] { FModified = true; });
    }

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->addWidget(NotePanel(Splitter, lbLeft, FMyRichEditLeft));
    Splitter->addWidget(NotePanel(Splitter, lbRight, FMyRichEditRight));
    // The two widths, 345 and 353, add up to the dialog's initial 698.
    Splitter->setSizes({345, 698 - 345});
    lbLeft->setText(QStringLiteral("  Desktop Computer"));
    lbRight->setText(QStringLiteral("  Remote data"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Cancel from becoming the default button when it gets the focus, so Enter still means
    // OK.
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Splitter, 1);
    layout->addLayout(buttons);
    layout->addWidget(new QStatusBar(this));

    InitStandardAppFontDPI(this, false);
    SetLocalName(QStringLiteral("Local data"));
    SetRemoteName(QStringLiteral("Remote data"));
}

TfrmCmpNotes::~TfrmCmpNotes() = default;

void TfrmCmpNotes::SetLocalName(const QString &aValue)
{
    FLocalName = aValue;
    lbLeft->setText(QLatin1Char(' ') + aValue);
}

void TfrmCmpNotes::SetRemoteName(const QString &aValue)
{
    FRemoteName = aValue;
    lbRight->setText(QLatin1Char(' ') + aValue);
}

bool ShowCompareNotes(QStringList &aLeftNote, QStringList &aRightNote, const QString &aLocalName,
                      const QString &aRemoteName, QWidget *aParent)
{
    TfrmCmpNotes form(aParent);
    form.MyRichEditLeft()->setPlainText(NoteText(aLeftNote));
    form.MyRichEditRight()->setPlainText(NoteText(aRightNote));
    // Filling the panes fires textChanged, which sets the flag, so it is reset only after both are
    // filled.
    form.SetModified(false);
    if (!aLocalName.isEmpty())
        form.SetLocalName(aLocalName);
    if (!aRemoteName.isEmpty())
        form.SetRemoteName(aRemoteName);
    // Cancel, Esc or closing the window leaves both notes untouched.
    if (form.exec() != QDialog::Accepted)
        return false;
    // A pane left as it was keeps its note exactly (an empty line and no line read alike).
    const auto takeBack = [](const TMyRichEdit *aEdit, QStringList &aNote) {
        // A note of one empty line joins to empty text. If the pane is still empty the texts match
        // and that line stays; splitting would have returned no lines.
        const QString text = aEdit->toPlainText();
        if (text != NoteText(aNote))
            aNote = NoteLines(text);
    };
    takeBack(form.MyRichEditLeft(), aLeftNote);
    takeBack(form.MyRichEditRight(), aRightNote);
    // True means OK was pressed, even when neither text changed.
    return true;
}
