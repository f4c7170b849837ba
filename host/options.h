// Command line of teskhost.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/player_timeline.h"

struct HostOptions {
    uint32_t seconds = 20;
    uint32_t fps = 5;
    int width = 1280;
    int height = 720;
    std::wstring out = L"teskhost.264";
    std::wstring window;  // capture an existing window with this title instead of our own
    std::wstring scene = L"mixed";  // mixed | typing | busy | clock | counter | scroll | still | page | editor |
                                    // video | wall (see Programme)
    PlayerScript script;            // pause, seek and report pattern of the player
    uint32_t pollEvery = 0;         // a second thread polls the status every pollEvery ms (0: none)
    bool capture = true;            // --capture off: the player plays without calling the library
    bool captureScreen = false;     // --capture screen: capture the whole screen (a null window) instead of the player
    std::wstring twinOut;           // a second player and instance in this process, writing here
    std::wstring windowAction;      // move | cover | minimise | resize, from a thread of its own
    uint32_t actionAt = 1000, actionFor = 1000;  // when (ms of playing) and for how long
};

// Parses the arguments after the program name. Returns false with a message in error on a bad
// argument.
bool ParseHostOptions(const std::vector<std::wstring>& args, HostOptions& options, std::string& error);
