// Bitstream output: what the sink writes to the output file for the cases the encoder may deliver.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "encode/h264_tesk_encode_win.h"
#include "encode/tests/stage_fixture_win.h"
#include "encode/win_owner_win.h"

using namespace doubles;

namespace {

// One table drives both tests. Script turns its rows into the byte stream that the encoder double
// delivers to the stage's sink, and at the same time builds the file contents expected from it. A
// single pushed frame plays the whole script, after which the sink's answers are read from the
// double's records and compared row by row with the table. SetBitstreamScript therefore has to
// come before the push.
struct Case {
    int32_t nUnits;
    uint8_t b17, b18, b19, b21;
    uint32_t flags;
    std::vector<uint32_t> lengths;
    int32_t result;
    bool written;
};

// The sink's answer and the writing are separate: the second row answers 0, yet its 6 + 3 + 20 =
// 29 bytes still go to the file. The last five rows answer 0 and write nothing.
const Case kCases[] = {
    {3, 0, 2, 0, 0, 0, {10, 4, 900}, 1, true},  // lands as 914 bytes in order
    {3, 1, 0, 0, 1, 0, {6, 3, 20}, 0, true},    // parameter sets and one slice
    {2, 0, 0xFF, 3, 0, 0, {5, 5}, 0, true},     // not coded: rate limit
    {2, 0, 0xFF, 2, 0, 0, {5, 5}, 1, true},
    {3, 0, 0, 0, 1, 0, {1, 2, 3}, 1, true},     // count is not byte 17 + 2
    {3, 1, 0, 0, 0, 0, {4, 4, 4}, 1, true},     // byte 21 is not 1
    {3, 0, 2, 0, 0, 0, {5, 0, 7}, 1, true},     // a zero-length unit writes nothing
    {2, 0, 2, 0, 0, CASE_FOREIGN, {8, 8}, 0, false},
    {2, 0, 2, 0, 0, CASE_NULL_DATA, {8, 8}, 0, false},
    {2, 0, 2, 0, 0, CASE_NULL_LENGTHS, {8, 8}, 0, false},
    {0, 0, 2, 0, 0, 0, {8}, 0, false},
    {-1, 0, 2, 0, 0, 0, {8}, 0, false},
};

std::string UnitBytes(size_t caseIndex, size_t unit, uint32_t length) {
    std::string bytes(length, '\0');
    // The start value differs per case and unit, so swapped, lost or shifted units show up: case 0
    // has units starting at 0, 7 and 14, and case 1 starts at 40. Values wrap at 256 in the long
    // unit.
    for (uint32_t k = 0; k < length; ++k) bytes[k] = static_cast<char>(caseIndex * 40 + unit * 7 + k);
    return bytes;
}

// The script the encoder double delivers, and the file the stage should write from it.
std::string Script(std::string& expectFile) {
    std::string script;
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const Case& c = kCases[i];
        // The number of lengths is stored apart from nUnits because the two can disagree, as in
        // the rows with 0 or -1 units and one length.
        script += Bytes(ScriptCase{c.nUnits, c.b17, c.b18, c.b19, c.b21, c.flags, uint32_t(c.lengths.size())});
        for (uint32_t len : c.lengths) script += Bytes(len);
        for (size_t u = 0; u < c.lengths.size(); ++u) {
            script += UnitBytes(i, u, c.lengths[u]);
            if (c.written) expectFile += UnitBytes(i, u, c.lengths[u]);
        }
    }
    return script;
}

int32_t PushOneFrame(CH264TeskEncode& stage) {
    Picture frame = Picture::Pattern(16, 16, 1);
    CRegionOwner region;
    region.reset(MakeRegion({{0, 0, 16, 16}}));
    return stage.PushFrame(16, 16, frame.bytes.data(), region.get());
}

}  // namespace

TEST(StageOutput, UnitsLandWholeAndInOrderAndTheSinkAnswersByTheTable) {
    // Without an output file the sink must give the same answers and report no write error.
    for (bool withFile : {true, false}) {
        StageFolder folder;
        std::string expectFile;
        folder.SetBitstreamScript(Script(expectFile));
        {
            CH264TeskEncode stage;
            ASSERT_EQ(1, stage.Load(withFile ? folder.File(L"out.h264").c_str() : nullptr));
            ASSERT_EQ(1, stage.Configure(16, 16, 5));
            stage.SetupCanvas(16, 16);
            ASSERT_EQ(1, PushOneFrame(stage));
            EXPECT_EQ(0u, stage.GetWriteError());
        }
        const auto results = folder.EncoderRecords(REC_SINK_RESULT);
        ASSERT_EQ(sizeof kCases / sizeof kCases[0], results.size());
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(i, results[i].As<SinkResult>().nCase);
            EXPECT_EQ(kCases[i].result, results[i].As<SinkResult>().nResult) << "case " << i << " file " << withFile;
        }
        EXPECT_EQ(withFile, folder.Exists(L"out.h264"));
        if (withFile) {
            const std::string written = folder.Read(L"out.h264");
            EXPECT_EQ(expectFile.size(), written.size());
            EXPECT_TRUE(expectFile == written) << "units written unchanged, back to back, in order";
            // Spelled out without Script's help, so a mistake in building expectFile cannot hide a
            // wrong order: 10 + 4 + 900 = 914 bytes.
            EXPECT_EQ(UnitBytes(0, 0, 10) + UnitBytes(0, 1, 4) + UnitBytes(0, 2, 900), written.substr(0, 914));
        }
    }
}

TEST(StageOutput, FailedWriteKeepsTheFirstSystemError) {
    // A handle without write access gives ERROR_ACCESS_DENIED; Wine maps the full device's ENOSPC
    // to ERROR_DISK_FULL.
    const struct {
        bool readOnlyHandle;
        const wchar_t* path;
        uint32_t error;
    } cases[] = {{true, nullptr, ERROR_ACCESS_DENIED}, {false, L"Z:\\dev\\full", ERROR_DISK_FULL}};
    for (const auto& c : cases) {
        StageFolder folder;
        const std::wstring path = c.path ? c.path : folder.File(L"out.h264");
        CH264TeskEncode stage;
        ASSERT_EQ(1, stage.Load(path.c_str()));
        ASSERT_TRUE(stage.m_hOutputFile);
        if (c.readOnlyHandle) {
            // Emptied first because the stage's handle is exclusive. In a single
            // reset(CreateFileW(...)) the open would run before the old handle is closed, and
            // fail.
            stage.m_hOutputFile.reset();
            stage.m_hOutputFile.reset(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(INVALID_HANDLE_VALUE, stage.m_hOutputFile.get());
        }
        ASSERT_EQ(1, stage.Configure(16, 16, 5));
        stage.SetupCanvas(16, 16);
        std::string expectFile;
        folder.SetBitstreamScript(Script(expectFile));
        ASSERT_EQ(1, PushOneFrame(stage));
        EXPECT_EQ(c.error, stage.GetWriteError());
        // The sink still answers by the table.
        const auto results = folder.EncoderRecords(REC_SINK_RESULT);
        ASSERT_EQ(sizeof kCases / sizeof kCases[0], results.size());
        for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(kCases[i].result, results[i].As<SinkResult>().nResult);
        // A later failure with another error does not replace the first.
        stage.m_WriteError.Record(12345);
        // 12345 was recorded after the failed writes, so the error from the script must still be
        // there.
        EXPECT_EQ(c.error, stage.GetWriteError());
    }
}
