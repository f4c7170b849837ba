#include "encode/rect_mask.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "encode/canvas_layout.h"
#include "encode/image_rect.h"

uint8_t* CMaskScratch::Reserve(size_t bytes) {
    if (bytes > m_nBytes) {
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
        if (!block) return nullptr;
        m_pBlock = std::move(block);
        m_nBytes = bytes;
    }
    return m_pBlock.get();
}

int32_t UpdateRectMask(const uint8_t* canvas, int32_t width, int32_t height, uint8_t* maskPlane, const KvRect& rect,
                       LosslessMaskFn getMask, CMaskScratch& scratch) {
    // Only the part inside the canvas has pixels to judge and a place in the mask plane.
    const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, width), bottom = std::min(rect.bottom, height);
    if (right <= left || bottom <= top) return 1;
    const int32_t w = right - left, h = bottom - top;

    MaskScratchLayout layout;
    if (!GetMaskScratchLayout(w, h, layout)) return 0;
    uint8_t* block = scratch.Reserve(layout.totalBytes);
    if (!block) return 0;
    CopyImageRect(block, w, h, 0, 0, 32, canvas, width, height, left, top, w, h, 24, 1);
    uint8_t* mask = block + layout.maskOffset;
    if (getMask(block, w, h, mask))
        CopyImageRect(maskPlane, width, height, left, top, 8, mask, w, h, 0, 0, w, h, 8, 0);
    return 1;
}
