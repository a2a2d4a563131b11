// Log throughput: lines per second through the file sink, rotation included (each rotation
// happens every ~5 MB, so a run of a few hundred thousand lines rotates several times).

#include "core/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using korvane::Logger;

static void BM_LoggerTraceWithRotation(benchmark::State& state) {
    QTemporaryDir dir;
    Logger::resetForTests();
    Logger::initAt(dir.path());
    const QString message =
        QStringLiteral("番組表を更新しました: service=1024 events=240 window=2026/12/21 05:00");
    std::int64_t lines = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) Logger::trace(message, QStringLiteral("EPG"));
        Logger::flush();
        lines += 1000;
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    state.counters["rotated"] = QFile::exists(dir.path() + "/app.log.1") ? 1 : 0;
    Logger::resetForTests();
}
BENCHMARK(BM_LoggerTraceWithRotation)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The formatting alone, for comparison: what a call costs before any sink.
static void BM_LoggerFormatOnly(benchmark::State& state) {
    const QString message =
        QStringLiteral("番組表を更新しました: service=1024 events=240 window=2026/12/21 05:00");
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Logger::formatLine("T", message, "EPG", "EpgEventService::save", now));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoggerFormatOnly);

int main(int argc, char** argv) {
    // No event loop runs here: each line is written as soon as it is queued.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
