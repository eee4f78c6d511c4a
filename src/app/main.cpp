#include "foundation/Environment.h"
#include "ui/ConverterMainForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TEnvironment::Get().SetFormatSettings(FormatSettingsForLocale(QLocale::system()));
    TfrmConverterMain form;
    form.show();
    return app.exec();
}
