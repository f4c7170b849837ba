// The CABAC arithmetic encoder of H.264 (9.3.4) with its context variables (9.3.1.1).
//
// One CabacEncoder codes the slice_data() of one slice into its own byte buffer:
//   StartSlice(...)                      contexts for the slice, engine reset, buffer cleared
//   EncodeDecision / EncodeBypass / ...  the bins (normally through the helpers of cabac_syntax.h)
//   EncodeTerminate(1)                   end_of_slice_flag = 1: flush; Bytes() is then complete
// Bytes() then holds slice_data() followed by rbsp_slice_trailing_bits() (the flush writes the
// rbsp_stop_one_bit, the encoder pads with zero bits to a byte boundary). The caller writes the
// slice header with its bit writer, pads it with cabac_alignment_one_bit (1 bits) to a byte
// boundary, appends Bytes(), then any cabac_zero_words (CabacZeroWordsNeeded) and wraps the whole
// RBSP in a NAL unit (emulation prevention included).
//
// I_PCM: after the mb_type bins (whose last bin is the terminate bin 1, which flushes and pads with
// pcm_alignment_zero_bits) call PutPcmBytes with the 384 samples; the engine restarts after them.
//
// Cost: a decision is a table look-up, a compare and at most one byte store; the buffer grows
// only when it is full (Reserve it once per encoder to avoid even that).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabac_tables.h"

namespace kv {

// The engine's table by packed state (PackCabacState) and bin value, and by qCodIRangeIdx: for
// each, rangeTabLPS, whether the bin is the LPS as masks (the coder never branches on it), the
// renormalisation of an LPS (the shift, and the range after it; 0 for an MPS), and the packed
// state that follows the bin (Table 9-45 with the MPS swap). Indexed [state * 2 + bin]
// [(codIRange >> 6) - 4]: a range of 256..511 gives 4..7, and the - 4 folds into the address.
struct CabacStateTables {
    struct Bin {
        uint16_t lpsRange;     // rangeTabLPS
        uint16_t lpsRenormed;  // an LPS: lpsRange << lpsShift, in 256..511; an MPS: 0
        int8_t lpsMask;        // an LPS: -1; an MPS: 0
        int8_t mpsMask;        // ~lpsMask
        uint8_t lpsShift;      // an LPS: the renormalisation shift; an MPS: 0
        uint8_t next;          // the packed state after the bin
    };
    Bin bin[256][4];
    CabacStateTables();
};
extern const CabacStateTables kCabacStates;

// Runs of bins equal to their context's MPS (the unary prefixes of large levels): by pStateIdx
// and a range of 256..511, the range and the renormalisation shifts after 2 << c of them
// (range - 256 in the low byte, the shifts above it), and the pStateIdx after them. An MPS
// renormalises by one shift at most and leaves codILow alone but for the shifts, so a run comes
// down to one look-up where bin by bin it would be a chain of them.
struct CabacMpsRuns {
    static constexpr int kLengths = 3;  // runs of 2, 4 and 8
    uint16_t after[kLengths][63][256];
    uint8_t next[kLengths][63];
    CabacMpsRuns();
};
extern const CabacMpsRuns kCabacMpsRuns;

// Left shifts that bring a range of 4..511 back to 256..511, by range / 8.
struct CabacRenormShifts {
    uint8_t v[64];
    constexpr CabacRenormShifts() : v() {
        for (int i = 0; i < 64; ++i) {
            int s = 0;
            while (((i < 1 ? 4 : i * 8) << s) < 256) ++s;
            v[i] = static_cast<uint8_t>(s);
        }
    }
    constexpr uint8_t operator[](uint32_t i) const { return v[i]; }
};
inline constexpr CabacRenormShifts kCabacRenormShift;

// The ctxIdx of the terminate bin (end_of_slice_flag, the I_PCM bin of mb_type).
constexpr int kCtxTerminate = 276;

// Packs a context variable as the encoder keeps it: pStateIdx * 2 + valMPS.
constexpr uint8_t PackCabacState(int pStateIdx, int valMps) {
    return static_cast<uint8_t>(pStateIdx * 2 + valMps);
}

// 9.3.1.1: the initial state of context ctxIdx for slice QP sliceQp (clipped to 0..51), for an I
// slice (intraSlice) or a P slice with cabac_init_idc (0..2).
uint8_t InitialCabacState(int ctxIdx, bool intraSlice, int cabacInitIdc, int sliceQp);

// The arithmetic coder's registers. low holds the 10 bits of codILow (bits 0..9) and above them
// `pending` output bits not yet stored, plus one carry bit. pending starts at -1: the first bit
// the register shifts out is always 0 and is not part of the stream. The bin functions leave
// pending at 8 or more when a byte is due; the owner stores it then (CabacEncoder::PutByte).
struct CabacRegisters {
    uint32_t low = 0;
    uint32_t range = 510;
    int pending = -1;
    uint32_t bins = 0;

