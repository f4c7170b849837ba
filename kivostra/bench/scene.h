// A scene of the corpus: a screen whose state advances frame by frame. Paint draws the whole
// screen of the current state inside the canvas clip (and nothing outside it), so that repainting
// only the regions a step names gives the same pixels as painting everything.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"

class Scene {
public:
    virtual ~Scene() = default;
    // Advances to frame n (n >= 1) and lists the regions whose pixels may have changed.
    virtual void Step(int n, std::vector<Rect>& changed) = 0;
    virtual void Paint(Canvas& c) const = 0;
};

// Names: typing, scroll, drag, slides, video, desktop, split. Null for an unknown name.
std::unique_ptr<Scene> MakeScene(const std::string& name, int width, int height);

std::unique_ptr<Scene> MakeTypingScene(int width, int height);
std::unique_ptr<Scene> MakeScrollScene(int width, int height);
std::unique_ptr<Scene> MakeDragScene(int width, int height);
std::unique_ptr<Scene> MakeSlidesScene(int width, int height);
std::unique_ptr<Scene> MakeVideoScene(int width, int height);
std::unique_ptr<Scene> MakeDesktopScene(int width, int height);
std::unique_ptr<Scene> MakeSplitScene(int width, int height);

// Layout helper: sizes given for 720 rows, scaled to the picture height.
struct Layout {
    int w, h;
    float u;
    Layout(int width, int height) : w(width), h(height), u(height / 720.0f) {}
    int P(float v) const { return int(v * u + 0.5f); }
};
