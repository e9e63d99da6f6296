/*
 * Exercises what connects an application with its widgets: a reload signal on D-Bus, files in a
 * shared folder, the timing of the next reload, and links opened from a widget. The sending and
 * receiving ends are paired within one process, each on its own bus connection where a PrivateBus
 * is used. Signals and folder changes arrive through the event loop, so those tests subscribe
 * first, act next and then wait with a time limit.
 */
#include "Platform/desktop/WidgetKit.h"
#include "Platform/session/SingleInstance.h"
#include "Platform/support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sys/stat.h>

TEST(WidgetKit, ReloadReachesSessionBusListenersAndIsHarmlessWithoutABus)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Nothing to deliver to; the call must simply report that.
        EXPECT_FALSE(Platform::WidgetKit::reloadAllTimelines());
        GTEST_SKIP() << "no session bus";
    }
    QEventLoop loop;
    // Connected before the signal is sent, since D-Bus does not keep signals for later
    // subscribers. The empty service name accepts any sender.
    ASSERT_TRUE(bus.connect(QString(), Platform::WidgetKit::objectPath(), Platform::WidgetKit::interfaceName(),
                            Platform::WidgetKit::reloadSignalName(), &loop, SLOT(quit())));
    bool timedOut = false;
    // Without this timer a lost signal would leave exec() running for ever.
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    EXPECT_TRUE(Platform::WidgetKit::reloadAllTimelines());
    loop.exec();
    EXPECT_FALSE(timedOut);
}

using namespace Platform::WidgetKit;

TEST(WidgetKit, TheReloadDateFollowsThePolicy)
{
    const Core::Date now{1000}, last{1500}, later{1900};
    EXPECT_EQ(reloadDate(TimelineReloadPolicy::after(later), last, now), later);
    EXPECT_EQ(reloadDate(TimelineReloadPolicy::atEnd(), last, now), last);
    // A timeline without a last entry has already ended, so the reload is due now.
    EXPECT_EQ(reloadDate(TimelineReloadPolicy::atEnd(), std::nullopt, now), now);
    EXPECT_EQ(reloadDate(TimelineReloadPolicy::never(), last, now), std::nullopt);

    // Dates count seconds and the result is in milliseconds: 1900 - 1000 = 900 s, or 900000 ms.
    EXPECT_EQ(millisecondsUntil(Core::Date{1900}, now), 900000);
    EXPECT_EQ(millisecondsUntil(Core::Date{999}, now), 0);
    // The result must fit an int, so a far date is capped at INT_MAX, about 24.8 days; a caller
    // that waits that long has to ask again. Past dates and NaN give 0.
    EXPECT_EQ(millisecondsUntil(Core::Date{1e300}, now), INT_MAX);
    EXPECT_EQ(millisecondsUntil(Core::Date{std::nan("")}, now), 0);
}

TEST(WidgetKit, OnlyOurOwnGroupHasASharedFolder)
{
    Platform::Paths paths;
    paths.home = "/home/u";
    paths.dataHome = "/home/u/.local/share";
    EXPECT_EQ(containerURL("dev.ferrowick.Ferrowick", paths), "/home/u/.local/share/Ferrowick/group");
    EXPECT_EQ(containerURL("com.example.Other", paths), std::nullopt);
    // A relative data folder would depend on the working directory. It gives no container, even
    // for our own group, and home is not used in its place.
    paths.dataHome = "relative/share";
    EXPECT_EQ(containerURL("dev.ferrowick.Ferrowick", paths), std::nullopt);
}

TEST(WidgetKit, ContainerFilesAreReadWithinTheirLimitAndNeverThroughALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/group";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/widget.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();

    // The limit is inclusive: 100 bytes pass a limit of 100. One byte over gives nothing, not a
    // shortened file.
    EXPECT_EQ(readContainerFile(folder, "widget.json", 100), QByteArray(100, 'x'));
    EXPECT_EQ(readContainerFile(folder, "widget.json", 99), std::nullopt);
    // This path leads to the very file read above, so it is refused for its form: the name must be
    // a plain one within the folder.
    EXPECT_EQ(readContainerFile(folder, "../group/widget.json", 100), std::nullopt);
    EXPECT_EQ(readContainerFile(folder, "..", 100), std::nullopt);
    EXPECT_EQ(readContainerFile("relative/group", "widget.json", 100), std::nullopt);
    EXPECT_EQ(readContainerFile(folder, "missing.json", 100), std::nullopt);

    // The target lies in the same folder and is readable by name, so being a link is the only
    // reason for refusal. The same holds for the linked folder below.
    ASSERT_TRUE(QFile::link(folder + "/widget.json", folder + "/link.json"));
    EXPECT_EQ(readContainerFile(folder, "link.json", 100), std::nullopt);
    ASSERT_TRUE(QFile::link(folder, dir.path() + "/linked-group"));
    EXPECT_EQ(readContainerFile(dir.path() + "/linked-group", "widget.json", 100), std::nullopt);
}

