/*
 * Writes a boolean, a string, a list and an integer through one store and reads them back through
 * a second on the same path, then checks how text of the wrong type is read.
 */
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UserDefaults, RoundTripsAndRejectsWrongTypes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ferrowick/Ferrowick.conf";
    {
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
    EXPECT_EQ(d.boolValue("missing"), std::nullopt);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[General]\nshowDockIcon=yes\nautoQuitOrphansMinutes=3.5\n");
    f.close();
    // Values typed by hand are not converted loosely: "yes" does not become true and 3.5 is not
    // rounded to an integer. Both read as absent, just like a missing key.
    Platform::UserDefaults hand(path);
    EXPECT_EQ(hand.boolValue("showDockIcon"), std::nullopt);
    EXPECT_EQ(hand.integerValue("autoQuitOrphansMinutes"), std::nullopt);
}
