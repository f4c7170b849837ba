// The spool writer and reader on real files: skip rules, record layout, packing through a test
// double of the pack library, failed writes that leave no partial record, and the reader's end
// handling, short records and headers that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/tests/capture_fixture_win.h"
#include "spool/spool_record.h"
#include "spool/tests/pack_folder_win.h"

namespace {

const int kW = 64, kH = 48;
const uint32_t kFrameBytes = 192u * 48u;

// Whole contents of the file behind h, read through h; the position is kept.
std::vector<uint8_t> Contents(HANDLE h) {
    LARGE_INTEGER zero = {}, pos = {};
    SetFilePointerEx(h, zero, &pos, FILE_CURRENT);
    const DWORD size = GetFileSize(h, nullptr);
    std::vector<uint8_t> out(size);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    DWORD got = 0;
    if (size) ReadFile(h, out.data(), size, &got, nullptr);
    out.resize(got);
    SetFilePointerEx(h, pos, nullptr, FILE_BEGIN);
    return out;
}

void Append(HANDLE h, const void* data, DWORD size) {
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_END);
    WriteFile(h, data, size, &written, nullptr);
}

void Rewind(HANDLE h) { SetFilePointer(h, 0, nullptr, FILE_BEGIN); }

// The file position of h.
int64_t Position(HANDLE h) {
    LARGE_INTEGER zero = {}, pos = {};
    SetFilePointerEx(h, zero, &pos, FILE_CURRENT);
    return pos.QuadPart;
}

// An instance on a small window with real events for the reader's hand-back.
struct CSpoolFixture : CCaptureOnWindow {
    HANDLE idle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CSpoolFixture() : CCaptureOnWindow(kW, kH) {
        cap->m_hConverterIdleEvent = idle;
        cap->m_hFileReadyEvent = ready;
        FillFrame(0x11);
    }
    ~CSpoolFixture() {
        CloseHandle(idle);
        CloseHandle(ready);
    }
    HANDLE File1() const { return cap->m_hSpoolFile[0]; }
    void FillFrame(uint8_t seed) {
        for (uint32_t i = 0; i < kFrameBytes; ++i) cap->m_pFrame[i] = static_cast<uint8_t>(seed + i / 700);
    }
    void WriteKey(HANDLE h, uint32_t time, int32_t left = 0) { cap->WriteFrameRecord(h, time, 1, 0, left, 2, 30, 4); }

    struct Read {
        int result;
        int32_t headerRead;
        uint32_t time;
        int32_t key;
        RECT rect;
        std::vector<uint8_t> frame;
    };
    Read ReadOne(HANDLE h) {
        Read r = {0, 0, 0xDEAD, 77, {-9, -9, -9, -9}, std::vector<uint8_t>(kFrameBytes, 0xEE)};
        r.result = cap->ReadFrameRecord(h, r.frame.data(), r.time, r.key, r.rect, r.headerRead);
        return r;
    }
    std::vector<uint8_t> Frame() const { return {cap->m_pFrame, cap->m_pFrame + kFrameBytes}; }
};

SpoolFrameHeader HeaderAt(const std::vector<uint8_t>& file, size_t offset) {
    return DecodeSpoolHeader(file.data() + offset);
}

bool Signalled(HANDLE e) { return WaitForSingleObject(e, 0) == WAIT_OBJECT_0; }

}  // namespace

TEST(SpoolWriter, SkipRules) {
    const struct {
        const char* name;
        uint32_t fps, time, countBefore;
        int32_t key, changed;
        bool written;
        bool excessWarning;
    } cases[] = {
        {"neither key nor changed", 5, 600, 0, 0, 0, false, false},
        {"5 fps at 600 ms, count 5 runs ahead", 5, 600, 5, 0, 1, false, true},
        {"5 fps at 600 ms, count 4 passes", 5, 600, 4, 0, 1, true, false},
        {"a key frame is written even ahead of the rate", 5, 600, 5, 1, 0, true, false},
        {"an unchanged frame ahead of the rate still warns", 5, 600, 5, 0, 0, false, true},
        {"3 fps at 1000 ms, count 4 passes", 3, 1000, 4, 0, 1, true, false},
        {"3 fps at 1000 ms, count 5 runs ahead", 3, 1000, 5, 0, 1, false, true},
    };
    for (const auto& c : cases) {
        CSpoolFixture f;
        f.cap->m_dwFPS = c.fps;
        f.cap->m_dwTotalWrite = c.countBefore;
        f.cap->WriteFrameRecord(f.File1(), c.time, c.key, c.changed, 1, 2, 3, 4);
        const auto lines = TakeTraceLines();
        EXPECT_EQ(c.written ? 36 + kFrameBytes : 0u, GetFileSize(f.File1(), nullptr)) << c.name;
        EXPECT_EQ(c.countBefore + (c.written ? 1 : 0), f.cap->m_dwTotalWrite) << c.name;
        const auto warnings = TracesStartingWith(lines, TRACE_WARNING, L"IsExceedFrame");
        if (c.excessWarning)
            EXPECT_EQ((std::vector<std::wstring>{L"IsExceedFrame = TRUE, dwTimeStamp=" + std::to_wstring(c.time) +
                                                 L",dwFrameCount=" + std::to_wstring(c.countBefore) + L", nType = 1"}),
                      warnings)
                << c.name;
        else
            EXPECT_TRUE(warnings.empty()) << c.name;
    }
}

