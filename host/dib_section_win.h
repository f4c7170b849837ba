// A memory device context with a top-down 24-bit DIB section selected into it: a picture that GDI
// paints into and that code writes pixel by pixel (bytes B, G, R, rows padded to 4 bytes).
#pragma once
#include <windows.h>

#include <cstdint>

class DibSection {
public:
    DibSection(int width, int height);
    ~DibSection();
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    HDC dc() const { return dc_; }
    uint8_t* bits() const { return bits_; }  // null when the section could not be made
    int stride() const { return stride_; }

private:
    int stride_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t* bits_ = nullptr;
};
