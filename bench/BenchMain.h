#pragma once

#include <benchmark/benchmark.h>

// Runs the registered benchmarks; for programs whose own main first sets up
// what the measured code needs (an application object for the awaits).
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
