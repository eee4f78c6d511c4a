#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterManager.h"
#include "filters/FilterScript.h"
#include "foundation/Environment.h"
#include "foundation/LogManager.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 6;

// What one thread's database did: the captions its filter picked in the copy read back from
// its file, or the message of what went wrong.
struct TOutcome
{
    QStringList Picked;
    QString Failure;
};

QStringList Picked(TTavoroDataBase &aDb, const QString &aExpression)
{
    IZUVFilterManagerPtr manager = CreateFilterManager();
    manager->SetupQuery(aDb.FilteringProvider().FieldDefs(), ExpressionToFilterProgram(aExpression));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    manager->SaveToStream(buffer);
    buffer.seek(0);
    const IZUVFilterEvaluatorPtr evaluator = CreateFilterEvaluator(&buffer, GetObjectFields(TaskFilterObjectName));
    QStringList captions;
    aDb.TaskTreeRoot()->IterateThroughAllChildren(
        [&](TTaskNode *t) {
            if (evaluator->Evaluate(t))
                captions << t->Caption();
        },
        false);
    return captions;
}

QString Caption(int aNo, int aTask)
{
    return QStringLiteral("Grüße %1.%2").arg(aNo).arg(aTask);
}

// Makes a database, fills, logs, saves, reads back into a second one and filters it; both are
// freed before the thread ends. Every other thread writes the older version, whose strings are
// ANSI where the others' are UTF-8.
TOutcome UseADatabase(int aNo, const QString &aFolder, std::barrier<> &aStart)
{
    TOutcome outcome;
    aStart.arrive_and_wait();
    try {
        const QString file = aFolder + QStringLiteral("/tasks.qz");
        {
            TTavoroDataBase db(aFolder + QLatin1Char('/'));
            for (int i = 0; i < 4; ++i)
                db.TaskTreeRoot()->AddChild(Caption(aNo, i), -1)->SetEffort(i * 30);
            LogByCategory(QStringLiteral("database %1 filled").arg(aNo), 1);
            db.SaveToFile(file, {}, false, false, aNo % 2 == 0 ? 50 : 43);
        }
        TTavoroDataBase copy(aFolder + QLatin1Char('/'));
        copy.LoadFromFile(file, {}, false, false);
        outcome.Picked = Picked(copy, QStringLiteral("Effort>40"));
    } catch (const Exception &e) {
        outcome.Failure = e.Message();
    }
    return outcome;
}

// The lines a log file gained since aBefore.
QByteArray Added(const QString &aFile, const QByteArray &aBefore)
{
    const QByteArray now = zuvtest::ReadFile(aFile);
    EXPECT_TRUE(now.startsWith(aBefore)) << aFile.toStdString();
    return now.mid(aBefore.size());
}

} // namespace

// A host may make, use and free databases on several threads at once. What they share (the
// application logs, the one calendar log of the process run, the filter registrations, the
// settings store, the encoding of stream strings) holds: every file reads back as written,
// every line arrives once, in one run per log. Run under the tsan
// preset, ThreadSanitizer checks that nothing they share is touched without its guard.
TEST(DataBasesOnThreads, SixMadeUsedAndFreedAtOnceShareLogsAndRegistrations)
{
    // Everything is first made by the threads: no log, no settings store, no data provider.
    FreeAppLogs();
    TEnvironment::Get().ResetSettings();
    ASSERT_FALSE(DataProviderAssigned());

    const QString logs = GetLogsFolder(true) + QLatin1Char('/');
    const QStringList logNames{QStringLiteral("zuv_log.txt"), QStringLiteral("zuv_log_error.txt"),
                               QStringLiteral("zuv_log_sync_calendar.txt")};
    QList<QByteArray> before;
    for (const QString &name : logNames)
        before << zuvtest::ReadFile(logs + name);

    std::vector<QString> folders;
    for (int i = 0; i < kThreads; ++i)
        folders.push_back(zuvtest::NewTempDir());
    std::vector<TOutcome> outcomes(kThreads);
    {
        std::barrier<> start(kThreads);
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { outcomes[i] = UseADatabase(i, folders[i], start); });
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(outcomes[i].Failure, QString()) << i;
        EXPECT_EQ(outcomes[i].Picked, (QStringList{Caption(i, 2), Caption(i, 3)})) << i;
    }
    EXPECT_FALSE(DataProviderAssigned());

    // The runs end when the logs are let go.
    FreeAppLogs();
    for (int k = 0; k < logNames.size(); ++k) {
        const QByteArray added = Added(logs + logNames[k], before[k]);
        SCOPED_TRACE(logNames[k].toStdString());
        EXPECT_EQ(added.count("--- Log started"), 1);
        EXPECT_EQ(added.count("--- Log complete"), 1);
        if (k == 2) {
            // Every database hands the calendar client the same key: told once in the run.
            EXPECT_EQ(added.count("AppKey assigned to helper"), 1);
            continue;
        }
        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(added.count(QStringLiteral("] database %1 filled\r\n").arg(i).toUtf8()), 1) << i;
    }
}
