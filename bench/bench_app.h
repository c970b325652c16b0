#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

// Benchmarks run without a display and with the debug log quiet, unless the caller says else.
inline void prepareBenchEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "vantiro.debug=false");
}

// Runs every registered benchmark inside a QApplication; the caller prints its ratios after.
inline void runRegisteredBenchmarks(int& argc, char** argv) {
    prepareBenchEnvironment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
