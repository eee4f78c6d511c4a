/*
 * Extends a plain text edit with link detection, link clicks and a limit on what the user adds.
 * One regular expression serves both painting and hit testing, so what is shown underlined is also
 * what reacts to a click. A mouse press stores the link's range and the button, and the release
 * compares against them before it calls the handler. Typing and pasting both ask RoomLeft first,
 * while text set through the selection functions bypasses it.
 */
#include "ui/MyRichEdit.h"

#include "ui/GuardedCall.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// The link forms an edit control detects on its own: a scheme with its address, or "www.".
const QRegularExpression &LinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:(?:https?|ftp|file|mailto|news|nntp|telnet|notes|tel|callto):|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

class TLinkHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Called by Qt for each block that needs highlighting. The format is kept in the block's
    // layout and not in the document, so the underline adds no undo step and does not change the
    // text.
    void highlightBlock(const QString &aText) override
    {
        QTextCharFormat link;
        link.setFontUnderline(true);
        link.setForeground(QColor(0, 0, 255));
        auto it = LinkPattern().globalMatch(aText);
        while (it.hasNext()) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), link);
        }
    }
};

QString PlainSelection(const QTextCursor &aCursor)
{
    // Qt returns U+2029 between paragraphs and U+2028 for soft line breaks. Each becomes a single
    // LF, so the length still matches the range of positions.
    QString text = aCursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

TMyRichEdit::TMyRichEdit(QWidget *aParent) : QTextEdit(aParent)
{
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selection stays visible when the focus goes elsewhere.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    // The document is the highlighter's parent and deletes it, so the destructor has nothing to
    // free.
    FLinkHighlighter = new TLinkHighlighter(document());
}

TMyRichEdit::~TMyRichEdit() = default;

QString TMyRichEdit::SelTextWithUndo() const
{
    return PlainSelection(textCursor());
}

void TMyRichEdit::SetSelTextWithUndo(const QString &aValue)
{
    // textCursor() returns a copy. Inserting over its selection is one undo step, and the copy
    // must be set back for the visible cursor to follow.
    QTextCursor cursor = textCursor();
    cursor.insertText(aValue);
    setTextCursor(cursor);
}

TCharRange TMyRichEdit::LinkRangeAt(int aPosition) const
{
    const QTextBlock block = document()->findBlock(aPosition);
    if (!block.isValid())
        return {};
    const int offset = aPosition - block.position();
    auto it = LinkPattern().globalMatch(block.text());
    while (it.hasNext()) {
        const auto m = it.next();
        if (offset >= m.capturedStart() && offset < m.capturedEnd())
            return {block.position() + static_cast<int>(m.capturedStart()),
                    block.position() + static_cast<int>(m.capturedEnd())};
    }
    return {};
}

TCharRange TMyRichEdit::LinkRangeAtPoint(const QPoint &aViewportPos) const
{
    // The layout works in document coordinates, so the scroll offsets are added. Without them the
    // wrong text would be hit once the view is scrolled.
    const QPointF docPos(aViewportPos.x() + horizontalScrollBar()->value(),
                         aViewportPos.y() + verticalScrollBar()->value());
    // An exact hit gives -1 when no text is under the point, so a click in the empty space after a
    // line does not count as a click on its last link.
    const int position = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    return position < 0 ? TCharRange() : LinkRangeAt(position);
}

QString TMyRichEdit::TextRange(const TCharRange &aRange) const
{
    if (aRange.IsEmpty())
        return QString();
    // A separate cursor on the document leaves the user's own selection alone.
    QTextCursor cursor(document());
    cursor.setPosition(aRange.cpMin);
    cursor.setPosition(aRange.cpMax, QTextCursor::KeepAnchor);
    return PlainSelection(cursor);
}

void TMyRichEdit::mousePressEvent(QMouseEvent *aEvent)
{
    GuardedCall(this, [&] {
        // Every press starts afresh, so that a release can only match a press on the same link.
        FClickRange = {};
        FClickBtn = Qt::NoButton;
        if (aEvent->button() == Qt::LeftButton || aEvent->button() == Qt::RightButton) {
            const TCharRange range = LinkRangeAtPoint(aEvent->position().toPoint());
            if (!range.IsEmpty()) {
                FClickRange = range;
                FClickBtn = aEvent->button();
            }
        }
    });
    QTextEdit::mousePressEvent(aEvent);
}

void TMyRichEdit::mouseReleaseEvent(QMouseEvent *aEvent)
{
    // The stored press is cleared before anything else, so it serves one release at most. The link
    // is looked up again at the release point, and a drag that ends elsewhere gives another range
    // and no click. The returns leave just the lambda, so the base handler still runs.
    GuardedCall(this, [&] {
        const TCharRange pressed = FClickRange;
        const Qt::MouseButton button = FClickBtn;
        FClickRange = {};
        FClickBtn = Qt::NoButton;
        if (pressed.IsEmpty() || aEvent->button() != button)
            return;
        const TCharRange range = LinkRangeAtPoint(aEvent->position().toPoint());
        if (range == pressed && FOnURLClick)
            FOnURLClick(this, TextRange(range), button);
    });
    QTextEdit::mouseReleaseEvent(aEvent);
}

void TMyRichEdit::contextMenuEvent(QContextMenuEvent *aEvent)
{
    // A right click on a link is reported as a link click, not as a request for the menu.
    if (FOnURLClick && aEvent->reason() == QContextMenuEvent::Mouse &&
        !LinkRangeAtPoint(viewport()->mapFrom(this, aEvent->pos())).IsEmpty()) {
        aEvent->accept();
        return;
    }
    QTextEdit::contextMenuEvent(aEvent);
}

int TMyRichEdit::RoomLeft() const
{
    // The character count includes the final paragraph mark. The selection is about to be
    // replaced, so it counts as free: limit 10, length 8 and 3 selected leave 5. Text set by the
    // program may exceed the limit, and the result is then held at 0.
    const int length = document()->characterCount() - 1;
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    return qMax(0, FMaxLength - (length - selected));
}

void TMyRichEdit::keyPressEvent(QKeyEvent *aEvent)
{
    const QString text = aEvent->text();
    // Enter and Tab carry control characters that are not printable, so they are named here. Keys
    // such as Backspace and the arrows do not count as inserting and still work when the text is
    // full.
    const bool inserts = !isReadOnly() && !text.isEmpty() &&
                         (text.at(0).isPrint() || aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter ||
                          aEvent->key() == Qt::Key_Tab);
    if (inserts && RoomLeft() < text.size()) {
        aEvent->accept();
        return;
    }
    QTextEdit::keyPressEvent(aEvent);
}

void TMyRichEdit::insertFromMimeData(const QMimeData *aSource)
{
    // Only the plain text of the source is used. What does not fit is cut from the end instead of
    // refusing the whole paste.
    if (!aSource || !aSource->hasText())
        return;
    QString text = aSource->text();
    const int room = RoomLeft();
    if (text.size() > room)
        text.truncate(room);
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}
