#include "Platform/net/InetDiag.h"

#include <QFile>

#include <gtest/gtest.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <cstring>

using namespace Platform;

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(FERROWICK_TESTS_DIR "/Platform/net/fixtures/net/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The recorded replies of listener and connection dumps, of both request
// forms: each walks to its end, and every cut of it gives a prefix of the
// whole reply's records and never the end-of-dump.
TEST(InetDiag, WalksRecordedRepliesAndEveryCutOfThem)
{
    for (const char *name :
         {"diag-listen-inet.bin", "diag-listen-inet6.bin", "diag-connections-inet.bin", "sock-diag-tcp4.bin"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = fixture(name);
        ASSERT_FALSE(bytes.isEmpty());
        const InetDiag::Parse whole = InetDiag::parseMessages(bytes);
        EXPECT_TRUE(whole.done);
        EXPECT_FALSE(whole.failed);
        ASSERT_FALSE(whole.records.isEmpty());
        for (const InetDiag::Record &r : whole.records)
            EXPECT_TRUE(r.family == AF_INET || r.family == AF_INET6);
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            const InetDiag::Parse part = InetDiag::parseMessages(QByteArrayView(bytes.constData(), n));
            ASSERT_FALSE(part.done) << "cut at " << n;
            ASSERT_LE(part.records.size(), whole.records.size());
            for (qsizetype i = 0; i < part.records.size(); ++i)
                ASSERT_EQ(part.records[i], whole.records[i]) << "cut at " << n;
        }
    }
}

// Connection dumps carry the counters asked for; listener dumps do not.
TEST(InetDiag, CountersComeOnlyWhenAskedFor)
{
    for (const InetDiag::Record &r : InetDiag::parseMessages(fixture("sock-diag-tcp4.bin")).records) {
        EXPECT_TRUE(r.bytesReceived.has_value());
        EXPECT_TRUE(r.bytesAcked.has_value());
    }
    for (const InetDiag::Record &r : InetDiag::parseMessages(fixture("diag-listen-inet.bin")).records)
        EXPECT_FALSE(r.bytesAcked.has_value());

    const QByteArray plain = InetDiag::request(AF_INET, 1u << 10, false, 5);
    inet_diag_req_v2 body;
    std::memcpy(&body, plain.constData() + sizeof(nlmsghdr), sizeof body);
    EXPECT_EQ(body.idiag_ext, 0);
    EXPECT_EQ(body.idiag_states, 1u << 10);
}

// Notifications are records outside any dump: no end, no sequence, and a
// record of another message type is none.
TEST(InetDiag, NotificationsAreTheSocketRecordsOfAnyRun)
{
    const QByteArray dump = fixture("sock-diag-tcp4.bin");
    const InetDiag::Parse parsed = InetDiag::parseMessages(dump);
    EXPECT_EQ(InetDiag::parseNotifications(dump), parsed.records);

    QByteArray other = dump;
    nlmsghdr header;
    std::memcpy(&header, other.constData(), sizeof header);
    header.nlmsg_type = NLMSG_NOOP;
    std::memcpy(other.data(), &header, sizeof header);
    EXPECT_EQ(InetDiag::parseNotifications(other).size(), parsed.records.size() - 1);
}
