/*
 * Connects the pickers' attribute lists with the controls that edit them: it builds drop-down
 * entries, turns typed names into IDs and runs a pop-up list with check marks. Opening the pop-up
 * resolves the edit's text to IDs first, then fills the rows, ticks the matching ones and moves
 * them to the top. While it is open, clicks and the Space key write the ticked names straight into
 * the edit. OK, Enter or loss of activation commits that text, and Cancel puts the opening text
 * back. A closing flag is set before the window closes, so that the close and activation events do
 * not commit or cancel a second time.
 */
#include "ui/SelectListAttributes.h"

#include "filters/PickerLists.h"
#include "model/ListAttributes.h"
#include "ui/UIHelpers.h"
#include "ui/uBtnEdit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Holds the replaceable question for the whole program; while it is empty, the message box is
// used.
TCreateNamesQuestion &Question()
{
    static TCreateNamesQuestion question;
    return question;
}

// Turns a missing list into an internal error that carries its name, so the fill functions can
// work with a reference.
TAttributeList &Required(TAttributeList *aList, const char *aName)
{
    if (!aList)
        throw TZUVInternalError(QStringLiteral("Internal error: %1 not initialized.").arg(QLatin1String(aName)));
    return *aList;
}

// EAbort stands for an operation the user gave up and ends silently; other standard exceptions are
// shown at the widget.
template <typename F>
void Guarded(QWidget *aWidget, F &&aBody)
{
    try {
        aBody();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowControlError(aWidget, e);
    }
}
} // namespace

// ---- Drop-down items ----------------------------------------------------------------------

void FillAttributeItems(TAttributeItemEntries &aItems, const TAttributeList &aList)
{
    // Entries are appended in list order and earlier ones are kept, so a caller can put its own
    // entries first.
    for (int i = 0; i < aList.Count(); ++i) {
        const TAttributeItem *item = aList[i];
        aItems.append({item->Caption(), item->ID()});
    }
}

void FillProjectStatusItems(TAttributeItemEntries &aItems)
{
    FillAttributeItems(aItems, Required(PickerProjectStatusList(), "FRProjectStatusList"));
}

void FillGoalTypeItems(TAttributeItemEntries &aItems)
{
    FillAttributeItems(aItems, Required(PickerGoalTypeList(), "FRGoalTypeList"));
}

void FillFlagItems(TAttributeItemEntries &aItems)
{
    FillAttributeItems(aItems, Required(PickerFlagsList(), "FRFlagsList"));
}

void FillRecurPatternItems(TAttributeItemEntries &aItems)
{
    FillAttributeItems(aItems, Required(PickerRecurPatternsList(), "FRRecurPatternsList"));
}

void FillPeopleItems(TAttributeItemEntries &aItems, bool aWithExtra)
{
    const TAttributeList &people = Required(PickerPeopleList(), "FRPeopleList");
    for (int i = 0; i < people.Count(); ++i) {
        const TAttributeItem *item = people[i];
        QString caption = item->Caption();
        if (aWithExtra) {
            // Notes exist just on the extended item type, so other items keep the bare caption. A
            // caption "Ann" with the notes "home" becomes "Ann [home]".
            if (const auto *adv = dynamic_cast<const TAttributeItemAdv *>(item); adv && !adv->Notes().isEmpty())
                caption += QStringLiteral(" [") + adv->Notes() + QLatin1Char(']');
        }
        aItems.append({caption, item->ID()});
    }
}

void FillComboBoxItems(QComboBox *aCombo, const TAttributeItemEntries &aItems)
{
    // The ID travels as the entry's user data, so a selection can be read back without comparing
    // captions.
    for (const TAttributeItemEntry &entry : aItems)
        aCombo->addItem(entry.Caption, entry.ID);
}

// ---- Names to IDs -------------------------------------------------------------------------

TCreateNamesQuestion SetCreateNamesQuestion(const TCreateNamesQuestion &aQuestion)
{
    // The previous question is returned so that the caller can put it back afterwards.
    TCreateNamesQuestion old = Question();
    Question() = aQuestion;
    return old;
}

