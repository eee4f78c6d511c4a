#pragma once

#include <QTextEdit>
#include <functional>

class QSyntaxHighlighter;

// Fired for a click on a link with the link's text and the button (left or right).
using TRichEditURLClickEvent = std::function<void(QObject *aSender, const QString &aURL, Qt::MouseButton aButton)>;

// A span of characters of the document; -1, -1 for none.
struct TCharRange
{
    int cpMin = -1;
    int cpMax = -1;
    bool IsEmpty() const { return cpMin < 0 || cpMax <= cpMin; }
    friend bool operator==(const TCharRange &, const TCharRange &) = default;
};

// A plain-text edit that detects links in its text (shown underlined) and reports a click on
// one: a press and a release of the same button on the same link. The selection can be
// replaced as one step of the undo history.
class TMyRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TMyRichEdit(QWidget *aParent = nullptr);
    ~TMyRichEdit() override;

    const TRichEditURLClickEvent &OnURLClick() const { return FOnURLClick; }
    void SetOnURLClick(const TRichEditURLClickEvent &aValue) { FOnURLClick = aValue; }

    // The selected text (lines separated by LF); setting replaces the selection so that the
    // user can undo it.
    QString SelTextWithUndo() const;
    void SetSelTextWithUndo(const QString &aValue);

    // Most characters the user can type or paste; the text put in by the program is not cut.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int aValue) { FMaxLength = aValue; }

    // The link at a character position of the document; empty when none.
    TCharRange LinkRangeAt(int aPosition) const;
    // The link under a point of the viewport; empty when the point is not on a link.
    TCharRange LinkRangeAtPoint(const QPoint &aViewportPos) const;
    QString TextRange(const TCharRange &aRange) const;

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void contextMenuEvent(QContextMenuEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void insertFromMimeData(const QMimeData *aSource) override;

private:
    int RoomLeft() const;

    TRichEditURLClickEvent FOnURLClick;
    TCharRange FClickRange;
    Qt::MouseButton FClickBtn = Qt::NoButton;
    int FMaxLength = 0x7FFFFFFF;
    QSyntaxHighlighter *FLinkHighlighter = nullptr;
};
