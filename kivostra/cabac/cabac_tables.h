// Tables of the CABAC entropy coder, as H.264 clause 9.3 gives them (values in cabac_tables.cpp).
#pragma once
#include <cstdint>

namespace kv {

// Context variables of progressive frames, 4:2:0, up to the 8x8-transform ones: ctxIdx 0..459.
constexpr int kCabacContexts = 460;

// (m, n) per ctxIdx (9.3.1.1, Tables 9-12 to 9-25): row 0 for I slices, rows 1..3 for P slices
// with cabac_init_idc 0..2. Entries of ctxIdx an I slice never uses (11..59) and of 276 (the
// terminate bin, no context) are (0, 0).
extern const int8_t kCabacInitMn[4][kCabacContexts][2];

// rangeTabLPS[pStateIdx][qCodIRangeIdx] (9.3.3.2.1.1, Table 9-44).
extern const uint8_t kCabacRangeLps[64][4];

// State transitions after an LPS and an MPS (Table 9-45).
extern const uint8_t kCabacTransLps[64];
extern const uint8_t kCabacTransMps[64];

}  // namespace kv
