/*
 * Checks that settings survive being written and read again, and that a value of the wrong type
 * reads as absent instead of being converted. Values are set through one object and read through a
 * new one on the same path, so they have to pass through the file. Lists get the most attention:
 * they are stored as JSON text, while lists in the settings format's own comma form are still
 * understood. Hand-written files cover text that the store would not produce itself.
 */
#include "Platform/session/UserDefaults.h"

#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed assertion in a helper ends only the helper; the calling test is marked as failed
    // but goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

TEST(UserDefaults, RoundTripsAndRejectsWrongTypes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ferrowick/Ferrowick.conf";
    {
        // The block ends this object before the file is read again.
        Platform::UserDefaults d(path);
        d.set("showDockIcon", false);
        d.set("appearance", "light");
        d.set("projectRoots", QStringList{"/a", "/b"});
        d.set("autoQuitOrphansMinutes", 30);
    }
    Platform::UserDefaults d(path);
    EXPECT_EQ(d.boolValue("showDockIcon"), false);
    EXPECT_EQ(d.stringValue("appearance"), QString("light"));
    EXPECT_EQ(d.stringListValue("projectRoots"), QStringList({"/a", "/b"}));
    EXPECT_EQ(d.integerValue("autoQuitOrphansMinutes"), 30);
    // A missing key gives no value, not false, so a caller can tell the two apart and apply its
    // own default.
    EXPECT_EQ(d.boolValue("missing"), std::nullopt);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // "yes" is not accepted as a bool, and 3.5 is neither rounded nor cut to 3.
    f.write("[General]\nshowDockIcon=yes\nautoQuitOrphansMinutes=3.5\n");
    // Closing flushes the text, which has to be on disk before the next object reads it.
    f.close();
    Platform::UserDefaults hand(path);
    EXPECT_EQ(hand.boolValue("showDockIcon"), std::nullopt);
    EXPECT_EQ(hand.integerValue("autoQuitOrphansMinutes"), std::nullopt);
}

TEST(UserDefaults, ListsRoundTripInAFormNoStringHas)
{
    struct Row {
        const char *name;
        QStringList list;
    };
    // The awkward items hold characters that mean something to the settings format or to JSON, and
    // two of them look like encoded values themselves: "@Invalid()" and a JSON array.
    TestTable::forEach<Row>(
        {
            {"empty", {}},
            {"one item", {"org.example.Chat"}},
            {"one empty item", {""}},
            {"many", {"/a", "/b", "/c"}},
            {"awkward items",
             {"a, b", "say \"hi\"", "back\\slash", "semi;colon", " padded ", "@Invalid()", "[\"x\"]", "line\nbreak",
              "\u00fcber"}},
        },
        [](const Row &row) {
            QTemporaryDir dir;
            const QString path = dir.path() + "/Ferrowick/Ferrowick.conf";
            // The temporary object is gone at the end of the statement, so the next line reads
            // what it left on disk.
            Platform::UserDefaults(path).set("meetingApps", row.list);
            const Platform::UserDefaults d(path);
            EXPECT_EQ(d.stringListValue("meetingApps"), row.list);
            // Stored as JSON text: a list of one item is not a plain string.
            const QVariant stored = d.value("meetingApps");
            EXPECT_EQ(stored.typeId(), QMetaType::QString);
            EXPECT_TRUE(QJsonDocument::fromJson(stored.toString().toUtf8()).isArray())
                << stored.toString().toStdString();
        });
}

TEST(UserDefaults, OnlyAnArrayOfStringsOrAnOlderListReadsAsAList)
{
    struct Row {
        const char *name;
        QByteArray line; // as it stands in the file
        std::optional<QStringList> list;
    };
    using L = QStringList;
    // The settings format is decoded before the JSON. In the "array" row the outer quotes and
    // backslashes go first, leaving ["a","b, c"], which then parses to two items. Without the
    // outer quotes the comma would split the text into a settings list; an array of one has no
    // comma and needs none. The "bytes" row holds valid JSON but is refused for its type.
    TestTable::forEach<Row>(
        {
            // A plain string, and a list of one item as older versions wrote
            // it: the file holds the same text for both.
            {"plain string", "k=org.example.Chat", std::nullopt},
            {"string with a comma", R"(k="a, b")", std::nullopt},
            {"empty string", "k=", std::nullopt},
            {"number", "k=3", std::nullopt},
            // Older versions wrote longer lists as QSettings lists.
            {"older list", "k=/a, /b", L{"/a", "/b"}},
            {"older list, quoted item", R"(k="/x, y", /z)", L{"/x, y", "/z"}},
            {"older empty list", "k=@Invalid()", L{}},
            {"array", R"(k="[\"a\",\"b, c\"]")", L{"a", "b, c"}},
            {"array of one", R"(k=[\"a\"])", L{"a"}},
            {"empty array", "k=[]", L{}},
            {"other elements dropped", R"(k="[1,\"a\",null,true,[\"b\"],{\"c\":1}]")", L{"a"}},
            {"object", R"(k="{\"a\":1}")", std::nullopt},
            {"JSON string", R"(k=\"a\")", std::nullopt},
            {"broken JSON", R"(k=[\"a\")", std::nullopt},
            {"bytes", R"(k=@ByteArray([\"a\"]))", std::nullopt},
        },
        [](const Row &row) {
            QTemporaryDir dir;
            const QString path = dir.path() + "/Ferrowick/Ferrowick.conf";
            writeFile(path, "[General]\n" + row.line + "\n");
            EXPECT_EQ(Platform::UserDefaults(path).stringListValue("k"), row.list);
        });
    QTemporaryDir dir;
    // With no file at all the key is absent, which differs from a stored empty list.
    EXPECT_EQ(Platform::UserDefaults(dir.path() + "/Ferrowick/Ferrowick.conf").stringListValue("k"), std::nullopt);
}
