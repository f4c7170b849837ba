// DllMain of the library, called directly: every reason returns TRUE and stores the handle it
// is given in g_hModule.
#include <windows.h>

#include <gtest/gtest.h>

#include "module/module_win.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

TEST(DllMain, EveryReasonReturnsTrueAndStoresTheHandle) {
    const HINSTANCE self = GetModuleHandleW(nullptr);
    const HINSTANCE other = reinterpret_cast<HINSTANCE>(0x10000000);
    const DWORD reasons[] = {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH};
    for (DWORD reason : reasons) {
        for (HINSTANCE h : {self, other}) {
            g_hModule = nullptr;
            EXPECT_EQ(TRUE, DllMain(h, reason, nullptr)) << "reason " << reason;
            EXPECT_EQ(h, g_hModule) << "reason " << reason;
        }
    }
    // Process detach at process end passes a non-null reserved pointer.
    g_hModule = nullptr;
    EXPECT_EQ(TRUE, DllMain(self, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)));
    EXPECT_EQ(self, g_hModule);
}
