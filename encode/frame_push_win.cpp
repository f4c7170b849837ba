// Frame composition: a pushed frame updates the canvas where it changed, the dirty rectangles get
// their masks, and the whole canvas goes to the encoder.
#include <windows.h>

#include "encode/h264_tesk_encode_win.h"
#include "encode/image_rect.h"
#include "encode/lock_pumping_win.h"
#include "encode/region_data_win.h"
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
    for (DWORD i = 0; i < pData->rdh.nCount; ++i) {
        const RECT& rc = pRects[i];
        CopyImageRect(m_pCanvas.get(), m_nCanvasWidth, m_nCanvasHeight, rc.left, rc.top, 24, pPixels, nWidth,
                      nHeight, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 24, 1);
    }
    if (m_hDirtyRgn) CombineRgn(m_hDirtyRgn.get(), m_hDirtyRgn.get(), hRegion, RGN_OR);
    EncodeCanvas();
    return 1;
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
        m_pCSEncoder->EncodeFrame(m_pCanvas.get(), &picture);
        return 1;
    }

    const KvRect* pRects = reinterpret_cast<const KvRect*>(pDirty->Buffer);
    for (DWORD i = 0; i < pDirty->rdh.nCount; ++i) {
        if (!UpdateRectMask(m_pCanvas.get(), m_nCanvasWidth, m_nCanvasHeight, m_pMaskPlane.get(), pRects[i],
                            m_pfnGetLosslessMask)) {
            TraceWarning(L"EncodeCanvas: no memory for the mask of a %d x %d rectangle",
                         pRects[i].right - pRects[i].left, pRects[i].bottom - pRects[i].top);
            return 1;
        }
    }
    picture.pRects = pRects;
    m_pCSEncoder->EncodeFrame(m_pCanvas.get(), &picture);
    SetRectRgn(m_hDirtyRgn.get(), 0, 0, 0, 0);
    return 1;
}
