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
