/*
 * Runs the widget host with its three windows against a temporary shared folder and checks the
 * texts they show. A reload can come from a direct call, from the folder watch or from a bus
 * signal, and each test leaves the other routes off so that the one it is about must do the work.
 * The host and its provider read the same movable clock, which decides both when a snapshot goes
 * stale and when the next reload is due. Changes brought by the watch or the bus arrive through
 * the event loop, so those tests wait for the text, while direct reloads are checked at once.
 */
#include "FerrowickWidgets/WidgetHost.h"
#include "FerrowickWidgets/WidgetStyle.h"
#include "Format/Format.h"
#include "Platform/support/PrivateBus.h"
#include "SnapshotFiles.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using Family = Platform::WidgetKit::WidgetFamily;

namespace {

const Core::Date kNow{1'700'000'000};

// A host over a temporary shared folder with a clock the test moves.
struct HostHarness {
    // The host keeps functions that point into this harness, so tests declare the harness first
    // and the host is destroyed before it.
    SharedFolder folder;
    Core::Date clock = kNow;

    Provider provider()
    {
        return Provider(Provider::Environment{
            [this] { return clock; },
            [this](const QString &) { return std::optional(folder.path()); },
            &Platform::WidgetKit::readContainerFile,
        });
    }

    // Without a watch the host gets no folder to follow. The default bus names a connection that
    // was never opened, so it is not connected and no signal can arrive by it.
    std::unique_ptr<WidgetHost> host(bool watch, const QDBusConnection &bus = QDBusConnection(QStringLiteral("none")))
    {
        return std::make_unique<WidgetHost>(provider(), watch ? std::optional(folder.path()) : std::nullopt, bus,
                                            [this] { return clock; });
    }
};

// An index past the last window throws, which fails the test rather than reading out of bounds.
QStringList textsOf(const WidgetHost &host, size_t index) { return host.windows().at(index)->texts(); }

} // namespace

TEST(WidgetHost, ShowsSmallAndMediumMemoryAndTheServersAndReloadsEveryFifteenMinutes)
{
    HostHarness h;
    auto host = h.host(false);
    ASSERT_EQ(host->windows().size(), 3u);
    EXPECT_EQ(host->windows()[0]->widget().kind, "memory");
    EXPECT_EQ(host->windows()[0]->family(), Family::systemSmall);
    EXPECT_EQ(host->windows()[1]->widget().kind, "memory");
    EXPECT_EQ(host->windows()[1]->family(), Family::systemMedium);
    EXPECT_EQ(host->windows()[2]->widget().kind, "servers");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(textsOf(*host, i), QStringList{"Open Ferrowick to start"});
    EXPECT_EQ(host->nextReload(), kNow.addingTimeInterval(900));

    ASSERT_TRUE(h.folder.write(snapshotAt(kNow)));
    // One second under the limit the data still shows, and the next reload counts from this
    // reload, at kNow + 2099, not from the file's date.
    h.clock = kNow.addingTimeInterval(1199);
    host->reloadAllTimelines();
    EXPECT_EQ(textsOf(*host, 0), (QStringList{"50%", "Healthy", "8.0 GB of 16.0 GB"}));
    EXPECT_EQ(host->nextReload(), kNow.addingTimeInterval(1199 + 900));

    // Twenty minutes without a new file: the widgets ask for the application.
    h.clock = kNow.addingTimeInterval(1200);
    // Set up after the first reload, so it counts just the switch from data back to the prompt,
    // once for each of the three windows.
    QSignalSpy changed(host.get(), &WidgetHost::contentChanged);
    host->reloadAllTimelines();
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(textsOf(*host, 0), QStringList{"Open Ferrowick to start"});

    // Nothing new: no window is built again.
    host->reloadAllTimelines();
    EXPECT_EQ(changed.size(), 3);
}

TEST(WidgetHost, FollowsTheFolderThroughRenamesAndItsLaterCreation)
{
    HostHarness h;
    // The host has to start with the folder missing and still notice when it is made later.
    ASSERT_TRUE(QDir(h.folder.path()).removeRecursively()); // the application never ran
    auto host = h.host(true);
    QSignalSpy changed(host.get(), &WidgetHost::contentChanged);

    ASSERT_TRUE(Platform::PrivateFiles::makeFolder(h.folder.path()));
    // Each snapshot is out of 16 GB, so 4 shows as 25%; that text proves the new file was read, as
    // the prompt stood there before.
    ASSERT_TRUE(h.folder.write(snapshotAt(kNow, 4)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return textsOf(*host, 0).value(0) == "25%"; }, 5000));

