/*
 * Drives the converter dialog without a user, by sending Qt events and clicks to its real widgets
 * and comparing what it shows and writes. A form derived from the dialog answers the file dialogs
 * from preset strings and records message boxes and status texts, so a whole conversion can run
 * inside one click() call. Tests that need a hand on the conversion itself pass their own
 * converter to the form, which takes ownership, and keep a raw pointer to it. One such converter
 * blocks on its own thread until the window's thread releases it, which shows that the window
 * stays alive meanwhile.
 */
#include "foundation/Environment.h"
#include "foundation/LogManager.h"
#include "support/TestSupport.h"
#include "ui/ConverterMainForm.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <atomic>
#include <optional>
#include <gtest/gtest.h>

namespace {

// The dialog with its message boxes and file dialogs answered by the test.
class TTestForm : public TfrmConverterMain
{
public:
    // One recorded ShowMessage call. The icon is kept beside the text because it tells help
    // (Information) from a failed conversion (Critical).
    struct TMessage
    {
        QMessageBox::Icon Icon;
        QString Text;
    };
    QList<TMessage> Messages;
    // The history of status texts, oldest first. A conversion sets "Reading..." and replaces it
    // before click() returns, so the label alone could not show that it was ever there.
    QStringList Statuses;
    // The names the two file dialogs will give back. An empty string stands for a cancelled
    // dialog, so a test that sets nothing cancels both.
    QString OpenAnswer, SaveAnswer;

    // Finds a child widget by its object name and type. A miss or a wrong type fails the test but
    // still returns null and does not stop it, so renaming a control in the dialog makes the
    // callers here dereference null.
    template <typename T>
    T *Control(const char *aName)
    {
        T *w = findChild<T *>(QLatin1String(aName));
        EXPECT_NE(w, nullptr) << aName;
        return w;
    }
    // Reads the label and not the recorded history, so it also proves that the text reached the
    // screen.
    QString Status() { return Control<QLabel>("lbStatus")->text(); }

    using TfrmConverterMain::ConverterUI;
    using TfrmConverterMain::ReplaceConverter;

protected:
    // Records the message and returns at once; a real modal box would wait for a user and hang the
    // test.
    void ShowMessage(QMessageBox::Icon aIcon, const QString &aText) override { Messages.push_back({aIcon, aText}); }
    QString ExecuteOpenDialog() override { return OpenAnswer; }
    QString ExecuteSaveDialog() override { return SaveAnswer; }
    // Records the text and then calls the base method, because Status() reads the label that the
    // base method updates.
    void SetStatusText(const QString &aText) override
    {
        Statuses << aText;
        TfrmConverterMain::SetStatusText(aText);
    }
};

// Delivers the key press synchronously, so its effects can be checked on the next line. No release
// follows.
void SendKey(QWidget *aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, aKey, aModifiers);
    QCoreApplication::sendEvent(aWidget, &press);
}

// A converter whose first reader waits, on the conversion's thread, until the test lets it go.
class TGatedConverter : public TConverter
{
public:
    using TConverter::TConverter;
    // True while the reader waits. The conversion's thread writes it, and the window's thread
    // reads it in a timer and an event filter, so it has to be atomic.
    std::atomic<bool> Reading{false};
    std::atomic<bool> TimedOut{false};
    // Starts with no permits, so the reader's tryAcquire blocks until the test calls release().
    QSemaphore Gate;

protected:
    // Ignores the path and returns false after the wait. With the "<tasks/>" input used below no
    // other reader takes the file either, and the conversion ends with "Unknown format."
    bool ImportFromTickTickFormat(const QString &) override
    {
        Reading = true;
        // Only a safety net: the dialog lets the test go on long before.
        TimedOut = !Gate.tryAcquire(1, 20000);
        // Cleared before the reader returns, so that ticks and paints after the wait are no longer
        // counted.
        Reading = false;
        return false;
    }
};

// Types one character at a time at the cursor, as a user would. The key code is 0 because a line
// edit inserts the event's text and does not need the code for that.
void TypeInto(QWidget *aWidget, const QString &aText)
{
    for (QChar c : aText) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(aWidget, &press);
    }
}

} // namespace

