/*
 * Records 112 and then 5 and expects only 112 to be kept and traced.
 */
#include <gtest/gtest.h>

#include "encode/unit_writer.h"
#include "module/trace_record.h"

TEST(UnitWriter, KeepsTheFirstErrorAndTracesItOnce) {
    // Drops lines left by earlier tests, so the count below covers this record alone.
    TakeTraceLines();
    CWriteErrorRecord record;
    EXPECT_EQ(0u, record.First());
    record.Record(0);
    EXPECT_EQ(0u, record.First());
    record.Record(112);
    record.Record(5);
    record.Record(0);
    EXPECT_EQ(112u, record.First());
    const auto lines = TakeTraceLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(8u, lines[0].level);
    EXPECT_EQ(L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=112", lines[0].text);
}
