// Windows that change pace, drawn from known geometry frame by frame and run through the module
// in a host: in every frame, also the frames right after a start, a turn-back or a stop, each
// window's video must sit where the window is in that very frame.
//
// The video's red and green give the video coordinate a pixel shows, and with "Fit" at "Stretch"
// a window shows the whole video across itself, so each sample inside a window tells where the
// module put that point of the window. Its distance from where the window really has it is the
// error, in output pixels.
//
// PANEFILL_MODULE names another build of the module to measure in place of this one, and with
// PANEFILL_MOTION_FIGURES naming a folder each scene writes its figures per frame there
// (scripts/motion-plot.sh plots them).
#include "module_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kVideo = 256;
constexpr double kPi = 3.14159265358979323846;

// Error goals in every measured frame.
constexpr double kMostMeanError = 1.5;  // pixels
constexpr double kMostError = 3.0;      // pixels
constexpr double kMostAngleError = 1.5; // degrees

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

    std::array<Point, 4> corners() const {
        if (perspective) return corner;
        const double c = std::cos(angle), s = std::sin(angle);
        const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::array<Point, 4> out{};
        for (int k = 0; k < 4; ++k) {
            const double X = signs[k][0] * hw, Y = signs[k][1] * hh;
            out[size_t(k)] = {cx + c * X - s * Y, cy + s * X + c * Y};
        }
        return out;
    }

    // Where the point (u, v) of the window lies, u from its left edge, v from its bottom edge
    // (0..1), as the video is laid across it: bilinear for a rectangle, the homography of the
    // unit square onto the corners for a window in perspective.
    Point at(double u, double v) const {
        const std::array<Point, 4> q = corners();
        if (!perspective) {
            const Point bottom{q[3].x + u * (q[2].x - q[3].x), q[3].y + u * (q[2].y - q[3].y)};
            const Point top{q[0].x + u * (q[1].x - q[0].x), q[0].y + u * (q[1].y - q[0].y)};
            return {bottom.x + v * (top.x - bottom.x), bottom.y + v * (top.y - bottom.y)};
        }
        // Unit square (0,0), (1,0), (1,1), (0,1) onto bottom left, bottom right, top right, top
        // left: the textbook square-to-quad homography.
        const Point p0 = q[3], p1 = q[2], p2 = q[1], p3 = q[0];
        const double sx = p0.x - p1.x + p2.x - p3.x, sy = p0.y - p1.y + p2.y - p3.y;
        const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
        const double den = dx1 * dy2 - dx2 * dy1;
        const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
        const double a = p1.x - p0.x + g * p1.x, b = p3.x - p0.x + h * p3.x;
        const double d = p1.y - p0.y + g * p1.y, e = p3.y - p0.y + h * p3.y;
        const double w = g * u + h * v + 1;
        return {(a * u + b * v + p0.x) / w, (d * u + e * v + p0.y) / w};
    }
};

bool insideConvex(const std::array<Point, 4>& q, double x, double y) {
    for (int k = 0; k < 4; ++k) {
        const Point& a = q[size_t(k)];
        const Point& b = q[size_t((k + 1) % 4)];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
    }
    return true;
}

// An opaque grey frame clip whose windows are see-through, their edges anti-aliased by 4 × 4
// samples a pixel.
hosttest::Picture frameClip(const std::vector<Window>& windows, int outW, int outH) {
    hosttest::Picture p = hosttest::solidPicture(outW, outH, 60, 60, 60, 255);
    for (const Window& w : windows) {
        const std::array<Point, 4> q = w.corners();
        double x0 = outW, y0 = outH, x1 = 0, y1 = 0;
        for (const Point& c : q) {
            x0 = std::min(x0, c.x), y0 = std::min(y0, c.y);
            x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
        }
        for (int y = std::max(0, int(y0) - 1); y < std::min(outH, int(y1) + 2); ++y) {
            for (int x = std::max(0, int(x0) - 1); x < std::min(outW, int(x1) + 2); ++x) {
                int in = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        in += insideConvex(q, x + (i + 0.5) / 4, y + (j + 0.5) / 4);
                if (in == 0) continue;
                uint8_t* px = p.at(x, outH - 1 - y);
                const double a = px[3] / 255.0 * (1 - in / 16.0);
                px[0] = px[1] = px[2] = uint8_t(std::lround(60 * a));
                px[3] = uint8_t(std::lround(255 * a));
            }
        }
    }
    return p;
}

// Red = column, green = row from the bottom, blue 128: linear filtering at (u, v) gives red
// 256u - 0.5.
hosttest::Picture positionVideo() {
    hosttest::Picture p{kVideo, kVideo, std::vector<uint8_t>(size_t(kVideo) * kVideo * 4)};
    for (int y = 0; y < kVideo; ++y) {
        for (int x = 0; x < kVideo; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = 128, px[3] = 255;
        }
    }
    return p;
}

