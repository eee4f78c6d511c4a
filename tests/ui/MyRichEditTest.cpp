/*
 * Drives a real, shown rich edit with synthetic mouse and key events and checks link clicks, undo
 * of replaced text, and the length limit. The fixture builds a fresh edit for each test, and its
 * click callback appends to a list that the tests read back. Mouse tests find a word in the text,
 * turn its position into a viewport point and send a press and a release there.
 */
#include "ui/MyRichEdit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

struct TClick
{
    QString URL;
    Qt::MouseButton Button = Qt::NoButton;
};

class MyRichEdit : public testing::Test
{
protected:
    void SetUp() override
    {
        FEdit.resize(500, 200);
        FEdit.setPlainText(QStringLiteral("see http://a.example/x and www.b.example here"));
        FEdit.show();
        FEdit.SetOnURLClick([this](QObject *, const QString &aURL, Qt::MouseButton aButton) {
            Clicks.push_back({aURL, aButton});
        });
    }

    // The viewport point over the character at aPosition.
    QPoint PointAt(int aPosition)
    {
        // The cursor rectangle is in viewport coordinates and stands at the left edge of the
        // character, so 3 pixels are added to land on the glyph and not on its border.
        QTextCursor c(FEdit.document());
        c.setPosition(aPosition);
        const QRect r = FEdit.cursorRect(c);
        return QPoint(r.x() + 3, r.center().y());
    }
    // The 2 moves the position inside the word: "http" starts at 4, which gives 6. The text must
    // be present, since a failed search gives -1 + 2 = 1, a point within "see".
    int PosOf(const char *aText) { return static_cast<int>(FEdit.toPlainText().indexOf(QLatin1String(aText))) + 2; }
    void Mouse(QEvent::Type aType, const QPoint &aPos, Qt::MouseButton aButton)
    {
        // Qt reports the held buttons as they are after the event, so a release of the only button
        // carries NoButton there.
        QMouseEvent e(aType, aPos, FEdit.viewport()->mapToGlobal(aPos), aButton,
                      aType == QEvent::MouseButtonPress ? aButton : Qt::NoButton, Qt::NoModifier);
        // Delivery is synchronous, so Clicks is up to date when this returns.
        QApplication::sendEvent(FEdit.viewport(), &e);
    }

    TMyRichEdit FEdit;
    std::vector<TClick> Clicks;
};

} // namespace

TEST_F(MyRichEdit, ClickFiresOnlyForPressAndReleaseOfOneButtonOnOneLink)
{
    struct Case
    {
        const char *Name, *PressOn, *ReleaseOn;
        Qt::MouseButton PressButton, ReleaseButton;
        const char *ExpectedURL; // nullptr: no event
    };
    const Case cases[] = {
        {"left on link", "http", "http", Qt::LeftButton, Qt::LeftButton, "http://a.example/x"},
        {"right on link", "www", "www", Qt::RightButton, Qt::RightButton, "www.b.example"},
        {"released over another link", "http", "www", Qt::LeftButton, Qt::LeftButton, nullptr},
        {"other button released", "http", "http", Qt::LeftButton, Qt::RightButton, nullptr},
        {"pressed on plain text", "see", "http", Qt::LeftButton, Qt::LeftButton, nullptr},
    };
    for (const Case &c : cases) {
        Clicks.clear();
        Mouse(QEvent::MouseButtonPress, PointAt(PosOf(c.PressOn)), c.PressButton);
        Mouse(QEvent::MouseButtonRelease, PointAt(PosOf(c.ReleaseOn)), c.ReleaseButton);
        if (!c.ExpectedURL) {
            EXPECT_TRUE(Clicks.empty()) << c.Name;
            continue;
        }
        // An assert, because the lines below index the first element.
        ASSERT_EQ(Clicks.size(), 1u) << c.Name;
        EXPECT_EQ(Clicks[0].URL, QString::fromLatin1(c.ExpectedURL)) << c.Name;
        EXPECT_EQ(Clicks[0].Button, c.PressButton) << c.Name;
    }
}

TEST_F(MyRichEdit, StaleLinkPressDoesNotMatchALaterRelease)
{
    // Press on a link, release off it, then press on plain text and release on the link.
    Mouse(QEvent::MouseButtonPress, PointAt(PosOf("http")), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, PointAt(PosOf("see")), Qt::LeftButton);
    Mouse(QEvent::MouseButtonPress, PointAt(PosOf("see")), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, PointAt(PosOf("http")), Qt::LeftButton);
    EXPECT_TRUE(Clicks.empty());
}

TEST_F(MyRichEdit, SelTextWithUndoIsOneUndoableStep)
{
    QTextCursor c(FEdit.document());
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    FEdit.setTextCursor(c);
    EXPECT_EQ(FEdit.SelTextWithUndo(), QStringLiteral("see"));
    FEdit.SetSelTextWithUndo(QStringLiteral("visit"));
    EXPECT_TRUE(FEdit.toPlainText().startsWith(QStringLiteral("visit http")));
    // One undo must bring back both the removed and the inserted text. Were they two steps, "see"
    // would still be missing here.
    FEdit.undo();
    EXPECT_TRUE(FEdit.toPlainText().startsWith(QStringLiteral("see http")));
}

TEST_F(MyRichEdit, MaxLengthLimitsTypingButNotTheProgramsText)
{
    FEdit.SetMaxLength(5);
    FEdit.setPlainText(QStringLiteral("abcdefgh"));
    EXPECT_EQ(FEdit.toPlainText(), QStringLiteral("abcdefgh"));
    FEdit.setPlainText(QStringLiteral("abc"));
    FEdit.moveCursor(QTextCursor::End);
    // Three characters are present and the limit is 5, so d and e fit and f is dropped.
    for (const char ch : {'d', 'e', 'f'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QLatin1Char(ch)));
        QApplication::sendEvent(&FEdit, &press);
    }
    EXPECT_EQ(FEdit.toPlainText(), QStringLiteral("abcde"));
}
