#pragma once

#include "Core/ArgumentArea.h"
#include "Core/Date.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace Core {

// One process as read in one sampler pass.
struct ProcessSample {
    qint32 pid = 0;
    qint32 ppid = 0;
    quint32 uid = 0;
    QString name;
    // Executable path; empty when it could not be read.
    QString path;
    // Physical memory footprint in bytes; absent when unreadable.
    std::optional<quint64> footprint;
    // User plus system CPU time.
    quint64 cpuTimeNs = 0;
    quint64 energyNJ = 0;
    Date startTime;
    std::optional<QString> cwd;
    ArgumentArea arguments;
    // Only the variables that name the launcher (see Launcher::keys).
    QHash<QString, QString> environment;
    // The installed desktop application whose files hold the executable, as
    // the process probe resolved it. Linux has no bundle folders, so this is
    // what stands in for one when the path itself names none.
    std::optional<QString> bundleRoot;

    qint32 id() const { return pid; }

    // The outermost ".app" bundle the executable lies in, found in the path
    // text itself; otherwise the probe's `bundleRoot`.
    std::optional<QString> bundlePath() const;

    friend bool operator==(const ProcessSample &, const ProcessSample &) = default;
};

size_t qHash(const ProcessSample &s, size_t seed = 0) noexcept;

} // namespace Core
