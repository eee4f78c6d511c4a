#include <QProcess>
#include <algorithm>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

// A child process started while other threads run leaves the parent's threads as they were: a
// buffer that one thread fills and another takes over through the main thread (the way the data
// file codec's workers pass their buffers on) is handed over, not raced for, and threads still
// start afterwards. QProcess runs its child in the parent's memory until the child executes; under
// ThreadSanitizer this checks the test support's wrapper of that start (support/TsanClone.cpp).
TEST(ChildProcess, ThreadsHandOverAsBeforeOnceAChildRan)
{
    constexpr size_t size = 1 << 16;
    std::promise<void> go;
    std::promise<std::vector<char> *> filled;
    std::thread filler([started = go.get_future(), &filled]() mutable {
        started.wait();
        auto *buffer = new std::vector<char>(size, 1);
        filled.set_value(buffer);
    });
    std::mutex lock;
    std::condition_variable handedOn;
    std::vector<char> *handed = nullptr;
    std::thread taker([&] {
        std::unique_lock guard(lock);
        handedOn.wait(guard, [&] { return handed != nullptr; });
        std::fill(handed->begin(), handed->end(), char(2));
    });

    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo ran")});
    EXPECT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput(), QByteArray("ran\n"));

    go.set_value();
    std::vector<char> *buffer = filled.get_future().get();
    {
        const std::lock_guard guard(lock);
        handed = buffer;
    }
    handedOn.notify_one();
    taker.join();
    filler.join();
    size_t taken = 0;
    std::thread counter([&] { taken = static_cast<size_t>(std::count(buffer->begin(), buffer->end(), char(2))); });
    counter.join();
    EXPECT_EQ(taken, size);
    delete buffer;
}
