// The encoder stage of a capture instance: owns kivostra.dll with its encoder object, halvik31.dll,
// the output file and the canvas that holds the current picture. Frames pushed into it update the
// canvas where they changed and are encoded at once; the encoder's units land in the output file.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "encode/rect_mask.h"
#include "encode/unit_writer.h"
#include "encode/win_owner_win.h"
#include "kivostra.h"
#include "module/stage_clock.h"

class CH264TeskEncode final : public IZylCSEncSink {
public:
    CH264TeskEncode();
    ~CH264TeskEncode();
    CH264TeskEncode(const CH264TeskEncode&) = delete;
    CH264TeskEncode& operator=(const CH264TeskEncode&) = delete;

    // Loads both libraries from this module's folder and, when a path is given, creates the output
    // file (a failure there still loads). An empty path, or one of more than 259 characters, creates
    // no file and traces a warning. 0 when a library or entry is missing: nothing stays loaded.
    int32_t Load(const wchar_t* pszOutputPath);
    // Creates the encoder object and initialises it. 1 ready; 0 without an encoder or when
    // Initialize refused (the encoder object then stays and still gets the frames).
    int32_t Configure(int32_t nWidth, int32_t nHeight, int32_t nFPS);
    // A fresh canvas painted blue 128, green 128, red 0, a zeroed mask plane, all of it dirty.
    // 1 when both buffers exist.
    int32_t SetupCanvas(int32_t nWidth, int32_t nHeight);
    // Copies the region's rectangles of the frame (a 24-bit bottom-up image) into the canvas and
    // encodes. 1 when the region held a rectangle, 0 when nothing happened. The caller keeps hRegion.
    int32_t PushFrame(int32_t nWidth, int32_t nHeight, const uint8_t* pPixels, HRGN hRegion);
    // Masks the rectangles of the canvas that changed since the last encode, hands the canvas with
    // the dirty rectangles to the encoder; runs under m_csCanvas.
    int32_t EncodeCanvas();
    // Copies the part of rc where the frame differs from the canvas into the canvas and adds that
    // part to m_hDirtyRgn (a frame of another size: the whole of rc; no region for the part: the
    // whole canvas). Runs under m_csCanvas.
    void CopyChangedPart(const RECT& rc, int32_t nWidth, int32_t nHeight, const uint8_t* pPixels);
    int32_t DestroyEncoder();
    int32_t Unload();

    int32_t KV_CALL OnBitstream(IH264CSEncoder* pEncoder, uint32_t dwReserved1, uint32_t dwReserved2,
                                const BitstreamInfo* pInfo) override;
    // Writes one unit whole to the output file; dropped without a file.
    void WriteUnit(const uint8_t* pUnit, uint32_t nLength);
    // The system error of the first failed write of the output file; 0 while none failed.
    uint32_t GetWriteError() const { return m_WriteError.First(); }

    // The members are open to the stage's tests, which inspect the canvas and the handles; the
    // capture instance uses only the operations above.
    CFileOwner m_hOutputFile;
    CModuleOwner m_hEncoderLib;
    CModuleOwner m_hMaskLib;
    PFN_CreateH264CSEncoder m_pfnCreateEncoder = nullptr;
    PFN_DestroyH264CSEncoder m_pfnDestroyEncoder = nullptr;
    LosslessMaskFn m_pfnGetLosslessMask = nullptr;
    IH264CSEncoder* m_pCSEncoder = nullptr;  // non-null only while m_hEncoderLib is loaded
    EncoderParams m_EncoderParams = {};
    CRITICAL_SECTION m_csCanvas;  // guards the canvas size, m_pCanvas, m_pMaskPlane and m_hDirtyRgn
    int32_t m_nCanvasWidth = 0;
    int32_t m_nCanvasHeight = 0;
    std::unique_ptr<uint8_t[]> m_pCanvas;     // height x stride + 8 bytes
    std::unique_ptr<uint8_t[]> m_pMaskPlane;  // width x height bytes, rows bottom-up
    // The parts of the pushed regions where the canvas changed since the last encode, top-down: only
    // they need new masks and only they are the encoder's to look at (a key frame pushes the whole
    // area, of which little may have changed).
    CRegionOwner m_hDirtyRgn;
    CMaskScratch m_MaskScratch;
    CWriteErrorRecord m_WriteError;
    // Where the copy, mask and encode times go (the instance's clock); none: not timed.
    CStageClock* m_pStageClock = nullptr;
};
