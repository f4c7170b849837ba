// A capture instance on a real test window at the screen origin, its spool files in a fresh
// temporary folder; torn down with the instance's own release.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "testkit/temp_folder_win.h"
#include "testkit/test_window_win.h"
#include "instance/screen_capture_win.h"
#include "module/trace.h"
#include "module/trace_record.h"

struct CCaptureOnWindow {
    CTempFolder folder;
    CTestWindow window;
    std::unique_ptr<CScreenCapture> cap;

    CCaptureOnWindow(int width, int height) : window(0, 0, width, height) {
        cap.reset(new CScreenCapture(window.Handle(), folder.File(L"out.264").c_str()));
        TakeTraceLines();
    }
    ~CCaptureOnWindow() { cap->ReleaseResources(); }
};

// Trace lines of one level whose text starts with prefix.
inline std::vector<std::wstring> TracesStartingWith(const std::vector<TraceLine>& lines, uint32_t level,
                                                    const std::wstring& prefix) {
    std::vector<std::wstring> out;
    for (const auto& l : lines)
        if (l.level == level && l.text.compare(0, prefix.size(), prefix) == 0) out.push_back(l.text);
    return out;
}
