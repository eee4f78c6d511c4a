#pragma once

#include "conversion/Converter.h"

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <memory>

class QCloseEvent;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The converter's one window: name a file, press one button, choose where to save. Controls
// carry their names as object names.
class TfrmConverterMain : public QDialog, protected IConverterUI
{
    Q_OBJECT
public:
    explicit TfrmConverterMain(QWidget *aParent = nullptr);
    ~TfrmConverterMain() override;

    // The open dialog's filter, in the "description|patterns|..." form, and as Qt reads it.
    static QString OpenDialogFilter();
    static QString SaveDialogFilter();
    static QString ToQtFileFilter(const QString &aFilter);
    // The help text of the "Supported formats" link.
    static QString SupportedFormatsText();
    // The window's icon: the installed program's icon from the theme, else the built-in picture.
    static QIcon ProgramIcon();
    static QIcon BuiltInProgramIcon();

    TConverter &Converter() { return *FConverter; }

public slots:
    void Button1Click();
    void btnBrowseClick();
    void edPathChange();
    void btnConvertClick();
    void ShowSupportedFormats();

protected:
    // The message boxes and file dialogs, replaceable where no user sits in front of them.
    virtual void ShowMessage(QMessageBox::Icon aIcon, const QString &aText);
    virtual bool AskQuestion(const QString &aQuestion, bool aDefault);
    // The chosen file, '' when cancelled.
    virtual QString ExecuteOpenDialog();
    virtual QString ExecuteSaveDialog();

    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    // A conversion in progress keeps the window open.
    void closeEvent(QCloseEvent *aEvent) override;

    // The port the converter talks to: it carries each call to this window's thread.
    IConverterUI &ConverterUI();
    // A converter of the caller's making, talking to ConverterUI().
    void ReplaceConverter(std::unique_ptr<TConverter> aConverter);

    // IConverterUI
    void SetStatusText(const QString &aText) override;
    void ShowErrorBox(const QString &aText) override;
    void ShowInformationBox(const QString &aText) override;
    QString AskSavePath() override;
    bool AskYesNo(const QString &aQuestion, bool aDefault) override;

private:
    class TThreadedUI;

    void FormCreate();
    // Runs the conversion on a worker thread; meanwhile this thread paints and runs its timers
    // but leaves user input waiting, and the cursor shows that the program is busy.
    void RunConversion(const QString &aInputPath);
    void SetLinkUnderline(bool aUnderline);
    void lbFormatsMouseDown();
    void lbFormatsMouseEnter();
    void lbFormatsMouseLeave();

    QLabel *Label1;
    QLineEdit *edPath;
    QPushButton *btnBrowse;
    QLabel *lbFormats;
    QLabel *Label3;
    QPushButton *btnConvert;
    QLabel *Label4;
    QLabel *lbStatus;
    QPushButton *Button1;
    QFileDialog *OpenDialog;
    QFileDialog *SaveDialog;
    std::unique_ptr<TThreadedUI> FThreadedUI;
    // Owns the database and the errors log.
    std::unique_ptr<TConverter> FConverter;
    bool FConverting = false;
};
