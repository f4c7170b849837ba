// What intra 4x4 coding buys on the macroblocks of one kind (natural or synthetic) of a picture,
// against intra 16x16 on the same macroblocks. Its trial codes every 4x4 block (about as much work
// again as the rest of the intra decision), and on grain that is new in every picture (a photo or
// a video with noise, also where the mask marks some of it synthetic) it all but never pays:
// neither prediction can foresee the grain, and the two costs come out level. Text and UI gain
// from it many times more than the bar. Once a picture's trials show it saving less than a
// twentieth of the intra 16x16 cost, only one macroblock of the kind in kProbeEvery tries it, so
// that content further on that gains from it turns it back on.
#pragma once
#include <cstdint>

namespace kv {

class Intra4x4Yield {
public:
    // Whether the next macroblock of the kind tries intra 4x4.
    bool Try() {
        ++m_seen;
        return m_tries < kFirstTries || 20 * m_saved >= m_cost16 || m_seen % kProbeEvery == 0;
    }
    // A trial's outcome: the intra 16x16 cost, and the intra 4x4 cost it bought (cost16 for none).
    void Add(int cost16, int cost4) {
        ++m_tries;
        m_cost16 += cost16;
        if (cost4 < cost16) m_saved += cost16 - cost4;
    }

private:
    static constexpr int kFirstTries = 32, kProbeEvery = 8;
    int64_t m_cost16 = 0, m_saved = 0;
    int m_tries = 0, m_seen = 0;
};

}  // namespace kv
