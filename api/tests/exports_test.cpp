// The exports of the built teskcap.dll, loaded from beside this program and called by ordinal.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "api/tests/teskcap_lib_win.h"
#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

class Exports : public ::testing::Test {
protected:
    Exports() : t_(BesideThisProgram(L"teskcap.dll")) {}
    // Checked here because a fatal gtest assertion needs a void function and cannot stand in a
    // constructor; when it fails, the test body is skipped.
    void SetUp() override { ASSERT_NE(nullptr, t_.lib); }
    void* ByOrdinal(int n) { return t_.ByOrdinal(n); }

    // Must stay the first member: members are initialised in declaration order, and the ones below
    // copy their pointers out of it.
    TeskcapLib t_;
    HMODULE lib_ = t_.lib;
    TeskcapLib::PFN_Create create_ = t_.create;
    TeskcapLib::PFN_Start start_ = t_.start;
    TeskcapLib::PFN_One stop_ = t_.stop, delete_ = t_.del, converting_ = t_.converting, percentage_ = t_.percentage,
                        error_ = t_.error;
    TeskcapLib::PFN_Timer timer_ = t_.timer;
};

}  // namespace

TEST_F(Exports, OrdinalsAndNamesGiveTheSameFunctions) {
    // The order is the ordinal order: names[0] belongs to ordinal 1 and names[7] to ordinal 8,
    // hence the i + 1 below.
    const char* names[8] = {"CreateScreenCapture", "StartScreenCapture", "StopScreenCapture", "SetTeskPlayTimer",
                            "DeleteScreenCapture", "IsTeskConverting", "GetTeskConvertPercentage", "GetTeskError"};
    for (int i = 0; i < 8; ++i) {
        void* byName = reinterpret_cast<void*>(GetProcAddress(lib_, names[i]));
        // Without this stop, a name and an ordinal that are both missing would compare equal as
        // two nulls.
        ASSERT_NE(nullptr, byName) << names[i];
        EXPECT_EQ(byName, ByOrdinal(i + 1)) << names[i];
    }
}

TEST_F(Exports, NullHandlesAnswerZero) {
    EXPECT_EQ(0, start_(nullptr, 0, 1000, 5));
    EXPECT_EQ(0, stop_(nullptr));
    EXPECT_EQ(0, timer_(nullptr, 500));
    // Delete and the timer answer 1 for a live handle, so their 0 here shows the null was noticed;
    // stop and start answer 0 either way.
    EXPECT_EQ(0, delete_(nullptr));
    EXPECT_EQ(0, converting_(nullptr));
    EXPECT_EQ(0, percentage_(nullptr));
    EXPECT_EQ(0, error_(nullptr));
    EXPECT_EQ(nullptr, create_(nullptr, nullptr, 0, 0));  // no output path: no instance
}

TEST_F(Exports, CreateAndDeleteOnARealWindow) {
    CTempFolder dir;
    CTestWindow wnd(0, 0, 320, 200);
    // 7 and 9 go to the two ignored arguments, so values other than 0 must make no difference.
    void* h = create_(wnd.Handle(), dir.File(L"out.264").c_str(), 7, 9);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, error_(h));
    EXPECT_EQ(0, converting_(h));
    EXPECT_EQ(0, percentage_(h));  // no total before a start
    // Both spool files exist from the create on, before any start.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output1.rgb").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output2.rgb").c_str()));
    // Deletes an instance that was never started, which must still remove the spool files.
    EXPECT_EQ(1, delete_(h));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output1.rgb").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output2.rgb").c_str()));
}

TEST_F(Exports, AFolderThatCannotHoldTheSpoolFilesStillGivesAHandle) {
    void* h = create_(nullptr, L"out.264", 0, 0);
    ASSERT_NE(nullptr, h);
    // 2 is TESK_ERROR_CREATEFILE. The path names no folder, yet the failure is reported through a
    // handle that still has to be deleted.
    EXPECT_EQ(2, error_(h));
    EXPECT_EQ(1, delete_(h));
}
