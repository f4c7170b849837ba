// The converter thread: reads spool records back, paces them to the frame rate and pushes each
// frame with its changed region into the encoder stage.
#include <new>

#include "encode/h264_tesk_encode_win.h"
#include "instance/screen_capture_win.h"
#include "module/stage_timer_win.h"
#include "module/trace.h"
#include "spool/convert_rules.h"
#include "spool/frame_rate.h"
#include "spool/stream_end.h"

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
    CThreadCpuNote note(&self->m_StageClock, Worker::kConvert);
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

    // The record is read into a buffer kept from step to step; the frame last pushed stays in
    // another one for the repeats of the next step.
    if (!m_pReadFrame) m_pReadFrame.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_nStride) * m_nHeight]);
    if (!m_pReadFrame) {
        SetError(VELKOR_ERROR_MEMORY);
        TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
        return;  // nothing read: the next time-out tries the same record again
    }
    uint8_t* const frame = m_pReadFrame.get();
    uint32_t ts = 0;
    int32_t key = 0, headerRead = 0;
    RECT rc = {0, 0, 0, 0};
    int got = ReadFrameRecord(file, frame, ts, key, rc, headerRead);
    if (!headerRead) return;
    // The stream ends at the stop position or at the length to convert, whichever came first: a
    // record past it adds no picture, and the stop's own record fills the slots up to it.
    const EndPlan end = PlanAgainstEnd(ts, got && IsLastRecord(file), m_dwTotalTimer, m_dwFrameCount,
                                       FramePeriod(m_dwFPS));
    if (!end.push) {
        TraceWarning(L"record at %d lies past the end of the stream, not pushed", ts);
        // Progress never goes back: the stop's record may be stamped a little before the last step's
        // when the player's last report lagged the clock.
        if (end.progress > m_dwLastConvertedTime) m_dwLastConvertedTime = end.progress;
        return;
    }
    ts = end.paceAt;
    if (IsExceedFrame(ts, m_dwFrameCount, 2)) {
        m_bSkip = 1;
        TraceWarning(L"SET SKIP timestamp %d, m_bSkip=%d", ts, 1);
        return;  // dropped, key frames included
    }
    if (!got) return;
    m_bCompress = GetFileSize(file, nullptr) > kCompressAbove ? 1 : 0;
    if (!m_pEncoder) {
        m_dwLastConvertedTime = end.progress;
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

    // Missing frames are repeats with the 10 x 10 corner as their region, so that the stage copies
    // almost nothing for them. The slots before this record's time repeat the frame pushed last, so
    // that a change reaches the stream in the slot of its own time and never earlier; only the
    // first record, with no frame before it, fills them itself, after its push.
    RegionOwner corner;
    corner.h = CreateRectRgn(0, 0, 10, 10);
    if (m_pLastFrame)
        while (IsMissingFrame(ts, m_dwFrameCount)) PushRepeat(m_pLastFrame.get(), corner.h, ts);

    // A frame the stage could not take (no memory for its region's data) leaves the canvas behind:
    // the next one goes over whole.
    if (!m_pEncoder->PushFrame(m_nWidth, m_nHeight, frame, region)) m_bSkip = 1;
    NoteOutputWriteError();
    ++m_dwFrameCount;
    if (TracedCount(m_dwFrameCount, 3000, 300))
        TraceInfo(L"m_dwFrameCount= %d, timestamp = %d,tickcount = %d", m_dwFrameCount, ts, GetTickCount());

    while (IsMissingFrame(ts, m_dwFrameCount)) PushRepeat(frame, corner.h, ts);
    m_pLastFrame.swap(m_pReadFrame);
    m_dwLastConvertedTime = end.progress;
}

bool CScreenCapture::IsLastRecord(HANDLE hFile) const {
    // Capture has stopped and no other file waits (the capture side hands over only the file it
    // leaves, so reading the file it wrote last means it has stopped), and nothing follows.
    if (!m_bStopRequested || m_nReadFileIndex != m_nWriteFileIndex) return false;
    LARGE_INTEGER zero = {}, pos = {}, size = {};
    return SetFilePointerEx(hFile, zero, &pos, FILE_CURRENT) && GetFileSizeEx(hFile, &size) &&
           pos.QuadPart == size.QuadPart;
}

void CScreenCapture::PushRepeat(const uint8_t* pFrame, HRGN hCorner, uint32_t dwTimeStamp) {
    m_pEncoder->PushFrame(m_nWidth, m_nHeight, pFrame, hCorner);
    NoteOutputWriteError();
    ++m_dwFrameCount;
    if (TracedCount(m_dwFrameCount, 3000, 300))
        TraceInfo(L"[insert] m_dwFrameCount= %d, timestamp = %d, tickcount = %d", m_dwFrameCount, dwTimeStamp,
                  GetTickCount());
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
