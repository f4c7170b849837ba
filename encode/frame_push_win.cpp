// Frame composition: a pushed frame updates the canvas where it differs from it; those parts are
// dirty, get new masks, and go to the encoder as its rectangles with the whole canvas.
#include <windows.h>

#include <algorithm>

#include "capture/frame_diff.h"
#include "encode/h264_tesk_encode_win.h"
#include "encode/image_rect.h"
#include "encode/lock_pumping_win.h"
#include "encode/region_data_win.h"
#include "module/stage_timer_win.h"
#include "module/trace.h"

namespace {
// The rectangle list of an encode with nothing dirty: one all-zero rectangle behind its header.
struct NothingChanged {
    KvRegionHeader header;
    KvRect rect;
};
const NothingChanged kNothingChanged = {{sizeof(KvRegionHeader), 1, 1, sizeof(KvRect), {0, 0, 0, 0}}, {0, 0, 0, 0}};
}  // namespace

int32_t CH264TeskEncode::PushFrame(int32_t nWidth, int32_t nHeight, const uint8_t* pPixels, HRGN hRegion) {
    CPumpingLock lock(&m_csCanvas);
    RegionDataPtr pData = FetchRegionData(hRegion);
    if (!pData) return 0;
    const RECT* pRects = reinterpret_cast<const RECT*>(pData->Buffer);
    {
        CStageTimer timer(m_pStageClock, Stage::kCopy);
        for (DWORD i = 0; i < pData->rdh.nCount; ++i)
            CopyChangedPart(pRects[i], nWidth, nHeight, pPixels);
    }
    EncodeCanvas();
    return 1;
}

void CH264TeskEncode::CopyChangedPart(const RECT& rc, int32_t nWidth, int32_t nHeight, const uint8_t* pPixels) {
    if (!m_pCanvas || !pPixels) return;
    // Outside the part found the frame equals the canvas already, so the copy may leave it out.
    ChangeRect part = {std::max<int32_t>(rc.left, 0), std::max<int32_t>(rc.top, 0),
                       std::min<int32_t>(rc.right, m_nCanvasWidth), std::min<int32_t>(rc.bottom, m_nCanvasHeight)};
    if (nWidth == m_nCanvasWidth && nHeight == m_nCanvasHeight) {
        const FrameGeometry g = {nWidth, nHeight, Stride24(nWidth)};
        if (!FindChangeWithin(g, m_pCanvas.get(), pPixels, part, part)) return;
    } else if (part.right <= part.left || part.bottom <= part.top) {
        return;
    }
    CopyImageRect(m_pCanvas.get(), m_nCanvasWidth, m_nCanvasHeight, part.left, part.top, 24, pPixels, nWidth, nHeight,
                  part.left, part.top, part.right - part.left, part.bottom - part.top, 24, 1);
    if (!m_hDirtyRgn) return;
    CRegionOwner changed;
    changed.reset(CreateRectRgn(part.left, part.top, part.right, part.bottom));
    // Without a region for the part, or when the union fails, the whole canvas is dirty (that needs
    // no new region): the encoder looks only at dirty rectangles, so a part left out would be lost.
    if (!changed || CombineRgn(m_hDirtyRgn.get(), m_hDirtyRgn.get(), changed.get(), RGN_OR) == ERROR)
        SetRectRgn(m_hDirtyRgn.get(), 0, 0, m_nCanvasWidth, m_nCanvasHeight);
}

int32_t CH264TeskEncode::EncodeCanvas() {
    // Without an encoder the dirty region keeps growing; without a canvas there is nothing to show.
    if (!m_pCSEncoder || !m_pCanvas || !m_pMaskPlane) return 1;
    SourcePicture picture = {m_nCanvasWidth, m_nCanvasHeight, nullptr, m_pMaskPlane.get(), (m_nCanvasWidth + 3) & ~3};

    bool bNoMemory = false;
    RegionDataPtr pDirty = FetchRegionData(m_hDirtyRgn.get(), &bNoMemory);
    if (bNoMemory) return 1;  // the dirty region stays, so the next frame encodes it
    if (!pDirty) {
        picture.pRects = &kNothingChanged.rect;
        CStageTimer timer(m_pStageClock, Stage::kEncode);
        m_pCSEncoder->EncodeFrame(m_pCanvas.get(), &picture);
        return 1;
    }

    const KvRect* pRects = reinterpret_cast<const KvRect*>(pDirty->Buffer);
    {
        CStageTimer timer(m_pStageClock, Stage::kMask);
        for (DWORD i = 0; i < pDirty->rdh.nCount; ++i) {
            if (!UpdateRectMask(m_pCanvas.get(), m_nCanvasWidth, m_nCanvasHeight, m_pMaskPlane.get(), pRects[i],
                                m_pfnGetLosslessMask, m_MaskScratch)) {
                TraceWarning(L"EncodeCanvas: no memory for the mask of a %d x %d rectangle",
                             pRects[i].right - pRects[i].left, pRects[i].bottom - pRects[i].top);
                return 1;  // the dirty region stays for the next frame
            }
        }
    }
    picture.pRects = pRects;
    {
        CStageTimer timer(m_pStageClock, Stage::kEncode);
        m_pCSEncoder->EncodeFrame(m_pCanvas.get(), &picture);
    }
    SetRectRgn(m_hDirtyRgn.get(), 0, 0, 0, 0);
    return 1;
}
