// A two-frame CABAC stream written with the CABAC layer and decoded by ffmpeg and by OpenH264: an
// I picture of I_PCM, I_16x16 and I_NxN macroblocks, a P picture of P_L0_16x16, P_L0_L0_16x8,
// P_Skip and I_16x16 macroblocks, for each cabac_init_idc. Every macroblock is chosen so that its
// reconstruction is simple to compute here (copy prediction, DC-only residuals at QP 28, no
// deblocking), and the decoded pictures must match exactly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include <unistd.h>

#include <wels/codec_api.h>

#include "cabac_syntax.h"

namespace kv {
namespace {

constexpr int kMbW = 3, kMbH = 2, kW = 16 * kMbW, kH = 16 * kMbH, kQp = 28;

class Bits {
public:
    void Put(uint32_t v, int n) {
        while (n-- > 0) PutBit((v >> n) & 1);
    }
    void Ue(uint32_t v) {
        int len = 0;
        while ((v + 1) >> (len + 1)) ++len;
        Put(0, len);
        Put(v + 1, len + 1);
    }
    void Se(int v) { Ue(v > 0 ? 2 * v - 1 : -2 * v); }
    void AlignWith(int bit) {
        while (m_n) PutBit(bit);
    }
    void Trailing() {
        PutBit(1);
        AlignWith(0);
    }
    std::vector<uint8_t> bytes;

private:
    void PutBit(int b) {
        m_acc = static_cast<uint8_t>(m_acc << 1 | b);
        if (++m_n == 8) {
            bytes.push_back(m_acc);
            m_n = 0;
            m_acc = 0;
        }
    }
    uint8_t m_acc = 0;
    int m_n = 0;
};

void AppendNal(std::vector<uint8_t>& out, int refIdc, int type, const std::vector<uint8_t>& rbsp) {
    out.insert(out.end(), {0, 0, 0, 1, static_cast<uint8_t>(refIdc << 5 | type)});
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros == 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

struct Picture {
    std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH), u = std::vector<uint8_t>(kW * kH / 4),
                         v = std::vector<uint8_t>(kW * kH / 4);
    uint8_t& Y(int x, int yy) { return y[yy * kW + x]; }
    uint8_t& C(int c, int x, int yy) { return (c ? v : u)[yy * (kW / 2) + x]; }
};

uint8_t Clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Inverse Hadamard of a DC block (8.5.10 / 8.5.11.1): f = H c H.
std::array<int, 16> Hadamard4(const std::array<int, 16>& c) {
    static const int h[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    std::array<int, 16> t{}, f{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) t[i * 4 + j] += h[i][k] * c[k * 4 + j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) f[i * 4 + j] += t[i * 4 + k] * h[k][j];
    return f;
}

// Zig-zag position (x, y) of each scan index (8.5.6, frame macroblocks).
constexpr int kZigX[16] = {0, 1, 0, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 3, 2, 3};
constexpr int kZigY[16] = {0, 0, 1, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 2, 3, 3};

// Macroblock kinds of the test pictures. INxN: I_NxN, every 4x4 block predicted vertically, no
// residual. P16 / P16x8: P_L0_16x16 / P_L0_L0_16x8 with integer-sample vectors.
enum class Kind { Pcm, I16, INxN, Skip, P16, P16x8 };
struct Mb {
    Kind kind;
    int predMode = 0, chromaMode = 0;  // I16: 0 vertical, 1 horizontal (luma); 1 horizontal, 2 vertical (chroma)
    std::vector<int32_t> lumaDc = std::vector<int32_t>(16, 0);  // scan order, transpose-symmetric
    std::array<std::vector<int32_t>, 2> chromaDc{std::vector<int32_t>(4, 0), std::vector<int32_t>(4, 0)};
    int mv[2][2] = {{0, 0}, {0, 0}};             // quarter samples, multiples of 8; [1]: lower 16x8
    std::array<int32_t, 4> blockDc{0, 0, 0, 0};  // inter: DC of the four 4x4 blocks of 8x8 block 0
    bool intra() const { return kind == Kind::Pcm || kind == Kind::I16 || kind == Kind::INxN; }
    bool inter() const { return kind == Kind::P16 || kind == Kind::P16x8; }
    bool lumaDcCoded() const {
        for (int v : lumaDc) if (v) return true;
        return false;
    }
    bool chromaDcCoded(int c) const {
        for (int v : chromaDc[c]) if (v) return true;
        return false;
    }
    int cbpChroma() const { return kind == Kind::I16 && (chromaDcCoded(0) || chromaDcCoded(1)) ? 1 : 0; }
    int cbpLuma() const { return inter() && (blockDc[0] || blockDc[1] || blockDc[2] || blockDc[3]) ? 1 : 0; }
    // The cbp that neighbours see (cabac_syntax.h).
    int cbpAsNeighbour() const {
        if (kind == Kind::Skip) return kCbpSkip;
        if (kind == Kind::Pcm) return kCbpPcm;
        return cbpLuma() | cbpChroma() << 4;
    }
};

// Writes one picture's slice data; pcm holds each I_PCM macroblock's 384 samples. The neighbour
// terms come from the rules of cabac_syntax.h; where a term depends on the layout of the test
// pictures, the comment says so.
std::vector<uint8_t> SliceData(const std::vector<Mb>& mbs, bool intra, int idc,
                               const std::vector<std::vector<uint8_t>>& pcm) {
    CabacEncoder enc;
    enc.StartSlice(intra, idc, kQp);
    for (int i = 0; i < kMbW * kMbH; ++i) {
        const Mb& mb = mbs[i];
        const int mx = i % kMbW, my = i / kMbW;
        const Mb* a = mx > 0 ? &mbs[i - 1] : nullptr;
        const Mb* b = my > 0 ? &mbs[i - kMbW] : nullptr;
        if (!intra) {
            EncodeMbSkipFlag(enc, mb.kind == Kind::Skip,
                             MbSkipCtxInc(a, a && a->kind == Kind::Skip, b, b && b->kind == Kind::Skip));
        }
        auto mbType = [&](int iType) {
            if (intra) {
                EncodeMbTypeI(enc, iType, MbTypeICtxInc(a, a && a->kind == Kind::INxN, b, b && b->kind == Kind::INxN));
            } else {
                EncodeMbTypeP(enc, kMbTypeIntraInP + iType);
            }
        };
        auto chromaPred = [&]() {
            auto cond = [](const Mb* n) { return n && (n->kind == Kind::I16 || n->kind == Kind::INxN) && n->chromaMode != 0; };
            EncodeIntraChromaPredMode(enc, mb.chromaMode, cond(a) + cond(b));
        };
        auto cbfInc = [&](bool codedA, bool codedB) {
            return CodedBlockFlagCond(a != nullptr, a && a->kind == Kind::Pcm, codedA, mb.intra()) +
                   2 * CodedBlockFlagCond(b != nullptr, b && b->kind == Kind::Pcm, codedB, mb.intra());
        };
        if (mb.kind == Kind::Pcm) {
            mbType(kMbTypeIPcm);
            enc.PutPcmBytes(pcm[i].data(), pcm[i].size());
        } else if (mb.kind == Kind::I16) {
            mbType(MbTypeI16x16(mb.predMode, mb.cbpChroma(), false));
            chromaPred();
            EncodeMbQpDelta(enc, 0, false);
            auto dcCoded = [](const Mb* n) { return n && n->kind == Kind::I16 && n->lumaDcCoded(); };
            EncodeResidualBlock(enc, mb.lumaDc.data(), 16, kCatLumaDc, cbfInc(dcCoded(a), dcCoded(b)));
            if (mb.cbpChroma()) {
                for (int c = 0; c < 2; ++c) {
                    auto coded = [c](const Mb* n) { return n && n->cbpChroma() && n->chromaDcCoded(c); };
                    EncodeResidualBlock(enc, mb.chromaDc[c].data(), 4, kCatChromaDc, cbfInc(coded(a), coded(b)));
                }
            }
        } else if (mb.kind == Kind::INxN) {
            mbType(kMbTypeINxN);
            // Mode 0 (vertical) everywhere. Block 0 has neighbours outside the macroblock, which
            // are not I_NxN here: predicted mode 2, so rem_intra4x4_pred_mode 0. Every other
            // block has a neighbour inside (mode 0): predicted mode 0, flag 1.
            const int remModes[16] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
            EncodeIntra4x4PredModes(enc, remModes, 16);
            chromaPred();
            EncodeCodedBlockPattern(enc, 0, a ? a->cbpAsNeighbour() : kCbpUnavailable,
                                    b ? b->cbpAsNeighbour() : kCbpUnavailable);
        } else if (mb.inter()) {
            // Neighbours A and B of these macroblocks are skipped or missing (|mvd| 0, cbp of a
            // skipped macroblock, no coded blocks); the vector predictors are 0, so mvd = mv.
            // In a 16x8 macroblock the lower partition's upper neighbour B is the upper one.
            EncodeMbTypeP(enc, mb.kind == Kind::P16 ? 0 : 1);
            const int parts = mb.kind == Kind::P16 ? 1 : 2;
            for (int part = 0; part < parts; ++part) {
                for (int comp = 0; comp < 2; ++comp) {
                    EncodeMvd(enc, mb.mv[part][comp], part == 0 ? 0 : std::abs(mb.mv[0][comp]), comp);
                }
            }
            EncodeCodedBlockPattern(enc, mb.cbpLuma(), a ? a->cbpAsNeighbour() : kCbpUnavailable,
                                    b ? b->cbpAsNeighbour() : kCbpUnavailable);
            if (mb.cbpLuma()) {
                EncodeMbQpDelta(enc, 0, false);
                // 4x4 blocks 0..3 of 8x8 block 0: left / upper neighbours inside the macroblock
                // for blocks 1, 3 / 2, 3; outside (skipped) ones have no blocks.
                const bool c[4] = {mb.blockDc[0] != 0, mb.blockDc[1] != 0, mb.blockDc[2] != 0, mb.blockDc[3] != 0};
                const int incs[4] = {0, c[0] + 0, 0 + 2 * c[0], c[2] + 2 * c[1]};
                for (int blk = 0; blk < 4; ++blk) {
                    std::vector<int32_t> coeffs(16, 0);
                    coeffs[0] = mb.blockDc[blk];
                    EncodeResidualBlock(enc, coeffs.data(), 16, kCatLuma4x4, incs[blk]);
                }
            }
        }
        EncodeEndOfSlice(enc, i == kMbW * kMbH - 1);
    }
    return enc.Bytes();
}

// The reconstruction of both pictures, computed directly.
void Reconstruct(const std::vector<Mb>& mbs, const std::vector<std::vector<uint8_t>>& pcm, const Picture* ref,
                 Picture& out) {
    auto clampTo = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    for (int i = 0; i < kMbW * kMbH; ++i) {
        const Mb& mb = mbs[i];
        const int x0 = 16 * (i % kMbW), y0 = 16 * (i / kMbW), cx = x0 / 2, cy = y0 / 2;
        if (mb.kind == Kind::Pcm) {
            for (int k = 0; k < 256; ++k) out.Y(x0 + k % 16, y0 + k / 16) = pcm[i][k];
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 64; ++k) out.C(c, cx + k % 8, cy + k / 8) = pcm[i][256 + 64 * c + k];
        } else if (mb.kind == Kind::I16 || mb.kind == Kind::INxN) {
            // I_16x16 DC residual at QP 28: dcY = 64 f, each 4x4 block adds (dcY + 32) >> 6 = f;
            // chroma dcC = 128 f, each block adds 2 f. I_NxN all vertical: the row above, copied.
            std::array<int, 16> c{};
            for (int k = 0; k < 16; ++k) c[kZigY[k] * 4 + kZigX[k]] = mb.lumaDc[k];
            const auto f = Hadamard4(c);
            const bool vertical = mb.kind == Kind::INxN || mb.predMode == 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int pred = vertical ? out.Y(x0 + x, y0 - 1) : out.Y(x0 - 1, y0 + y);
                    out.Y(x0 + x, y0 + y) = Clip(pred + f[(y / 4) * 4 + x / 4]);
                }
            for (int ch = 0; ch < 2; ++ch) {
                const auto& d = mb.chromaDc[ch];
                const int fc[4] = {d[0] + d[1] + d[2] + d[3], d[0] - d[1] + d[2] - d[3], d[0] + d[1] - d[2] - d[3],
                                   d[0] - d[1] - d[2] + d[3]};
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const int pred = mb.chromaMode == 2 ? out.C(ch, cx + x, cy - 1) : out.C(ch, cx - 1, cy + y);
                        out.C(ch, cx + x, cy + y) = Clip(pred + 2 * fc[(y / 4) * 2 + x / 4]);
                    }
            }
        } else {
            // Inter: integer-sample copy with the picture edge repeated (P_Skip: zero vector); a
            // 4x4 block with only a DC level c at QP 28 adds (256 c + 32) >> 6 = 4 c.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const int* v = mb.mv[mb.kind == Kind::P16x8 && y >= 8 ? 1 : 0];
                    int s = ref->y[clampTo(y0 + y + v[1] / 4, kH) * kW + clampTo(x0 + x + v[0] / 4, kW)];
                    if (x < 8 && y < 8) s += 4 * mb.blockDc[(y / 4) * 2 + x / 4];
                    out.Y(x0 + x, y0 + y) = Clip(s);
                }
            for (int ch = 0; ch < 2; ++ch)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const int* v = mb.mv[mb.kind == Kind::P16x8 && y >= 4 ? 1 : 0];
                        const auto& plane = ch ? ref->v : ref->u;
                        out.C(ch, cx + x, cy + y) =
                            plane[clampTo(cy + y + v[1] / 8, kH / 2) * (kW / 2) + clampTo(cx + x + v[0] / 8, kW / 2)];
                    }
        }
    }
}