TEST(ConverterMainForm, ControlsAndTexts)
{
    TTestForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ZUV XML Converter"));
    EXPECT_EQ(form.size(), QSize(406, 248));
    EXPECT_EQ(form.font().family(), QStringLiteral("Segoe UI"));

    // The expected object name, place and text of each control. The texts keep their "&" marks,
    // since text() returns them unprocessed, so a lost keyboard shortcut fails here too.
    struct Control { const char *name; QRect place; const char *text; };
    const Control controls[] = {
        {"Label1", QRect(8, 12, 345, 15), "1. Select a file you would like to convert to ZUV XML"},
        {"edPath", QRect(8, 38, 289, 26), ""},
        {"btnBrowse", QRect(302, 36, 100, 30), "&Browse..."},
        {"lbFormats", QRect(302, 72, 99, 15), "Supported formats"},
        {"Label3", QRect(8, 97, 369, 15), "2. Click button below to convert and save"},
        {"btnConvert", QRect(8, 119, 289, 30), "&Convert and save to ZUV XML..."},
        {"Label4", QRect(8, 177, 369, 15), "3. Start ZUV and open ZUV XML file "},
        {"Button1", QRect(298, 208, 100, 30), "C&lose"},
    };
    for (const Control &c : controls) {
        QWidget *w = form.Control<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        if (QByteArray(c.name) == "lbFormats") {
            // The link keeps its place where its text fits and otherwise grows leftwards,
            // whole and inside the dialog.
            EXPECT_GE(w->width(), qMax(c.place.width(), w->sizeHint().width()));
            // QRect::right() is x + width - 1, so in a dialog 406 wide the last column inside is
            // 405.
            EXPECT_LE(w->geometry().right(), form.width() - 1);
            EXPECT_EQ(w->y(), c.place.y());
        } else {
            EXPECT_EQ(w->geometry(), c.place) << c.name;
        }
        // Stays empty for a widget that is neither label, button nor line edit; such a row would
        // pass only with an expected text of "".
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QPushButton *>(w))
            text = button->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            text = edit->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(form.Status(), QStringLiteral("Version 1.4"));
    auto *convert = form.Control<QPushButton>("btnConvert");
    // There is no path yet, so there is nothing to convert. The button is the default one all the
    // same, ready for Enter once a path is there.
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_TRUE(convert->isDefault());
    auto *link = form.Control<QLabel>("lbFormats");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(15, 74, 171));
    EXPECT_FALSE(link->font().underline());

    // The overrides above bypass the file dialogs when browsing and saving, but the objects exist
    // as children of the form and can be inspected without being opened.
    auto *open = form.Control<QFileDialog>("OpenDialog");
    // The comparison covers the order as well: the filter for all formats comes first and "All
    // files" last.
    EXPECT_EQ(open->nameFilters(),
              (QStringList{"All supported formats (*.opml *.csv *.xml *.lbe)", "OPML document (*.opml)",
                           "TickTick backup (*.csv)", "ToDoist export (*.csv)", "Toodledo XML export (*.xml)",
                           "MindManager XML document (*.xml)", "LifeBalance Exchange File (*.lbe)", "All files (*)"}));
    auto *save = form.Control<QFileDialog>("SaveDialog");
    EXPECT_EQ(save->nameFilters(), QStringList{QStringLiteral("ZUV XML document (*.xml)")});
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("xml"));
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
}

TEST(ConverterMainForm, ConvertFollowsThePath)
{
    TTestForm form;
    auto *edit = form.Control<QLineEdit>("edPath");
    auto *convert = form.Control<QPushButton>("btnConvert");
    // A path made only of spaces counts as empty for the button, although the edit is not.
    edit->setText(QStringLiteral("   "));
    EXPECT_FALSE(convert->isEnabled());
    // setText leaves the cursor at the end, so the letter lands after the three spaces. They stay
    // in the edit: deciding the button's state must not rewrite what the user typed.
    TypeInto(edit, QStringLiteral("a"));
    EXPECT_EQ(edit->text(), QStringLiteral("   a"));
    EXPECT_TRUE(convert->isEnabled());
    edit->clear();
    EXPECT_FALSE(convert->isEnabled());

    // Browsing puts the chosen name into the edit.
    form.OpenAnswer = QStringLiteral("/tmp/list.opml");
    form.Control<QPushButton>("btnBrowse")->click();
    EXPECT_EQ(edit->text(), QStringLiteral("/tmp/list.opml"));
    EXPECT_TRUE(convert->isEnabled());
    // An empty answer is a cancelled dialog, and the path chosen before has to survive it.
    form.OpenAnswer.clear();
    form.Control<QPushButton>("btnBrowse")->click();
    EXPECT_EQ(edit->text(), QStringLiteral("/tmp/list.opml"));
}

