#include "Ferrowick/features/vitals/ui/NetworkByAppCard.h"

#include "Ferrowick/features/vitals/NetworkTraffic.h"
#include "ModelBuilders.h"
#include "ScriptedTraffic.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using Core::NetTop::Counter;
using Core::NetTop::Rate;

namespace {

class NetworkByAppCardTest : public SharedModelTest {
protected:
    std::shared_ptr<ScriptedTraffic> traffic = std::make_shared<ScriptedTraffic>();

    void TearDown() override
    {
        // The test's card is gone; its loop still waits on the traffic.
        EXPECT_TRUE(finishTraffic(traffic));
        SharedModelTest::TearDown();
    }

    QStringList takeCalls()
    {
        QStringList calls = traffic->calls;
        traffic->calls.clear();
        return calls;
    }
};

bool showsText(const QWidget &w, const QString &text)
{
    QCoreApplication::processEvents(); // rows added to a shown card show a moment later
    for (const QLabel *label : w.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&w) && label->text() == text)
            return true;
    }
    return false;
}

} // namespace

TEST_F(NetworkByAppCardTest, MeasuresAtOnceThenEveryTwoSecondsUntilRatesThenEveryFive)
{
    traffic->readings = {
        {{10, Counter{100, 50}}}, {{10, Counter{300, 150}}, {11, Counter{0, 0}}}, {{10, Counter{300, 150}}}};
    NetworkByAppCard card(model().passes(), traffic);
    EXPECT_TRUE(traffic->calls.isEmpty()); // nothing runs before the card is on screen
    card.show();
    EXPECT_EQ(takeCalls(), (QStringList{"read", "sleep 2000"}));
    EXPECT_FALSE(card.sampled());
    EXPECT_EQ(card.statusText(), "Measuring\u2026");
    EXPECT_TRUE(showsText(card, "Measuring\u2026"));

    ASSERT_TRUE(traffic->wake(2.0));
    EXPECT_EQ(takeCalls(), (QStringList{"read", "sleep 5000"}));
    EXPECT_TRUE(card.sampled());
    EXPECT_EQ(card.rates(), (QHash<qint32, Rate>{{10, Rate{100, 50}}}));
    ASSERT_EQ(card.shownRows().size(), 1);
    EXPECT_EQ(NetworkByAppCard::rowName(card.shownRows()[0]), "PID 10");
    EXPECT_TRUE(showsText(card, "PID 10"));
    EXPECT_TRUE(showsText(card, "\u2193 0 KB/s")); // 100 B/s is less than half a KB
    EXPECT_EQ(card.statusText(), QString());

    // A cycle without traffic: the idle text, never "Measuring…" again.
    ASSERT_TRUE(traffic->wake(5.0));
    EXPECT_EQ(takeCalls(), (QStringList{"read", "sleep 5000"}));
    EXPECT_TRUE(card.rates().isEmpty());
    EXPECT_EQ(card.statusText(), "No app is using the network right now.");
}

// Short connections are missed between readings: the card says so, with
// rows and without.
TEST_F(NetworkByAppCardTest, SaysThatConnectionsBetweenTwoReadingsAreNotCounted)
{
    const QString line = "Connections that open and close between two readings, 5 seconds apart, are not counted.";
    EXPECT_EQ(NetworkByAppCard::uncountedText(), line);
    traffic->readings = {{{10, Counter{0, 0}}}, {{10, Counter{400, 0}}}};
    NetworkByAppCard card(model().passes(), traffic);
    card.show();
    EXPECT_TRUE(showsText(card, line));
    ASSERT_TRUE(traffic->wake(2.0));
    ASSERT_EQ(card.shownRows().size(), 1);
    EXPECT_TRUE(showsText(card, line));
}

