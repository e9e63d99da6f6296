#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

// A `sleep` child that the test owns: started with known arguments, working
// directory and environment, and killed when the test ends. The only process
// the live tests ever signal.
class SleepingChild {
public:
    SleepingChild()
    {
        program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("ferrowick-test"));
        env.insert(QStringLiteral("FERROWICK_TEST_SECRET"), QStringLiteral("not-to-be-read"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(program, {QStringLiteral("30"), QStringLiteral("1")});
        started = process.waitForStarted(10000);
    }
    ~SleepingChild()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    qint32 pid() const { return qint32(process.processId()); }

    QTemporaryDir dir;
    QString program;
    QProcess process;
    bool started = false;
};
