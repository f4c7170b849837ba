/* A host program in plain C (C89) that runs one short conversion through teskcap.dll, built twice:
 * with MinGW against libteskcap.dll.a, and for the MSVC ABI (clang --target=i686-pc-windows-msvc,
 * lld-link) against teskcap.lib with no C runtime at all (TESK_CLIENT_NO_SDK: no Windows SDK
 * headers either, so the few Win32 declarations it uses are its own).
 *
 * It shows a small window at the screen origin, creates an instance on it writing to the path in
 * the environment variable TESK_CLIENT_OUT, starts at 8 fps, reports the player position every
 * 40 ms for 1.5 s, stops, polls until the conversion ends and deletes the instance. It prints one
 * line "error=E percentage=P" and exits 0 when the error is 0, 2 when the conversion did not end
 * within a minute, 3 when the instance reports an error, 4 on a bad environment. */
#include "teskcap.h" /* first: it brings what it needs (wchar_t, uint32_t) itself */

#ifdef TESK_CLIENT_NO_SDK
typedef void* HANDLE;
typedef void* HWND;
typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned int UINT;
typedef long LPARAM;
typedef unsigned int WPARAM;
typedef struct {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    long x, y;
    DWORD lPrivate;
} MSG;
#define WINAPI __stdcall
#define WINBASEAPI __declspec(dllimport)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define WS_POPUP 0x80000000UL
#define SS_WHITERECT 0x6L
#define SW_SHOWNOACTIVATE 4
#define PM_REMOVE 1
WINBASEAPI void WINAPI Sleep(DWORD dwMilliseconds);
WINBASEAPI DWORD WINAPI GetTickCount(void);
WINBASEAPI void WINAPI ExitProcess(UINT uExitCode);
WINBASEAPI HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
WINBASEAPI BOOL WINAPI WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nBytes, DWORD* lpWritten, void* lpOverlapped);
WINBASEAPI DWORD WINAPI GetEnvironmentVariableW(const wchar_t* lpName, wchar_t* lpBuffer, DWORD nSize);
WINBASEAPI HWND WINAPI CreateWindowExW(DWORD dwExStyle, const wchar_t* lpClassName, const wchar_t* lpWindowName,
                                       DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                                       void* hMenu, void* hInstance, void* lpParam);
WINBASEAPI BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
WINBASEAPI BOOL WINAPI DestroyWindow(HWND hWnd);
WINBASEAPI BOOL WINAPI PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
WINBASEAPI BOOL WINAPI TranslateMessage(const MSG* lpMsg);
WINBASEAPI long WINAPI DispatchMessageW(const MSG* lpMsg);
#else
#include <windows.h>
#endif

static void Pump(void) {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

/* Appends the decimal digits of v to p; returns the end. */
static char* PutInt(char* p, int32_t v) {
    char digits[12];
    int n = 0;
    uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
    if (v < 0) *p++ = '-';
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    while (n) *p++ = digits[--n];
    return p;
}

static void PutText(char** p, const char* s) {
    while (*s) *(*p)++ = *s++;
}

static int RunClient(void) {
    wchar_t out[260];
    DWORD n = GetEnvironmentVariableW(L"TESK_CLIENT_OUT", out, 260);
    HWND wnd;
    TESKHANDLE h;
    DWORD t0, pos;
    int32_t error, percentage;
    int drained = 0, i, rc;
    char line[64], *p = line;
    DWORD written;

    if (n == 0 || n >= 260) return 4;
    /* Created hidden and shown afterwards: under Wine, destroying a window created visible stalls. */
    wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_WHITERECT, 0, 0, 160, 120, 0, 0, 0, 0);
    if (!wnd) return 4;
    ShowWindow(wnd, SW_SHOWNOACTIVATE);
    Pump();

    h = CreateScreenCapture(wnd, out, 0, 0);
    if (!h) return 4;
    StartScreenCapture(h, 0, 1500, 8);
    t0 = GetTickCount();
    for (pos = 0; pos < 1500; pos = GetTickCount() - t0) {
        SetTeskPlayTimer(h, pos);
        Pump();
        Sleep(40);
    }
    StopScreenCapture(h);
    for (i = 0; i < 1200 && !drained; ++i) {
        drained = !IsTeskConverting(h);
        if (!drained) Sleep(50);
    }
    error = GetTeskError(h);
    percentage = GetTeskConvertPercentage(h);
    DeleteScreenCapture(h);
    DestroyWindow(wnd);

    PutText(&p, "error=");
    p = PutInt(p, error);
    PutText(&p, " percentage=");
    p = PutInt(p, percentage);
    PutText(&p, drained ? "\n" : " (still converting after a minute)\n");
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)(p - line), &written, 0);
    rc = !drained ? 2 : error != TESK_ERROR_NONE ? 3 : 0;
    return rc;
}

#ifdef TESK_CLIENT_NO_SDK
/* The process entry (lld-link /entry:ClientEntry): no C runtime to return to. */
void __cdecl ClientEntry(void) { ExitProcess((UINT)RunClient()); }
#else
int main(void) { return RunClient(); }
#endif
