// Desktop pieces shared by the scenes: wallpaper, icons, task bar, window frames, filler text.
#pragma once
#include <cstdint>
#include <string>

#include "canvas.h"
#include "font.h"

// Sizes scale with the picture height (1.0 at 720 rows).
inline float UiScale(const Canvas& c) { return c.Height() / 720.0f; }
inline int Px(const Canvas& c, float v) { return int(v * UiScale(c) + 0.5f); }

// Wallpaper, icons and task bar (showing clock), drawn only inside area.
void DrawDesktop(Canvas& c, const Rect& area, const std::string& clock);
// A window frame with title bar; fills the client area with client and returns it.
Rect DrawWindow(Canvas& c, const Rect& r, const std::string& title, Color accent, Color client);
// The desktop (showing clock) inside keep, then the window r over it, clipped to both: the first
// steps of a scene with one window. Returns the window's client area.
Rect DrawDesktopWindow(Canvas& c, const Rect& keep, const std::string& clock, const Rect& r, const std::string& title,
                       Color accent, Color client);

// Deterministic filler text: count words picked by seed.
std::string Words(uint32_t seed, int count);
// The same, cut at word ends to fit at most chars characters.
std::string Line(uint32_t seed, int chars);
