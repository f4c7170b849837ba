// Fixtures of the stage's Windows tests: a folder holding the test doubles under the names of the
// stage's outside libraries, with g_hModule pointing into it, and pictures in the canvas layout.
#pragma once
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "encode/tests/double_format.h"
#include "testkit/temp_folder_win.h"

class StageFolder {
public:
    enum class Lib { None, Encoder, Mask };  // which double a library name gets
    explicit StageFolder(Lib kivostra = Lib::Encoder, Lib halvik31 = Lib::Mask);
    ~StageFolder();
    StageFolder(const StageFolder&) = delete;
    StageFolder& operator=(const StageFolder&) = delete;

    std::wstring File(const std::wstring& name) const { return m_dir.File(name); }
    bool Exists(const std::wstring& name) const;
    bool IsLoaded(const std::wstring& name) const { return GetModuleHandleW(File(name).c_str()) != nullptr; }
    std::string Read(const std::wstring& name) const { return CTempFolder::Read(File(name)); }

    // Records of the encoder double ("kivostra.rec") or the mask double ("halvik31.rec") with a tag.
    std::vector<doubles::Record> EncoderRecords(uint32_t tag) const;
    std::vector<doubles::Record> MaskRecords() const;
    void SetEncoderConfig(int32_t createResult, int32_t initializeResult) const;
    void SetMaskAnswers(const std::vector<doubles::MaskAnswer>& answers) const;
    void SetBitstreamScript(const std::string& script) const { m_dir.Write(L"kivostra.script", script); }

private:
    CTempFolder m_dir;
    HMODULE m_hAnchor = nullptr;
};

// A 24-bit bottom-up image with zeroed row padding, as the stage's canvas holds it.
struct Picture {
    int32_t w, h;
    size_t stride;
    std::vector<uint8_t> bytes;

    Picture(int32_t width, int32_t height);
    static Picture Fresh(int32_t width, int32_t height);  // blue 128, green 128, red 0
    static Picture Pattern(int32_t width, int32_t height, uint32_t seed);
    uint8_t* Pixel(int32_t x, int32_t y) { return &bytes[(h - 1 - y) * stride + 3 * x]; }
    // Copies the pixels of rc (top-down) from src, which has the same size.
    void CopyRect(Picture& src, const RECT& rc);
    uint64_t Hash() const { return doubles::Fnv1a(bytes.data(), stride * h); }
    // The 32-bit pixels of rc, bottom row first, as the mask routine gets them.
    uint64_t RectHash32(const RECT& rc);
};

// A GDI region made of the given rectangles (the caller deletes it).
HRGN MakeRegion(std::initializer_list<RECT> rects);
