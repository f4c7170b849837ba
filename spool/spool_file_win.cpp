// The spool file's two ends: the frame-record writer with its skip rules and optional packing
// (capture thread), and the reader with its end-of-file hand-back (converter thread).
#include <algorithm>
#include <memory>
#include <new>

#include "instance/screen_capture_win.h"
#include "module/stage_timer_win.h"
#include "module/trace.h"
#include "spool/frame_rate.h"
#include "spool/pack_codec_win.h"
#include "spool/spool_record.h"

namespace {

int32_t HandleValue(HANDLE h) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(h)); }

// Writes all of data: 0, or the system error code (a short write counts as a full disk).
DWORD WriteAll(HANDLE hFile, const void* data, DWORD size) {
    DWORD written = 0;
    if (!WriteFile(hFile, data, size, &written, nullptr)) return GetLastError();
    return written == size ? 0 : ERROR_DISK_FULL;
}

enum class ReadOutcome { kWhole, kEnd, kFailed, kPending };

// Reads size bytes. A failed call sets the read error (except for end of file and a pending
// read) and traces errorFormat with the code in every case.
ReadOutcome ReadExact(CScreenCapture& cap, HANDLE hFile, void* buf, DWORD size, const wchar_t* errorFormat) {
    DWORD got = 0;
    if (ReadFile(hFile, buf, size, &got, nullptr)) return got < size ? ReadOutcome::kEnd : ReadOutcome::kWhole;
    const DWORD err = GetLastError();
    if (err == ERROR_IO_PENDING)
        TraceWarning(L"m_dwError = ERROR_IO_PENDING");
    else if (err != ERROR_HANDLE_EOF)
        cap.SetError(VELKOR_ERROR_READFILE);
    TraceError(errorFormat, err);
    if (err == ERROR_IO_PENDING) return ReadOutcome::kPending;
    return err == ERROR_HANDLE_EOF ? ReadOutcome::kEnd : ReadOutcome::kFailed;
}

// End of a spool file: rewind it for the next filling, then either send the converter on to the
// other file (capture has stopped and that file still holds records) or report the converter idle.
// The file keeps its length: the next filling writes over its pages, which costs the writer a
// fraction of what filling freshly allocated ones does, and is cut at its own end when it is
// handed over (CutSpoolFile); the file holds its disk space until then. The decision is made under
// the hand-over lock, which the stop takes too. Returns 0.
int EndOfSpoolFile(CScreenCapture& cap, HANDLE hFile) {
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    std::lock_guard<std::mutex> lock(cap.m_handOver);
    if (cap.m_bStopRequested && cap.m_nReadFileIndex != cap.m_nWriteFileIndex) {
        SetEvent(cap.m_hFileReadyEvent);
    } else {
        // After the stop this file was the last: nothing will be written to it again, and a later
        // stop must find nothing left in it to hand over.
        if (cap.m_bStopRequested) SetEndOfFile(hFile);
        cap.m_bConverting = 0;
        cap.m_bReading = 0;
        SetEvent(cap.m_hConverterIdleEvent);
    }
    return 0;
}

}  // namespace

int CScreenCapture::IsExceedFrame(uint32_t dwTimeStamp, uint32_t dwFrameCount, int32_t nType) {
    if (!ExceedsFrameRate(dwTimeStamp, dwFrameCount, m_dwFPS)) return 0;
    TraceWarning(L"IsExceedFrame = TRUE, dwTimeStamp=%d,dwFrameCount=%d, nType = %d", dwTimeStamp, dwFrameCount,
                 nType);
    return 1;
}

void CScreenCapture::WriteFrameRecord(HANDLE hFile, uint32_t dwTimeStamp, int32_t bKeyFrame, int32_t bChanged,
                                      int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!m_pFrame) return;
    // The excess test comes first, so an unchanged frame can also produce its warning. A record not
    // written hands its rectangle on to the next one written.
    const bool ahead = !bKeyFrame && IsExceedFrame(dwTimeStamp, m_dwTotalWrite, 1);
    SpoolRect rect = {left, top, right, bottom};
    if (!m_writeRule.Admit(ahead, bKeyFrame, bChanged, rect)) return;
    CStageTimer timer(&m_StageClock, Stage::kWrites);
    ++m_dwTotalWrite;  // counted before writing: a record whose write fails still counts

    const uint32_t raw = static_cast<uint32_t>(m_nStride) * static_cast<uint32_t>(m_nHeight);
    SpoolFrameHeader h = {0, raw, raw, dwTimeStamp, bKeyFrame, rect.left, rect.top, rect.right, rect.bottom};
    const uint8_t* payload = m_pFrame;

    // Packed only when the packer succeeds with a result strictly smaller than the frame.
    if (m_bCompress) {
        if (!m_pPackRoom) m_pPackRoom.reset(new (std::nothrow) uint8_t[PackRoomSize(raw)]);
        uint32_t len = raw;
        if (m_pPackRoom && m_pPackCodec && m_pPackCodec->Compress(m_pFrame, m_pPackRoom.get(), raw, &len) == 0 &&
            len < raw) {
            h.bCompressed = 1;
            h.dwDataSize = len;
            payload = m_pPackRoom.get();
        }
    }

    // A record is whole or absent: after a failed or short write the file is cut back to where the
    // record began, so that the records after it are still read correctly.
    uint8_t header[kSpoolHeaderSize];
    EncodeSpoolHeader(h, header);
    LARGE_INTEGER start = {}, zero = {};
    const bool haveStart = SetFilePointerEx(hFile, zero, &start, FILE_CURRENT) != 0;
    DWORD err = WriteAll(hFile, header, kSpoolHeaderSize);
    if (!err) err = WriteAll(hFile, payload, h.dwDataSize);
    if (err) {
        SetError(err == ERROR_HANDLE_DISK_FULL || err == ERROR_DISK_FULL ? VELKOR_ERROR_DISKFULL
                                                                         : VELKOR_ERROR_WRITEFILE);
        TraceError(L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=%d", err);
        if (haveStart) {
            SetFilePointerEx(hFile, start, nullptr, FILE_BEGIN);
            SetEndOfFile(hFile);
        }
        m_writeRule.Keep(rect);
    }

    if (m_dwTotalWrite < 300 || m_dwTotalWrite % 300 == 0)
        TraceInfo(L"m_dwTotalWrite= %d,timestamp=%d,hFile=%d, TotalSize = %d,left = %d,top = %d,right = %d,bottom=%d, "
                  L"bKeyFrame = %d",
                  m_dwTotalWrite, dwTimeStamp, HandleValue(hFile), 0, rect.left, rect.top, rect.right, rect.bottom,
                  bKeyFrame);
}

