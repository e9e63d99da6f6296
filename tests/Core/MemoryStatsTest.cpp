/*
 * Checks the figures derived from a memory reading and its passage through JSON. Decoding is all
 * or nothing: a single missing or ill-typed field yields nullopt rather than a partly filled
 * value. The JSON tests start from sample(), whose figures differ from one another, so two swapped
 * fields would show up in the round trip.
 */
#include "Core/MemoryStats.h"
#include "common/Table.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Core;

namespace {

MemoryStats sample()
{
    // The parts add up: 6000000000 + 2000000000 + 589934592 is the used figure, which is half of
    // the total.
    return MemoryStats{.total = 17179869184,
                       .used = 8589934592,
                       .appMemory = 6000000000,
                       .wired = 2000000000,
                       .compressed = 589934592,
                       .cachedFiles = 4000000000,
                       .swapUsed = 1048576,
                       .pressure = PressureLevel::critical};
}

} // namespace

TEST(MemoryStats, ZeroHasATotalOfOne)
{
    const MemoryStats zero = MemoryStats::zero;
    EXPECT_EQ(zero.total, 1u);
    EXPECT_EQ(zero.used, 0u);
    EXPECT_EQ(zero.pressure, PressureLevel::normal);
    EXPECT_EQ(zero.fractionUsed(), 0.0);
    EXPECT_EQ(zero.free(), 1u);
}

TEST(MemoryStats, DerivedFigures)
{
    struct Row {
        quint64 total, used;
        double fraction;
        quint64 free;
    };
    // A total of 0 gives fraction 0 instead of a division by zero. With used above total the
    // fraction may pass 1 (150 of 100 is 1.5), but free stops at 0, as an unsigned 100 - 150 would
    // wrap.
    TestTable::forEach<Row>(
        {{1000, 250, 0.25, 750}, {0, 0, 0.0, 0}, {0, 5, 0.0, 0}, {100, 150, 1.5, 0}, {100, 100, 1.0, 0}},
        [](const Row &r) {
            MemoryStats s;
            s.total = r.total;
            s.used = r.used;
            EXPECT_DOUBLE_EQ(s.fractionUsed(), r.fraction);
            EXPECT_EQ(s.free(), r.free);
        });
}

TEST(MemoryStats, JsonRoundTripUsesFieldNamesAndRawPressure)
{
    const QJsonObject json = sample().toJson();
    // QJsonObject returns its keys sorted, so this list must stay alphabetical whatever the field
    // order in the struct.
    EXPECT_EQ(json.keys(), (QStringList{"appMemory", "cachedFiles", "compressed", "pressure", "swapUsed", "total",
                                        "used", "wired"}));
    EXPECT_EQ(json.value("pressure").toInteger(), 4);
    EXPECT_EQ(json.value("total").toInteger(), 17179869184);
    EXPECT_EQ(MemoryStats::fromJson(json), sample());

    MemoryStats huge = sample();
    // This is above the qint64 range, so reading it back as a signed integer would not return it.
    huge.total = UINT64_MAX - 2047; // the largest figure a JSON double holds exactly
    EXPECT_EQ(MemoryStats::fromJson(huge.toJson()), huge);
}

TEST(MemoryStats, MalformedJsonDecodesToNothing)
{
    struct Row {
        const char *name;
        const char *key;
        QJsonValue value; // undefined removes the key
    };
    TestTable::forEach<Row>({{"missing used", "used", QJsonValue(QJsonValue::Undefined)},
                             {"missing pressure", "pressure", QJsonValue(QJsonValue::Undefined)},
                             {"text figure", "wired", QJsonValue("12")},
                             {"fraction", "compressed", QJsonValue(1.5)},
                             {"negative", "swapUsed", QJsonValue(-1)},
                             {"null", "total", QJsonValue(QJsonValue::Null)},
                             {"pressure position", "pressure", QJsonValue(0)},
                             {"pressure three", "pressure", QJsonValue(3)},
                             {"pressure text", "pressure", QJsonValue("critical")}},
                            [](const Row &r) {
                                // Each row spoils one field of an otherwise valid object, so that
                                // field alone explains the refusal. For pressure, 0 and 3 are
                                // refused because neither is the raw value of a level.
                                QJsonObject json = sample().toJson();
                                if (r.value.isUndefined())
                                    json.remove(r.key);
                                else
                                    json.insert(r.key, r.value);
                                EXPECT_EQ(MemoryStats::fromJson(json), std::nullopt);
                            });
    EXPECT_EQ(MemoryStats::fromJson(QJsonValue(QJsonArray{})), std::nullopt);
    // The cut-off text fails to parse, and object() on the resulting null document is empty, so
    // this is the case with no fields at all.
    EXPECT_EQ(MemoryStats::fromJson(QJsonDocument::fromJson(R"({"total": 1, "used": )").object()), std::nullopt);
}
