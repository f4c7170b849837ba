// kivostra-corpus: writes one deterministic screen-content sequence for the encoder bench.
//   kivostra-corpus --scene NAME --size WxH --frames N --out PREFIX [--check]
// PREFIX.bgr   raw top-down BGR24 frames (ffmpeg rawvideo bgr24)
// PREFIX.rects one line per frame: the changed rectangles "left,top,right,bottom" (right and bottom
//              exclusive) separated by spaces; an empty line when nothing changed; frame 0 is whole
// PREFIX.text  one bit per pixel per frame (rows top-down, most significant bit first, each frame
//              padded to whole bytes): 1 inside boxes that hold text
// --check paints every frame from scratch as well and fails if the incremental picture differs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "dirty.h"
#include "scene.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kivostra-corpus --scene typing|scroll|drag|slides|video|desktop|split --size WxH --frames N --out PREFIX [--check]\n");
    return 2;
}

struct Output {
    FILE* bgr = nullptr;
    FILE* rects = nullptr;
    FILE* text = nullptr;
    ~Output() {
        for (FILE* f : {bgr, rects, text})
            if (f) std::fclose(f);
    }
    bool Close() {
        bool ok = true;
        for (FILE** f : {&bgr, &rects, &text}) {
            if (*f && std::fclose(*f) != 0) ok = false;
            *f = nullptr;
        }
        return ok;
    }
};

bool WriteFrame(Output& o, const Canvas& c, const std::vector<Rect>& rects) {
    const std::vector<uint8_t>& px = c.Pixels();
    if (std::fwrite(px.data(), 1, px.size(), o.bgr) != px.size()) return false;
    std::string line;
    for (const Rect& r : rects) {
        if (!line.empty()) line += ' ';
        line += std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                std::to_string(r.bottom);
    }
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), o.rects) != line.size()) return false;
    const std::vector<uint8_t>& t = c.TextPlane();
    std::vector<uint8_t> bits((t.size() + 7) / 8, 0);
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i]) bits[i / 8] |= uint8_t(0x80 >> (i % 8));
    return std::fwrite(bits.data(), 1, bits.size(), o.text) == bits.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::string scene, out;
    int w = 0, h = 0, frames = 0;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--scene" && more) scene = argv[++i];
        else if (a == "--out" && more) out = argv[++i];
        else if (a == "--frames" && more) frames = std::atoi(argv[++i]);
        else if (a == "--size" && more) {
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2) return Usage();
        } else if (a == "--check") check = true;
        else return Usage();
    }
    if (scene.empty() || out.empty() || w < 320 || h < 240 || w > 8192 || h > 8192 || frames < 1 || frames > 100000)
        return Usage();
    std::unique_ptr<Scene> s = MakeScene(scene, w, h), fresh = MakeScene(scene, w, h);
    if (!s) return Usage();
    Output o;
    o.bgr = std::fopen((out + ".bgr").c_str(), "wb");
    o.rects = std::fopen((out + ".rects").c_str(), "wb");
    o.text = std::fopen((out + ".text").c_str(), "wb");
    if (!o.bgr || !o.rects || !o.text) {
        std::fprintf(stderr, "kivostra-corpus: cannot create %s.*\n", out.c_str());
        return 1;
    }
    Canvas cur(w, h);
    s->Paint(cur);
    bool ok = WriteFrame(o, cur, {Rect{0, 0, w, h}});
    for (int n = 1; ok && n < frames; ++n) {
        Canvas before = cur;
        std::vector<Rect> painted, rects;
        s->Step(n, painted);
        for (const Rect& r : painted) {
            cur.SetClip(r);
            if (!cur.Clip().Empty()) s->Paint(cur);
        }
        cur.ResetClip();
        std::string error;
        if (!ExactChanges(before, cur, painted, rects, error)) {
            std::fprintf(stderr, "kivostra-corpus: %s frame %d: %s\n", scene.c_str(), n, error.c_str());
            return 1;
        }
        if (check) {
            std::vector<Rect> ignored;
            fresh->Step(n, ignored);
            Canvas whole(w, h);
            fresh->Paint(whole);
            if (whole.Pixels() != cur.Pixels() || whole.TextPlane() != cur.TextPlane()) {
                std::fprintf(stderr, "kivostra-corpus: %s frame %d: repainted regions differ from a whole paint\n",
                             scene.c_str(), n);
                return 1;
            }
        }
        ok = WriteFrame(o, cur, rects);
    }
    if (!ok || !o.Close()) {
        std::fprintf(stderr, "kivostra-corpus: writing %s.* failed\n", out.c_str());
        return 1;
    }
    return 0;
}
