#include "SnapshotFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The widget host program, started with a home of its own and no bus,
// telling what its widgets show on standard output.
class HostProgram {
public:
    explicit HostProgram(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No bus at all: the folder watch alone must carry every change.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus");
        process_.setProcessEnvironment(env);
        process_.setProgram(QStringLiteral(FERROWICK_WIDGETS_PROGRAM));
        process_.setArguments({QStringLiteral("--print-text")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~HostProgram()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate(); // our own child, by its pid
            if (!process_.waitForFinished(5000))
                process_.kill();
        }
    }

    bool started() { return process_.waitForStarted(10000); }

    // Waits until the program has printed `line`.
    bool saw(const QString &line)
    {
        return QTest::qWaitFor(
            [&] {
                output_ += QString::fromUtf8(process_.readAllStandardOutput());
                return output_.split(u'\n').contains(line);
            },
            10000);
    }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

} // namespace

TEST(HostProgram, PicksUpEachSnapshotWrittenIntoTheSharedFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.path() + "/.local/share/Ferrowick/group";
    const QString file = folder + "/widget.json";

    HostProgram host(home.path());
    ASSERT_TRUE(host.started());
    EXPECT_TRUE(host.saw("memory/small: Open Ferrowick to start")) << host.output().toStdString();
    EXPECT_TRUE(host.saw("servers/medium: Open Ferrowick to start"));

    // Written as the application writes it: a new file renamed over the old.
    ASSERT_TRUE(Platform::PrivateFiles::makeFolder(folder));
    ASSERT_TRUE(Platform::PrivateFiles::writeAtomically(file, snapshotAt(Core::Date::now(), 8).encoded()));
    EXPECT_TRUE(host.saw("memory/small: 50% | Healthy | 8.0 GB of 16.0 GB")) << host.output().toStdString();
    EXPECT_TRUE(host.saw("servers/medium: Local servers | :8080 | api"));

    ASSERT_TRUE(Platform::PrivateFiles::writeAtomically(file, snapshotAt(Core::Date::now(), 12, 2).encoded()));
    EXPECT_TRUE(host.saw("memory/small: 75% | Critical | 12.0 GB of 16.0 GB")) << host.output().toStdString();
    EXPECT_TRUE(host.saw("memory/medium: 75% | Critical | Builder | 4.0 GB | 100.0 GB free"));
}
