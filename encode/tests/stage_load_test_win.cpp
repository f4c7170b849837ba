// Loading, configuring and tearing down the stage against the test doubles in a temp folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "encode/h264_tesk_encode_win.h"
#include "encode/tests/stage_fixture_win.h"
#include "encode/win_owner_win.h"
#include "module/module_win.h"

using namespace doubles;
using Lib = StageFolder::Lib;

// Each test builds a StageFolder around the library doubles, loads a CH264TeskEncode in it and
// judges the stage by its return values, its public members, the files in the folder and the
// records the doubles wrote. The usual order is Load, Configure, SetupCanvas, PushFrame. Where a
// check concerns what teardown leaves behind, the stage lives in an inner scope, so its destructor
// has run before the check. In this first test Load fails as a whole: if either library is
// unusable, neither stays loaded, yet the canvas keeps working.
TEST(StageLoad, MissingLibraryOrEntryLeavesNothingLoadedAndNoOutputFile) {
    const struct {
        Lib kivostra, halvik31;
        const char* what;
    } cases[] = {
        {Lib::None, Lib::Mask, "no kivostra.dll"},
        {Lib::Encoder, Lib::None, "no halvik31.dll"},
        {Lib::Mask, Lib::Mask, "kivostra.dll without the factory functions"},
        {Lib::Encoder, Lib::Encoder, "halvik31.dll without DLCGetLosslessImageMask"},
    };
    for (const auto& c : cases) {
        StageFolder folder(c.kivostra, c.halvik31);
        {
            CH264TeskEncode stage;
            EXPECT_EQ(0, stage.Load(folder.File(L"out.h264").c_str())) << c.what;
            EXPECT_FALSE(folder.IsLoaded(L"kivostra.dll")) << c.what;
            EXPECT_FALSE(folder.IsLoaded(L"halvik31.dll")) << c.what;
            EXPECT_FALSE(folder.Exists(L"out.h264")) << c.what;
            EXPECT_EQ(0, stage.Configure(32, 16, 5)) << c.what;
            EXPECT_EQ(1, stage.SetupCanvas(32, 16)) << c.what;

            // Frames still update the canvas but are never encoded.
            Picture frame = Picture::Pattern(32, 16, 1), expect = Picture::Fresh(32, 16);
            // Bottom is exclusive, so the band covers rows 4 to 8. The comparison below spans the
            // whole canvas, so the rows outside the band must still look freshly set up.
            const RECT band = {0, 4, 32, 9};
            CRegionOwner region;
            region.reset(MakeRegion({band}));
            EXPECT_EQ(1, stage.PushFrame(32, 16, frame.bytes.data(), region.get())) << c.what;
            expect.CopyRect(frame, band);
            EXPECT_EQ(0, std::memcmp(expect.bytes.data(), stage.m_pCanvas.get(), expect.bytes.size())) << c.what;
        }
        // Read after the stage is gone, so a record made during its teardown would show up too.
        EXPECT_TRUE(folder.EncoderRecords(REC_CREATE).empty()) << c.what;
        EXPECT_TRUE(folder.MaskRecords().empty()) << c.what;
    }
}

