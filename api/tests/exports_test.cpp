// The exports of the built teskcap.dll, loaded from beside this program and called by ordinal.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"

namespace {

typedef void*(__stdcall* PFN_Create)(void*, const wchar_t*, uint32_t, uint32_t);
typedef int32_t(__stdcall* PFN_Start)(void*, uint32_t, uint32_t, uint32_t);
typedef int32_t(__stdcall* PFN_One)(void*);
typedef int32_t(__stdcall* PFN_Timer)(void*, uint32_t);

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = LoadLibraryW(BesideThisProgram(L"teskcap.dll").c_str());
        ASSERT_NE(nullptr, lib_);
        create_ = reinterpret_cast<PFN_Create>(ByOrdinal(1));
        start_ = reinterpret_cast<PFN_Start>(ByOrdinal(2));
        stop_ = reinterpret_cast<PFN_One>(ByOrdinal(3));
        timer_ = reinterpret_cast<PFN_Timer>(ByOrdinal(4));
        delete_ = reinterpret_cast<PFN_One>(ByOrdinal(5));
        converting_ = reinterpret_cast<PFN_One>(ByOrdinal(6));
        percentage_ = reinterpret_cast<PFN_One>(ByOrdinal(7));
        error_ = reinterpret_cast<PFN_One>(ByOrdinal(8));
    }
    void TearDown() override {
        if (lib_) FreeLibrary(lib_);
    }
    void* ByOrdinal(int n) {
        return reinterpret_cast<void*>(GetProcAddress(lib_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(n))));
    }

    HMODULE lib_ = nullptr;
    PFN_Create create_ = nullptr;
    PFN_Start start_ = nullptr;
    PFN_One stop_ = nullptr, delete_ = nullptr, converting_ = nullptr, percentage_ = nullptr, error_ = nullptr;
    PFN_Timer timer_ = nullptr;
};

}  // namespace

TEST_F(Exports, OrdinalsAndNamesGiveTheSameFunctions) {
    const char* names[8] = {"CreateScreenCapture", "StartScreenCapture", "StopScreenCapture", "SetTeskPlayTimer",
                            "DeleteScreenCapture", "IsTeskConverting", "GetTeskConvertPercentage", "GetTeskError"};
    for (int i = 0; i < 8; ++i) {
        void* byName = reinterpret_cast<void*>(GetProcAddress(lib_, names[i]));
        ASSERT_NE(nullptr, byName) << names[i];
        EXPECT_EQ(byName, ByOrdinal(i + 1)) << names[i];
    }
}

TEST_F(Exports, NullHandlesAnswerZero) {
    EXPECT_EQ(0, start_(nullptr, 0, 1000, 5));
    EXPECT_EQ(0, stop_(nullptr));
    EXPECT_EQ(0, timer_(nullptr, 500));
    EXPECT_EQ(0, delete_(nullptr));
    EXPECT_EQ(0, converting_(nullptr));
    EXPECT_EQ(0, percentage_(nullptr));
    EXPECT_EQ(0, error_(nullptr));
    EXPECT_EQ(nullptr, create_(nullptr, nullptr, 0, 0));  // no output path: no instance
}

TEST_F(Exports, CreateAndDeleteOnARealWindow) {
    TempFolder dir;
    TestWindow wnd(0, 0, 320, 200);
    void* h = create_(wnd.hwnd(), dir.File(L"out.264").c_str(), 7, 9);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, error_(h));
    EXPECT_EQ(0, converting_(h));
    EXPECT_EQ(0, percentage_(h));  // no total before a start
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output1.rgb").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output2.rgb").c_str()));
    EXPECT_EQ(1, delete_(h));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output1.rgb").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.File(L"output2.rgb").c_str()));
}

TEST_F(Exports, AFolderThatCannotHoldTheSpoolFilesStillGivesAHandle) {
    void* h = create_(nullptr, L"out.264", 0, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(2, error_(h));
    EXPECT_EQ(1, delete_(h));
}
