// The converter thread: reads spool records back, paces them to the frame rate and pushes each
// frame with its changed region into the encoder stage.
#include <memory>
#include <new>

#include "encode/h264_tesk_encode_win.h"
#include "instance/screen_capture_win.h"
#include "module/trace.h"
#include "spool/convert_rules.h"
#include "spool/frame_rate.h"

namespace {

const DWORD kConvertWait = 50;
const DWORD kCompressAbove = 100000000;

struct RegionOwner {
    HRGN h = nullptr;
    ~RegionOwner() {
        if (h) DeleteObject(h);
    }
};

}  // namespace

DWORD WINAPI CScreenCapture::ConvertThreadProc(LPVOID param) {
    auto* self = static_cast<CScreenCapture*>(param);
    if (!self) return 0;
    for (;;) {
        DWORD r = WaitForMultipleObjects(2, self->m_hConvertWaitEvents, FALSE, kConvertWait);
        if (r == WAIT_OBJECT_0) {
            self->ConvertFrame(1);
        } else if (r == WAIT_TIMEOUT) {
            if (self->m_bReading) self->ConvertFrame(0);
        } else {
            return 0;  // the stop event, or a failed wait
        }
    }
}

void CScreenCapture::ConvertFrame(int32_t bNewFile) {
    if (bNewFile == 1) {
        m_nReadFileIndex = m_nReadFileIndex == 1 ? 2 : 1;
        SetFilePointer(m_hSpoolFile[m_nReadFileIndex - 1], 0, nullptr, FILE_BEGIN);
        m_bConverting = 1;
        m_bReading = 1;
    }
    HANDLE file = m_hSpoolFile[m_nReadFileIndex == 1 ? 0 : 1];

    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[static_cast<size_t>(m_nStride) * m_nHeight]);
    if (!frame) {
        SetError(VELKOR_ERROR_MEMORY);
        TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
        return;  // nothing read: the next time-out tries the same record again
    }
    uint32_t ts = 0;
    int32_t key = 0, headerRead = 0;
    RECT rc = {0, 0, 0, 0};
    int got = ReadFrameRecord(file, frame.get(), ts, key, rc, headerRead);
    if (!headerRead) return;
    if (IsExceedFrame(ts, m_dwFrameCount, 2)) {
        m_bSkip = 1;
        TraceWarning(L"SET SKIP timestamp %d, m_bSkip=%d", ts, 1);
        return;  // dropped, key frames included
    }
    if (!got) return;
    m_bCompress = GetFileSize(file, nullptr) > kCompressAbove ? 1 : 0;
    if (!m_pEncoder) {
        m_dwLastConvertedTime = ts;
        return;
    }

    if (AdvancesKeyFrameNumber(m_dwKeyFrameNumber, ts)) {
        ++m_dwKeyFrameNumber;
        if (TracedCount(m_dwKeyFrameNumber, 600, 60))
            TraceInfo(L"Key Frame timestamp %d, keyframe number=%d", ts, m_dwKeyFrameNumber);
    }

    RegionOwner own;
    HRGN region = m_hScreenRgn;
    switch (ChooseRegion(rc.left, rc.top, rc.right, rc.bottom, key, m_bSkip)) {
        case RegionChoice::WholeArea:
            break;
        case RegionChoice::WholeAreaAfterSkip:
            m_bSkip = 0;
            TraceWarning(L"RESET SKIP timestamp %d, m_bSkip=%d", ts, 0);
            break;
        case RegionChoice::OwnRectangle:
            own.h = CreateRectRgnIndirect(&rc);
            if (own.h) region = own.h;
            break;
    }
    // A frame the stage could not take (no memory for its region's data) leaves the canvas behind:
    // the next one goes over whole.
    if (!m_pEncoder->PushFrame(m_nWidth, m_nHeight, frame.get(), region)) m_bSkip = 1;
    NoteOutputWriteError();
    ++m_dwFrameCount;
    if (TracedCount(m_dwFrameCount, 3000, 300))
        TraceInfo(L"m_dwFrameCount= %d, timestamp = %d,tickcount = %d", m_dwFrameCount, ts, GetTickCount());

    // Missing frames: the same frame again with the 10 x 10 corner as its region, so that the
    // stage copies almost nothing for them.
    RegionOwner corner;
    corner.h = CreateRectRgn(0, 0, 10, 10);
    while (IsMissingFrame(ts, m_dwFrameCount)) {
        m_pEncoder->PushFrame(m_nWidth, m_nHeight, frame.get(), corner.h);
        NoteOutputWriteError();
        ++m_dwFrameCount;
        if (TracedCount(m_dwFrameCount, 3000, 300))
            TraceInfo(L"[insert] m_dwFrameCount= %d, timestamp = %d, tickcount = %d", m_dwFrameCount, ts,
                      GetTickCount());
    }
    m_dwLastConvertedTime = ts;
}

void CScreenCapture::NoteOutputWriteError() {
    // The stage traced the failure itself; the instance keeps it under the first-error rule.
    uint32_t err = m_pEncoder->GetWriteError();
    if (err) SetError(err == ERROR_HANDLE_DISK_FULL || err == ERROR_DISK_FULL ? VELKOR_ERROR_DISKFULL : VELKOR_ERROR_WRITEFILE);
}

int CScreenCapture::IsMissingFrame(uint32_t dwTimeStamp, uint32_t dwFrameCount) {
    if (!LagsBehind(dwTimeStamp, dwFrameCount, FramePeriod(m_dwFPS))) return 0;
    TraceWarning(L"IsMissingFrame = TRUE, dwTimeStamp=%d,dwFrameCount=%d", dwTimeStamp, dwFrameCount);
    return 1;
}
