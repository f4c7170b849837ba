// The slice of one picture: its header, the macroblocks in raster order with the stream's entropy
// coder (CAVLC with runs of skipped macroblocks, or CABAC), and the trailing bits.
#pragma once
#include <cstdint>
#include <vector>

#include "bitwriter.h"
#include "macroblock.h"
#include "macroblock_cabac.h"
#include "set.h"

namespace kv {

class SliceWriter {
public:
    // Writes the slice header; mbw x mbh macroblocks follow.
    SliceWriter(const StreamLayout& s, const SliceHeader& h);

    // The next macroblock in raster order, P_Skip included; sets info.qp to the QP the decoder
    // derives.
    void Write(const SliceContext& ctx, int mbx, int mby, MbInfo& info, const MbSyntax& syn, const MbResidual& r);
    void WriteSkip(int mbx, int mby);

    // The slice's RBSP, complete (cabac_zero_words included where the bin count needs them).
    // Call once, after the last macroblock.
    std::vector<uint8_t> Finish();

private:
    BitWriter m_bw;
    CabacSliceData m_cabac;
    bool m_isCabac, m_pSlice;
    int m_mbCount;
    int m_lastQp;
    int m_skipRun = 0;
};

}  // namespace kv
