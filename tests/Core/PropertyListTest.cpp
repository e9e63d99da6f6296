/*
 * Exercises the XML property list parser from both sides: one document that uses every value type,
 * then malformed, too deep and exploding input. The helpers build the bytes, PropertyList::parse
 * turns them into an optional Value, and the tests look either into that tree or at its absence.
 * Any fault is expected to refuse the whole document, so no test looks for a partial tree. The
 * tests share no state and can run in any order.
 */
#include "Core/PropertyList.h"
#include "common/Table.h"

#include <cmath>
#include <limits>

using namespace Core;
using PropertyList::Value;

namespace {

// Puts the body on a line of its own between the plist tags, so even a correct document carries
// loose line breaks around its root value, which the parser has to skip.
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Writes all the opening parts first and then all the closing ones: depth 2 with array tags gives
// <array><array></array></array>. An empty close leaves every element open.
QByteArray nested(const char *open, const char *close, int depth)
{
    return QByteArray(open).repeated(depth) + QByteArray(close).repeated(depth);
}

} // namespace

TEST(PropertyList, ReadsEveryType)
{
    const auto root = PropertyList::parse(plist(R"(<dict>
        <!-- a comment between entries -->
        <key>s</key><string>a &amp; b &lt;c&gt; <![CDATA[<raw>]]></string>
        <key>empty</key><string/>
        <key>i</key><integer> -42 </integer>
        <key>hex</key><integer>0x1F</integer>
        <key>min</key><integer>-9223372036854775808</integer>
        <key>r</key><real>2.5e3</real>
        <key>t</key><true/>
        <key>f</key><false></false>
        <key>d</key><date>2001-01-01T00:01:40Z</date>
        <key>bytes</key><data>
            aGVs
            bG8=
        </data>
        <key>list</key><array><string>x</string><integer>1</integer><array/></array>
        <key>inner</key><dict><key>k</key><true/></dict>
        <key>dup</key><string>first</string>
        <key>dup</key><string>last</string>
    </dict>)"));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->isDictionary());
    // Copies the value out. A missing key records a failure and yields a default Value, so the
    // checks that follow still run instead of reading through a null pointer.
    const auto at = [&](const char *key) {
        const Value *v = root->find(key);
        EXPECT_NE(v, nullptr) << key;
        return v ? *v : Value{};
    };
    // Entities, plain text and the CDATA section join into one string, and <raw> stays text
    // because markup has no meaning inside CDATA.
    EXPECT_EQ(at("s").string, "a & b <c> <raw>");
    EXPECT_TRUE(at("empty").isString());
    EXPECT_EQ(at("empty").string, "");
    EXPECT_EQ(at("i").type, Value::Type::integer);
    EXPECT_EQ(at("i").integer, -42);
    EXPECT_EQ(at("hex").integer, 31);
    // The magnitude of this number is one more than the largest qint64, so reading the digits as a
    // positive number first and negating afterwards would overflow.
    EXPECT_EQ(at("min").integer, std::numeric_limits<qint64>::min());
    EXPECT_EQ(at("r").type, Value::Type::real);
    EXPECT_DOUBLE_EQ(at("r").real, 2500.0);
    EXPECT_TRUE(at("t").isBoolean() && at("t").boolean);
    EXPECT_TRUE(at("f").isBoolean() && !at("f").boolean);
    EXPECT_EQ(at("d").type, Value::Type::date);
    // 00:01:40 is 100 seconds past midnight on 2001-01-01, the reference that the date counts
    // from.
    EXPECT_EQ(at("d").date, Date::fromReference(100));
    // The base64 text is split over two indented lines, aGVs for "hel" and bG8= for "lo", so white
    // space inside data has to be ignored.
    EXPECT_EQ(at("bytes").data, "hello");
    ASSERT_EQ(at("list").array.size(), 3);
    EXPECT_EQ(at("list").array[0].string, "x");
    EXPECT_EQ(at("list").array[1].integer, 1);
    EXPECT_TRUE(at("list").array[2].isArray());
    EXPECT_TRUE(at("inner").find("k")->boolean);
    EXPECT_EQ(at("dup").string, "last");
    EXPECT_EQ(root->find("missing"), nullptr);
    EXPECT_EQ(at("s").find("s"), nullptr); // not a dictionary
}

TEST(PropertyList, SpecialRealsAndBareRoot)
{
    // NaN compares unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(PropertyList::parse(plist("<real>nan</real>"))->real));
    EXPECT_EQ(PropertyList::parse(plist("<real>-infinity</real>"))->real, -std::numeric_limits<double>::infinity());
    // A document without the plist wrapper holds its value directly.
    const auto bare = PropertyList::parse("<array><true/></array>");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->array.at(0).boolean);
}

