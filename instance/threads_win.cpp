// Start, stop and the two worker threads of an instance.
#include <new>

#include "encode/h264_tesk_encode_win.h"
#include "instance/capture_interval.h"
#include "instance/screen_capture_win.h"
#include "module/trace.h"

namespace {

void CloseAndNull(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

// Waits for a thread to end in steps of 100 ms.
void WaitForThreadEnd(HANDLE hThread) {
    while (WaitForSingleObject(hThread, 100) == WAIT_TIMEOUT) {
    }
}

HANDLE NewAutoResetEvent() { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

}  // namespace

int CScreenCapture::StartCapture(uint32_t dwStartTimer, uint32_t dwTotalTimer, uint32_t dwFPS) {
    // A repeated start would leave a second converter thread on the instance: refused.
    if (m_hCaptureThread || m_hConvertThread || m_bStarted) {
        TraceWarning(L"StartCapture: already started, ignored");
        return 0;
    }
    // Without frame buffers (memory error at construction) the instance never captures.
    if (!m_pFrame) {
        TraceWarning(L"StartCapture: no frame buffers, not started");
        return 0;
    }
    m_bStarted = 1;
    if (!IsUsableFrameRate(dwFPS)) {
        TraceWarning(L"StartCapture: dwFPS = %d is outside 1..1000, using 5", dwFPS);
        dwFPS = 5;
    }
    m_dwFPS = dwFPS;
    if (!m_pEncoder) CreateEncoderStage();
    m_dwCaptureInterval = CaptureIntervalFor(m_dwFPS, m_dwCaptureInterval);
    TraceInfo(L"StartCapture:dwStartTimer=%d, dwTotalTimer=%d, H264_KEYFRAME_INTERVAL = %d, H264_CAPTURE_INTERVAL= "
              L"%d ,FPS=%d",
              dwStartTimer, dwTotalTimer, m_dwKeyFrameInterval, m_dwCaptureInterval, m_dwFPS);
    CreateCaptureThread();
    CreateConvertThread();
    m_hCaptureWaitEvents[0] = m_hConverterIdleEvent;
    m_hCaptureWaitEvents[1] = m_hCaptureStopEvent;
    m_hConvertWaitEvents[0] = m_hFileReadyEvent;
    m_hConvertWaitEvents[1] = m_hConvertStopEvent;
    m_dwStartTimer = dwStartTimer;
    m_dwTotalTimer = dwTotalTimer;
    m_PlayClock.Anchor(m_pfnGetTickCount());
    if (m_hCaptureThread) ResumeThread(m_hCaptureThread);
    if (m_hConvertThread) ResumeThread(m_hConvertThread);
    return 0;
}

int CScreenCapture::CreateCaptureThread() {
    m_hCaptureStopEvent = NewAutoResetEvent();
    if (!m_hCaptureStopEvent) {
        SetError(VELKOR_ERROR_CREATEEVENT);
        TraceError(L"m_dwError = VELKOR_ERROR_CREATEEVENT;");
        return 0;
    }
    m_hCaptureThread = CreateThread(nullptr, 0, CaptureThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!m_hCaptureThread) {
        SetError(VELKOR_ERROR_CREATETHREAD);
        TraceError(L"m_dwError = VELKOR_ERROR_CREATETHREAD;");
        CloseAndNull(m_hCaptureStopEvent);
        return 0;
    }
    SetThreadPriority(m_hCaptureThread, THREAD_PRIORITY_ABOVE_NORMAL);
    return 1;
}

int CScreenCapture::CreateConvertThread() {
    HANDLE* events[3] = {&m_hConvertStopEvent, &m_hFileReadyEvent, &m_hConverterIdleEvent};
    for (HANDLE* e : events) {
        *e = NewAutoResetEvent();
        if (*e) continue;
        for (HANDLE* made : events) CloseAndNull(*made);
        SetError(VELKOR_ERROR_CREATEEVENT);
        TraceError(L"m_dwError = VELKOR_ERROR_CREATEEVENT;");
        return 0;
    }
    m_hConvertThread = CreateThread(nullptr, 0, ConvertThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!m_hConvertThread) {
        for (HANDLE* made : events) CloseAndNull(*made);
        SetError(VELKOR_ERROR_CREATETHREAD);
        TraceError(L"m_dwError = VELKOR_ERROR_CREATETHREAD;");
        return 0;
    }
    SetThreadPriority(m_hConvertThread, THREAD_PRIORITY_BELOW_NORMAL);
    return 1;
}

int CScreenCapture::StopCaptureThread() {
    PlayClockPair clock = m_PlayClock.Load();
    TraceInfo(L"StopCaptureThread(), m_dwPlayTimer=%d , m_dwTickCount = %d, delta=%d", clock.m_dwPlayTimer,
              clock.m_dwTickCount, m_pfnGetTickCount() - clock.m_dwTickCount);
    if (!m_hCaptureThread) return 0;
    SetEvent(m_hCaptureStopEvent);
    WaitForThreadEnd(m_hCaptureThread);
    CloseAndNull(m_hCaptureStopEvent);
    CloseAndNull(m_hCaptureThread);
    return 0;
}

int CScreenCapture::StopConvertThread() {
    if (!m_hConvertThread) return 0;
    SetEvent(m_hConvertStopEvent);
    WaitForThreadEnd(m_hConvertThread);
    CloseAndNull(m_hFileReadyEvent);
    CloseAndNull(m_hConverterIdleEvent);
    CloseAndNull(m_hConvertStopEvent);
    CloseAndNull(m_hConvertThread);
    return 0;
}

int CScreenCapture::StopCapture() {
    const bool wasCapturing = m_hCaptureThread != nullptr;
    StopCaptureThread();
    // The capture thread has ended: this thread makes the last step, at the stop position.
    if (wasCapturing) CaptureLastFrame(GetPlayTime());
    // The capture thread has ended: the write index is final. Under the hand-over lock, the
    // converter either still sees the stop at the end of its file and goes on to the file being
    // written, or it is idle already, and then the file is handed over here, so that no
    // captured frame is left unconverted.
    std::lock_guard<std::mutex> lock(m_handOver);
    m_bStopRequested = 1;
    // Only a stop that ended capture has records to hand over: a later one found them handed over.
    if (wasCapturing && m_hConvertThread && !m_bConverting && HasUnconvertedRecords()) {
        m_bConverting = 1;
        SetEvent(m_hFileReadyEvent);
    }
    return 0;
}

int CScreenCapture::StopThreads() {
    StopCaptureThread();
    StopConvertThread();
    return 0;
}

void CScreenCapture::CreateEncoderStage() {
    m_pEncoder = new (std::nothrow) CH264TeskEncode();
    if (!m_pEncoder) {
        TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
        SetError(VELKOR_ERROR_MEMORY);
        return;  // the converter then consumes records without encoding them
    }
    m_pEncoder->m_pStageClock = &m_StageClock;
    m_pEncoder->Load(m_szOutputPath);
    m_pEncoder->Configure(m_nWidth, m_nHeight, static_cast<int32_t>(m_dwFPS));
    m_pEncoder->SetupCanvas(m_nWidth, m_nHeight);
}

void CScreenCapture::Shutdown() {
    StopThreads();
    TraceStageTimes();
    ReleaseResources();
}

void CScreenCapture::TraceStageTimes() const {
    LARGE_INTEGER frequency = {};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return;
    auto us = [&](Stage s) { return static_cast<int32_t>(m_StageClock.Ticks(s) * 1000000 / frequency.QuadPart); };
    auto cpu = [&](Worker w) { return static_cast<int32_t>(m_StageClock.Cpu(w) / 10); };
    TraceInfo(L"stage times in us: probes=%d, grabs=%d, diff=%d, writes=%d, reads=%d, copy=%d, mask=%d, encode=%d; "
              L"thread cpu in us: capture=%d, convert=%d",
              us(Stage::kProbes), us(Stage::kGrabs), us(Stage::kDiff), us(Stage::kWrites), us(Stage::kReads),
              us(Stage::kCopy), us(Stage::kMask), us(Stage::kEncode), cpu(Worker::kCapture), cpu(Worker::kConvert));
}

bool CScreenCapture::HasUnconvertedRecords() const {
    HANDLE h = m_hSpoolFile[m_nWriteFileIndex == 1 ? 0 : 1];
    if (!h || h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    return GetFileSizeEx(h, &size) && size.QuadPart > 0;
}