TEST(SpoolWriter, RecordIsHeaderThenWholeFrameAndTraced) {
    CSpoolFixture f;
    f.cap->WriteFrameRecord(f.File1(), 5000, 0, 1, 3, 4, 40, 9);
    f.FillFrame(0x60);
    f.cap->WriteFrameRecord(f.File1(), 5200, 1, 1, 0, 0, kW, kH);
    const std::vector<uint8_t> file = Contents(f.File1());
    ASSERT_EQ(2 * (36 + kFrameBytes), file.size());
    const SpoolFrameHeader a = HeaderAt(file, 0), b = HeaderAt(file, 36 + kFrameBytes);
    EXPECT_EQ(0, a.bCompressed);
    EXPECT_EQ(kFrameBytes, a.dwRawSize);
    EXPECT_EQ(kFrameBytes, a.dwDataSize);
    EXPECT_EQ(5000u, a.dwTimeStamp);
    EXPECT_EQ(0, a.bKeyFrame);
    EXPECT_EQ(3, a.left);
    EXPECT_EQ(4, a.top);
    EXPECT_EQ(40, a.right);
    EXPECT_EQ(9, a.bottom);
    EXPECT_EQ(1, b.bKeyFrame);
    EXPECT_EQ(kH, b.bottom);
    EXPECT_EQ(f.Frame(), std::vector<uint8_t>(file.begin() + 2 * 36 + kFrameBytes, file.end()));
    const int32_t hv = static_cast<int32_t>(reinterpret_cast<intptr_t>(f.File1()));
    EXPECT_EQ((std::vector<std::wstring>{
                  L"m_dwTotalWrite= 1,timestamp=5000,hFile=" + std::to_wstring(hv) +
                      L", TotalSize = 0,left = 3,top = 4,right = 40,bottom=9, bKeyFrame = 0",
                  L"m_dwTotalWrite= 2,timestamp=5200,hFile=" + std::to_wstring(hv) +
                      L", TotalSize = 0,left = 0,top = 0,right = 64,bottom=48, bKeyFrame = 1"}),
              TracesStartingWith(TakeTraceLines(), TRACE_INFO, L"m_dwTotalWrite"));
}

TEST(SpoolWriter, CounterTraceBelow300AndEvery300th) {
    const struct {
        uint32_t before;
        bool traced;
    } cases[] = {{298, true}, {299, true}, {300, false}, {598, false}, {599, true}};
    for (const auto& c : cases) {
        CSpoolFixture f;
        f.cap->m_dwTotalWrite = c.before;
        f.WriteKey(f.File1(), 100);
        EXPECT_EQ(c.traced ? 1u : 0u, TracesStartingWith(TakeTraceLines(), TRACE_INFO, L"m_dwTotalWrite").size())
            << c.before;
    }
}

