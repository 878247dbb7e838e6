// Frame clips drawn from known geometry, and the module run on them the way a host runs it, for
// the end-to-end tests that measure in every frame where the module put the video.
#pragma once

#include "module_fixture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace windowscene {

constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x, y; // output pixels from the top-left, y down
};

// A window in one frame: a turned rectangle, or, when perspective is set, the quadrilateral of
// its corners (top left, top right, bottom right, bottom left).
struct Window {
    double cx = 0, cy = 0, hw = 0, hh = 0;
    double angle = 0; // radians; positive turns the x axis towards +y
    bool perspective = false;
    std::array<Point, 4> corner{};

    std::array<Point, 4> corners() const;

    // Where the point (u, v) of the window lies, u from its left edge, v from its bottom edge
    // (0..1), as the video is laid across it with "Fit" at "Stretch": bilinear for a rectangle,
    // the homography of the unit square onto the corners for a window in perspective.
    Point at(double u, double v) const;
};

Window box(double cx, double cy, double hw, double hh, double angle = 0);

// An opaque grey (60, 60, 60) frame clip whose windows are see-through, their edges anti-aliased
// by 4 × 4 samples a pixel. Windows must not overlap.
hosttest::Picture frameClip(const std::vector<Window>& windows, int outW, int outH);

// Where a window is measured: a 9 × 9 grid across it, the outer samples 3 pixels inside its
// edges, each with its window point (u, v) and the output pixel that holds it.
struct Sample {
    double u, v;
    int x, y; // pixel from the top-left, clamped to the output
};
std::vector<Sample> samples(const Window& window, int outW, int outH);

// How far, in output pixels, the pixel at sample s is from where the window has the video point
// (u, v) that the pixel shows.
double placementError(const Window& window, const Sample& s, double u, double v);

// The module to measure: PANEFILL_MODULE when set, else this build's.
const char* modulePath();

// The module loaded from modulePath() and initialised, one instance of width × height with "Fit"
// at "Stretch", the video below and a frame clip texture. Thread: the one with the process's GL
// context current.
class SceneHost {
public:
    ~SceneHost();

    // Returns false with error filled when the context, the module, the instance or a texture
    // cannot be made.
    bool open(int width, int height, const hosttest::Picture& video, std::string* error);

    // One frame of the module over the video with clip as input 1, read back bottom row first.
    // Returns false with error filled when the module fails the frame or leaves a GL error.
    bool draw(const hosttest::Picture& clip, std::vector<uint8_t>* out, std::string* error);
    bool draw(const qxhost::InputTexture& clip, std::vector<uint8_t>* out, std::string* error);

    qxhost::Instance& instance() { return *instance_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::unique_ptr<qxhost::Module> module_;
    std::unique_ptr<qxhost::Instance> instance_;
    qxhost::InputTexture video_, clip_;
    int width_ = 0, height_ = 0;
};

} // namespace windowscene