    // One bin coded with the context variable state (PackCabacState layout), 9.3.4.2 and RenormE.
    // Without a branch (the bin's value is the least predictable thing here), and with the
    // renormalisation of an LPS from the table. The range's dependency chain from one bin to the
    // next is short: a shift, one table look-up, the subtraction, the MPS renormalisation and a
    // select whose other operand is ready by then.
    // kCounted false leaves bins alone: a caller that counts its bins itself keeps the register
    // free for its loop.
    template <bool kCounted = true>
    void Decision(uint16_t& state, int bin) {
        const CabacStateTables::Bin& e = kCabacStates.bin[state * 2u + static_cast<uint32_t>(bin)][(range >> 6) - 4];
        const uint32_t lpsMask = static_cast<uint32_t>(static_cast<int32_t>(e.lpsMask));
        const uint32_t mpsMask = static_cast<uint32_t>(static_cast<int32_t>(e.mpsMask));
        const uint32_t mps = range - e.lpsRange;
        // An MPS leaves 128 or more: one shift at most (mps < 256); none for an LPS.
        const uint32_t mpsShift = ((mps >> 8) ^ 1) & mpsMask;
        const uint32_t shift = mpsShift | e.lpsShift;
        low = (low + (mps & lpsMask)) << shift;
        range = ((mps << mpsShift) & mpsMask) | e.lpsRenormed;
        pending += static_cast<int>(shift);
        state = e.next;
        if (kCounted) ++bins;
    }

    // One equiprobable bin (9.3.4.4).
    void Bypass(int bin) {
        low = (low << 1) + (range & (0u - static_cast<uint32_t>(bin)));
        ++pending;
        ++bins;
    }

    // count (at most 8) equiprobable bins at once, the bits of value most significant first:
    // bin by bin low doubles and gains the range for a 1, so together it becomes
    // low * 2^count + range * value. pending may reach 15: one byte is due at most.
    void BypassBits(uint32_t value, int count) {
        low = (low << count) + range * value;
        pending += count;
        bins += static_cast<uint32_t>(count);
    }

    // 2 << c bins equal to the MPS of state (PackCabacState layout), with pStateIdx below 63.
    // Shifts at most 8: with pending under 8 before, one byte is due at most.
    void MpsRun(uint16_t& state, int c) {
        const uint32_t p = state >> 1u;
        const uint32_t e = kCabacMpsRuns.after[c][p][range - 256];
        const int shift = static_cast<int>(e >> 8);
        range = 256 + (e & 0xFF);
        low <<= shift;
        pending += shift;
        bins += 2u << c;
        state = static_cast<uint16_t>(kCabacMpsRuns.next[c][p] * 2u + (state & 1u));
    }

    // RenormE (9.3.4.3) for a range of 4..511: the shift from the range's top bit. Between bins
    // pending stays under 8 and a shift is at most 6: one byte is due at most.
    void Renormalise() {
        const int shift = kCabacRenormShift[range >> 3];
        range <<= shift;
        low <<= shift;
        pending += shift;
    }
};

class CabacEncoder {
public:
    // Initialises every context for the slice (9.3.1.1) and the engine (9.3.4.1), clears the
    // output. cabacInitIdc is ignored for I slices; it must be 0..2 for P slices.
    void StartSlice(bool intraSlice, int cabacInitIdc, int sliceQp);

    // One bin with context ctxIdx (0..kCabacContexts-1, not kCtxTerminate). bin is 0 or 1.
    void EncodeDecision(int ctxIdx, int bin) {
        m_reg.Decision(m_state[ctxIdx], bin);
        if (m_reg.pending >= 8) EmitByte();
    }

    // One equiprobable bin (9.3.4.4).
    void EncodeBypass(int bin) {
        m_reg.Bypass(bin);
        if (m_reg.pending >= 8) EmitByte();
    }

    // The count low bits of value as bypass bins, most significant first (count <= 31), eight at
    // a time.
    void EncodeBypassBits(uint32_t value, int count) {
        while (count > 0) {
            const int n = count < 8 ? count : 8;
            count -= n;
            m_reg.BypassBits((value >> count) & ((1u << n) - 1), n);
            if (m_reg.pending >= 8) EmitByte();
        }
    }

    // The terminate bin (9.3.4.5). With bin 1 the engine flushes and the output is padded with
    // zero bits to a byte boundary: the slice is complete, or PCM samples may follow.
    void EncodeTerminate(int bin) {
        if (bin) {
            Flush();
            return;
        }
        ++m_reg.bins;
        m_reg.range -= 2;  // stays at 254 or more: renormalisation shifts by one at most
        m_reg.Renormalise();
        if (m_reg.pending >= 8) EmitByte();
    }

    // Appends I_PCM samples after the flush of EncodeTerminate(1) and restarts the engine
    // (9.3.1.2). Contexts keep their states.
    void PutPcmBytes(const uint8_t* samples, size_t count);

    // The coded bytes. Complete after EncodeTerminate(1).
    const std::vector<uint8_t>& Bytes() const { return m_out; }
    void Reserve(size_t bytes) { m_out.reserve(bytes); }

