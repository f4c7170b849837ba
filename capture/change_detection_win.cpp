// Change detection on the window: the search probes (single rows in the probe order against the
// reference frame m_pFrame) tell a quiet step from one with change; a step with change grabs the
// whole window and takes the rectangle around every pixel that differs, so that the record's
// rectangle holds the whole change however it is spread over the window.
#include "capture/frame_diff.h"
#include "instance/screen_capture_win.h"
#include "module/stage_timer_win.h"

namespace {

enum : int32_t { kSearchProbes = 5 };

}  // namespace

int CScreenCapture::CompareRow(int32_t row) {
    const FrameGeometry g = {m_nWidth, m_nHeight, m_nStride};
    return CompareFrameRow(g, m_pFrame, m_pRowBuffer, row, m_nChangedLeft, m_nChangedRight);
}

int CScreenCapture::ProbeRow(int32_t row) {
    const RECT line = {0, row, m_nWidth, row + 1};
    // A row that could not be grabbed tells nothing: the buffer holds another row.
    if (!CaptureRect(&line, m_pRowBuffer)) return 0;
    return CompareRow(row);
}

int CScreenCapture::SearchForChange() {
    CStageTimer timer(&m_StageClock, Stage::kProbes);
    for (int32_t i = 0; i < kSearchProbes; ++i)
        if (ProbeRow(GetNextProbeRow())) return 1;
    return 0;
}

int CScreenCapture::GrabChangedRect(RECT* pRect) {
    const RECT whole = {0, 0, m_nWidth, m_nHeight};
    // A grab that did not deliver every line leaves the reference as it was.
    {
        CStageTimer timer(&m_StageClock, Stage::kGrabs);
        if (TransferRect(&whole) != m_nHeight) return 0;
    }
    // The grab is compared where it stands, in the grab surface, and only the changed rectangle is
    // taken into the reference: outside it the two are equal already.
    CStageTimer timer(&m_StageClock, Stage::kDiff);
    const FrameGeometry g = {m_nWidth, m_nHeight, m_nStride};
    ChangeRect r;
    if (!FindChangeInGrab32(g, m_pFrame, m_GrabSurface.Picture(m_nHeight), r)) return 0;
    ReadTransferred(m_nWidth, m_nHeight, {r.left, r.top, r.right, r.bottom}, m_pFrame);
    *pRect = {r.left, r.top, r.right, r.bottom};
    return 1;
}
