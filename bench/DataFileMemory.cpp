// Resident memory of a process that saves and loads a large data file: after ten saves of a
// database, after the database is freed, and the same for ten loads. Run it before and after a
// change to the codec or the allocator's use and compare. The median save and load times come
// with them, for the cost of giving memory back.
//
//     datafile_memory [tasks, default 500000] [sweep]
//
// With "sweep", databases from 1 to 400,000 tasks are then saved and loaded in turn, a new one
// each time while the last is still open, with the resident memory after each.
#include "BenchDataBase.h"
#include "foundation/Environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The process's resident memory in MB, from /proc/self/status (whose size reads as 0, so it is
// read line by line to its end).
long ResidentMB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    long kB = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld kB", &kB) == 1)
            break;
    std::fclose(status);
    return kB < 0 ? -1 : kB / 1024;
}

// Resident memory after a few seconds idle, as a program is between saves: the codec gives freed
// memory back a while after a large save or load.
void Report(const char *aWhen)
{
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("%-24s %5ld MB\n", aWhen, ResidentMB());
    std::fflush(stdout);
}

// aStep ten times; the median time in ms.
double TenTimes(const std::function<void()> &aStep)
{
    std::vector<qint64> times;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        aStep();
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return static_cast<double>(times[4] + times[5]) / 2e6;
}

} // namespace

int main(int argc, char **argv)
{
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 500000;
    // Static, so that it goes after the singletons that save their logs at exit.
    static QTemporaryDir temp;
    UseUserFoldersIn(temp.path());
    QCoreApplication app(argc, argv);
    TEnvironment::Get().UseSequentialGUIDs(1);
    const QString path = temp.path() + QStringLiteral("/memory.zuv");

    std::printf("%d tasks\n", tasks);
    Report("start");
    {
        auto db = BuildBenchDataBase(temp.path(), tasks);
        Report("built");
        const double ms = TenTimes([&] { db->SaveToFile(path, QByteArray(), true, true); });
        Report("after ten saves");
        std::printf("%-24s %5.0f ms\n", "median save", ms);
    }
    Report("database freed");
    {
        auto db = NewBenchDataBase(temp.path());
        const double ms = TenTimes([&] { db->LoadFromFile(path, QByteArray(), false, true); });
        Report("after ten loads");
        std::printf("%-24s %5.0f ms\n", "median load", ms);
    }
    Report("database freed");
    if (argc > 2 && QByteArray(argv[2]) == "sweep") {
        std::unique_ptr<TTavoroDataBase> open;
        for (int count : {1, 1000, 10000, 100000, 200000, 400000, 100000, 1000, 1}) {
            auto db = BuildBenchDataBase(temp.path(), count);
            db->SaveToFile(path, QByteArray(), true, true);
            open = NewBenchDataBase(temp.path());
            open->LoadFromFile(path, QByteArray(), false, true);
            db.reset();
            Report(QByteArray::number(count).append(" tasks saved, loaded").constData());
        }
        open.reset();
        Report("database freed");
    }
    return 0;
}