TEST(StageLoad, OutputFileIsCreatedEmptyAndHeldExclusively) {
    StageFolder folder;
    const std::wstring out = folder.File(L"out.h264");
    {
        // This scope closes the handle before Load. It was opened with share mode 0, so the stage
        // could not open the file while it is held.
        CFileOwner old;
        old.reset(CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        // Twelve old bytes make the size of 0 checked below prove that Load truncates an existing
        // file.
        WriteFile(old.get(), "old contents", 12, &written, nullptr);
    }
    {
        CH264TeskEncode stage;
        ASSERT_EQ(1, stage.Load(out.c_str()));
        EXPECT_TRUE(folder.IsLoaded(L"kivostra.dll"));
        EXPECT_TRUE(folder.IsLoaded(L"halvik31.dll"));
        WIN32_FILE_ATTRIBUTE_DATA fad = {};
        ASSERT_TRUE(GetFileAttributesExW(out.c_str(), GetFileExInfoStandard, &fad));
        EXPECT_EQ(0u, fad.nFileSizeLow);
        // No other open succeeds while the stage holds the file, not even a shared read.
        HANDLE other = CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, other);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    }
    EXPECT_FALSE(folder.IsLoaded(L"kivostra.dll"));
    EXPECT_FALSE(folder.IsLoaded(L"halvik31.dll"));
    CFileOwner after;
    // Share mode 0 together with OPEN_EXISTING makes this open fail if the stage had left its own
    // handle open.
    after.reset(CreateFileW(out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Compared with INVALID_HANDLE_VALUE because CWinOwner's bool test only looks for null and
    // would take a failed open for a held file.
    EXPECT_NE(INVALID_HANDLE_VALUE, after.get()) << "the stage closed the output file";
}

TEST(StageLoad, WithoutAnOutputFileLoadingStillSucceeds) {
    StageFolder folder;
    const std::wstring unreachable = folder.File(L"no such folder\\out.h264");
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), unreachable.c_str()}) {
        CH264TeskEncode stage;
        EXPECT_EQ(1, stage.Load(path));
        // The owner must be null here. INVALID_HANDLE_VALUE left in it after the failed open would
        // count as true.
        EXPECT_FALSE(stage.m_hOutputFile);
        EXPECT_EQ(1, stage.Configure(32, 16, 5));
    }
}

