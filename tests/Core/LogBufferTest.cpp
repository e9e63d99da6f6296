#include "Core/LogBuffer.h"

#include <gtest/gtest.h>

using Core::LogBuffer;

TEST(LogBufferTest, KeepsTheNewestLinesWithinBothLimits)
{
    LogBuffer log(3, 10);
    log.append({"a", "b", "c", "d"});
    EXPECT_EQ(log.lines(), (QStringList{"b", "c", "d"}));
    log.append({"12345678"}); // 8 + "d" would be 9, + "c" 10, + "b" 11: over
    EXPECT_EQ(log.lines(), (QStringList{"c", "d", "12345678"}));
    EXPECT_EQ(log.characters(), 10);
    log.append({"a much longer line than the budget"}); // the newest line stays, alone
    EXPECT_EQ(log.lines(), QStringList{"a much longer line than the budget"});
}
