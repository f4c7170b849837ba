/* kivostra.dll: H.264 screen-content encoder. The call contract shared by the encoder and by the
 * encoding stage that drives it. Every function and interface operation uses __stdcall, so that the
 * binary interface does not depend on one compiler's member-call convention: an interface pointer
 * points at a table of __stdcall functions, each taking the object as its first argument (the
 * layout COM uses). The 32-bit layouts below are pinned by static assertions. */
#ifndef KIVOSTRA_H
#define KIVOSTRA_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define KV_CALL __stdcall
#else
#define KV_CALL
#endif

/* A rectangle in top-down picture coordinates: left and top inclusive, right and bottom exclusive.
 * The same layout as the Win32 RECT. */
struct KvRect {
    int32_t left, top, right, bottom;
};

/* The header that precedes the rectangle list (the layout of the Win32 RGNDATAHEADER). */
struct KvRegionHeader {
    uint32_t dwSize;   /* 32 */
    uint32_t iType;    /* 1: rectangles */
    uint32_t nCount;   /* number of rectangles that follow */
    uint32_t nRgnSize; /* bytes of rectangles, may be 0 */
    KvRect rcBound;
};

/* Values of EncoderParams::dwFlags. */
enum : uint32_t {
    KV_FLAG_EXACT_RECTS = 0x80000000u, /* outside the listed rectangles the picture is unchanged */
    KV_FLAG_EFFORT_MASK = 0x0000000Fu, /* effort level 0 (fastest) to 9 (smallest stream); 5 is the default */
    KV_FLAG_CAVLC = 0x00000100u,       /* CAVLC entropy coding (Constrained Baseline profile); without it the
                                          stream uses CABAC (Main profile), which codes screen content smaller */
};

/* Values of EncoderParams::nRateMode. */
enum : int32_t {
    KV_RATE_CONSTANT_QP = 0, /* fixed QP (26), no rate control */
    KV_RATE_CBR = 1,         /* every frame within a buffer of one second of the target, filled at the target */
    KV_RATE_AVERAGE = 2,     /* the target on average within that buffer, single frames capped */
};

/* Handed to Initialize; the stage keeps it unchanged until the encoder is destroyed. 36 bytes. */
struct EncoderParams {
    int32_t nWidth;            /*  0: coded width, picture width rounded up to a multiple of 16 */
    int32_t nHeight;           /*  4: coded height, rounded up to a multiple of 16 */
    int32_t nKeyFrameInterval; /*  8: frames from one IDR picture to the next (frames per second x 60) */
    int32_t nBFrames;          /* 12: B pictures between references; only 0 is supported */
    int32_t nFrameRate;        /* 16: frames per second, written into the stream's timing */
    uint32_t dwFlags;          /* 20: KV_FLAG_* bits; the stage passes 0x80000005 (exact rects, effort 5, CABAC) */
    int32_t nInputBitCount;    /* 24: bits per pixel of the canvas; only 24 (BGR) is supported */
    int32_t nTargetBitrate;    /* 28: target bit rate in bit/s */
    int32_t nRateMode;         /* 32: KV_RATE_*; the stage passes 2 */
};

/* Describes the picture handed to EncodeFrame. 20 bytes on the 32-bit target. */
struct SourcePicture {
    int32_t nWidth;        /*  0: picture width in pixels (not rounded) */
    int32_t nHeight;       /*  4: picture height in rows (not rounded) */
    const KvRect* pRects;  /*  8: first changed rectangle; a KvRegionHeader with the count stands
                                  directly before it. A count of one all-zero rectangle: nothing changed */
    const uint8_t* pMask;  /* 12: nWidth x nHeight bytes, rows bottom-up, nWidth bytes apart; non-zero
                                  marks synthetic content (text, UI) to be coded sharp; may be null */
    int32_t nAlignedWidth; /* 16: nWidth rounded up to a multiple of 4 (informational) */
};

/* Frame types in BitstreamInfo::nFrameType. */
enum : uint8_t {
    KV_FRAME_IDR = 0,
    KV_FRAME_I = 1,
    KV_FRAME_P = 2,
    KV_FRAME_NOT_CODED = 0xFF, /* no picture was produced (see nReason) */
};