// A scene: the windows of frame f (0 onwards) on an output w × h. The first kSettle frames keep
// the first frame's windows so that the module follows them before anything moves.
struct Scene {
    const char* name;
    int frames;
    std::function<std::vector<Window>(int f)> windows;
    bool followPerspective = false;
    int w = 640, h = 360;
};
constexpr int kSettle = 8;

// Figures of one frame over all of its windows' samples.
struct FrameFigures {
    double meanError = 0, maxError = 0, angleError = 0;
    int samples = 0, unfilled = 0;
};

// A position that bounces between lo and hi at speed pixels a frame, starting at lo.
double bounce(int f, double lo, double hi, double speed) {
    const double span = hi - lo;
    const double d = std::fmod(f * speed, 2 * span);
    return lo + (d <= span ? d : 2 * span - d);
}

Window box(double cx, double cy, double hw, double hh, double angle = 0) {
    Window w;
    w.cx = cx, w.cy = cy, w.hw = hw, w.hh = hh, w.angle = angle;
    return w;
}

std::vector<Scene> scenes() {
    const auto moving = [](int f) { return std::max(0, f - kSettle); };
    return {
        {"eased", 90,
         [=](int f) {
             return std::vector<Window>{
                 box(320 + 150 * std::sin(2 * kPi * moving(f) / 60.0), 180, 60, 45)};
         }},
        {"bounce_5", 70,
         [=](int f) {
             return std::vector<Window>{box(bounce(moving(f), 200, 300, 5), 180, 60, 45)};
         }},
        {"bounce_10", 70,
         [=](int f) {
             return std::vector<Window>{box(bounce(moving(f), 200, 400, 10), 180, 60, 45)};
         }},
        {"zoom_reversal", 70,
         [=](int f) {
             // 2 % a frame, turning back every 15 frames.
             const double k = std::pow(1.02, bounce(moving(f), 0, 15, 1));
             return std::vector<Window>{box(320, 180, 70 * k, 45 * k)};
         }},
        {"turn_reversal", 70,
         [=](int f) {
             // 2° a frame, turning back every 15 frames.
             const double a = bounce(moving(f), -15, 15, 1) * 2 * kPi / 180;
             return std::vector<Window>{box(320, 180, 80, 40, a)};
         }},
        {"perspective_moving", 70,
         [=](int f) {
             Window w;
             w.perspective = true;
             const double x = bounce(moving(f), 0, 120, 6);
             w.corner = {Point{200 + x, 110}, Point{330 + x, 130}, Point{330 + x, 230},
                         Point{200 + x, 250}};
             return std::vector<Window>{w};
         },
         true},
        {"two_passing_close", 70,
         [=](int f) {
             // One slides right above the other sliding left, 8 pixels between their edges.
             const double x = bounce(moving(f), 0, 200, 8);
             return std::vector<Window>{box(170 + x, 130, 50, 40), box(470 - x, 228, 50, 40)};
         }},
        {"bounce_32_at_1080p", 50,
         [=](int f) {
             // The most a window may move a frame, starting from rest and turning back at speed.
             return std::vector<Window>{box(bounce(moving(f), 500, 1200, 32), 540, 200, 150)};
         },
         false, 1920, 1080},
    };
}

// Names the scene in test lists and failures, in place of its bytes.
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

const char* modulePath() {
    const char* other = std::getenv("PANEFILL_MODULE");
    return other != nullptr && *other != '\0' ? other : PANEFILL_MODULE_PATH;
}

