// ./dev bench soak, second program: the Win32 calls that one create/start/stop/delete cycle of
// teskcap makes, made without teskcap, so that what Wine keeps per cycle can be told from what
// the library keeps. "no-libraries" after the cycle count leaves out loading the encoder and mask
// libraries.
//
// A cycle, in the library's order. Create: the screen region, the frame buffers, both spool
// files. Start: kivostra.dll and halvik31.dll loaded from beside this program and their entries
// looked up, the output file, the dirty region, four events, two suspended threads given their
// priorities and resumed. Play: a trace line per position report, as the trace sink writes it
// without a trace file; the capture thread grabs the window every 60 ms (the window's device
// context and BitBlt into a grab surface made at the first grab and kept until the delete, then a
// copy to 24 bits) and appends the frame to a spool file, and
// once a second hands that file to the converter thread, which reads it back, adds a region per
// frame to the dirty region, fetches the region data, writes to the output file and empties the
// spool file. Stop and delete: the stop events, the waits, the last hand-over, the closes, the
// deletes of both spool files and the frees of both libraries.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/bench/soak_cycle_win.h"
#include "capture/grab_surface_win.h"
#include "encode/win_owner_win.h"

namespace {

using CHandleOwner = CWinOwner<HANDLE, CloseFileHandle>;

const int kWidth = 640, kHeight = 360;
const DWORD kStride = ((kWidth * 24 + 31) / 32) * 4;
const DWORD kFrameBytes = kStride * kHeight;

class CWindowDC {
public:
    explicit CWindowDC(HWND wnd) : m_hWnd(wnd), m_hDC(GetDC(wnd)) {}
    ~CWindowDC() { ReleaseDC(m_hWnd, m_hDC); }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// The whole window as a 24-bit bottom-up DIB, through the same objects the grabber uses.
void Grab(HWND wnd, CGrabSurface& surface, uint8_t* dest) {
    {
        CWindowDC source(wnd);
        if (!surface.Fits(kWidth, kHeight) && !surface.Make(source.Get(), CGrabSurface::Header(kWidth, kHeight))) return;
        surface.ClearTop(kHeight);
        BitBlt(surface.DC(), 0, 0, kWidth, kHeight, source.Get(), 0, 0, SRCCOPY | CAPTUREBLT);
    }
    GdiFlush();
    const Picture32 grab = surface.Picture(kHeight);
    for (int k = 0; k < kHeight; ++k) NarrowRow32To24(dest + k * kStride, grab.bits + k * grab.stride, kWidth);
}

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

HANDLE OpenSpoolFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

class CCycle {
public:
    CCycle(HWND wnd, const std::wstring& dir) : m_hWnd(wnd), m_frame(kFrameBytes), m_readBack(kFrameBytes) {
        RECT rc = {0, 0, kWidth, kHeight};
        m_screenRgn.reset(CreateRectRgnIndirect(&rc));
        for (int i = 0; i < 2; ++i) {
            m_spoolPath[i] = dir + (i == 0 ? L"\\output1.rgb" : L"\\output2.rgb");
            m_spool[i].reset(OpenSpoolFile(m_spoolPath[i]));
        }
        m_outputPath = dir + L"\\soak.264";
    }

    ~CCycle() {
        for (int i = 0; i < 2; ++i) {
            m_spool[i].reset();
            DeleteFileW(m_spoolPath[i].c_str());
        }
    }

