#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture/probe_order.h"

namespace {
std::vector<int32_t> Order(int32_t n) {
    std::vector<int32_t> v(n, -1);
    BuildProbeOrder(v.data(), n);
    return v;
}
}  // namespace

TEST(ProbeOrder, WorkedExamples) {
    const struct {
        int32_t n;
        std::vector<int32_t> order;
    } cases[] = {
        {1, {0}},
        {2, {1, 0}},
        {3, {1, 0, 2}},
        {5, {2, 1, 4, 0, 3}},
        {8, {4, 2, 6, 1, 5, 3, 7, 0}},
        {10, {5, 2, 8, 1, 7, 4, 9, 0, 6, 3}},
        {16, {8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.order, Order(c.n)) << "n = " << c.n;
}

TEST(ProbeOrder, EveryHeightIsAPermutation) {
    for (int32_t n : {1, 2, 3, 4, 6, 7, 9, 15, 17, 31, 33, 100, 479, 480, 600, 720, 1023, 1080, 1200, 2160, 4097}) {
        auto v = Order(n);
        std::sort(v.begin(), v.end());
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(i, v[i]) << "n = " << n;
    }
}

TEST(ProbeOrder, PowerOfTwoIsBitReversalOfKPlusOne) {
    for (int32_t p = 1; p <= 11; ++p) {
        int32_t n = 1 << p;
        auto v = Order(n);
        for (int32_t k = 0; k < n; ++k) {
            uint32_t x = (k + 1) % n, r = 0;
            for (int32_t b = 0; b < p; ++b) r |= ((x >> b) & 1u) << (p - 1 - b);
            ASSERT_EQ(static_cast<int32_t>(r), v[k]) << "n = " << n << " k = " << k;
        }
    }
}

TEST(ProbeOrder, CursorHandsOutFromEntryOneAndWraps) {
    const struct {
        int32_t n;
        std::vector<int32_t> rows;
    } cases[] = {
        {1, {0, 0, 0}},
        {2, {0, 1, 0, 1}},
        {8, {2, 6, 1, 5, 3, 7, 0, 4, 2, 6}},
        {10, {2, 8, 1, 7, 4, 9, 0, 6, 3, 5, 2, 8}},
        {16, {4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15, 0, 8, 4}},
    };
    for (const auto& c : cases) {
        auto order = Order(c.n);
        int32_t cursor = 0;
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.rows.size(); ++i) got.push_back(NextProbeRow(order.data(), c.n, cursor));
        EXPECT_EQ(c.rows, got) << "n = " << c.n;
    }
}
