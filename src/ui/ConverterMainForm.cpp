/*
 * Builds a fixed-size dialog that takes a file path, runs the converter on a worker thread and
 * shows its status, errors and questions. The convert button leads to RunConversion, which starts
 * the thread and spins a local event loop until it finishes. Calls the converter makes through
 * TThreadedUI are queued to the window's thread and block the worker until they are answered, so
 * that loop has to keep running meanwhile. FConverting marks this period and turns away a second
 * start or a close. Exceptions are carried over both thread borders as exception_ptr and end in a
 * message box.
 */
#include "ui/ConverterMainForm.h"

#include "foundation/StrUtils.h"
#include "ui/UIHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <exception>
#include <type_traits>

namespace {
QLabel *MakeLabel(QWidget *aParent, const char *aName, const QString &aText, const QRect &aPlace, bool aWordWrap)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(QLatin1String(aName));
    label->setGeometry(aPlace);
    label->setWordWrap(aWordWrap);
    return label;
}

QPushButton *MakeButton(QWidget *aParent, const char *aName, const QString &aText, const QRect &aPlace)
{
    auto *button = new QPushButton(aText, aParent);
    button->setObjectName(QLatin1String(aName));
    button->setGeometry(aPlace);
    // QDialog makes its push buttons auto-default. Left so, a focused Browse or Close button would
    // take Enter away from btnConvert, which the constructor makes the default button.
    button->setAutoDefault(false);
    return button;
}

// The readers recurse along an input's nesting: the worker gets room for the deepest input the
// main thread reads.
constexpr uint KWorkerStackSize = 64u * 1024 * 1024;

// While a dialog asks the user something during a conversion, the cursor is the normal one.
class TNormalCursorWhileAsking
{
public:
    // Override cursors form a stack. FBusy records that one was really popped here, so the
    // destructor pushes one back only in that case and the stack keeps its depth for
    // RunConversion's own restore.
    explicit TNormalCursorWhileAsking(bool aBusy) : FBusy(aBusy && QGuiApplication::overrideCursor())
    {
        if (FBusy)
            QGuiApplication::restoreOverrideCursor();
    }
    ~TNormalCursorWhileAsking()
    {
        if (FBusy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // A copy would push a second wait cursor when destroyed, leaving one on the stack for good.
    TNormalCursorWhileAsking(const TNormalCursorWhileAsking &) = delete;
    TNormalCursorWhileAsking &operator=(const TNormalCursorWhileAsking &) = delete;

private:
    bool FBusy;
};
} // namespace

// The converter runs on a worker thread; its calls to the user interface run on the window's
// thread, and the worker waits for their answers.
class TfrmConverterMain::TThreadedUI final : public IConverterUI
{
public:
    explicit TThreadedUI(TfrmConverterMain &aForm) : FForm(aForm) {}

    void SetStatusText(const QString &aText) override
    {
        // A status text asks nothing, so the wait cursor stays; the boxes and dialogs below pass
        // true. Capturing by reference works in all of these because OnFormThread does not return
        // before the call has run.
        OnFormThread(false, [&] { FForm.SetStatusText(aText); });
    }
    void ShowErrorBox(const QString &aText) override
    {
        OnFormThread(true, [&] { FForm.ShowErrorBox(aText); });
    }
    void ShowInformationBox(const QString &aText) override
    {
        OnFormThread(true, [&] { FForm.ShowInformationBox(aText); });
    }
    QString AskSavePath() override
    {
        return OnFormThread(true, [&] { return FForm.AskSavePath(); });
    }
    bool AskYesNo(const QString &aQuestion, bool aDefault) override
    {
        return OnFormThread(true, [&] { return FForm.AskYesNo(aQuestion, aDefault); });
    }

private:
    template <typename TCall>
    std::invoke_result_t<TCall> OnFormThread(bool aAsksUser, TCall aCall)
    {
        using TResult = std::invoke_result_t<TCall>;
        // Already on the window's thread the call is made directly: a blocking queued call to
        // one's own thread would wait forever.
        if (QThread::currentThread() == FForm.thread())
            return aCall();
        // An exception may not cross the event loop: it is carried back to the worker.
        std::exception_ptr failure;
        // Runs on the window's thread, so the cursor and FConverting are touched there and not by
        // the worker. Its references to the worker's locals hold because the worker is blocked
        // meanwhile.
        auto call = [&]() -> TResult {
            const TNormalCursorWhileAsking cursor(aAsksUser && FForm.FConverting);
            try {
                return aCall();
            } catch (...) {
                failure = std::current_exception();
                // A filler value which the worker does not see: it finds failure set and rethrows
                // first.
                return TResult();
            }
        };
        // A void call has no result variable to fill, so it needs its own branch; both wait for
        // the call and then rethrow what it threw.
        if constexpr (std::is_void_v<TResult>) {
            QMetaObject::invokeMethod(&FForm, call, Qt::BlockingQueuedConnection);
            if (failure)
                std::rethrow_exception(failure);
        } else {
            TResult result{};
            QMetaObject::invokeMethod(&FForm, call, Qt::BlockingQueuedConnection, &result);
            if (failure)
                std::rethrow_exception(failure);
            return result;
        }
    }

