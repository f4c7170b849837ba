// Module entry of teskcap.dll: remembers the module handle, nothing else.
#include "module/module_win.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
    g_hModule = hinstDLL;
    return TRUE;
}
