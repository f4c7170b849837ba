// A temporary folder that stands for the folder of this module: g_hModule points at a module
// loaded from it while the fixture lives, and the tests put a pack library there (or not) under
// the name MORVAK.DLL. The libraries are the test doubles built beside the test program.
#pragma once
#include <string>

#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"
#include "spool/pack_codec_win.h"

class CPackFolder {
public:
    CPackFolder();
    ~CPackFolder();
    CPackFolder(const CPackFolder&) = delete;
    CPackFolder& operator=(const CPackFolder&) = delete;

    // Copies the built DLL `builtName` (e.g. L"pack_double.dll") to MORVAK.DLL in the folder.
    bool PutLibrary(const wchar_t* builtName);
    void RemoveLibrary();
    std::wstring LibraryPath() const { return m_folder.File(L"MORVAK.DLL"); }
    // Whether MORVAK.DLL of this folder is loaded in the process.
    bool LibraryLoaded() const { return GetModuleHandleW(LibraryPath().c_str()) != nullptr; }
    // Makes the loaded library's Compress report forcedResult / forcedLength (-1: its own).
    void ForcePackResult(int forcedResult, int forcedLength);
    const CTempFolder& Folder() const { return m_folder; }

private:
    CTempFolder m_folder;
    HMODULE m_hAnchor = nullptr;
    HMODULE m_hPrevious = nullptr;
};

// Folder of the running test program, with a trailing backslash.
std::wstring ProgramFolder();
