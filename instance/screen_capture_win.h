// CScreenCapture: the object behind an instance handle. It owns the window geometry, the capture
// buffers, the two spool files, the worker threads and their events, the play clock, the counters
// and flags both threads share, the encoder stage and the pack codec.
//
// Flags and counters that one thread writes while another reads are std::atomic 32-bit values.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "capture/grab_surface_win.h"
#include "instance/play_clock.h"
#include "module/errors.h"
#include "module/stage_clock.h"
#include "spool/write_rule.h"

class CH264TeskEncode;
class CPackCodec;

class CScreenCapture {
public:
    CScreenCapture(HWND hCapWnd, const wchar_t* pszOutputPath);
    CScreenCapture(const CScreenCapture&) = delete;
    CScreenCapture& operator=(const CScreenCapture&) = delete;

    // Teardown: closes and deletes the spool files and frees every resource except threads and
    // events. Runs only after both worker threads have ended.
    void ReleaseResources();

    // Start, stop and worker threads.
    int StartCapture(uint32_t dwStartTimer, uint32_t dwTotalTimer, uint32_t dwFPS);
    int StopCapture();
    int StopThreads();
    void Shutdown();
    // Makes the encoder stage and loads, configures and sets it up (results not examined).
    void CreateEncoderStage();
    // The spool file being written holds records that were never handed over.
    bool HasUnconvertedRecords() const;
    int CreateCaptureThread();
    int CreateConvertThread();
    int StopCaptureThread();
    int StopConvertThread();
    static DWORD WINAPI CaptureThreadProc(LPVOID param);
    static DWORD WINAPI ConvertThreadProc(LPVOID param);

    // Play clock.
    int SetPlayTimer(uint32_t dwPlayTimer);
    uint32_t GetPlayTime() const;

    // Screen grabber and change detection.
    int CaptureRect(const RECT* pRect, uint8_t* pDest);
    // The two halves of a grab: the block transfer of the rectangle into m_GrabSurface (the number
    // of lines, 0 when nothing was transferred), and the copy of a part of the transferred w x h
    // rectangle (in its own coordinates) into the same place of pDest, a 24-bit bottom-up image of
    // w x h pixels.
    int TransferRect(const RECT* pRect);
    void ReadTransferred(int w, int h, const RECT& part, uint8_t* pDest);
    // Makes m_GrabSurface w x h for the source; 0 (and the memory error) when it cannot be made.
    int MakeGrabSurface(HDC source, int w, int h);
    int ProbeRow(int32_t row);
    int CompareRow(int32_t row);
    // Five search probes in the probe order: 1 at the first changed row, 0 when all are unchanged.
    int SearchForChange();
    // Grabs the whole window and returns 1 with the rectangle around every pixel that differs from
    // m_pFrame, which then holds the grab; 0 (rectangle untouched) when nothing differs or the grab
    // failed.
    int GrabChangedRect(RECT* pRect);
    int32_t GetNextProbeRow();

    // Capture loop.
    int CaptureFrame(uint32_t t);
    // The step made at the stop, after the capture thread has ended: a whole-window key frame at
    // play time t, so that the stream runs up to the stop and no carried change is lost.
    void CaptureLastFrame(uint32_t t);

    // Spool records and the conversion loop.
    int IsExceedFrame(uint32_t dwTimeStamp, uint32_t dwFrameCount, int32_t nType);
    // Reads the next record into pFrame (m_nStride x m_nHeight bytes). Returns 1 when a whole frame
    // stands in pFrame. bHeaderRead tells whether a complete header was read; only then are
    // dwTimeStamp, bKeyFrame and rect written.
    int ReadFrameRecord(HANDLE hFile, uint8_t* pFrame, uint32_t& dwTimeStamp, int32_t& bKeyFrame, RECT& rect,
                        int32_t& bHeaderRead);
    void WriteFrameRecord(HANDLE hFile, uint32_t dwTimeStamp, int32_t bKeyFrame, int32_t bChanged, int32_t left,
                          int32_t top, int32_t right, int32_t bottom);
    // Ends a filling of the spool file at the writer's position, before the file is handed over: the
    // reader only rewinds a file it has finished, and what the last filling left beyond this one
    // is cut off here.
    void CutSpoolFile(HANDLE hFile);
    // Ends the spool file at a record that cannot be used: it and the records after it are lost,
    // so the next record goes over with the whole area (m_bSkip). Returns 0.
    int LoseRecords(HANDLE hFile);
    void ConvertFrame(int32_t bNewFile);
    // The record just read is the last of the conversion: capture has stopped, this is the file it
    // wrote last, and nothing follows in it.
    bool IsLastRecord(HANDLE hFile) const;
    // Hands pFrame to the encoder stage again with the 10 x 10 corner region, and counts it.
    void PushRepeat(const uint8_t* pFrame, HRGN hCorner, uint32_t dwTimeStamp);
    // Takes a failed write of the output file (kept by the encoder stage) as the instance's error.
    void NoteOutputWriteError();
    int IsMissingFrame(uint32_t dwTimeStamp, uint32_t dwFrameCount);

