// The encoder core: takes canvas frames with their changed rectangles, keeps the source and
// reference pictures, and produces the NAL units of each frame. Portable C++.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "colour.h"
#include "frame.h"
#include "kivostra.h"
#include "mc.h"
#include "ratecontrol.h"
#include "set.h"
#include "slice_writer.h"

namespace kv {

struct EncoderConfig {
    int codedWidth = 0, codedHeight = 0;  // multiples of 16
    int keyInterval = 1;
    int fps = 1;
    int64_t bitrate = 0;
    int rateMode = KV_RATE_AVERAGE;
    bool exactRects = true;  // outside the rectangles the picture is unchanged
    bool cabac = true;       // CABAC entropy coding (Main profile), else CAVLC (Constrained Baseline)
};

struct FrameInput {
    const uint8_t* canvas = nullptr;  // bottom-up BGR, stride ((width * 24 + 31) / 32) * 4
    int width = 0, height = 0;        // real picture size
    const KvRect* rects = nullptr;
    int rectCount = 0;
    const uint8_t* mask = nullptr;    // width x height, bottom-up; may be null
};

struct FrameOutput {
    std::vector<uint8_t> data;
    std::vector<uint32_t> unitLengths;
    int sliceUnits = 0;
    uint8_t frameType = KV_FRAME_P;
    uint8_t qp = 0;
    bool parameterSets = false;
    bool reference = true;  // other pictures may predict from this one (nal_ref_idc != 0)
    int changedMbs = 0;
};

// Largest picture accepted: level 5.1's frame size, and 8192 samples on a side.
constexpr int kMaxSide = 8192;
constexpr int kMaxMbs = 36864;

class Encoder {
public:
    // 0: ready; -1: bad configuration; -2: out of memory.
    int Configure(const EncoderConfig& cfg);
    // 0: out holds the frame; -1: refused (bad input or not configured).
    int Encode(const FrameInput& in, FrameOutput& out);

    // The decoded picture of the last frame, coded size, and the displayed (cropped) size.
    const Picture& Reconstruction() const { return m_rec; }
    int DisplayWidth() const { return m_cfg.codedWidth - m_layout.cropRight; }
    int DisplayHeight() const { return m_cfg.codedHeight - m_layout.cropBottom; }
    uint32_t FramesEncoded() const { return m_frameNumber; }

    // Checking that the picture outside the rectangles did not change (tests and debug builds):
    // counts the macroblocks where it did.
    void SetVerifyRects(bool on) { m_verify = on; }
    int RectViolations() const { return m_violations; }

private:
    bool ValidInput(const FrameInput& in) const;
    void MarkTouched(const FrameInput& in, bool all);
    void ConvertTouched(const Canvas& c);
    bool CanvasBlock(const Canvas& c, int mx, int my, bool store);
    bool CanvasRowsKept(const Canvas& c, int my) const;
    void UpdateMaskOffsets(const FrameInput& in, bool first);
    // The finest QP worth coding synthetic macroblock idx at (found from the frame's canvas when
    // first asked).
    int Floor(size_t idx);
    int MbQp(size_t idx, int qp);
    const uint8_t* ScrollArea(int natural);
    int RefreshTarget(size_t idx, int rq, int changeQp);
    int PlanRefresh(int64_t budget, int changeQp, int& refreshQp);
    void DropRefresh();
    // Codes the picture (its slice stays in m_sliceWriter); returns its unit's bits.
    int64_t EncodePicture(bool idr, int qp, const Mv global[2], int& qpSum);
    void UpdateReference();
    std::vector<std::pair<int, std::vector<uint8_t>>> ParameterSets() const;
    int64_t ParameterSetBytes() const;
    void EmitFrame(bool idr, bool skipPps, const std::vector<uint8_t>& slice, FrameOutput& out);

    EncoderConfig m_cfg;
    StreamLayout m_layout;
    bool m_configured = false;
    bool m_started = false;  // first frame seen: real size fixed
    bool m_skipPpsSent = false;  // the all-skip slices' picture parameter set went out since the last IDR picture
    int m_realWidth = 0, m_realHeight = 0;
    int m_mbw = 0, m_mbh = 0;
    Picture m_src, m_rec, m_ref;
    SubpelPlanes m_refPlanes;  // the motion search's interpolation of m_ref's luma, kept in step with it
    std::vector<MbInfo> m_mbs;
    // m_changed: per macroblock, what this picture codes (an MbCode).
    std::vector<uint8_t> m_touched, m_changed, m_reach;
    std::vector<int8_t> m_qpOffset;  // from the mask, kept from the frame that last touched the macroblock
    std::vector<uint8_t> m_recQp;      // QP the macroblock's reconstruction was last coded with
    std::vector<uint8_t> m_refreshQp;  // QP of a refreshed macroblock in this picture
    const Canvas* m_frameCanvas = nullptr;  // the canvas of the frame being encoded
    std::vector<uint8_t> m_floorQp;    // Floor() of each macroblock, kept until its source changes (0: not found yet)
    std::vector<uint8_t> m_still;      // frames since the macroblock last changed (at most 255)
    int m_refreshCursor = 0;         // where the next refresh round starts, in raster order
    std::vector<uint8_t> m_canvas;  // without exact rectangles: the canvas pixels m_src came from (BGR, coded width)
    // Kept from picture to picture, with their room: the slice being coded (its RBSP) and its unit.
    SliceWriter m_sliceWriter;
    std::vector<uint8_t> m_unit;
    int m_changedCount = 0;
    std::vector<uint8_t> m_pending;  // coded in the last picture, a non-reference one: the reference lacks them
    std::vector<uint8_t> m_scrollArea;  // the changed synthetic macroblocks, where a scroll is looked for
    bool m_nonRef = false;      // this picture is not a reference
    int m_nonRefRun = 0;            // non-reference pictures since the last reference
    bool m_lastWideChange = false;  // the last picture changed more than a quarter
    uint32_t m_frameNumber = 0;  // frames since configuration
    int m_sinceIdr = 0;
    int m_frameNum = 0;  // frame_num of the slice header
    int m_idrPicId = 0;
    RateControl m_rc;
    bool m_verify = false;
    int m_violations = 0;
};

}  // namespace kv
