/*
 * Checks a fixed-capacity buffer that drops its oldest element when full, along with its JSON
 * form. The tests compare elements(), which lists from oldest to newest wherever the storage has
 * wrapped. Encoding writes the capacity and that list; decoding reads them back through a caller's
 * function or the element type's own one, and yields nothing when the capacity or a kept element
 * is bad. A counting decoder also shows that dropped elements cost no decoding.
 */
#include "Core/RingBuffer.h"
#include "Core/JsonValue.h"
#include "common/Table.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Core;

namespace {

using Ring = RingBuffer<int>;

QJsonValue encodeInt(int v) { return QJsonValue(v); }

// Strict on purpose for the tables below: text or a fraction gives nullopt, which then makes the
// whole ring fail to decode.
std::optional<int> decodeInt(const QJsonValue &v) { return Json::integerAs<int>(v); }

// Text that does not parse, or whose root is an array, gives an empty object here. Such rows
// therefore reach fromJson as an object that lacks both keys.
std::optional<Ring> decode(const char *json)
{
    return Ring::fromJson(QJsonDocument::fromJson(json).object(), decodeInt);
}

// QJsonObject keeps its keys sorted, so the compact text always has capacity before elements and
// can be compared literally.
QByteArray encode(const Ring &ring) { return QJsonDocument(ring.toJson(encodeInt)).toJson(QJsonDocument::Compact); }

// An element type with its own JSON form, as stored histories have.
struct Tagged {
    QString tag;
    QJsonValue toJson() const { return tag; }
    // With toJson, this is what the ring uses when it is encoded or decoded without a function
    // argument.
    static std::optional<Tagged> fromJson(const QJsonValue &v)
    {
        // toString gives an empty string for a value that is not text, so without this check a
        // number would decode as an empty tag.
        if (!v.isString())
            return std::nullopt;
        return Tagged{v.toString()};
    }
    friend bool operator==(const Tagged &, const Tagged &) = default;
};

} // namespace

TEST(RingBuffer, FullBufferDropsTheOldest)
{
    Ring ring(3);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.first(), std::nullopt);
    EXPECT_EQ(ring.last(), std::nullopt);
    EXPECT_TRUE(ring.elements().isEmpty());

    // The sequence is longer than the capacity: 1 and 2 are pushed out within this single call.
    ring.appendContentsOf(QList<int>{1, 2, 3, 4, 5});
    EXPECT_EQ(ring.elements(), (QList<int>{3, 4, 5}));
    EXPECT_EQ(ring.first(), 3);
    EXPECT_EQ(ring.last(), 5);
    EXPECT_EQ(ring.count(), 3);
    EXPECT_EQ(ring.capacity(), 3);
    EXPECT_FALSE(ring.isEmpty());
}

TEST(RingBuffer, AppendingOneByOneMatchesAppendingASequence)
{
    // With capacity 4, the lengths 0 to 9 cover an empty, a partly filled and an exactly full
    // ring, and then more than two full rounds of overwriting.
    for (int n = 0; n <= 9; ++n) {
        Ring single(4), batch(4);
        QList<int> values;
        for (int i = 0; i < n; ++i) {
            single.append(i);
            values.append(i);
        }
        batch.appendContentsOf(values);
        EXPECT_EQ(single.elements(), batch.elements()) << n;
        // The expected tail is the last four values: for n = 6, mid(2) of 0 to 5 gives 2, 3, 4, 5.
        // The max keeps the start at 0 while n is below 4.
        EXPECT_EQ(single.elements(), values.mid(std::max(0, n - 4))) << n;
        EXPECT_EQ(single.count(), std::min(n, 4)) << n;
    }
}

TEST(RingBuffer, CapacityOneKeepsOnlyTheNewest)
{
    // With one slot, the oldest and the newest element are the same, and every append after the
    // first replaces it.
    Ring ring(1);
    for (int v : {7, 8, 9}) {
        ring.append(v);
        EXPECT_EQ(ring.first(), v);
        EXPECT_EQ(ring.last(), v);
        EXPECT_EQ(ring.count(), 1);
    }
}

TEST(RingBuffer, RemoveAllKeepsTheCapacity)
{
    Ring ring(3);
    // Four values in three slots make the ring wrap before it is cleared, so a start position left
    // over from before would show up in the checks after the next append.
    ring.appendContentsOf(QList<int>{1, 2, 3, 4});
    ring.removeAll();
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.capacity(), 3);
    ring.append(10);
    EXPECT_EQ(ring.elements(), QList<int>{10});
    EXPECT_EQ(ring.first(), 10);
    EXPECT_EQ(ring.last(), 10);
}

TEST(RingBuffer, CopiesAreIndependent)
{
    Ring a(2);
    a.append(1);
    Ring b = a;
    // Two appends to the copy fill it and then overwrite its oldest value, 1. The original must
    // still hold that 1.
    b.append(2);
    b.append(3);
    EXPECT_EQ(a.elements(), QList<int>{1});
    EXPECT_EQ(b.elements(), (QList<int>{2, 3}));
}

TEST(RingBuffer, EncodesOldestFirstAndDecodesNormalised)
{
    Ring ring(3);
    ring.appendContentsOf(QList<int>{1, 2, 3, 4, 5}); // head has wrapped
    EXPECT_EQ(encode(ring), R"({"capacity":3,"elements":[3,4,5]})");

    // Goes through QJsonObject without text in between, so this checks the two conversions alone.
    const auto decoded = Ring::fromJson(ring.toJson(encodeInt), decodeInt);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->elements(), ring.elements());
    EXPECT_EQ(decoded->capacity(), 3);
    // Normalised: the next append still pushes out the oldest.
    auto next = *decoded;
    next.append(6);
    EXPECT_EQ(next.elements(), (QList<int>{4, 5, 6}));
}

