#pragma once

#include "BenchMain.h"

#include <QTemporaryDir>

// Runs the registered benchmarks with an application object of the given kind
// on the offscreen platform (unless another is asked for), and with HOME and
// the XDG folders in a temporary folder, since the stores read the user's
// settings. Engine benchmarks pass QGuiApplication: they link no widgets.
template <typename Application>
int runBenchmarksAtHome(int argc, char **argv)
{
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    return runBenchmarks(argc, argv);
}