TEST(SpoolWriter, PackedRecordsReadBackAndPackerOutcomesDecideTheFormat) {
    CPackFolder folder;
    ASSERT_TRUE(folder.PutLibrary(L"pack_double.dll"));
    CSpoolFixture f;
    f.cap->m_bCompress = 1;
    const struct {
        const char* name;
        int forcedResult, forcedLength;
        int32_t compressed;
        uint32_t dataSize;  // 0: whatever the packer produced, below the raw size
    } cases[] = {
        {"packer succeeds (the first call loads the library)", 0, -1, 1, 0},
        {"result as large as the frame stays raw", 0, static_cast<int>(kFrameBytes), 0, kFrameBytes},
        {"one byte less is packed", 0, static_cast<int>(kFrameBytes) - 1, 1, kFrameBytes - 1},
        {"a failure result stays raw", 1, -1, 0, kFrameBytes},
    };
    size_t offset = 0;
    for (const auto& c : cases) {
        folder.ForcePackResult(c.forcedResult, c.forcedLength);
        f.WriteKey(f.File1(), 1000);
        const std::vector<uint8_t> file = Contents(f.File1());
        const SpoolFrameHeader h = HeaderAt(file, offset);
        EXPECT_EQ(c.compressed, h.bCompressed) << c.name;
        EXPECT_EQ(kFrameBytes, h.dwRawSize) << c.name;
        if (c.dataSize)
            EXPECT_EQ(c.dataSize, h.dwDataSize) << c.name;
        else
            EXPECT_LT(h.dwDataSize, kFrameBytes / 4) << c.name;
        offset += 36 + h.dwDataSize;
        EXPECT_EQ(offset, file.size()) << c.name;
    }
    folder.ForcePackResult(0, -1);
    // The first record (packed) reads back to the frame.
    Rewind(f.File1());
    const auto r = f.ReadOne(f.File1());
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(f.Frame(), r.frame);
}

TEST(SpoolWriter, WithoutPackLibraryOrCodecEveryRecordIsRaw) {
    CPackFolder folder;  // no MORVAK.DLL
    for (bool withCodec : {true, false}) {
        CSpoolFixture f;
        f.cap->m_bCompress = 1;
        if (!withCodec) {
            delete f.cap->m_pPackCodec;
            f.cap->m_pPackCodec = nullptr;
        }
        f.WriteKey(f.File1(), 1000);
        f.WriteKey(f.File1(), 2000);
        const std::vector<uint8_t> file = Contents(f.File1());
        ASSERT_EQ(2 * (36 + kFrameBytes), file.size());
        EXPECT_EQ(0, HeaderAt(file, 0).bCompressed);
        EXPECT_EQ(0, HeaderAt(file, 36 + kFrameBytes).bCompressed);
    }
}

namespace {

// Handles on which writes fail: a read-only duplicate of a spool handle (access denied) and, under
// Wine, the full device (disk full).
HANDLE ReadOnlyDuplicate(HANDLE h) {
    HANDLE ro = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &ro, GENERIC_READ, FALSE, 0);
    return ro;
}

}  // namespace

