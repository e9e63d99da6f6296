/*
 * Checks the sidebar from its arithmetic up to its painting. The first tests call static helpers
 * with plain numbers. The later ones build a Sidebar or single rows from the shared model's
 * feature catalog, then click, feed memory figures or swap the palette and look at the result.
 * Clicks land in the shared window state, so the test that reads the selection resets it before
 * building its sidebar.
 */
#include "Ferrowick/shell/Sidebar.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "PaintCounter.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QApplication>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

TEST(Sidebar, GaugeFillWidth)
{
    struct Row {
        const char *name;
        qreal track;
        quint64 used, total;
        qreal expected;
    };
    const quint64 GiB = 1ull << 30, MiB = 1ull << 20;
    // The width is track × used / total, rounded, with a floor of 6. 1 MiB of 16 GiB on a track of
    // 160 is about 0.01, so it becomes 6; 101 × 1/2 = 50.5 gives 51 and 100 × 4/9 = 44.4 gives 44.
    // A total of 0 must also end at the floor.
    TestTable::forEach<Row>(
        {
            {"half of 160", 160, 8 * GiB, 16 * GiB, 80},
            {"tiny share keeps the minimum", 160, MiB, 16 * GiB, 6},
            {"total 0", 160, 0, 0, 6},
            {"full", 168, 16 * GiB, 16 * GiB, 168},
            {"half rounds away from zero", 101, 1, 2, 51},
            {"just under half rounds down", 100, 4, 9, 44},
        },
        [](const Row &r) { EXPECT_EQ(Sidebar::gaugeFillWidth(r.track, r.used, r.total), r.expected); });
}

TEST(Sidebar, MemoryTextAndHelp)
{
    const quint64 GiB = 1ull << 30;
    EXPECT_EQ(Sidebar::memoryText(0, 0), "0.0 GB / 0.0 GB");
    // Multiplying before dividing keeps the fraction: 123 / 10 on its own would be 12 in integers.
    // The text divides by 2^30, although its unit reads GB.
    EXPECT_EQ(Sidebar::memoryText(GiB * 123 / 10, 32 * GiB), "12.3 GB / 32.0 GB");
    EXPECT_EQ(Sidebar::pressureHelp(Core::PressureLevel::warning), "Memory pressure: Warning");
    EXPECT_EQ(Sidebar::pressureHelp(Core::PressureLevel::normal), "Memory pressure: Normal");
    EXPECT_EQ(Sidebar::pressureHelp(Core::PressureLevel::critical), "Memory pressure: Critical");
}

TEST(Sidebar, RowsAndMemoryCardWriteTheSelection)
{
    AppModel &model = freshSharedModel();
    // With no selection stored, the overview row is the one marked, as the check after show()
    // expects.
    sharedWindowState().setSelection(std::nullopt);
    Sidebar sidebar(sharedWindowState(), model.get<FeatureCatalog>());
    sidebar.resize(Sidebar::columnWidth, 700);
    sidebar.show();
    EXPECT_TRUE(sidebar.item(Section::overview)->isSelected());

    QTest::mouseClick(sidebar.item(Section::projects), Qt::LeftButton);
    EXPECT_EQ(sharedWindowState().selection(), Section::projects);
    EXPECT_TRUE(sidebar.item(Section::projects)->isSelected());
    QTest::mouseClick(sidebar.item(Section::projects), Qt::LeftButton); // again: stays selected
    EXPECT_TRUE(sidebar.item(Section::projects)->isSelected());
    EXPECT_FALSE(sidebar.item(Section::overview)->isSelected());

    Core::MemoryStats memory = Core::MemoryStats::zero;
    memory.pressure = Core::PressureLevel::warning;
    sidebar.setMemory(memory);
    EXPECT_EQ(sidebar.memoryCard()->toolTip(), "Memory pressure: Warning");
    // The card is also a way to navigate: a click on it selects the memory section just as a row
    // would.
    QTest::mouseClick(sidebar.memoryCard(), Qt::LeftButton);
    EXPECT_EQ(sharedWindowState().selection(), Section::memory);
}

TEST(Sidebar, ShortcutHintsFollowTheSectionDigits)
{
    const FeatureCatalog &pages = freshSharedModel().get<FeatureCatalog>();
    // Rows are built here without a Sidebar. The result of page() is dereferenced unchecked, so
    // both sections need a page in the catalog.
    SidebarItem first(*pages.page(Section::overview), pages.shortcut(Section::overview));
    SidebarItem last(*pages.page(Section::guardTab), pages.shortcut(Section::guardTab));
    EXPECT_EQ(first.shortcutHint(), "Ctrl+1");
    EXPECT_EQ(last.shortcutHint(), "Ctrl+9");
}

TEST(Sidebar, RowsFollowAnAppearanceChange)
{
    AppModel &model = freshSharedModel();
    const QPalette before = QApplication::palette();
    Sidebar sidebar(sharedWindowState(), model.get<FeatureCatalog>());
    sidebar.resize(Sidebar::columnWidth, 700);
    sidebar.show();
    QPalette changed = before;
    changed.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.item(Section::memory)->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
    // The palette belongs to the whole application, so later tests would inherit the changed
    // colour. A failed EXPECT does not leave the test, so this line still runs.
    QApplication::setPalette(before);
}

// The memory card repaints only when what it shows changes: the figures to
// one decimal, the gauge or the pressure.
TEST(Sidebar, MemoryCardRepaintsOnlyForAVisibleChange)
{
    constexpr quint64 GiB = 1ull << 30;
    AppModel &model = freshSharedModel();
    Core::MemoryStats memory = Core::MemoryStats::zero;
    memory.total = 16 * GiB;
    memory.used = 8 * GiB;
    Sidebar sidebar(sharedWindowState(), model.get<FeatureCatalog>());
    sidebar.setMemory(memory);
    sidebar.resize(Sidebar::columnWidth, 700);
    sidebar.show();
    // Without an exposed window nothing is painted, and a count of 0 below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) // the change, then the paint it asks for
            QCoreApplication::processEvents();
    };
    settle();
    // Attached after settling, so the paints of the first showing are not counted.
    PaintCounter card(sidebar.memoryCard());

    // 4 MiB is 0.004 GiB, so 8.004 still prints as 8.0, and the fill grows by just 1/4096 of the
    // track.
    memory.used += 4ull << 20; // still 8.0 GB, the gauge moved by a twentieth of a pixel
    sidebar.setMemory(memory);
    settle();
    EXPECT_EQ(card.count, 0);

    // Only the figures and the gauge are painted again, not the whole card.
    PaintCounter painted(sidebar.memoryCard());
    memory.used = 9 * GiB;
    sidebar.setMemory(memory);
    settle();
    EXPECT_GT(card.count, 0);
    // An empty region contains no point, so without this check the two below would pass even if
    // nothing had been recorded.
    EXPECT_FALSE(painted.region.isEmpty());
    EXPECT_FALSE(painted.region.contains(QPoint(2, 2))); // the card's outer corner
    // The title at the left of the figures' row stays as it is.
    EXPECT_FALSE(painted.region.contains(QPoint(34, 36)));
    // And the window shows what a card drawn afresh shows.
    auto shot = [&] { return sidebar.screen()->grabWindow(sidebar.winId()).toImage(); };
    // Taken before the full repaint, so it holds what the partial paint left on screen. Any stale
    // pixel outside the repainted area makes it differ from the second shot.
    const QImage partly = shot();
    sidebar.repaint();
    EXPECT_EQ(partly, shot());
    sidebar.memoryCard()->removeEventFilter(&painted);
}
