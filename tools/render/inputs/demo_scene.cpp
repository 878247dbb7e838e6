#include "demo_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qxrender {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kColumns = 8;
constexpr int kRows = 4;

// 3 × 5 digits, one row of three bits per entry, top row first.
constexpr std::array<std::array<uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7}, // 0
    {2, 6, 2, 2, 7}, // 1
    {7, 1, 7, 4, 7}, // 2
    {7, 1, 7, 1, 7}, // 3
    {5, 5, 7, 1, 1}, // 4
    {7, 4, 7, 1, 7}, // 5
    {7, 4, 7, 5, 7}, // 6
    {7, 1, 2, 2, 2}, // 7
    {7, 5, 7, 5, 7}, // 8
    {7, 5, 7, 1, 7}, // 9
}};

struct Point {
    double x, y;
};

struct Colour {
    double r, g, b;
};

Colour hsv(double h, double s, double v) {
    h = (h - std::floor(h)) * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

uint8_t byte(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

// Pictures are made top row first and stored bottom row first.
uint8_t* texel(std::vector<uint8_t>& rgba, int width, int height, int x, int yFromTop) {
    return &rgba[(static_cast<size_t>(height - 1 - yFromTop) * width + x) * 4];
}

// Whether the point (px, py), in pixels from the cell's top-left corner, lies on the stroke of
// the cell's number. The number is 40 % of the cell height tall, centred; glyphs are 3 × 5
// squares with one square between digits.
bool onNumber(int number, double px, double py, double cellW, double cellH) {
    const int digits = number >= 10 ? 2 : 1;
    const double unit = 0.4 * cellH / 5.0;
    const double left = (cellW - unit * (digits * 4 - 1)) / 2, top = (cellH - 5 * unit) / 2;
    const int gx = static_cast<int>(std::floor((px - left) / unit));
    const int gy = static_cast<int>(std::floor((py - top) / unit));
    if (gx < 0 || gy < 0 || gy >= 5 || gx >= digits * 4 - 1 || gx % 4 == 3) return false;
    const int digit = digits == 2 && gx < 4 ? number / 10 : number % 10;
    return (kDigits[digit][gy] >> (2 - gx % 4)) & 1;
}

struct Window {
    std::array<Point, 4> corners; // clockwise on screen from the top left, pixels, y down
};

// The bouncing window's period: it leaves its wall and is back every two seconds at 30 fps.
constexpr double kBounceFrames = 60;

struct Layout {
    double cx, cy, w, h, angleDeg, turnDegPerFrame, phase;
    double bounce; // sideways travel in fractions of the width; 0: a gentle drift instead
};

// The centre's x: a drift on a Lissajous path of about 3.5 % of the width, or a bounce off a
// wall at cx, x = cx + bounce·|sin(π·frame/T)|, which leaves the wall at its fastest, slows to a
// halt at the far turn and speeds up back to the wall, so that the windows change pace.
double centreX(const Layout& l, int frame, int width) {
    const double t = frame + 40.0 * l.phase;
    if (l.bounce == 0) return l.cx * width + 0.035 * width * std::sin(t * 0.055);
    return (l.cx + l.bounce * std::abs(std::sin(kPi * frame / kBounceFrames))) * width;
}

// The windows at one frame. Layout in fractions of the picture; each centre moves up and down a
// little on its own path, at up to a few pixels per frame.
std::array<Window, DemoScene::kWindows> windowsAt(int frame, int width, int height) {
    static const Layout layouts[] = {
        {0.18, 0.27, 0.20, 0.26, 0, 0, 0.0, 0},     {0.50, 0.28, 0.18, 0.24, 12, 0.25, 1.3, 0},
        {0.80, 0.30, 0.16, 0.28, -20, 0, 2.1, 0},   {0.20, 0.72, 0.0, 0.0, 0, 0, 3.7, 0},
        {0.435, 0.73, 0.14, 0.22, 0, 0, 4.4, 0.15}, {0.81, 0.72, 0.15, 0.22, 30, -0.2, 5.2, 0},
    };
    // Perspective window: a tilted rectangle seen from the side, corners relative to centre.
    static const Point perspective[4] = {
        {-0.12, -0.11}, {0.10, -0.08}, {0.11, 0.09}, {-0.13, 0.12}};

    const double amplitude = 0.035 * width;
    std::array<Window, DemoScene::kWindows> out{};
    for (int i = 0; i < DemoScene::kWindows; ++i) {
        const Layout& l = layouts[i];
        const double t = frame + 40.0 * l.phase;
        const Point c = {centreX(l, frame, width),
                         l.cy * height + 0.6 * amplitude * std::sin(t * 0.043 + l.phase)};
        if (l.w == 0) {
            for (int k = 0; k < 4; ++k) {
                out[i].corners[k] = {c.x + perspective[k].x * width,
                                     c.y + perspective[k].y * height};
            }
            continue;
        }
        const double angle =
            (l.angleDeg + l.turnDegPerFrame * 60.0 * std::sin(frame * 0.02)) * kPi / 180.0;
        const double hw = l.w * width / 2, hh = l.h * height / 2;
        const Point local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        for (int k = 0; k < 4; ++k) {
            out[i].corners[k] = {c.x + local[k].x * std::cos(angle) - local[k].y * std::sin(angle),
                                 c.y + local[k].x * std::sin(angle) + local[k].y * std::cos(angle)};
        }
    }
    return out;
}

bool insideConvex(const Window& w, double x, double y) {
    for (int k = 0; k < 4; ++k) {
        const Point a = w.corners[k], b = w.corners[(k + 1) % 4];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
    }
    return true;
}

} // namespace

DemoScene::DemoScene(int width, int height, Windows windows)
    : width_(width), height_(height), windows_(windows) {
    // What lies where in the unscrolled video never changes: each pixel is a cell's colour or
    // ink (cell borders and numbers). Only the colours and the scroll change with the frame.
    cells_.resize(static_cast<size_t>(width_) * height_);
    const double cellW = static_cast<double>(width_) / kColumns;
    const double cellH = static_cast<double>(height_) / kRows;
    const double border = std::max(1.0, height_ / 240.0);
    for (int y = 0; y < height_; ++y) {
        const int row = std::min(kRows - 1, static_cast<int>(y / cellH));
        const double py = y - row * cellH;
        for (int sx = 0; sx < width_; ++sx) {
            const int column = std::min(kColumns - 1, static_cast<int>(sx / cellW));
            const double px = sx - column * cellW;
            const int number = row * kColumns + column + 1;
            const bool onBorder =
                px < border || cellW - px < border || py < border || cellH - py < border;
            const bool ink = onBorder || onNumber(number, px, py, cellW, cellH);
            cells_[static_cast<size_t>(y) * width_ + sx] = static_cast<uint8_t>(ink ? 0 : number);
        }
    }
    // The clip's slate, with a faint vertical gradient and diagonal brushing (a function of
    // x + y), is the same in every frame too.
    slate_.resize(static_cast<size_t>(width_) * height_ * 4);
    std::vector<double> brush(static_cast<size_t>(width_) + height_);
    for (size_t i = 0; i < brush.size(); ++i)
        brush[i] = 0.015 * std::sin(i * 0.35);
    // Dark slate, but where black marks the windows: the default threshold takes luma below
    // 0.25 .. 0.35 for black, which would make the whole clip one window.
    const double darkest = windows_ == Windows::Black ? 0.45 : 0.20;
    for (int y = 0; y < height_; ++y) {
        const double shade = darkest + 0.06 * y / height_;
        for (int x = 0; x < width_; ++x) {
            const double b = brush[x + y];
            uint8_t* p = texel(slate_, width_, height_, x, y);
            p[0] = byte(shade + b);
            p[1] = byte(shade + 0.02 + b);
            p[2] = byte(shade + 0.06 + b);
            p[3] = 255;
        }
    }
}

void DemoScene::video(int frame, std::vector<uint8_t>* rgba) const {
    rgba->resize(static_cast<size_t>(width_) * height_ * 4);
    // The picture scrolls sideways by two pixels a frame.
    const int scroll = static_cast<int>((frame * 2LL) % width_);
    // The ball bounces between the left and right edge, and up and down a little.
    const double radius = height_ * 0.07;
    const double span = width_ - 2 * radius;
    const double travel = std::fmod(frame * 6.0, 2 * span);
    const Point ball = {radius + (travel < span ? travel : 2 * span - travel),
                        height_ * (0.5 + 0.3 * std::sin(frame * 0.07))};

    // Index 0 is ink; n is cell n's colour.
    Colour colours[kRows * kColumns + 1];
    uint8_t bytes[kRows * kColumns + 1][4];
    colours[0] = {0.08, 0.08, 0.1};
    for (int n = 1; n <= kRows * kColumns; ++n)
        colours[n] = hsv(n / 32.0 + frame * 0.002, 0.6, 0.92);
    for (int n = 0; n <= kRows * kColumns; ++n) {
        bytes[n][0] = byte(colours[n].r);
        bytes[n][1] = byte(colours[n].g);
        bytes[n][2] = byte(colours[n].b);
        bytes[n][3] = 255;
    }
    for (int y = 0; y < height_; ++y) {
        const uint8_t* cells = &cells_[static_cast<size_t>(y) * width_];
        uint8_t* p = texel(*rgba, width_, height_, 0, y);
        for (int x = 0, sx = scroll; x < width_; ++x, p += 4) {
            std::memcpy(p, bytes[cells[sx]], 4);
            if (++sx == width_) sx = 0;
        }
    }
    const int x0 = std::max(0, static_cast<int>(ball.x - radius - 2));
    const int x1 = std::min(width_ - 1, static_cast<int>(ball.x + radius + 2));
    const int y0 = std::max(0, static_cast<int>(ball.y - radius - 2));
    const int y1 = std::min(height_ - 1, static_cast<int>(ball.y + radius + 2));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - ball.x, dy = y + 0.5 - ball.y;
            if (!(std::abs(dx) < radius + 1 && std::abs(dy) < radius + 1)) continue;
            const Colour c =
                colours[cells_[static_cast<size_t>(y) * width_ + (x + scroll) % width_]];
            const double edge = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
            uint8_t* p = texel(*rgba, width_, height_, x, y);
            p[0] = byte(c.r + (1 - c.r) * edge);
            p[1] = byte(c.g + (1 - c.g) * edge);
            p[2] = byte(c.b + (1 - c.b) * edge);
        }
    }
}

