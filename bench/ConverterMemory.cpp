// Resident memory of the converter used as the dialog uses it: a large OPML is converted and
// saved on a thread of its own, and the dialog then lets the conversion's database go. Run it
// with "keep" for a dialog that keeps the database until it closes, and compare.
//
//     converter_memory [tasks, default 1000000] [keep]
#include "BenchDataBase.h"
#include "conversion/Converter.h"
#include "foundation/Environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// A line of /proc/self/status ("VmRSS", "VmHWM") in MB; the file's size reads as 0, so it is
// read line by line to its end.
long StatusMB(const char *aField)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    const QByteArray pattern = QByteArray(aField) + ": %ld kB";
    long kB = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, pattern.constData(), &kB) == 1)
            break;
    std::fclose(status);
    return kB < 0 ? -1 : kB / 1024;
}

void Report(const char *aWhen)
{
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("%-28s resident %5ld MB, peak %5ld MB\n", aWhen, StatusMB("VmRSS"), StatusMB("VmHWM"));
    std::fflush(stdout);
}

// Folders of ten folders of ten tasks, a note on every third.
void WriteOPML(const QString &aPath, int aTasks)
{
    QFile file(aPath);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n<head><title>Memory</title></head>\n"
               "<body>\n");
    const auto outline = [&](int aIndex, bool bOpen) {
        QByteArray line = "<outline text=\"Task " + QByteArray::number(aIndex) + '"';
        if (aIndex % 3 == 0)
            line += " _note=\"Note of task " + QByteArray::number(aIndex) + '"';
        file.write(line + (bOpen ? ">\n" : "/>\n"));
    };
    int i = 0;
    while (i < aTasks) {
        outline(i++, true);
        for (int f = 0; f < 10 && i < aTasks; ++f) {
            outline(i++, true);
            for (int t = 0; t < 10 && i < aTasks; ++t)
                outline(i++, false);
            file.write("</outline>\n");
        }
        file.write("</outline>\n");
    }
    file.write("</body>\n</opml>\n");
}

class TSaveTo final : public IConverterUI
{
public:
    explicit TSaveTo(const QString &aPath) : FPath(aPath) {}
    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &aText) override { std::fprintf(stderr, "%s\n", qPrintable(aText)); }
    void ShowInformationBox(const QString &) override {}
    QString AskSavePath() override { return FPath; }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }

private:
    QString FPath;
};

} // namespace

int main(int argc, char **argv)
{
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const bool keep = argc > 2 && QByteArray(argv[2]) == "keep";
    // Static, so that it goes after the singletons that save their logs at exit.
    static QTemporaryDir temp;
    UseUserFoldersIn(temp.path());
    QCoreApplication app(argc, argv);
    TEnvironment::Get().UseSequentialGUIDs(1);
    const QString input = temp.path() + QStringLiteral("/tasks.opml");
    WriteOPML(input, tasks);

    std::printf("%d tasks, %s\n", tasks, keep ? "database kept" : "database let go");
    TSaveTo ui(temp.path() + QStringLiteral("/tasks.xml"));
    auto converter = std::make_unique<TConverter>(ui);
    Report("start");
    std::unique_ptr<QThread> worker(QThread::create([&] {
        converter->Convert(input);
        if (!keep)
            converter->LetDataBaseGo();
    }));
    worker->start();
    worker->wait();
    Report("converted and saved");
    return 0;
}
