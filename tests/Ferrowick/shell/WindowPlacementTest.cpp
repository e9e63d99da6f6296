/*
 * Checks the window geometry with tables of plain sizes and rectangles, so no real screen is
 * needed. The first table covers where a window opens, the second how far its minimum size gives
 * way on a small screen.
 */
#include "Ferrowick/shell/WindowPlacement.h"

#include "common/Table.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, CentresInsideTheAvailableAreaWithTheTopLeftOnScreen)
{
    struct Row {
        const char *name;
        QSize size;
        std::optional<QRect> area;
        std::optional<QRect> expected;
    };
    const QSize minimum(1000, 660);
    // On the roomy screen (1920 - 1320) / 2 = 300 and (1080 - 860) / 2 = 110. The left screen
    // gives -1619, not -1620, because QRect's integer centre of -1920 to -1 is -960. Where even
    // the minimum does not fit, the window overflows to the right and below, keeping its top-left
    // corner in view.
    TestTable::forEach<Row>(
        {
            {"roomy screen", {1320, 860}, QRect(0, 0, 1920, 1080), QRect(300, 110, 1320, 860)},
            {"panel at the top", {1320, 860}, QRect(0, 30, 1920, 1050), QRect(300, 125, 1320, 860)},
            {"second screen to the left", {1320, 860}, QRect(-1920, 0, 1920, 1080), QRect(-1619, 110, 1320, 860)},
            {"small laptop: shrunk to the area", {1320, 860}, QRect(0, 0, 1280, 780), QRect(0, 0, 1280, 780)},
            {"panel on the left of a small screen", {1320, 860}, QRect(48, 0, 1232, 800), QRect(48, 0, 1232, 800)},
            {"smaller than the minimum: at the top-left", {1320, 860}, QRect(0, 20, 800, 580), QRect(0, 20, 1000, 660)},
            {"no screen: the window manager places it", {1320, 860}, std::nullopt, std::nullopt},
            {"empty area", {1320, 860}, QRect(), std::nullopt},
        },
        [&](const Row &r) { EXPECT_EQ(WindowPlacement::centred(r.size, minimum, r.area), r.expected); });
}

// On a screen too small for the usual minimum, the window's minimum gives way
// to what the screen holds with room kept for the frame and panels.
TEST(WindowPlacement, TheMinimumGivesWayOnlyToASmallerScreen)
{
    struct Row {
        const char *name;
        QRect area;
        QSize expected;
    };
    const QSize minimum(1000, 660);
    const QSize reserve(96, 96);
    // A small area gives its size less the reserve: 1024 - 96 = 928 and 640 - 96 = 544. At 1096 ×
    // 756 that is exactly 1000 × 660. 50 - 96 would be negative and stops at 0, while an empty
    // area leaves the minimum alone.
    TestTable::forEach<Row>(
        {
            {"roomy screen", QRect(0, 0, 1920, 1080), minimum},
            {"exactly room enough", QRect(0, 0, 1096, 756), minimum},
            {"a headless compositor's 1024 × 640 output", QRect(0, 0, 1024, 640), QSize(928, 544)},
            {"1920 × 1080 at scale 2", QRect(0, 0, 960, 540), QSize(864, 444)},
            {"no screen area", QRect(), minimum},
            {"an area smaller than the room kept", QRect(0, 0, 50, 50), QSize(0, 0)},
        },
        [&](const Row &r) { EXPECT_EQ(WindowPlacement::minimumThatFits(minimum, r.area, reserve), r.expected); });
}