TEST_F(NetworkByAppCardTest, RowsFollowTheSnapshotsGroupsBetweenCycles)
{
    traffic->readings = {{{10, Counter{0, 0}}}, {{10, Counter{400, 0}}}};
    NetworkByAppCard card(model().passes(), traffic);
    card.show();
    ASSERT_TRUE(traffic->wake(2.0));
    ASSERT_EQ(card.shownRows().size(), 1);
    EXPECT_EQ(card.shownRows()[0].key, "pid:10");

    card.setGroups({ModelBuilders::group("Browser", 1 << 20, 10)});
    ASSERT_EQ(card.shownRows().size(), 1);
    EXPECT_EQ(NetworkByAppCard::rowName(card.shownRows()[0]), "Browser");
    EXPECT_TRUE(showsText(card, "Browser"));
}

TEST_F(NetworkByAppCardTest, WhileTheWindowIsHiddenNothingIsReadAndTheBaselineGoes)
{
    traffic->readings = {
        {{10, Counter{0, 0}}}, {{10, Counter{200, 0}}}, {{10, Counter{5000, 0}}}, {{10, Counter{6000, 0}}}};
    NetworkByAppCard card(model().passes(), traffic);
    card.show();
    ASSERT_TRUE(traffic->wake(2.0));
    ASSERT_EQ(card.rates(), (QHash<qint32, Rate>{{10, Rate{100, 0}}}));
    takeCalls();

    sharedWindowState().setWindowVisible(false);
    ASSERT_TRUE(traffic->wake(5.0));
    ASSERT_TRUE(traffic->wake(2.0));
    EXPECT_EQ(takeCalls(), (QStringList{"drop", "sleep 2000", "drop", "sleep 2000"}));

    sharedWindowState().setWindowVisible(true);
    ASSERT_TRUE(traffic->wake(2.0));
    // The first reading after the window shows again only sets a baseline;
    // the last rates stay until the next one.
    EXPECT_EQ(takeCalls(), (QStringList{"read", "sleep 5000"}));
    EXPECT_EQ(card.rates(), (QHash<qint32, Rate>{{10, Rate{100, 0}}}));
    ASSERT_TRUE(traffic->wake(5.0));
    EXPECT_EQ(card.rates(), (QHash<qint32, Rate>{{10, Rate{200, 0}}})); // 1000 bytes over 5 s
}

// Each cycle's rates come from the reading before it: a process new in a
// reading has none yet, one whose counters went back (its pid reused, its
// sockets reset) has none either and counts from there, one that moved
// nothing or vanished is not shown. No rate is ever negative.
TEST_F(NetworkByAppCardTest, SuccessiveReadingsGiveTheRatesShown)
{
    traffic->readings = {
        {{10, Counter{1000, 1000}}, {11, Counter{0, 0}}},
        {{10, Counter{3000, 1400}}, {11, Counter{500, 0}}, {12, Counter{9000, 9000}}},
        {{10, Counter{100, 100}}, {11, Counter{1500, 0}}, {12, Counter{9000, 9500}}},
        {{10, Counter{600, 100}}, {11, Counter{1500, 0}}},
    };
    NetworkByAppCard card(model().passes(), traffic);
    card.show();
    EXPECT_TRUE(card.rates().isEmpty());
    EXPECT_EQ(card.statusText(), "Measuring\u2026");

    ASSERT_TRUE(traffic->wake(2.0));
    EXPECT_EQ(card.rates(), (QHash<qint32, Rate>{{10, Rate{1000, 200}}, {11, Rate{250, 0}}}));
    ASSERT_TRUE(traffic->wake(5.0));
    EXPECT_EQ(card.rates(), (QHash<qint32, Rate>{{11, Rate{200, 0}}, {12, Rate{0, 100}}}));
    ASSERT_TRUE(traffic->wake(5.0));
    EXPECT_EQ(card.rates(), (QHash<qint32, Rate>{{10, Rate{100, 0}}}));
    ASSERT_EQ(card.shownRows().size(), 1);
    EXPECT_EQ(card.shownRows()[0].key, "pid:10");
}

TEST_F(NetworkByAppCardTest, UnreadableTrafficKeepsMeasuringEveryTwoSeconds)
{
    NetworkByAppCard card(model().passes(), traffic);
    card.show();
    ASSERT_TRUE(traffic->wake(2.0));
    ASSERT_TRUE(traffic->wake(2.0));
    EXPECT_EQ(takeCalls(), (QStringList{"read", "sleep 2000", "read", "sleep 2000", "read", "sleep 2000"}));
    EXPECT_EQ(card.statusText(), "Measuring\u2026");
}

