/*
 * Checks the text helpers and the strict JSON readers. The text tests cover an order and a
 * lowercase form that do not depend on the locale, the last part of a path, and two ways to make
 * control and direction characters visible. The JSON tests cover whole numbers that must fit their
 * target type, and dates counted from 2001. The functions are called directly on fixed input, so
 * the tests are independent of each other.
 */
#include "Core/Text.h"
#include "Core/Date.h"
#include "Core/JsonValue.h"
#include "common/Table.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Core;

TEST(Text, PlainOrderUsesScalarValuesAfterNormalisation)
{
    struct Row {
        QString a;
        QString b;
        int order; // the sign of plainCompare(a, b)
    };
    // U+1F600 begins with the unit D83D in UTF-16, which is below FFFD, so comparing units would
    // turn that row's result round. Z is 5A and a is 61, which puts Zeta before alpha. The last
    // accented pair differs in form as well as length, so the prefix is only seen after
    // normalisation.
    TestTable::forEach<Row>(
        {
            // A precomposed and a decomposed letter are the same text.
            {QString::fromUtf8("Caf\u00E9"), QString::fromUtf8("Cafe\u0301"), 0},
            {QString::fromUtf8("\u00C5"), QString::fromUtf8("A\u030A"), 0},
            // The angstrom sign is canonically the letter Å.
            {QString::fromUtf8("\u212B"), QString::fromUtf8("\u00C5"), 0},
            // A Hangul syllable and its conjoining letters.
            {QString::fromUtf8("\uD55C"), QString::fromUtf8("\u1112\u1161\u11AB"), 0},
            // Combining marks in either canonical order.
            {QString::fromUtf8("a\u0323\u0302"), QString::fromUtf8("a\u0302\u0323"), 0},
            // Compatibility forms stay apart: only canonical equivalence counts.
            {QString::fromUtf8("\uFB01"), QStringLiteral("fi"), 1},
            // Scalar values, not UTF-16 units: U+1F600 is a surrogate pair.
            {QString::fromUtf8("\uFFFD"), QString::fromUtf8("\U0001F600"), -1},
            // Case-sensitive and not locale-aware.
            {QStringLiteral("Zeta"), QStringLiteral("alpha"), -1},
            {QStringLiteral("B"), QStringLiteral("a"), -1},
            {QStringLiteral("a"), QStringLiteral("ab"), -1},
            {QString::fromUtf8("Cafe\u0301s"), QString::fromUtf8("Caf\u00E9"), 1},
            {QString(), QString(), 0},
        },
        [](const Row &r) {
            const int got = Text::plainCompare(r.a, r.b);
            // Reduces the result to -1, 0 or 1, because only its sign has a meaning.
            EXPECT_EQ((got > 0) - (got < 0), r.order);
            const int back = Text::plainCompare(r.b, r.a);
            // Swapping the arguments must turn the sign round, as sorting relies on the two
            // answers agreeing.
            EXPECT_EQ((back > 0) - (back < 0), -r.order);
            EXPECT_EQ(Text::plainLess(r.a, r.b), r.order < 0);
        });
}

TEST(Text, LowercasingIsFullAndLocaleFree)
{
    EXPECT_EQ(Text::lowercased("ÄBC"), QString::fromUtf8("äbc"));
    // Capital I with dot above lower-cases to i plus a combining dot, in any locale.
    EXPECT_EQ(Text::lowercased(QString::fromUtf8("\u0130")), QString::fromUtf8("i\u0307"));
}

TEST(Text, LastPathComponent)
{
    struct Row {
        const char *name;
        const char *expected;
    };
    // Slashes at the end are dropped before the last part is taken, so /a/b/ gives b. A path of
    // nothing but slashes gives a single one, and an empty path stays empty.
    TestTable::forEach<Row>(
        {{"/a/b/Foo.app", "Foo.app"}, {"/a/b/", "b"}, {"plain", "plain"}, {"/", "/"}, {"//", "/"}, {"", ""}},
        [](const Row &r) {
            EXPECT_EQ(Text::lastPathComponent(r.name), r.expected);
            // The temporary string lives until the end of this statement, so a view into it can be
            // compared here but not kept for later.
            EXPECT_EQ(Text::lastPathComponentView(QString(r.name)), QString(r.expected));
        });
}