    // Bits the slice data would take if the slice ended now (before the byte alignment): for
    // rate control and cost estimates. Exact: after EncodeTerminate(1) the data takes
    // (BitCount() measured just before it + 7) / 8 bytes.
    size_t BitCount() const { return m_out.size() * 8 + static_cast<size_t>(m_reg.pending + 10); }

    // Bins coded since StartSlice (decisions, bypass and terminate bins), for the cabac_zero_word
    // rule.
    uint32_t BinCount() const { return m_reg.bins; }

    // The state of one context, PackCabacState layout (for tests and cost tables).
    uint8_t State(int ctxIdx) const { return static_cast<uint8_t>(m_state[ctxIdx]); }

private:
    friend class CabacRun;
    void Flush();  // EncodeTerminate(1)
    // Stores the 8 oldest of the pending bits of low (pending >= 8) and returns low without them;
    // by value, so that a run's registers need not go through memory.
    uint32_t PutByte(uint32_t low, int pending);
    void EmitByte() {
        m_reg.low = PutByte(m_reg.low, m_reg.pending);
        m_reg.pending -= 8;
    }
    void RestartEngine();

    CabacRegisters m_reg;
    uint16_t m_state[kCabacContexts] = {};
    std::vector<uint8_t> m_out;
};

// Codes a run of bins (a residual block, say) with the coder's registers in local variables, which
// the compiler keeps in machine registers; through the encoder itself they would go to memory
// and back for every bin. The same operations as CabacEncoder; the encoder takes the registers
// back when the run ends, and must not be used directly while a run is alive.
class CabacRun {
public:
    // Field by field: a copy of the whole struct would keep it in memory.
    explicit CabacRun(CabacEncoder& enc) : m_enc(enc), m_state(enc.m_state) {
        m_reg.low = enc.m_reg.low;
        m_reg.range = enc.m_reg.range;
        m_reg.pending = enc.m_reg.pending;
        m_reg.bins = enc.m_reg.bins;
    }
    ~CabacRun() {
        m_enc.m_reg.low = m_reg.low;
        m_enc.m_reg.range = m_reg.range;
        m_enc.m_reg.pending = m_reg.pending;
        m_enc.m_reg.bins = m_reg.bins;
    }
    CabacRun(const CabacRun&) = delete;
    CabacRun& operator=(const CabacRun&) = delete;

    void EncodeDecision(int ctxIdx, int bin) {
        m_reg.Decision(m_state[ctxIdx], bin);
        if (m_reg.pending >= 8) EmitByte();
    }
    // A bin the caller counts (AddBins) once its loop is done.
    void EncodeDecisionUncounted(int ctxIdx, int bin) {
        m_reg.Decision<false>(m_state[ctxIdx], bin);
        if (m_reg.pending >= 8) EmitByte();
    }
    void AddBins(uint32_t n) { m_reg.bins += n; }
    // count (at most 15) bins of value bin with context ctxIdx. Where bin is the context's MPS they
    // go in runs of 8, 4 and 2 (CabacMpsRuns); an MPS stays the MPS, so only the last bin of an odd
    // count goes alone.
    void EncodeRun(int ctxIdx, int bin, int count) {
        uint16_t& state = m_state[ctxIdx];
        if (count < 2 || (state & 1) != bin) {
            for (int i = 0; i < count; ++i) EncodeDecision(ctxIdx, bin);
            return;
        }
        for (int c = CabacMpsRuns::kLengths - 1; c >= 0; --c) {
            if (!(count & (2 << c))) continue;
            m_reg.MpsRun(state, c);
            if (m_reg.pending >= 8) EmitByte();
        }
        if (count & 1) EncodeDecision(ctxIdx, bin);
    }
    void EncodeBypass(int bin) {
        m_reg.Bypass(bin);
        if (m_reg.pending >= 8) EmitByte();
    }
    void EncodeBypassBits(uint32_t value, int count) {
        while (count > 0) {
            const int n = count < 8 ? count : 8;
            count -= n;
            m_reg.BypassBits((value >> count) & ((1u << n) - 1), n);
            if (m_reg.pending >= 8) EmitByte();
        }
    }

private:
    void EmitByte() {
        m_reg.low = m_enc.PutByte(m_reg.low, m_reg.pending);
        m_reg.pending -= 8;
    }

    CabacEncoder& m_enc;
    uint16_t* m_state;
    CabacRegisters m_reg;
};

// Number of cabac_zero_words (0x0000, each 3 bytes 00 00 03 in the NAL unit) to append after the
// last slice of a picture so that its bins respect the bound of 7.4.2.10 / 9.3.2.5:
// bins <= 32/3 * vclBytes + RawMbBits * picSizeInMbs / 32, with RawMbBits = 3072 (8-bit 4:2:0).
// binCount: sum of BinCount() over the picture's slices; vclBytes: sum of the sizes of its VCL NAL
// units (header and emulation prevention bytes included), before the zero words.
size_t CabacZeroWordsNeeded(uint64_t binCount, uint64_t vclBytes, int picSizeInMbs);

}  // namespace kv
