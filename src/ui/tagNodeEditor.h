#pragma once

#include <QFrame>
#include <QString>

class QLineEdit;
class QToolButton;
class QWidget;

// Names of contexts or tags typed into an edit, or chosen in the "Select" pop-up its "..."
// button opens.
class TfrTagNodeEdit : public QFrame
{
    Q_OBJECT
public:
    explicit TfrTagNodeEdit(QWidget *aParent = nullptr);

    // Which list the button offers: exactly "contexts" gives the contexts, anything else the
    // tags.
    const QString &ListName() const { return FListName; }
    void SetListName(const QString &aValue) { FListName = aValue; }

    QWidget *pnlClient = nullptr;
    QLineEdit *edTags = nullptr;
    QWidget *pnlRight = nullptr;
    QToolButton *SpeedButton1 = nullptr;

    void SpeedButton1Click();

private:
    QString FListName;
};