TEST(SpoolWriter, FailedWriteLeavesNoRecordAndKeepsTheFirstError) {
    CSpoolFixture f;
    f.WriteKey(f.File1(), 100, 1);
    HANDLE ro = ReadOnlyDuplicate(f.File1());  // shares the file position
    ASSERT_TRUE(ro);
    TakeTraceLines();
    f.WriteKey(ro, 200, 2);
    EXPECT_EQ(4u, f.cap->m_dwError.load());
    EXPECT_EQ(2u, f.cap->m_dwTotalWrite) << "a record whose write fails still counts";
    EXPECT_EQ((std::vector<std::wstring>{L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=5"}),
              TracesStartingWith(TakeTraceLines(), TRACE_ERROR, L""));
    EXPECT_EQ(36 + kFrameBytes, GetFileSize(f.File1(), nullptr));
    // An earlier error stays; the trace is written again.
    f.cap->m_dwError = 2;
    f.WriteKey(ro, 300, 3);
    EXPECT_EQ(2u, f.cap->m_dwError.load());
    EXPECT_EQ(1u, TracesStartingWith(TakeTraceLines(), TRACE_ERROR, L"m_dwError = VELKOR_ERROR_WRITEFILE").size());
    CloseHandle(ro);
    // Writing goes on; every record reads back in order, and the next one written carries the
    // rectangles of the two that were lost (left 2 and 3) with its own (left 4).
    f.WriteKey(f.File1(), 400, 4);
    Rewind(f.File1());
    const auto a = f.ReadOne(f.File1());
    const auto b = f.ReadOne(f.File1());
    EXPECT_EQ(1, a.result);
    EXPECT_EQ(1, a.rect.left);
    EXPECT_EQ(1, b.result);
    EXPECT_EQ(400u, b.time);
    EXPECT_EQ(2, b.rect.left);
    EXPECT_EQ(30, b.rect.right);
}

TEST(SpoolWriter, FullDeviceGivesTheDiskFullError) {
    CSpoolFixture f;
    HANDLE full = CreateFileW(L"\\\\?\\unix\\dev\\full", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, full) << "Wine maps \\\\?\\unix\\ to the Unix file system";
    f.WriteKey(full, 100);
    CloseHandle(full);
    EXPECT_EQ(7u, f.cap->m_dwError.load());
    const auto errors = TracesStartingWith(TakeTraceLines(), TRACE_ERROR, L"");
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(errors[0] == L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=112" ||
                errors[0] == L"m_dwError = VELKOR_ERROR_WRITEFILE,dwLastError=39")
        << std::string(errors[0].begin(), errors[0].end());
}

TEST(SpoolWriter, RecordCutShortByAFullDiskIsRemovedWhole) {
    // A tmpfs of 64 KiB mounted by the test fixture (needs root; skipped otherwise).
    const std::wstring disk = ProgramFolder() + L"..\\tiny-disk";
    ULARGE_INTEGER freeBytes = {}, total = {};
    if (!GetDiskFreeSpaceExW(disk.c_str(), &freeBytes, &total, nullptr) || total.QuadPart > (1u << 20))
        GTEST_SKIP() << "no tiny disk mounted at build/win32/tiny-disk";
    CSpoolFixture f;
    const std::wstring path = disk + L"\\spool.rgb";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    uint32_t written = 0;
    for (; written < 20 && f.cap->m_dwError == 0; ++written) f.WriteKey(h, 100 * (written + 1), written);
    ASSERT_EQ(7u, f.cap->m_dwError.load()) << "the disk never filled";
    const uint32_t whole = written - 1;
    EXPECT_EQ(whole * (36 + kFrameBytes), GetFileSize(h, nullptr)) << "the cut record is gone";
    // The next record (once there is room) follows the whole ones directly.
    Rewind(h);
    for (uint32_t i = 0; i < whole; ++i) {
        const auto r = f.ReadOne(h);
        EXPECT_EQ(1, r.result) << i;
        EXPECT_EQ(100 * (i + 1), r.time) << i;
        EXPECT_EQ(static_cast<int32_t>(i), r.rect.left) << i;
    }
    EXPECT_EQ(0, f.ReadOne(h).headerRead);
    CloseHandle(h);
    DeleteFileW(path.c_str());
}

TEST(SpoolReader, RecordsReadBackInOrderAndAreCounted) {
    CSpoolFixture f;
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 3; ++i) {
        f.FillFrame(static_cast<uint8_t>(0x20 * i));
        frames.push_back(f.Frame());
        f.cap->WriteFrameRecord(f.File1(), 1000 + 200 * i, i == 0, 1, i, 10 + i, 20 + i, 30 + i);
    }
    Rewind(f.File1());
    TakeTraceLines();
    const int32_t hv = static_cast<int32_t>(reinterpret_cast<intptr_t>(f.File1()));
    for (int i = 0; i < 3; ++i) {
        const auto r = f.ReadOne(f.File1());
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(1, r.headerRead);
        EXPECT_EQ(1000u + 200 * i, r.time);
        EXPECT_EQ(i == 0 ? 1 : 0, r.key);
        EXPECT_EQ(i, r.rect.left);
        EXPECT_EQ(10 + i, r.rect.top);
        EXPECT_EQ(20 + i, r.rect.right);
        EXPECT_EQ(30 + i, r.rect.bottom);
        EXPECT_EQ(frames[i], r.frame);
        EXPECT_EQ(static_cast<uint32_t>(i + 1), f.cap->m_dwTotalRead);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"m_dwTotalRead= 1, timestamp = 1000, hFile = " + std::to_wstring(hv),
                                         L"m_dwTotalRead= 2, timestamp = 1200, hFile = " + std::to_wstring(hv),
                                         L"m_dwTotalRead= 3, timestamp = 1400, hFile = " + std::to_wstring(hv)}),
              TracesStartingWith(TakeTraceLines(), TRACE_INFO, L"m_dwTotalRead"));
    EXPECT_FALSE(Signalled(f.idle));
}

