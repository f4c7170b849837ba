// Runs the two reference decoders (ffmpeg's and OpenH264's) over a stream written to disk.
#pragma once
#include <string>
#include <vector>

namespace kvtest {

struct Decoded {
    bool ok = false;           // exit code 0 and, for ffmpeg, no warning printed
    std::string messages;      // what the decoder printed
    std::vector<uint8_t> yuv;  // planar 4:2:0 frames
};

// A fresh folder for one test's files.
std::string TempDir(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
Decoded DecodeWithFfmpeg(const std::string& stream, const std::string& dir);
Decoded DecodeWithOpenH264(const std::string& stream, const std::string& dir);

}  // namespace kvtest
