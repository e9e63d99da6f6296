#include "Ferrowick/ui/LogView.h"

#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

namespace {

// A colour drawn over an opaque one.
QColor over(const QColor &top, const QColor &below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The contrast ratio of two opaque colours, as the accessibility guidelines
// define it (small text needs 4.5:1).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// In either appearance, and after switching between them, the placeholder
// and the lines stand out from the well behind them as small text must.
TEST(LogView, TheTextStaysReadableInBothAppearances)
{
    const QPalette saved = QApplication::palette();
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QWidget page;
    auto *view = new LogView(&page);
    for (bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Theme::applyPalette(*app, dark);
        QCoreApplication::processEvents();
        const QPalette p = view->palette();
        const QColor well = over(p.color(QPalette::Window), page.palette().color(QPalette::Window));
        EXPECT_GE(contrast(over(p.color(QPalette::PlaceholderText), well), well), 4.5);
        EXPECT_GE(contrast(over(p.color(QPalette::Text), well), well), 4.5);
    }
    QApplication::setPalette(saved);
}
