/*
 * Replaces the four variables in kVars and puts them back: the constructor records each one before
 * changing it, and the destructor replays saved_.
 */
#include "common/TempHome.h"

#include <QDir>

namespace {
const char *const kVars[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome()
{
    for (int i = 0; i < 4; ++i)
        saved_[i] = {kVars[i], qgetenv(kVars[i]), qEnvironmentVariableIsSet(kVars[i])};
    // The variables are saved before this return because the destructor restores from saved_ even
    // when no folder was made.
    if (!dir_.isValid())
        return;
    const QString home = dir_.path();
    QDir().mkpath(home + "/.local/share");
    QDir().mkpath(home + "/.config");
    QDir().mkpath(home + "/.cache");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toLocal8Bit());
}

TempHome::~TempHome()
{
    for (const auto &s : saved_) {
        if (s.was)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}
