#pragma once

#include "Core/AppGroup.h"

#include <QString>

// The key under which an app group's history and leak state are filed: a key
// ending in ".app" names a bundle and becomes its identifier (the desktop
// entry whose application root it is) when one is known; any other key comes
// back unchanged. Results are cached for the life of the process. Any thread.
QString historyKey(const QString &groupKey);

// A group's key in the history: its bundle id, else historyKey(key).
QString historyKeyOf(const Core::AppGroup &group);
