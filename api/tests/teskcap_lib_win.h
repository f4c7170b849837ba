// teskcap.dll loaded from a folder, its eight exports looked up by ordinal.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// Loads the DLL on construction and frees it on destruction, so the function pointers are usable
// only while this object lives; delete capture handles through del before it goes.
struct TeskcapLib {
    typedef void*(__stdcall* PFN_Create)(void*, const wchar_t*, uint32_t, uint32_t);
    typedef int32_t(__stdcall* PFN_Start)(void*, uint32_t, uint32_t, uint32_t);
    typedef int32_t(__stdcall* PFN_One)(void*);
    typedef int32_t(__stdcall* PFN_Timer)(void*, uint32_t);

    // When the load fails, every pointer stays null, so callers check lib before calling anything.
    explicit TeskcapLib(const std::wstring& dllPath) : lib(LoadLibraryW(dllPath.c_str())) {
        if (!lib) return;
        // The ordinals must match the DLL's export table: five entries share PFN_One, so swapping
        // two of them still compiles.
        create = reinterpret_cast<PFN_Create>(ByOrdinal(1));
        start = reinterpret_cast<PFN_Start>(ByOrdinal(2));
        stop = reinterpret_cast<PFN_One>(ByOrdinal(3));
        timer = reinterpret_cast<PFN_Timer>(ByOrdinal(4));
        del = reinterpret_cast<PFN_One>(ByOrdinal(5));
        converting = reinterpret_cast<PFN_One>(ByOrdinal(6));
        percentage = reinterpret_cast<PFN_One>(ByOrdinal(7));
        error = reinterpret_cast<PFN_One>(ByOrdinal(8));
    }
    ~TeskcapLib() {
        if (lib) FreeLibrary(lib);
    }
    // A copy would free the same module reference twice.
    TeskcapLib(const TeskcapLib&) = delete;
    TeskcapLib& operator=(const TeskcapLib&) = delete;

    // GetProcAddress reads a name pointer whose high bits are zero as an ordinal.
    void* ByOrdinal(int n) const {
        return reinterpret_cast<void*>(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(n))));
    }

    HMODULE lib;
    PFN_Create create = nullptr;
    PFN_Start start = nullptr;
    PFN_One stop = nullptr, del = nullptr, converting = nullptr, percentage = nullptr, error = nullptr;
    PFN_Timer timer = nullptr;
};

// The folder that holds this test program (and every DLL of the build).
inline std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}