QString CreateNamesQuestionText(const QStringList &aNewNames, const QString &aSeparator)
{
    QString names;
    // The separator follows the last name too: "a" and "b" with ";" give "a; b; ".
    for (const QString &name : aNewNames)
        names += name + aSeparator + QLatin1Char(' ');
    return QStringLiteral("Would you like to create the following new item(s)?") + QStringLiteral("\n\r\n\r") + names;
}

namespace {
int AskCreateNames(const QString &aMessage, QWidget *aOwner)
{
    // A replacement question takes precedence, and the owner's window is then left untouched.
    if (Question())
        return Question()(aMessage, aOwner);
    QWidget *form = aOwner ? aOwner->window() : nullptr;
    // The owner's window gives up staying on top while the question is open. Both the normal exit
    // and the exception path restore it, because the state would otherwise be lost.
    const bool wasOnTop = form ? SuspendStayOnTop(form) : false;
    int answer = mrCancel;
    try {
        answer = MessageDlgDefButton(aMessage, TMsgDlgType::mtConfirmation,
                                     TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo | TMsgDlgBtn::mbCancel, 0, TMsgDlgBtn::mbYes);
    } catch (...) {
        if (form)
            RestoreStayOnTop(form, wasOnTop);
        throw;
    }
    if (form)
        RestoreStayOnTop(form, wasOnTop);
    return answer;
}
} // namespace

bool ResolveAttributeNames(const QString &aText, TAttributeList &aList, QList<qint32> &aIDList,
                           const QString &aSeparator, QWidget *aOwner, bool aAsk, QStringList &aNewNames)
{
    aNewNames.clear();
    // All work is done on a copy, so an abort or an error leaves the caller's IDs as they were.
    // Yes adds the new names to the list and their IDs to the copy, No goes on without creating
    // them, and any other answer aborts. Without asking, the names are created as if the answer
    // were Yes. The result tells whether unknown names were found, even when the answer was No.
    QList<qint32> ids = aIDList;
    ParseAttributeNames(aText, aList, ids, aSeparator, aNewNames);
    if (!aNewNames.isEmpty()) {
        const int answer = aAsk ? AskCreateNames(CreateNamesQuestionText(aNewNames, aSeparator), aOwner) : mrYes;
        if (answer == mrYes)
            AddAttributesByNames(aList, aNewNames, ids);
        else if (answer != mrNo)
            throw EAbort(QStringLiteral("Operation aborted"));
    }
    aIDList = ids;
    return !aNewNames.isEmpty();
}

bool ResolveAttributeNamesAsk(const QString &aText, TAttributeList &aList, QList<qint32> &aIDList,
                              const QString &aSeparator, QWidget *aOwner)
{
    QStringList newNames;
    return ResolveAttributeNames(aText, aList, aIDList, aSeparator, aOwner, true, newNames);
}

void FillAttributeListView(QTreeWidget *aView, const TAttributeList &aList, bool aWithSecondColumn,
                           bool aSkipHidden, const TAttributeItem *aExcludeItem)
{
    aView->clear();
    aView->setSortingEnabled(true);
    aView->sortByColumn(0, Qt::AscendingOrder);
    // The excluded item has two roles: it gets no row itself, and the items it includes start out
    // ticked. With no such item, or one of another type, every row starts unticked.
    const auto *exclude = dynamic_cast<const TAttributeItemIncluded *>(aExcludeItem);
    for (int i = 0; i < aList.Count(); ++i) {
        const TAttributeItem *item = aList[i];
        const auto *included = dynamic_cast<const TAttributeItemIncluded *>(item);
        // Just items of the including type can be hidden, so others are listed regardless of
        // aSkipHidden.
        if (aSkipHidden && included && included->DoNotShowInSelector())
            continue;
        if (item == aExcludeItem)
            continue;
        auto *row = new QTreeWidgetItem;
        row->setText(0, item->Caption());
        // The ID is stored with the row because sorting makes the row number useless as a link to
        // the list.
        row->setData(0, Qt::UserRole, item->ID());
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool checked = exclude && exclude->IncludedIDs().contains(item->ID());
        // Set for unticked rows as well, since a row without a check state shows no check box.
        row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        if (aWithSecondColumn && included)
            row->setText(1, included->IncludedBy());
        aView->addTopLevelItem(row);
    }
}

// ---- The pop-up ---------------------------------------------------------------------------