std::vector<uint8_t> Stream(const std::vector<Mb>& iMbs, const std::vector<Mb>& pMbs, int idc,
                            const std::vector<std::vector<uint8_t>>& pcm) {
    std::vector<uint8_t> out;
    Bits sps;
    sps.Put(77, 8), sps.Put(0, 8), sps.Put(30, 8), sps.Ue(0), sps.Ue(0), sps.Ue(2), sps.Ue(1), sps.Put(0, 1);
    sps.Ue(kMbW - 1), sps.Ue(kMbH - 1), sps.Put(1, 1), sps.Put(1, 1), sps.Put(0, 1), sps.Put(0, 1), sps.Trailing();
    AppendNal(out, 3, 7, sps.bytes);
    Bits pps;
    pps.Ue(0), pps.Ue(0), pps.Put(1, 1), pps.Put(0, 1), pps.Ue(0), pps.Ue(0), pps.Ue(0), pps.Put(0, 1), pps.Put(0, 2);
    pps.Se(0), pps.Se(0), pps.Se(0), pps.Put(1, 1), pps.Put(0, 1), pps.Put(0, 1), pps.Trailing();
    AppendNal(out, 3, 8, pps.bytes);

    Bits idr;  // first_mb, slice_type I, pps, frame_num, idr_pic_id, marking, qp delta, no deblocking
    idr.Ue(0), idr.Ue(7), idr.Ue(0), idr.Put(0, 4), idr.Ue(0), idr.Put(0, 2), idr.Se(kQp - 26), idr.Ue(1);
    idr.AlignWith(1);  // cabac_alignment_one_bit
    const auto iData = SliceData(iMbs, true, 0, pcm);
    idr.bytes.insert(idr.bytes.end(), iData.begin(), iData.end());
    AppendNal(out, 3, 5, idr.bytes);

    Bits p;  // first_mb, slice_type P, pps, frame_num 1, no override, no list modification,
             // marking, cabac_init_idc, qp delta, no deblocking
    p.Ue(0), p.Ue(5), p.Ue(0), p.Put(1, 4), p.Put(0, 1), p.Put(0, 1), p.Put(0, 1), p.Ue(idc), p.Se(kQp - 26), p.Ue(1);
    p.AlignWith(1);
    const auto pData = SliceData(pMbs, false, idc, pcm);
    p.bytes.insert(p.bytes.end(), pData.begin(), pData.end());
    AppendNal(out, 2, 1, p.bytes);
    return out;
}