TEST(SpoolReader, EndOfFileRewindsItAndHandsBack) {
    const struct {
        const char* name;
        int32_t stopRequested, readIndex, writeIndex;
        bool readySet;
    } cases[] = {
        {"converting", 0, 1, 2, false},
        {"stopped with the other file pending", 1, 1, 2, true},
        {"stopped, nothing else pending", 1, 2, 2, false},
    };
    for (const auto& c : cases) {
        CSpoolFixture f;
        f.cap->m_bConverting = 1;
        f.cap->m_bStopRequested = c.stopRequested;
        f.cap->m_nReadFileIndex = c.readIndex;
        f.cap->m_nWriteFileIndex = c.writeIndex;
        f.WriteKey(f.File1(), 100);
        Rewind(f.File1());
        EXPECT_EQ(1, f.ReadOne(f.File1()).result) << c.name;
        const auto r = f.ReadOne(f.File1());
        EXPECT_EQ(0, r.result) << c.name;
        EXPECT_EQ(0, r.headerRead) << c.name;
        EXPECT_EQ(0xDEADu, r.time) << "outputs untouched: " << c.name;
        EXPECT_EQ(-9, r.rect.left) << c.name;
        EXPECT_EQ(0, Position(f.File1())) << "the next filling starts at the beginning: " << c.name;
        // The file keeps its pages for the next filling, which cuts it at its own end; after the
        // stop the last file converted is emptied.
        const uint32_t left = c.stopRequested && !c.readySet ? 0u : 36 + kFrameBytes;
        EXPECT_EQ(left, GetFileSize(f.File1(), nullptr)) << c.name;
        EXPECT_EQ(c.readySet, Signalled(f.ready)) << c.name;
        EXPECT_EQ(!c.readySet, Signalled(f.idle)) << c.name;
        EXPECT_EQ(c.readySet ? 1 : 0, f.cap->m_bConverting.load()) << c.name;
        EXPECT_EQ(0u, f.cap->m_dwError.load()) << c.name;
        EXPECT_EQ(0, f.cap->m_bSkip) << "nothing lost: " << c.name;
    }
}

TEST(SpoolReader, AFillingCutAtItsEndIsReadWithoutTheLastFillingsRecords) {
    CSpoolFixture f;
    for (uint32_t t : {100u, 200u, 300u}) f.WriteKey(f.File1(), t);
    Rewind(f.File1());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, f.ReadOne(f.File1()).result) << i;
    ASSERT_EQ(0, f.ReadOne(f.File1()).result);
    f.WriteKey(f.File1(), 400);
    f.cap->CutSpoolFile(f.File1());
    EXPECT_EQ(36 + kFrameBytes, GetFileSize(f.File1(), nullptr));
    Rewind(f.File1());
    const auto r = f.ReadOne(f.File1());
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(400u, r.time);
    EXPECT_EQ(0, f.ReadOne(f.File1()).headerRead) << "nothing of the last filling follows";
    EXPECT_EQ(0u, f.cap->m_dwError.load());
}

TEST(SpoolReader, EmptyFileGivesNoFrame) {
    CSpoolFixture f;
    const auto r = f.ReadOne(f.File1());
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(0, r.headerRead);
    EXPECT_TRUE(Signalled(f.idle));
    EXPECT_EQ(0, Position(f.File1()));
}

TEST(SpoolReader, ShortPayloadReportsItsHeaderAndEndsTheFile) {
    CSpoolFixture f;
    f.cap->WriteFrameRecord(f.File1(), 777, 1, 0, 5, 6, 7, 8);
    std::vector<uint8_t> file = Contents(f.File1());
    SetFilePointer(f.File1(), 36 + 100, nullptr, FILE_BEGIN);
    SetEndOfFile(f.File1());
    Rewind(f.File1());
    const auto r = f.ReadOne(f.File1());
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(1, r.headerRead);
    EXPECT_EQ(777u, r.time);
    EXPECT_EQ(1, r.key);
    EXPECT_EQ(5, r.rect.left);
    EXPECT_EQ(8, r.rect.bottom);
    EXPECT_EQ(0u, f.cap->m_dwTotalRead);
    EXPECT_EQ(0, Position(f.File1()));
    EXPECT_TRUE(Signalled(f.idle));
    EXPECT_EQ(1, f.cap->m_bSkip) << "the record is lost: the next one goes over whole";
}

