// Finding the changed band: a few search probes in the probe order, then growth of the band
// upward and downward in steps of 10 rows while probes keep finding change (each direction
// forgives one miss), then widening by 20 columns on each side.
#pragma once
#include <cstdint>

// A rectangle in window coordinates: left and top inclusive, right and bottom exclusive.
struct BandRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What the band search needs from a window: the next row of the probe order, and the probe of
// one row against the reference frame.
class IRowProbe {
public:
    virtual ~IRowProbe() = default;
    // Advances the probe order and returns its row.
    virtual int32_t NextSearchRow() = 0;
    // 1 when the row changed, with its first and last changed columns (inclusive); 0 otherwise.
    virtual int ProbeRow(int32_t row, int32_t& changedLeft, int32_t& changedRight) = 0;
};

enum : int32_t { kSearchProbes = 5, kGrowStep = 10, kWidenColumns = 20 };

// Returns 1 and the band, or 0 (band untouched) when the search probes found no change.
int FindChangedBand(IRowProbe& probe, int32_t width, int32_t height, BandRect& band);
