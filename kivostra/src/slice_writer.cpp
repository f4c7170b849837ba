/*
 * Codes one picture's macroblocks into a slice RBSP: Start, then Write or WriteSkip for each
 * macroblock in raster order, then Finish. With CAVLC, m_bw collects everything and is itself the
 * result. With CABAC it holds just the header, and Finish joins it to the bytes of m_cabac.
 */
#include "slice_writer.h"

namespace kv {

namespace {
const SliceContext kNoContext{};
const MbSyntax kNoSyntax{};
const MbResidual kNoResidual{};
}  // namespace

void SliceWriter::Start(const StreamLayout& s, const SliceHeader& h) {
    m_isCabac = s.cabac;
    m_pSlice = !h.idr;
    m_mbCount = s.mbWidth * s.mbHeight;
    m_lastQp = h.qp;
    m_skipRun = 0;
    m_bw.Clear();
    WriteSliceHeader(m_bw, s, h);
    if (m_isCabac) {
        // CABAC data starts on a byte boundary, so Finish can join the two buffers as whole bytes.
        m_bw.AlignWithOnes();
        m_cabac.Start(s.mbWidth, s.mbHeight, h.idr, h.qp);
    }
}

void SliceWriter::Write(const SliceContext& ctx, int mbx, int mby, MbInfo& info, const MbSyntax& syn,
                        const MbResidual& r) {
    if (m_isCabac) {
        m_cabac.Write(ctx, mbx, mby, info, syn, r, m_lastQp);
        return;
    }
    if (info.kind == MbKind::Skip) {
        // A skipped macroblock carries no QP delta, so it keeps the last QP.
        info.qp = static_cast<uint8_t>(m_lastQp);
        ++m_skipRun;
        return;
    }
    if (m_pSlice) {
        // The run precedes each coded macroblock of a P slice, even when it is 0.
        m_bw.Ue(static_cast<uint32_t>(m_skipRun));
        m_skipRun = 0;
    }
    WriteMacroblock(m_bw, ctx, mbx, mby, m_pSlice, info, syn, r, m_lastQp);
}

void SliceWriter::WriteSkip(int mbx, int mby) {
    MbInfo info;
    Write(kNoContext, mbx, mby, info, kNoSyntax, kNoResidual);
}

const std::vector<uint8_t>& SliceWriter::Finish() {
    if (!m_isCabac) {
        // Skips at the end have no coded macroblock to flush them: 3600 skipped macroblocks become
        // one Ue(3600), 23 bits.
        if (m_skipRun) m_bw.Ue(static_cast<uint32_t>(m_skipRun));
        m_bw.TrailingBits();
        return Rbsp();
    }
    m_rbsp.assign(m_bw.Bytes().begin(), m_bw.Bytes().end());
    m_rbsp.insert(m_rbsp.end(), m_cabac.Bytes().begin(), m_cabac.Bytes().end());
    // The NAL unit is at least the RBSP and its header byte: words are needed only when that
    // bound already falls short; then count with the exact size (emulation prevention included).
    if (CabacZeroWordsNeeded(m_cabac.Bins(), m_rbsp.size() + 1, m_mbCount) > 0) {
        m_nal.clear();
        AppendNal(m_nal, 0, 0, m_rbsp);
        const size_t words = CabacZeroWordsNeeded(m_cabac.Bins(), m_nal.size() - 4, m_mbCount);
        // Each word is two zero bytes.
        m_rbsp.insert(m_rbsp.end(), 2 * words, 0);
    }
    return Rbsp();
}

}  // namespace kv
