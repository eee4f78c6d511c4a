// Time to read a typed date in the user's forms: a short date and time as the floor, and texts
// of 60 KB pasted into a date field, which the reader refuses.
#include "foundation/Exceptions.h"
#include "foundation/InvariantText.h"

#include <benchmark/benchmark.h>

namespace {

void Read(benchmark::State &aState, const QString &aText)
{
    for (auto _ : aState) {
        try {
            benchmark::DoNotOptimize(LocaleTextToDateTime(aText));
        } catch (const EConvertError &) {
        }
    }
    aState.counters["chars"] = static_cast<double>(aText.size());
}

void BM_ShortDate(benchmark::State &aState) { Read(aState, QStringLiteral("3/4/2024 9:05 PM")); }

// 60 KB: a date, an hour and the day half repeated; and "1/" repeated.
void BM_PastedDayHalves(benchmark::State &aState)
{
    Read(aState, QStringLiteral("3/4/2024 9 ") + QStringLiteral("AM").repeated(30 * 1024));
}

void BM_PastedSlashes(benchmark::State &aState) { Read(aState, QStringLiteral("1/").repeated(30 * 1024)); }

} // namespace

BENCHMARK(BM_ShortDate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PastedDayHalves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PastedSlashes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
