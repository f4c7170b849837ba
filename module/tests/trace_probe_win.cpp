// Probe for the trace loader tests: a fresh process that makes the traces its command line asks
// for, in order, and prints one line per action with what it saw.
//   info | warn | error        one TraceInfo / TraceWarning / TraceError; prints "<action> <result>"
//   threads N                  N threads make one TraceInfo(L"thread %d", i) each, released at
//                              once; prints "threads r0 r1 ..."
//   install SRC DST            copies SRC to DST; prints "install <1|0>"
//   loaded                     prints "loaded <1|0>": whether zyltrace.dll is in the process
//   free                       one FreeLibrary of zyltrace.dll; prints "free <1|0> loaded <1|0>"
//   late                       at process exit, after the trace clean-up, one more TraceInfo;
//                              prints "late <result> loaded <1|0>" (must come before any trace)
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "module/trace.h"

namespace {

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Loaded() { return GetModuleHandleW(L"zyltrace.dll") != nullptr; }

void LateTrace() {
    int r = TraceInfo(L"late trace %d", 1);
    Print("late " + std::to_string(r) + " loaded " + std::to_string(Loaded()));
}

struct ThreadSlot {
    HANDLE hGo;
    int index;
    int result;
};

DWORD WINAPI TraceThread(LPVOID param) {
    auto* slot = static_cast<ThreadSlot*>(param);
    WaitForSingleObject(slot->hGo, INFINITE);
    slot->result = TraceInfo(L"thread %d", slot->index);
    return 0;
}

std::string RunThreads(int count) {
    HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<ThreadSlot> slots(count);
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i) {
        slots[i] = {hGo, i, 0};
        HANDLE h = CreateThread(nullptr, 0, TraceThread, &slots[i], 0, nullptr);
        if (h) threads.push_back(h);
    }
    SetEvent(hGo);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(hGo);
    std::string line = "threads";
    for (const ThreadSlot& s : slots) line += " " + std::to_string(s.result);
    return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        std::wstring action = argv[i];
        if (action == L"info") {
            Print("info " + std::to_string(TraceInfo(L"probe info %d %d %d", 7, 0xFFFFFFFFu, INT_MIN)));
        } else if (action == L"warn") {
            Print("warn " + std::to_string(TraceWarning(L"(int)m_dwPlayTimer < 0")));
        } else if (action == L"error") {
            Print("error " + std::to_string(TraceError(L"m_dwError = VELKOR_ERROR_CREATEFILE;dwErr=%d", 5)));
        } else if (action == L"threads" && i + 1 < argc) {
            Print(RunThreads(_wtoi(argv[++i])));
        } else if (action == L"install" && i + 2 < argc) {
            BOOL ok = CopyFileW(argv[i + 1], argv[i + 2], FALSE);
            i += 2;
            Print("install " + std::to_string(ok ? 1 : 0));
        } else if (action == L"loaded") {
            Print("loaded " + std::to_string(Loaded()));
        } else if (action == L"free") {
            HMODULE h = GetModuleHandleW(L"zyltrace.dll");
            BOOL ok = h && FreeLibrary(h);
            Print("free " + std::to_string(ok ? 1 : 0) + " loaded " + std::to_string(Loaded()));
        } else if (action == L"late") {
            std::atexit(LateTrace);  // registered before the loader's clean-up, so it runs after it
        } else {
            Print("unknown action");
            return 2;
        }
    }
    return 0;
}