TEST(PropertyList, MalformedInputGivesNothing)
{
    struct Row {
        const char *name;
        QByteArray bytes;
    };
    // The binary row gives its length of 26 because the bytes contain zeros, at which a plain C
    // string would end. The two range rows lie exactly one step outside qint64 on either side, so
    // they fail on size alone and not on form.
    TestTable::forEach<Row>(
        {
            {"empty", ""},
            {"not xml", "Label = tool;"},
            {"binary", QByteArray("bplist00\xd1\x01\x02QaQb\x08\x0b\x0d\x00\x00\x00\x00\x00\x00\x01\x01", 26)},
            {"empty plist", plist("")},
            {"two roots", plist("<string>a</string><string>b</string>")},
            {"unclosed", "<plist><dict><key>a</key><string>x</string>"},
            {"mismatched", "<plist><dict></array></plist>"},
            {"trailing garbage", plist("<true/>") + "<true/>"},
            {"key without value", plist("<dict><key>a</key></dict>")},
            {"value without key", plist("<dict><string>x</string></dict>")},
            {"key outside dict", plist("<key>a</key>")},
            {"key holding element", plist("<dict><key><b/></key><true/></dict>")},
            {"string holding element", plist("<string>a<b/></string>")},
            {"unknown element", plist("<dict><key>a</key><set/></dict>")},
            {"text in array", plist("<array>loose<true/></array>")},
            {"text in true", plist("<true>yes</true>")},
            {"integer with letters", plist("<integer>12abc</integer>")},
            {"integer empty", plist("<integer/>")},
            {"integer fraction", plist("<integer>1.5</integer>")},
            {"integer too large", plist("<integer>9223372036854775808</integer>")},
            {"integer too small", plist("<integer>-9223372036854775809</integer>")},
            {"integer double sign", plist("<integer>--1</integer>")},
            {"real not a number", plist("<real>fast</real>")},
            {"bad date", plist("<date>yesterday</date>")},
            {"bad base64", plist("<data>*not base64*</data>")},
            {"undeclared entity", plist("<string>&nope;</string>")},
        },
        [](const Row &r) { EXPECT_FALSE(PropertyList::parse(r.bytes).has_value()); });
}

TEST(PropertyList, NestingIsCapped)
{
    // Taking the limit from the parser keeps the boundary exact if it changes: cap arrays still
    // parse inside the plist wrapper, one more does not.
    const int cap = PropertyList::maxDepth;
    EXPECT_TRUE(PropertyList::parse(plist(nested("<array>", "</array>", cap))));
    EXPECT_FALSE(PropertyList::parse(plist(nested("<array>", "</array>", cap + 1))));
    EXPECT_FALSE(PropertyList::parse(plist(nested("<dict><key>k</key>", "</dict>", cap + 1))));
    // Far deeper than any stack could recurse: refused, not followed.
    EXPECT_FALSE(PropertyList::parse(plist(nested("<array>", "</array>", 200000))));
    EXPECT_FALSE(PropertyList::parse(plist(nested("<array>", "", 200000))));
}

TEST(PropertyList, EntityExpansionIsBounded)
{
    // Each entity names the one before it eight times, so a12 stands for 16 * 8^12 characters,
    // about 1.1 * 10^12, from a document of little more than a dozen lines. Parsing has to stop
    // early, since expanding it would exhaust memory.
    QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a0 \"xxxxxxxxxxxxxxxx\">\n";
    for (int i = 1; i <= 12; ++i)
        doc +=
            QStringLiteral("<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;\">\n").arg(i).arg(i - 1).toLatin1();
    doc += "]>\n<plist><string>&a12;</string></plist>";
    EXPECT_FALSE(PropertyList::parse(doc).has_value());
}
