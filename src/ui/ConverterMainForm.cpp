#include "ui/ConverterMainForm.h"

#include "foundation/StrUtils.h"
#include "ui/UIHelpers.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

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
    button->setAutoDefault(false);
    return button;
}
} // namespace

TfrmConverterMain::TfrmConverterMain(QWidget *aParent)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmConverterMain"));
    setWindowTitle(QStringLiteral("ZUV XML Converter"));
    setFixedSize(406, 248);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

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
    SaveDialog->setDefaultSuffix(QStringLiteral("xml"));

    connect(edPath, &QLineEdit::textChanged, this, &TfrmConverterMain::edPathChange);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmConverterMain::btnBrowseClick);
    connect(btnConvert, &QPushButton::clicked, this, &TfrmConverterMain::btnConvertClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmConverterMain::Button1Click);
    lbFormats->installEventFilter(this);

    FormCreate();

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmConverterMain::~TfrmConverterMain()
{
    lbFormats->removeEventFilter(this);
}

void TfrmConverterMain::FormCreate()
{
    InitStandardAppFontDPI(this, false);
    // The form's own mouse handlers do the underlining.
    SetupLinkLabel(lbFormats, false, false, false, false);
    // Where the standard font is missing a wider substitute must not cut the link text off:
    // the label grows to its text and moves left as far as it must to stay inside the dialog.
    const int linkWidth = qMax(lbFormats->width(), lbFormats->sizeHint().width());
    lbFormats->setGeometry(qMin(lbFormats->x(), width() - 4 - linkWidth), lbFormats->y(), linkWidth,
                           lbFormats->height());
    SetStatusText(TConverter::IdleStatusText());
    FConverter = std::make_unique<TConverter>(static_cast<IConverterUI &>(*this));
    OpenDialog->setNameFilters(ToQtFileFilter(OpenDialogFilter()).split(QStringLiteral(";;")));
}

QString TfrmConverterMain::OpenDialogFilter()
{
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
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*"); // files without an extension too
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
        if (name.isEmpty())
            return;
        edPath->setText(name);
        if (btnConvert->isEnabled())
            btnConvert->setFocus();
    } catch (const std::exception &e) {
        ShowMessage(QMessageBox::Critical, QString::fromUtf8(e.what()));
    }
}

void TfrmConverterMain::edPathChange()
{
    btnConvert->setEnabled(!Trim(edPath->text()).isEmpty());
}

void TfrmConverterMain::btnConvertClick()
{
    // The converter shows its own failures; nothing may leave this slot.
    try {
        FConverter->Convert(edPath->text());
    } catch (const std::exception &e) {
        SetStatusText(TConverter::IdleStatusText());
        ShowMessage(QMessageBox::Critical, QString::fromUtf8(e.what()));
    }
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
    if (!lbFormats->isEnabled())
        return;
    QFont f = lbFormats->font();
    f.setUnderline(true);
    lbFormats->setFont(f);
}

void TfrmConverterMain::lbFormatsMouseLeave()
{
    if (!lbFormats->isEnabled())
        return;
    QFont f = lbFormats->font();
    f.setUnderline(false);
    lbFormats->setFont(f);
}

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
    const auto answer = QMessageBox::question(this, windowTitle(), PlainLineBreaks(aQuestion),
                                              QMessageBox::Yes | QMessageBox::No,
                                              aDefault ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

QString TfrmConverterMain::ExecuteOpenDialog()
{
    if (OpenDialog->exec() != QDialog::Accepted)
        return QString();
    return OpenDialog->selectedFiles().value(0);
}

QString TfrmConverterMain::ExecuteSaveDialog()
{
    if (SaveDialog->exec() != QDialog::Accepted)
        return QString();
    return SaveDialog->selectedFiles().value(0);
}

void TfrmConverterMain::SetStatusText(const QString &aText)
{
    lbStatus->setText(aText);
    lbStatus->adjustSize();
    // The conversion blocks the event loop; show the text now.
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
    return ExecuteSaveDialog();
}

bool TfrmConverterMain::AskYesNo(const QString &aQuestion, bool aDefault)
{
    return AskQuestion(aQuestion, aDefault);
}
