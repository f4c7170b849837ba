// The synthetic recording that teskhost plays: what its window shows at a play time. Plain
// computations; the Win32 side paints them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class SceneKind { Slides, ScrollingDocument, MovingWindow, Photo, Typing, Page, Wall };

struct Scene {
    SceneKind kind;
    int slide = 0;         // Slides: which slide
    int scrollPixels = 0;  // ScrollingDocument: how far the page has scrolled
    double windowX = 0;    // MovingWindow: position of the moving window, 0..1 of the free room
    double windowY = 0;
    int typedChars = 0;    // Typing: characters typed so far
    uint32_t photoTime = 0;  // Photo, Wall, Page with a picture: ms into the clip
    bool cursorShown = false;  // Page: the text cursor is on
    bool picture = false;      // Page: a playing picture sits beside the text
};

enum class Programme {
    Mixed,   // repeats every 20 s: slides, a scrolling document, a moving window, a photo-like clip, typing
    Typing,  // a still editor in which text is typed slowly
    Busy,    // the photo-like clip and the scrolling document, 5 s each in turn
    Clock,   // a still page whose only change is a small time-code label, a few rows high
    Counter, // a still page whose only change is the time code, in wide stripes: a counter whose
             // changes move between columns far apart
    Scroll,  // a page of numbered lines in paragraphs, scrolled in bursts of 1 to 5 lines
    Still,   // the mixed programme's first second, after which nothing changes
    // A player showing everyday recordings, with no time code; the seek bar's clock label and fill
    // move once a second.
    Page,    // a still page of text with a blinking cursor
    Editor,  // the same page, with text typed at a person's pace
    Video,   // the page with a picture a quarter of the window wide, 25 pictures per second
    Wall,    // a picture over the whole content area, 10 pictures per second: every step changes
};
Scene SceneAt(uint32_t ms, Programme programme = Programme::Mixed);
const char* SceneName(SceneKind kind);

// Text of the slides, the document and the typing scene.
const std::vector<std::string>& SlideLines(int slide);
std::string DocumentLine(int index);
const std::string& TypingText();
// Characters of TypingText typed after ms at a person's pace: a key every 150 to 350 ms, a pause
// of 700 ms after a sentence; the text starts over every minute.
int TypedAtPersonsPace(uint32_t ms);
// The text cursor blinks: on for 500 ms, off for 500 ms.
inline bool CursorOn(uint32_t ms) { return ms / 500 % 2 == 0; }
// The play time the seek bar of the Page, Editor, Video and Wall programmes shows: whole seconds.
inline uint32_t SeekBarTime(uint32_t ms) { return ms / 1000 * 1000; }

// The burned-in time code: play time in tenths of a second as kTimeCodeBits vertical stripes at
// the right edge of the window, most significant first, each white (1) or black (0), framed by a
// white stripe on each side. The stripes run the whole height, so that any probed row sees a
// change of the code.
constexpr int kTimeCodeBits = 14;
constexpr int kTimeCodeStripe = 6;  // pixels per stripe
constexpr int kCounterStripe = 16;  // pixels per stripe of the Counter programme
constexpr int kTimeCodeWidth = (kTimeCodeBits + 2) * kTimeCodeStripe;
uint32_t TimeCodeValue(uint32_t ms);
// Reads the time code from row y of a top-down BGR or RGB image of the given width (the code's
// right edge at the image's). Returns -1 when the framing stripes are missing.
int32_t ReadTimeCode(const uint8_t* image, int width, int height, int stride, int y);

// A photo-like moving texture: bytes B, G, R into a top-down buffer of w x h pixels.
void PaintPhoto(uint8_t* bgr, int stride, int w, int h, uint32_t ms);

// The Scroll programme's page. Line i is a row of kPageLineHeight pixels: a black marker at
// x = kPageCodeX, then its number in kPageCodeBits black (1) or white (0) cells of
// kPageCodeStripe pixels, most significant first, then grey words; the page is white elsewhere.
// Lines are kPageLinePitch apart, and every kPageParagraph lines a blank line separates paragraphs.
constexpr int kPageLinePitch = 20;
constexpr int kPageLineHeight = 10;
constexpr int kPageParagraph = 4;
constexpr int kPageCodeX = 8;
constexpr int kPageCodeBits = 10;
constexpr int kPageCodeStripe = 6;
// Top of line i on the page, in pixels from the page's top.
int PageLineTop(int i);
// How far the page has scrolled at ms: every 2.5 s, jumps of 1, 2, 3, 4 and 5 lines 300 ms apart,
// then a pause.
int PageScroll(uint32_t ms);

// The Clock programme's label: the time code's stripes in kClockRows rows starting at this row of
// a window of the given height.
constexpr int kClockRows = 4;
inline int ClockLabelTop(int height) { return height * 5 / 8; }