    // The form owns this object through FThreadedUI, so the reference holds for as long as the
    // object lives.
    TfrmConverterMain &FForm;
};

TfrmConverterMain::TfrmConverterMain(QWidget *aParent)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmConverterMain"));
    setWindowTitle(QStringLiteral("ZUV XML Converter"));
    // The controls are placed by fixed coordinates without a layout, so the window must not be
    // resized.
    setFixedSize(406, 248);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowIcon(ProgramIcon());

    Label1 = MakeLabel(this, "Label1", QStringLiteral("1. Select a file you would like to convert to ZUV XML"),
                       QRect(8, 12, 345, 15), true);
    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setGeometry(8, 38, 289, 26);
    btnBrowse = MakeButton(this, "btnBrowse", QStringLiteral("&Browse..."), QRect(302, 36, 100, 30));
    lbFormats = MakeLabel(this, "lbFormats", QStringLiteral("Supported formats"), QRect(302, 72, 99, 15), false);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("2. Click button below to convert and save"),
                       QRect(8, 97, 369, 15), true);
    btnConvert = MakeButton(this, "btnConvert", QStringLiteral("&Convert and save to ZUV XML..."),
                            QRect(8, 119, 289, 30));
    btnConvert->setDefault(true);
    // The path starts empty; edPathChange enables the button once there is text to convert.
    btnConvert->setEnabled(false);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("3. Start ZUV and open ZUV XML file "), QRect(8, 177, 369, 15),
                       true);
    lbStatus = MakeLabel(this, "lbStatus", QString(), QRect(8, 223, 56, 15), false);
    Button1 = MakeButton(this, "Button1", QStringLiteral("C&lose"), QRect(298, 208, 100, 30));

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setNameFilter(ToQtFileFilter(SaveDialogFilter()));
    // Added by the dialog when the user types a name without an extension.
    SaveDialog->setDefaultSuffix(QStringLiteral("xml"));

    connect(edPath, &QLineEdit::textChanged, this, &TfrmConverterMain::edPathChange);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmConverterMain::btnBrowseClick);
    connect(btnConvert, &QPushButton::clicked, this, &TfrmConverterMain::btnConvertClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmConverterMain::Button1Click);
    // A QLabel has no signals for a mouse press, hover or focus change, so eventFilter picks these
    // events up.
    lbFormats->installEventFilter(this);
    // The link is reached with Tab like the buttons and opened with Enter or Space.
    lbFormats->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(edPath, btnBrowse);
    setTabOrder(btnBrowse, lbFormats);
    setTabOrder(lbFormats, btnConvert);
    setTabOrder(btnConvert, Button1);

    // Comes after all controls and dialogs exist, because it adjusts lbFormats, writes to lbStatus
    // and fills OpenDialog's filters.
    FormCreate();

    // Centres the window on the part of the screen that taskbars leave free. On an area of 1920 by
    // 1040 at the origin the centres are (959, 519) and (202, 123), so the window goes to (757,
    // 396).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmConverterMain::~TfrmConverterMain()
{
    // The label is a child and is deleted by the base class destructor, when this class's part is
    // already gone. Without the filter its last events no longer come here.
    lbFormats->removeEventFilter(this);
}

IConverterUI &TfrmConverterMain::ConverterUI()
{
    // FormCreate makes the port, so this may be called once the constructor is through, but not
    // before.
    return *FThreadedUI;
}

void TfrmConverterMain::ReplaceConverter(std::unique_ptr<TConverter> aConverter)
{
    // The former converter is destroyed here, which ends references taken from Converter(). Not to
    // be called during a conversion: the worker is using FConverter then.
    FConverter = std::move(aConverter);
}

QIcon TfrmConverterMain::ProgramIcon()
{
    return QIcon::fromTheme(QStringLiteral(ZUV_DESKTOP_ID), BuiltInProgramIcon());
}

