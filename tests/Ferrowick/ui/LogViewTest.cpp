#include "Ferrowick/ui/LogView.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QStringList numbered(int count, const QString &prefix = QStringLiteral("line"))
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << prefix + u' ' + QString::number(i);
    return lines;
}
} // namespace

TEST(LogView, ShowsLinesAsPlainTextOrThePlaceholder)
{
    LogView view;
    view.setPlaceholder("No log output.");
    EXPECT_EQ(view.placeholderText(), "No log output.");
    EXPECT_TRUE(view.toPlainText().isEmpty());
    view.setLines({"<b>not bold</b>", "&amp; stays"});
    EXPECT_EQ(view.toPlainText(), "<b>not bold</b>\n&amp; stays");
    EXPECT_TRUE(view.isReadOnly());
}

TEST(LogView, KeepsTabsButEscapesControlAndBidiCharacters)
{
    LogView view;
    view.setLines({QString::fromUtf8("GET /\tok \u202Eevil"), "bell\x07"});
    view.appendLines({QString::fromUtf8("\u2067isolated\u2069\r")}, 10);
    EXPECT_EQ(view.toPlainText(), "GET /\tok \\u202Eevil\nbell\\u0007\n\\u2067isolated\\u2069\\r");
    // What the view was given stays as it was.
    EXPECT_EQ(view.lines().first(), QString::fromUtf8("GET /\tok \u202Eevil"));
}

TEST(LogView, FollowsTheLastLineWhenTheCountChangesOrWhileAtTheBottom)
{
    LogView view;
    view.resize(300, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setLines(numbered(200));
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A ring that keeps its size still scrolls while the reader is at the bottom…
    view.setLines(numbered(200, "next"));
    EXPECT_EQ(bar->value(), bar->maximum());
    // …but not once the reader has scrolled up, until the count changes.
    bar->setValue(0);
    view.setLines(numbered(200, "again"));
    EXPECT_EQ(bar->value(), 0);
    view.setLines(numbered(201));
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Another log opens where it begins; from then on it follows its new lines.
TEST(LogView, ShowingAnotherLogStartsAtTheTop)
{
    LogView view;
    view.resize(300, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.verticalScrollBar();
    view.setLines(numbered(200));
    ASSERT_EQ(bar->value(), bar->maximum());

    view.showLines(numbered(300, "other"));
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view.lines().size(), 300);
    view.appendLines({"new"}, 2000);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A full ring keeps its count: a line arriving while the reader is at the
    // top leaves the view where it is.
    view.showLines(numbered(2000));
    view.appendLines({"newest"}, 2000);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view.lines().size(), 2000);
    EXPECT_EQ(view.lines().last(), "newest");
}
