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

bool ToSigned(const std::wstring& s, int32_t& out) {
    uint32_t v = 0;
    if (!s.empty() && (s[0] == L'-' || s[0] == L'+')) {
        if (!ToUnsigned(s.substr(1), v)) return false;
        out = s[0] == L'-' ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
        return true;
    }
    if (!ToUnsigned(s, v)) return false;
    out = static_cast<int32_t>(v);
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
            if (x == std::wstring::npos || !ToUnsigned(v.substr(0, x), w) || !ToUnsigned(v.substr(x + 1), h) || w < 1 ||
                h < 1 || w > 7680 || h > 4320)
                return error = "--size takes WxH, 1x1 to 7680x4320", false;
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
        } else if (a == L"--pause-at" || a == L"--pause-for" || a == L"--seek-at" || a == L"--report-every" ||
                   a == L"--report-jitter" || a == L"--poll-every" || a == L"--action-at" || a == L"--action-for") {
            if (!ToUnsigned(v, n)) return error = "a time option takes ms", false;
            uint32_t* field = a == L"--pause-at"       ? &o.script.pauseAt
                              : a == L"--pause-for"    ? &o.script.pauseFor
                              : a == L"--seek-at"      ? &o.script.seekAt
                              : a == L"--report-every" ? &o.script.reportEvery
                              : a == L"--report-jitter" ? &o.script.reportJitter
                              : a == L"--poll-every"   ? &o.pollEvery
                              : a == L"--action-at"    ? &o.actionAt
                                                       : &o.actionFor;
            *field = n;
        } else if (a == L"--seek-by") {
            if (!ToSigned(v, o.script.seekBy)) return error = "--seek-by takes a signed number of ms", false;
        } else if (a == L"--twin-out") {
            o.twinOut = v;
        } else if (a == L"--capture") {
            if (v != L"window" && v != L"screen" && v != L"off") return error = "--capture takes window, screen or off", false;
            o.captureScreen = v == L"screen";
            o.capture = v != L"off";
        } else if (a == L"--window-action") {
            if (v != L"move" && v != L"cover" && v != L"minimise" && v != L"resize")
                return error = "--window-action takes move, cover, minimise or resize", false;
            o.windowAction = v;
        } else if (a == L"--window") {
            o.window = v;
        } else {
            error = "unknown option";
            return false;
        }
    }
    return true;
}
