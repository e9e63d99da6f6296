/*
 * Checks the snapshot handed to a widget as JSON: when a new one differs enough from the last to
 * matter, what the encoded form looks like, and which input decode() accepts. Nearly all tests
 * start from base(), whose round figures make the thresholds easy to read, and alter a copy.
 * Decoding is all or nothing: one bad field, even in a nested app or server, yields no snapshot,
 * while unknown keys are ignored.
 */
#include "Core/WidgetSnapshot.h"
#include "common/Table.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace Core;

namespace {

// Both totals are 100000, so 1000 units of memory or disk are one percent. Each call builds a
// fresh value, so a test can change its copy freely.
WidgetSnapshot base()
{
    return WidgetSnapshot{Date::fromReference(1000),
                          50000,
                          100000,
                          0,
                          40000,
                          100000,
                          {{"Editor", 3000}, {"Browser", 2000}},
                          {{3000, "web", true}, {5432, "postgres", true}}};
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

TEST(WidgetSnapshot, Constants)
{
    // The literals are repeated here on purpose, so that changing either constant fails a test.
    EXPECT_EQ(WidgetSnapshot::fileName, "widget.json");
    EXPECT_EQ(WidgetSnapshot::appGroup, "dev.ferrowick.Ferrowick");
}

TEST(WidgetSnapshot, FractionUsed)
{
    WidgetSnapshot s = base();
    EXPECT_DOUBLE_EQ(s.fractionUsed(), 0.5);
    // A total of 0 must give 0 instead of a division by zero.
    s.memoryTotal = 0;
    EXPECT_EQ(s.fractionUsed(), 0.0);
}

// Pressure, the servers and the order of the app names count on any change. Memory and disk count
// only from two percent of their total, in either direction: 1999 of 100000 is ignored and 2000 is
// not. The time and the apps' byte figures never count by themselves.
TEST(WidgetSnapshot, DiffersMeaningfully)
{
    struct Row {
        const char *name;
        std::function<void(WidgetSnapshot &)> change;
        bool differs;
    };
    TestTable::forEach<Row>(
        {
            {"identical", [](WidgetSnapshot &) {}, false},
            {"ten minutes later", [](WidgetSnapshot &s) { s.at = s.at.addingTimeInterval(600); }, false},
            {"pressure", [](WidgetSnapshot &s) { s.pressure = 1; }, true},
            {"server health flipped", [](WidgetSnapshot &s) { s.servers[1].healthy = false; }, true},
            {"servers reordered", [](WidgetSnapshot &s) { std::swap(s.servers[0], s.servers[1]); }, true},
            {"server renamed", [](WidgetSnapshot &s) { s.servers[0].name = "api"; }, true},
            {"server removed", [](WidgetSnapshot &s) { s.servers.removeLast(); }, true},
            {"app bytes only",
             [](WidgetSnapshot &s) {
                 // Both figures change a lot but the order of the apps stays the same, so nothing
                 // is reported.
                 s.topApps[0].bytes = 9;
                 s.topApps[1].bytes = 1;
             },
             false},
            {"apps reordered", [](WidgetSnapshot &s) { std::swap(s.topApps[0], s.topApps[1]); }, true},
            {"app added",
             [](WidgetSnapshot &s) {
                 s.topApps.append({"Chat", 1});
             },
             true},
            {"memory +1999 of 100000", [](WidgetSnapshot &s) { s.memoryUsed += 1999; }, false},
            {"memory +2000 of 100000", [](WidgetSnapshot &s) { s.memoryUsed += 2000; }, true},
            {"memory -2000 of 100000", [](WidgetSnapshot &s) { s.memoryUsed -= 2000; }, true},
            {"memory -1999 of 100000", [](WidgetSnapshot &s) { s.memoryUsed -= 1999; }, false},
            {"disk +1999", [](WidgetSnapshot &s) { s.diskFree += 1999; }, false},
            {"disk +2000", [](WidgetSnapshot &s) { s.diskFree += 2000; }, true},
            {"disk -2000", [](WidgetSnapshot &s) { s.diskFree -= 2000; }, true},
            {"totals alone",
             [](WidgetSnapshot &s) {
                 // The shares shift by far less than two percent, and the totals themselves are
                 // not compared.
                 s.memoryTotal = 100001;
                 s.diskTotal = 99999;
             },
             false},
            {"memory total 0: disk decides (steady)",
             [](WidgetSnapshot &s) {
                 // Memory falls from 50000 to 0, yet this is no difference: without a total there
                 // is no share to compare, so memory is left out.
                 s.memoryTotal = 0;
                 s.memoryUsed = 0;
             },
             false},
            {"memory total 0: disk decides (moved)",
             [](WidgetSnapshot &s) {
                 s.memoryTotal = 0;
                 s.memoryUsed = 0;
                 // Five percent of the disk total is enough alone while memory is left out.
                 s.diskFree += 5000;
             },
             true},
            {"both totals 0",
             [](WidgetSnapshot &s) {
                 // With neither total usable, even diskFree dropping from 40000 to 0 goes
                 // unreported.
                 s.memoryTotal = 0;
                 s.diskTotal = 0;
                 s.diskFree = 0;
             },
             false},
        },
        [](const Row &row) {
            // The changed snapshot is the newer one and asks about the earlier, so a zero total in
            // these rows belongs to the newer side.
            WidgetSnapshot next = base();
            row.change(next);
            EXPECT_EQ(next.differsMeaningfully(base()), row.differs);
        });
    // With no earlier snapshot to compare against, the first one always counts as different.
    EXPECT_TRUE(base().differsMeaningfully(std::nullopt));
}

TEST(WidgetSnapshot, PlaceholderValues)
{
    const WidgetSnapshot &p = WidgetSnapshot::placeholder();
    // Equal addresses show that both calls return a reference to one shared object, not a new one
    // each time.
    EXPECT_EQ(&p, &WidgetSnapshot::placeholder());
    // The sizes are whole multiples of 1024 cubed: 11 of 16 for memory, 120 of 500 for disk, and
    // 3, 2 and 1 for the apps.
    EXPECT_EQ(p.memoryUsed, 11811160064u);
    EXPECT_EQ(p.memoryTotal, 17179869184u);
    EXPECT_EQ(p.pressure, 0);
    EXPECT_EQ(p.diskFree, 128849018880u);
    EXPECT_EQ(p.diskTotal, 536870912000u);
    EXPECT_EQ(p.topApps,
              (QList<WidgetSnapshot::App>{{"Xcode", 3221225472}, {"Safari", 2147483648}, {"Slack", 1073741824}}));
    EXPECT_EQ(p.servers, (QList<WidgetSnapshot::Server>{{3000, "web", true}, {5432, "postgres", true}}));
}

TEST(WidgetSnapshot, JsonAtIsSecondsSince2001)
{
    WidgetSnapshot s = base();
    // Date holds Unix seconds here, while the JSON counts from 2001-01-01 UTC, which is 978307200
    // in Unix time; the difference of 60 is what must be written.
    s.at = Date{978307260.0}; // 2001-01-01 00:01:00 UTC
    const QJsonObject o = QJsonDocument::fromJson(s.encoded()).object();
    EXPECT_EQ(o.value("at").toDouble(), 60.0);
    EXPECT_EQ(o.value("servers").toArray().at(1).toObject().value("port").toInt(), 5432);
    EXPECT_EQ(o.value("topApps").toArray().at(0).toObject().value("name").toString(), "Editor");
}

TEST(WidgetSnapshot, RoundTripsIncludingHugeFiguresAndFractionalDate)
{
    WidgetSnapshot s = base();
    s.at = Date::fromReference(123.456);
    // This is 2^63 - 1, which a double would round up to 2^63, so the round trip fails if the
    // figure passes through floating point.
    s.memoryTotal = 9223372036854775807u;
    // 2^63 is one more than a signed 64-bit integer can hold, so both directions have to handle
    // the unsigned range.
    s.topApps.append({"Huge", 9223372036854775808u});
    s.pressure = 2;
    EXPECT_EQ(WidgetSnapshot::decode(s.encoded()), s);
}

TEST(WidgetSnapshot, StrictDecoding)
{
    // The unmodified object is the control: the row "as written" must decode, so a failing row
    // fails because of its one change.
    const QJsonObject good = base().toJson();
    struct Row {
        const char *name;
        std::function<void(QJsonObject &)> change;
        bool decodes;
    };
    // Changes one key of the first server, or removes it when the value is undefined. toArray()
    // and toObject() return copies, so the edited server has to be put back into the array and the
    // array back into the object.
    const auto setServer = [](QJsonObject &o, const char *key, const QJsonValue &v) {
        QJsonArray servers = o.value("servers").toArray();
        QJsonObject first = servers.at(0).toObject();
        if (v.isUndefined())
            first.remove(key);
        else
            first.insert(key, v);
        servers.replace(0, first);
        o.insert("servers", servers);
    };
    // The same edit for the first app, with the same need to write both levels back.
    const auto setApp = [](QJsonObject &o, const char *key, const QJsonValue &v) {
        QJsonArray apps = o.value("topApps").toArray();
        QJsonObject first = apps.at(0).toObject();
        if (v.isUndefined())
            first.remove(key);
        else
            first.insert(key, v);
        apps.replace(0, first);
        o.insert("topApps", apps);
    };
    // Types are not converted: a bool is no pressure and 1 is no health flag. Integers must be
    // whole, not negative and within range, so 65535 is the last valid port and 1e20 is too large
    // for diskFree, since 64 bits end near 1.8e19.
    TestTable::forEach<Row>(
        {
            {"as written", [](QJsonObject &) {}, true},
            {"extra key", [](QJsonObject &o) { o.insert("future", "x"); }, true},
            {"extra key in a server", [&](QJsonObject &o) { setServer(o, "scheme", "http"); }, true},
            {"no servers", [](QJsonObject &o) { o.remove("servers"); }, false},
            {"no at", [](QJsonObject &o) { o.remove("at"); }, false},
            {"no diskTotal", [](QJsonObject &o) { o.remove("diskTotal"); }, false},
            {"at as text", [](QJsonObject &o) { o.insert("at", "60"); }, false},
            {"negative memoryUsed", [](QJsonObject &o) { o.insert("memoryUsed", -1); }, false},
            {"fractional memoryTotal", [](QJsonObject &o) { o.insert("memoryTotal", 1.5); }, false},
            {"fractional pressure", [](QJsonObject &o) { o.insert("pressure", 0.5); }, false},
            {"pressure as bool", [](QJsonObject &o) { o.insert("pressure", true); }, false},
            {"diskFree beyond 64 bits", [](QJsonObject &o) { o.insert("diskFree", 1e20); }, false},
            {"topApps not an array", [](QJsonObject &o) { o.insert("topApps", QJsonObject{}); }, false},
            {"app without bytes", [&](QJsonObject &o) { setApp(o, "bytes", QJsonValue::Undefined); }, false},
            {"app bytes negative", [&](QJsonObject &o) { setApp(o, "bytes", -5); }, false},
            {"app name a number", [&](QJsonObject &o) { setApp(o, "name", 7); }, false},
            {"app not an object", [](QJsonObject &o) { o.insert("topApps", QJsonArray{1}); }, false},
            {"port 65535", [&](QJsonObject &o) { setServer(o, "port", 65535); }, true},
            {"port 65536", [&](QJsonObject &o) { setServer(o, "port", 65536); }, false},
            {"port negative", [&](QJsonObject &o) { setServer(o, "port", -1); }, false},
            {"port fractional", [&](QJsonObject &o) { setServer(o, "port", 80.5); }, false},
            {"healthy as number", [&](QJsonObject &o) { setServer(o, "healthy", 1); }, false},
            {"server without name", [&](QJsonObject &o) { setServer(o, "name", QJsonValue::Undefined); }, false},
        },
        [&](const Row &row) {
            // Each row edits its own copy, so changes do not build up from row to row.
            QJsonObject o = good;
            row.change(o);
            EXPECT_EQ(WidgetSnapshot::decode(json(o)).has_value(), row.decodes);
        });
}

// Bad input must end in an empty optional: no data, valid JSON whose root is not an object, a
// document cut in half, text after a complete document, and 5000 open brackets, which are both
// unfinished and very deeply nested.
TEST(WidgetSnapshot, MalformedDocumentsDecodeToNothing)
{
    const QByteArray full = base().encoded();
    for (const QByteArray &data : {QByteArray(), QByteArray("[]"), QByteArray("null"), QByteArray("{"),
                                   full.left(full.size() / 2), full + "garbage", QByteArray(5000, '[')}) {
        // Only the first 40 bytes go into the failure message, which keeps the long bracket input
        // readable.
        SCOPED_TRACE(data.left(40).toStdString());
        EXPECT_FALSE(WidgetSnapshot::decode(data).has_value());
    }
}