/* Delivered to the sink once per encoded frame. The stage reads offsets 0, 4, 8, 17, 18, 19, 21. */
struct BitstreamInfo {
    const uint8_t* pData;          /*  0: the NAL units of the frame, back to back, each with its start code */
    int32_t nUnits;                /*  4: number of units */
    const uint32_t* pUnitLengths;  /*  8: one length in bytes per unit, start code included */
    uint32_t nFrameBytes;          /* 12: sum of the unit lengths */
    uint8_t nTemporalId;           /* 16: 0; 1 for a picture no other predicts from (nal_ref_idc 0) */
    uint8_t nSliceUnits;           /* 17: units that carry slices (the others are parameter sets) */
    uint8_t nFrameType;            /* 18: KV_FRAME_* */
    uint8_t nReason;               /* 19: for KV_FRAME_NOT_CODED: 1 bad input, 2 no memory, 3 rate limit
                                          (not produced: over the cap a frame is coded coarser) */
    uint8_t nQp;                   /* 20: average QP of the frame's macroblocks */
    uint8_t bParameterSets;        /* 21: 1 when SPS and PPS lead the frame */
    uint16_t wReserved;            /* 22: 0 */
    uint32_t dwFrameNumber;        /* 24: frames encoded since Initialize, from 0 (not coded: the next number) */
    uint32_t dwTimestampMs;        /* 28: frame number x 1000 / frame rate */
};

struct IH264CSEncoder;

/* The sink the encoder delivers to. The result of OnBitstream is informational; the encoder
 * ignores it. */
struct IZylCSEncSink {
    virtual int32_t KV_CALL OnBitstream(IH264CSEncoder* pEncoder, uint32_t dwReserved1,
                                        uint32_t dwReserved2, const BitstreamInfo* pInfo) = 0;
};

/* The encoder object. No virtual destructor: the object is ended by DestroyH264CSEncoder. */
struct IH264CSEncoder {
    /* Checks and takes the parameters. 0: ready; -1: bad parameters; -2: no memory. */
    virtual int32_t KV_CALL Initialize(const EncoderParams* pParams) = 0;
    /* Encodes one frame of the canvas (bottom-up BGR rows, ((nWidth * 24 + 31) / 32) * 4 bytes
     * apart) and calls OnBitstream once with its units before it returns. 0: delivered; negative:
     * refused (-1: not initialised, null pointers, a size other than the initialised one or than
     * the first frame's, more than 65536 rectangles; -2: no memory). A refused frame of an
     * initialised encoder is still reported to the sink, as KV_FRAME_NOT_CODED with no units.
     * The first frame fixes the picture size (its nWidth x nHeight, cropped from the coded size);
     * odd sizes are shown one column / row larger, 4:2:0 having no odd crop. */
    virtual int32_t KV_CALL EncodeFrame(const uint8_t* pCanvas, const SourcePicture* pPicture) = 0;
    /* Reserved; returns -1. */
    virtual int32_t KV_CALL SetOption(int32_t nOption, void* pValue) = 0;
};

extern "C" {
/* Makes an encoder that delivers to pSink. 0: success, *ppEncoder set; otherwise *ppEncoder null. */
int32_t KV_CALL CreateH264CSEncoder(IH264CSEncoder** ppEncoder, IZylCSEncSink* pSink);
/* Ends an encoder made by CreateH264CSEncoder; null is ignored. Returns 0. */
int32_t KV_CALL DestroyH264CSEncoder(IH264CSEncoder* pEncoder);
}

typedef int32_t(KV_CALL* PFN_CreateH264CSEncoder)(IH264CSEncoder**, IZylCSEncSink*);
typedef int32_t(KV_CALL* PFN_DestroyH264CSEncoder)(IH264CSEncoder*);

static_assert(sizeof(EncoderParams) == 36, "EncoderParams is 36 bytes");
static_assert(sizeof(KvRect) == 16 && sizeof(KvRegionHeader) == 32, "region layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SourcePicture) == 20, "SourcePicture is 20 bytes");
static_assert(offsetof(BitstreamInfo, nUnits) == 4 && offsetof(BitstreamInfo, pUnitLengths) == 8,
              "BitstreamInfo pointers");
#endif
static_assert(offsetof(BitstreamInfo, nSliceUnits) - offsetof(BitstreamInfo, nTemporalId) == 1 &&
                  offsetof(BitstreamInfo, bParameterSets) - offsetof(BitstreamInfo, nTemporalId) == 5,
              "BitstreamInfo flag bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(BitstreamInfo, nSliceUnits) == 17 && offsetof(BitstreamInfo, nFrameType) == 18 &&
                  offsetof(BitstreamInfo, nReason) == 19 && offsetof(BitstreamInfo, bParameterSets) == 21,
              "BitstreamInfo byte offsets read by the stage");
#endif

#endif
