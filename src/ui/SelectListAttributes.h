#pragma once

#include "filters/PickerLists.h"
#include "foundation/Exceptions.h"

#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAttributeList;
class TAttributeListIncluded;
class TAttributeItem;

// What filter values that name list items (contexts, tags, flags, statuses, goal types,
// people, recurrence types) are chosen from: the lists the value editors work on, the
// drop-down fillers, the reading of a ";"-separated name text into IDs (creating unknown
// names on request) and the "Select" pop-up with a check-box list of contexts or tags.

// The user ended the operation (Cancel in a question); callers stop without a message.
ZUV_DECLARE_EXCEPTION(EAbort, Exception)

// ---- Drop-down items ----------------------------------------------------------------------

struct TAttributeItemEntry
{
    QString Caption;
    qint32 ID = -1;
    bool operator==(const TAttributeItemEntry &) const = default;
};
using TAttributeItemEntries = QList<TAttributeItemEntry>;

// Appends each item's caption with its ID, in list order.
void FillAttributeItems(TAttributeItemEntries &aItems, const TAttributeList &aList);
// The same over the picker lists; an unset list raises "Internal error: FR...List not
// initialized.".
void FillProjectStatusItems(TAttributeItemEntries &aItems);
void FillGoalTypeItems(TAttributeItemEntries &aItems);
void FillFlagItems(TAttributeItemEntries &aItems);
void FillRecurPatternItems(TAttributeItemEntries &aItems);
// Each person's name, with " [notes]" appended when aWithExtra and the notes are not empty.
void FillPeopleItems(TAttributeItemEntries &aItems, bool aWithExtra);
// Puts the entries into a drop-down list, the ID as each item's data.
void FillComboBoxItems(QComboBox *aCombo, const TAttributeItemEntries &aItems);

// ---- Names to IDs -------------------------------------------------------------------------

// The question before unknown names are created: mrYes, mrNo or mrCancel. Replaceable for
// tests; nullptr restores the message box. Returns the previous one.
using TCreateNamesQuestion = std::function<int(const QString &aMessage, QWidget *aOwner)>;
TCreateNamesQuestion SetCreateNamesQuestion(const TCreateNamesQuestion &aQuestion);
// "Would you like to create the following new item(s)?" and the names, each followed by
// the separator and a blank.
QString CreateNamesQuestionText(const QStringList &aNewNames, const QString &aSeparator);

// Splits aText at aSeparator: known names give their IDs, unknown names go into aNewNames
// and, after the question (when aAsk) is answered Yes, are created and give their IDs too.
// aIDList receives the IDs. Returns whether unknown names were found. Cancel raises EAbort.
bool ResolveAttributeNames(const QString &aText, TAttributeList &aList, QList<qint32> &aIDList,
                           const QString &aSeparator, QWidget *aOwner, bool aAsk, QStringList &aNewNames);
bool ResolveAttributeNamesAsk(const QString &aText, TAttributeList &aList, QList<qint32> &aIDList,
                              const QString &aSeparator, QWidget *aOwner);

// Rows for the items of aList (the item's ID as row data, Qt::UserRole), sorted by caption;
// with aSkipHidden items not shown in selectors are left out; aExcludeItem is left out and
// the items it includes are checked; aWithSecondColumn shows who includes each item.
void FillAttributeListView(QTreeWidget *aView, const TAttributeList &aList, bool aWithSecondColumn,
                           bool aSkipHidden, const TAttributeItem *aExcludeItem);

// ---- The "Select" pop-up ------------------------------------------------------------------

class TSelectListAttributesWnd : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectListAttributesWnd(QWidget *aOwner);
    ~TSelectListAttributesWnd() override;

    const QString &Separator() const { return FSeparator; }
    void SetSeparator(const QString &aValue) { FSeparator = aValue; }
    QTreeWidget *lvAttributes = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnNew = nullptr;

    // Checks the rows of aIDs and moves them to the top, keeping both groups' order.
    void SelectCurrentAttributes(const QList<qint32> &aIDs);
    // The edit's text := the checked rows' captions in row order, "; "-joined.
    void ApplySelection();
    // The check box of the row was clicked (aOnLabel false) or its text (true).
    void RowClicked(QTreeWidgetItem *aItem, bool aOnLabel);
    void OKClick();
    void CancelClick();
    void NewClick();

    // Geometry kept from one opening to the next: width and height in 96-PPI units, the
    // column widths; -1 until a pop-up closed.
    struct TRememberedGeometry
    {
        int Width = -1, Height = -1, Column0 = -1, Column1 = -1;
    };
    static TRememberedGeometry &Remembered();

protected:
    friend TSelectListAttributesWnd *ShowSelectAttributesPopup(QWidget *, QLineEdit *, TAttributeListIncluded *,
                                                               const QString &, const QString &, const QString &);
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void reject() override;

    // The edit may go while the pop-up is open (its frame freed): then nothing is written.
    QPointer<QLineEdit> FEdit;
    QString FRestoreAttributes;
    bool FClosing = false;
    bool FSpacePressed = false;
    bool FWasActive = false;
    QString FSeparator = QStringLiteral(";");
    QTreeWidgetItem *FPressedItem = nullptr;
    int FPressedState = -1;
};

// Opens the pop-up below aEdit for aList after resolving aEdit's names (unknown names may be
// created after the question); nullptr when the question was cancelled. The pop-up shows
// without blocking and frees itself when closed. Unset lists raise an internal error.
TSelectListAttributesWnd *ShowSelectAttributesPopup(QWidget *aOwner, QLineEdit *aEdit, TAttributeListIncluded *aList,
                                                    const QString &aSecondColumnCaption,
                                                    const QString &aFirstColumnCaption, const QString &aTitle);
TSelectListAttributesWnd *ShowSelectContextsPopup(QWidget *aOwner, QLineEdit *aEdit);
TSelectListAttributesWnd *ShowSelectTagsPopup(QWidget *aOwner, QLineEdit *aEdit);
