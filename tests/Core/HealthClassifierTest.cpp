/*
 * Runs hand-made probe outcomes through classify() and compares the PortHealth that comes back. A
 * port with a firm service name is settled by its number; otherwise the outcome decides. Refusal,
 * timeout and silence have fixed results, while bytes are judged by how their first 64 begin: an
 * HTTP opening goes by its status number, a few other openings name a service, and the rest count
 * as a plain TCP service. answeredHTTP() works on that result alone, so its test chains both
 * calls.
 */
#include "Core/HealthClassifier.h"
#include "common/Table.h"

#include <limits>

using namespace Core;
using HealthClassifier::ProbeOutcome;

namespace {
// A port no table names, so only the answer decides.
constexpr quint16 devPort = 3000;

// QByteArray(const char *) stops at the first NUL, so this helper suits text replies; the binary
// row further down passes an explicit length instead.
ProbeOutcome answer(const char *bytes) { return ProbeOutcome::bytes(QByteArray(bytes)); }
} // namespace

TEST(HealthClassifier, RequestIsTheFixedHttp10Request)
{
    const QByteArray bytes = HealthClassifier::request().toUtf8();
    // 16 bytes for the request line, 17 for Host, 23 for User-Agent, 19 for Connection and 2 for
    // the empty line that ends the headers make 77. A lost CR or LF shows up here at once.
    EXPECT_EQ(bytes.size(), 77);
    EXPECT_EQ(bytes, QByteArray("GET / HTTP/1.0\r\nHost: localhost\r\nUser-Agent: Ferrowick\r\n"
                                "Connection: close\r\n\r\n"));
}

TEST(HealthClassifier, KnownPortsKeepTheirServiceNameWhateverTheOutcome)
{
    struct Row {
        const char *name;
        quint16 port;
        ProbeOutcome outcome;
        PortHealth expected;
    };
    // A refusal, a silence and even an HTTP 500 reply leave the table's name standing, so the
    // outcome must not override a firm entry. Port 5000 shows the opposite: the same kind of
    // refusal makes it unhealthy.
    TestTable::forEach<Row>(
        {
            {"refused postgres", 5432, ProbeOutcome::refused(), PortHealth::service("Postgres")},
            {"silent redis", 6379, ProbeOutcome::silent(), PortHealth::service("Redis")},
            {"http on a mysql port", 3306, answer("HTTP/1.1 500 Oops"), PortHealth::service("MySQL")},
            // The 5000 entry is only a guess: the outcome decides.
            {"refused 5000", 5000, ProbeOutcome::refused(), PortHealth::unhealthy("Connection refused")},
            {"http on 5000", 5000, answer("HTTP/1.0 200 OK\r\n"), PortHealth::healthy(200)},
        },
        [](const Row &r) { EXPECT_EQ(HealthClassifier::classify(r.port, r.outcome), r.expected); });
}

TEST(HealthClassifier, OutcomesWithoutAnswer)
{
    EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::refused()),
              PortHealth::unhealthy("Connection refused"));
    // Timeout and silence must stay separate outcomes: the first is unhealthy, the second still
    // counts as a running service.
    EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::timeout()), PortHealth::unhealthy("No answer"));
    EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::silent()), PortHealth::service("TCP service"));
}

TEST(HealthClassifier, Answers)
{
    // Expected once a reply has opened as HTTP but its second token is missing or is no number. It
    // stays distinct from the TCP result below, which is for replies that never opened as HTTP.
    const auto bad = PortHealth::unhealthy("Bad status line");
    const auto tcp = PortHealth::service("TCP service");
    struct Row {
        const char *name;
        QByteArray bytes;
        PortHealth expected;
    };
    // Tokens are split at spaces alone, and a run of spaces counts as one separator. Without a
    // reason phrase the token therefore runs over the line break into "Server:" and is no number,
    // while a bare "200" at the end of the data is fine. The number is read as signed 64-bit:
    // 9223372036854775807 fits, one more is a bad status line. Values below 500 are healthy, so
    // 499, 0 and -1 pass and 500 does not.
    TestTable::forEach<Row>(
        {
            {"200 with headers", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", PortHealth::healthy(200)},
            {"404 is healthy", "HTTP/1.1 404 Not Found\r\n", PortHealth::healthy(404)},
            {"503", "HTTP/1.1 503 Service Unavailable\r\n", PortHealth::unhealthy("HTTP 503")},
            {"499", "HTTP/1.1 499 Client Closed\r\n", PortHealth::healthy(499)},
            {"500", "HTTP/1.1 500 Internal Server Error\r\n", PortHealth::unhealthy("HTTP 500")},
            {"1xx", "HTTP/1.1 101 Switching\r\n", PortHealth::healthy(101)},
            {"zero", "HTTP/1.1 0 Odd", PortHealth::healthy(0)},
            {"negative", "HTTP/1.1 -1 Odd", PortHealth::healthy(-1)},
            {"plus sign", "HTTP/1.1 +200 OK", PortHealth::healthy(200)},
            {"largest word", "HTTP/1.1 9223372036854775807 x", PortHealth::unhealthy("HTTP 9223372036854775807")},
            {"smallest word", "HTTP/1.1 -9223372036854775808 x",
             PortHealth::healthy(std::numeric_limits<qint64>::min())},
            {"overflow", "HTTP/1.1 9223372036854775808 x", bad},
            {"no reason phrase, then headers", "HTTP/1.0 200\r\nServer: x\r\n", bad},
            {"exactly version and status", "HTTP/1.0 200", PortHealth::healthy(200)},
            {"two spaces", "HTTP/1.1  200 OK", PortHealth::healthy(200)},
            {"version only", "HTTP/1.1", bad},
            {"version and trailing space", "HTTP/1.1 ", bad},
            {"tab is not a separator", "HTTP/1.1\t200 OK", bad},
            {"sign alone", "HTTP/1.1 + OK", bad},
            {"letters", "HTTP/1.1 OK 200", bad},
            {"non-ascii digits", "HTTP/1.1 \xd9\xa2\xd9\xa0\xd9\xa0 OK", bad},
            {"invalid utf-8 in status",
             "HTTP/1.1 2\xff"
             "0 OK",
             bad},
            {"ssh", "SSH-2.0-OpenSSH_9.6\r\n", PortHealth::service("SSH")},
            {"redis error", "-ERR unknown command 'GET'\r\n", PortHealth::service("Redis")},
            {"redis pong", "+PONG\r\n", PortHealth::service("Redis")},
            {"smtp/ftp greeting", "220 mail ESMTP\r\n", PortHealth::service("SMTP/FTP")},
            {"json", "{\"error\":\"nope\"}", tcp},
            {"binary", QByteArray("\x00\x01\x02\xff", 4), tcp},
            {"empty answer", QByteArray(), tcp},
            {"lower-case http", "http/1.1 200 OK", tcp},
            {"leading space", " HTTP/1.1 200 OK", tcp},
            {"byte-order mark before status line", "\xEF\xBB\xBFHTTP/1.1 200 OK", tcp},
        },
        [](const Row &r) {
            EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::bytes(r.bytes)), r.expected)
                << r.expected.summary().toStdString();
        });
}

