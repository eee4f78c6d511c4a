#include "conversion/HeadlessConverter.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunHeadlessConverter(QCoreApplication::arguments(), out, err);
}
