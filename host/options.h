// Command line of teskhost.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HostOptions {
    uint32_t seconds = 20;
    uint32_t fps = 5;
    int width = 1280;
    int height = 720;
    std::wstring out = L"teskhost.264";
    std::wstring window;  // capture an existing window with this title instead of our own
    std::wstring scene = L"mixed";  // mixed | typing | busy | clock | counter | scroll | still | page | editor |
                                    // video | wall (see Programme)
    bool capture = true;  // --capture off: the player plays without calling the library
};

// Parses the arguments after the program name. Returns false with a message in error on a bad
// argument.
bool ParseHostOptions(const std::vector<std::wstring>& args, HostOptions& options, std::string& error);
