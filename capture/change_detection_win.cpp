// Change detection on the window: row probes against the reference frame m_pFrame, the band
// search over them, and the merge of a grabbed band into the reference.
#include "capture/band_merge.h"
#include "capture/band_search.h"
#include "capture/row_scan.h"
#include "instance/screen_capture_win.h"

namespace {

class CWindowRowProbe : public IRowProbe {
public:
    explicit CWindowRowProbe(CScreenCapture& cap) : m_cap(cap) {}
    int32_t NextSearchRow() override { return m_cap.GetNextProbeRow(); }
    int ProbeRow(int32_t row, int32_t& changedLeft, int32_t& changedRight) override {
        if (!m_cap.ProbeRow(row)) return 0;
        changedLeft = m_cap.m_nChangedLeft;
        changedRight = m_cap.m_nChangedRight;
        return 1;
    }

private:
    CScreenCapture& m_cap;
};

}  // namespace

int CScreenCapture::CompareRow(int32_t row) {
    const FrameGeometry g = {m_nWidth, m_nHeight, m_nStride};
    return CompareFrameRow(g, m_pFrame, m_pRowBuffer, row, m_nChangedLeft, m_nChangedRight);
}

int CScreenCapture::ProbeRow(int32_t row) {
    const RECT line = {0, row, m_nWidth, row + 1};
    CaptureRect(&line, m_pRowBuffer);
    return CompareRow(row);
}

int CScreenCapture::FindChangedRect(RECT* pRect) {
    CWindowRowProbe probe(*this);
    BandRect band;
    if (!FindChangedBand(probe, m_nWidth, m_nHeight, band)) return 0;
    *pRect = {band.left, band.top, band.right, band.bottom};
    return 1;
}

int CScreenCapture::MergeRect(const RECT* pRect) {
    const FrameGeometry g = {m_nWidth, m_nHeight, m_nStride};
    MergeBand(g, m_pFrame, m_pRectBuffer, {pRect->left, pRect->top, pRect->right, pRect->bottom});
    return 0;
}
