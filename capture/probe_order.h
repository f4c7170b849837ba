// The order in which rows are probed for change: a permutation of 0 .. n-1 in which rows that
// come early lie far apart (the middle rows of a range halved again and again, level by level,
// each level by its bit-reversed key), and the cursor that hands the rows out across steps.
#pragma once
#include <cstdint>

// Fills order[0 .. n-1]; nothing for n <= 0.
void BuildProbeOrder(int32_t* order, int32_t n);

// Advances cursor (wrapping at n) and returns the row it now designates. The cursor starts at 0,
// so entry 0 (the middle row) comes last in every cycle.
int32_t NextProbeRow(const int32_t* order, int32_t n, int32_t& cursor);
