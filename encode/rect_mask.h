// The lossless mask of one dirty rectangle: the rectangle's pixels go through the mask routine of
// halvik31.dll in a scratch block, and the mask it answers lands in the mask plane.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kivostra.h"

#if defined(_WIN32)
#define TESK_MASK_CALL __stdcall
#else
#define TESK_MASK_CALL
#endif

// DLCGetLosslessImageMask: the rectangle as 32-bit pixels (bottom row first, rows width x 4 bytes
// apart), its size, and where to write width x height mask bytes (same row order, rows width
// bytes apart). Non-zero: the mask was written and is taken; 0: nothing is taken.
typedef int32_t(TESK_MASK_CALL* LosslessMaskFn)(uint8_t* pixels32, int32_t width, int32_t height, uint8_t* mask);

// The scratch block of the masks, kept from one rectangle and one encode to the next and grown
// when a larger one is needed: a whole-canvas mask every second would otherwise allocate and
// fault in five bytes a pixel each time.
class CMaskScratch {
public:
    // At least bytes bytes, or null when they cannot be allocated (the block kept so far stays).
    uint8_t* Reserve(size_t bytes);

private:
    std::unique_ptr<uint8_t[]> m_pBlock;
    size_t m_nBytes = 0;
};

// Asks getMask for the mask of rect (top-down canvas coordinates, clipped to the canvas) and, when
// it answers non-zero, copies the mask into the mask plane at the rectangle's place; otherwise
// the plane keeps what it held there. Returns 0 when the scratch block cannot be allocated
// (nothing changed), else 1.
int32_t UpdateRectMask(const uint8_t* canvas, int32_t width, int32_t height, uint8_t* maskPlane, const KvRect& rect,
                       LosslessMaskFn getMask, CMaskScratch& scratch);
