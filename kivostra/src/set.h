// Parameter sets and slice headers (7.3.2.1, 7.3.2.2, 7.3.3, Annex E).
#pragma once
#include <cstdint>
#include <vector>

#include "bitwriter.h"

namespace kv {

struct StreamLayout {
    int mbWidth = 0, mbHeight = 0;      // coded size in macroblocks
    int cropRight = 0, cropBottom = 0;  // in luma samples (even)
    int fps = 1;
    int log2MaxFrameNum = 16;
    bool cabac = false;  // CABAC entropy coding (Main profile), else CAVLC (Constrained Baseline)
    int ppsId = 0;       // the picture parameter set the slices refer to
    int chromaQpOffset = 0;  // chroma_qp_index_offset: chroma QP relative to luma
};

// With CABAC, pictures where nothing changed use a second picture parameter set that selects
// CAVLC: their mb_skip_run codes every macroblock in a few bits, where CABAC needs two bins per
// macroblock. Main profile allows either coder per picture parameter set.
constexpr int kSkipPpsId = 1;
// The layout of the all-skip pictures of a stream with this layout.
StreamLayout SkipLayout(const StreamLayout& s);

// Level (times 10) for a picture of this many macroblocks at this frame rate.
int LevelFor(int mbWidth, int mbHeight, int fps);
std::vector<uint8_t> SpsRbsp(const StreamLayout& s);
// The picture parameter set s.ppsId, with s's entropy coder.
std::vector<uint8_t> PpsRbsp(const StreamLayout& s);

struct SliceHeader {
    bool idr = false;
    int frameNum = 0;
    int idrPicId = 0;
    int qp = 26;
    bool reference = true;  // nal_ref_idc != 0: the picture becomes the reference
    int poc = 0;            // picture order count: twice the frames since the IDR picture
    bool deblock = true;    // the in-loop filter runs on the picture
};
// Picture order counts go out as their low kLog2MaxPocLsb bits; a picture's count and that of the
// last reference picture before it must lie less than half that range apart.
constexpr int kLog2MaxPocLsb = 8;
// Writes the slice header of a single-slice picture.
void WriteSliceHeader(BitWriter& bw, const StreamLayout& s, const SliceHeader& h);

}  // namespace kv
