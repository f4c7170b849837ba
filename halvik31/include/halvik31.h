/* halvik31.dll: the lossless-region mask. For one rectangle of 32-bit pixels it marks, block by
 * block, the synthetic content (text, lines, flat UI areas, icons) that an encoder should code
 * sharp, apart from natural content (photos, video, gradients). */
#ifndef HALVIK31_H
#define HALVIK31_H

#include <stdint.h>

#if defined(_WIN32)
#define HV_CALL __stdcall
#else
#define HV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* pPixels32: nWidth x nHeight pixels of 4 bytes (blue, green, red, unused), bottom row first,
 * rows nWidth * 4 bytes apart. pMask: nWidth x nHeight bytes in the same row order, rows nWidth
 * bytes apart; receives 1 for synthetic content and 0 for natural content, the same value for
 * every pixel of a 16 x 16 block. Blocks are laid from the rectangle's top-left corner in top-down
 * order, so the last block column and row may be narrower or shorter.
 * Returns 1 when the mask was written; 0, writing nothing, for null pointers, a width or height
 * of 0 or less, or a rectangle of more than INT32_MAX bytes (nWidth * nHeight * 4). */
int32_t HV_CALL DLCGetLosslessImageMask(const uint8_t* pPixels32, int32_t nWidth, int32_t nHeight,
                                        uint8_t* pMask);

typedef int32_t(HV_CALL* PFN_DLCGetLosslessImageMask)(const uint8_t*, int32_t, int32_t, uint8_t*);

#ifdef __cplusplus
}
#endif

#endif