TEST(SpoolReader, HeadersThatDoNotFitEndTheFileWithAWarning) {
    const struct {
        const char* name;
        int32_t compressed;
        uint32_t raw, data;
        uint32_t trailing;  // payload bytes actually present
    } cases[] = {
        {"short header", 0, kFrameBytes, kFrameBytes, 0},
        {"raw size of another frame", 0, kFrameBytes + 4, kFrameBytes + 4, kFrameBytes + 4},
        {"raw record with a smaller payload", 0, kFrameBytes, 100, 100},
        {"packed payload above the raw size", 1, kFrameBytes, kFrameBytes + 1, kFrameBytes + 1},
        {"sizes near 4 GiB", 1, 0xFFFFFFFFu, 0xFFFFFFF0u, 64},
    };
    for (const auto& c : cases) {
        CSpoolFixture f;
        f.WriteKey(f.File1(), 100);
        const SpoolFrameHeader h = {c.compressed, c.raw, c.data, 123, 1, 1, 1, 2, 2};
        uint8_t bytes[36];
        EncodeSpoolHeader(h, bytes);
        const bool shortHeader = c.trailing == 0;
        Append(f.File1(), bytes, shortHeader ? 20 : 36);
        std::vector<uint8_t> payload(c.trailing, 0x55);
        if (!payload.empty()) Append(f.File1(), payload.data(), static_cast<DWORD>(payload.size()));
        Rewind(f.File1());
        EXPECT_EQ(1, f.ReadOne(f.File1()).result) << c.name;
        TakeTraceLines();
        const auto r = f.ReadOne(f.File1());
        EXPECT_EQ(0, r.result) << c.name;
        EXPECT_EQ(0, r.headerRead) << c.name;
        EXPECT_EQ(0xDEADu, r.time) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(kFrameBytes, 0xEE), r.frame) << "frame untouched: " << c.name;
        EXPECT_EQ(0, Position(f.File1())) << c.name;
        EXPECT_TRUE(Signalled(f.idle)) << c.name;
        EXPECT_EQ(shortHeader ? 0u : 1u,
                  TracesStartingWith(TakeTraceLines(), TRACE_WARNING, L"spool record does not fit").size())
            << c.name;
        EXPECT_EQ(0u, f.cap->m_dwError.load()) << c.name;
        EXPECT_EQ(shortHeader ? 0 : 1, f.cap->m_bSkip) << "a record is lost: " << c.name;
    }
}

TEST(SpoolReader, PackedRecordThatCannotBeUnpackedEndsTheFileSilently) {
    CPackFolder folder;
    ASSERT_TRUE(folder.PutLibrary(L"pack_double.dll"));
    for (bool corrupt : {true, false}) {
        CSpoolFixture f;
        f.cap->m_bCompress = 1;
        f.WriteKey(f.File1(), 100);
        std::vector<uint8_t> file = Contents(f.File1());
        ASSERT_EQ(1, HeaderAt(file, 0).bCompressed);
        if (corrupt) {
            file[36 + 4] = 0;  // a zero run length
            Rewind(f.File1());
            DWORD written = 0;
            WriteFile(f.File1(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
        } else {
            f.cap->m_pPackCodec->ReleaseLibrary();
            folder.RemoveLibrary();  // the codec's next call finds no library: -1
        }
        Rewind(f.File1());
        TakeTraceLines();
        const auto r = f.ReadOne(f.File1());
        EXPECT_EQ(0, r.result);
        EXPECT_EQ(1, r.headerRead);
        EXPECT_EQ(0, Position(f.File1()));
        EXPECT_TRUE(Signalled(f.idle));
        EXPECT_EQ(0u, f.cap->m_dwError.load());
        EXPECT_EQ(1, f.cap->m_bSkip);
        EXPECT_TRUE(TracesStartingWith(TakeTraceLines(), TRACE_ERROR, L"").empty());
        if (!corrupt) {
            ASSERT_TRUE(folder.PutLibrary(L"pack_double.dll"));
        }
    }
}

TEST(SpoolReader, FailedReadSetsTheReadErrorAndEndsTheFile) {
    CSpoolFixture f;
    f.WriteKey(f.File1(), 100);
    HANDLE wo = nullptr;
    DuplicateHandle(GetCurrentProcess(), f.File1(), GetCurrentProcess(), &wo, GENERIC_WRITE, FALSE, 0);
    ASSERT_TRUE(wo);
    Rewind(wo);
    TakeTraceLines();
    const auto r = f.ReadOne(wo);
    CloseHandle(wo);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(0, r.headerRead);
    EXPECT_EQ(3u, f.cap->m_dwError.load());
    EXPECT_EQ((std::vector<std::wstring>{L"m_dwError = VELKOR_ERROR_READFILE;dwError = 5"}),
              TracesStartingWith(TakeTraceLines(), TRACE_ERROR, L""));
    EXPECT_TRUE(Signalled(f.idle));
    EXPECT_EQ(1, f.cap->m_bSkip) << "the file's records are lost: the next one goes over whole";
}