// Once a conversion is saved or its save cancelled, the dialog keeps nothing it read: the
// database goes, and the next conversion reads into a new one and writes the same document.
TEST(ConverterMainForm, FinishedConversionLetsItsDataBaseGo)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = dir + QStringLiteral("/list.opml");
    zuvtest::WriteFile(input, "<opml version=\"2.0\"><body><outline text=\"One\"><outline text=\"Two\"/>"
                              "</outline></body></opml>");
    TTestForm form;
    auto owned = std::make_unique<TConverter>(form.ConverterUI());
    // The form owns the converter after ReplaceConverter. The raw pointer stays usable because
    // nothing replaces the converter again in this test.
    TConverter *converter = owned.get();
    form.ReplaceConverter(std::move(owned));
    form.Control<QLineEdit>("edPath")->setText(input);
    auto *convert = form.Control<QPushButton>("btnConvert");

    QByteArray first;
    // Three runs of one dialog: a save, a cancelled save and another save. The last one shows that
    // a cancelled run leaves nothing behind that would change the next document.
    for (const char *answer : {"/first.xml", "", "/second.xml"}) {
        SCOPED_TRACE(answer);
        // *answer is the first character, so "" gives a null string, which the form hands back as
        // a cancelled save.
        form.SaveAnswer = *answer ? dir + QLatin1String(answer) : QString();
        convert->click();
        // Checked after the cancelled run too, before the loop skips the comparison of files.
        EXPECT_EQ(converter->DataBase(), nullptr);
        if (form.SaveAnswer.isEmpty())
            continue;
        const QByteArray written = zuvtest::ReadFile(form.SaveAnswer);
        EXPECT_TRUE(written.contains("Two"));
        // The first saved document becomes the reference for the later ones. It is known not to be
        // empty, since it has just been searched for "Two".
        if (first.isEmpty())
            first = written;
        else
            EXPECT_EQ(written, first);
    }
    // A conversion with the user's own calendar client ("google.ini" beside the program) hands
    // its database a new key.
    {
        // Puts the default program folder back when the block ends. The environment is shared by
        // the whole process, so the temporary folder would otherwise still be set for later tests.
        struct TDefaultProgramFolder
        {
            ~TDefaultProgramFolder() { TEnvironment::Get().SetProgramFolder(QString()); }
        } restore;
        zuvtest::WriteFile(dir + QStringLiteral("/google.ini"), "[tokens]\r\nAppKey=users-own-key\r\nAppSecret=secret\r\n");
        TEnvironment::Get().SetProgramFolder(dir);
        form.SaveAnswer = dir + QStringLiteral("/third.xml");
        convert->click();
        // The other key must leave no trace in the document: the bytes equal those of the first
        // run.
        EXPECT_EQ(zuvtest::ReadFile(form.SaveAnswer), first);
    }
    // The session's databases wrote one run of the calendar log, kept to the process's end,
    // and told each calendar key once however often each database reset its settings.
    FreeAppLogs();
    // Read only after FreeAppLogs, because the closing line counted below belongs to the end of
    // the log.
    const QString log =
        QString::fromUtf8(zuvtest::ReadFile(GetLogsFolder(false) + QStringLiteral("/zuv_log_sync_calendar.txt")));
    EXPECT_EQ(log.count(QStringLiteral("--- Log started")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("--- Log complete")), 1);
    // Four conversions but two lines: the three runs of the loop share one key and give one line,
    // and the run with "google.ini" gives the second. The next check makes sure that one of the
    // two is the user's key.
    EXPECT_EQ(log.count(QStringLiteral("AppKey assigned to helper")), 2) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("AppKey assigned to helper: users-own-key")), 1);
}

