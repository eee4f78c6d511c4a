#include "ui/ConverterMainForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TfrmConverterMain form;
    form.show();
    return app.exec();
}