TEST(StageLoad, AnEmptyOrTooLongOutputPathCreatesNoFile) {
    // The file whose name is the long path cut at 259 characters keeps its contents.
    StageFolder folder;
    const std::wstring prefix = folder.File(L"");
    // Keeps the subtraction below from wrapping: a prefix of at most 199 characters leaves at
    // least 60 for the name.
    ASSERT_LT(prefix.size(), 200u);
    // 259 characters is MAX_PATH without the terminating null. A prefix of 80 characters, for
    // example, is followed by 179 letters.
    const std::wstring cut = prefix + std::wstring(259 - prefix.size(), L'a'), longPath = cut + L"bbbbbbbbbbbb.264";
    {
        CFileOwner old;
        old.reset(CreateFileW(cut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_NE(INVALID_HANDLE_VALUE, old.get());
        DWORD written = 0;
        WriteFile(old.get(), "old contents", 12, &written, nullptr);
    }
    for (const std::wstring& path : {std::wstring(), longPath}) {
        CH264TeskEncode stage;
        EXPECT_EQ(1, stage.Load(path.c_str())) << path.size();
        EXPECT_FALSE(stage.m_hOutputFile) << path.size();
    }
    EXPECT_EQ("old contents", CTempFolder::Read(cut));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(longPath.c_str()));
}

TEST(StageLoad, ParametersAsTheEncoderReceivesThem) {
    const struct {
        // The coded size is the picture size rounded up to whole 16-pixel blocks: 301 becomes 304
        // and 1080 becomes 1088, while 768 is already a multiple and stays.
        int32_t w, h, fps, codedW, codedH;
    } cases[] = {{301, 768, 5, 304, 768}, {1, 1, 3, 16, 16}, {1920, 1080, 8, 1920, 1088}, {640, 479, 3, 640, 480}};
    for (const auto& c : cases) {
        StageFolder folder;
        CH264TeskEncode stage;
        ASSERT_EQ(1, stage.Load(nullptr));
        EXPECT_EQ(1, stage.Configure(c.w, c.h, c.fps));
        const auto init = folder.EncoderRecords(REC_INITIALIZE);
        ASSERT_EQ(1u, init.size());
        // Checked before the fields are read, since the loop below reads nine 32-bit values by
        // offset, up to byte 36.
        ASSERT_EQ(sizeof(EncoderParams), init[0].payload.size());
        // The third value is 60 times the frame rate, so 5 frames per second give 300.
        const uint32_t expect[9] = {uint32_t(c.codedW), uint32_t(c.codedH), uint32_t(c.fps * 60), 0, uint32_t(c.fps),
                                    0x80000005u, 24, 4000000, 2};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(expect[i], init[0].As<uint32_t>(4 * i)) << c.w << "x" << c.h << "@" << c.fps << ", offset " << 4 * i;
        EXPECT_EQ(0, std::memcmp(&stage.m_EncoderParams, init[0].payload.data(), sizeof(EncoderParams)));
    }
}

TEST(StageLoad, ConfigureOutcomes) {
    const struct {
        int32_t create, initialize, configured;
        bool encoder, encodes;
    } cases[] = {
        {0, 0, 1, true, true},
        {-1, 0, 0, false, false},  // no encoder object, no dirty region: nothing is encoded
        {0, -1, 0, true, true},    // Initialize refused: the object stays and still gets the frames
    };
    for (const auto& c : cases) {
        StageFolder folder;
        folder.SetEncoderConfig(c.create, c.initialize);
        CH264TeskEncode stage;
        ASSERT_EQ(1, stage.Load(nullptr));
        EXPECT_EQ(c.configured, stage.Configure(16, 16, 5));
        EXPECT_EQ(c.encoder, stage.m_pCSEncoder != nullptr);
        // The dirty region exists exactly when the encoder object does, even if Initialize
        // refused.
        EXPECT_EQ(c.encoder, static_cast<bool>(stage.m_hDirtyRgn));
        stage.SetupCanvas(16, 16);
        Picture frame = Picture::Pattern(16, 16, 2);
        CRegionOwner region;
        region.reset(MakeRegion({{0, 0, 16, 16}}));
        // PushFrame answers 1 in all three cases, so its result does not tell whether the frame
        // was encoded; the REC_ENCODE count does.
        EXPECT_EQ(1, stage.PushFrame(16, 16, frame.bytes.data(), region.get()));
        EXPECT_EQ(0, std::memcmp(frame.bytes.data(), stage.m_pCanvas.get(), frame.bytes.size()));
        EXPECT_EQ(c.encodes ? 1u : 0u, folder.EncoderRecords(REC_ENCODE).size()) << c.create << " " << c.initialize;
    }
}

TEST(StageLoad, TeardownDestroysTheEncoderBeforeFreeingItsLibrary) {
    StageFolder folder;
    {
        CH264TeskEncode stage;
        ASSERT_EQ(1, stage.Load(nullptr));
        ASSERT_EQ(1, stage.Configure(16, 16, 5));
        // With no destroy record while the stage lives, the one found later must come from its
        // destructor.
        EXPECT_TRUE(folder.EncoderRecords(REC_DESTROY).empty());
    }
    // The whole record file is parsed, not one kind of record, because the order between kinds is
    // what matters. The double can only write REC_DESTROY while its library is still loaded.
    const auto records = ParseRecords(folder.Read(L"kivostra.rec"));
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(uint32_t(REC_CREATE), records[0].tag);
    EXPECT_EQ(uint32_t(REC_INITIALIZE), records[1].tag);
    EXPECT_EQ(uint32_t(REC_DESTROY), records[2].tag);
    EXPECT_FALSE(folder.IsLoaded(L"kivostra.dll"));
}

TEST(StageLoad, NeverLoadsThroughTheSearchPath) {
    // The current folder holds both libraries, but the module's own folder cannot be found: the
    // stage must not fall back on the bare names.
    StageFolder folder;
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // A bare library name is also looked up in the current folder, so a fallback would find both
    // doubles here and Load would succeed.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.File(L"").c_str()));
    g_hModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7A5A0000));  // no module there
    {
        CH264TeskEncode stage;
        // The relative path would land in the current folder, which is why the test folder is
        // searched for out.h264 at the end.
        EXPECT_EQ(0, stage.Load(L"out.h264"));
        EXPECT_FALSE(folder.IsLoaded(L"kivostra.dll"));
        EXPECT_FALSE(folder.IsLoaded(L"halvik31.dll"));
    }
    // Goes back before the StageFolder is destroyed, as Windows does not remove a directory that
    // is a process's current one.
    SetCurrentDirectoryW(previous);
    EXPECT_FALSE(folder.Exists(L"out.h264"));
}