std::vector<uint8_t> RunFfmpeg(const std::vector<uint8_t>& stream, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("kivostra_cabac_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / (name + ".h264"), out = dir / (name + ".yuv");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    const std::string cmd = "ffmpeg -nostdin -v error -y -i " + in.string() +
                            " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + out.string();
    std::vector<uint8_t> yuv;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        yuv.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return yuv;
}

// Decodes NAL unit by NAL unit; returns the frames as planar 4:2:0, or nothing on an error.
struct DecoderDeleter {
    void operator()(ISVCDecoder* d) const {
        d->Uninitialize();
        WelsDestroyDecoder(d);
    }
};

std::vector<uint8_t> RunOpenH264(const std::vector<uint8_t>& stream) {
    ISVCDecoder* raw = nullptr;
    if (WelsCreateDecoder(&raw) != 0 || !raw) return {};
    const std::unique_ptr<ISVCDecoder, DecoderDeleter> dec(raw);
    SDecodingParam param = {};
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    param.eEcActiveIdc = ERROR_CON_DISABLE;
    std::vector<uint8_t> yuv;
    bool ok = dec->Initialize(&param) == 0;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1) starts.push_back(i);
    }
    starts.push_back(stream.size());
    auto take = [&](const SBufferInfo& info, unsigned char* const planes[3]) {
        if (info.iBufferStatus != 1) return;
        const auto& b = info.UsrData.sSystemBuffer;
        for (int p = 0; p < 3; ++p) {
            const int w = p ? b.iWidth / 2 : b.iWidth, h = p ? b.iHeight / 2 : b.iHeight, stride = b.iStride[p ? 1 : 0];
            for (int y = 0; y < h; ++y) yuv.insert(yuv.end(), planes[p] + y * stride, planes[p] + y * stride + w);
        }
    };
    for (size_t n = 0; ok && n + 1 < starts.size(); ++n) {
        unsigned char* planes[3] = {};
        SBufferInfo info = {};
        ok = dec->DecodeFrameNoDelay(stream.data() + starts[n], static_cast<int>(starts[n + 1] - starts[n]), planes,
                                     &info) == dsErrorFree;
        if (ok) take(info, planes);
    }
    // With a profile that allows reordering the decoder holds pictures back: take them out.
    int remaining = 0;
    if (ok) dec->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &remaining);
    for (int k = 0; ok && k < remaining; ++k) {
        unsigned char* planes[3] = {};
        SBufferInfo info = {};
        ok = dec->FlushFrame(planes, &info) == dsErrorFree;
        if (ok) take(info, planes);
    }
    return ok ? yuv : std::vector<uint8_t>();
}

