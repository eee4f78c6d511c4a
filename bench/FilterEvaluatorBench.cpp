// Time per evaluation of a typical view filter over 100,000 task-like objects.
#include "filters/FilterEvaluator.h"
#include "filters/FilterScript.h"
#include "filters/ZuvTypInfo.h"
#include "foundation/Environment.h"
#include "FilterStream.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

// Registration, compilation and evaluation find the fields by this name, so all three must use the
// same one.
const QString ObjectName = QStringLiteral("{B0B0B0B0-0000-4000-8000-0000000BE7C4}");

struct TBenchTask
{
    QString Caption;
    bool Complete = false;
    bool IsFolder = false;
    qint32 Effort = 0;
    TDateTime DueDateTime = 0;
    TZUVIDList Contexts;
};

// The getters receive an untyped pointer, so whatever is passed to Evaluate must point to a
// TBenchTask.
TBenchTask &T(void *p) { return *static_cast<TBenchTask *>(p); }

void RegisterBenchObject()
{
    InitFilterEvaluatorUnit();
    RegisterObjectField(ObjectName, QStringLiteral("Caption"), tiString,
                        TZUVGetStringFunc([](void *p) { return T(p).Caption; }), true);
    RegisterObjectField(ObjectName, QStringLiteral("Complete"), tiBoolean,
                        TZUVGetBooleanFunc([](void *p) { return T(p).Complete; }), true);
    RegisterObjectField(ObjectName, QStringLiteral("IsFolder"), tiBoolean,
                        TZUVGetBooleanFunc([](void *p) { return T(p).IsFolder; }), true);
    RegisterObjectField(ObjectName, QStringLiteral("Effort"), tiInteger,
                        TZUVGetIntegerFunc([](void *p) { return T(p).Effort; }), true);
    RegisterObjectField(ObjectName, QStringLiteral("DueDateTime"), tiDateTime,
                        TZUVGetFloatFunc([](void *p) { return T(p).DueDateTime; }), true);
    // Hands out the address of the task's own list rather than a copy, so the task must stay in
    // place while it is evaluated.
    RegisterObjectField(ObjectName, QStringLiteral("Contexts"), tiContexts,
                        TZUVGetIDListFunc([](void *p) -> const TZUVIDList * { return &T(p).Contexts; }), true);
}

class TBenchManager : public IRemObjCompilerSupport
{
public:
    IZUVFieldDefsPtr GetInternalFields() override { return GetObjectFieldDefs(ObjectName); }
    TZUVStringFieldDefs *GetInternalUsedFields() override { return &Used; }
    TZUVStringFieldDefs Used;
};

// A view of the kind the default set holds ("Due Next 7 days" with the filter panel's effort
// range): an advanced filter joined to the panel's expression.
const char *ViewProgram =
    "begin  FilterResult := (((not(Complete)) AND (not(IsFolder)) AND (DueDateTime<>0) AND "
    "(DateTimeCompareOnBefore(DueDateTime,Today+7)) AND (NOT TagsNotContain(Contexts,#1#0#0#0#3#0#0#0))))  "
    "AND ((Effort>=2) AND (Effort<=80)) end.";

// aFixedClock: the environment's clock is a fixed value, which leaves the engine's own cost;
// otherwise every Today/Now call reads the system clock, as the program does.
void BM_ViewFilter(benchmark::State &aState, bool aFixedClock)
{
    // Both branches set the clock because the environment is shared by the whole process: a fixed
    // time left by one variant would otherwise carry over into the other.
    if (aFixedClock)
        TEnvironment::Get().SetFixedNow(Now());
    else
        TEnvironment::Get().SetClock(nullptr);
    RegisterBenchObject();
    TBenchManager manager;
    const QByteArray code = CompileFilterProgram(ViewProgram, &manager);
    // Read after compiling, when the manager's Used holds the fields that the program refers to.
    QByteArray stream = ProgramOnlyFilterStream(code, FieldDefsToString(manager.Used));
    QBuffer in(&stream);
    in.open(QIODevice::ReadOnly);
    const IZUVFilterEvaluatorPtr evaluator = CreateFilterEvaluator(&in, GetObjectFields(ObjectName));

    constexpr int Count = 100000;
    // Sized once and never grown, so the addresses given to the evaluator stay valid.
    std::vector<TBenchTask> tasks(Count);
    // The same seed for both clock variants, so they filter the same flags, efforts and contexts
    // and their times differ by the clock.
    std::mt19937 rng(42);
    const double today = Date();
    for (int i = 0; i < Count; ++i) {
        TBenchTask &t = tasks[i];
        t.Caption = QStringLiteral("Task %1").arg(i);
        t.Complete = rng() % 4 == 0;
        t.IsFolder = rng() % 20 == 0;
        t.Effort = static_cast<qint32>(rng() % 100);
        // About a third have no due date, which the view's DueDateTime<>0 test rejects. The others
        // fall from ten days ago to just under thirty days ahead, on both sides of the Today+7
        // limit.
        t.DueDateTime = rng() % 3 == 0 ? 0 : today - 10 + (rng() % 4000) / 100.0;
        // Up to three contexts, and the same one may come twice, unlike in the shared benchmark
        // database.
        for (unsigned c = rng() % 4; c > 0; --c)
            t.Contexts.append(static_cast<qint32>(rng() % 6));
    }

    qint64 matched = 0;
    for (auto _ : aState) {
        for (TBenchTask &t : tasks)
            matched += evaluator->Evaluate(&t) ? 1 : 0;
    }
    // Keeps the compiler from dropping evaluations whose result would otherwise look unneeded.
    benchmark::DoNotOptimize(matched);
    // The rate is evaluations per second, and inverting it gives seconds per evaluation: a pass of
    // 5 ms over 100,000 tasks shows as 50 ns.
    aState.counters["per_evaluation"] =
        benchmark::Counter(static_cast<double>(aState.iterations()) * Count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    aState.counters["matched_share"] = static_cast<double>(matched) / (static_cast<double>(aState.iterations()) * Count);
}
// One function registered twice; the middle argument becomes part of the benchmark's name and the
// last is aFixedClock.
BENCHMARK_CAPTURE(BM_ViewFilter, system_clock, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewFilter, fixed_clock, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