TEST(ConverterMainForm, FailedConversionsShowTheErrorAndReturnToIdle)
{
    const QString dir = zuvtest::NewTempDir();
    const QString unknown = dir + QStringLiteral("/tasks.xml");
    zuvtest::WriteFile(unknown, "<tasks/>");
    TTestForm form;
    // A save name is ready although no run should get that far. If one did, it would leave a file,
    // which the last check of this test looks for.
    form.SaveAnswer = dir + QStringLiteral("/out.xml");
    auto *edit = form.Control<QLineEdit>("edPath");
    auto *convert = form.Control<QPushButton>("btnConvert");

    edit->setText(dir + QStringLiteral("/missing.xml"));
    convert->click();
    // An ASSERT, because the next lines index the list and must not run when it is empty.
    ASSERT_EQ(form.Messages.size(), 1);
    EXPECT_EQ(form.Messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(form.Messages[0].Text, QStringLiteral("Conversion Error: File not found."));
    EXPECT_EQ(form.Status(), QStringLiteral("Version 1.4"));

    // Drops what the first failed run recorded, so that the list below holds the second run alone.
    form.Statuses.clear();
    // The blanks around the name must be cut off before the file is looked up. Getting "Unknown
    // format." and not "File not found." proves that the file was found.
    edit->setText(QStringLiteral("  ") + unknown + QStringLiteral(" "));
    convert->click();
    ASSERT_EQ(form.Messages.size(), 2);
    EXPECT_EQ(form.Messages[1].Text, QStringLiteral("Conversion Error: Unknown format."));
    // The whole sequence of a failed read: the reading text, then straight back to the idle text,
    // with no saving step between.
    EXPECT_EQ(form.Statuses, (QStringList{QStringLiteral("Reading..."), QStringLiteral("Version 1.4")}));
    EXPECT_EQ(form.Status(), QStringLiteral("Version 1.4"));
    EXPECT_FALSE(QFileInfo::exists(form.SaveAnswer));
}

TEST(ConverterMainForm, SupportedFormatsLinkAndClosing)
{
    TTestForm form;
    form.show();
    auto *link = form.Control<QLabel>("lbFormats");

    // Made by hand, since no real mouse moves over the label in a test.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->font().underline());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(link, &press);
    ASSERT_EQ(form.Messages.size(), 1);
    EXPECT_EQ(form.Messages[0].Icon, QMessageBox::Information);
    const QString text = form.Messages[0].Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "Use this application to converts different formats to Ostrivanplanner XML document.\n\r"
        "You can use menu File->Import in ZUV application to insert converted data to your data file.\n\r\n\r"
        "The following formats are currently supported:\n\r")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" - Life Balance ver. 3.x exchange file (*.lbe)\n\r")));
    // The opening checked above holds four of these line ends, one of them for the blank line,
    // which leaves six for the rest of the text, the Life Balance line included.
    EXPECT_EQ(text.count(QStringLiteral("\n\r")), 10);

    // Esc closes the dialog.
    ASSERT_TRUE(form.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &esc);
    EXPECT_FALSE(form.isVisible());

    // Closing only hid the form, so the same object can be shown again for the next way of closing
    // it.
    form.show();
    form.Control<QPushButton>("Button1")->click();
    EXPECT_FALSE(form.isVisible());

    // As the program's only window, closing it with Esc ends the program's event loop.
    form.show();
    // The zero timer fires once exec() is running. Sent directly, the key would close the window
    // before there was an event loop to end.
    QTimer::singleShot(0, &form, [&form] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &key);
    });
    // Turns a loop that does not end into a failure after ten seconds. It exits with 2, so the
    // result tells it from the normal end with 0.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
}

TEST(ConverterMainForm, PaintsAndShowsBusyCursorWhileConverting)
{
    const QString dir = zuvtest::NewTempDir();
    const QString input = dir + QStringLiteral("/tasks.xml");
    zuvtest::WriteFile(input, "<tasks/>");
    TTestForm form;
    auto gatedOwner = std::make_unique<TGatedConverter>(form.ConverterUI());
    TGatedConverter *gated = gatedOwner.get();
    form.ReplaceConverter(std::move(gatedOwner));
    form.show();
    form.Control<QLineEdit>("edPath")->setText(input);

    // While the reader waits, the window's thread counts its timer ticks and paint events, looks
    // at the cursor and tries to close the window; once it has seen both kinds of event, the
    // reader goes on.
    struct TWatch : QObject
    {
        int Ticks = 0, Paints = 0;
        // Optional, so that "no override cursor was set" differs from every real shape and fails
        // the comparison.
        std::optional<Qt::CursorShape> Cursor;
        bool StayedOpen = false, Released = false;
        TGatedConverter *Gated = nullptr;
        bool eventFilter(QObject *, QEvent *aEvent) override
        {
            // Paints from show() come before the reader starts and do not count, as Reading is
            // still false then.
            if (aEvent->type() == QEvent::Paint && Gated->Reading)
                ++Paints;
            // False lets the event go on to the form; the filter only watches.
            return false;
        }
    } watch;
    watch.Gated = gated;
    form.installEventFilter(&watch);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Released keeps later ticks from releasing the gate again between the first release and
        // the moment the reader clears Reading.
        if (!gated->Reading || watch.Released)
            return;
        // The cursor and the attempt to close are handled on the first tick only; later ticks just
        // ask for a repaint.
        if (++watch.Ticks == 1) {
            if (const QCursor *cursor = QGuiApplication::overrideCursor())
                watch.Cursor = cursor->shape();
            // The dialog has to refuse this while it converts. Visibility is read right after the
            // call, as close() hides an accepting window at once.
            form.close();
            watch.StayedOpen = form.isVisible();
        }
        // update() only schedules a paint, which arrives through the event loop. That is why the
        // gate opens on a later tick, once the filter has seen one.
        form.update();
        if (watch.Paints > 0) {
            watch.Released = true;
            gated->Gate.release();
        }
    });
    // Started before the click, because click() returns when the conversion is over. The ticks in
    // between can come only if the dialog keeps handling events while it waits.
    ticker.start(1);

    form.Control<QPushButton>("btnConvert")->click();
    ticker.stop();
    EXPECT_FALSE(gated->TimedOut);
    EXPECT_GT(watch.Ticks, 0);
    EXPECT_GT(watch.Paints, 0);
    EXPECT_EQ(watch.Cursor, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    EXPECT_TRUE(watch.StayedOpen);
    // The conversion ended as the dialog's steps say, and the cursor is the normal one again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(form.Messages.size(), 1);
    EXPECT_EQ(form.Messages[0].Text, QStringLiteral("Conversion Error: Unknown format."));
    // Looks at the last two entries alone, so a status text set earlier does not matter.
    EXPECT_EQ(form.Statuses.mid(form.Statuses.size() - 2),
              (QStringList{QStringLiteral("Reading..."), QStringLiteral("Version 1.4")}));
    EXPECT_EQ(form.Status(), QStringLiteral("Version 1.4"));
}

