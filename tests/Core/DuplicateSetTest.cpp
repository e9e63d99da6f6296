/*
 * Checks the size and wasted space a duplicate set reports, and that equality depends on file
 * order while equal sets hash alike.
 */
#include "Core/DuplicateSet.h"

#include <gtest/gtest.h>

using namespace Core;

TEST(DuplicateSet, SizeAndWasted)
{
    const FileEntry f{"/a", 10, Date{0}};
    EXPECT_EQ((DuplicateSet{"s", {}}).size(), 0u);
    // With no files, a count minus one would wrap around in unsigned arithmetic, so zero is
    // checked explicitly.
    EXPECT_EQ((DuplicateSet{"s", {}}).wasted(), 0u);
    EXPECT_EQ((DuplicateSet{"s", {f}}).wasted(), 0u);
    const DuplicateSet three{"s", {f, {"/b", 10, Date{1}}, {"/c", 10, Date{2}}}};
    EXPECT_EQ(three.size(), 10u);
    // One of the three copies is worth keeping, so the waste is 2 * 10 bytes.
    EXPECT_EQ(three.wasted(), 20u);
    EXPECT_EQ(three.id(), "s");
}

TEST(DuplicateSet, EqualityComparesFilesInOrder)
{
    const FileEntry a{"/a", 1, Date{0}}, b{"/b", 1, Date{0}};
    EXPECT_EQ((DuplicateSet{"s", {a, b}}), (DuplicateSet{"s", {a, b}}));
    EXPECT_NE((DuplicateSet{"s", {a, b}}), (DuplicateSet{"s", {b, a}}));
    EXPECT_EQ(qHash(DuplicateSet{"s", {a, b}}), qHash(DuplicateSet{"s", {a, b}}));
}
