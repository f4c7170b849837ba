#include "encode/tests/stage_fixture_win.h"

#include <algorithm>

#include "module/module_win.h"

using namespace doubles;

namespace {
std::wstring BesideTestProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring s = self;
    return s.substr(0, s.find_last_of(L'\\') + 1) + name;
}

const wchar_t* DoubleFile(StageFolder::Lib lib) {
    return lib == StageFolder::Lib::Encoder ? L"encode_kivostra_double.dll" : L"encode_halvik31_double.dll";
}
}  // namespace

StageFolder::StageFolder(Lib kivostra, Lib halvik31) {
    if (kivostra != Lib::None) CopyFileW(BesideTestProgram(DoubleFile(kivostra)).c_str(), File(L"kivostra.dll").c_str(), FALSE);
    if (halvik31 != Lib::None) CopyFileW(BesideTestProgram(DoubleFile(halvik31)).c_str(), File(L"halvik31.dll").c_str(), FALSE);
    // Stands in for teskcap.dll: the stage loads its libraries from the folder of g_hModule.
    CopyFileW(BesideTestProgram(DoubleFile(Lib::Mask)).c_str(), File(L"teskcap.dll").c_str(), FALSE);
    m_hAnchor = LoadLibraryW(File(L"teskcap.dll").c_str());
    g_hModule = m_hAnchor;
}

StageFolder::~StageFolder() {
    g_hModule = nullptr;
    if (m_hAnchor) FreeLibrary(m_hAnchor);
}

bool StageFolder::Exists(const std::wstring& name) const {
    return GetFileAttributesW(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<Record> StageFolder::EncoderRecords(uint32_t tag) const {
    std::vector<Record> out;
    for (const Record& r : ParseRecords(Read(L"kivostra.rec")))
        if (r.tag == tag) out.push_back(r);
    return out;
}

std::vector<Record> StageFolder::MaskRecords() const { return ParseRecords(Read(L"halvik31.rec")); }

void StageFolder::SetEncoderConfig(int32_t createResult, int32_t initializeResult) const {
    m_dir.Write(L"kivostra.cfg", Bytes(EncoderConfig{createResult, initializeResult}));
}

void StageFolder::SetMaskAnswers(const std::vector<MaskAnswer>& answers) const {
    m_dir.Write(L"halvik31.script", std::string(reinterpret_cast<const char*>(answers.data()), answers.size() * sizeof(MaskAnswer)));
}

Picture::Picture(int32_t width, int32_t height)
    : w(width), h(height), stride((size_t(width) * 24 + 31) / 32 * 4), bytes(stride * height, 0) {}

Picture Picture::Fresh(int32_t width, int32_t height) {
    Picture p(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            p.Pixel(x, y)[0] = 0x80;
            p.Pixel(x, y)[1] = 0x80;
        }
    return p;
}

Picture Picture::Pattern(int32_t width, int32_t height, uint32_t seed) {
    Picture p(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(x * 7 + y * 13 + seed);
            px[1] = static_cast<uint8_t>((x ^ y) + seed * 3);
            px[2] = static_cast<uint8_t>(y * 3 + 1 + seed * 5);
        }
    return p;
}

void Picture::CopyRect(Picture& src, const RECT& rc) {
    for (int32_t y = std::max<int32_t>(rc.top, 0); y < std::min<int32_t>(rc.bottom, h); ++y)
        for (int32_t x = std::max<int32_t>(rc.left, 0); x < std::min<int32_t>(rc.right, w); ++x)
            for (int c = 0; c < 3; ++c) Pixel(x, y)[c] = src.Pixel(x, y)[c];
}

uint64_t Picture::RectHash32(const RECT& rc) {
    std::vector<uint8_t> out;
    for (int32_t y = rc.bottom - 1; y >= rc.top; --y)
        for (int32_t x = rc.left; x < rc.right; ++x) {
            const uint8_t* px = Pixel(x, y);
            out.insert(out.end(), {px[0], px[1], px[2], 0});
        }
    return Fnv1a(out.data(), out.size());
}

HRGN MakeRegion(std::initializer_list<RECT> rects) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& rc : rects) {
        HRGN part = CreateRectRgnIndirect(&rc);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}