TEST(ConverterMainForm, SupportedFormatsLinkFromTheKeyboard)
{
    TTestForm form;
    form.show();
    // A widget has the focus only in an active window, so the hasFocus() checks below depend on
    // this call.
    QApplication::setActiveWindow(&form);
    auto *browse = form.Control<QPushButton>("btnBrowse");
    auto *link = form.Control<QLabel>("lbFormats");
    auto *edit = form.Control<QLineEdit>("edPath");
    // The path enables Convert. Tab passes over a disabled button, so the step from the link to it
    // would fail without a path.
    edit->setText(QStringLiteral("/tmp/list.opml"));

    // Tab reaches the link after Browse, and leaves it for Convert; focus underlines it.
    browse->setFocus();
    ASSERT_TRUE(browse->hasFocus());
    SendKey(browse, Qt::Key_Tab);
    ASSERT_TRUE(link->hasFocus());
    EXPECT_TRUE(link->font().underline());
    SendKey(link, Qt::Key_Tab);
    EXPECT_TRUE(form.Control<QPushButton>("btnConvert")->hasFocus());
    EXPECT_FALSE(link->font().underline());
    // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
    SendKey(form.Control<QPushButton>("btnConvert"), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(link->hasFocus());

    // Enter, keypad Enter and Space open the help, not the default button's conversion.
    const struct
    {
        int Key;
        // The Enter key of the keypad arrives with KeypadModifier, so a link that accepted only
        // unmodified keys would miss it.
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    for (const auto &k : keys) {
        // Emptied for each key, so that a count of one means this very key opened the help once.
        form.Messages.clear();
        SendKey(link, k.Key, k.Modifiers);
        ASSERT_EQ(form.Messages.size(), 1) << k.Key;
        EXPECT_EQ(form.Messages[0].Icon, QMessageBox::Information);
        EXPECT_EQ(form.Messages[0].Text, TfrmConverterMain::SupportedFormatsText());
    }
    // Other keys do nothing there.
    form.Messages.clear();
    SendKey(link, Qt::Key_A);
    EXPECT_TRUE(form.Messages.isEmpty());
}

TEST(ConverterMainForm, WindowIcon)
{
    // No theme holds the program's icon here: the built-in picture stands in, the installed
    // icon's blue tile with the orange disc in its lower right.
    TTestForm form;
    const QImage picture = form.windowIcon().pixmap(48, 48).toImage();
    // Stops here on a wrong size, since the pixel positions below are valid only in a 48 by 48
    // picture.
    ASSERT_EQ(picture.size(), QSize(48, 48));
    EXPECT_EQ(QColor(picture.pixel(5, 24)), QColor(0x2f, 0x6f, 0x9f));
    // Low in the picture but left of the disc, so it must still be blue. Together with the orange
    // point at (34, 28) it pins the disc to the right side.
    EXPECT_EQ(QColor(picture.pixel(20, 42)), QColor(0x2f, 0x6f, 0x9f));
    EXPECT_EQ(QColor(picture.pixel(34, 28)), QColor(0xf2, 0x9b, 0x38));
    // The corner is fully transparent: the tile does not fill the whole square.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
}