void CScreenCapture::CutSpoolFile(HANDLE hFile) {
    if (!hFile || hFile == INVALID_HANDLE_VALUE || SetEndOfFile(hFile)) return;
    // Records of the last filling would be read after this one's: reported as a failed write.
    const DWORD err = GetLastError();
    SetError(VELKOR_ERROR_WRITEFILE);
    TraceError(L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=%d", err);
}

int CScreenCapture::LoseRecords(HANDLE hFile) {
    // The records lost with the rest of the file changed the frame, and a later record's rectangle
    // need not cover their changes: the next record goes to the encoder stage with the whole area.
    m_bSkip = 1;
    return EndOfSpoolFile(*this, hFile);
}

int CScreenCapture::ReadFrameRecord(HANDLE hFile, uint8_t* pFrame, uint32_t& dwTimeStamp, int32_t& bKeyFrame,
                                    RECT& rect, int32_t& bHeaderRead) {
    CStageTimer timer(&m_StageClock, Stage::kReads);
    bHeaderRead = 0;
    uint8_t raw[kSpoolHeaderSize];
    const ReadOutcome header =
        ReadExact(*this, hFile, raw, kSpoolHeaderSize, L"m_dwError = VELKOR_ERROR_READFILE;dwError = %d");
    if (header == ReadOutcome::kPending) return 0;
    if (header == ReadOutcome::kFailed) return LoseRecords(hFile);
    if (header == ReadOutcome::kEnd) return EndOfSpoolFile(*this, hFile);

    // Sizes that do not describe this instance's frame (a corrupt file) end the file: no size from
    // the file is used before it has been checked.
    const SpoolFrameHeader h = DecodeSpoolHeader(raw);
    const uint32_t frameBytes = static_cast<uint32_t>(m_nStride) * static_cast<uint32_t>(m_nHeight);
    if (!pFrame || !SpoolHeaderFits(h, frameBytes)) {
        TraceWarning(L"spool record does not fit the frame, bCompressed=%d, dwRawSize=%d, dwDataSize=%d",
                     h.bCompressed, h.dwRawSize, h.dwDataSize);
        return LoseRecords(hFile);
    }
    dwTimeStamp = h.dwTimeStamp;
    bKeyFrame = h.bKeyFrame;
    rect = {h.left, h.top, h.right, h.bottom};
    bHeaderRead = 1;

    // A packed payload is read into a zeroed buffer of the frame's size plus 512 bytes of slack:
    // the unpacker finds the end of its data itself and may read up to that much, also when a
    // damaged header under-states the packed size.
    uint8_t* dst = pFrame;
    if (h.bCompressed) {
        const size_t room = static_cast<size_t>(frameBytes) + kPackSlack;
        if (!m_pPackedRead) m_pPackedRead.reset(new (std::nothrow) uint8_t[room]);
        uint8_t* packed = m_pPackedRead.get();
        if (!packed) {
            // Back to the start of the record, reported as no header read: the next step retries.
            SetError(VELKOR_ERROR_MEMORY);
            TraceError(L"m_dwError = VELKOR_ERROR_MEMORY;");
            SetFilePointer(hFile, -static_cast<LONG>(kSpoolHeaderSize), nullptr, FILE_CURRENT);
            bHeaderRead = 0;
            return 0;
        }
        std::fill(packed + h.dwDataSize, packed + room, uint8_t{0});
        dst = packed;
    }
    const ReadOutcome payload =
        ReadExact(*this, hFile, dst, h.dwDataSize, L"m_dwError = VELKOR_ERROR_READFILE;,dwError=%d");
    if (payload == ReadOutcome::kPending) {
        m_bSkip = 1;  // the record is abandoned
        return 0;
    }
    if (payload != ReadOutcome::kWhole) return LoseRecords(hFile);
    if (h.bCompressed) {
        uint32_t len = h.dwRawSize;
        const int r = m_pPackCodec ? m_pPackCodec->Decompress(m_pPackedRead.get(), pFrame, h.dwRawSize, &len) : -1;
        if (r != 0 || len < h.dwRawSize) return LoseRecords(hFile);
    }

    ++m_dwTotalRead;
    if (m_dwTotalRead < 300 || m_dwTotalRead % 300 == 0)
        TraceInfo(L"m_dwTotalRead= %d, timestamp = %d, hFile = %d", m_dwTotalRead, dwTimeStamp, HandleValue(hFile));
    return 1;
}
