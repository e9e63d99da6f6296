#include "Platform/support/PrivateBus.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// What the application's own protocol log (WAYLAND_DEBUG=client) tells of
// its main window: a top-level window titled "Ferrowick" whose surface the
// compositor has put on one of its outputs, and which has taken the size of
// the maximised state the window asks for when it opens: the configure
// acknowledged, a frame committed at that size, and the compositor's next
// frame done (it ends the connection instead when the size breaks the
// protocol).
class ProtocolLog {
public:
    void read(const QByteArray &text)
    {
        pending_ += QString::fromUtf8(text);
        qsizetype end;
        while ((end = pending_.indexOf(u'\n')) >= 0) {
            line(pending_.left(end));
            pending_.remove(0, end + 1);
        }
    }

    bool windowShown() const { return !window_.isEmpty() && entered_.contains(surfaceOf(window_)); }
    bool windowSettled() const { return step_ == Step::settled; }

private:
    enum class Step { opening, maximizing, configured, acknowledged, committed, settled };

    QString surfaceOf(const QString &toplevel) const { return surfaceOf_.value(xdgOf_.value(toplevel)); }

    void line(const QString &text)
    {
        static const QRegularExpression xdgSurface(
            QStringLiteral(R"(get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))"));
        static const QRegularExpression toplevel(
            QStringLiteral(R"(xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\))"));
        static const QRegularExpression title(QStringLiteral(R"(xdg_toplevel@(\d+)\.set_title\("Ferrowick"\))"));
        static const QRegularExpression enter(QStringLiteral(R"(wl_surface@(\d+)\.enter\(wl_output@\d+\))"));
        static const QRegularExpression maximize(QStringLiteral(R"(xdg_toplevel@(\d+)\.set_maximized\(\))"));
        static const QRegularExpression configure(QStringLiteral(R"(xdg_toplevel@(\d+)\.configure\((\d+), (\d+), )"));
        static const QRegularExpression ack(QStringLiteral(R"(xdg_surface@(\d+)\.ack_configure\()"));
        static const QRegularExpression commit(QStringLiteral(R"(wl_surface@(\d+)\.commit\(\))"));
        static const QRegularExpression done(QStringLiteral(R"(wl_callback@\d+\.done\()"));
        QRegularExpressionMatch m;
        if ((m = xdgSurface.match(text)).hasMatch())
            surfaceOf_.insert(m.captured(1), m.captured(2));
        else if ((m = toplevel.match(text)).hasMatch())
            xdgOf_.insert(m.captured(2), m.captured(1));
        else if ((m = title.match(text)).hasMatch())
            window_ = m.captured(1);
        else if ((m = enter.match(text)).hasMatch())
            entered_.insert(m.captured(1));
        else if ((m = maximize.match(text)).hasMatch() && m.captured(1) == window_)
            step_ = Step::maximizing;
        else if ((m = configure.match(text)).hasMatch() && step_ == Step::maximizing && m.captured(1) == window_ &&
                 m.captured(2).toInt() > 0 && m.captured(3).toInt() > 0)
            step_ = Step::configured;
        else if ((m = ack.match(text)).hasMatch() && step_ == Step::configured &&
                 m.captured(1) == xdgOf_.value(window_))
            step_ = Step::acknowledged;
        else if ((m = commit.match(text)).hasMatch() && step_ == Step::acknowledged &&
                 m.captured(1) == surfaceOf(window_))
            step_ = Step::committed;
        else if (done.match(text).hasMatch() && step_ == Step::committed)
            step_ = Step::settled;
    }

    QString pending_;
    QHash<QString, QString> surfaceOf_; // xdg_surface → wl_surface
    QHash<QString, QString> xdgOf_;     // xdg_toplevel → xdg_surface
    QString window_;                    // the xdg_toplevel titled "Ferrowick"
    QSet<QString> entered_;             // wl_surfaces shown on an output
    Step step_ = Step::opening;
};

// Ends a child of ours: asked first, then made to.
void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// In a Wayland session without Xwayland the application runs on Qt's own
// Wayland platform: under a headless compositor of the test's own, its main
// window appears on the compositor's output and fills it. The output is a
// small one (1024 × 640, less the compositor's panel): smaller than the
// window's usual minimum size, which the window must give up there.
TEST(WaylandWindow, TheApplicationShowsItsWindowUnderAWaylandCompositor)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        GTEST_SKIP() << "weston is not installed (Debian package weston)";
    TempHome home;
    QTemporaryDir runtime; // the compositor's socket lives here, 0700 as Wayland asks
    PrivateBus bus;
    ASSERT_TRUE(home.isValid() && runtime.isValid() && bus.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = QStringLiteral("ferrowick-test-%1").arg(QCoreApplication::applicationPid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QProcess compositor;
    compositor.setProcessEnvironment(env);
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--no-config"),
                              QStringLiteral("--width=1024"), QStringLiteral("--height=640"),
                              QStringLiteral("--idle-time=0"), QStringLiteral("--socket=") + socket});
    const QString socketPath = runtime.filePath(socket);
    const bool up =
        compositor.waitForStarted(10000) &&
        QTest::qWaitFor([&] { return QFileInfo::exists(socketPath) || compositor.state() == QProcess::NotRunning; },
                        30000) &&
        QFileInfo::exists(socketPath);
    if (!up) {
        const QByteArray log = compositor.readAll();
        end(compositor);
        GTEST_SKIP() << "weston could not start here:\n" << log.toStdString();
    }

    QProcess app;
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    app.setProcessEnvironment(env);
    ProtocolLog log;
    QByteArray errors;
    QObject::connect(&app, &QProcess::readyReadStandardError, [&] {
        const QByteArray chunk = app.readAllStandardError();
        log.read(chunk);
        if (errors.size() < 64 * 1024)
            errors += chunk;
    });
    app.start(QStringLiteral(FERROWICK_PROGRAM));
    ASSERT_TRUE(app.waitForStarted(10000));
    // Ends with the window settled, or with the application gone.
    (void)QTest::qWaitFor(
        [&] { return (log.windowShown() && log.windowSettled()) || app.state() == QProcess::NotRunning; }, 60000);
    const bool stillRunning = app.state() == QProcess::Running;
    end(app);
    end(compositor);
    EXPECT_TRUE(stillRunning) << "exit " << app.exitCode() << ":\n" << errors.right(4000).toStdString();
    EXPECT_TRUE(log.windowShown());
    EXPECT_TRUE(log.windowSettled());
}