TEST(Decoders, IAndPPicturesDecodeToTheExpectedSamples) {
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> pcm(kMbW * kMbH);
    for (auto& s : pcm) {
        s.resize(384);
        for (auto& v : s) v = static_cast<uint8_t>(40 + rng() % 170);
    }
    // I picture: I_PCM, I_16x16 predicted from it horizontally / vertically with luma and chroma
    // DC levels (transpose-symmetric, so the result does not depend on the matrix orientation).
    std::vector<Mb> iMbs(kMbW * kMbH, Mb{Kind::Pcm});
    auto i16 = [](int pred, int chroma, std::vector<int32_t> dc, std::vector<int32_t> cb, std::vector<int32_t> cr) {
        Mb mb{Kind::I16};
        mb.predMode = pred;
        mb.chromaMode = chroma;
        mb.lumaDc = dc;
        mb.chromaDc = {cb, cr};
        return mb;
    };
    iMbs[1] = i16(1, 1, {5, 2, 2, 0, -3, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 4}, {2, 1, 1, -1}, {0, 0, 0, 0});
    iMbs[2] = i16(1, 1, std::vector<int32_t>(16, 0), {0, 0, 0, 0}, {1, 0, 0, 3});
    iMbs[3] = i16(0, 2, {-7, 1, 1, 2, 0, 2, 0, 20, 20, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    iMbs[4].kind = Kind::INxN, iMbs[4].chromaMode = 2;
    iMbs[5] = i16(0, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, -1}, {-3, 0, 0, 0}, {1, 1, 1, 1});

    // P picture: P_L0_16x16 with a vector of (-10, 4) samples (mvd beyond the prefix) and no
    // residual; P_Skip (zero vectors, as their neighbours dictate); I_16x16 in a P slice,
    // predicted from the inter macroblock above; P_L0_L0_16x8 with (-2, 0) and (2, -2), DC
    // levels in three 4x4 blocks.
    std::vector<Mb> pMbs(kMbW * kMbH, Mb{Kind::Skip});
    pMbs[0].kind = Kind::P16, pMbs[0].mv[0][0] = -40, pMbs[0].mv[0][1] = 16;
    pMbs[3] = i16(0, 2, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0}, {-1, 0, 0, 0});
    pMbs[5].kind = Kind::P16x8, pMbs[5].mv[0][0] = -8, pMbs[5].mv[1][0] = 8, pMbs[5].mv[1][1] = -8;
    pMbs[5].blockDc = {3, 0, -2, 1};

    Picture iPic, pPic;
    Reconstruct(iMbs, pcm, nullptr, iPic);
    Reconstruct(pMbs, pcm, &iPic, pPic);
    std::vector<uint8_t> want;
    for (const Picture* pic : {&iPic, &pPic}) {
        want.insert(want.end(), pic->y.begin(), pic->y.end());
        want.insert(want.end(), pic->u.begin(), pic->u.end());
        want.insert(want.end(), pic->v.begin(), pic->v.end());
    }
    const size_t frame = kW * kH * 3 / 2;
    ASSERT_EQ(want.size(), 2 * frame);
    for (int idc = 0; idc < 3; ++idc) {
        const auto stream = Stream(iMbs, pMbs, idc, pcm);
        const auto ffmpeg = RunFfmpeg(stream, "idc" + std::to_string(idc));
        const auto openh264 = RunOpenH264(stream);
        for (const auto* got : {&ffmpeg, &openh264}) {
            const char* name = got == &ffmpeg ? "ffmpeg" : "OpenH264";
            ASSERT_EQ(got->size(), 2 * frame) << name << ", cabac_init_idc " << idc;
            for (int pi = 0; pi < 2; ++pi) {
                EXPECT_TRUE(std::equal(got->begin() + pi * frame, got->begin() + (pi + 1) * frame, want.begin() + pi * frame))
                    << name << ": " << (pi ? "P" : "I") << " picture differs, cabac_init_idc " << idc;
            }
        }
    }
}

}  // namespace
}  // namespace kv