TSelectListAttributesWnd::TRememberedGeometry &TSelectListAttributesWnd::Remembered()
{
    // Shared by all pop-ups and kept while the program runs, so the next one opens with the last
    // size and column widths.
    static TRememberedGeometry geometry;
    return geometry;
}

TSelectListAttributesWnd::TSelectListAttributesWnd(QWidget *aOwner)
    : QDialog(aOwner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The window deletes itself once closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Select"));
    setMinimumSize(180, 130);
    resize(318, 357);
    setSizeGripEnabled(true);

    lvAttributes = new QTreeWidget(this);
    lvAttributes->setObjectName(QStringLiteral("lvAttributes"));
    lvAttributes->setRootIsDecorated(false);
    lvAttributes->setColumnCount(2);
    lvAttributes->setHeaderLabels({QStringLiteral("Context"), QStringLiteral("Included by contexts")});
    lvAttributes->header()->setStretchLastSection(false);
    lvAttributes->setColumnWidth(0, 150);
    lvAttributes->setColumnWidth(1, 130);
    lvAttributes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvAttributes->setSelectionMode(QAbstractItemView::SingleSelection);
    // Two filters are needed because keys arrive at the tree itself and mouse presses at its
    // viewport.
    lvAttributes->installEventFilter(this);
    lvAttributes->viewport()->installEventFilter(this);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnNew = new QPushButton(QStringLiteral("&New..."), this);
    btnNew->hide();
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnNew);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(lvAttributes);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded(this, [&] { OKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded(this, [&] { CancelClick(); }); });
    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded(this, [&] { NewClick(); }); });
    // Qt flips the check mark before it sends this signal, so the state noted at the press tells
    // where the click fell. Unchecked before and checked now means the box was hit and the mark is
    // already right. The same state on the same row means the text was hit, and RowClicked has to
    // flip it.
    connect(lvAttributes, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *aItem, int) {
        Guarded(this, [&] {
            // A click that did not change the check mark was on the row's text.
            const bool onLabel = aItem == FPressedItem && FPressedState == int(aItem->checkState(0));
            RowClicked(aItem, onLabel);
        });
    });

    InitStandardAppFontDPI(this, false);
}

TSelectListAttributesWnd::~TSelectListAttributesWnd() = default;

void TSelectListAttributesWnd::SelectCurrentAttributes(const QList<qint32> &aIDs)
{
    lvAttributes->setSortingEnabled(true);
    lvAttributes->sortByColumn(0, Qt::AscendingOrder);
    // Rows are collected in caption order and split in two, so the ticked ones lead and both
    // groups stay sorted. With rows A, B, C, D and C ticked, the order becomes C, A, B, D. Rows
    // ticked earlier remain ticked even when their ID is not in aIDs.
    QList<QTreeWidgetItem *> checked, unchecked;
    for (int i = 0; i < lvAttributes->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvAttributes->topLevelItem(i);
        if (aIDs.contains(row->data(0, Qt::UserRole).toInt()))
            row->setCheckState(0, Qt::Checked);
        (row->checkState(0) == Qt::Checked ? checked : unchecked).append(row);
    }
    // Sorting must be off before the rows go back, or the tree would restore plain caption order.
    lvAttributes->setSortingEnabled(false);
    // Taking a row out hands over ownership without deleting it, so the collected pointers stay
    // valid; clear() would destroy the rows.
    while (lvAttributes->topLevelItemCount() > 0)
        lvAttributes->takeTopLevelItem(0);
    lvAttributes->addTopLevelItems(checked + unchecked);
    if (QTreeWidgetItem *first = lvAttributes->topLevelItem(0)) {
        lvAttributes->setCurrentItem(first);
        first->setSelected(true);
        lvAttributes->scrollToItem(first);
    }
}

void TSelectListAttributesWnd::ApplySelection()
{
    if (!FEdit)
        return;
    // Names follow the order of the rows, not the order of ticking. With ";" as separator the
    // ticked rows Home and Work give "Home; Work", and no ticked row gives an empty text.
    QStringList captions;
    for (int i = 0; i < lvAttributes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvAttributes->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            captions << row->text(0);
    }
    FEdit->setText(captions.join(FSeparator + QLatin1Char(' ')));
}

