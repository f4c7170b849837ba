// teskhost: a host application as a user would write one. It plays a synthetic recording in a
// player-like window (or watches another program's window), drives teskcap.dll through its
// exports in the documented order and reports progress, the error code and its own CPU time.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/teskcap.h"
#include "host/options.h"
#include "host/player_canvas_win.h"
#include "host/player_timeline.h"
#include "host/player_window_win.h"
#include "host/status_poller_win.h"
#include "host/twin_player_win.h"
#include "host/window_action_win.h"

namespace {

const DWORD kTick = 40;  // the player reports its position every 40 ms

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double Seconds(FILETIME f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; }

double ProcessCpuSeconds() {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    return Seconds(k) + Seconds(u);
}

// This thread plays the recording and calls the exports; the rest of the process's CPU time is
// the library's worker threads (capture, conversion, encoding).
double ThisThreadCpuSeconds() {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    return Seconds(k) + Seconds(u);
}

void PrintProgress(int percent) {
    int shown = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    char bar[41];
    for (int i = 0; i < 40; ++i) bar[i] = i < shown * 40 / 100 ? '#' : '.';
    bar[40] = 0;
    std::printf("\rconverting [%s] %3d%%", bar, percent);
    std::fflush(stdout);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    LocalFree(argv);
    HostOptions o;
    std::string error;
    if (!ParseHostOptions(args, o, error)) {
        std::fprintf(stderr,
                     "teskhost: %s\nusage: teskhost [--seconds N] [--fps N] [--size WxH] [--out FILE] [--window TITLE]\n"
                     "               [--scene mixed|typing|busy|clock|counter|scroll|still|page|editor|video|wall]\n"
                     "               [--pause-at MS --pause-for MS] [--seek-at MS --seek-by [-]MS]\n"
                     "               [--report-every MS] [--report-jitter MS] [--poll-every MS]\n"
                     "               [--window-action move|cover|minimise|resize --action-at MS --action-for MS]\n"
                     "               [--capture window|screen|off] [--twin-out FILE]\n",
                     error.c_str());
        return 64;
    }
    wchar_t out[MAX_PATH];
    if (!GetFullPathNameW(o.out.c_str(), MAX_PATH, out, nullptr)) {
        std::fprintf(stderr, "teskhost: bad output path\n");
        return 64;
    }

    HWND hwnd = nullptr;
    PlayerCanvas* canvas = nullptr;
    if (!o.window.empty()) {
        hwnd = FindWindowW(nullptr, o.window.c_str());
        if (!hwnd) {
            std::fprintf(stderr, "teskhost: no window titled \"%ls\"\n", o.window.c_str());
            return 65;
        }
    } else {
        hwnd = CreatePlayerWindow(o.width, o.height);
        Programme programme = o.scene == L"typing"   ? Programme::Typing
                              : o.scene == L"busy"   ? Programme::Busy
                              : o.scene == L"clock"  ? Programme::Clock
                              : o.scene == L"counter" ? Programme::Counter
                              : o.scene == L"scroll" ? Programme::Scroll
                              : o.scene == L"still"  ? Programme::Still
                              : o.scene == L"page"   ? Programme::Page
                              : o.scene == L"editor" ? Programme::Editor
                              : o.scene == L"video"  ? Programme::Video
                              : o.scene == L"wall"   ? Programme::Wall
                                                     : Programme::Mixed;
        canvas = new PlayerCanvas(o.width, o.height, programme);
        if (!hwnd || !canvas->ok()) {
            std::fprintf(stderr, "teskhost: cannot create the player window\n");
            return 66;
        }
        canvas->Render(0, o.seconds * 1000);
        canvas->Present(hwnd);
        Pump();
    }

    const uint32_t totalMs = o.seconds * 1000;
    // Without capture the handle stays null, which every export but CreateScreenCapture takes as a no-op.
    TESKHANDLE h = o.capture ? CreateScreenCapture(o.captureScreen ? nullptr : hwnd, out, 0, 0) : nullptr;
    if (!h && o.capture) {
        std::fprintf(stderr, "teskhost: CreateScreenCapture failed\n");
        return 67;
    }
    std::printf("teskhost: capturing %ls for %u s at %u fps into %ls\n",
                o.captureScreen ? L"the screen" : o.window.empty() ? L"the player" : o.window.c_str(), o.seconds, o.fps, out);
    std::printf("teskhost: screen %dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::unique_ptr<TwinPlayer> twin(o.twinOut.empty() ? nullptr : new TwinPlayer(o.width * 3 / 4, o.height * 3 / 4, o.twinOut));
    if (twin && !twin->ok()) {
        std::fprintf(stderr, "teskhost: cannot create the second player\n");
        return 66;
    }
    StartScreenCapture(h, 0, totalMs, o.fps);
    if (twin) twin->Start(totalMs, o.fps);
    DWORD start = GetTickCount();
    std::unique_ptr<StatusPoller> poller(o.pollEvery ? new StatusPoller(h, o.pollEvery) : nullptr);
    std::unique_ptr<WindowAction> action(
        o.windowAction.empty() ? nullptr : new WindowAction(hwnd, o.windowAction, start, o.actionAt, o.actionFor));
    ReportSchedule reports(o.script);
    uint32_t minutes = 0;
    // Player ticks that got their picture: the player's frame rate, with or without capture.
    uint32_t rendered = 0, lastTick = UINT32_MAX;
    for (;;) {
        const uint32_t elapsed = GetTickCount() - start;
        const uint32_t pos = PlayerPosition(o.script, elapsed);
        if (pos >= totalMs) break;
        if (elapsed / 60000 != minutes) {
            // For long runs, once a minute: handles are handed out lowest-free-first, so the value of
            // a fresh one grows when handles leak (Wine counts no handles for GetProcessHandleCount).
            minutes = elapsed / 60000;
            HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            std::printf("teskhost: minute %u, fresh handle %lu\n", minutes,
                        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(probe)));
            std::fflush(stdout);
            if (probe) CloseHandle(probe);
        }
        if (canvas) {
            canvas->Render(pos, totalMs);
            canvas->Present(hwnd);
            if (pos / kTick != lastTick) ++rendered;
            lastTick = pos / kTick;
        }
        const bool report = reports.Due(elapsed);
        if (report) SetTeskPlayTimer(h, pos);
        if (twin) twin->Play(pos, totalMs, report);
        Pump();
        uint32_t next = (elapsed / kTick + 1) * kTick;
        DWORD now = GetTickCount() - start;
        if (next > now) Sleep(next - now);
    }
    const DWORD stopped = GetTickCount();
    StopScreenCapture(h);
    if (twin) twin->Stop();
    // The player's position at the stop, on its own time line (wall-clock time less pauses and seeks).
    std::printf("teskhost: stopped at %lu ms, rendered %u of %lu player ticks\n",
                static_cast<unsigned long>(PlayerPosition(o.script, stopped - start)), rendered,
                static_cast<unsigned long>((stopped - start) / kTick));
    while (IsTeskConverting(h) || (twin && twin->Converting())) {
        PrintProgress(GetTeskConvertPercentage(h));
        Pump();
        Sleep(100);
    }
    DWORD drained = GetTickCount() - stopped;
    if (poller) {
        std::printf("\n");
        poller->Finish();
    }
    poller.reset();
    if (twin) twin->Finish();
    twin.reset();
    while (action && !action->Done()) {
        Pump();
        Sleep(10);
    }
    action.reset();
    PrintProgress(GetTeskConvertPercentage(h));
    int32_t err = GetTeskError(h);
    DeleteScreenCapture(h);
    double cpu = ProcessCpuSeconds(), player = ThisThreadCpuSeconds();
    std::printf("\nteskhost: error code %d, cpu %.2f s (conversion %.2f s, player %.2f s), drained %lu ms after stop\n",
                err, cpu, cpu - player, player, static_cast<unsigned long>(drained));
    delete canvas;
    if (hwnd && o.window.empty()) DestroyWindow(hwnd);
    return err;
}
