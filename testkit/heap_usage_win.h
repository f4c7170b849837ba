// Bytes in use in all the process's heaps (the C runtime's malloc heap among them): what a piece
// of code kept is the difference before and after it.
#pragma once
#include <windows.h>

#include <cstdint>

inline uint64_t HeapBusyBytes() {
    HANDLE heaps[256];
    DWORD n = GetProcessHeaps(256, heaps);
    uint64_t busy = 0;
    for (DWORD i = 0; i < n && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY e = {};
        while (HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += e.cbData;
        HeapUnlock(heaps[i]);
    }
    return busy;
}
