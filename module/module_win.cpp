#include "module/module_win.h"

#include <stdlib.h>
#include <wchar.h>

#include "module/paths.h"

HMODULE g_hModule = nullptr;

bool BuildModulePath(HMODULE hModule, wchar_t out[MAX_PATH], const wchar_t* name, const wchar_t* ext) {
    out[0] = 0;
    wchar_t self[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(hModule, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;  // no name, or a cut one whose folder may be another
    wchar_t drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], fext[_MAX_EXT];
    _wsplitpath(self, drive, dir, fname, fext);
    wchar_t joined[_MAX_PATH * 2] = {};
    _wmakepath(joined, drive, dir, name, ext);
    // A joined path longer than 259 characters is refused, not cut: the cut name could be another file.
    if (!BoundedCopy(out, MAX_PATH, joined) || !wcschr(out, L'\\')) {
        out[0] = 0;
        return false;
    }
    return true;
}
