/*
 * Picks a scene factory by exact, case-sensitive name; the corpus program calls it twice, for the
 * scene it writes and the one it checks against.
 */
#include "scene.h"

std::unique_ptr<Scene> MakeScene(const std::string& name, int width, int height) {
    if (name == "typing") return MakeTypingScene(width, height);
    if (name == "scroll") return MakeScrollScene(width, height);
    if (name == "drag") return MakeDragScene(width, height);
    if (name == "slides") return MakeSlidesScene(width, height);
    if (name == "video") return MakeVideoScene(width, height);
    if (name == "desktop") return MakeDesktopScene(width, height);
    if (name == "split") return MakeSplitScene(width, height);
    return nullptr;
}
