/*
 * Checks that a history sample survives the trip through JSON and that damaged JSON is refused as
 * a whole. sample() builds the valid value, toJson() writes it, and the tests read it back
 * directly, after changing one key, or as an element of a RingBuffer. Equality and hashing are
 * tested too, since the samples are also kept in a QSet.
 */
#include "Core/HistorySample.h"
#include "Core/RingBuffer.h"
#include "common/Table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace Core;

namespace {

HistorySample sample(QHash<QString, quint64> apps = {{"com.example.editor", 1500000000}, {"node", 42}})
{
    // The quarter second is exact in binary, so the tests can compare times without a tolerance.
    // 12345678901 is beyond 32 bits and would expose a narrowing on the way through JSON.
    return HistorySample{Date::fromReference(765432100.25), 12345678901, 4, apps};
}

} // namespace

TEST(HistorySample, JsonForm)
{
    const QJsonObject json = sample().toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(json.keys(), (QStringList{"apps", "pressure", "t", "used"}));
    EXPECT_EQ(json.value("t").toDouble(), 765432100.25);
    EXPECT_EQ(json.value("used").toInteger(), 12345678901);
    EXPECT_EQ(json.value("pressure").toInteger(), 4);
    EXPECT_EQ(json.value("apps").toObject().value("node").toInteger(), 42);
}

TEST(HistorySample, RoundTrip)
{
    // sample({}) passes an empty hash and does not fall back to the default argument, so this also
    // covers a sample without apps.
    for (const HistorySample &s : {sample(), sample({})}) {
        const QByteArray bytes = QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
        // fromJson() returns an optional; an empty one never equals a sample, so a failed decode
        // fails here too.
        EXPECT_EQ(HistorySample::fromJson(QJsonDocument::fromJson(bytes).object()), s) << bytes.constData();
    }
}

TEST(HistorySample, PressureIsKeptAsStored)
{
    // The number is neither checked against a list of levels nor rounded to one: 3 goes in and 3
    // comes out.
    QJsonObject json = sample().toJson();
    json.insert("pressure", 3);
    const auto decoded = HistorySample::fromJson(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pressure, 3);
}

TEST(HistorySample, MalformedJsonDecodesToNothing)
{
    struct Row {
        const char *name;
        const char *key;
        QJsonValue value; // undefined removes the key
    };
    // Each row spoils one key of an otherwise valid sample, so a refusal can be blamed on that
    // key. Byte counts and pressure must be whole numbers, and counts must not be negative; there
    // is no partial result and no default value.
    TestTable::forEach<Row>({{"missing apps", "apps", QJsonValue(QJsonValue::Undefined)},
                             {"missing t", "t", QJsonValue(QJsonValue::Undefined)},
                             {"missing used", "used", QJsonValue(QJsonValue::Undefined)},
                             {"missing pressure", "pressure", QJsonValue(QJsonValue::Undefined)},
                             {"t as text", "t", QJsonValue("2024-01-01")},
                             {"negative used", "used", QJsonValue(-1)},
                             {"fractional used", "used", QJsonValue(1.5)},
                             {"fractional pressure", "pressure", QJsonValue(1.5)},
                             {"apps as array", "apps", QJsonArray{1}},
                             {"app bytes as text", "apps", QJsonObject{{"node", "42"}}},
                             {"negative app bytes", "apps", QJsonObject{{"node", -42}}}},
                            [](const Row &r) {
                                QJsonObject json = sample().toJson();
                                if (r.value.isUndefined())
                                    json.remove(r.key);
                                else
                                    json.insert(r.key, r.value);
                                EXPECT_EQ(HistorySample::fromJson(json), std::nullopt);
                            });
}

TEST(HistorySample, ElementWithoutAppsMakesTheHistoryUndecodable)
{
    QJsonObject broken = sample().toJson();
    broken.remove("apps");
    // One good element beside a broken one: the ring must give nothing at all instead of dropping
    // the bad element and keeping the rest.
    const QJsonObject file{{"capacity", 2880}, {"elements", QJsonArray{sample().toJson(), broken}}};
    EXPECT_EQ(RingBuffer<HistorySample>::fromJson(file), std::nullopt);

    // The same shape with two valid elements decodes, so the refusal above comes from the missing
    // key and not from the capacity or the layout. An empty apps object is valid, a missing one is
    // not.
    const QJsonObject good{{"capacity", 2880}, {"elements", QJsonArray{sample().toJson(), sample({}).toJson()}}};
    const auto ring = RingBuffer<HistorySample>::fromJson(good);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->elements(), (QList<HistorySample>{sample(), sample({})}));
}

TEST(HistorySample, EqualSamplesHashAlike)
{
    // Same apps inserted in another order.
    QHash<QString, quint64> apps;
    apps.insert("node", 42);
    apps.insert("com.example.editor", 1500000000);
    const HistorySample a = sample(), b = sample(apps);
    EXPECT_EQ(a, b);
    // QHash may iterate equal contents in different orders, so the sample's hash must not depend
    // on that order.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, sample({}));
    // a and b collapse into one entry and the sample without apps is the second.
    EXPECT_EQ((QSet<HistorySample>{a, b, sample({})}).size(), 2);
}
