// Stand-in for halvik31.dll: answers each mask call as scripted and records what it was given.
#include <windows.h>

#include <algorithm>
#include <string>

#include "encode/tests/double_files_win.h"
#include "encode/tests/double_format.h"

using namespace doubles;

namespace {
uint32_t g_nCalls = 0;
}

extern "C" int32_t __stdcall DLCGetLosslessImageMask(uint8_t* pixels32, int32_t width, int32_t height, uint8_t* mask) {
    MaskAnswer answer = {1, 0};
    const std::string script = CTempFolder::Read(BesideSelf(L"script"));
    const size_t entries = script.size() / sizeof answer;
    if (entries) std::memcpy(&answer, script.data() + std::min<size_t>(g_nCalls, entries - 1) * sizeof answer, sizeof answer);
    ++g_nCalls;

    const size_t pixels = size_t(width) * height;
    std::string rec;
    AppendRecord(rec, REC_MASK_CALL, Bytes(MaskCallRecord{width, height, Fnv1a(pixels32, pixels * 4)}));
    AppendTo(BesideSelf(L"rec"), rec);
    for (size_t i = 0; i < pixels; ++i) mask[i] = static_cast<uint8_t>(pixels32[4 * i] ^ answer.xorValue);
    return answer.nResult;
}
