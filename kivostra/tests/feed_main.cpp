// kivostra-feed OUT.264: writes the streams of the fixed test sequences, encoded through the
// exported factory of kivostra.dll (Windows build), for the cross-build comparison.
#include <cstdio>

#include "feed.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivostra-feed OUT.264\n");
        return 2;
    }
    std::vector<uint8_t> s = kvtest::FeedSequences(kvtest::LoadFactory());
    if (s.empty()) {
        std::fprintf(stderr, "kivostra-feed: the encoder failed\n");
        return 1;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