QIcon TfrmConverterMain::BuiltInProgramIcon()
{
    // The installed icon's picture, drawn on its 128-unit grid: a list with two ticks on a blue
    // tile, and an orange arrow disc.
    QIcon icon;
    // Each size is drawn anew from the shapes instead of being scaled from one bitmap, which keeps
    // the edges smooth in small icons.
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so the corners around the tile must be cleared
        // first.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Lets the drawing below use the 128-unit grid at each size: for 32 pixels the factor is
        // 0.25 and the 112-unit tile becomes 28 pixels wide.
        p.scale(size / 128.0, size / 128.0);
        const QColor blue(0x2f, 0x6f, 0x9f), green(0x3f, 0xa4, 0x5b), grey(0x9f, 0xb3, 0xc8);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(8, 8, 112, 112), 24, 24);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(26, 20, 60, 80), 7, 7);
        auto pen = [](const QColor &aColor, double aWidth) {
            return QPen(aColor, aWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        };
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(green, 4.5));
        // One tick for each of the first two rows; y = 37 gives the points (35, 37), (39, 41) and
        // (47, 32). The third row gets an empty box instead.
        for (const double y : {37.0, 57.0})
            p.drawPolyline(QPolygonF({{35, y}, {39, y + 4}, {47, y - 5}}));
        p.setPen(pen(grey, 3));
        p.drawRoundedRect(QRectF(35, 72, 11, 11), 2, 2);
        p.setPen(pen(grey, 5));
        p.drawLine(QPointF(54, 37), QPointF(76, 37));
        p.drawLine(QPointF(54, 57), QPointF(76, 57));
        p.drawLine(QPointF(54, 77), QPointF(70, 77));
        p.setPen(pen(blue, 4));
        p.setBrush(QColor(0xf2, 0x9b, 0x38));
        // The disc reaches from 66 to 114 both ways and overlaps the list's lower right corner, so
        // it has to be drawn after the list.
        p.drawEllipse(QPointF(90, 90), 24, 24);
        p.setPen(pen(Qt::white, 6));
        p.drawLine(QPointF(78, 90), QPointF(100, 90));
        p.drawPolyline(QPolygonF({{92, 81}, {101, 90}, {92, 99}}));
        // Painting must be finished before the image is read for the pixmap.
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void TfrmConverterMain::FormCreate()
{
    InitStandardAppFontDPI(this, false);
    // The form's own mouse handlers do the underlining.
    SetupLinkLabel(lbFormats, false, false, false, false);
    // Where the standard font is missing a wider substitute must not cut the link text off:
    // the label grows to its text and moves left as far as it must to stay inside the dialog.
    const int linkWidth = qMax(lbFormats->width(), lbFormats->sizeHint().width());
    // Keeps the right edge at least 4 pixels inside the dialog. At x = 302 a width of 99 stays
    // put, since 406 - 4 - 99 = 303; a width of 120 moves the label to 282.
    lbFormats->setGeometry(qMin(lbFormats->x(), width() - 4 - linkWidth), lbFormats->y(), linkWidth,
                           lbFormats->height());
    SetStatusText(TConverter::IdleStatusText());
    // The port comes first because the converter is constructed with a reference to it. The class
    // also declares it first, so it is destroyed after the converter.
    FThreadedUI = std::make_unique<TThreadedUI>(*this);
    FConverter = std::make_unique<TConverter>(*FThreadedUI);
    // The converted filter is one string with ";;" between entries, while setNameFilters takes a
    // list.
    OpenDialog->setNameFilters(ToQtFileFilter(OpenDialogFilter()).split(QStringLiteral(";;")));
}

QString TfrmConverterMain::OpenDialogFilter()
{
    // Descriptions and patterns alternate, so the number of parts must stay even. The formats are
    // also listed in SupportedFormatsText, which has to be changed along with this.
    return QStringLiteral("All supported formats(*.opml,*.csv,*.xml,*.lbe)|*.opml;*.csv;*.xml;*.lbe|"
                          "OPML document (*.opml)|*.opml|TickTick backup (*.csv)|*.csv|"
                          "ToDoist export (*.csv)|*.csv|Toodledo XML export (*.xml)|*.xml|"
                          "MindManager XML document (*.xml)|*.xml|LifeBalance Exchange File (*.lbe)|*.lbe|"
                          "All files (*.*)|*.*");
}

QString TfrmConverterMain::SaveDialogFilter()
{
    return QStringLiteral("ZUV XML document (*.xml)|*.xml");
}

