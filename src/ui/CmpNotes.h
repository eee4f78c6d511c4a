#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QSplitter;
class TMyRichEdit;

// "Compare Notes": the two notes of a task conflict side by side, both editable.
class TfrmCmpNotes : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCmpNotes(QWidget *aParent = nullptr);
    ~TfrmCmpNotes() override;

    TMyRichEdit *MyRichEditLeft() const { return FMyRichEditLeft; }
    TMyRichEdit *MyRichEditRight() const { return FMyRichEditRight; }
    bool Modified() const { return FModified; }
    void SetModified(bool aValue) { FModified = aValue; }

    const QString &LocalName() const { return FLocalName; }
    void SetLocalName(const QString &aValue);
    const QString &RemoteName() const { return FRemoteName; }
    void SetRemoteName(const QString &aValue);

    QLabel *lbLeft = nullptr;
    QLabel *lbRight = nullptr;
    QSplitter *Splitter = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TMyRichEdit *FMyRichEditLeft = nullptr;
    TMyRichEdit *FMyRichEditRight = nullptr;
    bool FModified = false;
    QString FRemoteName;
    QString FLocalName;
};

// Shows both notes for editing; on OK the panes' texts go back into the notes and True is
// returned, otherwise nothing changes. Empty names keep the dialog's own.
bool ShowCompareNotes(QStringList &aLeftNote, QStringList &aRightNote, const QString &aLocalName,
                      const QString &aRemoteName, QWidget *aParent = nullptr);
