#include "foundation/Environment.h"
#include "ui/ConverterMainForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZUV_DESKTOP_ID));
    TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale::system()));
    TfrmConverterMain form;
    form.show();
    return app.exec();
}