void DemoScene::clip(int frame, std::vector<uint8_t>* rgba) const {
    *rgba = slate_;
    // Each window replaces the slate by its coverage, from 2 × 2 samples per pixel: with clear
    // pixels, or with the opaque key colour.
    const uint8_t key = windows_ == Windows::White ? 255 : 0;
    const uint8_t fill[4] = {key, windows_ == Windows::Green ? uint8_t(255) : key, key,
                             windows_ == Windows::Alpha ? uint8_t(0) : uint8_t(255)};
    for (const Window& w : windowsAt(frame, width_, height_)) {
        double minX = width_, minY = height_, maxX = 0, maxY = 0;
        for (const Point& c : w.corners) {
            minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
        }
        const int x0 = std::max(0, static_cast<int>(minX)),
                  x1 = std::min(width_ - 1, static_cast<int>(maxX) + 1);
        const int y0 = std::max(0, static_cast<int>(minY)),
                  y1 = std::min(height_ - 1, static_cast<int>(maxY) + 1);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int samples = 0;
                for (double sy : {0.25, 0.75}) {
                    for (double sx : {0.25, 0.75})
                        samples += insideConvex(w, x + sx, y + sy);
                }
                if (samples == 0) continue;
                const double keep = 1.0 - samples / 4.0;
                uint8_t* p = texel(*rgba, width_, height_, x, y);
                for (int k = 0; k < 4; ++k)
                    p[k] = static_cast<uint8_t>(p[k] * keep + fill[k] * (1 - keep) + 0.5);
            }
        }
    }
}

} // namespace qxrender