class Motion : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        ASSERT_TRUE(qxhost::glContextMade());
        std::string error;
        module = qxhost::Module::load(modulePath(), &error);
        ASSERT_TRUE(module) << error;
        ASSERT_TRUE(module->initialise(&error)) << error;
        std::vector<qxhost::ParamInfo> params;
        ASSERT_TRUE(module->readParameters(&params, &error)) << error;
        outW = GetParam().w;
        outH = GetParam().h;
        instance = qxhost::Instance::create(*module, outW, outH, &error);
        ASSERT_TRUE(instance) << error;
        const hosttest::Picture video = positionVideo();
        ASSERT_TRUE(this->video.create(video.rgba.data(), kVideo, kVideo, &error)) << error;
        ASSERT_TRUE(clip.create(nullptr, outW, outH, &error)) << error;
        ASSERT_TRUE(instance->setParam("Fit", 2.0f, &error)) << error; // Stretch
    }
    void TearDown() override {
        instance.reset();
        video.release();
        clip.release();
    }

    // Renders the windows and measures where the module put them.
    FrameFigures measure(const std::vector<Window>& windows) {
        const hosttest::Picture picture = frameClip(windows, outW, outH);
        EXPECT_TRUE(clip.update(picture.rgba.data()));
        std::string error;
        EXPECT_TRUE(instance->process({&video, &clip}, &error)) << error;
        const std::vector<uint8_t> out = instance->readRgba8();
        FrameFigures fig;
        double sum = 0;
        for (const Window& w : windows) {
            // Samples on a 9 × 9 grid across the window, the outer ones 3 pixels inside its
            // edges; a least-squares plane through the u each shows gives the drawn x axis.
            const std::array<Point, 4> q = w.corners();
            const double width = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y);
            const double height = std::hypot(q[3].x - q[0].x, q[3].y - q[0].y);
            const double iu = 3 / width, iv = 3 / height;
            double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sx = 0, sy = 0, su = 0, n = 0;
            for (int j = 0; j < 9; ++j) {
                for (int i = 0; i < 9; ++i) {
                    const double u = iu + (1 - 2 * iu) * i / 8, v = iv + (1 - 2 * iv) * j / 8;
                    const Point p = w.at(u, v);
                    const int x = std::clamp(int(std::floor(p.x)), 0, outW - 1);
                    const int y = std::clamp(int(std::floor(p.y)), 0, outH - 1);
                    const uint8_t* px = &out[(size_t(outH - 1 - y) * outW + x) * 4];
                    ++fig.samples;
                    if (px[3] < 250 || std::abs(px[2] - 128) > 2) {
                        ++fig.unfilled;
                        continue;
                    }
                    const double su_ = (px[0] + 0.5) / kVideo, sv = (px[1] + 0.5) / kVideo;
                    // The pixel shows the point of the video that the window really has at
                    // shown; it should be at the pixel's centre.
                    const Point shown = w.at(su_, sv);
                    const Point here = {x + 0.5, y + 0.5};
                    const double err = std::hypot(shown.x - here.x, shown.y - here.y);
                    sum += err;
                    fig.maxError = std::max(fig.maxError, err);
                    sxx += here.x * here.x, sxy += here.x * here.y, syy += here.y * here.y;
                    sxu += here.x * su_, syu += here.y * su_;
                    sx += here.x, sy += here.y, su += su_, n += 1;
                }
            }
            if (w.perspective || n < 10) continue;
            // u = α·x + β·y + γ: (α, β) runs along the drawn x axis.
            const double cxx = sxx - sx * sx / n, cxy = sxy - sx * sy / n, cyy = syy - sy * sy / n;
            const double cxu = sxu - sx * su / n, cyu = syu - sy * su / n;
            const double det = cxx * cyy - cxy * cxy;
            const double alpha = (cyy * cxu - cxy * cyu) / det;
            const double beta = (cxx * cyu - cxy * cxu) / det;
            const double drawn = std::atan2(beta, alpha);
            double diff = drawn - w.angle;
            diff -= 2 * kPi * std::round(diff / (2 * kPi));
            fig.angleError = std::max(fig.angleError, std::abs(diff) * 180 / kPi);
        }
        const int filled = fig.samples - fig.unfilled;
        fig.meanError = filled > 0 ? sum / filled : 0;
        return fig;
    }

    std::unique_ptr<qxhost::Module> module;
    std::unique_ptr<qxhost::Instance> instance;
    qxhost::InputTexture video, clip;
    int outW = 0, outH = 0;
};

TEST_P(Motion, EveryFrameIsRightInTheFrameItIsDrawn) {
    const Scene& scene = GetParam();
    std::string error;
    ASSERT_TRUE(instance->setParam("3D Follow", scene.followPerspective ? 1.0f : 0.0f, &error))
        << error;
    std::ofstream figures;
    if (const char* folder = std::getenv("PANEFILL_MOTION_FIGURES")) {
        figures.open(std::string(folder) + "/" + scene.name + ".tsv");
        figures << "frame\tmean\tmax\tunfilled\tangle\n";
    }
    double worstMean = 0, worstMax = 0, worstAngle = 0;
    int unfilled = 0, worstFrame = -1;
    for (int f = 0; f < kSettle + scene.frames; ++f) {
        const FrameFigures fig = measure(scene.windows(f));
        if (f < kSettle) continue;
        if (figures.is_open()) {
            figures << f - kSettle << '\t' << fig.meanError << '\t' << fig.maxError << '\t'
                    << fig.unfilled << '\t' << fig.angleError << '\n';
        }
        if (fig.maxError > worstMax) worstFrame = f - kSettle;
        worstMean = std::max(worstMean, fig.meanError);
        worstMax = std::max(worstMax, fig.maxError);
        worstAngle = std::max(worstAngle, fig.angleError);
        unfilled += fig.unfilled;
    }
    EXPECT_EQ(unfilled, 0) << "samples inside a window left unfilled";
    EXPECT_LE(worstMean, kMostMeanError) << "the worst frame's mean error, pixels";
    EXPECT_LE(worstMax, kMostError) << "the largest error, pixels, in frame " << worstFrame;
    EXPECT_LE(worstAngle, kMostAngleError) << "the largest turn of the video, degrees";
}

INSTANTIATE_TEST_SUITE_P(Scenes, Motion, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