QString TfrmConverterMain::ToQtFileFilter(const QString &aFilter)
{
    // Qt reads the patterns from the last parentheses of each entry, separated by blanks.
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList entries;
    // Takes two parts at a time; a last description without patterns is dropped. "All files
    // (*.*)|*.*" becomes "All files (*)", and "*.opml;*.csv" ends up as "(*.opml *.csv)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*"); // files without an extension too
        // The patterns are appended below, so a bracketed list already ending the description is
        // cut off; otherwise it would show twice. A description without one is kept whole.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                description = description.left(open).trimmed();
        }
        entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

QString TfrmConverterMain::SupportedFormatsText()
{
    const QStringList lines = {
        QStringLiteral("Use this application to converts different formats to Ostrivanplanner XML document."),
        QStringLiteral("You can use menu File->Import in ZUV application to insert converted data to your data file."),
        QString(),
        QStringLiteral("The following formats are currently supported:"),
        QStringLiteral(" - OPML - standard format for outliners (*.opml)"),
        QStringLiteral(" - ToDoist export file (*.csv)"),
        QStringLiteral(" - TickTick backup file (*.csv)"),
        QStringLiteral(" - Toodledo XML Export file (*.xml)"),
        QStringLiteral(" - MindManager X5 XML (*.xml)"),
        QStringLiteral(" - Life Balance ver. 3.x exchange file (*.lbe)"),
    };
    QString text;
    // The last line gets its break as well. ShowMessage passes the text through PlainLineBreaks
    // before showing it.
    for (const QString &line : lines)
        text += line + QStringLiteral("\n\r");
    return text;
}

void TfrmConverterMain::Button1Click()
{
    close();
}

void TfrmConverterMain::btnBrowseClick()
{
    try {
        const QString name = ExecuteOpenDialog();
        // Cancelled: the path typed earlier stays.
        if (name.isEmpty())
            return;
        edPath->setText(name);
        // setText has already run edPathChange through textChanged, so the button's state fits the
        // new path. A disabled button could not take the focus.
        if (btnConvert->isEnabled())
            btnConvert->setFocus();
    } catch (const std::exception &e) {
        ShowMessage(QMessageBox::Critical, QString::fromUtf8(e.what()));
    }
}

void TfrmConverterMain::edPathChange()
{
    // Blanks alone count as no path. Whether the file exists is not tested here.
    btnConvert->setEnabled(!Trim(edPath->text()).isEmpty());
}

void TfrmConverterMain::btnConvertClick()
{
    // This is a public slot, and RunConversion's loop still delivers timers and queued calls, so a
    // second call can arrive while the first is running.
    if (FConverting)
        return;
    // The converter shows its own failures; nothing may leave this slot.
    try {
        RunConversion(edPath->text());
    } catch (const std::exception &e) {
        // A failed run may leave a progress text behind; it is replaced before the box appears and
        // waits for the user.
        SetStatusText(TConverter::IdleStatusText());
        ShowMessage(QMessageBox::Critical, QString::fromUtf8(e.what()));
    }
}

void TfrmConverterMain::RunConversion(const QString &aInputPath)
{
    // Written by the worker and read here only after wait(), so it needs no lock. It is captured
    // by reference, which holds because this method does not return before the thread has ended.
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([this, aInputPath, &failure] {
        try {
            FConverter->Convert(aInputPath);
            // Nothing more is done with what was read: its memory goes back now rather than
            // when the dialog closes. Freed here, off the window's thread.
            FConverter->LetDataBaseGo();
        } catch (...) {
            // An exception leaving the thread's function would end the whole program.
            failure = std::current_exception();
        }
    }));
    worker->setObjectName(QStringLiteral("conversion"));
    // Takes effect only when set before start().
    worker->setStackSize(KWorkerStackSize);
    QEventLoop loop;
    // The loop belongs to this thread, so quit arrives as a queued event. A worker that finishes
    // before exec() is reached still ends the loop.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    FConverting = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    // The user's clicks and keys wait until the conversion is over, as the dialog's steps
    // expect; the window is painted meanwhile. The loop also ends when the application quits:
    // the worker is waited for in either case.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    QGuiApplication::restoreOverrideCursor();
    FConverting = false;
    // Comes last, so that the cursor and FConverting are back to normal when btnConvertClick shows
    // the error; otherwise the window would refuse to close afterwards.
    if (failure)
        std::rethrow_exception(failure);
}

