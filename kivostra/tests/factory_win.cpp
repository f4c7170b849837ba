// Loads kivostra.dll from the folder of the running program (never through the search path).
#include <windows.h>

#include <string>

#include "factory.h"

namespace kvtest {

Factory LoadFactory() {
    // The DLL is loaded once, on the first call; a failed load is remembered too.
    static HMODULE module = [] {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A truncated path returns the buffer size, so n >= MAX_PATH counts as failure.
        if (n == 0 || n >= MAX_PATH) return HMODULE{};
        std::wstring p(path, n);
        // Keeps the folder with its separator: C:\\t\\feed.exe gives C:\\t\\kivostra.dll.
        p = p.substr(0, p.find_last_of(L"\\/") + 1) + L"kivostra.dll";
        return LoadLibraryExW(p.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }();
    Factory f;
    if (!module) return f;
    f.create = reinterpret_cast<PFN_CreateH264CSEncoder>(reinterpret_cast<void*>(GetProcAddress(module, "CreateH264CSEncoder")));
    f.destroy = reinterpret_cast<PFN_DestroyH264CSEncoder>(reinterpret_cast<void*>(GetProcAddress(module, "DestroyH264CSEncoder")));
    return f;
}

}  // namespace kvtest