    // Status for the exports.
    int32_t GetConvertPercentage() const;

    // First error wins: stores code only while no error is recorded. Callers trace in any case.
    void SetError(uint32_t code);

    // Members, in declaration order.
    uint32_t m_dwCaptureInterval = 150;
    uint32_t m_dwKeyFrameInterval = 1000;
    HANDLE m_hCaptureWaitEvents[2] = {nullptr, nullptr};
    HANDLE m_hConvertWaitEvents[2] = {nullptr, nullptr};
    int32_t m_bConverterIdle = 1;
    std::atomic<int32_t> m_bConverting{0};
    int32_t m_bSkip = 0;
    CPackCodec* m_pPackCodec = nullptr;
    HANDLE m_hCaptureThread = nullptr;
    HANDLE m_hConvertThread = nullptr;
    HANDLE m_hConverterIdleEvent = nullptr;
    HANDLE m_hFileReadyEvent = nullptr;
    HANDLE m_hCaptureStopEvent = nullptr;
    HANDLE m_hConvertStopEvent = nullptr;
    uint32_t m_dwStartTimer = 0;
    std::atomic<uint32_t> m_dwTotalTimer{0};
    std::atomic<uint32_t> m_dwLastConvertedTime{0};
    // Play clock: m_dwPlayTimer and m_dwTickCount as one pair (m_PlayClock.Load()), and the tick
    // source it runs on (GetTickCount; tests put a controlled one in its place).
    CPlayClock m_PlayClock;
    DWORD(WINAPI* m_pfnGetTickCount)() = GetTickCount;
    wchar_t m_szOutputPath[MAX_PATH] = {};
    HRGN m_hScreenRgn = nullptr;
    HWND m_hCapWnd = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t* m_pProbeOrder = nullptr;
    int32_t m_nProbeCursor = 0;
    int32_t m_nStride = 0;
    int32_t m_nChangedLeft = 0;
    int32_t m_nChangedRight = 0;
    uint8_t* m_pRowBuffer = nullptr;
    uint8_t* m_pFrame = nullptr;
    CGrabSurface m_GrabSurface;
    int32_t m_bCaptureStarted = 0;
    uint32_t m_dwCaptureStart = 0;
    uint32_t m_dwLastCaptureTime = 0;
    uint32_t m_dwLastKeyFrameTime = 0;
    CH264TeskEncode* m_pEncoder = nullptr;
    int32_t m_bSwitchPending = 0;
    wchar_t m_szSpoolPath[2][MAX_PATH] = {};
    HANDLE m_hSpoolFile[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    std::atomic<int32_t> m_nWriteFileIndex{1};
    int32_t m_nReadFileIndex = 0;
    uint32_t m_dwTotalWrite = 0;
    uint32_t m_dwTotalRead = 0;
    uint32_t m_dwFrameCount = 0;
    uint32_t m_dwFPS = 5;
    std::atomic<int32_t> m_bStopRequested{0};
    std::atomic<int32_t> m_bCompress{0};
    uint32_t m_dwKeyFrameNumber = 0;
    std::atomic<uint32_t> m_dwError{0};

    // Beyond the member list: a start is made once; the converter's end-of-file decision and the
    // hand-over at stop are made under m_handOver.
    int32_t m_bStarted = 0;
    std::mutex m_handOver;
    // The converter is reading a handed-over file (its own flag; m_bConverting is also raised by
    // the hand-over before the converter wakes).
    int32_t m_bReading = 0;
    // The writer's rule, with the rectangles of records not written (capture thread only).
    CWriteRule m_writeRule;
    // The converter's frame buffers: the record being read, and the frame pushed last.
    std::unique_ptr<uint8_t[]> m_pReadFrame;
    std::unique_ptr<uint8_t[]> m_pLastFrame;
    // Packed payloads, each made on first use and kept: the writer's room for the packer (capture
    // thread) and the reader's packed record (converter thread). The frame size never changes.
    std::unique_ptr<uint8_t[]> m_pPackRoom;
    std::unique_ptr<uint8_t[]> m_pPackedRead;
    // Time spent in each stage (the encoder stage adds its own), traced when the instance goes.
    CStageClock m_StageClock;
    // Traces m_StageClock in microseconds; called once both worker threads have ended.
    void TraceStageTimes() const;
};