TEST(HealthClassifier, OnlyTheFirst64BytesAreRead)
{
    // The status token starts at byte 62: only "20" of "200" is inside the head.
    QByteArray cut = "HTTP/1.1" + QByteArray(54, ' ') + "200 OK\r\n";
    // 8 bytes of version plus 54 spaces give 62. If the padding changed, the token could fall
    // wholly inside or outside the head and the next check would prove nothing about the cut.
    ASSERT_EQ(cut.indexOf("200"), 62);
    EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::bytes(cut)), PortHealth::healthy(20));

    // A token that would run past byte 64 ends at the head's end.
    QByteArray longAnswer = "HTTP/1.0 200" + QByteArray(1000, 'x');
    // "HTTP/1.0 200" fills bytes 0 to 11, so byte 12 is the first x. Turning it into a space
    // closes the token; otherwise it would read "200xxx" and be no number.
    longAnswer[12] = ' ';
    EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::bytes(longAnswer)), PortHealth::healthy(200));

    // A multi-byte character cut at byte 64 is repaired, not rejected.
    QByteArray split = "HTTP/1.1 200 " + QByteArray(50, 'a') + "\xE2\x82\xAC";
    // 13 bytes up to the space after 200, 50 letters and a 3-byte character make 66, so the head
    // ends after the first byte of that character. The status stands well before the damage and
    // must survive it.
    ASSERT_EQ(split.size(), 66);
    EXPECT_EQ(HealthClassifier::classify(devPort, ProbeOutcome::bytes(split)), PortHealth::healthy(200));
}

// The LAN share takes only servers that spoke HTTP, however their answer went.
TEST(HealthClassifier, TellsAnHTTPAnswerFromEverythingElse)
{
    // Shadows the file-wide constant within this test.
    const quint16 devPort = 4321;
    struct Row {
        const char *name;
        ProbeOutcome outcome;
        bool http;
    };
    TestTable::forEach<Row>(
        {
            {"healthy", ProbeOutcome::bytes("HTTP/1.1 200 OK\r\n"), true},
            {"server error", ProbeOutcome::bytes("HTTP/1.1 503 Service Unavailable\r\n"), true},
            {"garbled status line", ProbeOutcome::bytes("HTTP/1.1 abc\r\n"), true},
            {"silent", ProbeOutcome::silent(), false},
            {"no answer", ProbeOutcome::timeout(), false},
            {"refused", ProbeOutcome::refused(), false},
            {"another protocol", ProbeOutcome::bytes("-ERR wrong number of arguments\r\n"), false},
            {"a reason text that only looks like a status", ProbeOutcome::bytes("HTTP 200 OK\r\n"), false},
        },
        [&](const Row &row) {
            // The raw outcome is gone by now, so the PortHealth must be enough to tell the cases
            // apart. Being unhealthy does not settle it: HTTP 503 and a garbled status line count
            // as HTTP, a refusal and a timeout do not.
            EXPECT_EQ(HealthClassifier::answeredHTTP(HealthClassifier::classify(devPort, row.outcome)), row.http);
        });
    // A port without any verdict yet must not pass as an HTTP server.
    EXPECT_FALSE(HealthClassifier::answeredHTTP(PortHealth::unknown()));
    // A known service port is never asked, whatever it would say.
    EXPECT_FALSE(
        HealthClassifier::answeredHTTP(HealthClassifier::classify(5432, ProbeOutcome::bytes("HTTP/1.1 200 OK"))));
}
