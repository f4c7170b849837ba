#include "spool/tests/pack_folder_win.h"

#include "module/module_win.h"

std::wstring ProgramFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring s(self);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

CPackFolder::CPackFolder() {
    const std::wstring anchor = m_folder.File(L"anchor.dll");
    CopyFileW((ProgramFolder() + L"pack_double.dll").c_str(), anchor.c_str(), FALSE);
    m_hAnchor = LoadLibraryW(anchor.c_str());
    m_hPrevious = g_hModule;
    g_hModule = m_hAnchor;
}

CPackFolder::~CPackFolder() {
    g_hModule = m_hPrevious;
    if (m_hAnchor) FreeLibrary(m_hAnchor);
}

bool CPackFolder::PutLibrary(const wchar_t* builtName) {
    return CopyFileW((ProgramFolder() + builtName).c_str(), LibraryPath().c_str(), FALSE) != 0;
}

void CPackFolder::RemoveLibrary() { DeleteFileW(LibraryPath().c_str()); }

void CPackFolder::ForcePackResult(int forcedResult, int forcedLength) {
    typedef void(__stdcall * PFN_SET)(int, int);
    HMODULE lib = GetModuleHandleW(LibraryPath().c_str());
    PFN_SET set = lib ? reinterpret_cast<PFN_SET>(reinterpret_cast<void*>(GetProcAddress(lib, "SetPackResult")))
                      : nullptr;
    if (set) set(forcedResult, forcedLength);
}
