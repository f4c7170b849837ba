// The module handle of this library and the path of a file beside it.
#pragma once
#include <windows.h>

// Saved by DllMain on every call; outside libraries are loaded from the folder that holds it.
// A program that links the library statically sets it itself (tests point it at a module
// in a folder of their choosing).
extern HMODULE g_hModule;

// Fills out (260 units, always terminated) with the folder of hModule joined with name and ext,
// e.g. "kivostra", ".dll". Returns false, with out empty, when the module's own path cannot be had
// whole, when the joined path has more than 259 characters (a cut name could be another file's),
// or when the result names no folder: loading such a bare name would search the library path,
// where a planted DLL could be found.
bool BuildModulePath(HMODULE hModule, wchar_t out[MAX_PATH], const wchar_t* name, const wchar_t* ext);