    // Several writes in a row show that the watch outlasts the replacement of the file and does
    // not stop after the first change.
    for (quint64 used : {6, 10, 14}) {
        ASSERT_TRUE(h.folder.write(snapshotAt(kNow, used)));
        const QString expected = percentString(double(used) / 16);
        EXPECT_TRUE(QTest::qWaitFor([&] { return textsOf(*host, 0).value(0) == expected; }, 5000)) << used;
    }

    // A damaged file in its place: the application's view, not a crash.
    ASSERT_TRUE(h.folder.write(QByteArray("{\"at\":")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return textsOf(*host, 0) == QStringList{"Open Ferrowick to start"}; }, 5000));
    // The name must be free first, as mkfifo fails on one that exists.
    QFile::remove(h.folder.file());
    ASSERT_EQ(::mkfifo(QFile::encodeName(h.folder.file()).constData(), 0600), 0);
    host->reloadAllTimelines(); // returns: a FIFO is never opened for a blocking read
    EXPECT_EQ(textsOf(*host, 2), QStringList{"Open Ferrowick to start"});
}

TEST(WidgetHost, ReloadsOnTheApplicationsSignal)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    HostHarness h;
    auto host = h.host(false, bus.connect("host"));
    // Checked before the signal is sent, since a bus signal is not kept for those who subscribe
    // later.
    ASSERT_TRUE(host->listensForReloads());
    ASSERT_TRUE(h.folder.write(snapshotAt(kNow, 12, 1)));
    // The file is already there but the prompt still shows, so the change below can only come from
    // the signal.
    EXPECT_EQ(textsOf(*host, 0), QStringList{"Open Ferrowick to start"}); // no watch here

    // A second connection makes the signal travel over the bus, as it would from another process.
    QDBusConnection app = bus.connect("app");
    ASSERT_TRUE(
        app.send(QDBusMessage::createSignal(Platform::WidgetKit::objectPath(), Platform::WidgetKit::interfaceName(),
                                            Platform::WidgetKit::reloadSignalName())));
    // While the prompt shows, the list has one text; value(1) then gives an empty string, so the
    // wait goes on instead of failing on the index.
    EXPECT_TRUE(QTest::qWaitFor([&] { return textsOf(*host, 0).value(1) == "Under pressure"; }, 5000));
}

TEST(WidgetHost, AClickOpensTheWidgetsLinkAlsoWithoutData)
{
    HostHarness h;
    auto host = h.host(false);
    // No file was written, so these clicks land on windows that show just the prompt.
    QSignalSpy links(host.get(), &WidgetHost::linkActivated);
    for (const auto &window : host->windows())
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 30));
    // The right button must not open a link: the count stays at the three left clicks.
    QTest::mouseClick(host->windows()[0].get(), Qt::RightButton, {}, QPoint(30, 30));
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0][0].toString(), "ferrowick://memory");
    EXPECT_EQ(links[1][0].toString(), "ferrowick://memory");
    EXPECT_EQ(links[2][0].toString(), "ferrowick://localhost");
}

TEST(WidgetHost, WindowsStandInAColumnAlongTheRightEdge)
{
    // Worked out: the first window's x is 1440 - 24 - 170 = 1246 and its y is 30 + 24 = 54, so the
    // top margin counts from the given area, not the screen. Each next window is 170 + 16 = 186
    // lower, at 240 and 426, and wider ones start further left to keep the same right edge.
    const QList<QPoint> corners = WidgetHost::arrange(QRect(0, 30, 1440, 870), {{170, 170}, {364, 170}, {364, 170}});
    EXPECT_EQ(corners,
              (QList<QPoint>{{1440 - 24 - 170, 54}, {1440 - 24 - 364, 54 + 186}, {1440 - 24 - 364, 54 + 372}}));

    HostHarness h;
    auto host = h.host(false);
    // Without a frame and kept at the bottom, the windows lie on the desktop beneath ordinary
    // ones.
    const auto flags = host->windows()[0]->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnBottomHint));
    EXPECT_EQ(host->windows()[2]->size(), Platform::WidgetKit::displaySize(Family::systemMedium));
}
