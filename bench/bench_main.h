#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

/// Runs the program's registered benchmarks; `argc`/`argv` carry Google Benchmark's own options.
inline int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/// The same inside a QGuiApplication, on the offscreen platform unless QT_QPA_PLATFORM names another.
inline int runGuiBenchmarks(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
