/*
 * Lays out a line edit with a narrow "..." button at its right and lets the button open a
 * selection pop-up for that edit. The click handler picks the contexts or the tags pop-up by the
 * list name and hands it the edit; errors end in a message.
 */
#include "ui/tagNodeEditor.h"

#include "ui/SelectListAttributes.h"
#include "ui/uBtnEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TfrTagNodeEdit::TfrTagNodeEdit(QWidget *aParent) : QFrame(aParent)
{
    resize(245, 21);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    edTags = new QLineEdit(pnlClient);
    edTags->setObjectName(QStringLiteral("edTags"));
    auto *clientLayout = new QHBoxLayout(pnlClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(edTags);

    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlRight->setFixedWidth(26);
    SpeedButton1 = new QToolButton(pnlRight);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    auto *rightLayout = new QHBoxLayout(pnlRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(SpeedButton1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The edit takes all the width the fixed panel leaves: 245 - 26 = 219 at the initial size.
    layout->addWidget(pnlClient, 1);
    layout->addWidget(pnlRight);
    setFocusProxy(edTags);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        // An EAbort ends the click without a message, so its handler stands before the general
        // one.
        try {
            SpeedButton1Click();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            ShowControlError(this, e);
        }
    });
}

void TfrTagNodeEdit::SpeedButton1Click()
{
    // Read at each click, so a later SetListName takes effect without rebuilding anything.
    if (FListName == QStringLiteral("contexts"))
        ShowSelectContextsPopup(nullptr, edTags);
    else
        ShowSelectTagsPopup(nullptr, edTags);
}
