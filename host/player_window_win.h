// The sample player's window.
#pragma once
#include <windows.h>

// A popup of w x h at the screen origin (its outer rectangle's lower-right corner is its size),
// created hidden and then shown, so that hiding or destroying it later does not stall the thread.
HWND CreatePlayerWindow(int w, int h);