void TfrmConverterMain::closeEvent(QCloseEvent *aEvent)
{
    // Button1Click's close() passes through here too, so neither way of closing takes the form
    // from under a running worker.
    if (FConverting) {
        aEvent->ignore();
        return;
    }
    QDialog::closeEvent(aEvent);
}

void TfrmConverterMain::ShowSupportedFormats()
{
    ShowMessage(QMessageBox::Information, SupportedFormatsText());
}

void TfrmConverterMain::lbFormatsMouseDown()
{
    ShowSupportedFormats();
}

void TfrmConverterMain::lbFormatsMouseEnter()
{
    SetLinkUnderline(true);
}

// Together with the FocusOut case in eventFilter this keeps one rule: the link is underlined while
// the mouse is over it or it has the focus.
void TfrmConverterMain::lbFormatsMouseLeave()
{
    // The keyboard's focus keeps the link underlined.
    SetLinkUnderline(lbFormats->hasFocus());
}

void TfrmConverterMain::SetLinkUnderline(bool aUnderline)
{
    if (!lbFormats->isEnabled())
        return;
    // The font is changed in a copy and set again, as a widget's own font cannot be edited in
    // place.
    QFont f = lbFormats->font();
    f.setUnderline(aUnderline);
    lbFormats->setFont(f);
}

// Returning true consumes an event. The hover and focus cases break instead, so the label still
// gets those events for its own handling.
bool TfrmConverterMain::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == lbFormats) {
        switch (aEvent->type()) {
        case QEvent::MouseButtonPress:
            lbFormatsMouseDown();
            return true;
        case QEvent::Enter:
            lbFormatsMouseEnter();
            break;
        case QEvent::Leave:
            lbFormatsMouseLeave();
            break;
        case QEvent::FocusIn:
            SetLinkUnderline(true);
            break;
        case QEvent::FocusOut:
            // The counterpart of lbFormatsMouseLeave: losing the focus keeps the underline while
            // the mouse is still over the link.
            SetLinkUnderline(lbFormats->underMouse());
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(aEvent);
            const bool opens = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Enter on the keypad carries KeypadModifier, which is masked out, whereas Ctrl+Enter
            // does not open the text. Auto-repeat is left out so that a held key does not open the
            // box again and again.
            if (opens && !key->isAutoRepeat() && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                lbFormatsMouseDown();
                // Passed on, Enter would reach the dialog and press its default button, starting a
                // conversion.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TfrmConverterMain::ShowMessage(QMessageBox::Icon aIcon, const QString &aText)
{
    QMessageBox box(aIcon, windowTitle(), PlainLineBreaks(aText), QMessageBox::Ok, this);
    box.exec();
}

bool TfrmConverterMain::AskQuestion(const QString &aQuestion, bool aDefault)
{
    // aDefault only selects the button that is preset; any answer other than Yes counts as no.
    const auto answer = QMessageBox::question(this, windowTitle(), PlainLineBreaks(aQuestion),
                                              QMessageBox::Yes | QMessageBox::No,
                                              aDefault ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

QString TfrmConverterMain::ExecuteOpenDialog()
{
    if (OpenDialog->exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string for an empty list, which callers treat like a cancelled
    // dialog.
    return OpenDialog->selectedFiles().value(0);
}

QString TfrmConverterMain::ExecuteSaveDialog()
{
    // The dialog itself asks before an existing file is accepted, as its overwrite confirmation is
    // left on.
    if (SaveDialog->exec() != QDialog::Accepted)
        return QString();
    return SaveDialog->selectedFiles().value(0);
}

void TfrmConverterMain::SetStatusText(const QString &aText)
{
    lbStatus->setText(aText);
    // The label starts 56 pixels wide and does not wrap, so it must grow to each text or the end
    // would be cut off.
    lbStatus->adjustSize();
    // Shown at once, also to a caller that keeps the event loop waiting.
    lbStatus->repaint();
}

void TfrmConverterMain::ShowErrorBox(const QString &aText)
{
    ShowMessage(QMessageBox::Critical, aText);
}

void TfrmConverterMain::ShowInformationBox(const QString &aText)
{
    ShowMessage(QMessageBox::Information, aText);
}

QString TfrmConverterMain::AskSavePath()
{
    // Runs on the window's thread, reached from the worker through TThreadedUI. An empty path
    // tells the converter that the user cancelled.
    return ExecuteSaveDialog();
}

bool TfrmConverterMain::AskYesNo(const QString &aQuestion, bool aDefault)
{
    return AskQuestion(aQuestion, aDefault);
}
