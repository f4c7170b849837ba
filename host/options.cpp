#include "host/options.h"

#include <cwchar>

namespace {
bool ToUnsigned(const std::wstring& s, uint32_t& out) {
    if (s.empty() || s.size() > 9) return false;
    uint32_t v = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + static_cast<uint32_t>(c - L'0');
    }
    out = v;
    return true;
}
}  // namespace

bool ParseHostOptions(const std::vector<std::wstring>& args, HostOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (i + 1 >= args.size()) {
            error = "option without a value (or unknown option)";
            return false;
        }
        const std::wstring& v = args[++i];
        uint32_t n = 0;
        if (a == L"--seconds") {
            if (!ToUnsigned(v, n) || n == 0 || n > 24 * 3600) return error = "--seconds takes 1 to 86400", false;
            o.seconds = n;
        } else if (a == L"--fps") {
            if (!ToUnsigned(v, n) || n == 0 || n > 1000) return error = "--fps takes 1 to 1000", false;
            o.fps = n;
        } else if (a == L"--size") {
            size_t x = v.find(L'x');
            uint32_t w = 0, h = 0;
            if (x == std::wstring::npos || !ToUnsigned(v.substr(0, x), w) || !ToUnsigned(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 7680 || h > 4320)
                return error = "--size takes WxH, 64x64 to 7680x4320", false;
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == L"--out") {
            o.out = v;
        } else if (a == L"--scene") {
            static const wchar_t* const kScenes[] = {L"mixed", L"typing", L"busy", L"clock", L"counter", L"scroll",
                                                     L"still", L"page", L"editor", L"video", L"wall"};
            bool known = false;
            for (const wchar_t* name : kScenes) known = known || v == name;
            if (!known)
                return error = "--scene takes mixed, typing, busy, clock, counter, scroll, still, page, editor, video or wall",
                       false;
            o.scene = v;
        } else if (a == L"--capture") {
            if (v != L"on" && v != L"off") return error = "--capture takes on or off", false;
            o.capture = v == L"on";
        } else if (a == L"--window") {
            o.window = v;
        } else {
            error = "unknown option";
            return false;
        }
    }
    return true;
}