TEST(WidgetKit, TheListenerHearsTheReloadSignalFromAnySender)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    ReloadListener listener(bus.connect("host"));
    ASSERT_TRUE(listener.isListening());
    QSignalSpy reloads(&listener, &ReloadListener::reloadRequested);
    QDBusConnection app = bus.connect("app");
    ASSERT_TRUE(app.send(QDBusMessage::createSignal(objectPath(), interfaceName(), reloadSignalName())));
    ASSERT_TRUE(reloads.wait(5000));
    // Another signal on the same path is not ours.
    app.send(QDBusMessage::createSignal(objectPath(), interfaceName(), "SomethingElse"));
    // Messages from one connection arrive in the order sent, so the unrelated signal comes before
    // this one.
    app.send(QDBusMessage::createSignal(objectPath(), interfaceName(), reloadSignalName()));
    ASSERT_TRUE(reloads.wait(5000));
    EXPECT_EQ(reloads.size(), 2);

    // An unknown connection name yields a disconnected QDBusConnection; the listener must still
    // construct and report that it hears nothing.
    EXPECT_FALSE(ReloadListener(QDBusConnection("no-such-connection")).isListening());
}

TEST(WidgetKit, TheWatcherFollowsTheFolderFromBeforeItExistsThroughEachRename)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString container = dir.path() + "/Ferrowick/group";
    ContainerWatcher watcher(container);
    // Neither Ferrowick nor group exists yet, so the watch sits on the nearest folder that does.
    EXPECT_EQ(watcher.watchedFolder(), dir.path());
    QSignalSpy changed(&watcher, &ContainerWatcher::changed);

    ASSERT_TRUE(QDir().mkpath(container));
    ASSERT_TRUE(changed.wait(5000));
    // mkpath makes two levels, and the watcher may report a change before it has moved down to the
    // last one, so its position is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.watchedFolder() == container; }, 5000));

    // The first round creates widget.json, the later ones replace it. Each rename puts a new file
    // under the name, so a watch that ended with the old file would miss the next round.
    for (int round = 0; round < 3; ++round) {
        changed.clear();
        QFile temp(container + "/.widget.json.tmp");
        ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
        temp.write("{}");
        temp.close();
        // QFile::rename does not overwrite an existing file, which the second and third rounds
        // need.
        ASSERT_EQ(::rename(QFile::encodeName(temp.fileName()).constData(),
                           QFile::encodeName(container + "/widget.json").constData()),
                  0);
        EXPECT_TRUE(changed.wait(5000)) << round;
    }
}

TEST(WidgetKit, ALinkReachesTheRunningApplicationOrStartsTheProgram)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    const QString name = "dev.ferrowick.Ferrowick", path = "/dev/ferrowick/Ferrowick";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A stand-in for the application: records the arguments it was given.
    const QString program = dir.path() + "/ferrowick";
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes one argument per line to a temporary file and then renames it, so once the .args
        // file exists it is complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        // Linux refuses to execute a file that is still open for writing, so it is closed before
        // anything starts it.
        script.close();
        ASSERT_TRUE(::chmod(QFile::encodeName(program).constData(), 0700) == 0);
    }
    LinkOpener opener(bus.connect("widgets"), name, path, program);
    QSignalSpy opened(&opener, &LinkOpener::opened);

    // Nobody owns the name: the program is started with the link.
    opener.open("ferrowick://localhost");
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_EQ(opened[0][1].value<LinkOpener::Route>(), LinkOpener::Route::program);
    QFile args(program + ".args");
    // opened tells that the program was started, not that it has finished, so its output is waited
    // for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return args.exists(); }, 10000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "ferrowick://localhost\n");

    // The running application gets it through its name.
    Platform::SingleInstance app(bus.connect("app"), name, path);
    // The name has to be owned before the next open(). The same opener is used again, so it must
    // look for an owner at each call and not keep its first route.
    ASSERT_TRUE(app.becomePrimary());
    QSignalSpy received(&app, &Platform::SingleInstance::openRequested);
    opened.clear();
    opener.open("ferrowick://memory");
    ASSERT_TRUE(opened.wait(10000));
    EXPECT_EQ(opened[0][1].value<LinkOpener::Route>(), LinkOpener::Route::application);
    // There is no wait here: the application must already have received the link when opened
    // reports this route.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), QStringList{"ferrowick://memory"});
}
