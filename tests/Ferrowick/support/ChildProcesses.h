#pragma once

// Processes the live tests start, find and end. A test only ever signals what
// it started itself, and only while the pid still has the start ticks it had
// when the test found it.

#include "Platform/proc/ProcTable.h"
#include "Platform/proc/ProcessSignal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

namespace ChildProcesses {

struct Live {
    qint32 pid = 0;
    quint64 startTicks = 0;
    QString name;
};

inline std::optional<Live> live(qint32 pid)
{
    const auto p = Platform::ProcTable::readProcess(pid);
    if (!p || p->state == 'Z' || p->state == 'X')
        return std::nullopt;
    return Live{p->pid, p->startTicks, p->name};
}

// Gone, a zombie, or a different process by now.
inline bool ended(const Live &l)
{
    const auto now = live(l.pid);
    return !now || now->startTicks != l.startTicks;
}

inline bool waitUntilEnded(const Live &l, int ms = 10000)
{
    return QTest::qWaitFor([&] { return ended(l); }, ms);
}

// The live children of `parent`, ascending by pid.
inline QList<Live> childrenOf(qint32 parent)
{
    QList<Live> out;
    for (const auto &p : Platform::ProcTable::read()) {
        if (p.ppid == parent && p.state != 'Z')
            out.append({p.pid, p.startTicks, p.name});
    }
    return out;
}

// Waits until `parent` has exactly `count` children whose names are all in
// `names`, while the processes start up.
inline QList<Live> waitForChildren(qint32 parent, qsizetype count, const QStringList &names)
{
    QList<Live> found;
    // On time-out the caller sees what there was.
    (void)QTest::qWaitFor(
        [&] {
            found = childrenOf(parent);
            if (found.size() != count)
                return false;
            for (const Live &l : std::as_const(found)) {
                if (!names.contains(l.name))
                    return false;
            }
            return true;
        },
        10000);
    return found;
}

// Ends a process the test started, if it still runs.
inline void kill(const Live &l) { Platform::ProcessSignal::send(l.pid, l.startTicks, SIGKILL); }

// A copy of `program` named `name` in `dir`, so the process runs under that name.
inline QString copyProgram(const QString &program, const QString &dir, const QString &name)
{
    const QString target = dir + u'/' + name;
    QFile::copy(program, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return target;
}

// A shell that runs `script` in `dir` with only PATH and the given extra
// variables in its environment; killed when the object goes.
class Shell {
public:
    Shell(const QString &script, const QString &dir, const QStringList &extra = {},
          const QList<QPair<QString, QString>> &variables = {})
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir);
        arguments = QStringList{QStringLiteral("-c"), script} + extra;
        process.start(QStringLiteral("/bin/sh"), arguments);
        started = process.waitForStarted(10000);
        if (started)
            self = live(pid());
    }
    ~Shell()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    qint32 pid() const { return qint32(process.processId()); }

    QProcess process;
    QStringList arguments;
    bool started = false;
    std::optional<Live> self;
};

} // namespace ChildProcesses
