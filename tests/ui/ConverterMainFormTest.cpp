#include "support/TestSupport.h"
#include "ui/ConverterMainForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The dialog with its message boxes and file dialogs answered by the test.
class TTestForm : public TfrmConverterMain
{
public:
    struct TMessage
    {
        QMessageBox::Icon Icon;
        QString Text;
    };
    QList<TMessage> Messages;
    QStringList Statuses;
    QString OpenAnswer, SaveAnswer;

    template <typename T>
    T *Control(const char *aName)
    {
        T *w = findChild<T *>(QLatin1String(aName));
        EXPECT_NE(w, nullptr) << aName;
        return w;
    }
    QString Status() { return Control<QLabel>("lbStatus")->text(); }

protected:
    void ShowMessage(QMessageBox::Icon aIcon, const QString &aText) override { Messages.push_back({aIcon, aText}); }
    QString ExecuteOpenDialog() override { return OpenAnswer; }
    QString ExecuteSaveDialog() override { return SaveAnswer; }
    void SetStatusText(const QString &aText) override
    {
        Statuses << aText;
        TfrmConverterMain::SetStatusText(aText);
    }
};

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
            EXPECT_LE(w->geometry().right(), form.width() - 1);
            EXPECT_EQ(w->y(), c.place.y());
        } else {
            EXPECT_EQ(w->geometry(), c.place) << c.name;
        }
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
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_TRUE(convert->isDefault());
    auto *link = form.Control<QLabel>("lbFormats");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(15, 74, 171));
    EXPECT_FALSE(link->font().underline());

    auto *open = form.Control<QFileDialog>("OpenDialog");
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
    edit->setText(QStringLiteral("   "));
    EXPECT_FALSE(convert->isEnabled());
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
    form.OpenAnswer.clear();
    form.Control<QPushButton>("btnBrowse")->click();
    EXPECT_EQ(edit->text(), QStringLiteral("/tmp/list.opml"));
}

TEST(ConverterMainForm, FailedConversionsShowTheErrorAndReturnToIdle)
{
    const QString dir = zuvtest::NewTempDir();
    const QString unknown = dir + QStringLiteral("/tasks.xml");
    zuvtest::WriteFile(unknown, "<tasks/>");
    TTestForm form;
    form.SaveAnswer = dir + QStringLiteral("/out.xml");
    auto *edit = form.Control<QLineEdit>("edPath");
    auto *convert = form.Control<QPushButton>("btnConvert");

    edit->setText(dir + QStringLiteral("/missing.xml"));
    convert->click();
    ASSERT_EQ(form.Messages.size(), 1);
    EXPECT_EQ(form.Messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(form.Messages[0].Text, QStringLiteral("Conversion Error: File not found."));
    EXPECT_EQ(form.Status(), QStringLiteral("Version 1.4"));

    form.Statuses.clear();
    edit->setText(QStringLiteral("  ") + unknown + QStringLiteral(" "));
    convert->click();
    ASSERT_EQ(form.Messages.size(), 2);
    EXPECT_EQ(form.Messages[1].Text, QStringLiteral("Conversion Error: Unknown format."));
    EXPECT_EQ(form.Statuses, (QStringList{QStringLiteral("Reading..."), QStringLiteral("Version 1.4")}));
    EXPECT_EQ(form.Status(), QStringLiteral("Version 1.4"));
    EXPECT_FALSE(QFileInfo::exists(form.SaveAnswer));
}

TEST(ConverterMainForm, SupportedFormatsLinkAndClosing)
{
    TTestForm form;
    form.show();
    auto *link = form.Control<QLabel>("lbFormats");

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
    EXPECT_EQ(text.count(QStringLiteral("\n\r")), 10);

    // Esc closes the dialog.
    ASSERT_TRUE(form.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &esc);
    EXPECT_FALSE(form.isVisible());

    form.show();
    form.Control<QPushButton>("Button1")->click();
    EXPECT_FALSE(form.isVisible());

    // As the program's only window, closing it with Esc ends the program's event loop.
    form.show();
    QTimer::singleShot(0, &form, [&form] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &key);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
}