void TSelectListAttributesWnd::RowClicked(QTreeWidgetItem *aItem, bool aOnLabel)
{
    if (aItem && aOnLabel) {
        lvAttributes->setCurrentItem(aItem);
        aItem->setSelected(true);
        aItem->setCheckState(0, aItem->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    // Records that the user has made a choice by mouse, as the Space key does, so that a later
    // Enter does not tick the current row on top of it.
    FSpacePressed = true;
    ApplySelection();
}

void TSelectListAttributesWnd::OKClick()
{
    ApplySelection();
    // Setting the text from code does not make a line edit emit editingFinished, so it is emitted
    // here for whoever stores the value at that point.
    if (FEdit)
        emit FEdit->editingFinished();
    // Must come before close(), which leads into reject(). Without the flag reject() would take
    // this for a cancel and restore the old text.
    FClosing = true;
    close();
}

void TSelectListAttributesWnd::CancelClick()
{
    // Choices were written into the edit as they were made, so cancelling has to put the opening
    // text back.
    if (FEdit)
        FEdit->setText(FRestoreAttributes);
    FClosing = true;
    close();
}

void TSelectListAttributesWnd::reject()
{
    // Closing runs through here as well; only an Escape or the title bar's close cancels.
    if (FClosing) {
        QDialog::reject();
        return;
    }
    // CancelClick sets the flag and closes, which leads back into this method; the second pass
    // takes the branch above and ends there.
    Guarded(this, [&] { CancelClick(); });
}

void TSelectListAttributesWnd::NewClick()
{
    QMessageBox::information(this, windowTitle(), QStringLiteral("This function has not been implemented yet."));
}

bool TSelectListAttributesWnd::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    bool consumed = false;
    Guarded(this, [&] {
        if (aWatched == lvAttributes->viewport() && aEvent->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(aEvent);
            // Noted before the view handles the press and can change the mark. A press on empty
            // space stores -1, which equals no check state.
            FPressedItem = lvAttributes->itemAt(mouse->position().toPoint());
            FPressedState = FPressedItem ? int(FPressedItem->checkState(0)) : -1;
        } else if (aWatched == lvAttributes && aEvent->type() == QEvent::KeyRelease &&
                   static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Space) {
            // The view flips the mark when Space goes down, so by the time it is released the new
            // state can be written to the edit.
            ApplySelection();
            FSpacePressed = true;
        } else if (aWatched == lvAttributes && aEvent->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(aEvent);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The current row counts just when it is selected as well; having the keyboard
                // focus alone is not enough.
                QTreeWidgetItem *selected = lvAttributes->currentItem();
                if (selected && !selected->isSelected())
                    selected = nullptr;
                // Ctrl+Enter picks the selected row alone and drops all other marks; without a
                // selected row it does nothing. Plain Enter ticks the selected row if neither a
                // click nor Space was used before, so opening, moving down and pressing Enter
                // picks one more. After such a choice the marks are taken as they stand.
                if (key->modifiers() & Qt::ControlModifier) {
                    if (selected) {
                        for (int i = 0; i < lvAttributes->topLevelItemCount(); ++i)
                            lvAttributes->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
                        selected->setCheckState(0, Qt::Checked);
                        OKClick();
                    }
                } else {
                    if (!FSpacePressed && selected)
                        selected->setCheckState(0, Qt::Checked);
                    OKClick();
                }
                // The key stops here, so the view does not react to Enter as well.
                consumed = true;
            }
        }
    });
    return consumed || QDialog::eventFilter(aWatched, aEvent);
}

