#pragma once

// Processes a live test started as `sleep <marker>`: a marker no other test
// uses (say "303.101") names the processes of one case, so the test can see
// in procfs whether they are gone and end, itself, whatever a failure left.

#include "ChildProcesses.h"

#include <QDir>

namespace MarkedProcesses {

// The live ones (zombies excluded). A marker ending in "*" is a prefix.
inline QList<ChildProcesses::Live> sleepers(const QString &marker)
{
    const bool prefix = marker.endsWith(u'*');
    QByteArray wanted = QByteArray("sleep\0", 6) + marker.chopped(prefix ? 1 : 0).toLatin1();
    if (!prefix)
        wanted += '\0';
    QList<ChildProcesses::Live> out;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint32 pid = name.toInt();
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        if (pid <= 0 || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll();
        if (prefix ? !text.startsWith(wanted) : text != wanted)
            continue;
        if (const auto l = ChildProcesses::live(pid))
            out.append(*l);
    }
    return out;
}

inline void killAll(const QString &marker)
{
    for (const auto &l : sleepers(marker))
        ChildProcesses::kill(l);
}

} // namespace MarkedProcesses
