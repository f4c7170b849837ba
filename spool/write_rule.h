// The spool writer's rule for the record of one capture step: which records are written, and the
// rectangle each carries. A record that is not written (dropped for running ahead of the frame
// rate, or lost to a failed write) still had its change merged into the reference frame, so its
// pixels reach the next record's whole frame; its rectangle must reach that record too, or the
// encoder stage, which copies only a record's rectangle into its canvas, keeps old pixels there.
#pragma once
#include <cstdint>

// A record's rectangle in window coordinates, right and bottom exclusive; all 0 when none.
struct SpoolRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

bool IsEmptyRect(const SpoolRect& r);

class CWriteRule {
public:
    // ahead: the records written so far run ahead of the frame rate. A key frame is always
    // written; a record that is neither key nor changed never is; a changed one is unless it runs
    // ahead. Returns true when the record is to be written, with rect widened to the bounding
    // rectangle of its own and of every record not written since the last one written; returns
    // false when it is not, and keeps its rectangle for the next one.
    bool Admit(bool ahead, int32_t bKeyFrame, int32_t bChanged, SpoolRect& rect);
    // A record that was admitted but could not be written: its rectangle goes to the next one.
    void Keep(const SpoolRect& rect);

private:
    SpoolRect m_kept = {0, 0, 0, 0};
};
