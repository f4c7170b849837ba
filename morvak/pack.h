// The packer of MORVAK.DLL: lossless, entropy-free LZ coding tuned for 24-bit screen frames.
//
// Packed layout: a 16-byte header ("MVK1", raw length, packed length including the header, row
// stride or 0), then sequences. Each sequence is a token byte LL KK MMMM: a literal count L (3:
// more in a varint), the literals, then, unless the output is complete, a match of M + 4 bytes
// (15: more in a varint) copied from a distance chosen by K: 0 the row stride, 1 one pixel (3
// bytes), 2 the distance last used at this column band of the row, 3 a distance in a varint.
// The match may overlap the bytes it writes. Nothing is entropy coded: unpacking is copies.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvak {

constexpr uint32_t kHeaderSize = 16;

// Packs len bytes of src into dst and stores the packed length. Writes at most len - 1 bytes of
// dst: gives up (false) as soon as the packed form would reach len bytes.
bool Pack(const uint8_t* src, uint32_t len, uint8_t* dst, uint32_t* packedLen);

// Unpacks into dst, exactly len bytes. Reads at most srcSize bytes of src and never past the
// packed length its header declares, which must be below len. False on any inconsistency; dst
// may then hold partial output.
bool Unpack(const uint8_t* src, size_t srcSize, uint8_t* dst, uint32_t len);

// The row stride that best predicts the frame from the row above: a multiple of 4 dividing len,
// or 0 when there is none.
uint32_t DetectStride(const uint8_t* src, uint32_t len);

}  // namespace morvak