TEST_F(NetworkByAppCardTest, AReadingThatEndsAfterTheCardIsGoneTouchesNothing)
{
    traffic->holdReads = true;
    auto *card = new NetworkByAppCard(model().passes(), traffic);
    card->show();
    EXPECT_EQ(takeCalls(), QStringList{"read"});
    delete card;
    traffic->readings = {{{10, Counter{1, 1}}}};
    traffic->releaseRead();
    EXPECT_TRUE(traffic->calls.isEmpty()); // the loop ended without another sleep
}

namespace {

// Waits for the child's one-byte message.
bool expectByte(int fd, char wanted)
{
    char c = 0;
    return ::read(fd, &c, 1) == 1 && c == wanted;
}

void pause(long ms)
{
    const timespec t{0, ms * 1000000};
    ::nanosleep(&t, nullptr);
}

// The child: connects, waits for the word, sends `bytes`, waits until the
// peer has acknowledged them all, says so, and waits to be told to end.
// Only async-signal-safe calls after fork.
[[noreturn]] void childSender(sockaddr_in address, int toChild, int fromChild, const char *data, int bytes)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        ::_exit(1);
    (void)!::write(fromChild, "c", 1);
    char word = 0;
    if (::read(toChild, &word, 1) != 1)
        ::_exit(1);
    for (int sent = 0; sent < bytes;) {
        const ssize_t n = ::send(s, data + sent, size_t(bytes - sent), MSG_NOSIGNAL);
        if (n <= 0)
            ::_exit(1);
        sent += int(n);
    }
    for (int i = 0; i < 5000; ++i) {
        int queued = -1;
        if (::ioctl(s, SIOCOUTQ, &queued) == 0 && queued == 0)
            break;
        pause(1);
    }
    (void)!::write(fromChild, "s", 1);
    (void)!::read(toChild, &word, 1);
    ::_exit(0);
}

} // namespace

// The card's own source, live: a child of the test sends a known number of
// bytes over loopback between two readings two seconds apart on the clock.
TEST_F(NetworkByAppCardTest, ReportsAChildsLoopbackRateLive)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    constexpr int bytes = 3 * 1024 * 1024;
    const QByteArray data(bytes, 'n');

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        childSender(address, toChild[0], fromChild[1], data.constData(), bytes);
    const auto finish = qScopeGuard([&] {
        (void)!::write(toChild[1], "e", 1);
        ::close(toChild[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
    });
    ASSERT_TRUE(expectByte(fromChild[0], 'c'));
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);

    traffic->passOn = std::make_shared<SystemNetworkTraffic>();
    NetworkByAppCard card(model().passes(), traffic);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return traffic->calls.contains("sleep 2000"); }, 10000)); // the baseline

    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    QByteArray sink(bytes, '\0');
    qsizetype received = 0;
    while (received < bytes) {
        const ssize_t n = ::recv(server, sink.data() + received, size_t(bytes - received), 0);
        ASSERT_GT(n, 0);
        received += n;
    }
    ASSERT_TRUE(expectByte(fromChild[0], 's'));

    ASSERT_TRUE(traffic->wake(2.0));
    ASSERT_TRUE(traffic->calls.contains("sleep 5000")) << traffic->calls.join(", ").toStdString();
    const Rate rate = card.rates().value(child);
    EXPECT_NEAR(rate.outPerSec, bytes / 2.0, bytes / 2.0 * 0.1);
    EXPECT_LT(rate.inPerSec, bytes / 2.0 * 0.1);
    const Rate mine = card.rates().value(qint32(::getpid()));
    EXPECT_NEAR(mine.inPerSec, bytes / 2.0, bytes / 2.0 * 0.1); // the test received them
    ::close(server);
    ::close(listener);
    ::close(fromChild[0]);
    ::close(fromChild[1]);
    ::close(toChild[0]);
}
