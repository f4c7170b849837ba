// Files of a test double beside its own module.
#pragma once
#include <windows.h>

#include <string>

#include "testkit/temp_folder_win.h"

namespace doubles {

// The path of "<this module's name>.<ext>" in this module's folder.
inline std::wstring BesideSelf(const wchar_t* ext) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&BesideSelf), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L'.') + 1) + ext;
}

inline void AppendTo(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

}  // namespace doubles
