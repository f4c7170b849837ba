// Error codes of an instance (first error wins; see CScreenCapture::SetError).
#pragma once
#include <cstdint>

enum : uint32_t {
    VELKOR_ERROR_NONE = 0,
    VELKOR_ERROR_CREATEFILE = 2,
    VELKOR_ERROR_READFILE = 3,
    VELKOR_ERROR_WRITEFILE = 4,
    VELKOR_ERROR_CREATEEVENT = 5,
    VELKOR_ERROR_CREATETHREAD = 6,
    VELKOR_ERROR_DISKFULL = 7,
    VELKOR_ERROR_MEMORY = 10,
};
