/*
 * Pins the order of the category list and the exact text that maps to each category, then converts
 * each listed category to text and back to show that the two directions agree.
 */
#include "Core/CacheLocation.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using namespace Core;
using Category = CacheLocation::Category;

TEST(CacheLocation, CategoryRawValuesAreExact)
{
    EXPECT_EQ(CacheLocation::allCategories(),
              (QList<Category>{Category::xcode, Category::packages, Category::browsers, Category::tools}));
    struct Row {
        const char *name;
        std::optional<Category> expected;
    };
    // Matching is exact: "xcode" differs from "Xcode" only in case and "Tools " only by a trailing
    // space, yet both give no category, as does empty text.
    TestTable::forEach<Row>({{"Xcode", Category::xcode},
                             {"Package managers", Category::packages},
                             {"Browsers", Category::browsers},
                             {"Tools", Category::tools},
                             {"xcode", std::nullopt},
                             {"Tools ", std::nullopt},
                             {"", std::nullopt}},
                            [](const Row &r) { EXPECT_EQ(CacheLocation::categoryFromRawValue(r.name), r.expected); });
    for (Category c : CacheLocation::allCategories())
        EXPECT_EQ(CacheLocation::categoryFromRawValue(rawValue(c)), c);
}
