// Feeds a fixed set of generated screen sequences through the exported factory and returns the
// concatenated streams, with CABAC and with CAVLC: the same bytes must come out of every build.
#pragma once
#include <cstdint>
#include <vector>

#include "factory.h"

namespace kvtest {

// Empty when the factory or an encoder call fails.
std::vector<uint8_t> FeedSequences(const Factory& f);

}  // namespace kvtest
