#pragma once

#include "BenchHome.h"

#include <QApplication>

// Runs the registered benchmarks of a page: with a QApplication on the
// offscreen platform (unless another is asked for), and with HOME and the XDG
// folders in a temporary folder, since the model reads the user's settings.
inline int runPageBenchmarks(int argc, char **argv) { return runBenchmarksAtHome<QApplication>(argc, argv); }
