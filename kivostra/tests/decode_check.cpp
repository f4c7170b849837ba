/*
 * Turns an encoded stream on disk into frames and messages by running each decoder as a shell
 * command. Both paths write the raw frames and a log into the given folder, then read them back
 * into a Decoded. The folder and stream must exist beforehand, which TempDir and WriteFile
 * provide.
 */
#include "decode_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvtest {

namespace {
// A file that cannot be opened gives an empty vector, so a decoder that wrote no output leaves yuv
// empty.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

std::string BinDir() {
    const char* d = std::getenv("TESK_BIN_DIR");
    return d ? d : ".";
}
}  // namespace

std::string TempDir(const std::string& name) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at once apart; a repeated name within one process
    // empties the earlier folder.
    fs::path p = fs::temp_directory_path() / ("kivostra-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Decoded DecodeWithFfmpeg(const std::string& stream, const std::string& dir) {
    Decoded d;
    const std::string out = dir + "/ffmpeg.yuv", log = dir + "/ffmpeg.log";
    // With -v warning the log holds only warnings and errors, so leftover text can count as
    // failure below.
    const std::string cmd = "ffmpeg -nostdin -y -v warning -xerror -i '" + stream +
                            "' -f rawvideo -pix_fmt yuv420p '" + out + "' >'" + log + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    // ffmpeg's raw output stage complains about tiny pictures' bit rate; that is not the decoder.
    std::string text = ReadText(log), line;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        // An unterminated last line runs to the end of the text; pos then passes size() and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        line = text.substr(pos, end - pos);
        if (line.find("bitrate parameter is set too low") == std::string::npos) d.messages += line + "\n";
        pos = end + 1;
    }
    d.ok = rc == 0 && d.messages.empty();
    d.yuv = ReadFile(out);
    return d;
}

Decoded DecodeWithOpenH264(const std::string& stream, const std::string& dir) {
    Decoded d;
    const std::string out = dir + "/openh264.yuv", log = dir + "/openh264.log";
    const std::string cmd = "'" + BinDir() + "/kivostra-openh264-decode' '" + stream + "' '" + out + "' >'" + log + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    d.messages = ReadText(log);
    d.ok = rc == 0;
    d.yuv = ReadFile(out);
    return d;
}

}  // namespace kvtest