    void Start(bool loadLibraries) {
        if (loadLibraries) {
            m_encoderLib.reset(LoadLibraryW(BesideThisProgram(L"kivostra.dll").c_str()));
            m_maskLib.reset(LoadLibraryW(BesideThisProgram(L"halvik31.dll").c_str()));
            if (m_encoderLib) {
                GetProcAddress(m_encoderLib.get(), "CreateH264CSEncoder");
                GetProcAddress(m_encoderLib.get(), "DestroyH264CSEncoder");
            }
            if (m_maskLib) GetProcAddress(m_maskLib.get(), "DLCGetLosslessImageMask");
        }
        HANDLE out = CreateFileW(m_outputPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        m_output.reset(out == INVALID_HANDLE_VALUE ? nullptr : out);
        m_dirtyRgn.reset(CreateRectRgn(0, 0, 0, 0));
        for (CHandleOwner* e : {&m_captureStop, &m_convertStop, &m_fileReady, &m_converterIdle})
            e->reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        m_captureThread.reset(CreateThread(nullptr, 0, CaptureProc, this, CREATE_SUSPENDED, nullptr));
        m_convertThread.reset(CreateThread(nullptr, 0, ConvertProc, this, CREATE_SUSPENDED, nullptr));
        SetThreadPriority(m_captureThread.get(), THREAD_PRIORITY_ABOVE_NORMAL);
        SetThreadPriority(m_convertThread.get(), THREAD_PRIORITY_BELOW_NORMAL);
        ResumeThread(m_captureThread.get());
        ResumeThread(m_convertThread.get());
    }

    // Ends capture, hands the last spool file over and waits until it is converted.
    void Stop() {
        SetEvent(m_captureStop.get());
        WaitForSingleObject(m_captureThread.get(), INFINITE);
        WaitWhileConverting();
        HandOver();
        WaitWhileConverting();
    }

    // Ends the converter and closes what the start opened.
    void Delete() {
        SetEvent(m_convertStop.get());
        WaitForSingleObject(m_convertThread.get(), INFINITE);
        m_captureThread.reset();
        m_convertThread.reset();
        for (CHandleOwner* e : {&m_captureStop, &m_convertStop, &m_fileReady, &m_converterIdle}) e->reset();
        m_dirtyRgn.reset();
        m_surface.Release();
        m_output.reset();
        m_encoderLib.reset();
        m_maskLib.reset();
    }

private:
    void WaitWhileConverting() const {
        while (m_converting) Sleep(20);
    }

    void HandOver() {
        m_converting = true;
        m_handed = m_writing;
        m_writing ^= 1;
        SetEvent(m_fileReady.get());
    }

    static DWORD WINAPI CaptureProc(LPVOID param) {
        CCycle* self = static_cast<CCycle*>(param);
        HANDLE waits[2] = {self->m_converterIdle.get(), self->m_captureStop.get()};
        DWORD lastHandOver = GetTickCount();
        for (;;) {
            DWORD r = WaitForMultipleObjects(2, waits, FALSE, 60);
            if (r == WAIT_OBJECT_0) continue;
            if (r != WAIT_TIMEOUT) return 0;
            Grab(self->m_hWnd, self->m_surface, self->m_frame.data());
            DWORD written = 0;
            WriteFile(self->m_spool[self->m_writing].get(), self->m_frame.data(), kFrameBytes, &written, nullptr);
            if (!self->m_converting && GetTickCount() - lastHandOver >= 1000) {
                lastHandOver = GetTickCount();
                self->HandOver();
            }
        }
    }

    static DWORD WINAPI ConvertProc(LPVOID param) {
        CCycle* self = static_cast<CCycle*>(param);
        HANDLE waits[2] = {self->m_fileReady.get(), self->m_convertStop.get()};
        for (;;) {
            DWORD r = WaitForMultipleObjects(2, waits, FALSE, 50);
            if (r == WAIT_TIMEOUT) continue;
            if (r != WAIT_OBJECT_0) return 0;
            self->ConvertHandedFile();
            self->m_converting = false;
            SetEvent(self->m_converterIdle.get());
        }
    }

    void ConvertHandedFile() {
        HANDLE file = m_spool[m_handed].get();
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        DWORD got = 0;
        while (ReadFile(file, m_readBack.data(), kFrameBytes, &got, nullptr) && got == kFrameBytes) {
            CRegionOwner frameRgn;
            frameRgn.reset(CreateRectRgn(0, 40, kWidth, 80));
            CombineRgn(m_dirtyRgn.get(), m_dirtyRgn.get(), frameRgn.get(), RGN_OR);
            std::vector<uint8_t> data(GetRegionData(m_dirtyRgn.get(), 0, nullptr));
            GetRegionData(m_dirtyRgn.get(), static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
            SetRectRgn(m_dirtyRgn.get(), 0, 0, 0, 0);
            DWORD written = 0;
            WriteFile(m_output.get(), m_readBack.data(), 4096, &written, nullptr);  // an encoded unit's worth
        }
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }

    HWND m_hWnd;
    std::vector<uint8_t> m_frame, m_readBack;
    CGrabSurface m_surface;  // made by the capture thread at its first grab
    CRegionOwner m_screenRgn, m_dirtyRgn;
    std::wstring m_spoolPath[2], m_outputPath;
    CHandleOwner m_spool[2], m_output;
    CModuleOwner m_encoderLib, m_maskLib;
    CHandleOwner m_captureStop, m_convertStop, m_fileReady, m_converterIdle;
    CHandleOwner m_captureThread, m_convertThread;
    std::atomic<bool> m_converting{false};
    int m_writing = 0;  // the capture thread's file; m_handed is read by the converter after its event
    int m_handed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int cycles = argc > 1 ? std::atoi(argv[1]) : 50;
    bool loadLibraries = !(argc > 2 && std::strcmp(argv[2], "no-libraries") == 0);
    HWND wnd = MakeSoakWindow();
    std::wstring dir = MakeSoakFolder(L"tesk-soak-win32");
    CCycleReport report;
    for (int i = 1; i <= cycles; ++i) {
        {
            CCycle cycle(wnd, dir);
            cycle.Start(loadLibraries);
            PlayOneSecond(wnd, [](DWORD) { OutputDebugStringW(L"SetTeskPlayTimer\n"); });
            cycle.Stop();
            cycle.Delete();
        }
        report.Print(i, 0);
        Sleep(200);
    }
    DeleteFileW((dir + L"\\soak.264").c_str());
    RemoveDirectoryW(dir.c_str());
    DestroyWindow(wnd);
    return 0;
}
