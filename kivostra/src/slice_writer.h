// The slice of one picture: its header, the macroblocks in raster order with the stream's entropy
// coder (CAVLC with runs of skipped macroblocks, or CABAC), and the trailing bits. One writer serves
// every picture of a stream: its buffers keep their room from slice to slice, so that coding a
// picture allocates nothing (a large block allocated and freed per picture costs fresh pages each
// time).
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
    // Starts a slice: writes its header; mbw x mbh macroblocks follow.
    void Start(const StreamLayout& s, const SliceHeader& h);

    // The next macroblock in raster order, P_Skip included; sets info.qp to the QP the decoder
    // derives.
    void Write(const SliceContext& ctx, int mbx, int mby, MbInfo& info, const MbSyntax& syn, const MbResidual& r);
    void WriteSkip(int mbx, int mby);

    // The slice's RBSP, complete (cabac_zero_words included where the bin count needs them).
    // Call once, after the last macroblock; valid until the next Start.
    const std::vector<uint8_t>& Finish();
    // The RBSP of the slice Finish completed, until the next Start.
    const std::vector<uint8_t>& Rbsp() const { return m_isCabac ? m_rbsp : m_bw.Bytes(); }

private:
    BitWriter m_bw;
    CabacSliceData m_cabac;
    std::vector<uint8_t> m_rbsp, m_nal;
    bool m_isCabac = false, m_pSlice = false;
    int m_mbCount = 0;
    int m_lastQp = 0;
    int m_skipRun = 0;
};

}  // namespace kv
