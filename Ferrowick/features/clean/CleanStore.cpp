#include "Ferrowick/features/clean/CleanStore.h"

namespace {
const char *const kModeNames[] = {"Dev Caches", "Large Files", "Duplicates", "Old Downloads",
                                  "Leftovers",  "Startup",     "Storage Map", "Uninstaller"};
}

const QList<CleanStore::Mode> &CleanStore::allModes()
{
    static const QList<Mode> all = {Mode::caches,    Mode::large,   Mode::duplicates, Mode::downloads,
                                    Mode::leftovers, Mode::startup, Mode::storage,    Mode::uninstall};
    return all;
}

QString CleanStore::rawValue(Mode m) { return QString::fromLatin1(kModeNames[int(m)]); }

std::optional<CleanStore::Mode> CleanStore::modeFromRawValue(const QString &raw)
{
    for (Mode m : allModes()) {
        if (rawValue(m) == raw)
            return m;
    }
    return std::nullopt;
}

CleanStore::CleanStore(QObject *parent) : QObject(parent) {}

void CleanStore::setMode(Mode m)
{
    if (m == mode_)
        return;
    mode_ = m;
    emit modeChanged();
}

quint64 CleanStore::totalMeasured() const
{
    quint64 total = 0;
    for (const auto &m : measurements_)
        total += m.size;
    return total;
}
