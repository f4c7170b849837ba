// Owners of the Win32 handles the stage holds: each closes its handle when reset or destroyed.
#pragma once
#include <windows.h>

template <typename T, typename Closer>
class CWinOwner {
public:
    CWinOwner() = default;
    ~CWinOwner() { reset(); }
    CWinOwner(const CWinOwner&) = delete;
    CWinOwner& operator=(const CWinOwner&) = delete;

    T get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    // Closes the handle held, if any, and takes h.
    void reset(T h = nullptr) {
        if (m_h) Closer()(m_h);
        m_h = h;
    }

private:
    T m_h = nullptr;
};

struct CloseFileHandle {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
struct FreeModule {
    void operator()(HMODULE h) const { FreeLibrary(h); }
};
struct DeleteRegion {
    void operator()(HRGN h) const { DeleteObject(h); }
};

using CFileOwner = CWinOwner<HANDLE, CloseFileHandle>;
using CModuleOwner = CWinOwner<HMODULE, FreeModule>;
using CRegionOwner = CWinOwner<HRGN, DeleteRegion>;
