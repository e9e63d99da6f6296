#pragma once

// The children of the test program itself that have ended and that nobody
// has waited for yet.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace Zombies {

// Gone from the process table: ended and waited for.
inline bool reaped(qint32 pid) { return pid > 0 && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

inline QList<qint32> ofThisProgram()
{
    QList<qint32> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(tid + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &word : children.readAll().split(' ')) {
            const qint32 pid = word.trimmed().toInt();
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z")
                out.append(pid);
        }
    }
    return out;
}

} // namespace Zombies
