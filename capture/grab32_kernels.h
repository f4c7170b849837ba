// Row kernels between a 32-bit line (blue, green, red, unused: a grab, or the mask routine's
// input) and a 24-bit line: the plain reference and faster variants, one of which is chosen for
// the processor when first asked for.
#pragma once
#include <cstdint>

struct Grab32Kernels {
    const char* name;
    // First column below c where the 24-bit line a and the 32-bit line b differ; c when none does.
    int32_t (*firstDiff)(const uint8_t* a, const uint8_t* b, int32_t c);
    // Last column in [from, c) where they differ; from - 1 when none does.
    int32_t (*lastDiff)(const uint8_t* a, const uint8_t* b, int32_t from, int32_t c);
    // Writes 3 x w bytes to d from the 4 x w bytes at s.
    void (*narrow)(uint8_t* d, const uint8_t* s, int32_t w);
    // Writes 4 x w bytes to d from the 3 x w bytes at s, each unused byte 0; reads no byte past them.
    void (*widen)(uint8_t* d, const uint8_t* s, int32_t w);
};

const Grab32Kernels& Grab32Reference();
// The fastest variant this processor runs.
const Grab32Kernels& Grab32Active();
// Every variant this processor runs, the reference first; n receives their count.
const Grab32Kernels* const* AllGrab32Kernels(int* n);

#if defined(__SSE2__)
// The variant with byte shuffles (SSSE3); only for processors that have them.
const Grab32Kernels& Grab32Ssse3();
#endif