TEST(JsonValue, IntegersAreStrict)
{
    // The value of f is 2^64 - 2048, the largest double below 2^64, and f2 is 2^64 itself, the
    // first that no longer fits. 70000 is above the 65535 of a uint16_t.
    const auto doc = QJsonDocument::fromJson(
        R"({"a":3,"b":3.5,"c":-1,"d":"3","e":70000,"f":18446744073709549568,"f2":18446744073709551616,"g":1e300,"h":3.0})");
    const auto o = doc.object();
    EXPECT_EQ(Json::integerAs<int32_t>(o["a"]), 3);
    EXPECT_EQ(Json::integerAs<int32_t>(o["b"]), std::nullopt);
    EXPECT_EQ(Json::integerAs<uint32_t>(o["c"]), std::nullopt);
    EXPECT_EQ(Json::integerAs<int32_t>(o["d"]), std::nullopt);
    EXPECT_EQ(Json::integerAs<uint16_t>(o["e"]), std::nullopt);
    // A missing key gives an undefined value, which reads as no integer and not as zero.
    EXPECT_EQ(Json::integerAs<int32_t>(o["missing"]), std::nullopt);
    EXPECT_EQ(Json::integerAs<int64_t>(o["g"]), std::nullopt);
    // 3.0 has no fraction, so it counts as the integer 3, while 3.5 above is refused and not
    // rounded.
    EXPECT_EQ(Json::integerAs<int32_t>(o["h"]), 3);
    EXPECT_EQ(Json::unsignedInteger(o["f"]), 18446744073709549568ull);
    EXPECT_EQ(Json::unsignedInteger(o["f2"]), std::nullopt);
}

TEST(JsonValue, DatesCountFrom2001)
{
    // 978307200 is the start of 2001 in Unix seconds. Date holds Unix seconds and JSON counts from
    // 2001, so 10.5 is left. The half is exact in binary, which lets the next check compare for
    // equality.
    const Date d{978307200.0 + 10.5};
    EXPECT_DOUBLE_EQ(Json::fromDate(d).toDouble(), 10.5);
    EXPECT_EQ(Json::date(QJsonValue(10.5)), d);
    EXPECT_EQ(Json::date(QJsonValue("10")), std::nullopt);
}

TEST(Text, DisplayableEscapesWhatHidesOrReordersText)
{
    struct Row {
        const char *name;
        QString in;
        QString shown;
        // Differs from shown in the row with a tab only: a log line keeps the tab as it is, while
        // a name shows it as \t.
        QString line;
    };
    // Each row: the text, what a name shows, what a log line shows.
    TestTable::forEach<Row>(
        {
            {"plain text stays", "web-1", "web-1", "web-1"},
            {"other scripts and emoji stay", QString::fromUtf8("caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001F600"),
             QString::fromUtf8("caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001F600"),
             QString::fromUtf8("caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001F600")},
            {"newline, return and tab", "a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\td"},
            {"right-to-left override", QString::fromUtf8("invoice\u202Etxt.exe"), "invoice\\u202Etxt.exe",
             "invoice\\u202Etxt.exe"},
            {"every embedding and override", QString::fromUtf8("\u202A\u202B\u202C\u202D\u202E"),
             "\\u202A\\u202B\\u202C\\u202D\\u202E", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
            {"isolates", QString::fromUtf8("\u2066\u2067\u2068\u2069"), "\\u2066\\u2067\\u2068\\u2069",
             "\\u2066\\u2067\\u2068\\u2069"},
            {"marks", QString::fromUtf8("\u200E\u200F\u061C"), "\\u200E\\u200F\\u061C", "\\u200E\\u200F\\u061C"},
            {"line and paragraph separators", QString::fromUtf8("a\u2028b\u2029"), "a\\u2028b\\u2029",
             "a\\u2028b\\u2029"},
            {"NUL, escape and DEL", QString(QChar(0)) + "\x1b[31m\x7f", "\\u0000\\u001B[31m\\u007F",
             "\\u0000\\u001B[31m\\u007F"},
            {"C1 controls", QString::fromUtf8("\u0080\u0085\u009B\u009F"), "\\u0080\\u0085\\u009B\\u009F",
             "\\u0080\\u0085\\u009B\\u009F"},
            {"neighbours of the ranges stay", QString::fromUtf8(" ~\u00A0\u200D\u2029x\u202F\u2065\u206A"),
             QString::fromUtf8(" ~\u00A0\u200D\\u2029x\u202F\u2065\u206A"),
             QString::fromUtf8(" ~\u00A0\u200D\\u2029x\u202F\u2065\u206A")},
            {"a backslash stays", "C:\\new", "C:\\new", "C:\\new"},
            {"empty", "", "", ""},
        },
        [](const Row &r) {
            // Backslashes are not escaped, so a real newline and a typed backslash followed by n
            // look the same afterwards. The result is for display and cannot be turned back.
            EXPECT_EQ(Text::displayable(r.in), r.shown);
            // The row of neighbours guards the edges of the escaped ranges: U+200D, U+202F, U+2065
            // and U+206A lie right beside escaped characters and must pass unchanged.
            EXPECT_EQ(Text::displayableLine(r.in), r.line);
        });
}

TEST(Text, LiteralMnemonicDoublesAmpersands)
{
    // In Qt labels a single ampersand marks the next letter as a shortcut, and a doubled one shows
    // as a plain ampersand.
    EXPECT_EQ(Text::literalMnemonic("Quit & Uninstall"), "Quit && Uninstall");
    // Each ampersand is doubled on its own, even where two already stand together, so the text has
    // to pass through here exactly once.
    EXPECT_EQ(Text::literalMnemonic("R&&D"), "R&&&&D");
    EXPECT_EQ(Text::literalMnemonic("Plain"), "Plain");
}