void TSelectListAttributesWnd::keyPressEvent(QKeyEvent *aEvent)
{
    // Enter belongs to the list (see the event filter), never to a default button.
    if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TSelectListAttributesWnd::closeEvent(QCloseEvent *aEvent)
{
    TRememberedGeometry &geometry = Remembered();
    // The window size is stored at the default resolution and scaled again on opening, so it also
    // fits a screen with another scale. Column widths are stored as they are.
    geometry.Width = ScaleToDefaultPPI(width(), this);
    geometry.Height = ScaleToDefaultPPI(height(), this);
    geometry.Column0 = lvAttributes->columnWidth(0);
    // A pop-up with a single column keeps the second width remembered from an earlier one.
    geometry.Column1 = lvAttributes->columnCount() > 1 ? lvAttributes->columnWidth(1) : geometry.Column1;
    FClosing = true;
    QDialog::closeEvent(aEvent);
}

void TSelectListAttributesWnd::showEvent(QShowEvent *aEvent)
{
    // The list gets the focus as soon as the window shows, so Enter and Space reach the event
    // filter without a click.
    QDialog::showEvent(aEvent);
    lvAttributes->setFocus(Qt::OtherFocusReason);
}

void TSelectListAttributesWnd::changeEvent(QEvent *aEvent)
{
    QDialog::changeEvent(aEvent);
    if (aEvent->type() != QEvent::ActivationChange || !isVisible())
        return;
    if (isActiveWindow()) {
        // Activation changes can arrive before the window has ever been active, and those must not
        // close it. Just a loss after a real activation commits, and not while the window is
        // already closing.
        FWasActive = true;
    } else if (FWasActive && !FClosing) {
        // Focus left the pop-up: keep what was chosen.
        Guarded(this, [&] { OKClick(); });
    }
}

TSelectListAttributesWnd *ShowSelectAttributesPopup(QWidget *aOwner, QLineEdit *aEdit, TAttributeListIncluded *aList,
                                                    const QString &aSecondColumnCaption,
                                                    const QString &aFirstColumnCaption, const QString &aTitle)
{
    QList<qint32> ids;
    try {
        // Names are resolved before the window exists, so giving up the question leaves nothing to
        // clean up and returns nullptr. New names the user accepts are added to the list here and
        // get their own rows below.
        ResolveAttributeNamesAsk(aEdit->text(), *aList, ids, QStringLiteral(";"), aOwner);
    } catch (const EAbort &) {
        return nullptr;
    }
    auto *wnd = new TSelectListAttributesWnd(aOwner ? aOwner->window() : nullptr);
    wnd->FEdit = aEdit;
    // Taken before any tick can change the edit; this is the text that Cancel restores.
    wnd->FRestoreAttributes = aEdit->text();
    wnd->setWindowTitle(aTitle);
    QTreeWidget *view = wnd->lvAttributes;
    if (aSecondColumnCaption.isEmpty()) {
        view->setColumnCount(1);
        view->setHeaderLabels({aFirstColumnCaption});
    } else {
        view->setHeaderLabels({aFirstColumnCaption, aSecondColumnCaption});
    }
    const TSelectListAttributesWnd::TRememberedGeometry &geometry = TSelectListAttributesWnd::Remembered();
    // Sizes of zero or less count as not remembered and leave the constructor's values in place.
    if (geometry.Width > 0 && geometry.Height > 0)
        wnd->resize(ScaleFromDefaultPPI(geometry.Width), ScaleFromDefaultPPI(geometry.Height));
    if (geometry.Column0 > 0)
        view->setColumnWidth(0, geometry.Column0);
    if (geometry.Column1 > 0 && view->columnCount() > 1)
        view->setColumnWidth(1, geometry.Column1);
    // Rows must exist before they can be ticked. Hidden items are listed too, so an item already
    // named in the edit keeps its row and is not dropped when the text is rebuilt from the ticked
    // rows.
    FillAttributeListView(view, *aList, true, false, nullptr);
    wnd->SelectCurrentAttributes(ids);
    wnd->move(aEdit->mapToGlobal(QPoint(0, aEdit->height())));
    wnd->show();
    return wnd;
}

TSelectListAttributesWnd *ShowSelectContextsPopup(QWidget *aOwner, QLineEdit *aEdit)
{
    TAttributeListIncluded *list = PickerPlacesList();
    // Called just for its check: a missing list raises the error before it is dereferenced or a
    // window is made.
    Required(list, "FRPlacesList");
    return ShowSelectAttributesPopup(aOwner, aEdit, list, QStringLiteral("Included by context"),
                                     QStringLiteral("Context"), QStringLiteral("Select contexts"));
}

TSelectListAttributesWnd *ShowSelectTagsPopup(QWidget *aOwner, QLineEdit *aEdit)
{
    TAttributeListIncluded *list = PickerTagsList();
    Required(list, "FRTagsList");
    return ShowSelectAttributesPopup(aOwner, aEdit, list, QStringLiteral("Included by tag"), QStringLiteral("Tag"),
                                     QStringLiteral("Select tags"));
}
