// Same frames, same bytes: kivostra.dll of the Windows build, run under Wine by kivostra-feed.exe,
// produces exactly the streams of the native build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "decode_check.h"
#include "feed.h"

namespace {

TEST(Determinism, WindowsDllUnderWineMatchesNativeBuild) {
    const char* bin = std::getenv("TESK_BIN_DIR");
    const char* src = std::getenv("TESK_SOURCE_DIR");
    ASSERT_TRUE(bin && src);
    const std::filesystem::path exe = std::filesystem::path(bin) / ".." / ".." / "win32" / "bin" / "kivostra-feed.exe";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "no Windows build beside this one: " << exe;

    std::vector<uint8_t> native = kvtest::FeedSequences(kvtest::LoadFactory());
    ASSERT_FALSE(native.empty());

    const std::string dir = kvtest::TempDir("determinism");
    const std::string out = dir + "/wine.264";
    const std::string cmd = "bash '" + std::string(src) + "/tools/wine-run.sh' '" + exe.string() + "' '" + out +
                            "' >'" + dir + "/wine.log' 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str())) << "see " << dir << "/wine.log";
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> windows((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(native.size(), windows.size());
    EXPECT_TRUE(native == windows) << "the Windows build's streams differ from the native ones";

    // And the native streams decode cleanly (the conformance tests check them in detail).
    const std::string path = dir + "/native.264";
    kvtest::WriteFile(path, native);
    EXPECT_TRUE(kvtest::DecodeWithFfmpeg(path, dir).ok);
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
