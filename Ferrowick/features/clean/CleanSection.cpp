/*
 * Holds the state the clean tools share and signals a change only when a value really differs. A
 * scan takes its token from startScan(), which first stops the token given out before, and ends
 * with finish(). Results of Trash moves reach the banner through report(), and moved paths reach
 * the tools through the gone signal.
 */
#include "Ferrowick/features/clean/CleanSection.h"

#include "Ferrowick/features/clean/TrashDoor.h"

namespace {

// Indexed by int(Mode), so the order must match the enum.
const char *const kModeNames[] = {"Dev Caches", "Large Files", "Duplicates",  "Old Downloads",
                                  "Leftovers",  "Startup",     "Storage Map", "Uninstaller"};

} // namespace

const QList<CleanSection::Mode> &CleanSection::allModes()
{
    static const QList<Mode> all = {Mode::caches,    Mode::large,   Mode::duplicates, Mode::downloads,
                                    Mode::leftovers, Mode::startup, Mode::storage,    Mode::uninstall};
    return all;
}

QString CleanSection::rawValue(Mode m) { return QString::fromLatin1(kModeNames[int(m)]); }

std::optional<CleanSection::Mode> CleanSection::modeFromRawValue(const QString &raw)
{
    for (Mode m : allModes()) {
        if (rawValue(m) == raw)
            return m;
    }
    return std::nullopt;
}

void CleanSection::setMode(Mode m)
{
    if (mode_ == m)
        return;
    mode_ = m;
    emit modeChanged();
}

void CleanSection::setBusy(std::optional<Mode> busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit busyChanged();
}

void CleanSection::finish(Mode mode)
{
    // A tool that ends late must not clear the busy mark of the one that replaced it.
    if (busy_ == mode)
        setBusy(std::nullopt);
}

void CleanSection::setLastResult(const std::optional<QString> &text, bool isError)
{
    if (text == lastResult_ && isError == lastResultIsError_)
        return;
    lastResult_ = text;
    lastResultIsError_ = isError;
    emit lastResultChanged();
}

void CleanSection::report(const Trash::Result &result)
{
    setLastResult(TrashDoor::summary(result), !result.failures.isEmpty());
}

std::stop_token CleanSection::startScan(Mode mode)
{
    if (scanStop_)
        scanStop_->request_stop();
    // A stop source can't be reset once stopped, so each scan gets a new one.
    scanStop_ = std::stop_source();
    setBusy(mode);
    return scanStop_->get_token();
}

void CleanSection::cancelScan()
{
    if (scanStop_)
        scanStop_->request_stop();
    setBusy(std::nullopt);
}

void CleanSection::announceGone(const QSet<QString> &paths)
{
    if (!paths.isEmpty())
        emit gone(paths);
}
