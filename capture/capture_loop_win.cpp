// The capture thread: one capture step per time-out. The first step grabs the whole window; every
// later one keeps the key-frame schedule, grabs the window when it changed (or at a key frame),
// hands the record to the spool writer and switches spool files once a boundary has passed and the
// converter is idle. The stop adds one last step of its own.
#include <algorithm>

#include "capture/capture_schedule.h"
#include "instance/screen_capture_win.h"
#include "spool/frame_rate.h"
#include "module/stage_timer_win.h"
#include "module/trace.h"

DWORD WINAPI CScreenCapture::CaptureThreadProc(LPVOID param) {
    CScreenCapture* self = static_cast<CScreenCapture*>(param);
    if (!self) return 0;
    CThreadCpuNote note(&self->m_StageClock, Worker::kCapture);
    for (;;) {
        const DWORD r = WaitForMultipleObjects(2, self->m_hCaptureWaitEvents, FALSE, self->m_dwCaptureInterval);
        if (r == WAIT_OBJECT_0)
            self->m_bConverterIdle = 1;  // the next time-out is counted from this wake-up
        else if (r == WAIT_TIMEOUT)
            self->CaptureFrame(self->GetPlayTime());
        else
            return 0;  // the stop event, or a failed wait
    }
}

int CScreenCapture::CaptureFrame(uint32_t t) {
    RECT rect = {0, 0, 0, 0};
    int32_t bKeyFrame = 0, bChanged = 0;
    if (!m_pFrame) return 0;

    if (!m_bCaptureStarted) {
        m_dwLastKeyFrameTime = 0;
        m_dwLastCaptureTime = 0;
        m_dwCaptureStart = t;
        m_bCaptureStarted = 1;
        rect = {0, 0, m_nWidth, m_nHeight};
        CStageTimer timer(&m_StageClock, Stage::kGrabs);
        // A first grab that fails leaves a black reference, not undefined bytes.
        if (!CaptureRect(&rect, m_pFrame))
            std::fill(m_pFrame, m_pFrame + static_cast<size_t>(m_nStride) * m_nHeight, uint8_t{0});
        bKeyFrame = 1;
    } else {
        switch (AdvanceKeyFrameSchedule(t, m_dwCaptureStart, m_dwLastCaptureTime, m_dwLastKeyFrameTime)) {
        case CaptureStepKind::kDeclined:
            TraceWarning(L"currentTimestampFromBegin <= m_dwLastCaptureTime, return");
            return 0;
        case CaptureStepKind::kKeyFrame:
            bKeyFrame = 1;
            m_bSwitchPending = 1;
            break;
        case CaptureStepKind::kFrame:
            break;
        }
        // A key-frame step grabs the whole window, so that a change no probe has reached yet is in
        // the reference within a second; any other step grabs it when a search probe finds change,
        // unless the writer is to drop its record for running ahead of the frame rate: then the
        // reference stays, so a later step's probes, or the next key frame, still find the change.
        const bool ahead = !bKeyFrame && ExceedsFrameRate(t, m_dwTotalWrite, m_dwFPS);
        if (!ahead && (bKeyFrame || SearchForChange())) bChanged = GrabChangedRect(&rect);
    }

    const int32_t index = m_nWriteFileIndex;
    HANDLE hFile = m_hSpoolFile[index == 1 ? 0 : 1];
    WriteFrameRecord(hFile, t, bKeyFrame, bChanged, rect.left, rect.top, rect.right, rect.bottom);
    if (const int32_t next = TakeSpoolSwitch(m_bSwitchPending, m_bConverterIdle, index)) {
        CutSpoolFile(hFile);
        m_nWriteFileIndex = next;
        // A handed-over file counts as being converted from this moment, before the converter
        // wakes: a stop in between then neither reports the conversion done nor hands it over twice.
        {
            std::lock_guard<std::mutex> lock(m_handOver);
            m_bConverting = 1;
        }
        SetEvent(m_hFileReadyEvent);
        TraceInfo(L"Ready to Conversion, switch FileIndex to [%d], TotalMemSize=[%d], TotalFileSize=[%d]!!!", next, 0,
                  GetFileSize(hFile, nullptr));
    }
    return 0;
}

void CScreenCapture::CaptureLastFrame(uint32_t t) {
    if (!m_pFrame) return;
    // No switch: the stop hands the file being written over, so its filling ends here.
    HANDLE hFile = m_hSpoolFile[m_nWriteFileIndex == 1 ? 0 : 1];
    if (!m_bCaptureStarted) {
        CaptureFrame(t);  // the first step is a whole-window key frame already
    } else {
        // Written as a key frame, whatever the schedule: the converter paces the stream up to its
        // time even when nothing changed since the last record, and it carries the rectangles of
        // records the writer dropped.
        RECT rect = {0, 0, 0, 0};
        const int32_t bChanged = GrabChangedRect(&rect);
        WriteFrameRecord(hFile, t, 1, bChanged, rect.left, rect.top, rect.right, rect.bottom);
    }
    CutSpoolFile(hFile);
}
