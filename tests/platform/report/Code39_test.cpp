// Code 39 patterns: start/stop, no check character, wide = twice narrow.
#include "platform/report/Code39.h"

#include <gtest/gtest.h>

using report::Code39;

TEST(Code39, PatternHasStartStopAndTwoWidthsWithoutCheckCharacter)
{
    const QVector<quint8> star{1, 2, 1, 1, 2, 1, 2, 1, 1};   // '*': narrow/wide of its nine elements
    for (const char* data : {"0000001", "123456789", "ACTION", "CANCEL", "LENDING", "RETURN"}) {
        SCOPED_TRACE(data);
        const QVector<quint8> bars = Code39::bars(QString::fromLatin1(data));
        const int chars = int(strlen(data)) + 2;   // start and stop, nothing else
        ASSERT_EQ(bars.size(), chars * 10 - 1);    // nine elements and a gap each, less the last gap
        EXPECT_EQ(Code39::modules(bars), chars * 13 - 1);
        for (quint8 b : bars) EXPECT_TRUE(b == 1 || b == 2);
        EXPECT_EQ(bars.mid(0, 9), star);
        EXPECT_EQ(bars.mid(bars.size() - 9), star);
        // Three of the nine elements of every character are wide.
        for (int c = 0; c < chars; ++c) EXPECT_EQ(std::count(bars.begin() + c * 10, bars.begin() + c * 10 + 9, 2), 3);
    }
}

TEST(Code39, TextThatCannotBeEncodedGivesNoBars)
{
    EXPECT_TRUE(Code39::bars(QString()).isEmpty());
    EXPECT_TRUE(Code39::bars(QStringLiteral("本")).isEmpty());
    EXPECT_TRUE(Code39::bars(QStringLiteral("12#4")).isEmpty());
}
