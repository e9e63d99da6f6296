#pragma once

// A shell the test starts and then stops: a SIGTERM sent to it stays pending,
// where the test reads it at once, and does nothing until the shell is
// killed at the end. So a test tells "signalled" from "left alone" without
// waiting for anything to happen.

#include "ChildProcesses.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

class StoppedShell {
public:
    StoppedShell() : shell(QStringLiteral("trap 'exit 0' TERM; echo > ready; while :; do sleep 0.1; done"), dir.path())
    {
        if (!shell.started || !shell.self)
            return;
        if (!QTest::qWaitFor([this] { return QFile::exists(dir.path() + QStringLiteral("/ready")); }, 10000))
            return;
        Platform::ProcessSignal::send(shell.self->pid, shell.self->startTicks, SIGSTOP);
        ready = QTest::qWaitFor(
            [this] {
                const auto p = Platform::ProcTable::readProcess(pid());
                return p && p->state == 'T';
            },
            10000);
    }

    qint32 pid() const { return shell.pid(); }
    Core::Date startTime() const
    {
        return Platform::ProcTable::readProcess(pid()).value_or(Platform::ProcTable::Process{}).startTime;
    }

    // Whether a SIGTERM waits for the shell.
    bool termPending() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        quint64 mask = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
                mask |= line.mid(7).trimmed().toULongLong(nullptr, 16);
        }
        return mask & (quint64(1) << (SIGTERM - 1));
    }

    QTemporaryDir dir;
    ChildProcesses::Shell shell; // killed, stopped or not, when the test ends
    bool ready = false;
};
