// slice_data() and macroblock_layer() in CABAC (entropy_coding_mode_flag 1): the syntax elements
// through the CABAC layer, with the per-macroblock records its context selection reads from the
// left (A) and upper (B) neighbours. One slice per picture, so a neighbour inside the picture is
// available.
#pragma once
#include <cstdint>
#include <vector>

#include "cabac_encoder.h"
#include "macroblock.h"

namespace kv {

class CabacSliceData {
public:
    // Starts the slice data of a picture of mbw x mbh macroblocks.
    void Start(int mbw, int mbh, bool intraSlice, int sliceQp);

    // Macroblock (mbx, mby), the next in raster order: mb_skip_flag (P slices), macroblock_layer()
    // unless info.kind is Skip, and end_of_slice_flag (1 after the last macroblock, which completes
    // Bytes()). lastQp is QP_Y,PRED and is updated; info.qp is set to the QP the decoder derives.
    void Write(const SliceContext& ctx, int mbx, int mby, MbInfo& info, const MbSyntax& syn, const MbResidual& r,
               int& lastQp);

    // slice_data() with rbsp_slice_trailing_bits (without cabac_zero_words), and the bins coded.
    const std::vector<uint8_t>& Bytes() const { return m_enc.Bytes(); }
    uint32_t Bins() const { return m_enc.BinCount(); }

private:
    // What the contexts of later macroblocks read of a coded one.
    struct Record {
        MbKind kind = MbKind::Skip;
        uint8_t cbp = 0;          // CodedBlockPatternLuma | CodedBlockPatternChroma << 4
        uint8_t chromaMode = 0;   // intra_chroma_pred_mode (intra only)
        uint8_t dcCoded = 0;      // coded_block_flag: bit 0 luma DC, bit 1 + c chroma DC of component c
        uint16_t lumaCoded = 0;   // coded_block_flag per luma 4x4 / AC block, raster bit y*4+x
        uint8_t chromaCoded = 0;  // coded_block_flag per chroma AC block, bit c*4 + raster index
        uint8_t absMvd[2][4] = {};  // |mvd_l0| per component and 8x8 quadrant, capped at 33 (enough
                                    // for the context thresholds 3 and 32 of the sum)
    };

    const Record* Left(int mbx, int mby) const { return mbx > 0 ? &m_rec[mby * m_mbw + mbx - 1] : nullptr; }
    const Record* Up(int mbx, int mby) const { return mby > 0 ? &m_rec[(mby - 1) * m_mbw + mbx] : nullptr; }
    void WriteMbPred(const SliceContext& ctx, int mbx, int mby, const MbInfo& info, const MbSyntax& syn, Record& cur);
    void WriteMvds(int mbx, int mby, const MbSyntax& syn, Record& cur);
    void WriteResidual(int mbx, int mby, const MbInfo& info, const MbResidual& r, Record& cur);

    CabacEncoder m_enc;
    std::vector<Record> m_rec;
    int m_mbw = 0, m_mbh = 0;
    bool m_intraSlice = true;
    bool m_prevQpDeltaNonZero = false;
};

}  // namespace kv