TEST(RingBuffer, DecodingKeepsTheNewestElementsWithinTheStoredCapacity)
{
    struct Row {
        const char *json;
        qint64 capacity;
        QList<int> elements;
    };
    // A capacity of 2.0 counts as whole and an unknown key is ignored. 1000000 is the largest
    // capacity accepted, as the next test refuses 1000001. When the list is longer than the
    // capacity, its end is kept: capacity 2 with 1, 2, 3 leaves 2, 3.
    TestTable::forEach<Row>({{R"({"capacity": 2, "elements": [1, 2, 3]})", 2, {2, 3}},
                             {R"({"capacity": 5, "elements": []})", 5, {}},
                             {R"({"capacity": 5, "elements": [1, 2]})", 5, {1, 2}},
                             {R"({"capacity": 2.0, "elements": [1], "extra": true})", 2, {1}},
                             {R"({"capacity": 1000000, "elements": [9]})", 1000000, {9}},
                             // Dropped elements are never decoded, so a bad one is no fault.
                             {R"({"capacity": 1, "elements": ["x", 2]})", 1, {2}}},
                            [](const Row &r) {
                                const auto ring = decode(r.json);
                                ASSERT_TRUE(ring);
                                EXPECT_EQ(ring->capacity(), r.capacity);
                                EXPECT_EQ(ring->elements(), r.elements);
                                EXPECT_EQ(ring->count(), r.elements.size());
                            });
}

TEST(RingBuffer, MalformedOrHostileJsonDecodesToNothing)
{
    struct Row {
        const char *name;
        const char *json;
    };
    // In the row with a bad element among those kept, capacity 2 keeps "x" and 2, so the text is
    // decoded and fails. That is the counterpart of the row above where the bad element falls
    // outside the kept tail.
    TestTable::forEach<Row>(
        {
            {"empty document", ""},
            {"truncated", R"({"capacity": 3, "elements": [1, 2)"},
            {"not an object", R"([1, 2, 3])"},
            {"missing capacity", R"({"elements": [1]})"},
            {"missing elements", R"({"capacity": 3})"},
            {"capacity as text", R"({"capacity": "3", "elements": []})"},
            {"fractional capacity", R"({"capacity": 2.5, "elements": []})"},
            {"elements not an array", R"({"capacity": 3, "elements": {"0": 1}})"},
            {"element of the wrong type", R"({"capacity": 3, "elements": [1, "2"]})"},
            {"bad element among those kept", R"({"capacity": 2, "elements": [1, "x", 2]})"},
            {"zero capacity", R"({"capacity": 0, "elements": []})"},
            {"negative capacity", R"({"capacity": -5, "elements": [1]})"},
            {"capacity above the bound", R"({"capacity": 1000001, "elements": [1]})"},
            {"enormous capacity", R"({"capacity": 9223372036854775807, "elements": [1]})"},
            {"capacity beyond 64 bits", R"({"capacity": 1e300, "elements": [1]})"},
        },
        [](const Row &r) { EXPECT_EQ(decode(r.json), std::nullopt); });
}

TEST(RingBuffer, AHostileListCostsOnlyWhatIsKept)
{
    QJsonArray many;
    for (int i = 0; i < 100000; ++i)
        many.append(i);
    const QJsonObject json{{"capacity", 3}, {"elements", many}};
    int decoded = 0;
    // Counts the calls while decoding as usual, so the work done can be checked as well as the
    // result.
    const auto counting = [&decoded](const QJsonValue &v) {
        ++decoded;
        return decodeInt(v);
    };

    const auto ring = Ring::fromJson(json, counting);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->elements(), (QList<int>{99997, 99998, 99999}));
    EXPECT_EQ(decoded, 3);

    // A reader keeping fewer than the stored capacity decodes fewer still.
    decoded = 0;
    // The stored capacity would admit the whole list, so only the limit of 2 keeps the count down.
    const QJsonObject roomy{{"capacity", 1000000}, {"elements", many}};
    EXPECT_EQ(Ring::newestFromJson(roomy, 2, counting), (QList<int>{99998, 99999}));
    EXPECT_EQ(decoded, 2);
    // The smaller of the limit and the stored capacity wins: 10 are asked for, but a ring of 3
    // yields 3.
    EXPECT_EQ(Ring::newestFromJson(json, 10, counting), (QList<int>{99997, 99998, 99999}));
    // The limit does not excuse a bad document: a zero capacity is refused, and so is an element
    // of the wrong type within the newest two.
    EXPECT_EQ(Ring::newestFromJson(QJsonObject{{"capacity", 0}, {"elements", many}}, 2, counting), std::nullopt);
    EXPECT_EQ(Ring::newestFromJson(QJsonObject{{"capacity", 3}, {"elements", QJsonArray{1, "x"}}}, 2, counting),
              std::nullopt);
}

TEST(RingBuffer, ElementTypesWithTheirOwnJsonForm)
{
    RingBuffer<Tagged> ring(2);
    ring.appendContentsOf(QList<Tagged>{{"a"}, {"b"}, {"c"}});
    const QJsonObject json = ring.toJson();
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact), R"({"capacity":2,"elements":["b","c"]})");
    const auto decoded = RingBuffer<Tagged>::fromJson(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->elements(), (QList<Tagged>{{"b"}, {"c"}}));
}

TEST(RingBufferDeathTest, CapacityBelowOneIsAProgrammingError)
{
    // The threadsafe style runs the test binary afresh for the dying statement instead of going on
    // in a forked copy, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern that the error output of the dying process has to match, so
    // a crash for another reason does not pass.
    EXPECT_DEATH(Ring(0), "capacity");
}
